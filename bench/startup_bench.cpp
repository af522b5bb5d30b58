// Start-up script loading: 1,000 small scripts read from script bundles, unscrambled and compiled,
// against compiling the same sources from memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>

#include "assets/AssetInterface.h"
#include "assets/RefactoringContent.h"
#include "binding/LuaState.h"
#include "content/Packer.h"
#include "engine/core/Platform.h"
#include "settings/ClientConfig.h"
#include "startup/LuaLoader.h"

namespace {

constexpr int kScripts = 1000;

std::string ScriptSource(int i) {
    return "local M = {}\nlocal count" + std::to_string(i) +
           " = 0\nfunction M.Tick(dt)\n  count = (count or 0) + dt\n  if count > 10 then return 'done' end\n"
           "  return string.format('%d:%f', " +
           std::to_string(i) + ", count)\nend\nreturn M\n";
}

std::string ScriptName(int i) { return "module" + std::to_string(i / 50) + "/Script" + std::to_string(i); }

struct Content {
    Content() {
        root = std::filesystem::temp_directory_path() / ("vaskor-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        for (int i = 0; i < kScripts; ++i) {
            auto path = root / "src/lua" / (ScriptName(i) + ".lua");
            std::filesystem::create_directories(path.parent_path());
            FILE* f = std::fopen(path.c_str(), "wb");
            std::string s = ScriptSource(i);
            std::fwrite(s.data(), 1, s.size(), f);
            std::fclose(f);
            sources.push_back(s);
        }
        auto config = Vaskor::ClientConfig::Defaults();
        content::PackOptions options;
        options.src = (root / "src").string();
        options.out = (root / "out").string();
        options.factor = config.Factor();
        content::Pack(options);
        Vaskor::RefactoringContent::SetFactor(config.Factor());
        auto& platform = engine::Platform::Current();
        platform.streamingAssetsPath = options.out;
        platform.persistentDataPath = (root / "data").string();
    }
    ~Content() { std::filesystem::remove_all(root); }
    std::filesystem::path root;
    std::vector<std::string> sources;
};

Content& Shared() {
    static Content content;
    return content;
}

void BM_Startup_ScriptsFromBundles(benchmark::State& state) {
    Shared();
    binding::LuaState lua;
    lua.SetChunkFilter([](std::string& bytes) { Vaskor::RefactoringContent::RefactoringB(bytes); });
    Vaskor::LuaLoader loader;
    for (auto _ : state) {
        if (state.range(0)) AssetInterface::ClearLuaBundle(); // every round opens the bundles again, as a start-up does
        for (int i = 0; i < kScripts; ++i) {
            auto bytes = loader.ReadFile(ScriptName(i));
            if (!bytes || lua.LoadBuffer(std::move(*bytes), "@" + ScriptName(i)) != 0) {
                state.SkipWithError("a script failed to load");
                return;
            }
            lua_pop(lua.L(), 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kScripts);
    AssetInterface::Shutdown();
}

void BM_Startup_LoadBufferFromMemory(benchmark::State& state) {
    const auto& sources = Shared().sources;
    binding::LuaState lua;
    for (auto _ : state) {
        for (int i = 0; i < kScripts; ++i) {
            std::string name = "@" + ScriptName(i);
            if (luaL_loadbuffer(lua.L(), sources[i].data(), sources[i].size(), name.c_str()) != 0) {
                state.SkipWithError("a script failed to compile");
                return;
            }
            lua_pop(lua.L(), 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kScripts);
}

// reopen:1 opens the bundles in every round as a cold start does; reopen:0 reads from open bundles.
BENCHMARK(BM_Startup_ScriptsFromBundles)->ArgName("reopen")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_LoadBufferFromMemory)->Unit(benchmark::kMillisecond);

} // namespace
