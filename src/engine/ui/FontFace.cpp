/*
 * Turns code points into bitmaps packed in one atlas per face, using FreeType. Glyph looks in its
 * cache first; on a miss it renders the outline, Place finds room (through Grow, or by wiping an
 * atlas at its largest), and the pixels go to tPixels in memory. The texture changes only when
 * atlas() is called, which uploads the whole buffer if it is dirty. Shared faces, the default font
 * and the hook live in one State, whose first use also registers ResetFonts.
 */
#include "engine/ui/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Subsystems.h"
#include "engine/io/Files.h"

namespace engine {
namespace {

// Glyphs keep a pixel of empty border so bilinear sampling never bleeds into a neighbour.
constexpr int kPadding = 1;

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) Log::Error("FreeType could not be started");
        return lib;
    }();
    return library;
}

struct FaceEntry {
    Handle<Font> font; // the address alone could be reused by a later font
    std::unique_ptr<FontFace> face;
};

struct State {
    std::unordered_map<const Font*, FaceEntry> faces;
    std::unique_ptr<Font> defaultFont;
    bool bDefaultTried = false;
    std::function<void(FontFace*)> atlasHook;
};

void ResetFonts();

State& S() {
    static State* state = new State;
    static const bool joined = (Subsystems::Register({"UiFonts", &ResetFonts, nullptr, nullptr}), true);
    (void)joined;
    return *state;
}

void ResetFonts() {
    State& s = S();
    s.faces.clear();
    s.defaultFont.reset();
    s.bDefaultTried = false;
    // The hook is wiring (one function of the text control), not state: it stays.
}

// Code point in the low 32 bits, size from bit 32, style from bit 48. Glyph clamps sizes to 500
// first, so they cannot run into the style. 'A' (65) at 20 pixels in Bold gives 65 + 20 * 2^32 + 1
// * 2^48.
uint64_t GlyphKey(char32_t codePoint, int pixelSize, FontStyle style) {
    return uint64_t(codePoint) | (uint64_t(pixelSize) << 32) | (uint64_t(style) << 48);
}

} // namespace

struct FontFace::Impl {
    std::string bytes; // FreeType reads the file from here for the face's whole life
    FT_Face face = nullptr;
    // Runs before the members are destroyed, so the face is closed while bytes still exists.
    ~Impl() {
        if (face) FT_Done_Face(face);
    }
};

FontFace::FontFace() : mImpl(std::make_unique<Impl>()) {}
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::FromBytes(std::span<const uint8_t> bytes, std::string* error) {
    FT_Library lib = Library();
    if (!lib) {
        if (error) *error = "FreeType is not available";
        return nullptr;
    }
    std::unique_ptr<FontFace> ff(new FontFace());
    // Must be in place before the face is opened: FreeType keeps pointing into this buffer, so it
    // may not change afterwards.
    ff->mImpl->bytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto* data = reinterpret_cast<const FT_Byte*>(ff->mImpl->bytes.data());
    const FT_Error err =
        FT_New_Memory_Face(lib, data, static_cast<FT_Long>(ff->mImpl->bytes.size()), 0, &ff->mImpl->face);
    if (err != 0 || !ff->mImpl->face) {
        ff->mImpl->face = nullptr;
        if (error) *error = "not a font FreeType can read (error " + std::to_string(err) + ")";
        return nullptr;
    }
    if (!FT_IS_SCALABLE(ff->mImpl->face)) {
        if (error) *error = "the font has no outlines";
        return nullptr;
    }
    FT_Select_Charmap(ff->mImpl->face, FT_ENCODING_UNICODE);
    ff->tPixels.assign(size_t(ff->mAtlasW) * size_t(ff->mAtlasH), 0);
    return ff;
}

// An entry counts only while its handle still leads to this font; a leftover at a reused address
// is replaced along with its face. A face that failed to open is stored as null and returned from
// the cache, so bad bytes are not parsed again on each call.
FontFace* FontFace::ForFont(const Font* font) {
    if (!font) return nullptr;
    State& s = S();
    auto it = s.faces.find(font);
    if (it != s.faces.end() && it->second.font.Get() == font) return it->second.face.get();
    std::string error;
    auto face = FromBytes(font->bytes(), &error);
    if (!face) Log::Error("font \"" + font->GetName() + "\" cannot be used: " + error);
    FaceEntry& entry = s.faces[font];
    entry.font = Handle<Font>(const_cast<Font*>(font));
    entry.face = std::move(face);
    return entry.face.get();
}

void FontFace::SetDefaultFont(std::unique_ptr<Font> font) {
    State& s = S();
    s.defaultFont = std::move(font);
    // Passing null clears the flag, so the next DefaultFont() reads the packaged file again, even
    // after an earlier failure.
    s.bDefaultTried = s.defaultFont != nullptr;
}

