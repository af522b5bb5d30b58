/*
 * Checks that prefab and scene entries of a bundle become object templates and that the scene
 * manager can load scenes out of open bundles. The fixture writes one bundle to disk, opens it,
 * installs the template support with a function that names the open bundles, and records each
 * finished scene load in a log. The tests then load by name, at once or over several frames, and
 * compare the scene with the JSON it came from. Installing has to come before the first load,
 * since it is what connects the scene manager to the bundles.
 */
#include "engine/bundle/TemplateAsset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/core/Transform.h"
#include "support/TempDir.h"

namespace bundletpl {

// Has one plain value and one reference to another object, so a test can see that both kinds of
// field are filled from the JSON.
class Marker : public engine::Component {
public:
    const char* TypeName() const override { return "BundleTest.Marker"; }
    int mValue = 0;
    engine::Handle<engine::GameObject> mOther;
};

// The type string must equal the "type" in the JSON below, and the field names must equal the keys
// under "fields".
VASKOR_COMPONENT(Marker, "BundleTest.Marker", f.Field("mValue", &Marker::mValue); f.Field("mOther", &Marker::mOther);)

} // namespace bundletpl

namespace {
using namespace engine;
using bundletpl::Marker;
using testing_support::TempDir;

constexpr float kFrame = 0.02f;

// The marker sits in the first root but refers to "Ui/Panel", an object of the second. The
// reference can be filled in only once the later root exists.
const char* kWorld = R"({"scene": 1, "roots": [
    {"name": "Main", "components": [{"type": "BundleTest.Marker",
        "fields": {"mValue": 7, "mOther": {"$object": "Ui/Panel"}}}]},
    {"name": "Ui", "rect": {"sizeDelta": [640, 480]}, "children": [{"name": "Panel"}]}]})";
const char* kPanel = R"({"template": 1, "root": {"name": "Panel",
    "components": [{"type": "BundleTest.Marker", "fields": {"mValue": 3}}]}})";

class TemplateAssetTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the bundle goes first, then its folder, and the
    // engine last.
    EngineScope scope;
    TempDir dir;
    std::unique_ptr<AssetBundle> bundle;
    std::vector<std::string> log;

    void SetUp() override {
        BundleWriter writer("scenes/world");
        writer.Add("Assets/Vaskor/Scenes/World.unity", AssetType::Scene, kWorld);
        // The JSON breaks off inside the array. The bundle still opens, because an entry's content
        // is not looked at until it is loaded.
        writer.Add("Assets/Vaskor/Scenes/Broken.unity", AssetType::Scene,
                   std::string_view("{\"scene\": 1, \"roots\": ["));
        writer.Add("Assets/Vaskor/Art/Prefab/Panel.prefab", AssetType::Template, kPanel);
        // Has the same stem as World.unity but is a text entry, so a search for the scene "World"
        // must not stop at it.
        writer.Add("Assets/Vaskor/Data/World.txt", AssetType::Text, std::string_view("not a scene"));
        std::string path = (dir / "scenes_world").string();
        writer.Write(path);
        std::string error;
        bundle = AssetBundle::LoadFromFile(path, &error);
        ASSERT_NE(bundle, nullptr) << error;
        // The list is built anew on each call from the fixture's current bundle, so the function
        // must not be called after the fixture is gone.
        InstallTemplateAssets([this] { return std::vector<AssetBundle*>{bundle.get()}; });
        SceneManager::AddSceneLoaded([this](Scene& scene, LoadSceneMode mode) {
            // Gives lines such as "loaded World single roots=2". The number is taken inside the
            // callback and so shows that the objects were already there when it ran.
            log.push_back("loaded " + scene.name() + (mode == LoadSceneMode::Single ? " single" : " additive") +
                          " roots=" + std::to_string(scene.rootCount()));
        });
    }

    static void ExpectWorld(Scene& scene) {
        std::vector<GameObject*> roots = scene.GetRootGameObjects();
        // Ends just this helper when the count is wrong; the calling test runs on.
        ASSERT_EQ(roots.size(), 2u);
        EXPECT_EQ(roots[0]->GetName(), "Main");
        EXPECT_EQ(roots[1]->GetName(), "Ui");
        auto* marker = roots[0]->GetComponent<Marker>();
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->mValue, 7);
        // The reference must lead to the Panel of this same scene. With two copies of the world
        // open, one that led into the other copy would fail here.
        EXPECT_EQ(marker->mOther.Get(), roots[1]->transform()->Find("Panel")->gameObject());
        EXPECT_EQ(roots[0]->scene(), &scene);
    }
};

TEST_F(TemplateAssetTest, TemplateAndSceneEntriesLoadAsTheirAssets) {
    auto* panel = dynamic_cast<ObjectTemplate*>(bundle->LoadAsset("Assets/Vaskor/Art/Prefab/Panel.prefab"));
    ASSERT_NE(panel, nullptr);
    // Prefabs and scenes share one class, and the type name is what tells them apart.
    EXPECT_STREQ(panel->TypeName(), "ObjectTemplate");
    EXPECT_EQ(panel->Source(), "Assets/Vaskor/Art/Prefab/Panel.prefab");
    GameObject* copy = panel->Instantiate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponent<Marker>()->mValue, 3);

    auto* world = dynamic_cast<ObjectTemplate*>(bundle->LoadAsset("Assets/Vaskor/Scenes/World.unity"));
    ASSERT_NE(world, nullptr);
    EXPECT_STREQ(world->TypeName(), "SceneAsset");

    LogCapture capture;
    EXPECT_EQ(bundle->LoadAsset("Assets/Vaskor/Scenes/Broken.unity"), nullptr);
    // The path is expected twice: once from the bundle naming the entry, once from the JSON reader
    // naming its source.
    EXPECT_TRUE(capture.Contains("asset 'Assets/Vaskor/Scenes/Broken.unity' is not a valid scene asset: "
                                 "Assets/Vaskor/Scenes/Broken.unity: not valid JSON: "))
        << (capture.Lines().empty() ? "" : capture.Lines()[0].text);
}

