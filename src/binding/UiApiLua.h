#pragma once
// The engine's UI for scripts: rect transforms, components added and found by type, the canvases,
// graphics, controls, layouts and the event system, and the controls' events with script listeners.
//
// A component type travels from scripts as its class table (`go:AddComponent(Button)`,
// `typeof(Button)` gives the same table) or as its name ("Button", "Vaskor.LuaBehaviour"). A class
// table, or the name of a registered class, stands for that class and every class deriving from it,
// so `go:GetComponent(Graphic)` finds an image; a name of a class that is not registered matches the
// component's own type name only. Components of classes scripts were never given (a subclass kept
// private to C++) come as handles of the class asked for.
#include <string>

#include "binding/ClassInfo.h"
#include "binding/LuaTypes.h"
#include "engine/core/Math.h"

namespace engine {
class Component;
class GameObject;
} // namespace engine

namespace binding {

class LuaState;

void RegisterUiApi(LuaState& state);
// AddComponent and the GetComponent family on GameObject and Component, and typeof: registered right
// after Component, so every component class registered later has them.
void RegisterComponentLookups(LuaState& state);

// The registered class whose class table is at idx, or null.
const ClassInfo* ClassOfTable(lua_State* L, int idx);

// A component type as scripts name it.
struct ComponentTypeArg {
    std::string name;               // the component registry's name ("Button", "Vaskor.TextHelper")
    const ClassInfo* cls = nullptr; // the registered class, when there is one

    // Whether `component` is of this type (or derives from it).
    bool Matches(const LuaState& state, const engine::Component* component) const;
};

// Resolves a class table or a type name at idx; false for any other value.
bool ToComponentType(lua_State* L, int idx, ComponentTypeArg& out);

// Pushes a component found as `type`: a handle of its own class when that is registered, else of the
// class asked for (or Component); nil for null.
void PushComponent(lua_State* L, engine::Component* component, const ComponentTypeArg& type);

// The first live component of the type on `go` (null when none).
engine::Component* FindComponent(const LuaState& state, const engine::GameObject* go, const ComponentTypeArg& type);

template <>
struct LuaType<ComponentTypeArg> {
    static bool Is(lua_State* L, int i) {
        ComponentTypeArg type;
        return ToComponentType(L, i, type);
    }
    static ComponentTypeArg Get(lua_State* L, int i) {
        ComponentTypeArg type;
        ToComponentType(L, i, type);
        return type;
    }
};

// Handles kept by components travel as the object's handle (nil for none).
template <class T>
struct LuaType<engine::Handle<T>> {
    static bool Is(lua_State* L, int i) { return LuaType<T*>::Is(L, i); }
    static engine::Handle<T> Get(lua_State* L, int i) { return engine::Handle<T>(LuaType<T*>::Get(L, i)); }
    static int Push(lua_State* L, const engine::Handle<T>& h) { return LuaType<T*>::Push(L, h.Get()); }
};

// An enum value from scripts: one of the numbers listed (anything else does not fit the call).
template <class E, int... kValues>
struct EnumArg {
    E value;
};
template <class E, int... kValues>
struct LuaType<EnumArg<E, kValues...>> {
    static bool Is(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TNUMBER) return false;
        const lua_Number v = lua_tonumber(L, i);
        return ((v == kValues) || ...);
    }
    static EnumArg<E, kValues...> Get(lua_State* L, int i) {
        return {static_cast<E>(static_cast<int>(lua_tonumber(L, i)))};
    }
    static int Push(lua_State* L, EnumArg<E, kValues...> v) {
        return lua_pushnumber(L, static_cast<lua_Number>(static_cast<int>(v.value))), 1;
    }
};

// Rects go to scripts as tables {x, y, width, height, xMin, yMin, xMax, yMax} and come back from any
// table with x, y, width and height.
template <>
struct LuaType<engine::Rect> {
    static bool Is(lua_State* L, int i) {
        return lua_istable(L, i) && detail::FieldIsNumber(L, i, "x") && detail::FieldIsNumber(L, i, "y") &&
               detail::FieldIsNumber(L, i, "width") && detail::FieldIsNumber(L, i, "height");
    }
    static engine::Rect Get(lua_State* L, int i) {
        i = detail::AbsIndex(L, i);
        return {detail::FieldFloat(L, i, "x"), detail::FieldFloat(L, i, "y"), detail::FieldFloat(L, i, "width"),
                detail::FieldFloat(L, i, "height")};
    }
    static int Push(lua_State* L, const engine::Rect& r) {
        lua_createtable(L, 0, 8);
        const std::pair<const char*, float> fields[] = {{"x", r.x},           {"y", r.y},         {"width", r.width},
                                                        {"height", r.height}, {"xMin", r.xMin()}, {"yMin", r.yMin()},
                                                        {"xMax", r.xMax()},   {"yMax", r.yMax()}};
        for (const auto& [key, value] : fields) {
            lua_pushnumber(L, value);
            lua_setfield(L, -2, key);
        }
        return 1;
    }
};

} // namespace binding
