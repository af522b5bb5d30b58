// Script glue of the map fog manager, its onUpdate list, and the identity-only class of the fog
// component it refers to (when nothing else has registered one).
#include <luajit-2.1/lua.hpp>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/LuaClass.h"
#include "binding/LuaState.h"
#include "binding/LuaTypes.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"
#include "fog/FogOfWarManager.h"

namespace Vaskor {
namespace {

// What a script may assign to onUpdate: nil (empties it), a function (it becomes the only entry), or
// an onUpdate list (its entries are copied; the manager's own list is left as it is).
struct UpdateAssignment {
    // At most one of the two is set; both empty stands for nil.
    binding::LuaCallbackPtr function;
    std::shared_ptr<FogUpdateList> list;
};

} // namespace
} // namespace Vaskor

template <>
struct binding::LuaType<Vaskor::UpdateAssignment> {
    static bool Is(lua_State* L, int i) {
        return lua_isnil(L, i) || lua_isfunction(L, i) || LuaType<Vaskor::FogUpdateList*>::Is(L, i);
    }
    // Relies on Is having accepted the value: whatever is neither a function nor nil is read as a
    // list.
    static Vaskor::UpdateAssignment Get(lua_State* L, int i) {
        Vaskor::UpdateAssignment value;
        if (lua_isfunction(L, i))
            value.function = LuaState::From(L)->MakeCallback(L, i, "onUpdate");
        else if (!lua_isnil(L, i))
            value.list = LuaType<std::shared_ptr<Vaskor::FogUpdateList>>::Get(L, i);
        return value;
    }
};