TEST_F(TemplateAssetTest, SynchronousLoadFindsTheSceneByNameWithoutExtension) {
    GameObject* old = GameObject::Create("Old");
    // The handle can still be asked after the load has destroyed the object, which the raw pointer
    // cannot.
    Handle<GameObject> oldHandle(old);
    Scene* scene = SceneManager::LoadScene("World");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->name(), "World");
    EXPECT_EQ(&SceneManager::GetActiveScene(), scene);
    ExpectWorld(*scene);
    EXPECT_FALSE(oldHandle); // single mode replaced what was open
    EXPECT_THAT(log, ::testing::ElementsAre("loaded World single roots=2"));

    // By the whole asset path too, and additively beside the first.
    Scene* second = SceneManager::LoadScene("Assets/Vaskor/Scenes/World.unity", LoadSceneMode::Additive);
    ASSERT_NE(second, nullptr);
    ExpectWorld(*second);
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    // An additive load does not change the active scene.
    EXPECT_EQ(&SceneManager::GetActiveScene(), scene);
}

TEST_F(TemplateAssetTest, AsynchronousLoadFindsTheSceneByFileNameAndBuildsItFramesLater) {
    Scene* first = SceneManager::LoadScene("World");
    ASSERT_NE(first, nullptr);
    // Drops the line of the first load, so the check below sees the asynchronous one alone.
    log.clear();
    std::shared_ptr<AsyncOperation> op = SceneManager::LoadSceneAsync("World.unity", LoadSceneMode::Additive);
    ASSERT_NE(op, nullptr);
    // Starting the load adds no scene yet; that takes frames.
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    // At most ten frames: a load that does not finish fails the next check and does not hang the
    // test.
    for (int frame = 0; frame < 10 && !op->isDone(); ++frame) Loop::Step(kFrame);
    ASSERT_TRUE(op->isDone());
    // The scene is named as it was asked for, here with the extension.
    EXPECT_THAT(log, ::testing::ElementsAre("loaded World.unity additive roots=2"));
    ASSERT_EQ(SceneManager::sceneCount(), 2);
    ExpectWorld(*SceneManager::GetSceneAt(1));
    ExpectWorld(*first); // additive: the first scene kept its objects

    // No mode is given, and the result is a single load: both open scenes are replaced by one.
    std::shared_ptr<AsyncOperation> single = SceneManager::LoadSceneAsync("World.unity");
    ASSERT_NE(single, nullptr);
    for (int frame = 0; frame < 10 && !single->isDone(); ++frame) Loop::Step(kFrame);
    ASSERT_TRUE(single->isDone());
    ASSERT_EQ(SceneManager::sceneCount(), 1);
    ExpectWorld(SceneManager::GetActiveScene());
}

TEST_F(TemplateAssetTest, NamesNoOpenBundleHoldsAreRefused) {
    LogCapture capture;
    // "World.txt" is a text entry and "Panel" a template: neither is a scene.
    for (const char* name : {"Nowhere", "World.txt", "Panel", "Panel.prefab", "", "Scenes/World"}) {
        EXPECT_EQ(SceneManager::LoadScene(name), nullptr) << name;
        // The asynchronous form refuses at once with null, so there is no operation to wait for.
        EXPECT_EQ(SceneManager::LoadSceneAsync(name), nullptr) << name;
    }
    EXPECT_TRUE(capture.Contains("Scene \"Nowhere\" cannot be loaded: the scene source does not know it"));
    EXPECT_TRUE(log.empty());

    // A scene entry that is not a valid scene loads nothing and says why.
    capture.Clear();
    EXPECT_EQ(SceneManager::LoadScene("Broken"), nullptr);
    EXPECT_TRUE(capture.Contains("Assets/Vaskor/Scenes/Broken.unity: not valid JSON"));
    EXPECT_TRUE(log.empty());
}

TEST_F(TemplateAssetTest, ABundleUnloadedDuringAnAsynchronousLoadLeavesAnEmptySceneAndAnError) {
    std::shared_ptr<AsyncOperation> op = SceneManager::LoadSceneAsync("World.unity", LoadSceneMode::Additive);
    ASSERT_NE(op, nullptr);
    // The load has started but no frame has run, so the bundle disappears before the scene is
    // built.
    bundle->Unload(true);
    LogCapture capture;
    for (int frame = 0; frame < 10 && !op->isDone(); ++frame) Loop::Step(kFrame);
    ASSERT_TRUE(op->isDone());
    EXPECT_TRUE(
        capture.Contains("Scene \"World.unity\" cannot be built: its bundle was unloaded while it was loading"));
    // The operation still finishes and the callback still runs, so nothing that waits for the load
    // is left hanging. The scene just has no roots.
    EXPECT_THAT(log, ::testing::ElementsAre("loaded World.unity additive roots=0"));
}

} // namespace
