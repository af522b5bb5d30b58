/*
 * Exercises BundleSet in two stages: assets, references, dependencies and variants are collected
 * in memory, then Write turns the plan into files in a temporary folder. Refusal tests look for
 * fragments of the exception text, because a pack error has to name the origin file or path at
 * fault. Tests that write read the result back through AssetBundle and BundleManifest, or search
 * the raw bytes of a bundle file. Each test builds its own sets, so an asset refused in one case
 * cannot disturb the next.
 */
#include "content/BundleSet.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/TextAsset.h"
#include "support/TempDir.h"

namespace {
using content::BundleSet;
using content::PackedAsset;
using testing_support::TempDir;

// The path given here is the asset's identity in the set, while origin serves to tell the reader
// of an error where the asset came from. Tests that need another type overwrite the type field
// afterwards.
PackedAsset Text(const std::string& name, const std::string& bytes, const std::string& origin = "test") {
    PackedAsset asset;
    asset.name = name;
    asset.type = engine::AssetType::Text;
    asset.bytes = bytes;
    asset.origin = origin;
    return asset;
}

// Returns the message so that a test can check several fragments of it. If nothing is thrown, it
// records a failure and returns an empty string, so the caller's searches fail too. An exception
// that is not a runtime_error passes through and fails the test.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no error";
    return {};
}

TEST(BundleSetTest, RefusesNamesThatCannotBeFilesOrManifestLines) {
    // Covers empty names, separators that the formats or file systems reserve, absolute paths,
    // empty segments, dot segments, a control character, and a byte that can never occur in UTF-8.
    const char* badBundles[] = {"", "a:b", "a\\b", "/abs", "a//b", "a/", "../up", "a/./b", "tab\there", "bad\xFF"};
    for (const char* name : badBundles) {
        // A fresh set per name makes sure the error comes from the name check and not from the
        // path Assets/x already being packed.
        BundleSet set;
        std::string error = ErrorOf([&] { set.AddAsset(name, Text("Assets/x", "x", "origin-file")); });
        EXPECT_NE(error.find("origin-file"), std::string::npos) << name << ": " << error;
        EXPECT_NE(error.find("bundle name"), std::string::npos) << name << ": " << error;
    }
    // The same rules apply to asset paths. Tabs, line breaks and colons matter because the asset
    // manifest is a text of lines that uses them as markers; the lone \xC3 starts a two-byte UTF-8
    // sequence that never ends.
    const char* badAssets[] = {"",        "Assets/a:b.lua.bytes", "\tAssets/x", "Assets/x\ny", "Assets/x\r",
                               "bad\xC3", "Assets/Lua/../../x",   "./Assets/x", "Assets/.."};
    for (const char* name : badAssets) {
        BundleSet set;
        std::string error = ErrorOf([&] { set.AddAsset("ok", Text(name, "x", "origin-file")); });
        EXPECT_NE(error.find("origin-file"), std::string::npos) << error;
        EXPECT_NE(error.find("asset path"), std::string::npos) << error;
    }
    BundleSet fine;
    fine.AddAsset("ui/common.hd", Text("Assets/Vaskor/Art/Prefab/Common/Panel.prefab", "{}"));
    fine.AddAsset("ui/common.hd", Text("Assets/Lua/..x/a..b.lua.bytes", "{}")) /* dots inside names are fine */;
    EXPECT_EQ(fine.AssetCount(), 2u);
}

TEST(BundleSetTest, AnAssetPathGoesIntoOneBundleOnly) {
    BundleSet set;
    set.AddAsset("a", Text("Assets/x", "1", "first/x.lua"));
    std::string error = ErrorOf([&] { set.AddAsset("b", Text("Assets/x", "2", "second/x.lua")); });
    EXPECT_NE(error.find("first/x.lua"), std::string::npos) << error;
    EXPECT_NE(error.find("second/x.lua"), std::string::npos) << error;
    // The refused add must leave the first entry in place and add nothing of its own.
    EXPECT_EQ(set.AssetCount(), 1u);
}

