/*
 * Keeps the shaders by name, the numbering of property names and the global property values, and
 * resolves the properties a shader reads while drawing. A name becomes an id through PropertyToID,
 * and ShaderContext looks that id up in the overrides, then the material, then the globals. Found
 * pointers are kept between lookups, so each change to a global must raise gGlobalsRevision, or
 * contexts would go on using old ones. The depth helpers and DefaultVertex at the end serve the
 * shader functions themselves.
 */
#include "engine/render/Shader.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/RenderState.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

// is_transparent here, together with equal_to<>, lets the maps be searched with a string_view
// without building a std::string for each lookup.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Registry {
    std::unordered_map<std::string, std::unique_ptr<Shader>, StringHash, std::equal_to<>> shaders;
    std::unordered_map<std::string, int, StringHash, std::equal_to<>> propertyIds;
    // The index is the property id, the reverse of propertyIds; both must gain a name together.
    std::vector<std::string> propertyNames;
    std::vector<ShaderValue> globals; // by property id
};

// Read at every property lookup of every pixel: kept outside the registry, with no set-up check.
uint64_t gGlobalsRevision = 1;

// Never destroyed: shaders are engine objects, and objects held by other statics may still be
// released while the program exits.
Registry& State() {
    JoinRenderReset(); // globals are forgotten by Engine::Reset
    static Registry* registry = new Registry;
    return *registry;
}

// Returns the slot emptied, so nothing of an earlier value of another kind remains. Growing the
// vector can move every global, which leaves pointers from GlobalValue dangling; the raised
// revision makes contexts look them up again. The reference itself is good only until the next
// growth.
ShaderValue& GlobalSlot(int id) {
    auto& globals = State().globals;
    if (id < 0) id = 0;
    if (static_cast<size_t>(id) >= globals.size()) globals.resize(static_cast<size_t>(id) + 1);
    ShaderValue& slot = globals[static_cast<size_t>(id)];
    slot = ShaderValue{};
    ++gGlobalsRevision;
    return slot;
}

} // namespace

void Shader::Register(std::string name, std::vector<ShaderPass> passes) {
    RegisterBuiltins(); // first, so a program's own shader of a built-in name replaces the built-in
    auto& shaders = State().shaders;
    auto it = shaders.find(name);
    if (it == shaders.end()) {
        std::unique_ptr<Shader> shader(new Shader(name));
        it = shaders.emplace(std::move(name), std::move(shader)).first;
    }
    // An existing Shader object stays and only its passes are replaced, so pointers from an
    // earlier Find see the new passes.
    it->second->tPasses = std::move(passes);
}

Shader* Shader::Find(std::string_view name) {
    RegisterBuiltins();
    auto& shaders = State().shaders;
    auto it = shaders.find(name);
    return it == shaders.end() ? nullptr : it->second.get();
}

int Shader::PropertyToID(std::string_view name) {
    Registry& state = State();
    auto it = state.propertyIds.find(name);
    if (it != state.propertyIds.end()) return it->second;
    // Ids are dense and count up from 0 in order of first use: the first name gets 0, the second
    // 1. ResetGlobals leaves the names alone, so an id stored by a caller outlives a reset.
    const int id = static_cast<int>(state.propertyNames.size());
    state.propertyNames.emplace_back(name);
    state.propertyIds.emplace(std::string(name), id);
    return id;
}

// The reference points into a growing vector: copy the string if new names may be registered while
// it is in use.
const std::string& Shader::PropertyName(int id) {
    static const std::string none;
    const auto& names = State().propertyNames;
    return id >= 0 && static_cast<size_t>(id) < names.size() ? names[static_cast<size_t>(id)] : none;
}

void Shader::SetGlobalFloat(int id, float value) { GlobalSlot(id).SetFloat(value); }

void Shader::SetGlobalVector(int id, Vector4 value) { GlobalSlot(id).SetVector(value); }

// Stored as a plain vector, which is why GetGlobalColor checks for Kind::Vector.
void Shader::SetGlobalColor(int id, Color c) { SetGlobalVector(id, {c.r, c.g, c.b, c.a}); }

void Shader::SetGlobalTexture(int id, Texture* value) { GlobalSlot(id).SetTexture(ObjectRef(value)); }

void Shader::SetGlobalMatrix(int id, const Matrix4x4& value) { GlobalSlot(id).SetMatrix(value); }

const ShaderValue* Shader::GlobalValue(int id) {
    const auto& globals = State().globals;
    if (id < 0 || static_cast<size_t>(id) >= globals.size()) return nullptr;
    const ShaderValue& value = globals[static_cast<size_t>(id)];
    // An emptied slot counts as not set, so callers have one null case for both unknown and unset
    // ids.
    return value.kind == ShaderValue::Kind::None ? nullptr : &value;
}

float Shader::GetGlobalFloat(int id) {
    const ShaderValue* v = GlobalValue(id);
    // Kinds are not converted: a global holding a vector reads as 0 here, not as its x.
    return v && v->kind == ShaderValue::Kind::Float ? v->vector.x : 0;
}

Vector4 Shader::GetGlobalVector(int id) {
    const ShaderValue* v = GlobalValue(id);
    return v && v->kind == ShaderValue::Kind::Vector ? v->vector : Vector4{};
}

