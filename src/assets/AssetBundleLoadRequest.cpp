/*
 * Opens bundle files and hands out their assets, either at once or through an engine request that
 * is polled. A failed open is recorded in error instead of being thrown, and asset loads go
 * through the virtual assetBundle(), so the same code serves both kinds of request. Load and
 * Unload only move refCount; the bundle closes in the dispose step or, at the latest, in the
 * destructor. The asynchronous kind moves the opened bundle from _request to mOpened once the open
 * has finished.
 */
#include "assets/AssetBundleLoadRequest.h"

#include <filesystem>

#include "assets/AssetBundles.h"
#include "engine/core/Log.h"

namespace UAsset {
namespace {
std::string FileNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Entries are named by their full asset path; bundles that name them by file name are still found.
std::string EntryName(const engine::AssetBundle& bundle, const std::string& name) {
    // A bundle without "Assets/UI/a.png" is asked for "a.png" instead; whether that entry exists
    // is left to the load.
    return bundle.Contains(name) ? name : FileNameOf(name);
}
} // namespace

AssetBundleLoadRequest::~AssetBundleLoadRequest() {
    if (_assetBundle) _assetBundle->Unload(true);
}

engine::AssetBundle* AssetBundleLoadRequest::assetBundle() {
    if (error) {
        LogError(*error);
        return nullptr;
    }
    return _assetBundle.get();
}

void AssetBundleLoadRequest::OnInit() {
    std::string path = AssetBundles::GetBundlePath(assetBundleName);
    std::string problem;
    _assetBundle = engine::AssetBundle::LoadFromFile(path, &problem);
    if (!_assetBundle) {
        // The fixed line says which bundle; this one says why.
        engine::Log::Error(problem);
        error = assetBundleName + " LoadFromFile failed.";
    }
}

void AssetBundleLoadRequest::OnDispose() {
    // The count guard keeps a bundle open for its remaining holders even when dispose is called.
    if (refCount <= 0 && _assetBundle) {
        _assetBundle->Unload(true);
        _assetBundle.reset();
    }
}

void AssetBundleLoadRequest::Load() {
    if (refCount < 0) LogError("refCount < 0 " + assetBundleName);
    ++refCount;
}

void AssetBundleLoadRequest::Unload() {
    if (refCount <= 0) {
        LogError("refCount < 0 " + assetBundleName);
        return;
    }
    --refCount;
}

engine::Object* AssetBundleLoadRequest::LoadAsset(const std::string& name, std::string_view typeName) {
    engine::AssetBundle* bundle = assetBundle();
    if (!bundle) return nullptr;
    std::string entry = EntryName(*bundle, name);
    std::string type = CanonicalTypeName(typeName);
    // Without a type name the entry is loaded by name alone and its type is not checked.
    if (type.empty()) return bundle->LoadAsset(entry);
    auto entryType = EntryTypeOf(type);
    if (!entryType) return nullptr;
    engine::Object* asset = bundle->LoadAsset(entry, *entryType);
    // The entry type only selects the entry; the object must also match the type name.
    return IsOfType(asset, type) ? asset : nullptr;
}

std::unique_ptr<AssetLoadOperation> AssetBundleLoadRequest::LoadAssetAsync(const std::string& name,
                                                                           std::string_view typeName) {
    engine::AssetBundle* bundle = assetBundle();
    if (!bundle) return nullptr;
    std::string entry = EntryName(*bundle, name);
    std::string type = CanonicalTypeName(typeName);
    auto entryType = EntryTypeOf(type);
    if (!type.empty() && !entryType) return nullptr;
    // Typed, so a name shared by an image's texture and its sprite reaches the entry asked for.
    return std::make_unique<AssetLoadOperation>(entryType ? bundle->LoadAssetAsync(entry, *entryType)
                                                          : bundle->LoadAssetAsync(entry));
}

void AssetBundleLoadRequest::Log(std::string_view msg) { engine::Log::Info("[AssetBundle] " + std::string(msg)); }

void AssetBundleLoadRequest::LogError(std::string_view msg) { engine::Log::Error("[AssetBundle] " + std::string(msg)); }

AsyncAssetBundleLoadRequest::~AsyncAssetBundleLoadRequest() {
    if (mOpened) mOpened->Unload(true);
    // The bundle may still sit in the request if no poll has moved it to mOpened.
    if (_request)
        if (auto bundle = _request->TakeAssetBundle()) bundle->Unload(true);
}

bool AsyncAssetBundleLoadRequest::isDone() const {
    // An error counts as done, so that waits on a failed open end.
    if (error) return true;
    if (!_request) return true; // disposed
    if (!_request->isDone()) return false;
    // This const poll takes ownership of the bundle, which is why both members are mutable.
    if (!mOpened) mOpened = _request->TakeAssetBundle();
    return true;
}

engine::AssetBundle* AsyncAssetBundleLoadRequest::assetBundle() {
    if (error) return nullptr;
    // Called for its side effect of moving a finished bundle into mOpened; the result is null
    // while the open is running.
    isDone();
    return mOpened.get();
}

void AsyncAssetBundleLoadRequest::OnInit() {
    std::string path = AssetBundles::GetBundlePath(assetBundleName);
    std::error_code ec;
    // With the error_code overload a failing look-up does not throw and is treated like a missing
    // file.
    if (!std::filesystem::is_regular_file(path, ec)) {
        engine::Log::Error("cannot open bundle " + path + ": no such file");
        error = assetBundleName + " LoadFromFileAsync falied.";
        return;
    }
    _request = engine::AssetBundle::LoadFromFileAsync(path);
}

void AsyncAssetBundleLoadRequest::OnDispose() {
    // Takes over a finished bundle that nobody polled for, so the next line can close it with its
    // objects.
    if (!mOpened && _request && _request->isDone()) mOpened = _request->TakeAssetBundle();
    if (mOpened) mOpened->Unload(true);
    mOpened.reset();
    _request.reset();
}

} // namespace UAsset
