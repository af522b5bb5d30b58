/*
 * Exercises decoding, storage, sampling and encoding of 2D textures with images built in memory,
 * plus two damaged files read from the fixtures folder. The helpers make the input: FilePixel
 * gives colours that vary with column and row, Chunk assembles a PNG by hand, and WithSize and
 * JpegWithSize rewrite just the size a header claims. Image files store their top row first while
 * textures put y = 0 at the bottom, so expectations flip the row. FromImage makes a new texture
 * and picks its format from the file; LoadImage fills an existing one and keeps its format.
 */
#include "engine/render/Texture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include <zlib.h>

#include "AssetFiles.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/Log.h"

namespace {
using namespace engine;
using asset_files::Jpeg;
using asset_files::Png;

// Red and blue follow the column, green and alpha follow the row, so a mirrored or upside-down
// decode shows up. For a 5 x 4 image the values stay within a byte: at most 160, 180, 104 and 250.
Color FilePixel(int x, int row) { return Color::FromBytes(x * 40, row * 60, 100 + x, 250 - row * 30); }

bool Near(Color a, Color b, float tolerance) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance && std::fabs(a.a - b.a) <= tolerance;
}

// Every channel count a PNG may carry: the texture's format follows whether alpha is there, and
// each pixel is exact, with the file's last row at y = 0.
TEST(Texture2DTest, DecodesPngExactlyWithTheBottomRowFirst) {
    struct Case {
        int channels;
        TextureFormat format;
    } cases[] = {
        {1, TextureFormat::RGB24}, {2, TextureFormat::RGBA32}, {3, TextureFormat::RGB24}, {4, TextureFormat::RGBA32}};
    // Half of one 8-bit step, about 0.002: a channel that is off by a single byte value, about
    // 0.004, already fails.
    const float step = 1.0f / 255 / 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        const int w = 5, h = 4;
        std::vector<uint8_t> file = Png(w, h, c.channels, FilePixel);
        std::string error;
        auto texture = Texture2D::FromImage(file, "btn", &error);
        ASSERT_TRUE(texture) << error;
        EXPECT_EQ(texture->width(), w);
        EXPECT_EQ(texture->height(), h);
        EXPECT_EQ(texture->format(), c.format);
        EXPECT_EQ(texture->GetName(), "btn");
        EXPECT_EQ(texture->mipmapCount(), 1);
        EXPECT_EQ(texture->GetRawTextureData().size(), size_t(w * h * BytesPerPixel(c.format)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Texture row y is file row h - 1 - y, so y = 0 is checked against row 3 of 4.
                Color want = FilePixel(x, h - 1 - y);
                // Alpha has to be taken from green before the next line overwrites green with red,
                // the grey value.
                if (c.channels == 2) want.a = want.g; // grey and alpha: the first two channels written
                if (c.channels <= 2) want.g = want.b = want.r;
                if (c.channels == 1 || c.channels == 3) want.a = 1;
                ASSERT_TRUE(Near(texture->GetPixel(x, y), want, step))
                    << x << "," << y << ": " << texture->GetPixel(x, y) << " != " << want;
            }
    }
}

// Appends one PNG chunk to out: the length of data alone, the four type letters, the data, then a
// CRC-32 over type and data but not the length. The type must point at no fewer than four readable
// characters.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    auto u32 = [&out](uint32_t v) {
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    u32(static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// An RGB file whose tRNS chunk makes one colour transparent: its header says three channels, yet the
// texture needs alpha.
TEST(Texture2DTest, AnRgbPngWithAColourKeyGetsAlpha) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Chunk(png, "IHDR", {0, 0, 0, 2, 0, 0, 0, 1, 8, 2, 0, 0, 0}); // 2 x 1, 8-bit RGB
    Chunk(png, "tRNS", {0, 255, 0, 0, 0, 0});                    // red is transparent
    std::vector<uint8_t> raw = {0, 255, 0, 0, 0, 0, 255};        // filter 0, red, blue
    // compress takes the buffer's capacity in packedSize and leaves the number of bytes used
    // there. Cutting packed down to that before it goes into IDAT keeps the unused tail out of the
    // chunk's length and checksum.
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    packed.resize(packedSize);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    std::string error;
    auto texture = Texture2D::FromImage(png, "keyed", &error);
    ASSERT_TRUE(texture) << error;
    EXPECT_EQ(texture->format(), TextureFormat::RGBA32);
    EXPECT_EQ(texture->GetPixel(0, 0).a, 0.0f);
    EXPECT_EQ(texture->GetPixel(1, 0), Color::blue);

    auto opaque = Texture2D::FromImage(Png(3, 3, 3, [](int, int) { return Color::red; }), "opaque", nullptr);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->format(), TextureFormat::RGB24);
}

