#include "fog/FogOfWarShaders.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/Texture2D.h"

namespace FoW {

using engine::Color;
using engine::FragmentInput;
using engine::ShaderContext;
using engine::Texture;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using engine::VertexInput;
using engine::VertexOutput;

void FoWIDs::Initialise() {
    using engine::Shader;
    mainTex = Shader::PropertyToID("_MainTex");
    skyboxTex = Shader::PropertyToID("_SkyboxTex");
    fogColorTex = Shader::PropertyToID("_FogColorTex");
    cameraDir = Shader::PropertyToID("_CameraDir");
    cameraWS = Shader::PropertyToID("_CameraWS");
    frustumCornersWS = Shader::PropertyToID("_FrustumCornersWS");
    fogColor = Shader::PropertyToID("_FogColor");
    mapOffset = Shader::PropertyToID("_MapOffset");
    mapSize = Shader::PropertyToID("_MapSize");
    fogTextureSize = Shader::PropertyToID("_FogTextureSize");
    fogTex = Shader::PropertyToID("_FogTex");
    outsideFogStrength = Shader::PropertyToID("_OutsideFogStrength");
}

const FoWIDs& FogIds() {
    static const FoWIDs ids = [] {
        FoWIDs made;
        made.Initialise();
        return made;
    }();
    return ids;
}

int BlurAmountId() {
    static const int id = engine::Shader::PropertyToID("_BlurAmount");
    return id;
}

int CameraDepthTextureId() {
    static const int id = engine::Shader::PropertyToID("_CameraDepthTexture");
    return id;
}

namespace {

Color Mix(Color a, Color b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// --- Blur ---------------------------------------------------------------------------------------

constexpr float kGauss3[3] = {1, 2, 1};
constexpr float kGauss5[5] = {1, 4, 6, 4, 1};

// Texel reads for the blur's taps. The fog's own textures (the Alpha8 grid and the float render
// targets) are read straight from their pixel arrays; any other texture through GetPixel. Both give
// what GetPixel gives, wrap mode included.
class Texels {
public:
    explicit Texels(const Texture& tex)
        : mTex(tex), mWidth(tex.width()), mHeight(tex.height()),
          bClamp(tex.wrapMode() == engine::TextureWrapMode::Clamp) {
        // Exact types (a cheap test per fragment); subclasses take the general road.
        if (typeid(tex) == typeid(engine::Texture2D)) {
            const auto& t2 = static_cast<const engine::Texture2D&>(tex);
            if (t2.format() == engine::TextureFormat::Alpha8) mAlpha = t2.GetRawTextureData().data();
        } else if (typeid(tex) == typeid(engine::RenderTexture)) {
            mColors = static_cast<const engine::RenderTexture&>(tex).pixels().data();
        }
    }

    Color At(int x, int y) const {
        if (!mAlpha && !mColors) return mTex.GetPixel(x, y);
        x = Wrap(x, mWidth);
        y = Wrap(y, mHeight);
        const size_t i = static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x);
        if (mAlpha) return {1, 1, 1, mAlpha[i] * (1.0f / 255)};
        return mColors[i];
    }

private:
    int Wrap(int v, int size) const {
        if (bClamp) return v < 0 ? 0 : (v >= size ? size - 1 : v);
        v %= size;
        return v < 0 ? v + size : v;
    }

    const Texture& mTex;
    const int mWidth, mHeight;
    const bool bClamp;
    const uint8_t* mAlpha = nullptr;
    const Color* mColors = nullptr;
};

// A separable kernel of n taps (n odd) spaced `step` texels apart around uv. When uv sits on a texel
// centre and the step is whole, the taps are texel centres too and are read directly, which is what
// bilinear sampling there would return, only cheaper.
Color Kernel(const Texture& tex, Vector2 uv, float step, const float* weights, int n) {
    const int w = tex.width();
    const int h = tex.height();
    const int half = n / 2;
    float total = 0;
    for (int i = 0; i < n; ++i) total += weights[i];
    total *= total;

    Color sum{0, 0, 0, 0};
    const float px = uv.x * static_cast<float>(w) - 0.5f;
    const float py = uv.y * static_cast<float>(h) - 0.5f;
    const float rx = std::round(px), ry = std::round(py), rs = std::round(step);
    const bool onTexels = std::fabs(px - rx) < 1e-3f && std::fabs(py - ry) < 1e-3f && std::fabs(step - rs) < 1e-4f;
    if (onTexels) {
        const Texels texels(tex);
        const int cx = static_cast<int>(rx), cy = static_cast<int>(ry), s = static_cast<int>(rs);
        for (int j = 0; j < n; ++j) {
            Color row{0, 0, 0, 0};
            for (int i = 0; i < n; ++i) row = row + texels.At(cx + (i - half) * s, cy + (j - half) * s) * weights[i];
            sum = sum + row * weights[j];
        }
    } else {
        const float dx = step / static_cast<float>(w), dy = step / static_cast<float>(h);
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                float weight = weights[i] * weights[j];
                sum = sum +
                      tex.Sample(uv.x + static_cast<float>(i - half) * dx, uv.y + static_cast<float>(j - half) * dy) *
                          weight;
            }
        }
    }
    return sum / total;
}

