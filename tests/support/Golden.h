#pragma once
// Golden images: a rendered image compared with a PNG kept under tests/fixtures. With the variable
// VASKOR_UPDATE_GOLDEN set the file is first rewritten from the image (after a deliberate change to
// what a test draws: look at the new file, then commit it).
#include <string>

namespace engine {
class RenderTexture;
}

namespace testing_support {

// The number of pixels with a channel more than `tolerance` away from the golden file's (a path below
// tests/fixtures); -1 with *error when the file does not decode or its size differs from the image's.
int PixelsDifferingFromGolden(const engine::RenderTexture& image, const std::string& fixture, float tolerance,
                              std::string* error);

} // namespace testing_support
