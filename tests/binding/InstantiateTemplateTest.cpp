// Templates from scripts: a template packed into a real art bundle, loaded by asset path and
// instantiated with GameObject.Instantiate, with and without a parent.
#include <gtest/gtest.h>

#include "binding/LuaState.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "startup/Main.h"
#include "support/LuaEval.h"
#include "support/PackedClient.h"

namespace {

using testing_support::PackedClient;

// Every test gets a fresh client booted over one bundle that holds a prefab and a scene, so a test
// can load either by asset path.
class InstantiateTemplate : public ::testing::Test {
protected:
    void SetUp() override {
        // The bundle patterns are relative to art/, while scripts name the same files under
        // Assets/Vaskor/Art/. Title is inactive and Body has a child of its own, so a copy that
        // lost flags or depth would show.
        mClient.AddSources({
            {"bundles.json", R"({"bundles": {"ui/panel": ["Prefab/**", "Scene/*.unity"]}})"},
            {"art/Prefab/Panel.prefab", R"({"template": 1, "root": {"name": "Panel",
                "rect": {"sizeDelta": [200, 100]},
                "children": [{"name": "Title", "active": false}, {"name": "Body", "children": [{"name": "Row"}]}]}})"},
            {"art/Scene/Hall.unity", R"({"scene": 1, "roots": [{"name": "Hall"}]})"},
        });
        ASSERT_TRUE(mClient.Boot());
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test goes on with a
        // client that did not start.
        ASSERT_EQ(mClient.Eval("UAsset.AssetManager.Initialize()"), "true");
    }
    std::string Run(const std::string& chunk) {
        return testing_support::RunToString(Vaskor::Main::Instance()->State()->L(), chunk);
    }
    PackedClient mClient{{"Main.lua", "function Main() end"}};
};

TEST_F(InstantiateTemplate, ScriptsInstantiateALoadedTemplateAsOftenAsTheyLike) {
    // The 2 counts direct children only: Title, though inactive, and Body, but not Row. The
    // template itself still prints as plain Panel, so the (Clone) suffix went to the copy.
    EXPECT_EQ(Run("local r = UAsset.AssetManager.LoadAsset('Assets/Vaskor/Art/Prefab/Panel.prefab', GameObject)\n"
                  "local a = GameObject.Instantiate(r.asset)\n"
                  "local holder = GameObject.New('Holder')\n"
                  "local b = GameObject.Instantiate(r.asset, holder.transform)\n"
                  "return a.name .. ' ' .. a.transform.childCount .. ' ' .. tostring(a == b) .. ' ' ..\n"
                  "  b.transform.parent.gameObject.name .. ' ' .. tostring(r.asset)"),
              "Panel(Clone) 2 false Holder Panel (ObjectTemplate)");
    // Each copy is a tree of its own, built as the file says.
    auto copies = engine::GameObject::Find("Holder")->transform();
    // Must be fatal, since GetChild(0) below relies on there being a child.
    ASSERT_EQ(copies->childCount(), 1);
    engine::GameObject* copy = copies->GetChild(0)->gameObject();
    EXPECT_FALSE(copy->transform()->Find("Title")->gameObject()->activeSelf());
    EXPECT_NE(copy->transform()->Find("Body/Row"), nullptr);
    EXPECT_NE(engine::GameObject::Find("Panel(Clone)"), copy) << "the first copy is another tree";
}

TEST_F(InstantiateTemplate, ASceneOrNothingInstantiatesToNil) {
    // A raised error would come back as its text, so "nil nil" also shows that neither call
    // raises.
    EXPECT_EQ(Run("local s = UAsset.AssetManager.LoadAsset('Assets/Vaskor/Art/Scene/Hall.unity', SceneAsset)\n"
                  "return tostring(GameObject.Instantiate(s.asset)) .. ' ' .. tostring(GameObject.Instantiate(nil))"),
              "nil nil");
    EXPECT_EQ(engine::GameObject::Find("Hall"), nullptr);
}

} // namespace
