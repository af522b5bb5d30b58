/*
 * Starts the scripts, installs hot updates and loads scenes, reporting to script callbacks.
 * StartHotUpdate launches UnpackTask, a coroutine that downloads the archive, checks its signature
 * when a key is configured, unpacks it and records what it installed. Meanwhile Update turns the
 * shared members updateWWW, unZipPgs and bUpdated into progress calls. Scene loads are split the
 * same way: SceneTask sets sceneAO and ReportSceneLoad passes its progress on. Configure and Awake
 * have to run before an update starts, as they set the key, the size limit and the unpack folder.
 */
#include "startup/GameManager.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "assets/AssetInterface.h"
#include "assets/AssetManager.h"
#include "assets/AssetRequest.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Screen.h"
#include "engine/io/UpdateRecord.h"
#include "settings/ClientConfig.h"
#include "startup/Main.h"
#include "startup/UpdateUnpacker.h"

namespace Vaskor {

GameManager::UpdateSettings& GameManager::Settings() {
    // Allocated once and never deleted, so it can still be used while other static objects are
    // being destroyed.
    static auto* settings = new UpdateSettings();
    return *settings;
}

void GameManager::Configure(const ClientConfig& config) {
    // Filled locally and stored in the last line, so a bad key or limit throws with the old
    // settings still in force.
    UpdateSettings settings;
    const std::string key = config.GetStringOr("update.publicKey", "");
    if (!key.empty()) {
        std::string problem;
        settings.publicKey = engine::Ed25519::ParsePublicKey(key, &problem);
        if (!settings.publicKey) throw std::runtime_error("configuration: update.publicKey is " + problem);
    }
    // Tested first because GetInt throws on a missing key; without the entry the default limit
    // stays. The upper bound, 1 << 40 bytes, is 1 TiB.
    if (config.Json().contains("update") && config.Json()["update"].contains("maxDownloadBytes"))
        settings.maxDownloadBytes =
            static_cast<uint64_t>(config.GetInt("update.maxDownloadBytes", 1024, int64_t(1) << 40));
    if (!settings.publicKey)
        engine::Log::Warning("update.publicKey is not set: hot updates are not verified, and scripts they install "
                             "run as source only");
    Settings() = settings;
}

void GameManager::Awake() {
    engine::Object::DontDestroyOnLoad(gameObject());
    engine::Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
    unZipPath = engine::Platform::Current().persistentDataPath + "/UpdateData";
}

void GameManager::Start() {
    if (Main* host = Main::Instance()) host->CallLuaMain();
}

void GameManager::OnDestroy() {
    ReleaseCallback(mProgressFunc);
    ReleaseCallback(mUpdateEndFunc);
    ReleaseCallback(mUpdateErrFunc);
}

void GameManager::SetUpdateFinishCallFunc(binding::LuaCallbackPtr endFunc) {
    ReleaseCallback(mUpdateEndFunc);
    mUpdateEndFunc = std::move(endFunc);
}

void GameManager::SetUpdateErrorCallFunc(binding::LuaCallbackPtr errFunc) {
    ReleaseCallback(mUpdateErrFunc);
    mUpdateErrFunc = std::move(errFunc);
}

void GameManager::SetProgressCallFunc(binding::LuaCallbackPtr ingFunc) {
    ReleaseCallback(mProgressFunc);
    mProgressFunc = std::move(ingFunc);
}

void GameManager::Call(const binding::LuaCallbackPtr& callback) {
    if (callback && !callback->IsNull()) callback->Call();
}

void GameManager::CallProgress(float value) {
    if (mProgressFunc && !mProgressFunc->IsNull()) mProgressFunc->Call(value);
}

void GameManager::StartHotUpdate(const std::string& url) {
    // Lets Update report unpacking progress again after an earlier update has set this flag.
    bUpdated = false;
    std::error_code ec;
    std::filesystem::create_directories(unZipPath, ec);
    if (ec) engine::Log::Error("cannot create the update folder " + unZipPath + ": " + ec.message());
    CallProgress(0);
    engine::StartTask(this, UnpackTask(url));
}

void GameManager::Update() {
    // Download progress comes first, then unpacking progress, so the reported value climbs from 0
    // twice. The second is capped at 1, as curLen may grow past the estimate in maxLen, and it
    // stops once bUpdated is set.
    if (updateWWW && !updateWWW->IsDone())
        CallProgress(updateWWW->progress());
    else if (unZipPgs > 0 && !bUpdated)
        CallProgress(std::min(unZipPgs, 1.0f));
    ReportSceneLoad();
}

void GameManager::ReplaceSceneAsync(const std::string& sceneName, binding::LuaCallbackPtr callFunc) {
    engine::StartTask(this, SceneTask(sceneName));
    mSceneLoadFunc = std::move(callFunc);
}

engine::Task GameManager::SceneTask(std::string sceneName) {
    auto request = UAsset::AssetManager::LoadScene(sceneName, true, true);
    sceneAO = request;
    // Named, not a temporary of the co_await (see UnpackTask).
    engine::WaitUntil loaded([request] { return !request || request->IsDone(); });
    co_await loaded;
}

void GameManager::ReportSceneLoad() {
    if (!mSceneLoadFunc) return;
    // Without a request there is no progress to report, so the callback is dropped without a call.
    if (!sceneAO || mSceneLoadFunc->IsNull()) {
        mSceneLoadFunc.reset();
        return;
    }
    // Kept: the callback may start another load, which replaces both.
    auto request = sceneAO;
    auto callback = mSceneLoadFunc;
    float progress = request->progress();
    bool done = request->isDone();
    callback->Call(progress);
    // The comparison keeps a callback that was set from inside the call; only the finished one is
    // dropped.
    if (done && mSceneLoadFunc == callback) mSceneLoadFunc.reset();
}

// The coroutine runs on after StartHotUpdate has returned, so it takes the url by value and not by
// reference.
engine::Task GameManager::UnpackTask(std::string url) {
    // A copy, so the key and the limit stay the same for the whole update even if Configure runs
    // in between.
    const UpdateSettings settings = Settings();
    engine::DownloadOptions options;
    options.maxBytes = settings.maxDownloadBytes;
    auto download = engine::Download::Start(url, options);
    updateWWW = download;
    // The signature is fetched alongside: it is small, and the archive is useless without it.
    std::shared_ptr<engine::Download> signature;
    if (settings.publicKey) {
        engine::DownloadOptions small;
        small.maxBytes = 4096;
        signature = engine::Download::Start(url + ".sig", small);
    }
    signatureWWW = signature;
    // Named, not a temporary of the co_await: GCC 12 destroys the captures of such a temporary twice.
    engine::WaitUntil downloaded(
        [download, signature] { return download->IsDone() && (!signature || signature->IsDone()); });
    co_await downloaded;

    // Reports a finished download for one frame, then starts again at zero for the unpacking.
    CallProgress(1);
    co_await engine::EndOfFrame();

    CallProgress(0);
    if (!download->error().empty()) {
        engine::Log::Error(download->error());
        engine::Log::Error("update failed, please check the url !!!" + url);
        Call(mUpdateErrFunc);
        co_return;
    }
    std::string archive = download->TakeBytes();
    // A signature that is missing, of the wrong size or not matching ends the update here, before
    // the archive is opened or a file is written.
    if (signature) {
        std::string refusal;
        if (!signature->error().empty())
            refusal = "no signature: " + signature->error();
        else if (signature->bytes().size() != engine::Ed25519::kSignatureSize)
            refusal = "the signature at " + url + ".sig is " + std::to_string(signature->bytes().size()) +
                      " bytes, not " + std::to_string(engine::Ed25519::kSignatureSize);
        else if (!engine::Ed25519::Verify(*settings.publicKey, archive, signature->bytes()))
            refusal = "the signature at " + url + ".sig does not match the archive or the key";
        if (!refusal.empty()) {
            engine::Log::Error("update refused, nothing installed from " + url + ": " + refusal);
            Call(mUpdateErrFunc);
            co_return;
        }
    }
    // A signature that failed has returned above, so having one here means that it matched.
    // Without a key there is none, and the files are recorded as not verified.
    const bool verified = static_cast<bool>(signature);
    // The size has to be read before the archive is moved away below. Progress is measured against
    // twice that size: with an archive of 1000 bytes and curLen at 500 it is 500 / 2000 = 0.25.
    maxLen = 2 * static_cast<int64_t>(archive.size());
    curLen = 0;
    std::string problem;
    std::unique_ptr<UpdateUnpacker> unpacker = UpdateUnpacker::Open(std::move(archive), unZipPath, &problem);
    if (!unpacker) {
        engine::Log::Error("update failed, " + url + " is " + problem);
        Call(mUpdateErrFunc);
        co_return;
    }
    co_await engine::EndOfFrame();

    for (;;) {
        UpdateUnpacker::Result result = unpacker->Next(curLen, &problem);
        if (result == UpdateUnpacker::Result::End) break;
        // A failed step is only logged and the loop goes on, so the remaining entries are still
        // tried.
        if (result == UpdateUnpacker::Result::Failed) engine::Log::Error(" unzip failed " + problem);
        unZipPgs = maxLen > 0 ? static_cast<float>(static_cast<double>(curLen) / static_cast<double>(maxLen)) : 0;
        co_await engine::EndOfFrame();
    }

    // What was installed, and whether it came signed: the script loader reads this before it trusts
    // compiled scripts from the update folder.
    std::string recordError;
    engine::UpdateRecord record = engine::UpdateRecord::Load(unZipPath, &recordError);
    // Entries are set on top of the loaded record, so what it holds for other paths is kept.
    for (const auto& file : unpacker->InstalledFiles()) record.Set(file.path, {file.sha256, verified});
    if (!unpacker->InstalledFiles().empty() && !record.Save(unZipPath, &recordError))
        engine::Log::Error("update record not written (updated scripts run as source only): " + recordError);
    // Updated bundles win from now on, scripts included.
    AssetInterface::ClearLuaBundle();

    Call(mUpdateEndFunc);
    bUpdated = true;
}

} // namespace Vaskor
