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

// A layout component whose settings are plain fields: before each rebuild the rebuilder asks every
// watched one whether they changed since it last looked (it then marks its own layout).
struct ILayoutSettingsWatcher {
    virtual ~ILayoutSettingsWatcher() = default;
    virtual bool SettingsChanged() = 0;
};

class LayoutRebuilder {
public:
    // Marks the layout root above `rect` for the next rebuild.
    static void MarkLayoutForRebuild(RectTransform* rect);
    // Rebuilds the layout under `layoutRoot` now.
    static void ForceRebuildLayoutImmediate(RectTransform* layoutRoot);
    // Runs the rebuilds marked since the last call (Canvas::UpdateCanvases).
    static void RebuildMarked();
    // Inside a rebuild. Meanwhile the rect changes of a root being rebuilt mark nothing more; marks of
    // other roots are rebuilt after it in the same call.
    static bool IsRebuilding();
    // Layout roots rebuilt since the engine started or was reset (tests count rebuilds by it).
    static int rebuildCount();
    // Enabled watchers (layout groups, fitters) join while enabled.
    static void Watch(ILayoutSettingsWatcher* watcher);
    static void Unwatch(ILayoutSettingsWatcher* watcher);
};

// Sizes as the layout sees them: of the enabled ILayoutElements on the object, the highest priority
// that sets a value (>= 0) answers it, the largest value among equals; 0 when none does. The
// preferred size is at least the min size. A bare rect answers 0 rather than its current size, so a
// layout never feeds on its own last result.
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
