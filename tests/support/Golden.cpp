/*
 * Reads a stored PNG, decodes it and counts the pixels in which a rendered image differs from it.
 * When the update variable is set, the PNG is written from the image first and then goes through
 * the same read, decode and comparison.
 */
#include "support/Golden.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace testing_support {

int PixelsDifferingFromGolden(const engine::RenderTexture& image, const std::string& fixture, float tolerance,
                              std::string* error) {
    const std::string path = std::string(VASKOR_SOURCE_DIR) + "/tests/fixtures/" + fixture;
    if (std::getenv("VASKOR_UPDATE_GOLDEN")) {
        const std::vector<uint8_t> png = image.EncodeToPNG();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    }
    // A file that cannot be opened gives no bytes, so it is left to the decoder to report it.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto golden = engine::Texture2D::FromImage(bytes, "golden", error);
    if (!golden) {
        *error = path + ": " + *error;
        return -1;
    }
    // The loop below reads both images at the same x and y, so their sizes must agree first.
    if (golden->width() != image.width() || golden->height() != image.height()) {
        *error = path + " is " + std::to_string(golden->width()) + "x" + std::to_string(golden->height()) +
                 ", the image " + std::to_string(image.width()) + "x" + std::to_string(image.height());
        return -1;
    }
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const engine::Color a = image.GetPixel(x, y), b = golden->GetPixel(x, y);
            const float d =
                std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
            // A pixel counts once, by its worst channel: red off by 0.02 and alpha by 0.05 gives d
            // = 0.05. A difference equal to the tolerance still passes.
            differing += d > tolerance;
        }
    return differing;
}

} // namespace testing_support
