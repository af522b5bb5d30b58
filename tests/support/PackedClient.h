#pragma once
// Runs the real client on scripts packed into real bundles: the scripts are written to a source tree,
// packed with the packer, and the host starts on the packed folder with a fresh writable data folder.
#include <map>
#include <memory>
#include <string>

#include "client/ClientApp.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "settings/ClientConfig.h"
#include "support/TempDir.h"

namespace testing_support {

class PackedClient {
public:
    // luaFiles: path below lua/ -> source, e.g. {"Main.lua", "..."}.
    using Files = std::map<std::string, std::string>;
    PackedClient(std::initializer_list<Files::value_type> luaFiles, Files settings = {})
        : PackedClient(Files(luaFiles), std::move(settings), 0) {}
    PackedClient(const Files& luaFiles, Files settings, int);
    PackedClient(const PackedClient&) = delete;
    PackedClient& operator=(const PackedClient&) = delete;
    ~PackedClient();

    Vaskor::ClientConfig& Config() { return mConfig; }
    std::string Content() const { return (mOut / "content").string(); }
    std::string DataDir() const { return (mData.Path()).string(); }
    std::string BundleFolder() const { return Content() + "/AssetBundles/Android"; }

    // Packs again (after changing sources) into the same content folder.
    void Repack(const std::map<std::string, std::string>& luaFiles);
    // Adds files of the source tree outside lua/ (path below the tree, e.g. "art/Scenes/World.unity"
    // or "bundles.json") and packs again with the scripts of the last pack.
    void AddSources(const Files& files);

    // Applies the settings and builds the first scene; returns whether start-up succeeded.
    bool Boot();
    void Step(int frames = 1, float dt = 1.0f / 30);
    void Shutdown();

    // Evaluates a Lua expression in the host's state and returns tostring() of it ("<no state>" when
    // there is none, "<error> ..." when it raised).
    std::string Eval(const std::string& expression);

    engine::LogCapture& Log() { return *mLog; }

private:
    engine::EngineScope mScope;
    TempDir mSrc, mOut, mData;
    Vaskor::ClientConfig mConfig;
    std::unique_ptr<Vaskor::ClientApp> mApp;
    std::unique_ptr<engine::LogCapture> mLog;
    Files mLuaFiles;
};

} // namespace testing_support
