/*
 * Decodes PNG and JPEG files into top-down RGBA and keeps a texture's pixels as mip levels in its
 * own format, bottom row first, so loading and encoding both flip the rows. Read and Write convert
 * between stored bytes and Color for pixel access, sampling and mip building. Pixel edits touch
 * level 0 alone; Apply then rebuilds the smaller levels and raises mUpdateCount. Resize replaces
 * every level with zeroed storage, so whatever calls it must fill the pixels again.
 */
#include "engine/render/Texture2D.h"

#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include <png.h>
#include <turbojpeg.h>

namespace engine {
namespace {

// Rounds a channel to 4 bits, so 0.5 becomes 7.5 and then 8. The clamp keeps the result within
// 0..15, so it cannot spill into a neighbouring channel when Write shifts it.
uint16_t ToNibble(float v) { return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 15.0f)); }

// Only PNG and JPEG are read: this client ships no other image format, and each further decoder is
// more code for a hostile file to probe.
enum class ImageKind { None, Png, Jpeg };

// Judges by the leading bytes, not by a file name. Each length test comes before the bytes are
// read, so an empty or very short span gives None.
ImageKind KindOf(std::span<const uint8_t> bytes) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return ImageKind::Png;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageKind::Jpeg;
    return ImageKind::None;
}

// Returns false so that a caller can report and leave in one statement; error may be null when the
// caller wants no reason.
bool Fail(std::string* error, std::string problem) {
    if (error) *error = std::move(problem);
    return false;
}

// A decoded image: 8-bit RGBA, top row first.
struct Decoded {
    int width = 0;
    int height = 0;
    // Describes the file only: pixels holds four bytes per pixel whatever this says. FromImage
    // uses it to choose a format.
    int channels = 0; // in the file: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    std::vector<uint8_t> pixels;
    const uint8_t* rgba() const { return pixels.data(); }
};

// PNG files go to libpng: stb's PNG decoder lets a damaged deflate stream of a few bytes grow its
// output buffer to gigabytes; libpng inflates into rows of the size the header gives, and checks CRCs.
bool DecodePng(std::span<const uint8_t> bytes, Decoded& out, std::string* error,
               const std::function<bool(int64_t, int64_t)>& checkSize) {
    // libpng's simplified interface needs the struct zeroed and its version set before the first
    // call.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // On failure libpng has freed what it held; image.message says why.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return Fail(error, std::string("PNG header cannot be read (") + image.message + ")");
    // Declared only after the header read succeeded, it frees libpng's state on every return
    // below, including a refused size. Freeing again after the final read has cleaned up is
    // harmless.
    struct Release {
        png_image* image;
        ~Release() { png_image_free(image); }
    } release{&image};
    if (image.width == 0 || image.height == 0) return Fail(error, "PNG image has no pixels");
    if (!checkSize(image.width, image.height)) return false;
    // Both flags describe the file and must be taken before format is overwritten with the wanted
    // output layout.
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    image.format = PNG_FORMAT_RGBA;
    try {
        // PNG_IMAGE_SIZE depends on the format set just above: at four bytes per pixel, a 2x3
        // image takes 24 bytes.
        out.pixels.resize(PNG_IMAGE_SIZE(image));
    } catch (const std::bad_alloc&) {
        return Fail(error, "PNG image needs more memory than can be had");
    }
    // A row stride of 0 means tightly packed rows, top row first. No background is needed because
    // the output keeps its alpha.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        return Fail(error, std::string("PNG image does not decode (") + image.message + ")");
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.channels = (colour ? 3 : 1) + (alpha ? 1 : 0);
    return true;
}

