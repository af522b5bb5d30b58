#pragma once
// How the asset layer puts a sprite on an image control without knowing the UI's classes: the UI
// registers the setter once; AssetHelper.SetImage calls it. Main thread only.
// The client installs the engine image's setter (engine::SetImageSprite) at assembly; without a
// setter SetImage sets nothing and says so.
#include <functional>

namespace engine {
class Component;
class Object;
} // namespace engine

namespace UAsset {

// Sets sprite (null clears it) on image; false when image is not an image control.
using ImageSpriteSetter = std::function<bool(engine::Component* image, engine::Object* sprite)>;

// Replaces the setter (an empty one removes it).
void SetImageSpriteSetter(ImageSpriteSetter setter);
// False (and nothing set) without a setter or when image is not an image control.
bool SetImageSprite(engine::Component* image, engine::Object* sprite);

} // namespace UAsset
