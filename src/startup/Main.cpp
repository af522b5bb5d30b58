#include "startup/Main.h"

#include "assets/AssetInterface.h"
#include "assets/RefactoringContent.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "scripting/Util.h"
#include "startup/LuaLoader.h"
#include "startup/StartupService.h"

namespace Vaskor {
namespace {
struct NamedFactory {
    std::string name; // empty: a service added without a name, never replaced
    Main::ServiceFactory factory;
};

std::vector<NamedFactory>& ServiceFactories() {
    static std::vector<NamedFactory> factories;
    return factories;
}

binding::LuaClient::Binder& ScriptApi() {
    static binding::LuaClient::Binder api;
    return api;
}
} // namespace

Main* Main::instance = nullptr;

// Every host registers the client's whole script API at its binding step.
Main::Main() { SetBinder(ScriptApi()); }

Main::~Main() {
    if (instance == this) instance = nullptr;
}

void Main::AddStartupService(ServiceFactory factory) { ServiceFactories().push_back({{}, std::move(factory)}); }

void Main::AddStartupService(std::string name, ServiceFactory factory) {
    for (auto& entry : ServiceFactories())
        if (entry.name == name) {
            entry.factory = std::move(factory);
            return;
        }
    ServiceFactories().push_back({std::move(name), std::move(factory)});
}

void Main::SetScriptApi(Binder registerApi) { ScriptApi() = std::move(registerApi); }
void Main::ClearStartupServices() { ServiceFactories().clear(); }

void Main::Awake() {
    instance = this;
    engine::Object::DontDestroyOnLoad(gameObject());
    engine::Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
    // Scripts live in bundles, so the bundle manifest comes before any script is read.
    AssetInterface::LoadAssetBundleManifest();
    LuaClient::Awake();
}

// The loader of this host's state only: every script it runs comes from the script bundles.
void Main::InitLoader() { mLoader = std::make_unique<LuaLoader>(); }

void Main::FilterChunk(std::string& bytes) { RefactoringContent::RefactoringB(bytes); }

void Main::StartMain() {
    for (auto& entry : ServiceFactories()) {
        StartupService* service = entry.factory(*gameObject());
        if (!service) continue;
        // Scripts can destroy a component at any time; only a weak handle tells us it is gone.
        if (auto* object = dynamic_cast<engine::Object*>(service))
            mServices.push_back({object, service});
        else
            engine::Log::Error("start-up service refused: a service must be a component");
    }
    if (!DoFile("Main.lua")) {
        engine::Log::Error("start-up stopped: Main.lua could not be run");
        return;
    }
    LuaClient::CallFunction("InitNecessary");
    // Checked one by one: a service's script may destroy the next one.
    for (size_t i = 0; i < mServices.size(); ++i)
        if (mServices[i].ref.Get()) mServices[i].service->OnInit();
    mTouchEffectFunc = GetFunction("ShowClickEffect");
    mButtonClickFunc = GetFunction("PlayButtonClickAudio");
    inited = true;
}

void Main::Update() {
    if (engine::Input::touchCount() > 0) {
        engine::Touch touch = engine::Input::GetTouch(0);
        if (touch.phase == engine::TouchPhase::Ended) ShowTouchClickEffect(touch.position);
    }
}

void Main::CallByName(const char* name) {
    if (binding::LuaCallbackPtr func = GetFunction(name)) {
        func->Call();
        func->Release();
    }
}

void Main::CallLuaMain() { CallByName("Main"); }
void Main::StartLogo() { CallByName("StartLogo"); }
void Main::ShowLoginViewAfterMovie() { CallByName("ShowLoginViewAfterMovie"); }
void Main::RecoverUIAfterBlur() { CallByName("RecoverUIAfterBlur"); }

binding::CallResult Main::CallFunction(const std::string& funcName, std::span<const binding::ScriptValue> args) {
    return LuaClient::CallFunction(funcName, args);
}

void Main::ShowTouchClickEffect(engine::Vector2 pos) {
    // Looked up again when it was missing at start-up, so scripts loaded later can still provide it.
    if (!mTouchEffectFunc || mTouchEffectFunc->IsNull()) {
        mTouchEffectFunc = GetFunction("ShowClickEffect");
        return;
    }
    mTouchEffectFunc->Call(pos);
}

binding::LuaCallbackPtr Main::GetButtonClickFunc() {
    if (!mButtonClickFunc || mButtonClickFunc->IsNull()) mButtonClickFunc = GetFunction("PlayButtonClickAudio");
    return mButtonClickFunc;
}

void Main::Destroy() {
    Util::ClearMemory();
    // Taken out first: an "Unload" script that destroys the host runs this teardown again.
    std::vector<Service> services = std::move(mServices);
    mServices.clear();
    for (const Service& entry : services)
        if (entry.ref.Get()) entry.service->Unload();
    binding::ReleaseCallback(mTouchEffectFunc);
    binding::ReleaseCallback(mButtonClickFunc);
    LuaClient::Destroy();
}

} // namespace Vaskor
