// What canvases put on the screen and into camera images, checked against golden pictures under
// tests/fixtures/render/ui-*.png and at a few pixels worked out by hand.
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
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "support/Golden.h"
#include "ui_EventsFixture.h"

namespace {
using namespace engine;

constexpr Color kBackground{0.1f, 0.1f, 0.1f, 1};

// Alpha is not compared, so an expected colour's fourth value has no effect. The default tolerance
// of 0.02 is about five 8-bit steps.
void ExpectColor(Color actual, Color expected, const std::string& where, float tolerance = 0.02f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
}

// A 96 x 64 screen cleared by a main camera, with UI objects placed from the bottom-left corner of
// an overlay canvas.
class CanvasDrawTest : public ::testing::Test {
protected:
    // Leaves each test with one orthographic camera that clears to kBackground and an empty canvas
    // of order 0, so a screen pixel that no graphic covers reads 0.1 grey once a test has stepped
    // the loop.
    void SetUp() override {
        Screen::SetResolution(96, 64);
        GameObject* camGo = GameObject::Create("Main Camera");
        camGo->SetTag("MainCamera");
        camGo->transform()->SetPosition({0, 0, -10});
        mCamera = camGo->AddComponent<Camera>();
        mCamera->orthographic = true;
        mCamera->clearFlags = CameraClearFlags::SolidColor;
        mCamera->backgroundColor = kBackground;
        mCanvas = MakeCanvas("Canvas", 0);
    }

    // The render mode is left at its default, which draws onto the screen; the camera and world
    // tests change it themselves.
    static Canvas* MakeCanvas(const std::string& name, int order) {
        GameObject* go = GameObject::Create(name, true);
        auto* c = go->AddComponent<Canvas>();
        c->sortingOrder = order;
        return c;
    }

    // A child rect at (x, y) from its parent's bottom-left corner, w x h.
    template <class T>
    static T* Place(const std::string& name, Transform* parent, Rect r) {
        // T decides what the rect becomes: an image, a mask area or a nested canvas. Because r is
        // relative to the parent, an x of -10 under a parent at 40 lands on 30.
        return uitest::MakeRect(parent->gameObject(), name, r, false)->AddComponent<T>();
    }

    // The fixture owns the texture and the caller gets a plain pointer; it stays valid as
    // tTextures grows, since growth moves the unique_ptr and not the texture. Point filtering
    // keeps enlarged texels hard-edged, so probes near a texel's border still read one colour.
    Texture2D* MakeTexture(int w, int h, const std::function<Color(int, int)>& pixel) {
        auto t = std::make_unique<Texture2D>(w, h);
        t->SetFilterMode(FilterMode::Point);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) t->SetPixel(x, y, pixel(x, y));
        tTextures.push_back(std::move(t));
        return tTextures.back().get();
    }

    // The sprite spans the whole texture. The border is the frame kept at its own size when an
    // image is drawn sliced; the default of zeros has none.
    Sprite* MakeSprite(Texture2D* t, Vector4 border = {}) {
        tSprites.push_back(Sprite::Create(t, {0, 0, float(t->width()), float(t->height())}, {0.5f, 0.5f}, 100, border));
        return tSprites.back().get();
    }

    // A 4 x 4 checker of red and green.
    Sprite* Checker() {
        return MakeSprite(MakeTexture(4, 4, [](int x, int y) {
            return (x + y) % 2 ? Color{1, 0, 0, 1} : Color{0, 1, 0, 1};
        }));
    }
    // 12 x 12: a 3-pixel blue frame around yellow.
    Sprite* Framed() {
        return MakeSprite(MakeTexture(12, 12,
                                      [](int x, int y) {
                                          // Columns and rows 0 to 2 and 9 to 11 are blue, leaving
                                          // a 6 x 6 yellow middle; the border passed with the
                                          // sprite must match this width.
                                          const bool edge = x < 3 || y < 3 || x >= 9 || y >= 9;
                                          return edge ? Color{0, 0, 1, 1} : Color{1, 1, 0, 1};
                                      }),
                          {3, 3, 3, 3});
    }
    Sprite* White() {
        return MakeSprite(MakeTexture(2, 2, [](int, int) { return Color::white; }));
    }