TEST(Texture2DTest, DecodesJpegCloseToItsPixelsTheRightWayUp) {
    // Top half red, bottom half blue in the file.
    auto file = Jpeg(16, 16, [](int, int row) { return row < 8 ? Color::red : Color::blue; });
    std::string error;
    auto texture = Texture2D::FromImage(file, "photo", &error);
    ASSERT_TRUE(texture) << error;
    EXPECT_EQ(texture->format(), TextureFormat::RGB24);
    EXPECT_EQ(texture->width(), 16);
    // y = 2 is file row 13, in the blue half, and y = 13 is file row 2, in the red half. Both lie
    // well away from the colour change, and the 0.1 tolerance allows for JPEG's loss.
    EXPECT_TRUE(Near(texture->GetPixel(3, 2), Color::blue, 0.1f)) << texture->GetPixel(3, 2);
    EXPECT_TRUE(Near(texture->GetPixel(3, 13), Color::red, 0.1f)) << texture->GetPixel(3, 13);
}

// Takes the file by value and patches the copy: the width goes to offset 8 + 4 + 4 = 16 and the
// height to 20, high byte first. The chunk's checksum is left as it was, so it no longer matches,
// and the cases that expect a size refusal rely on the size being judged before a checksum error
// is reported.
std::vector<uint8_t> WithSize(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
    // IHDR's width and height follow the 8-byte signature and the chunk's length and type.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    return png;
}

// Finds the first FF C0 pair after the two-byte start marker. From there the height sits at
// offsets 5 and 6 and the width at 7 and 8, the reverse of PNG's order; the loop bound keeps i + 8
// inside the file.
std::vector<uint8_t> JpegWithSize(std::vector<uint8_t> jpeg, uint16_t w, uint16_t h) {
    // The baseline frame header: marker, length, precision, then height and width.
    for (size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = static_cast<uint8_t>(h >> 8), jpeg[i + 6] = static_cast<uint8_t>(h);
            jpeg[i + 7] = static_cast<uint8_t>(w >> 8), jpeg[i + 8] = static_cast<uint8_t>(w);
            return jpeg;
        }
    // A fatal assertion needs a function returning void, so the failure is recorded and the
    // unpatched bytes are returned for the caller to go on with.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// Each bad file is a clear refusal, and a texture asked to load it keeps what it had.
TEST(Texture2DTest, RefusesBadImagesAndKeepsTheTextureAsItWas) {
    const std::vector<uint8_t> png = Png(8, 8, 4, FilePixel);
    const std::vector<uint8_t> jpeg = Jpeg(8, 8, FilePixel);
    std::mt19937 rng(5);
    std::vector<uint8_t> noise(300);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> pngNoise(png.begin(), png.begin() + 8);
    pngNoise.insert(pngNoise.end(), noise.begin(), noise.end());
    // The problem is a fragment of the expected message. Cutting the PNG at 40 bytes keeps the
    // 8-byte signature and the 25-byte IHDR chunk and breaks off 7 bytes into what follows, which
    // still counts as an unreadable header. The 1 x 2^30 case has a tiny width, so a limit on
    // width alone would let it through.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* problem;
    } cases[] = {
        {"empty", {}, "not a PNG or JPEG image"},
        {"noise", noise, "not a PNG or JPEG image"},
        {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "not a PNG or JPEG image"},
        {"PNG signature then noise", pngNoise, "PNG header cannot be read"},
        {"PNG cut after its header", std::vector<uint8_t>(png.begin(), png.begin() + 40), "PNG header cannot be read"},
        {"PNG cut in half", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2), "does not decode"},
        {"JPEG cut short", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20), "JPEG"},
        {"PNG claiming 20000 x 20000", WithSize(png, 20000, 20000), "larger than a texture may be"},
        {"PNG claiming 9000 x 9000", WithSize(png, 9000, 9000), "larger than a texture may be"},
        {"PNG claiming 1 x 2^30", WithSize(png, 1, 1u << 30), "larger than a texture may be"},
        {"JPEG claiming 20000 x 20000", JpegWithSize(jpeg, 20000, 20000), "JPEG image of 20000x20000 pixels is larger"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(Texture2D::FromImage(c.bytes, "bad", &error));
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;

        // The same bytes go through LoadImage on a texture that already holds a green pixel; size,
        // pixel and update count must come out unchanged. The count is 0 because SetPixel alone
        // does not raise it.
        Texture2D texture(2, 3, TextureFormat::RGBA32);
        texture.SetPixel(1, 2, Color::green);
        error.clear();
        EXPECT_FALSE(texture.LoadImage(c.bytes, &error));
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        EXPECT_EQ(texture.width(), 2);
        EXPECT_EQ(texture.height(), 3);
        EXPECT_EQ(texture.GetPixel(1, 2), Color::green);
        EXPECT_EQ(texture.updateCount(), 0u);
    }
}

