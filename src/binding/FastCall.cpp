// The fast call path's Lua side: one runtime per state (the shared block, the helpers the wrappers
// use), and a wrapper per operation generated from the shapes of its forms. Wrappers of the same
// shape share one compiled factory.
#include "binding/FastCall.h"

#include <cstddef>

#include "engine/core/Log.h"

namespace binding {
namespace fast {
namespace {
// Only the addresses of these two chars matter: as light userdata they are registry keys nothing
// else can hold. Under this one lies the runtime's build function, or false once its setup has
// failed.
char kRuntimeKey;
// Key of a table that maps a ClassInfo pointer to a set of metatables, the ones a wrapper accepts
// for that class without asking the slow path.
char kFitsKey;

// The chunk runs with the six values PushRuntime pushes, in the order of its "= ..." line, and
// returns the build function. Names, addresses and classes reach a wrapper as arguments and not as
// source text, so equal shapes give equal source and hit the factories table.
const char kRuntime[] = R"lua(
local ffi = require("ffi")
ffi.cdef[[
struct vaskor_fast_out {
  double num; const char* str; size_t len; uint32_t slot, gen;
  int32_t flag, depth, pending, reentered; char message[1024]; void* text;
};
]]
local outAddr, selfAddr, sameAddr, mkhandle, flush, cache = ...
local out = ffi.cast("struct vaskor_fast_out*", outAddr)
local selfcheck = ffi.cast("int32_t(*)(void*, const void*)", selfAddr)
local same = ffi.cast("int32_t(*)(void*, uint32_t)", sameAddr)
local ffi_string, error, loadstring, assert = ffi.string, error, loadstring, assert
local ctypes = {}
local function fn(sig, addr)
  local ct = ctypes[sig]
  if not ct then ct = ffi.typeof(sig) ctypes[sig] = ct end
  return ffi.cast(ct, addr)
end
-- A number result is read and its slot written over at once: without a store in between, the
-- compiler may fold the read into a later use, past the next thunk call that has replaced it.
local function num() local v = out.num out.num = 0 return v end
local function str() return ffi_string(out.str, out.len) end
local function cstr()
  if out.str == nil then return nil end
  return ffi_string(out.str, out.len)
end
local function handle(cls)
  local g = out.gen
  if g == 0 then return nil end
  local s = out.slot
  local h = cache[s]
  if h ~= nil and same(h, s) ~= 0 then return h end
  return mkhandle(s, g, cls)
end
local function fail(st, name, destroyed)
  if out.pending ~= 0 then flush() end
  if st == 2 then error(destroyed, 0) end
  if st == 3 then error(ffi_string(out.message), 0) end
  error(name .. ": called into Lua from the fast call path (register it with binding::kMayCallLua)", 0)
end
local R = {out = out, fn = fn, selfcheck = selfcheck, fail = fail, flush = flush, num = num, str = str, cstr = cstr,
           handle = handle}
local factories = {}
return function(src, ...)
  local f = factories[src]
  if not f then
    f = assert(loadstring(src, "=binding"))(R)
    factories[src] = f
  end
  return f(...)
end
)lua";

// With 8-byte pointers: num, str and len take 24 bytes, slot and gen 8, the four int32_t 16, so
// message starts at 48 and text at 48 + 1024 = 1072. A field added or moved in FastOut has to
// change in the cdef too, or Lua reads the wrong bytes.
static_assert(std::is_standard_layout_v<FastOut> && offsetof(FastOut, message) == 48 && offsetof(FastOut, text) == 1072,
              "the cdef of struct vaskor_fast_out follows FastOut");

// The wrapper calls this when the arguments do not fit a form. kDestroyed raises the destroyed
// error, kDelegate hands the call to the slow path, and kOk lets the wrapper go on to its next
// form.
extern "C" int32_t VaskorFastSelfCheck(void* p, const void* cls) {
    auto* box = static_cast<Box*>(p);
    auto* target = static_cast<const ClassInfo*>(cls);
    if (!box || box->magic != Box::kMagic || !box->cls->DerivesFrom(target)) return kDelegate;
    return box->As(target) ? kOk : kDestroyed;
}

// Whether a cached handle still stands for the object in `slot` (the slot may have been reused).
extern "C" int32_t VaskorFastSameObject(void* p, uint32_t slot) {
    auto* box = static_cast<Box*>(p);
    // The slot number comes from a live object that Result::Store has just recorded, which is why
    // it indexes the table without a range check.
    engine::Object* object = engine::ObjectRegistry::Slots()[slot].object;
    // The cache holds engine object handles only; a plain object's box has an empty reference.
    return box && box->magic == Box::kMagic && object && box->ref == engine::ObjectRef(object);
}

// A handle result not in the cache yet: made the way every handle is.
int MakeHandle(lua_State* L) {
    // Slot and generation arrive as Lua numbers; a double holds any 32-bit integer exactly.
    const auto slot = static_cast<uint32_t>(lua_tonumber(L, 1));
    const auto gen = static_cast<uint32_t>(lua_tonumber(L, 2));
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, 3));
    const engine::ObjectSlot& entry = engine::ObjectRegistry::Slots()[slot];
    // If the slot was emptied or given to another object since the thunk stored the pair, the
    // result is nil and not a handle to the wrong object.
    if (entry.generation != gen || !entry.object)
        lua_pushnil(L);
    else
        LuaState::From(L)->PushObject(L, entry.object, cls);
    return 1;
}

