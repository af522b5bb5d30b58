#pragma once
// The counted handle of one registered bundle (see AssetBundles.h for the registry). A bundle request
// holds one reference on each bundle it depends on; asset requests hold one on the bundle of their
// asset. Counts change only through Load()/Unload(); the bundle is closed, with every object loaded
// from it, when the registry's clean-up finds the count at 0 or below. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/AssetTypes.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleCreateRequest.h"
#include "engine/bundle/AssetBundleRequest.h"

namespace UAsset {

// An asynchronous asset load from an open bundle, through the engine's request.
class AssetLoadOperation {
public:
    explicit AssetLoadOperation(std::unique_ptr<engine::AssetBundleRequest> request) : mRequest(std::move(request)) {}
    bool isDone() { return !mRequest || mRequest->isDone(); }
    engine::Object* asset() { return mRequest ? mRequest->asset() : nullptr; }

private:
    std::unique_ptr<engine::AssetBundleRequest> mRequest;
};

class AssetBundleLoadRequest {
public:
    explicit AssetBundleLoadRequest(std::string name) : assetBundleName(std::move(name)) {}
    virtual ~AssetBundleLoadRequest();
    AssetBundleLoadRequest(const AssetBundleLoadRequest&) = delete;
    AssetBundleLoadRequest& operator=(const AssetBundleLoadRequest&) = delete;

    // The requests of this bundle's dependencies, filled once when the request is registered.
    std::vector<std::shared_ptr<AssetBundleLoadRequest>> Dependencies;
    int refCount = 0;
    std::optional<std::string> error;
    std::string assetBundleName;

    virtual bool isDone() const { return true; }
    // The open bundle; with an error set, logs "[AssetBundle] " + error and gives null.
    virtual engine::AssetBundle* assetBundle();
    // Opens the bundle file synchronously; on failure error = name + " LoadFromFile failed.".
    virtual void OnInit();
    // Closes the bundle with its objects once nobody holds it.
    virtual void OnDispose();

    // For frame-task waits.
    bool IsDone() const { return isDone(); }

    void Init() { OnInit(); }
    void Dispose() { OnDispose(); }
    // Count + 1 (a count below 0 is logged first).
    void Load();
    // Count - 1; a count of 0 or below is logged and left as it is.
    void Unload();

    // An asset of the bundle by asset path (or, for bundles that name entries by file name, by the
    // path's file name) and type name; null with an error set, when missing or of another type.
    engine::Object* LoadAsset(const std::string& name, std::string_view typeName);
    template <class T>
    T* LoadAsset(const std::string& name) {
        return dynamic_cast<T*>(LoadAsset(name, AssetTypeName<T>::value));
    }
    // Null when the load cannot start (error set, bundle not open, no entry of that type).
    std::unique_ptr<AssetLoadOperation> LoadAssetAsync(const std::string& name, std::string_view typeName);

    // "[AssetBundle] " + msg as an information line / an error.
    static void Log(std::string_view msg);
    static void LogError(std::string_view msg);

    // True for the asynchronous kind (the registry keeps one kind per bundle, the first asked for).
    virtual bool IsAsync() const { return false; }

protected:
    std::unique_ptr<engine::AssetBundle> _assetBundle;
};

class AsyncAssetBundleLoadRequest : public AssetBundleLoadRequest {
public:
    using AssetBundleLoadRequest::AssetBundleLoadRequest;
    ~AsyncAssetBundleLoadRequest() override;

    bool isDone() const override;
    engine::AssetBundle* assetBundle() override;
    // Starts the open on a worker; when it cannot start (no such file) error = name + " LoadFromFileAsync
    // falied.".
    void OnInit() override;
    // Closes the opened bundle with its objects, whatever the count, and forgets the open.
    void OnDispose() override;
    bool IsAsync() const override { return true; }

    // Enumerator form for frame tasks.
    bool MoveNext() const { return !isDone(); }
    engine::AssetBundle* Current() { return assetBundle(); }
    void Reset() {}

private:
    mutable std::unique_ptr<engine::AssetBundleCreateRequest> _request;
    mutable std::unique_ptr<engine::AssetBundle> mOpened; // taken from _request once it is done
};

} // namespace UAsset
