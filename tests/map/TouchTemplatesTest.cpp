// Touch components set in object templates, as views are built from templates.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/ui/Graphic.h"
#include "map/EventTriggerHandler.h"
#include "map/HandleDrag.h"
#include "map/HandleTouch.h"
#include "map/HandleUITopTouch.h"
#include "map/InputHandler.h"
#include "map/MapComponents.h"

namespace {

using Vaskor::Utility::HandleTouch;
using Vaskor::Utility::HandleUITopTouch;

TEST(TouchTemplates, TheSetInSceneValuesAreReadAndReferencesPointIntoTheCopy) {
    engine::EngineScope scope;
    // The template names its component types as strings, so both sets of types are registered
    // before it is parsed and instantiated.
    engine::RegisterUiComponents();
    Vaskor::RegisterMapComponents();
    std::string error;
    // A "$component" reference gives a path from the root and the type wanted there: "Target" is
    // the child, and the empty path is the root itself. HandleDrag is listed without fields.
    auto t = engine::ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "View", "rect": {},
        "children": [{"name": "Target"}],
        "components": [
          {"type": "RawImage"},
          {"type": "Vaskor.Utility.HandleTouch", "fields": {"bIgnore": true, "sCamTag": "MainCamera",
             "mTargetTrans": {"$component": "Target", "type": "Transform"}, "interactable": false,
             "targetGraphic": {"$component": "", "type": "RawImage"}}},
          {"type": "Vaskor.Utility.HandleDrag"},
          {"type": "Vaskor.Utility.HandleUITopTouch", "fields": {"holdTime": 0.75, "bIgnore": true}},
          {"type": "InputHandler"},
          {"type": "EventTriggerHandler"}]}})",
                                           "view.prefab", &error);
    ASSERT_NE(t, nullptr) << error;
    // Two copies, because each must refer to its own objects: a reference left pointing into the
    // first copy would show up in the second round.
    for (int copy = 0; copy < 2; ++copy) {
        engine::GameObject* view = t->Instantiate();
        ASSERT_NE(view, nullptr);
        auto* touch = view->GetComponent<HandleTouch>();
        ASSERT_NE(touch, nullptr);
        EXPECT_TRUE(touch->bIgnore);
        EXPECT_EQ(touch->sCamTag, "MainCamera");
        EXPECT_EQ(touch->mTargetTrans.Get(), view->transform()->Find("Target"));
        EXPECT_FALSE(touch->interactable());
        // The empty path led to the RawImage on the view itself, looked up here through its base
        // type Graphic.
        EXPECT_EQ(touch->targetGraphic.Get(), view->GetComponent<engine::Graphic>());
        auto* top = view->GetComponent<HandleUITopTouch>();
        ASSERT_NE(top, nullptr);
        EXPECT_FLOAT_EQ(top->holdTime, 0.75f);
        EXPECT_TRUE(top->bIgnore);
        auto* drag = view->GetComponent<Vaskor::Utility::HandleDrag>();
        ASSERT_NE(drag, nullptr);
        // The template does not set this one; the drag taker finds the touch area on its own
        // object in each copy.
        EXPECT_EQ(drag->proxy.Get(), touch);
        // The last two have no fields to check, so being present shows that their type names were
        // resolved.
        EXPECT_NE(view->GetComponent<InputHandler>(), nullptr);
        EXPECT_NE(view->GetComponent<EventTriggerHandler>(), nullptr);
    }
}

} // namespace
