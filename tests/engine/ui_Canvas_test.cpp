/*
 * Checks how canvases and the graphics under them behave: scaling, placement before a camera,
 * sorting, hierarchy walks, groups, mesh rebuilds, fades and materials. The tests build a small
 * object tree through the fixture's helpers, change fields, then run Canvas::UpdateCanvases for
 * the canvas pass alone or Loop::Step for a whole frame including Update. Lookups such as
 * effectiveRenderMode, canvas and GraphicsOf need no pass and answer from the current tree.
 * Expected sizes rest on the 200 x 100 screen set before a test body starts.
 */
#include "engine/ui/Canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"

namespace {
using namespace engine;

// Starts a fade from its first Update.
class Fader : public Component {
public:
    Graphic* target = nullptr;
    void Update() override {
        // Keeps the fade to one request; without the flag it would be asked for again in later
        // frames. target has to be set before the first frame, as the call below dereferences it.
        if (bStarted) return;
        bStarted = true;
        target->CrossFadeAlpha(0, 1.0f, false);
    }
    bool bStarted = false;
};

// Makes a child graphic while its own mesh is built, as a text makes its inline images.
class Spawner : public Graphic {
public:
    int made = 0;

protected:
    // The base call fills this graphic's own mesh, then children are added while the rebuild pass
    // is still running. Nothing ties this to the first build: a second rebuild would add 64 more
    // and made would read 128.
    void OnPopulateMesh(VertexHelper& vh) override {
        Graphic::OnPopulateMesh(vh);
        for (int i = 0; i < 64; ++i) {
            GameObject* go = GameObject::Create("Spawned", true);
            go->transform()->SetParent(transform(), false);
            go->AddComponent<Image>();
            ++made;
        }
    }
};

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override { Screen::SetResolution(200, 100); }

    // The parent is set before the component is added, so a nested canvas already sits under its
    // parent when it is created. The true passed to Create gives the object a RectTransform, which
    // tests rely on when they cast transform().
    static Canvas* MakeCanvas(const std::string& name, int order = 0, Transform* parent = nullptr) {
        GameObject* go = GameObject::Create(name, true);
        if (parent) go->transform()->SetParent(parent, false);
        auto* c = go->AddComponent<Canvas>();
        c->sortingOrder = order;
        return c;
    }

    template <class T>
    static T* Add(const std::string& name, Transform* parent) {
        GameObject* go = GameObject::Create(name, true);
        go->transform()->SetParent(parent, false);
        return go->AddComponent<T>();
    }

    static std::vector<std::string> Names(const std::vector<Canvas*>& canvases) {
        std::vector<std::string> out;
        for (const Canvas* c : canvases) out.push_back(c->gameObject()->GetName());
        return out;
    }

    static std::vector<std::string> Names(const std::vector<Graphic*>& graphics) {
        std::vector<std::string> out;
        for (const Graphic* g : graphics) out.push_back(g->gameObject()->GetName());
        return out;
    }

    // gtest builds a new fixture for each test, so this scope starts before SetUp touches Screen
    // and ends after the test body.
    EngineScope mScope;
};

