// The bundle layer from scripts: the real client on packed script bundles, with art bundles added to
// the same packed folder (their platform manifest and asset manifest extended to list them).
#include <gtest/gtest.h>

#include "assets/AssetManager.h"
#include "binding/LuaState.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/TextAsset.h"
#include "engine/render/Texture2D.h"
#include "startup/Main.h"
#include "support/LuaEval.h"
#include "support/PackedClient.h"
#include "support/WaitUntil.h"

namespace {
using testing_support::PackedClient;

constexpr const char* kPanel = "Assets/Vaskor/Art/Prefab/Common/Panel.txt";
constexpr const char* kConfig = "Assets/Vaskor/Art/Demo/config.json";
constexpr const char* kEmptyScene = "Assets/Empty.unity";

// Adds art bundles to a packed folder: written, listed in the platform bundle's manifest and in the
// asset manifest beside what the packer put there.
void AddArtBundles(PackedClient& client) {
    // Both existing manifests are read and their bundles closed before anything is written, since
    // the same two files are replaced at the end.
    const std::string folder = client.BundleFolder();
    auto platform = engine::AssetBundle::LoadFromFile(folder + "/Android");
    ASSERT_TRUE(platform);
    auto* old = platform->LoadAsset<engine::BundleManifest>(engine::BundleManifest::kAssetName);
    ASSERT_NE(old, nullptr);
    std::vector<std::pair<std::string, std::vector<std::string>>> bundles;
    // The names and dependencies are copied out while the bundle is open; Unload(true) destroys
    // the manifest that `old` points to.
    for (const auto& name : old->GetAllAssetBundles()) bundles.emplace_back(name, old->GetDirectDependencies(name));
    platform->Unload(true);
    // ui/common depends on shared, so loading the panel also brings in a second bundle and
    // GetAllDependencies has something to list.
    bundles.push_back({"ui/common", {"shared"}});
    bundles.push_back({"shared", {}});

    auto manifestBundle = engine::AssetBundle::LoadFromFile(folder + "/assetmanifest");
    ASSERT_TRUE(manifestBundle);
    // Copied into a string of its own, because the text asset goes away with its bundle on the
    // next line.
    std::string lines(manifestBundle->LoadAsset<engine::TextAsset>("AssetManifest.txt")->text());
    manifestBundle->Unload(true);
    // In the asset manifest a line "bundle:number" is followed by one tab-indented line for each
    // asset path in that bundle.
    lines += std::string("ui/common:1\n\t") + kPanel + "\n\t" + kEmptyScene + "\nshared:2\n\t" + kConfig + "\n";

    engine::BundleWriter common("ui/common");
    common.Add(kPanel, engine::AssetType::Text, std::string_view("panel text"));
    common.Add(kEmptyScene, engine::AssetType::Scene, std::string_view(R"({"scene": 1, "roots": []})"));
    common.Write(folder + "/ui/common");
    engine::BundleWriter shared("shared");
    shared.Add(kConfig, engine::AssetType::Text, std::string_view("{\"a\":1}"));
    shared.Write(folder + "/shared");
    engine::BundleWriter manifestWriter("assetmanifest");
    manifestWriter.Add("AssetManifest.txt", engine::AssetType::Text, lines);
    manifestWriter.Write(folder + "/assetmanifest");
    // The platform manifest is built from the packer's bundles and the two new ones together;
    // leaving the old ones out would make the script bundles unknown to the client.
    auto manifest = engine::BundleManifest::Build(bundles, {});
    engine::BundleWriter platformWriter("Android");
    platformWriter.Add(engine::BundleManifest::kAssetName, engine::AssetType::BundleManifest, manifest->ToJson());
    platformWriter.Write(folder + "/Android");
}

class AssetManagerLuaTest : public ::testing::Test {
protected:
    // The order matters: the art bundles must be on disk and listed before the client boots and
    // Initialize reads the manifests, or their paths would not be found.
    void SetUp() override {
        AddArtBundles(mClient);
        ASSERT_TRUE(mClient.Boot());
        ASSERT_EQ(mClient.Eval("UAsset.AssetManager.Initialize()"), "true");
    }
    // Runs a chunk in the client's own Lua state and gives its result as text. A raised error
    // comes back as a string starting with "error: ", which the tests on bad arguments compare.
    std::string Run(const std::string& chunk) {
        return testing_support::RunToString(Vaskor::Main::Instance()->State()->L(), chunk);
    }
    // The script has an empty Main, so the requests counted below are the ones that the tests
    // make.
    PackedClient mClient{{"Main.lua", "function Main() end"}};
};

TEST_F(AssetManagerLuaTest, ScriptsLoadReadAndReleaseAssetsByPath) {
    EXPECT_EQ(Run(std::string("local r = UAsset.AssetManager.LoadAsset('") + kPanel +
                  "', TextAsset)\n"
                  "return r.asset.text .. '|' .. r.refCount .. '|' .. tostring(r.isDone) .. '|' .. r.assetPath"),
              std::string("panel text|1|true|") + kPanel);
    // The type may be given as a type table or by name. Both calls reach the same request, so the
    // count goes from 1 to 2 and two unloads are needed.
    EXPECT_EQ(Run(std::string("return UAsset.AssetManager.LoadAsset('") + kPanel + "', 'TextAsset').refCount"), "2");
    Run(std::string("UAsset.AssetManager.UnloadAsset('") + kPanel + "')");
    Run(std::string("UAsset.AssetManager.UnloadAsset('") + kPanel + "')");
    // One frame is enough for the manager's sweep to dispose the released request.
    mClient.Step(1);
    EXPECT_EQ(UAsset::AssetManager::GetRequest(kPanel), nullptr);
    // Works from the manifests, without a live request. Each item is a dependency and the number
    // of its own dependencies: shared has none, so "shared=0".
    EXPECT_EQ(Run(std::string("return table.concat(UAsset.AssetManager.GetAllDependencies('") + kPanel + "'), ',')"),
              "shared=0");
}

TEST_F(AssetManagerLuaTest, TypeTablesStandForAssetTypes) {
    // GameObject asks for a template; an asset of another kind gives a request without asset.
    EXPECT_EQ(Run(std::string("local r = UAsset.AssetManager.LoadAsset('") + kConfig +
                  "', GameObject)\n"
                  "return tostring(r.asset)"),
              "nil");
    // The script type GameObject is stored as ObjectTemplate, and the request stays registered
    // although its asset is nil.
    EXPECT_EQ(UAsset::AssetManager::GetRequest(kConfig)->assetType, "ObjectTemplate");
    for (const char* type : {"Sprite", "Texture2D", "Material", "AudioClip", "Font", "TextAsset", "Object"})
        EXPECT_EQ(Run(std::string("return type(") + type + ")"), "table") << type;
    // A plain table or an unknown type name matches no overload, so the call raises an argument
    // error instead of looking for the path 'x'.
    EXPECT_EQ(Run("return UAsset.AssetManager.LoadAsset('x', {})"),
              "error: invalid arguments to method: UAsset.AssetManager.LoadAsset");
    EXPECT_EQ(Run("return UAsset.AssetManager.LoadAsset('x', 'NotAType')"),
              "error: invalid arguments to method: UAsset.AssetManager.LoadAsset");
}

TEST_F(AssetManagerLuaTest, AsyncRequestsAreWaitedOnByPolling) {
    // `req` is a global on purpose: a local would be gone when this chunk ends, and the later
    // chunks read it.
    Run(std::string("req = UAsset.AssetManager.LoadAssetAsync('") + kConfig + "', TextAsset)");
    // The bundle opens on a worker thread: wait in wall time, not in frames, which a loaded machine
    // can step through before the worker has run.
    ASSERT_TRUE(testing_support::WaitUntil([&] {
        mClient.Step(1);
        return Run("return req.isDone") == "true";
    }));
    EXPECT_EQ(Run("return req.asset.text"), "{\"a\":1}");
    // MoveNext returns true while there is still something to wait for, so false means finished.
    EXPECT_EQ(Run("return req:MoveNext()"), "false");
}

// The second GetAsset returns the request that the helper already holds, so the count stays at 1,
// and CheckRequire is true because the object is recorded as its holder.
TEST_F(AssetManagerLuaTest, AssetHelperHoldsOneReferenceForItsObject) {
    EXPECT_EQ(Run(std::string("go = GameObject.New('holder')\n"
                              "local h = UAsset.AssetHelper.Get(go)\n"
                              "local a = h:GetAsset('") +
                  kPanel + "', TextAsset)\nlocal b = h:GetAsset('" + kPanel +
                  "', TextAsset)\nreturn tostring(a == b) .. a.refCount .. tostring(a.CheckRequire)"),
              "true1true");
    Run("Object.Destroy(go)");
    // Two frames: the object is destroyed at the end of the first, and the sweep of the second
    // notices that the holder is gone.
    mClient.Step(2);
    EXPECT_EQ(UAsset::AssetManager::GetRequest(kPanel), nullptr);
}

TEST_F(AssetManagerLuaTest, RequestsMadeByScriptsCountTheirOwnWay) {
    // Counting from 0: two loads give 2, the unload 1, and Require(go) 2. The Dequire changes
    // nothing, because that object never required the request.
    EXPECT_EQ(Run("local r = UAsset.AssetRequest.New('p', TextAsset)\n"
                  "r:Load() r:Load() r:Unload()\n"
                  "local go = GameObject.New('x')\n"
                  "r:Require(go) r:Dequire(GameObject.New('y'))\n"
                  "return r.refCount .. tostring(r.CheckRequire) .. tostring(r.Current)"),
              "2truenil");
    // An asynchronous request made by hand has no bundle to wait for, so it reports done at once.
    EXPECT_EQ(Run("return UAsset.AsyncAssetBundleAssetRequest.New('p', Sprite).isDone"), "true");
    EXPECT_EQ(Run("return UAsset.AssetBundleAssetRequest.New(1)"),
              "error: invalid arguments to ctor method: UAsset.AssetBundleAssetRequest.New");
}

TEST_F(AssetManagerLuaTest, UtilReadFromFileReadsTextAssetsByTheirShortPath) {
    // The short path is completed with "Assets/Vaskor/Art/", which makes it the same asset as
    // kConfig.
    EXPECT_EQ(Run("return Vaskor.Util.ReadFromFile('Demo/config.json')"), "{\"a\":1}");
    EXPECT_EQ(UAsset::AssetManager::GetRequest(kConfig)->refCount, 1); // the read keeps its reference
    // A missing file and an empty path both give nil and raise nothing.
    EXPECT_EQ(Run("return tostring(Vaskor.Util.ReadFromFile('Demo/none.json'))"), "nil");
    EXPECT_EQ(Run("return tostring(Vaskor.Util.ReadFromFile(''))"), "nil");
}

TEST_F(AssetManagerLuaTest, BundleRequestsAndScenesFromScripts) {
    EXPECT_EQ(Run("local b = UAsset.AssetManager.LoadAssetBundle('shared')\n"
                  "return b.assetBundleName .. b.refCount .. tostring(b.isDone)"),
              "shared1true");
    // Gives back the one reference taken above, so the bundle request does not stay counted.
    Run("UAsset.AssetManager.UnloadAssetBundle('shared')");
    // The scene's bundle opens with the request; the scene itself is built over the next frames.
    EXPECT_EQ(Run("local s = UAsset.AssetManager.LoadScene('Assets/Empty.unity', true, true)\n"
                  "return s.sceneName .. ' ' .. s.progress .. ' ' .. tostring(s.isDone)"),
              "Empty.unity 0 false");
    // An error in one of these calls would come back as its message in place of 'ok'.
    EXPECT_EQ(Run("UAsset.AssetManager.RefreshRequest() UAsset.AssetManager.UnloadUnusedAssets()\n"
                  "UAsset.AssetManager.ClearAssetRequest() return 'ok'"),
              "ok");
}

} // namespace

