/*
 * Drives the asset manager on real bundle files and checks reference counts, request states and
 * log lines. A load registers one request for a path and takes references on its bundle and
 * dependencies; loads, unloads and requiring objects move the request's count. Nothing is disposed
 * at the moment of release: a sweep, run by RefreshRequest or by the manager's component in each
 * frame, drops requests that are done and released, and the bundles themselves close at a later
 * Initialize. Initialize must therefore come first, and a changed platform bundle needs an engine
 * reset before it. The scene and helper fixtures build on the same set of bundles.
 */
#include "assets/AssetManager.h"

#include <gtest/gtest.h>

#include "assets/AssetBundles.h"
#include "assets/AssetFixture.h"
#include "assets/AssetHelper.h"
#include "assets/AssetManagerTest.h"
#include "assets/AssetManifest.h"
#include "assets/AssetUnloadOnDestroy.h"
#include "assets/ImageSprite.h"
#include "engine/bundle/BinaryAsset.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/AssetLinks.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/core/Scene.h"
#include "support/WaitUntil.h"

namespace {
using assets_test::AssetFixture;
using engine::LogCapture;
using UAsset::AssetBundles;
using UAsset::AssetManager;
using UAsset::AssetRequest;

class AssetManagerTest : public AssetFixture {
protected:
    // The base class resets the engine and points the platform paths at the temporary folder, so
    // it must run before the bundles are written, and they must exist before Initialize reads
    // them.
    void SetUp() override {
        AssetFixture::SetUp();
        WriteStandardSet();
        ASSERT_TRUE(AssetManager::Initialize());
    }
    // Gives -99 for a bundle that is not registered. This differs from 0, a bundle that is
    // released but still registered, and from a small negative count.
    static int BundleCount(const std::string& name) {
        auto request = AssetBundles::GetRequest(name);
        return request ? request->refCount : -99;
    }
    // Advances the whole engine loop by one frame, so components update, the manager sweeps and
    // deferred destruction takes place.
    static void Frame() { engine::Loop::Step(1.0f / 30); }
};

std::string TextOf(const std::shared_ptr<AssetRequest>& request) {
    auto* text = request ? dynamic_cast<engine::TextAsset*>(request->asset()) : nullptr;
    return text ? std::string(text->text()) : "<none>";
}

TEST_F(AssetManagerTest, InitializeMakesItsObjectReadsTheManifestAndLetsGoOfItsBundle) {
    AssetManager* manager = AssetManager::instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->gameObject()->GetName(), "AssetManager");
    // This scene is not unloaded when others are, so the manager outlives scene changes.
    EXPECT_EQ(manager->gameObject()->scene(), &engine::SceneManager::DontDestroyOnLoadScene());
    EXPECT_EQ(UAsset::AssetManifest::Instance().GetAssetBundleName(kCommonText, false).value_or(""), "ui/common");
    // 0 and not -99: the reference is given back after reading, but the bundle stays registered
    // until the next clean-up.
    EXPECT_EQ(BundleCount("assetmanifest"), 0);
    // Again: the same object, both manifests read again, the registry's clean-up has run.
    ASSERT_TRUE(AssetManager::Initialize());
    EXPECT_EQ(AssetManager::instance(), manager);
    EXPECT_EQ(BundleCount("assetmanifest"), 0);
    // A single root shows that the second Initialize did not create another manager object.
    EXPECT_EQ(engine::SceneManager::DontDestroyOnLoadScene().rootCount(), 1);
}

TEST_F(AssetManagerTest, InitializeFailsOrRaisesForEachMissingManifest) {
    // SetUp left this bundle at 0, so the next Initialize closes it and has to open the file
    // again; that is why removing the file has an effect.
    std::filesystem::remove(Packaged("assetmanifest"));
    EXPECT_THROW(
        {
            try {
                AssetManager::Initialize();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "assetBundle not exist: assetmanifest");
                // EXPECT_THROW checks the type alone, so the message is compared here and the
                // exception passed on; without the rethrow the outer check would see none.
                throw;
            }
        },
        std::runtime_error);
    // The manifest bundle comes back: the failed open is not kept.
    WriteAssetManifest("ui/main:1\n\tAssets/back.txt\n");
    ASSERT_TRUE(AssetManager::Initialize());
    EXPECT_EQ(UAsset::AssetManifest::Instance().GetAssetBundleName("Assets/back.txt", false).value_or(""), "ui/main");
    // The platform bundle stays open once loaded; in a fresh run its absence fails the start.
    engine::Engine::Reset();
    std::filesystem::remove(Packaged("Android"));
    // A missing platform bundle is reported by the return value, unlike the missing asset
    // manifest, which throws.
    EXPECT_FALSE(AssetManager::Initialize());
}

TEST_F(AssetManagerTest, AManifestBundleWithoutItsTextKeepsTheOldTablesAndTheReference) {
    // The bundle opens but has no AssetManifest.txt. Initialize still succeeds, lookups use the
    // tables read in SetUp, and the reference taken for the read stays at 1.
    WriteBundle(Packaged("assetmanifest"), "assetmanifest", {{"Other.txt", engine::AssetType::Text, "x:1\n\ty\n"}});
    ASSERT_TRUE(AssetManager::Initialize());
    EXPECT_EQ(UAsset::AssetManifest::Instance().GetAssetBundleName(kCommonText, false).value_or(""), "ui/common");
    EXPECT_EQ(BundleCount("assetmanifest"), 1);
}

