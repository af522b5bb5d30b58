#pragma once
// The asset cipher hook of the packaging pipeline. This client ships its assets as they are, so both
// directions are identity transforms; nothing in the client calls them.
#include <cstdint>
#include <string>
#include <vector>

namespace Vaskor {

class AssetsEncrypt {
public:
    // Copies the file sPath to ePath unchanged, replacing ePath; throws std::runtime_error naming both
    // files when the copy fails. A file copied onto itself is left alone.
    static void encode(const std::string& sPath, const std::string& ePath);
    // Returns tByteA itself, unchanged.
    static std::vector<uint8_t>& decode(std::vector<uint8_t>& tByteA) { return tByteA; }
};

} // namespace Vaskor
