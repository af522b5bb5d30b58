#pragma once
// Builds a bundle file: entries are kept in the order added and written after the table of contents.
// Output depends only on what was added (no time stamps), so packing the same content twice gives the
// same bytes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/bundle/BundleFormat.h"

namespace engine {

class BundleWriter {
public:
    // Auto compresses only when that makes the entry smaller.
    enum class Compression { None, Zlib, Auto };

    explicit BundleWriter(std::string bundleName = {});

    void SetDependencies(std::vector<std::string> dependencies);

    // Throws std::invalid_argument for an empty or overlong name, a name used twice with one type (two
    // entries may share a name when their types differ), or an entry over the format's size limit.
    void Add(const std::string& name, AssetType type, std::span<const uint8_t> bytes,
             Compression compression = Compression::Auto);
    void Add(const std::string& name, AssetType type, std::string_view bytes,
             Compression compression = Compression::Auto);
    // A text entry holding a script the packer compiled to LuaJIT bytecode (scrambled like any script).
    void AddBytecode(const std::string& name, std::string_view bytes, Compression compression = Compression::Auto);

    size_t EntryCount() const { return tEntries.size(); }

    // The whole file.
    std::vector<uint8_t> ToBytes() const;
    // Writes the file atomically (temporary file in the same folder, flushed, then renamed over path),
    // creating missing folders. Throws std::runtime_error naming the path on failure.
    void Write(const std::string& path) const;
    // The same for bytes made elsewhere (ToBytes of a writer whose bytes the caller also needs).
    static void WriteBytes(const std::string& path, std::span<const uint8_t> bytes);

private:
    void AddEntry(const std::string& name, AssetType type, uint8_t flags, std::span<const uint8_t> bytes,
                  Compression compression);

    struct Entry {
        std::string name;
        AssetType type;
        uint8_t flags;
        uint64_t rawSize;
        std::vector<uint8_t> stored;
    };

    std::string mBundleName;
    std::vector<std::string> tDependencies;
    std::vector<Entry> tEntries;
    std::unordered_set<std::string> tNames; // name, NUL, type byte
};

} // namespace engine
