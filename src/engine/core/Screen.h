#pragma once
// The (headless) screen the client draws on. Main thread only.

namespace engine {

struct SleepTimeout {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

class Screen {
public:
    static int width();
    static int height();
    // Sizes below 1 are logged and ignored.
    static void SetResolution(int width, int height);
    static float dpi();
    static void SetDpi(float dpi);
    // Seconds before the screen dims, or a SleepTimeout value.
    static int sleepTimeout();
    static void SetSleepTimeout(int value);

    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 720;
    static constexpr float kDefaultDpi = 160.0f;
    static void Reset();
};

} // namespace engine
