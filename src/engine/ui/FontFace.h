#pragma once
// A font ready for layout: a FreeType face over a Font asset's bytes (TrueType or OpenType; of a
// collection, its first face), with the glyphs it has rasterised so far in one Alpha8 atlas texture.
// Glyphs are keyed by code point, pixel size and style; bold and italic are made from the regular
// outline (emboldened, slanted) when the file has no such face of its own.
//
// The atlas starts small and doubles when full (glyphs keep their pixel places, so only their
// uv rects change); when it cannot grow further it is cleared and filled again. Either way its
// generation counts up, and everything that built a mesh from the old uv rects must build again
// (Text does so through AtlasChanged).
//
// Faces are shared per Font asset (ForFont) and dropped by Engine::Reset. The default font is what
// text without a font of its own uses: the client loads it at start-up (the `ui.font` setting);
// until then the packaged font at kDefaultFontPath is read on first use. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Font.h"
#include "engine/render/Texture2D.h"

namespace engine {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

struct GlyphInfo {
    bool valid = false; // the font has the character (else advance and size are 0)
    float advance = 0;  // pen advance in pixels
    Vector2 bearing;    // left edge from the pen, top edge from the baseline (up), pixels
    Vector2 size;       // bitmap width and height in pixels
    Rect uv;            // in the atlas, 0..1 (current as of the atlas generation it was read in)
    int atlasX = 0, atlasY = 0;
};

class FontFace {
public:
    static constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    static constexpr int kMaxAtlasSide = 4096;

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // A face over font bytes (copied); null with *error when FreeType cannot open them.
    static std::unique_ptr<FontFace> FromBytes(std::span<const uint8_t> bytes, std::string* error);
    // The shared face of a Font asset (made on first use); null when its bytes do not open (the
    // error is logged once per asset).
    static FontFace* ForFont(const Font* font);

    // The default font for text without one. SetDefaultFont takes the client's font (null: back to
    // the packaged file). DefaultFont() may be null when no font can be read at all.
    static void SetDefaultFont(std::unique_ptr<Font> font);
    static Font* DefaultFont();
    // Reads a font file whole as a Font asset; null with *error naming the file when it is missing,
    // unreadable or not a font FreeType opens.
    static std::unique_ptr<Font> LoadFontFile(const std::string& path, std::string* error);

    // The glyph of a code point at a pixel size (clamped to 1..500), rasterised into the atlas on
    // first use.
    const GlyphInfo& Glyph(char32_t codePoint, int pixelSize, FontStyle style = FontStyle::Normal);
    // Pen advance only (rasterises too: a measured glyph is usually drawn next).
    float Advance(char32_t codePoint, int pixelSize, FontStyle style = FontStyle::Normal) {
        return Glyph(codePoint, pixelSize, style).advance;
    }
    // Vertical metrics at a pixel size, in pixels: ascender above the baseline (positive), descender
    // below it (negative), and the distance between baselines the font asks for.
    float Ascender(int pixelSize);
    float Descender(int pixelSize);
    float LineHeight(int pixelSize);
    bool HasGlyph(char32_t codePoint);

    // The atlas (uploaded from the face's pixels when glyphs were added since the last call).
    Texture2D* atlas();
    int atlasWidth() const { return mAtlasW; }
    int atlasHeight() const { return mAtlasH; }
    // Counts the times existing uv rects went stale (growth or clearing).
    uint64_t generation() const { return mGeneration; }
    size_t glyphCount() const { return tGlyphs.size(); }

    // Called after the atlas of any face changed generation (Text marks its meshes dirty).
    static void SetAtlasChangedHook(std::function<void(FontFace*)> hook);

private:
    FontFace();
    struct Impl;
    void SelectSize(int pixelSize);
    bool Place(int w, int h, int& x, int& y);
    void Grow();

    std::unique_ptr<Impl> mImpl;
    std::unordered_map<uint64_t, GlyphInfo> tGlyphs;
    std::vector<uint8_t> tPixels; // rows bottom-up, Alpha8
    int mAtlasW = 256;
    int mAtlasH = 256;
    int mShelfX = 0, mShelfY = 0, mShelfH = 0;
    int mSize = 0;
    bool bPixelsDirty = true;
    uint64_t mGeneration = 0;
    std::unique_ptr<Texture2D> mAtlas;
};

} // namespace engine