// Half the centre plus four diagonal taps half a step out: each bilinear tap averages the texels
// around it, which softens the grid's stair steps while keeping more of the shape than a blur.
Color Antialias(const Texture& tex, Vector2 uv, float step) {
    const float dx = 0.5f * step / static_cast<float>(tex.width());
    const float dy = 0.5f * step / static_cast<float>(tex.height());
    Color sum = tex.Sample(uv.x, uv.y) * 0.5f;
    sum = sum + tex.Sample(uv.x - dx, uv.y - dy) * 0.125f;
    sum = sum + tex.Sample(uv.x + dx, uv.y - dy) * 0.125f;
    sum = sum + tex.Sample(uv.x + dx, uv.y + dy) * 0.125f;
    sum = sum + tex.Sample(uv.x - dx, uv.y + dy) * 0.125f;
    return sum;
}

Color BlurFragment(const FragmentInput& in, const ShaderContext& ctx) {
    const Texture* tex = ctx.GetTexture(FogIds().mainTex);
    if (!tex) return Color::white;
    const float step = ctx.GetFloat(BlurAmountId());
    if (ctx.IsKeywordEnabled("GAUSSIAN3")) return Kernel(*tex, in.uv, step, kGauss3, 3);
    if (ctx.IsKeywordEnabled("GAUSSIAN5")) return Kernel(*tex, in.uv, step, kGauss5, 5);
    if (ctx.IsKeywordEnabled("ANTIALIAS")) return Antialias(*tex, in.uv, step);
    return Kernel(*tex, in.uv, step, kGauss3, 3);
}

// --- Fog composite ------------------------------------------------------------------------------

// The quad's z is the corner index (0 top-left .. 3 bottom-left); it picks the frustum-corner row the
// rasterizer then interpolates across the screen. The quad itself lies at z 0.
VertexOutput FogVertex(const VertexInput& in, const ShaderContext& ctx) {
    VertexInput flat = in;
    flat.position.z = 0;
    VertexOutput out = engine::DefaultVertex(flat, ctx);
    int corner = std::clamp(static_cast<int>(std::lround(in.position.z)), 0, 3);
    out.varying[0] = ctx.GetMatrix(FogIds().frustumCornersWS).GetRow(corner);
    return out;
}

Vector2 PlaneCoordinates(Vector3 p, const ShaderContext& ctx) {
    if (ctx.IsKeywordEnabled("PLANE_XY")) return {p.x, p.y};
    if (ctx.IsKeywordEnabled("PLANE_YZ")) return {p.y, p.z};
    return {p.x, p.z};
}