Color Shader::GetGlobalColor(int id) {
    const ShaderValue* v = GlobalValue(id);
    if (!v || v->kind != ShaderValue::Kind::Vector) return Color::clear;
    return {v->vector.x, v->vector.y, v->vector.z, v->vector.w};
}

Texture* Shader::GetGlobalTexture(int id) {
    const ShaderValue* v = GlobalValue(id);
    return v && v->kind == ShaderValue::Kind::Texture ? static_cast<Texture*>(v->texture.Get()) : nullptr;
}

Matrix4x4 Shader::GetGlobalMatrix(int id) {
    const ShaderValue* v = GlobalValue(id);
    return v && v->kind == ShaderValue::Kind::Matrix ? v->matrix : Matrix4x4::identity;
}

void Shader::ResetGlobals() {
    State().globals.clear();
    ++gGlobalsRevision;
}

// Returned by reference so that a ShaderContext can hold the address and see later changes without
// asking again.
const uint64_t& Shader::globalsRevision() { return gGlobalsRevision; }

// ShaderContext

ShaderContext::ShaderContext(const Material* material)
    : mMaterial(material), mGlobalsRevision(&Shader::globalsRevision()),
      mMaterialRevision(material ? &material->revision() : nullptr) {}

void ShaderContext::SetOverrides(const Material* overrides) {
    mOverrides = overrides;
    mOverridesRevision = overrides ? &overrides->revision() : nullptr;
    // Needed because a swap can leave the sum of revisions unchanged: replacing overrides at
    // revision 3 with others at revision 3 would keep serving the old ones' values.
    mKeptRevision = 0; // forget what was kept
}

// Each revision only grows, so their sum changes whenever any of them does.
const ShaderValue* ShaderContext::FindAndKeep(int id) const {
    const uint64_t revision = Revision();
    if (revision != mKeptRevision) { // something changed: every kept lookup may be stale
        // Property ids start at 0, so -1 marks an empty entry.
        std::fill(std::begin(mKeptIds), std::end(mKeptIds), -1);
        mKeptRevision = revision;
    }
    const ShaderValue* value = nullptr;
    if (mOverrides) value = mOverrides->Find(id);
    if (!value && mMaterial) value = mMaterial->Find(id);
    if (!value) value = Shader::GlobalValue(id);
    // A null result is kept too, so a property set nowhere is not searched for again. Entries are
    // overwritten in turn, the oldest first.
    mKeptIds[mNextKept] = id;
    mKeptValues[mNextKept] = value;
    mNextKept = (mNextKept + 1) % kKept;
    return value;
}

float ShaderContext::GetFloat(int id) const {
    const ShaderValue* v = Find(id);
    return v && v->kind == ShaderValue::Kind::Float ? v->vector.x : 0;
}

Vector4 ShaderContext::GetVector(int id) const {
    const ShaderValue* v = Find(id);
    return v && v->kind == ShaderValue::Kind::Vector ? v->vector : Vector4{};
}

Color ShaderContext::GetColor(int id) const {
    const ShaderValue* v = Find(id);
    if (!v || v->kind != ShaderValue::Kind::Vector) return Color::clear;
    // A vector set with fewer than four components has no alpha of its own and reads as opaque.
    return {v->vector.x, v->vector.y, v->vector.z, v->vectorSize < 4 ? 1.0f : v->vector.w};
}

Matrix4x4 ShaderContext::GetMatrix(int id) const {
    const ShaderValue* v = Find(id);
    return v && v->kind == ShaderValue::Kind::Matrix ? v->matrix : Matrix4x4::identity;
}

// Looks at the material's keywords only; overrides and globals play no part.
bool ShaderContext::IsKeywordEnabled(std::string_view keyword) const {
    if (!mMaterial) return false;
    const auto& keywords = mMaterial->shaderKeywords();
    return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
}

float ShaderContext::Linear01Depth(float deviceDepth) const {
    if (orthographic) return deviceDepth;
    // With near 1 and far 100, x is -99 and y is 100: device depth 0 gives 1/100 = 0.01, 0.5 gives
    // 1/50.5, about 0.02, and 1 gives 1, the far plane.
    const float x = 1.0f - farClip / nearClip, y = farClip / nearClip;
    return 1.0f / (x * deviceDepth + y);
}

float ShaderContext::LinearEyeDepth(float deviceDepth) const {
    if (orthographic) return nearClip + deviceDepth * (farClip - nearClip);
    const float x = 1.0f - farClip / nearClip, y = farClip / nearClip;
    // Linear01Depth times farClip: with near 1 and far 100, depth 0 gives 1 and depth 1 gives 100.
    // An orthographic view is linear already, so 0.5 gives 50.5 above.
    return 1.0f / ((x / farClip) * deviceDepth + y / farClip);
}

VertexOutput DefaultVertex(const VertexInput& in, const ShaderContext& ctx) {
    VertexOutput out;
    out.clipPosition = ctx.mvp * Vector4{in.position.x, in.position.y, in.position.z, 1};
    out.uv = in.uv;
    out.color = in.color;
    // Two uv sets share the first varying and the third takes half of the second; a fragment
    // function must unpack them in this order. The zeros keep the unused half defined, since the
    // rasterizer interpolates all eight floats.
    out.varying[0] = {in.uv1.x, in.uv1.y, in.uv2.x, in.uv2.y};
    out.varying[1] = {in.uv3.x, in.uv3.y, 0, 0};
    return out;
}

} // namespace engine