// The wrapper calls this after the thunk has returned, when the depth is back down and running Lua
// is allowed again.
int Flush(lua_State* L) {
    LuaState::From(L)->RunDeferred();
    return 0;
}

// Pushes the runtime's build function, made on first use.
bool PushRuntime(LuaState& state) {
    lua_State* L = state.L();
    lua_pushlightuserdata(L, &kRuntimeKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    // A stored false is not nil, so a remembered failure also returns true here, with false on the
    // stack; PushWrapper tells the two apart with lua_isfunction.
    if (!lua_isnil(L, -1)) return true;
    lua_pop(L, 1);
    // The size leaves out the literal's closing zero byte, which would otherwise be part of the
    // chunk.
    if (luaL_loadbuffer(L, kRuntime, sizeof(kRuntime) - 1, "=binding") != 0) {
        engine::Log::Error(std::string("binding: the fast call runtime does not compile: ") + lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    // These six pushes must keep the order in which the chunk unpacks its arguments.
    lua_pushlightuserdata(L, state.Fast());
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&VaskorFastSelfCheck));
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&VaskorFastSameObject));
    lua_pushcfunction(L, MakeHandle);
    lua_pushcfunction(L, Flush);
    state.PushHandleCache(L);
    if (lua_pcall(L, 6, 1, 0) != 0) {
        // No FFI in this runtime: everything keeps the lua_CFunction path.
        engine::Log::Error(std::string("binding: no fast call path: ") + lua_tostring(L, -1));
        lua_pop(L, 1);
        // Remembering false keeps later operations from running the setup, and logging its
        // failure, again.
        lua_pushlightuserdata(L, &kRuntimeKey);
        lua_pushboolean(L, 0);
        lua_rawset(L, LUA_REGISTRYINDEX);
        return false;
    }
    lua_pushlightuserdata(L, &kRuntimeKey);
    // The copy goes into the registry; the original stays on the stack for the caller.
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return true;
}

