/*
 * Checks how LuaSource names scripts as assets and what it puts into a BundleSet. Collect runs on
 * a source tree with one script, and the resulting set is inspected in memory without writing
 * bundles. Scripts from the tree and base scripts embedded in the engine end up in the same set
 * and are told apart by their origin.
 */
#include "content/LuaSource.h"

#include <gtest/gtest.h>

#include "content/Packer.h"
#include "engine/core/Embedded.h"
#include "support/TempDir.h"

namespace {

TEST(LuaSourceTest, AssetPathOfAScript) {
    EXPECT_EQ(content::LuaSource::AssetPathOf("Main.lua"), "Assets/Lua/Main.lua.bytes");
    EXPECT_EQ(content::LuaSource::AssetPathOf("a/b.lua"), "Assets/Lua/a/b.lua.bytes");
}

TEST(LuaSourceTest, CollectsSourceAndBaseScriptsWithTheirOrigins) {
    testing_support::TempDir src;
    src.Write("lua/UI/Main.lua", "return 1");
    content::PackOptions options;
    options.src = src.Str();
    options.factor = "ABCDEFGHIJK";
    content::BundleSet set;
    content::LuaSource source;
    EXPECT_EQ(source.Name(), "lua");
    source.Collect(set, options);

    const auto& bundles = set.Bundles();
    ASSERT_TRUE(bundles.count("lua/lua_ui"));
    const auto& uiAssets = bundles.at("lua/lua_ui").assets;
    ASSERT_EQ(uiAssets.count("Assets/Lua/UI/Main.lua.bytes"), 1u);
    const auto& asset = uiAssets.find("Assets/Lua/UI/Main.lua.bytes")->second;
    EXPECT_EQ(asset.type, engine::AssetType::Text);
    EXPECT_EQ(asset.origin, (src / "lua/UI/Main.lua").string());
    // Scrambling keeps the length: "return 1" has 8 bytes before and after, while the content
    // differs.
    EXPECT_EQ(asset.bytes.size(), 8u);
    EXPECT_NE(asset.bytes, "return 1");

    size_t bases = 0;
    for (const auto& base : engine::embedded::BaseScripts()) {
        std::string path(base.path);
        if (!path.ends_with(".lua")) continue;
        ++bases;
        std::string assetPath = content::LuaSource::AssetPathOf(path);
        bool found = false;
        // Looks through all bundles because the point here is that the script is packed, not which
        // bundle it went to.
        for (const auto& [name, bundle] : bundles)
            if (auto it = bundle.assets.find(assetPath); it != bundle.assets.end()) {
                found = true;
                EXPECT_EQ(it->second.origin, "base script " + path);
            }
        EXPECT_TRUE(found) << path;
    }
    // The one script written above plus the base scripts; a larger total would mean that something
    // else slipped in.
    EXPECT_EQ(set.AssetCount(), 1 + bases);
}

} // namespace
