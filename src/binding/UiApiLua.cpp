/*
 * Gives Lua scripts the engine's user interface: component look-ups, rect transforms, canvases,
 * graphics, controls, layouts, the event system and pointer events. A component type named by a
 * script, as a string or a class table, is resolved to a ComponentTypeArg, which then filters the
 * components of an object, its children or its parents. Plain engine fields become properties
 * through templates over member pointers, while calls that need the Lua stack are hand-written and
 * throw ScriptError from inside detail::Guard. Control events reach scripts as small references
 * that check their owner before each use. Base classes are registered before the classes built on
 * them, and enum values are published as tables of numbers beside the setters that accept them.
 */
#include "binding/UiApiLua.h"

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

#include "binding/LuaClass.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIEvent.h"

namespace binding {

// A class table is known by the light userdata under __class in its metatable. A value that is no
// table, or has no metatable, returns before anything is left on the stack; after that the
// metatable and the field are popped together, so the stack is unchanged on each path.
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
    // The walk leaves each table it passes on the stack. Remembering the height lets one
    // lua_settop clear them whatever the depth of the path.
    int top = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (lua_istable(L, -1)) {
        // For "UIEvent.Bool" the first round finds the dot at 7, looks up "UIEvent" and moves
        // start to 8; the second finds no dot, looks up "Bool" and leaves the loop.
        size_t dot = name.find('.', start);
        std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        lua_pushlstring(L, part.data(), part.size());
        lua_rawget(L, -2);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // The top is now either the value at the end of the path or the non-table that stopped the
    // walk early. ClassOfTable answers null for the latter, so a broken path needs no case of its
    // own.
    const ClassInfo* cls = ClassOfTable(L, -1);
    lua_settop(L, top);
    // Only a table registered under exactly this name stands for it (not one stored elsewhere).
    return cls && cls->fullName == name ? cls : nullptr;
}
} // namespace

// Accepts a type name or a class table. A name that matches no class still succeeds with a null
// cls, so engine components unknown to scripts can be asked for by name; Matches then compares
// names. An empty string or a table that is no class returns false, and the caller turns that into
// an error.
bool ToComponentType(lua_State* L, int idx, ComponentTypeArg& out) {
    // The exact type is tested because lua_isstring would also accept a number, and lua_tolstring
    // would then change the caller's argument into a string in place.
    if (lua_type(L, idx) == LUA_TSTRING) {
        size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);
        out.name.assign(s, len);
        out.cls = ClassOfName(L, out.name);
        return !out.name.empty();
    }
    const ClassInfo* cls = ClassOfTable(L, idx);
    if (!cls) return false;
    // The name is filled in for a class table too, since AddComponent creates components by name.
    out.name = cls->fullName;
    out.cls = cls;
    return true;
}

// Decides whether a component is of the asked type, subclasses included where the class relations
// are known. Null and destroyed components never match, which lets the search loops pass in
// whatever the object holds.
bool ComponentTypeArg::Matches(const LuaState& state, const engine::Component* component) const {
    if (!component || component->IsDestroyed()) return false;
    // The class's own test is final in both directions: when it says no, neither the name nor the
    // script classes are tried.
    if (cls && cls->isInstance) return cls->isInstance(component);
    // Without such a test an exact type name is enough. This is the last chance for a type that
    // has only a name and no class.
    if (name == component->TypeName()) return true;
    if (!cls) return false;
    // The component's own class is looked up and its ancestry followed, so a request for a base
    // class finds a component of a derived one.
    const ClassInfo* dynamic = state.DynamicClass(component, nullptr);
    return dynamic && dynamic->DerivesFrom(cls);
}

// Pushes the component so that the script sees at least the members of the class it asked for. The
// asked class is used only after its isInstance confirms the component; a null component, or a
// type without that test, falls back to Component.
void PushComponent(lua_State* L, engine::Component* component, const ComponentTypeArg& type) {
    // A component of a class scripts were not given shows as the class it was asked for.
    const ClassInfo* asked = type.cls && type.cls->isInstance && component && type.cls->isInstance(component)
                                 ? type.cls
                                 : &ClassOf<engine::Component>();
    LuaState* state = LuaState::From(L);
    state->PushObject(L, component, asked);
    // The handle may have been made earlier as a class above this one: it becomes the nearer one.
    if (Box* box = LuaState::ToBox(L, -1); box && asked != box->cls && asked->DerivesFrom(box->cls)) {
        // The class in the box and the metatable have to change together, since one drives the
        // type checks and the other the members a script can reach. A handle made as Component and
        // now asked for as Image becomes Image; one already Image stays so when asked for as
        // Graphic. lua_setmetatable pops the metatable and leaves the handle on top.
        box->cls = asked;
        state->PushMetatable(L, asked);
        lua_setmetatable(L, -2);
    }
}

// Returns the first match in the object's component order, or null for no match or a null object.
// It looks at this one object only; children and parents are walked by the callers.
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

// Gives the look-ups the LuaState of the running call, which Matches needs to find a component's
// class.
const LuaState& StateOf(lua_State* L) { return *LuaState::From(L); }

// Depth first through the object and its descendants; inactive objects only when asked, as the
// engine's own look-ups do.
void Collect(const LuaState& state, const GameObject* go, const ComponentTypeArg& type, bool includeInactive,
             bool firstOnly, std::vector<Component*>& out) {
    // An inactive object ends the search of its whole branch, its children included.
    if (!includeInactive && !go->activeInHierarchy()) return;
    for (size_t i = 0; i < go->componentCount(); ++i) {
        Component* c = go->GetComponentAt(i);
        if (!type.Matches(state, c)) continue;
        out.push_back(c);
        // With firstOnly the vector never grows past one entry, and the children are not visited
        // once the object itself has a match.
        if (firstOnly) return;
    }
    const Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        Collect(state, t->GetChild(i)->gameObject(), type, includeInactive, firstOnly, out);
        // A match found deeper down has to stop each level above as well, otherwise the siblings
        // would be searched and add further entries.
        if (firstOnly && !out.empty()) return;
    }
}

// GameObject and Component look-ups. They read the state the call runs in for the classes' relations.
int AddComponent(lua_State* L) {
    // Errors are thrown as C++ exceptions inside the lambda and not raised with lua_error, so
    // locals such as the type's strings are destroyed on the way out.
    return detail::Guard(L, [L]() -> int {
        ComponentTypeArg type;
        // Self must be a handle as well as of the right type. With both settled, a null from Get
        // below means that the object is gone, and the error can say so.
        if (!LuaState::ToBox(L, 1) || !LuaType<GameObject*>::Is(L, 1) || lua_gettop(L) != 2 ||
            !ToComponentType(L, 2, type))
            throw ScriptError("invalid arguments to method: GameObject.AddComponent");
        GameObject* go = LuaType<GameObject*>::Get(L, 1);
        if (!go) throw ScriptError(DestroyedMessage("GameObject.AddComponent"));
        // The component is created by name, so what counts is the engine's registry and not
        // whether scripts have a class for it. Checking first gives an error that names the type.
        if (!engine::ComponentRegistry::IsRegistered(type.name))
            throw ScriptError("GameObject.AddComponent: no component type named '" + type.name + "'");
        Component* added = go->AddComponent(std::string_view(type.name)); // sends Awake and OnEnable
        return PushValue(L, added);
    });
}

// Self is a game object or any component (the look-up runs on its object).
GameObject* SelfObject(lua_State* L) {
    // Several Lua functions share this helper, so the name for its error messages comes from the
    // running closure, where SetNamed put it.
    const std::string operation = detail::OperationName(L);
    Box* box = LuaState::ToBox(L, 1);
    if (!box) throw ScriptError("invalid arguments to method: " + operation);
    // The game object is tried before the component. A handle that is neither falls through to the
    // argument error at the end.
    if (LuaType<GameObject*>::Is(L, 1)) {
        GameObject* go = LuaType<GameObject*>::Get(L, 1);
        if (!go) throw ScriptError(DestroyedMessage(operation));
        return go;
    }
    if (LuaType<Component*>::Is(L, 1)) {
        Component* c = LuaType<Component*>::Get(L, 1);
        // A component that has lost its game object is treated like a destroyed one, because the
        // look-ups would have nothing to search.
        if (!c || !c->gameObject()) throw ScriptError(DestroyedMessage(operation));
        return c->gameObject();
    }
    throw ScriptError("invalid arguments to method: " + operation);
}

// Reads the type at index 2. maxArgs counts self: 2 for calls that take just a type, 3 for those
// with an includeInactive flag. Too few arguments, too many and an unreadable type share one
// error.
ComponentTypeArg TypeArgument(lua_State* L, int maxArgs) {
    ComponentTypeArg type;
    if (lua_gettop(L) < 2 || lua_gettop(L) > maxArgs || !ToComponentType(L, 2, type))
        throw ScriptError("invalid arguments to method: " + detail::OperationName(L));
    return type;
}

