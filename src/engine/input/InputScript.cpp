/*
 * Turns script text into a list of events, checks the list as a whole, and later hands out the
 * events that fall on a given frame. Parse cuts the text into lines; ParseEvent reads each one
 * through a Cursor, which holds the position that the Read helpers advance, and appends to the
 * script's list. Faults travel as thrown LineError values that Parse catches and turns into its
 * error string, so none of them leaves it. CheckFingers runs once all lines are read, because
 * lines need not be in frame order. After that the list stays fixed: EventsAt picks from it,
 * InjectFrame passes the picks to Input, and Format goes the other way, from event to line.
 */
#include "engine/input/InputScript.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace engine {
namespace {

using Kind = ScriptedInput::Kind;

// A fault in the line being read; Parse adds the file and line.
struct LineError {
    // Already carries its own NAME:LINE prefix when thrown by CheckFingers, which knows the lines
    // of all events.
    std::string what;
};

// '\r' counts as a space so that files with CRLF line ends read the same; '\n' is not here because
// Parse has already split at it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads one line left to right.
class Cursor {
public:
    // Keeps a view, as do the words it returns, so the script text must outlive both.
    explicit Cursor(std::string_view line) : mLine(line) {}

    void SkipSpace() {
        while (mAt < mLine.size() && IsSpace(mLine[mAt])) ++mAt;
    }
    // At the end of the line or at a comment.
    bool AtEnd() {
        SkipSpace();
        return mAt >= mLine.size() || mLine[mAt] == '#';
    }
    // Skips spaces even when the character does not match, but consumes the character only on a
    // match.
    bool Take(char c) {
        SkipSpace();
        if (mAt < mLine.size() && mLine[mAt] == c) {
            ++mAt;
            return true;
        }
        return false;
    }
    // A run of characters up to a space, a comment or one of `stops`.
    std::string_view Word(std::string_view stops = {}) {
        SkipSpace();
        const size_t start = mAt;
        // The stopping character is left unread for the caller to Take. The result is empty at the
        // end of the line, at a comment or directly at a stop, so callers test for that.
        while (mAt < mLine.size() && !IsSpace(mLine[mAt]) && mLine[mAt] != '#' &&
               stops.find(mLine[mAt]) == std::string_view::npos)
            ++mAt;
        return mLine.substr(start, mAt - start);
    }
    // The rest of the line before a comment, its spaces folded to one.
    std::string Rest() {
        std::string out;
        // Ends because Word without stops takes at least one character whenever AtEnd is false.
        // "left   shift # note" gives "left shift".
        while (!AtEnd()) {
            if (!out.empty()) out += ' ';
            out += Word();
        }
        return out;
    }
    // A double-quoted string with \" \\ \n \t escapes.
    std::string Quoted() {
        if (!Take('"')) throw LineError{"text needs its text in double quotes: text \"...\""};
        std::string out;
        // Walks the raw characters instead of using Word, so spaces and '#' inside the quotes
        // belong to the text.
        while (mAt < mLine.size()) {
            const char c = mLine[mAt++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character has nothing to escape; it falls out to the
            // missing-quote error.
            if (mAt >= mLine.size()) break;
            const char e = mLine[mAt++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            default: throw LineError{std::string("unknown escape \\") + e + " in the text (\\\" \\\\ \\n \\t)"};
            }
        }
        throw LineError{"the text's closing quote is missing"};
    }

private:
    std::string_view mLine;
    // Stays at or below mLine.size(), which keeps the substr in Word valid.
    size_t mAt = 0;
};

std::string Quote(std::string_view word) { return "\"" + std::string(word) + "\""; }

// Stops at ':' and '-', so "32-40:" yields 32 and leaves the '-' for ParseEvent. "-5" therefore
// gives an empty word and the "expected" error.
int ReadFrame(Cursor& in) {
    const std::string_view word = in.Word(":-");
    int value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos)
        throw LineError{"a frame number is expected" + (word.empty() ? std::string() : ", not " + Quote(word))};
    // Must come before the test for less than 1: from_chars leaves value at 0 on overflow, and a
    // huge number would otherwise be reported as frame 0.
    if (ec != std::errc() || end != word.data() + word.size() || value > InputScript::kMaxFrame)
        throw LineError{"frame " + std::string(word) + " is past the last one allowed (" +
                        std::to_string(InputScript::kMaxFrame) + ")"};
    if (value < 1) throw LineError{"frame 0 comes before the first frame (frames count from 1)"};
    return value;
}

// The usage text is thrown when the word is missing altogether; a word that is present but wrong
// is quoted in the error instead.
int ReadFinger(Cursor& in, const char* usage) {
    const std::string_view word = in.Word();
    if (word.empty()) throw LineError{usage};
    int value = -1;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Comparing end with the end of the word refuses trailing characters, such as "1x", which
    // from_chars would read as 1.
    if (ec != std::errc() || end != word.data() + word.size() || value < 0 || value > InputScript::kMaxFinger)
        throw LineError{"finger " + Quote(word) + " is not one of 0 to " + std::to_string(InputScript::kMaxFinger)};
    return value;
}

float ReadCoordinate(Cursor& in, const char* usage) {
    const std::string_view word = in.Word();
    if (word.empty()) throw LineError{usage};
    // from_chars reads the C locale's numbers whatever the process locale is.
    float value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // An overflowing number such as 1e99 still has its whole pattern consumed, so it passes here
    // and gets the range message below.
    if (ec == std::errc::invalid_argument || end != word.data() + word.size())
        throw LineError{Quote(word) + " is not a number"};
    // from_chars accepts "inf" and "nan"; the isfinite test is what keeps them out, since a nan
    // would pass the comparison with the limit.
    if (ec != std::errc() || !std::isfinite(value) || std::fabs(value) > InputScript::kMaxCoordinate)
        throw LineError{"coordinate " + std::string(word) + " is out of range (at most a million pixels either way)"};
    return value;
}

Vector2 ReadPoint(Cursor& in, const char* usage) {
    const float x = ReadCoordinate(in, usage);
    const float y = ReadCoordinate(in, usage);
    return {x, y};
}

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view s) {
    // Decodes one character per turn: the lead byte gives the count of continuation bytes and the
    // top bits, and each continuation byte adds six. E4 BD A0 goes 0x4, 0x13D, 0x4F60.
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            // Lead bytes C0 and C1 are left out as they could only start overlong forms, so
            // two-byte codes need no check further down.
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The character's last byte would lie past the end, so the text is cut off in the middle
        // of it.
        if (i + static_cast<size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The lead byte alone cannot rule these out: E0 80 80 decodes to 0 (overlong) and F4 90 80
        // 80 to 0x110000 (past the limit).
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

const char kActions[] = "down, move, up, cancel, key, keydown, keyup, text";

// One line that holds an event; appends what it describes (a key press gives two events).
void ParseEvent(std::string_view line, int lineNumber, std::vector<ScriptedInput>& out) {
    // The line must not be blank or only a comment; Parse skips those first. Any fault is thrown,
    // and Parse then drops the whole script, so out needs no rollback.
    Cursor in(line);
    const std::string_view head = in.Word(":");
    const bool range = head == "frames";
    if (head != "frame" && !range)
        throw LineError{"a line starts with \"frame N:\" or \"frames A-B:\", not " + Quote(head)};
    ScriptedInput e;
    e.line = lineNumber;
    // Both frames start equal; only a span changes lastFrame, and the rest of the code tells a
    // move over frames by the two being different.
    e.frame = e.lastFrame = ReadFrame(in);
    if (range) {
        if (!in.Take('-')) throw LineError{"\"frames\" takes a span of frames: frames A-B:"};
        e.lastFrame = ReadFrame(in);
        if (e.lastFrame < e.frame)
            throw LineError{"frames " + std::to_string(e.frame) + "-" + std::to_string(e.lastFrame) +
                            ": the last frame comes before the first"};
    }
    if (!in.Take(':')) throw LineError{"a colon is expected after the frame"};

    const std::string_view action = in.Word();
    if (range && action != "move") throw LineError{"only a move can span frames"};
    if (action == "down" || action == "move" || action == "up") {
        const std::string usage = std::string(action) + " needs a finger and a point: " + std::string(action) +
                                  " FINGER X Y" + (range ? " to X Y" : "");
        e.kind = action == "down" ? Kind::Down : action == "up" ? Kind::Up : Kind::Move;
        e.finger = ReadFinger(in, usage.c_str());
        e.position = ReadPoint(in, usage.c_str());
        if (range) {
            if (in.Word() != "to") throw LineError{usage};
            // The first point read is the start of the span, so it moves to from and position
            // takes the end point.
            e.from = e.position;
            e.position = ReadPoint(in, usage.c_str());
        }
    } else if (action == "cancel") {
        e.kind = Kind::Cancel;
        e.finger = ReadFinger(in, "cancel needs a finger: cancel FINGER");
    } else if (action == "key" || action == "keydown" || action == "keyup") {
        // Takes the rest of the line because key names may contain spaces, as in "left shift".
        const std::string name = in.Rest();
        if (name.empty()) throw LineError{std::string(action) + " needs a key name, such as escape or left shift"};
        e.key = KeyCodeFromName(name);
        if (e.key == KeyCode::None) throw LineError{"unknown key " + Quote(name)};
        e.kind = action == "keyup" ? Kind::KeyUp : Kind::KeyDown;
        if (action == "key") {
            // The release lands one frame later, which here would be past kMaxFrame.
            if (e.frame == InputScript::kMaxFrame)
                throw LineError{"a key pressed at the last frame allowed has no frame to be released in"};
            // Stores the press, then turns the same e into the release, which the push at the end
            // of the function appends. "frame 60: key escape" becomes KeyDown at 60 and KeyUp at
            // 61, both with the same line number.
            out.push_back(e);
            e.kind = Kind::KeyUp;
            e.frame = e.lastFrame = e.frame + 1;
        }
    } else if (action == "text") {
        e.kind = Kind::Text;
        e.text = in.Quoted();
        if (e.text.empty()) throw LineError{"the text is empty"};
        // Checked after the escapes are resolved, on the bytes that will be handed on as typed
        // text.
        if (!IsUtf8(e.text)) throw LineError{"the text is not valid UTF-8"};
    } else if (action.empty()) {
        throw LineError{std::string("an action is expected after the colon (") + kActions + ")"};
    } else {
        throw LineError{"unknown action " + Quote(action) + " (" + kActions + ")"};
    }
    if (!in.AtEnd()) throw LineError{"unexpected " + Quote(in.Word()) + " after the event"};
    out.push_back(std::move(e));
}

// Every finger goes down before it moves or lifts, and lifts before it goes down again.
void CheckFingers(const std::vector<ScriptedInput>& events, std::string_view name) {
    struct Step {
        int frame;
        int line;
        const ScriptedInput* event;
    };
    std::vector<Step> steps;
    for (const ScriptedInput& e : events) {
        if (e.kind == Kind::KeyDown || e.kind == Kind::KeyUp || e.kind == Kind::Text) continue;
        steps.push_back({e.frame, e.line, &e});
        // A move over frames is checked at both ends, so a finger lifted partway is caught: down
        // at 1, a move over 2-9 and an up at 5 fail at frame 9.
        if (e.lastFrame != e.frame) steps.push_back({e.lastFrame, e.line, &e});
    }
    // Stable, so steps of one frame keep the order of their lines, which is also the order they
    // are injected in. A down and an up in the same frame pass only if the down is written first.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.frame < b.frame; });
    std::array<bool, InputScript::kMaxFinger + 1> down{};
    for (const Step& s : steps) {
        const ScriptedInput& e = *s.event;
        // ReadFinger has limited the finger to 0 to kMaxFinger, so the index fits the array.
        bool& isDown = down[static_cast<size_t>(e.finger)];
        const std::string where =
            std::string(name) + ":" + std::to_string(s.line) + ": finger " + std::to_string(e.finger) + " ";
        const std::string when = " at frame " + std::to_string(s.frame);
        if (e.kind == Kind::Down) {
            if (isDown) throw LineError{where + "goes down" + when + " but is down already"};
            isDown = true;
        } else {
            if (!isDown) {
                const char* verb = e.kind == Kind::Move ? "moves" : e.kind == Kind::Up ? "lifts" : "is cancelled";
                throw LineError{where + verb + when + " but is not down"};
            }
            // Up and Cancel both free the finger for a new down. A finger still down when the
            // script ends is accepted.
            if (e.kind != Kind::Move) isDown = false;
        }
    }
}

// to_chars without a precision writes the shortest text that reads back as the same float and
// ignores the locale, which matches from_chars in ReadCoordinate.
std::string FormatNumber(float value) {
    std::array<char, 32> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return ec == std::errc() ? std::string(buffer.data(), end) : "0";
}

std::string FormatPoint(Vector2 p) { return FormatNumber(p.x) + " " + FormatNumber(p.y); }

} // namespace

std::optional<InputScript> InputScript::Parse(std::string_view text, std::string_view name, std::string& error) {
    InputScript script;
    int lineNumber = 0;
    size_t at = 0;
    try {
        // With <=, empty text or text after a final newline counts as one more blank line, which
        // is skipped. The last line sets at to size + 1, which ends the loop.
        while (at <= text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view line = text.substr(at, end - at);
            // Counted before blank lines are skipped, so the numbers in errors match the file.
            ++lineNumber;
            at = end + 1;
            if (Cursor(line).AtEnd()) continue;
            try {
                ParseEvent(line, lineNumber, script.tEvents);
            } catch (const LineError& e) {
                // Thrown from inside the handler, this goes to the outer catch. CheckFingers stays
                // outside the inner try because its errors have their prefix already.
                throw LineError{std::string(name) + ":" + std::to_string(lineNumber) + ": " + e.what};
            }
        }
        CheckFingers(script.tEvents, name);
    } catch (const LineError& e) {
        error = e.what;
        return std::nullopt;
    }
    // A maximum over all events, since the last line need not hold the latest frame.
    for (const ScriptedInput& e : script.tEvents) script.nLastFrame = std::max(script.nLastFrame, e.lastFrame);
    return script;
}

std::optional<InputScript> InputScript::Load(const std::string& path, std::string& error) {
    // Binary mode passes the bytes on unchanged; Parse copes with either kind of line end.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    // Read before fclose, after which the stream may not be used. fread returns 0 both at the end
    // of the file and on an error, and only this tells them apart.
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) {
        error = "cannot read " + path + ": a read failed";
        return std::nullopt;
    }
    return Parse(text, path, error);
}

