/*
 * Packs scripts and runs a client on the result, with one configuration serving both steps.
 * Packing takes the factor and platform name from mConfig at that moment, and Boot uses mConfig as
 * it is then, so a setting changed in between affects only the client.
 */
#include "support/PackedClient.h"

#include "support/LuaEval.h"

#include "assets/AssetInterface.h"
#include "binding/LuaState.h"
#include "content/Packer.h"
#include "startup/Main.h"

namespace testing_support {
namespace {
// The lua folder is emptied first, so a script dropped from the set does not survive into the next
// pack. Files outside it stay, which AddSources relies on.
void WriteSources(const TempDir& src, const std::map<std::string, std::string>& luaFiles) {
    std::filesystem::remove_all(src.Path() / "lua");
    std::filesystem::create_directories(src.Path() / "lua");
    for (const auto& [path, source] : luaFiles) src.Write("lua/" + path, source);
}
} // namespace

PackedClient::PackedClient(const Files& luaFiles, Files settings, int)
    : mConfig(Vaskor::ClientConfig::Defaults()), mLog(std::make_unique<engine::LogCapture>(/*echo=*/false)) {
    mConfig.Set("paths.persistentData=\"" + mData.Str() + "\"");
    // Values are passed on as written, so strings must bring their own quotes.
    for (const auto& [key, value] : settings) mConfig.Set(key + "=" + value);
    Repack(luaFiles);
}

PackedClient::~PackedClient() { Shutdown(); }

void PackedClient::AddSources(const Files& files) {
    for (const auto& [path, text] : files) mSrc.Write(path, text);
    Repack(mLuaFiles);
}

void PackedClient::Repack(const std::map<std::string, std::string>& luaFiles) {
    mLuaFiles = luaFiles;
    WriteSources(mSrc, luaFiles);
    content::PackOptions options;
    options.src = mSrc.Str();
    options.out = Content();
    options.factor = mConfig.Factor();
    options.platformName = mConfig.PlatformName();
    content::Pack(options);
}

bool PackedClient::Boot() {
    mApp = std::make_unique<Vaskor::ClientApp>(mConfig, Content());
    return mApp->Boot();
}

void PackedClient::Step(int frames, float dt) {
    if (mApp) mApp->StepFrames(frames, dt);
}

// May be called again, as the destructor does after a test's own call: a null mApp is skipped. The
// asset state is static and outlives the app, so it is cleared separately.
void PackedClient::Shutdown() {
    if (mApp) mApp->Shutdown();
    mApp.reset();
    AssetInterface::Shutdown();
}

std::string PackedClient::Eval(const std::string& expression) {
    // Uses the global host, not mApp.
    Vaskor::Main* host = Vaskor::Main::Instance();
    if (!host || !host->State()) return "<no state>";
    return EvalToString(host->State()->L(), expression);
}

} // namespace testing_support
