/*
 * Checks the text format for scripted touches, keys and typed text, from parsing to what the
 * engine's Input reports. Parse turns a script into events or a single error message; Format
 * writes an event back in one fixed form, so the tests can compare plain strings. EventsAt gives
 * the events due in one frame, and InjectFrame feeds them to Input before the Loop::Step of that
 * frame. Frames are counted from 1, and a finger must be down before it can move, lift or be
 * cancelled.
 */
#include "engine/input/InputScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Loop.h"
#include "engine/input/Input.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// The frame number is handed to InjectFrame separately, so this length does not decide which
// events are due.
constexpr float kFrame = 1.0f / 30;

// Every event of a script, one canonical line each.
std::string Lines(const InputScript& script) {
    // Each event ends in a newline, so the result is itself a script that Parse can read.
    std::string out;
    for (const ScriptedInput& e : script.events()) out += InputScript::Format(e) + "\n";
    return out;
}

// One script and the exact text expected back, including the final newline.
struct GoodCase {
    const char* text;
    const char* events; // as Format writes them back
};

class InputScriptGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(InputScriptGood, ReadsTheEvent) {
    std::string error;
    auto script = InputScript::Parse(GetParam().text, "in.txt", error);
    // Must be fatal, because the script is dereferenced right after.
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(Lines(*script), GetParam().events);
    // What Format writes reads back as the same events.
    auto again = InputScript::Parse(Lines(*script), "again.txt", error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(Lines(*again), Lines(*script));
}

// The right-hand text shows what is evened out: 1e2 becomes 100, "2 - 10" closes up, key names
// become lower case with single spaces, and comments, blank lines and carriage returns vanish. A #
// inside quotes is text, not a comment. A move over a span stays one event, while "key" becomes
// two: pressed at frame 5, released at 6. An empty script is valid and has no events.
INSTANTIATE_TEST_SUITE_P(
    Lines, InputScriptGood,
    ::testing::Values(GoodCase{"frame 30: down 0 100 200\nframe 31: up 0 100.5 -2\n",
                               "frame 30: down 0 100 200\nframe 31: up 0 100.5 -2\n"},
                      GoodCase{"# a comment\n\n   frame 1 :down 3 1e2 0.25   # after the event\r\nframe 2: cancel 3\n",
                               "frame 1: down 3 100 0.25\nframe 2: cancel 3\n"},
                      GoodCase{"frame 1: down 0 0 0\nframes 2 - 10: move 0 0 0 to 90 -45\nframe 11: up 0 90 -45",
                               "frame 1: down 0 0 0\nframes 2-10: move 0 0 0 to 90 -45\nframe 11: up 0 90 -45\n"},
                      // A key press is pressed at its frame and released at the next one.
                      GoodCase{"frame 5: key Escape\nframe 6: keydown left   shift\nframe 9: keyup left shift\n",
                               "frame 5: keydown escape\nframe 6: keyup escape\nframe 6: keydown left shift\n"
                               "frame 9: keyup left shift\n"},
                      GoodCase{"frame 7: text \"你好 # not a comment\"\nframe 8: text \"a\\\"b\\\\c\\n\\t\"\n",
                               "frame 7: text \"你好 # not a comment\"\nframe 8: text \"a\\\"b\\\\c\\n\\t\"\n"},
                      // Fingers may go down again after they lifted, also in the frame they lifted in.
                      GoodCase{"frame 1: down 9 1 1\nframe 2: up 9 1 1\nframe 2: down 9 5 5\nframe 3: up 9 5 5\n",
                               "frame 1: down 9 1 1\nframe 2: up 9 1 1\nframe 2: down 9 5 5\nframe 3: up 9 5 5\n"},
                      // Lines need not come in frame order; a finger is followed in the order of its frames.
                      GoodCase{"frame 40: up 0 3 3\nframe 30: down 0 3 3\n",
                               "frame 40: up 0 3 3\nframe 30: down 0 3 3\n"},
                      GoodCase{"", ""}));

struct BadCase {
    const char* text;
    const char* error; // the whole message
};

class InputScriptBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(InputScriptBad, NamesTheFileLineAndFault) {
    std::string error;
    EXPECT_FALSE(InputScript::Parse(GetParam().text, "in.txt", error));
    // The whole message is compared, with the file name given to Parse and the line number in
    // front, so a change of wording has to be made in the table too.
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, InputScriptBad,
    ::testing::Values(
        BadCase{"\n\nframe 3 down 0 1 1", "in.txt:3: a colon is expected after the frame"},
        BadCase{"at 3: down 0 1 1", "in.txt:1: a line starts with \"frame N:\" or \"frames A-B:\", not \"at\""},
        BadCase{"frame x: down 0 1 1", "in.txt:1: a frame number is expected, not \"x\""},
        BadCase{"frame -1: down 0 1 1", "in.txt:1: a frame number is expected"},
        BadCase{"frame 0: down 0 1 1", "in.txt:1: frame 0 comes before the first frame (frames count from 1)"},
        BadCase{"frame 1000000000: down 0 1 1", "in.txt:1: frame 1000000000 is past the last one allowed (999999999)"},
        BadCase{"frame 99999999999999999999: up 0 1 1",
                "in.txt:1: frame 99999999999999999999 is past the last one allowed (999999999)"},
        BadCase{"frame 2: jump 0", "in.txt:1: unknown action \"jump\" (down, move, up, cancel, key, keydown, "
                                   "keyup, text)"},
        BadCase{"frame 2:", "in.txt:1: an action is expected after the colon (down, move, up, cancel, key, "
                            "keydown, keyup, text)"},
        BadCase{"frame 2: down 0 1", "in.txt:1: down needs a finger and a point: down FINGER X Y"},
        BadCase{"frame 2: down 10 1 1", "in.txt:1: finger \"10\" is not one of 0 to 9"},
        BadCase{"frame 2: down -1 1 1", "in.txt:1: finger \"-1\" is not one of 0 to 9"},
        BadCase{"frame 2: down 0 1,5 1", "in.txt:1: \"1,5\" is not a number"},
        BadCase{"frame 2: down 0 nan 1", "in.txt:1: coordinate nan is out of range (at most a million pixels "
                                         "either way)"},
        BadCase{"frame 2: down 0 1 1e7", "in.txt:1: coordinate 1e7 is out of range (at most a million pixels "
                                         "either way)"},
        BadCase{"frame 2: down 0 1 1e60", "in.txt:1: coordinate 1e60 is out of range (at most a million pixels "
                                          "either way)"},
        BadCase{"frame 2: down 0 1 1 1", "in.txt:1: unexpected \"1\" after the event"},
        BadCase{"frames 2-1: move 0 1 1 to 2 2", "in.txt:1: frames 2-1: the last frame comes before the first"},
        BadCase{"frames 2: move 0 1 1 to 2 2", "in.txt:1: \"frames\" takes a span of frames: frames A-B:"},
        BadCase{"frames 2-4: up 0 1 1", "in.txt:1: only a move can span frames"},
        BadCase{"frame 1: down 0 0 0\nframes 2-4: move 0 1 1 2 2",
                "in.txt:2: move needs a finger and a point: move FINGER X Y to X Y"},
        BadCase{"frame 2: key", "in.txt:1: key needs a key name, such as escape or left shift"},
        BadCase{"frame 2: key hyper space", "in.txt:1: unknown key \"hyper space\""},
        BadCase{"frame 999999999: key escape",
                "in.txt:1: a key pressed at the last frame allowed has no frame to be released in"},
        BadCase{"frame 2: text hello", "in.txt:1: text needs its text in double quotes: text \"...\""},
        BadCase{"frame 2: text \"hello", "in.txt:1: the text's closing quote is missing"},
        BadCase{"frame 2: text \"a\\qb\"", "in.txt:1: unknown escape \\q in the text (\\\" \\\\ \\n \\t)"},
        BadCase{"frame 2: text \"\"", "in.txt:1: the text is empty"},
        BadCase{"frame 2: text \"\xC3\x28\"", "in.txt:1: the text is not valid UTF-8"},
        BadCase{"frame 2: text \"\xED\xA0\x80\"", "in.txt:1: the text is not valid UTF-8"}, // a surrogate
        BadCase{"frame 2: text \"\xE4\xBD\"", "in.txt:1: the text is not valid UTF-8"},     // cut short
        // The fingers are followed through the whole file, in frame order.
        BadCase{"frame 3: move 0 1 1", "in.txt:1: finger 0 moves at frame 3 but is not down"},
        BadCase{"frame 1: down 0 1 1\nframe 2: up 0 1 1\nframe 3: up 0 1 1",
                "in.txt:3: finger 0 lifts at frame 3 but is not down"},
        BadCase{"frame 5: down 1 1 1\nframe 2: down 1 1 1\nframe 9: up 1 1 1",
                "in.txt:1: finger 1 goes down at frame 5 but is down already"},
        BadCase{"frame 1: cancel 4", "in.txt:1: finger 4 is cancelled at frame 1 but is not down"},
        BadCase{"frame 1: down 0 0 0\nframe 5: up 0 0 0\nframes 2-8: move 0 0 0 to 1 1",
                "in.txt:3: finger 0 moves at frame 8 but is not down"}));

TEST(InputScript, AMoveOverFramesReachesItsEndOnItsLastFrame) {
    std::string error;
    // Four frames share the way from (10,20) to (50,-20), which is 10 to the right and 10 down in
    // value per frame. The first step is taken already at frame 2, giving (20,10), so the starting
    // point itself is not sent again.
    auto script = InputScript::Parse("frame 1: down 0 10 20\nframes 2-5: move 0 10 20 to 50 -20\n", "in", error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->lastFrame(), 5);
    std::vector<Vector2> points;
    for (int frame = 2; frame <= 5; ++frame) {
        auto due = script->EventsAt(frame);
        // A span counts as one event in the list but gives exactly one move in each of its frames.
        ASSERT_EQ(due.size(), 1u) << frame;
        EXPECT_EQ(due[0].kind, ScriptedInput::Kind::Move);
        points.push_back(due[0].position);
    }
    EXPECT_EQ(points, (std::vector<Vector2>{{20, 10}, {30, 0}, {40, -10}, {50, -20}}));
    EXPECT_TRUE(script->EventsAt(6).empty());
}

TEST(InputScript, EventsOfAFrameComeInLineOrder) {
    std::string error;
    auto script = InputScript::Parse("frame 3: down 1 5 5\nframe 1: down 0 1 1\nframes 2-3: move 0 1 1 to 3 3\n"
                                     "frame 3: up 1 5 5\nframe 4: up 0 3 3\n",
                                     "in", error);
    ASSERT_TRUE(script) << error;
    std::string at3;
    for (const ScriptedInput& e : script->EventsAt(3)) at3 += InputScript::Format(e) + "; ";
    // The span shows up as a single-frame move with the point reached at frame 3, not as the span
    // it was written as.
    EXPECT_EQ(at3, "frame 3: down 1 5 5; frame 3: move 0 3 3; frame 3: up 1 5 5; ");
}

class InputScriptReplay : public ::testing::Test {
protected:
    // A new scope for each test, so no finger or key held in one replay is still down in the next.
    EngineScope scope;