    // Passes when no pixel differs from the stored picture by more than 0.02. Error text from the
    // comparison joins the failure message.
    void ExpectGolden(const RenderTexture& image, const std::string& name) {
        std::string error;
        const int differing = testing_support::PixelsDifferingFromGolden(image, "render/" + name, 0.02f, &error);
        EXPECT_EQ(differing, 0) << name << " " << error;
    }

    static Color ScreenAt(int x, int y) { return RenderTexture::screen()->GetPixel(x, y); }

    // Members are destroyed in reverse order: sprites first, then the textures they were made
    // from, and the engine scope last. Moving this declaration below the vectors would end the
    // scope while they are still alive.
    EngineScope mScope;
    Camera* mCamera = nullptr;
    Canvas* mCanvas = nullptr;
    std::vector<std::unique_ptr<Texture2D>> tTextures;
    std::vector<std::unique_ptr<Sprite>> tSprites;
};

TEST_F(CanvasDrawTest, ImagesOfEveryKind) {
    Transform* root = mCanvas->transform();
    auto* simple = Place<Image>("Simple", root, {2, 34, 28, 28});
    simple->sprite = Checker();
    // The rect is 40 x 20 for a 12 x 12 sprite. Plain stretching would widen the side frames to 40
    // * 3 / 12 = 10 pixels; slicing holds them at 3.
    auto* sliced = Place<Image>("Sliced", root, {34, 34, 40, 20});
    sliced->sprite = Framed();
    sliced->type = Image::Type::Sliced;
    auto* tinted = Place<Image>("Tinted", root, {78, 34, 16, 28});
    tinted->color = {0, 1, 1, 1}; // no sprite: a plain rect

    // The radial cases pass 0.3 of a full turn, 108 degrees, so the first quarter on the starting
    // side is filled completely and a little of the next. White texels let the orange colour
    // through unchanged.
    const auto filled = [&](const char* name, float x, Image::FillMethod method, bool clockwise, float amount) {
        auto* image = Place<Image>(name, root, {x, 2, 28, 28});
        image->sprite = White();
        image->color = {1, 0.5f, 0, 1};
        image->type = Image::Type::Filled;
        image->fillMethod = method;
        image->fillClockwise = clockwise;
        image->fillAmount = amount;
        return image;
    };
    filled("Clockwise", 2, Image::FillMethod::Radial360, true, 0.3f);
    filled("Counter", 34, Image::FillMethod::Radial360, false, 0.3f);
    auto* bar = filled("Bar", 66, Image::FillMethod::Horizontal, true, 0.5f);
    // At its first height of 28 the bar would reach y = 30 and lie under the raw image at 16 to
    // 30; at 10 it ends below that.
    bar->rectTransform()->SetSizeDelta({28, 10});

    auto* raw = Place<RawImage>("Raw", root, {66, 16, 28, 14});
    raw->texture = MakeTexture(2, 1, [](int x, int) { return x ? Color{1, 0, 1, 1} : Color{0, 0, 1, 1}; });

    Loop::Step(1.0f / 30);
    ExpectGolden(*RenderTexture::screen(), "ui-images.png");
    // The sliced image keeps its 3-pixel frame whatever its size; the middle is yellow.
    ExpectColor(ScreenAt(35, 44), {0, 0, 1, 1}, "sliced frame");
    ExpectColor(ScreenAt(54, 44), {1, 1, 0, 1}, "sliced middle");
    // Clockwise from the bottom a 0.3 fill covers the bottom-left quarter; counter-clockwise the
    // bottom-right.
    ExpectColor(ScreenAt(5, 5), {1, 0.5f, 0, 1}, "clockwise fill, bottom-left");
    ExpectColor(ScreenAt(27, 5), kBackground, "clockwise fill leaves the bottom-right");
    ExpectColor(ScreenAt(59, 5), {1, 0.5f, 0, 1}, "counter-clockwise fill, bottom-right");
    ExpectColor(ScreenAt(37, 5), kBackground, "counter-clockwise fill leaves the bottom-left");
    ExpectColor(ScreenAt(68, 5), {1, 0.5f, 0, 1}, "bar, left half");
    ExpectColor(ScreenAt(92, 5), kBackground, "bar, right half empty");
    ExpectColor(ScreenAt(80, 40), {0, 1, 1, 1}, "plain rect in its colour");
}

