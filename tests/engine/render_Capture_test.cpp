// vaskor run --capture, through the real program: a packed scene with a main camera is written as a
// PNG at the frame asked for; without a main camera the run says so and goes on.
#include <gtest/gtest.h>

#include <filesystem>

#include "AssetFiles.h"
#include "engine/render/Texture2D.h"
#include "support/Program.h"
#include "support/TempDir.h"

namespace {

using testing_support::RunVaskor;

// The camera's half height is 1, so its view is two units tall and one unit covers 360 of the
// image's 720 rows. Dot names no transform and is expected at the centre of the view.
const char kScene[] = R"({"scene": 1, "roots": [
  {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -10]},
   "components": [{"type": "Camera", "fields": {"orthographic": true, "orthographicSize": 1,
                   "clearFlags": "SolidColor", "backgroundColor": [0, 0, 1, 1]}}]},
  {"name": "Dot", "components": [{"type": "SpriteRenderer",
                   "fields": {"sprite": {"$asset": "Assets/Vaskor/Art/Image/dot.png"}}}]}]})";

TEST(RenderCapture, WritesTheMainCameraImageAtTheFrameAskedFor) {
    testing_support::TempDir dir;
    dir.Write("src/lua/Main.lua", R"(
function Main()
  UAsset.AssetManager.Initialize()
  UAsset.AssetManager.LoadScene("Assets/Vaskor/Art/Scene/Shot.unity", false, true)
end)");
    // 100 pixels at 100 a unit: one unit square, half the view's height of two units.
    dir.Write("src/art/Image/dot.png",
              asset_files::AsString(asset_files::Png(100, 100, 4, [](int, int) { return engine::Color::red; })));
    dir.Write("src/art/Scene/Shot.unity", kScene);
    dir.Write("src/bundles.json", R"({"bundles": {"world/shot": ["Image/*.png", "Scene/*.unity"]}})");
    // The pack writes this folder and the run reads it, so a failed pack has to stop the test
    // before anything is run.
    const std::string content = (dir / "content").string();
    auto pack = RunVaskor("pack " + (dir / "src").string() + " " + content);
    ASSERT_EQ(pack.exitCode, 0) << pack.output;

    // The name holds a space, so the command below puts quotes round that argument. The folder is
    // made here because a capture does not make one, as the frame 5 case shows.
    const auto shot = dir / "shots" / "frame 4.png";
    std::filesystem::create_directories(shot.parent_path());
    // Six frames and three captures: 4 is reached and written, 9 lies past the end, and 5 is
    // reached but points into a folder that does not exist.
    auto run = RunVaskor("run " + content + " --fast --frames 6 --data-dir " + (dir / "data").string() +
                         " --capture '4:" + shot.string() + "' --capture 9:" + (dir / "late.png").string() +
                         " --capture 5:" + (dir / "no-folder" / "shot.png").string());
    // Two of the three captures give no file, yet the exit code stays 0: a missed capture is
    // reported in the output only.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("capture at frame 4: wrote"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("capture at frame 9: the run ended at frame 6"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "late.png"));
    EXPECT_NE(run.output.find("capture at frame 5: cannot write " + (dir / "no-folder" / "shot.png").string() +
                              ": No such file or directory"),
              std::string::npos)
        << "a file that cannot be written is an error naming it, and the run goes on\n"
        << run.output;

    const std::string bytes = testing_support::ReadFile(shot);
    std::string error;
    auto image = engine::Texture2D::FromImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                              "shot", &error);
    ASSERT_TRUE(image) << error << "\n" << run.output;
    ASSERT_EQ(image->width(), 1280);
    ASSERT_EQ(image->height(), 720);
    // The sprite is 360 pixels square round (640, 360), so it covers rows 180 to 539. Row 160 is
    // 20 pixels below its lower edge, as y counts up from the bottom.
    EXPECT_EQ(image->GetPixel(640, 360), engine::Color::red) << "the sprite in the middle";
    EXPECT_EQ(image->GetPixel(640, 160), engine::Color::blue) << "the background below it";
    EXPECT_EQ(image->GetPixel(5, 700), engine::Color::blue);
}

TEST(RenderCapture, WithoutAMainCameraTheRunSaysSoAndGoesOn) {
    testing_support::TempDir dir;
    // The script loads no scene, so there is no camera at all by frame 2.
    dir.Write("src/lua/Main.lua", "print('no cameras here')");
    const std::string content = (dir / "content").string();
    ASSERT_EQ(RunVaskor("pack " + (dir / "src").string() + " " + content).exitCode, 0);
    auto run = RunVaskor("run " + content + " --fast --frames 3 --data-dir " + (dir / "data").string() +
                         " --capture 2:" + (dir / "shot.png").string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("capture at frame 2: no main camera"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "shot.png"));

    // In turn: no colon, a frame below 1, a frame that is no number, and no file name. The content
    // folder has just run without trouble, so exit code 2 comes from the argument alone.
    for (const char* bad : {"shot.png", "0:shot.png", "x:shot.png", "3:"}) {
        auto usage = RunVaskor("run " + content + " --fast --frames 1 --capture " + bad);
        EXPECT_EQ(usage.exitCode, 2) << bad << "\n" << usage.output;
        EXPECT_NE(usage.output.find("FRAME:FILE"), std::string::npos) << bad << "\n" << usage.output;
    }
}

} // namespace
