// Scene switching from scripts: a scene packed into a real bundle, loaded through the game manager
// beside the open scenes, with the load's progress reported to the script every frame until it is done.
#include "startup/GameManager.h"

#include <gtest/gtest.h>

#include "assets/AssetRequest.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "support/PackedClient.h"

namespace {

using testing_support::PackedClient;

constexpr const char* kWorld = "Assets/Vaskor/Art/Scenes/World.unity";

// Every progress call is recorded as "progress@frame", frames counted from the one the switch began in.
const char kMain[] = R"lua(
trace = {}
function ClearTrace() trace = {} return "cleared" end
function Switch(path, withCallback)
  local gm = GameObject.Find("Main"):GetComponent("Vaskor.GameManager")
  local base = Time.frameCount
  local report = nil
  if withCallback then
    report = function(p) trace[#trace + 1] = string.format("%.2f@%d", p, Time.frameCount - base) end
  end
  gm:ReplaceSceneAsync(path, report)
  return "switching"
end
)lua";

class SceneSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        mClient.AddSources({
            {"bundles.json", R"({"bundles": {"scenes/world": ["Scenes/*.unity"]}})"},
            {"art/Scenes/World.unity", R"({"scene": 1, "roots": [{"name": "WorldRoot"}, {"name": "Sea"}]})"},
        });
        ASSERT_TRUE(mClient.Boot());
        mClient.Step(1);
        ASSERT_EQ(mClient.Eval("UAsset.AssetManager.Initialize()"), "true");
    }
    std::string Trace() { return mClient.Eval("table.concat(trace, ' ')"); }

    PackedClient mClient{{"Main.lua", kMain}};
};

TEST_F(SceneSwitch, ProgressIsReportedEveryFrameUntilTheSceneIsLoadedAdditively) {
    const int scenesBefore = engine::SceneManager::sceneCount();
    ASSERT_EQ(mClient.Eval(std::string("Switch('") + kWorld + "', true)"), "switching");
    EXPECT_EQ(engine::GameObject::Find("WorldRoot"), nullptr) << "an asynchronous load is not done at once";
    for (int i = 0; i < 10; ++i) mClient.Step(1);

    // One call a frame from the first frame on; the call of the frame the load finished in is the last.
    const std::string trace = Trace();
    EXPECT_EQ(trace, "0.90@1 1.00@2") << trace;
    ASSERT_NE(engine::GameObject::Find("WorldRoot"), nullptr);
    EXPECT_NE(engine::GameObject::Find("Sea"), nullptr);
    EXPECT_NE(engine::GameObject::Find("Main"), nullptr) << "the load is additive: the first scene stays";
    EXPECT_EQ(engine::SceneManager::sceneCount(), scenesBefore + 1);
    auto* manager = engine::GameObject::Find("Main")->GetComponent<Vaskor::GameManager>();
    ASSERT_NE(manager->sceneAO, nullptr);
    EXPECT_TRUE(manager->sceneAO->isDone());
    EXPECT_EQ(manager->mSceneLoadFunc, nullptr);
}

TEST_F(SceneSwitch, ASecondSwitchReplacesTheCallbackAndTheRequest) {
    ASSERT_EQ(mClient.Eval(std::string("Switch('") + kWorld + "', true)"), "switching");
    mClient.Step(1);
    ASSERT_EQ(mClient.Eval("ClearTrace()"), "cleared");
    ASSERT_EQ(mClient.Eval("Switch('Assets/Vaskor/Art/Scenes/Nowhere.unity', true)"), "switching");
    for (int i = 0; i < 5; ++i) mClient.Step(1);
    // The unknown scene gives no request: its callback hears nothing and is dropped, and the first
    // load, no longer reported, still finishes under the asset manager.
    EXPECT_EQ(Trace(), "");
    auto* manager = engine::GameObject::Find("Main")->GetComponent<Vaskor::GameManager>();
    EXPECT_EQ(manager->sceneAO, nullptr);
    EXPECT_EQ(manager->mSceneLoadFunc, nullptr);
    EXPECT_NE(engine::GameObject::Find("WorldRoot"), nullptr);
    EXPECT_TRUE(mClient.Log().Contains("[Asset] cannot load Assets/Vaskor/Art/Scenes/Nowhere.unity"));
}

TEST_F(SceneSwitch, WithoutACallbackTheSceneStillLoads) {
    ASSERT_EQ(mClient.Eval(std::string("Switch('") + kWorld + "', false)"), "switching");
    for (int i = 0; i < 5; ++i) mClient.Step(1);
    EXPECT_EQ(Trace(), "");
    EXPECT_NE(engine::GameObject::Find("WorldRoot"), nullptr);
}

} // namespace
