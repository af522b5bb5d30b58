/*
 * Checks how script assets are found and served from asset bundles. The first tests compare naming
 * rules against tables; the rest write bundle files into a temporary directory, point the
 * platform's paths at it and call AssetInterface's static functions. A script path becomes a
 * bundle name, the name becomes a file in the override or the packaged folder, and the opened
 * bundle is kept in tAssetBundle under that file's path. These statics outlive a test, so the
 * fixture calls Shutdown around each one. Several tests depend on what is remembered between
 * calls, so their order of writing, loading and clearing matters.
 */
#include "assets/AssetInterface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "engine/bundle/BundleWriter.h"
#include "engine/core/Log.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {
using engine::AssetType;
using engine::BundleWriter;
using engine::LogCapture;
using engine::Platform;
using engine::RuntimePlatform;
using testing_support::TempDir;
namespace fs = std::filesystem;

// Gives each test its own directory tree and a platform set to Android. The platform settings and
// AssetInterface are global, so whatever a test changes there has to be undone in TearDown.
class AssetInterfaceTest : public ::testing::Test {
public: // the case tables below prepare files through the fixture
    void SetUp() override {
        // The copy must be taken before the assignments below, since Current() hands out the one
        // shared object that they change.
        mSaved = Platform::Current();
        Platform::Current().platform = RuntimePlatform::Android;
        Platform::Current().persistentDataPath = (mDir / "persistent").string();
        Platform::Current().streamingAssetsPath = (mDir / "streaming").string();
        // Bundles left open by earlier code would upset the tests that count entries in
        // tAssetBundle, so the start state is cleared here as well as in TearDown.
        AssetInterface::Shutdown();
    }
    void TearDown() override {
        AssetInterface::Shutdown();
        Platform::Current() = mSaved;
    }

    // The packaged location has a folder per platform, and "Android" is fixed here: "lua/lua"
    // gives streaming/AssetBundles/Android/lua/lua under mDir. A test that switches platform can't
    // use this helper for the new platform's path.
    std::string Packaged(const std::string& bundle) const {
        return (mDir / "streaming/AssetBundles/Android" / bundle).string();
    }
    // Unlike the packaged location, the override location has no platform folder: "lua/lua" gives
    // persistent/UpdateData/Resources/lua/lua under mDir.
    std::string Override(const std::string& bundle) const {
        return (mDir / "persistent/UpdateData/Resources" / bundle).string();
    }

    // Adds each map entry as a text asset, keyed by its asset path. An empty map gives a bundle
    // without assets, which is enough where a test needs just the file to exist. Tests that need
    // other asset types use BundleWriter directly.
    static void WriteBundle(const std::string& path, const std::string& name,
                            const std::map<std::string, std::string>& texts) {
        BundleWriter writer(name);
        for (const auto& [asset, text] : texts) writer.Add(asset, AssetType::Text, text);
        writer.Write(path);
    }

    // Writes the bundle that carries the manifest, named after the platform and placed in the
    // platform's own folder. Its dependencies form a chain, ui/main to ui/common to shared, so
    // that a query on ui/main has to follow two steps.
    void WritePlatformBundle() {
        auto manifest = engine::BundleManifest::Build(
            {{"ui/main", {"ui/common"}}, {"ui/common", {"shared"}}, {"shared", {}}, {"lua/lua", {}}}, {});
        BundleWriter writer("Android");
        writer.Add(engine::BundleManifest::kAssetName, AssetType::BundleManifest, manifest->ToJson());
        writer.Write(Packaged("Android"));
    }

    // The test framework builds a new fixture object for each test, so files written by one test
    // are not seen by the next.
    TempDir mDir;
    Platform mSaved;
};