Color FogFragment(const FragmentInput& in, const ShaderContext& ctx) {
    const FoWIDs& ids = FogIds();
    const Color source = ShaderContext::Sample(ctx.GetTexture(ids.mainTex), in.uv);
    // No depth texture reads white: every pixel lies on the far plane.
    const float deviceDepth = ShaderContext::Sample(ctx.GetTexture(CameraDepthTextureId()), in.uv).r;

    const Vector3 ray = in.varying[0].xyz();
    const Vector3 cameraPosition = ctx.GetVector(ids.cameraWS).xyz();
    float depth01;
    Vector3 world;
    if (ctx.IsKeywordEnabled("CAMERA_ORTHOGRAPHIC")) {
        // The ray is forward * far plus the pixel's sideways offset; the depth runs near..far.
        const Vector4 dir = ctx.GetVector(ids.cameraDir);
        const Vector3 forward = dir.xyz();
        const float nearClip = dir.w;
        const float farClip = Vector3::Dot(ray, forward);
        const Vector3 onNearPlane = cameraPosition + (ray - forward * farClip) + forward * nearClip;
        depth01 = deviceDepth;
        world = onNearPlane + forward * (deviceDepth * (farClip - nearClip));
    } else {
        // The ray reaches the far plane; the linear depth is the fraction of it travelled.
        depth01 = ctx.Linear01Depth(deviceDepth);
        world = cameraPosition + ray * depth01;
    }
    if (depth01 >= kFarPlaneDepth && !ctx.IsKeywordEnabled("FOGFARPLANE")) return source;

    const float mapSize = ctx.GetFloat(ids.mapSize);
    const Vector4 offset = ctx.GetVector(ids.mapOffset);
    const Vector2 plane = PlaneCoordinates(world, ctx);
    const Vector2 uv = mapSize != 0
                           ? Vector2{(plane.x - offset.x) / mapSize + 0.5f, (plane.y - offset.y) / mapSize + 0.5f}
                           : Vector2{-1, -1};
    const bool inside = uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1;
    const float fog =
        inside ? ShaderContext::Sample(ctx.GetTexture(ids.fogTex), uv).a : ctx.GetFloat(ids.outsideFogStrength);

    Color fogColor = ctx.GetColor(ids.fogColor);
    // The colour texture is laid over the map like the fog itself.
    if (ctx.IsKeywordEnabled("TEXTUREFOG"))
        fogColor = fogColor * ShaderContext::Sample(ctx.GetTexture(ids.fogColorTex), uv);

    Color out = Mix(source, fogColor, fog);
    // The clear-fog pass that follows needs to know how much fog lies on each pixel.
    if (ctx.IsKeywordEnabled("CLEARFOG")) out.a = std::clamp(fog, 0.0f, 1.0f);
    return out;
}

// --- Clear fog ----------------------------------------------------------------------------------

bool IsSky(Color c) {
    constexpr float tolerance = 1.5f / 255.0f;
    const Color sky = engine::Camera::kSkyColor;
    return std::fabs(c.r - sky.r) <= tolerance && std::fabs(c.g - sky.g) <= tolerance &&
           std::fabs(c.b - sky.b) <= tolerance;
}

// "_MainTex" is the fogged image with the fog amount in alpha; the clear layers show through the fog
// by that amount wherever the clear-fog camera drew them.
Color ClearFogFragment(const FragmentInput& in, const ShaderContext& ctx) {
    const FoWIDs& ids = FogIds();
    const Color fogged = ShaderContext::Sample(ctx.GetTexture(ids.mainTex), in.uv);
    const Color layers = ShaderContext::Sample(ctx.GetTexture(ids.skyboxTex), in.uv);
    Color out = fogged;
    if (!IsSky(layers)) out = Mix(fogged, layers, fogged.a);
    out.a = 1;
    return out;
}

} // namespace

void RegisterFogShaders() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    FogIds();
    using engine::ShaderPass;
    engine::Shader::Register(kFogBlurShaderName, {ShaderPass{.fragment = &BlurFragment, .name = "Blur"}});
    engine::Shader::Register(kFogShaderName,
                             {ShaderPass{.vertex = &FogVertex, .fragment = &FogFragment, .name = "Fog"}});
    engine::Shader::Register(kClearFogShaderName, {ShaderPass{.fragment = &ClearFogFragment, .name = "ClearFog"}});
}

} // namespace FoW