struct TurboFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// JPEG files go to libjpeg-turbo: on some damaged Huffman tables stb's JPEG decoder reads memory it
// never wrote and may stop the whole program on an assertion; an image from a bundle or a download
// must never do either.
bool DecodeJpeg(std::span<const uint8_t> bytes, Decoded& out, std::string* error,
                const std::function<bool(int64_t, int64_t)>& checkSize) {
    // The handle is destroyed on every return. Error texts are read from it, so they are copied
    // into a string while it is still alive.
    std::unique_ptr<void, TurboFree> handle(tjInitDecompress());
    if (!handle) return Fail(error, "JPEG decoder cannot start");
    auto* data = const_cast<unsigned char*>(bytes.data()); // the 2.x interface is not const-correct
    const auto size = static_cast<unsigned long>(bytes.size());
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &w, &h, &subsampling, &colorspace) != 0)
        return Fail(error, std::string("JPEG header cannot be read (") + tjGetErrorStr2(handle.get()) + ")");
    if (w <= 0 || h <= 0) return Fail(error, "JPEG image has no pixels");
    if (!checkSize(w, h)) return false;
    try {
        // Widening w first makes the whole product a size_t rather than an int.
        out.pixels.resize(size_t(w) * h * 4);
    } catch (const std::bad_alloc&) {
        return Fail(error, "JPEG image needs more memory than can be had");
    }
    // A damaged file is refused rather than shown half grey; progressive files are held to a sane
    // number of scans, which a hostile file could otherwise make endless.
    if (tjDecompress2(handle.get(), data, size, out.pixels.data(), w, w * 4, h, TJPF_RGBA,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
        return Fail(error, std::string("JPEG image does not decode (") + tjGetErrorStr2(handle.get()) + ")");
    out.width = w;
    out.height = h;
    // JPEG carries no alpha and the decoder fills that byte with 255, so FromImage ends up
    // choosing RGB24 for these files.
    out.channels = colorspace == TJCS_GRAY ? 1 : 3;
    return true;
}

bool Decode(std::span<const uint8_t> bytes, Decoded& out, std::string* error) {
    ImageKind kind = KindOf(bytes);
    if (kind == ImageKind::None) return Fail(error, "not a PNG or JPEG image");
    // This also keeps the later cast to unsigned long exact on platforms where that type has 32
    // bits.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return Fail(error, "image file too large");
    const char* what = kind == ImageKind::Png ? "PNG" : "JPEG";
    // The size is checked from the header alone: a file that claims a huge image is refused before
    // anything is allocated for it.
    auto checkSize = [&](int64_t w, int64_t h) {
        // The order matters: a side read from a PNG header can be as large as 4294967295, and the
        // square of that overflows int64_t. The product is computed only once both sides are
        // within the limit.
        if (w <= Texture2D::kMaxSide && h <= Texture2D::kMaxSide && w * h <= Texture2D::kMaxPixels) return true;
        return Fail(error, std::string(what) + " image of " + std::to_string(w) + "x" + std::to_string(h) +
                               " pixels is larger than a texture may be (" + std::to_string(Texture2D::kMaxSide) +
                               " per side, " + std::to_string(Texture2D::kMaxPixels) + " pixels)");
    };
    if (kind == ImageKind::Jpeg) return DecodeJpeg(bytes, out, error, checkSize);

    // A PNG's size is in its first chunk; read here, a huge claim is named as such.
    if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
        // PNG numbers are stored high byte first, so 00 00 02 00 is 512. The 8-byte signature,
        // 4-byte chunk length and 4-byte chunk type put the width at offset 16 and the height at
        // 20, which is why 24 bytes are required. A file without this layout goes on to libpng,
        // which judges the header itself.
        auto be32 = [&](size_t at) {
            return int64_t(bytes[at]) << 24 | int64_t(bytes[at + 1]) << 16 | int64_t(bytes[at + 2]) << 8 |
                   bytes[at + 3];
        };
        if (!checkSize(be32(16), be32(20))) return false;
    }
    return DecodePng(bytes, out, error, checkSize);
}

} // namespace

// A value outside the enum counts as 4 bytes, the widest pixel here.
int BytesPerPixel(TextureFormat format) {
    switch (format) {
    case TextureFormat::Alpha8: return 1;
    case TextureFormat::ARGB4444: return 2;
    case TextureFormat::RGB24: return 3;
    case TextureFormat::RGBA32: return 4;
    }
    return 4;
}

