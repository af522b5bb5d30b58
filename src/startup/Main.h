#pragma once
// The script host: owns the Lua state, runs the start-up scripts, calls script functions by name for
// the rest of the client, reports finished touches and tears the state down on quit.
#include <functional>
#include <string>
#include <vector>

#include "binding/LuaClient.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
}

namespace Vaskor {

class StartupService;

class Main : public binding::LuaClient {
public:
    Main();
    ~Main() override;
    const char* TypeName() const override { return "Vaskor.Main"; }

    static Main* Instance() { return instance; }

    bool inited = false;
    binding::LuaCallbackPtr mTouchEffectFunc;
    binding::LuaCallbackPtr mButtonClickFunc;

    void CallLuaMain();
    void StartLogo();
    void ShowLoginViewAfterMovie();
    binding::CallResult CallFunction(const std::string& funcName, std::span<const binding::ScriptValue> args);
    void ShowTouchClickEffect(engine::Vector2 pos);
    binding::LuaCallbackPtr GetButtonClickFunc();
    void RecoverUIAfterBlur();

    // Start-up services are added to the host object before "Main.lua" runs, in this order. A service
    // is a component (the host holds it weakly: scripts may destroy it); others are refused.
    using ServiceFactory = std::function<StartupService*(engine::GameObject&)>;
    static void AddStartupService(ServiceFactory factory);
    // The same under a name: adding a name again replaces its factory and keeps its place.
    static void AddStartupService(std::string name, ServiceFactory factory);
    static void ClearStartupServices();

    // What registers the script-visible API in a new host's Lua state (the client assembly sets it).
    static void SetScriptApi(Binder registerApi);

    // Whether start-up ran to its end (the base scripts and "Main.lua" found and run).
    bool StartupSucceeded() const { return inited; }

    void Destroy() override;

protected:
    void Awake() override;
    void Update() override;
    void InitLoader() override;
    void OpenLibs() override;
    void LoadLuaFiles() override { LuaClient::LoadLuaFiles(); }
    void StartMain() override;
    void FilterChunk(std::string& bytes) override;

private:
    void CallByName(const char* name);

    static Main* instance;
    struct Service {
        engine::ObjectRef ref;
        StartupService* service;
    };
    std::vector<Service> mServices;
};

} // namespace Vaskor