// Scans the whole list and returns copies, leaving the script unchanged. Frames outside every
// event give an empty result.
std::vector<ScriptedInput> InputScript::EventsAt(int frame) const {
    std::vector<ScriptedInput> due;
    for (const ScriptedInput& e : tEvents) {
        if (frame < e.frame || frame > e.lastFrame) continue;
        ScriptedInput now = e;
        if (e.lastFrame != e.frame) {
            // Evenly from `from`, reaching the end point on the last frame.
            const float t = static_cast<float>(frame - e.frame + 1) / static_cast<float>(e.lastFrame - e.frame + 1);
            // For "frames 32-40: move 0 110 200 to 300 200", frame 32 has t = 1/9 and x of about
            // 131.1, so the first frame already moves. The last frame takes the end point itself,
            // free of rounding.
            now.position = frame == e.lastFrame ? e.position : e.from + (e.position - e.from) * t;
            // Makes the copy an ordinary one-frame move, which Format then writes as a "frame N:"
            // line.
            now.frame = now.lastFrame = frame;
        }
        due.push_back(std::move(now));
    }
    return due;
}

void InputScript::InjectFrame(int frame, const TypedText& typed) const {
    // Spares the scan for the rest of a run that goes on after the script.
    if (frame > nLastFrame) return;
    for (const ScriptedInput& e : EventsAt(frame)) {
        switch (e.kind) {
        case Kind::Down: Input::InjectTouchDown(e.finger, e.position); break;
        case Kind::Move: Input::InjectTouchMove(e.finger, e.position); break;
        case Kind::Up: Input::InjectTouchUp(e.finger, e.position); break;
        case Kind::Cancel: Input::InjectTouchCancel(e.finger); break;
        case Kind::KeyDown: Input::InjectKeyDown(e.key); break;
        case Kind::KeyUp: Input::InjectKeyUp(e.key); break;
        case Kind::Text:
            // Calling an empty std::function would throw, so without a receiver the text is
            // dropped.
            if (typed) typed(e.text);
            break;
        }
    }
}