TEST_F(CanvasDrawTest, CanvasGroupAlphaAndClipping) {
    Transform* root = mCanvas->transform();
    // Half-transparent red through a canvas group, over the background.
    auto* faded = Place<Image>("Faded", root, {2, 34, 28, 28});
    faded->color = {1, 0, 0, 1};
    // Half alpha over 0.1 grey gives red 0.5 * 1 + 0.5 * 0.1 = 0.55, with green and blue at 0.05.
    faded->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;

    // A RectMask2D over the middle clips its child to it.
    auto* clipArea = Place<RectMask2D>("Clip", root, {40, 40, 20, 20});
    // The image spans 30 to 70 on both axes and the clip area 40 to 60, so (35, 35) is inside the
    // image but clipped away.
    auto* clipped = Place<Image>("Clipped", clipArea->transform(), {-10, -10, 40, 40});
    clipped->color = {0, 1, 0, 1};

    // A hidden mask graphic clips its child to the mask's rect and is not drawn itself.
    auto* maskImage = Place<Image>("Mask", root, {66, 4, 24, 24});
    maskImage->color = {1, 1, 1, 1};
    maskImage->gameObject()->AddComponent<Mask>()->showMaskGraphic = false;
    // The child spans x 78 to 102 and y 16 to 40, the mask 66 to 90 and 4 to 28. Their overlap
    // holds (85, 25); (88, 35) is in the child alone and (70, 8) in the mask alone, where the
    // background has to show.
    auto* inMask = Place<Image>("InMask", maskImage->transform(), {12, 12, 24, 24});
    inMask->color = {0, 0, 1, 1};
    // Not maskable: drawn whole, mask or not.
    auto* free = Place<Image>("Free", clipArea->transform(), {-30, -30, 6, 6});
    free->color = {1, 1, 0, 1};
    // Its rect lies at 10 to 16, wholly outside the clip area, so it would vanish if clipping
    // applied to it.
    free->maskable = false;

    Loop::Step(1.0f / 30);
    ExpectGolden(*RenderTexture::screen(), "ui-group-mask.png");
    ExpectColor(ScreenAt(10, 50), {0.55f, 0.05f, 0.05f, 1}, "red at half alpha over the background");
    ExpectColor(ScreenAt(45, 45), {0, 1, 0, 1}, "inside the clip");
    ExpectColor(ScreenAt(35, 35), kBackground, "outside the clip");
    ExpectColor(ScreenAt(85, 25), {0, 0, 1, 1}, "child inside the mask");
    ExpectColor(ScreenAt(70, 8), kBackground, "the mask graphic is hidden");
    ExpectColor(ScreenAt(88, 35), kBackground, "child cut at the mask's edge");
    ExpectColor(ScreenAt(12, 12), {1, 1, 0, 1}, "not maskable");

    // The group's alpha alone changed: no mesh rebuild, a different picture.
    const int built = faded->rebuildCount();
    faded->GetComponent<CanvasGroup>()->alpha = 1;
    Loop::Step(1.0f / 30);
    // The group's alpha has to be applied while drawing: a rebuild here would mean that each step
    // of a fade rebuilds the meshes under the group.
    EXPECT_EQ(faded->rebuildCount(), built);
    ExpectColor(ScreenAt(10, 50), {1, 0, 0, 1}, "group alpha back at 1");
}

TEST_F(CanvasDrawTest, CanvasesDrawBySortingOrderAndSiblingsInOrder) {
    // Front is created before Back, so creation order alone would put blue on top; the sorting
    // orders 2 and 1 have to reverse that. Both images cover (40, 30).
    Canvas* front = MakeCanvas("Front", 2);
    Canvas* back = MakeCanvas("Back", 1);
    auto* red = Place<Image>("Red", front->transform(), {10, 10, 40, 40});
    red->color = {1, 0, 0, 1};
    auto* blue = Place<Image>("Blue", back->transform(), {30, 20, 40, 40});
    blue->color = {0, 0, 1, 1};
    // Siblings: the later one over the earlier.
    auto* under = Place<Image>("Under", mCanvas->transform(), {60, 2, 30, 20});
    under->color = {0, 1, 0, 1};
    auto* over = Place<Image>("Over", mCanvas->transform(), {70, 8, 20, 20});
    over->color = {1, 1, 1, 1};

    Loop::Step(1.0f / 30);
    ExpectGolden(*RenderTexture::screen(), "ui-sorting.png");
    ExpectColor(ScreenAt(40, 30), {1, 0, 0, 1}, "the higher sorting order on top");
    ExpectColor(ScreenAt(80, 15), {1, 1, 1, 1}, "the later sibling on top");
    // Front drops below Back's 1. It now ties with the fixture's canvas at 0, but the images of
    // those two do not overlap, so the tie does not affect the probe.
    front->sortingOrder = 0;
    Loop::Step(1.0f / 30);
    ExpectColor(ScreenAt(40, 30), {0, 0, 1, 1}, "after reordering");
}

