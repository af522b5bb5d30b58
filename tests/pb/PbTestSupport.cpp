/*
 * Runs protoc through the shell and the Lua module in process, so that tests can compare the two.
 * RunProtoc passes the input and both outputs through files in the test's own folder, and
 * DescriptorSet builds on it and turns a failed exit into an exception. LuaPb opens the module,
 * publishes it as a global, loads the Lua helpers through its own Run, and then trades strings
 * with scripts through globals.
 */
#include "PbTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <sys/wait.h>

#include <gtest/gtest.h>
#include <luajit-2.1/lua.hpp>

#include "scripting/pb/PbLua.h"

namespace pb_test {

namespace {

// same compares the values found in a, then walks b just for keys that a lacks: same({1}, {1, 2})
// gives "value[2]: missing vs 2". It has no guard against tables that contain themselves. check
// raises at level 2, so the error names the line that called it.
const char* kHelpers = R"lua(
function same(a, b, path)
    path = path or "value"
    if type(a) ~= type(b) then
        return path .. ": " .. type(a) .. " " .. tostring(a) .. " vs " .. type(b) .. " " .. tostring(b)
    end
    if type(a) ~= "table" then
        if a ~= b then return path .. ": " .. tostring(a) .. " vs " .. tostring(b) end
        return nil
    end
    for k, v in pairs(a) do
        local why = same(v, b[k], path .. "[" .. tostring(k) .. "]")
        if why then return why end
    end
    for k, v in pairs(b) do
        if a[k] == nil then return path .. "[" .. tostring(k) .. "]: missing vs " .. tostring(v) end
    end
    return nil
end

function check(cond, ...)
    if cond then return end
    local parts = {}
    for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
    error(table.concat(parts), 2)
end

)lua";

} // namespace

std::string Quote(const std::filesystem::path& path) {
    // Test paths come from the temp folder and the source tree; quote them for the shell anyway.
    std::string out = "'";
    // A single quote can't be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::filesystem::path FixtureDir() { return testing_support::SourceDir() / "tests" / "pb" / "fixtures"; }

ProtocRun RunProtoc(const testing_support::TempDir& work, const std::string& arguments, const std::string& input) {
    // The three file names are fixed, so a second run in the same folder overwrites the files of
    // the first.
    auto in = work.Write("protoc.in", input);
    auto out = work / "protoc.out";
    auto err = work / "protoc.err";
    // The fixture folder comes last on the import path, so a test's own folder given first wins.
    std::string command = "protoc " + arguments + " -I" + Quote(FixtureDir()) + " < " + Quote(in) + " > " + Quote(out) +
                          " 2> " + Quote(err);
    ProtocRun run;
    int status = std::system(command.c_str());
    // system returns a wait status, not the exit code. A shell that can't find protoc exits with
    // 127, so -1 remains when no child was started or a signal ended it.
    if (status != -1 && WIFEXITED(status)) run.mStatus = WEXITSTATUS(status);
    if (std::filesystem::exists(out)) run.mOutput = testing_support::ReadFile(out);
    if (std::filesystem::exists(err)) run.mErrors = testing_support::ReadFile(err);
    return run;
}

std::string ProtocMissing() {
    int status = std::system("protoc --version > /dev/null 2>&1");
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    return "protoc is not on PATH (install protobuf-compiler): the cross-check tests need it as their peer";
}

std::string DescriptorSet(const testing_support::TempDir& work, const std::string& files, bool withImports) {
    auto set = work / "set.pb";
    std::string imports = withImports ? "--include_imports " : "";
    // The file list goes in unquoted, because it may hold several names and -I options that the
    // shell must split.
    ProtocRun run = RunProtoc(work, imports + "--descriptor_set_out=" + Quote(set) + " " + files);
    if (run.mStatus != 0) throw std::runtime_error("protoc failed on " + files + ": " + run.mErrors);
    return testing_support::ReadFile(set);
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char text[4];
    // As a signed char, 0xff would widen to a negative int and print as ffffffff. The buffer holds
    // two digits, the space and the terminator.
    for (unsigned char c : bytes) {
        std::snprintf(text, sizeof text, "%02x ", c);
        out += text;
    }
    return out;
}

LuaPb::LuaPb() : L(luaL_newstate()) {
    luaL_openlibs(L);
    // Empties the stack first, so that the height of 1 checked below counts just what OpenPb
    // pushed.
    lua_settop(L, 0);
    int pushed = Vaskor::OpenPb(L);
    EXPECT_EQ(pushed, 1);
    EXPECT_EQ(lua_gettop(L), 1) << "opening the module must push exactly its table";
    EXPECT_TRUE(lua_istable(L, -1));
    lua_setglobal(L, "pb");
    EXPECT_EQ(Run(kHelpers), "");
}

LuaPb::~LuaPb() { lua_close(L); }

std::string LuaPb::Run(const std::string& code) {
    int top = lua_gettop(L);
    std::string error;
    // A failed load and a failed call both leave one error value on the stack, so a single pop
    // restores the height. The text is copied before that pop, after which Lua may free it.
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        error = message ? message : "(error is not a string)";
        lua_pop(L, 1);
    }
    EXPECT_EQ(lua_gettop(L), top) << "the chunk left the stack unbalanced";
    return error;
}

void LuaPb::SetString(const char* name, const std::string& value) {
    lua_pushlstring(L, value.data(), value.size());
    lua_setglobal(L, name);
}

std::string LuaPb::GetString(const char* name) {
    lua_getglobal(L, name);
    std::string out;
    // The type is tested first because lua_tolstring would also accept a number and convert it.
    if (lua_type(L, -1) == LUA_TSTRING) {
        std::size_t size = 0;
        const char* data = lua_tolstring(L, -1, &size);
        out.assign(data, size);
    } else {
        ADD_FAILURE() << "global " << name << " is a " << luaL_typename(L, -1) << ", not a string";
    }
    lua_pop(L, 1);
    return out;
}

} // namespace pb_test
