// Rendering of the fog component: the blur of the published fog texture, the full-screen fog composite
// on its camera (and on secondary cameras), and the clear-fog layers drawn over the fog.
#include <cmath>
#include <memory>
#include <utility>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "fog/FogOfWar.h"
#include "fog/FogOfWarEvents.h"
#include "fog/FogOfWarSecondary.h"
#include "fog/FogOfWarShaders.h"
#include "fog/FogOfWarUtils.h"
#include "fog/HideInFog.h"

namespace FoW {

using engine::Camera;
using engine::Material;
using engine::RenderTexture;
using engine::Texture;
using engine::Vector3;
using engine::Vector4;

// Shared by all fog components: Apply builds it when it is null, and the ReleaseRendering of any
// component drops it, after which the next Apply builds it again.
std::unique_ptr<Material> FogOfWar::_blurMaterial;

namespace {

// Zero for a null texture as well as for one that is not a render texture, since the cast yields
// null in both cases.
int DepthOf(const Texture* texture) {
    const auto* rt = dynamic_cast<const RenderTexture*>(texture);
    return rt ? rt->depth() : 0;
}

Vector4 WithW(Vector3 v, float w) { return {v.x, v.y, v.z, w}; }

// The camera RenderFog is drawing for, while it runs: the clear-fog layers are seen from it, so a
// secondary camera gets them from its own view and not from the fog component's camera.
struct FogView {
    Camera* camera = nullptr;
    engine::Transform* transform = nullptr;
};
FogView gFogView;

// Restores the earlier view rather than clearing it, so a RenderFog nested inside another hands
// the outer one its camera back. A copy would restore a second time, hence no copying.
class FogViewScope {
public:
    FogViewScope(Camera* camera, engine::Transform* transform) : mPrevious(gFogView) { gFogView = {camera, transform}; }
    ~FogViewScope() { gFogView = mPrevious; }
    FogViewScope(const FogViewScope&) = delete;
    FogViewScope& operator=(const FogViewScope&) = delete;

private:
    FogView mPrevious;
};

} // namespace

// --- Blur ---------------------------------------------------------------------------------------

Texture* FogOfWar::Apply(Texture* fogtexture, Vector2i resolution, int amount, int iterations, FogOfWarBlurType type) {
    // With nothing to blur, the caller gets its own texture back and the render targets stay
    // untouched. The result is therefore either the input or _target, and the caller owns neither
    // through this call.
    if (amount < 1 || iterations < 1) return fogtexture;

    RegisterFogShaders();
    if (!_blurMaterial) _blurMaterial = std::make_unique<Material>(fogOfWarBlurShader, "BlurMaterial");
    // The amount is the distance between taps, not the kernel size: 2 with GAUSSIAN3 reads the
    // texels at -2, 0 and +2 on each axis.
    _blurMaterial->SetFloat(BlurAmountId(), static_cast<float>(amount));
    // All three keywords are written on each call because the material keeps those of the previous
    // blur, perhaps another component's, and the shader takes the first one it finds enabled.
    FogOfWarUtils::SetKeywordEnabled(*_blurMaterial, "GAUSSIAN3", type == FogOfWarBlurType::Gaussian3);
    FogOfWarUtils::SetKeywordEnabled(*_blurMaterial, "GAUSSIAN5", type == FogOfWarBlurType::Gaussian5);
    FogOfWarUtils::SetKeywordEnabled(*_blurMaterial, "ANTIALIAS", type == FogOfWarBlurType::Antialias);

    SetupRenderTarget(resolution, _target, "RT_Target");
    if (iterations > 1) SetupRenderTarget(resolution, _source, "RT_Source");

    RenderTexture* previous = RenderTexture::active();
    RenderTexture::SetActive(_target);
    engine::Graphics::Blit(fogtexture, _target, _blurMaterial.get());
    // Each further pass reads the last result and writes the other target, as a pass cannot read
    // the texture it draws into. For 3 iterations the targets written are A, B, A. The swap
    // exchanges the pointers, so _target names the newest result whatever the count.
    for (int i = 1; i < iterations; ++i) {
        FogOfWarUtils::Swap(_target, _source);
        RenderTexture::SetActive(_target);
        engine::Graphics::Blit(_source, _target, _blurMaterial.get());
    }
    RenderTexture::SetActive(previous);
    return _target;
}

// Creates the target on first use and resizes the same object later, so pointers to it stay valid
// when the resolution changes. The component owns it until ReleaseRendering.
void FogOfWar::SetupRenderTarget(Vector2i resolution, RenderTexture*& tex, const std::string& targetName) {
    if (!tex) {
        tex = new RenderTexture(resolution.x, resolution.y, 0, targetName);
    } else if (tex->width() != resolution.x || tex->height() != resolution.y) {
        tex->SetSize(resolution.x, resolution.y);
    }
    // Read like the fog texture it stands for.
    tex->SetFilterMode(filterMode);
    // Taps beyond the border repeat the edge texel; wrapping would bleed fog in from the opposite
    // side of the map.
    tex->SetWrapMode(engine::TextureWrapMode::Clamp);
}

// --- Fog composite ------------------------------------------------------------------------------

engine::Matrix4x4 FogOfWar::CalculateCameraFrustumCorners(Camera* cam, engine::Transform* camtransform) {
    engine::Matrix4x4 corners;
    if (!cam || !camtransform) return corners;
    const Vector3 forward = camtransform->forward();
    const Vector3 right = camtransform->right();
    const Vector3 up = camtransform->up();
    const float nearClip = cam->nearClipPlane;
    const float farClip = cam->farClipPlane;
    const float aspect = cam->aspect();

    Vector3 topLeft, topRight, bottomRight, bottomLeft;
    if (!cam->orthographic) {
        // Half the height of the near plane, as fieldOfView is the full vertical angle in degrees.
        const float h = nearClip * std::tan(cam->fieldOfView * 0.5f * engine::Mathf::Deg2Rad);
        const float w = h * aspect;
        const Vector3 centre = forward * nearClip;
        topLeft = centre - right * w + up * h;
        topRight = centre + right * w + up * h;
        bottomRight = centre + right * w - up * h;
        bottomLeft = centre - right * w - up * h;
        // Every corner reaches the far plane: the length of the top-left corner ray scaled to it.
        const float scale = topLeft.magnitude() * farClip / nearClip;
        // The four corners are equally long, so one scale serves them all. With near 1, far 100, a
        // 60 degree field of view and aspect 2, a corner is 1.633 long and becomes 163.3, which is
        // exactly 100 along forward. Interpolated rays thus end on the far plane too, and the
        // shader can multiply them by the linear depth.
        topLeft = topLeft.normalized() * scale;
        topRight = topRight.normalized() * scale;
        bottomRight = bottomRight.normalized() * scale;
        bottomLeft = bottomLeft.normalized() * scale;
    } else {
        const float h = cam->orthographicSize;
        const float w = aspect * h;
        // Parallel rays keep the same sideways offset at any depth, so the corners lie directly on
        // the far plane without scaling. The shader gets the far distance back as the dot product
        // of ray and forward.
        const Vector3 centre = forward * farClip;
        topLeft = centre - right * w + up * h;
        topRight = centre + right * w + up * h;
        bottomRight = centre + right * w - up * h;
        bottomLeft = centre - right * w - up * h;
    }
    // The row order is a contract with CustomGraphicsBlit, which sends the row number as each
    // corner's z, and with FogVertex, which picks the row by it.
    corners.SetRow(0, WithW(topLeft, 0));
    corners.SetRow(1, WithW(topRight, 0));
    corners.SetRow(2, WithW(bottomRight, 0));
    corners.SetRow(3, WithW(bottomLeft, 0));
    return corners;
}

// The clear-fog path needs two passes: the fogged image goes to a temporary target whose alpha
// holds the fog amount, and RenderClearFog reads that while writing the destination. The view
// scope has to last through both.
void FogOfWar::RenderFog(Texture* source, RenderTexture* destination, Camera* cam, engine::Transform* camtransform) {
    if (clearFog) {
        FogViewScope view(cam, camtransform);
        auto fogged = std::make_unique<RenderTexture>(source ? source->width() : 1, source ? source->height() : 1,
                                                      DepthOf(source), "FogWithClearFog");
        RenderFogFull(source, fogged.get(), cam, camtransform);
        RenderClearFog(fogged.get(), destination);
    } else {
        RenderFogFull(source, destination, cam, camtransform);
    }
}

void FogOfWar::RenderFogFull(Texture* source, RenderTexture* destination, Camera* cam,
                             engine::Transform* camtransform) {
    CreateFogMaterial();
    // Without a viewpoint no world position can be rebuilt, so the image passes through without
    // fog.
    if (!cam || !camtransform) {
        engine::Graphics::Blit(source, destination);
        return;
    }
    const FoWIDs& ids = FogIds();
    Material& m = *_material;
    m.SetTexture(ids.fogTex, _finalFogTexture);
    m.SetVector(ids.fogTextureSize, {static_cast<float>(mapResolution.x), static_cast<float>(mapResolution.y), 0, 0});
    m.SetFloat(ids.mapSize, mapSize);
    m.SetVector(ids.mapOffset, {mapOffset.x, mapOffset.y, 0, 0});
    m.SetColor(ids.fogColor, fogColor);
    m.SetMatrix(ids.frustumCornersWS, CalculateCameraFrustumCorners(cam, camtransform));
    m.SetVector(ids.cameraWS, WithW(camtransform->position(), 0));
    m.SetFloat(ids.outsideFogStrength, outsideFogStrength);

    FogOfWarUtils::SetKeywordEnabled(m, "CAMERA_PERSPECTIVE", !cam->orthographic);
    FogOfWarUtils::SetKeywordEnabled(m, "CAMERA_ORTHOGRAPHIC", cam->orthographic);
    // The near distance travels in w. The orthographic branch of the shader adds it to the scaled
    // depth: near 1, far 101 and depth 0.5 give 1 + 0.5 * 100 = 51 along forward.
    if (cam->orthographic) m.SetVector(ids.cameraDir, WithW(camtransform->forward(), cam->nearClipPlane));

    // The material outlives the frame, so the planes not in use are switched off explicitly; the
    // shader tests XY, then YZ, and otherwise uses XZ.
    FogOfWarUtils::SetKeywordEnabled(m, "PLANE_XY", plane == FogOfWarPlane::XY);
    FogOfWarUtils::SetKeywordEnabled(m, "PLANE_YZ", plane == FogOfWarPlane::YZ);
    FogOfWarUtils::SetKeywordEnabled(m, "PLANE_XZ", plane == FogOfWarPlane::XZ);
    engine::Texture2D* colorTexture = fogColorTexture.Get();
    FogOfWarUtils::SetKeywordEnabled(m, "TEXTUREFOG", colorTexture != nullptr);
    // Set only when there is one; with TEXTUREFOG off the shader does not sample a texture left
    // from an earlier frame.
    if (colorTexture) m.SetTexture(ids.fogColorTex, colorTexture);
    FogOfWarUtils::SetKeywordEnabled(m, "FOGFARPLANE", fogFarPlane);
    // Makes the shader write the fog amount to alpha in place of the mixed alpha.
    FogOfWarUtils::SetKeywordEnabled(m, "CLEARFOG", clearFog);

    CustomGraphicsBlit(source, destination, &m);
}

// Renders the clear-fog layers with a temporary camera, copies the result into a texture and
// blends it over the source. The camera, target, texture and material live for this one call.
void FogOfWar::RenderClearFog(Texture* source, RenderTexture* destination) {
    // Camera and transform come from the same place, either the running RenderFog or this
    // component, so lens and pose always belong together.
    Camera* fogCamera = gFogView.camera ? gFogView.camera : _camera.Get();
    engine::Transform* view = gFogView.camera ? gFogView.transform : _transform;
    if (!fogCamera || !view || !_transform) {
        engine::Graphics::Blit(source, destination);
        return;
    }
    const int width = source ? source->width() : 1;
    const int height = source ? source->height() : 1;

    // A camera that sees only the clear-fog layers, from where the camera being fogged stands.
    engine::GameObject* object = engine::GameObject::Create("TempSkyboxFogCamera");
    object->transform()->SetParent(_transform, false);
    // Set after the parenting, so the final pose is that of the view even when a secondary camera
    // stands far from the fog component.
    object->transform()->SetPositionAndRotation(view->position(), view->rotation());
    Camera* layerCamera = object->AddComponent<Camera>();
    layerCamera->fieldOfView = fogCamera->fieldOfView;
    // Pixels where no layer is drawn keep the sky colour, by which ClearFogFragment recognises
    // them and leaves the fogged image there.
    layerCamera->clearFlags = engine::CameraClearFlags::Skybox;
    layerCamera->cullingMask = clearFogMask;
    layerCamera->orthographic = fogCamera->orthographic;
    layerCamera->orthographicSize = fogCamera->orthographicSize;
    layerCamera->rect = fogCamera->rect;
    auto layers = std::make_unique<RenderTexture>(width, height, DepthOf(source), "TempSkyboxFogTarget");
    layerCamera->targetTexture = layers.get();

    RenderTexture* previous = RenderTexture::active();
    layerCamera->Render();
    RenderTexture::SetActive(layers.get());
    auto picture = std::make_unique<engine::Texture2D>(width, height, engine::TextureFormat::RGBA32, false,
                                                       "TempSkyboxFogTexture");
    // ReadPixels takes its data from the active render target, so the layers target must be active
    // here, after the camera has rendered.
    picture->ReadPixels(engine::Rect{0, 0, static_cast<float>(width), static_cast<float>(height)}, 0, 0);
    picture->Apply();
    RenderTexture::SetActive(previous);
    RenderTexture::SetActive(destination);

    RegisterFogShaders();
    auto material = std::make_unique<Material>(clearFogShader, "ClearFogMaterial");
    material->SetTexture(FogIds().skyboxTex, picture.get());
    CustomGraphicsBlit(source, destination, material.get());

    // The camera lets go of its target before the target goes.
    layerCamera->targetTexture = {};
    // Destroyed at once rather than at the end of the frame, so the temporary camera is gone
    // before its target is freed on return.
    engine::Object::DestroyImmediate(object);
}

// Draws a full-screen quad with the material's first pass and leaves dest as the active target. It
// binds the source as "_MainTex" itself; callers set the other properties and keywords beforehand.
void FogOfWar::CustomGraphicsBlit(Texture* source, RenderTexture* dest, Material* material) {
    RenderTexture::SetActive(dest);
    if (!material) return;
    material->SetTexture(FogIds().mainTex, source);
    engine::GL::PushMatrix();
    // Makes the unit square cover the whole target; the push and pop around it keep the caller's
    // matrices.
    engine::GL::LoadOrtho();
    material->SetPass(0);
    // The z of each corner is its row of "_FrustumCornersWS": 3 bottom-left, 2 bottom-right,
    // 1 top-right, 0 top-left.
    engine::GL::Begin(engine::GL::QUADS);
    engine::GL::TexCoord2(0, 0);
    engine::GL::Vertex3(0, 0, 3);
    engine::GL::TexCoord2(1, 0);
    engine::GL::Vertex3(1, 0, 2);
    engine::GL::TexCoord2(1, 1);
    engine::GL::Vertex3(1, 1, 1);
    engine::GL::TexCoord2(0, 1);
    engine::GL::Vertex3(0, 1, 0);
    engine::GL::End();
    engine::GL::PopMatrix();
}

void FogOfWar::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
    RenderFog(source, destination, _camera.Get(), _transform);
}