// An image's texture and sprite share its path; nothing else may.
TEST(BundleSetTest, OnePathMayHaveOneEntryPerTypeInOneBundleOnly) {
    auto typed = [](engine::AssetType type, const std::string& origin) {
        PackedAsset asset = Text("Assets/Vaskor/Art/a.png", "x", origin);
        asset.type = type;
        return asset;
    };
    BundleSet set;
    // The sprite goes in before the texture on purpose, so that the file order checked at the end
    // cannot come from insertion order.
    set.AddAsset("ui", typed(engine::AssetType::Sprite, "art/a.png"));
    set.AddAsset("ui", typed(engine::AssetType::Texture, "art/a.png"));
    // AssetCount counts paths, not entries: one path with two types gives 1 here, while the
    // bundle's asset container holds 2.
    EXPECT_EQ(set.AssetCount(), 1u);
    EXPECT_EQ(set.Bundles().at("ui").assets.size(), 2u);
    EXPECT_EQ(set.BundleOf("Assets/Vaskor/Art/a.png"), "ui");
    std::string sameType = ErrorOf([&] { set.AddAsset("ui", typed(engine::AssetType::Texture, "again")); });
    EXPECT_NE(sameType.find("already packed from art/a.png"), std::string::npos) << sameType;
    // Text is a type this path does not have yet, so the refusal can come from nothing but the
    // path already belonging to bundle ui.
    std::string otherBundle = ErrorOf([&] { set.AddAsset("other", typed(engine::AssetType::Text, "elsewhere")); });
    EXPECT_NE(otherBundle.find("already packed from art/a.png"), std::string::npos) << otherBundle;
    EXPECT_EQ(set.Bundles().at("ui").assets.size(), 2u);
    EXPECT_FALSE(set.Bundles().count("other")) << "a refused asset plans no bundle";

    // Written texture first whatever the order they were added in, and listed once in the asset manifest.
    TempDir out;
    set.Write(out.Str(), "Android", nullptr);
    auto manifest = engine::AssetBundle::LoadFromFile(out.Str() + "/assetmanifest");
    ASSERT_TRUE(manifest);
    // Skips the bundle line, whose checksum depends on the file's bytes: "ui" is 2 characters, the
    // colon 1, the hexadecimal checksum 8 and the line break 1, which makes 12.
    EXPECT_EQ(manifest->LoadAsset<engine::TextAsset>("AssetManifest.txt")->text().substr(12),
              "\tAssets/Vaskor/Art/a.png\n");
    std::string ui = testing_support::ReadFile(out.Path() / "ui");
    // In the bundle file the type byte directly follows the asset name, so name plus type finds
    // one particular entry and the two offsets show their order.
    EXPECT_LT(ui.find(std::string("Assets/Vaskor/Art/a.png") + char(engine::AssetType::Texture)),
              ui.find(std::string("Assets/Vaskor/Art/a.png") + char(engine::AssetType::Sprite)));
}

TEST(BundleSetTest, AReferenceNeedsBothEndsInTheSetAndCrossesBundlesAsADependency) {
    BundleSet set;
    set.AddAsset("ui/prefab", Text("Assets/p.prefab", "{}"));
    set.AddAsset("ui/common", Text("Assets/a.mat", "{}"));
    set.AddReference("Assets/p.prefab", "Assets/a.mat", "art/p.prefab");
    // A reference inside one bundle is recorded, giving two references in all, but must not make
    // the bundle depend on itself.
    set.AddReference("Assets/p.prefab", "Assets/p.prefab", "art/p.prefab");
    EXPECT_EQ(set.Bundles().at("ui/prefab").dependencies, std::set<std::string>{"ui/common"});
    EXPECT_TRUE(set.Bundles().at("ui/common").dependencies.empty());
    ASSERT_EQ(set.References().size(), 2u);
    EXPECT_EQ(set.References()[0].toBundle, "ui/common");
    // The message must name both the origin that holds the reference and the path that is absent
    // from the set.
    std::string error = ErrorOf([&] { set.AddReference("Assets/p.prefab", "Assets/gone.png", "art/p.prefab"); });
    EXPECT_NE(error.find("art/p.prefab"), std::string::npos) << error;
    EXPECT_NE(error.find("Assets/gone.png"), std::string::npos) << error;
}

