/*
 * Builds a material from its JSON entry and keeps its properties in one map from name to a
 * variant, so a set replaces the kind along with the value. The typed getters look the name up,
 * ask the variant for the kind they want and fall back to a zero value when it holds another.
 * FromJson checks and stores one entry at a time, resolving textures as it meets them. Textures
 * sit in weak handles, which VisitAssetReferences reports so that they count as in use. Keywords
 * are a plain list without duplicates.
 */
#include "engine/render/Material.h"

#include <algorithm>

#include "engine/core/AssetLinks.h"
#include "engine/render/AssetJson.h"

namespace engine {
namespace aj = asset_json;

Material::Material(std::string shader, std::string name) : Object(std::move(name)), mShader(std::move(shader)) {}

// The first problem ends the parse: fail fills *error if the caller gave one, and the half-built
// material is destroyed on return, so a caller gets a complete material or null.
std::unique_ptr<Material> Material::FromJson(std::string_view text, std::string name, std::string* error) {
    auto fail = [error](std::string problem) -> std::unique_ptr<Material> {
        if (error) *error = std::move(problem);
        return nullptr;
    };
    nlohmann::json json;
    if (std::string problem = aj::ParseObject(text, json); !problem.empty()) return fail(problem);

    if (!json.contains("shader") || !json["shader"].is_string()) return fail("\"shader\" must be a shader name");
    auto material = std::make_unique<Material>(json["shader"].get<std::string>(), std::move(name));

    // Both "properties" and "keywords" may be left out, but once present they must have the right
    // JSON type.
    if (json.contains("properties")) {
        const nlohmann::json& properties = json["properties"];
        if (!properties.is_object()) return fail("\"properties\" must be an object");
        for (const auto& [key, value] : properties.items()) {
            const std::string where = "properties." + key;
            if (value.is_null()) {
                // An empty handle still marks the name as a texture property: HasProperty is true
                // and GetTexturePropertyNames lists it, while GetTexture gives null.
                material->tProperties[key] = Handle<Texture2D>();
            } else if (value.is_number()) {
                float f = 0;
                if (std::string problem = aj::ReadFloat(value, where, f); !problem.empty()) return fail(problem);
                material->tProperties[key] = f;
            } else if (value.is_array()) {
                // Zeroed first because a short array fills only its leading places: [3, 5] is kept
                // as (3, 5, 0, 0) with size 2. The size has to travel with the value, since
                // GetColor treats a missing fourth number differently from a given 0.
                float v[4] = {0, 0, 0, 0};
                size_t count = 0;
                if (std::string problem = aj::ReadFloats(value, where, 2, 4, v, &count); !problem.empty())
                    return fail(problem);
                material->tProperties[key] = VectorValue{{v[0], v[1], v[2], v[3]}, static_cast<int>(count)};
            } else if (aj::IsAssetReference(value)) {
                std::string path;
                if (std::string problem = aj::ReadAssetPath(value, where, path); !problem.empty()) return fail(problem);
                // The cast gives null both when nothing was found and when the asset is not a
                // texture, so one test covers the two cases.
                auto* texture = dynamic_cast<Texture2D*>(ResolveAsset(path, "Texture2D"));
                if (!texture)
                    return fail("\"" + where + "\": texture '" + path + "' is in no open bundle, or does not load");
                material->tProperties[key] = Handle<Texture2D>(texture);
            } else {
                return fail("\"" + where +
                            "\" must be a number, an array of 2 to 4 numbers, an asset reference or null");
            }
        }
    }

    if (json.contains("keywords")) {
        const nlohmann::json& keywords = json["keywords"];
        if (!keywords.is_array()) return fail("\"keywords\" must be an array of names");
        for (const auto& keyword : keywords) {
            if (!keyword.is_string() || keyword.get_ref<const std::string&>().empty())
                return fail("\"keywords\" must hold non-empty names");
            // EnableKeyword drops repeats, so ["A", "B", "A"] ends up as A, B.
            material->EnableKeyword(keyword.get<std::string>());
        }
    }
    return material;
}

// Kinds are never converted: a name that holds a vector or a texture reads as 0 here, just like a
// missing one.
float Material::GetFloat(const std::string& name) const {
    auto it = tProperties.find(name);
    if (it == tProperties.end()) return 0;
    const float* value = std::get_if<float>(&it->second);
    return value ? *value : 0;
}

Vector4 Material::GetVector(const std::string& name) const {
    auto it = tProperties.find(name);
    if (it == tProperties.end()) return {};
    const VectorValue* value = std::get_if<VectorValue>(&it->second);
    return value ? value->value : Vector4{};
}

Color Material::GetColor(const std::string& name) const {
    auto it = tProperties.find(name);
    if (it == tProperties.end()) return Color::clear;
    const VectorValue* value = std::get_if<VectorValue>(&it->second);
    if (!value) return Color::clear;
    const Vector4& v = value->value;
    // With fewer than 4 numbers given, w is only filler, so alpha becomes 1: [1, 0, 0] reads as
    // opaque red, where the stored w of 0 would make it invisible.
    return {v.x, v.y, v.z, value->size < 4 ? 1.0f : v.w};
}

Texture2D* Material::GetTexture(const std::string& name) const {
    auto it = tProperties.find(name);
    if (it == tProperties.end()) return nullptr;
    const Handle<Texture2D>* value = std::get_if<Handle<Texture2D>>(&it->second);
    return value ? value->Get() : nullptr;
}

void Material::SetFloat(const std::string& name, float value) { tProperties[name] = value; }
// Size 4 marks w as given, so GetColor returns it as alpha: a vector set with w 0 reads back as a
// fully transparent colour.
void Material::SetVector(const std::string& name, Vector4 value) { tProperties[name] = VectorValue{value, 4}; }
void Material::SetColor(const std::string& name, Color c) { tProperties[name] = VectorValue{{c.r, c.g, c.b, c.a}, 4}; }
void Material::SetTexture(const std::string& name, Texture2D* texture) {
    tProperties[name] = Handle<Texture2D>(texture);
}

std::vector<std::string> Material::GetTexturePropertyNames() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : tProperties)
        if (std::holds_alternative<Handle<Texture2D>>(value)) names.push_back(name);
    return names;
}

// Enabling a keyword that is already on keeps its place in the list; one that was disabled and
// enabled again goes to the end.
void Material::EnableKeyword(const std::string& keyword) {
    if (!IsKeywordEnabled(keyword)) tKeywords.push_back(keyword);
}

void Material::DisableKeyword(const std::string& keyword) { std::erase(tKeywords, keyword); }

bool Material::IsKeywordEnabled(const std::string& keyword) const {
    return std::find(tKeywords.begin(), tKeywords.end(), keyword) != tKeywords.end();
}

// Handles that are empty or whose texture is gone are skipped, so visit never gets null. A texture
// held under two names is visited twice.
void Material::VisitAssetReferences(const std::function<void(const Object*)>& visit) const {
    for (const auto& [name, value] : tProperties)
        if (const auto* texture = std::get_if<Handle<Texture2D>>(&value))
            if (Texture2D* t = texture->Get()) visit(t);
}

} // namespace engine