namespace {

// An image gives a texture entry and, after it, a sprite entry of the same asset path: an asynchronous
// load asking for the sprite gets the sprite, one asking for the texture the texture.
TEST(AssetManagerAsyncTypes, AnAsynchronousTypedLoadReachesTheEntryOfThatType) {
    PackedClient client{{"Main.lua", "function Main() end"}};
    engine::Texture2D image(4, 2);
    std::vector<uint8_t> png = image.EncodeToPNG();
    const std::string bytes(png.begin(), png.end());
    // The pattern in bundles.json is relative to the art folder, so both images are packed into
    // ui/icons.
    client.AddSources({{"bundles.json", R"({"bundles": {"ui/icons": ["Icons/*.png"]}})"},
                       {"art/Icons/a.png", bytes},
                       {"art/Icons/b.png", bytes}});
    ASSERT_TRUE(client.Boot());
    ASSERT_EQ(client.Eval("UAsset.AssetManager.Initialize()"), "true");
    auto run = [](const std::string& chunk) {
        return testing_support::RunToString(Vaskor::Main::Instance()->State()->L(), chunk);
    };
    // Two files are used because a path has one request: a second load of a.png would return the
    // sprite request whatever type it asked for.
    run("sprite = UAsset.AssetManager.LoadAssetAsync('Assets/Vaskor/Art/Icons/a.png', Sprite)\n"
        "texture = UAsset.AssetManager.LoadAssetAsync('Assets/Vaskor/Art/Icons/b.png', Texture2D)");
    // The bundle opens on a worker thread; frames poll it.
    ASSERT_TRUE(testing_support::WaitUntil([&] {
        client.Step(1);
        return run("return tostring(sprite.isDone and texture.isDone)") == "true";
    }));
    // The text form shows the name and the type of each asset, which tells the two kinds of entry
    // apart; the width of 4 comes from the 4 by 2 image above.
    EXPECT_EQ(run("return tostring(sprite.asset) .. ' | ' .. tostring(texture.asset) .. ' ' .. texture.asset.width"),
              "a (Sprite) | b (Texture2D) 4");
}

} // namespace
