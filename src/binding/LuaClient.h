#pragma once
// The component that owns a client's Lua state. It runs a fixed series of steps when it is created and
// when it goes away; a game's host component derives from it and overrides the steps it needs.
#include <functional>
#include <memory>

#include <span>
#include <string>
#include <string_view>

#include "binding/LuaCallback.h"
#include "binding/ScriptValue.h"
#include "engine/core/Component.h"

namespace binding {

class LuaFileLoader;
class LuaFrameDriver;
class LuaState;

class LuaClient : public engine::Component {
public:
    LuaClient();
    ~LuaClient() override;
    const char* TypeName() const override { return "LuaClient"; }

    // The client whose state is running (set while the state exists).
    static LuaClient* Current() { return sCurrent; }
    LuaState* State() const { return mState.get(); }
    // The loader InitLoader made for this client's state (null when it made none).
    LuaFileLoader* Loader() const { return mLoader.get(); }
    LuaFrameDriver* FrameDriver() const { return mFrameDriver; }

    // Script access for components that must not see Lua: all of these do nothing without a state.
    bool HasState() const { return mState != nullptr; }
    LuaCallbackPtr GetFunction(const std::string& name, bool logMiss = true);
    // Missing without a state.
    CallResult CallFunction(std::string_view name, std::span<const ScriptValue> args = {}, bool logMiss = true);
    bool DoFile(const std::string& fileName);
    bool DoString(const std::string& chunk, const std::string& chunkName);
    void CollectGarbage();
    // Runs the script chunk "collectgarbage('collect')" (a script may have replaced collectgarbage).
    void LuaGC();

    // The registration entry point of the game's script API, run at the binding step.
    using Binder = std::function<void(LuaState&)>;
    void SetBinder(Binder binder) { mBinder = std::move(binder); }

protected:
    void Awake() override;
    void OnApplicationQuit() override { Destroy(); }
    void OnDestroy() override { Destroy(); }

    // The start-up series, in order: current client, InitLoader, new state (given mLoader), OpenLibs,
    // empty stack, Bind, LoadLuaFiles (base scripts, frame driver, StartMain; stops when the base
    // scripts fail), scene-loaded subscription.
    virtual void Init();
    // Sets mLoader, which the new state then reads every script through.
    virtual void InitLoader() {}
    virtual void OpenLibs() {}
    virtual void Bind();
    virtual void LoadLuaFiles();
    virtual void StartMain() {}
    // Teardown; safe to run more than once.
    virtual void Destroy();
    virtual void OnLevelLoaded() {}
    // Applied to every chunk right before it is compiled.
    virtual void FilterChunk(std::string&) {}

    // Declared before the state, so it is destroyed after it.
    std::unique_ptr<LuaFileLoader> mLoader;

private:
    static LuaClient* sCurrent;
    std::unique_ptr<LuaState> mState;
    LuaFrameDriver* mFrameDriver = nullptr;
    Binder mBinder;
    uint64_t mSceneLoadedToken = 0;
};

} // namespace binding
