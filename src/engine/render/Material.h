#pragma once
// A material: the name of the shader that draws with it, named properties (floats, vectors, colours,
// textures) and the shader keywords switched on. Textures are held weakly and reported as the assets
// the material refers to, so they stay loaded while it is in use.
//
// Material entries of bundles are JSON:
//   {"shader": "Name", "properties": {"_Color": [r, g, b, a], "_Width": 2.5,
//    "_MainTex": {"$asset": "Assets/..."}, "_Offset": [x, y, z, w]}, "keywords": ["KEY_A"]}
// A property is a number (float), an array of 2 to 4 numbers (vector or colour: shaders read both
// the same way), an asset reference (a texture, found with ResolveAsset(path, "Texture2D")) or null
// (a texture property with no texture).
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Texture2D.h"

namespace engine {

class Material : public Object {
public:
    explicit Material(std::string shader, std::string name = {});
    // Null with *error naming the property or key at fault, or the texture path no open bundle holds.
    static std::unique_ptr<Material> FromJson(std::string_view json, std::string name, std::string* error);

    const char* TypeName() const override { return "Material"; }

    const std::string& shader() const { return mShader; }
    void SetShader(std::string shader) { mShader = std::move(shader); }

    bool HasProperty(const std::string& name) const { return tProperties.count(name) != 0; }
    // Reading a property of another kind, or a missing one, gives 0 / zero vector / clear / null.
    // A vector and a colour are the same kind; a 3-number colour has alpha 1.
    float GetFloat(const std::string& name) const;
    Vector4 GetVector(const std::string& name) const;
    Color GetColor(const std::string& name) const;
    Texture2D* GetTexture(const std::string& name) const;
    // Setting replaces whatever the name held.
    void SetFloat(const std::string& name, float value);
    void SetVector(const std::string& name, Vector4 value);
    void SetColor(const std::string& name, Color value);
    void SetTexture(const std::string& name, Texture2D* texture);
    // The names of the texture properties, sorted.
    std::vector<std::string> GetTexturePropertyNames() const;

    // "_Color" and "_MainTex", the usual names.
    Color color() const { return HasProperty("_Color") ? GetColor("_Color") : Color::white; }
    Texture2D* mainTexture() const { return GetTexture("_MainTex"); }

    void EnableKeyword(const std::string& keyword);
    void DisableKeyword(const std::string& keyword);
    bool IsKeywordEnabled(const std::string& keyword) const;
    // In the order they were first enabled.
    const std::vector<std::string>& shaderKeywords() const { return tKeywords; }

    void VisitAssetReferences(const std::function<void(const Object*)>& visit) const override;

private:
    struct VectorValue {
        Vector4 value;
        int size = 4; // numbers given: a colour of 3 has alpha 1
    };
    using Property = std::variant<float, VectorValue, Handle<Texture2D>>;

    std::string mShader;
    std::map<std::string, Property> tProperties;
    std::vector<std::string> tKeywords;
};

} // namespace engine
