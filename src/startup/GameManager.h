#pragma once
// Starts the game's script flow (calls the script entry function "Main" before its first frame) and
// runs the hot update: downloads one ZIP archive from a url the scripts give and unpacks it into the
// update folder, one file per frame, reporting progress to script callbacks every frame. It also
// switches scenes for the scripts: an asynchronous additive load through the asset manager, with the
// load's progress reported every frame until it is done. Kept across scene loads.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "binding/LuaCallback.h"
#include "engine/core/Component.h"
#include "engine/core/FrameTask.h"
#include "engine/io/Download.h"
#include "engine/io/Ed25519.h"

namespace UAsset {
class SceneAssetRequest;
}

namespace Vaskor {

class ClientConfig;

class GameManager : public engine::Component {
public:
    const char* TypeName() const override { return "Vaskor.GameManager"; }

    // The deployment's update settings: "update.publicKey" (Base64 of an Ed25519 public key; empty:
    // archives are not verified, which start-up warns about once) and "update.maxDownloadBytes".
    // Throws std::runtime_error naming the key when one is malformed.
    static void Configure(const ClientConfig& config);
    struct UpdateSettings {
        std::optional<engine::Ed25519::PublicKey> publicKey;
        uint64_t maxDownloadBytes = 256ull << 20;
    };
    static UpdateSettings& Settings();

    void SetUpdateFinishCallFunc(binding::LuaCallbackPtr endFunc);
    void SetUpdateErrorCallFunc(binding::LuaCallbackPtr errFunc);
    void SetProgressCallFunc(binding::LuaCallbackPtr ingFunc);
    void StartHotUpdate(const std::string& url);
    // Loads the scene at asset path sceneName asynchronously beside the open ones and hands callFunc
    // the load's progress every frame, the frame it is done included. A scene the asset manager
    // cannot load gives no request: then nothing is reported and the callback is dropped.
    void ReplaceSceneAsync(const std::string& sceneName, binding::LuaCallbackPtr callFunc);

    std::shared_ptr<engine::Download> updateWWW;
    // The archive's detached signature (url + ".sig"), fetched beside it when updates are verified.
    std::shared_ptr<engine::Download> signatureWWW;
    binding::LuaCallbackPtr mProgressFunc;
    binding::LuaCallbackPtr mUpdateEndFunc;
    binding::LuaCallbackPtr mUpdateErrFunc;
    std::string unZipPath;
    float unZipPgs = 0;
    bool bUpdated = false;
    // Of the running (or last) unpacking task: twice the archive's size, and the bytes written so far.
    // 64-bit: a large archive's sum would overflow an int.
    int64_t maxLen = 0;
    int64_t curLen = 0;
    std::shared_ptr<UAsset::SceneAssetRequest> sceneAO;
    binding::LuaCallbackPtr mSceneLoadFunc;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::Task UnpackTask(std::string url);
    engine::Task SceneTask(std::string sceneName);
    void ReportSceneLoad();
    void CallProgress(float value);
    static void Call(const binding::LuaCallbackPtr& callback);
};

} // namespace Vaskor
