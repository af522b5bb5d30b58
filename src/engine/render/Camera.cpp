/*
 * Draws sprites through cameras and converts points between world, viewport and screen. Each
 * camera lists itself when constructed and makes sure RenderAll is hooked to the loop's render
 * phase; RenderAll then walks the live cameras by depth and calls Render. Render publishes the
 * shader globals and calls DrawScene, either straight into the target or into a temporary that the
 * image effects then pass along. The current camera, the active target and the shader globals are
 * shared state, so Render saves them first and settles them at the end, which lets an effect
 * render another camera.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Transform.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderState.h"
#include "engine/render/SpriteRenderer.h"

namespace engine {

void KeepSpriteRendererType();

namespace {

// Made on first use and not freed, so cameras built or destroyed during static start-up and
// shutdown still find a valid list. Order is creation order, which main and allCameras rely on.
std::vector<Camera*>& Cameras() {
    static auto* all = new std::vector<Camera*>;
    return *all;
}

// The camera whose Render is running. A nested Render puts itself here and then restores the outer
// one, and Render also uses the saved value to tell whether it is nested.
Camera* gCurrent = nullptr;
bool gJoinedLoop = false;
std::function<bool()> gScreenWanted; // null: the screen is drawn every frame
Camera::AfterSpritesHook gAfterSprites;

// The game object test must come before activeInHierarchy: a camera is listed from its constructor
// on, before it belongs to an object.
bool IsLive(const Component* c) {
    return c->enabled() && !c->IsBeingDestroyed() && c->gameObject() && c->gameObject()->activeInHierarchy();
}

// A camera's depth buffer seen as a texture: red (and green, blue) is the device depth, 0..1.
class DepthView final : public Texture {
public:
    explicit DepthView(const RenderTexture& source) : Texture("_CameraDepthTexture"), mSource(source) {
        // Point filtering matters for depth: a blend of two neighbouring depths at an edge would
        // belong to neither surface.
        SetFilterMode(FilterMode::Point);
        SetWrapMode(TextureWrapMode::Clamp);
    }
    int width() const override { return mSource.width(); }
    int height() const override { return mSource.height(); }
    Color GetPixel(int x, int y) const override {
        const float d = mSource.depthPixels()[size_t(Wrap(y, height())) * size_t(width()) + size_t(Wrap(x, width()))];
        return {d, d, d, 1};
    }

private:
    // Held by reference, so the view shows the live depth buffer and must not outlast the render
    // target.
    const RenderTexture& mSource;
};

// The properties a camera's render hands every shader; kept so a camera rendered inside another's
// image effect can give them back.
struct CameraGlobals {
    Vector4 zBufferParams, projectionParams, screenParams, cameraPos;
    Texture* depthTexture = nullptr;
};

int Id(const char* name) { return Shader::PropertyToID(name); }

// The values follow the member order of CameraGlobals. The names must stay the same as in
// WriteGlobals, or a nested render would not give the outer camera all its values back.
CameraGlobals ReadGlobals() {
    static const int z = Id("_ZBufferParams"), p = Id("_ProjectionParams"), s = Id("_ScreenParams"),
                     c = Id("_WorldSpaceCameraPos"), d = Id("_CameraDepthTexture");
    return {Shader::GetGlobalVector(z), Shader::GetGlobalVector(p), Shader::GetGlobalVector(s),
            Shader::GetGlobalVector(c), Shader::GetGlobalTexture(d)};
}

void WriteGlobals(const CameraGlobals& g) {
    static const int z = Id("_ZBufferParams"), p = Id("_ProjectionParams"), s = Id("_ScreenParams"),
                     c = Id("_WorldSpaceCameraPos"), d = Id("_CameraDepthTexture");
    Shader::SetGlobalVector(z, g.zBufferParams);
    Shader::SetGlobalVector(p, g.projectionParams);
    Shader::SetGlobalVector(s, g.screenParams);
    Shader::SetGlobalVector(c, g.cameraPos);
    Shader::SetGlobalTexture(d, g.depthTexture);
}

// Copies the pixels of `rect` (whole pixels) of one texture to (0, 0) of another, or back.
void CopyRect(const RenderTexture& from, int fx, int fy, RenderTexture& to, int tx, int ty, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const int sy = fy + y, dy = ty + y;
        // Rows and columns outside either texture are skipped, not wrapped. Only colour is copied,
        // not depth.
        if (sy < 0 || sy >= from.height() || dy < 0 || dy >= to.height()) continue;
        for (int x = 0; x < w; ++x) {
            const int sx = fx + x, dx = tx + x;
            if (sx < 0 || sx >= from.width() || dx < 0 || dx >= to.width()) continue;
            to.pixels()[size_t(dy) * size_t(to.width()) + size_t(dx)] =
                from.pixels()[size_t(sy) * size_t(from.width()) + size_t(sx)];
        }
    }
}

// One material shared by the sprites that have none of their own, so a change to it would show on
// all of them.
Material& DefaultSpriteMaterial() {
    static Material* material = new Material(std::string("Sprites/Default"), "Sprites-Default");
    return *material;
}

} // namespace

// Clearing the flag lets the next JoinLoop add the render hook again. The callbacks go too, so the
// screen is drawn every frame and nothing runs after the sprites until new ones are set.
void CameraResetLoop() {
    gJoinedLoop = false;
    gScreenWanted = nullptr;
    gAfterSprites = nullptr;
}

Camera::Camera() {
    Cameras().push_back(this);
    JoinLoop();
}

Camera::~Camera() {
    std::erase(Cameras(), this);
    if (gCurrent == this) gCurrent = nullptr;
}

// The copy's constructor already lists it and joins the loop, so only settings are carried over
// here. A setting added to the class must be added here too, or clones fall back to its default.
std::unique_ptr<Component> Camera::Clone(CloneContext& ctx) const {
    (void)ctx; // the target texture is shared, as an asset would be
    auto copy = std::make_unique<Camera>();
    copy->orthographic = orthographic;
    copy->orthographicSize = orthographicSize;
    copy->fieldOfView = fieldOfView;
    copy->nearClipPlane = nearClipPlane;
    copy->farClipPlane = farClipPlane;
    copy->depth = depth;
    copy->rect = rect;
    copy->clearFlags = clearFlags;
    copy->backgroundColor = backgroundColor;
    copy->cullingMask = cullingMask;
    copy->targetTexture = targetTexture;
    copy->depthTextureMode = depthTextureMode;
    copy->mAspect = mAspect;
    return copy;
}

// Runs for each camera made, but the flag keeps RenderAll hooked once; a second hook would draw
// the frame twice.
void Camera::JoinLoop() {
    JoinRenderReset();
    if (gJoinedLoop) return;
    gJoinedLoop = true;
    Loop::AddHook(LoopPhase::Render, &Camera::RenderAll);
}

RenderTexture* Camera::target() const {
    RenderTexture* t = targetTexture.Get();
    return t ? t : RenderTexture::screen();
}

// Rounds the edges, not the size, so that neighbouring viewports meet without a gap or overlap. On
// a target 101 pixels wide, the left half ends at round(50.5) = 51 and the right half starts at
// 51. The last max keeps a negative size from turning the rectangle inside out.
Rect Camera::pixelRect() const {
    const RenderTexture* t = target();
    const float w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
    const float x0 = std::round(Mathf::Clamp01(rect.x) * w), x1 = std::round(Mathf::Clamp01(rect.xMax()) * w);
    const float y0 = std::round(Mathf::Clamp01(rect.y) * h), y1 = std::round(Mathf::Clamp01(rect.yMax()) * h);
    return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

int Camera::pixelWidth() const { return static_cast<int>(pixelRect().width); }
int Camera::pixelHeight() const { return static_cast<int>(pixelRect().height); }

// An override above 0 wins; 0 means there is none and the ratio follows the pixel rectangle. A
// rectangle without height gives 1 instead of a division by zero.
float Camera::aspect() const {
    if (mAspect > 0) return mAspect;
    const Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

// Zero, negative and NaN values all remove the override.
void Camera::SetAspect(float value) { mAspect = value > 0 ? value : 0; }
void Camera::ResetAspect() { mAspect = 0; }

// Goes by creation order, not by depth: of two live cameras with the tag, the older is returned.
// The result is null when there is none.
Camera* Camera::main() {
    for (Camera* c : Cameras())
        if (IsLive(c) && c->CompareTag("MainCamera")) return c;
    return nullptr;
}

// Lower depth comes first and so is drawn first, which leaves cameras of higher depth on top.
std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : Cameras())
        if (IsLive(c)) out.push_back(c);
    // Made in creation order already, so a stable sort keeps age as the tie-break.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

Camera* Camera::current() { return gCurrent; }

Matrix4x4 Camera::projectionMatrix() const {
    if (orthographic) {
        // The size is half the height of the view: size 5 at aspect 1.6 shows -8 to 8 across and
        // -5 to 5 up.
        const float h = orthographicSize, w = orthographicSize * aspect();
        return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    // The object's scale is replaced by one, so scaling the camera or its parents does not zoom or
    // skew the view.
    const Matrix4x4 cameraToWorldRigid = Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one);
    // The camera looks along +z in the world; view space looks down -z.
    return Matrix4x4::Scale({1, 1, -1}) * cameraToWorldRigid.inverse();
}

Matrix4x4 Camera::cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }

// x and y run from 0 to 1 across the view. z is the distance in front of the camera in world
// units, not a depth buffer value, and is negative behind it.
Vector3 Camera::WorldToViewportPoint(Vector3 p) const {
    const Vector4 view = worldToCameraMatrix() * Vector4{p.x, p.y, p.z, 1};
    const Vector4 clip = projectionMatrix() * view;
    // Under perspective w is 0 for points in the camera's own plane, and the tiny value avoids
    // dividing by zero there.
    const float w = clip.w != 0 ? clip.w : 1e-20f;
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, -view.z};
}

// Undoes WorldToViewportPoint, with v.z as the distance from the camera. The orthographic branch
// spreads x and y by the view size alone, whatever the distance.
Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
    const float nx = v.x * 2 - 1, ny = v.y * 2 - 1, distance = v.z;
    Vector3 view;
    if (orthographic) {
        view = {nx * orthographicSize * aspect(), ny * orthographicSize, -distance};
    } else {
        const float tanHalf = std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
        // The view widens with distance: at 90 degrees tanHalf is 1, so viewport (1, 0.5) at
        // distance 10 and aspect 1 becomes (10, 0, -10) in view space.
        view = {nx * tanHalf * aspect() * distance, ny * tanHalf * distance, -distance};
    }
    return cameraToWorldMatrix().MultiplyPoint(view);
}

// Measured from the viewport's corner: with a viewport at x 400 and 400 wide, screen x 600 gives
// 0.5. A side of zero length gives 0.
Vector3 Camera::ScreenToViewportPoint(Vector3 p) const {
    const Rect r = pixelRect();
    return {r.width != 0 ? (p.x - r.x) / r.width : 0, r.height != 0 ? (p.y - r.y) / r.height : 0, p.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    const Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 p) const { return ViewportToScreenPoint(WorldToViewportPoint(p)); }
// z must hold the wanted distance from the camera. With z at 0 a perspective camera gives back its
// own position for any pixel.
Vector3 Camera::ScreenToWorldPoint(Vector3 p) const { return ViewportToWorldPoint(ScreenToViewportPoint(p)); }

// The ray starts on the near plane and v.z is ignored. Orthographic rays all run along forward,
// while perspective rays fan out from the camera's position through their starting point.
Ray Camera::ViewportPointToRay(Vector3 v) const {
    const Vector3 origin = ViewportToWorldPoint({v.x, v.y, nearClipPlane});
    if (orthographic) return Ray(origin, transform()->forward());
    return Ray(origin, origin - transform()->position());
}

Ray Camera::ScreenPointToRay(Vector3 p) const { return ViewportPointToRay(ScreenToViewportPoint(p)); }

// Component order on the game object is the order in which the effects run. Render collects them
// afresh, so switching an effect on or off counts from the next render.
std::vector<ImageEffect*> Camera::ActiveEffects() const {
    std::vector<ImageEffect*> effects;
    const GameObject* go = gameObject();
    if (!go) return effects;
    for (size_t i = 0; i < go->componentCount(); ++i) {
        Component* c = go->GetComponentAt(i);
        if (!c || !c->enabled() || c->IsBeingDestroyed()) continue;
        if (auto* effect = dynamic_cast<ImageEffect*>(c)) effects.push_back(effect);
    }
    return effects;
}

// The viewport is in the pixels of out, not of the screen: the effects path passes a rectangle
// starting at 0, 0 because its temporary holds just the camera's viewport.
void Camera::DrawScene(RenderTexture* out, Rect viewport) {
    // Clear.
    const bool clearColor = clearFlags == CameraClearFlags::Skybox || clearFlags == CameraClearFlags::SolidColor;
    const bool clearDepth = clearFlags != CameraClearFlags::Nothing;
    RenderTexture* previous = RenderTexture::active();
    RenderTexture::SetActive(out);
    GL::Viewport(viewport);
    // Skybox is a clear to one flat colour here. Depth keeps the colours already there, and
    // Nothing keeps the depth as well.
    GL::Clear(clearDepth, clearColor, clearFlags == CameraClearFlags::Skybox ? kSkyColor : backgroundColor);

    // Sprites: by sorting order, then farthest first, then oldest first.
    const Matrix4x4 view = worldToCameraMatrix(), projection = projectionMatrix();
    struct Item {
        SpriteRenderer* renderer;
        float distance;
    };
    std::vector<Item> items;
    for (SpriteRenderer* r : SpriteRenderer::All()) {
        // Layer n is drawn when bit n of the mask is set; layer 5, for example, needs the bit
        // worth 32.
        if (!IsLive(r) || !(cullingMask & (1 << r->gameObject()->layer()))) continue;
        const Sprite* sprite = r->sprite.Get();
        if (!sprite || !sprite->texture()) continue;
        const Vector3 p = r->transform()->position();
        // View space looks down -z, so the sign is turned to make a larger number mean farther
        // away.
        items.push_back({r, -(view * Vector4{p.x, p.y, p.z, 1}).z});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.renderer->sortingOrder != b.renderer->sortingOrder)
            return a.renderer->sortingOrder < b.renderer->sortingOrder;
        return a.distance > b.distance;
    });

    // One material serves all sprites: its "_MainTex" is set anew before each draw, so the
    // materials that sprites share are not written to.
    static Material* overrides = new Material(std::string(), "SpriteProperties");
    static const int mainTex = Shader::PropertyToID("_MainTex");
    const raster::Target target = raster::MakeTarget(out, viewport);
    for (const Item& item : items) {
        const SpriteRenderer& r = *item.renderer;
        const Sprite& sprite = *r.sprite.Get();
        Texture2D* texture = sprite.texture();
        const Material& material = r.material.Get() ? *r.material.Get() : DefaultSpriteMaterial();
        const Shader& shader = ShaderToDraw(material);

        // The quad around the pivot, in the object's space; flips mirror it about the pivot.
        const Rect& rc = sprite.rect();
        const float ppu = sprite.pixelsPerUnit();
        // Pixels become world units through ppu: a sprite 32 pixels wide at 16 per unit with pivot
        // x 0.25 runs from -0.5 to 1.5.
        float x0 = -sprite.pivot().x * rc.width / ppu, x1 = (1 - sprite.pivot().x) * rc.width / ppu;
        float y0 = -sprite.pivot().y * rc.height / ppu, y1 = (1 - sprite.pivot().y) * rc.height / ppu;
        const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
        // Texture coordinates are the sprite's part of the whole texture: 32 pixels from x 64 in a
        // texture 128 wide give 0.5 to 0.75.
        float u0 = rc.x / tw, u1 = rc.xMax() / tw, v0 = rc.y / th, v1 = rc.yMax() / th;
        // Mirroring about the pivot: the corners move to the other side, and so their texels do.
        if (r.flipX) {
            // The pair is built from the old values before either is assigned. An extent of -0.5
            // to 1.5 becomes -1.5 to 0.5, so x0 stays the left edge and only the texels trade
            // sides.
            std::tie(x0, x1) = std::pair(-x1, -x0);
            std::swap(u0, u1);
        }
        if (r.flipY) {
            std::tie(y0, y1) = std::pair(-y1, -y0);
            std::swap(v0, v1);
        }
        const VertexInput quad[4] = {{{x0, y0, 0}, {u0, v0}, r.color},
                                     {{x1, y0, 0}, {u1, v0}, r.color},
                                     {{x1, y1, 0}, {u1, v1}, r.color},
                                     {{x0, y1, 0}, {u0, v1}, r.color}};

        overrides->SetTexture(mainTex, texture);
        ShaderContext ctx(&material);
        ctx.SetOverrides(overrides); // the sprite's texture is "_MainTex", whatever the material holds
        ctx.modelMatrix = r.transform()->localToWorldMatrix();
        ctx.viewMatrix = view;
        ctx.projectionMatrix = projection;
        // Read from right to left: object to world, world to view, view to clip.
        ctx.mvp = projection * view * ctx.modelMatrix;
        ctx.targetSize = {static_cast<float>(out->width()), static_cast<float>(out->height())};
        raster::FillCameraValues(ctx);
        for (const ShaderPass& pass : shader.passes()) {
            VertexOutput transformed[4];
            raster::TransformVertices(pass, ctx, quad, transformed);
            raster::DrawQuads(target, pass, ctx, transformed);
        }
    }
    // The hook runs while out is still the active target and before any image effect, so what it
    // draws goes through the effects too.
    if (gAfterSprites) gAfterSprites(*this, out, viewport);
    RenderTexture::SetActive(previous);
}

void Camera::Render() {
    if (!gameObject()) return;
    Camera* previousCamera = gCurrent;
    const CameraGlobals previousGlobals = ReadGlobals();
    RenderTexture* previousActive = RenderTexture::active();
    gCurrent = this;

    const float n = nearClipPlane, f = farClipPlane;
    RenderTexture* final = target();
    const Rect pixels = pixelRect();
    const Vector3 position = transform()->position();
    CameraGlobals globals;
    // With near 1 and far 10 this is (-9, 10, -0.9, 1). Then 1 / (-0.9 * d + 1) turns depth 0 into
    // distance 1 and depth 1 into distance 10.
    globals.zBufferParams = {1 - f / n, f / n, (1 - f / n) / f, (f / n) / f};
    globals.projectionParams = {1, n, f, 1 / f};
    // An 800 by 600 viewport gives (800, 600, 1.00125, 1.00167). The max guards the division when
    // the viewport is empty.
    globals.screenParams = {pixels.width, pixels.height, 1 + 1 / std::max(pixels.width, 1.0f),
                            1 + 1 / std::max(pixels.height, 1.0f)};
    globals.cameraPos = {position.x, position.y, position.z, 1};
    // The earlier depth texture stays in place while the scene is drawn; this camera's own is
    // published only after DrawScene has filled it.
    globals.depthTexture = previousGlobals.depthTexture;
    WriteGlobals(globals);

    const std::vector<ImageEffect*> effects = ActiveEffects();
    const int w = static_cast<int>(pixels.width), h = static_cast<int>(pixels.height);
    const int px = static_cast<int>(pixels.x), py = static_cast<int>(pixels.y);
    if (effects.empty()) {
        if (w > 0 && h > 0) DrawScene(final, pixels);
    } else if (w > 0 && h > 0) {
        // The scene goes into a temporary with a depth buffer; each effect reads the previous image
        // and writes the next; the last writes the target (or a temporary copied into the viewport).
        RenderTexture* scene = RenderTexture::GetTemporary(w, h, 24);
        // DrawScene clears no colour for these two flags, so the target's image has to be in the
        // temporary beforehand.
        if (clearFlags == CameraClearFlags::Depth || clearFlags == CameraClearFlags::Nothing)
            CopyRect(*final, px, py, *scene, 0, 0, w, h); // what was there shows through
        DrawScene(scene, {0, 0, static_cast<float>(w), static_cast<float>(h)});

        DepthView depthView(*scene);
        if (depthTextureMode & DepthTextureMode::Depth) {
            globals.depthTexture = &depthView;
            WriteGlobals(globals);
        }
        // Only a camera that covers the full target can let its last effect write there directly.
        // A right half of 800 by 600 has px 400 and w 400, so it takes the route through a
        // temporary.
        const bool whole = px == 0 && py == 0 && w == final->width() && h == final->height();
        RenderTexture* source = scene;
        for (size_t i = 0; i < effects.size(); ++i) {
            const bool last = i + 1 == effects.size();
            RenderTexture* destination = last && whole ? final : RenderTexture::GetTemporary(w, h, 0);
            // Filled with the target's pixels first, so that those the last effect leaves alone
            // return unchanged in the copy below.
            if (last && !whole) CopyRect(*final, px, py, *destination, 0, 0, w, h);
            effects[i]->OnRenderImage(source, destination);
            // An intermediate image is done with once the next one is written. The scene is kept
            // until the loop ends, because depthView reads its depth buffer for the later effects.
            if (source != scene) RenderTexture::ReleaseTemporary(source);
            source = destination;
        }
        // Here source is the last temporary. When whole is true it is the target itself, which
        // must not be released.
        if (!whole) {
            CopyRect(*source, 0, 0, *final, px, py, w, h);
            RenderTexture::ReleaseTemporary(source);
        }
        RenderTexture::ReleaseTemporary(scene);
    }

    RenderTexture::SetActive(previousActive);
    gCurrent = previousCamera;
    // A camera rendered inside another's effects hands that one its values back; at the top level the
    // last camera's values stay, except its depth texture, which lived only while its effects ran.
    if (previousCamera) {
        WriteGlobals(previousGlobals);
    } else {
        globals.depthTexture = previousGlobals.depthTexture;
        WriteGlobals(globals);
    }
}

void Camera::RenderAll() {
    // Handles: a camera's effect may destroy another camera.
    std::vector<Handle<Camera>> cameras;
    for (Camera* c : allCameras()) cameras.emplace_back(c);
    // Asked once per pass, so all cameras that draw to the screen get the same answer.
    const bool screenWanted = ScreenWanted();
    for (const Handle<Camera>& c : cameras) {
        Camera* camera = c.Get();
        // Tested again because an earlier camera's render may have switched this one off since the
        // list was made.
        if (!camera || !IsLive(camera)) continue;
        // Cameras with a target texture are drawn even when the screen is not wanted.
        if (!camera->targetTexture && !screenWanted) continue;
        camera->Render();
    }
}

// An empty function brings back drawing on every frame.
void Camera::SetScreenWanted(std::function<bool()> wanted) {
    JoinRenderReset();
    gScreenWanted = std::move(wanted);
}

bool Camera::ScreenWanted() { return !gScreenWanted || gScreenWanted(); }

// There is one hook for all cameras: a new one replaces the last, and an empty one turns it off.
void Camera::SetAfterSpritesHook(AfterSpritesHook hook) {
    JoinRenderReset();
    gAfterSprites = std::move(hook);
}

// targetTexture and the aspect override are not among the fields listed here. rect goes through a
// getter and setter that present it as a vector.
VASKOR_COMPONENT(Camera, "Camera", f.Field("orthographic", &Camera::orthographic);
                 f.Field("orthographicSize", &Camera::orthographicSize); f.Field("fieldOfView", &Camera::fieldOfView);
                 f.Field("nearClipPlane", &Camera::nearClipPlane); f.Field("farClipPlane", &Camera::farClipPlane);
                 f.Field("depth", &Camera::depth);
                 f.Property("rect", &Camera::GetRectAsVector, &Camera::SetRectFromVector);
                 f.Enum("clearFlags", &Camera::clearFlags,
                        {{"Skybox", CameraClearFlags::Skybox},
                         {"SolidColor", CameraClearFlags::SolidColor},
                         {"Depth", CameraClearFlags::Depth},
                         {"Nothing", CameraClearFlags::Nothing}});
                 f.Field("backgroundColor", &Camera::backgroundColor); f.Field("cullingMask", &Camera::cullingMask);
                 f.Enum("depthTextureMode", &Camera::depthTextureMode,
                        {{"None", DepthTextureMode::None}, {"Depth", DepthTextureMode::Depth}});)

// Naming this from start-up keeps both declarations (this file's and the sprite renderer's) in a
// program linked from the static library.
void RegisterRenderComponents() { KeepSpriteRendererType(); }

} // namespace engine
