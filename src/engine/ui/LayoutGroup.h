#pragma once
// Layout groups place the rect children of their object (active ones that no LayoutElement takes out
// of the layout, in child order) inside their rect less the padding:
//   HorizontalLayoutGroup / VerticalLayoutGroup  in one row or column, `spacing` apart. Along that
//       axis each child gets its min size, then its preferred size as far as the room allows, then a
//       share of what is left in proportion to its flexible size; across it each child fills the
//       room up to its preferred size (or all of it when flexible). With childControlWidth/Height off
//       a child keeps its own size on that axis and is only placed; childForceExpand makes every child
//       at least 1 flexible; childScale counts children by their local scale.
//   GridLayoutGroup  cells of cellSize, `spacing` apart, filled from a start corner along a start
//       axis, with a free, fixed column or fixed row count.
// Whatever room is left over puts the children by childAlignment. A group is also a layout element:
// its min, preferred and flexible sizes are what its children need, so groups nest and a
// ContentSizeFitter can size one to its children. Children are placed with
// SetInsetAndSizeFromParentEdge from the parent's left and top edges.
//
// The settings are plain fields: a change is seen before the next frame's layout (or call SetDirty).
// Main thread only.
#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextGenerator.h" // TextAnchor

namespace engine {

struct RectOffset {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    int horizontal() const { return left + right; }
    int vertical() const { return top + bottom; }
    bool operator==(const RectOffset&) const = default;
};

class LayoutGroup : public Component, public ILayoutElement, public ILayoutGroup, public ILayoutSettingsWatcher {
public:
    LayoutGroup();
    ~LayoutGroup() override;
    const char* TypeName() const override { return "LayoutGroup"; }
    bool ReceivesFrameEvents() const override { return false; }

    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    // Template form of `padding`: (left, right, top, bottom).
    Vector4 paddingVector() const;
    void SetPaddingVector(Vector4 value);

    // The children laid out by the last input calculation.
    const std::vector<RectTransform*>& rectChildren() const { return tRectChildren; }
    RectTransform* rectTransform() const;

    // ILayoutElement: the totals of the last calculation; a group's priority is 0.
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override = 0;
    float minWidth() const override { return mTotalMin.x; }
    float preferredWidth() const override { return mTotalPreferred.x; }
    float flexibleWidth() const override { return mTotalFlexible.x; }
    float minHeight() const override { return mTotalMin.y; }
    float preferredHeight() const override { return mTotalPreferred.y; }
    float flexibleHeight() const override { return mTotalFlexible.y; }
    int layoutPriority() const override { return 0; }

    void SetDirty();
    // Whether a setting or the set of laid-out children changed since the last look (then marks
    // the layout); the rebuilder asks before each rebuild.
    bool SettingsChanged() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnTransformChildrenChanged() override;

    // 0 (start), 0.5 or 1 (end) of the free room: column or row of childAlignment.
    float GetAlignmentOnAxis(int axis) const;
    // Where content of `requiredSpaceWithoutPadding` starts on the axis: padding plus the share of
    // the free room the alignment gives.
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    float GetTotalMinSize(int axis) const { return mTotalMin[axis]; }
    float GetTotalPreferredSize(int axis) const { return mTotalPreferred[axis]; }
    float GetTotalFlexibleSize(int axis) const { return mTotalFlexible[axis]; }
    // Places a child `pos` from the left (axis 0) or top (axis 1) edge, `size` long, with its local
    // scale counted by `scaleFactor`; the second form keeps the child's own size.
    static void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size, float scaleFactor = 1);
    static void SetChildAlongAxis(RectTransform* child, int axis, float pos);
    // Whether this group's parent is not a group itself (then its own size changes re-lay it out).
    bool IsRootLayoutGroup() const;
    // The settings of the subclass, compared against the last look.
    virtual bool SubclassSettingsChanged() { return false; }
    void CopyLayoutGroupFields(LayoutGroup& to) const;
    void CollectRectChildren();

    std::vector<RectTransform*> tRectChildren;

private:
    Vector2 mTotalMin;
    Vector2 mTotalPreferred;
    Vector2 mTotalFlexible;
    RectOffset mSeenPadding;
    TextAnchor mSeenAlignment = TextAnchor::UpperLeft;
    std::vector<const Object*> tSeenChildren;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    const char* TypeName() const override { return "HorizontalOrVerticalLayoutGroup"; }

    float spacing = 0;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    bool childControlWidth = true;
    bool childControlHeight = true;
    bool childScaleWidth = false;
    bool childScaleHeight = false;
    // Lays the children out last to first.
    bool reverseArrangement = false;

protected:
    // Totals along `axis` for a row (isVertical false) or a column.
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);
    bool SubclassSettingsChanged() override;
    void CopyHorizontalOrVerticalFields(HorizontalOrVerticalLayoutGroup& to) const;

private:
    void GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min, float& preferred,
                       float& flexible) const;
    struct Seen {
        float spacing = 0;
        bool flags[7] = {};
        bool operator==(const Seen&) const = default;
    };
    Seen Current() const;
    Seen mSeen;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    const char* TypeName() const override { return "HorizontalLayoutGroup"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    const char* TypeName() const override { return "VerticalLayoutGroup"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class GridLayoutGroup : public LayoutGroup {
public:
    enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

    const char* TypeName() const override { return "GridLayoutGroup"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    Vector2 cellSize{100, 100};
    Vector2 spacing{0, 0};
    Constraint constraint = Constraint::Flexible;
    // Columns or rows of a fixed constraint; values below 1 count as 1.
    int constraintCount = 2;

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

protected:
    bool SubclassSettingsChanged() override;

private:
    void SetCellsAlongAxis(int axis);
    struct Seen {
        Corner startCorner = Corner::UpperLeft;
        Axis startAxis = Axis::Horizontal;
        Vector2 cellSize;
        Vector2 spacing;
        Constraint constraint = Constraint::Flexible;
        int constraintCount = 0;
        bool operator==(const Seen& o) const {
            return startCorner == o.startCorner && startAxis == o.startAxis && cellSize.x == o.cellSize.x &&
                   cellSize.y == o.cellSize.y && spacing.x == o.spacing.x && spacing.y == o.spacing.y &&
                   constraint == o.constraint && constraintCount == o.constraintCount;
        }
    };
    Seen Current() const;
    Seen mSeen;
};

} // namespace engine