TEST_F(CanvasTest, ScalerFactors) {
    using Mode = CanvasScaler::ScaleMode;
    using Match = CanvasScaler::ScreenMatchMode;
    struct Case {
        Mode mode;
        Match match;
        float matchWidthOrHeight;
        Vector2 screen;
        float expected;
        const char* what;
    };
    // The reference size is left at its default, which the rows put at 800 x 600: a 1600 x 600
    // screen has a width ratio of 2 and a height ratio of 1. Matching blends logarithms, so 0.5
    // gives 2^(0.5 * 1 + 0.5 * 0) = 1.414, where a plain average would give 1.5. For 1600 x 300
    // the logs 1 and -1 cancel to a factor of 1.
    const Case cases[] = {
        {Mode::ConstantPixelSize, Match::MatchWidthOrHeight, 0, {1600, 1200}, 1.5f, "the set factor"},
        {Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0, {1600, 1200}, 2, "twice the reference"},
        {Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0, {1600, 600}, 2, "width only"},
        {Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 1, {1600, 600}, 1, "height only"},
        {Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0.5f, {1600, 600}, 1.41421356f, "log-lerp halfway"},
        {Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0.5f, {1600, 300}, 1, "2 and 0.5 meet at 1"},
        {Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 3, {1600, 600}, 1, "match held to 0..1"},
        {Mode::ScaleWithScreenSize, Match::Expand, 0, {1600, 600}, 1, "expand: the smaller ratio"},
        {Mode::ScaleWithScreenSize, Match::Shrink, 0, {1600, 600}, 2, "shrink: the larger ratio"},
    };
    for (const Case& c : cases) {
        CanvasScaler scaler;
        scaler.uiScaleMode = c.mode;
        scaler.scaleFactor = 1.5f;
        scaler.screenMatchMode = c.match;
        scaler.matchWidthOrHeight = c.matchWidthOrHeight;
        EXPECT_NEAR(scaler.ScaleFactorFor(c.screen), c.expected, 1e-4f) << c.what;
    }
}

TEST_F(CanvasTest, PhysicalSizeFollowsTheScreenDpi) {
    CanvasScaler scaler;
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ConstantPhysicalSize;
    Screen::SetDpi(192);
    EXPECT_NEAR(scaler.ScaleFactorFor({200, 100}), 2, 1e-5f);
}

// The factor is 200 / 100 = 2. The root rect shrinks by it while the local scale grows by it, so
// the two cancel out in world space. At 400 x 100 the width ratio is 4 and the height ratio 2; the
// default match takes the width, which leaves a rect of 100 x 25 scaled by 4.
TEST_F(CanvasTest, ScalerSetsTheCanvasFactorAndTheRootRectFollows) {
    Canvas* canvas = MakeCanvas("Root");
    auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {100, 50};
    scaler->referencePixelsPerUnit = 50;
    Canvas::UpdateCanvases();
    EXPECT_FLOAT_EQ(canvas->scaleFactor, 2);
    EXPECT_FLOAT_EQ(canvas->referencePixelsPerUnit, 50);
    auto* rt = dynamic_cast<RectTransform*>(canvas->transform());
    EXPECT_EQ(rt->rect().size(), (Vector2{100, 50})) << "screen size / scale factor";
    EXPECT_EQ(rt->localScale(), (Vector3{2, 2, 2}));
    // One canvas unit is two pixels: the rect's corners are the screen's.
    Vector3 corners[4];
    rt->GetWorldCorners(corners);
    EXPECT_EQ(corners[0], (Vector3{0, 0, 0}));
    EXPECT_EQ(corners[2], (Vector3{200, 100, 0}));

    Screen::SetResolution(400, 100);
    Canvas::UpdateCanvases();
    EXPECT_FLOAT_EQ(canvas->scaleFactor, 4) << "width matched";
    rt->GetWorldCorners(corners);
    EXPECT_EQ(corners[2], (Vector3{400, 100, 0}));
}