const char* TextureFormatName(TextureFormat format) {
    switch (format) {
    case TextureFormat::Alpha8: return "Alpha8";
    case TextureFormat::ARGB4444: return "ARGB4444";
    case TextureFormat::RGB24: return "RGB24";
    case TextureFormat::RGBA32: return "RGBA32";
    }
    return "?";
}

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain, std::string name)
    : Texture(std::move(name)), mFormat(format), bMipChain(mipChain) {
    // ClampSize changes the parameters in place, so Resize receives the limited size. The new
    // pixels are all zero bytes.
    ClampSize(width, height);
    Resize(width, height);
}

void Texture2D::ClampSize(int& width, int& height) {
    width = std::clamp(width, 1, kMaxSide);
    height = std::clamp(height, 1, kMaxSide);
    // When the area is too large, the width is kept and the height is cut to the whole rows that
    // fit: were the limit 100 pixels, 30x10 would become 30x3.
    if (int64_t(width) * height > kMaxPixels) height = static_cast<int>(kMaxPixels / width);
}

// Decodes the whole image, not just the header, so success means the pixel data is readable too,
// at the memory cost of a load. On failure info is left untouched.
bool Texture2D::ReadImageInfo(std::span<const uint8_t> bytes, ImageInfo& info, std::string* error) {
    Decoded image;
    if (!Decode(bytes, image, error)) return false;
    info.width = image.width;
    info.height = image.height;
    return true;
}

std::unique_ptr<Texture2D> Texture2D::FromImage(std::span<const uint8_t> bytes, std::string name, std::string* error) {
    Decoded image;
    if (!Decode(bytes, image, error)) return nullptr;
    const uint8_t* rgba = image.rgba();
    const size_t pixels = size_t(image.width) * image.height;
    // A declared alpha channel settles the format at once. Otherwise the scan below stops at the
    // first pixel that is not fully opaque.
    bool alpha = image.channels == 2 || image.channels == 4;
    // A colour key (tRNS) gives an RGB file transparent pixels all the same.
    for (size_t i = 0; !alpha && i < pixels; ++i) alpha = rgba[i * 4 + 3] != 255;
    auto texture = std::make_unique<Texture2D>(
        image.width, image.height, alpha ? TextureFormat::RGBA32 : TextureFormat::RGB24, false, std::move(name));
    // The format was chosen to fit, so the bytes go across as they are, rows flipped.
    const int bpp = BytesPerPixel(texture->mFormat);
    // The sole level, as no mip chain was asked for. Decode has already enforced the size limits,
    // so the constructor's clamp changed nothing and the level matches the image, which the copy
    // below relies on.
    Level& level = texture->tLevels[0];
    for (int y = 0; y < image.height; ++y) {
        // The decoded rows start at the top and the level's at the bottom: with height 4, y = 0
        // reads source row 3.
        const uint8_t* src = rgba + size_t(image.height - 1 - y) * image.width * 4;
        uint8_t* dst = level.bytes.data() + size_t(y) * image.width * bpp;
        if (bpp == 4) {
            std::memcpy(dst, src, size_t(image.width) * 4);
        } else {
            for (int x = 0; x < image.width; ++x) std::memcpy(dst + x * 3, src + x * 4, 3);
        }
    }
    // The loaded pixels count as one update, since they were stored without going through Apply.
    texture->mUpdateCount = 1;
    return texture;
}

