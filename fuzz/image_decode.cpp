// Decodes arbitrary bytes as an image file, as texture entries of bundles and downloaded pictures are:
// a refusal or a texture, never a crash, an out-of-bounds read or an allocation the header alone asks for.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/Log.h"
#include "engine/render/Texture2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        engine::Log::SetSink(nullptr);
        return true;
    }();
    (void)quiet;
    std::span<const uint8_t> bytes(data, size);
    std::string error;
    auto texture = engine::Texture2D::FromImage(bytes, "fuzz", &error);
    if (texture) {
        (void)texture->GetPixel(0, 0);
        (void)texture->GetPixel(texture->width() - 1, texture->height() - 1);
        if (int64_t(texture->width()) * texture->height() <= 4096) (void)texture->EncodeToPNG();
    }
    // The other way in: into a texture of a set format, which keeps it and converts the pixels.
    engine::Texture2D small(1, 1, engine::TextureFormat::ARGB4444, true);
    if (small.LoadImage(bytes, &error)) (void)small.GetPixel(0, 0, small.mipmapCount() - 1);
    return 0;
}
