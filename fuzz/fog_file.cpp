// Reads arbitrary bytes as a saved fog grid: the reader must refuse with a reason or accept exactly the
// counted bytes, and an accepted grid must write to a file that reads back to the same grid.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "fog/FogFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const std::span<const uint8_t> bytes(data, size);
    auto values = Vaskor::ReadFogFile(bytes, error);
    if (!values) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (values->size() + 4 > size) __builtin_trap();
    if (!values->empty() && std::memcmp(values->data(), data + 4, values->size()) != 0) __builtin_trap();
    const auto written = Vaskor::WriteFogFile(*values);
    if (written.size() != values->size() + 4 || std::memcmp(written.data(), data, 4) != 0) __builtin_trap();
    auto back = Vaskor::ReadFogFile(written, error);
    if (!back || *back != *values) __builtin_trap();
    return 0;
}