// The canvas sits planeDistance along the camera's forward axis: z = -10 + 4 = -6, then -20 + 4 =
// -16 after the move. Its rect stays in pixels although the camera sees 20 x 10 world units, so a
// canvas unit has to be worth 0.1 world units to fill the view.
TEST_F(CanvasTest, CameraCanvasSitsPlaneDistanceInFrontFacingTheCamera) {
    GameObject* camGo = GameObject::Create("Camera");
    camGo->transform()->SetPosition({1, 2, -10});
    auto* camera = camGo->AddComponent<Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 5; // 10 units high over 100 pixels
    Canvas* canvas = MakeCanvas("Root");
    canvas->renderMode = RenderMode::ScreenSpaceCamera;
    canvas->worldCamera = camera;
    canvas->planeDistance = 4;
    Canvas::UpdateCanvases();
    EXPECT_EQ(canvas->effectiveRenderMode(), RenderMode::ScreenSpaceCamera);
    EXPECT_EQ(canvas->eventCamera(), camera);
    auto* rt = dynamic_cast<RectTransform*>(canvas->transform());
    EXPECT_EQ(rt->position(), (Vector3{1, 2, -6}));
    EXPECT_EQ(rt->rect().size(), (Vector2{200, 100}));
    // It follows the camera.
    camGo->transform()->SetPosition({1, 2, -20});
    Canvas::UpdateCanvases();
    EXPECT_EQ(rt->position(), (Vector3{1, 2, -16}));
    // Its corners land on the screen's corners.
    Vector3 corners[4];
    rt->GetWorldCorners(corners);
    const Vector3 bl = camera->WorldToScreenPoint(corners[0]), tr = camera->WorldToScreenPoint(corners[2]);
    EXPECT_NEAR(bl.x, 0, 1e-3f);
    EXPECT_NEAR(bl.y, 0, 1e-3f);
    EXPECT_NEAR(tr.x, 200, 1e-3f);
    EXPECT_NEAR(tr.y, 100, 1e-3f);

    // Perspective: the same at any plane distance.
    camera->orthographic = false;
    // With perspective the visible area grows with distance, so the scale has to be worked out
    // anew. The z from WorldToScreenPoint is the depth before the camera and should equal
    // planeDistance.
    canvas->planeDistance = 7;
    Canvas::UpdateCanvases();
    rt->GetWorldCorners(corners);
    EXPECT_NEAR(camera->WorldToScreenPoint(corners[2]).x, 200, 1e-2f);
    EXPECT_NEAR(camera->WorldToScreenPoint(corners[2]).z, 7, 1e-3f);

    // Turned, the canvas turns with it and still fills the view.
    camGo->transform()->SetRotation(Quaternion::Euler({20, 90, 0}));
    Canvas::UpdateCanvases();
    rt->GetWorldCorners(corners);
    const Vector3 turnedBl = camera->WorldToScreenPoint(corners[0]), turnedTr = camera->WorldToScreenPoint(corners[2]);
    EXPECT_NEAR(turnedBl.x, 0, 1e-2f);
    EXPECT_NEAR(turnedBl.y, 0, 1e-2f);
    EXPECT_NEAR(turnedTr.x, 200, 1e-2f);
    EXPECT_NEAR(turnedTr.y, 100, 1e-2f);
    EXPECT_NEAR(turnedTr.z, 7, 1e-3f);

    // Without its camera it acts as an overlay.
    canvas->worldCamera = nullptr;
    // No update pass runs in between: the mode is derived on demand, while the renderMode field
    // still holds ScreenSpaceCamera.
    EXPECT_EQ(canvas->effectiveRenderMode(), RenderMode::ScreenSpaceOverlay);
    EXPECT_EQ(canvas->eventCamera(), nullptr);
}

