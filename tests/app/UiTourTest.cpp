// The demo's UI tour, end to end: the packed demo runs with the scripted touches and typing of
// demo/input/ui-demo.txt, and the view's scripts report each reaction in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Program.h"
#include "support/TempDir.h"

namespace {

using testing_support::RunVaskor;

TEST(UiTour, TheScriptedPersonsTouchesAndTypingReachTheViewsBindings) {
    testing_support::TempDir dir;
    const std::filesystem::path source = testing_support::SourceDir();
    const std::string content = (dir / "content").string();
    auto pack = RunVaskor("pack " + (source / "demo").string() + " " + content + " --quiet");
    ASSERT_EQ(pack.exitCode, 0) << pack.output;
    const std::string picture = (dir / "ui.png").string();
    auto run =
        RunVaskor("run " + content + " --fast --frames 540 --input " + (source / "demo/input/ui-demo.txt").string() +
                  " --capture 520:" + picture + " --data-dir " + (dir / "data").string());
    ASSERT_EQ(run.exitCode, 0) << run.output;

    // In this order; other lines (the other tours, the host's touch reports) may come between.
    const std::vector<std::string> reactions = {
        "ui: the view is open",
        "ui: clicked Attack",
        "PlayButtonClickAudio: btn / Attack",
        "ui: clicked Defend",
        "PlayButtonClickAudio: btn / Defend",
        "ui: FogToggle is on",
        "ui: zoom 55",
        "ui: zoom 80",
        "ui: name field: A",
        "ui: name field: Ad",
        "ui: name field: Ada",
        "ui: name field: Ada ",
        "ui: name field: Ada 李",
        "ui: name field: Ada ",
        "ui: name field: Ada",
        "ui: name field: only the end of an edit is reported now",
        "ui: name field: the edit ended with Ada Lovelace",
        "ui: scroll view: moving from 1.00",
        "ui: touch area: began at (900, 170)",
        "ui: touch area: click at (900, 170) (hit true)",
        "ui: touch area: began at (850, 150)",
        "ui: touch area: drag ended at (1000, 200) after 10 moves (hit true)",
        "ui: touch area: began at (860, 170)",
        "ui: touch area: began at (980, 170)",
        "ui: touch area: pinch from 136 to 280 pixels apart",
        "ui: scroll view: came to rest at 0.00",
        "capture at frame 520: wrote " + picture,
    };
    size_t at = 0;
    for (const std::string& line : reactions) {
        const size_t found = run.output.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << run.output;
        at = found + line.size();
    }
    // Each change of the slider is heard once; the text changes after the switch are not heard.
    EXPECT_EQ(run.output.find("ui: zoom 85"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ui: name field: Ada L"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("stack traceback"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("scripted input: the run ended"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(picture));
}

} // namespace
