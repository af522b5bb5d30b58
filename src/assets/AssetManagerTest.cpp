/*
 * Exercises the asset manager from a scene component. Start runs the initialisation and hands over
 * to a frame task only when that succeeded. The task works through its rounds one at a time, so
 * each load has been released before the next begins.
 */
#include "assets/AssetManagerTest.h"

#include <exception>

#include "assets/AssetManager.h"
#include "assets/TemplateInstance.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Log.h"

namespace UAsset {
namespace {
void PlaceCopy(const engine::Object* asset) {
    if (engine::GameObject* copy = InstantiateAsset(asset)) engine::Object::Destroy(copy, 1.0f);
}

engine::Task RunSelfTest() {
    co_await engine::NextFrame();
    engine::Log::Info("------------------ LoadAsset ------------------");
    for (int i = 0; i < 2; ++i) {
        co_await engine::EndOfFrame();
        auto request = AssetManager::LoadAsset(AssetManagerTest::kTemplatePath, "ObjectTemplate");
        PlaceCopy(request ? request->asset() : nullptr);
        // Releases by path, whereas the asynchronous rounds release through the request object.
        AssetManager::UnloadAsset(AssetManagerTest::kTemplatePath);
    }
    engine::Log::Info("------------------ LoadAssetAsync ------------------");
    for (int i = 0; i < 2; ++i) {
        auto request = AssetManager::LoadAssetAsync(AssetManagerTest::kTemplatePath, "ObjectTemplate");
        if (request) {
            // An asynchronous bundle request sets its asset while isDone is polled, so asset() is
            // read only after this wait.
            co_await engine::WaitFor(request);
            PlaceCopy(request->asset());
            request->Unload();
        }
        co_await engine::EndOfFrame();
    }
}
} // namespace

void AssetManagerTest::Start() {
    bool ready = false;
    // An exception leaves ready false and so ends in the same early return as a plain failure.
    try {
        ready = AssetManager::Initialize();
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
    }
    if (!ready) {
        engine::Log::Error("AssetManager.Initialize falied.");
        return;
    }
    engine::StartTask(this, RunSelfTest());
}

} // namespace UAsset
