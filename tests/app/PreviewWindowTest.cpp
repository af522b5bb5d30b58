#include "app/PreviewWindow.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Loop.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/render/RenderTexture.h"

using engine::Input;
using engine::Vector2;
using vaskor_app::PreviewWindow;

namespace {

constexpr float kFrame = 1.0f / 30;

// A window on SDL's display-less driver, over a 400 x 200 screen, fed by events pushed into SDL's
// queue as the desktop would deliver them.
class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drawn in memory by SDL itself: with the machine's GL driver the test would depend on it (and
        // its allocations outlive the process, which the leak checker reports).
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        engine::Screen::SetResolution(400, 200);
        std::string error;
        window = PreviewWindow::Open([this](const std::string& text) { typed += "[" + text + "]"; }, error);
        ASSERT_TRUE(window) << error;
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); // what the window said about itself when it opened
    }
    void TearDown() override { window.reset(); }

    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    static void Button(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    static void Motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
    }
    static void Key(Uint32 type, SDL_Keycode key) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = key;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        Push(e);
    }
    static void Window(SDL_WindowEventID what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = static_cast<Uint8>(what);
        Push(e);
    }
    // Hands the window's events to the input and steps one frame.
    bool Frame() {
        const bool open = window->PollEvents();
        engine::Loop::Step(kFrame);
        return open;
    }
    // "finger:phase@x,y" of every touch, oldest first.
    static std::string Touches() {
        static const char* phases[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
        std::string out;
        for (int i = 0; i < Input::touchCount(); ++i) {
            const engine::Touch t = Input::GetTouch(i);
            char text[64];
            std::snprintf(text, sizeof text, "%s%d:%s@%g,%g", out.empty() ? "" : " ", t.fingerId,
                          phases[static_cast<int>(t.phase)], t.position.x, t.position.y);
            out += text;
        }
        return out;
    }

    engine::EngineScope scope;
    std::unique_ptr<PreviewWindow> window;
    std::string typed; // what reached the text entry
};

TEST_F(PreviewWindowTest, TheLeftButtonIsFingerZeroWithTheWindowsYFlipped) {
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Touches(), "0:Began@10.5,179.5");
    Motion(30, 20);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Touches(), "0:Moved@30.5,179.5");
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 30, 199);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Touches(), "0:Ended@30.5,0.5");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Touches(), "");
    // Without a button held the pointer only moves.
    Motion(100, 100);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Touches(), "");
    EXPECT_EQ(Input::mousePosition(), (engine::Vector3{100.5f, 99.5f, 0}));
}

TEST_F(PreviewWindowTest, TheRightButtonOrCtrlOrShiftAddsAMirroredSecondFinger) {
    struct Case {
        const char* what;
        SDL_Keycode modifier; // held while the left button goes down; SDLK_UNKNOWN: the right button
    } cases[] = {{"right button", SDLK_UNKNOWN}, {"ctrl", SDLK_LCTRL}, {"shift", SDLK_RSHIFT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Uint8 button = c.modifier == SDLK_UNKNOWN ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
        if (c.modifier != SDLK_UNKNOWN) Key(SDL_KEYDOWN, c.modifier);
        Button(SDL_MOUSEBUTTONDOWN, button, 149, 99);
        ASSERT_TRUE(Frame());
        EXPECT_EQ(Touches(), "0:Began@149.5,100.5 1:Began@250.5,99.5");
        Motion(99, 99); // away from the centre: the fingers spread
        ASSERT_TRUE(Frame());
        EXPECT_EQ(Touches(), "0:Moved@99.5,100.5 1:Moved@300.5,99.5");
        if (c.modifier != SDLK_UNKNOWN) Key(SDL_KEYUP, c.modifier); // the pinch holds until the button lifts
        Button(SDL_MOUSEBUTTONUP, button, 99, 99);
        ASSERT_TRUE(Frame());
        EXPECT_EQ(Touches(), "0:Ended@99.5,100.5 1:Ended@300.5,99.5");
        ASSERT_TRUE(Frame());
        EXPECT_EQ(Touches(), "");
    }
    // With the modifiers up again the left button is one finger.
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Touches(), "0:Began@0.5,199.5");
}