namespace Vaskor {
namespace {

using engine::Transform;
using engine::Vector3;

constexpr const char* kListClass = "Vaskor.FogOfWarUpdateList";

// Being noreturn, it lets Need and SetFogImage use the pointer right after their check. The
// operation completes the message, as in "invalid arguments to method:
// Vaskor.FogOfWarManager.GetFogPos".
[[noreturn]] void InvalidArguments(const char* operation) {
    throw std::invalid_argument(std::string("invalid arguments to method: ") + FogOfWarManager::kClassName + "." +
                                operation);
}

// Nil fits any handle parameter; these operations need the object.
template <class T>
T& Need(T* value, const char* operation) {
    if (!value) InvalidArguments(operation);
    return *value;
}

// Takes any component and narrows it here. dynamic_cast of null gives null, so nil and a component
// of another type end in the same error.
void SetFogImage(FogOfWarManager* m, engine::Component* image, float scale) {
    auto* raw = dynamic_cast<engine::RawImage*>(image);
    if (!raw) InvalidArguments("SetFogImage");
    m->SetFogImage(*raw, scale);
}

Vector3 GetFogPos(FogOfWarManager* m, Transform* trans) { return m->GetFogPos(Need(trans, "GetFogPos")); }

// Turns the false result and its message into an exception, while a missing file still returns
// quietly. Save is bound directly and gives its bool instead.
void Load(FogOfWarManager* m) {
    std::string error;
    if (!m->Load(error)) throw std::runtime_error(std::string(FogOfWarManager::kClassName) + ".Load: " + error);
}

// Default arguments are not part of a method pointer's type, so binding the member directly would
// lose them. The optionals repeat the defaults 0 and false and must be kept equal to those in the
// manager's declaration.
void RevealFog(FogOfWarManager* m, Vector3 pos, float radius, float duration, std::optional<uint8_t> falloff,
               std::optional<bool> reversed) {
    m->RevealFog(pos, radius, duration, falloff.value_or(0), reversed.value_or(false));
}

void PostCircle(FogOfWarManager* m, Vector3 pos, float radius, std::optional<uint8_t> falloff,
                std::optional<bool> reversed) {
    m->PostCircle(pos, radius, falloff.value_or(0), reversed.value_or(false));
}

FoW::FogOfWar* GetFow(FogOfWarManager* m) { return m->fow.Get(); }
void SetFow(FogOfWarManager* m, FoW::FogOfWar* v) { m->fow = v; }
engine::Camera* GetFowCamera(FogOfWarManager* m) { return m->fowCamera.Get(); }
void SetFowCamera(FogOfWarManager* m, engine::Camera* v) { m->fowCamera = v; }
Transform* GetFogImage(FogOfWarManager* m) { return m->fogImage.Get(); }
// Stores the handle alone, without refitting camera or grid as SetFogImage does; GetFogPos
// measures from the new transform from then on.
void SetFogImageField(FogOfWarManager* m, Transform* v) { m->fogImage = v; }
float GetFogImageScale(FogOfWarManager* m) { return m->fogImageScale; }
// Changes the factor in GetFogPos at once but neither mapSize nor the camera, so a value other
// than the one given to SetFogImage makes positions and grid disagree.
void SetFogImageScale(FogOfWarManager* m, float v) { m->fogImageScale = v; }
engine::GameObject* GetSatellite(FogOfWarManager* m) { return m->satellite.Get(); }
void SetSatellite(FogOfWarManager* m, engine::GameObject* v) { m->satellite = v; }
float GetMovementSpeed(FogOfWarManager* m) { return m->movementSpeed; }
void SetMovementSpeed(FogOfWarManager* m, float v) { m->movementSpeed = v; }
Transform* GetStartPosition(FogOfWarManager* m) { return m->startPosition.Get(); }
void SetStartPosition(FogOfWarManager* m, Transform* v) { m->startPosition = v; }

// Builds a new vector on each read, so editing the result does not change the manager until it is
// assigned back. A handle that gives null keeps its place as a null pointer.
std::vector<Transform*> GetWaypoints(FogOfWarManager* m) {
    std::vector<Transform*> out;
    out.reserve(m->waypoints.size());
    for (const auto& waypoint : m->waypoints) out.push_back(waypoint.Get());
    return out;
}
void SetWaypoints(FogOfWarManager* m, std::vector<Transform*> v) { m->waypoints.assign(v.begin(), v.end()); }

// A UI rect; scripts see it as a transform.
Transform* GetImageRoot(FogOfWarManager* m) { return m->imageRoot.Get(); }
// Nil clears the field, since the cast of null gives null and the throw is passed by. A transform
// that is not a rect throws before anything is stored.
void SetImageRoot(FogOfWarManager* m, Transform* v) {
    auto* rect = dynamic_cast<engine::RectTransform*>(v);
    if (v && !rect) throw std::invalid_argument(std::string(FogOfWarManager::kClassName) + ".imageRoot: not a UI rect");
    m->imageRoot = rect;
}

std::shared_ptr<FogUpdateList> GetOnUpdate(FogOfWarManager* m) { return m->onUpdate; }
// Refills the manager's own list instead of replacing it, so a script that fetched onUpdate
// earlier still sees the current entries. The old entries all go, steps of running reveals
// included.
void SetOnUpdate(FogOfWarManager* m, UpdateAssignment value) {
    // ListAdd has already changed this list in place. Going on would add the entries again under
    // new ids, and a running reveal could no longer remove its step by the id it was given.
    if (value.list && value.list == m->onUpdate) return; // m.onUpdate = m.onUpdate + f
    const std::vector<FogUpdateList::Entry> copied =
        value.list ? value.list->entries() : std::vector<FogUpdateList::Entry>{};
    m->onUpdate->Clear();
    if (value.function) m->onUpdate->Add(std::move(value.function));
    for (const auto& entry : copied) {
        if (const auto* step = std::get_if<FogUpdateList::Step>(&entry.call))
            m->onUpdate->Add(*step);
        else
            m->onUpdate->Add(std::get<binding::LuaCallbackPtr>(entry.call));
    }
}

// list:Add(f), and list + f (which gives the list back).
int ListAdd(lua_State* L) {
    // With f + list the same function is called, but the list is then at index 2 and fails the
    // function check: the list has to stand on the left.
    FogUpdateList* list = binding::LuaType<FogUpdateList*>::FromBox(binding::LuaState::ToBox(L, 1));
    if (!list || !lua_isfunction(L, 2)) return luaL_error(L, "invalid arguments to method: %s.Add", kListClass);
    list->Add(binding::LuaState::From(L)->MakeCallback(L, 2, "onUpdate"));
    // Leaves the list as the one result, so calls can be chained and the sum can be assigned back
    // to onUpdate.
    lua_settop(L, 1);
    return 1;
}

// list:Remove(f), and list - f: takes out the last entry holding that function, as a delegate does.
int ListRemove(lua_State* L) {
    FogUpdateList* list = binding::LuaType<FogUpdateList*>::FromBox(binding::LuaState::ToBox(L, 1));
    if (!list || !lua_isfunction(L, 2)) return luaL_error(L, "invalid arguments to method: %s.Remove", kListClass);
    const auto& entries = list->entries();
    // Runs backwards to meet the last match first: removing f from f, g, f leaves f, g. Testing i
    // before lowering it ends an empty list without using a wrapped index.
    for (size_t i = entries.size(); i-- > 0;) {
        const auto* callback = std::get_if<binding::LuaCallbackPtr>(&entries[i].call);
        if (!callback || !*callback || (*callback)->IsNull()) continue;
        (*callback)->Push(L);
        // A raw comparison is by identity: two closures created from the same source text differ,
        // so a script has to keep the function it added in order to remove it.
        const bool same = lua_rawequal(L, -1, 2) != 0;
        lua_pop(L, 1);
        if (same) {
            // Erasing shifts the entries and invalidates callback, so the loop must end here.
            list->Remove(entries[i].id);
            break;
        }
    }
    lua_settop(L, 1);
    return 1;
}

void ClearList(FogUpdateList* list) { list->Clear(); }
int ListCount(FogUpdateList* list) { return static_cast<int>(list->size()); }
void InvokeList(FogUpdateList* list) { list->Invoke(); }

// Whether Table.Name is already a class table.
bool HasClassIn(lua_State* L, const char* table, const char* name) {
    lua_getglobal(L, table);
    // lua_getfield on a nil global would raise an error, hence the check. Both branches leave two
    // values on the stack, which the pop of 2 below takes off.
    if (lua_istable(L, -1))
        lua_getfield(L, -1, name);
    else
        lua_pushnil(L);
    const bool found = lua_istable(L, -1);
    lua_pop(L, 2);
    return found;
}

} // namespace

void RegisterFogOfWarManager(binding::LuaState& state) {
    lua_State* L = state.L();
    // Scripts hand the fog component back to the manager; other fog glue may give it more (the camera
    // comes with the engine's render glue).
    if (!HasClassIn(L, "FoW", "FogOfWar"))
        binding::LuaClass<FoW::FogOfWar>(state, "FoW.FogOfWar").Base<engine::Component>();

    binding::LuaClass<FogUpdateList>(state, kListClass)
        .Raw("Add", ListAdd)
        .Raw("Remove", ListRemove)
        .Method<&ClearList>("Clear")
        .Method<&InvokeList>("Invoke", binding::kMayCallLua)
        .ReadOnly<&ListCount>("count");
    // Lua looks for operators in the metatable, not among the methods. They are the same functions
    // as Add and Remove, so list + f edits the list in place and makes no new one.
    state.PushMetatable(L, &binding::ClassOf<FogUpdateList>());
    lua_pushcfunction(L, ListAdd);
    lua_setfield(L, -2, "__add");
    lua_pushcfunction(L, ListRemove);
    lua_setfield(L, -2, "__sub");
    lua_pop(L, 1);

    binding::LuaClass<FogOfWarManager>(state, FogOfWarManager::kClassName)
        .Base<engine::Component>()
        .Method<&FogOfWarManager::SetRecord>("SetRecord")
        .Method<&SetFogImage>("SetFogImage")
        .Method<&GetFogPos>("GetFogPos")
        .Method<&FogOfWarManager::IsInFog>("IsInFog")
        .Method<&FogOfWarManager::GetFogValue>("GetFogValue")
        .Method<&FogOfWarManager::Reset>("Reset")
        .Method<&FogOfWarManager::Clear>("Clear")
        .Method<&FogOfWarManager::Save>("Save")
        .Method<&Load>("Load")
        .Method<&RevealFog>("RevealFog")
        .Method<&PostCircle>("PostCircle")
        .Property<&GetSatellite, &SetSatellite>("satellite")
        .Property<&GetMovementSpeed, &SetMovementSpeed>("movementSpeed")
        .Property<&GetWaypoints, &SetWaypoints>("waypoints")
        .Property<&GetFow, &SetFow>("fow")
        .Property<&GetFowCamera, &SetFowCamera>("fowCamera")
        .Property<&GetOnUpdate, &SetOnUpdate>("onUpdate")
        .Property<&GetFogImage, &SetFogImageField>("fogImage")
        .Property<&GetFogImageScale, &SetFogImageScale>("fogImageScale")
        .Property<&GetImageRoot, &SetImageRoot>("imageRoot")
        .Property<&GetStartPosition, &SetStartPosition>("startPosition");
}

} // namespace Vaskor
