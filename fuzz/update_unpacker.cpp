// Unpacks arbitrary bytes as an update archive into a scratch folder: the reader must refuse or accept
// them without crashing, every failure must carry its reason, and nothing may land outside the folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "startup/UpdateUnpacker.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path base = fs::temp_directory_path() / ("vaskor-fuzz-unpack-" + std::to_string(::getpid()));
    const fs::path folder = base / "UpdateData";
    std::error_code ec;
    fs::remove_all(base, ec);
    fs::create_directories(folder, ec);
    std::string error;
    auto unpacker =
        Vaskor::UpdateUnpacker::Open(std::string(reinterpret_cast<const char*>(data), size), folder.string(), &error);
    if (!unpacker) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    int64_t curLen = 0;
    // Bounded: an archive lists at most 65535 entries without ZIP64, and each call uses up one.
    for (int i = 0; i < 70000; ++i) {
        error.clear();
        auto result = unpacker->Next(curLen, &error);
        if (result == Vaskor::UpdateUnpacker::Result::End) break;
        if (result == Vaskor::UpdateUnpacker::Result::Failed && error.empty()) __builtin_trap();
    }
    // The scratch folder's parent holds the update folder and nothing else.
    for (const auto& entry : fs::directory_iterator(base, ec))
        if (entry.path() != folder) __builtin_trap();
    // What was installed is named as it lies below the folder.
    for (const auto& file : unpacker->InstalledFiles())
        if (Vaskor::UpdateUnpacker::SafeRelativePath(file.path) != file.path) __builtin_trap();
    return 0;
}
