// `vaskor run`: one run of the client, its frames fed by the scripted input and the preview window.
#include <climits>
#include <cstdio>
#include <memory>

#include "app/Commands.h"
#include "app/PreviewWindow.h"
#include "client/ClientApp.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Time.h"
#include "engine/input/InputScript.h"
#include "engine/ui/InputField.h"

namespace vaskor_app {

bool ParseCapture(const std::string& spec, int& frame, std::string& file) {
    const size_t colon = spec.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == spec.size()) return false;
    const std::string number = spec.substr(0, colon);
    if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) return false;
    frame = std::stoi(number);
    file = spec.substr(colon + 1);
    return frame >= 1;
}

namespace {

// How many frames the run asks for: --frames, or --seconds at --fps; with a window and neither, until
// the window is closed.
int FramesWanted(const RunOptions& options) {
    if (options.frames) return *options.frames;
    if (options.seconds) {
        const double wanted = *options.seconds * options.fps;
        return wanted >= INT_MAX ? INT_MAX : static_cast<int>(wanted + 0.5);
    }
    return options.window ? INT_MAX : 120;
}

} // namespace

int RunClient(const RunOptions& options, const Vaskor::ClientConfig& config, const engine::InputScript* input) {
    Vaskor::ClientApp app(config, options.content);
    for (const std::string& spec : options.captures) {
        int frame = 0;
        std::string file;
        if (ParseCapture(spec, frame, file)) app.AddCapture(frame, file);
    }
    // The window opens before start-up, so a machine without a display stops before anything runs.
    std::unique_ptr<PreviewWindow> window;
    if (options.window) {
        std::string error;
        window = PreviewWindow::Open(&engine::InputField::InjectTypedText, error);
        if (!window) {
            std::fprintf(stderr, "vaskor run: --window: %s\n", error.c_str());
            return 1;
        }
        app.ShowScreen();
    }
    if (!app.Boot()) {
        app.Shutdown();
        return 1;
    }
    // After the frame's cameras and overlays, and after the captures of that frame.
    if (window)
        engine::Loop::AddHook(
            engine::LoopPhase::EndOfFrame, [&window] { window->Present(); }, 100);

    // Just before each frame: the events due in it. Its number is the one captures count by.
    auto beforeFrame = [&] {
        if (input) input->InjectFrame(engine::Time::frameCount() + 1, &engine::InputField::InjectTypedText);
        if (window && !window->PollEvents()) engine::Application::Quit();
    };
    const int frames = FramesWanted(options);
    if (options.fast) {
        const float dt = static_cast<float>(1.0 / options.fps);
        for (int run = 0; run < frames; ++run) {
            beforeFrame();
            if (engine::Application::isQuitRequested()) break;
            engine::Loop::Step(dt);
        }
    } else {
        // The loop asks before every frame whether to stop; the frame's input goes in with the answer.
        int run = 0;
        engine::Loop::Run(static_cast<int>(options.fps + 0.5), [&] {
            if (run++ >= frames) return true;
            beforeFrame();
            return engine::Application::isQuitRequested();
        });
    }
    if (input && engine::Time::frameCount() < input->lastFrame())
        engine::Log::Warning("scripted input: the run ended at frame " + std::to_string(engine::Time::frameCount()) +
                             ", before its events up to frame " + std::to_string(input->lastFrame()));
    app.Shutdown();
    return 0;
}

} // namespace vaskor_app
