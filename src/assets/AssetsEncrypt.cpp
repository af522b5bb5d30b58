/*
 * Copies a file byte for byte, reporting failure as an exception.
 */
#include "assets/AssetsEncrypt.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Vaskor {

void AssetsEncrypt::encode(const std::string& sPath, const std::string& ePath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // equivalent compares the files themselves, so two spellings of one path also count as the
    // same file.
    if (fs::exists(ePath, ec) && fs::equivalent(sPath, ePath, ec)) return;
    ec.clear();
    fs::copy_file(sPath, ePath, fs::copy_options::overwrite_existing, ec);
    if (ec)
        throw std::runtime_error("AssetsEncrypt.encode: cannot copy " + sPath + " to " + ePath + ": " + ec.message());
}

} // namespace Vaskor
