// Start-up script loading: 1,000 small scripts read from script bundles, unscrambled and compiled,
// against compiling the same sources from memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>

#include "assets/AssetInterface.h"
#include "assets/RefactoringContent.h"
#include "binding/LuaFileLoader.h"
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

// The same scripts packed as source text and as bytecode, each in a content folder of its own.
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
        for (bool bytecode : {false, true}) {
            content::PackOptions options;
            options.src = (root / "src").string();
            options.out = Out(bytecode);
            options.factor = config.Factor();
            options.bytecode = bytecode;
            content::Pack(options);
        }
        Vaskor::RefactoringContent::SetFactor(config.Factor());
        engine::Platform::Current().persistentDataPath = (root / "data").string();
    }
    std::string Out(bool bytecode) const { return (root / (bytecode ? "out-bytecode" : "out-source")).string(); }
    // Points the loader at one of the two packs.
    void Use(bool bytecode) const {
        AssetInterface::Shutdown();
        engine::Platform::Current().streamingAssetsPath = Out(bytecode);
    }
    ~Content() { std::filesystem::remove_all(root); }
    std::filesystem::path root;
    std::vector<std::string> sources;
};

Content& Shared() {
    static Content content;
    return content;
}

// What a require or run-file request does for each script: the loader's chunk, compiled by the state.
void BM_Startup_ScriptsFromBundles(benchmark::State& state) {
    Shared().Use(state.range(1) != 0);
    binding::LuaState lua;
    lua.SetChunkFilter([](std::string& bytes) { Vaskor::RefactoringContent::RefactoringB(bytes); });
    Vaskor::LuaLoader loader;
    std::vector<std::string> fileNames, chunkNames;
    for (int i = 0; i < kScripts; ++i) fileNames.push_back(ScriptName(i));
    for (int i = 0; i < kScripts; ++i) chunkNames.push_back("@" + ScriptName(i));
    for (auto _ : state) {
        if (state.range(0)) AssetInterface::ClearLuaBundle(); // every round opens the bundles again, as a start-up does
        for (int i = 0; i < kScripts; ++i) {
            binding::ScriptChunk chunk;
            if (!loader.ReadChunk(fileNames[i], chunk) || lua.LoadChunk(lua.L(), chunk, chunkNames[i]) != 0) {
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
    std::vector<std::string> chunkNames;
    for (int i = 0; i < kScripts; ++i) chunkNames.push_back("@" + ScriptName(i));
    for (auto _ : state) {
        for (int i = 0; i < kScripts; ++i) {
            if (luaL_loadbuffer(lua.L(), sources[i].data(), sources[i].size(), chunkNames[i].c_str()) != 0) {
                state.SkipWithError("a script failed to compile");
                return;
            }
            lua_pop(lua.L(), 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kScripts);
}

// reopen:1 opens the bundles in every round as a cold start does; reopen:0 reads from open bundles.
// bytecode:1 reads the pack made with --bytecode.
BENCHMARK(BM_Startup_ScriptsFromBundles)
    ->ArgNames({"reopen", "bytecode"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_LoadBufferFromMemory)->Unit(benchmark::kMillisecond);

} // namespace
