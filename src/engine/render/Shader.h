#pragma once
// Shaders are C++ functions registered under a name: each pass has an optional vertex function and a
// fragment function, a blend mode and depth settings. Materials find their shader by name
// (Shader::Find). Property names become small stable ids (PropertyToID) so per-pixel lookups stay
// cheap; global properties (SetGlobal...) are seen by every shader when a material lacks the property.
//
// Vertex functions turn a VertexInput into clip space; the rasterizer interpolates the outputs
// (perspective-correct) into the FragmentInput the fragment function colours. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Texture.h"

namespace engine {

class Material;

struct VertexInput {
    VertexInput() = default;
    VertexInput(Vector3 position, Vector2 uv = {}, Color color = Color::white)
        : position(position), uv(uv), color(color) {}

    Vector3 position;
    Vector2 uv;
    Color color{1, 1, 1, 1};
    // Texture coordinates of units 1..3 (GL::MultiTexCoord2).
    Vector2 uv1;
    Vector2 uv2;
    Vector2 uv3;
};

struct VertexOutput {
    Vector4 clipPosition;
    Vector2 uv;
    Color color{1, 1, 1, 1};
    Vector4 varying[2];
};

struct FragmentInput {
    Vector2 uv;
    Color color{1, 1, 1, 1};
    Vector4 varying[2];
    // The pixel centre in the render target, 0..width and 0..height (x + 0.5, y + 0.5).
    Vector2 screenPosition;
    // Device depth of the fragment, 0 at the near plane .. 1 at the far plane.
    float depth = 0;
};

class ShaderContext;
using VertexFunction = VertexOutput (*)(const VertexInput&, const ShaderContext&);
using FragmentFunction = Color (*)(const FragmentInput&, const ShaderContext&);

enum class BlendMode {
    Off,   // the fragment replaces the pixel
    Alpha, // src * src.a + dst * (1 - src.a) for colour; alpha: src.a + dst.a * (1 - src.a)
};

struct ShaderPass {
    VertexFunction vertex = nullptr; // null: the default (model-view-projection, the rest passed on)
    FragmentFunction fragment = nullptr;
    BlendMode blend = BlendMode::Off;
    bool zWrite = false; // write the fragment's depth (when the target has a depth buffer)
    bool zTest = false;  // draw only where the fragment's depth <= the stored depth
    // With zWrite: depth is written only where the fragment's alpha is at least this (sprites write
    // the depth of their opaque pixels only). 0: everywhere.
    float zWriteMinAlpha = 0;
    std::string name;
};

// A property value of a material or of the globals.
struct ShaderValue {
    enum class Kind : uint8_t { None, Float, Vector, Texture, Matrix };
    Kind kind = Kind::None;
    uint8_t vectorSize = 4; // numbers a vector was given with: a 3-number colour has alpha 1
    Vector4 vector;         // Float: x
    ObjectRef texture;      // Texture
    Matrix4x4 matrix;       // Matrix

    void SetFloat(float value) {
        kind = Kind::Float;
        vector = {value, 0, 0, 0};
    }
    void SetVector(Vector4 value) {
        kind = Kind::Vector;
        vector = value;
    }
    void SetTexture(ObjectRef value) {
        kind = Kind::Texture;
        texture = value;
    }
    void SetMatrix(const Matrix4x4& value) {
        kind = Kind::Matrix;
        matrix = value;
    }
};

class Shader : public Object {
public:
    static constexpr const char* kTypeName = "Shader";
    const char* TypeName() const override { return kTypeName; }

    // Adds (or replaces the passes of) the shader called `name`. Shaders stay registered for the
    // process; Engine::Reset keeps them.
    static void Register(std::string name, std::vector<ShaderPass> passes);
    // Null when no shader has that name.
    static Shader* Find(std::string_view name);

    // Same name, same id, for the whole process; ids start at 0 and stay small.
    static int PropertyToID(std::string_view name);
    // The name of an id given out by PropertyToID ("" for others).
    static const std::string& PropertyName(int id);

    static void SetGlobalFloat(int id, float value);
    static void SetGlobalFloat(std::string_view name, float value) { SetGlobalFloat(PropertyToID(name), value); }
    static void SetGlobalVector(int id, Vector4 value);
    static void SetGlobalVector(std::string_view name, Vector4 value) { SetGlobalVector(PropertyToID(name), value); }
    static void SetGlobalColor(int id, Color value);
    static void SetGlobalColor(std::string_view name, Color value) { SetGlobalColor(PropertyToID(name), value); }
    static void SetGlobalTexture(int id, Texture* value);
    static void SetGlobalTexture(std::string_view name, Texture* value) { SetGlobalTexture(PropertyToID(name), value); }
    static void SetGlobalMatrix(int id, const Matrix4x4& value);
    static void SetGlobalMatrix(std::string_view name, const Matrix4x4& value) {
        SetGlobalMatrix(PropertyToID(name), value);
    }
    // Missing or of another kind: 0, zero vector, clear, null, identity.
    static float GetGlobalFloat(int id);
    static float GetGlobalFloat(std::string_view name) { return GetGlobalFloat(PropertyToID(name)); }
    static Vector4 GetGlobalVector(int id);
    static Vector4 GetGlobalVector(std::string_view name) { return GetGlobalVector(PropertyToID(name)); }
    static Color GetGlobalColor(int id);
    static Color GetGlobalColor(std::string_view name) { return GetGlobalColor(PropertyToID(name)); }
    static Texture* GetGlobalTexture(int id);
    static Texture* GetGlobalTexture(std::string_view name) { return GetGlobalTexture(PropertyToID(name)); }
    static Matrix4x4 GetGlobalMatrix(int id);
    static Matrix4x4 GetGlobalMatrix(std::string_view name) { return GetGlobalMatrix(PropertyToID(name)); }
    // The global slot (null when never set); for the shader context.
    static const ShaderValue* GlobalValue(int id);
    // Forgets every global value (Engine::Reset); registered shaders and property ids stay.
    static void ResetGlobals();
    // Counts changes to the globals.
    static const uint64_t& globalsRevision();