// A JPEG found by fuzzing whose Huffman tables once stopped the whole program on a decoder assertion:
// it is refused like any damaged file.
TEST(Texture2DTest, AJpegWithDamagedHuffmanTablesIsRefusedNotFatal) {
    std::ifstream in(std::string(VASKOR_SOURCE_DIR) + "/tests/fixtures/images/damaged-huffman.jpg", std::ios::binary);
    ASSERT_TRUE(in);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    EXPECT_FALSE(Texture2D::FromImage(file, "damaged", &error));
    EXPECT_NE(error.find("JPEG"), std::string::npos) << error;
    Texture2D texture(1, 1, TextureFormat::ARGB4444);
    EXPECT_FALSE(texture.LoadImage(file, &error));
}

// A 94-byte PNG found by fuzzing whose damaged data once made the decoder grow its buffer to 2 GiB
// before it gave up: its first chunk's checksum is wrong, and that is what it is refused for.
TEST(Texture2DTest, APngWithADamagedChunkIsRefusedAtThatChunk) {
    std::ifstream in(std::string(VASKOR_SOURCE_DIR) + "/tests/fixtures/images/runaway-deflate.png", std::ios::binary);
    ASSERT_TRUE(in);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 94u);
    std::string error;
    EXPECT_FALSE(Texture2D::FromImage(file, "runaway", &error));
    EXPECT_NE(error.find("PNG header cannot be read (IHDR: CRC error)"), std::string::npos) << error;
}

// The 16-bit texture the streaming-asset loader makes: the image lands in it at 4 bits a channel.
TEST(Texture2DTest, LoadImageKeepsTheFormatAndStoresThePixelsInIt) {
    // The channel values are multiples of 17, which 4 bits hold exactly: 136 is 8 * 17 and 68 is 4
    // * 17. They therefore come back as 8 / 15 and 4 / 15 without loss.
    auto file = Png(3, 2, 4, [](int x, int) { return Color::FromBytes(255, 0, 136, x == 0 ? 68 : 255); });
    Texture2D texture(1, 1, TextureFormat::ARGB4444, false, "wtex");
    std::string error;
    ASSERT_TRUE(texture.LoadImage(file, &error)) << error;
    EXPECT_EQ(texture.format(), TextureFormat::ARGB4444);
    EXPECT_EQ(texture.width(), 3);
    EXPECT_EQ(texture.height(), 2);
    EXPECT_EQ(texture.updateCount(), 1u);
    auto raw = texture.GetRawTextureData();
    ASSERT_EQ(raw.size(), 3u * 2 * 2);
    // Alpha highest, then red, green, blue: 0x4F08 little-endian for the first pixel.
    EXPECT_EQ(raw[0], 0x08);
    EXPECT_EQ(raw[1], 0x4F);
    EXPECT_TRUE(Near(texture.GetPixel(0, 0), {1, 0, 8 / 15.0f, 4 / 15.0f}, 1e-6f)) << texture.GetPixel(0, 0);
    EXPECT_TRUE(Near(texture.GetPixel(2, 1), {1, 0, 8 / 15.0f, 1}, 1e-6f));

    // Alpha8 keeps one byte per pixel, the file's alpha, and drops the colour; reads give white
    // with that alpha.
    Texture2D mask(1, 1, TextureFormat::Alpha8);
    ASSERT_TRUE(mask.LoadImage(file, &error)) << error;
    EXPECT_EQ(mask.GetRawTextureData().size(), 6u);
    EXPECT_EQ(mask.GetRawTextureData()[0], 68);
    EXPECT_EQ(mask.GetPixel(0, 0), Color(1, 1, 1, 68 / 255.0f));
}

