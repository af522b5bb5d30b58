/*
 * Runs an SDL window that works in two directions. PollEvents drains SDL's queue through Handle,
 * which turns pointer positions into screen positions with ToScreen and injects touches, mouse
 * moves, scrolling and keys into engine::Input. Present copies the screen buffer into a streaming
 * texture and draws it letterboxed. Both directions place the image with Fit, so a click lands on
 * what is drawn under it. mPressedButton and bPinch carry the state of a touch from press to
 * release or cancel.
 */
#include "app/PreviewWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/render/RenderTexture.h"

namespace vaskor_app {
namespace {

using engine::KeyCode;
using engine::Vector2;

// The three range mappings need KeyCode to number its letters, digits and function keys
// consecutively, as SDL does: SDLK_c is SDLK_a + 2 and becomes A + 2. Keys without a counterpart
// become None, which Handle drops.
KeyCode ToKeyCode(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (key - SDLK_F1));
    switch (key) {
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return KeyCode::Escape;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RCTRL: return KeyCode::RightControl;
    case SDLK_LALT: return KeyCode::LeftAlt;
    case SDLK_RALT: return KeyCode::RightAlt;
    case SDLK_MENU:
    case SDLK_APPLICATION: return KeyCode::Menu;
    default: return KeyCode::None;
    }
}

// Must cover the keys that also produce SDL_TEXTINPUT and have a KeyCode here. Return, Tab and
// Backspace are not among them, so they still go out as key presses.
bool TypesText(KeyCode key) {
    const int k = static_cast<int>(key);
    return key == KeyCode::Space ||
           (k >= static_cast<int>(KeyCode::Alpha0) && k <= static_cast<int>(KeyCode::Alpha9)) ||
           (k >= static_cast<int>(KeyCode::A) && k <= static_cast<int>(KeyCode::Z));
}

// The largest rectangle of the screen's shape that fits into width x height, centred.
SDL_FRect Fit(float width, float height) {
    const float screenW = static_cast<float>(engine::Screen::width());
    const float screenH = static_cast<float>(engine::Screen::height());
    // The smaller ratio wins, so neither side overflows. A 1000 x 500 screen in an 800 x 800 area
    // gets scale 0.8, giving an 800 x 400 image at (0, 200).
    const float scale = std::min(width / screenW, height / screenH);
    const float w = screenW * scale, h = screenH * scale;
    return {(width - w) / 2, (height - h) / 2, w, h};
}

// Clamping first keeps the cast in range for colours outside 0 to 1; adding 0.5 rounds to nearest,
// so 0.5 gives 128 and 1 gives 255.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// SDL is started once per window and stopped with it.
bool StartVideo(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    error = std::string("no display for the preview window (") + SDL_GetError() + ")";
    return false;
}

} // namespace

std::unique_ptr<PreviewWindow> PreviewWindow::Open(TypedText typed, std::string& error) {
    // Failing here leaves before a PreviewWindow exists, so the destructor's SDL_QuitSubSystem
    // runs only after a successful start.
    if (!StartVideo(error)) return nullptr;
    std::unique_ptr<PreviewWindow> window(new PreviewWindow);
    window->mTyped = std::move(typed);
    int w = engine::Screen::width(), h = engine::Screen::height();
    // Smaller than the display's usable area, keeping the screen's shape.
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // One factor for both sides keeps the shape. A 1080 x 1920 screen on a 1920 x 1040 usable
        // area gets min(1.6, 0.49), so the window is about 526 x 936. A factor of 1 or more leaves
        // the size alone; the window never starts enlarged.
        const float room = std::min(0.9f * static_cast<float>(usable.w) / static_cast<float>(w),
                                    0.9f * static_cast<float>(usable.h) / static_cast<float>(h));
        if (room < 1) {
            w = std::max(1, static_cast<int>(static_cast<float>(w) * room));
            h = std::max(1, static_cast<int>(static_cast<float>(h) * room));
        }
    }
    window->mWindow = SDL_CreateWindow("Vaskor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window->mWindow) window->mRenderer = SDL_CreateRenderer(window->mWindow, -1, 0);
    // Displays without a graphics driver still have the software renderer.
    if (window->mWindow && !window->mRenderer)
        window->mRenderer = SDL_CreateRenderer(window->mWindow, -1, SDL_RENDERER_SOFTWARE);
    // Also reached when the window itself failed, since the renderer is then null too. The error
    // is read before the return, because destroying the half-built object makes further SDL calls,
    // including the one that stops video.
    if (!window->mRenderer) {
        error = std::string("the preview window did not open (") + SDL_GetError() + ")";
        return nullptr;
    }
    // SDL_TEXTINPUT events, the only source for mTyped, arrive only while text input is on.
    SDL_StartTextInput();
    return window;
}