TEST_F(AssetManagerTest, TwoLoadsNeedTwoUnloadsBeforeTheSweepDisposes) {
    auto first = AssetManager::LoadAsset(kMainText, "TextAsset");
    auto second = AssetManager::LoadAsset(kMainText, "TextAsset");
    ASSERT_TRUE(first);
    // The same request object comes back, so its count stands for both callers.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(TextOf(first), "text of " + std::string(kMainText));
    // One reference on the bundle per request, however often the path is loaded.
    EXPECT_EQ(BundleCount("ui/main"), 1);
    // The request for ui/main also holds its dependency.
    EXPECT_EQ(BundleCount("ui/common"), 1);

    AssetManager::UnloadAsset(kMainText);
    // The count is 1 here, so this sweep must leave the request in place.
    AssetManager::RefreshRequest();
    EXPECT_EQ(AssetManager::GetRequest(kMainText), first);
    AssetManager::UnloadAsset(kMainText);
    AssetManager::RefreshRequest();
    EXPECT_EQ(AssetManager::GetRequest(kMainText), nullptr);
    // The test's own pointer keeps the request object alive after disposal, so its emptied fields
    // can be read.
    EXPECT_EQ(first->asset(), nullptr);
    EXPECT_EQ(first->assetPath, "");
    EXPECT_EQ(BundleCount("ui/main"), 0);
    // The bundles close at the next Initialize.
    ASSERT_TRUE(AssetManager::Initialize());
    EXPECT_EQ(BundleCount("ui/main"), -99);
    EXPECT_EQ(BundleCount("shared"), -99);
}

TEST_F(AssetManagerTest, TheComponentSweepsEveryFrame) {
    auto request = AssetManager::LoadAsset(kOtherText, "TextAsset");
    // Only a frame passes after this, with no call to RefreshRequest, so the manager's component
    // must be what disposes the request.
    request->Unload();
    Frame();
    EXPECT_EQ(AssetManager::GetRequest(kOtherText), nullptr);
}

TEST_F(AssetManagerTest, ALaterLoadReturnsTheFirstRequestWhateverItAsksFor) {
    auto text = AssetManager::LoadAsset(kOtherText, "TextAsset");
    // Neither the other type nor the asynchronous form makes a new request. The caller gets the
    // finished text request and must still release its own reference.
    auto asBinary = AssetManager::LoadAssetAsync(kOtherText, "BinaryAsset");
    EXPECT_EQ(text, asBinary);
    EXPECT_EQ(text->refCount, 2);
    EXPECT_EQ(text->assetType, "TextAsset");
}

TEST_F(AssetManagerTest, TypedLoadsGiveOnlyAssetsOfTheirType) {
    // The templated form returns the asset itself, typed, and not the request.
    EXPECT_NE(AssetManager::LoadAsset<engine::BinaryAsset>(kOtherBinary), nullptr);
    EXPECT_EQ(AssetManager::LoadAsset<engine::TextAsset>(kOtherText)->text(), "other text");
    // A text entry asked for as binary: the request exists and counts, with no asset.
    auto wrong = AssetManager::LoadAsset(kSharedText, "BinaryAsset");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->asset(), nullptr);
    EXPECT_EQ(wrong->refCount, 1);
    // Any type, and the script name of templates.
    EXPECT_NE(AssetManager::LoadAsset(kCommonText, "Object")->asset(), nullptr);
    // The name GameObject is translated before it is stored, so code that compares assetType must
    // use ObjectTemplate.
    EXPECT_EQ(AssetManager::LoadAsset(kMainPanel, "GameObject")->assetType, "ObjectTemplate");
}

TEST_F(AssetManagerTest, APathTheManifestDoesNotKnowGivesNoRequest) {
    LogCapture log;
    EXPECT_EQ(AssetManager::LoadAsset("Assets/Nowhere.png", "Sprite"), nullptr);
    EXPECT_TRUE(log.Contains("Couldn't found AssetBundle for path:Assets/Nowhere.png"));
    EXPECT_TRUE(log.Contains("[Asset] cannot load Assets/Nowhere.png"));
    // The half-made request stays at 0 until the sweep.
    ASSERT_TRUE(AssetManager::GetRequest("Assets/Nowhere.png"));
    EXPECT_EQ(AssetManager::GetRequest("Assets/Nowhere.png")->refCount, 0);
    AssetManager::RefreshRequest();
    EXPECT_EQ(AssetManager::GetRequest("Assets/Nowhere.png"), nullptr);
}

TEST_F(AssetManagerTest, AnAssetMissingFromItsBundleIsARequestWithoutAsset) {
    auto request = AssetManager::LoadAsset(kMissingEntry, "TextAsset");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->asset(), nullptr);
    // The manifest does name a bundle for this path, so the bundle is opened and held even though
    // the entry is not in it.
    EXPECT_EQ(BundleCount("other"), 1);
}

