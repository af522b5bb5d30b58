// Reads the family name of arbitrary bytes taken as a font file: every offset and count comes from the
// input, and none may lead the reader outside it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/render/Font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = engine::Font::ReadFamilyName(std::span<const uint8_t>(data, size));
    std::string error;
    auto font = engine::Font::FromBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz", &error);
    if (font && font->familyName() != name) __builtin_trap(); // one reading, whichever way in
    return 0;
}