// Reads the optional flag at index 3; missing or nil means false.
bool IncludeInactive(lua_State* L) {
    if (lua_isnoneornil(L, 3)) return false;
    // Lua's truth rules are not applied here: a 1 or the string "true" is an error and doesn't
    // count as true.
    if (!lua_isboolean(L, 3)) throw ScriptError("invalid arguments to method: " + detail::OperationName(L));
    return lua_toboolean(L, 3) != 0;
}

// Builds a Lua array in the order of the vector. The vectors passed in hold only components that
// Matches accepted, so no entry is null and the array has no holes.
int PushComponents(lua_State* L, const std::vector<Component*>& found, const ComponentTypeArg& type) {
    lua_createtable(L, static_cast<int>(found.size()), 0);
    for (size_t i = 0; i < found.size(); ++i) {
        PushComponent(L, found[i], type);
        // Lua arrays start at 1, so found[0] goes to index 1. lua_rawseti pops the handle and
        // leaves the table on top.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// Looks at the object's own components only. When nothing matches, PushComponent gets a null
// pointer and produces the result for it.
int GetComponent(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        // Self is checked before the type, so a destroyed object is reported as such even when the
        // type argument is wrong too.
        GameObject* go = SelfObject(L);
        ComponentTypeArg type = TypeArgument(L, 2);
        PushComponent(L, FindComponent(StateOf(L), go, type), type);
        return 1;
    });
}

// Returns a table in each successful case, an empty one when nothing matches, so a script can loop
// over the result without a nil test.
int GetComponents(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        GameObject* go = SelfObject(L);
        ComponentTypeArg type = TypeArgument(L, 2);
        std::vector<Component*> found;
        for (size_t i = 0; i < go->componentCount(); ++i)
            if (Component* c = go->GetComponentAt(i); type.Matches(StateOf(L), c)) found.push_back(c);
        return PushComponents(L, found, type);
    });
}

// The search starts with the object itself, so a match on it wins over one on a child. Among
// descendants the depth-first order decides: a grandchild under the first child comes before the
// second child.
int GetComponentInChildren(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        GameObject* go = SelfObject(L);
        ComponentTypeArg type = TypeArgument(L, 3);
        std::vector<Component*> found;
        // The flag before found is firstOnly: Collect stops at the first match and the vector
        // holds one entry at most.
        Collect(StateOf(L), go, type, IncludeInactive(L), true, found);
        PushComponent(L, found.empty() ? nullptr : found.front(), type);
        return 1;
    });
}

// The same walk as the single look-up, but run to the end. The object's own matches come first and
// those of its descendants follow in depth-first order.
int GetComponentsInChildren(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        GameObject* go = SelfObject(L);
        ComponentTypeArg type = TypeArgument(L, 3);
        std::vector<Component*> found;
        Collect(StateOf(L), go, type, IncludeInactive(L), false, found);
        return PushComponents(L, found, type);
    });
}

// Starts at the object itself and climbs to the root, returning the first match. The nearest
// object with a match wins.
int GetComponentInParent(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        GameObject* go = SelfObject(L);
        ComponentTypeArg type = TypeArgument(L, 3);
        const bool includeInactive = IncludeInactive(L);
        for (const Transform* t = go->transform(); t; t = t->parent()) {
            const GameObject* at = t->gameObject();
            // An inactive object is passed over but the climb goes on, because a parent can be
            // active while its child is not. Collect, going down, gives up the branch instead.
            if (!includeInactive && !at->activeInHierarchy()) continue;
            if (Component* c = FindComponent(StateOf(L), at, type)) {
                PushComponent(L, c, type);
                return 1;
            }
        }
        // Reached when the climb passes the root without a match.
        lua_pushnil(L);
        return 1;
    });
}

// typeof(Button) is Button: the class table is the type object.
int TypeOf(lua_State* L) {
    // The argument itself is the result: extra arguments are cut off and the table at index 1 is
    // returned. No C++ object needing destruction is alive here, so luaL_error can be used without
    // Guard.
    if (!ClassOfTable(L, 1)) return luaL_error(L, "typeof: %s is not a registered class", luaL_typename(L, 1));
    lua_settop(L, 1);
    return 1;
}

// Enum values as tables of numbers under a class or global table: RectTransform.Axis.Horizontal.
void EnumTable(lua_State* L, const std::string& path, std::initializer_list<std::pair<const char*, int>> values) {
    // The table for the dotted path stays on the stack while the values are set and is popped at
    // the end, so the stack is left as it was found.
    PushNamespaceTable(L, path);
    for (const auto& [key, value] : values) {
        lua_pushnumber(L, value);
        lua_setfield(L, -2, key);
    }
    lua_pop(L, 1);
}

// RectTransform
RectTransform::Axis CheckAxis(int axis) {
    // Accepts the numbers published in RectTransform.Axis and nothing else: 0 and 1 pass, 2 or -1
    // raises. The check comes before the cast, so the engine never gets an enum value that doesn't
    // exist.
    if (axis < 0 || axis > 1) throw ScriptError("RectTransform: axis " + std::to_string(axis) + " is not 0 or 1");
    return static_cast<RectTransform::Axis>(axis);
}
void SetSizeWithCurrentAnchors(RectTransform* rt, int axis, float size) {
    // CheckAxis runs while the arguments are prepared, so a bad axis throws before the rectangle
    // is touched.
    rt->SetSizeWithCurrentAnchors(CheckAxis(axis), size);
}
void SetInsetAndSizeFromParentEdge(RectTransform* rt, int edge, float inset, float size) {
    // The range matches RectTransform.Edge, 0 for Left to 3 for Bottom. A value such as 4 raises
    // before the cast.
    if (edge < 0 || edge > 3) throw ScriptError("RectTransform: edge " + std::to_string(edge) + " is not 0..3");
    rt->SetInsetAndSizeFromParentEdge(static_cast<RectTransform::Edge>(edge), inset, size);
}

// rt:GetWorldCorners([corners]): fills the table given (or a new one) with the four corners, bottom-left,
// top-left, top-right, bottom-right, and returns it.
template <void (RectTransform::*Corners)(Vector3[4]) const>
int PushCorners(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        // The optional table has to be a real table when given: an explicit nil as second argument
        // still counts as an argument and is refused below.
        const bool withTable = lua_gettop(L) == 2 && lua_istable(L, 2);
        if (!LuaState::ToBox(L, 1) || !LuaType<RectTransform*>::Is(L, 1) || lua_gettop(L) > 2 ||
            (lua_gettop(L) == 2 && !withTable))
            throw ScriptError("invalid arguments to method: " + detail::OperationName(L));
        RectTransform* rt = LuaType<RectTransform*>::Get(L, 1);
        if (!rt) throw ScriptError(DestroyedMessage(detail::OperationName(L)));
        // The engine fills a local array first and the Lua table afterwards, so the engine call
        // needs nothing from the stack.
        Vector3 corners[4];
        (rt->*Corners)(corners);
        // Both branches leave the result table on top, so the loop doesn't care which one ran. A
        // table passed in is pushed again and is therefore the very table returned, which spares a
        // new one for scripts that call this often.
        if (withTable)
            lua_pushvalue(L, 2);
        else
            lua_createtable(L, 4, 0);
        // Indices 1 to 4 are overwritten; other entries of a reused table stay as they are.
        for (int i = 0; i < 4; ++i) {
            LuaType<Vector3>::Push(L, corners[i]);
            lua_rawseti(L, -2, i + 1);
        }
        return 1;
    });
}

// Raw glue functions carry their operation's name the way registered ones do.
void SetNamed(lua_State* L, const char* table, const char* name, lua_CFunction f) {
    // For the table "GameObject" and the name "GetComponent" the closure gets the upvalue
    // "GameObject.GetComponent". lua_pushcclosure takes that string off the stack, lua_setfield
    // takes the closure, and the last pop removes the table.
    PushNamespaceTable(L, table);
    std::string qualified = std::string(table) + "." + name;
    lua_pushstring(L, qualified.c_str());
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// Most entries bind the engine's own getters and setters directly. The two with an axis or an edge
// go through the checked wrappers above, since a script hands those over as plain numbers.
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
    // The corner functions take an optional table and return it, which needs the stack, so they
    // are added as raw functions. One template serves both, with the engine method as its
    // argument.
    lua_State* L = state.L();
    SetNamed(L, "RectTransform", "GetWorldCorners", &PushCorners<&RectTransform::GetWorldCorners>);
    SetNamed(L, "RectTransform", "GetLocalCorners", &PushCorners<&RectTransform::GetLocalCorners>);
    // These numbers and the ranges tested in CheckAxis and SetInsetAndSizeFromParentEdge belong
    // together: a value added here is refused until the check is widened.
    EnumTable(L, "RectTransform.Axis", {{"Horizontal", 0}, {"Vertical", 1}});
    EnumTable(L, "RectTransform.Edge", {{"Left", 0}, {"Right", 1}, {"Top", 2}, {"Bottom", 3}});
}