TEST(BundleSetTest, DependenciesAndVariantsReachTheManifestAndTheBundleHeaders) {
    TempDir out;
    BundleSet set;
    set.AddAsset("ui/main", Text("Assets/main", "m"));
    set.AddAsset("ui/common", Text("Assets/common", "c"));
    set.AddAsset("shared", Text("Assets/shared", "s"));
    set.AddAsset("skin.hd", Text("Assets/skin-hd", "h"));
    set.AddAsset("skin.sd", Text("Assets/skin-sd", "l"));
    // Builds the chain ui/main to ui/common to shared, which lets the manifest checks tell direct
    // from transitive dependencies.
    set.AddDependency("ui/main", "ui/common");
    set.AddDependency("ui/common", "shared");
    // Marked in reverse alphabetical order; the manifest is expected to list the variants sorted,
    // skin.hd first.
    set.MarkVariant("skin.sd");
    set.MarkVariant("skin.hd");
    EXPECT_THROW(set.MarkVariant("novariant"), std::runtime_error);
    auto result = set.Write(out.Str(), "Android", nullptr);

    // The bundle holding the BundleManifest is named after the platform passed to Write.
    auto platform = engine::AssetBundle::LoadFromFile(out.Str() + "/Android");
    ASSERT_TRUE(platform);
    auto* manifest = platform->LoadAsset<engine::BundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    // The transitive query follows the chain to shared, while the direct one stops at ui/common.
    EXPECT_EQ(manifest->GetAllDependencies("ui/main"), (std::vector<std::string>{"ui/common", "shared"}));
    EXPECT_EQ(manifest->GetDirectDependencies("ui/main"), std::vector<std::string>{"ui/common"});
    EXPECT_EQ(manifest->GetAllAssetBundlesWithVariant(), (std::vector<std::string>{"skin.hd", "skin.sd"}));
    auto main = engine::AssetBundle::LoadFromFile(out.Str() + "/ui/main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->GetDirectDependencies(), std::vector<std::string>{"ui/common"});
    // Write also reports the two bundles it generates, Android and assetmanifest. The order is by
    // byte value, so the capital A sorts before the lower-case names.
    EXPECT_EQ(result.bundles, (std::vector<std::string>{"Android", "assetmanifest", "shared", "skin.hd", "skin.sd",
                                                        "ui/common", "ui/main"}));
}

TEST(BundleSetTest, WriteRefusesLayoutsThatCannotExistOnDisk) {
    TempDir out;
    {
        BundleSet set;
        // Bundle ui needs a file called ui, while ui/common needs a folder of that name, and one
        // path cannot be both.
        set.AddAsset("ui", Text("Assets/a", "a"));
        set.AddAsset("ui/common", Text("Assets/b", "b"));
        std::string error = ErrorOf([&] { set.Write(out.Str(), "Android", nullptr); });
        EXPECT_NE(error.find("ui/common"), std::string::npos) << error;
    }
    // Write generates bundles under both names. Android is taken here because it is the platform
    // name passed below.
    for (const char* reserved : {"assetmanifest", "Android"}) {
        BundleSet set;
        set.AddAsset(reserved, Text("Assets/a", "a"));
        std::string error = ErrorOf([&] { set.Write(out.Str(), "Android", nullptr); });
        EXPECT_NE(error.find("reserved"), std::string::npos) << error;
    }
    // Both groups of refusals share this folder, so one check at the end covers them all.
    EXPECT_TRUE(std::filesystem::is_empty(out.Path())) << "nothing written when the plan is refused";
}

TEST(BundleSetTest, ABundleFileOfAnEarlierPackMayBecomeAFolder) {
    TempDir out;
    {
        BundleSet set;
        set.AddAsset("ui", Text("Assets/a", "old"));
        set.Write(out.Str(), "Android", nullptr);
    }
    BundleSet set;
    set.AddAsset("ui/common", Text("Assets/a", "new"));
    auto result = set.Write(out.Str(), "Android", nullptr);
    // The old file ui has to go before a folder ui can take its place, and its removal must still
    // be reported.
    EXPECT_EQ(result.removed, std::vector<std::string>{"ui"});
    auto bundle = engine::AssetBundle::LoadFromFile(out.Str() + "/ui/common");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->LoadAsset<engine::TextAsset>("Assets/a")->text(), "new");
}

} // namespace
