#pragma once
// A material: the shader that draws with it (found by name), named properties (floats, vectors,
// colours, textures, matrices; reached by name or by Shader::PropertyToID id) and the shader keywords
// switched on. Textures are held weakly and reported as the assets
// the material refers to, so they stay loaded while it is in use.
//
// Material entries of bundles are JSON:
//   {"shader": "Name", "properties": {"_Color": [r, g, b, a], "_Width": 2.5,
//    "_MainTex": {"$asset": "Assets/..."}, "_Offset": [x, y, z, w]}, "keywords": ["KEY_A"]}
// A property is a number (float), an array of 2 to 4 numbers (vector or colour: shaders read both
// the same way), an asset reference (a texture, found with ResolveAsset(path, "Texture2D")) or null
// (a texture property with no texture). Texture properties set from code may hold any texture
// (Texture2D or RenderTexture).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace engine {

class Material : public Object {
public:
    explicit Material(std::string shader, std::string name = {});
    // With the shader's name; a null shader draws as an unknown one (magenta).
    explicit Material(Shader* shader, std::string name = {});
    // Null with *error naming the property or key at fault, or the texture path no open bundle holds.
    static std::unique_ptr<Material> FromJson(std::string_view json, std::string name, std::string* error);

    const char* TypeName() const override { return "Material"; }

    const std::string& shader() const { return mShader; }
    void SetShader(std::string shader) { mShader = std::move(shader); }
    // The shader of that name, or null when none is registered under it.
    Shader* shaderObject() const { return Shader::Find(mShader); }
    // Passes of the shader (of the magenta error shader, 1, when its name is unknown).
    int passCount() const;
    // Selects the pass the next GL drawing uses. False (nothing selected) when out of range.
    bool SetPass(int pass) const;

    bool HasProperty(const std::string& name) const { return Find(Shader::PropertyToID(name)) != nullptr; }
    bool HasProperty(int id) const { return Find(id) != nullptr; }
    // Reading a property of another kind, or a missing one, gives 0 / zero vector / clear / null.
    // A vector and a colour are the same kind; a 3-number colour has alpha 1.
    float GetFloat(const std::string& name) const { return GetFloat(Shader::PropertyToID(name)); }
    Vector4 GetVector(const std::string& name) const { return GetVector(Shader::PropertyToID(name)); }
    Color GetColor(const std::string& name) const { return GetColor(Shader::PropertyToID(name)); }
    Texture* GetTexture(const std::string& name) const { return GetTexture(Shader::PropertyToID(name)); }
    Matrix4x4 GetMatrix(const std::string& name) const { return GetMatrix(Shader::PropertyToID(name)); }
    float GetFloat(int id) const;
    Vector4 GetVector(int id) const;
    Color GetColor(int id) const;
    Texture* GetTexture(int id) const;
    Matrix4x4 GetMatrix(int id) const; // missing: identity
    // Setting replaces whatever the name held.
    void SetFloat(const std::string& name, float value) { SetFloat(Shader::PropertyToID(name), value); }
    void SetVector(const std::string& name, Vector4 value) { SetVector(Shader::PropertyToID(name), value); }
    void SetColor(const std::string& name, Color value) { SetColor(Shader::PropertyToID(name), value); }
    void SetTexture(const std::string& name, Texture* texture) { SetTexture(Shader::PropertyToID(name), texture); }
    void SetMatrix(const std::string& name, const Matrix4x4& value) { SetMatrix(Shader::PropertyToID(name), value); }
    void SetFloat(int id, float value);
    void SetVector(int id, Vector4 value);
    void SetColor(int id, Color value);
    void SetTexture(int id, Texture* texture);
    void SetMatrix(int id, const Matrix4x4& value);
    // The stored value of a property (null when the material has none); for shader contexts.
    const ShaderValue* Find(int id) const;
    // Counts property changes (shader contexts keep lookups while it stays the same).
    const uint64_t& revision() const { return mRevision; }
    // The names of the texture properties, sorted.
    std::vector<std::string> GetTexturePropertyNames() const;

    // "_Color" and "_MainTex", the usual names.
    Color color() const { return HasProperty("_Color") ? GetColor("_Color") : Color::white; }
    Texture* mainTexture() const { return GetTexture("_MainTex"); }

    void EnableKeyword(const std::string& keyword);
    void DisableKeyword(const std::string& keyword);
    bool IsKeywordEnabled(const std::string& keyword) const;
    // In the order they were first enabled.
    const std::vector<std::string>& shaderKeywords() const { return tKeywords; }

    void VisitAssetReferences(const std::function<void(const Object*)>& visit) const override;

private:
    ShaderValue& Slot(int id);

    std::string mShader;
    // Sorted by property id: lookups from shaders are a short binary search.
    std::vector<std::pair<int, ShaderValue>> tProperties;
    uint64_t mRevision = 1;
    std::vector<std::string> tKeywords;
};

} // namespace engine
