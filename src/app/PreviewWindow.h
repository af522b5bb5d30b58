#pragma once
// The preview window of `vaskor run --window`: shows the screen buffer (what the screen cameras and
// the overlay canvases drew) scaled to fit the window, and turns the window's mouse and keyboard into
// the phone's input:
//   left button                  finger 0, at the pointer
//   right button, or the left    fingers 0 and 1, finger 1 mirrored around the screen's centre
//   button with Ctrl or Shift     (a pinch: moving away from the centre spreads the fingers)
//   keys                         keys (Escape is the back key); what they type goes to the text
//                                entry as typed text, so the keys that type (letters, digits,
//                                space) are not passed on as key presses as well
// Leaving the window in the middle of a touch (focus lost) cancels it. Closing the window ends the run.
// Screen positions are pixels with the origin bottom-left, so the window's y is flipped. SDL2, main
// thread only; one window at a time.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Math.h"

union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace vaskor_app {

class PreviewWindow {
public:
    // Where typed text goes (the UI's text entry).
    using TypedText = std::function<void(const std::string&)>;

    // A window sized to the screen (Screen.width x Screen.height), made smaller to fit the display.
    // Nothing, with the reason in error, when there is no display to open it on.
    static std::unique_ptr<PreviewWindow> Open(TypedText typed, std::string& error);
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    // Takes the window's events since the last call into engine::Input (they apply at the next
    // frame's input step). False once the window has been closed.
    bool PollEvents();
    // Shows the screen buffer as it is now.
    void Present();

    // Where a point of the window (SDL's window coordinates, origin top-left) lies on the screen, with
    // the image fitted into the window as Present draws it. Points on the bars beside the image lie
    // off the screen.
    engine::Vector2 ToScreen(float windowX, float windowY) const;
    bool closed() const { return bClosed; }
    SDL_Window* handle() const { return mWindow; }

private:
    PreviewWindow() = default;
    void Handle(const SDL_Event& event);
    void TouchDown(engine::Vector2 at, bool pinch);
    void TouchMove(engine::Vector2 at);
    void TouchUp(engine::Vector2 at);
    void TouchCancel();
    // The second finger of a pinch, mirrored around the screen's centre.
    static engine::Vector2 Mirror(engine::Vector2 at);

    TypedText mTyped;
    SDL_Window* mWindow = nullptr;
    SDL_Renderer* mRenderer = nullptr;
    SDL_Texture* mTexture = nullptr;
    int mTextureWidth = 0, mTextureHeight = 0;
    bool bClosed = false;
    int mPressedButton = 0; // the mouse button holding the touch; 0 = none
    bool bPinch = false;    // finger 1 is down too
    bool bCtrl = false, bShift = false;
};

} // namespace vaskor_app
