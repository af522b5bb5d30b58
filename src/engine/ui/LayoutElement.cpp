/*
 * Stores a layout group child's hand-set sizes and, through SetDirty, marks the layout for
 * rebuilding when one of them really changes or the component starts or stops counting.
 */
#include "engine/ui/LayoutElement.h"

#include "engine/core/GameObject.h"

namespace engine {

std::unique_ptr<Component> LayoutElement::Clone(CloneContext& ctx) const {
    (void)ctx;
    // Fields are written directly rather than through the setters, so copying marks no layout.
    auto copy = std::make_unique<LayoutElement>();
    copy->bIgnoreLayout = bIgnoreLayout;
    copy->mMinWidth = mMinWidth;
    copy->mMinHeight = mMinHeight;
    copy->mPreferredWidth = mPreferredWidth;
    copy->mPreferredHeight = mPreferredHeight;
    copy->mFlexibleWidth = mFlexibleWidth;
    copy->mFlexibleHeight = mFlexibleHeight;
    copy->mLayoutPriority = mLayoutPriority;
    return copy;
}

void LayoutElement::SetIgnoreLayout(bool value) {
    if (bIgnoreLayout == value) return;
    bIgnoreLayout = value;
    SetDirty();
}

void LayoutElement::SetLayoutPriority(int value) {
    if (mLayoutPriority == value) return;
    mLayoutPriority = value;
    SetDirty();
}

void LayoutElement::Set(float& field, float value) {
    // Compared exactly: a setter called every frame with the same number marks nothing and costs
    // no rebuild.
    if (field == value) return;
    field = value;
    SetDirty();
}

void LayoutElement::SetDirty() {
    // While disabled the setters only store; OnEnable marks the layout once the values count.
    if (!isActiveAndEnabled()) return;
    LayoutRebuilder::MarkLayoutForRebuild(dynamic_cast<RectTransform*>(transform()));
}

void LayoutElement::OnEnable() { SetDirty(); }

void LayoutElement::OnDisable() {
    // Disabled now, so SetDirty would do nothing: the parent's layout must still drop this one.
    LayoutRebuilder::MarkLayoutForRebuild(dynamic_cast<RectTransform*>(transform()));
}

void LayoutElement::OnTransformParentChanged() { SetDirty(); }

} // namespace engine
