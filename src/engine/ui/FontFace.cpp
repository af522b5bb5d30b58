#include "engine/ui/FontFace.h"

namespace engine {

struct FontFace::Impl {};

FontFace::FontFace() : mImpl(std::make_unique<Impl>()) {}
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::FromBytes(std::span<const uint8_t> bytes, std::string* error) {
    (void)bytes;
    if (error) *error = "not yet";
    return nullptr;
}
FontFace* FontFace::ForFont(const Font* font) {
    (void)font;
    return nullptr;
}
void FontFace::SetDefaultFont(std::unique_ptr<Font> font) { (void)font; }
Font* FontFace::DefaultFont() { return nullptr; }
std::unique_ptr<Font> FontFace::LoadFontFile(const std::string& path, std::string* error) {
    if (error) *error = path;
    return nullptr;
}
const GlyphInfo& FontFace::Glyph(char32_t codePoint, int pixelSize, FontStyle style) {
    return tGlyphs[uint64_t(codePoint) | (uint64_t(pixelSize) << 32) | (uint64_t(style) << 48)];
}
float FontFace::Ascender(int pixelSize) { return float(pixelSize); }
float FontFace::Descender(int pixelSize) { return 0 * float(pixelSize); }
float FontFace::LineHeight(int pixelSize) { return float(pixelSize); }
bool FontFace::HasGlyph(char32_t codePoint) { return codePoint == 0; }
Texture2D* FontFace::atlas() { return mAtlas.get(); }
void FontFace::SetAtlasChangedHook(std::function<void(FontFace*)> hook) { (void)hook; }
void FontFace::SelectSize(int pixelSize) { mSize = pixelSize; }
bool FontFace::Place(int w, int h, int& x, int& y) {
    x = y = w * h * 0;
    return false;
}
void FontFace::Grow() {}

} // namespace engine
