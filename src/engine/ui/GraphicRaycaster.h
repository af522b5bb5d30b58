#pragma once
// Raycasters turn a pointer's screen position into the UI objects under it. The event system asks
// every enabled raycaster for its hits and sorts them all into one list, topmost first.
//
// GraphicRaycaster sits on a canvas and hits the graphics drawn by that canvas (a nested canvas needs
// a raycaster of its own): graphics that are active and enabled, have raycastTarget on, are not under
// a canvas group that lets rays through (blocksRaycasts off), contain the point in their rect and
// agree through Graphic::Raycast (which answers for sprite alpha and clipping masks). With
// ignoreReversedGraphics, graphics turned away from the camera are skipped. A world canvas is hit
// through its worldCamera, else the main camera, else not at all. Its hits are ordered topmost first: the later drawn
// graphic (higher depth) wins.
//
// A canvas takes pointer events only through a GraphicRaycaster on it. Set in scenes and templates
// as "GraphicRaycaster". Main thread only.
#include <climits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventData.h"

namespace engine {

class Camera;
class Canvas;

class BaseRaycaster : public Component {
public:
    BaseRaycaster();
    ~BaseRaycaster() override;
    const char* TypeName() const override { return "BaseRaycaster"; }
    bool ReceivesFrameEvents() const override { return false; }

    // Appends this raycaster's hits for the pointer to `results`, topmost first.
    virtual void Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) = 0;
    // The camera the hits are seen through (null: screen overlay).
    virtual Camera* eventCamera() const = 0;
    // Orders raycasters against each other: higher first. Overlay canvases answer their sorting
    // order; raycasters seen through a camera INT_MIN (the camera depth orders those).
    virtual int sortOrderPriority() const { return INT_MIN; }
    virtual int renderOrderPriority() const { return INT_MIN; }

    // Every enabled raycaster on an active object, in the order they were enabled.
    static const std::vector<BaseRaycaster*>& All();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

class GraphicRaycaster : public BaseRaycaster {
public:
    enum class BlockingObjects { None = 0, TwoD = 1, ThreeD = 2, All = 3 };

    const char* TypeName() const override { return "GraphicRaycaster"; }
    bool AllowMultiple() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    bool ignoreReversedGraphics = true;
    // Only None is honoured: scene objects never hide UI from the pointer.
    BlockingObjects blockingObjects = BlockingObjects::None;

    void Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) override;
    Camera* eventCamera() const override;
    int sortOrderPriority() const override;
    int renderOrderPriority() const override;

    // The canvas on this object (null when there is none: nothing is hit).
    Canvas* canvas() const;
};

} // namespace engine