Font* FontFace::DefaultFont() {
    State& s = S();
    if (!s.defaultFont && !s.bDefaultTried) {
        s.bDefaultTried = true;
        std::string error;
        s.defaultFont = LoadFontFile(kDefaultFontPath, &error);
        if (!s.defaultFont) Log::Error(error);
    }
    return s.defaultFont.get();
}

std::unique_ptr<Font> FontFace::LoadFontFile(const std::string& path, std::string* error) {
    std::string bytes;
    std::string why;
    if (!Files::ReadAll(path, bytes, why)) {
        if (error) *error = "font file \"" + path + "\" cannot be read: " + why;
        return nullptr;
    }
    std::string fontError;
    auto font = Font::FromBytes(std::move(bytes), path, &fontError);
    if (!font) {
        if (error) *error = "font file \"" + path + "\" is not a font: " + fontError;
        return nullptr;
    }
    std::string faceError;
    // Opened only as a check and dropped at once; ForFont makes the face that is used.
    if (!FromBytes(font->bytes(), &faceError)) {
        if (error) *error = "font file \"" + path + "\" cannot be used: " + faceError;
        return nullptr;
    }
    return font;
}

void FontFace::SetAtlasChangedHook(std::function<void(FontFace*)> hook) { S().atlasHook = std::move(hook); }

// The face has one current size, shared by the metrics and Glyph, so each of them selects its own
// first. mSize starts at 0, which no clamped size equals, so the first call always reaches
// FreeType.
void FontFace::SelectSize(int pixelSize) {
    if (mSize == pixelSize) return;
    FT_Set_Pixel_Sizes(mImpl->face, 0, static_cast<FT_UInt>(pixelSize));
    mSize = pixelSize;
}

float FontFace::Ascender(int pixelSize) {
    SelectSize(std::clamp(pixelSize, 1, 500));
    // FreeType gives these metrics in 1/64 pixel: 1216 becomes 19.
    return float(mImpl->face->size->metrics.ascender) / 64.0f;
}
float FontFace::Descender(int pixelSize) {
    SelectSize(std::clamp(pixelSize, 1, 500));
    return float(mImpl->face->size->metrics.descender) / 64.0f;
}
float FontFace::LineHeight(int pixelSize) {
    SelectSize(std::clamp(pixelSize, 1, 500));
    return float(mImpl->face->size->metrics.height) / 64.0f;
}
bool FontFace::HasGlyph(char32_t codePoint) { return FT_Get_Char_Index(mImpl->face, codePoint) != 0; }

// The returned reference survives later insertions, since unordered_map does not move its
// elements, but not the wipe of a full atlas in Place; copy what must outlive another call.
// Characters the font lacks are cached too, with valid false.
const GlyphInfo& FontFace::Glyph(char32_t codePoint, int pixelSize, FontStyle style) {
    pixelSize = std::clamp(pixelSize, 1, 500);
    const uint64_t key = GlyphKey(codePoint, pixelSize, style);
    auto found = tGlyphs.find(key);
    if (found != tGlyphs.end()) return found->second;

    GlyphInfo info;
    FT_Face face = mImpl->face;
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    SelectSize(pixelSize);
    const bool italic = style == FontStyle::Italic || style == FontStyle::BoldAndItalic;
    const bool bold = style == FontStyle::Bold || style == FontStyle::BoldAndItalic;
    // Slanting keeps the pen where it was: a shear about the baseline.
    FT_Matrix shear{0x10000, italic ? 0x3800 : 0, 0, 0x10000};
    // FT_Load_Glyph applies this, so it has to be set first. 0x3800 is 0.21875 of 0x10000: a point
    // 16 pixels above the baseline moves 3.5 pixels to the right.
    FT_Set_Transform(face, &shear, nullptr);
    if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
        FT_GlyphSlot slot = face->glyph;
        FT_Pos boldExtra = 0;
        if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // A twenty-fourth of the em height, in 1/64 pixel: at 48 pixels the em is 3072, so the
            // outline grows by 128, or 2 pixels. The advance gets the same amount, to keep bold
            // letters apart.
            boldExtra = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
            FT_Outline_Embolden(&slot->outline, boldExtra);
        }
        info.advance = float(slot->advance.x + boldExtra) / 64.0f;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bm = slot->bitmap;
            info.valid = true;
            info.bearing = {float(slot->bitmap_left), float(slot->bitmap_top)};
            info.size = {float(bm.width), float(bm.rows)};
            int x = 0, y = 0;
            if (bm.width > 0 && bm.rows > 0 && Place(int(bm.width), int(bm.rows), x, y)) {
                for (unsigned r = 0; r < bm.rows; ++r) {
                    // FreeType rows run top-down, the atlas bottom-up.
                    const unsigned char* src = bm.buffer + std::ptrdiff_t(r) * bm.pitch;
                    uint8_t* dst = tPixels.data() + size_t(y + int(bm.rows) - 1 - int(r)) * size_t(mAtlasW) + size_t(x);
                    std::memcpy(dst, src, bm.width);
                }
                info.atlasX = x;
                info.atlasY = y;
                bPixelsDirty = true;
            } else if (bm.width > 0 && bm.rows > 0) {
                info.size = {}; // larger than the whole atlas: it draws nothing
            }
        }
    }
    FT_Set_Transform(face, nullptr, nullptr);
    // Worked out only now, because Place may have grown the atlas, and Grow corrects just the
    // glyphs already in the map.
    info.uv = {float(info.atlasX) / float(mAtlasW), float(info.atlasY) / float(mAtlasH), info.size.x / float(mAtlasW),
               info.size.y / float(mAtlasH)};
    return tGlyphs.emplace(key, info).first->second;
}

