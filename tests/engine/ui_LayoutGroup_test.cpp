/*
 * Checks where layout groups, the grid, the content size fitter and layout elements put and size
 * child rects, against numbers worked out by hand. The tests build a small tree of rects, set
 * layout fields on it, run the rebuilder and compare each rect as seen from its parent's top-left
 * corner. Table-driven suites cover rows, columns, priorities and grids; single tests cover
 * marking, nesting, templates and the order of the passes. Setters and structural changes only
 * take effect in the tree at the next rebuild, so an expectation on a rect follows a rebuild call.
 * The rebuild counter is a running total, so tests compare it with a value taken earlier.
 */
#include "engine/ui/LayoutGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutElement.h"

using namespace engine;

namespace {

// A child's rect as it shows in its parent (scale included), measured from the parent's top-left
// corner downwards: {left, top, width, height}.
Rect Placed(const RectTransform* child) {
    // The parent is used without a null test, so this works only for a rect that has a parent
    // which is itself a RectTransform; a root has no placement to measure.
    const auto* parent = static_cast<const RectTransform*>(child->parent());
    Vector3 corners[4];
    // Going through world corners brings the child's own scale into the result: a child 50 wide
    // with an x scale of 2 comes out 100 wide, which is what the scaled-size case compares. Corner
    // 0 is taken as bottom-left and corner 2 as top-right, which holds for unrotated rects with
    // positive scale.
    child->GetWorldCorners(corners);
    const Vector3 bottomLeft = parent->InverseTransformPoint(corners[0]);
    const Vector3 topRight = parent->InverseTransformPoint(corners[2]);
    const Rect pr = parent->rect();
    // Local y grows upwards while expected rects count downwards, so top is the parent's upper
    // edge minus the child's upper edge: with yMax at 50, a child whose top is at local y 20 has
    // top 30. Subtracting xMin does the same job for left and makes the result independent of the
    // parent's pivot.
    return {bottomLeft.x - pr.xMin(), pr.yMax() - topRight.y, topRight.x - bottomLeft.x, topRight.y - bottomLeft.y};
}

::testing::AssertionResult SameRect(Rect actual, Rect expected) {
    // Positions pass from local to world space and back, so float rounding is expected; a
    // thousandth of a unit absorbs that and is still far below the whole-unit differences between
    // the expected rects.
    const float eps = 1e-3f;
    if (std::fabs(actual.x - expected.x) <= eps && std::fabs(actual.y - expected.y) <= eps &&
        std::fabs(actual.width - expected.width) <= eps && std::fabs(actual.height - expected.height) <= eps)
        return ::testing::AssertionSuccess();
    // Printing both rects here makes a failed check show the numbers, where a plain bool would
    // only report that it was false.
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

// The cast relies on the true passed to Create giving the object a RectTransform instead of a
// plain transform. A null parent leaves the new rect as a root. The size is set after parenting,
// so it is applied with the final parent in place, and the false keeps SetParent from preserving
// the world placement.
RectTransform* MakeRect(const char* name, RectTransform* parent, Vector2 size) {
    auto* rect = static_cast<RectTransform*>(GameObject::Create(name, true)->transform());
    if (parent) rect->SetParent(parent, false);
    rect->SetSizeDelta(size);
    return rect;
}

// Sizes a child asks for; -1 leaves a value unset.
struct ChildSpec {
    // Leaving all six values negative has a second effect: AddChild then adds no LayoutElement at
    // all, so the child is a bare rect to the layout.
    float minW = -1, prefW = -1, flexW = -1;
    float minH = -1, prefH = -1, flexH = -1;
    // A group that does not control an axis leaves this size on it, which is where the 40s in many
    // expected rects come from. On a controlled axis it is overwritten.
    Vector2 sizeDelta{40, 40};
    float scale = 1; // on x only
};

// Builds the child from its spec and parents it at once, so children join the group in the order
// of the calls. The parent may already carry its group component; the rebuild that follows picks
// the child up.
RectTransform* AddChild(RectTransform* parent, const ChildSpec& spec) {
    RectTransform* child = MakeRect("Child", parent, spec.sizeDelta);
    child->SetLocalScale({spec.scale, 1, 1});
    const float values[] = {spec.minW, spec.prefW, spec.flexW, spec.minH, spec.prefH, spec.flexH};
    bool any = false;
    // Zero counts as set, since it is a real request and not the unset marker: MinPrefFlex(100,
    // 200, 0) gets an element that answers 0 for flexible width, while a default spec gets none.
    for (float v : values) any = any || v >= 0;
    if (any) {
        auto* e = child->gameObject()->AddComponent<LayoutElement>();
        // Values still at -1 are passed on as they are and stay unset in the element, so a spec
        // with only preferred sizes does not turn its min or flexible sizes into zeros.
        e->SetMinWidth(spec.minW);
        e->SetPreferredWidth(spec.prefW);
        e->SetFlexibleWidth(spec.flexW);
        e->SetMinHeight(spec.minH);
        e->SetPreferredHeight(spec.prefH);
        e->SetFlexibleHeight(spec.flexH);
    }
    return child;
}

// The cases fill this struct by position, so the order of its fields is part of every row in the
// tables. Six of them are adjacent bools, and swapping two of those would still compile and
// silently test something else.
struct GroupCase {
    const char* name;
    // Chooses the component, and with it the main axis: children follow one another along x for
    // false and along y for true.
    bool vertical;
    Vector2 size;
    // Filled in the order left, right, top, bottom. The column cases use {5, 15, 10, 20}, so an
    // 80-wide room starts at x 5 and a 270-high one at y 10.
    RectOffset padding;
    float spacing;
    TextAnchor alignment;
    bool controlWidth, controlHeight, expandWidth, expandHeight;
    bool scaleWidth, reverse;
    std::vector<ChildSpec> children;
    // Must have as many entries as children. The order stays that of the children even when the
    // arrangement is reversed, so the first entry may describe the rightmost rect.
    std::vector<Rect> expected; // per child, in child order
};

class LayoutGroupCases : public ::testing::TestWithParam<GroupCase> {
protected:
    // As a fixture member it is built before the test body and destroyed after it, so the objects
    // a body creates live inside the scope. GoogleTest makes a new fixture per test, giving each
    // case a scope of its own.
    EngineScope scope;
};

// Runs one table row twice: first through the marks left by building the tree, then through a
// forced rebuild of the root. The same expectations hold for both, which catches a layout that
// feeds on its own output and drifts from one rebuild to the next.
TEST_P(LayoutGroupCases, ChildrenLandOnTheHandWorkedRects) {
    const GroupCase& c = GetParam();
    RectTransform* root = MakeRect("Group", nullptr, c.size);
    // The base class pointer lets rows and columns share the field setup below; only the creation
    // of the component depends on the direction.
    HorizontalOrVerticalLayoutGroup* group = nullptr;
    if (c.vertical)
        group = root->gameObject()->AddComponent<VerticalLayoutGroup>();
    else
        group = root->gameObject()->AddComponent<HorizontalLayoutGroup>();
    // Padding is taken off before space is shared out. A 300-wide row with 10 left and 20 right
    // has 270 of room, so two children of 50 and 60 with 10 between them leave 150.
    group->padding = c.padding;
    group->spacing = c.spacing;
    // Alignment decides how much of the left-over space goes before the block on both axes. With
    // 150 and 50 left over, MiddleCenter starts at 10 + 75 = 85 and 5 + 25 = 30, and LowerRight at
    // 10 + 150 = 160 and 5 + 50 = 55.
    group->childAlignment = c.alignment;
    // Control decides whether the group writes a child's size on that axis. Without it the child
    // is still positioned but keeps its own size.
    group->childControlWidth = c.controlWidth;
    group->childControlHeight = c.controlHeight;
    // Expansion hands the left-over space to the children in equal parts. Three bare children in
    // 300 get 100 each, even though none of them asks for any width.
    group->childForceExpandWidth = c.expandWidth;
    group->childForceExpandHeight = c.expandHeight;
    // With this on, a child takes up its size times its scale in the row. A preferred 50 at scale
    // 2 fills 0 to 100, so the next child starts at 100 instead of 50.
    group->childScaleWidth = c.scaleWidth;
    // Reversal changes the order of placement, not the child list. The 60-wide last child is put
    // at 10 and the 50-wide first child after it, at 10 + 60 + 10 = 80.
    group->reverseArrangement = c.reverse;
    std::vector<RectTransform*> children;
    // The order of this vector matches the spec order, which is what lets the checks below pair
    // child i with expected rect i.
    for (const ChildSpec& spec : c.children) children.push_back(AddChild(root, spec));

    // No explicit mark is made here: adding the group and its children has to mark the root by
    // itself, or this call would find nothing to do and the rects would keep their initial places.
    LayoutRebuilder::RebuildMarked();
    // This has to be an ASSERT and not an EXPECT: it ends the test on a mismatch, before the loops
    // index expected with the child count.
    ASSERT_EQ(children.size(), c.expected.size());
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_TRUE(SameRect(Placed(children[i]), c.expected[i])) << "child " << i;

    // A second rebuild finds the layout settled: the same rects.
    LayoutRebuilder::ForceRebuildLayoutImmediate(root);
    // The forced call needs no mark, so the layout is computed again although nothing has changed
    // since the first pass.
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_TRUE(SameRect(Placed(children[i]), c.expected[i])) << "child " << i << " after a second rebuild";
}

constexpr TextAnchor UL = TextAnchor::UpperLeft;
constexpr TextAnchor MC = TextAnchor::MiddleCenter;
constexpr TextAnchor LR = TextAnchor::LowerRight;

// Min and flexible sizes stay unset, so such a child keeps its preferred size when there is room
// to spare and expansion is off. Passing -1 for one side leaves that side unset as well.
ChildSpec Pref(float w, float h) {
    ChildSpec s;
    s.prefW = w;
    s.prefH = h;
    return s;
}
// Only widths are set. In 300, preferred 50 each leaves 200: flex 1 and 3 give 50 + 50 = 100 and
// 50 + 150 = 200. With min 100 and preferred 200 each, 300 is (300 - 200) / (400 - 200) = half of
// the way up, so each gets 150. In 150 they stay at their min of 100 and run past the row's right
// edge.
ChildSpec MinPrefFlex(float min, float pref, float flex) {
    ChildSpec s;
    s.minW = min;
    s.prefW = pref;
    s.flexW = flex;
    return s;
}
// Adds no layout requests, so AddChild makes a bare rect and this size matters only where the
// group does not control it. In the uncontrolled case a 40-wide child centred in a 140 cell starts
// at 50, and a 60-wide one in the next 160 cell at 140 + 50 = 190.
ChildSpec Sized(float w, float h) {
    ChildSpec s;
    s.sizeDelta = {w, h};
    return s;
}
// The preferred height is fixed at 30 and the scale acts on x alone, so the expected heights stay
// 30 whatever the scale.
ChildSpec Scaled(float prefW, float scale) {
    ChildSpec s = Pref(prefW, 30);
    s.scale = scale;
    return s;
}

// Row 300 x 100 unless said otherwise. With padding l10 r20 t5 b15 and spacing 10, two children of
// preferred 50 and 60 wide need 150: 150 are left over for the alignment; across, 80 of room and 30
// preferred leave 50.
INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutGroupCases,
    ::testing::Values(GroupCase{"ForceExpandSharesTheRowEvenly",
                                false,
                                {300, 100},
                                {},
                                0,
                                UL,
                                true,
                                true,
                                true,
                                true,
                                false,
                                false,
                                {ChildSpec{}, ChildSpec{}, ChildSpec{}},
                                {{0, 0, 100, 100}, {100, 0, 100, 100}, {200, 0, 100, 100}}},
                      GroupCase{"PaddingAndSpacingUpperLeft",
                                false,
                                {300, 100},
                                {10, 20, 5, 15},
                                10,
                                UL,
                                true,
                                true,
                                false,
                                false,
                                false,
                                false,
                                {Pref(50, 30), Pref(60, 30)},
                                {{10, 5, 50, 30}, {70, 5, 60, 30}}},
                      GroupCase{"PaddingAndSpacingMiddleCenter",
                                false,
                                {300, 100},
                                {10, 20, 5, 15},
                                10,
                                MC,
                                true,
                                true,
                                false,
                                false,
                                false,
                                false,
                                {Pref(50, 30), Pref(60, 30)},
                                {{85, 30, 50, 30}, {145, 30, 60, 30}}},
                      GroupCase{"PaddingAndSpacingLowerRight",
                                false,
                                {300, 100},
                                {10, 20, 5, 15},
                                10,
                                LR,
                                true,
                                true,
                                false,
                                false,
                                false,
                                false,
                                {Pref(50, 30), Pref(60, 30)},
                                {{160, 55, 50, 30}, {220, 55, 60, 30}}},
                      GroupCase{"ReverseArrangementStartsWithTheLastChild",
                                false,
                                {300, 100},
                                {10, 20, 5, 15},
                                10,
                                UL,
                                true,
                                true,
                                false,
                                false,
                                false,
                                true,
                                {Pref(50, 30), Pref(60, 30)},
                                {{80, 5, 50, 30}, {10, 5, 60, 30}}},
                      // 200 left over, shared 1:3 on top of the preferred 50 each.
                      GroupCase{"FlexibleSharesTheSurplus",
                                false,
                                {300, 100},
                                {},
                                0,
                                UL,
                                true,
                                false,
                                false,
                                false,
                                false,
                                false,
                                {MinPrefFlex(20, 50, 1), MinPrefFlex(20, 50, 3)},
                                {{0, 0, 100, 40}, {100, 0, 200, 40}}},
                      // 300 lies halfway between the total min 200 and the total preferred 400.
                      GroupCase{"BetweenMinAndPreferredEveryChildGetsTheSameShare",
                                false,
                                {300, 100},
                                {},
                                0,
                                UL,
                                true,
                                false,
                                false,
                                false,
                                false,
                                false,
                                {MinPrefFlex(100, 200, 0), MinPrefFlex(100, 200, 0)},
                                {{0, 0, 150, 40}, {150, 0, 150, 40}}},
                      GroupCase{"BelowTheMinChildrenKeepTheirMin",
                                false,
                                {150, 100},
                                {},
                                0,
                                UL,
                                true,
                                false,
                                false,
                                false,
                                false,
                                false,
                                {MinPrefFlex(100, 200, 0), MinPrefFlex(100, 200, 0)},
                                {{0, 0, 100, 40}, {100, 0, 100, 40}}},
                      // Not controlled: the children keep their 40 and 60, in cells of 140 and 160 (each gets half of
                      // the 200 left over), centred in their cells and in the row's 100.
                      GroupCase{"UncontrolledChildrenAreOnlyPlaced",
                                false,
                                {300, 100},
                                {},
                                0,
                                MC,
                                false,
                                false,
                                true,
                                false,
                                false,
                                false,
                                {Sized(40, 40), Sized(60, 40)},
                                {{50, 30, 40, 40}, {190, 30, 60, 40}}},
                      // The first child counts twice its 50: it covers 0..100 and the second starts after it.
                      GroupCase{"ChildScaleCountsTheScaledSize",
                                false,
                                {300, 100},
                                {},
                                0,
                                UL,
                                true,
                                true,
                                false,
                                false,
                                true,
                                false,
                                {Scaled(50, 2), Scaled(50, 1)},
                                {{0, 0, 100, 30}, {100, 0, 50, 30}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Column 100 x 300: the same rules with the axes swapped.
INSTANTIATE_TEST_SUITE_P(Columns, LayoutGroupCases,
                         ::testing::Values(GroupCase{"PaddingAndSpacingUpperLeft",
                                                     true,
                                                     {100, 300},
                                                     {5, 15, 10, 20},
                                                     10,
                                                     UL,
                                                     true,
                                                     true,
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     {Pref(30, 50), Pref(30, 60)},
                                                     {{5, 10, 30, 50}, {5, 70, 30, 60}}},
                                           GroupCase{"PaddingAndSpacingMiddleCenter",
                                                     true,
                                                     {100, 300},
                                                     {5, 15, 10, 20},
                                                     10,
                                                     MC,
                                                     true,
                                                     true,
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     {Pref(30, 50), Pref(30, 60)},
                                                     {{30, 85, 30, 50}, {30, 145, 30, 60}}},
                                           GroupCase{"ForceExpandFillsTheWidth",
                                                     true,
                                                     {100, 300},
                                                     {},
                                                     0,
                                                     UL,
                                                     true,
                                                     true,
                                                     true,
                                                     false,
                                                     false,
                                                     false,
                                                     {Pref(30, 50), Pref(30, 60)},
                                                     {{0, 0, 100, 50}, {0, 50, 100, 60}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Shared by the tests that do not fit a table; each brings its own tree.
class LayoutTest : public ::testing::Test {
protected:
    EngineScope scope;
};

// Three bare children would share 300 as 100 each and four as 75, so the 150 expected at first
// shows that exactly two of the four take part.
TEST_F(LayoutTest, InactiveAndIgnoringChildrenAreLeftOutAndSwitchingThemRelaysTheGroup) {
    RectTransform* root = MakeRect("Row", nullptr, {300, 100});
    auto* group = root->gameObject()->AddComponent<HorizontalLayoutGroup>();
    group->childForceExpandHeight = false;
    // Uncontrolled height leaves the children 40 tall, so the expected rects differ from the row's
    // height of 100 and the test looks at widths and x positions alone.
    group->childControlHeight = false;
    RectTransform* a = AddChild(root, ChildSpec{});
    RectTransform* hidden = AddChild(root, ChildSpec{});
    RectTransform* ignored = AddChild(root, ChildSpec{});
    RectTransform* b = AddChild(root, ChildSpec{});
    hidden->gameObject()->SetActive(false);
    auto* ignore = ignored->gameObject()->AddComponent<LayoutElement>();
    // The element here sets no sizes; it only takes its object out of the group. The child stays
    // active, which separates this case from the hidden one.
    ignore->SetIgnoreLayout(true);
    // A position the group would never assign, so finding it unchanged after the rebuild shows
    // that the group did not touch this child.
    ignored->SetAnchoredPosition({7, 7});
    LayoutRebuilder::RebuildMarked();
    EXPECT_TRUE(SameRect(Placed(a), {0, 0, 150, 40}));
    EXPECT_TRUE(SameRect(Placed(b), {150, 0, 150, 40}));
    // Compared exactly, with no tolerance, because the value must be the one that was set and not
    // a recomputed one.
    EXPECT_EQ(ignored->anchoredPosition(), (Vector2{7, 7}));

    // Showing the hidden child is seen at the next rebuild: three columns now.
    hidden->gameObject()->SetActive(true);
    // The child rejoins at its place in the child order, between a and b, so b moves from 150 to
    // 200 instead of the newcomer being put at the end.
    LayoutRebuilder::RebuildMarked();
    EXPECT_TRUE(SameRect(Placed(a), {0, 0, 100, 40}));
    EXPECT_TRUE(SameRect(Placed(hidden), {100, 0, 100, 40}));
    EXPECT_TRUE(SameRect(Placed(b), {200, 0, 100, 40}));

    // A plain field changed by code is seen too.
    group->spacing = 30;
    // Writing the field calls no setter, so this call has to notice the difference itself. Two
    // gaps of 30 leave 240 for three children: 80 each, starting at 0, 110 and 220.
    LayoutRebuilder::RebuildMarked();
    EXPECT_TRUE(SameRect(Placed(hidden), {110, 0, 80, 40}));
    EXPECT_TRUE(SameRect(Placed(b), {220, 0, 80, 40}));
}

// Measures the merging of marks: fifty changes below one root must cost a single rebuild, and that
// rebuild must not queue another one through the sizes it writes.
TEST_F(LayoutTest, ManyMarksInOneFrameRebuildTheRootOnce) {
    RectTransform* root = MakeRect("Column", nullptr, {100, 2000});
    auto* group = root->gameObject()->AddComponent<VerticalLayoutGroup>();
    // Without expansion the spare height stays at the bottom, so each child is exactly as tall as
    // it prefers. The column's 2000 is above the final total of 1275, so no child is squeezed
    // either.
    group->childForceExpandHeight = false;
    std::vector<LayoutElement*> elements;
    for (int i = 0; i < 50; ++i) {
        // Preferred width is left unset; the children still become 100 wide because the column's
        // width expansion is left at its default.
        RectTransform* child = AddChild(root, Pref(-1, 10));
        elements.push_back(child->gameObject()->GetComponent<LayoutElement>());
    }
    // Building the tree left marks of its own. Clearing them before the counter is read keeps them
    // out of the difference.
    LayoutRebuilder::RebuildMarked();
    const int before = LayoutRebuilder::rebuildCount();
    // No rebuild runs between these calls, so the marks pile up until the single call below.
    for (int i = 0; i < 50; ++i) elements[static_cast<size_t>(i)]->SetPreferredHeight(static_cast<float>(i + 1));
    LayoutRebuilder::RebuildMarked();
    EXPECT_EQ(LayoutRebuilder::rebuildCount() - before, 1);
    // The rect changes that rebuild made mark nothing more.
    LayoutRebuilder::RebuildMarked();
    // Still measured from the same starting count, so 1 here means that the second call rebuilt
    // nothing.
    EXPECT_EQ(LayoutRebuilder::rebuildCount() - before, 1);
    // Children heights 1..50 stacked from the top: the last starts after 1 + ... + 49.
    EXPECT_TRUE(SameRect(Placed(static_cast<RectTransform*>(root->GetChild(49))), {0, 49 * 50 / 2.0f, 100, 50}));
}

// Nests a row in a column below a rect without any layout component, to find where the climb from
// a changed leaf ends. The count shows how many roots were rebuilt, not how many groups were laid
// out on the way.
TEST_F(LayoutTest, MarkingClimbsToTheTopmostGroupAndStopsAtABareParent) {
    RectTransform* outer = MakeRect("Outer", nullptr, {300, 300});
    RectTransform* group = MakeRect("Group", outer, {300, 300});
    group->gameObject()->AddComponent<VerticalLayoutGroup>();
    RectTransform* inner = MakeRect("Inner", group, {300, 100});
    inner->gameObject()->AddComponent<HorizontalLayoutGroup>();
    RectTransform* leaf = AddChild(inner, Pref(50, 50));
    LayoutRebuilder::RebuildMarked();
    const int before = LayoutRebuilder::rebuildCount();

    // The leaf's change climbs through Inner to Group (Outer has no group): one root rebuilt.
    leaf->gameObject()->GetComponent<LayoutElement>()->SetPreferredWidth(80);
    LayoutRebuilder::RebuildMarked();
    // A separate mark for Inner as well as for Group would make this 2.
    EXPECT_EQ(LayoutRebuilder::rebuildCount() - before, 1);

    // A bare rect outside any layout marks nothing.
    RectTransform* lone = MakeRect("Lone", nullptr, {10, 10});
    // Marking is called directly because a rect with no layout component has nothing that would
    // mark it on its own.
    LayoutRebuilder::MarkLayoutForRebuild(lone);
    LayoutRebuilder::RebuildMarked();
    EXPECT_EQ(LayoutRebuilder::rebuildCount() - before, 1);
}

// Describes two elements on the same object. A preferred width of -1 stands for a value that
// element does not set, and bEnabled affects only the second.
struct PriorityCase {
    const char* name;
    int priorityA;
    float prefA;
    int priorityB;
    float prefB;
    bool bEnabled;
    float expectedPreferred;
};

class LayoutPriority : public ::testing::TestWithParam<PriorityCase> {
protected:
    EngineScope scope;
};

// Asks for sizes straight from the components, so no rebuild is needed. A value is answered by the
// highest priority among the enabled elements that set it, and that choice is made separately for
// preferred and for min width.
TEST_P(LayoutPriority, TheHighestPriorityThatSetsAValueAnswers) {
    const PriorityCase& c = GetParam();
    RectTransform* rect = MakeRect("Item", nullptr, {10, 10});
    auto* a = rect->gameObject()->AddComponent<LayoutElement>();
    // Two elements of one type on one object are needed here, since priority only matters between
    // components that answer for the same rect.
    auto* b = rect->gameObject()->AddComponent<LayoutElement>();
    a->SetLayoutPriority(c.priorityA);
    a->SetPreferredWidth(c.prefA);
    // Set on A in all cases, which also puts a floor of 5 under the preferred width.
    a->SetMinWidth(5);
    b->SetLayoutPriority(c.priorityB);
    b->SetPreferredWidth(c.prefB);
    b->SetEnabled(c.bEnabled);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rect), c.expectedPreferred);
    EXPECT_FLOAT_EQ(LayoutUtility::GetMinWidth(rect), 5); // only A sets it, whatever B's priority
    // Neither element sets a flexible width, and the query then falls back to 0 instead of passing
    // on the unset -1.
    EXPECT_FLOAT_EQ(LayoutUtility::GetFlexibleWidth(rect), 0);
}

// In UnsetValuesDoNotAnswer B has priority 9 but sets nothing, so A's 50 answers at priority 1.
// With equal priorities the larger of 50 and 80 is taken. In the last case A's preferred 2 is
// raised to its min of 5.
INSTANTIATE_TEST_SUITE_P(Elements, LayoutPriority,
                         ::testing::Values(PriorityCase{"HigherPriorityWins", 1, 50, 2, 30, true, 30},
                                           PriorityCase{"LowerPriorityLoses", 3, 50, 2, 80, true, 50},
                                           PriorityCase{"EqualPrioritiesTakeTheLarger", 1, 50, 1, 80, true, 80},
                                           PriorityCase{"UnsetValuesDoNotAnswer", 1, 50, 9, -1, true, 50},
                                           PriorityCase{"DisabledElementsDoNotAnswer", 1, 50, 9, 80, false, 50},
                                           // The preferred size is never below the min.
                                           PriorityCase{"PreferredIsAtLeastTheMin", 1, 2, 1, -1, true, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayoutTest, BareRectsAnswerZeroSoALayoutDoesNotFeedOnItsLastResult) {
    // Two plain children in a controlled row: shrinking the row and growing it back gives the
    // first layout again.
    RectTransform* root = MakeRect("Row", nullptr, {300, 100});
    // The defaults are kept on purpose: both axes are controlled and expanded, so the children's
    // sizes are overwritten and their original 40 x 40 leaves no trace in the results.
    auto* group = root->gameObject()->AddComponent<HorizontalLayoutGroup>();
    RectTransform* a = AddChild(root, ChildSpec{});
    RectTransform* b = AddChild(root, ChildSpec{});
    // The child is 40 wide at this point and still answers 0. If it answered its current width,
    // each rebuild would read the widths written by the one before as requests.
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(a), 0);
    LayoutRebuilder::RebuildMarked();
    // Resizing the root is enough to have it laid out again; no component value changes. Two
    // children then share 150 as 75 each.
    root->SetSizeDelta({150, 100});
    LayoutRebuilder::RebuildMarked();
    EXPECT_TRUE(SameRect(Placed(b), {75, 0, 75, 100}));
    root->SetSizeDelta({300, 100});
    LayoutRebuilder::RebuildMarked();
    // The original halves of 150 come back, so nothing of the 75 from the narrow layout has stuck.
    EXPECT_TRUE(SameRect(Placed(a), {0, 0, 150, 100}));
    EXPECT_TRUE(SameRect(Placed(b), {150, 0, 150, 100}));
    (void)group;
}

// ---- Grid --------------------------------------------------------------------------------------

struct GridCase {
    // Also becomes the generated test's name, so it has to be unique within the suite and made of
    // characters that GoogleTest accepts there.
    const char* name;
    GridLayoutGroup::Constraint constraint;
    // Has no effect under the Flexible constraint: those cases pass 2 and still get three columns.
    int constraintCount;
    GridLayoutGroup::Corner corner;
    GridLayoutGroup::Axis axis;
    TextAnchor alignment;
    // Positions alone are enough, as each cell is checked against the same 80 x 50. The loop reads
    // five entries, so a case has to list five.
    std::vector<Vector2> expectedTopLeft; // per child
};

class GridCases : public ::testing::TestWithParam<GridCase> {
protected:
    EngineScope scope;
};

// Five cells of 80 x 50, 10 apart, in 300 x 200: three fit in a row, three in a column.
TEST_P(GridCases, CellsFollowCornerAxisAndConstraint) {
    // Three columns take 3 * 80 + 2 * 10 = 260 of 300 and a fourth would need 350; three rows take
    // 170 of 200 and a fourth would need 230. Neighbouring cells therefore start 90 apart across
    // and 60 apart down.
    const GridCase& c = GetParam();
    RectTransform* root = MakeRect("Grid", nullptr, {300, 200});
    auto* grid = root->gameObject()->AddComponent<GridLayoutGroup>();
    grid->cellSize = {80, 50};
    grid->spacing = {10, 10};
    grid->constraint = c.constraint;
    grid->constraintCount = c.constraintCount;
    grid->startCorner = c.corner;
    grid->startAxis = c.axis;
    grid->childAlignment = c.alignment;
    std::vector<RectTransform*> cells;
    // 33 x 33 matches neither side of the cell, so a grid that failed to write the sizes could not
    // pass by accident.
    for (int i = 0; i < 5; ++i) cells.push_back(AddChild(root, Sized(33, 33)));
    LayoutRebuilder::RebuildMarked();
    for (size_t i = 0; i < cells.size(); ++i) {
        const Vector2 p = c.expectedTopLeft[i];
        EXPECT_TRUE(SameRect(Placed(cells[i]), {p.x, p.y, 80, 50})) << "cell " << i;
    }
}

using GC = GridLayoutGroup;
// LowerRightCornerMirrorsBothAxes fills a 3 x 2 block that still sits at the upper left: the first
// cell goes to its last column and row, at 2 * 90 = 180 and 60, and filling runs back to the left.
// In ConstraintCountBelowOneIsOne the fifth cell starts at 4 * 60 = 240, below the grid's 200:
// cells are neither shrunk nor moved to fit.
INSTANTIATE_TEST_SUITE_P(Grids, GridCases,
                         ::testing::Values(GridCase{"FlexibleRowsFromUpperLeft",
                                                    GC::Constraint::Flexible,
                                                    2,
                                                    GC::Corner::UpperLeft,
                                                    GC::Axis::Horizontal,
                                                    UL,
                                                    {{0, 0}, {90, 0}, {180, 0}, {0, 60}, {90, 60}}},
                                           GridCase{"FixedTwoColumns",
                                                    GC::Constraint::FixedColumnCount,
                                                    2,
                                                    GC::Corner::UpperLeft,
                                                    GC::Axis::Horizontal,
                                                    UL,
                                                    {{0, 0}, {90, 0}, {0, 60}, {90, 60}, {0, 120}}},
                                           GridCase{"FixedTwoRowsFilledDownFirst",
                                                    GC::Constraint::FixedRowCount,
                                                    2,
                                                    GC::Corner::UpperLeft,
                                                    GC::Axis::Vertical,
                                                    UL,
                                                    {{0, 0}, {0, 60}, {90, 0}, {90, 60}, {180, 0}}},
                                           GridCase{"LowerRightCornerMirrorsBothAxes",
                                                    GC::Constraint::Flexible,
                                                    2,
                                                    GC::Corner::LowerRight,
                                                    GC::Axis::Horizontal,
                                                    UL,
                                                    {{180, 60}, {90, 60}, {0, 60}, {180, 0}, {90, 0}}},
                                           // 3 x 2 cells need 260 x 110: 40 and 90 left over, halved.
                                           GridCase{"MiddleCenterCentresTheBlock",
                                                    GC::Constraint::Flexible,
                                                    2,
                                                    GC::Corner::UpperLeft,
                                                    GC::Axis::Horizontal,
                                                    MC,
                                                    {{20, 45}, {110, 45}, {200, 45}, {20, 105}, {110, 105}}},
                                           // A count below 1 counts as one column.
                                           GridCase{"ConstraintCountBelowOneIsOne",
                                                    GC::Constraint::FixedColumnCount,
                                                    0,
                                                    GC::Corner::UpperLeft,
                                                    GC::Axis::Horizontal,
                                                    UL,
                                                    {{0, 0}, {0, 60}, {0, 120}, {0, 180}, {0, 240}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Fitter and nesting ------------------------------------------------------------------------

TEST_F(LayoutTest, ContentSizeFitterTakesThePreferredSizeOfItsGroup) {
    // The fitter and the group share one object: the group adds up what its children need, and the
    // fitter turns that total into the object's own size. The starting 10 x 10 is too small on
    // both axes, so it cannot be mistaken for a fitted result.
    RectTransform* content = MakeRect("Content", nullptr, {10, 10});
    // With the pivot at the top centre the rect grows downwards and equally to both sides, so its
    // anchored position can stay at zero while the size changes.
    content->SetPivot({0.5f, 1});
    auto* group = content->gameObject()->AddComponent<VerticalLayoutGroup>();
    group->padding = {4, 6, 10, 10};
    group->spacing = 5;
    group->childForceExpandHeight = false;
    auto* fitter = content->gameObject()->AddComponent<ContentSizeFitter>();
    fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    // The two axes use different modes so that each has to read its own total: preferred height,
    // but min width.
    fitter->horizontalFit = ContentSizeFitter::FitMode::MinSize;
    RectTransform* first = AddChild(content, Pref(70, 40));
    // Only this child sets a min width. Its preferred 70 must not count, because the horizontal
    // fit asks for the min.
    first->gameObject()->GetComponent<LayoutElement>()->SetMinWidth(50);
    RectTransform* second = AddChild(content, Pref(30, 60));
    LayoutRebuilder::RebuildMarked();
    // 10 + 40 + 5 + 60 + 10 high; 4 + 50 + 6 wide (the widest min).
    EXPECT_FLOAT_EQ(content->rect().height, 125);
    EXPECT_FLOAT_EQ(content->rect().width, 60);
    EXPECT_EQ(content->anchoredPosition(), (Vector2{0, 0})); // grown around its pivot
    // The top is 10 + 40 + 5 = 55. The width is the 60 of the content less the padding of 4 and 6,
    // so the child is stretched beyond its preferred 30.
    EXPECT_TRUE(SameRect(Placed(second), {4, 55, 50, 60}));

    // The child grows: the next rebuild grows the content.
    second->gameObject()->GetComponent<LayoutElement>()->SetPreferredHeight(100);
    LayoutRebuilder::RebuildMarked();
    // The 40 added to the child, from 60 to 100, arrives unchanged: 125 + 40 = 165.
    EXPECT_FLOAT_EQ(content->rect().height, 165);

    // Unconstrained leaves the size alone.
    fitter->verticalFit = ContentSizeFitter::FitMode::Unconstrained;
    // The height of 20 is far below the 165 the group asks for, so a fit still in force would
    // show. The width keeps its min fit, and 60 is already what that gives.
    content->SetSizeDelta({60, 20});
    LayoutRebuilder::RebuildMarked();
    EXPECT_FLOAT_EQ(content->rect().height, 20);
}

// Sizes travel up the tree first, from items to row to column, and rects are then assigned on the
// way down. The row's children are placed in the 200 it receives, not in the 10 it was created
// with.
TEST_F(LayoutTest, NestedGroupsFeedTheirParentsAndAreLaidOutInTheirNewRects) {
    // Column (fitted to its preferred height) holding a row of two items and one item below.
    RectTransform* column = MakeRect("Column", nullptr, {200, 10});
    auto* vertical = column->gameObject()->AddComponent<VerticalLayoutGroup>();
    vertical->spacing = 10;
    vertical->childForceExpandHeight = false;
    column->gameObject()->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    // The row has no LayoutElement; what it asks of the column comes from its own group's totals.
    RectTransform* row = MakeRect("Row", column, {10, 10});
    auto* horizontal = row->gameObject()->AddComponent<HorizontalLayoutGroup>();
    horizontal->spacing = 10;
    // Keeps the 70 that the stretched row has to spare, 200 - 130, from being handed to the items,
    // so they stay 50 and 70 wide.
    horizontal->childForceExpandWidth = false;
    horizontal->childForceExpandHeight = false;
    RectTransform* left = AddChild(row, Pref(50, 30));
    RectTransform* right = AddChild(row, Pref(70, 40));
    RectTransform* below = AddChild(column, Pref(20, 25));
    LayoutRebuilder::RebuildMarked();

    // The row needs 130 x 40; the column is 40 + 10 + 25 high, and stretches the row across.
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(row), 130);
    EXPECT_FLOAT_EQ(column->rect().height, 75);
    EXPECT_TRUE(SameRect(Placed(row), {0, 0, 200, 40}));
    // Starts at the row's 40 plus the spacing of 10, which only comes out if the row's height was
    // known when the column placed its children.
    EXPECT_TRUE(SameRect(Placed(below), {0, 50, 200, 25}));
    EXPECT_TRUE(SameRect(Placed(left), {0, 0, 50, 30}));
    EXPECT_TRUE(SameRect(Placed(right), {60, 0, 70, 40}));

    // A grandchild's change re-lays the whole tree.
    right->gameObject()->GetComponent<LayoutElement>()->SetPreferredHeight(90);
    LayoutRebuilder::RebuildMarked();
    // The row is now as tall as its tallest item, so the column needs 90 + 10 + 25 = 125 and the
    // item below starts at 100.
    EXPECT_FLOAT_EQ(column->rect().height, 125);
    EXPECT_TRUE(SameRect(Placed(below), {0, 100, 200, 25}));
}

} // namespace

namespace {

// Guards the order of the two axes. At its initial width of 100 the grid fits one column, and five
// rows would need 5 * 50 + 4 * 10 = 290; if heights were worked out before widths, the column
// would be fitted to that.
TEST_F(LayoutTest, VerticalSizesAreWorkedOutAfterTheWidthsAreSet) {
    // A grid's height follows from its width: the column stretches it to 200 in the horizontal
    // pass, so two 80-wide cells fit a row and five cells take three rows (3 * 50 + 2 * 10).
    RectTransform* column = MakeRect("Column", nullptr, {200, 10});
    column->gameObject()->AddComponent<VerticalLayoutGroup>()->childForceExpandHeight = false;
    column->gameObject()->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    RectTransform* gridRect = MakeRect("Grid", column, {100, 10});
    auto* grid = gridRect->gameObject()->AddComponent<GridLayoutGroup>();
    grid->cellSize = {80, 50};
    grid->spacing = {10, 10};
    for (int i = 0; i < 5; ++i) AddChild(gridRect, ChildSpec{});
    LayoutRebuilder::RebuildMarked();
    EXPECT_FLOAT_EQ(gridRect->rect().width, 200);
    // The grid's three rows are the column's only content and there is no padding, so the fitted
    // height is 170 as well.
    EXPECT_FLOAT_EQ(column->rect().height, 170);
}

// Puts a rect with a fitter but no group between two groups, so a rebuild from the root has to
// pass through it to reach the row.
TEST_F(LayoutTest, AGroupBelowAFitterRecountsItsChildrenEveryRebuild) {
    RectTransform* root = MakeRect("Root", nullptr, {300, 100});
    root->gameObject()->AddComponent<VerticalLayoutGroup>();
    RectTransform* fitted = MakeRect("Fitted", root, {300, 100});
    // The fit modes are left at their defaults, and the expected rects show that they leave Fitted
    // at 300 x 100.
    fitted->gameObject()->AddComponent<ContentSizeFitter>();
    RectTransform* row = MakeRect("Row", fitted, {300, 100});
    row->gameObject()->AddComponent<HorizontalLayoutGroup>();
    RectTransform* first = AddChild(row, ChildSpec{});
    RectTransform* second = AddChild(row, ChildSpec{});
    LayoutRebuilder::RebuildMarked();
    EXPECT_TRUE(SameRect(Placed(first), {0, 0, 150, 100}));
    Object::DestroyImmediate(second->gameObject());
    // Started at the outer root and not at the row, to show that the inner group counts its
    // children afresh. With a remembered list of two, the first child would still get 150.
    LayoutRebuilder::ForceRebuildLayoutImmediate(root);
    EXPECT_TRUE(SameRect(Placed(first), {0, 0, 300, 100}));
}

} // namespace

namespace {

// Takes non-default values through parsing, instantiation and copying. Fields missing from the
// template are checked too, so a change to a default shows up here.
TEST_F(LayoutTest, TemplatesSetEveryLayoutFieldAndCopiesKeepThem) {
    std::string error;
    // Enum fields are given by name in most places, but the Column's alignment is the number 8, so
    // both spellings are covered. Padding is listed as left, right, top, bottom.
    auto t = ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Panel", "rect": {"sizeDelta": [300, 100]},
        "components": [{"type": "HorizontalLayoutGroup", "fields": {"padding": [1, 2, 3, 4],
            "childAlignment": "LowerCenter", "spacing": 6, "childForceExpandWidth": false,
            "childControlHeight": false, "childScaleWidth": true, "reverseArrangement": true}},
          {"type": "ContentSizeFitter", "fields": {"horizontalFit": "PreferredSize", "verticalFit": "MinSize"}}],
        "children": [{"name": "Item", "rect": {}, "components": [{"type": "LayoutElement", "fields": {
            "ignoreLayout": true, "minWidth": 5, "preferredHeight": 7, "flexibleWidth": 2, "layoutPriority": 3}}]},
          {"name": "Grid", "rect": {}, "components": [{"type": "GridLayoutGroup", "fields": {
            "startCorner": "LowerLeft", "startAxis": "Vertical", "cellSize": [30, 40], "spacing": [1, 2],
            "constraint": "FixedRowCount", "constraintCount": 4}}]},
          {"name": "Column", "rect": {}, "components": [{"type": "VerticalLayoutGroup",
            "fields": {"childAlignment": 8}}]}]}})",
                                   "Panel.prefab", &error);
    // Stops the test before the null result would be used, and prints the parser's message as the
    // reason.
    ASSERT_NE(t, nullptr) << error;
    GameObject* made = t->Instantiate();
    // The copy is made from the instance and not from the template, so it shows whether copying
    // carries the component fields over.
    GameObject* copied = Instantiate(made);
    // Both objects go through the same checks, so a field lost only in copying fails on the second
    // round.
    for (GameObject* go : {made, copied}) {
        auto* row = go->GetComponent<HorizontalLayoutGroup>();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->padding, (RectOffset{1, 2, 3, 4}));
        EXPECT_EQ(row->childAlignment, TextAnchor::LowerCenter);
        EXPECT_FLOAT_EQ(row->spacing, 6);
        EXPECT_FALSE(row->childForceExpandWidth);
        // Not named in the template, as with childControlWidth and childScaleHeight below: these
        // three must come out at the component's own defaults.
        EXPECT_TRUE(row->childForceExpandHeight);
        EXPECT_TRUE(row->childControlWidth);
        EXPECT_FALSE(row->childControlHeight);
        EXPECT_TRUE(row->childScaleWidth);
        EXPECT_FALSE(row->childScaleHeight);
        EXPECT_TRUE(row->reverseArrangement);
        auto* fitter = go->GetComponent<ContentSizeFitter>();
        EXPECT_EQ(fitter->horizontalFit, ContentSizeFitter::FitMode::PreferredSize);
        EXPECT_EQ(fitter->verticalFit, ContentSizeFitter::FitMode::MinSize);
        auto* item = go->transform()->Find("Item")->gameObject()->GetComponent<LayoutElement>();
        EXPECT_TRUE(item->ignoreLayout());
        EXPECT_FLOAT_EQ(item->minWidth(), 5);
        EXPECT_FLOAT_EQ(item->preferredHeight(), 7);
        EXPECT_FLOAT_EQ(item->flexibleWidth(), 2);
        // Left out of the template, so it must read as the unset marker and not as 0, which would
        // be a real request.
        EXPECT_FLOAT_EQ(item->minHeight(), -1);
        EXPECT_EQ(item->layoutPriority(), 3);
        auto* grid = go->transform()->Find("Grid")->gameObject()->GetComponent<GridLayoutGroup>();
        EXPECT_EQ(grid->startCorner, GridLayoutGroup::Corner::LowerLeft);
        EXPECT_EQ(grid->startAxis, GridLayoutGroup::Axis::Vertical);
        EXPECT_EQ(grid->cellSize, (Vector2{30, 40}));
        EXPECT_EQ(grid->spacing, (Vector2{1, 2}));
        EXPECT_EQ(grid->constraint, GridLayoutGroup::Constraint::FixedRowCount);
        EXPECT_EQ(grid->constraintCount, 4);
        // The template gives 8 here, which has to land on the same value as the name LowerRight.
        EXPECT_EQ(go->transform()->Find("Column")->gameObject()->GetComponent<VerticalLayoutGroup>()->childAlignment,
                  TextAnchor::LowerRight);
    }
}

} // namespace

namespace {

// The plain Frame between Fitted and Row stops the climb from the row, which makes them two
// separate roots. The link between them is only the stretched size, so the row's rebuild has to be
// triggered by its rect changing during the first one.
TEST_F(LayoutTest, ARebuildThatResizesAnotherLayoutRootLaysThatOneOutInTheSameCall) {
    // Fitted (a root of its own) grows to its element's 300; the plain Frame and the Row stretch
    // with it, and the Row, another root, lays its children out in its new width at once.
    RectTransform* fitted = MakeRect("Fitted", nullptr, {100, 50});
    fitted->gameObject()->AddComponent<ContentSizeFitter>()->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    fitted->gameObject()->AddComponent<LayoutElement>()->SetPreferredWidth(300);
    RectTransform* frame = MakeRect("Frame", fitted, {0, 0});
    RectTransform* row = MakeRect("Row", frame, {0, 0});
    for (RectTransform* stretched : {frame, row}) {
        // Anchors at the parent's opposite corners together with a size delta of zero make the
        // rect exactly as large as its parent, so a new width of Fitted passes through Frame to
        // Row.
        stretched->SetAnchorMin({0, 0});
        stretched->SetAnchorMax({1, 1});
    }
    row->gameObject()->AddComponent<HorizontalLayoutGroup>();
    RectTransform* a = AddChild(row, ChildSpec{});
    RectTransform* b = AddChild(row, ChildSpec{});
    LayoutRebuilder::RebuildMarked();
    // The row sets no width itself; 300 can only have come down from the fitted root.
    EXPECT_FLOAT_EQ(row->rect().width, 300);
    EXPECT_TRUE(SameRect(Placed(a), {0, 0, 150, 50}));
    EXPECT_TRUE(SameRect(Placed(b), {150, 0, 150, 50}));
    // Only the fitted root is marked now; the row it resizes follows in the same call, and nothing is
    // left over for the next frame.
    fitted->gameObject()->GetComponent<LayoutElement>()->SetPreferredWidth(400);
    // Read after the change and before the rebuild, so the difference covers just the calls that
    // follow.
    const int before = LayoutRebuilder::rebuildCount();
    LayoutRebuilder::RebuildMarked();
    // One for Fitted and one for Row. Frame is resized as well but has no layout component, so it
    // adds nothing to the count.
    EXPECT_EQ(LayoutRebuilder::rebuildCount() - before, 2);
    // Half of the new 400. A row left for a later call would still have this child at 150.
    EXPECT_TRUE(SameRect(Placed(b), {200, 0, 200, 50}));
    LayoutRebuilder::RebuildMarked();
    EXPECT_EQ(LayoutRebuilder::rebuildCount() - before, 2);
}

} // namespace
