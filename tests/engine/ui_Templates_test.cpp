// The graphic and canvas types as scenes and templates give them, and as Instantiate copies them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"

namespace {
using namespace engine;

// The values here are repeated as literals in ExpectView, so change both together. A "$component"
// entry names its target by a path from the root, here the child "Cam". Inside the Image's fields,
// "type" is the image's own fill type and not the component type beside "fields".
constexpr const char* kView = R"({"template": 1, "root": {"name": "View", "rect": {},
    "components": [
        {"type": "Canvas", "fields": {"renderMode": "ScreenSpaceCamera", "worldCamera": {"$component": "Cam",
         "type": "Camera"}, "planeDistance": 12, "sortingOrder": 7, "overrideSorting": true,
         "referencePixelsPerUnit": 50}},
        {"type": "CanvasScaler", "fields": {"uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1136, 640],
         "screenMatchMode": "Expand", "matchWidthOrHeight": 0.5, "scaleFactor": 2, "referencePixelsPerUnit": 64}},
        {"type": "CanvasGroup", "fields": {"alpha": 0.5, "interactable": false, "blocksRaycasts": false,
         "ignoreParentGroups": true}},
        {"type": "RectMask2D", "fields": {"padding": [1, 2, 3, 4]}}],
    "children": [
        {"name": "Cam", "components": [{"type": "Camera"}]},
        {"name": "Icon", "rect": {}, "components": [
            {"type": "Image", "fields": {"color": [1, 0, 0, 0.5], "raycastTarget": false, "maskable": false,
             "type": "Filled", "fillMethod": "Radial90", "fillOrigin": 2, "fillAmount": 0.25, "fillClockwise": false,
             "preserveAspect": true, "fillCenter": false, "pixelsPerUnitMultiplier": 3,
             "alphaHitTestMinimumThreshold": 0.1}},
            {"type": "Mask", "fields": {"showMaskGraphic": false}}]},
        {"name": "Raw", "rect": {}, "components": [{"type": "RawImage", "fields": {"uvRect": [0.25, 0.5, 0.5, 0.25]}}]}]}})";

class UiTemplatesTest : public ::testing::Test {
protected:
    // Runs before each test body, so the UI component types are registered by the time a template
    // is parsed.
    void SetUp() override { RegisterUiComponents(); }

