#pragma once
// Releases one asset path (AssetManager::UnloadAsset) when its object is destroyed; assetPath is set
// in the scene or template.
#include <memory>
#include <string>

#include "engine/core/Component.h"

namespace UAsset {

class AssetUnloadOnDestroy : public engine::Component {
public:
    const char* TypeName() const override { return "UAsset.AssetUnloadOnDestroy"; }
    bool ReceivesFrameEvents() const override { return false; }

    std::string assetPath;

    // Does nothing; naming it from start-up keeps this class's by-name declaration in the program.
    static void KeepDeclared();

    std::unique_ptr<engine::Component> Clone(engine::CloneContext&) const override {
        auto copy = std::make_unique<AssetUnloadOnDestroy>();
        copy->assetPath = assetPath;
        return copy;
    }

protected:
    void OnDestroy() override;
};

} // namespace UAsset
