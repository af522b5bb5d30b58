#pragma once
// Script callbacks that write down how they were called, for the touch components' tests: each call
// adds "name(arg,arg)" to one list; numbers print rounded to thousandths, vectors as (x,y) or
// (x,y,z).
#include <string>

#include <luajit-2.1/lua.hpp>

#include "binding/LuaCallback.h"
#include "binding/LuaState.h"
#include "engine/core/Log.h"

namespace map_test {

class TouchRecorder {
public:
    TouchRecorder() {
        mState.DoString(R"lua(
            calls = {}
            live = setmetatable({}, { __mode = "k" })
            -- Rounded to thousandths, so float noise from camera round trips does not show.
            local function num(v) return string.format("%g", math.floor(v * 1000 + 0.5) / 1000) end
            local function show(v)
              if type(v) == "number" then return num(v) end
              if type(v) == "table" and v.z ~= nil then return "(" .. num(v.x) .. "," .. num(v.y) .. "," .. num(v.z) .. ")" end
              if type(v) == "table" then return "(" .. num(v.x) .. "," .. num(v.y) .. ")" end
              return tostring(v)
            end
            function make(name)
              local f = function(...)
                local parts = {}
                for i = 1, select('#', ...) do parts[i] = show((select(i, ...))) end
                calls[#calls + 1] = name .. "(" .. table.concat(parts, ",") .. ")"
              end
              live[f] = true
              return f
            end
        )lua");
    }

    binding::LuaCallbackPtr Make(const std::string& name) {
        mState.DoString("return make('" + name + "')", "=make", 1);
        binding::LuaCallbackPtr callback = mState.MakeCallback(-1, name);
        lua_pop(mState.L(), 1);
        return callback;
    }

    // Every call so far, joined with ";", and forgets them.
    std::string Take() {
        mState.DoString("local s = table.concat(calls, ';'); calls = {}; return s", "=calls", 1);
        std::string s = lua_tostring(mState.L(), -1);
        lua_pop(mState.L(), 1);
        return s;
    }

    // Functions made by Make that Lua still holds (after a full collection).
    int Live() {
        mState.Collect();
        mState.Collect();
        mState.DoString("local n = 0 for _ in pairs(live) do n = n + 1 end return n", "=live", 1);
        int n = static_cast<int>(lua_tonumber(mState.L(), -1));
        lua_pop(mState.L(), 1);
        return n;
    }

    binding::LuaState& State() { return mState; }

private:
    binding::LuaState mState;
};

} // namespace map_test