// Leaves exactly one value on the stack, the set for cls, and creates it empty if need be.
// Wrappers hold this same table, so a metatable that AddFit adds later also counts for wrappers
// built before.
void PushFits(lua_State* L, const ClassInfo* cls) {
    lua_pushlightuserdata(L, &kFitsKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, &kFitsKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
        lua_pushvalue(L, -2);
        // The stack is outer table, new set, key, value, so -4 is the outer table; the new set
        // stays on top.
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}

std::string Arg(int i) { return "a" + std::to_string(i); }

// Sets ok = false when the value cannot fit the parameter, and hands the whole call to the
// lua_CFunction path when only it can tell (a numeric string for a number, a userdata of a class the
// wrapper does not know).
std::string Guard(const std::string& kind, const std::string& a, const std::string& fits) {
    // The leading 'o' marks the optional kinds, and no required kind starts with it: "onum"
    // becomes "num", while "num" stays as it is.
    const bool optional = kind[0] == 'o';
    const std::string base = optional ? kind.substr(1) : kind;
    std::string check;
    if (base == "num")
        check = "t = type(" + a + ") if t ~= 'number' then if t == 'string' then return slow(...) end ok = false end ";
    else if (base == "enum")
        check = "if type(" + a + ") ~= 'number' then ok = false end ";
    else if (base == "bool")
        check = "if type(" + a + ") ~= 'boolean' then ok = false end ";
    else if (base == "str" || base == "cstr")
        check = "if type(" + a + ") ~= 'string' then ok = false end ";
    else if (base == "handle")
        return "t = type(" + a + ") if t == 'userdata' then if not " + fits + "[getmetatable(" + a +
               ")] then return slow(...) end elseif " + a + " ~= nil then ok = false end ";
    // An optional argument that is nil passes unchecked. Handles returned earlier because their
    // own check already lets nil through, as a null pointer.
    return optional ? "if " + a + " ~= nil then " + check + "end " : check;
}

// The number of expressions must match the C types in the kC of the same kind, since they are
// pasted into the thunk call: "str" gives pointer and length, "onum" a value and a presence flag.
std::string Convert(const std::string& kind, const std::string& a) {
    if (kind == "str") return a + ", #" + a;
    // For nil this passes a null pointer and length 0, which the thunk reads as absent. An empty
    // string still passes a real pointer, so it counts as present.
    if (kind == "ostr") return a + ", " + a + " and #" + a + " or 0";
    // Zero is true in Lua, so a given 0 crosses as 0, true and a nil as 0, false; only the flag
    // tells them apart.
    if (kind == "onum" || kind == "oenum") return a + " or 0, " + a + " ~= nil";
    if (kind == "obool") return a + " == true, " + a + " ~= nil";
    return a;
}

// The empty string for a void result is what Generate tests to leave out the return value.
std::string ResultExpr(const std::string& kind, int form) {
    if (kind == "num") return "num()";
    if (kind == "bool") return "out.flag ~= 0";
    if (kind == "str") return "str()";
    if (kind == "cstr") return "cstr()";
    if (kind == "handle") return "handle(r" + std::to_string(form) + ")";
    return "";
}

// Builds three nested functions: the chunk takes the runtime table, the factory takes one
// operation's values, and the innermost is the wrapper scripts call. The factory's parameter list
// must match, in order and number, what PushWrapper pushes.
std::string Generate(Op op, const std::vector<FormShape>& forms) {
    int arity = 0;
    // The wrapper names as many arguments as its longest form needs: two method forms taking 1 and
    // 3 arguments give 3 + 1 = 4 names, a0 to a3, with self in a0.
    for (const auto& f : forms) arity = std::max(arity, f.total + (f.bSelf ? 1 : 0));
    std::string params = "slow, name, nofit, destroyed";
    std::string casts;
    for (size_t j = 0; j < forms.size(); ++j) {
        const std::string n = std::to_string(j + 1);
        params += ", t" + n + ", s" + n + ", c" + n + ", r" + n;
        for (size_t i = 0; i < forms[j].params.size(); ++i)
            if (forms[j].params[i].cls) params += ", p" + n + "_" + std::to_string(i + 1);
        // The cast sits in the factory, so it runs once per wrapper and not on every call.
        casts += "t" + n + " = fn('" + forms[j].signature + "', t" + n + ")\n";
    }
    std::string src = "local R = ...\n"
                      "local select, type, getmetatable, error = select, type, getmetatable, error\n"
                      "local out, fn, selfcheck, fail, flush, num, str, cstr, handle = R.out, R.fn, R.selfcheck, "
                      "R.fail, R.flush, R.num, R.str, R.cstr, R.handle\n"
                      "return function(" +
                      params + ")\n" + casts + "return function(...)\nlocal n = select('#', ...)\n";
    if (arity > 0) {
        src += "local ";
        for (int i = 0; i < arity; ++i) src += (i ? ", " : "") + Arg(i);
        src += " = ...\n";
    }
    src += "local t, st, ok\n";
    // Forms are tried in order. One that does not take the arguments falls through to the next,
    // and the first that does returns.
    for (size_t j = 0; j < forms.size(); ++j) {
        const FormShape& f = forms[j];
        const int form = int(j + 1);
        const std::string n = std::to_string(form);
        const int self = f.bSelf ? 1 : 0;
        // Self counts in n: a method with one required and one optional argument is tried for n
        // from 2 to 3.
        src +=
            "if n >= " + std::to_string(f.required + self) + " and n <= " + std::to_string(f.total + self) + " then\n";
        if (f.bSelf)
            src += "if type(a0) == 'userdata' then\nif not s" + n + "[getmetatable(a0)] then return slow(...) end\n";
        src += "ok = true\n";
        std::string call = "t" + n + "(out" + std::string(f.bSelf ? ", a0" : "");
        for (size_t i = 0; i < f.params.size(); ++i) {
            const std::string a = Arg(int(i) + self);
            const std::string fits = "p" + n + "_" + std::to_string(i + 1);
            src += Guard(f.params[i].kind, a, fits) + "\n";
            call += ", " + Convert(f.params[i].kind, a);
        }
        call += ")";
        const std::string result = ResultExpr(f.result, form);
        src += "if ok then\nst = " + call + "\n";
        src += "if st == 0 then return " + result + " end\n";
        // Status 1, kNoFit, skips this block: the thunk found a number that its parameter type
        // cannot hold, and a later form may still take it.
        src += "if st ~= 1 then\n";
        if (result.empty())
            src += "if st == 5 then flush() return end\n";
        else
            src += "if st == 5 then local r = " + result + " flush() return r end\n";
        // What remains for fail is a destroyed object, an exception or a refused call into Lua.
        src += "if st == 4 then return slow(...) end\nreturn fail(st, name, destroyed)\nend\n";
        if (f.bSelf) {
            // The object is checked before the arguments, as on the other path.
            src += "else\nst = selfcheck(a0, c" + n +
                   ")\nif st == 2 then error(destroyed, 0) end\nif st ~= 0 then return slow(...) end\n";
        }
        src += "end\n";
        if (f.bSelf) src += "end\n";
        src += "end\n";
    }
    // A static getter is only ever called without arguments; anything else is the other path's to answer.
    src += op == Op::StaticGetter ? "return slow(...)\n" : "error(nofit, 0)\n";
    src += "end\nend\n";
    return src;
}

const char* NoFitPrefix(Op op) {
    switch (op) {
    case Op::Method: return "invalid arguments to method: ";
    case Op::Getter: return "invalid object for property ";
    case Op::Setter:
    case Op::StaticSetter:
    case Op::StaticGetter: return "invalid value for property ";
    }
    return "";
}
} // namespace

