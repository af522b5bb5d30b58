/*
 * Checks how manifest text becomes a lookup from asset path to bundle name, and how asset paths
 * and platform names are built. The manifest tests load literal text into a fresh AssetManifest,
 * then read it back through lookups, the ordered lists or the lines held by a LogCapture. The path
 * tests call static functions, and one of them flips the shared Utility::luaBundleMode, so it must
 * put the flag back for tests that run later in the same process.
 */
#include "assets/AssetManifest.h"

#include <gtest/gtest.h>

#include "assets/AssetPath.h"
#include "assets/Constants.h"
#include "assets/Utility.h"
#include "engine/core/Log.h"

namespace {
using UAsset::AssetManifest;

std::string BundleOf(const AssetManifest& manifest, const std::string& path) {
    return manifest.GetAssetBundleName(path, false).value_or("<none>");
}

TEST(AssetManifestTest, BundleLinesOwnTheTabIndentedPathsBelowThem) {
    AssetManifest manifest;
    // A bundle line owns the paths up to the next bundle line, and the text after ":" is not part
    // of its name: "a/b:xyz" gives "a/b".
    manifest.Load("a/b:xyz\n\tAssets/One.png\n\tAssets/Two.prefab\nc:1\n\tAssets/Three.mat\n");
    EXPECT_EQ(BundleOf(manifest, "Assets/One.png"), "a/b");
    EXPECT_EQ(BundleOf(manifest, "Assets/Two.prefab"), "a/b");
    EXPECT_EQ(BundleOf(manifest, "Assets/Three.mat"), "c");
    EXPECT_EQ(manifest._allBundles, (std::vector<std::string>{"a/b", "c"}));
}

TEST(AssetManifestTest, LineRulesTable) {
    struct Case {
        const char* text;
        const char* path;
        const char* bundle;
    };
    const Case cases[] = {
        {"b:1\n\t\t\tAssets/deep.png\n", "Assets/deep.png", "b"},            // every leading tab goes
        {"b:1\n  Assets/spaced.png\n", "  Assets/spaced.png", "b"},          // leading spaces stay
        {"b:1\n  Assets/spaced.png\n", "Assets/spaced.png", "<none>"},       // ... and so must be asked for
        {"b:1\nAssets/untabbed.png\n", "Assets/untabbed.png", "b"},          // a tab is not required
        {"\tAssets/early.png\nb:1\n", "Assets/early.png", "<none>"},         // before the first bundle line
        {"b:1\n\tAssets/x.png\nc:2\n\tAssets/x.png\n", "Assets/x.png", "c"}, // listed twice: the last wins
        {"b:1\r\n\tAssets/crlf.png\r\n", "Assets/crlf.png", "b"},            // Windows line ends
        {"b:1\r\tAssets/cr.png\r", "Assets/cr.png", "b"},                    // old Mac line ends
        {"\xEF\xBB\xBF"
         "b:1\n\tAssets/bom.png\n",
         "Assets/bom.png", "b"},                                        // a byte order mark is not a name
        {"b:1\n\n\n\tAssets/gap.png", "Assets/gap.png", "b"},           // empty lines, no final newline
        {"b:c:d\n\tAssets/colons.png\n", "Assets/colons.png", "b"},     // the name ends at the first ":"
        {"b:1\n\tAssets/Case.png\n", "Assets/case.png", "<none>"},      // matched case-sensitively
        {":1\n\tAssets/unnamed.png\n", "Assets/unnamed.png", "<none>"}, // a bundle line without a name
    };
    for (const Case& c : cases) {
        AssetManifest manifest;
        manifest.Load(c.text);
        // Printing the manifest text on failure shows which row broke.
        EXPECT_EQ(BundleOf(manifest, c.path), c.bundle) << c.text;
    }
}

TEST(AssetManifestTest, LuaBundlesAndAllAssetsKeepFileOrder) {
    AssetManifest manifest;
    // Assets/a.png is listed under both ui and lua/lua_game, to separate its place in the list
    // from the bundle that wins.
    manifest.Load("lua/lua:1\n\tAssets/Lua/Main.lua.bytes\nui:2\n\tAssets/a.png\nlua/lua_game:3\n\tAssets/Lua/game/"
                  "G.lua.bytes\n\tAssets/a.png\n");
    EXPECT_EQ(manifest.LuaBundles(), (std::vector<std::string>{"lua/lua", "lua/lua_game"}));
    // The repeated path appears once, at its first position, although the lookup below gives the
    // later bundle.
    EXPECT_EQ(manifest.AllAssets(),
              (std::vector<std::string>{"Assets/Lua/Main.lua.bytes", "Assets/a.png", "Assets/Lua/game/G.lua.bytes"}));
    EXPECT_EQ(BundleOf(manifest, "Assets/a.png"), "lua/lua_game");
}

TEST(AssetManifestTest, LoadingAgainReplacesEverything) {
    AssetManifest manifest;
    manifest.Load("lua/old:1\n\tAssets/old.png\n");
    manifest.Load("new:1\n\tAssets/new.png\n");
    EXPECT_EQ(BundleOf(manifest, "Assets/old.png"), "<none>");
    EXPECT_EQ(BundleOf(manifest, "Assets/new.png"), "new");
    // Replacing only the path lookup would leave "lua/old" behind in this list.
    EXPECT_TRUE(manifest.LuaBundles().empty());
    EXPECT_EQ(manifest._allBundles.size(), 1u);
}

TEST(AssetManifestTest, AMissingPathIsLoggedOnlyWhenAskedFor) {
    AssetManifest manifest;
    manifest.Load("b:1\n\tAssets/here.png\n");
    // Created after Load, so the counts below cover the lookups alone.
    engine::LogCapture log;
    EXPECT_FALSE(manifest.GetAssetBundleName("Assets/absent.png", false));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(manifest.GetAssetBundleName("Assets/absent.png", true));
    // ASSERT stops the test here, because indexing an empty list below would be undefined.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, engine::LogLevel::Error);
    EXPECT_EQ(log.Lines()[0].text, "Couldn't found AssetBundle for path:Assets/absent.png");
}

TEST(AssetManifestTest, LinesThatCanFindNoBundleAreOneClearError) {
    AssetManifest manifest;
    engine::LogCapture log;
    manifest.Load("\tAssets/a.png\n\tAssets/b.png\nb:1\n\tAssets/c.png\n:x\n\tAssets/d.png\n");
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].text,
              "AssetManifest.txt: 2 asset line(s) belong to no bundle (the first on line 1); they cannot be loaded");
    EXPECT_EQ(log.Lines()[1].text,
              "AssetManifest.txt: 1 bundle line(s) have no bundle name (the first on line 5); their assets cannot be "
              "loaded");
    EXPECT_EQ(BundleOf(manifest, "Assets/c.png"), "b");
    // The nameless line still ends b's section; if it were skipped, d.png would be found in "b".
    EXPECT_EQ(BundleOf(manifest, "Assets/d.png"), "<none>");
}

