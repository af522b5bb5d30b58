#pragma once
// Ties asset requests to a scene object: GetAsset loads once per path and turns the load's count into
// a hold by the object, so destroying the object releases the assets at the next sweep. Also sets
// sprites on image controls by asset path. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "assets/AssetRequest.h"
#include "assets/AssetTypes.h"
#include "engine/core/Component.h"

namespace UAsset {

class AssetHelper : public engine::Component {
public:
    const char* TypeName() const override { return "UAsset.AssetHelper"; }
    bool AllowMultiple() const override { return false; }
    bool ReceivesFrameEvents() const override { return false; }

    // The requests held for this object, by asset path.
    std::unordered_map<std::string, std::shared_ptr<AssetRequest>> assets;

    // The object's AssetHelper, added when missing; null for a null or destroyed object.
    static AssetHelper* Get(engine::GameObject* go);

    // The held request of path, or a new load held by this object (one reference however often asked).
    std::shared_ptr<AssetRequest> GetAsset(const std::string& path, std::string_view type);
    template <class T>
    std::shared_ptr<AssetRequest> GetAsset(const std::string& path) {
        return GetAsset(path, AssetTypeName<T>::value);
    }
    // Lets go of a held request (count above 0 and held here).
    void RemoveAsset(const std::shared_ptr<AssetRequest>& request);
    // Puts the sprite of path on the image control (none when the asset is not a sprite).
    void SetImage(engine::Component* image, const std::string& path);
    static void SetImageWithAssetPath(engine::Component* image, const std::string& path);
    // Keeps request under its path without taking a reference.
    void AddAsset(const std::shared_ptr<AssetRequest>& request);
    // A copy holds nothing: the holds belong to the original object.
    std::unique_ptr<engine::Component> Clone(engine::CloneContext&) const override {
        return std::make_unique<AssetHelper>();
    }

    // Forgets the held requests without releasing them.
    void Clear() { assets.clear(); }

protected:
    void OnDestroy() override { Clear(); }
};

} // namespace UAsset
