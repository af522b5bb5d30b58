#pragma once
// Places a copy of a loaded template asset in the scene.
namespace engine {
class GameObject;
class Object;
class Transform;
} // namespace engine

namespace UAsset {

// A copy of an object template (or of a scene object) under parent; null for any other asset.
engine::GameObject* InstantiateAsset(const engine::Object* asset, engine::Transform* parent = nullptr);

} // namespace UAsset
