/*
 * Keeps the screen's size, dpi and sleep timeout as plain values in one static state object that
 * the accessors read and write. SetResolution checks its input, while the other setters store what
 * they are given. Reset replaces the whole state with the defaults.
 */
#include "engine/core/Screen.h"

#include <string>

#include "engine/core/Log.h"

namespace engine {
namespace {
struct ScreenState {
    int width = Screen::kDefaultWidth;
    int height = Screen::kDefaultHeight;
    float dpi = Screen::kDefaultDpi;
    int sleepTimeout = SleepTimeout::SystemSetting;
};

ScreenState& State() {
    static ScreenState state;
    return state;
}
} // namespace

int Screen::width() { return State().width; }
int Screen::height() { return State().height; }

void Screen::SetResolution(int width, int height) {
    // Both sides are checked before either is written, so a refused 0x720 leaves the old width and
    // height together.
    if (width < 1 || height < 1) {
        Log::Error("Screen.SetResolution: " + std::to_string(width) + "x" + std::to_string(height) +
                   " is not a screen size");
        return;
    }
    State().width = width;
    State().height = height;
}

float Screen::dpi() { return State().dpi; }
void Screen::SetDpi(float dpi) { State().dpi = dpi; }
int Screen::sleepTimeout() { return State().sleepTimeout; }
void Screen::SetSleepTimeout(int value) { State().sleepTimeout = value; }
void Screen::Reset() { State() = ScreenState{}; }

} // namespace engine