// Plain fields of the engine's components as properties; handles travel as the objects they hold.
template <class M>
struct MemberOf;
// Splits a pointer to a data member into its class and its value type, which lets the templates
// below work from the pointer alone. For a member inherited from a base class, C++ gives the base
// as the class, so the accessors then take a pointer to the base.
template <class C, class V>
struct MemberOf<V C::*> {
    using Class = C;
    using Value = V;
};
// How a field's value looks to scripts. The general case passes the value through by copy in both
// directions.
template <class V>
struct Exposed {
    using Type = V;
    // Called by FieldGet, engine to script.
    static V Out(const V& v) { return v; }
    // Called by FieldSet, script to engine. The value is already a copy, so returning it moves it.
    static V In(V v) { return v; }
};
// Handle fields are the exception: scripts deal in object pointers while the component stores a
// Handle. The binding can then treat such a field like any function that takes or returns an
// object.
template <class T>
struct Exposed<engine::Handle<T>> {
    using Type = T*;
    // Yields whatever the handle gives at the moment of reading, so the result can be null and the
    // callers must cope with that.
    static T* Out(const engine::Handle<T>& h) { return h.Get(); }
    // Wraps the pointer again for storing. A null pointer takes the same way as any other.
    static engine::Handle<T> In(T* p) { return engine::Handle<T>(p); }
};
// Short names for the two halves of MemberOf, so that the accessor signatures below stay readable.
template <auto M>
using FieldClass = typename MemberOf<decltype(M)>::Class;
template <auto M>
using FieldValue = typename MemberOf<decltype(M)>::Value;

// One instance exists for each field, with the field fixed at compile time. It is thus an ordinary
// function whose address can be handed to Property.
template <auto M>
typename Exposed<FieldValue<M>>::Type FieldGet(FieldClass<M>* o) {
    return Exposed<FieldValue<M>>::Out(o->*M);
}
template <auto M>
void FieldSet(FieldClass<M>* o, typename Exposed<FieldValue<M>>::Type v) {
    o->*M = Exposed<FieldValue<M>>::In(std::move(v));
}
// The value list sits in the parameter's type, so the number is dealt with while the argument is
// converted and v.value already has the enum's type. The list need not be continuous; an input
// field's content types are 0, 2, 3 and 7.
template <auto M, int... kValues>
void EnumFieldSet(FieldClass<M>* o, EnumArg<FieldValue<M>, kValues...> v) {
    o->*M = v.value;
}

// A setter member function taking an enum, checked against the enum's values.
template <class F>
struct SetterOf;
// Fits a non-const member function with one parameter that returns void. Another shape finds no
// definition and fails to compile, so a wrong setter shows up at build time.
template <class C, class E>
struct SetterOf<void (C::*)(E)> {
    using Class = C;
    using Value = E;
};
// The counterpart of EnumFieldSet for enums that have a setter: it calls the setter, so the
// component can react to the change.
template <auto S, int... kValues>
void EnumCall(typename SetterOf<decltype(S)>::Class* o, EnumArg<typename SetterOf<decltype(S)>::Value, kValues...> v) {
    (o->*S)(v.value);
}

// Written after a dot in a registration chain. VASKOR_FIELD(Canvas, planeDistance) becomes a
// Property with the script name "planeDistance", so renaming the engine field renames the property
// for scripts too. No kMayCallLua is given, which suits a plain store.
#define VASKOR_FIELD(Class, name) Property<&FieldGet<&Class::name>, &FieldSet<&Class::name>>(#name)
// Reading uses the ordinary FieldGet; only writing goes through the list of allowed values. The
// list is repeated by hand in the EnumTable that publishes the names, so a new enum value has to
// be added in both places.
#define VASKOR_ENUM_FIELD(Class, name, ...)                                                                            \
    Property<&FieldGet<&Class::name>, &EnumFieldSet<&Class::name, __VA_ARGS__>>(#name)

// Control events. A script holds an event through a small handle naming the control; calls on it
// once the control is gone are errors. Listeners hold their function (a LuaCallback) inside the
// control's event, so it is released when the control is, or by RemoveAllListeners.
template <size_t N>
struct EventName {
    // Includes the terminating zero, as N is deduced from the literal's array type:
    // "Slider.onValueChanged" has 21 characters and gives N = 22.
    char text[N];
    constexpr EventName(const char (&v)[N]) {
        // A string literal can't be a template argument itself, but an object with a public array
        // can. The characters are therefore copied at compile time.
        for (size_t i = 0; i < N; ++i) text[i] = v[i];
    }
};

// What a script holds when it reads a control's event: a reference to the event together with the
// means to tell whether its control still exists. Args are the values the event passes to its
// listeners.
template <class... Args>
struct EventRef {
    // Asked before each use of the event; it yields null once the control is gone.
    engine::ObjectRef owner;
    // Points into the control itself, so it dangles once the control is freed. Go through Live and
    // don't follow it directly.
    engine::UIEvent<Args...>* event = nullptr;
    // Used in error messages, such as "Button.onClick". The text is not copied, so it has to
    // outlive the reference.
    const char* name = "";

    // The single way to the event for the functions below. Call it anew for each operation and
    // don't keep the result, since a script may destroy the control in between.
    engine::UIEvent<Args...>& Live() const {
        if (!owner.Get()) throw ScriptError(DestroyedMessage(name));
        return *event;
    }
};

// The event has to be a member of owner, because owner's life is what Live checks before using the
// stored address.
template <class... Args>
std::shared_ptr<EventRef<Args...>> MakeEventRef(engine::Object* owner, engine::UIEvent<Args...>& event,
                                                const char* name) {
    auto ref = std::make_shared<EventRef<Args...>>();
    ref->owner = engine::ObjectRef(owner);
    ref->event = &event;
    ref->name = name;
    return ref;
}
// Each read of the property makes a new reference, but they all point to the same event, so a
// listener added through one can be removed through another.
template <auto M, EventName kName>
auto EventGet(FieldClass<M>* o) {
    // Keeping a bare pointer to the text works because a template parameter object has static
    // storage and lasts for the whole program.
    return MakeEventRef(o, o->*M, kName.text);
}

// A script function listening to a control's event; RemoveListener finds it by its function.
template <class... Args>
struct ScriptListener {
    // Shared, because std::function copies its target: copies of the listener refer to the same
    // callback.
    LuaCallbackPtr fn;
    // The arguments are passed on as they are and turned into script values by Call. What Call
    // returns is not looked at, so the listener itself reports nothing back to the event.
    void operator()(Args... args) const { fn->Call(args...); }
};

// Stores the function in a named type and not in a lambda, because RemoveListener has to recognise
// script listeners by that type later.
template <class... Args>
void AddListener(EventRef<Args...>* ref, LuaCallbackPtr fn) {
    // Tested before Live, so a missing function is reported even when the control is gone as well.
    if (!fn) throw ScriptError(std::string(ref->name) + ".AddListener: a function is needed");
    ref->Live().AddListener(ScriptListener<Args...>{std::move(fn)});
}
// Removes every listener of the function at index 2 (nothing for one never added).
template <class... Args>
int RemoveListener(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        // Written against the stack because the function at index 2 is compared as a Lua value,
        // which a bound C++ parameter wouldn't allow.
        auto* ref = LuaType<EventRef<Args...>*>::Is(L, 1) ? LuaType<EventRef<Args...>*>::Get(L, 1) : nullptr;
        if (!ref || lua_gettop(L) != 2 || !lua_isfunction(L, 2))
            throw ScriptError("invalid arguments to method: " + detail::OperationName(L));
        ref->Live().RemoveListenersIf([L](const std::function<void(Args...)>& listener) {
            // target gives null when the std::function holds another type, so listeners added by
            // the engine's own code are recognised and kept.
            const auto* script = listener.template target<ScriptListener<Args...>>();
            if (!script || !script->fn) return false;
            // The stored function is pushed and compared by identity, without metamethods. Two
            // functions with the same source text are different, so a script has to keep the
            // function it added in order to remove it.
            script->fn->Push(L);
            const bool same = lua_rawequal(L, -1, 2) != 0;
            // The predicate runs once for each listener, so it has to restore the stack; index 2
            // is absolute and stays valid throughout.
            lua_pop(L, 1);
            return same;
        });
        return 0;
    });
}
// Not limited to scripts: it empties the event, so listeners added by engine code go too.
template <class... Args>
void RemoveAllListeners(EventRef<Args...>* ref) {
    ref->Live().RemoveAllListeners();
}
// Parameters drop const and references, so for the string event this function owns a std::string
// for the length of the call and the listeners get a reference to it.
template <class... Args>
void InvokeEvent(EventRef<Args...>* ref, std::remove_cvref_t<Args>... args) {
    ref->Live().Invoke(args...);
}

