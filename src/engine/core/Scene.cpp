/*
 * Owns the process-wide scene state and carries out scene loads, unloads and their callbacks. A
 * load first resolves the name to a builder; BuildScene then clears out the old scenes in Single
 * mode, adds the new one, runs the builder with that scene as the creation target, and raises the
 * loaded callbacks. The asynchronous forms wrap the same steps in tracked operations. An unloaded
 * scene moves to a holding list, so references to it stay usable until FreeUnloaded runs.
 */
#include "engine/core/Scene.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {
struct SceneState {
    std::vector<std::unique_ptr<Scene>> tLoaded; // load order
    std::unique_ptr<Scene> mDontDestroy;
    std::vector<std::unique_ptr<Scene>> tUnloaded; // kept until the end of the frame
    Scene* mActive = nullptr;
    // Set only while a builder runs; CreationScene prefers it to the active scene.
    Scene* mBuilding = nullptr;
    int nextHandle = 1;
    SceneSource source;
    std::vector<std::pair<uint64_t, SceneLoadedCallback>> tLoadedCallbacks;
    std::vector<std::pair<uint64_t, SceneUnloadedCallback>> tUnloadedCallbacks;
    // Shared by both callback lists, so a token from one list matches no entry in the other.
    uint64_t nextToken = 1;
};

SceneState& State() {
    static SceneState state;
    return state;
}

constexpr const char* kDontDestroyOnLoadName = "DontDestroyOnLoad";
constexpr const char* kFirstSceneName = "Untitled";

// Logs whatever f throws and returns normally, so one failing callback does not keep later ones
// from running and BuildScene can still restore its building target.
template <class F>
void GuardedCall(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error(std::string("Exception in ") + what + ": " + e.what());
    } catch (...) {
        Log::Error(std::string("Exception in ") + what);
    }
}
} // namespace

// A scene load spread over frames: one frame to reach 0.9, then activation once allowed.
class SceneLoadOperation : public AsyncOperation {
public:
    SceneLoadOperation(std::string name, LoadSceneMode mode, SceneBuilder builder)
        : mName(std::move(name)), mMode(mode), mBuilder(std::move(builder)) {}

protected:
    // The first call only reports 0.9. Later calls return false until activation is allowed, and
    // the call that builds the scene returns true.
    bool Advance() override {
        if (!bLoaded) {
            bLoaded = true;
            SetProgress(0.9f);
            return false;
        }
        if (!allowSceneActivation()) return false;
        SceneManager::BuildScene(mName, mMode, mBuilder);
        return true;
    }

private:
    std::string mName;
    LoadSceneMode mMode;
    // Resolved when the load was requested, so replacing the scene source in the meantime does not
    // affect this load.
    SceneBuilder mBuilder;
    bool bLoaded = false;
};

class SceneUnloadOperation : public AsyncOperation {
public:
    explicit SceneUnloadOperation(std::string name) : mName(std::move(name)) {}

protected:
    bool Advance() override {
        // Looked up by name at this point, because the scene may have been unloaded since the
        // request. The operation completes even when nothing is found or UnloadScene refuses.
        if (Scene* scene = SceneManager::GetSceneByName(mName)) SceneManager::UnloadScene(*scene);
        SetProgress(1);
        return true;
    }

private:
    std::string mName;
};

// Creates "Untitled" on demand when no scene is active, which is why other methods call this
// before they read the loaded list.
Scene& SceneManager::GetActiveScene() {
    SceneState& s = State();
    if (!s.mActive) {
        s.tLoaded.push_back(std::unique_ptr<Scene>(new Scene(kFirstSceneName, s.nextHandle++)));
        s.mActive = s.tLoaded.back().get();
    }
    return *s.mActive;
}

bool SceneManager::SetActiveScene(Scene& scene) {
    SceneState& s = State();
    // Compares addresses, not names, since names may repeat. The DontDestroyOnLoad scene is not in
    // this list and is therefore refused.
    for (auto& loaded : s.tLoaded)
        if (loaded.get() == &scene) {
            s.mActive = &scene;
            return true;
        }
    Log::Error("SetActiveScene: scene \"" + scene.name() + "\" is not loaded");
    return false;
}

Scene& SceneManager::CreateScene(std::string name) {
    GetActiveScene(); // the first scene exists before any other
    SceneState& s = State();
    s.tLoaded.push_back(std::unique_ptr<Scene>(new Scene(std::move(name), s.nextHandle++)));
    return *s.tLoaded.back();
}

int SceneManager::sceneCount() {
    GetActiveScene();
    return static_cast<int>(State().tLoaded.size());
}

Scene* SceneManager::GetSceneAt(int index) {
    GetActiveScene();
    auto& loaded = State().tLoaded;
    if (index < 0 || index >= static_cast<int>(loaded.size())) return nullptr;
    return loaded[static_cast<size_t>(index)].get();
}

