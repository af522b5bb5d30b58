#include "binding/UiApiLua.h"

#include <initializer_list>
#include <utility>

#include "binding/LuaClass.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"

namespace binding {

const ClassInfo* ClassOfTable(lua_State* L, int idx) {
    if (!lua_istable(L, idx) || !lua_getmetatable(L, idx)) return nullptr;
    lua_getfield(L, -1, "__class");
    const ClassInfo* cls = lua_islightuserdata(L, -1) ? static_cast<const ClassInfo*>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 2);
    return cls;
}

namespace {
// The class table at a dotted global path, read raw so a look-up never runs script code.
const ClassInfo* ClassOfName(lua_State* L, const std::string& name) {
    int top = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (lua_istable(L, -1)) {
        size_t dot = name.find('.', start);
        std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        lua_pushlstring(L, part.data(), part.size());
        lua_rawget(L, -2);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    const ClassInfo* cls = ClassOfTable(L, -1);
    lua_settop(L, top);
    // Only a table registered under exactly this name stands for it (not one stored elsewhere).
    return cls && cls->fullName == name ? cls : nullptr;
}
} // namespace

bool ToComponentType(lua_State* L, int idx, ComponentTypeArg& out) {
    if (lua_type(L, idx) == LUA_TSTRING) {
        size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);
        out.name.assign(s, len);
        out.cls = ClassOfName(L, out.name);
        return !out.name.empty();
    }
    const ClassInfo* cls = ClassOfTable(L, idx);
    if (!cls) return false;
    out.name = cls->fullName;
    out.cls = cls;
    return true;
}

bool ComponentTypeArg::Matches(const LuaState& state, const engine::Component* component) const {
    if (!component || component->IsDestroyed()) return false;
    if (name == component->TypeName()) return true;
    if (!cls) return false;
    const ClassInfo* dynamic = state.DynamicClass(component, nullptr);
    return dynamic && dynamic->DerivesFrom(cls);
}

engine::Component* FindComponent(const LuaState& state, const engine::GameObject* go, const ComponentTypeArg& type) {
    if (!go) return nullptr;
    for (size_t i = 0; i < go->componentCount(); ++i)
        if (engine::Component* c = go->GetComponentAt(i); type.Matches(state, c)) return c;
    return nullptr;
}

namespace {
using detail::ScriptError;
using engine::Component;
using engine::GameObject;
using engine::RectTransform;
using engine::Transform;
using engine::Vector3;

const LuaState& StateOf(lua_State* L) { return *LuaState::From(L); }

// Depth first through the object and its descendants; inactive objects only when asked, as the
// engine's own look-ups do.
void Collect(const LuaState& state, const GameObject* go, const ComponentTypeArg& type, bool includeInactive,
             bool firstOnly, std::vector<Component*>& out) {
    if (!includeInactive && !go->activeInHierarchy()) return;
    for (size_t i = 0; i < go->componentCount(); ++i) {
        Component* c = go->GetComponentAt(i);
        if (!type.Matches(state, c)) continue;
        out.push_back(c);
        if (firstOnly) return;
    }
    const Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        Collect(state, t->GetChild(i)->gameObject(), type, includeInactive, firstOnly, out);
        if (firstOnly && !out.empty()) return;
    }
}

// GameObject and Component look-ups. They read the state the call runs in for the classes' relations.
int AddComponent(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        ComponentTypeArg type;
        if (!LuaState::ToBox(L, 1) || !LuaType<GameObject*>::Is(L, 1) || lua_gettop(L) != 2 ||
            !ToComponentType(L, 2, type))
            throw ScriptError("invalid arguments to method: GameObject.AddComponent");
        GameObject* go = LuaType<GameObject*>::Get(L, 1);
        if (!go) throw ScriptError(DestroyedMessage("GameObject.AddComponent"));
        if (!engine::ComponentRegistry::IsRegistered(type.name))
            throw ScriptError("GameObject.AddComponent: no component type named '" + type.name + "'");
        Component* added = go->AddComponent(std::string_view(type.name)); // sends Awake and OnEnable
        return PushValue(L, added);
    });
}

