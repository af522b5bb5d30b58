#include "engine/bundle/BundleFormat.h"

#include <cstring>

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#endif

namespace engine {

std::string_view AssetTypeName(AssetType type) {
    switch (type) {
    case AssetType::Text: return "text";
    case AssetType::Binary: return "binary";
    case AssetType::BundleManifest: return "bundle-manifest";
    case AssetType::Texture: return "texture";
    case AssetType::Sprite: return "sprite";
    case AssetType::Material: return "material";
    case AssetType::Template: return "template";
    case AssetType::Scene: return "scene";
    case AssetType::AudioClip: return "audio-clip";
    case AssetType::Font: return "font";
    case AssetType::AnimationClip: return "animation-clip";
    }
    return "unknown";
}

std::optional<AssetType> AssetTypeFromByte(uint8_t value) {
    if (value < 1 || value > kLastAssetType) return std::nullopt;
    return static_cast<AssetType>(value);
}

uint64_t bundle_format::EntryHash(const void* data, size_t size) {
#if defined(__x86_64__) || defined(__i386__)
    // The same hash, with the widest vector unit the machine has: the library's default build is SSE2,
    // which on a large entry costs more than reading it.
    return XXH3_64bits_dispatch(data, size);
#else
    return XXH3_64bits(data, size);
#endif
}

bool bundle_format::IsCleanUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Names are mostly ASCII: eight bytes at a time while none has its top bit set or is zero.
        constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (((word | (word - kLow)) & kHigh) != 0) break; // a byte >= 0x80, or a zero byte
            p += 8;
        }
        if (p == end) break;
        unsigned char c = *p;
        if (c == 0) return false;
        if (c < 0x80) {
            ++p;
            continue;
        }
        size_t extra;
        uint32_t code;
        if ((c & 0xE0) == 0xC0)
            extra = 1, code = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, code = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, code = c & 0x07;
        else
            return false;
        if (size_t(end - p) <= extra) return false;
        for (size_t i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        static constexpr uint32_t kMinCode[] = {0, 0x80, 0x800, 0x10000};
        if (code < kMinCode[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

} // namespace engine
