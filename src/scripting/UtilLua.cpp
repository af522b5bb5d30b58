/*
 * Exposes Util to the scripts as the class Vaskor.Util. Most functions are bound directly by their
 * C++ signature, while the hand-written ones read the Lua stack themselves because they accept
 * several value types or a variable number of arguments. Failures in the conversions are thrown as
 * C++ exceptions inside Guard. The logging and calling functions raise Lua errors directly for bad
 * arguments, at points where no C++ object is alive. RegisterUtil ties all of this to the names
 * scripts use.
 */
#include <charconv>
#include <stdexcept>
#include <vector>

#include "binding/LuaClass.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "scripting/Util.h"

namespace Vaskor {
namespace {
using binding::detail::Guard;
using binding::detail::ScriptError;
using engine::GameObject;
using engine::Transform;

// Util has no data members, so an instance made by a script carries no state.
std::shared_ptr<Util> NewUtil() { return std::make_shared<Util>(); }

// Only builds the error for the caller to throw, so it belongs inside Guard; code outside Guard
// raises the same wording through lua_error.
ScriptError InvalidArguments(const char* operation) {
    return ScriptError(std::string("invalid arguments to method: Vaskor.Util.") + operation);
}

// Int, Long and Float take one value: numbers round, strings are parsed, booleans are 1 or 0 and nil
// is 0, as the standard conversions do; anything else is an error.
template <class R, R (*FromNumber)(double), R (*FromText)(std::string_view)>
int Convert(lua_State* L, const char* operation) {
    return Guard(L, [L, operation]() -> int {
        // An absent argument is not the same as nil: Int() is an error, while Int(nil) gives 0.
        if (lua_gettop(L) != 1) throw InvalidArguments(operation);
        R result{};
        // The switch goes by the actual type, because lua_isnumber would also accept numeric
        // strings. "1e3" therefore reaches the integer parser, which rejects it, instead of
        // becoming 1000 by Lua's own coercion.
        switch (lua_type(L, 1)) {
        case LUA_TNUMBER: result = FromNumber(lua_tonumber(L, 1)); break;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, 1, &length);
            result = FromText(std::string_view(text, length));
            break;
        }
        case LUA_TBOOLEAN: result = FromNumber(lua_toboolean(L, 1) ? 1 : 0); break;
        case LUA_TNIL: result = FromNumber(0); break;
        default:
            throw ScriptError(std::string("Vaskor.Util.") + operation + ": cannot convert a " +
                              lua_typename(L, lua_type(L, 1)));
        }
        // The overload follows R, so the result type chosen by the instantiation decides what the
        // script receives.
        return binding::PushValue(L, result);
    });
}

// The same name stands for two overloads; the parameter types of FromNumber and FromText select
// the double and the string_view version.
int ToInt(lua_State* L) { return Convert<int32_t, &Util::Int, &Util::Int>(L, "Int"); }
// Convert needs functions that return R itself, and Util::Long returns a plain int64_t, so these
// two wrap it in binding::Int64.
binding::Int64 LongFromNumber(double value) { return {Util::Long(value)}; }
binding::Int64 LongFromText(std::string_view text) { return {Util::Long(text)}; }
int ToLong(lua_State* L) { return Convert<binding::Int64, &LongFromNumber, &LongFromText>(L, "Long"); }
int ToFloat(lua_State* L) { return Convert<double, &Util::Float, &Util::Float>(L, "Float"); }

// The logs print any value as tostring() shows it. tostring runs before any C++ object exists, so an
// error raised by a __tostring unwinds nothing of ours.
template <void (*Write)(std::string_view)>
int LogText(lua_State* L, const char* operation) {
    // This check runs outside Guard, so it uses lua_error. The temporary string is destroyed at
    // the end of the push statement, before lua_error leaves the function.
    if (lua_gettop(L) != 1) {
        lua_pushstring(L, (std::string("invalid arguments to method: Vaskor.Util.") + operation).c_str());
        return lua_error(L);
    }
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return Guard(L, [L]() -> int {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        // The text is null when tostring gave neither a string nor a number, for instance when a
        // script replaced it with a function returning nothing.
        Write(text ? std::string_view(text, length) : std::string_view("nil"));
        // The view points into the Lua string, so the pop must come after Write.
        lua_pop(L, 1);
        return 0;
    });
}

// Takes any arguments and never calls tostring, so a __tostring does not run for Log.
int LogNothing(lua_State*) { return 0; }
int LogWarning(lua_State* L) { return LogText<&Util::LogWarning>(L, "LogWarning"); }
int LogError(lua_State* L) { return LogText<&Util::LogError>(L, "LogError"); }