void AddFit(lua_State* L, const ClassInfo* cls, int meta) {
    // PushFits pushes a table, which would shift a relative index: -1 would then name the set
    // itself instead of the metatable.
    meta = detail::AbsIndex(L, meta);
    PushFits(L, cls);
    lua_pushvalue(L, meta);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

bool PushWrapper(LuaState& state, const std::string& name, Op op, const std::vector<FormShape>& forms,
                 lua_CFunction slow) {
    lua_State* L = state.L();
    const int top = lua_gettop(L);
    size_t slots = 8;
    // The four are thunk, self set, self class and result class; parameters add at most one value
    // each.
    for (const FormShape& f : forms) slots += 4 + f.params.size();
    if (!lua_checkstack(L, static_cast<int>(slots)) || !PushRuntime(state)) return false;
    // This is the remembered false of a state whose runtime setup failed.
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    const std::string src = Generate(op, forms);
    lua_pushlstring(L, src.data(), src.size());
    lua_pushstring(L, name.c_str());
    lua_pushcclosure(L, slow, 1);
    lua_pushstring(L, name.c_str());
    const std::string nofit = NoFitPrefix(op) + name;
    lua_pushstring(L, nofit.c_str());
    lua_pushstring(L, DestroyedMessage(name).c_str());
    // Source, slow function, name, nofit and destroyed text make five. One method form with a
    // single handle parameter brings it to 5 + 4 + 1 = 10.
    int nArgs = 5;
    for (const FormShape& f : forms) {
        lua_pushlightuserdata(L, f.thunk);
        if (f.selfCls)
            PushFits(L, f.selfCls);
        else
            lua_pushnil(L);
        if (f.selfCls)
            lua_pushlightuserdata(L, const_cast<ClassInfo*>(f.selfCls));
        else
            lua_pushnil(L);
        if (f.resultCls)
            lua_pushlightuserdata(L, const_cast<ClassInfo*>(f.resultCls));
        else
            lua_pushnil(L);
        nArgs += 4;
        for (const ParamShape& p : f.params)
            if (p.cls) PushFits(L, p.cls), ++nArgs;
    }
    if (lua_pcall(L, nArgs, 1, 0) != 0) {
        engine::Log::Error("binding: no fast wrapper for " + name + ": " + lua_tostring(L, -1));
        lua_settop(L, top);
        return false;
    }
    return true;
}

int32_t Caught(FastOut* out) noexcept {
    try {
        // Rethrows the exception being handled so that it can be sorted by type; with none in
        // flight this would end the program.
        throw;
    } catch (const std::exception& e) {
        std::strncpy(out->message, e.what(), sizeof(out->message) - 1);
        // strncpy writes no terminator when it cuts the text: a 2000-byte message keeps its first
        // 1023 bytes and needs this zero.
        out->message[sizeof(out->message) - 1] = '\0';
    } catch (...) {
        std::strcpy(out->message, "C++ exception");
    }
    return kError;
}

int32_t Exit(FastOut* out, int32_t status) noexcept {
    // The mark is cleared whatever the status, so it cannot leak into a later call, but it only
    // replaces kOk: an exception's message is worth more. Pending work likewise changes only kOk;
    // after kReentered, fail() looks at the pending field itself.
    if (out->reentered) {
        out->reentered = 0;
        if (status == kOk) status = kReentered;
    }
    if (status == kOk && out->pending) status = kOkPending;
    return status;
}

} // namespace fast

