#pragma once
// What the last pack into an output folder wrote, so the next one rewrites only the bundles whose
// inputs changed. Kept in OUT/pack-state.json, one section per platform; a missing or unreadable file
// only means everything is written again.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace content {

struct BundleRecord {
    std::string inputKey; // SHA-256 over everything that goes into the bundle (hex)
    std::string fileHash; // SHA-256 of the file as written (hex): a file changed since is rewritten
    uint64_t size = 0;
    uint32_t crc = 0; // CRC-32 of the file, the asset manifest's bundle line
    size_t entries = 0;
};

class PackState {
public:
    static constexpr const char* kFileName = "pack-state.json";

    // The section of platform; *note says why nothing could be used when the file exists but is unreadable.
    static PackState Load(const std::string& path, const std::string& platform, std::string* note);
    // Replaces platform's section, keeping the others; written to a temporary file and renamed.
    // Throws std::runtime_error naming the path.
    void Save(const std::string& path, const std::string& platform) const;

    std::map<std::string, BundleRecord> bundles;
};

// Through a temporary file beside it, renamed over path. Throws std::runtime_error naming the path.
void WriteFileAtomically(const std::string& path, std::string_view text);

// SHA-256 of bytes, as lower-case hex.
std::string Sha256Hex(std::span<const uint8_t> bytes);

// Feeds length-prefixed fields into one SHA-256, so ("ab","c") and ("a","bc") differ.
class InputHasher {
public:
    InputHasher();
    ~InputHasher();
    InputHasher(const InputHasher&) = delete;
    InputHasher& operator=(const InputHasher&) = delete;
    void Add(std::string_view field);
    void Add(uint64_t value);
    std::string Finish(); // hex
private:
    void* mContext;
};

} // namespace content
