// Scripts read from real packed bundles: naming of script bundles, the override folder, scrambling.
#include <gtest/gtest.h>

#include "assets/AssetInterface.h"
#include "assets/RefactoringContent.h"
#include "engine/bundle/AssetBundle.h"
#include "startup/LuaLoader.h"
#include "startup/Main.h"
#include "support/PackedClient.h"

namespace {

using testing_support::PackedClient;

// The ".lua" ending is optional: "Main" and "Main.lua" both give "Assets/Lua/Main.lua.bytes".
// Folders and letter case are kept.
TEST(LuaLoaderPaths, FileNamesBecomeTextAssetPaths) {
    struct Case {
        const char* fileName;
        const char* path;
    } cases[] = {
        {"Main.lua", "Assets/Lua/Main.lua.bytes"},
        {"Main", "Assets/Lua/Main.lua.bytes"},
        {"a/b", "Assets/Lua/a/b.lua.bytes"},
        {"Config/ItemCfg", "Assets/Lua/Config/ItemCfg.lua.bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(Vaskor::LuaLoader::AssetPath(c.fileName), c.path) << c.fileName;
}

TEST(ScriptBundles, ModulesAndConfigurationComeFromTheirBundles) {
    PackedClient client({
        {"Main.lua", R"(
            local ui = require "ui.panels.Bag"
            local item = require "Config.ItemCfg"
            local const = require "Config.ConstantCfg"
            result = ui.name .. "|" .. item.name .. "|" .. const.name)"},
        {"ui/panels/Bag.lua", "return { name = 'bag' }"},
        {"Config/ItemCfg.lua", "return { name = 'item' }"},
        {"Config/ConstantCfg.lua", "return { name = 'const' }"},
    });
    ASSERT_TRUE(client.Boot());
    EXPECT_EQ(client.Eval("result"), "bag|item|const");
    // The map is keyed by the full path of the bundle file, so a bundle found here was read from
    // the packaged folder and not from the override folder.
    for (const char* bundle : {"lua/lua", "lua/lua_ui_panels", "lua/lua_config_i", "lua/lua_config_constantcfg"})
        EXPECT_TRUE(AssetInterface::tAssetBundle.count(client.BundleFolder() + "/" + bundle)) << bundle;
}

// Reads the bundle without the client first, to see the stored bytes, then boots the client on the
// same bundle to show that both ways arrive at the same source.
TEST(ScriptBundles, StoredScriptsAreScrambledWithTheConfiguredKey) {
    const std::string source = "result = 'plain text of the script'";
    PackedClient client({{"Main.lua", source}});
    std::string error;
    auto bundle = engine::AssetBundle::LoadFromFile(client.BundleFolder() + "/lua/lua", &error);
    ASSERT_TRUE(bundle) << error;
    auto* asset = bundle->LoadAsset<engine::TextAsset>("Assets/Lua/Main.lua.bytes");
    ASSERT_NE(asset, nullptr);
    std::string stored(asset->text());
    EXPECT_NE(stored, source);
    std::vector<uint8_t> bytes(stored.begin(), stored.end());
    // The factor must be set before RefactoringB, which changes the bytes in place. It comes from
    // the same configuration that Repack handed to the packer.
    Vaskor::RefactoringContent::SetFactor(client.Config().Factor());
    Vaskor::RefactoringContent::RefactoringB(bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), source);
    ASSERT_TRUE(client.Boot());
    EXPECT_EQ(client.Eval("result"), "plain text of the script");
}

TEST(ScriptBundles, AClientWithAnotherKeyCannotRunTheScripts) {
    PackedClient client({{"Main.lua", "result = 1"}});
    // The constructor has already packed the scripts with the earlier factor, so this changes only
    // what the client uses to read them. Calling Repack after it would make the two agree again.
    client.Config().Set("scripts.factor=\"AnotherKey1\"");
    EXPECT_FALSE(client.Boot());
    // "nil" rather than "<no state>" shows that the Lua state exists after the failed start and
    // that the script never assigned result.
    EXPECT_EQ(client.Eval("result"), "nil");
    EXPECT_TRUE(client.Log().Contains("LuaException"));
}

TEST(ScriptBundles, BundlesInTheOverrideFolderWinOverPackagedOnes) {
    PackedClient client({{"Main.lua", "result = 'packaged'"}});
    {
        // An update archive would put the new script bundle here.
        PackedClient update({{"Main.lua", "result = 'updated'"}});
        std::filesystem::path target = std::filesystem::path(client.DataDir()) / "UpdateData/Resources/lua";
        std::filesystem::create_directories(target);
        // The copy has to happen inside this block, because the folders of `update` are deleted
        // when it ends, and before Boot, which picks the bundle to read.
        std::filesystem::copy_file(update.BundleFolder() + "/lua/lua", target / "lua");
    }
    ASSERT_TRUE(client.Boot());
    EXPECT_EQ(client.Eval("result"), "updated");
}

TEST(ScriptBundles, ADamagedScriptBundleIsAClearErrorNotACrash) {
    PackedClient client({{"Main.lua", "result = 1"}});
    std::string bundle = client.BundleFolder() + "/lua/lua";
    std::string bytes = testing_support::ReadFile(bundle);
    // Half of the file is left in place, so the client finds the bundle and fails on its contents,
    // not on a missing file.
    std::filesystem::resize_file(bundle, bytes.size() / 2);
    EXPECT_FALSE(client.Boot());
    EXPECT_TRUE(client.Log().Contains("lua/lua")) << "the error names the file";
    EXPECT_TRUE(client.Log().Contains("cannot open Main.lua"));
}

// An empty source must not be taken for a missing script. The assignment follows the require, so
// "ran" proves that the require returned.
TEST(ScriptBundles, AZeroLengthScriptRunsAsAnEmptyChunk) {
    PackedClient client({{"Main.lua", "require 'empty' result = 'ran'"}, {"empty.lua", ""}});
    ASSERT_TRUE(client.Boot());
    EXPECT_EQ(client.Eval("result"), "ran");
}

} // namespace