// The load counts 1 and each requiring object adds 1, which gives 3. Dequire takes one away only
// for an object that is on record as a holder.
TEST_F(AssetManagerTest, RequireDequireAndDestroyedRequirers) {
    auto request = AssetManager::LoadAsset(kOtherText, "TextAsset");
    engine::GameObject* a = engine::GameObject::Create("a");
    engine::GameObject* b = engine::GameObject::Create("b");
    engine::GameObject* never = engine::GameObject::Create("never");
    EXPECT_FALSE(request->CheckRequire());
    request->Require(a);
    request->Require(b);
    EXPECT_TRUE(request->CheckRequire());
    EXPECT_EQ(request->refCount, 3);
    request->Dequire(never);
    EXPECT_EQ(request->refCount, 3);
    request->Dequire(b);
    EXPECT_EQ(request->refCount, 2);
    request->Dequire(b); // no longer held by b
    EXPECT_EQ(request->refCount, 2);

    engine::Object::DestroyImmediate(a);
    EXPECT_EQ(request->refCount, 2); // noticed only by UpdateRequires
    // Destroying a holder does not touch the count by itself. UpdateRequires looks for holders
    // that are gone and gives back their references, here from 2 to 1, the load's own.
    request->UpdateRequires();
    EXPECT_EQ(request->refCount, 1);
    EXPECT_FALSE(request->CheckRequire());
}

// The count is not stopped at 0: one unload too many gives -1 and logs an error, so unbalanced
// calls can be seen.
TEST_F(AssetManagerTest, AssetCountsGoNegativeWithAnError) {
    auto request = AssetManager::LoadAsset(kOtherText, "TextAsset");
    request->Unload();
    LogCapture log;
    request->Unload();
    EXPECT_EQ(request->refCount, -1);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text, "refCount < 0");
    EXPECT_EQ(log.Lines()[0].level, engine::LogLevel::Error);
    log.Clear();
    // Unloading a path that has no request does nothing and logs nothing.
    AssetManager::UnloadAsset("Assets/never/loaded.png");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(AssetManagerTest, TheAsyncRequestStepsThroughItsStates) {
    // The cast to the asynchronous type gives access to its loadState and to the bundle request it
    // waits for.
    auto request = std::dynamic_pointer_cast<UAsset::AsyncAssetBundleAssetRequest>(
        AssetManager::LoadAssetAsync(kMainText, "TextAsset"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->loadState, 0);
    EXPECT_EQ(request->asset(), nullptr);
    ASSERT_TRUE(request->request);
    // The bundle and its dependencies open on workers; polled on their own, the asset request stays put.
    ASSERT_TRUE(testing_support::WaitUntil([&] {
        bool all = request->request->isDone();
        // isDone() stands on the left of && so that each dependency is polled on each pass; the
        // other way round, one unfinished bundle would keep the rest from being polled.
        for (auto& d : request->request->Dependencies) all = d->isDone() && all;
        return all;
    }));
    EXPECT_EQ(request->loadState, 0);
    // The first poll with every bundle open starts the asset load and is not done yet.
    EXPECT_FALSE(request->isDone());
    EXPECT_EQ(request->loadState, 1);
    // Whether the asset load has finished by the next poll is the worker's business, so MoveNext is
    // only checked once it is done.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return request->isDone(); }));
    EXPECT_EQ(request->loadState, 2);
    EXPECT_FALSE(request->MoveNext());
    EXPECT_EQ(TextOf(request), "text of " + std::string(kMainText));
    // Released: the sweep disposes it and the state goes back to 0.
    request->Unload();
    AssetManager::RefreshRequest();
    // Disposal returns the request to its starting state and drops its bundle request, so the
    // bundle's count falls to 0.
    EXPECT_EQ(request->loadState, 0);
    EXPECT_EQ(request->request, nullptr);
    EXPECT_EQ(BundleCount("ui/main"), 0);
}

TEST_F(AssetManagerTest, TheAsyncRequestOverABrokenBundleIsDoneWithoutAsset) {
    // ui/main itself is intact and only its dependency is gone. The file can be removed now
    // because no load has opened it yet.
    std::filesystem::remove(Packaged("ui/common"));
    auto request = AssetManager::LoadAssetAsync(kMainText, "TextAsset");
    ASSERT_TRUE(request);
    // A dependency could not be opened: done at once, no asset.
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->asset(), nullptr);
}

TEST_F(AssetManagerTest, AnAsyncRequestForAnotherTypeIsDoneWithoutAsset) {
    auto request = std::dynamic_pointer_cast<UAsset::AsyncAssetBundleAssetRequest>(
        AssetManager::LoadAssetAsync(kOtherText, "BinaryAsset"));
    ASSERT_TRUE(request);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return request->isDone(); }));
    // Finished does not mean loaded; callers of an asynchronous request must check asset() after
    // isDone().
    EXPECT_EQ(request->loadState, 2);
    EXPECT_EQ(request->asset(), nullptr);
}

TEST_F(AssetManagerTest, TheSweepAdvancesAsyncRequestsFrameByFrame) {
    auto request = AssetManager::LoadAssetAsync(kSharedText, "TextAsset");
    ASSERT_TRUE(testing_support::WaitUntil([&] {
        Frame();
        // asset() is read here and isDone() is never called by the test, so the progress comes
        // from the sweep inside Frame.
        return request->asset() != nullptr;
    }));
    EXPECT_EQ(TextOf(request), "text of " + std::string(kSharedText));
}