    // Injects frame by frame, as vaskor run does, and records "frame: touches | typed" per frame.
    std::vector<std::string> Replay(const InputScript& script, int frames) {
        // Indexed with the numeric value of the touch phase, so the names must stay in the order
        // of that enum.
        static const char* phases[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
        std::vector<std::string> seen;
        for (int frame = 1; frame <= frames; ++frame) {
            std::string typed;
            // Runs before the step, so the events count for the frame about to be stepped. The
            // brackets keep separate text events apart: "ab" and "c" give [ab][c], not abc.
            script.InjectFrame(frame, [&](const std::string& text) { typed += "[" + text + "]"; });
            Loop::Step(kFrame);
            std::string line;
            for (int i = 0; i < Input::touchCount(); ++i) {
                const Touch t = Input::GetTouch(i);
                // Coordinates are cut to whole numbers, so scripts replayed here should use points
                // that stay whole along a move.
                line += std::to_string(t.fingerId) + ":" + phases[static_cast<int>(t.phase)] + "(" +
                        std::to_string(static_cast<int>(t.position.x)) + "," +
                        std::to_string(static_cast<int>(t.position.y)) + ") ";
            }
            // True just in the frame of the press, so a key's release one frame later leaves no
            // mark in the record.
            if (Input::GetKeyDown(KeyCode::Escape)) line += "escape ";
            if (Input::GetKeyDown(KeyCode::Backspace)) line += "backspace ";
            if (!typed.empty()) line += "typed" + typed;
            seen.push_back(line);
        }
        return seen;
    }
};

TEST_F(InputScriptReplay, EventsTakeEffectInTheFrameTheyName) {
    std::string error;
    auto script = InputScript::Parse("frame 2: down 0 100 200\nframes 3-4: move 0 100 200 to 120 200\n"
                                     "frame 4: down 1 10 10\nframe 5: up 0 120 200\nframe 5: cancel 1\n"
                                     "frame 6: key escape\nframe 7: text \"你好\"\n",
                                     "in", error);
    ASSERT_TRUE(script) << error;
    // Frame 3 shows 110 because the two-frame move from 100 to 120 is half done by then. A finger
    // that lifts or is cancelled is still listed in that frame, with its last position, and is
    // gone in the next. Frame 7 shows the text alone, although Escape is released there.
    EXPECT_EQ(Replay(*script, 8), (std::vector<std::string>{
                                      "",
                                      "0:Began(100,200) ",
                                      "0:Moved(110,200) ",
                                      "0:Moved(120,200) 1:Began(10,10) ",
                                      "0:Ended(120,200) 1:Canceled(10,10) ",
                                      "escape ",
                                      "typed[你好]",
                                      "",
                                  }));
}

TEST_F(InputScriptReplay, TypedTextGoesToItsSinkInLineOrderAtItsFrame) {
    std::string error;
    auto script = InputScript::Parse("frame 1: text \"ab\"\nframe 1: key backspace\nframe 1: text \"c\"\n"
                                     "frame 3: text \"x\\ny\"\n",
                                     "in", error);
    ASSERT_TRUE(script) << error;
    std::vector<std::string> seen = Replay(*script, 3);
    // Keys are read from Input and text from the sink, so "backspace" comes first whatever the
    // line order; the brackets show the order among the texts. Frame 2 is empty because releasing
    // the key is not recorded.
    EXPECT_EQ(seen, (std::vector<std::string>{"backspace typed[ab][c]", "", "typed[x\ny]"}));
    // Without a sink the text goes nowhere; the rest is injected as before.
    script->InjectFrame(1, {});
    Loop::Step(kFrame);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Backspace));
}

TEST(InputScript, LoadNamesAFileItCannotRead) {
    testing_support::TempDir dir;
    std::string error;
    EXPECT_FALSE(InputScript::Load((dir / "missing.txt").string(), error));
    // Only the file name is looked for, leaving the rest of the message free.
    EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;
    const auto path = dir.Write("bad.txt", "frame 1: down 0 1 1\nframe 2: wave\n");
    EXPECT_FALSE(InputScript::Load(path.string(), error));
    // A fault inside a file is reported as by Parse, with the full path that was given to Load in
    // front of the line number.
    EXPECT_EQ(error, path.string() + ":2: unknown action \"wave\" (down, move, up, cancel, key, keydown, keyup, text)");
    const auto good = dir.Write("good.txt", "frame 1: down 0 1 1\nframe 2: up 0 1 1\n");
    ASSERT_TRUE(InputScript::Load(good.string(), error)) << error;
}

} // namespace