TEST(Texture2DTest, SetPixelsThenApplyRebuildsTheMipmaps) {
    Texture2D texture(4, 2, TextureFormat::RGBA32, true);
    EXPECT_EQ(texture.mipmapCount(), 3); // 4x2, 2x1, 1x1
    // Colours are listed row by row, both rows alike. The left half is 0.2 red, the right half 0.6
    // red with 0.4 green, so each 2 x 2 block averaged into level 1 is of one colour and level 2
    // mixes the two: (0.2 + 0.6) / 2 = 0.4 red and (0 + 0.4) / 2 = 0.2 green.
    std::vector<Color> colors;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) colors.push_back(x < 2 ? Color(0.2f, 0, 0, 1) : Color(0.6f, 0.4f, 0, 1));
    ASSERT_TRUE(texture.SetPixels(colors));
    EXPECT_EQ(texture.GetPixel(3, 1), Color::FromBytes(153, 102, 0));
    EXPECT_EQ(texture.GetPixel(0, 0, 1), Color::clear) << "levels wait for Apply";
    texture.Apply();
    EXPECT_EQ(texture.updateCount(), 1u);
    EXPECT_TRUE(Near(texture.GetPixel(0, 0, 1), {0.2f, 0, 0, 1}, 0.004f));
    EXPECT_TRUE(Near(texture.GetPixel(1, 0, 1), {0.6f, 0.4f, 0, 1}, 0.004f));
    EXPECT_TRUE(Near(texture.GetPixel(0, 0, 2), {0.4f, 0.2f, 0, 1}, 0.008f)) << texture.GetPixel(0, 0, 2);
    EXPECT_EQ(texture.GetPixels(1).size(), 2u);

    EXPECT_FALSE(texture.SetPixels(std::vector<Color>(7))) << "one colour short";
    EXPECT_FALSE(texture.SetPixels(3, 0, 2, 1, std::vector<Color>(2))) << "runs past the right edge";
    EXPECT_FALSE(texture.SetPixels(0, -1, 1, 1, std::vector<Color>(1)));
    ASSERT_TRUE(texture.SetPixels(1, 1, 2, 1, std::vector<Color>{Color::white, Color::blue}));
    EXPECT_EQ(texture.GetPixel(2, 1), Color::blue);
    texture.SetPixel(4, 0, Color::white); // outside: nothing
    // 2 and -1 are clamped to 1 and 0; 0.5 * 255 = 127.5 is stored as 128.
    texture.SetPixel(0, 0, Color(2, -1, 0.5f, 1));
    EXPECT_EQ(texture.GetPixel(0, 0), Color::FromBytes(255, 0, 128)) << "colours are clamped";
}

