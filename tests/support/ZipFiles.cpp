/*
 * Builds archives in a temp folder and returns their bytes, so no file outlives the call. MakeZip
 * controls each entry through libzip, while ZipCommand takes what the zip program makes of a
 * folder.
 */
#include "support/ZipFiles.h"

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "support/TempDir.h"

namespace testing_support {

std::string MakeZip(const std::vector<ZipEntry>& entries) {
    TempDir dir;
    const std::string path = (dir / "made.zip").string();
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("MakeZip: cannot create an archive");
    for (const auto& entry : entries) {
        zip_int64_t index;
        if (entry.bDirectory) {
            // Drops the closing slash, which zip_dir_add appends itself: "dir/" is passed as
            // "dir".
            index = zip_dir_add(archive, entry.name.substr(0, entry.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The buffer is not copied, so the entries' data must stay alive until zip_close,
            // which reads it.
            zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // The archive owns the source once the add succeeds; only after a failure must it be
            // freed here.
            if (index < 0) zip_source_free(source);
            if (index >= 0) zip_set_file_compression(archive, index, entry.bStored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        }
        if (index < 0) throw std::runtime_error("MakeZip: cannot add " + entry.name);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("MakeZip: cannot write the archive");
    if (entries.empty()) // libzip writes no file for an archive without entries: the bare end record
        return std::string("PK\x05\x06", 4) + std::string(18, '\0');
    return ReadFile(path);
}

std::string ZipCommand(const std::string& folder, const std::string& options) {
    TempDir out;
    const std::string archive = (out / "cmd.zip").string();
    // The archive lies in a separate temp folder, so zip does not pack its own output.
    const std::string command = "cd '" + folder + "' && zip -q " + options + " '" + archive + "' . >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return ReadFile(archive);
}

size_t FirstEntryDataOffset(const std::string& archive) {
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(archive[at]) | uint8_t(archive[at + 1]) << 8); };
    // A local header has 30 fixed bytes, with the name length at 26 and the extra field length at
    // 28, low byte first. A 5-letter name without extra data gives 35.
    return 30 + u16(26) + u16(28);
}

} // namespace testing_support