// c goes from 1 to 2 with Require and back to 1 with Unload, so its holder alone keeps it. a goes
// to 0 and b stays at 1, so the first sweep takes only a.
TEST_F(AssetManagerTest, TheSweepWalksInRegistrationOrderAndDisposesOnlyWhatIsDoneAndReleased) {
    auto a = AssetManager::LoadAsset(kOtherText, "TextAsset");
    auto b = AssetManager::LoadAsset(kSharedText, "TextAsset");
    auto c = AssetManager::LoadAsset(kCommonText, "TextAsset");
    engine::GameObject* holder = engine::GameObject::Create("holder");
    c->Require(holder);
    c->Unload();
    a->Unload();
    AssetManager::RefreshRequest();
    EXPECT_EQ(AssetManager::GetRequest(kOtherText), nullptr);
    EXPECT_EQ(AssetManager::GetRequest(kSharedText), b);
    EXPECT_EQ(AssetManager::GetRequest(kCommonText), c);
    engine::Object::DestroyImmediate(holder);
    // One sweep notices the destroyed holder and disposes the request it held.
    AssetManager::RefreshRequest();
    EXPECT_EQ(AssetManager::GetRequest(kCommonText), nullptr);
    // b is the one request left.
    EXPECT_EQ(AssetManager::RequestCount(), 1u);
}

// Clearing empties the table, and the counts stay as they were. The later UnloadAsset finds no
// request for the path, so the request and its bundle both remain at 1.
TEST_F(AssetManagerTest, ClearAssetRequestForgetsWithoutReleasing) {
    auto request = AssetManager::LoadAsset(kOtherText, "TextAsset");
    AssetManager::ClearAssetRequest();
    EXPECT_EQ(AssetManager::RequestCount(), 0u);
    AssetManager::UnloadAsset(kOtherText);
    EXPECT_EQ(request->refCount, 1);
    EXPECT_EQ(BundleCount("other"), 1);
    EXPECT_NE(request->asset(), nullptr);
}

TEST_F(AssetManagerTest, DependenciesOfAPathCarryTheirOwnDependencyCounts) {
    // ui/main names only ui/common in the manifest, but shared is found through it. ui/common has
    // one dependency of its own and shared has none.
    EXPECT_EQ(AssetManager::GetAllDependencies(kMainText), (std::vector<std::string>{"ui/common=1", "shared=0"}));
    EXPECT_TRUE(AssetManager::GetAllDependencies(kSharedText).empty());
    // An unknown path gives the same empty list as an asset without dependencies, so the result
    // cannot tell the two apart.
    EXPECT_TRUE(AssetManager::GetAllDependencies("Assets/unknown.png").empty());
}

TEST_F(AssetManagerTest, LiveRequestsHoldTheirAssetsForTheUnusedAssetSweep) {
    auto request = AssetManager::LoadAsset(kOtherText, "TextAsset");
    const engine::Object* asset = request->asset();
    // Walks the objects that count as in use when unused assets are unloaded, and looks for this
    // one. The pointer is compared and never followed, so it may be used after the asset is gone.
    auto held = [&] {
        bool found = false;
        engine::VisitAssetRoots([&](const engine::Object* o) { found = found || o == asset; });
        return found;
    };
    EXPECT_TRUE(held());
    request->Unload();
    AssetManager::RefreshRequest();
    EXPECT_FALSE(held());
}

TEST_F(AssetManagerTest, UnloadingUnusedAssetsRunsAFrameLaterAndRestartsOnASecondCall) {
    // An asset left loose by a bundle closed without its objects is unused.
    auto bundle = engine::AssetBundle::LoadFromFile(Packaged("other"));
    ASSERT_TRUE(bundle);
    ASSERT_NE(bundle->LoadAsset(kOtherText), nullptr);
    // Unload(false) closes the bundle and leaves the loaded asset behind, which makes it the one
    // loose asset counted below.
    bundle->Unload(false);
    ASSERT_EQ(engine::AssetBundle::LooseAssetCount(), 1u);

    AssetManager::UnloadUnusedAssets();
    EXPECT_TRUE(AssetManager::IsUnloadingUnusedAssets());
    EXPECT_EQ(engine::AssetBundle::LooseAssetCount(), 1u);
    // The count of loose assets is checked after each step, so an unload that ran too early would
    // show at the step where it happened.
    AssetManager::UnloadUnusedAssets(); // restarts: still a frame to wait
    EXPECT_EQ(engine::AssetBundle::LooseAssetCount(), 1u);
    Frame(); // the wait is over: the engine's unload starts, and runs as the next frame advances
    EXPECT_EQ(engine::AssetBundle::LooseAssetCount(), 1u);
    EXPECT_TRUE(AssetManager::IsUnloadingUnusedAssets());
    Frame();
    EXPECT_EQ(engine::AssetBundle::LooseAssetCount(), 0u);
    EXPECT_FALSE(AssetManager::IsUnloadingUnusedAssets()) << "the task waited for the unload to finish";
}

