// Reads arbitrary bytes as a sprite entry (first byte even) or a material entry (odd), with every asset
// reference resolving to one small texture so the rect and border checks are reached too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/AssetLinks.h"
#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::Texture2D* texture = [] {
        engine::Log::SetSink(nullptr);
        auto* t = new engine::Texture2D(16, 8);
        engine::SetAssetResolver([t](const std::string& path, std::string_view) -> engine::Object* {
            return path.size() % 2 ? t : nullptr; // some paths are found, some are not
        });
        return t;
    }();
    (void)texture;
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    if (data[0] % 2 == 0) {
        if (auto sprite = engine::Sprite::FromJson(text, "fuzz", &error))
            sprite->VisitAssetReferences([](const engine::Object*) {});
    } else if (auto material = engine::Material::FromJson(text, "fuzz", &error)) {
        for (const auto& name : material->GetTexturePropertyNames()) (void)material->GetTexture(name);
        material->VisitAssetReferences([](const engine::Object*) {});
    }
    return 0;
}
