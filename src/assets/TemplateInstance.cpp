/*
 * Chooses how to copy an asset by its runtime class.
 */
#include "assets/TemplateInstance.h"

#include "engine/core/GameObject.h"
#include "engine/core/ObjectTemplate.h"

namespace UAsset {

engine::GameObject* InstantiateAsset(const engine::Object* asset, engine::Transform* parent) {
    if (!asset) return nullptr;
    // The casts test the object's real class, so a null result means either no asset or one that
    // cannot be placed.
    if (auto* go = dynamic_cast<const engine::GameObject*>(asset)) return engine::Instantiate(go, parent);
    if (auto* objectTemplate = dynamic_cast<const engine::ObjectTemplate*>(asset))
        return objectTemplate->Instantiate(parent);
    return nullptr;
}

} // namespace UAsset