TEST_F(PreviewWindowTest, KeysReachTheInputAndTypedTextTheTextEntry) {
    Key(SDL_KEYDOWN, SDLK_ESCAPE);
    Key(SDL_KEYDOWN, SDLK_a); // typing "a": its key and its text; the key is left out
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "a");
    Push(text);
    std::strcpy(text.text.text, "你好");
    Push(text);
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(Input::GetKeyDown(engine::KeyCode::Escape)) << "Escape is the back key";
    EXPECT_FALSE(Input::GetKey(engine::KeyCode::A));
    EXPECT_EQ(typed, "[a][你好]");
    // A key held down repeats in SDL; it stays one press.
    SDL_Event repeat{};
    repeat.type = SDL_KEYDOWN;
    repeat.key.keysym.sym = SDLK_ESCAPE;
    repeat.key.repeat = 1;
    Push(repeat);
    Key(SDL_KEYDOWN, SDLK_BACKSPACE);
    ASSERT_TRUE(Frame());
    EXPECT_FALSE(Input::GetKeyDown(engine::KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(engine::KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyDown(engine::KeyCode::Backspace));
    Key(SDL_KEYUP, SDLK_ESCAPE);
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(Input::GetKeyUp(engine::KeyCode::Escape));
}

TEST_F(PreviewWindowTest, LosingTheFocusCancelsTheTouchAndClosingEndsTheRun) {
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10);
    ASSERT_TRUE(Frame());
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Touches(), "0:Canceled@10.5,189.5 1:Canceled@389.5,10.5");
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 10, 10); // the release the window heard late changes nothing
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Touches(), "");

    Window(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(window->PollEvents());
    EXPECT_TRUE(window->closed());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    EXPECT_FALSE(window->PollEvents());
}

TEST_F(PreviewWindowTest, TheImageFitsAWindowOfAnotherShapeBetweenBars) {
    SDL_SetWindowSize(window->handle(), 800, 200);
    int w = 0, h = 0;
    SDL_GetWindowSize(window->handle(), &w, &h);
    ASSERT_EQ(w, 800) << "the display-less driver resizes at once";
    // The 400 x 200 image sits in the middle, x 200 to 600; the bars are off the screen.
    EXPECT_EQ(window->ToScreen(199.5f, -0.5f), (Vector2{0, 200}));
    EXPECT_EQ(window->ToScreen(599.5f, 199.5f), (Vector2{400, 0}));
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Touches(), "") << "a press on a bar touches nothing";
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 209, 49);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Touches(), "0:Began@9.5,150.5");
}

TEST_F(PreviewWindowTest, PresentShowsTheScreenTopRowFirst) {
    engine::RenderTexture& screen = *engine::RenderTexture::screen();
    screen.Clear(false, true, engine::Color{0, 0, 1, 0}); // alpha left at 0 shows opaque
    screen.SetPixel(0, 199, engine::Color{1, 0, 0, 1});   // top left
    screen.SetPixel(399, 0, engine::Color{0, 1, 0, 1});   // bottom right
    window->Present();
    // What the renderer drew; read back in a known layout.
    SDL_Renderer* renderer = SDL_GetRenderer(window->handle());
    ASSERT_TRUE(renderer);
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    std::vector<Uint8> shown(400 * 200 * 4);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, shown.data(), 400 * 4), 0)
        << info.name << ": " << SDL_GetError();
    auto pixel = [&](int x, int y) {
        const Uint8* p = &shown[static_cast<size_t>(y * 400 + x) * 4];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    };
    EXPECT_EQ(pixel(0, 0), "255,0,0");
    EXPECT_EQ(pixel(399, 199), "0,255,0");
    EXPECT_EQ(pixel(200, 100), "0,0,255");
}

} // namespace
