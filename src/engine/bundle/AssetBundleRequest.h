#pragma once
// An asynchronous asset load from an open bundle: the bytes are inflated and checked on a worker
// thread, the asset object is made on the main thread when the request is polled and finds the work
// finished. If the bundle is unloaded meanwhile the request ends with no asset.
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "engine/bundle/AssetBundle.h"

namespace engine {

class AssetBundleRequest {
public:
    // Done at once with no asset (missing asset or unloaded bundle) or with an already loaded object.
    AssetBundleRequest(AssetBundle& bundle, const std::string& name,
                       std::optional<AssetType> type = std::nullopt); // typed: the entry of that type
    ~AssetBundleRequest();                                            // waits for the worker
    AssetBundleRequest(const AssetBundleRequest&) = delete;
    AssetBundleRequest& operator=(const AssetBundleRequest&) = delete;

    bool isDone();
    float progress() { return isDone() ? 1.0f : 0.0f; }
    void Wait();
    // The asset once done (owned by the bundle); null before, or when the load failed.
    Object* asset();

private:
    struct Result {
        bool ok = false;
        std::string bytes;
        std::string error;
    };
    void Finish();

    Handle<AssetBundle> mBundle;
    std::shared_ptr<const BundleData> mData; // keeps the bytes alive for the worker
    size_t mIndex = 0;
    std::future<Result> mWork;
    bool bDone = false;
    Handle<Object> mAsset;
};

} // namespace engine