// Discards all pixels and builds zeroed levels. Sides must already be at least 1 and within the
// limits. With a mip chain each side halves, rounding down but not below 1: 5x2 gives 5x2, 2x1 and
// 1x1. Pointers and spans into the old levels become invalid, and mUpdateCount does not move.
void Texture2D::Resize(int width, int height) {
    mWidth = width;
    mHeight = height;
    tLevels.clear();
    const int bpp = BytesPerPixel(mFormat);
    int w = width, h = height;
    for (;;) {
        Level level;
        level.width = w;
        level.height = h;
        level.bytes.assign(size_t(w) * h * bpp, 0);
        tLevels.push_back(std::move(level));
        if (!bMipChain || (w == 1 && h == 1)) break;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
}

bool Texture2D::LoadImage(std::span<const uint8_t> bytes, std::string* error) {
    Decoded image;
    // Decoding comes before Resize, so a file that fails leaves the texture's size and pixels as
    // they were.
    if (!Decode(bytes, image, error)) return false;
    Resize(image.width, image.height);
    Level& level = tLevels[0];
    const uint8_t* rgba = image.rgba();
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* src = rgba + size_t(image.height - 1 - y) * image.width * 4;
        // Only RGBA32 has the decoder's byte layout and can take whole rows. Other formats convert
        // each pixel through Write, because the texture keeps its format whatever the file holds:
        // RGB24 drops the file's alpha, for example.
        if (mFormat == TextureFormat::RGBA32) {
            std::memcpy(level.bytes.data() + size_t(y) * image.width * 4, src, size_t(image.width) * 4);
            continue;
        }
        for (int x = 0; x < image.width; ++x)
            Write(level, x, y, Color::FromBytes(src[x * 4], src[x * 4 + 1], src[x * 4 + 2], src[x * 4 + 3]));
    }
    // Resize left the smaller levels zeroed, so they are filled before the update is counted.
    RebuildMipmaps();
    ++mUpdateCount;
    return true;
}

// Does no bounds check: x and y must lie inside the level, so callers wrap or limit them first.
Color Texture2D::Read(const Level& level, int x, int y) const {
    const uint8_t* p = level.bytes.data() + (size_t(y) * level.width + x) * BytesPerPixel(mFormat);
    switch (mFormat) {
    // The format stores no colour, so texels read as white with the stored alpha.
    case TextureFormat::Alpha8: return {1, 1, 1, p[0] / 255.0f};
    case TextureFormat::ARGB4444: {
        // The low byte comes first, with alpha in the top four bits, then red, green and blue.
        // Bytes 0F F8 make 0xF80F: alpha 15, red 8, green 0 and blue 15, each divided by 15.
        uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
        return {((v >> 8) & 15) / 15.0f, ((v >> 4) & 15) / 15.0f, (v & 15) / 15.0f, ((v >> 12) & 15) / 15.0f};
    }
    // As Color::FromBytes, inline: samplers read texels at every pixel.
    case TextureFormat::RGB24: return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f};
    case TextureFormat::RGBA32: return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
    return {};
}

// The inverse of Read, with the same requirement that x and y lie inside the level. Values are
// clamped to 0..1 and rounded, and channels the format lacks are dropped: Alpha8 keeps alpha
// alone, RGB24 loses it.
void Texture2D::Write(Level& level, int x, int y, Color c) {
    uint8_t* p = level.bytes.data() + (size_t(y) * level.width + x) * BytesPerPixel(mFormat);
    switch (mFormat) {
    case TextureFormat::Alpha8: p[0] = ToByte(c.a); break;
    case TextureFormat::ARGB4444: {
        // Opaque red packs to 0xFF00 and is stored as bytes 00 FF, the order Read expects on any
        // platform.
        uint16_t v =
            static_cast<uint16_t>(ToNibble(c.a) << 12 | ToNibble(c.r) << 8 | ToNibble(c.g) << 4 | ToNibble(c.b));
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        break;
    }
    case TextureFormat::RGB24: p[0] = ToByte(c.r), p[1] = ToByte(c.g), p[2] = ToByte(c.b); break;
    case TextureFormat::RGBA32: p[0] = ToByte(c.r), p[1] = ToByte(c.g), p[2] = ToByte(c.b), p[3] = ToByte(c.a); break;
    }
}

Color Texture2D::GetPixel(int x, int y) const { return GetPixel(x, y, 0); }

