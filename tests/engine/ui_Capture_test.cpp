// vaskor run --capture pictures show the overlay canvases over what the main camera drew.
#include <gtest/gtest.h>

#include <filesystem>

#include "AssetFiles.h"
#include "engine/render/Texture2D.h"
#include "support/Program.h"
#include "support/TempDir.h"

namespace {

using testing_support::RunVaskor;

// The camera clears to blue; an overlay canvas covers the screen's left half with green, and a
// half-transparent red square at the bottom-right corner through a canvas group.
const char kScene[] = R"({"scene": 1, "roots": [
  {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -10]},
   "components": [{"type": "Camera", "fields": {"orthographic": true, "clearFlags": "SolidColor",
                   "backgroundColor": [0, 0, 1, 1]}}]},
  {"name": "UI", "rect": {}, "components": [{"type": "Canvas"}, {"type": "CanvasScaler",
     "fields": {"uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [640, 360]}}],
   "children": [
     {"name": "Left", "rect": {"anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0]},
      "components": [{"type": "Image", "fields": {"color": [0, 1, 0, 1]}}]},
     {"name": "Corner", "rect": {"anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0], "sizeDelta": [100, 100]},
      "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 1]}},
                     {"type": "CanvasGroup", "fields": {"alpha": 0.5}}]}]}]})";

// Runs the real program twice: pack turns the source folder into content, then run plays it and
// writes the picture, which is decoded and checked by pixel. ASSERTs guard these steps, since a
// failed one leaves nothing for the next to read.
TEST(UiCapture, OverlayCanvasesArePartOfTheCapturedPicture) {
    testing_support::TempDir dir;
    dir.Write("src/lua/Main.lua", R"(
function Main()
  UAsset.AssetManager.Initialize()
  UAsset.AssetManager.LoadScene("Assets/Vaskor/Art/Scene/Ui.unity", false, true)
end)");
    dir.Write("src/art/Scene/Ui.unity", kScene);
    dir.Write("src/bundles.json", R"({"bundles": {"world/ui": ["Scene/*.unity"]}})");
    const std::string content = (dir / "content").string();
    auto pack = RunVaskor("pack " + (dir / "src").string() + " " + content);
    ASSERT_EQ(pack.exitCode, 0) << pack.output;

    const auto shot = dir / "ui.png";
    // Four frames are run and frame 3 is captured, so the picture is taken before the run ends.
    auto run = RunVaskor("run " + content + " --fast --frames 4 --data-dir " + (dir / "data").string() +
                         " --capture 3:" + shot.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string bytes = testing_support::ReadFile(shot);
    std::string error;
    auto image = engine::Texture2D::FromImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                              "shot", &error);
    ASSERT_TRUE(image) << error << "\n" << run.output;
    // The sample points below assume this width, where Left ends at x = 640.
    ASSERT_EQ(image->width(), 1280);
    EXPECT_EQ(image->GetPixel(100, 360), engine::Color::green) << "the overlay's left half";
    EXPECT_EQ(image->GetPixel(900, 600), engine::Color::blue) << "the camera's background";
    // The scaler doubles the 640 x 360 reference: the 100-unit square is 200 pixels.
    const engine::Color corner = image->GetPixel(1180, 100);
    // The square spans x 1080 .. 1280 and y 0 .. 200, counted from the bottom, so the sample is
    // its centre. Blending gives 0.5 * red + 0.5 * blue; the tolerance leaves room for 8-bit
    // rounding, such as 128 / 255 = 0.502.
    EXPECT_NEAR(corner.r, 0.5f, 0.01f) << "red at half alpha over blue";
    EXPECT_NEAR(corner.b, 0.5f, 0.01f);
    // This point lies 30 pixels outside the edge at x = 1080.
    EXPECT_EQ(image->GetPixel(1050, 100), engine::Color::blue) << "left of the square";
}

} // namespace
