#include "binding/EngineApiLua.h"

#include "binding/LuaClass.h"
#include "binding/RenderApiLua.h"
#include "binding/UiApiLua.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/core/Platform.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"

namespace binding {
namespace {
using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::Transform;
using engine::Vector3;

// Object
void DestroyObject(Object* object, std::optional<float> delay) { Object::Destroy(object, delay.value_or(0)); }
int InstanceId(Object* object) { return object->GetInstanceID(); }
std::string ObjectName(Object* object) { return object->GetName(); }
void SetObjectName(Object* object, std::string name) { object->SetName(std::move(name)); }

// GameObject
GameObject* NewGameObject(std::optional<std::string> name) {
    return GameObject::Create(name.value_or("New Game Object"));
}
GameObject* FindGameObject(std::string path) { return GameObject::Find(path); }
GameObject* FindWithTag(std::string tag) { return GameObject::FindWithTag(tag); }
std::string GetTag(GameObject* go) { return go->tag(); }
void SetTag(GameObject* go, std::string tag) { go->SetTag(std::move(tag)); }
Transform* GetTransform(GameObject* go) { return go->transform(); }
GameObject* Instantiate(GameObject* original, std::optional<Transform*> parent) {
    return original ? engine::Instantiate(original, parent.value_or(nullptr)) : nullptr;
}
// A template loaded from a bundle is instantiated the way a scene object is copied; a scene file is
// not a template and gives nothing.
GameObject* InstantiateTemplate(engine::ObjectTemplate* original, std::optional<Transform*> parent) {
    if (!original || original->IsScene()) return nullptr;
    return original->Instantiate(parent.value_or(nullptr));
}

// Component
GameObject* ComponentObject(Component* c) { return c->gameObject(); }
Transform* ComponentTransform(Component* c) { return c->transform(); }

// Transform
void SetParent(Transform* t, Transform* parent, std::optional<bool> worldPositionStays) {
    // An omitted flag counts as true, so leaving it out is the same as passing true.
    t->SetParent(parent, worldPositionStays.value_or(true));
}
// The index goes through unshifted; nothing here converts it from Lua's usual counting from 1.
Transform* GetChild(Transform* t, int index) { return t->GetChild(index); }
Transform* FindChild(Transform* t, std::string path) { return t->Find(path); }
void Translate(Transform* t, Vector3 v) { t->Translate(v); }

// Texture2D, Sprite, SpriteRenderer
using engine::Material;
using engine::Sprite;
using engine::SpriteRenderer;
using engine::Texture2D;
int TextureWidth(Texture2D* t) { return t->width(); }
int TextureHeight(Texture2D* t) { return t->height(); }
// The PNG file's bytes as a Lua string (Vaskor.Util.WriteBytesFile writes it).
std::string TextureEncodeToPNG(Texture2D* t) {
    const std::vector<uint8_t> png = t->EncodeToPNG();
    return std::string(png.begin(), png.end());
}
Texture2D* SpriteTexture(Sprite* s) { return s->texture(); }
Sprite* RendererSprite(SpriteRenderer* r) { return r->sprite.Get(); }
void SetRendererSprite(SpriteRenderer* r, Sprite* sprite) { r->sprite = sprite; }
engine::Color RendererColor(SpriteRenderer* r) { return r->color; }
void SetRendererColor(SpriteRenderer* r, engine::Color color) { r->color = color; }
int SortingOrder(SpriteRenderer* r) { return r->sortingOrder; }
void SetSortingOrder(SpriteRenderer* r, int order) { r->sortingOrder = order; }
bool FlipX(SpriteRenderer* r) { return r->flipX; }
void SetFlipX(SpriteRenderer* r, bool flip) { r->flipX = flip; }
bool FlipY(SpriteRenderer* r) { return r->flipY; }
void SetFlipY(SpriteRenderer* r, bool flip) { r->flipY = flip; }
Material* RendererMaterial(SpriteRenderer* r) { return r->material.Get(); }
void SetRendererMaterial(SpriteRenderer* r, Material* material) { r->material = material; }

// Input
int TouchCount() { return engine::Input::touchCount(); }
// Builds a fresh Lua table for one touch. The table is a snapshot: later input does not update a
// table the script has kept.
int GetTouch(lua_State* L) {
    // Raises a Lua error if the argument is not a number. The cast drops the fraction, so 1.9 asks
    // for touch 1.
    int index = static_cast<int>(luaL_checknumber(L, 1));
    // Indices start at 0: with two touches 0 and 1 are accepted and 2 raises the error. luaL_error
    // does not return, so GetTouch below sees only an index in range.
    if (index < 0 || index >= engine::Input::touchCount()) return luaL_error(L, "touch index %d out of range", index);
    engine::Touch touch = engine::Input::GetTouch(index);
    // No array part and room for four named fields, matching the four set below; adjust the 4 when
    // adding a field, to avoid a rehash.
    lua_createtable(L, 0, 4);
    lua_pushnumber(L, touch.fingerId);
    // After each push the value is on top and the table just below it, hence -2. lua_setfield pops
    // the value, which puts the table back on top for the next field.
    lua_setfield(L, -2, "fingerId");
    // The -2 below relies on Push leaving exactly one value on the stack.
    LuaType<engine::Vector2>::Push(L, touch.position);
    lua_setfield(L, -2, "position");
    LuaType<engine::Vector2>::Push(L, touch.deltaPosition);
    lua_setfield(L, -2, "deltaPosition");
    // Scripts receive the phase as the enum's number, so renumbering the enum would change what
    // they compare against.
    lua_pushnumber(L, static_cast<int>(touch.phase));
    lua_setfield(L, -2, "phase");
    // One result: the table, which is on top again.
    return 1;
}

// Debug
void DebugLog(std::string text) { engine::Log::Info(text); }
void DebugWarning(std::string text) { engine::Log::Warning(text); }
void DebugError(std::string text) { engine::Log::Error(text); }

// This is the engine's own platform name, not the bundle folder name from UAsset::Utility, so the
// two should not be swapped in paths.
std::string PlatformName() { return engine::RuntimePlatformName(engine::Platform::Current().platform); }
// The paths are data members of the current Platform, so these functions wrap them in the getter
// form that StaticReadOnly takes. They are read again at each access.
std::string PersistentDataPath() { return engine::Platform::Current().persistentDataPath; }
std::string StreamingAssetsPath() { return engine::Platform::Current().streamingAssetsPath; }
std::string DataPath() { return engine::Platform::Current().dataPath; }
int ScreenWidth() { return engine::Screen::width(); }
int ScreenHeight() { return engine::Screen::height(); }
} // namespace

// Operations that run component notifications (enable, disable, destroy, parent and child changes) may
// reach scripts, so they keep the lua_CFunction path.
void RegisterEngineApi(LuaState& state) {
    LuaClass<Object>(state, "Object")
        .Static<&DestroyObject>("Destroy")
        .Static<&Object::DestroyImmediate>("DestroyImmediate", kMayCallLua)
        .Static<&Object::DontDestroyOnLoad>("DontDestroyOnLoad")
        .Method<&InstanceId>("GetInstanceID")
        .Property<&ObjectName, &SetObjectName>("name");

    LuaClass<engine::ObjectTemplate>(state, "ObjectTemplate").Base<Object>();

    LuaClass<GameObject>(state, "GameObject")
        .Base<Object>()
        .Static<&NewGameObject>("New")
        .Static<&FindGameObject>("Find")
        .Static<&FindWithTag>("FindWithTag")
        .Static<&Instantiate, &InstantiateTemplate>("Instantiate", kMayCallLua)
        .Method<&GameObject::SetActive>("SetActive", kMayCallLua)
        .Method<&GameObject::CompareTag>("CompareTag")
        .ReadOnly<&GetTransform>("transform")
        .ReadOnly<&GameObject::activeSelf>("activeSelf")
        .ReadOnly<&GameObject::activeInHierarchy>("activeInHierarchy")
        .Property<&GetTag, &SetTag>("tag")
        .Property<&GameObject::layer, &GameObject::SetLayer>("layer");

    LuaClass<Component>(state, "Component")
        .Base<Object>()
        .ReadOnly<&ComponentObject>("gameObject")
        .ReadOnly<&ComponentTransform>("transform")
        .Property<&Component::enabled, &Component::SetEnabled>("enabled", kMayCallLua)
        .ReadOnly<&Component::isActiveAndEnabled>("isActiveAndEnabled");
    RegisterComponentLookups(state); // by type object or name, on objects and components

    LuaClass<Transform>(state, "Transform")
        .Base<Component>()
        .ReadOnly<&Transform::parent>("parent")
        .ReadOnly<&Transform::childCount>("childCount")
        .Property<&Transform::localPosition, &Transform::SetLocalPosition>("localPosition")
        .Property<&Transform::position, &Transform::SetPosition>("position")
        .Property<&Transform::localScale, &Transform::SetLocalScale>("localScale")
        .Property<&Transform::localEulerAngles, &Transform::SetLocalEulerAngles>("localEulerAngles")
        .Property<&Transform::eulerAngles, &Transform::SetEulerAngles>("eulerAngles")
        .ReadOnly<&Transform::lossyScale>("lossyScale")
        .Method<&SetParent>("SetParent", kMayCallLua)
        .Method<&GetChild>("GetChild")
        .Method<&FindChild>("Find")
        .Method<&Transform::GetSiblingIndex>("GetSiblingIndex")
        .Method<&Transform::SetSiblingIndex>("SetSiblingIndex", kMayCallLua)
        .Method<&Transform::SetAsFirstSibling>("SetAsFirstSibling", kMayCallLua)
        .Method<&Transform::SetAsLastSibling>("SetAsLastSibling", kMayCallLua)
        .Method<&Transform::TransformPoint>("TransformPoint")
        .Method<&Transform::InverseTransformPoint>("InverseTransformPoint")
        .Method<&Translate>("Translate");

    // Asset objects scripts read; their tables double as the type tables asset loads are given.
    LuaClass<Texture2D>(state, "Texture2D")
        .Base<Object>()
        .ReadOnly<&TextureWidth>("width")
        .ReadOnly<&TextureHeight>("height")
        .Method<&TextureEncodeToPNG>("EncodeToPNG");
    LuaClass<Sprite>(state, "Sprite").Base<Object>().ReadOnly<&SpriteTexture>("texture");
    LuaClass<Material>(state, "Material").Base<Object>();

    RegisterRenderApi(state); // cameras and render textures
    RegisterUiApi(state);     // rect transforms, canvases, graphics, controls, layouts, events

    LuaClass<SpriteRenderer>(state, "SpriteRenderer")
        .Base<Component>()
        .Property<&RendererSprite, &SetRendererSprite>("sprite")
        .Property<&RendererColor, &SetRendererColor>("color")
        .Property<&SortingOrder, &SetSortingOrder>("sortingOrder")
        .Property<&FlipX, &SetFlipX>("flipX")
        .Property<&FlipY, &SetFlipY>("flipY")
        .Property<&RendererMaterial, &SetRendererMaterial>("material");

    using engine::Time;
    LuaClass<Time>(state, "Time")
        .StaticReadOnly<&Time::deltaTime>("deltaTime")
        .StaticReadOnly<&Time::unscaledDeltaTime>("unscaledDeltaTime")
        .StaticReadOnly<&Time::time>("time")
        .StaticReadOnly<&Time::unscaledTime>("unscaledTime")
        .StaticReadOnly<&Time::realtimeSinceStartup>("realtimeSinceStartup")
        .StaticReadOnly<&Time::frameCount>("frameCount")
        .StaticReadOnly<&Time::fixedDeltaTime>("fixedDeltaTime")
        .StaticProperty<&Time::timeScale, &Time::SetTimeScale>("timeScale");

    LuaClass<engine::Application>(state, "Application")
        .Static<&engine::Application::Quit>("Quit")
        .StaticReadOnly<&PlatformName>("platform")
        .StaticReadOnly<&PersistentDataPath>("persistentDataPath")
        .StaticReadOnly<&StreamingAssetsPath>("streamingAssetsPath")
        .StaticReadOnly<&DataPath>("dataPath");

    LuaClass<engine::Screen>(state, "Screen")
        .StaticReadOnly<&ScreenWidth>("width")
        .StaticReadOnly<&ScreenHeight>("height")
        .StaticProperty<&engine::Screen::sleepTimeout, &engine::Screen::SetSleepTimeout>("sleepTimeout");

    LuaClass<engine::Input>(state, "Input").StaticReadOnly<&TouchCount>("touchCount").Raw("GetTouch", GetTouch);

    LuaClass<engine::LayerMask>(state, "LayerMask")
        .Static<&engine::LayerMask::NameToLayer>("NameToLayer")
        .Static<&engine::LayerMask::LayerToName>("LayerToName");

    LuaClass<engine::Log>(state, "Debug")
        .Static<&DebugLog>("Log")
        .Static<&DebugWarning>("LogWarning")
        .Static<&DebugError>("LogError");
}

} // namespace binding