// With duplicate names, the scene loaded earliest wins.
Scene* SceneManager::GetSceneByName(std::string_view name) {
    GetActiveScene();
    for (auto& scene : State().tLoaded)
        if (scene->name() == name) return scene.get();
    return nullptr;
}

Scene& SceneManager::CreationScene() {
    Scene& active = GetActiveScene();
    return State().mBuilding ? *State().mBuilding : active;
}

Scene& SceneManager::DontDestroyOnLoadScene() {
    SceneState& s = State();
    if (!s.mDontDestroy) s.mDontDestroy.reset(new Scene(kDontDestroyOnLoadName, s.nextHandle++));
    return *s.mDontDestroy;
}

// Scenes waiting in tUnloaded are left out.
std::vector<Scene*> SceneManager::AllScenes() {
    GetActiveScene();
    std::vector<Scene*> out;
    for (auto& scene : State().tLoaded) out.push_back(scene.get());
    if (State().mDontDestroy) out.push_back(State().mDontDestroy.get());
    return out;
}

void SceneManager::AddRoot(Scene& scene, GameObject* go) {
    scene.tRoots.push_back(go);
    go->SetSceneRecursive(&scene);
}

// Edits only the scene's root list; the object's own link to its scene is left for the caller to
// replace.
void SceneManager::RemoveRoot(GameObject* go) {
    if (Scene* scene = go->scene()) {
        auto& roots = scene->tRoots;
        roots.erase(std::remove(roots.begin(), roots.end(), go), roots.end());
    }
}

void SceneManager::MoveGameObjectToScene(GameObject* go, Scene& scene) {
    if (!go || go->IsBeingDestroyed()) return;
    if (go->transform()->parent()) {
        Log::Error("MoveGameObjectToScene: " + go->GetName() + " is not a root object");
        return;
    }
    if (!scene.isLoaded()) {
        Log::Error("MoveGameObjectToScene: scene \"" + scene.name() + "\" is not loaded");
        return;
    }
    // Leaving early also preserves root order; removing and adding again would move the object to
    // the end.
    if (go->scene() == &scene) return;
    // Must come before AddRoot: RemoveRoot finds the old list through go->scene().
    RemoveRoot(go);
    AddRoot(scene, go);
}

void SceneManager::SetSceneSource(SceneSource source) { State().source = std::move(source); }

// True with an empty builder means an empty scene should be made; false means a source is set but
// does not know the name.
bool SceneManager::Resolve(const std::string& name, SceneBuilder& builder) {
    builder = {};
    if (!State().source) return true; // no source yet: an empty scene of that name
    builder = State().source(name);
    if (!builder) {
        Log::Error("Scene \"" + name + "\" cannot be loaded: the scene source does not know it");
        return false;
    }
    return true;
}

// Stops after eight rounds, so OnDestroy code that keeps creating roots cannot loop forever.
// Unload deals with any roots that remain.
void SceneManager::DestroyRoots(Scene& scene) {
    // OnDestroy may create objects in the scene being emptied; those go too.
    for (int round = 0; round < 8 && !scene.tRoots.empty(); ++round) {
        // A snapshot, because destroying objects changes tRoots. It holds handles because tearing
        // down one root may also destroy a later one.
        std::vector<Handle<GameObject>> roots(scene.tRoots.begin(), scene.tRoots.end());
        for (const auto& h : roots) Object::DestroyImmediate(h.Get());
    }
}

void SceneManager::Unload(Scene& scene) {
    SceneState& s = State();
    if (!scene.tRoots.empty()) { // still filled after repeated teardown: keep the objects alive
        Log::Warning("Scene \"" + scene.name() + "\" unloaded with objects still being created; moved them to " +
                     kDontDestroyOnLoadName);
        // Copied because RemoveRoot erases from scene.tRoots during the loop.
        std::vector<GameObject*> roots = scene.tRoots;
        for (GameObject* go : roots) {
            RemoveRoot(go);
            AddRoot(DontDestroyOnLoadScene(), go);
        }
    }
    // Cleared before the callbacks run, so they see isLoaded() as false.
    scene.bLoaded = false;
    for (auto it = s.tLoaded.begin(); it != s.tLoaded.end(); ++it)
        if (it->get() == &scene) {
            // Moving the unique_ptr keeps the Scene at the same address, so the reference passed
            // to the callbacks below remains valid.
            s.tUnloaded.push_back(std::move(*it));
            s.tLoaded.erase(it);
            break;
        }
    // Iterating over a copy lets a callback add or remove registrations. One removed during this
    // pass still runs in it, and one added waits for the next unload.
    auto callbacks = s.tUnloadedCallbacks;
    for (auto& entry : callbacks) GuardedCall("sceneUnloaded", [&] { entry.second(scene); });
}

