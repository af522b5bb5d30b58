/*
 * Ties each render asset type to a factory lambda that AssetBundle can call with an entry's name
 * and bytes. The lambdas turn the entry name into an object name, hand the bytes to the class's
 * own reader and return the result as an Object; a null result stays null, with the reader's
 * message in *error.
 */
#include "engine/render/RenderAssets.h"

#include "engine/bundle/AssetBundle.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"

namespace engine {

void RegisterRenderAssets() {
    RegisterRenderComponents();
    AssetBundle::RegisterAssetFactory(
        AssetType::Texture, [](const std::string& name, std::string&& bytes, std::string* error) {
            // The view borrows the string's memory, so it must not outlive this call.
            std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            return std::unique_ptr<Object>(Texture2D::FromImage(view, AssetBundle::AssetObjectName(name), error));
        });
    AssetBundle::RegisterAssetFactory(
        AssetType::Sprite, [](const std::string& name, std::string&& bytes, std::string* error) {
            return std::unique_ptr<Object>(Sprite::FromJson(bytes, AssetBundle::AssetObjectName(name), error));
        });
    AssetBundle::RegisterAssetFactory(
        AssetType::Material, [](const std::string& name, std::string&& bytes, std::string* error) {
            return std::unique_ptr<Object>(Material::FromJson(bytes, AssetBundle::AssetObjectName(name), error));
        });
    AssetBundle::RegisterAssetFactory(AssetType::Font, [](const std::string& name, std::string&& bytes,
                                                          std::string* error) {
        // The bytes are moved because a Font keeps the whole file.
        return std::unique_ptr<Object>(Font::FromBytes(std::move(bytes), AssetBundle::AssetObjectName(name), error));
    });
}

} // namespace engine
