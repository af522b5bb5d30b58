#pragma once
// The layout contract. Elements report their sizes (ILayoutElement: texts and images their preferred
// size, LayoutElement what is set on it); controllers set rects (ILayoutController: layout groups
// their children, content size fitters their own). A rebuild runs per layout root (the topmost
// layout group or self-controller above a changed rect): every element's horizontal input is
// calculated children first, then the horizontal layout is set parents first, then the same for the
// vertical axis. Changes mark a rect with MarkLayoutForRebuild; the rebuild runs once per frame
// before the meshes (Canvas::UpdateCanvases) or at once with ForceRebuildLayoutImmediate.
// Main thread only.
#include "engine/core/Component.h"
#include "engine/core/RectTransform.h"

namespace engine {

struct ILayoutElement {
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() = 0;
    virtual void CalculateLayoutInputVertical() = 0;
    virtual float minWidth() const = 0;
    virtual float preferredWidth() const = 0;
    virtual float flexibleWidth() const = 0;
    virtual float minHeight() const = 0;
    virtual float preferredHeight() const = 0;
    virtual float flexibleHeight() const = 0;
    // Of several elements on one object, the highest priority answers each value it sets (>= 0).
    virtual int layoutPriority() const = 0;
};

struct ILayoutController {
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};
// Sets the rects of its children.
struct ILayoutGroup : ILayoutController {};
// Sets its own rect.
struct ILayoutSelfController : ILayoutController {};
// An element a layout group leaves out (LayoutElement.ignoreLayout).
struct ILayoutIgnorer {
    virtual ~ILayoutIgnorer() = default;
    virtual bool ignoreLayout() const = 0;
};

class LayoutRebuilder {
public:
    // Marks the layout root above `rect` for the next rebuild.
    static void MarkLayoutForRebuild(RectTransform* rect);
    // Rebuilds the layout under `layoutRoot` now.
    static void ForceRebuildLayoutImmediate(RectTransform* layoutRoot);
    // Runs the rebuilds marked since the last call (Canvas::UpdateCanvases).
    static void RebuildMarked();
};

// Sizes as the layout sees them: the values of the highest-priority ILayoutElement on the object
// (0 for min and flexible, and the rect's size for preferred, when none answers).
class LayoutUtility {
public:
    static float GetMinSize(RectTransform* rect, int axis);
    static float GetPreferredSize(RectTransform* rect, int axis);
    static float GetFlexibleSize(RectTransform* rect, int axis);
    static float GetMinWidth(RectTransform* rect) { return GetMinSize(rect, 0); }
    static float GetPreferredWidth(RectTransform* rect) { return GetPreferredSize(rect, 0); }
    static float GetFlexibleWidth(RectTransform* rect) { return GetFlexibleSize(rect, 0); }
    static float GetMinHeight(RectTransform* rect) { return GetMinSize(rect, 1); }
    static float GetPreferredHeight(RectTransform* rect) { return GetPreferredSize(rect, 1); }
    static float GetFlexibleHeight(RectTransform* rect) { return GetFlexibleSize(rect, 1); }
};

} // namespace engine
