#pragma once
// Scenes: each loaded scene holds its root objects in order. One scene is active; new objects go
// into the scene being built, else the active one. Objects kept with DontDestroyOnLoad live in a
// scene of their own named "DontDestroyOnLoad", which is not counted among the loaded scenes.
//
// Scene contents come from a scene source registered by the asset layer (object templates in
// bundles); without one, a load creates an empty scene. Main thread only. A Scene& stays valid while
// the scene is loaded and until the end of the frame it was unloaded in.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/AsyncOperation.h"

namespace engine {

class GameObject;

enum class LoadSceneMode { Single, Additive };

class Scene {
public:
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return mName; }
    const std::string& path() const { return mPath; }
    // Unique per scene instance within a run.
    int handle() const { return mHandle; }
    int buildIndex() const { return mBuildIndex; }
    bool isLoaded() const { return bLoaded; }
    bool IsValid() const { return bLoaded; }

    int rootCount() const { return static_cast<int>(tRoots.size()); }
    std::vector<GameObject*> GetRootGameObjects() const { return tRoots; }

private:
    Scene(std::string name, int handle) : mName(std::move(name)), mHandle(handle) {}

    friend class SceneManager;
    friend class GameObject;
    friend class Transform;
    friend class World;

    std::string mName;
    std::string mPath;
    int mHandle;
    int mBuildIndex = -1;
    bool bLoaded = true;
    std::vector<GameObject*> tRoots;
};

using SceneLoadedCallback = std::function<void(Scene&, LoadSceneMode)>;
using SceneUnloadedCallback = std::function<void(Scene&)>;
// Fills a freshly created scene (objects created while it runs go into that scene).
using SceneBuilder = std::function<void(Scene&)>;
// Finds the builder for a scene name; an empty builder means the source does not know the scene.
using SceneSource = std::function<SceneBuilder(const std::string& name)>;

class SceneManager {
public:
    static Scene& GetActiveScene();
    // Loaded scenes only (not the DontDestroyOnLoad scene); returns false otherwise.
    static bool SetActiveScene(Scene& scene);
    // A new empty loaded scene (not made active). Names need not be unique.
    static Scene& CreateScene(std::string name);
    // Loaded scenes, in load order (not counting the DontDestroyOnLoad scene).
    static int sceneCount();
    static Scene* GetSceneAt(int index);
    static Scene* GetSceneByName(std::string_view name);
    // The scene new objects go into.
    static Scene& CreationScene();
    // The scene of DontDestroyOnLoad objects (created on first use).
    static Scene& DontDestroyOnLoadScene();

    // Single: destroys every root outside the DontDestroyOnLoad scene, unloads those scenes, then
    // builds the new scene and makes it active. Additive: builds the new scene beside the others.
    // Raises scene-loaded after the scene is built. Runs at once: a caller that it destroys finishes
    // its notification safely (memory lives to the end of the frame). Null (and logged) when the
    // source does not know the name; then nothing is unloaded.
    static Scene* LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    // The same over frames: progress reaches 0.9 on the next frame; the load completes on the
    // frame after that once allowSceneActivation is set. Null (and logged) for an unknown name.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    // Destroys the scene's roots and unloads it; the last loaded scene cannot be unloaded.
    static bool UnloadScene(Scene& scene);
    // The same on the next frame, for the first loaded scene of that name then. Null (and logged)
    // when no loaded scene has the name now.
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name);
    // Moves a root object into another loaded scene.
    static void MoveGameObjectToScene(GameObject* go, Scene& scene);

    static void SetSceneSource(SceneSource source);

    static uint64_t AddSceneLoaded(SceneLoadedCallback callback);
    static void RemoveSceneLoaded(uint64_t token);
    static uint64_t AddSceneUnloaded(SceneUnloadedCallback callback);
    static void RemoveSceneUnloaded(uint64_t token);

    // Every scene is dropped and one empty active scene ("Untitled") made (Engine::Reset; objects
    // must have been destroyed before).
    static void Reset();
    // Frees scenes unloaded earlier (end of frame).
    static void FreeUnloaded();
    // Every scene with objects, the DontDestroyOnLoad scene last (lookups and teardown).
    static std::vector<Scene*> AllScenes();

private:
    static Scene* BuildScene(const std::string& name, LoadSceneMode mode, const SceneBuilder& builder);
    static bool Resolve(const std::string& name, SceneBuilder& builder);
    static void DestroyRoots(Scene& scene);
    static void Unload(Scene& scene);
    static void AddRoot(Scene& scene, GameObject* go);
    static void RemoveRoot(GameObject* go);

    friend class GameObject;
    friend class Transform;
    friend class World;
    friend class SceneLoadOperation;
};

} // namespace engine