Color Texture2D::GetPixel(int x, int y, int mipLevel) const {
    // A level that does not exist gives a default Color instead of an error.
    if (mipLevel < 0 || mipLevel >= mipmapCount()) return {};
    const Level& level = tLevels[mipLevel];
    // Coordinates wrap by the level's own size, not the texture's: x = -1 on a level 4 wide reads
    // column 3 when repeating and column 0 when clamping.
    return Read(level, Wrap(x, level.width), Wrap(y, level.height));
}

// Reads level 0 only, also for Trilinear, which Sample sends here. BilinearWith wraps indices
// before calling the lambda, as Read requires. At width 4, u = 0.5 falls at 1.5 and blends columns
// 1 and 2 equally.
Color Texture2D::GetPixelBilinear(float u, float v) const {
    const Level& level = tLevels[0];
    return BilinearWith(u, v, level.width, level.height, [this, &level](int x, int y) { return Read(level, x, y); });
}

// At width 4, u = 1.0 gives column 4, which wraps to 0 when repeating and to 3 when clamping.
Color Texture2D::GetPixelPoint(float u, float v) const {
    const Level& level = tLevels[0];
    return PointWith(u, v, level.width, level.height, [this, &level](int x, int y) { return Read(level, x, y); });
}

// Returns rows bottom to top, each left to right, the order SetPixels takes; a level that does not
// exist gives an empty vector.
std::vector<Color> Texture2D::GetPixels(int mipLevel) const {
    std::vector<Color> out;
    if (mipLevel < 0 || mipLevel >= mipmapCount()) return out;
    const Level& level = tLevels[mipLevel];
    out.reserve(size_t(level.width) * level.height);
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x) out.push_back(Read(level, x, y));
    return out;
}

void Texture2D::SetPixel(int x, int y, Color color) {
    // Unlike GetPixel, coordinates outside are ignored rather than wrapped. ReadPixels relies on
    // this to clip at the destination's edges.
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
    Write(tLevels[0], x, y, color);
}

bool Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, std::span<const Color> colors) {
    // Comparing with mWidth - x instead of adding x + blockWidth avoids int overflow. On a texture
    // 8 wide, x = 6 allows a block of at most 2.
    if (x < 0 || y < 0 || blockWidth < 0 || blockHeight < 0 || blockWidth > mWidth - x || blockHeight > mHeight - y)
        return false;
    // The count must match exactly. All checks precede the first write, so a refused call changes
    // nothing; an empty block with no colours succeeds.
    if (colors.size() != size_t(blockWidth) * size_t(blockHeight)) return false;
    for (int j = 0; j < blockHeight; ++j)
        for (int i = 0; i < blockWidth; ++i) Write(tLevels[0], x + i, y + j, colors[size_t(j) * blockWidth + i]);
    return true;
}

bool Texture2D::SetPixels(std::span<const Color> colors) { return SetPixels(0, 0, mWidth, mHeight, colors); }

void Texture2D::RebuildMipmaps() {
    // Runs from large to small because each level is averaged from the one just rebuilt. Without a
    // mip chain there is only level 0 and the loop does nothing.
    for (size_t i = 1; i < tLevels.size(); ++i) {
        const Level& up = tLevels[i - 1];
        Level& level = tLevels[i];
        for (int y = 0; y < level.height; ++y) {
            for (int x = 0; x < level.width; ++x) {
                // A box of the level above; an odd side's last row or column is reused.
                int x0 = std::min(2 * x, up.width - 1), x1 = std::min(2 * x + 1, up.width - 1);
                // When the level above is one texel high, y0 and y1 are both 0, so its row counts
                // twice and the four weights of 0.25 still add up to 1.
                int y0 = std::min(2 * y, up.height - 1), y1 = std::min(2 * y + 1, up.height - 1);
                Color sum = Read(up, x0, y0) + Read(up, x1, y0) + Read(up, x0, y1) + Read(up, x1, y1);
                Write(level, x, y, sum * 0.25f);
            }
        }
    }
}

// Call after a batch of pixel edits. The count rises even when the smaller levels are not rebuilt,
// in which case they keep their earlier contents.
void Texture2D::Apply(bool updateMipmaps) {
    if (updateMipmaps) RebuildMipmaps();
    ++mUpdateCount;
}

