/*
 * Resizes its own rect to its minimum or preferred layout size, one axis at a time. The settings
 * last laid out are remembered, so that SettingsChanged can spot an edit to the plain fields and
 * mark the layout again.
 */
#include "engine/ui/ContentSizeFitter.h"

#include "engine/core/GameObject.h"

namespace engine {

ContentSizeFitter::ContentSizeFitter() = default;
ContentSizeFitter::~ContentSizeFitter() { LayoutRebuilder::Unwatch(this); }

std::unique_ptr<Component> ContentSizeFitter::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<ContentSizeFitter>();
    copy->horizontalFit = horizontalFit;
    copy->verticalFit = verticalFit;
    return copy;
}

void ContentSizeFitter::SetLayoutHorizontal() { FitAlongAxis(0); }
void ContentSizeFitter::SetLayoutVertical() { FitAlongAxis(1); }

void ContentSizeFitter::FitAlongAxis(int axis) {
    // Both axes are recorded whichever one is being fitted, and before the early returns, so an
    // unconstrained axis also counts as seen.
    mSeenHorizontal = horizontalFit;
    mSeenVertical = verticalFit;
    const FitMode fit = axis == 0 ? horizontalFit : verticalFit;
    if (fit == FitMode::Unconstrained) return;
    auto* rect = dynamic_cast<RectTransform*>(transform());
    if (!rect) return;
    const float size =
        fit == FitMode::MinSize ? LayoutUtility::GetMinSize(rect, axis) : LayoutUtility::GetPreferredSize(rect, axis);
    rect->SetSizeWithCurrentAnchors(static_cast<RectTransform::Axis>(axis), size);
}

void ContentSizeFitter::SetDirty() {
    if (!isActiveAndEnabled()) return;
    LayoutRebuilder::MarkLayoutForRebuild(dynamic_cast<RectTransform*>(transform()));
}

bool ContentSizeFitter::SettingsChanged() {
    if (horizontalFit == mSeenHorizontal && verticalFit == mSeenVertical) return false;
    // Recorded here as well, so one edit reports a change only once even if no layout has run
    // before the next check.
    mSeenHorizontal = horizontalFit;
    mSeenVertical = verticalFit;
    SetDirty();
    return true;
}

void ContentSizeFitter::OnEnable() {
    mSeenHorizontal = horizontalFit;
    mSeenVertical = verticalFit;
    LayoutRebuilder::Watch(this);
    SetDirty();
}

void ContentSizeFitter::OnDisable() {
    LayoutRebuilder::Unwatch(this);
    // Marked directly because SetDirty does nothing for a component that is no longer active and
    // enabled.
    LayoutRebuilder::MarkLayoutForRebuild(dynamic_cast<RectTransform*>(transform()));
}

void ContentSizeFitter::OnRectTransformDimensionsChange() { SetDirty(); }

} // namespace engine
