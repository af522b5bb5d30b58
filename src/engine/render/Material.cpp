/*
 * Builds materials from JSON or from code and keeps their properties in a vector sorted by id.
 * Writes go through Slot, which finds or inserts the entry, clears it and raises the revision; the
 * typed getters go through Find and check the stored kind. The shader is held by name only and
 * resolved when its passes are needed, so it may be registered after the material is made. SetPass
 * hands the material to the GL state, and GL::End draws with it.
 */
#include "engine/render/Material.h"

#include <algorithm>

#include "engine/core/AssetLinks.h"
#include "engine/render/AssetJson.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderState.h"

namespace engine {
namespace aj = asset_json;

Material::Material(std::string shader, std::string name) : Object(std::move(name)), mShader(std::move(shader)) {}

std::unique_ptr<Material> Material::FromJson(std::string_view text, std::string name, std::string* error) {
    // Shared failure exit: error may be null, and a half-built material is destroyed when the
    // caller returns this null pointer.
    auto fail = [error](std::string problem) -> std::unique_ptr<Material> {
        if (error) *error = std::move(problem);
        return nullptr;
    };
    nlohmann::json json;
    // The asset_json readers return a description of the problem, empty on success, which is why
    // each call is tested with !problem.empty().
    if (std::string problem = aj::ParseObject(text, json); !problem.empty()) return fail(problem);

    if (!json.contains("shader") || !json["shader"].is_string()) return fail("\"shader\" must be a shader name");
    auto material = std::make_unique<Material>(json["shader"].get<std::string>(), std::move(name));

    if (json.contains("properties")) {
        const nlohmann::json& properties = json["properties"];
        if (!properties.is_object()) return fail("\"properties\" must be an object");
        for (const auto& [key, value] : properties.items()) {
            const std::string where = "properties." + key;
            if (value.is_null()) {
                // Null still creates the entry, so HasProperty is true for the name while
                // GetTexture gives null.
                material->SetTexture(key, nullptr);
            } else if (value.is_number()) {
                float f = 0;
                if (std::string problem = aj::ReadFloat(value, where, f); !problem.empty()) return fail(problem);
                material->SetFloat(key, f);
            } else if (value.is_array()) {
                float v[4] = {0, 0, 0, 0};
                size_t count = 0;
                if (std::string problem = aj::ReadFloats(value, where, 2, 4, v, &count); !problem.empty())
                    return fail(problem);
                // Written through Slot rather than SetVector to record how many numbers were
                // given. [1, 0.5, 0] is stored as (1, 0.5, 0, 0) with vectorSize 3, which GetColor
                // reads as alpha 1; [1, 0.5, 0, 0] has size 4 and stays transparent.
                ShaderValue& slot = material->Slot(Shader::PropertyToID(key));
                slot.kind = ShaderValue::Kind::Vector;
                slot.vector = {v[0], v[1], v[2], v[3]};
                slot.vectorSize = static_cast<uint8_t>(count);
            } else if (aj::IsAssetReference(value)) {
                std::string path;
                if (std::string problem = aj::ReadAssetPath(value, where, path); !problem.empty()) return fail(problem);
                // The cast gives null both when nothing was found and when the asset is no
                // Texture2D, so the two cases share one message.
                auto* texture = dynamic_cast<Texture2D*>(ResolveAsset(path, "Texture2D"));
                if (!texture)
                    return fail("\"" + where + "\": texture '" + path + "' is in no open bundle, or does not load");
                material->SetTexture(key, texture);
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
            // Repeated names collapse here: ["A", "B", "A"] enables A, then B.
            material->EnableKeyword(keyword.get<std::string>());
        }
    }
    return material;
}

Material::Material(Shader* shader, std::string name)
    : Object(std::move(name)), mShader(shader ? shader->GetName() : std::string()) {}

int Material::passCount() const { return ShaderToDraw(*this).passCount(); }

// Range-checked against the shader in use now. On failure the GL state keeps whatever pass was
// selected before.
bool Material::SetPass(int pass) const {
    if (pass < 0 || pass >= passCount()) return false;
    GL::SetPass(this, pass);
    return true;
}

// lower_bound stops at the first id not below the one sought, so the id must still be compared:
// among 3, 7 and 9, a search for 5 stops at 7 and yields null. The pointer goes into the vector,
// so adding a property may invalidate it.
const ShaderValue* Material::Find(int id) const {
    auto it = std::lower_bound(tProperties.begin(), tProperties.end(), id,
                               [](const auto& entry, int key) { return entry.first < key; });
    return it != tProperties.end() && it->first == id ? &it->second : nullptr;
}

// Entry for a write, cleared and ready to fill. Inserting at the lower_bound position keeps the
// ids sorted and unique, which Find depends on. Use the reference before the next call, as an
// insertion may move the entries.
ShaderValue& Material::Slot(int id) {
    auto it = std::lower_bound(tProperties.begin(), tProperties.end(), id,
                               [](const auto& entry, int key) { return entry.first < key; });
    if (it == tProperties.end() || it->first != id) it = tProperties.insert(it, {id, ShaderValue{}});
    it->second = ShaderValue{}; // setting replaces whatever kind the property held
    // Raised on every write, even of an equal value, so lookups kept by shader contexts are seen
    // to be out of date after an insertion has moved entries.
    ++mRevision;
    return it->second;
}

float Material::GetFloat(int id) const {
    const ShaderValue* value = Find(id);
    // A float lives in vector.x. The kind test keeps a vector property from being read as its
    // first component.
    return value && value->kind == ShaderValue::Kind::Float ? value->vector.x : 0;
}

Vector4 Material::GetVector(int id) const {
    const ShaderValue* value = Find(id);
    return value && value->kind == ShaderValue::Kind::Vector ? value->vector : Vector4{};
}

Color Material::GetColor(int id) const {
    const ShaderValue* value = Find(id);
    if (!value || value->kind != ShaderValue::Kind::Vector) return Color::clear;
    const Vector4& v = value->vector;
    // The fourth component is 0 when fewer than four numbers were given, so it cannot serve as
    // alpha then; the colour counts as opaque instead.
    return {v.x, v.y, v.z, value->vectorSize < 4 ? 1.0f : v.w};
}

Texture* Material::GetTexture(int id) const {
    const ShaderValue* value = Find(id);
    // The static_cast relies on SetTexture being the way a texture gets into a slot, and it
    // accepts nothing but a Texture.
    return value && value->kind == ShaderValue::Kind::Texture ? static_cast<Texture*>(value->texture.Get()) : nullptr;
}

Matrix4x4 Material::GetMatrix(int id) const {
    const ShaderValue* value = Find(id);
    return value && value->kind == ShaderValue::Kind::Matrix ? value->matrix : Matrix4x4::identity;
}

void Material::SetFloat(int id, float value) { Slot(id).SetFloat(value); }

void Material::SetVector(int id, Vector4 value) { Slot(id).SetVector(value); }

// Stored as a plain vector in r, g, b, a order, so GetVector reads it as well.
void Material::SetColor(int id, Color c) { SetVector(id, {c.r, c.g, c.b, c.a}); }

void Material::SetTexture(int id, Texture* texture) { Slot(id).SetTexture(ObjectRef(texture)); }

void Material::SetMatrix(int id, const Matrix4x4& value) { Slot(id).SetMatrix(value); }

std::vector<std::string> Material::GetTexturePropertyNames() const {
    std::vector<std::string> names;
    for (const auto& [id, value] : tProperties)
        if (value.kind == ShaderValue::Kind::Texture) names.push_back(Shader::PropertyName(id));
    // The map is ordered by id, which says nothing about the names' order. Texture properties
    // holding null are listed too.
    std::sort(names.begin(), names.end());
    return names;
}

// Checks first so that a keyword is held once and keeps its place. Keywords do not touch
// mRevision, which counts property changes only.
void Material::EnableKeyword(const std::string& keyword) {
    if (!IsKeywordEnabled(keyword)) tKeywords.push_back(keyword);
}

// Does nothing for a keyword that is not enabled. Enabling it again later puts it at the end.
void Material::DisableKeyword(const std::string& keyword) { std::erase(tKeywords, keyword); }

bool Material::IsKeywordEnabled(const std::string& keyword) const {
    return std::find(tKeywords.begin(), tKeywords.end(), keyword) != tKeywords.end();
}

// Skips empty texture properties. A texture set under two names is visited twice.
void Material::VisitAssetReferences(const std::function<void(const Object*)>& visit) const {
    for (const auto& [id, value] : tProperties)
        if (value.kind == ShaderValue::Kind::Texture)
            if (const Object* t = value.texture.Get()) visit(t);
}

} // namespace engine