TEST(AssetPathTest, PrefabAndActualPaths) {
    // The underscore in the first argument becomes a folder separator: "ui_common" gives
    // "ui/common".
    EXPECT_EQ(UAsset::AssetPath::GetPrefabPath("ui_common", "Panel"),
              "Assets/Vaskor/Art/Prefab/ui/common/Panel.prefab");
    EXPECT_EQ(UAsset::AssetPath::GetPrefabPath("world", "Map"), "Assets/Vaskor/Art/Prefab/world/Map.prefab");
    EXPECT_FALSE(UAsset::AssetPath::ActualPath(""));
    EXPECT_EQ(UAsset::AssetPath::ActualPath("Image/a.png").value_or(""), "Assets/Vaskor/Art/Image/a.png");
    // Expects luaBundleMode to be true on entry, since the test does not set it first.
    EXPECT_EQ(UAsset::Constants::LuaPath(), "Assets/Lua/");
    UAsset::Utility::luaBundleMode = false;
    EXPECT_EQ(UAsset::Constants::LuaPath(), "Assets/StreamingAssets/Lua/");
    // Reached even when an EXPECT above fails; an ASSERT there could return early and leave the
    // flag false.
    UAsset::Utility::luaBundleMode = true;
}

TEST(AssetPathTest, PlatformNames) {
    using engine::RuntimePlatform;
    struct Case {
        RuntimePlatform platform;
        const char* name;
    };
    const Case cases[] = {{RuntimePlatform::Android, "Android"},       {RuntimePlatform::IPhonePlayer, "iOS"},
                          {RuntimePlatform::WindowsPlayer, "Windows"}, {RuntimePlatform::OSXPlayer, "OSX"},
                          {RuntimePlatform::WebGL, "WebGL"},           {RuntimePlatform::WindowsEditor, "<none>"},
                          {RuntimePlatform::LinuxPlayer, "<none>"}};
    for (const Case& c : cases)
        EXPECT_EQ(UAsset::Utility::GetPlatformName(c.platform).value_or("<none>"), c.name)
            << engine::RuntimePlatformName(c.platform);
}

} // namespace