// Registers one handle class for each argument list, shared by the events of that signature in
// different controls. The template keyword is needed because the builder's type depends on Args.
template <class... Args>
void RegisterEvent(LuaState& state, const char* name) {
    LuaClass<EventRef<Args...>>(state, name)
        .template Method<&AddListener<Args...>>("AddListener")
        .template Method<&RemoveAllListeners<Args...>>("RemoveAllListeners")
        .template Method<&InvokeEvent<Args...>>("Invoke", kMayCallLua);
    // Added afterwards as a raw function under the same class name, so its errors read
    // "UIEvent.Bool.RemoveListener" for the bool event.
    SetNamed(state.L(), name, "RemoveListener", &RemoveListener<Args...>);
}

// ReadOnly, so a script can add listeners but can't assign another event. The class and field are
// joined into the name for errors: Button and onClick give "Button.onClick".
#define VASKOR_EVENT(Class, name) ReadOnly<&EventGet<&Class::name, #Class "." #name>>(#name)

// The signatures here have to cover those of the events exposed with VASKOR_EVENT further down. An
// event with a new argument list needs its own line.
void RegisterUiEvents(LuaState& state) {
    RegisterEvent<>(state, "UIEvent.Void");
    RegisterEvent<bool>(state, "UIEvent.Bool");
    RegisterEvent<int>(state, "UIEvent.Int");
    RegisterEvent<float>(state, "UIEvent.Float");
    RegisterEvent<const std::string&>(state, "UIEvent.String");
    RegisterEvent<engine::Vector2>(state, "UIEvent.Vector2");
}

// Canvases
using engine::Canvas;
using engine::CanvasGroup;
using engine::CanvasScaler;
// Binds UpdateCanvases under the script name ForceUpdateCanvases; it is flagged as able to call
// Lua, unlike the plain canvas fields.
void ForceUpdateCanvases() { Canvas::UpdateCanvases(); }

// Canvas fields are plain stores, while rootCanvas and isRootCanvas are computed by the engine and
// can't be written.
void RegisterCanvases(LuaState& state) {
    LuaClass<Canvas>(state, "Canvas")
        .Base<Component>()
        .VASKOR_ENUM_FIELD(Canvas, renderMode, 0, 1, 2)
        .VASKOR_FIELD(Canvas, worldCamera)
        .VASKOR_FIELD(Canvas, planeDistance)
        .VASKOR_FIELD(Canvas, sortingOrder)
        .VASKOR_FIELD(Canvas, overrideSorting)
        .VASKOR_FIELD(Canvas, scaleFactor)
        .VASKOR_FIELD(Canvas, referencePixelsPerUnit)
        .ReadOnly<&Canvas::rootCanvas>("rootCanvas")
        .ReadOnly<&Canvas::isRootCanvas>("isRootCanvas")
        .Static<&ForceUpdateCanvases>("ForceUpdateCanvases", kMayCallLua);
    // RenderMode is a global table of its own and not part of Canvas, so scripts write
    // RenderMode.WorldSpace. Its numbers are the list accepted by renderMode above.
    EnumTable(state.L(), "RenderMode", {{"ScreenSpaceOverlay", 0}, {"ScreenSpaceCamera", 1}, {"WorldSpace", 2}});

    // Bare fields without a setter to notify anyone, so writing them is a store and nothing more.
    LuaClass<CanvasGroup>(state, "CanvasGroup")
        .Base<Component>()
        .VASKOR_FIELD(CanvasGroup, alpha)
        .VASKOR_FIELD(CanvasGroup, interactable)
        .VASKOR_FIELD(CanvasGroup, blocksRaycasts)
        .VASKOR_FIELD(CanvasGroup, ignoreParentGroups);

    // Both modes accept 0 to 2 but have separate tables, since the same number means different
    // things: 1 is ScaleWithScreenSize in one and Expand in the other.
    LuaClass<CanvasScaler>(state, "CanvasScaler")
        .Base<Component>()
        .VASKOR_ENUM_FIELD(CanvasScaler, uiScaleMode, 0, 1, 2)
        .VASKOR_FIELD(CanvasScaler, scaleFactor)
        .VASKOR_FIELD(CanvasScaler, referenceResolution)
        .VASKOR_ENUM_FIELD(CanvasScaler, screenMatchMode, 0, 1, 2)
        .VASKOR_FIELD(CanvasScaler, matchWidthOrHeight)
        .VASKOR_FIELD(CanvasScaler, referencePixelsPerUnit);
    EnumTable(state.L(), "CanvasScaler.ScaleMode",
              {{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}, {"ConstantPhysicalSize", 2}});
    EnumTable(state.L(), "CanvasScaler.ScreenMatchMode", {{"MatchWidthOrHeight", 0}, {"Expand", 1}, {"Shrink", 2}});

    using engine::GraphicRaycaster;
    // Registered before GraphicRaycaster, which names it as its base. It has no members of its
    // own, but scripts can still ask an object for it and find a derived raycaster.
    LuaClass<engine::BaseRaycaster>(state, "BaseRaycaster").Base<Component>();
    LuaClass<GraphicRaycaster>(state, "GraphicRaycaster")
        .Base<engine::BaseRaycaster>()
        .VASKOR_FIELD(GraphicRaycaster, ignoreReversedGraphics)
        .VASKOR_ENUM_FIELD(GraphicRaycaster, blockingObjects, 0, 1, 2, 3);
    EnumTable(state.L(), "GraphicRaycaster.BlockingObjects", {{"None", 0}, {"TwoD", 1}, {"ThreeD", 2}, {"All", 3}});

    // No members are exposed; the class exists so that scripts can name the type in look-ups and
    // hold it as itself and not as a bare Component.
    LuaClass<engine::RectMask2D>(state, "RectMask2D").Base<Component>();
    LuaClass<engine::Mask>(state, "Mask").Base<Component>().VASKOR_FIELD(engine::Mask, showMaskGraphic);
}

// Graphics
using engine::Graphic;
using engine::Image;
using engine::RawImage;
using engine::Text;

// When the script leaves the flag out, the fade follows the time scale.
void CrossFadeAlpha(Graphic* g, float alpha, float duration, std::optional<bool> ignoreTimeScale) {
    g->CrossFadeAlpha(alpha, duration, ignoreTimeScale.value_or(false));
}
void CrossFadeColor(Graphic* g, engine::Color color, float duration, std::optional<bool> ignoreTimeScale,
                    std::optional<bool> useAlpha) {
    // The two optional flags have opposite defaults: ignoreTimeScale is false and useAlpha true,
    // so a call with just a colour and a duration fades the alpha as well.
    g->CrossFadeColor(color, duration, ignoreTimeScale.value_or(false), useAlpha.value_or(true));
}
// A raw image shows any texture: an image's or a render target.
engine::Object* RawTexture(RawImage* r) { return r->texture.Get(); }
// Takes a general Object because different kinds of texture have to fit, and sorts them out with a
// dynamic_cast. Null is allowed and stores an empty handle. Another kind of object throws before
// the assignment, so the old texture stays.
void SetRawTexture(RawImage* r, engine::Object* texture) {
    auto* t = dynamic_cast<engine::Texture*>(texture);
    if (texture && !t) throw ScriptError("RawImage.texture: " + std::string(texture->TypeName()) + " is not a texture");
    r->texture = engine::Handle<engine::Texture>(t);
}
engine::Font* TextFont(Text* t) { return t->font(); }
// Goes through SetFont and not a field, wrapping the script's pointer in the Handle that the
// engine expects.
void SetTextFont(Text* t, engine::Font* font) { t->SetFont(engine::Handle<engine::Font>(font)); }

