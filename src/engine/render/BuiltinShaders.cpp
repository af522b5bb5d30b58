// The shaders every program has: sprites, copies, unlit texture and colour, and the error shader
// unknown shader names draw with.
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

int MainTex() {
    static const int id = Shader::PropertyToID("_MainTex");
    return id;
}

int ColorId() {
    static const int id = Shader::PropertyToID("_Color");
    return id;
}

// "_Color" of the material, white when it has none (tints are optional).
Color Tint(const ShaderContext& ctx) {
    const ShaderValue* v = ctx.Find(ColorId());
    if (!v || v->kind != ShaderValue::Kind::Vector) return Color::white;
    return {v->vector.x, v->vector.y, v->vector.z, v->vectorSize < 4 ? 1.0f : v->vector.w};
}

Color SpriteFragment(const FragmentInput& in, const ShaderContext& ctx) {
    return ShaderContext::Sample(ctx.GetTexture(MainTex()), in.uv) * in.color * Tint(ctx);
}

Color CopyFragment(const FragmentInput& in, const ShaderContext& ctx) {
    const Texture* texture = ctx.GetTexture(MainTex());
    return texture ? texture->Sample(in.uv.x, in.uv.y) : Color::clear;
}

Color UnlitTextureFragment(const FragmentInput& in, const ShaderContext& ctx) {
    return ShaderContext::Sample(ctx.GetTexture(MainTex()), in.uv);
}

Color UnlitColorFragment(const FragmentInput&, const ShaderContext& ctx) { return Tint(ctx); }

Color ErrorFragment(const FragmentInput&, const ShaderContext&) { return Color::magenta; }

Shader* gError = nullptr;

} // namespace

void Shader::RegisterBuiltins() {
    static bool done = false;
    if (done) return;
    done = true;
    // Sprites are ordered by sorting order and distance, not by depth, so they do not test depth; they
    // write it for their opaque pixels so the camera's depth texture sees them.
    ShaderPass sprite{nullptr, &SpriteFragment, BlendMode::Alpha, true, false, 0.5f, "Sprite"};
    Register("Sprites/Default", {sprite});
    // The default UI material's shader: UI graphics draw as sprites do (texture times colour, blended).
    Register("UI/Default", {sprite});
    Register("Hidden/BlitCopy", {ShaderPass{nullptr, &CopyFragment, BlendMode::Off, false, false, 0, "Copy"}});
    Register("Unlit/Texture", {ShaderPass{nullptr, &UnlitTextureFragment, BlendMode::Off, true, true, 0, "Unlit"}});
    Register("Unlit/Color", {ShaderPass{nullptr, &UnlitColorFragment, BlendMode::Off, true, true, 0, "Unlit"}});
    Register("Hidden/InternalErrorShader",
             {ShaderPass{nullptr, &ErrorFragment, BlendMode::Off, true, true, 0, "Error"}});
    gError = Find("Hidden/InternalErrorShader");
}

Shader* Shader::ErrorShader() {
    RegisterBuiltins();
    return gError;
}

} // namespace engine