PreviewWindow::~PreviewWindow() {
    // Otherwise engine::Input, which outlives the window, would keep a finger down with nothing
    // left to lift it.
    if (mPressedButton) TouchCancel();
    // The texture belongs to the renderer and the renderer to the window, so they go in that
    // order, before video stops.
    if (mTexture) SDL_DestroyTexture(mTexture);
    if (mRenderer) SDL_DestroyRenderer(mRenderer);
    if (mWindow) SDL_DestroyWindow(mWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool PreviewWindow::PollEvents() {
    SDL_Event event;
    while (!bClosed && SDL_PollEvent(&event)) Handle(event);
    return !bClosed;
}

// With a 100 x 100 screen in a 400 x 200 window the image is 200 x 200 at x = 100. Window point
// (100, 0) becomes (0.25, 0.25) from the top, returned as (0.25, 99.75).
Vector2 PreviewWindow::ToScreen(float windowX, float windowY) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(mWindow, &w, &h);
    const SDL_FRect image = Fit(static_cast<float>(w), static_cast<float>(h));
    const float screenW = static_cast<float>(engine::Screen::width());
    const float screenH = static_cast<float>(engine::Screen::height());
    // SDL names a window pixel by its top-left corner; a touch lands on the pixel's centre.
    const float x = (windowX + 0.5f - image.x) * screenW / image.w;
    const float y = (windowY + 0.5f - image.y) * screenH / image.h;
    return {x, screenH - y};
}

Vector2 PreviewWindow::Mirror(Vector2 at) {
    return {static_cast<float>(engine::Screen::width()) - at.x, static_cast<float>(engine::Screen::height()) - at.y};
}

// The pinch choice is fixed here for the whole touch: releasing Ctrl or Shift during a drag does
// not lift finger 1.
void PreviewWindow::TouchDown(Vector2 at, bool pinch) {
    bPinch = pinch;
    engine::Input::InjectTouchDown(0, at);
    if (bPinch) engine::Input::InjectTouchDown(1, Mirror(at));
}

void PreviewWindow::TouchMove(Vector2 at) {
    engine::Input::InjectTouchMove(0, at);
    if (bPinch) engine::Input::InjectTouchMove(1, Mirror(at));
}

// bPinch is cleared last because it decides whether finger 1 must be lifted as well.
void PreviewWindow::TouchUp(Vector2 at) {
    engine::Input::InjectTouchUp(0, at);
    if (bPinch) engine::Input::InjectTouchUp(1, Mirror(at));
    mPressedButton = 0;
    bPinch = false;
}

void PreviewWindow::TouchCancel() {
    engine::Input::InjectTouchCancel(0);
    if (bPinch) engine::Input::InjectTouchCancel(1);
    mPressedButton = 0;
    bPinch = false;
}

void PreviewWindow::Handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: bClosed = true; break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) bClosed = true;
        // A touch must not stay down while the window no longer hears the button.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && mPressedButton) TouchCancel();
        break;
    case SDL_MOUSEBUTTONDOWN: {
        if (mPressedButton) break; // one touch (or pinch) at a time
        if (event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_RIGHT) break;
        const Vector2 at = ToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        // Presses on the bars beside the image are not on the screen.
        if (at.x < 0 || at.y < 0 || at.x > static_cast<float>(engine::Screen::width()) ||
            at.y > static_cast<float>(engine::Screen::height()))
            break;
        mPressedButton = event.button.button;
        TouchDown(at, event.button.button == SDL_BUTTON_RIGHT || bCtrl || bShift);
        break;
    }
    case SDL_MOUSEMOTION: {
        // Not checked against the image, so a drag that began on it may continue over the bars
        // with positions off the screen.
        const Vector2 at = ToScreen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        if (mPressedButton)
            TouchMove(at);
        else
            engine::Input::InjectMouseMove(at);
        break;
    }
    case SDL_MOUSEBUTTONUP:
        // Releasing another button leaves the touch alone, as does the release of a press that was
        // ignored on the bars.
        if (mPressedButton && event.button.button == mPressedButton)
            TouchUp(ToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
        break;
    case SDL_MOUSEWHEEL:
        engine::Input::InjectMouseScroll({static_cast<float>(event.wheel.x), static_cast<float>(event.wheel.y)});
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        const SDL_Keycode sym = event.key.keysym.sym;
        if (sym == SDLK_LCTRL || sym == SDLK_RCTRL) bCtrl = down;
        if (sym == SDLK_LSHIFT || sym == SDLK_RSHIFT) bShift = down;
        if (event.key.repeat) break; // a held key is one press
        const KeyCode key = ToKeyCode(sym);
        // What these type arrives as text; as key presses too, a text field would take it twice.
        if (key == KeyCode::None || TypesText(key)) break;
        if (down)
            engine::Input::InjectKeyDown(key);
        else
            engine::Input::InjectKeyUp(key);
        break;
    }
    case SDL_TEXTINPUT:
        // An empty std::function throws when called, so a window opened without a receiver drops
        // the text.
        if (mTyped) mTyped(event.text.text);
        break;
    default: break;
    }
}