// Follows the inheritance from the top: Graphic, then MaskableGraphic, then the image and text
// classes. Each Base call refers to a class registered earlier.
void RegisterGraphics(LuaState& state) {
    lua_State* L = state.L();
    // Without members, but needed so that a font can be passed between Text.font and a script as a
    // typed object.
    LuaClass<engine::Font>(state, "Font").Base<engine::Object>();

    // Colour, raycastTarget and material are plain stores here. A script that needs a rebuild
    // after changing them can call the SetDirty methods bound below.
    LuaClass<Graphic>(state, "Graphic")
        .Base<Component>()
        .VASKOR_FIELD(Graphic, color)
        .VASKOR_FIELD(Graphic, raycastTarget)
        .VASKOR_FIELD(Graphic, material)
        .ReadOnly<&Graphic::rectTransform>("rectTransform")
        .ReadOnly<&Graphic::canvas>("canvas")
        .ReadOnly<&Graphic::depth>("depth")
        .Method<&Graphic::SetAllDirty>("SetAllDirty")
        .Method<&Graphic::SetVerticesDirty>("SetVerticesDirty")
        .Method<&Graphic::SetMaterialDirty>("SetMaterialDirty")
        .Method<&Graphic::SetLayoutDirty>("SetLayoutDirty")
        .Method<&CrossFadeAlpha>("CrossFadeAlpha")
        .Method<&CrossFadeColor>("CrossFadeColor");
    LuaClass<engine::MaskableGraphic>(state, "MaskableGraphic")
        .Base<Graphic>()
        .VASKOR_FIELD(engine::MaskableGraphic, maskable);

    // type and fillMethod are checked against their lists, while fillOrigin is an ordinary number,
    // because what it means depends on the fill method.
    LuaClass<Image>(state, "Image")
        .Base<engine::MaskableGraphic>()
        .VASKOR_FIELD(Image, sprite)
        .VASKOR_FIELD(Image, overrideSprite)
        .VASKOR_ENUM_FIELD(Image, type, 0, 1, 2, 3)
        .VASKOR_FIELD(Image, preserveAspect)
        .VASKOR_FIELD(Image, fillCenter)
        .VASKOR_ENUM_FIELD(Image, fillMethod, 0, 1, 2, 3, 4)
        .VASKOR_FIELD(Image, fillOrigin)
        .VASKOR_FIELD(Image, fillAmount)
        .VASKOR_FIELD(Image, fillClockwise)
        .VASKOR_FIELD(Image, pixelsPerUnitMultiplier)
        .VASKOR_FIELD(Image, alphaHitTestMinimumThreshold)
        .ReadOnly<&Image::activeSprite>("activeSprite")
        .ReadOnly<&Image::preferredWidth>("preferredWidth")
        .ReadOnly<&Image::preferredHeight>("preferredHeight")
        .Method<&Image::SetNativeSize>("SetNativeSize", kMayCallLua);
    EnumTable(L, "Image.Type", {{"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}, {"Filled", 3}});
    EnumTable(L, "Image.FillMethod",
              {{"Horizontal", 0}, {"Vertical", 1}, {"Radial90", 2}, {"Radial180", 3}, {"Radial360", 4}});
    // The same origin number names different places in these tables. 1 is Right in
    // OriginHorizontal, Top in OriginVertical, TopLeft in Origin90, Left in Origin180 and Right in
    // Origin360, so a script has to pick the table that belongs to its fillMethod.
    EnumTable(L, "Image.OriginHorizontal", {{"Left", 0}, {"Right", 1}});
    EnumTable(L, "Image.OriginVertical", {{"Bottom", 0}, {"Top", 1}});
    EnumTable(L, "Image.Origin90", {{"BottomLeft", 0}, {"TopLeft", 1}, {"TopRight", 2}, {"BottomRight", 3}});
    EnumTable(L, "Image.Origin180", {{"Bottom", 0}, {"Left", 1}, {"Top", 2}, {"Right", 3}});
    EnumTable(L, "Image.Origin360", {{"Bottom", 0}, {"Right", 1}, {"Top", 2}, {"Left", 3}});

    // The texture property uses its own accessor pair because it accepts more than one kind of
    // object; uvRect is a plain field.
    LuaClass<RawImage>(state, "RawImage")
        .Base<engine::MaskableGraphic>()
        .Property<&RawTexture, &SetRawTexture>("texture")
        .VASKOR_FIELD(RawImage, uvRect);

    // A text's setters mark it for a rebuild; a text that rewrites its string on the way (rich text)
    // may ask the scripts for images, so they stay off the fast path.
    LuaClass<Text>(state, "Text")
        .Base<engine::MaskableGraphic>()
        .Property<&Text::text, &Text::SetText>("text", kMayCallLua)
        .Property<&TextFont, &SetTextFont>("font", kMayCallLua)
        .Property<&Text::fontSize, &Text::SetFontSize>("fontSize", kMayCallLua)
        .Property<&Text::fontStyle, &EnumCall<&Text::SetFontStyle, 0, 1, 2, 3>>("fontStyle", kMayCallLua)
        .Property<&Text::alignment, &EnumCall<&Text::SetAlignment, 0, 1, 2, 3, 4, 5, 6, 7, 8>>("alignment", kMayCallLua)
        .Property<&Text::alignByGeometry, &Text::SetAlignByGeometry>("alignByGeometry", kMayCallLua)
        .Property<&Text::supportRichText, &Text::SetSupportRichText>("supportRichText", kMayCallLua)
        .Property<&Text::lineSpacing, &Text::SetLineSpacing>("lineSpacing", kMayCallLua)
        .Property<&Text::horizontalOverflow, &EnumCall<&Text::SetHorizontalOverflow, 0, 1>>("horizontalOverflow",
                                                                                            kMayCallLua)
        .Property<&Text::verticalOverflow, &EnumCall<&Text::SetVerticalOverflow, 0, 1>>("verticalOverflow", kMayCallLua)
        .Property<&Text::resizeTextForBestFit, &Text::SetResizeTextForBestFit>("resizeTextForBestFit", kMayCallLua)
        .Property<&Text::resizeTextMinSize, &Text::SetResizeTextMinSize>("resizeTextMinSize", kMayCallLua)
        .Property<&Text::resizeTextMaxSize, &Text::SetResizeTextMaxSize>("resizeTextMaxSize", kMayCallLua)
        .ReadOnly<&Text::preferredWidth>("preferredWidth", kMayCallLua)
        .ReadOnly<&Text::preferredHeight>("preferredHeight", kMayCallLua);
    // The numbers run row by row, three to a row: row * 3 + column. MiddleRight is row 1, column
    // 2, so 1 * 3 + 2 = 5. LayoutGroup.childAlignment accepts the same range, 0 to 8.
    EnumTable(L, "TextAnchor",
              {{"UpperLeft", 0},
               {"UpperCenter", 1},
               {"UpperRight", 2},
               {"MiddleLeft", 3},
               {"MiddleCenter", 4},
               {"MiddleRight", 5},
               {"LowerLeft", 6},
               {"LowerCenter", 7},
               {"LowerRight", 8}});
    EnumTable(L, "HorizontalWrapMode", {{"Wrap", 0}, {"Overflow", 1}});
    EnumTable(L, "VerticalWrapMode", {{"Truncate", 0}, {"Overflow", 1}});
    // BoldAndItalic equals Bold plus Italic, 1 + 2 = 3.
    EnumTable(L, "FontStyle", {{"Normal", 0}, {"Bold", 1}, {"Italic", 2}, {"BoldAndItalic", 3}});
}

// Controls. What changes a value runs the control's event (scripted listeners), so it stays off the
// fast path; so does what selects, shows or builds objects.
using engine::Button;
using engine::Dropdown;
using engine::InputField;
using engine::Scrollbar;
using engine::ScrollRect;
using engine::Selectable;
using engine::Slider;
using engine::Toggle;
using engine::ToggleGroup;

// Null when there is no target graphic, and also when it is some other graphic such as a Text. A
// script that wants the graphic whatever its kind reads targetGraphic.
Image* SelectableImage(Selectable* s) { return dynamic_cast<Image*>(s->targetGraphic.Get()); }
void SetToggleGroup(Toggle* t, ToggleGroup* group) { t->SetGroup(group); }
// Without an argument the callbacks are sent; a script has to pass false to switch the toggles off
// quietly.
void SetAllTogglesOff(ToggleGroup* g, std::optional<bool> sendCallback) {
    g->SetAllTogglesOff(sendCallback.value_or(true));
}
void AddOptionTexts(Dropdown* d, std::vector<std::string> texts) { d->AddOptions(texts); }
// Builds a new list on each read. Changing the returned table has no effect on the dropdown; new
// entries go in through AddOptions.
std::vector<std::string> OptionTexts(Dropdown* d) {
    std::vector<std::string> texts;
    for (const auto& option : d->options()) texts.push_back(option.text);
    return texts;
}
// The field is called templateRect because template is a keyword in C++. The field macro would
// give scripts that name, so this pair of accessors exists to bind it as "template".
engine::RectTransform* DropdownTemplate(Dropdown* d) { return d->templateRect.Get(); }
void SetDropdownTemplate(Dropdown* d, engine::RectTransform* rt) {
    d->templateRect = engine::Handle<engine::RectTransform>(rt);
}
Scrollbar* HorizontalScrollbar(ScrollRect* s) { return s->horizontalScrollbar(); }
// The scrollbar setters go through the engine's functions and not a field, with the pointer
// wrapped in a Handle on the way.
void SetHorizontalScrollbar(ScrollRect* s, Scrollbar* bar) {
    s->SetHorizontalScrollbar(engine::Handle<Scrollbar>(bar));
}
Scrollbar* VerticalScrollbar(ScrollRect* s) { return s->verticalScrollbar(); }
void SetVerticalScrollbar(ScrollRect* s, Scrollbar* bar) { s->SetVerticalScrollbar(engine::Handle<Scrollbar>(bar)); }
// An omitted shift is passed on as false, here and in MoveTextStart.
void MoveTextEnd(InputField* f, std::optional<bool> shift) { f->MoveTextEnd(shift.value_or(false)); }
void MoveTextStart(InputField* f, std::optional<bool> shift) { f->MoveTextStart(shift.value_or(false)); }

// Selectable comes first because most of the controls name it as their base. ToggleGroup and
// ScrollRect are built on Component instead and don't have its colours or its interactable flag.
void RegisterControls(LuaState& state) {
    lua_State* L = state.L();
    // The colours are bound one by one through setter functions, so a script changes a single
    // colour without reading and writing back a whole block.
    LuaClass<Selectable>(state, "Selectable")
        .Base<Component>()
        .Property<&Selectable::interactable, &Selectable::SetInteractable>("interactable", kMayCallLua)
        .VASKOR_ENUM_FIELD(Selectable, transition, 0, 1)
        .VASKOR_FIELD(Selectable, targetGraphic)
        .ReadOnly<&SelectableImage>("image")
        .Property<&Selectable::normalColor, &Selectable::SetNormalColor>("normalColor")
        .Property<&Selectable::highlightedColor, &Selectable::SetHighlightedColor>("highlightedColor")
        .Property<&Selectable::pressedColor, &Selectable::SetPressedColor>("pressedColor")
        .Property<&Selectable::selectedColor, &Selectable::SetSelectedColor>("selectedColor")
        .Property<&Selectable::disabledColor, &Selectable::SetDisabledColor>("disabledColor")
        .Property<&Selectable::colorMultiplier, &Selectable::SetColorMultiplier>("colorMultiplier")
        .Property<&Selectable::fadeDuration, &Selectable::SetFadeDuration>("fadeDuration")
        .Method<&Selectable::IsInteractable>("IsInteractable")
        .Method<&Selectable::Select>("Select", kMayCallLua);
    EnumTable(L, "Selectable.Transition", {{"None", 0}, {"ColorTint", 1}});

    // Everything but the click event comes from Selectable.
    LuaClass<Button>(state, "Button").Base<Selectable>().VASKOR_EVENT(Button, onClick);

    LuaClass<ToggleGroup>(state, "ToggleGroup")
        .Base<Component>()
        .VASKOR_FIELD(ToggleGroup, allowSwitchOff)
        .Method<&ToggleGroup::AnyTogglesOn>("AnyTogglesOn")
        .Method<&ToggleGroup::GetFirstActiveToggle>("GetFirstActiveToggle")
        .Method<&SetAllTogglesOff>("SetAllTogglesOff", kMayCallLua)
        .Method<&ToggleGroup::EnsureValidState>("EnsureValidState", kMayCallLua);
    // isOn and SetIsOnWithoutNotify both change the state; a script that sets a toggle from inside
    // its own listener can use the latter to avoid being called again.
    LuaClass<Toggle>(state, "Toggle")
        .Base<Selectable>()
        .Property<&Toggle::isOn, &Toggle::SetIsOn>("isOn", kMayCallLua)
        .Property<&Toggle::group, &SetToggleGroup>("group", kMayCallLua)
        .VASKOR_FIELD(Toggle, graphic)
        .VASKOR_ENUM_FIELD(Toggle, toggleTransition, 0, 1)
        .Method<&Toggle::SetIsOnWithoutNotify>("SetIsOnWithoutNotify", kMayCallLua)
        .VASKOR_EVENT(Toggle, onValueChanged);
    EnumTable(L, "Toggle.ToggleTransition", {{"None", 0}, {"Fade", 1}});

    // Limits and wholeNumbers carry kMayCallLua like the value itself, because changing them can
    // move the value and so run onValueChanged.
    LuaClass<Slider>(state, "Slider")
        .Base<Selectable>()
        .Property<&Slider::value, &Slider::SetValue>("value", kMayCallLua)
        .Property<&Slider::minValue, &Slider::SetMinValue>("minValue", kMayCallLua)
        .Property<&Slider::maxValue, &Slider::SetMaxValue>("maxValue", kMayCallLua)
        .Property<&Slider::wholeNumbers, &Slider::SetWholeNumbers>("wholeNumbers", kMayCallLua)
        .Property<&Slider::normalizedValue, &Slider::SetNormalizedValue>("normalizedValue", kMayCallLua)
        .Property<&Slider::direction, &EnumCall<&Slider::SetDirection, 0, 1, 2, 3>>("direction", kMayCallLua)
        .Property<&Slider::fillRect, &Slider::SetFillRect>("fillRect", kMayCallLua)
        .Property<&Slider::handleRect, &Slider::SetHandleRect>("handleRect", kMayCallLua)
        .Method<&Slider::SetValueWithoutNotify>("SetValueWithoutNotify", kMayCallLua)
        .VASKOR_EVENT(Slider, onValueChanged);
    EnumTable(L, "Slider.Direction", {{"LeftToRight", 0}, {"RightToLeft", 1}, {"BottomToTop", 2}, {"TopToBottom", 3}});

    LuaClass<Scrollbar>(state, "Scrollbar")
        .Base<Selectable>()
        .Property<&Scrollbar::value, &Scrollbar::SetValue>("value", kMayCallLua)
        .Property<&Scrollbar::size, &Scrollbar::SetSize>("size", kMayCallLua)
        .Property<&Scrollbar::numberOfSteps, &Scrollbar::SetNumberOfSteps>("numberOfSteps", kMayCallLua)
        .Property<&Scrollbar::handleRect, &Scrollbar::SetHandleRect>("handleRect", kMayCallLua)
        .Property<&Scrollbar::direction, &EnumCall<&Scrollbar::SetDirection, 0, 1, 2, 3>>("direction", kMayCallLua)
        .Method<&Scrollbar::SetValueWithoutNotify>("SetValueWithoutNotify", kMayCallLua)
        .VASKOR_EVENT(Scrollbar, onValueChanged);
    // The numbers equal those of Slider.Direction, but each control has its own table.
    EnumTable(L, "Scrollbar.Direction",
              {{"LeftToRight", 0}, {"RightToLeft", 1}, {"BottomToTop", 2}, {"TopToBottom", 3}});

    // Text, caret and selection go through setters, while the colours and the linked objects are
    // plain fields. contentType accepts 0, 2, 3 and 7 only, so a script that passes 1 is refused
    // although it lies between two allowed values.
    LuaClass<InputField>(state, "InputField")
        .Base<Selectable>()
        .Property<&InputField::text, &InputField::SetText>("text", kMayCallLua)
        .Property<&InputField::caretPosition, &InputField::SetCaretPosition>("caretPosition", kMayCallLua)
        .Property<&InputField::selectionAnchorPosition, &InputField::SetSelectionAnchorPosition>(
            "selectionAnchorPosition", kMayCallLua)
        .Property<&InputField::selectionFocusPosition, &InputField::SetSelectionFocusPosition>("selectionFocusPosition",
                                                                                               kMayCallLua)
        .Property<&InputField::characterLimit, &InputField::SetCharacterLimit>("characterLimit", kMayCallLua)
        .Property<&InputField::contentType, &EnumCall<&InputField::SetContentType, 0, 2, 3, 7>>("contentType",
                                                                                                kMayCallLua)
        .Property<&InputField::lineType, &EnumCall<&InputField::SetLineType, 0, 1, 2>>("lineType", kMayCallLua)
        .VASKOR_FIELD(InputField, readOnly)
        .VASKOR_FIELD(InputField, textComponent)
        .VASKOR_FIELD(InputField, placeholder)
        .VASKOR_FIELD(InputField, caretColor)
        .VASKOR_FIELD(InputField, selectionColor)
        .ReadOnly<&InputField::isFocused>("isFocused")
        .ReadOnly<&InputField::multiLine>("multiLine")
        .Method<&InputField::ActivateInputField>("ActivateInputField", kMayCallLua)
        .Method<&InputField::DeactivateInputField>("DeactivateInputField", kMayCallLua)
        .Method<&InputField::SelectAll>("SelectAll", kMayCallLua)
        .Method<&MoveTextEnd>("MoveTextEnd", kMayCallLua)
        .Method<&MoveTextStart>("MoveTextStart", kMayCallLua)
        .Method<&InputField::SetTextWithoutNotify>("SetTextWithoutNotify", kMayCallLua)
        .VASKOR_EVENT(InputField, onValueChanged)
        .VASKOR_EVENT(InputField, onEndEdit);
    // The gaps in the numbering are deliberate here: the table lists exactly the values that the
    // contentType setter accepts.
    EnumTable(L, "InputField.ContentType",
              {{"Standard", 0}, {"IntegerNumber", 2}, {"DecimalNumber", 3}, {"Password", 7}});
    EnumTable(L, "InputField.LineType", {{"SingleLine", 0}, {"MultiLineSubmit", 1}, {"MultiLineNewline", 2}});

    // The options are readable as texts but have no setter; scripts change them with AddOptions
    // and ClearOptions.
    LuaClass<Dropdown>(state, "Dropdown")
        .Base<Selectable>()
        .Property<&Dropdown::value, &Dropdown::SetValue>("value", kMayCallLua)
        .ReadOnly<&OptionTexts>("options")
        .Property<&DropdownTemplate, &SetDropdownTemplate>("template")
        .VASKOR_FIELD(Dropdown, captionText)
        .VASKOR_FIELD(Dropdown, itemText)
        .Method<&AddOptionTexts>("AddOptions", kMayCallLua)
        .Method<&Dropdown::ClearOptions>("ClearOptions", kMayCallLua)
        .Method<&Dropdown::SetValueWithoutNotify>("SetValueWithoutNotify", kMayCallLua)
        .Method<&Dropdown::RefreshShownValue>("RefreshShownValue", kMayCallLua)
        .Method<&Dropdown::Show>("Show", kMayCallLua)
        .Method<&Dropdown::Hide>("Hide", kMayCallLua)
        .VASKOR_EVENT(Dropdown, onValueChanged);

    // SetNormalizedPosition is overloaded, so its address alone would be ambiguous. The
    // static_cast picks the version that takes a Vector2, which fits the single value of a
    // property.
    LuaClass<ScrollRect>(state, "ScrollRect")
        .Base<Component>()
        .VASKOR_FIELD(ScrollRect, content)
        .VASKOR_FIELD(ScrollRect, viewport)
        .VASKOR_FIELD(ScrollRect, horizontal)
        .VASKOR_FIELD(ScrollRect, vertical)
        .VASKOR_ENUM_FIELD(ScrollRect, movementType, 0, 1, 2)
        .VASKOR_FIELD(ScrollRect, elasticity)
        .VASKOR_FIELD(ScrollRect, inertia)
        .VASKOR_FIELD(ScrollRect, decelerationRate)
        .VASKOR_FIELD(ScrollRect, scrollSensitivity)
        .Property<&ScrollRect::velocity, &ScrollRect::SetVelocity>("velocity")
        .Property<&ScrollRect::normalizedPosition,
                  static_cast<void (ScrollRect::*)(engine::Vector2)>(&ScrollRect::SetNormalizedPosition)>(
            "normalizedPosition", kMayCallLua)
        .Property<&ScrollRect::horizontalNormalizedPosition, &ScrollRect::SetHorizontalNormalizedPosition>(
            "horizontalNormalizedPosition", kMayCallLua)
        .Property<&ScrollRect::verticalNormalizedPosition, &ScrollRect::SetVerticalNormalizedPosition>(
            "verticalNormalizedPosition", kMayCallLua)
        .Property<&HorizontalScrollbar, &SetHorizontalScrollbar>("horizontalScrollbar", kMayCallLua)
        .Property<&VerticalScrollbar, &SetVerticalScrollbar>("verticalScrollbar", kMayCallLua)
        .ReadOnly<&ScrollRect::viewRect>("viewRect")
        .Method<&ScrollRect::StopMovement>("StopMovement")
        .VASKOR_EVENT(ScrollRect, onValueChanged);
    // The three values are those accepted by movementType above.
    EnumTable(L, "ScrollRect.MovementType", {{"Unrestricted", 0}, {"Elastic", 1}, {"Clamped", 2}});
}

// Layouts. Padding travels as a table {left, right, top, bottom}: read it, change it, set it back.
using engine::ContentSizeFitter;
using engine::LayoutElement;
using engine::LayoutGroup;

// The table is a copy of the four sides. Writing group.padding.left = 5 changes that copy and not
// the group, so the table has to be assigned back to take effect.
int PushPadding(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        LayoutGroup* g = LuaType<LayoutGroup*>::Is(L, 1) ? LuaType<LayoutGroup*>::Get(L, 1) : nullptr;
        // A wrong type and a dead group both end as null here and share this message.
        if (!g) throw ScriptError(DestroyedMessage("LayoutGroup.padding"));
        lua_createtable(L, 0, 4);
        const std::pair<const char*, int> sides[] = {{"left", g->padding.left},
                                                     {"right", g->padding.right},
                                                     {"top", g->padding.top},
                                                     {"bottom", g->padding.bottom}};
        for (const auto& [key, value] : sides) {
            lua_pushnumber(L, value);
            lua_setfield(L, -2, key);
        }
        return 1;
    });
}
// Called with the group at index 1 and the new value at index 2. It reads the named sides from the
// table and changes the others not at all.
int SetPadding(lua_State* L) {
    return detail::Guard(L, [L]() -> int {
        LayoutGroup* g = LuaType<LayoutGroup*>::Is(L, 1) ? LuaType<LayoutGroup*>::Get(L, 1) : nullptr;
        // A handle without a live group is told apart from the remaining bad input, so the script
        // learns that the object is gone and not that its value was wrong.
        if (LuaState::ToBox(L, 1) && !g) throw ScriptError(DestroyedMessage("LayoutGroup.padding"));
        if (!g || !lua_istable(L, 2)) throw ScriptError("invalid value for property LayoutGroup.padding");
        // Starting from the current padding is what keeps sides that the table leaves out. With
        // left 1, right 2, top 3 and bottom 4, assigning {left = 10} gives 10, 2, 3, 4.
        engine::RectOffset padding = g->padding;
        // The pointers lead into the local copy, so the group is not touched until the loop is
        // through. An error raised while reading the table leaves its padding as it was.
        for (auto [key, side] : {std::pair{"left", &padding.left}, std::pair{"right", &padding.right},
                                 std::pair{"top", &padding.top}, std::pair{"bottom", &padding.bottom}}) {
            lua_getfield(L, 2, key);
            // A fraction is cut toward zero, so 7.9 becomes 7. lua_isnumber also accepts a string
            // that reads as a number, such as "12"; other values leave the side alone.
            if (lua_isnumber(L, -1)) *side = static_cast<int>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        g->padding = padding; // a plain field: the group sees the change at the next layout
        return 0;
    });
}

// A property with hand-written accessors, before any subclass copies the class's properties.
void RawProperty(LuaState& state, const ClassInfo& cls, const char* name, lua_CFunction get, lua_CFunction set) {
    lua_State* L = state.L();
    // The metatable stays at the bottom of this function's stack use until the last pop. Its
    // __getters and __setters tables receive the two functions.
    state.PushMetatable(&cls);
    const std::string qualified = cls.fullName + "." + name;
    // Each round adds one function and pops its table, so the metatable is on top again for the
    // next. Both closures carry the same qualified name, for example "LayoutGroup.padding".
    for (auto [table, f] : {std::pair{"__getters", get}, std::pair{"__setters", set}}) {
        lua_getfield(L, -1, table);
        lua_pushstring(L, qualified.c_str());
        lua_pushcclosure(L, f, 1);
        lua_setfield(L, -2, name);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// Ends with two classes that have just static functions, so scripts call them on the class table
// and don't need an instance.
void RegisterLayouts(LuaState& state) {
    lua_State* L = state.L();
    // Sizes and priority go through setter functions, none of them flagged as able to call Lua.
    LuaClass<LayoutElement>(state, "LayoutElement")
        .Base<Component>()
        .Property<&LayoutElement::ignoreLayout, &LayoutElement::SetIgnoreLayout>("ignoreLayout")
        .Property<&LayoutElement::minWidth, &LayoutElement::SetMinWidth>("minWidth")
        .Property<&LayoutElement::minHeight, &LayoutElement::SetMinHeight>("minHeight")
        .Property<&LayoutElement::preferredWidth, &LayoutElement::SetPreferredWidth>("preferredWidth")
        .Property<&LayoutElement::preferredHeight, &LayoutElement::SetPreferredHeight>("preferredHeight")
        .Property<&LayoutElement::flexibleWidth, &LayoutElement::SetFlexibleWidth>("flexibleWidth")
        .Property<&LayoutElement::flexibleHeight, &LayoutElement::SetFlexibleHeight>("flexibleHeight")
        .Property<&LayoutElement::layoutPriority, &LayoutElement::SetLayoutPriority>("layoutPriority");

    // The two fit modes are plain stores, so setting them doesn't resize anything by itself.
    // SetDirty and the two SetLayout methods are there for scripts that need the new size.
    LuaClass<ContentSizeFitter>(state, "ContentSizeFitter")
        .Base<Component>()
        .VASKOR_ENUM_FIELD(ContentSizeFitter, horizontalFit, 0, 1, 2)
        .VASKOR_ENUM_FIELD(ContentSizeFitter, verticalFit, 0, 1, 2)
        .Method<&ContentSizeFitter::SetLayoutHorizontal>("SetLayoutHorizontal", kMayCallLua)
        .Method<&ContentSizeFitter::SetLayoutVertical>("SetLayoutVertical", kMayCallLua)
        .Method<&ContentSizeFitter::SetDirty>("SetDirty");
    EnumTable(L, "ContentSizeFitter.FitMode", {{"Unconstrained", 0}, {"MinSize", 1}, {"PreferredSize", 2}});

    LuaClass<LayoutGroup>(state, "LayoutGroup")
        .Base<Component>()
        .VASKOR_ENUM_FIELD(LayoutGroup, childAlignment, 0, 1, 2, 3, 4, 5, 6, 7, 8)
        .ReadOnly<&LayoutGroup::preferredWidth>("preferredWidth")
        .ReadOnly<&LayoutGroup::preferredHeight>("preferredHeight")
        .ReadOnly<&LayoutGroup::minWidth>("minWidth")
        .ReadOnly<&LayoutGroup::minHeight>("minHeight");
    // The place matters: the group classes below take over LayoutGroup's properties when they are
    // registered, so moving this line after them would leave them without padding.
    RawProperty(state, ClassOf<LayoutGroup>(), "padding", &PushPadding, &SetPadding);
    using engine::HorizontalOrVerticalLayoutGroup;
    // Holds what the horizontal and vertical groups share, so those two add nothing but their
    // names.
    LuaClass<HorizontalOrVerticalLayoutGroup>(state, "HorizontalOrVerticalLayoutGroup")
        .Base<LayoutGroup>()
        .VASKOR_FIELD(HorizontalOrVerticalLayoutGroup, spacing)
        .VASKOR_FIELD(HorizontalOrVerticalLayoutGroup, childForceExpandWidth)
        .VASKOR_FIELD(HorizontalOrVerticalLayoutGroup, childForceExpandHeight)
        .VASKOR_FIELD(HorizontalOrVerticalLayoutGroup, childControlWidth)
        .VASKOR_FIELD(HorizontalOrVerticalLayoutGroup, childControlHeight)
        .VASKOR_FIELD(HorizontalOrVerticalLayoutGroup, childScaleWidth)
        .VASKOR_FIELD(HorizontalOrVerticalLayoutGroup, childScaleHeight)
        .VASKOR_FIELD(HorizontalOrVerticalLayoutGroup, reverseArrangement);
    LuaClass<engine::HorizontalLayoutGroup>(state, "HorizontalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
    LuaClass<engine::VerticalLayoutGroup>(state, "VerticalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
    using engine::GridLayoutGroup;
    // Built directly on LayoutGroup, so it has its own spacing and none of the childControl or
    // childForceExpand fields.
    LuaClass<GridLayoutGroup>(state, "GridLayoutGroup")
        .Base<LayoutGroup>()
        .VASKOR_ENUM_FIELD(GridLayoutGroup, startCorner, 0, 1, 2, 3)
        .VASKOR_ENUM_FIELD(GridLayoutGroup, startAxis, 0, 1)
        .VASKOR_FIELD(GridLayoutGroup, cellSize)
        .VASKOR_FIELD(GridLayoutGroup, spacing)
        .VASKOR_ENUM_FIELD(GridLayoutGroup, constraint, 0, 1, 2)
        .VASKOR_FIELD(GridLayoutGroup, constraintCount);
    EnumTable(L, "GridLayoutGroup.Corner", {{"UpperLeft", 0}, {"UpperRight", 1}, {"LowerLeft", 2}, {"LowerRight", 3}});
    EnumTable(L, "GridLayoutGroup.Axis", {{"Horizontal", 0}, {"Vertical", 1}});
    // constraintCount gives the number of columns or rows for the two fixed modes.
    EnumTable(L, "GridLayoutGroup.Constraint", {{"Flexible", 0}, {"FixedColumnCount", 1}, {"FixedRowCount", 2}});

    using engine::LayoutRebuilder;
    // Marking is not flagged, while the immediate rebuild is, because it runs the layout inside
    // the call and can reach scripted code.
    LuaClass<LayoutRebuilder>(state, "LayoutRebuilder")
        .Static<&LayoutRebuilder::MarkLayoutForRebuild>("MarkLayoutForRebuild")
        .Static<&LayoutRebuilder::ForceRebuildLayoutImmediate>("ForceRebuildLayoutImmediate", kMayCallLua);
    using engine::LayoutUtility;
    // Queries only: each returns a size and none is flagged as able to call Lua.
    LuaClass<LayoutUtility>(state, "LayoutUtility")
        .Static<&LayoutUtility::GetMinWidth>("GetMinWidth")
        .Static<&LayoutUtility::GetMinHeight>("GetMinHeight")
        .Static<&LayoutUtility::GetPreferredWidth>("GetPreferredWidth")
        .Static<&LayoutUtility::GetPreferredHeight>("GetPreferredHeight")
        .Static<&LayoutUtility::GetFlexibleWidth>("GetFlexibleWidth")
        .Static<&LayoutUtility::GetFlexibleHeight>("GetFlexibleHeight");
}

// The event system
using engine::EventSystem;
EventSystem* CurrentEventSystem() { return EventSystem::current(); }
void SetSelected(EventSystem* e, GameObject* go) { e->SetSelectedGameObject(go); }
bool IsPointerOverGameObject(EventSystem* e, std::optional<int> pointerId) {
    // Without a pointer id the engine is asked about id -1.
    return e->IsPointerOverGameObject(pointerId.value_or(-1));
}

// The current event system is a static property of the class, so scripts start from
// EventSystem.current and go on from there. The selected object is read as a property but set by a
// method, because selecting can run scripted code.
void RegisterEventSystem(LuaState& state) {
    LuaClass<EventSystem>(state, "EventSystem")
        .Base<Component>()
        .StaticReadOnly<&CurrentEventSystem>("current")
        .VASKOR_FIELD(EventSystem, pixelDragThreshold)
        .VASKOR_FIELD(EventSystem, sendNavigationEvents)
        .ReadOnly<&EventSystem::currentSelectedGameObject>("currentSelectedGameObject")
        .Method<&SetSelected>("SetSelectedGameObject", kMayCallLua)
        .Method<&IsPointerOverGameObject>("IsPointerOverGameObject");
}

// Pointer events as scripts make them, to hand to the operations that take one (InputHandler's).
std::shared_ptr<engine::PointerEventData> NewPointerEventData() { return std::make_shared<engine::PointerEventData>(); }
// Lets scripts use the form that passes an event system to the constructor. The argument is not
// used, so both forms give the same fresh event.
std::shared_ptr<engine::PointerEventData> NewPointerEventDataFor(EventSystem* eventSystem) {
    (void)eventSystem; // one event system per engine: nothing to tie the event to
    return NewPointerEventData();
}
int PointerButton(engine::PointerEventData* e) { return static_cast<int>(e->button); }
void SetPointerButton(engine::PointerEventData* e, int button) {
    // The allowed numbers are checked before the cast. An exception leaves the event's button
    // unchanged.
    if (button < 0 || button > 2)
        throw std::invalid_argument("PointerEventData.button: 0 (left), 1 (right) or 2 (middle)");
    e->button = static_cast<engine::PointerEventData::InputButton>(button);
}

void RegisterPointerEventData(LuaState& state) {
    using engine::PointerEventData;
    // New gets two functions, so a script can create an event with no argument or with an event
    // system. The object is held by a shared_ptr and not owned by the engine. The two cameras can
    // be read but not set.
    LuaClass<PointerEventData>(state, "PointerEventData")
        .New<&NewPointerEventData, &NewPointerEventDataFor>()
        .VASKOR_FIELD(PointerEventData, pointerId)
        .VASKOR_FIELD(PointerEventData, position)
        .VASKOR_FIELD(PointerEventData, delta)
        .VASKOR_FIELD(PointerEventData, pressPosition)
        .VASKOR_FIELD(PointerEventData, clickCount)
        .VASKOR_FIELD(PointerEventData, dragging)
        .Property<&PointerButton, &SetPointerButton>("button")
        .ReadOnly<&PointerEventData::pressEventCamera>("pressEventCamera")
        .ReadOnly<&PointerEventData::enterEventCamera>("enterEventCamera");
}

#undef VASKOR_FIELD
#undef VASKOR_ENUM_FIELD
#undef VASKOR_EVENT

} // namespace

// Adds the component look-ups to the GameObject and Component tables and sets the global typeof.
// It is separate from RegisterUiApi, which doesn't call it.
void RegisterComponentLookups(LuaState& state) {
    lua_State* L = state.L();
    // Adding a component runs its Awake and OnEnable, which may be scripted.
    SetNamed(L, "GameObject", "AddComponent", &AddComponent);
    // The same functions go into both tables because SelfObject accepts either kind of self. Just
    // the name in the closure differs, so an error says "Component.GetComponent" or
    // "GameObject.GetComponent" according to how it was called. AddComponent stays out of the
    // loop, as it takes a game object only.
    for (const char* table : {"GameObject", "Component"}) {
        SetNamed(L, table, "GetComponent", &GetComponent);
        SetNamed(L, table, "GetComponents", &GetComponents);
        SetNamed(L, table, "GetComponentInChildren", &GetComponentInChildren);
        SetNamed(L, table, "GetComponentsInChildren", &GetComponentsInChildren);
        SetNamed(L, table, "GetComponentInParent", &GetComponentInParent);
    }
    // No name is attached as an upvalue: TypeOf writes its name into its error message itself.
    lua_pushcfunction(L, &TypeOf);
    lua_setglobal(L, "typeof");
}

// The event handle classes are registered ahead of the controls that return them, and the graphics
// ahead of the controls that refer to them. Keep a new group behind the ones whose classes it uses
// as a base.
void RegisterUiApi(LuaState& state) {
    RegisterRectTransform(state);
    RegisterUiEvents(state);
    RegisterCanvases(state);
    RegisterGraphics(state);
    RegisterControls(state);
    RegisterLayouts(state);
    RegisterEventSystem(state);
    RegisterPointerEventData(state);
}

} // namespace binding
