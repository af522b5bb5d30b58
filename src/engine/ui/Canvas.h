#pragma once
// A canvas is the root of a UI tree (or a nested canvas inside one). Render modes:
//   ScreenSpaceOverlay  drawn over everything on the screen after the cameras, in pixels; its rect
//                       is the screen (size = screen size / scaleFactor)
//   ScreenSpaceCamera   drawn by worldCamera (the screen size, planeDistance in front of it); without
//                       a worldCamera it draws as an overlay
//   WorldSpace          a rect in the scene, drawn by every camera that sees its layer
// Canvases draw by sortingOrder (lower first), then by when they were made. A nested canvas draws
// with its root canvas's order unless overrideSorting is on. A canvas group multiplies the alpha of
// everything below it, and with interactable/blocksRaycasts off takes it out of pointer events.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Camera;
class GameObject;
class RenderTexture;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component {
public:
    Canvas();
    ~Canvas() override;
    const char* TypeName() const override { return "Canvas"; }
    bool ReceivesFrameEvents() const override { return false; }
    bool AllowMultiple() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    void RemapReferences(const CloneContext& ctx) override;

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    Handle<Camera> worldCamera;
    float planeDistance = 100;
    int sortingOrder = 0;
    bool overrideSorting = false;
    float scaleFactor = 1;
    float referencePixelsPerUnit = 100;

    // The topmost canvas above (or this one).
    Canvas* rootCanvas() const;
    bool isRootCanvas() const { return rootCanvas() == this; }
    // What it draws with: overrideSorting or a root: its own sortingOrder; else the root's.
    int renderOrder() const;
    // The camera whose view pointer events and drawing go through: worldCamera for camera and world
    // canvases (the root's), null for overlays.
    Camera* eventCamera() const;
    // The render mode that applies (a nested canvas takes its root's; a camera canvas without a
    // camera acts as an overlay).
    RenderMode effectiveRenderMode() const;

    // Every live root canvas, by render order then age.
    static std::vector<Canvas*> RootCanvases();
    // Re-places overlay and camera root canvases over the screen (size, scale) and rebuilds what is
    // dirty: layouts first, then meshes. The frame loop calls it before the cameras render.
    static void UpdateCanvases();
    // Draws the overlay canvases into the screen buffer (after the cameras).
    static void DrawOverlays();
    // Draws the camera canvases of `camera` and the world canvases on layers it sees into `target`
    // over `viewport` (the camera's hook after its sprites).
    static void DrawForCamera(Camera& camera, RenderTexture* target, Rect viewport);
    // Joins the frame loop (UpdateCanvases before the cameras, DrawOverlays after them) and the
    // cameras' drawing; called when a canvas is made. Again is harmless.
    static void JoinLoop();
    // Canvases drawn as their own layer, in drawing order: root canvases and nested ones with
    // overrideSorting, by render order then age.
    static std::vector<Canvas*> SortedCanvases();

    // Canvas world space to pixels of what it draws into: for overlays the screen; for camera and
    // world canvases through `camera` (its view, projection and pixel rect).
    static Matrix4x4 WorldToPixels(const Canvas& canvas, const Camera* camera);
    // Made-order number (the age tie-break).
    uint64_t serial() const { return mSerial; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;

private:
    uint64_t mSerial = 0;
};

class CanvasGroup : public Component {
public:
    const char* TypeName() const override { return "CanvasGroup"; }
    bool ReceivesFrameEvents() const override { return false; }
    bool AllowMultiple() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // The product of the alphas of the groups on `go` and above it (up to one that ignores parents).
    static float AlphaOf(const GameObject* go);
    // Whether the groups on `go` and above let pointer rays stop there / controls be used.
    static bool BlocksRaycasts(const GameObject* go);
    static bool Interactable(const GameObject* go);
};

} // namespace engine
