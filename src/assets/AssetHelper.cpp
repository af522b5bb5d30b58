/*
 * Holds asset requests on behalf of one scene object, keyed by asset path. GetAsset loads a path
 * once and ties the request to the object with Require, RemoveAsset undoes that with Dequire, and
 * SetImage uses GetAsset to put a sprite on an image control.
 */
#include "assets/AssetHelper.h"

#include "assets/AssetManager.h"
#include "assets/ImageSprite.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace UAsset {

AssetHelper* AssetHelper::Get(engine::GameObject* go) {
    if (!go || go->IsBeingDestroyed()) return nullptr;
    if (AssetHelper* helper = go->GetComponent<AssetHelper>()) return helper;
    return go->AddComponent<AssetHelper>();
}

std::shared_ptr<AssetRequest> AssetHelper::GetAsset(const std::string& path, std::string_view type) {
    // Only the path is the key, so asking again with another type returns the request made for the
    // first type.
    if (auto it = assets.find(path); it != assets.end()) return it->second;
    std::shared_ptr<AssetRequest> request = AssetManager::LoadAsset(path, type);
    if (!request) return nullptr;
    assets[path] = request;
    // The object's hold replaces the load's count.
    request->Require(gameObject());
    request->Unload();
    return request;
}

void AssetHelper::RemoveAsset(const std::shared_ptr<AssetRequest>& request) {
    if (!request || request->refCount <= 0) return;
    auto it = assets.find(request->assetPath);
    // The path may by now belong to a different request, which must keep its hold.
    if (it == assets.end() || it->second != request) return;
    assets.erase(it);
    request->Dequire(gameObject());
}

void AssetHelper::SetImage(engine::Component* image, const std::string& path) {
    if (!image || path.empty()) return;
    std::shared_ptr<AssetRequest> request = GetAsset(path, "Sprite");
    engine::Object* sprite = request ? request->asset() : nullptr;
    // A missing asset or one of another type becomes null, and the control is still set, to no
    // sprite.
    if (!IsOfType(sprite, "Sprite")) sprite = nullptr;
    if (!SetImageSprite(image, sprite))
        engine::Log::Error("AssetHelper.SetImage: " + image->ToString() + " is not an image control");
}

void AssetHelper::SetImageWithAssetPath(engine::Component* image, const std::string& path) {
    if (!image) return;
    if (AssetHelper* helper = Get(image->gameObject())) helper->SetImage(image, path);
}

void AssetHelper::AddAsset(const std::shared_ptr<AssetRequest>& request) {
    if (request) assets[request->assetPath] = request;
}

} // namespace UAsset
