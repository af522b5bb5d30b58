/*
 * Sizes and places the rect children of a row, a column or a grid. A rebuild calls four steps in
 * order: horizontal input, which also collects the children, horizontal layout, vertical input,
 * vertical layout. The later steps reuse that child list and the totals stored per axis, so they
 * depend on the earlier ones having run. Rows and columns share one pair of routines told apart by
 * a flag, while the grid has its own cell arithmetic. Settings are plain fields, so snapshots of
 * them tell the rebuilder's poll when to mark the layout.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiTypes.h"

namespace engine {

// ---- LayoutGroup -------------------------------------------------------------------------------

LayoutGroup::LayoutGroup() = default;
// The rebuilder keeps raw watcher pointers, so a group must leave the list before its memory goes.
// After OnDisable this finds nothing to erase.
LayoutGroup::~LayoutGroup() { LayoutRebuilder::Unwatch(this); }

RectTransform* LayoutGroup::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

// Packs the four sides as x left, y right, z top, w bottom; SetPaddingVector must read them back
// in the same order.
Vector4 LayoutGroup::paddingVector() const {
    return {static_cast<float>(padding.left), static_cast<float>(padding.right), static_cast<float>(padding.top),
            static_cast<float>(padding.bottom)};
}

// Rounds to whole units, halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
void LayoutGroup::SetPaddingVector(Vector4 value) {
    padding = {static_cast<int>(std::lround(value.x)), static_cast<int>(std::lround(value.y)),
               static_cast<int>(std::lround(value.z)), static_cast<int>(std::lround(value.w))};
}

// Refills tRectChildren in hierarchy order with the active rect children that take part in the
// layout. The list holds plain pointers and is only as fresh as the last call.
void LayoutGroup::CollectRectChildren() {
    tRectChildren.clear();
    const RectTransform* rect = rectTransform();
    if (!rect) return;
    for (int i = 0; i < rect->childCount(); ++i) {
        auto* child = dynamic_cast<RectTransform*>(rect->GetChild(i));
        if (!child || !child->gameObject() || !child->gameObject()->activeInHierarchy()) continue;
        bool ignored = false;
        // One enabled ignorer that says yes is enough to leave the child out; a disabled one has
        // no say.
        for (ILayoutIgnorer* ignorer : child->GetComponents<ILayoutIgnorer>()) {
            auto* c = dynamic_cast<Component*>(ignorer);
            if (c && c->isActiveAndEnabled() && ignorer->ignoreLayout()) ignored = true;
        }
        if (!ignored) tRectChildren.push_back(child);
    }
}

void LayoutGroup::CalculateLayoutInputHorizontal() { CollectRectChildren(); }

// Keeps the totals of one axis (0 horizontal, 1 vertical). They include the padding, which
// SetChildrenAlongAxis has to allow for when it reads them back.
void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
    mTotalMin[axis] = totalMin;
    mTotalPreferred[axis] = totalPreferred;
    mTotalFlexible[axis] = totalFlexible;
}

// Reads the anchor as a cell of a 3 by 3 table: the remainder is the column, the quotient the row,
// each turned into 0, 0.5 or 1. Value 5 gives 1 horizontally (5 % 3 = 2) and 0.5 vertically (5 / 3
// = 1).
float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    const int anchor = static_cast<int>(childAlignment);
    return axis == 0 ? static_cast<float>(anchor % 3) * 0.5f : static_cast<float>(anchor / 3) * 0.5f;
}

// Where a block of the given size starts, measured from the left or top edge. With a width of 200,
// padding of 10 on both sides and a block of 100, the surplus is 80, so a centred block starts at
// 10 + 40 = 50.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    const float requiredSpace =
        requiredSpaceWithoutPadding + static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
    const RectTransform* rect = rectTransform();
    const float availableSpace = rect ? rect->rect().size()[axis] : 0;
    // Negative when the block is too big. A centred block then sticks out on both sides and a
    // right or bottom aligned one sticks out at the start.
    const float surplusSpace = availableSpace - requiredSpace;
    return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplusSpace * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size, float scaleFactor) {
    if (!child) return;
    // The inset is measured to the rect's edge at scale 1; a scaled child's edge sits nearer its
    // pivot, so the inset grows by what the scale takes away on the pivot's side.
    if (axis == 0) {
        // For pos 10, size 100, pivot 0.5 and scale 0.5 the inset is 10 - 25 = -15. The pivot then
        // lies at 35 and the scaled edge 25 before it, at 10, which is the position asked for.
        const float inset = pos + size * child->pivot().x * (scaleFactor - 1);
        child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, inset, size);
    } else {
        // Pivot y counts from the bottom while the inset counts from the top, hence 1 - y.
        const float inset = pos + size * (1 - child->pivot().y) * (scaleFactor - 1);
        child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, inset, size);
    }
}

// Moves the child without resizing it: its sizeDelta is handed back as the size, at scale 1.
void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos) {
    if (child) SetChildAlongAxis(child, axis, pos, child->sizeDelta()[axis], 1);
}

// Looks at the direct parent only, and a disabled group there doesn't count. True without a
// parent.
bool LayoutGroup::IsRootLayoutGroup() const {
    const Transform* parent = transform() ? transform()->parent() : nullptr;
    if (!parent) return true;
    for (ILayoutGroup* g : parent->GetComponents<ILayoutGroup>()) {
        auto* c = dynamic_cast<Component*>(g);
        if (c && c->isActiveAndEnabled()) return false;
    }
    return true;
}

void LayoutGroup::SetDirty() {
    if (!isActiveAndEnabled()) return;
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

// Polled before the marked rebuilds run. Each snapshot is refreshed as it is compared, so one
// change is reported once.
bool LayoutGroup::SettingsChanged() {
    bool changed = !(padding == mSeenPadding) || childAlignment != mSeenAlignment;
    mSeenPadding = padding;
    mSeenAlignment = childAlignment;
    // Called even when a change is already known: skipping it would leave the subclass snapshot
    // stale and report the same change again at the next poll.
    if (SubclassSettingsChanged()) changed = true;
    // Children switched on or off, or taken out of the layout, change the layout too.
    std::vector<RectTransform*> saved = tRectChildren;
    // Collecting overwrites tRectChildren, so the list of the last layout is put back afterwards
    // and polling leaves no trace in it.
    CollectRectChildren();
    std::vector<const Object*> now(tRectChildren.begin(), tRectChildren.end());
    tRectChildren = std::move(saved);
    // Compares pointers in order, so two siblings that swap places count as a change as well.
    if (now != tSeenChildren) {
        tSeenChildren = std::move(now);
        changed = true;
    }
    if (changed) SetDirty();
    return changed;
}

// Takes every snapshot before joining the watchers, so the first poll compares against the present
// settings; the layout is marked here directly instead.
void LayoutGroup::OnEnable() {
    mSeenPadding = padding;
    mSeenAlignment = childAlignment;
    // Called for its side effect of refreshing the subclass snapshot; the answer doesn't matter
    // here.
    SubclassSettingsChanged();
    CollectRectChildren();
    tSeenChildren.assign(tRectChildren.begin(), tRectChildren.end());
    LayoutRebuilder::Watch(this);
    SetDirty();
}

void LayoutGroup::OnDisable() {
    LayoutRebuilder::Unwatch(this);
    // Goes to the rebuilder directly because SetDirty returns early once the group is disabled.
    // Groups above still have to lay this rect out without its sizes.
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void LayoutGroup::OnRectTransformDimensionsChange() {
    // A nested group is resized by its parent's layout, which lays it out as well.
    if (IsRootLayoutGroup()) SetDirty();
}

void LayoutGroup::OnTransformChildrenChanged() { SetDirty(); }

// Copies settings only. The child list, totals and snapshots belong to one object and are filled
// by its own OnEnable and rebuilds.
void LayoutGroup::CopyLayoutGroupFields(LayoutGroup& to) const {
    to.padding = padding;
    to.childAlignment = childAlignment;
}

// ---- HorizontalOrVerticalLayoutGroup -----------------------------------------------------------

HorizontalOrVerticalLayoutGroup::Seen HorizontalOrVerticalLayoutGroup::Current() const {
    // The poll sees a setting only if it is listed here. A new field also has to go into
    // CopyHorizontalOrVerticalFields and the template field list.
    return {spacing,
            {childForceExpandWidth, childForceExpandHeight, childControlWidth, childControlHeight, childScaleWidth,
             childScaleHeight, reverseArrangement}};
}

bool HorizontalOrVerticalLayoutGroup::SubclassSettingsChanged() {
    const Seen now = Current();
    if (now == mSeen) return false;
    mSeen = now;
    return true;
}

void HorizontalOrVerticalLayoutGroup::CopyHorizontalOrVerticalFields(HorizontalOrVerticalLayoutGroup& to) const {
    CopyLayoutGroupFields(to);
    to.spacing = spacing;
    to.childForceExpandWidth = childForceExpandWidth;
    to.childForceExpandHeight = childForceExpandHeight;
    to.childControlWidth = childControlWidth;
    to.childControlHeight = childControlHeight;
    to.childScaleWidth = childScaleWidth;
    to.childScaleHeight = childScaleHeight;
    to.reverseArrangement = reverseArrangement;
}

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand,
                                                    float& min, float& preferred, float& flexible) const {
    // A child whose size isn't controlled reports its present size as both min and preferred, so
    // its share can't shrink below that.
    if (!controlSize) {
        min = child->sizeDelta()[axis];
        preferred = min;
        flexible = 0;
    } else {
        min = LayoutUtility::GetMinSize(child, axis);
        preferred = LayoutUtility::GetPreferredSize(child, axis);
        flexible = LayoutUtility::GetFlexibleSize(child, axis);
    }
    // Raises flexible to at least 1 and leaves larger values alone: 0 becomes 1, 3 stays 3. This
    // applies to uncontrolled children too; their cell grows and the child is aligned inside it.
    if (forceExpand) flexible = std::max(flexible, 1.0f);
}

// Adds up what the group needs on one axis, to be read by its parent's layout and by its own
// SetChildrenAlongAxis. With padding 20 in total, spacing 5 and three children of min 30 in a row,
// the min width is 20 + 3 * 35 - 5 = 120.
void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    const float combinedPadding = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
    const bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    const bool useScale = axis == 0 ? childScaleWidth : childScaleHeight;
    const bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;

    float totalMin = combinedPadding;
    float totalPreferred = combinedPadding;
    float totalFlexible = 0;
    // Across the row (or column) the largest child decides; along it the children add up.
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    // Nothing is collected here: the list must come from this rebuild's horizontal input.
    for (RectTransform* child : tRectChildren) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
        // Flexible is scaled along with the sizes because the placing pass advances by scaled
        // sizes. Only then do the grown children use up exactly the surplus.
        if (useScale) {
            const float scale = child->localScale()[axis];
            min *= scale;
            preferred *= scale;
            flexible *= scale;
        }
        if (alongOtherAxis) {
            totalMin = std::max(min + combinedPadding, totalMin);
            totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + spacing;
            totalPreferred += preferred + spacing;
            totalFlexible += flexible;
        }
    }
    // The loop adds a spacing after each child, but the last one has no neighbour. An empty group
    // added none and so must not lose one.
    if (!alongOtherAxis && !tRectChildren.empty()) {
        totalMin -= spacing;
        totalPreferred -= spacing;
    }
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

// Sets the children's position and size on one axis, from the group's own rect as it stands now.
// Along the group's direction it also needs the totals CalcAlongAxis stored for this axis.
void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    const RectTransform* rect = rectTransform();
    if (!rect) return;
    const float size = rect->rect().size()[axis];
    const bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    const bool useScale = axis == 0 ? childScaleWidth : childScaleHeight;
    const bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    const float alignment = GetAlignmentOnAxis(axis);
    const float combinedPadding = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
    const bool alongOtherAxis = isVertical ^ (axis == 1);

    // A copy is reversed because both axis passes come through here with one child list: reversing
    // tRectChildren in place would have the second pass turn it back.
    std::vector<RectTransform*> order = tRectChildren;
    if (reverseArrangement) std::reverse(order.begin(), order.end());

    if (alongOtherAxis) {
        const float innerSize = size - combinedPadding;
        // Across the direction each child is placed on its own. With 100 inside the padding, min
        // 20 and preferred 60, a rigid child gets 60 and a flexible one 100; a min of 120 gives
        // 120 and overflows. The inner max keeps the upper bound from falling below min, which
        // std::clamp requires.
        for (RectTransform* child : order) {
            float min, preferred, flexible;
            GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
            const float scale = useScale ? child->localScale()[axis] : 1.0f;
            // Fill the room, but no more than the preferred size unless the child is flexible, and
            // never less than its min.
            const float requiredSpace = std::clamp(innerSize, min, std::max(min, flexible > 0 ? size : preferred));
            const float startOffset = GetStartOffset(axis, requiredSpace * scale);
            if (controlSize) {
                SetChildAlongAxis(child, axis, startOffset, requiredSpace, scale);
            } else {
                // The child keeps its size and is aligned within the space reserved for it: 40
                // wide in a space of 100, centred, it moves in by 30.
                const float offsetInCell = (requiredSpace - child->sizeDelta()[axis]) * alignment;
                SetChildAlongAxis(child, axis, startOffset + offsetInCell, child->sizeDelta()[axis], scale);
            }
        }
        return;
    }

    float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
    float itemFlexibleMultiplier = 0;
    const float totalMin = GetTotalMinSize(axis);
    const float totalPreferred = GetTotalPreferredSize(axis);
    const float totalFlexible = GetTotalFlexibleSize(axis);
    const float surplusSpace = size - totalPreferred;
    if (surplusSpace > 0) {
        // Room beyond the preferred sizes either moves the whole block by the alignment, when no
        // child is flexible, or is shared out by flexible weight. A surplus of 60 over weights 1
        // and 2 makes a multiplier of 20, so the children grow by 20 and 40. GetStartOffset adds
        // the padding itself, so it is taken out of the total first.
        if (totalFlexible == 0)
            pos = GetStartOffset(axis, totalPreferred - combinedPadding);
        else if (totalFlexible > 0)
            itemFlexibleMultiplier = surplusSpace / totalFlexible;
    }
    // Between the min and the preferred sizes every child gets the same share of its difference.
    float minMaxLerp = 0;
    // With a total min of 100, a total preferred of 200 and a size of 150 the share is 0.5, so a
    // child of min 20 and preferred 60 gets 40. Below the total min it stays 0 and the children
    // overflow at their min sizes. The test for equal totals avoids dividing by zero.
    if (totalMin != totalPreferred) minMaxLerp = Mathf::Clamp01((size - totalMin) / (totalPreferred - totalMin));

    for (RectTransform* child : order) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
        const float scale = useScale ? child->localScale()[axis] : 1.0f;
        float childSize = Mathf::Lerp(min, preferred, minMaxLerp);
        childSize += flexible * itemFlexibleMultiplier;
        if (controlSize) {
            SetChildAlongAxis(child, axis, pos, childSize, scale);
        } else {
            // The cell may be larger or smaller than a child that keeps its own size; a negative
            // offset lets the child stick out according to the alignment.
            const float offsetInCell = (childSize - child->sizeDelta()[axis]) * alignment;
            SetChildAlongAxis(child, axis, pos + offsetInCell, child->sizeDelta()[axis], scale);
        }
        // Steps by the cell, not by the child's own size, so an uncontrolled child still takes up
        // its full share.
        pos += childSize * scale + spacing;
    }
}

// ---- Horizontal and vertical -------------------------------------------------------------------

std::unique_ptr<Component> HorizontalLayoutGroup::Clone(CloneContext& ctx) const {
    (void)ctx;
    // The context goes unused: the copied settings are plain values with no references to other
    // objects.
    auto copy = std::make_unique<HorizontalLayoutGroup>();
    CopyHorizontalOrVerticalFields(*copy);
    return copy;
}

// The base call comes first because it collects the children that this sum and the three later
// steps read.
void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, false);
}
// Runs after the horizontal layout is set, so children whose height depends on their width answer
// for the new width. The list collected by the horizontal input is reused.
void HorizontalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, false); }
void HorizontalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, false); }
void HorizontalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, false); }

std::unique_ptr<Component> VerticalLayoutGroup::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<VerticalLayoutGroup>();
    CopyHorizontalOrVerticalFields(*copy);
    return copy;
}

// As for the row, the children must be collected before they are measured. Width is the cross axis
// here, so the widest child decides.
void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, true); }
void VerticalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, true); }
void VerticalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, true); }

// ---- Grid --------------------------------------------------------------------------------------

namespace {

// Division rounded up, for the lines needed to hold count cells: 7 cells at 3 per line need 3
// lines, and 0 cells need none. Without a positive per it answers count.
int CeilDiv(int count, int per) { return per > 0 ? (count + per - 1) / per : count; }

// Whole cells that fit into `room` with `spacing` between them, at least one.
int CellsThatFit(float room, float cell, float spacing) {
    // A cell and spacing that together take up no room would mean dividing by zero or less.
    if (cell + spacing <= 0) return std::numeric_limits<int>::max();
    // One spacing is added to the room since n cells have only n - 1 gaps: in a room of 320, cells
    // of 100 with spacing 10 give 330 / 110 = 3. The small extra keeps a rounding error from
    // costing a cell that just fits.
    const float n = std::floor((room + spacing + 0.001f) / (cell + spacing));
    // Tested as a float before the cast, because converting a float outside int's range is
    // undefined.
    if (n >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return std::max(1, static_cast<int>(n));
}

} // namespace

std::unique_ptr<Component> GridLayoutGroup::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<GridLayoutGroup>();
    CopyLayoutGroupFields(*copy);
    copy->startCorner = startCorner;
    copy->startAxis = startAxis;
    copy->cellSize = cellSize;
    copy->spacing = spacing;
    copy->constraint = constraint;
    copy->constraintCount = constraintCount;
    return copy;
}

// Every setting the poll should notice has to be listed here, and new ones belong in Clone and the
// template fields as well.
GridLayoutGroup::Seen GridLayoutGroup::Current() const {
    return {startCorner, startAxis, cellSize, spacing, constraint, constraintCount};
}

bool GridLayoutGroup::SubclassSettingsChanged() {
    const Seen now = Current();
    if (now == mSeen) return false;
    mSeen = now;
    return true;
}

// The width the grid asks for, in whole columns. Seven children in 2 fixed rows need 4 columns;
// unconstrained, the grid is content with 1 and prefers 3, the rounded-up root of 7, for a roughly
// square block of cells.
void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    const int count = static_cast<int>(tRectChildren.size());
    // A constraint count below 1 is taken as 1, which also keeps the divisions valid.
    const int fixedCount = std::max(1, constraintCount);
    int minColumns = 1;
    int preferredColumns = 1;
    if (constraint == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = fixedCount;
    } else if (constraint == Constraint::FixedRowCount) {
        minColumns = preferredColumns = CeilDiv(count, fixedCount);
    } else {
        minColumns = 1;
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    }
    const float pad = static_cast<float>(padding.horizontal());
    // Each column brings a spacing and the last is taken off again: 3 columns of 100 with spacing
    // 10 need 320 plus padding. Flexible is -1, which the layout reads as unset.
    SetLayoutInputForAxis(pad + (cellSize.x + spacing.x) * static_cast<float>(minColumns) - spacing.x,
                          pad + (cellSize.x + spacing.x) * static_cast<float>(preferredColumns) - spacing.x, -1, 0);
}

// The height follows from the row count. Min and preferred are the same, so the grid never offers
// to shrink its rows.
void GridLayoutGroup::CalculateLayoutInputVertical() {
    const int count = static_cast<int>(tRectChildren.size());
    const int fixedCount = std::max(1, constraintCount);
    int minRows = 1;
    if (constraint == Constraint::FixedColumnCount) {
        minRows = CeilDiv(count, fixedCount);
    } else if (constraint == Constraint::FixedRowCount) {
        minRows = fixedCount;
    } else {
        // Unconstrained, the rows depend on how many columns fit the present width, so the
        // horizontal layout must be set before this runs. With 3 columns fitting, 7 children need
        // 3 rows.
        const RectTransform* rect = rectTransform();
        const float width = rect ? rect->rect().width : 0;
        const int columns = CellsThatFit(width - static_cast<float>(padding.horizontal()), cellSize.x, spacing.x);
        minRows = CeilDiv(count, columns);
    }
    const float minSpace =
        static_cast<float>(padding.vertical()) + (cellSize.y + spacing.y) * static_cast<float>(minRows) - spacing.y;
    SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() { SetCellsAlongAxis(0); }
void GridLayoutGroup::SetLayoutVertical() { SetCellsAlongAxis(1); }

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    // The horizontal pass only sizes the cells; the vertical one places them on both axes, since
    // the rows follow from the width.
    if (axis == 0) {
        for (RectTransform* child : tRectChildren) {
            // Both anchors sit on the parent's top left corner, so sizeDelta is the cell's actual
            // size and doesn't vary with the parent's.
            child->SetAnchorMin({0, 1});
            child->SetAnchorMax({0, 1});
            child->SetSizeDelta(cellSize);
        }
        return;
    }
    const RectTransform* rect = rectTransform();
    const int count = static_cast<int>(tRectChildren.size());
    // An empty grid must leave here: the clamps below use count as an upper bound, and std::clamp
    // needs that to be no less than 1.
    if (!rect || count == 0) return;
    const Vector2 size = rect->rect().size();
    const int fixedCount = std::max(1, constraintCount);

    int cellCountX = 1;
    int cellCountY = 1;
    if (constraint == Constraint::FixedColumnCount) {
        cellCountX = fixedCount;
        // With fewer children than columns a single row is enough, so the count stays at 1.
        if (count > cellCountX) cellCountY = CeilDiv(count, cellCountX);
    } else if (constraint == Constraint::FixedRowCount) {
        cellCountY = fixedCount;
        if (count > cellCountY) cellCountX = CeilDiv(count, cellCountY);
    } else {
        cellCountX = CellsThatFit(size.x - static_cast<float>(padding.horizontal()), cellSize.x, spacing.x);
        cellCountY = CellsThatFit(size.y - static_cast<float>(padding.vertical()), cellSize.y, spacing.y);
    }

    // An odd corner value counts columns from the right, and the values 2 and 3 count rows from
    // the bottom.
    const int cornerX = static_cast<int>(startCorner) % 2;
    const int cornerY = static_cast<int>(startCorner) / 2;
    int cellsPerMainAxis, actualCellCountX, actualCellCountY;
    // Cells run along the start axis first. The actual counts cover the cells in use rather than
    // those that would fit, so that 3 children in a grid with room for 5 columns are aligned as a
    // block of 3.
    if (startAxis == Axis::Horizontal) {
        cellsPerMainAxis = cellCountX;
        actualCellCountX = std::clamp(cellCountX, 1, count);
        actualCellCountY = std::clamp(cellCountY, 1, CeilDiv(count, cellsPerMainAxis));
    } else {
        cellsPerMainAxis = cellCountY;
        actualCellCountY = std::clamp(cellCountY, 1, count);
        actualCellCountX = std::clamp(cellCountX, 1, CeilDiv(count, cellsPerMainAxis));
    }

    // The size of the used block without padding, which GetStartOffset adds.
    const Vector2 requiredSpace{
        static_cast<float>(actualCellCountX) * cellSize.x + static_cast<float>(actualCellCountX - 1) * spacing.x,
        static_cast<float>(actualCellCountY) * cellSize.y + static_cast<float>(actualCellCountY - 1) * spacing.y};
    const Vector2 startOffset{GetStartOffset(0, requiredSpace.x), GetStartOffset(1, requiredSpace.y)};

    for (int i = 0; i < count; ++i) {
        int positionX, positionY;
        // With 3 cells per line, child 5 lands in column 2 of row 1 when rows are filled first,
        // and in column 1 of row 2 when columns are.
        if (startAxis == Axis::Horizontal) {
            positionX = i % cellsPerMainAxis;
            positionY = i / cellsPerMainAxis;
        } else {
            positionX = i / cellsPerMainAxis;
            positionY = i % cellsPerMainAxis;
        }
        // Mirrors the index within the used block, so with 3 columns the first child goes to
        // column 2 and an incomplete last row leaves its gap on the left.
        if (cornerX == 1) positionX = actualCellCountX - 1 - positionX;
        if (cornerY == 1) positionY = actualCellCountY - 1 - positionY;
        SetChildAlongAxis(tRectChildren[static_cast<size_t>(i)], 0,
                          startOffset.x + (cellSize.x + spacing.x) * static_cast<float>(positionX), cellSize.x);
        SetChildAlongAxis(tRectChildren[static_cast<size_t>(i)], 1,
                          startOffset.y + (cellSize.y + spacing.y) * static_cast<float>(positionY), cellSize.y);
    }
}

// ---- Fields for templates ----------------------------------------------------------------------

#define VASKOR_LAYOUT_GROUP_FIELDS(Class)                                                                              \
    f.Property("padding", &Class::paddingVector, &Class::SetPaddingVector);                                            \
    f.Enum("childAlignment", &Class::childAlignment,                                                                   \
           {{"UpperLeft", TextAnchor::UpperLeft},                                                                      \
            {"UpperCenter", TextAnchor::UpperCenter},                                                                  \
            {"UpperRight", TextAnchor::UpperRight},                                                                    \
            {"MiddleLeft", TextAnchor::MiddleLeft},                                                                    \
            {"MiddleCenter", TextAnchor::MiddleCenter},                                                                \
            {"MiddleRight", TextAnchor::MiddleRight},                                                                  \
            {"LowerLeft", TextAnchor::LowerLeft},                                                                      \
            {"LowerCenter", TextAnchor::LowerCenter},                                                                  \
            {"LowerRight", TextAnchor::LowerRight}});

// Written into a registration body where f is the field list, after the shared group fields. Each
// Class member named here has to stay accessible.
#define VASKOR_HV_GROUP_FIELDS(Class)                                                                                  \
    VASKOR_LAYOUT_GROUP_FIELDS(Class)                                                                                  \
    f.Field("spacing", &Class::spacing);                                                                               \
    f.Field("childForceExpandWidth", &Class::childForceExpandWidth);                                                   \
    f.Field("childForceExpandHeight", &Class::childForceExpandHeight);                                                 \
    f.Field("childControlWidth", &Class::childControlWidth);                                                           \
    f.Field("childControlHeight", &Class::childControlHeight);                                                         \
    f.Field("childScaleWidth", &Class::childScaleWidth);                                                               \
    f.Field("childScaleHeight", &Class::childScaleHeight);                                                             \
    f.Field("reverseArrangement", &Class::reverseArrangement);

// The quoted names are the keys templates use, so renaming one breaks the templates that set it.
// Group settings are written as plain fields and noticed by the poll, while LayoutElement goes
// through its setters, which mark the layout themselves.
VASKOR_COMPONENT(HorizontalLayoutGroup, "HorizontalLayoutGroup", VASKOR_HV_GROUP_FIELDS(HorizontalLayoutGroup))
VASKOR_COMPONENT(VerticalLayoutGroup, "VerticalLayoutGroup", VASKOR_HV_GROUP_FIELDS(VerticalLayoutGroup))
VASKOR_COMPONENT(GridLayoutGroup, "GridLayoutGroup",
                 VASKOR_LAYOUT_GROUP_FIELDS(GridLayoutGroup)
                     f.Enum("startCorner", &GridLayoutGroup::startCorner,
                            {{"UpperLeft", GridLayoutGroup::Corner::UpperLeft},
                             {"UpperRight", GridLayoutGroup::Corner::UpperRight},
                             {"LowerLeft", GridLayoutGroup::Corner::LowerLeft},
                             {"LowerRight", GridLayoutGroup::Corner::LowerRight}});
                 f.Enum("startAxis", &GridLayoutGroup::startAxis,
                        {{"Horizontal", GridLayoutGroup::Axis::Horizontal},
                         {"Vertical", GridLayoutGroup::Axis::Vertical}});
                 f.Field("cellSize", &GridLayoutGroup::cellSize); f.Field("spacing", &GridLayoutGroup::spacing);
                 f.Enum("constraint", &GridLayoutGroup::constraint,
                        {{"Flexible", GridLayoutGroup::Constraint::Flexible},
                         {"FixedColumnCount", GridLayoutGroup::Constraint::FixedColumnCount},
                         {"FixedRowCount", GridLayoutGroup::Constraint::FixedRowCount}});
                 f.Field("constraintCount", &GridLayoutGroup::constraintCount);)

#undef VASKOR_HV_GROUP_FIELDS
#undef VASKOR_LAYOUT_GROUP_FIELDS

VASKOR_COMPONENT(LayoutElement, "LayoutElement",
                 f.Property("ignoreLayout", &LayoutElement::ignoreLayout, &LayoutElement::SetIgnoreLayout);
                 f.Property("minWidth", &LayoutElement::minWidth, &LayoutElement::SetMinWidth);
                 f.Property("minHeight", &LayoutElement::minHeight, &LayoutElement::SetMinHeight);
                 f.Property("preferredWidth", &LayoutElement::preferredWidth, &LayoutElement::SetPreferredWidth);
                 f.Property("preferredHeight", &LayoutElement::preferredHeight, &LayoutElement::SetPreferredHeight);
                 f.Property("flexibleWidth", &LayoutElement::flexibleWidth, &LayoutElement::SetFlexibleWidth);
                 f.Property("flexibleHeight", &LayoutElement::flexibleHeight, &LayoutElement::SetFlexibleHeight);
                 f.Property("layoutPriority", &LayoutElement::layoutPriority, &LayoutElement::SetLayoutPriority);)

VASKOR_COMPONENT(ContentSizeFitter, "ContentSizeFitter",
                 f.Enum("horizontalFit", &ContentSizeFitter::horizontalFit,
                        {{"Unconstrained", ContentSizeFitter::FitMode::Unconstrained},
                         {"MinSize", ContentSizeFitter::FitMode::MinSize},
                         {"PreferredSize", ContentSizeFitter::FitMode::PreferredSize}});
                 f.Enum("verticalFit", &ContentSizeFitter::verticalFit,
                        {{"Unconstrained", ContentSizeFitter::FitMode::Unconstrained},
                         {"MinSize", ContentSizeFitter::FitMode::MinSize},
                         {"PreferredSize", ContentSizeFitter::FitMode::PreferredSize}});)

void KeepScrollTypes(); // ScrollRect.cpp

// Linkers commonly leave an object file out of a static library when nothing refers to it. A call
// to this function refers to this file and, through KeepScrollTypes, to ScrollRect.cpp.
void KeepLayoutTypes() { KeepScrollTypes(); }

} // namespace engine
