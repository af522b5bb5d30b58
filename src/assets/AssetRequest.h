#pragma once
// Counted asset requests, kept by asset path in the asset manager (AssetManager.h). An asset request
// holds one reference on the bundle of its asset. A count comes from each load; scene objects can
// "require" a request, and a destroyed requirer gives its reference back at the next UpdateRequires.
// While a request lives its asset counts as in use. Main thread only.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "assets/AssetBundleLoadRequest.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"

namespace UAsset {

// Why a request could not be set up; the asset manager logs it and returns no request.
struct AssetRequestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class AssetRequest {
public:
    // Count 0.
    AssetRequest(std::string path, std::string type);
    virtual ~AssetRequest();
    AssetRequest(const AssetRequest&) = delete;
    AssetRequest& operator=(const AssetRequest&) = delete;

    int refCount = 0;
    std::string assetPath;
    std::string assetType; // canonical type name, "" for any

    engine::Object* asset() const { return mAsset.Get(); }
    void SetAsset(engine::Object* value) { mAsset = value; }

    // Enumerator form, so a frame task can wait on a request.
    virtual engine::Object* Current() { return nullptr; }
    virtual bool MoveNext() { return !isDone(); }
    virtual void Reset() {}
    virtual bool isDone() { return true; }
    virtual void OnInit() {}
    virtual void OnDispose() {}

    bool IsDone() const { return const_cast<AssetRequest*>(this)->isDone(); }

    void Init() { OnInit(); }
    // Clears the asset, runs OnDispose, clears the path.
    void Dispose();
    void Load() { ++refCount; }
    // Count - 1; below 0 logs "refCount < 0" (the count stays negative).
    void Unload();
    // Count + 1 on behalf of obj.
    void Require(engine::Object* obj);
    // When obj holds the request: one hold of it let go (count - 1).
    void Dequire(engine::Object* obj);
    // Drops destroyed requirers, one Unload each.
    void UpdateRequires();
    bool CheckRequire() const { return tRequires != nullptr; }
    size_t RequireCount() const { return tRequires ? tRequires->size() : 0; }
    // "[Asset]" + msg as an information line.
    static void Log(std::string_view msg);

    // Requests that exist now (their assets are in use), for the unused-asset sweep.
    static size_t LiveCount();

protected:
    engine::ObjectRef mAsset;
    std::unique_ptr<std::vector<engine::ObjectRef>> tRequires;
};

// An asset of a bundle, loaded synchronously on Init.
class AssetBundleAssetRequest : public AssetRequest {
public:
    using AssetRequest::AssetRequest;
    std::shared_ptr<AssetBundleLoadRequest> request;

    void OnInit() override;
    void OnDispose() override;
};

// The same over frames: the bundle opens on a worker, then the asset loads asynchronously.
class AsyncAssetBundleAssetRequest : public AssetBundleAssetRequest {
public:
    using AssetBundleAssetRequest::AssetBundleAssetRequest;
    std::unique_ptr<AssetLoadOperation> abRequest;
    // 0 waiting for the bundles, 1 loading the asset, 2 done.
    int loadState = 0;

    // Polling advances it: done once a bundle has an error, or the asset load has finished.
    bool isDone() override;
    void OnInit() override;
    void OnDispose() override;
};

// A scene of a bundle: the synchronous request loads the scene by the path's file name without
// extension, at once.
class SceneAssetRequest : public AssetRequest {
public:
    SceneAssetRequest(const std::string& path, engine::LoadSceneMode mode, bool withExtension = false);

    std::shared_ptr<AssetBundleLoadRequest> request;
    std::string sceneName;
    std::string assetBundleName; // empty when the asset manifest does not list the path
    engine::LoadSceneMode loadSceneMode;

    void OnInit() override;
    // Releases the bundle and unloads the scene this request loaded (if it is still loaded).
    void OnDispose() override;
    virtual float progress() { return 1.0f; }

protected:
    void LoadBundle();
    void UnloadScene();
    // The handle of the scene this request loaded, 0 while none; shared with the load's completion.
    std::shared_ptr<int> mSceneHandle = std::make_shared<int>(0);
};

// The asynchronous scene load, by the path's file name with its extension.
class SceneAssetRequestAsync : public SceneAssetRequest {
public:
    SceneAssetRequestAsync(const std::string& path, engine::LoadSceneMode mode);
    std::shared_ptr<engine::AsyncOperation> oper;

    bool isDone() override { return !oper || oper->isDone(); }
    void OnInit() override;
    void OnDispose() override;
    float progress() override { return oper ? oper->progress() : 1.0f; }
};

} // namespace UAsset