bool LuaState::RefuseInFastCall(std::string_view what) {
    // The depth is above zero while a thunk's Scope is alive. True tells the caller to give up its
    // call into Lua; the mark then makes Exit turn the thunk's success into an error.
    if (mFast.depth == 0) return false;
    mFast.reentered = 1;
    ReportError("cannot call into Lua (" + std::string(what) +
                ") from an operation on the fast call path; register it with binding::kMayCallLua");
    return true;
}

void LuaState::DeferUnref(int ref) {
    mDeferredUnrefs.push_back(ref);
    // Exit reports this as kOkPending, which makes the wrapper call flush once the thunk has
    // returned.
    mFast.pending = 1;
}

void LuaState::DeferLuaGC() {
    ++nDeferredLuaGC;
    mFast.pending = 1;
}

void LuaState::RunDeferred() {
    // Inside a thunk nothing is done and the pending mark stays, so the work waits for a later
    // flush.
    if (mFast.depth > 0) return;
    // Clearing the mark and swapping the list out come first, so that whatever is deferred while
    // this runs lands in the empty list and sets the mark anew.
    mFast.pending = 0;
    std::vector<int> refs;
    refs.swap(mDeferredUnrefs);
    for (int ref : refs) luaL_unref(mL, LUA_REGISTRYINDEX, ref);
    for (; nDeferredLuaGC > 0; --nDeferredLuaGC) DoString("collectgarbage('collect')", "=LuaGC");
}

} // namespace binding
