#include "assets/LoadFromStreamAssets.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/io/Files.h"

StreamImageHooks& StreamImageHooks::Current() {
    static auto* hooks = new StreamImageHooks();
    return *hooks;
}

namespace {
// A local file fetched the way a download is waited for: done once the bytes are in.
class FileFetch {
public:
    explicit FileFetch(std::string path) : mPath(std::move(path)) {
        bOk = engine::Files::ReadAll(mPath, mBytes, mError);
    }
    bool IsDone() const { return true; }
    bool Ok() const { return bOk; }
    const std::string& Bytes() const { return mBytes; }
    const std::string& Error() const { return mError; }

private:
    std::string mPath, mBytes, mError;
    bool bOk = false;
};

engine::Task ShowStreamImage(LoadFromStreamAssets* self, std::string fileName) {
    std::string path = engine::Platform::Current().streamingAssetsPath + "/" + fileName;
    // "path:" + path would go to the debug log here, which this client keeps switched off.
    auto download = std::make_shared<FileFetch>(path);
    co_await engine::WaitFor(download);
    if (!download->Ok()) {
        engine::Log::Error("LoadFromStreamAssets: " + download->Error());
        co_return;
    }
    StreamImageHooks& hooks = StreamImageHooks::Current();
    if (!hooks.makeTexture || !hooks.makeSprite || !hooks.setRendererSprite) {
        engine::Log::Error("LoadFromStreamAssets: no image support to show " + path);
        co_return;
    }
    std::string problem;
    std::unique_ptr<engine::Object> texture = hooks.makeTexture(download->Bytes(), &problem);
    if (!texture) {
        engine::Log::Error("LoadFromStreamAssets: " + path + " is not a readable image" +
                           (problem.empty() ? "" : ": " + problem));
        co_return;
    }
    self->mTex = std::move(texture);
    self->mSprite = hooks.makeSprite(*self->mTex, "wtex" + fileName);
    if (!hooks.setRendererSprite(*self->gameObject(), self->mSprite.get()))
        engine::Log::Error("LoadFromStreamAssets: " + self->gameObject()->GetName() + " has no sprite renderer");
}
} // namespace

void LoadFromStreamAssets::Start() {
    if (fileName.empty()) return;
    mTask = engine::StartTask(this, ShowStreamImage(this, fileName));
}

void LoadFromStreamAssets::OnDestroy() {
    // The renderer must not keep showing a sprite whose texture is gone.
    if (mSprite && gameObject() && StreamImageHooks::Current().setRendererSprite)
        StreamImageHooks::Current().setRendererSprite(*gameObject(), nullptr);
    mSprite.reset();
    mTex.reset();
}
