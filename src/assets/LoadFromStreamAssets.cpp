/*
 * Turns a packaged image file into a sprite through a frame task. Start launches ShowStreamImage,
 * which waits for the download, decodes the bytes and gives the component ownership of the texture
 * and sprite; the renderer only refers to the sprite. Each failure ends the task before the
 * component or the renderer is changed.
 */
#include "assets/LoadFromStreamAssets.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/io/Download.h"
#include "engine/render/SpriteRenderer.h"

VASKOR_COMPONENT(LoadFromStreamAssets, "LoadFromStreamAssets", f.Field("fileName", &LoadFromStreamAssets::fileName);)

namespace {
// fileName is taken by value, so the suspended coroutine keeps its own copy.
engine::Task ShowStreamImage(LoadFromStreamAssets* self, std::string fileName) {
    std::string path = engine::Platform::Current().streamingAssetsPath + "/" + fileName;
    // "path:" + path would go to the debug log here, which this client keeps switched off.
    std::shared_ptr<engine::Download> download = engine::Download::Start(LoadFromStreamAssets::FileUrl(path));
    co_await engine::WaitFor(download);
    if (!download->error().empty()) {
        engine::Log::Error("LoadFromStreamAssets: " + download->error());
        co_return;
    }
    // Looked up after the wait, so a renderer added during the download is still found.
    auto* renderer = self->GetComponent<engine::SpriteRenderer>();
    if (!renderer) {
        engine::Log::Error("LoadFromStreamAssets: " + self->gameObject()->GetName() + " has no sprite renderer");
        co_return;
    }
    // The decode gives the texture the image's size and keeps its 16-bit format.
    auto texture = std::make_unique<engine::Texture2D>(1, 1, engine::TextureFormat::ARGB4444, /*mipChain=*/false);
    const std::string& bytes = download->bytes();
    std::string problem;
    if (!texture->LoadImage({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &problem)) {
        engine::Log::Error("LoadFromStreamAssets: " + path + " is not a readable image: " + problem);
        co_return;
    }
    const engine::Rect whole{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    std::unique_ptr<engine::Sprite> sprite =
        engine::Sprite::Create(texture.get(), whole, {0.5f, 0.5f}, 100, {}, "wtex" + fileName);
    if (!sprite) co_return; // not expected for the whole of a decoded texture; Create logged why
    // Both objects are handed over only once both exist. Moving the unique_ptr leaves the texture
    // at the same address, so the pointer given to Sprite::Create stays valid.
    self->mTex = std::move(texture);
    self->mSprite = std::move(sprite);
    renderer->sprite = self->mSprite.get();
    renderer->color = engine::Color{1, 1, 1, 1};
    download.reset();
}
} // namespace

std::string LoadFromStreamAssets::FileUrl(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // unsigned char keeps c >> 4 within 0 to 15 for bytes above 0x7F. A space (0x20) becomes
    // "%20", while "/" stays as the folder separator.
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

void LoadFromStreamAssets::KeepDeclared() {}

void LoadFromStreamAssets::Start() {
    if (fileName.empty()) return;
    mTask = engine::StartTask(this, ShowStreamImage(this, fileName));
}

void LoadFromStreamAssets::OnDestroy() {
    // The renderer's handle reads null once the sprite is gone.
    mSprite.reset();
    mTex.reset();
}
