#pragma once
// Self-test of the asset manager for a test scene: initialises it, then loads one template twice
// synchronously and twice asynchronously, placing a copy each time (destroyed a second later) and
// releasing the load.
#include "engine/core/Component.h"

namespace UAsset {

class AssetManagerTest : public engine::Component {
public:
    static constexpr const char* kTemplatePath = "Assets/Vaskor/Art/Prefab/Common/ComFullTabPanel.prefab";
    const char* TypeName() const override { return "UAsset.AssetManagerTest"; }

protected:
    void Start() override;
};

} // namespace UAsset
