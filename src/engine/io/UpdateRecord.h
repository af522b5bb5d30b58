#pragma once
// What the hot updates installed into the update folder: each file (by its path below the folder) with
// the SHA-256 of the bytes written and whether the archive it came from carried a valid signature. The
// script loader trusts compiled scripts from an updated bundle only when this record vouches for the
// very bytes it opened. Kept as "update-record.json" in the update folder; update archives cannot
// write that name.
#include <map>
#include <string>
#include <string_view>

namespace engine {

class UpdateRecord {
public:
    static constexpr const char* kFileName = "update-record.json";

    struct File {
        std::string sha256; // lower-case hex
        bool bVerified = false;
    };

    // The record of an update folder; empty when there is none. A record that cannot be read or parsed
    // is empty too (with *error set): it then vouches for nothing.
    static UpdateRecord Load(const std::string& folder, std::string* error = nullptr);
    // Replaces the folder's record atomically.
    bool Save(const std::string& folder, std::string* error) const;

    void Set(const std::string& relativePath, File file) { tFiles[relativePath] = std::move(file); }
    const File* Find(const std::string& relativePath) const;
    const std::map<std::string, File>& Files() const { return tFiles; }

    // Whether the record vouches for bytes as the verified contents of relativePath.
    bool VouchesFor(const std::string& relativePath, std::string_view bytes) const;

    static std::string Sha256Hex(std::string_view bytes);

private:
    std::map<std::string, File> tFiles;
};

} // namespace engine