TEST_F(AssetManagerTest, TheBundleManifestSurvivesUnloadingUnusedAssets) {
    // A bundle asset nobody holds, to show the unload did run.
    auto bundle = AssetBundles::Load("other");
    ASSERT_TRUE(bundle && bundle->assetBundle());
    ASSERT_NE(bundle->LoadAsset<engine::TextAsset>(kOtherText), nullptr);
    // Kept to ask after the unload whether this same manifest object is still alive.
    engine::Handle<engine::BundleManifest> manifest(AssetBundles::m_AssetBundleManifest());
    ASSERT_TRUE(manifest);

    AssetManager::UnloadUnusedAssets();
    ASSERT_TRUE(testing_support::WaitUntil([] {
        Frame();
        return !AssetManager::IsUnloadingUnusedAssets();
    }));
    EXPECT_FALSE(bundle->assetBundle()->IsAssetLoaded(kOtherText)) << "the unload ran";
    EXPECT_TRUE(manifest);
    // The same pointer shows that the manifest stayed in memory and was not read again.
    EXPECT_EQ(AssetBundles::m_AssetBundleManifest(), manifest.Get());
    EXPECT_EQ(AssetManager::GetAllDependencies(kMainText), (std::vector<std::string>{"ui/common=1", "shared=0"}));
    EXPECT_EQ(AssetBundles::RemapVariantName("ui/main"), "ui/main");
    // Loads still find their dependencies through it.
    auto main = AssetBundles::Load("ui/main");
    ASSERT_TRUE(main);
    // ui/common and shared: the list includes the indirect dependency, which takes a working
    // manifest to find.
    EXPECT_EQ(main->Dependencies.size(), 2u);
}

TEST_F(AssetManagerTest, UnloadingUnusedAssetsNeedsTheComponent) {
    // The delayed unload runs on the manager's component, so once its object is destroyed the call
    // has nothing to run on and is dropped without an error.
    engine::Object::DestroyImmediate(AssetManager::instance()->gameObject());
    EXPECT_EQ(AssetManager::instance(), nullptr);
    AssetManager::UnloadUnusedAssets();
    EXPECT_FALSE(AssetManager::IsUnloadingUnusedAssets());
}

// Scenes: a source that knows "World" and "World.unity" (the engine's bundle scene source answers to
// both forms of the name).
class AssetManagerSceneTest : public AssetManagerTest {
protected:
    // The base SetUp has already opened the standard platform bundle. The scene bundles are
    // written over it, and the reset then makes Initialize read the new manifests.
    void SetUp() override {
        AssetManagerTest::SetUp();
        WriteBundle(Packaged("scenes"), "scenes", {{kScene, engine::AssetType::Scene, "{}"}});
        // The scene bundle depends on shared, so a scene request must hold and release both.
        WritePlatform({{"scenes", {"shared"}}, {"shared", {}}, {"assetmanifest", {}}});
        WriteAssetManifest(std::string("scenes:1\n\t") + kScene + "\nshared:2\n\t" + kSharedText + "\n");
        // A new platform bundle is read by a fresh run: the first one stays open while the run lasts.
        engine::Engine::Reset();
        ASSERT_TRUE(AssetManager::Initialize());
        engine::SceneManager::SetSceneSource([this](const std::string& name) -> engine::SceneBuilder {
            // Each name is recorded before it is judged, so the tests can check which form of the
            // name was asked for and how often.
            asked.push_back(name);
            // An empty builder tells the engine that this source does not know the scene.
            if (name != "World" && name != "World.unity") return {};
            return [](engine::Scene&) { engine::GameObject::Create("WorldRoot"); };
        });
    }
    void TearDown() override {
        // The source captures this fixture, so it is removed before the fixture goes away.
        engine::SceneManager::SetSceneSource({});
        AssetManagerTest::TearDown();
    }
    static constexpr const char* kScene = "Assets/Vaskor/Scenes/World.unity";
    std::vector<std::string> asked;
};

TEST_F(AssetManagerSceneTest, ASynchronousSceneLoadsByNameAndTheSweepUnloadsIt) {
    auto request = AssetManager::LoadScene(kScene, false, true);
    ASSERT_TRUE(request);
    // The synchronous form drops the folder and the extension: "Assets/Vaskor/Scenes/World.unity"
    // is asked for as "World".
    EXPECT_EQ(asked, (std::vector<std::string>{"World"}));
    EXPECT_EQ(request->sceneName, "World");
    EXPECT_EQ(request->assetBundleName, "scenes");
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->progress(), 1.0f);
    ASSERT_NE(engine::SceneManager::GetSceneByName("World"), nullptr);
    EXPECT_EQ(BundleCount("scenes"), 1);
    EXPECT_EQ(BundleCount("shared"), 1);

    AssetManager::UnloadScene(kScene);
    // UnloadScene only gives up the reference; the sweep unloads the scene and releases its
    // bundle.
    AssetManager::RefreshRequest();
    EXPECT_EQ(engine::SceneManager::GetSceneByName("World"), nullptr);
    EXPECT_EQ(BundleCount("scenes"), 0);
}