Scene* SceneManager::BuildScene(const std::string& name, LoadSceneMode mode, const SceneBuilder& builder) {
    SceneState& s = State();
    GetActiveScene();
    if (mode == LoadSceneMode::Single) {
        // Collected first because Unload erases from tLoaded.
        std::vector<Scene*> old;
        for (auto& scene : s.tLoaded) old.push_back(scene.get());
        // All old scenes are emptied before the first is unloaded, so OnDestroy code can still
        // find the other scenes in the loaded list.
        for (Scene* scene : old) DestroyRoots(*scene);
        for (Scene* scene : old) {
            if (s.mActive == scene) s.mActive = nullptr;
            Unload(*scene);
        }
    }
    s.tLoaded.push_back(std::unique_ptr<Scene>(new Scene(name, s.nextHandle++)));
    Scene* scene = s.tLoaded.back().get();
    if (mode == LoadSceneMode::Single || !s.mActive) s.mActive = scene;

    // Saved so that loads can nest: if the builder of A loads B additively, the target goes from A
    // to B and back to A, and the rest of A's objects still land in A.
    Scene* previousTarget = s.mBuilding;
    s.mBuilding = scene;
    if (builder) GuardedCall(("building scene " + name).c_str(), [&] { builder(*scene); });
    s.mBuilding = previousTarget;

    auto callbacks = s.tLoadedCallbacks;
    for (auto& entry : callbacks) GuardedCall("sceneLoaded", [&] { entry.second(*scene, mode); });
    // A loaded callback may itself have unloaded this scene, for instance through another Single
    // load; the caller then gets null.
    return scene->isLoaded() ? scene : nullptr;
}

Scene* SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
    SceneBuilder builder;
    if (!Resolve(name, builder)) return nullptr;
    return BuildScene(name, mode, builder);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
    SceneBuilder builder;
    // Resolving now reports an unknown name to the caller at once instead of frames later.
    if (!Resolve(name, builder)) return nullptr;
    auto op = std::make_shared<SceneLoadOperation>(name, mode, std::move(builder));
    AsyncOperation::Track(op);
    return op;
}

bool SceneManager::UnloadScene(Scene& scene) {
    SceneState& s = State();
    if (&scene == s.mDontDestroy.get() || !scene.isLoaded()) {
        Log::Error("UnloadScene: scene \"" + scene.name() + "\" is not a loaded scene");
        return false;
    }
    // Refusing here keeps at least one scene loaded.
    if (s.tLoaded.size() <= 1) {
        Log::Error("UnloadScene: \"" + scene.name() + "\" is the only loaded scene");
        return false;
    }
    DestroyRoots(scene);
    Unload(scene);
    // Falls back to the scene loaded earliest. If an unloaded callback has already activated
    // another scene, that choice stands.
    if (s.mActive == &scene) s.mActive = s.tLoaded.empty() ? nullptr : s.tLoaded.front().get();
    return true;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(const std::string& name) {
    if (!GetSceneByName(name)) {
        Log::Error("UnloadSceneAsync: no loaded scene is named \"" + name + "\"");
        return nullptr;
    }
    auto op = std::make_shared<SceneUnloadOperation>(name);
    AsyncOperation::Track(op);
    return op;
}

uint64_t SceneManager::AddSceneLoaded(SceneLoadedCallback callback) {
    uint64_t token = State().nextToken++;
    State().tLoadedCallbacks.emplace_back(token, std::move(callback));
    return token;
}

// An unknown or already removed token changes nothing.
void SceneManager::RemoveSceneLoaded(uint64_t token) {
    auto& list = State().tLoadedCallbacks;
    list.erase(std::remove_if(list.begin(), list.end(), [token](const auto& e) { return e.first == token; }),
               list.end());
}

uint64_t SceneManager::AddSceneUnloaded(SceneUnloadedCallback callback) {
    uint64_t token = State().nextToken++;
    State().tUnloadedCallbacks.emplace_back(token, std::move(callback));
    return token;
}

void SceneManager::RemoveSceneUnloaded(uint64_t token) {
    auto& list = State().tUnloadedCallbacks;
    list.erase(std::remove_if(list.begin(), list.end(), [token](const auto& e) { return e.first == token; }),
               list.end());
}

// Drops the scenes, the scene source and both callback lists. Tokens keep counting, so one from
// before the reset cannot remove a callback added later. "Untitled" is not made here but by the
// next GetActiveScene call.
void SceneManager::Reset() {
    SceneState& s = State();
    int nextHandle = s.nextHandle; // handles stay unique across resets
    uint64_t nextToken = s.nextToken;
    s = SceneState{};
    s.nextHandle = nextHandle;
    s.nextToken = nextToken;
}

// Ends the lifetime of every scene in the holding list, so it must run only when no Scene
// reference from an earlier unload is still in use.
void SceneManager::FreeUnloaded() { State().tUnloaded.clear(); }

} // namespace engine
