/*
 * Checks the screen's default values, that settings take effect, that a bad size is refused, and
 * that an engine reset brings the defaults back.
 */
#include "engine/core/Screen.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace engine;

namespace {

TEST(ScreenTest, DefaultsSettingsAndReset) {
    EngineScope scope;
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_EQ(Screen::height(), 720);
    EXPECT_GT(Screen::dpi(), 0);
    EXPECT_EQ(SleepTimeout::NeverSleep, -1);
    EXPECT_EQ(SleepTimeout::SystemSetting, -2);

    Screen::SetResolution(1920, 1080);
    Screen::SetSleepTimeout(SleepTimeout::NeverSleep);
    Screen::SetDpi(320);
    EXPECT_EQ(Screen::width(), 1920);
    EXPECT_EQ(Screen::height(), 1080);
    EXPECT_EQ(Screen::sleepTimeout(), -1);
    EXPECT_FLOAT_EQ(Screen::dpi(), 320);

    LogCapture capture;
    // A zero width is logged and refused, so the 1920 set above stays.
    Screen::SetResolution(0, 100);
    EXPECT_EQ(Screen::width(), 1920);
    EXPECT_TRUE(capture.Contains("is not a screen size"));

    // The changed values would otherwise carry over, as they are static state.
    Engine::Reset();
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::SystemSetting);
}

} // namespace
