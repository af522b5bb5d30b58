/*
 * Checks how masks above a UI image decide at which screen points it shows. Each test builds a
 * canvas, nests rects under it through Place, then asks UiClipping about points on either side of
 * a mask's edge. Canvas::UpdateCanvases runs after the canvas is configured and before anything is
 * placed under it. The tests without a camera pass null for it, while the camera canvas is queried
 * with its own camera.
 */
#include "engine/ui/RectMask2D.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "ui_EventsFixture.h"

namespace {
using namespace engine;

class RectMask2DTest : public ::testing::Test {
protected:
    // Googletest builds a new fixture for each test, so mScope is constructed before this runs and
    // destroyed after the test body; the resolution is set within its lifetime.
    void SetUp() override { Screen::SetResolution(200, 100); }

    // A child at (x, y) from the parent's bottom-left corner.
    template <class T>
    static T* Place(const std::string& name, Transform* parent, Rect r) {
        return uitest::MakeRect(parent->gameObject(), name, r, false)->AddComponent<T>();
    }

    EngineScope mScope;
};

TEST_F(RectMask2DTest, ClipsArePixelRectsOfTheMasksAbove) {
    GameObject* root = GameObject::Create("Canvas", true);
    auto* canvas = root->AddComponent<Canvas>();
    canvas->scaleFactor = 2;
    Canvas::UpdateCanvases();
    auto* outer = Place<RectMask2D>("Outer", root->transform(), {10, 10, 50, 30});  // pixels 20..120 x 20..80
    auto* inner = Place<RectMask2D>("Inner", outer->transform(), {40, -5, 30, 20}); // 100..160 x 10..50
    auto* image = Place<Image>("Image", inner->transform(), {0, 0, 100, 100});

    struct Case {
        Vector2 point;
        bool visible;
        const char* what;
    };
    const Case both[] = {
        {{110, 30}, true, "inside both"},
        {{130, 30}, false, "beyond the outer mask"},
        {{110, 15}, false, "below the outer mask"},
        {{90, 30}, false, "left of the inner mask"},
    };
    for (const Case& c : both) {
        EXPECT_EQ(UiClipping::IsVisibleAt(*image, c.point, nullptr), c.visible) << c.what;
        EXPECT_EQ(image->Raycast(c.point, nullptr), c.visible) << c.what << ": pointers as drawing";
    }
    const std::optional<Rect> clip = UiClipping::ClipRectOf(*image, Matrix4x4::identity);
    ASSERT_TRUE(clip.has_value());
    // Outer covers 20..120 x 20..80 and inner 100..160 x 10..50, so they overlap in 100..120 x
    // 20..50.
    EXPECT_EQ(*clip, (Rect::MinMaxRect(100, 20, 120, 50)));

    // Padding narrows the inner mask from its left; a disabled mask clips nothing.
    inner->padding = {5, 0, 0, 0};
    // x = 105 is inside the unpadded clip of 100..120, so only the padding can hide it.
    EXPECT_FALSE(UiClipping::IsVisibleAt(*image, {105, 30}, nullptr));
    inner->SetEnabled(false);
    outer->gameObject()->SetActive(true);
    // This point is left of the image's own rect, which starts at pixel 100, so IsVisibleAt
    // answers for the masks and not for the graphic's area.
    EXPECT_TRUE(UiClipping::IsVisibleAt(*image, {90, 30}, nullptr));
    outer->SetEnabled(false);
    EXPECT_FALSE(UiClipping::ClipRectOf(*image, Matrix4x4::identity).has_value());
}

TEST_F(RectMask2DTest, MaskClipsChildrenNotItsOwnGraphicAndNeedsOne) {
    GameObject* root = GameObject::Create("Canvas", true);
    root->AddComponent<Canvas>();
    Canvas::UpdateCanvases();
    auto* maskImage = Place<Image>("Mask", root->transform(), {0, 0, 50, 50});
    auto* mask = maskImage->gameObject()->AddComponent<Mask>();
    // The child spans 25..75 and the mask 0..50 on both axes, so (60, 60) lies on the child but
    // outside the mask.
    auto* child = Place<Image>("Child", maskImage->transform(), {25, 25, 50, 50});
    EXPECT_TRUE(mask->MaskEnabled());
    EXPECT_TRUE(UiClipping::IsVisibleAt(*child, {40, 40}, nullptr));
    EXPECT_FALSE(UiClipping::IsVisibleAt(*child, {60, 60}, nullptr));
    EXPECT_TRUE(UiClipping::IsVisibleAt(*maskImage, {10, 10}, nullptr)) << "its own graphic is not clipped";
    // Only the Image is switched off here; the Mask component itself stays enabled, yet stops
    // masking.
    maskImage->SetEnabled(false);
    EXPECT_FALSE(mask->MaskEnabled()) << "no graphic, no mask";
    EXPECT_TRUE(UiClipping::IsVisibleAt(*child, {60, 60}, nullptr));
}

TEST_F(RectMask2DTest, CameraCanvasClipsInTheCamerasPixels) {
    GameObject* camGo = GameObject::Create("Camera");
    camGo->transform()->SetPosition({0, 0, -10});
    auto* camera = camGo->AddComponent<Camera>();
    camera->fieldOfView = 50; // perspective: the canvas still covers the screen
    GameObject* root = GameObject::Create("Canvas", true);
    auto* canvas = root->AddComponent<Canvas>();
    canvas->renderMode = RenderMode::ScreenSpaceCamera;
    canvas->worldCamera = camera;
    Canvas::UpdateCanvases();
    auto* mask = Place<RectMask2D>("Clip", root->transform(), {20, 10, 40, 30});
    // The image covers 10..110 x 0..100, so all four points below lie on it and the mask's 20..60
    // x 10..40 alone decides. Three of them sit one pixel from an edge to catch small projection
    // errors.
    auto* image = Place<Image>("Image", mask->transform(), {-10, -10, 100, 100});
    EXPECT_TRUE(UiClipping::IsVisibleAt(*image, {30, 20}, camera));
    EXPECT_TRUE(UiClipping::IsVisibleAt(*image, {59, 39}, camera));
    EXPECT_FALSE(UiClipping::IsVisibleAt(*image, {61, 20}, camera));
    EXPECT_FALSE(UiClipping::IsVisibleAt(*image, {30, 9}, camera));
}

} // namespace
