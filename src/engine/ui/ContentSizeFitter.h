#pragma once
// Sizes its own rect to what the layout says the object needs: its min or preferred size on each
// axis (from the layout elements on the object, such as a text or a layout group), or leaves the
// axis alone (Unconstrained). The size is set with the current anchors, around the pivot.
// horizontalFit and verticalFit are plain fields: a change is seen before the next frame's layout
// (or call SetDirty). Main thread only.
#include "engine/ui/Layout.h"

namespace engine {

class ContentSizeFitter : public Component, public ILayoutSelfController, public ILayoutSettingsWatcher {
public:
    enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

    ContentSizeFitter();
    ~ContentSizeFitter() override;
    const char* TypeName() const override { return "ContentSizeFitter"; }
    bool ReceivesFrameEvents() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
    // Marks this rect's layout for the next rebuild.
    void SetDirty();
    // Whether the fields differ from those of the last layout (then marks it); the rebuilder asks.
    bool SettingsChanged() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;

private:
    void FitAlongAxis(int axis);
    FitMode mSeenHorizontal = FitMode::Unconstrained;
    FitMode mSeenVertical = FitMode::Unconstrained;
};

} // namespace engine