    // Checks a whole view against the values in kView. A failing ASSERT leaves only this helper
    // and not the calling test, so the views after it are still checked; what tells in the message
    // which of them failed.
    static void ExpectView(GameObject* view, const std::string& what) {
        ASSERT_NE(view, nullptr) << what;
        auto* canvas = view->GetComponent<Canvas>();
        ASSERT_NE(canvas, nullptr) << what;
        EXPECT_EQ(canvas->renderMode, RenderMode::ScreenSpaceCamera) << what;
        // The camera is found through the view's own children. A copy whose worldCamera still
        // pointed at the camera of the template or of another copy would have every plain value
        // right and fail only on the next line.
        Camera* own = view->transform()->Find("Cam")->gameObject()->GetComponent<Camera>();
        EXPECT_EQ(canvas->worldCamera.Get(), own) << what << ": the copy's own camera";
        EXPECT_FLOAT_EQ(canvas->planeDistance, 12) << what;
        EXPECT_EQ(canvas->sortingOrder, 7) << what;
        EXPECT_TRUE(canvas->overrideSorting) << what;
        // The scaler below holds 64 under the same field name. The two numbers differ so that a
        // value landing in the wrong component is noticed.
        EXPECT_FLOAT_EQ(canvas->referencePixelsPerUnit, 50) << what;

        auto* scaler = view->GetComponent<CanvasScaler>();
        ASSERT_NE(scaler, nullptr) << what;
        EXPECT_EQ(scaler->uiScaleMode, CanvasScaler::ScaleMode::ScaleWithScreenSize) << what;
        EXPECT_EQ(scaler->referenceResolution, (Vector2{1136, 640})) << what;
        EXPECT_EQ(scaler->screenMatchMode, CanvasScaler::ScreenMatchMode::Expand) << what;
        EXPECT_FLOAT_EQ(scaler->matchWidthOrHeight, 0.5f) << what;
        EXPECT_FLOAT_EQ(scaler->scaleFactor, 2) << what;
        EXPECT_FLOAT_EQ(scaler->referencePixelsPerUnit, 64) << what;

        auto* group = view->GetComponent<CanvasGroup>();
        ASSERT_NE(group, nullptr) << what;
        EXPECT_FLOAT_EQ(group->alpha, 0.5f) << what;
        EXPECT_FALSE(group->interactable) << what;
        EXPECT_FALSE(group->blocksRaycasts) << what;
        EXPECT_TRUE(group->ignoreParentGroups) << what;
        ASSERT_NE(view->GetComponent<RectMask2D>(), nullptr) << what;
        EXPECT_EQ(view->GetComponent<RectMask2D>()->padding, (Vector4{1, 2, 3, 4})) << what;

        // Image and Mask sit on the same child, so this also covers an object carrying two UI
        // components.
        GameObject* icon = view->transform()->Find("Icon")->gameObject();
        auto* image = icon->GetComponent<Image>();
        ASSERT_NE(image, nullptr) << what;
        EXPECT_EQ(image->color, (Color{1, 0, 0, 0.5f})) << what;
        EXPECT_FALSE(image->raycastTarget) << what;
        EXPECT_FALSE(image->maskable) << what;
        EXPECT_EQ(image->type, Image::Type::Filled) << what;
        EXPECT_EQ(image->fillMethod, Image::FillMethod::Radial90) << what;
        // The origin is given as a plain number in the template, while the type and fill method
        // above are given by name.
        EXPECT_EQ(image->fillOrigin, 2) << what;
        EXPECT_FLOAT_EQ(image->fillAmount, 0.25f) << what;
        EXPECT_FALSE(image->fillClockwise) << what;
        EXPECT_TRUE(image->preserveAspect) << what;
        EXPECT_FALSE(image->fillCenter) << what;
        EXPECT_FLOAT_EQ(image->pixelsPerUnitMultiplier, 3) << what;
        EXPECT_FLOAT_EQ(image->alphaHitTestMinimumThreshold, 0.1f) << what;
        ASSERT_NE(icon->GetComponent<Mask>(), nullptr) << what;
        EXPECT_FALSE(icon->GetComponent<Mask>()->showMaskGraphic) << what;

        auto* raw = view->transform()->Find("Raw")->gameObject()->GetComponent<RawImage>();
        ASSERT_NE(raw, nullptr) << what;
        // The rect is read in the order x, y, width, height. Width and height differ, so swapping
        // them would fail; quarters and halves are exact in binary, so an exact comparison is
        // fine.
        EXPECT_EQ(raw->uvRect, (Rect{0.25f, 0.5f, 0.5f, 0.25f})) << what;
    }

    // Built with the fixture, before SetUp, and destroyed after the test body, so the engine is up
    // for the whole test. GoogleTest makes a new fixture for each test, so nothing is carried
    // over.
    EngineScope mScope;
};

TEST_F(UiTemplatesTest, TemplatesSetEveryFieldAndCopiesKeepThemWithTheirOwnReferences) {
    std::string error;
    auto tpl = ObjectTemplate::Parse(kView, "view.json", &error);
    // Has to be an ASSERT, as the template is used right below.
    ASSERT_NE(tpl, nullptr) << error;
    GameObject* first = tpl->Instantiate();
    ExpectView(first, "from the template");
    ExpectView(tpl->Instantiate(), "a second copy");
    // The first two views come from one parsed template, which must stay usable after the first
    // Instantiate. This one is copied from a live object instead, so the camera reference has to
    // be redirected from one object tree to another.
    ExpectView(Instantiate(first), "a copy of a copy");
}

TEST_F(UiTemplatesTest, UnknownRenderModeIsRefusedWhenRead) {
    std::string error;
    auto tpl = ObjectTemplate::Parse(
        R"({"template": 1, "root": {"name": "V", "rect": {}, "components": [{"type": "Canvas",
            "fields": {"renderMode": "Sideways"}}]}})",
        "bad.json", &error);
    // The bad name is caught by Parse itself, so no half-built object ever exists.
    EXPECT_EQ(tpl, nullptr);
    // Only the name of the offending field is required; the rest of the message may change freely.
    EXPECT_NE(error.find("renderMode"), std::string::npos) << error;
}

} // namespace
