/*
 * Holds the one process-wide sprite setter and forwards calls to it.
 */
#include "assets/ImageSprite.h"

namespace UAsset {
namespace {
ImageSpriteSetter& Setter() {
    // Created on first use and not deleted, so it outlives static destruction.
    static auto* setter = new ImageSpriteSetter();
    return *setter;
}
} // namespace

void SetImageSpriteSetter(ImageSpriteSetter setter) { Setter() = std::move(setter); }

bool SetImageSprite(engine::Component* image, engine::Object* sprite) {
    const ImageSpriteSetter& setter = Setter();
    return setter && setter(image, sprite);
}

} // namespace UAsset