TEST_F(AssetManagerSceneTest, AnAsynchronousSceneLoadsByFileNameWithExtensionOverFrames) {
    // A scene of the same name loaded before: the request's own scene is the one it unloads.
    engine::Scene& other = engine::SceneManager::CreateScene("World.unity");
    auto request = AssetManager::LoadScene(kScene, true, true);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->sceneName, "World.unity");
    EXPECT_FALSE(request->isDone());
    EXPECT_EQ(request->progress(), 0.0f);
    Frame();
    EXPECT_FALSE(request->isDone());
    // Progress goes from 0 to 0.9 in the first frame and reaches 1 in the second, when the scene
    // is in place. Waiting code should test isDone() and not a value close to 1.
    EXPECT_FLOAT_EQ(request->progress(), 0.9f);
    Frame();
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->progress(), 1.0f);
    EXPECT_EQ(asked, (std::vector<std::string>{"World.unity"}));
    // Two scenes named World.unity now exist, beside one that was there before.
    EXPECT_EQ(engine::SceneManager::sceneCount(), 3);
    ASSERT_NE(engine::GameObject::Find("WorldRoot"), nullptr);
    // Released: the sweep unloads this scene and not the other of the same name.
    AssetManager::UnloadScene(kScene);
    Frame();
    EXPECT_EQ(AssetManager::GetRequest(kScene), nullptr);
    EXPECT_EQ(engine::SceneManager::sceneCount(), 2);
    // With two scenes of one name, finding `other` here shows that the request unloaded the scene
    // it had loaded itself, and not whichever the name gave first.
    EXPECT_EQ(engine::SceneManager::GetSceneByName("World.unity"), &other);
    EXPECT_EQ(engine::GameObject::Find("WorldRoot"), nullptr);
}

TEST_F(AssetManagerSceneTest, ObjectsOfAnUnloadedSceneMayReleaseAssetsDuringTheSweep) {
    auto held = AssetManager::LoadAsset(kSharedText, "TextAsset");
    // Replaces the fixture's source with one whose scene has an object that releases kSharedText
    // when it is destroyed.
    engine::SceneManager::SetSceneSource([](const std::string& name) -> engine::SceneBuilder {
        if (name != "World") return {};
        return [](engine::Scene&) {
            engine::GameObject* root = engine::GameObject::Create("WorldRoot");
            root->AddComponent<UAsset::AssetUnloadOnDestroy>()->assetPath = kSharedText;
        };
    });
    ASSERT_TRUE(AssetManager::LoadScene(kScene, false, true));
    AssetManager::UnloadScene(kScene);
    // The count of the text changes while the sweep is still walking the requests, so the sweep
    // must cope with releases that its own unloading causes.
    AssetManager::RefreshRequest(); // unloads the scene; its object releases the text
    EXPECT_EQ(AssetManager::GetRequest(kScene), nullptr);
    EXPECT_EQ(held->refCount, 0);
    // The text reached 0 during the sweep before; this one is sure to find it released and dispose
    // it.
    AssetManager::RefreshRequest();
    EXPECT_EQ(AssetManager::GetRequest(kSharedText), nullptr);
}

TEST_F(AssetManagerSceneTest, AnUnknownSceneGivesNoRequestAndTheSweepUnloadsNothing) {
    WriteAssetManifest(std::string("scenes:1\n\tAssets/Vaskor/Scenes/Ghost.unity\n"));
    ASSERT_TRUE(AssetManager::Initialize());
    // Has the name of the scene that cannot be loaded. The sweep of the failed request must not
    // take it for its own.
    engine::Scene& ghost = engine::SceneManager::CreateScene("Ghost");
    LogCapture log;
    EXPECT_EQ(AssetManager::LoadScene("Assets/Vaskor/Scenes/Ghost.unity", false, true), nullptr);
    EXPECT_TRUE(log.Contains("[Asset] cannot load Assets/Vaskor/Scenes/Ghost.unity"));
    AssetManager::RefreshRequest();
    EXPECT_EQ(engine::SceneManager::GetSceneByName("Ghost"), &ghost);
    EXPECT_EQ(AssetManager::LoadScene("Assets/Vaskor/Scenes/Ghost.unity", true, true), nullptr);
}

TEST_F(AssetManagerSceneTest, LoadSceneOfAnAssetPathGivesNoSceneRequestButCounts) {
    auto asset = AssetManager::LoadAsset(kSharedText, "TextAsset");
    // The path is already registered as an asset, so the result is null, but the count still rises
    // to 2 and has to be released with UnloadAsset.
    EXPECT_EQ(AssetManager::LoadScene(kSharedText, false, true), nullptr);
    EXPECT_EQ(asset->refCount, 2);
}

// AssetHelper and the components.
class AssetHelperTest : public AssetManagerTest {};