// Self is a game object or any component (the look-up runs on its object).
GameObject* SelfObject(lua_State* L) {
    const std::string operation = detail::OperationName(L);
    Box* box = LuaState::ToBox(L, 1);
    if (!box) throw ScriptError("invalid arguments to method: " + operation);
    if (LuaType<GameObject*>::Is(L, 1)) {
        GameObject* go = LuaType<GameObject*>::Get(L, 1);
        if (!go) throw ScriptError(DestroyedMessage(operation));
        return go;
    }
    if (LuaType<Component*>::Is(L, 1)) {
        Component* c = LuaType<Component*>::Get(L, 1);
        if (!c || !c->gameObject()) throw ScriptError(DestroyedMessage(operation));
        return c->gameObject();
    }
    throw ScriptError("invalid arguments to method: " + operation);
}

ComponentTypeArg TypeArgument(lua_State* L, int maxArgs) {
    ComponentTypeArg type;
    if (lua_gettop(L) < 2 || lua_gettop(L) > maxArgs || !ToComponentType(L, 2, type))
        throw ScriptError("invalid arguments to method: " + detail::OperationName(L));
    return type;
}

bool IncludeInactive(lua_State* L) {
    if (lua_isnoneornil(L, 3)) return false;
    if (!lua_isboolean(L, 3)) throw ScriptError("invalid arguments to method: " + detail::OperationName(L));
    return lua_toboolean(L, 3) != 0;
}

int PushComponents(lua_State* L, const std::vector<Component*>& found) {
    lua_createtable(L, static_cast<int>(found.size()), 0);
    for (size_t i = 0; i < found.size(); ++i) {
        PushValue(L, found[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

int GetComponent(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        GameObject* go = SelfObject(L);
        ComponentTypeArg type = TypeArgument(L, 2);
        return PushValue(L, FindComponent(StateOf(L), go, type));
    });
}

int GetComponents(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        GameObject* go = SelfObject(L);
        ComponentTypeArg type = TypeArgument(L, 2);
        std::vector<Component*> found;
        for (size_t i = 0; i < go->componentCount(); ++i)
            if (Component* c = go->GetComponentAt(i); type.Matches(StateOf(L), c)) found.push_back(c);
        return PushComponents(L, found);
    });
}

int GetComponentInChildren(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        GameObject* go = SelfObject(L);
        ComponentTypeArg type = TypeArgument(L, 3);
        std::vector<Component*> found;
        Collect(StateOf(L), go, type, IncludeInactive(L), true, found);
        return PushValue(L, found.empty() ? nullptr : found.front());
    });
}

int GetComponentsInChildren(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        GameObject* go = SelfObject(L);
        ComponentTypeArg type = TypeArgument(L, 3);
        std::vector<Component*> found;
        Collect(StateOf(L), go, type, IncludeInactive(L), false, found);
        return PushComponents(L, found);
    });
}

int GetComponentInParent(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        GameObject* go = SelfObject(L);
        ComponentTypeArg type = TypeArgument(L, 3);
        const bool includeInactive = IncludeInactive(L);
        for (const Transform* t = go->transform(); t; t = t->parent()) {
            const GameObject* at = t->gameObject();
            if (!includeInactive && !at->activeInHierarchy()) continue;
            if (Component* c = FindComponent(StateOf(L), at, type)) return PushValue(L, c);
        }
        lua_pushnil(L);
        return 1;
    });
}

// typeof(Button) is Button: the class table is the type object.
int TypeOf(lua_State* L) {
    if (!ClassOfTable(L, 1)) return luaL_error(L, "typeof: %s is not a registered class", luaL_typename(L, 1));
    lua_settop(L, 1);
    return 1;
}

// Enum values as tables of numbers under a class or global table: RectTransform.Axis.Horizontal.
void EnumTable(lua_State* L, const std::string& path, std::initializer_list<std::pair<const char*, int>> values) {
    PushNamespaceTable(L, path);
    for (const auto& [key, value] : values) {
        lua_pushnumber(L, value);
        lua_setfield(L, -2, key);
    }
    lua_pop(L, 1);
}

// RectTransform
RectTransform::Axis CheckAxis(int axis) {
    if (axis < 0 || axis > 1) throw ScriptError("RectTransform: axis " + std::to_string(axis) + " is not 0 or 1");
    return static_cast<RectTransform::Axis>(axis);
}
void SetSizeWithCurrentAnchors(RectTransform* rt, int axis, float size) {
    rt->SetSizeWithCurrentAnchors(CheckAxis(axis), size);
}
void SetInsetAndSizeFromParentEdge(RectTransform* rt, int edge, float inset, float size) {
    if (edge < 0 || edge > 3) throw ScriptError("RectTransform: edge " + std::to_string(edge) + " is not 0..3");
    rt->SetInsetAndSizeFromParentEdge(static_cast<RectTransform::Edge>(edge), inset, size);
}