// The span points into the level's own storage, in the texture's format with the bottom row first.
// It is invalid once Resize replaces the levels, as LoadImage does.
std::span<const uint8_t> Texture2D::GetRawTextureData(int mipLevel) const {
    if (mipLevel < 0 || mipLevel >= mipmapCount()) return {};
    return tLevels[mipLevel].bytes;
}

bool Texture2D::LoadRawTextureData(std::span<const uint8_t> bytes) {
    std::vector<uint8_t>& level = tLevels[0].bytes;
    // Bytes must be in the texture's own format and fill level 0 exactly: a 4x4 RGB24 texture
    // takes 48. Smaller levels and mUpdateCount wait for Apply.
    if (bytes.size() != level.size()) return false;
    std::memcpy(level.data(), bytes.data(), bytes.size());
    return true;
}

void Texture2D::Reinitialize(int width, int height) {
    ClampSize(width, height);
    // Compared after clamping: asking for the current size keeps the pixels, while any other size
    // leaves them all zero.
    if (width == mWidth && height == mHeight) return;
    Resize(width, height);
}

// Produces the row order the encoders expect from level 0. channels must be 3 or 4, since three
// bytes are written for every pixel and a fourth only for 4.
std::vector<uint8_t> Texture2D::TopDown(int channels) const {
    std::vector<uint8_t> out(size_t(mWidth) * mHeight * channels);
    const Level& level = tLevels[0];
    for (int y = 0; y < mHeight; ++y) {
        // The bottom row, y = 0, lands in the last row of the output.
        uint8_t* row = out.data() + size_t(mHeight - 1 - y) * mWidth * channels;
        for (int x = 0; x < mWidth; ++x) {
            Color c = Read(level, x, y);
            uint8_t* p = row + size_t(x) * channels;
            p[0] = ToByte(c.r), p[1] = ToByte(c.g), p[2] = ToByte(c.b);
            if (channels == 4) p[3] = ToByte(c.a);
        }
    }
    return out;
}

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
    // Formats other than RGB24 store alpha, so they are written as RGBA; an Alpha8 texture becomes
    // white pixels with its alpha.
    const int channels = mFormat == TextureFormat::RGB24 ? 3 : 4;
    const std::vector<uint8_t> pixels = TopDown(channels);
    return EncodePng(pixels.data(), mWidth, mHeight, channels);
}

std::vector<uint8_t> Texture2D::EncodeToJPG(int quality) const {
    // Alpha is dropped, not blended over a background, so transparent pixels show their stored
    // colour.
    const std::vector<uint8_t> pixels = TopDown(3);
    return EncodeJpg(pixels.data(), mWidth, mHeight, quality);
}

// Copies from the active render target, or the screen, into level 0; Apply is still needed for the
// smaller levels and the update count.
void Texture2D::ReadPixels(Rect source, int destX, int destY) {
    const RenderTexture* from = RenderTexture::activeOrScreen();
    // floor moves a fractional origin down even when negative, so -0.5 becomes -1, where a plain
    // cast would give 0. Sizes round to nearest instead, and a negative size copies nothing.
    const int sx = static_cast<int>(std::floor(source.x)), sy = static_cast<int>(std::floor(source.y));
    const int w = static_cast<int>(std::lround(source.width)), h = static_cast<int>(std::lround(source.height));
    std::span<const Color> pixels = from->pixels();
    for (int y = 0; y < h; ++y) {
        const int fy = sy + y;
        // Source pixels outside the target are skipped, leaving the matching destination pixels as
        // they were and the rest of the block in place.
        if (fy < 0 || fy >= from->height()) continue;
        for (int x = 0; x < w; ++x) {
            const int fx = sx + x;
            if (fx < 0 || fx >= from->width()) continue;
            // Rows keep their order, with no flip between target and texture.
            SetPixel(destX + x, destY + y, pixels[size_t(fy) * size_t(from->width()) + size_t(fx)]);
        }
    }
}

} // namespace engine