// The folder below Assets/Lua is lower-cased and joined with underscores behind "lua/lua". A
// folder containing "Config" also gets the file's lower-cased initial, which splits the configs
// over several bundles: Config/Hero/HeroCfg.lua.bytes gives lua_config_hero and then _h.
// ConstantCfg is the exception and has a bundle to itself.
TEST(AssetInterfaceNamingTest, LuaBundleNameFollowsTheFolderAndConfigRules) {
    struct Case {
        const char* path;
        const char* bundle;
    };
    // One extension is taken off before the file name is compared with the special one.
    // ConstantCfg.lua.txt and ConstantCfg.lua.bytes both leave "ConstantCfg.lua", which matches;
    // ConstantCfg.lua leaves "ConstantCfg", which doesn't and falls back to the initial c. A path
    // without a folder, such as Main.lua.bytes, gives just "lua/".
    const Case cases[] = {
        {"Assets/Lua/Main.lua.bytes", "lua/lua"},
        {"Assets/Lua/a/b.lua.bytes", "lua/lua_a"},
        {"Assets/Lua/UI/Login/LoginView.lua.bytes", "lua/lua_ui_login"},
        {"Assets\\Lua\\UI\\Login.lua.bytes", "lua/lua_ui"},
        {"Assets/Lua/Config/ConstantCfg.lua.bytes", "lua/lua_config_constantcfg"},
        {"Assets/Lua/Config/ItemCfg.lua.bytes", "lua/lua_config_i"},
        {"Assets/Lua/Config/itemCfg.lua.bytes", "lua/lua_config_i"},
        {"Assets/Lua/Config/BuffCfg.lua.bytes", "lua/lua_config_b"},
        {"Assets/Lua/Config/Hero/HeroCfg.lua.bytes", "lua/lua_config_hero_h"},
        {"Assets/Lua/MyConfigs/X.lua.bytes", "lua/lua_myconfigs_x"},    // "Config" anywhere in the folder
        {"Assets/Lua/config/X.lua.bytes", "lua/lua_config"},            // the check is case-sensitive
        {"Assets/Lua/Common/ConfigReader.lua.bytes", "lua/lua_common"}, // the file name does not count
        {"Assets/Lua/Config/ConstantCfg.lua", "lua/lua_config_c"},      // without ".bytes" the stem is "ConstantCfg"
        {"Assets/Lua/Config/ConstantCfg.lua.txt", "lua/lua_config_constantcfg"},
        {"Assets/Lua/Config/constantcfg.lua.bytes", "lua/lua_config_c"}, // exact spelling only
        {"Assets/Lua/Config/ConstantCfgEx.lua.bytes", "lua/lua_config_c"},
        {"Main.lua.bytes", "lua/"},
        {"Assets/Lua/Config/", "lua/lua_config"}, // no file name: no initial to add
    };
    for (const auto& c : cases) EXPECT_EQ(AssetInterface::LuaBundleName(c.path), c.bundle) << c.path;
}

