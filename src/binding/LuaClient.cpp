#include "binding/LuaClient.h"

#include "binding/EngineApiLua.h"
#include "binding/LuaFileLoader.h"
#include "binding/LuaFrameDriver.h"
#include "binding/LuaState.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace binding {

LuaClient* LuaClient::sCurrent = nullptr;

LuaClient::LuaClient() = default;

LuaClient::~LuaClient() {
    if (sCurrent == this) sCurrent = nullptr;
}

void LuaClient::Awake() { Init(); }

void LuaClient::Init() {
    sCurrent = this;
    InitLoader();
    mState = std::make_unique<LuaState>(mLoader.get());
    mState->SetChunkFilter([this](std::string& bytes) { FilterChunk(bytes); });
    OpenLibs();
    lua_settop(mState->L(), 0);
    Bind();
    LoadLuaFiles();
    mSceneLoadedToken =
        engine::SceneManager::AddSceneLoaded([this](engine::Scene&, engine::LoadSceneMode) { OnLevelLoaded(); });
}

LuaCallbackPtr LuaClient::GetFunction(const std::string& name, bool logMiss) {
    return mState ? mState->GetFunction(name, logMiss) : nullptr;
}

CallResult LuaClient::CallFunction(std::string_view name, std::span<const ScriptValue> args, bool logMiss) {
    return mState ? mState->CallFunction(name, args, logMiss) : CallResult::Missing;
}

bool LuaClient::DoFile(const std::string& fileName) { return mState && mState->DoFile(fileName); }

bool LuaClient::DoString(const std::string& chunk, const std::string& chunkName) {
    return mState && mState->DoString(chunk, chunkName);
}

void LuaClient::CollectGarbage() {
    if (mState) mState->Collect();
}

void LuaClient::LuaGC() {
    if (!HasState()) return;
    // Asked from an operation on the fast call path: it runs once that returns, before the script goes on.
    if (mState->InFastCall())
        mState->DeferLuaGC();
    else
        DoString("collectgarbage('collect')", "=LuaGC");
}

void LuaClient::Bind() {
    lua_State* L = mState->L();
    int top = lua_gettop(L);
    RegisterEngineApi(*mState);
    if (mBinder) mBinder(*mState);
    if (lua_gettop(L) != top) {
        // A registration that leaves values behind is a bug in its glue; say so loudly and go on clean.
        engine::Log::Error("script API registration left the Lua stack unbalanced");
        lua_settop(L, top);
    }
}

void LuaClient::LoadLuaFiles() {
    // Every game script relies on what the base scripts define (UpdateBeat, IsNull, the value types):
    // without them start-up stops here, and no frame driver calls into a half-made state.
    if (!mState->Start()) {
        engine::Log::Error("start-up stopped: the binding layer's base scripts could not be run");
        return;
    }
    mFrameDriver = gameObject()->AddComponent<LuaFrameDriver>();
    mFrameDriver->Attach(mState.get());
    StartMain();
}

void LuaClient::Destroy() {
    if (!mState) return;
    engine::SceneManager::RemoveSceneLoaded(mSceneLoadedToken);
    mSceneLoadedToken = 0;
    mState->CallFunction("OnApplicationQuit", {}, /*logMiss=*/false);
    std::unique_ptr<LuaState> state = std::move(mState);
    if (mFrameDriver) {
        mFrameDriver->Detach();
        engine::Object::DestroyImmediate(mFrameDriver);
        mFrameDriver = nullptr;
    }
    state.reset();
    if (sCurrent == this) sCurrent = nullptr;
}

} // namespace binding