// --- Set-up and teardown ------------------------------------------------------------------------

void FogOfWar::SetupRendering() {
    RegisterFogShaders();
    FogIds();
    Camera* cam = GetComponent<Camera>();
    _camera = cam;
    // A camera is optional here: a component without one can still serve secondary cameras through
    // RenderFog.
    if (cam) {
        cam->SetEnabled(true);
        // The composite rebuilds positions from the depth texture; without it each pixel counts as
        // lying on the far plane. Or-ing keeps modes requested by others.
        cam->depthTextureMode |= engine::DepthTextureMode::Depth;
    }
}

// Called for each fogged image, but builds the material only the first time and again after
// ReleaseRendering.
void FogOfWar::CreateFogMaterial() {
    if (_material) return;
    RegisterFogShaders();
    _material = std::make_unique<Material>(fogOfWarShader, "FogMaterial");
}

void FogOfWar::RenderOnce() {
    if (Camera* cam = _camera.Get()) cam->Render();
}

void FogOfWar::ReleaseRendering() {
    _material.reset();
    _blurMaterial.reset();
    // Must come before the deletes, or the pointer would dangle. Both targets are compared because
    // the swaps in Apply can leave an earlier result under either name; an unblurred texture is
    // not owned here and stays.
    if (_finalFogTexture == _target || _finalFogTexture == _source) _finalFogTexture = nullptr;
    delete _target;
    delete _source;
    // Null pointers make a second release harmless and let SetupRenderTarget allocate afresh.
    _target = nullptr;
    _source = nullptr;
}

// These components' by-name registration lives here: this file is linked into every program that has
// the fog component, so templates and scenes can always name them.
VASKOR_COMPONENT(FogOfWarSecondary, "FoW.FogOfWarSecondary", f.Field("team", &FogOfWarSecondary::team);)
VASKOR_COMPONENT(HideInFog, "FoW.HideInFog", f.Field("team", &HideInFog::team);
                 f.Field("minFogStrength", &HideInFog::minFogStrength);)
VASKOR_COMPONENT(FogOfWarEvents, "FoW.FogOfWarEvents", f.Field("team", &FogOfWarEvents::team);
                 f.Field("minFogStrength", &FogOfWarEvents::minFogStrength);)

} // namespace FoW
