#pragma once
// Sizes set by hand for a layout group's child: min, preferred and flexible width and height (-1 is
// unset: another element on the object, or the default, answers), or ignoreLayout to take the object
// out of its parent's layout. Of several elements on one object the one with the highest
// layoutPriority answers each value it sets. Every setter marks the layout for rebuilding.
// Main thread only.
#include "engine/ui/Layout.h"

namespace engine {

class LayoutElement : public Component, public ILayoutElement, public ILayoutIgnorer {
public:
    const char* TypeName() const override { return "LayoutElement"; }
    bool ReceivesFrameEvents() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    bool ignoreLayout() const override { return bIgnoreLayout; }
    void SetIgnoreLayout(bool value);

    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return mMinWidth; }
    float minHeight() const override { return mMinHeight; }
    float preferredWidth() const override { return mPreferredWidth; }
    float preferredHeight() const override { return mPreferredHeight; }
    float flexibleWidth() const override { return mFlexibleWidth; }
    float flexibleHeight() const override { return mFlexibleHeight; }
    int layoutPriority() const override { return mLayoutPriority; }
    void SetMinWidth(float value) { Set(mMinWidth, value); }
    void SetMinHeight(float value) { Set(mMinHeight, value); }
    void SetPreferredWidth(float value) { Set(mPreferredWidth, value); }
    void SetPreferredHeight(float value) { Set(mPreferredHeight, value); }
    void SetFlexibleWidth(float value) { Set(mFlexibleWidth, value); }
    void SetFlexibleHeight(float value) { Set(mFlexibleHeight, value); }
    void SetLayoutPriority(int value);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;

private:
    void Set(float& field, float value);
    void SetDirty();

    bool bIgnoreLayout = false;
    float mMinWidth = -1;
    float mMinHeight = -1;
    float mPreferredWidth = -1;
    float mPreferredHeight = -1;
    float mFlexibleWidth = -1;
    float mFlexibleHeight = -1;
    int mLayoutPriority = 1;
};

} // namespace engine