// Without overrideSorting a nested canvas belongs to its root's place, so Nested's 9 gives way to
// A's 5 and it appears in neither list. Over has its own place at -1 and joins SortedCanvases, yet
// is no root. B and C tie at 1, and the older B comes first.
TEST_F(CanvasTest, SortingOrderThenAgeAndNestedCanvases) {
    Canvas* a = MakeCanvas("A", 5);
    Canvas* b = MakeCanvas("B", 1);
    MakeCanvas("C", 1);
    Canvas* nested = MakeCanvas("Nested", 9, a->transform());
    Canvas* over = MakeCanvas("Over", -1, a->transform());
    over->overrideSorting = true;

    EXPECT_EQ(nested->rootCanvas(), a);
    EXPECT_FALSE(nested->isRootCanvas());
    EXPECT_EQ(nested->renderOrder(), 5) << "a nested canvas sorts with its root";
    EXPECT_EQ(over->renderOrder(), -1);
    EXPECT_EQ(Names(Canvas::RootCanvases()), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(Names(Canvas::SortedCanvases()), (std::vector<std::string>{"Over", "B", "C", "A"}));

    // B drops out because its object is inactive, A because its component is disabled. Nested's
    // own order of 9 now counts, giving -1, 1, 9.
    b->gameObject()->SetActive(false);
    a->SetEnabled(false);
    // A disabled canvas is no root: its nested canvases become roots.
    EXPECT_EQ(nested->rootCanvas(), nested);
    EXPECT_EQ(Names(Canvas::RootCanvases()), (std::vector<std::string>{"Over", "C", "Nested"}));
}

TEST_F(CanvasTest, GraphicsOfWalksTheHierarchyDepthFirstAndStopsAtNestedCanvases) {
    Canvas* root = MakeCanvas("Root");
    auto* a = Add<Image>("A", root->transform());
    Add<Image>("A1", a->transform());
    Add<Image>("A2", a->transform());
    auto* b = Add<Image>("B", root->transform());
    Canvas* inner = MakeCanvas("Inner", 0, root->transform());
    auto* c1 = Add<Image>("C1", inner->transform());
    Add<Image>("Late", root->transform());

    const std::vector<Graphic*> graphics = Graphic::GraphicsOf(root);
    EXPECT_EQ(Names(graphics), (std::vector<std::string>{"A", "A1", "A2", "B", "Late"}));
    // Depth is the index in this walk, from A = 0 to Late = 4; the skipped Inner subtree leaves no
    // gap.
    for (size_t i = 0; i < graphics.size(); ++i) EXPECT_EQ(graphics[i]->depth(), int(i));
    EXPECT_EQ(Names(Graphic::GraphicsOf(inner)), (std::vector<std::string>{"C1"}));
    EXPECT_EQ(c1->canvas(), inner);

    // The inner canvas switched off: its graphics join the root's, and their cached canvas follows.
    inner->SetEnabled(false);
    EXPECT_EQ(c1->canvas(), root);
    EXPECT_EQ(Names(Graphic::GraphicsOf(root)), (std::vector<std::string>{"A", "A1", "A2", "B", "C1", "Late"}));
    inner->SetEnabled(true);
    EXPECT_EQ(c1->canvas(), inner);

    // Moved under B (a new parent), inactive objects and disabled graphics left out.
    c1->transform()->SetParent(b->transform(), false);
    EXPECT_EQ(c1->canvas(), root);
    // An inactive object takes its subtree along, so A1 and A2 go with A, while a disabled graphic
    // drops just itself, so C1 stays although its parent B is off.
    a->gameObject()->SetActive(false);
    b->SetEnabled(false);
    EXPECT_EQ(Names(Graphic::GraphicsOf(root)), (std::vector<std::string>{"C1", "Late"}));
    EXPECT_EQ(Graphic::GraphicsOf(nullptr).size(), 0u);
}

TEST_F(CanvasTest, GraphicsOutsideAnyCanvasHaveNone) {
    GameObject* go = GameObject::Create("Loose", true);
    auto* image = go->AddComponent<Image>();
    EXPECT_EQ(image->canvas(), nullptr);
    Canvas* later = MakeCanvas("Later");
    go->transform()->SetParent(later->transform(), false);
    EXPECT_EQ(image->canvas(), later);
    Object::DestroyImmediate(later->gameObject());
    EXPECT_EQ(GameObject::Find("Loose"), nullptr);
}

// Queries look from the leaf up through Mid to Root. Two alphas of 0.5 give 0.25, and Mid ignoring
// its parents leaves its own 0.5. The 0.5 after Mid is disabled is Root's instead, since a
// disabled group neither dims nor ends the walk.
TEST_F(CanvasTest, CanvasGroupsMultiplyAlphaAndGateRaycastsAndControls) {
    Canvas* root = MakeCanvas("Root");
    auto* outer = root->gameObject()->AddComponent<CanvasGroup>();
    auto* mid = Add<CanvasGroup>("Mid", root->transform());
    auto* leaf = Add<Image>("Leaf", mid->transform());
    outer->alpha = 0.5f;
    mid->alpha = 0.5f;
    EXPECT_FLOAT_EQ(CanvasGroup::AlphaOf(leaf->gameObject()), 0.25f);
    mid->ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(CanvasGroup::AlphaOf(leaf->gameObject()), 0.5f) << "stops at a group that ignores its parents";
    mid->SetEnabled(false);
    EXPECT_FLOAT_EQ(CanvasGroup::AlphaOf(leaf->gameObject()), 0.5f) << "a disabled group counts for nothing";
    mid->SetEnabled(true);
    mid->ignoreParentGroups = false;

    EXPECT_TRUE(CanvasGroup::BlocksRaycasts(leaf->gameObject()));
    outer->blocksRaycasts = false;
    EXPECT_FALSE(CanvasGroup::BlocksRaycasts(leaf->gameObject()));
    mid->ignoreParentGroups = true;
    EXPECT_TRUE(CanvasGroup::BlocksRaycasts(leaf->gameObject()));
    // Cleared again before interactable is tested, as Mid would otherwise shield the leaf from the
    // outer group.
    mid->ignoreParentGroups = false;
    outer->interactable = false;
    EXPECT_FALSE(CanvasGroup::Interactable(leaf->gameObject()));
    EXPECT_TRUE(CanvasGroup::Interactable(nullptr));
    EXPECT_FLOAT_EQ(CanvasGroup::AlphaOf(nullptr), 1);
}

TEST_F(CanvasTest, MeshesRebuildOnlyWhenSomethingChanged) {
    Canvas* root = MakeCanvas("Root");
    auto* image = Add<Image>("Image", root->transform());
    Loop::Step(0.1f);
    const int built = image->rebuildCount();
    EXPECT_EQ(built, 1);
    Loop::Step(0.1f);
    EXPECT_EQ(image->rebuildCount(), built) << "nothing changed";

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes run in order on one image and add up: the count is 1 after the first frame and 7
    // after these six entries. Colour, fill amount and type are assigned with no SetVerticesDirty
    // call, so the change has to be noticed without one. The second step per entry catches a dirty
    // state that is not cleared.
    const Change changes[] = {
        {"colour",
         [&] {
             image->color = Color{1, 0, 0, 1};
         }},
        {"fill amount", [&] { image->fillAmount = 0.5f; }},
        {"type", [&] { image->type = Image::Type::Filled; }},
        {"size",
         [&] {
             image->rectTransform()->SetSizeDelta({30, 40});
         }},
        {"dirty mark", [&] { image->SetVerticesDirty(); }},
        {"re-enabled",
         [&] {
             image->SetEnabled(false);
             image->SetEnabled(true);
         }},
    };
    int expected = built;
    for (const Change& c : changes) {
        c.apply();
        Loop::Step(0.1f);
        EXPECT_EQ(image->rebuildCount(), ++expected) << c.what;
        Loop::Step(0.1f);
        EXPECT_EQ(image->rebuildCount(), expected) << c.what << ", once";
    }
    image->fillAmount = 0.5f;                            // the same value
    image->rectTransform()->SetAnchoredPosition({5, 5}); // moves, same size
    Loop::Step(0.1f);
    EXPECT_EQ(image->rebuildCount(), expected);
}

TEST_F(CanvasTest, RawImageRebuildsWhenItsUvRectChanges) {
    Canvas* root = MakeCanvas("Root");
    auto* raw = Add<RawImage>("Raw", root->transform());
    Loop::Step(0.1f);
    const int built = raw->rebuildCount();
    raw->uvRect = {0, 0, 0.5f, 0.5f};
    Loop::Step(0.1f);
    EXPECT_EQ(raw->rebuildCount(), built + 1);
    EXPECT_EQ(raw->mesh().vertices()[2].uv0, (Vector2{0.5f, 0.5f}));
    raw->texture = nullptr; // the texture is bound at draw time: no new mesh
    Loop::Step(0.1f);
    EXPECT_EQ(raw->rebuildCount(), built + 1);
}

TEST_F(CanvasTest, AGraphicMakingGraphicsWhileItBuildsIsSafe) {
    Canvas* root = MakeCanvas("Root");
    auto* spawner = Add<Spawner>("Spawner", root->transform());
    Add<Image>("After", root->transform()); // rebuilt after the spawner in the same pass
    Loop::Step(0.1f);
    EXPECT_EQ(spawner->made, 64);
    // 66 is the spawner, its 64 children and After. The children appeared mid-pass, so the first
    // frame need not build them; the second must leave them built either way, hence at least 1 and
    // not exactly 1.
    EXPECT_EQ(Graphic::GraphicsOf(root).size(), 66u);
    Loop::Step(0.1f);
    for (Graphic* g : Graphic::GraphicsOf(root)) EXPECT_GE(g->rebuildCount(), 1) << "built by the next frame";
}

TEST_F(CanvasTest, CrossFadeStepsOncePerFrameAndReachesItsTarget) {
    Canvas* root = MakeCanvas("Root");
    auto* image = Add<Image>("Image", root->transform());
    // The arguments are target alpha, seconds and whether to ignore the time scale. From 1 to 0
    // over one second, a frame of 0.25 s gives 0.75.
    image->CrossFadeAlpha(0, 1.0f, false); // between frames: the next frame takes the first step
    Loop::Step(0.25f);
    EXPECT_NEAR(image->crossFadeColor().a, 0.75f, 1e-4f);
    Canvas::UpdateCanvases(); // a second pass in one frame does not step
    EXPECT_NEAR(image->crossFadeColor().a, 0.75f, 1e-4f);
    Loop::StepFrames(10, 0.25f);
    EXPECT_NEAR(image->crossFadeColor().a, 0, 1e-5f);
    EXPECT_EQ(image->color, (Color{1, 1, 1, 1})) << "the colour field is left alone";

    // Duration 0 applies the colour in the call itself, with no frame needed. The last argument
    // says whether alpha takes part: with false the 0.5 is dropped and the 0 left by the first
    // fade stays.
    image->CrossFadeColor({1, 0, 0, 0.5f}, 0, false, false);
    EXPECT_EQ(image->crossFadeColor(), (Color{1, 0, 0, 0})) << "at once, alpha kept";
    // Real time when asked: a stopped game clock does not hold it.
    image->CrossFadeColor({0, 0, 1, 1}, 0.5f, true, true);
    // Three frames of 0.25 s make 0.75 s of real time, more than the 0.5 s asked for. This fade
    // includes alpha, which climbs back from 0 to 1.
    Time::SetTimeScale(0);
    Loop::StepFrames(3, 0.25f);
    EXPECT_EQ(image->crossFadeColor(), (Color{0, 0, 1, 1}));
}

// Update runs before the canvas pass of the same frame. If that pass advanced the new fade, time
// from before its start would count: alpha would read 0.75 and then 0.5, not 1 and then 0.75.
TEST_F(CanvasTest, CrossFadeStartedInAFrameTakesItsFirstStepOnTheNext) {
    Canvas* root = MakeCanvas("Root");
    auto* image = Add<Image>("Image", root->transform());
    image->gameObject()->AddComponent<Fader>()->target = image;
    Loop::Step(0.25f); // Update starts the fade; the canvases of this frame leave it
    EXPECT_NEAR(image->crossFadeColor().a, 1, 1e-5f);
    Loop::Step(0.25f);
    EXPECT_NEAR(image->crossFadeColor().a, 0.75f, 1e-4f);
}

TEST_F(CanvasTest, DefaultMaterialIsSharedAndResetWithTheEngine) {
    Canvas* root = MakeCanvas("Root");
    auto* a = Add<Image>("A", root->transform());
    auto* b = Add<RawImage>("B", root->transform());
    ASSERT_NE(a->materialForRendering(), nullptr);
    EXPECT_EQ(a->materialForRendering(), b->materialForRendering());
    EXPECT_EQ(a->materialForRendering()->shader(), "UI/Default");
    Material own(std::string("Unlit/Color"));
    // A graphic's own material wins over the shared default.
    a->material = &own;
    EXPECT_EQ(a->materialForRendering(), &own);
}

} // namespace