void PreviewWindow::Present() {
    const engine::RenderTexture& screen = *engine::RenderTexture::screen();
    const int w = screen.width(), h = screen.height();
    // Kept between frames and rebuilt when the screen changes size. After a failed creation
    // mTexture is null, so the next call tries again.
    if (!mTexture || w != mTextureWidth || h != mTextureHeight) {
        if (mTexture) SDL_DestroyTexture(mTexture);
        mTexture = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
        mTextureWidth = w;
        mTextureHeight = h;
        if (!mTexture) {
            engine::Log::Error(std::string("preview window: no texture for the screen (") + SDL_GetError() + ")");
            return;
        }
        // The screen is opaque as shown, whatever alpha the cameras left in it.
        SDL_SetTextureBlendMode(mTexture, SDL_BLENDMODE_NONE);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(mTexture, nullptr, &pixels, &pitch) != 0) return;
    const auto colours = screen.pixels();
    // Rows are addressed through pitch, since a locked row may be longer than w * 4 bytes.
    for (int y = 0; y < h; ++y) {
        // The screen's row 0 is the bottom one; the window's is the top.
        auto* row = static_cast<uint8_t*>(pixels) + static_cast<size_t>(pitch) * static_cast<size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const engine::Color& c = colours[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            row[x * 4 + 0] = ToByte(c.r);
            row[x * 4 + 1] = ToByte(c.g);
            row[x * 4 + 2] = ToByte(c.b);
            row[x * 4 + 3] = 255;
        }
    }
    SDL_UnlockTexture(mTexture);
    int outW = 0, outH = 0;
    // Output pixels, which on a high-DPI display can outnumber the window coordinates that
    // ToScreen uses. Fit scales with either, so the two still agree.
    SDL_GetRendererOutputSize(mRenderer, &outW, &outH);
    const SDL_FRect image = Fit(static_cast<float>(outW), static_cast<float>(outH));
    SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
    // Paints the bars that the image leaves uncovered.
    SDL_RenderClear(mRenderer);
    SDL_RenderCopyF(mRenderer, mTexture, nullptr, &image);
    SDL_RenderPresent(mRenderer);
}

} // namespace vaskor_app
