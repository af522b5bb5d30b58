#pragma once
// A texture held in memory: its pixels in one of a few formats, with the sampling settings the
// renderer reads. PNG files are decoded with libpng, JPEG files with libjpeg-turbo, and both are
// written with stb. Row 0 is the bottom row (y grows upwards, as UI rects and sprite rects do); images
// are flipped when decoded and when encoded, so files keep their usual top-down order.
//
// Pixels written with SetPixel/SetPixels are visible to GetPixel at once; Apply() rebuilds the mipmap
// levels and counts a revision, which is what a renderer watches to know the texture changed.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

enum class TextureFormat {
    Alpha8,   // 1 byte: alpha; colour reads as white
    ARGB4444, // 2 bytes (little-endian 16 bits): alpha, red, green, blue, 4 bits each, alpha highest
    RGB24,    // 3 bytes: red, green, blue; alpha reads as 1
    RGBA32,   // 4 bytes: red, green, blue, alpha
};

// Bytes per pixel of a format.
int BytesPerPixel(TextureFormat format);
const char* TextureFormatName(TextureFormat format);

class Texture2D : public Texture {
public:
    // Sides and pixel count an image may have; larger ones are refused before anything is decoded.
    static constexpr int kMaxSide = 16384;
    static constexpr int64_t kMaxPixels = int64_t(8192) * 8192;

    // A texture of the size, all pixels zero (transparent black; opaque black for RGB24). Sizes are
    // clamped to 1..kMaxSide (and to kMaxPixels in all). mipChain: keep mipmap levels down to 1x1.
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = false,
              std::string name = {});

    // A texture made from a PNG or JPEG file's bytes: RGBA32 when the image has alpha, else RGB24.
    // Null with *error (what is wrong with the image) when the bytes do not decode.
    static std::unique_ptr<Texture2D> FromImage(std::span<const uint8_t> bytes, std::string name, std::string* error);

    // What FromImage would make of the bytes, without keeping a texture: the image is decoded whole
    // (a good header says nothing of the data after it) and its pixels dropped, so tools refuse
    // exactly the images the client refuses.
    struct ImageInfo {
        int width = 0;
        int height = 0;
    };
    // False with *error, as FromImage gives it, when the bytes do not decode.
    static bool ReadImageInfo(std::span<const uint8_t> bytes, ImageInfo& info, std::string* error);

    const char* TypeName() const override { return "Texture2D"; }

    int width() const override { return mWidth; }
    int height() const override { return mHeight; }
    TextureFormat format() const { return mFormat; }
    // Levels kept: 1 without a mip chain, else down to 1x1.
    int mipmapCount() const { return static_cast<int>(tLevels.size()); }

    // Counts Apply() and LoadImage() calls that changed the pixels.
    uint64_t updateCount() const { return mUpdateCount; }

    // Decodes a PNG or JPEG image into this texture: the size becomes the image's, the format stays
    // (pixels are converted to it), mipmaps are rebuilt. False with *error, the texture unchanged, when
    // the bytes are not a PNG or JPEG image, the image is larger than the limits or does not decode.
    bool LoadImage(std::span<const uint8_t> bytes, std::string* error = nullptr);

    // Level 0's pixel at (x, y), y from the bottom; outside the texture the wrap mode applies.
    Color GetPixel(int x, int y) const override;
    Color GetPixel(int x, int y, int mipLevel) const;
    // Level 0, read directly.
    Color GetPixelBilinear(float u, float v) const override;
    Color GetPixelPoint(float u, float v) const override;
    // Every pixel of a level, rows bottom-up.
    std::vector<Color> GetPixels(int mipLevel = 0) const;

    // Writes are clipped to the texture (outside: nothing happens); colours are clamped to 0..1 and
    // stored at the format's precision.
    void SetPixel(int x, int y, Color color);
    // A block of level 0 starting at (x, y), blockWidth * blockHeight colours, rows bottom-up.
    // False when the block does not lie inside the texture or the colour count does not match.
    bool SetPixels(int x, int y, int blockWidth, int blockHeight, std::span<const Color> colors);
    // The whole of level 0.
    bool SetPixels(std::span<const Color> colors);

    // Copies `source` (pixels of the active render target, the screen buffer when none is active)
    // into this texture with its bottom-left corner at (destX, destY). Parts outside either texture
    // are skipped. Apply() makes the copy visible to renderers, as for any pixel write.
    void ReadPixels(Rect source, int destX, int destY);

    // Rebuilds the mipmap levels from level 0 (when updateMipmaps and there is a mip chain) and counts
    // an update.
    void Apply(bool updateMipmaps = true);

    // The stored bytes of a level, rows bottom-up, in the texture's format.
    std::span<const uint8_t> GetRawTextureData(int mipLevel = 0) const;
    // Replaces level 0 with bytes in the texture's format, rows bottom-up: one copy, no conversion
    // (the fog grid reaches its texture this way). False, nothing changed, when the byte count is not
    // width * height * bytes per pixel. Apply() makes it visible to renderers and rebuilds mipmaps.
    bool LoadRawTextureData(std::span<const uint8_t> bytes);
    // A new size (clamped as the constructor clamps) with every pixel zero; mipmaps follow the chain
    // setting. Same size: the pixels stay.
    void Reinitialize(int width, int height);

    // The image as a PNG file (RGB24 as RGB, every other format as RGBA), top row first; empty when
    // encoding fails.
    std::vector<uint8_t> EncodeToPNG() const;
    // As JPEG at quality 1..100 (alpha is dropped).
    std::vector<uint8_t> EncodeToJPG(int quality = 75) const;

private:
    struct Level {
        int width = 1;
        int height = 1;
        std::vector<uint8_t> bytes;
    };
    static void ClampSize(int& width, int& height);
    void Resize(int width, int height);
    void RebuildMipmaps();
    Color Read(const Level& level, int x, int y) const;
    void Write(Level& level, int x, int y, Color color);
    // Level 0 as 8-bit RGBA or RGB, top row first, for the encoders.
    std::vector<uint8_t> TopDown(int channels) const;

    int mWidth = 1;
    int mHeight = 1;
    TextureFormat mFormat;
    bool bMipChain;
    uint64_t mUpdateCount = 0;
    std::vector<Level> tLevels;
};

} // namespace engine