    const std::vector<ShaderPass>& passes() const { return tPasses; }
    int passCount() const { return static_cast<int>(tPasses.size()); }

    // The built-in shaders ("Sprites/Default", "Hidden/BlitCopy", "Unlit/Texture", "Unlit/Color",
    // and the magenta error shader); registered on first use of Find. Again is harmless.
    static void RegisterBuiltins();
    // Drawn for materials whose shader name is unknown: every pixel opaque magenta.
    static Shader* ErrorShader();

private:
    explicit Shader(std::string name) : Object(std::move(name)) {}
    std::vector<ShaderPass> tPasses;
};

// What a shader function sees besides its input: the material's properties (falling back to the
// globals), its keywords, the matrices of the draw and the camera's clip planes. One context serves
// one draw on one thread (it keeps its last property lookup).
class ShaderContext {
public:
    explicit ShaderContext(const Material* material = nullptr);

    const Material* material() const { return mMaterial; }
    // Properties that win over the material's for one draw (a sprite's texture), held in a material
    // object that is never drawn with; null for none.
    void SetOverrides(const Material* overrides);

    float GetFloat(int id) const;
    float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
    Vector4 GetVector(int id) const;
    Vector4 GetVector(std::string_view name) const { return GetVector(Shader::PropertyToID(name)); }
    // A 3-number colour has alpha 1; missing: clear.
    Color GetColor(int id) const;
    Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
    Texture* GetTexture(int id) const {
        const ShaderValue* v = Find(id);
        return v && v->kind == ShaderValue::Kind::Texture ? static_cast<Texture*>(v->texture.Get()) : nullptr;
    }
    Texture* GetTexture(std::string_view name) const { return GetTexture(Shader::PropertyToID(name)); }
    Matrix4x4 GetMatrix(int id) const;
    Matrix4x4 GetMatrix(std::string_view name) const { return GetMatrix(Shader::PropertyToID(name)); }
    bool IsKeywordEnabled(std::string_view keyword) const;
    // The value a lookup by id finds: the material's, else the global one; null when neither is set.
    const ShaderValue* Find(int id) const {
        if (Revision() == mKeptRevision)
            for (int i = 0; i < kKept; ++i)
                if (mKeptIds[i] == id) return mKeptValues[i];
        return FindAndKeep(id);
    }

    // Samples with the texture's own filter and wrap mode; a null texture reads white.
    static Color Sample(const Texture* texture, Vector2 uv) {
        return texture ? texture->Sample(uv.x, uv.y) : Color::white;
    }

    // Eye distance as a fraction of the far plane (0..1) from a device depth 0..1; orthographic
    // cameras' depth is linear already and is returned as it is.
    float Linear01Depth(float deviceDepth) const;
    // Eye distance in world units from a device depth.
    float LinearEyeDepth(float deviceDepth) const;

    // The draw's matrices; the renderer sets them.
    Matrix4x4 modelMatrix;
    Matrix4x4 viewMatrix;
    Matrix4x4 projectionMatrix;
    Matrix4x4 mvp; // projection * view * model
    // The camera's clip planes (from the current camera, else 0.3 .. 1000) and whether it is
    // orthographic.
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    bool orthographic = false;
    // Size in pixels of the render target being drawn.
    Vector2 targetSize{1, 1};

private:
    const Material* mMaterial;
    const Material* mOverrides = nullptr;
    // The last few lookups: shaders ask for the same few properties at every pixel of a draw, and
    // nothing changes them while it runs.
    // Kept with the revisions it was found at, so a change to a property between lookups is seen.
    uint64_t Revision() const {
        return *mGlobalsRevision + (mMaterialRevision ? *mMaterialRevision : 0) +
               (mOverridesRevision ? *mOverridesRevision : 0);
    }
    const ShaderValue* FindAndKeep(int id) const;
    const uint64_t* mGlobalsRevision;
    const uint64_t* mMaterialRevision = nullptr;
    const uint64_t* mOverridesRevision = nullptr;
    static constexpr int kKept = 4;
    mutable int mKeptIds[kKept] = {-1, -1, -1, -1};
    mutable const ShaderValue* mKeptValues[kKept] = {};
    mutable uint64_t mKeptRevision = 0;
    mutable int mNextKept = 0;
};

// The vertex function passes use when theirs is null: the position through ctx.mvp, uv and colour as
// they are, uv1 and uv2 in varying[0] (xy, zw) and uv3 in varying[1].xy.
VertexOutput DefaultVertex(const VertexInput& in, const ShaderContext& ctx);

} // namespace engine
