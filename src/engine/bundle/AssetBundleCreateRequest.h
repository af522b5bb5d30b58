#pragma once
// An asynchronous bundle open: a worker thread reads and validates the file, the AssetBundle object
// is made on the main thread when the request is polled and finds the work finished.
#include <future>
#include <memory>
#include <string>

#include "engine/bundle/AssetBundle.h"

namespace engine {

class AssetBundleCreateRequest {
public:
    explicit AssetBundleCreateRequest(const std::string& path);
    ~AssetBundleCreateRequest(); // waits for the worker
    AssetBundleCreateRequest(const AssetBundleCreateRequest&) = delete;
    AssetBundleCreateRequest& operator=(const AssetBundleCreateRequest&) = delete;

    // Main thread. True once the open has finished, successfully or not; a failure is logged once.
    bool isDone();
    float progress() { return isDone() ? 1.0f : 0.0f; }
    // Blocks until the open has finished (tools and tests; frame code polls isDone).
    void Wait();

    // The opened bundle, owned by the request until taken; null before done or on failure.
    AssetBundle* assetBundle();
    std::unique_ptr<AssetBundle> TakeAssetBundle();
    const std::string& error() const { return mError; }
    const std::string& path() const { return mPath; }

private:
    struct Result {
        std::shared_ptr<const BundleData> data;
        std::string error;
    };
    void Finish();

    std::string mPath;
    std::future<Result> mWork;
    bool bDone = false;
    std::unique_ptr<AssetBundle> mBundle;
    std::string mError;
};

} // namespace engine