TEST(Texture2DTest, TheWrapModeDecidesWhatReadsOutsideGive) {
    Texture2D texture(2, 1, TextureFormat::RGB24);
    texture.SetPixel(0, 0, Color::red);
    texture.SetPixel(1, 0, Color::blue);
    texture.SetWrapMode(TextureWrapMode::Repeat);
    EXPECT_EQ(texture.GetPixel(2, 0), Color::red);
    // Repeat must bring negative positions round as well: -1 in a width of 2 is column 1, although
    // -1 % 2 is -1 in C++. With a height of 1, y = 5 is row 0.
    EXPECT_EQ(texture.GetPixel(-1, 5), Color::blue);
    texture.SetWrapMode(TextureWrapMode::Clamp);
    EXPECT_EQ(texture.GetPixel(2, 0), Color::blue);
    EXPECT_EQ(texture.GetPixel(-1, 5), Color::red);
}

// A 2x2 Alpha8 texture with alphas 0, 0.4 (bottom row) and 0.8, 1 (top row), read by hand:
// bilinear blends between texel centres, point picks the texel holding the coordinate.
TEST(Texture2DTest, PointAndBilinearSamplesMatchHandWorkedValues) {
    Texture2D texture(2, 2, TextureFormat::Alpha8);
    const uint8_t raw[] = {0, 102, 204, 255};
    ASSERT_TRUE(texture.LoadRawTextureData(raw));
    texture.SetWrapMode(TextureWrapMode::Clamp);
    struct Case {
        float u, v, bilinear, point;
    };
    // Texel centres lie at (i + 0.5) / 2. For u = 0.5 bilinear sees position 0.5 * 2 - 0.5 = 0.5,
    // half way between texels 0 and 1: (0 + 0.4) / 2 = 0.2. Point takes texel floor(0.5 * 2) = 1,
    // which is 0.4. At u = 1 the neighbour past the edge clamps back to texel 1.
    const Case cases[] = {
        {0.25f, 0.25f, 0.0f, 0.0f},                       // the bottom-left centre
        {0.5f, 0.25f, 0.2f, 0.4f},                        // half way along the bottom row
        {0.5f, 0.5f, (0 + 0.4f + 0.8f + 1.0f) / 4, 1.0f}, // the middle of all four
        {0.75f, 0.75f, 1.0f, 1.0f},                       // the top-right centre
        {0.0f, 0.0f, 0.0f, 0.0f},                         // clamped past the corner
        {1.0f, 0.25f, 0.4f, 0.4f},                        // the edge: clamped bilinear, point clamps x = 2
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(texture.GetPixelBilinear(c.u, c.v).a, c.bilinear, 1e-3) << c.u << ", " << c.v;
        EXPECT_NEAR(texture.GetPixelPoint(c.u, c.v).a, c.point, 1e-3) << c.u << ", " << c.v;
    }
    // Sample goes by the filter mode: the same coordinate gives the point value first and the
    // bilinear value after the switch.
    texture.SetFilterMode(FilterMode::Point);
    EXPECT_NEAR(texture.Sample(0.5f, 0.25f).a, 0.4f, 1e-3);
    texture.SetFilterMode(FilterMode::Bilinear);
    EXPECT_NEAR(texture.Sample(0.5f, 0.25f).a, 0.2f, 1e-3);
    // Repeat wraps the bilinear neighbours around: half way past the right edge of the bottom row
    // blends its last texel with its first.
    texture.SetWrapMode(TextureWrapMode::Repeat);
    // Position 1.5 blends texel 1 with texel 2, which wraps to 0: (0.4 + 0) / 2 = 0.2, where
    // clamping gave 0.4.
    EXPECT_NEAR(texture.GetPixelBilinear(1.0f, 0.25f).a, 0.2f, 1e-3);
}