// A "key" line comes back as separate keydown and keyup lines, because the list holds them as two
// events.
std::string InputScript::Format(const ScriptedInput& e) {
    std::string out = e.lastFrame != e.frame
                          ? "frames " + std::to_string(e.frame) + "-" + std::to_string(e.lastFrame) + ": "
                          : "frame " + std::to_string(e.frame) + ": ";
    const std::string finger = std::to_string(e.finger);
    switch (e.kind) {
    case Kind::Down: return out + "down " + finger + " " + FormatPoint(e.position);
    case Kind::Move:
        if (e.lastFrame != e.frame)
            return out + "move " + finger + " " + FormatPoint(e.from) + " to " + FormatPoint(e.position);
        return out + "move " + finger + " " + FormatPoint(e.position);
    case Kind::Up: return out + "up " + finger + " " + FormatPoint(e.position);
    case Kind::Cancel: return out + "cancel " + finger;
    case Kind::KeyDown: return out + "keydown " + KeyCodeName(e.key);
    case Kind::KeyUp: return out + "keyup " + KeyCodeName(e.key);
    case Kind::Text: {
        out += "text \"";
        for (char c : e.text) {
            if (c == '"' || c == '\\') out += '\\';
            // A raw line break would split the event over two lines when parsed, so it is written
            // as a backslash and an n, the form that Quoted turns back.
            if (c == '\n') {
                out += "\\n";
            } else if (c == '\t') {
                out += "\\t";
            } else {
                out += c;
            }
        }
        return out + "\"";
    }
    }
    // Reached only with a kind outside the enum; every listed kind returns from the switch.
    return out;
}

} // namespace engine
