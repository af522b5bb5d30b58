#include "binding/LuaState.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "support/MemoryLoader.h"

namespace {

using binding::LuaState;

std::string Global(LuaState& state, const char* expr) {
    state.DoString(std::string("return tostring(") + expr + ")", "=expr", 1);
    std::string s = lua_tostring(state.L(), -1);
    lua_pop(state.L(), 1);
    return s;
}

TEST(LuaStateStart, RunsBaseScriptsThroughTheLoader) {
    testing_support::MemoryLoader loader;
    LuaState state;
    ASSERT_TRUE(state.Start());
    EXPECT_EQ(Global(state, "type(UpdateBeat)"), "table");
    EXPECT_EQ(Global(state, "type(coroutine.wait)"), "function");
    EXPECT_EQ(Global(state, "Vector3.New(1, 2, 3) + Vector3.one"), "(2.0, 3.0, 4.0)");
    EXPECT_EQ(Global(state, "Vector2.New(3, 4):Magnitude()"), "5");
    EXPECT_EQ(Global(state, "Color.New(1, 0, 0).a"), "1");
    EXPECT_GT(state.Vector3Meta(), 0);
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST(LuaStateStart, FailsClearlyWithoutBaseScripts) {
    struct EmptyLoader : binding::LuaFileLoader {
        std::optional<std::string> ReadFile(const std::string&) override { return std::nullopt; }
    } loader;
    engine::LogCapture log;
    LuaState state;
    EXPECT_FALSE(state.Start());
    EXPECT_TRUE(log.Contains("binding.Init")) << (log.Lines().empty() ? "" : log.Lines()[0].text);
}

TEST(LuaStateRequire, TurnsDotsIntoSlashesAndNamesChunksAfterTheRequest) {
    testing_support::MemoryLoader loader;
    loader.Add("game/util/Maths", "local M = {} function M.where() return debug.getinfo(1, 'S').source end return M");
    LuaState state;
    ASSERT_TRUE(state.Start());
    EXPECT_EQ(Global(state, "require('game.util.Maths').where()"), "@game/util/Maths");
    int reads = loader.nReads;
    EXPECT_EQ(Global(state, "require('game.util.Maths') == require('game.util.Maths')"), "true");
    EXPECT_EQ(loader.nReads, reads) << "a required module is read once";
}

TEST(LuaStateRequire, MissingModulesAndSyntaxErrorsAreScriptErrors) {
    testing_support::MemoryLoader loader;
    loader.Add("bad", "this is not lua");
    LuaState state;
    ASSERT_TRUE(state.Start());
    EXPECT_EQ(Global(state, "select(2, pcall(require, 'nowhere')):find('no script \\'nowhere\\' in the script bundles') ~= nil"),
              "true");
    EXPECT_EQ(Global(state, "select(2, pcall(require, 'bad')):find('error loading module \\'bad\\'') ~= nil"), "true");
    // Files next to the program are never loaded: only the bundle loader searches.
    EXPECT_EQ(Global(state, "#package.loaders"), "2");
}

TEST(LuaStateRequire, TheChunkFilterSeesEveryChunkBeforeCompiling) {
    testing_support::MemoryLoader loader;
    loader.Add("Main.lua", "return 'reversed'");
    LuaState state;
    int filtered = 0;
    state.SetChunkFilter([&](std::string& bytes) {
        ++filtered;
        if (bytes == "return 'reversed'") bytes = "marker = 'filtered'";
    });
    ASSERT_TRUE(state.Start());
    int afterBase = filtered;
    EXPECT_GT(afterBase, 0) << "base scripts pass the filter too";
    ASSERT_TRUE(state.DoFile("Main.lua"));
    EXPECT_EQ(filtered, afterBase + 1);
    EXPECT_EQ(Global(state, "marker"), "filtered");
}

TEST(LuaStateDoFile, MissingFilesAreReportedAsNotOpened) {
    testing_support::MemoryLoader loader;
    engine::LogCapture log;
    LuaState state;
    EXPECT_FALSE(state.DoFile("Main.lua"));
    EXPECT_TRUE(log.Contains("cannot open Main.lua"));
}

} // namespace
