// Scripts building UI objects: components added and found by class table or name, rect transforms,
// and the errors of calls that do not fit or reach destroyed objects.
#include "binding/UiApiLua.h"

#include <gtest/gtest.h>

#include "MemoryClient.h"
#include "binding/EngineApiLua.h"
#include "binding/LuaState.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/RectTransform.h"
#include "engine/render/Camera.h"
#include "support/LuaEval.h"

namespace {

using UiApiTest = testing_support::MemoryClientTest;

// The script leaves go, cam and rt as globals, since a local would end with the chunk and the
// expressions evaluated later could not see it. The camera goes on before the rect, so the test
// also shows that swapping the transform keeps the components already there.
TEST_F(UiApiTest, ComponentsAreAddedAndFoundByClassTableOrName) {
    Run(R"(
        go = GameObject.New('panel')
        cam = go:AddComponent(Camera)
        rt = go:AddComponent('RectTransform')
    )");
    engine::GameObject* panel = engine::GameObject::Find("panel");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetComponent<engine::Camera>(), nullptr);
    ASSERT_NE(dynamic_cast<engine::RectTransform*>(panel->transform()), nullptr) << "the rect replaced the transform";

    struct Case {
        const char* expression;
        const char* expected;
    };
    // An unknown name gives nil here, while AddComponent raises an error for one. The count of 2
    // is the rect plus the camera, so the replaced transform is gone from the list. The repeated
    // AddComponent comes after that count and cannot disturb it.
    const Case cases[] = {
        {"go:GetComponent(Camera) == cam", "true"},
        {"go:GetComponent('Camera') == cam", "true"},
        {"go:GetComponent(typeof(Camera)) == cam", "true"},
        {"typeof(Camera) == Camera", "true"},
        {"go:GetComponent(Component) == go.transform", "true"}, // the first component that derives
        {"go:GetComponent(Transform) == rt", "true"},           // a rect is a transform
        {"go.transform == rt", "true"},
        {"go:GetComponent(SpriteRenderer)", "nil"},
        {"go:GetComponent('NoSuchType')", "nil"},
        {"cam:GetComponent(RectTransform) == rt", "true"}, // from a component: its object
        {"#go:GetComponents(Component)", "2"},
        {"go.transform", "panel (RectTransform)"},
        {"go:AddComponent(RectTransform) == rt", "true"}, // a second transform is the same one
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

// Uses a bare LuaState instead of the fixture, so registration is called directly on a stack the
// test controls. The scope is declared first and so outlives the state.
TEST(UiApiRegistration, LeavesTheStackAsItFoundIt) {
    engine::EngineScope scope;
    binding::LuaState state;
    lua_State* L = state.L();
    // An equal height alone would miss a pop followed by a push, so a known string sits on top to
    // show that the slot itself is untouched.
    lua_pushstring(L, "marker");
    const int top = lua_gettop(L);
    binding::RegisterEngineApi(state); // the UI registers from inside it
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_STREQ(lua_tostring(L, -1), "marker");
    lua_pop(L, 1);
}

// A coroutine has its own lua_State and stack, so bindings must work on the state they are called
// with, not on the main one. The first resume stops at the yield with the comparison; the second
// returns the count and the width.
TEST_F(UiApiTest, LookupsWorkInsideCoroutines) {
    Run(R"(
        go = GameObject.New('c'); cam = go:AddComponent(Camera)
        co = coroutine.create(function()
            local rt = go:AddComponent(RectTransform)
            coroutine.yield(go:GetComponent(Camera) == cam)
            return #go:GetComponents(Component), rt.sizeDelta.x
        end)
        _, first = coroutine.resume(co)
        _, count, width = coroutine.resume(co)
    )");
    EXPECT_EQ(Eval("first"), "true");
    EXPECT_EQ(Eval("count"), "2");
    // No size is set by the script, so this is the width a newly added rect starts with.
    EXPECT_EQ(Eval("width"), "100");
}

// The chain is root, mid, leaf, with the camera on the leaf. Switching off mid hides the leaf too,
// although the leaf's own flag is never touched.
TEST_F(UiApiTest, LookupsInChildrenAndParentsFollowTheActiveFlag) {
    Run(R"(
        root = GameObject.New('root')
        mid = GameObject.New('mid'); mid.transform:SetParent(root.transform)
        leaf = GameObject.New('leaf'); leaf.transform:SetParent(mid.transform)
        cam = leaf:AddComponent(Camera)
    )");
    EXPECT_EQ(Eval("root:GetComponentInChildren(Camera) == cam"), "true");
    // The search upwards starts at the object itself: the leaf gets its own transform, not that of
    // mid.
    EXPECT_EQ(Eval("leaf:GetComponentInParent(Transform) == leaf.transform"), "true");
    EXPECT_EQ(Eval("#root:GetComponentsInChildren(Transform)"), "3");
    Run("mid:SetActive(false)");
    EXPECT_EQ(Eval("root:GetComponentInChildren(Camera)"), "nil");
    EXPECT_EQ(Eval("root:GetComponentInChildren(Camera, true) == cam"), "true");
    // The root counts as part of its own search, so it is the one left of the three; passing true
    // brings back the inactive two.
    EXPECT_EQ(Eval("#root:GetComponentsInChildren(Transform)"), "1");
    EXPECT_EQ(Eval("#root:GetComponentsInChildren(Transform, true)"), "3");
}

// Two kinds of failure are kept apart: arguments of the wrong shape, and a well-formed call whose
// type is not a component. Time is a class table but gets the same error as an unknown name. The
// number 1 is not taken as a true flag, and the call written with a dot passes 0 where the object
// belongs.
TEST_F(UiApiTest, WrongFormsAndUnknownTypesAreClearErrors) {
    Run("go = GameObject.New('x')");
    struct Case {
        const char* statement;
        const char* message;
    };
    const Case cases[] = {
        {"go:AddComponent()", "invalid arguments to method: GameObject.AddComponent"},
        {"go:AddComponent(42)", "invalid arguments to method: GameObject.AddComponent"},
        {"go:AddComponent({})", "invalid arguments to method: GameObject.AddComponent"},
        {"go:AddComponent('Nope')", "GameObject.AddComponent: no component type named 'Nope'"},
        {"go:AddComponent(Time)", "GameObject.AddComponent: no component type named 'Time'"},
        {"go:GetComponent()", "invalid arguments to method: GameObject.GetComponent"},
        {"go:GetComponentInChildren(Camera, 1)", "invalid arguments to method: GameObject.GetComponentInChildren"},
        {"GameObject.GetComponent(42, Camera)", "invalid arguments to method: GameObject.GetComponent"},
        {"typeof({})", "typeof: table is not a registered class"},
        {"go:AddComponent(RectTransform).SetSizeWithCurrentAnchors(0, 5)",
         "invalid arguments to method: RectTransform.SetSizeWithCurrentAnchors"},
    };
    for (const Case& c : cases) {
        std::string error = ErrorOf(c.statement);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.statement << " -> " << error;
    }
}

TEST_F(UiApiTest, CallsOnDestroyedObjectsNameTheOperation) {
    Run(R"(
        go = GameObject.New('doomed'); rt = go:AddComponent(RectTransform); cam = go:AddComponent(Camera)
    )");
    // Destroyed at once, without a loop step, while the script globals still hold their handles.
    // The camera and the rect go with their object, so calls through them must fail as well.
    engine::Object::DestroyImmediate(engine::GameObject::Find("doomed"));
    struct Case {
        const char* statement;
        const char* message;
    };
    const Case cases[] = {
        {"go:AddComponent(Camera)", "GameObject.AddComponent: the object has been destroyed"},
        {"go:GetComponent(Camera)", "GameObject.GetComponent: the object has been destroyed"},
        {"cam:GetComponent(Camera)", "Component.GetComponent: the object has been destroyed"},
        {"return rt.sizeDelta", "destroyed"},
        {"rt:GetWorldCorners()", "RectTransform.GetWorldCorners: the object has been destroyed"},
        {"rt:SetSizeWithCurrentAnchors(0, 5)",
         "RectTransform.SetSizeWithCurrentAnchors: the object has been destroyed"},
    };
    for (const Case& c : cases) {
        std::string error = ErrorOf(c.statement);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.statement << " -> " << error;
    }
}

// The child stretches over a 200 by 100 parent, so the offsets cut into that size. The size delta
// is offsetMax minus offsetMin: -30 - 10 = -40 and -40 - 20 = -60. With the pivot at the lower
// left corner, the anchored position equals offsetMin.
TEST_F(UiApiTest, RectPropertiesRoundTripThroughTheEngineRect) {
    Run(R"(
        parent = GameObject.New('parent'); prt = parent:AddComponent(RectTransform)
        prt.sizeDelta = Vector2.New(200, 100)
        child = GameObject.New('child'); rt = child:AddComponent(RectTransform)
        rt:SetParent(prt, false)
        rt.anchorMin = Vector2.New(0, 0); rt.anchorMax = Vector2.New(1, 1)
        rt.pivot = Vector2.New(0, 0)
        rt.offsetMin = Vector2.New(10, 20); rt.offsetMax = Vector2.New(-30, -40)
    )");
    auto* rt = dynamic_cast<engine::RectTransform*>(engine::GameObject::Find("parent/child")->transform());
    ASSERT_NE(rt, nullptr);
    EXPECT_FLOAT_EQ(rt->rect().width, 200 - 10 - 30);
    EXPECT_FLOAT_EQ(rt->rect().height, 100 - 20 - 40);
    EXPECT_EQ(Eval("rt.rect.width .. ' ' .. rt.rect.height .. ' ' .. rt.rect.xMax"), "160 40 160");
    EXPECT_EQ(Eval("rt.sizeDelta.x .. ' ' .. rt.sizeDelta.y"), "-40 -60");
    EXPECT_EQ(Eval("rt.anchoredPosition.x .. ' ' .. rt.anchoredPosition.y"), "10 20");

    Run("rt.anchoredPosition3D = Vector3.New(1, 2, 3)");
    EXPECT_FLOAT_EQ(rt->localPosition().z, 3);
    EXPECT_EQ(Eval("rt.anchoredPosition3D.z"), "3");

    Run("rt:SetInsetAndSizeFromParentEdge(RectTransform.Edge.Top, 5, 30)");
    EXPECT_FLOAT_EQ(rt->rect().height, 30);
    Run("rt:SetSizeWithCurrentAnchors(RectTransform.Axis.Horizontal, 50)");
    EXPECT_FLOAT_EQ(rt->rect().width, 50);
    // A number has the right type for the argument, so an edge out of range gets a message of its
    // own instead of the one for invalid arguments.
    EXPECT_NE(ErrorOf("rt:SetInsetAndSizeFromParentEdge(7, 0, 1)").find("edge 7 is not 0..3"), std::string::npos);

    // The corners as the engine gives them, into the table passed or a new one.
    engine::Vector3 corners[4];
    rt->GetWorldCorners(corners);
    Run("given = {}; same = rt:GetWorldCorners(given) == given; c = rt:GetWorldCorners()");
    EXPECT_EQ(Eval("same"), "true");
    EXPECT_EQ(Eval("#c"), "4");
    // Lua tables count from 1, so c[3] is corners[2]. The expected number goes through Lua as
    // well, because std::to_string writes six decimals and both sides must be printed the same
    // way.
    EXPECT_EQ(Eval("c[3].x"), testing_support::EvalToString(L, std::to_string(corners[2].x)));
    EXPECT_EQ(Eval("c[3].y"), testing_support::EvalToString(L, std::to_string(corners[2].y)));
}

} // namespace
