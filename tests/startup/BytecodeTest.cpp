// Scripts packed as LuaJIT bytecode: run from the packaged bundles with their names and lines, and
// refused, naming the script, from anywhere else.
#include <gtest/gtest.h>

#include <filesystem>

#include "assets/AssetInterface.h"
#include "content/Packer.h"
#include "startup/LuaLoader.h"
#include "support/PackedClient.h"
#include "support/TempDir.h"

namespace {

using testing_support::PackedClient;
using testing_support::TempDir;

const PackedClient::Files kScripts = {
    {"Main.lua", "local mod = require 'game.Mod'\n"
                 "result = mod.value\n"
                 "ok, err = pcall(mod.Fail)\n"
                 "mainSource = debug.getinfo(1, 'S').source\n"},
    {"game/Mod.lua", "local M = { value = 'from bytecode' }\n"
                     "function M.Fail()\n"
                     "    error('boom')\n"
                     "end\n"
                     "return M\n"},
};

// Packs the scripts as bytecode over the client's content folder.
void PackBytecode(PackedClient& client, bool strip) {
    TempDir src;
    for (const auto& [path, source] : kScripts) src.Write("lua/" + path, source);
    content::PackOptions options;
    options.src = src.Str();
    options.out = client.Content();
    // The factor and platform name come from the client that will read the bundles, so packer and
    // reader agree on both.
    options.factor = client.Config().Factor();
    options.platformName = client.Config().PlatformName();
    options.bytecode = true;
    options.stripBytecode = strip;
    content::Pack(options);
}

TEST(BytecodeScripts, PackagedBytecodeRunsUnderItsRequestedNameWithLines) {
    PackedClient client(kScripts, {}, 0);
    // Must come before Boot, which runs Main.lua from the content folder.
    PackBytecode(client, /*strip=*/false);
    ASSERT_TRUE(client.Boot());
    EXPECT_EQ(client.Eval("result"), "from bytecode");
    EXPECT_EQ(client.Eval("ok"), "false");
    // error puts the chunk name and line in front of its message. The module is named as require
    // asked for it, with a slash and no extension, whereas Main.lua keeps its extension.
    EXPECT_EQ(client.Eval("err"), "game/Mod:3: boom");
    EXPECT_EQ(client.Eval("mainSource"), "@Main.lua") << "named by the run-file request, as source would be";
}

TEST(BytecodeScripts, StrippedBytecodeRunsWithoutLines) {
    PackedClient client(kScripts, {}, 0);
    PackBytecode(client, /*strip=*/true);
    ASSERT_TRUE(client.Boot());
    EXPECT_EQ(client.Eval("result"), "from bytecode");
    // The final true makes find search for plain text instead of a Lua pattern. The position is
    // gone from the message, but "boom" must still be there.
    EXPECT_EQ(client.Eval("err:find('game/Mod:3', 1, true)"), "nil") << client.Eval("err");
    EXPECT_EQ(client.Eval("err:find('boom', 1, true) ~= nil"), "true") << client.Eval("err");
}

// Until updates are signed, a bundle in the content override folder is not the shipped content:
// its compiled scripts are refused even though the packer marked them.
TEST(BytecodeScripts, BytecodeFromTheOverrideFolderIsRefusedNamingTheScript) {
    struct Case {
        const char* what;
        const char* bundle; // which bundle the update replaces
        const char* message;
    };
    const Case cases[] = {
        {"start-up script", "lua/lua", "Main.lua: binary chunks are not accepted, only Lua source"},
        {"required module", "lua/lua_game", "game/Mod: binary chunks are not accepted, only Lua source"},
    };
    for (const auto& c : cases) {
        PackedClient client(kScripts, {}, 0);
        {
            // The second client serves only to build a bytecode bundle. One file of it is copied
            // into the first client's override folder, so each case replaces a single bundle and
            // leaves the other as packaged.
            PackedClient update(kScripts, {}, 0);
            PackBytecode(update, /*strip=*/false);
            std::filesystem::path target = std::filesystem::path(client.DataDir()) / "UpdateData/Resources" / c.bundle;
            std::filesystem::create_directories(target.parent_path());
            std::filesystem::copy_file(update.BundleFolder() + "/" + c.bundle, target);
        }
        // Boot's return value is not checked, since the log and the unset global decide. In the
        // second case Main.lua does start, but its require fails on the first line, before result
        // is set.
        client.Boot();
        EXPECT_TRUE(client.Log().Contains(c.message)) << c.what;
        EXPECT_EQ(client.Eval("result"), "nil") << c.what;
    }
}

TEST(BytecodeScripts, RenamingLeavesAnythingButBytecodeWithDebugInformationAlone) {
    std::string source = "return 1";
    EXPECT_FALSE(Vaskor::LuaLoader::RenameBytecodeChunk(source, "x"));
    EXPECT_EQ(source, "return 1");
    // The second 0x02 is the flags byte and marks the chunk as stripped, so it holds no name to
    // replace. Lengths are given explicitly throughout because a zero byte would otherwise end the
    // string early.
    std::string stripped("\x1bLJ\x02\x02rest", 9);
    EXPECT_FALSE(Vaskor::LuaLoader::RenameBytecodeChunk(stripped, "x"));
    EXPECT_EQ(stripped, std::string("\x1bLJ\x02\x02rest", 9));
    std::string cut("\x1bLJ\x02\x00\x7f@a", 8); // a name longer than the bytes
    EXPECT_FALSE(Vaskor::LuaLoader::RenameBytecodeChunk(cut, "x"));
    // After the flags come the name's length and the name. "@a" with length 2 becomes "@game/B"
    // with length 7, so 11 bytes grow to 16 and whatever follows the name is kept.
    std::string named("\x1bLJ\x02\x00\x02@aREST", 11);
    EXPECT_TRUE(Vaskor::LuaLoader::RenameBytecodeChunk(named, "game/B"));
    EXPECT_EQ(named, std::string("\x1bLJ\x02\x00\x07@game/BREST", 16));
}

} // namespace