TEST_F(CanvasDrawTest, NestedCanvasesDrawInPlaceUnlessTheyOverrideSorting) {
    // Root order 1 over another root of order 0; inside it a nested canvas in hierarchy place, and one
    // with its own order below everything.
    Canvas* other = MakeCanvas("Other", 0);
    auto* otherImage = Place<Image>("OtherImage", other->transform(), {0, 0, 96, 64});
    otherImage->color = {0.5f, 0.5f, 0.5f, 1};
    mCanvas->sortingOrder = 1;
    auto* first = Place<Image>("First", mCanvas->transform(), {0, 0, 40, 40});
    first->color = {1, 0, 0, 1};
    auto* nested = Place<Canvas>("Nested", mCanvas->transform(), {0, 0, 96, 64});
    nested->sortingOrder = 50; // ignored without overrideSorting
    auto* inNested = Place<Image>("InNested", nested->transform(), {20, 20, 40, 40});
    inNested->color = {0, 1, 0, 1};
    auto* last = Place<Image>("Last", mCanvas->transform(), {30, 30, 20, 20});
    last->color = {0, 0, 1, 1};
    auto* below = Place<Canvas>("Below", mCanvas->transform(), {0, 0, 96, 64});
    below->overrideSorting = true;
    below->sortingOrder = -1;
    auto* belowImage = Place<Image>("BelowImage", below->transform(), {70, 0, 26, 26});
    belowImage->color = {1, 1, 0, 1};

    Loop::Step(1.0f / 30);
    ExpectColor(ScreenAt(10, 10), {1, 0, 0, 1}, "the first graphic");
    ExpectColor(ScreenAt(25, 25), {0, 1, 0, 1}, "the nested canvas over what came before it");
    // (35, 35) lies in the first, nested and last images at once. Had the nested canvas's order of
    // 50 counted, green would be on top here.
    ExpectColor(ScreenAt(35, 35), {0, 0, 1, 1}, "and under what comes after it");
    ExpectColor(ScreenAt(80, 10), {0.5f, 0.5f, 0.5f, 1}, "an overriding canvas of order -1 under the order-0 root");
    // 5 beats both the enclosing canvas at 1 and the other root at 0: an overriding canvas is
    // sorted among the roots and not within its parent.
    below->sortingOrder = 5;
    Loop::Step(1.0f / 30);
    ExpectColor(ScreenAt(80, 10), {1, 1, 0, 1}, "now over both");
}

