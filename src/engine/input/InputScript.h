#pragma once
// Scripted input: touches, keys and typed text at chosen frames, read from a small text file and
// replayed into Input, so a run of the client can be driven without a person (vaskor run --input).
// One event per line; blank lines and everything after a '#' outside quotes are ignored:
//
//   frame 30: down 0 100 200                  finger 0 touches (100, 200): screen pixels, origin bottom-left
//   frame 31: move 0 110 200
//   frames 32-40: move 0 110 200 to 300 200   one move per frame from the first point (where the finger
//                                             is) evenly to the second, reached at frame 40
//   frame 41: up 0 300 200
//   frame 50: cancel 1                        the system took the touch away
//   frame 60: key escape                      pressed, released the frame after (escape is the back key)
//   frame 61: keydown left shift / keyup left shift
//   frame 70: text "你好"                     typed text (UTF-8; \" \\ \n \t escapes)
//
// Frames count from 1, the first frame run; the events of a frame are injected just before that frame
// is stepped, in the order of their lines. Fingers are 0 to 9, coordinates finite numbers of at most
// a million pixels, key names those of KeyCodeFromName. A file is checked whole before it is used: a
// finger that moves or lifts while it is not down, or goes down twice, is an error naming its line.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/Input.h"

namespace engine {

struct ScriptedInput {
    enum class Kind { Down, Move, Up, Cancel, KeyDown, KeyUp, Text };
    Kind kind = Kind::Down;
    int frame = 1;     // the frame it happens at (a move over frames: its first)
    int lastFrame = 1; // a move over frames: its last; else frame
    int finger = 0;
    Vector2 from;     // a move over frames: where it starts from
    Vector2 position; // touches: the point (a move over frames: where it ends)
    KeyCode key = KeyCode::None;
    std::string text;
    int line = 0; // in the file, from 1
};

class InputScript {
public:
    static constexpr int kMaxFrame = 999999999;
    static constexpr int kMaxFinger = 9;
    static constexpr float kMaxCoordinate = 1e6f;

    // Reads a whole script. On a fault returns nothing and sets error to "NAME:LINE: what is wrong".
    static std::optional<InputScript> Parse(std::string_view text, std::string_view name, std::string& error);
    // Reads the file at path (error names the file when it cannot be read).
    static std::optional<InputScript> Load(const std::string& path, std::string& error);

    // Where typed text goes: the UI's text entry (Input itself has keys and touches only).
    using TypedText = std::function<void(const std::string&)>;

    // Injects the events due at `frame` into Input, and their typed text into `typed`. Call once per
    // frame, before that frame's step.
    void InjectFrame(int frame, const TypedText& typed) const;
    // The events due at `frame`, in line order; a move over frames gives its point for that frame.
    std::vector<ScriptedInput> EventsAt(int frame) const;

    // Every event in line order (a key press is its keydown and keyup).
    const std::vector<ScriptedInput>& events() const { return tEvents; }
    // The last frame with an event; 0 for a script without any.
    int lastFrame() const { return nLastFrame; }

    // One event as a line of the script (read back by Parse as the same event).
    static std::string Format(const ScriptedInput& event);

private:
    std::vector<ScriptedInput> tEvents;
    int nLastFrame = 0;
};

} // namespace engine