// Fills shelves from left to right, each as tall as its tallest cell. A 20 by 30 glyph takes a 21
// by 31 cell, so the first lands at 0, 0 and the next starts at x 21. The loop ends because a
// failed try enlarges or empties the atlas, and a cell that passes the first check fits an empty
// one of the largest size.
bool FontFace::Place(int w, int h, int& x, int& y) {
    const int pw = w + kPadding, ph = h + kPadding;
    if (pw > kMaxAtlasSide || ph > kMaxAtlasSide) return false;
    for (;;) {
        if (mShelfX + pw > mAtlasW) { // next shelf
            mShelfY += mShelfH;
            mShelfX = 0;
            mShelfH = 0;
        }
        if (mShelfY + ph <= mAtlasH && mShelfX + pw <= mAtlasW) {
            x = mShelfX;
            y = mShelfY;
            mShelfX += pw;
            mShelfH = std::max(mShelfH, ph);
            return true;
        }
        if (mAtlasW >= kMaxAtlasSide && mAtlasH >= kMaxAtlasSide) {
            // Full at its largest: start again; the glyphs in use are rasterised anew.
            tGlyphs.clear();
            // The old pixels must go as well: a glyph writes only its own bitmap, so remains would
            // show in the padding around it.
            std::fill(tPixels.begin(), tPixels.end(), uint8_t(0));
            mShelfX = mShelfY = mShelfH = 0;
            ++mGeneration;
            if (S().atlasHook) S().atlasHook(this);
            continue;
        }
        Grow();
    }
}

void FontFace::Grow() {
    // Doubling the height keeps the shelves where they are; the width doubles every other time so
    // the atlas stays close to square.
    const int newW = mAtlasH > mAtlasW ? mAtlasW * 2 : mAtlasW;
    const int newH = mAtlasH > mAtlasW ? mAtlasH : mAtlasH * 2;
    std::vector<uint8_t> grown(size_t(newW) * size_t(newH), 0);
    for (int r = 0; r < mAtlasH; ++r)
        std::memcpy(grown.data() + size_t(r) * size_t(newW), tPixels.data() + size_t(r) * size_t(mAtlasW),
                    size_t(mAtlasW));
    tPixels.swap(grown);
    mAtlasW = newW;
    mAtlasH = newH;
    // Pixel places hold, but uv is a fraction of the side: a glyph at y 128 goes from 0.5 to 0.25
    // when the height changes from 256 to 512.
    for (auto& [key, g] : tGlyphs) {
        (void)key;
        g.uv = {float(g.atlasX) / float(mAtlasW), float(g.atlasY) / float(mAtlasH), g.size.x / float(mAtlasW),
                g.size.y / float(mAtlasH)};
    }
    bPixelsDirty = true;
    ++mGeneration;
    if (S().atlasHook) S().atlasHook(this);
}

Texture2D* FontFace::atlas() {
    if (!mAtlas) {
        mAtlas = std::make_unique<Texture2D>(mAtlasW, mAtlasH, TextureFormat::Alpha8, false, "Font Texture");
        bPixelsDirty = true;
    }
    if (bPixelsDirty) {
        // The same texture object is resized, so a pointer from an earlier call stays good through
        // growth while the face lives.
        if (mAtlas->width() != mAtlasW || mAtlas->height() != mAtlasH) mAtlas->Reinitialize(mAtlasW, mAtlasH);
        mAtlas->LoadRawTextureData(tPixels);
        mAtlas->Apply(false);
        bPixelsDirty = false;
    }
    return mAtlas.get();
}

} // namespace engine