TEST_F(CanvasDrawTest, CameraCanvasDrawsInItsCameraAfterTheSprites) {
    // A second camera renders into its own target; a sprite behind the canvas shows around the UI.
    RenderTexture target(48, 32, 24);
    GameObject* camGo = GameObject::Create("UI Camera");
    camGo->transform()->SetPosition({0, 0, -10});
    auto* camera = camGo->AddComponent<Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 2;
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = {0, 0, 0, 1};
    camera->targetTexture = &target;
    GameObject* spriteGo = GameObject::Create("Sprite");
    spriteGo->transform()->SetPosition({0, 0, 5});
    auto* sr = spriteGo->AddComponent<SpriteRenderer>();
    sr->sprite = MakeSprite(MakeTexture(200, 200, [](int, int) { return Color{0, 1, 0, 1}; }));

    Canvas* canvas = MakeCanvas("Camera Canvas", 0);
    canvas->renderMode = RenderMode::ScreenSpaceCamera;
    canvas->worldCamera = camera;
    // From the camera at z = -10 the canvas plane is at z = -5, nearer than the sprite at z = 5,
    // so the box belongs in front.
    canvas->planeDistance = 5;
    auto* image = Place<Image>("Box", canvas->transform(), {4, 4, 20, 12});
    image->color = {1, 0, 1, 1};
    // White over the whole screen: if overlays also went into the camera's target, the probes of
    // the target would read white.
    auto* overlayImage = Place<Image>("Overlay", mCanvas->transform(), {0, 0, 96, 64});
    overlayImage->color = {1, 1, 1, 1};

    Loop::Step(1.0f / 30);
    ExpectGolden(target, "ui-camera-canvas.png");
    // Canvas units are the camera's pixels: the box covers pixels 4..24 x 4..16.
    ExpectColor(target.GetPixel(10, 10), {1, 0, 1, 1}, "the canvas image");
    ExpectColor(target.GetPixel(30, 20), {0, 1, 0, 1}, "the sprite behind it");
    // The box ends at 4 + 20 = 24 and the right edge is exclusive, so column 24 is the first one
    // outside.
    ExpectColor(target.GetPixel(24, 10), {0, 1, 0, 1}, "just right of the box");
    // The overlay went to the screen only.
    ExpectColor(ScreenAt(40, 30), {1, 1, 1, 1}, "overlay on the screen");
}

TEST_F(CanvasDrawTest, WorldCanvasDrawsInCamerasThatSeeItsLayer) {
    Canvas* world = MakeCanvas("World", 0);
    world->renderMode = RenderMode::WorldSpace;
    // transform() gives the base type, and sizing needs the RectTransform behind it. On a world
    // canvas the size is in world units, not pixels.
    auto* rt = dynamic_cast<RectTransform*>(world->transform());
    rt->SetSizeDelta({2, 2});
    rt->SetPosition({0, 0, 0});
    auto* image = Place<Image>("Panel", world->transform(), {0, 0, 2, 2});
    image->color = {1, 1, 0, 1};
    world->gameObject()->SetLayer(8);
    image->gameObject()->SetLayer(8);

    mCamera->orthographicSize = 2; // 4 units high over 64 pixels: the 2-unit panel is 32 pixels
    Loop::Step(1.0f / 30);
    ExpectColor(ScreenAt(48, 32), {1, 1, 0, 1}, "seen");
    ExpectColor(ScreenAt(10, 10), kBackground, "only where it is");
    mCamera->cullingMask = ~(1 << 8);
    Loop::Step(1.0f / 30);
    ExpectColor(ScreenAt(48, 32), kBackground, "its layer culled");
}

TEST_F(CanvasDrawTest, OverlaysDrawOnlyWhenTheScreenIsWanted) {
    auto* image = Place<Image>("Box", mCanvas->transform(), {0, 0, 96, 64});
    image->color = {1, 0, 0, 1};
    // A marker pixel: either the camera's clear or the red image would overwrite it, so its
    // survival shows that neither reached the screen.
    RenderTexture::screen()->SetPixel(5, 5, Color{0, 0, 1, 1});
    Camera::SetScreenWanted([] { return false; });
    Loop::Step(1.0f / 30);
    ExpectColor(ScreenAt(5, 5), {0, 0, 1, 1}, "screen untouched");
    Camera::SetScreenWanted([] { return true; });
    Loop::Step(1.0f / 30);
    ExpectColor(ScreenAt(5, 5), {1, 0, 0, 1}, "drawn");
}

TEST_F(CanvasDrawTest, ScaledOverlayMapsCanvasUnitsToScaledPixels) {
    mCanvas->scaleFactor = 2;
    // Both position and size scale: (4 + 8) * 2 = 24 is the far edge. Unscaled, the box would end
    // at 12 and (23, 23) would be background.
    auto* image = Place<Image>("Box", mCanvas->transform(), {4, 4, 8, 8}); // pixels 8..24
    image->color = {1, 0, 0, 1};
    Loop::Step(1.0f / 30);
    ExpectColor(ScreenAt(9, 9), {1, 0, 0, 1}, "inside");
    ExpectColor(ScreenAt(23, 23), {1, 0, 0, 1}, "inside, far corner");
    ExpectColor(ScreenAt(25, 12), kBackground, "outside");
    ExpectColor(ScreenAt(7, 12), kBackground, "outside, left");
}

} // namespace