TEST(Texture2DTest, RawUploadsCopyExactlyAndRefuseTheWrongSize) {
    Texture2D texture(3, 2, TextureFormat::Alpha8);
    const std::vector<uint8_t> grid = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(texture.LoadRawTextureData(grid));
    EXPECT_EQ(std::vector<uint8_t>(texture.GetRawTextureData().begin(), texture.GetRawTextureData().end()), grid);
    EXPECT_NEAR(texture.GetPixel(2, 1).a, 6 / 255.0f, 1e-6);

    const std::vector<uint8_t> shorter = {9, 9, 9};
    EXPECT_FALSE(texture.LoadRawTextureData(shorter));
    EXPECT_EQ(texture.GetRawTextureData()[0], 1) << "a refused upload changes nothing";

    // Reinitialize keeps the bytes when the size does not change and starts from zeros when it
    // does, so a caller cannot count on cleared pixels after it.
    texture.Reinitialize(3, 2);
    EXPECT_EQ(texture.GetRawTextureData()[5], 6) << "the same size keeps the pixels";
    texture.Reinitialize(4, 4);
    EXPECT_EQ(texture.width(), 4);
    EXPECT_EQ(texture.GetRawTextureData().size(), 16u);
    EXPECT_EQ(texture.GetRawTextureData()[5], 0);
    texture.Reinitialize(0, -3);
    EXPECT_EQ(texture.width(), 1);
    EXPECT_EQ(texture.height(), 1);
}

TEST(Texture2DTest, EncodedFilesDecodeToTheSamePixels) {
    for (TextureFormat format : {TextureFormat::RGBA32, TextureFormat::RGB24, TextureFormat::ARGB4444}) {
        SCOPED_TRACE(TextureFormatName(format));
        Texture2D texture(3, 2, format);
        // Each channel is a multiple of 17, so ARGB4444 stores it exactly and the PNG's 8 bits can
        // give it back exactly: 85 = 5 * 17, 51 = 3 * 17, 68 = 4 * 17.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) texture.SetPixel(x, y, Color::FromBytes(x * 85, y * 255, 17, 51 + x * 68));
        std::vector<uint8_t> png = texture.EncodeToPNG();
        ASSERT_FALSE(png.empty());
        std::string error;
        auto back = Texture2D::FromImage(png, "back", &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->format(), format == TextureFormat::RGB24 ? TextureFormat::RGB24 : TextureFormat::RGBA32);
        // The comparison is with what the texture itself returns, not with the colours written,
        // because RGB24 drops the alpha that was set.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) ASSERT_EQ(back->GetPixel(x, y), texture.GetPixel(x, y)) << x << "," << y;
    }
    Texture2D photo(8, 8, TextureFormat::RGB24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) photo.SetPixel(x, y, y < 4 ? Color::green : Color::white);
    auto jpeg = Texture2D::FromImage(photo.EncodeToJPG(95), "jpeg", nullptr);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(Near(jpeg->GetPixel(2, 1), Color::green, 0.1f)) << jpeg->GetPixel(2, 1);
    EXPECT_TRUE(Near(jpeg->GetPixel(2, 6), Color::white, 0.1f)) << jpeg->GetPixel(2, 6);
}

TEST(Texture2DTest, TextureEntriesOfABundleLoadAsTextures) {
    asset_files::AssetObjects registered;
    BundleWriter writer("art/common");
    writer.Add("Assets/Vaskor/Art/Image/Common/btn.png", AssetType::Texture,
               asset_files::AsString(Png(4, 4, 4, FilePixel)));
    // Eight signature bytes and two more: enough to be recognised as a PNG, so the failure
    // reported later names PNG and is not the general one for unknown data.
    writer.Add("Assets/Vaskor/Art/Image/Common/broken.png", AssetType::Texture, std::string("\x89PNG\r\n\x1a\nxx", 10));
    auto bundle = AssetBundle::LoadFromMemory(writer.ToBytes(), "art/common");
    ASSERT_TRUE(bundle);
    auto* texture = bundle->LoadAsset<Texture2D>("Assets/Vaskor/Art/Image/Common/btn.png");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetName(), "btn");
    EXPECT_STREQ(texture->TypeName(), "Texture2D");
    EXPECT_EQ(texture->ToString(), "btn (Texture2D)");
    EXPECT_EQ(texture->width(), 4);
    LogCapture log;
    EXPECT_FALSE(bundle->LoadAsset("Assets/Vaskor/Art/Image/Common/broken.png"));
    EXPECT_TRUE(log.Contains("asset 'Assets/Vaskor/Art/Image/Common/broken.png' is not a valid texture asset: PNG"))
        << (log.Lines().empty() ? "" : log.Lines()[0].text);
}

} // namespace
