#pragma once
// Unpacks an update archive held in memory into the update folder, one file per call, so the hot
// update can spread the work over frames. Entries whose names would leave the folder are skipped;
// each file is written under a temporary name and renamed over the old one only when whole and
// checked, so a failed entry never costs a file already installed.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/ZipReader.h"

namespace Vaskor {

class UpdateUnpacker {
public:
    struct Installed {
        std::string path; // below the update folder, "/"-separated
        std::string sha256;
    };

    // Null with *error when bytes are not a readable ZIP archive.
    static std::unique_ptr<UpdateUnpacker> Open(std::string bytes, std::string folder, std::string* error);

    enum class Result { File, Failed, End };
    // Goes through entries until one file is written (File) or failed (Failed, *error saying which
    // entry and why), or none is left (End). Directories and skipped entries take no call of their own.
    // Every byte count read from an entry is added to curLen.
    Result Next(int64_t& curLen, std::string* error);

    const std::vector<Installed>& InstalledFiles() const { return tInstalled; }
    size_t SkippedCount() const { return nSkipped; }

    // The path below the update folder that an entry name stands for, "/"-separated; empty when the
    // name is empty or would leave the folder (absolute, a drive, a ".." segment anywhere) or names the
    // update record.
    static std::string SafeRelativePath(const std::string& name);

    // Each copy goes through a buffer of this size.
    static constexpr size_t kBufferSize = 1024;

private:
    UpdateUnpacker() = default;
    bool WriteFile(size_t index, const std::string& relative, int64_t& curLen, std::string* error);

    std::unique_ptr<engine::ZipReader> mReader;
    std::string mFolder;
    std::filesystem::path mLastFolder; // made by the last file written
    size_t mNext = 0;
    size_t nSkipped = 0;
    std::vector<Installed> tInstalled;
};

} // namespace Vaskor
