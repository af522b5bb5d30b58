#include "assets/TemplateInstance.h"

#include "engine/core/GameObject.h"
#if __has_include("engine/core/ObjectTemplate.h")
#include "engine/core/ObjectTemplate.h"
#define VASKOR_HAS_OBJECT_TEMPLATE 1
#endif

namespace UAsset {

engine::GameObject* InstantiateAsset(const engine::Object* asset, engine::Transform* parent) {
    if (!asset) return nullptr;
    if (auto* go = dynamic_cast<const engine::GameObject*>(asset)) return engine::Instantiate(go, parent);
#ifdef VASKOR_HAS_OBJECT_TEMPLATE
    if (auto* objectTemplate = dynamic_cast<const engine::ObjectTemplate*>(asset))
        return objectTemplate->Instantiate(parent);
#endif
    return nullptr;
}

} // namespace UAsset
