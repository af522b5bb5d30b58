#pragma once
// A camera renders what it sees into its target texture, or into the screen buffer when it has none.
// It looks along its transform's +z (view space looks down -z, as projection matrices expect) and
// draws, in this order: the clear its clearFlags ask for, the enabled sprite renderers on active
// objects of the layers in cullingMask (by sortingOrder, then farthest first, then oldest first),
// then the image effects on its object.
//
// Cameras render every frame in the loop's Render phase, enabled ones on active objects by ascending
// depth; Render() renders one at once. Set in scenes and templates under the type name "Camera" (every
// field below but targetTexture; rect as [x, y, width, height], enums by name).
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ray.h"
#include "engine/render/RenderTexture.h"

namespace engine {

enum class CameraClearFlags {
    Skybox,     // fills with the sky colour, kSkyColor (a flat sky: there is no sky box here)
    SolidColor, // fills with backgroundColor
    Depth,      // clears only the depth buffer
    Nothing,    // keeps colour and depth
};

// Textures a camera makes for its image effects.
enum class DepthTextureMode : int { None = 0, Depth = 1 };
constexpr DepthTextureMode operator|(DepthTextureMode a, DepthTextureMode b) {
    return static_cast<DepthTextureMode>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr DepthTextureMode& operator|=(DepthTextureMode& a, DepthTextureMode b) { return a = a | b; }
// Whether any flag of b is set in a: `if (camera->depthTextureMode & DepthTextureMode::Depth)`.
constexpr bool operator&(DepthTextureMode a, DepthTextureMode b) {
    return (static_cast<int>(a) & static_cast<int>(b)) != 0;
}

// Post-processing on a camera: a component on the camera's object that also derives from this runs
// after the scene is drawn (enabled ones, in component order). source holds the camera's image (with
// its depth buffer); destination is the next effect's source or the final target. An effect must
// write destination (usually Graphics::Blit): what it does not write stays as it was.
class ImageEffect {
public:
    virtual ~ImageEffect() = default;
    virtual void OnRenderImage(RenderTexture* source, RenderTexture* destination) = 0;
};

class Camera : public Component {
public:
    // The colour Skybox clears to.
    static constexpr Color kSkyColor{0.19f, 0.30f, 0.47f, 1.0f};

    Camera();
    ~Camera() override;
    const char* TypeName() const override { return "Camera"; }
    bool ReceivesFrameEvents() const override { return false; }
    bool AllowMultiple() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    bool orthographic = false;
    float orthographicSize = 5; // half the view's height in world units
    float fieldOfView = 60;     // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    float depth = 0;       // render order: lower first
    Rect rect{0, 0, 1, 1}; // viewport, as fractions of the target
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 0};
    int cullingMask = -1;                // bit per layer; -1 = all
    Handle<RenderTexture> targetTexture; // set from code and scripts (render textures are not assets)
    DepthTextureMode depthTextureMode = DepthTextureMode::None;

    // Width over height of the pixel rect, unless set.
    float aspect() const;
    void SetAspect(float aspect);
    void ResetAspect();

    // What it draws into: the target texture, else the screen buffer.
    RenderTexture* target() const;
    // The viewport in pixels of the target (rect times the target's size, rounded).
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;

    // Enabled, on an active object and tagged "MainCamera": the first such camera made; null if none.
    static Camera* main();
    // Enabled cameras on active objects, by ascending depth (then age).
    static std::vector<Camera*> allCameras();
    // The camera rendering right now (null outside a render).
    static Camera* current();

    Matrix4x4 projectionMatrix() const;
    // World to view space (view space looks down -z); ignores the transform's scale.
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 cameraToWorldMatrix() const;

    // Screen points are pixels of the target, origin bottom-left; z is the distance in world units
    // in front of the camera (along its forward axis). Viewport points are 0..1 over the pixel rect.
    Vector3 WorldToScreenPoint(Vector3 position) const;
    Vector3 ScreenToWorldPoint(Vector3 position) const;
    Vector3 WorldToViewportPoint(Vector3 position) const;
    Vector3 ViewportToWorldPoint(Vector3 position) const;
    Vector3 ScreenToViewportPoint(Vector3 position) const;
    Vector3 ViewportToScreenPoint(Vector3 position) const;
    // From the near plane through the point (perspective), or along forward (orthographic).
    Ray ScreenPointToRay(Vector3 position) const;
    Ray ViewportPointToRay(Vector3 position) const;

    // Renders this camera now (enabled or not).
    void Render();

    // Renders every enabled camera on an active object, by depth (the Render phase hook).
    static void RenderAll();
    // Joins the loop's Render phase (cameras render each frame); called on first use of a camera.
    static void JoinLoop();
    // Whether the frame loop renders the cameras that draw to the screen this frame. A headless run
    // has no display, so a program may ask for the screen only on the frames it looks at (a capture):
    // those cameras then skip the other frames, and with them the whole cost of the screen image.
    // Cameras with a target texture render every frame, since others read their targets. Null (the
    // default, and after Engine::Reset): every frame.
    static void SetScreenWanted(std::function<bool()> wanted);
    // Whether the screen is drawn this frame (true without a SetScreenWanted test).
    static bool ScreenWanted();

    // Drawing of higher parts into a camera's image: called after its sprites, with its target and
    // pixel viewport, while it is Camera::current(). One hook (a later call replaces it; empty
    // removes it); dropped by Engine::Reset. The UI draws its camera and world canvases here.
    using AfterSpritesHook = std::function<void(Camera& camera, RenderTexture* target, Rect viewport)>;
    static void SetAfterSpritesHook(AfterSpritesHook hook);

    // The viewport rect as (x, y, width, height): how scenes and templates give it.
    Vector4 GetRectAsVector() const { return {rect.x, rect.y, rect.width, rect.height}; }
    void SetRectFromVector(Vector4 v) { rect = {v.x, v.y, v.z, v.w}; }

private:
    // Draws the scene (clear, sprites) into `target` over `viewport` (pixels).
    void DrawScene(RenderTexture* target, Rect viewport);
    // The camera's image effects, in component order.
    std::vector<ImageEffect*> ActiveEffects() const;

    float mAspect = 0; // 0: from the pixel rect
};

// Keeps the by-name registration of the render components (SpriteRenderer, Camera) in programs that
// only meet them in scenes and templates. Again is harmless.
void RegisterRenderComponents();

} // namespace engine
