/*
 * Splits a bundle open in two: the worker reads the file into a Result, and Finish later builds
 * the AssetBundle on the polling thread. A future yields its result only once, so bDone keeps
 * isDone and Wait from calling Finish again.
 */
#include "engine/bundle/AssetBundleCreateRequest.h"

#include "engine/core/Log.h"

namespace engine {

AssetBundleCreateRequest::AssetBundleCreateRequest(const std::string& path) : mPath(path) {
    // path is captured by copy, so the worker does not depend on the request's members.
    mWork = std::async(std::launch::async, [path] {
        Result result;
        result.data = BundleData::ReadFile(path, &result.error);
        return result;
    });
}

AssetBundleCreateRequest::~AssetBundleCreateRequest() {
    if (mWork.valid()) mWork.wait();
}

void AssetBundleCreateRequest::Finish() {
    Result result = mWork.get();
    bDone = true;
    if (result.data) {
        mBundle = std::make_unique<AssetBundle>(std::move(result.data));
    } else {
        mError = std::move(result.error);
        Log::Error(mError);
    }
}

bool AssetBundleCreateRequest::isDone() {
    if (!bDone && mWork.wait_for(std::chrono::seconds(0)) == std::future_status::ready) Finish();
    return bDone;
}

void AssetBundleCreateRequest::Wait() {
    if (!bDone) Finish();
}

AssetBundle* AssetBundleCreateRequest::assetBundle() { return isDone() ? mBundle.get() : nullptr; }

std::unique_ptr<AssetBundle> AssetBundleCreateRequest::TakeAssetBundle() {
    // Once taken, assetBundle() gives null although isDone() stays true.
    return isDone() ? std::move(mBundle) : nullptr;
}

} // namespace engine