TEST_F(AssetHelperTest, GetAssetLoadsOnceAndHoldsOneReference) {
    engine::GameObject* go = engine::GameObject::Create("panel");
    UAsset::AssetHelper* helper = UAsset::AssetHelper::Get(go);
    ASSERT_NE(helper, nullptr);
    // Get adds the helper on first use and finds the same one afterwards.
    EXPECT_EQ(UAsset::AssetHelper::Get(go), helper);
    auto first = helper->GetAsset(kOtherText, "TextAsset");
    auto second = helper->GetAsset(kOtherText, "TextAsset");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    // The count of 1 belongs to the object as a holder, as RequireCount shows; the helper does not
    // leave a separate load reference that someone would have to unload.
    EXPECT_EQ(first->refCount, 1);
    EXPECT_EQ(first->RequireCount(), 1u);
    EXPECT_EQ(helper->GetAsset("Assets/unknown.txt", "TextAsset"), nullptr);
    // The failed path is not kept, so it does not take a place in the helper's list.
    EXPECT_EQ(helper->assets.size(), 1u);
}

TEST_F(AssetHelperTest, DestroyingTheObjectReleasesItsAssetsAtTheNextSweep) {
    engine::GameObject* go = engine::GameObject::Create("panel");
    auto request = UAsset::AssetHelper::Get(go)->GetAsset(kOtherText, "TextAsset");
    engine::Object::Destroy(go);
    Frame(); // destroyed at the end of this frame
    // The object is destroyed after this frame's sweep has run, so the request is still
    // registered. The next frame's sweep finds the holder gone and disposes it.
    EXPECT_EQ(AssetManager::GetRequest(kOtherText), request);
    Frame();
    EXPECT_EQ(AssetManager::GetRequest(kOtherText), nullptr);
    EXPECT_EQ(request->refCount, 0);
}

TEST_F(AssetHelperTest, RemoveAssetLetsGoOnlyOfHeldRequests) {
    engine::GameObject* go = engine::GameObject::Create("panel");
    UAsset::AssetHelper* helper = UAsset::AssetHelper::Get(go);
    auto held = helper->GetAsset(kOtherText, "TextAsset");
    auto loose = AssetManager::LoadAsset(kSharedText, "TextAsset");
    // The helper does not hold this request, so removing it must not take away the reference that
    // the load above owns.
    helper->RemoveAsset(loose);
    EXPECT_EQ(loose->refCount, 1);
    // Null is accepted and ignored, so the result of a failed load can be passed on.
    helper->RemoveAsset(nullptr);
    helper->RemoveAsset(held);
    EXPECT_EQ(held->refCount, 0);
    EXPECT_TRUE(helper->assets.empty());
    // AddAsset keeps without counting; Clear forgets without releasing.
    helper->AddAsset(loose);
    EXPECT_EQ(helper->GetAsset(kSharedText, "TextAsset"), loose);
    EXPECT_EQ(loose->refCount, 1);
    helper->Clear();
    EXPECT_TRUE(helper->assets.empty());
    EXPECT_EQ(loose->refCount, 1);
}

// A stand-in image control: records the sprite it is given.
class TestImage : public engine::Component {
public:
    const char* TypeName() const override { return "TestImage"; }
    engine::ObjectRef sprite;
    // Counts the calls to the setter, which tells an image that was set to nothing from one that
    // was not touched.
    int nSet = 0;
};

// A minimal sprite, made by the factory below for sprite entries, so the test needs no image data.
class SpriteObject : public engine::Object {
public:
    using engine::Object::Object;
    const char* TypeName() const override { return "Sprite"; }
};

TEST_F(AssetHelperTest, SetImagePutsTheSpriteOfAPathOnTheImageControl) {
    engine::AssetBundle::RegisterAssetFactory(
        engine::AssetType::Sprite,
        [](const std::string& name, std::string&&, std::string*) { return std::make_unique<SpriteObject>(name); });
    const std::string sprite = "Assets/Vaskor/Art/Image/btn.png";
    WriteBundle(Packaged("images"), "images",
                {{sprite, engine::AssetType::Sprite, "{}"}, {kOtherText, engine::AssetType::Text, "t"}});
    WritePlatform({{"images", {}}, {"assetmanifest", {}}});
    WriteAssetManifest("images:1\n\t" + sprite + "\n\t" + std::string(kOtherText) + "\n");
    // The platform bundle was rewritten, and the one opened in SetUp would otherwise stay in use.
    engine::Engine::Reset();
    ASSERT_TRUE(AssetManager::Initialize());
    // The return value says whether the component was an image control; false is what leads to the
    // logged error further down.
    UAsset::SetImageSpriteSetter([](engine::Component* image, engine::Object* s) {
        auto* control = dynamic_cast<TestImage*>(image);
        if (!control) return false;
        control->sprite = s;
        ++control->nSet;
        return true;
    });
    engine::GameObject* go = engine::GameObject::Create("button");
    auto* image = go->AddComponent<TestImage>();
    // The static form needs no helper beforehand: it puts one on the image's own object, and
    // GetComponent finds it below.
    UAsset::AssetHelper::SetImageWithAssetPath(image, sprite);
    ASSERT_NE(image->sprite.Get(), nullptr);
    EXPECT_STREQ(image->sprite.Get()->TypeName(), "Sprite");
    EXPECT_EQ(AssetManager::GetRequest(sprite)->RequireCount(), 1u);
    // Not a sprite: the image is cleared.
    go->GetComponent<UAsset::AssetHelper>()->SetImage(image, kOtherText);
    EXPECT_EQ(image->sprite.Get(), nullptr);
    // One call set the sprite and one cleared it. The text asset was not passed on as a sprite.
    EXPECT_EQ(image->nSet, 2);
    // No path: nothing happens.
    go->GetComponent<UAsset::AssetHelper>()->SetImage(image, "");
    EXPECT_EQ(image->nSet, 2);
    // Not an image control: a clear error.
    LogCapture log;
    // A transform is a component but not a TestImage, so the setter refuses it.
    go->GetComponent<UAsset::AssetHelper>()->SetImage(go->transform(), sprite);
    EXPECT_TRUE(log.Contains("is not an image control"));
    // The setter and the factory are shared by the whole process and would otherwise still be in
    // force in later tests.
    UAsset::SetImageSpriteSetter({});
    engine::AssetBundle::RegisterAssetFactory(engine::AssetType::Sprite, {});
}