// Both Windows values share one bundle folder, while the OSX editor has no name although the OSX
// player has one. The rows with nullopt are the platforms for which no manifest can be loaded.
TEST(AssetInterfaceNamingTest, PlatformNames) {
    struct Case {
        RuntimePlatform platform;
        // An empty optional means that the platform has no bundles, which keeps that case apart
        // from a name that is an empty string.
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {RuntimePlatform::Android, "Android"},        {RuntimePlatform::IPhonePlayer, "iOS"},
        {RuntimePlatform::WindowsPlayer, "Windows"},  {RuntimePlatform::WindowsEditor, "Windows"},
        {RuntimePlatform::OSXPlayer, "OSX"},          {RuntimePlatform::OSXEditor, std::nullopt},
        {RuntimePlatform::LinuxPlayer, std::nullopt}, {RuntimePlatform::LinuxEditor, std::nullopt},
        {RuntimePlatform::WebGL, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AssetInterface::GetPlatformName(c.platform), c.name) << engine::RuntimePlatformName(c.platform);
}

// The editor route gives null even for a well-formed script path, so callers have to go through
// the bundles.
TEST(AssetInterfaceNamingTest, BundleModeOnly) {
    EXPECT_TRUE(AssetInterface::IsAssetBundleMode());
    EXPECT_EQ(AssetInterface::EditorLoadAsset("Assets/Lua/Main.lua.bytes"), nullptr);
}

// The lookup falls back to the packaged path without checking that a file is there: "lua/other" is
// written nowhere and still gets a path. Opening the file is where a missing bundle shows up.
TEST_F(AssetInterfaceTest, GetRealNameABPrefersTheOverrideFolderOnlyWhenTheFileExists) {
    EXPECT_EQ(AssetInterface::GetRealNameAB("lua/lua"), Packaged("lua/lua"));
    WriteBundle(Override("lua/lua"), "lua/lua", {});
    EXPECT_EQ(AssetInterface::GetRealNameAB("lua/lua"), Override("lua/lua"));
    EXPECT_EQ(AssetInterface::GetRealNameAB("lua/other"), Packaged("lua/other"));
    // The folder sits exactly where an override file would, so a check for mere existence would
    // wrongly choose it.
    fs::create_directories(Override("afolder"));
    EXPECT_EQ(AssetInterface::GetRealNameAB("afolder"), Packaged("afolder")) << "a folder is not a bundle file";

    // Packaged() builds its path from mDir without the trailing slash, so equality here shows that
    // the join doesn't add a second one.
    Platform::Current().streamingAssetsPath = (mDir / "streaming").string() + "/";
    EXPECT_EQ(AssetInterface::GetRealNameAB("x"), Packaged("x")) << "no doubled separator";
    // Backslashes in the configured path come back as forward slashes. This matters because the
    // resolved path is also the key in tAssetBundle.
    Platform::Current().streamingAssetsPath = "C:\\game\\StreamingAssets";
    EXPECT_EQ(AssetInterface::GetRealNameAB("x"), "C:/game/StreamingAssets/AssetBundles/Android/x");
    // The platform is read at the time of the call, so the folder changes from Android to iOS
    // without a Shutdown in between.
    Platform::Current().platform = RuntimePlatform::IPhonePlayer;
    EXPECT_EQ(AssetInterface::GetRealNameAB("x"), "C:/game/StreamingAssets/AssetBundles/iOS/x");
}

// Dependencies are followed through the chain, with the direct one first: ui/main gives ui/common
// and then shared. An unknown name gives the same empty list as a bundle without dependencies, so
// the result can't tell a caller which of the two it was.
TEST_F(AssetInterfaceTest, LoadAssetBundleManifestTakesTheManifestOfThePlatformBundle) {
    WritePlatformBundle();
    AssetInterface::LoadAssetBundleManifest();
    ASSERT_TRUE(AssetInterface::mManifestAB);
    ASSERT_TRUE(AssetInterface::mABManifest);
    EXPECT_EQ(AssetInterface::mManifestAB->Path(), Packaged("Android"));
    EXPECT_EQ(AssetInterface::GetAllDependencies("ui/main"), (std::vector<std::string>{"ui/common", "shared"}));
    EXPECT_EQ(AssetInterface::GetAllDependencies("shared"), std::vector<std::string>{});
    EXPECT_EQ(AssetInterface::GetAllDependencies("nosuch"), std::vector<std::string>{});
}

// The manifest object belongs to its bundle and is held here by pointer: unloading every unused asset
// must keep it, while the scripts' text assets nobody holds go.
TEST_F(AssetInterfaceTest, UnloadingUnusedAssetsKeepsTheManifest) {
    WritePlatformBundle();
    WriteBundle(Packaged("lua/lua"), "lua/lua", {{"Assets/Lua/Main.lua.bytes", "return 1"}});
    AssetInterface::LoadAssetBundleManifest();
    ASSERT_TRUE(AssetInterface::mABManifest);
    // The returned pointer is tested and dropped, so nothing holds this text asset when the unload
    // below runs.
    ASSERT_TRUE(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Main.lua.bytes"));
    // A handle turns false once its object is destroyed, so it can be tested after the unload,
    // when a raw pointer might dangle.
    engine::Handle<engine::Object> manifest(AssetInterface::mABManifest);
    // The count of 1 covers the script's text asset; a count of 2 would mean that the manifest had
    // gone too.
    EXPECT_EQ(engine::AssetBundle::UnloadUnusedAssets(), 1u) << "the script's text asset";
    ASSERT_TRUE(manifest);
    EXPECT_EQ(AssetInterface::GetAllDependencies("ui/main"), (std::vector<std::string>{"ui/common", "shared"}));
    ASSERT_TRUE(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Main.lua.bytes")) << "loads again on demand";
}

// A second load starts afresh: the old manifest bundle and the open script bundles go together
// with their objects. Pointers to the manifest or to a script asset must therefore not be kept
// across LoadAssetBundleManifest.
TEST_F(AssetInterfaceTest, ReloadingTheManifestUnloadsThePreviousOneAndTheScriptBundles) {
    WritePlatformBundle();
    WriteBundle(Packaged("lua/lua"), "lua/lua", {{"Assets/Lua/Main.lua.bytes", "main"}});
    AssetInterface::LoadAssetBundleManifest();
    // Both handles are taken before the reload, because afterwards they are the means of asking
    // whether the old objects are gone.
    engine::Handle<engine::Object> oldManifest(AssetInterface::mABManifest);
    engine::Handle<engine::Object> script(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Main.lua.bytes"));
    ASSERT_TRUE(oldManifest);
    ASSERT_TRUE(script);
    EXPECT_EQ(AssetInterface::tAssetBundle.size(), 1u);

    AssetInterface::LoadAssetBundleManifest();
    EXPECT_FALSE(oldManifest) << "unloaded with its objects";
    EXPECT_FALSE(script) << "script bundles were cleared with their objects";
    EXPECT_TRUE(AssetInterface::tAssetBundle.empty());
    // The files haven't changed, so the new manifest has the same content as the old one but is a
    // different object.
    ASSERT_TRUE(AssetInterface::mABManifest);
    EXPECT_EQ(AssetInterface::GetAllDependencies("ui/common"), std::vector<std::string>{"shared"});
}

// The override manifest replaces the packaged one and is not merged with it: of the packaged
// names, such as ui/main, none is left in the list.
TEST_F(AssetInterfaceTest, OverrideFolderPlatformBundleWins) {
    WritePlatformBundle();
    auto manifest = engine::BundleManifest::Build({{"only/override", {}}}, {});
    BundleWriter writer("Android");
    writer.Add(engine::BundleManifest::kAssetName, AssetType::BundleManifest, manifest->ToJson());
    writer.Write(Override("Android"));
    AssetInterface::LoadAssetBundleManifest();
    ASSERT_TRUE(AssetInterface::mABManifest);
    EXPECT_EQ(AssetInterface::mABManifest->GetAllAssetBundles(), std::vector<std::string>{"only/override"});
}

// Three failures at three stages: no file to open, a file that isn't a bundle, and a readable
// bundle without the manifest asset. In each case the manifest stays null, dependency queries give
// an empty list, and the log names the file.
TEST_F(AssetInterfaceTest, MissingOrBrokenPlatformBundleLeavesNoManifest) {
    struct Case {
        const char* what;
        // The fixture is passed as an argument so that a row can write its own files, which is why
        // the helpers above are public.
        std::function<void(AssetInterfaceTest&)> prepare;
        const char* logged;
    };
    const Case cases[] = {
        {"missing", [](AssetInterfaceTest&) {}, "No such file"},
        {"not a bundle",
         [](AssetInterfaceTest& t) { t.mDir.Write("streaming/AssetBundles/Android/Android", "garbage, not a bundle"); },
         "not a bundle file"},
        {"no manifest asset",
         [](AssetInterfaceTest& t) {
             // The bundle itself is well formed, so it opens and the failure comes from looking up
             // the manifest in it.
             WriteBundle(t.Packaged("Android"), "Android", {{"other", "x"}});
         },
         "holds no AssetBundleManifest"},
    };
    for (const auto& c : cases) {
        // Removes what the previous row wrote; otherwise a row could be judged on an older file.
        fs::remove_all(mDir / "streaming");
        c.prepare(*this);
        // A new capture for each row keeps a message logged by an earlier one from satisfying the
        // checks below.
        LogCapture log;
        AssetInterface::LoadAssetBundleManifest();
        EXPECT_FALSE(AssetInterface::mABManifest) << c.what;
        EXPECT_TRUE(AssetInterface::GetAllDependencies("ui/main").empty()) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        EXPECT_TRUE(log.Contains(Packaged("Android"))) << c.what;
    }
}

// The Android files are on disk, so the failure comes from the platform having no bundle name. It
// happens before a bundle is opened: mManifestAB is null as well, and the log names the platform.
TEST_F(AssetInterfaceTest, PlatformWithoutABundleNameLoadsNoManifest) {
    WritePlatformBundle();
    Platform::Current().platform = RuntimePlatform::LinuxPlayer;
    LogCapture log;
    AssetInterface::LoadAssetBundleManifest();
    EXPECT_FALSE(AssetInterface::mManifestAB);
    EXPECT_FALSE(AssetInterface::mABManifest);
    EXPECT_TRUE(log.Contains("LinuxPlayer"));
}

TEST_F(AssetInterfaceTest, ScriptsComeFromTheirBundlesIncludingTheConfigSplit) {
    WriteBundle(Packaged("lua/lua"), "lua/lua", {{"Assets/Lua/Main.lua.bytes", "main script"}});
    // ItemCfg and IconCfg share the initial i and therefore one bundle.
    WriteBundle(Packaged("lua/lua_config_i"), "lua/lua_config_i",
                {{"Assets/Lua/Config/ItemCfg.lua.bytes", "items"}, {"Assets/Lua/Config/IconCfg.lua.bytes", "icons"}});
    WriteBundle(Packaged("lua/lua_config_constantcfg"), "lua/lua_config_constantcfg",
                {{"Assets/Lua/Config/ConstantCfg.lua.bytes", "constants"}});
    // CityCfg shares its initial with ConstantCfg but not its bundle, so a wrong choice between
    // the two would find no asset.
    WriteBundle(Packaged("lua/lua_config_c"), "lua/lua_config_c", {{"Assets/Lua/Config/CityCfg.lua.bytes", "cities"}});

    struct Case {
        const char* path;
        const char* text;
    };
    const Case cases[] = {
        {"Assets/Lua/Main.lua.bytes", "main script"},      {"Assets/Lua/Config/ItemCfg.lua.bytes", "items"},
        {"Assets/Lua/Config/IconCfg.lua.bytes", "icons"},  {"Assets/Lua/Config/ConstantCfg.lua.bytes", "constants"},
        {"Assets/Lua/Config/CityCfg.lua.bytes", "cities"},
    };
    for (const auto& c : cases) {
        engine::TextAsset* asset = AssetInterface::LoadLuaAssetFromBundle(c.path);
        ASSERT_TRUE(asset) << c.path;
        EXPECT_EQ(asset->text(), c.text);
    }
    // Five scripts open four bundles: lua, config_i, config_constantcfg and config_c.
    EXPECT_EQ(AssetInterface::tAssetBundle.size(), 4u);
    // The key is the resolved file path and not the short bundle name, so a packaged and an
    // override copy of one bundle can both be present.
    EXPECT_TRUE(AssetInterface::tAssetBundle.count(Packaged("lua/lua_config_constantcfg")));
}

TEST_F(AssetInterfaceTest, ASecondScriptOfAnOpenBundleDoesNotReopenTheFile) {
    WriteBundle(Packaged("lua/lua_ui"), "lua/lua_ui",
                {{"Assets/Lua/UI/A.lua.bytes", "a"}, {"Assets/Lua/UI/B.lua.bytes", "b"}});
    ASSERT_TRUE(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/UI/A.lua.bytes"));
    // Were the bundle opened again, these requests would find no file.
    fs::remove(Packaged("lua/lua_ui"));
    engine::TextAsset* b = AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/UI/B.lua.bytes");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text(), "b");
    EXPECT_EQ(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/UI/A.lua.bytes")->text(), "a");
    EXPECT_EQ(AssetInterface::tAssetBundle.size(), 1u);

    // Closing the bundles makes the next load go back to the file, which was removed above, so
    // that load gives null.
    AssetInterface::ClearLuaBundle();
    EXPECT_TRUE(AssetInterface::tAssetBundle.empty());
    EXPECT_FALSE(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/UI/B.lua.bytes")) << "reopened: the file is gone";
}

// The override file is written while the packaged bundle is open. ClearLuaBundle closes that
// bundle, and the next load resolves the location again and finds the newer file.
TEST_F(AssetInterfaceTest, AfterClearLuaBundleTheOverrideFolderWins) {
    WriteBundle(Packaged("lua/lua"), "lua/lua", {{"Assets/Lua/Main.lua.bytes", "packaged"}});
    EXPECT_EQ(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Main.lua.bytes")->text(), "packaged");
    WriteBundle(Override("lua/lua"), "lua/lua", {{"Assets/Lua/Main.lua.bytes", "from the update"}});
    AssetInterface::ClearLuaBundle();
    EXPECT_EQ(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Main.lua.bytes")->text(), "from the update");
    EXPECT_TRUE(AssetInterface::tAssetBundle.count(Override("lua/lua")));
}

TEST_F(AssetInterfaceTest, MissesGiveNullAndOnlyBrokenBundlesAreLogged) {
    {
        // WriteBundle adds text entries alone, so the binary entry needs a writer of its own.
        BundleWriter writer("lua/lua");
        writer.Add("Assets/Lua/Main.lua.bytes", AssetType::Text, std::string("x"));
        writer.Add("Assets/Lua/Data.lua.bytes", AssetType::Binary, std::string("not text"));
        writer.Write(Packaged("lua/lua"));
    }
    // This raw file stands where the script path Assets/Lua/Broken/X.lua.bytes leads: folder
    // Broken gives lua/lua_broken.
    mDir.Write("streaming/AssetBundles/Android/lua/lua_broken", "not a bundle file at all");
    LogCapture log;
    EXPECT_FALSE(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Nope.lua.bytes")) << "no such asset";
    EXPECT_FALSE(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Data.lua.bytes")) << "not a text asset";
    EXPECT_FALSE(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Missing/X.lua.bytes")) << "no such bundle";
    // The message reads the first line, which is fine because the test macro evaluates it just
    // when the check fails, that is, when a line exists.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0].text;
    EXPECT_FALSE(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Broken/X.lua.bytes"));
    // Stops the test on a wrong count, since the next check indexes the first line.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].text.find(Packaged("lua/lua_broken")), std::string::npos) << log.Lines()[0].text;
    // The one entry is lua/lua, opened by the first two misses: a missing asset doesn't close the
    // bundle it was looked for in.
    EXPECT_EQ(AssetInterface::tAssetBundle.size(), 1u) << "a failed open is not cached";
}

TEST_F(AssetInterfaceTest, ABundleThatAppearsInTheOverrideFolderIsUsedOnceTheLocationsAreForgotten) {
    WriteBundle(Packaged("lua/lua"), "lua/lua", {{"Assets/Lua/Main.lua.bytes", "packaged"}});
    EXPECT_EQ(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Main.lua.bytes")->text(), "packaged");
    // This miss is remembered too, which is why the same request further down still gives null
    // after the file has been written.
    EXPECT_FALSE(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/New/A.lua.bytes")) << "in no folder yet";

    // What a hot update unpacks while the client runs.
    WriteBundle(Override("lua/lua"), "lua/lua", {{"Assets/Lua/Main.lua.bytes", "from the update"}});
    WriteBundle(Override("lua/lua_new"), "lua/lua_new", {{"Assets/Lua/New/A.lua.bytes", "new"}});
    EXPECT_EQ(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Main.lua.bytes")->text(), "packaged")
        << "locations are remembered until they are forgotten";
    EXPECT_FALSE(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/New/A.lua.bytes"));

    // Drops the remembered locations, hits and misses alike, but keeps open bundles open.
    // ClearLuaBundle differs in that it closes them, along with the assets loaded from them.
    AssetInterface::ForgetBundleLocations();
    EXPECT_EQ(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Main.lua.bytes")->text(), "from the update");
    engine::TextAsset* added = AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/New/A.lua.bytes");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->text(), "new");
    EXPECT_TRUE(AssetInterface::tAssetBundle.count(Override("lua/lua")));
    // Both copies of lua/lua are now open under different keys, and requests go to the override
    // one.
    EXPECT_TRUE(AssetInterface::tAssetBundle.count(Packaged("lua/lua"))) << "open bundles are not closed by it";

    // And the new locations are remembered in turn: the open override bundle keeps serving.
    fs::remove(Override("lua/lua"));
    EXPECT_EQ(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Main.lua.bytes")->text(), "from the update");
}

// An update may bring some script bundles and not others: each one comes from where its own file is.
TEST_F(AssetInterfaceTest, EachScriptBundleComesFromTheOverrideFolderOnlyWhenItsFileIsThere) {
    WriteBundle(Packaged("lua/lua"), "lua/lua", {{"Assets/Lua/Main.lua.bytes", "packaged main"}});
    WriteBundle(Packaged("lua/lua_ui"), "lua/lua_ui", {{"Assets/Lua/UI/A.lua.bytes", "packaged ui"}});
    // lua_ui exists in both folders and lua/lua in just one, so the two loads below must choose
    // differently.
    WriteBundle(Override("lua/lua_ui"), "lua/lua_ui", {{"Assets/Lua/UI/A.lua.bytes", "updated ui"}});
    // An unrelated entry in the override folder must not turn the lookup for lua/lua towards it.
    fs::create_directories(Override("other"));
    EXPECT_EQ(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Main.lua.bytes")->text(), "packaged main");
    EXPECT_EQ(AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/UI/A.lua.bytes")->text(), "updated ui");
    EXPECT_TRUE(AssetInterface::tAssetBundle.count(Packaged("lua/lua")));
    EXPECT_TRUE(AssetInterface::tAssetBundle.count(Override("lua/lua_ui")));
}

// Opening a fifo for reading normally blocks until something opens it for writing, so a loader
// that simply opened the path would hang here. The load is made through RunInChild, which hands
// its outcome back as a string.
TEST_F(AssetInterfaceTest, AFifoInPlaceOfAScriptBundleIsReportedNotWaitedOn) {
    const std::string fifo = Packaged("lua/lua_fifo");
    // mkfifo doesn't create missing folders, so the parent must exist first.
    fs::create_directories(fs::path(fifo).parent_path());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string result = testing_support::RunInChild([] {
        LogCapture log;
        engine::TextAsset* asset = AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/Fifo/X.lua.bytes");
        if (asset) return std::string("served");
        // On the expected path the single log line is the result. A different number of lines
        // comes back as, for example, "0 lines", which fails the checks below with a readable
        // message.
        return log.Lines().size() == 1 ? log.Lines()[0].text : std::to_string(log.Lines().size()) + " lines";
    });
    EXPECT_NE(result.find(fifo), std::string::npos) << result;
    EXPECT_NE(result.find("not a regular file"), std::string::npos) << result;
}

} // namespace
