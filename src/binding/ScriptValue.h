#pragma once
// Values the client hands to script callbacks. Free of Lua headers, so behaviour code can build argument
// lists without knowing Lua.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace binding {

struct ClassInfo;
class LuaCallback;

// A plain (non-engine) object shared with scripts, such as a byte buffer: scripts get a handle of the
// registered class; the object lives while either side holds it.
struct SharedObject {
    std::shared_ptr<void> object;
    const ClassInfo* cls = nullptr;
};

struct Nil {};

// What a call into the scripts came to: the function was missing (logged), it raised an error
// (reported with its traceback), or it ran.
enum class CallResult { Ok, Missing, Raised };

// A Lua value with no client form (a plain table, a function, a coroutine), held in the registry:
// handing it back to the scripts gives the same value. It pushes nil once its state has closed.
struct ScriptRef {
    std::shared_ptr<LuaCallback> handle;
};

using ScriptValue = std::variant<Nil, bool, int64_t, double, std::string, engine::Vector2, engine::Vector3,
                                 engine::Color, engine::Object*, SharedObject, ScriptRef>;

// Conversions used by LuaCallback::Call(args...).
inline ScriptValue ToScriptValue(std::nullptr_t) { return Nil{}; }
inline ScriptValue ToScriptValue(bool v) { return v; }
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) ScriptValue ToScriptValue(I v) {
    return static_cast<int64_t>(v);
}
inline ScriptValue ToScriptValue(float v) { return static_cast<double>(v); }
inline ScriptValue ToScriptValue(double v) { return v; }
inline ScriptValue ToScriptValue(const char* v) { return std::string(v); }
inline ScriptValue ToScriptValue(std::string v) { return v; }
inline ScriptValue ToScriptValue(std::string_view v) { return std::string(v); }
inline ScriptValue ToScriptValue(const engine::Vector2& v) { return v; }
inline ScriptValue ToScriptValue(const engine::Vector3& v) { return v; }
inline ScriptValue ToScriptValue(const engine::Color& v) { return v; }
inline ScriptValue ToScriptValue(engine::Object* v) { return v ? ScriptValue(v) : ScriptValue(Nil{}); }
inline ScriptValue ToScriptValue(SharedObject v) { return v; }
inline ScriptValue ToScriptValue(ScriptRef v) { return v; }
inline ScriptValue ToScriptValue(ScriptValue v) { return v; }
template <class T>
requires std::is_base_of_v<engine::Object, T> ScriptValue ToScriptValue(T* v) {
    return ToScriptValue(static_cast<engine::Object*>(v));
}

} // namespace binding
