#pragma once
// One run of the client: applies the deployment settings, builds the first scene (the host object with
// the script host and the game manager), steps frames and tears everything down.
#include <cstdint>
#include <string>
#include <vector>

#include "settings/ClientConfig.h"

namespace Vaskor {

class Main;

class ClientApp {
public:
    // content: the packaged assets folder of this run (what `vaskor pack` wrote).
    ClientApp(ClientConfig config, std::string content);
    ~ClientApp();
    ClientApp(const ClientApp&) = delete;
    ClientApp& operator=(const ClientApp&) = delete;

    // The client's assembly: hands the host its script API and its start-up services (the network
    // manager). Boot does this; tests that add services of their own around it may call it first.
    static void Assemble();

    // Sets the platform, its folders, AppConst and the scramble key from the configuration.
    static void ApplyConfig(const ClientConfig& config, const std::string& content);

    // Builds the first scene; the host starts while it is built. False when start-up failed.
    bool Boot();
    Main* Host() const;

    // Steps frames of dt seconds; stops early when the application asked to quit. Returns the frames run.
    int StepFrames(int frames, float dt);
    // Runs in real time at fps until `seconds` have passed (or a quit request).
    void RunRealtime(double seconds, double fps);

    // Quit notification, then destruction of every object. Safe to call twice.
    void Shutdown();

    // Writes what the main camera sees at frame `frame` (1 = the first frame run), after that
    // frame's render, as a PNG file at `file`. Without a main camera then, an error line says so and
    // the run goes on. Call before Boot.
    void AddCapture(int frame, std::string file);
    // A display shows the screen (the preview window): the cameras that draw to it render every
    // frame, not only on captured ones. Call before Boot.
    void ShowScreen() { bScreenShown = true; }

private:
    struct Capture {
        int frame;
        std::string file;
        bool done = false;
    };
    bool CaptureDue() const;
    void TakeCaptures();
    // The `ui.font` setting's font becomes the default font; false (logged) when it cannot be used.
    bool LoadDefaultFont();

    ClientConfig mConfig;
    std::string mContent;
    bool bShutDown = false;
    bool bScreenShown = false;
    std::vector<Capture> tCaptures;
};

} // namespace Vaskor