// CallMethod(module, func, ...): the arguments after the two names go to the function as they are
// (tables, functions and nil holes included), on the caller's own thread. Errors inside it are reported
// and the caller goes on.
int CallMethod(lua_State* L) {
    const int n = lua_gettop(L);
    // Numbers are refused as names, since lua_type reports the real type and not what could be
    // converted.
    if (n < 2 || lua_type(L, 1) != LUA_TSTRING || lua_type(L, 2) != LUA_TSTRING) {
        lua_pushstring(L, "invalid arguments to method: Vaskor.Util.CallMethod");
        return lua_error(L);
    }
    binding::LuaState* state = binding::LuaState::From(L);
    size_t moduleLength = 0, funcLength = 0;
    const char* module = lua_tolstring(L, 1, &moduleLength);
    // Both pointers stay valid because the names remain in slots 1 and 2 until their bytes have
    // been pushed again.
    const char* func = lua_tolstring(L, 2, &funcLength);
    // The path is built on the Lua stack, so nothing of ours needs unwinding if Lua raises.
    lua_pushlstring(L, module, moduleLength);
    lua_pushliteral(L, ".");
    lua_pushlstring(L, func, funcLength);
    lua_concat(L, 3);
    // Leaves the path in slot 1 with the arguments directly above it. For ("Game", "Start", 5) the
    // stack goes from "Game", "Start", 5, "Game.Start" to "Game.Start", 5, and n - 2 passes one
    // argument.
    lua_replace(L, 1);
    lua_remove(L, 2);
    size_t pathLength = 0;
    const char* path = lua_tolstring(L, 1, &pathLength);
    state->CallPath(L, std::string_view(path, pathLength), n - 2);
    // The script gets no results, whatever the called function returned.
    return 0;
}

// These wrappers give each overload a name of its own, so it can be passed as a template argument
// without a cast.
GameObject* ChildOfObject(GameObject* go, std::string subnode) { return Util::Child(go, subnode); }
GameObject* ChildOfTransform(Transform* go, std::string subnode) { return Util::Child(go, subnode); }
GameObject* PeerOfObject(GameObject* go, std::string subnode) { return Util::Peer(go, subnode); }
GameObject* PeerOfTransform(Transform* go, std::string subnode) { return Util::Peer(go, subnode); }
void ReplaceSceneAs(std::string sceneName, int addType) { Util::ReplaceScene(sceneName, addType); }
// A default argument is not part of a function's type, so the one-argument form needs its own
// function; it loads with addType 1.
void ReplaceSceneSingle(std::string sceneName) { Util::ReplaceScene(sceneName); }
} // namespace

// The strings are the names scripts call, so odd spellings such as getDevieceType and
// CheckForCrateFile must stay as long as scripts use them.
void RegisterUtil(binding::LuaState& state) {
    binding::LuaClass<Util>(state, "Vaskor.Util")
        .New<&NewUtil>()
        // paths and memory
        .StaticReadOnly<&Util::DataPath>("DataPath")
        .Static<&Util::GetRelativePath>("GetRelativePath")
        .Static<&Util::AppContentPath>("AppContentPath")
        .Static<&Util::getDevieceType>("getDevieceType")
        .Static<&Util::ClearMemory>("ClearMemory")
        // values and time
        .Raw("Int", ToInt)
        .Raw("Long", ToLong)
        .Raw("Float", ToFloat)
        .Static<&Util::Random>("Random")
        .Static<&Util::Uid>("Uid")
        .Static<&Util::GetTime>("GetTime")
        .StaticReadOnly<&Util::NetAvailable>("NetAvailable")
        .StaticReadOnly<&Util::IsWifi>("IsWifi")
        .Static<&Util::CheckEnvironment>("CheckEnvironment")
        .Static<&Util::CheckRuntimeFile>("CheckRuntimeFile")
        // objects
        .Static<&ChildOfObject, &ChildOfTransform>("Child")
        .Static<&PeerOfObject, &PeerOfTransform>("Peer")
        .Static<&Util::ClearChild>("ClearChild")
        // digests and logs
        .Static<&Util::md5>("md5")
        .Static<&Util::md5file>("md5file")
        .Raw("Log", LogNothing)
        .Raw("LogWarning", LogWarning)
        .Raw("LogError", LogError)
        .Raw("CallMethod", CallMethod)
        // settings
        .Static<&Util::GetIntByKey>("GetIntByKey")
        .Static<&Util::HasKey>("HasKey")
        .Static<&Util::SetIntByKey>("SetIntByKey")
        .Static<&Util::GetStringByKey>("GetStringByKey")
        .Static<&Util::SetStringByKey>("SetStringByKey")
        .Static<&Util::ClearPlayerData>("ClearPlayerData")
        .Static<&Util::RemoveDataByKey>("RemoveDataByKey")
        // XML files
        .Static<&Util::CreateXmlFile>("CreateXmlFile")
        .Static<&Util::UpdateXml>("UpdateXml")
        .Static<&Util::GetXmlValue>("GetXmlValue")
        // files and folders
        .Static<&Util::GetFileText>("GetFileText")
        .Static<&Util::CheckForCreateDir>("CheckForCreateDir")
        .Static<&Util::CheckForCrateFile>("CheckForCrateFile")
        .Static<&Util::ReadBytesFile>("ReadBytesFile")
        .Static<&Util::WriteBytesFile>("WriteBytesFile")
        .Static<&Util::DeleteFileOrDirectory>("DeleteFileOrDirectory")
        .Static<&Util::ReadFromFile>("ReadFromFile")
        .Static<&ReplaceSceneSingle, &ReplaceSceneAs>("ReplaceScene", binding::kMayCallLua);
}

} // namespace Vaskor
