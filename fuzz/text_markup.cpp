// Lays out arbitrary bytes as text with markup: the first bytes choose the settings, the rest is the
// string (any bytes, valid UTF-8 or not). Every character must come out as one quad, markup
// included, whatever the tags look like.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ui/TextGenerator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    engine::TextGenerationSettings s;
    s.richText = (data[0] & 1) != 0;
    s.horizontalOverflow = (data[0] & 2) ? engine::HorizontalWrapMode::Overflow : engine::HorizontalWrapMode::Wrap;
    s.verticalOverflow = (data[0] & 4) ? engine::VerticalWrapMode::Overflow : engine::VerticalWrapMode::Truncate;
    s.fontStyle = static_cast<engine::FontStyle>((data[0] >> 3) & 3);
    s.resizeTextForBestFit = (data[0] & 0x20) != 0;
    s.textAnchor = static_cast<engine::TextAnchor>(data[1] % 9);
    s.fontSize = 1 + data[1] / 9 % 48;
    s.lineSpacing = 0.5f + float(data[2] & 7) * 0.25f;
    s.generationExtents = {float(data[2]) * 2, float(data[2] >> 1)};
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

    static engine::TextGenerator generator;
    if (!generator.Populate(text, s)) return 0; // no font on this machine
    std::u32string chars;
    engine::DecodeUtf8(text, chars);
    if (generator.vertexCount() != 4 * generator.characterCountVisible()) __builtin_trap();
    if (generator.characterCountVisible() > int(chars.size())) __builtin_trap();
    if (s.verticalOverflow == engine::VerticalWrapMode::Overflow &&
        generator.characterCountVisible() != int(chars.size()))
        __builtin_trap();
    if (generator.characterCount() != generator.characterCountVisible() + 1) __builtin_trap();
    (void)generator.GetPreferredWidth(text, s);
    (void)generator.GetPreferredHeight(text, s);
    return 0;
}
