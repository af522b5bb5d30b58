// vaskor run --input and --window, run as a user would run them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/Program.h"
#include "support/TempDir.h"

namespace {

using testing_support::RunVaskor;
using Result = testing_support::ProgramResult;

// Scripts that print every touch of every frame, packed once per test.
class RunInput : public ::testing::Test {
protected:
    // Each test gets its own packed folder and data folder under its own temporary directory, so
    // no test sees another's output.
    void SetUp() override {
        // The format is fixed because the tests search for it literally; %g prints whole
        // coordinates without decimals, so 120 appears as "120" and not "120.0".
        dir.Write("src/lua/Main.lua", R"(
UpdateBeat:Add(function()
  for i = 0, Input.touchCount - 1 do
    local t = Input.GetTouch(i)
    print(string.format("frame %d: finger %d phase %d at %g,%g", Time.frameCount, t.fingerId, t.phase,
                        t.position.x, t.position.y))
  end
end)
function OnApplicationQuit() print("quit at frame " .. Time.frameCount) end
)");
        content = (dir / "content").string();
        Result pack = RunVaskor("pack " + (dir / "src").string() + " " + content + " --quiet");
        // A fatal failure in SetUp keeps the test body from running, so no test runs against a
        // folder that was not packed.
        ASSERT_EQ(pack.exitCode, 0) << pack.output;
        // Starts with a space because it is appended straight after the last argument of each
        // command line.
        common = " --fast --data-dir " + (dir / "data").string();
    }
    // Each text is searched for on its own, so the order of the lines is not checked. Where a text
    // ends in a newline, "at 7,7" cannot match a longer number such as "at 7,75".
    static void Expect(const Result& run, std::initializer_list<const char*> lines) {
        for (const char* line : lines)
            EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    }

    testing_support::TempDir dir;
    std::string content, common;
};

TEST_F(RunInput, ScriptedTouchesReachTheScriptsAtTheirFrames) {
    // A move over a range of frames is spread evenly: from 100,200 to 140,180 over frames 3-4,
    // frame 3 is halfway at 120,190 and frame 4 is at the end.
    const auto input =
        dir.Write("taps.txt", "# a drag\nframe 2: down 0 100 200\nframes 3-4: move 0 100 200 to 140 180\n"
                              "frame 5: up 0 140 180\nframe 5: down 1 7 7\nframe 6: cancel 1\n");
    Result run = RunVaskor("run " + content + " --frames 7 --input " + input.string() + common);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The phases seen here are 0 for down, 1 for move, 3 for up and 4 for cancel. The cancel line
    // gives no position, so finger 1 is reported where it last was, 7,7.
    Expect(run, {"frame 2: finger 0 phase 0 at 100,200\n", "frame 3: finger 0 phase 1 at 120,190\n",
                 "frame 4: finger 0 phase 1 at 140,180\n", "frame 5: finger 0 phase 3 at 140,180\n",
                 "frame 5: finger 1 phase 0 at 7,7\n", "frame 6: finger 1 phase 4 at 7,7\n", "quit at frame 7"});
    EXPECT_EQ(run.output.find("frame 1: finger"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("frame 7: finger"), std::string::npos) << run.output;

    // A run shorter than the script says what it left out.
    Result shorter = RunVaskor("run " + content + " --frames 3 --input " + input.string() + common);
    EXPECT_EQ(shorter.exitCode, 0) << shorter.output;
    Expect(shorter, {"scripted input: the run ended at frame 3, before its events up to frame 6"});
}

// An empty text in the table means that the file is not written, which gives the unreadable case.
TEST_F(RunInput, AFaultyFileStopsTheRunBeforeItStarts) {
    struct Case {
        std::string file, text, message;
    } cases[] = {
        {"bad.txt", "frame 1: down 0 1 1\nframe 2: hop 0\n", "bad.txt:2: unknown action \"hop\""},
        {"order.txt", "frame 4: up 0 1 1\n", "order.txt:1: finger 0 lifts at frame 4 but is not down"},
        {"missing.txt", "", "cannot read " + (dir / "missing.txt").string()},
    };
    for (const Case& c : cases) {
        const std::string path = c.text.empty() ? (dir / c.file).string() : dir.Write(c.file, c.text).string();
        Result run = RunVaskor("run " + content + " --frames 3 --input " + path + common);
        // A faulty input file ends with 2, while a missing display in the window test below ends
        // with 1.
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("vaskor run: --input: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.message << "\n" << run.output;
        // The script prints this line whenever the application quits, so its absence shows that
        // the scripts never started.
        EXPECT_EQ(run.output.find("quit at frame"), std::string::npos) << "nothing ran: " << run.output;
    }
}

TEST_F(RunInput, TheWindowRunsItsFramesWithTheScriptedInputAndCloses) {
    // SDL's own drawing in memory, whatever GL driver this machine has.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    const auto input = dir.Write("tap.txt", "frame 3: down 0 5 6\nframe 4: up 0 5 6\n");
    Result run = RunVaskor("run " + content + " --window --frames 5 --input " + input.string() + common);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    Expect(run, {"frame 3: finger 0 phase 0 at 5,6\n", "frame 4: finger 0 phase 3 at 5,6\n", "quit at frame 5"});

    // Without a display to open it on, the run does not start.
    setenv("SDL_VIDEODRIVER", "no-such-display", 1);
    Result none = RunVaskor("run " + content + " --window --frames 5" + common);
    EXPECT_EQ(none.exitCode, 1) << none.output;
    Expect(none, {"vaskor run: --window: no display for the preview window"});
    EXPECT_EQ(none.output.find("quit at frame"), std::string::npos) << none.output;
    // The variable belongs to this test process, and later tests in it would otherwise look for
    // the same missing display.
    unsetenv("SDL_VIDEODRIVER");
}

} // namespace
