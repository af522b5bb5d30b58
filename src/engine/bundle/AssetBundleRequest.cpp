/*
 * Loads one asset in two steps: a worker extracts the bytes, then Finish has the bundle make the
 * object on the polling thread. Requests settled in the constructor start no worker, so mWork is
 * touched only after checking bDone or valid().
 */
#include "engine/bundle/AssetBundleRequest.h"

#include "engine/core/Log.h"

namespace engine {

AssetBundleRequest::AssetBundleRequest(AssetBundle& bundle, const std::string& name, std::optional<AssetType> type)
    : mBundle(&bundle) {
    // Sharing the data lets the worker finish extracting even if the bundle is unloaded meanwhile.
    mData = bundle.mData;
    auto index = mData ? mData->Find(name, type) : std::nullopt;
    if (!index) {
        if (!mData) Log::Error("bundle " + bundle.Path() + " was unloaded; cannot load '" + name + "'");
        bDone = true;
        return;
    }
    mIndex = *index;
    // An object that already exists is used as it is, so no bytes are extracted twice.
    if (Object* loaded = bundle.tLoaded[mIndex].get()) {
        mAsset = Handle<Object>(loaded);
        bDone = true;
        return;
    }
    mWork = std::async(std::launch::async, [data = mData, index = mIndex] {
        Result result;
        result.ok = data->Extract(index, result.bytes, &result.error);
        return result;
    });
}

AssetBundleRequest::~AssetBundleRequest() {
    if (mWork.valid()) mWork.wait();
}

void AssetBundleRequest::Finish() {
    Result result = mWork.get();
    bDone = true;
    AssetBundle* bundle = mBundle.Get();
    if (!bundle || bundle->mData != mData) return; // unloaded meanwhile
    // Checked before result.ok, so a failed extraction does not matter when the object already
    // exists.
    if (Object* loaded = bundle->tLoaded[mIndex].get()) {
        mAsset = Handle<Object>(loaded); // a synchronous load won the race
        return;
    }
    if (!result.ok) {
        Log::Error(result.error);
        return;
    }
    if (Object* made = bundle->MakeAsset(mIndex, std::move(result.bytes))) mAsset = Handle<Object>(made);
}

bool AssetBundleRequest::isDone() {
    if (!bDone && mWork.wait_for(std::chrono::seconds(0)) == std::future_status::ready) Finish();
    return bDone;
}

void AssetBundleRequest::Wait() {
    if (!bDone) Finish();
}

Object* AssetBundleRequest::asset() { return isDone() ? mAsset.Get() : nullptr; }

} // namespace engine
