#include "client/ClientApp.h"

#include <filesystem>
#include <stdexcept>

#include "assets/AssetInterface.h"
#include "assets/ImageSprite.h"
#include "assets/RefactoringContent.h"
#include "client/ScriptApi.h"
#include "engine/audio/AudioAssets.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Platform.h"
#include "engine/core/Time.h"
#include "engine/io/Files.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/Camera.h"
#include "engine/ui/FontFace.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "fog/FogOfWar.h"
#include "fog/FogOfWarManager.h"
#include "map/MapComponents.h"
#include "net/NetConfig.h"
#include "net/NetworkManager.h"
#include "scripting/ScriptingComponents.h"
#include "settings/AppConst.h"
#include "startup/GameManager.h"
#include "startup/Main.h"
#include "views/LuaBehaviour.h"

namespace Vaskor {

ClientApp::ClientApp(ClientConfig config, std::string content)
    : mConfig(std::move(config)), mContent(std::move(content)) {
    ApplyConfig(mConfig, mContent);
}

ClientApp::~ClientApp() { Shutdown(); }

void ClientApp::ApplyConfig(const ClientConfig& config, const std::string& content) {
    auto& platform = engine::Platform::Current();
    std::string name = config.PlatformName();
    auto parsed = engine::ParseRuntimePlatform(name);
    if (!parsed) throw std::runtime_error("configuration: unknown platform " + name);
    platform.platform = *parsed;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(content, ec);
    platform.streamingAssetsPath = (ec ? std::filesystem::path(content) : absolute).lexically_normal().string();
    while (platform.streamingAssetsPath.size() > 1 && platform.streamingAssetsPath.back() == '/')
        platform.streamingAssetsPath.pop_back();
    std::string data = config.GetStringOr("paths.persistentData", "");
    platform.persistentDataPath = data.empty() ? engine::Platform::DefaultPersistentDataPath() : data;
    std::string project = config.GetStringOr("paths.data", "");
    platform.dataPath = project.empty() ? platform.streamingAssetsPath : project;
    AppConst::Configure(config);
    RefactoringContent::SetFactor(config.Factor());
    NetConfig::Apply(config);
    GameManager::Configure(config);
}

void ClientApp::Assemble() {
    // Textures, sprites, materials, fonts and clips load from bundles, and asset paths resolve, from here on.
    engine::RegisterAssetObjects();
    engine::RegisterPhysicsComponents();                   // colliders set in scenes and templates
    engine::RegisterUiComponents();                        // UI graphics and canvases
    UAsset::SetImageSpriteSetter(&engine::SetImageSprite); // AssetHelper.SetImage reaches image controls
    Vaskor::RegisterScriptingComponents();                 // the text and position helpers
    FoW::RegisterFogComponents();                          // fog of war grids and units
    Vaskor::RegisterFogManagerComponents();                // the map's fog manager and chunks
    Vaskor::RegisterMapComponents();                       // touch areas and pointer forwarders
    Vaskor::RegisterViewComponents();                      // the view binding scripts add to their views
    Main::SetScriptApi(&RegisterScriptApi);
    // The one start-up service: attached before "Main.lua" runs, initialised after "InitNecessary".
    Main::AddStartupService("NetworkManager", [](engine::GameObject& host) -> StartupService* {
        if (host.GetComponent<NetworkManager>()) return nullptr;
        return host.AddComponent<NetworkManager>();
    });
}

bool ClientApp::Boot() {
    bShutDown = false;
    if (!LoadDefaultFont()) return false;
    Assemble();
    // End of frame: every camera of the frame has rendered.
    if (!tCaptures.empty()) engine::Loop::AddHook(engine::LoopPhase::EndOfFrame, [this] { TakeCaptures(); });
    // Headless, nothing shows the screen but a capture: it is drawn on those frames only.
    engine::Camera::SetScreenWanted([this] { return bScreenShown || CaptureDue(); });
    engine::GameObject* host = engine::GameObject::Create("Main");
    // The game manager comes first: the host runs "Main.lua" and "InitNecessary" while it is being
    // created, and those scripts must find the game manager there. Its "Main" call waits for the
    // first frame, so it still follows every creation step.
    host->AddComponent<GameManager>();
    host->AddComponent<Main>();
    return Host() && Host()->StartupSucceeded();
}

bool ClientApp::LoadDefaultFont() {
    // Text without a font of its own is drawn with this one; a client that cannot draw text is not
    // worth starting, so a bad setting stops here, before any script runs.
    std::string path = engine::FontFace::kDefaultFontPath;
    const nlohmann::json& json = mConfig.Json();
    if (json.contains("ui") && json["ui"].is_object() && json["ui"].contains("font"))
        path = mConfig.GetString("ui.font");
    std::string error;
    std::unique_ptr<engine::Font> font = engine::FontFace::LoadFontFile(path, &error);
    if (!font) {
        engine::Log::Error("start-up stopped: the UI font (ui.font): " + error);
        return false;
    }
    engine::FontFace::SetDefaultFont(std::move(font));
    return true;
}

Main* ClientApp::Host() const { return Main::Instance(); }

int ClientApp::StepFrames(int frames, float dt) {
    int run = 0;
    for (; run < frames && !engine::Application::isQuitRequested(); ++run) engine::Loop::Step(dt);
    return run;
}

void ClientApp::RunRealtime(double seconds, double fps) {
    int frames = static_cast<int>(seconds * fps + 0.5);
    int run = 0;
    engine::Loop::Run(static_cast<int>(fps + 0.5), [&] { return ++run > frames; });
}

void ClientApp::AddCapture(int frame, std::string file) { tCaptures.push_back({frame, std::move(file)}); }

bool ClientApp::CaptureDue() const {
    const int frame = engine::Time::frameCount();
    for (const Capture& capture : tCaptures)
        if (!capture.done && capture.frame == frame) return true;
    return false;
}

void ClientApp::TakeCaptures() {
    const int frame = engine::Time::frameCount();
    for (Capture& capture : tCaptures) {
        if (capture.done || capture.frame != frame) continue;
        capture.done = true;
        const std::string what = "capture at frame " + std::to_string(frame) + ": ";
        engine::Camera* camera = engine::Camera::main();
        if (!camera) {
            engine::Log::Error(what + "no main camera (an enabled camera tagged MainCamera); " + capture.file +
                               " not written");
            continue;
        }
        // The camera's viewport of its target.
        const engine::RenderTexture* target = camera->target();
        const engine::Rect r = camera->pixelRect();
        const int w = static_cast<int>(r.width), h = static_cast<int>(r.height);
        const int x0 = static_cast<int>(r.x), y0 = static_cast<int>(r.y);
        engine::RenderTexture image(w, h);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.SetPixel(x, y, target->GetPixel(x0 + x, y0 + y));
        const std::vector<uint8_t> png = image.EncodeToPNG();
        std::string error;
        if (png.empty())
            engine::Log::Error(what + "the image did not encode; " + capture.file + " not written");
        else if (!engine::Files::WriteAll(capture.file, {reinterpret_cast<const char*>(png.data()), png.size()}, error))
            engine::Log::Error(what + error);
        else
            engine::Log::Info(what + "wrote " + capture.file);
    }
}

void ClientApp::Shutdown() {
    if (bShutDown) return;
    bShutDown = true;
    for (const Capture& capture : tCaptures)
        if (!capture.done)
            engine::Log::Error("capture at frame " + std::to_string(capture.frame) + ": the run ended at frame " +
                               std::to_string(engine::Time::frameCount()) + "; " + capture.file + " not written");
    // Quitting runs the host's teardown through the quit notification, then again when the objects are
    // destroyed; the second run finds no Lua state.
    engine::Application::Quit();
    engine::Application::RaiseQuitIfRequested();
    engine::Engine::Reset();
    AssetInterface::ClearLuaBundle();
}

} // namespace Vaskor
