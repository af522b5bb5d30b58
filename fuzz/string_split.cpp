// Splits arbitrary bytes as one line of a data file (the first byte is the separator): every field
// must be a piece of the line, the fields together no longer than the line, and no more fields than
// the line has characters.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scripting/StringUtility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char spliter = static_cast<char>(data[0]);
    const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto fields = Vaskor::StringUtility::Split(line, spliter);
    if (fields.size() > line.size()) __builtin_trap();
    size_t total = 0;
    for (const auto& field : fields) {
        total += field.size();
        if (line.find(field) == std::string_view::npos) __builtin_trap();
    }
    if (total > line.size()) __builtin_trap();
    return 0;
}