// rt:GetWorldCorners([corners]): fills the table given (or a new one) with the four corners, bottom-left,
// top-left, top-right, bottom-right, and returns it.
template <void (RectTransform::*Corners)(Vector3[4]) const>
int PushCorners(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        const bool withTable = lua_gettop(L) == 2 && lua_istable(L, 2);
        if (!LuaState::ToBox(L, 1) || !LuaType<RectTransform*>::Is(L, 1) || lua_gettop(L) > 2 ||
            (lua_gettop(L) == 2 && !withTable))
            throw ScriptError("invalid arguments to method: " + detail::OperationName(L));
        RectTransform* rt = LuaType<RectTransform*>::Get(L, 1);
        if (!rt) throw ScriptError(DestroyedMessage(detail::OperationName(L)));
        Vector3 corners[4];
        (rt->*Corners)(corners);
        if (withTable)
            lua_pushvalue(L, 2);
        else
            lua_createtable(L, 4, 0);
        for (int i = 0; i < 4; ++i) {
            LuaType<Vector3>::Push(L, corners[i]);
            lua_rawseti(L, -2, i + 1);
        }
        return 1;
    });
}

// Raw glue functions carry their operation's name the way registered ones do.
void SetNamed(lua_State* L, const char* table, const char* name, lua_CFunction f) {
    PushNamespaceTable(L, table);
    std::string qualified = std::string(table) + "." + name;
    lua_pushstring(L, qualified.c_str());
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

void RegisterRectTransform(LuaState& state) {
    // Size and anchor changes tell the object's components (layouts, graphics) at once.
    LuaClass<RectTransform>(state, "RectTransform")
        .Base<Transform>()
        .Property<&RectTransform::anchorMin, &RectTransform::SetAnchorMin>("anchorMin", kMayCallLua)
        .Property<&RectTransform::anchorMax, &RectTransform::SetAnchorMax>("anchorMax", kMayCallLua)
        .Property<&RectTransform::pivot, &RectTransform::SetPivot>("pivot", kMayCallLua)
        .Property<&RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition>("anchoredPosition",
                                                                                         kMayCallLua)
        .Property<&RectTransform::anchoredPosition3D, &RectTransform::SetAnchoredPosition3D>("anchoredPosition3D",
                                                                                             kMayCallLua)
        .Property<&RectTransform::sizeDelta, &RectTransform::SetSizeDelta>("sizeDelta", kMayCallLua)
        .Property<&RectTransform::offsetMin, &RectTransform::SetOffsetMin>("offsetMin", kMayCallLua)
        .Property<&RectTransform::offsetMax, &RectTransform::SetOffsetMax>("offsetMax", kMayCallLua)
        .ReadOnly<&RectTransform::rect>("rect")
        .Method<&SetSizeWithCurrentAnchors>("SetSizeWithCurrentAnchors", kMayCallLua)
        .Method<&SetInsetAndSizeFromParentEdge>("SetInsetAndSizeFromParentEdge", kMayCallLua);
    lua_State* L = state.L();
    SetNamed(L, "RectTransform", "GetWorldCorners", &PushCorners<&RectTransform::GetWorldCorners>);
    SetNamed(L, "RectTransform", "GetLocalCorners", &PushCorners<&RectTransform::GetLocalCorners>);
    EnumTable(L, "RectTransform.Axis", {{"Horizontal", 0}, {"Vertical", 1}});
    EnumTable(L, "RectTransform.Edge", {{"Left", 0}, {"Right", 1}, {"Top", 2}, {"Bottom", 3}});
}

} // namespace

void RegisterComponentLookups(LuaState& state) {
    lua_State* L = state.L();
    // Adding a component runs its Awake and OnEnable, which may be scripted.
    SetNamed(L, "GameObject", "AddComponent", &AddComponent);
    for (const char* table : {"GameObject", "Component"}) {
        SetNamed(L, table, "GetComponent", &GetComponent);
        SetNamed(L, table, "GetComponents", &GetComponents);
        SetNamed(L, table, "GetComponentInChildren", &GetComponentInChildren);
        SetNamed(L, table, "GetComponentsInChildren", &GetComponentsInChildren);
        SetNamed(L, table, "GetComponentInParent", &GetComponentInParent);
    }
    lua_pushcfunction(L, &TypeOf);
    lua_setglobal(L, "typeof");
}

void RegisterUiApi(LuaState& state) { RegisterRectTransform(state); }

} // namespace binding