TEST_F(AssetHelperTest, AssetUnloadOnDestroyReleasesItsPath) {
    auto request = AssetManager::LoadAsset(kOtherText, "TextAsset");
    // A second reference, so that the count after the destruction is 1 and the request can still
    // be examined.
    request->Load();
    engine::GameObject* go = engine::GameObject::Create("holder");
    auto* unloader = go->AddComponent<UAsset::AssetUnloadOnDestroy>();
    unloader->assetPath = kOtherText;
    engine::Object::DestroyImmediate(go);
    EXPECT_EQ(request->refCount, 1);
}

TEST_F(AssetHelperTest, ATemplateSetsThePathThatItsDestructionReleases) {
    std::string error;
    auto t = engine::ObjectTemplate::Parse(std::string(R"({"template": 1, "root": {"name": "Holder", "components": [
        {"type": "UAsset.AssetUnloadOnDestroy", "fields": {"assetPath": ")") +
                                               kOtherText + R"("}}]}})",
                                           "Holder.prefab", &error);
    ASSERT_TRUE(t) << error;
    auto request = AssetManager::LoadAsset(kOtherText, "TextAsset");
    // Two references, one for each of the two objects made below; their destruction takes the
    // count from 2 to 1 and then to 0.
    request->Load();
    engine::GameObject* copy = t->Instantiate();
    auto* unloader = copy->GetComponent<UAsset::AssetUnloadOnDestroy>();
    ASSERT_NE(unloader, nullptr);
    EXPECT_EQ(unloader->assetPath, kOtherText);
    // Copying a live object must carry the path along, or the destruction of the copy would
    // release nothing.
    engine::GameObject* second = engine::Instantiate(copy);
    ASSERT_NE(second->GetComponent<UAsset::AssetUnloadOnDestroy>(), nullptr);
    EXPECT_EQ(second->GetComponent<UAsset::AssetUnloadOnDestroy>()->assetPath, kOtherText);
    engine::Object::DestroyImmediate(copy);
    EXPECT_EQ(request->refCount, 1);
    engine::Object::DestroyImmediate(second);
    EXPECT_EQ(request->refCount, 0);
}

TEST_F(AssetHelperTest, TheSelfTestReportsAFailedInitialisation) {
    engine::Engine::Reset();
    std::filesystem::remove(Packaged("Android"));
    LogCapture log;
    // This is the component from the UAsset namespace; without the prefix the name would mean the
    // fixture class of this file.
    engine::GameObject::Create("test")->AddComponent<UAsset::AssetManagerTest>();
    Frame();
    EXPECT_TRUE(log.Contains("AssetManager.Initialize falied."));
    // The heading of the first load step must be absent, which shows that the self-test stopped
    // after the failed start.
    EXPECT_FALSE(log.Contains("------------------ LoadAsset ------------------"));
}

TEST_F(AssetHelperTest, TheSelfTestLoadsAndReleasesItsTemplateFourTimes) {
    // The path comes from the self-test, so the bundle written here follows it if it changes.
    const std::string path = UAsset::AssetManagerTest::kTemplatePath;
    WriteBundle(Packaged("ui/common"), "ui/common", {{path, engine::AssetType::Text, "{}"}});
    WritePlatform({{"ui/common", {}}, {"assetmanifest", {}}});
    WriteAssetManifest("ui/common:1\n\t" + path + "\n");
    engine::Engine::Reset();
    LogCapture log;
    engine::GameObject::Create("test")->AddComponent<UAsset::AssetManagerTest>();
    std::vector<int> counts;
    // The self-test does its work over several frames, so the loop gives it 40 of them before the
    // results are read.
    for (int i = 0; i < 40; ++i) {
        Frame();
        auto request = AssetManager::GetRequest(path);
        counts.push_back(request ? request->refCount : -1);
    }
    std::vector<std::string> lines;
    for (const auto& line : log.Lines())
        if (line.text.starts_with("------------------")) lines.push_back(line.text);
    // Comparing the whole list checks that each heading appears once and that the synchronous step
    // comes before the asynchronous one.
    EXPECT_EQ(lines, (std::vector<std::string>{"------------------ LoadAsset ------------------",
                                               "------------------ LoadAssetAsync ------------------"}));
    // Every load was released: nothing is left registered.
    EXPECT_EQ(AssetManager::GetRequest(path), nullptr);
    EXPECT_EQ(BundleCount("ui/common"), 0);
}

} // namespace
