/*
 * Tests the Lua module "struct" by running Lua chunks in a LuaJIT state that is created afresh for
 * each test. SetUp opens the module, makes it a global and loads the Lua helpers; after that Run
 * executes a chunk and returns its error text. Inside the chunks check raises an error when a
 * condition fails, so an empty string from Run means that the conditions held. Values from C++
 * tables reach Lua as globals, which must be set before the chunk runs.
 */
#include "binding/modules/Struct.h"

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <luajit-2.1/lua.hpp>

namespace {

// Lua helpers shared by the chunks below.
const char* kHelpers = R"lua(
function hex(s)
    return (s:gsub(".", function(c) return string.format("%02x ", c:byte()) end))
end
function check(cond, ...)
    if not cond then error(table.concat({...}), 2) end
end
)lua";

// Turns "01 02" into the bytes 1 and 2. Spaces between bytes are skipped, and a byte must be
// written with two digits, because two characters are consumed at a time.
std::string FromHex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

class StructTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        luaL_openlibs(L);
        // Empties the stack so that the count checked below shows what the module's open function
        // pushed and nothing else.
        lua_settop(L, 0);
        ASSERT_EQ(binding::OpenStruct(L), 1);
        ASSERT_EQ(lua_gettop(L), 1) << "the module open must push exactly its table";
        ASSERT_TRUE(lua_istable(L, -1));
        // Takes the table off the stack again. OpenStruct itself sets no global that the tests
        // rely on.
        lua_setglobal(L, "struct");
        // Tells the Lua chunks the byte order of this machine, so they can check what a format
        // without "<" or ">" does.
        lua_pushboolean(L, std::endian::native == std::endian::little);
        lua_setglobal(L, "NATIVE_LITTLE");
        // Globals survive between chunks of one state, so loading the helpers once is enough.
        // check raises its error at level 2, which makes the message point to the line that called
        // it, and hex puts gsub in parentheses to drop its second result, the match count.
        ASSERT_EQ(Run(kHelpers), "");
    }
    void TearDown() override { lua_close(L); }

    // Runs a chunk: "" when it succeeds, else its error message. The stack must come back as it was.
    std::string Run(const std::string& code) {
        int top = lua_gettop(L);
        std::string error;
        // Loading pushes either the function or a message, and pcall removes the function and,
        // asked for 0 results, leaves at most a message. Whichever step fails, exactly one value
        // is on top, and the pop below removes it.
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            const char* message = lua_tostring(L, -1);
            // The text is copied before the pop, since Lua may free the string once it is off the
            // stack. lua_tostring gives null for an error value such as a table.
            error = message ? message : "(error is not a string)";
            lua_pop(L, 1);
        }
        EXPECT_EQ(lua_gettop(L), top);
        return error;
    }

    // The length is passed along because packed data often contains zero bytes, which would cut a
    // C string short.
    void SetString(const char* name, const std::string& value) {
        lua_pushlstring(L, value.data(), value.size());
        lua_setglobal(L, name);
    }

    lua_State* L = nullptr;
};

TEST_F(StructTest, ModuleHoldsItsThreeFunctions) {
    // check joins its extra arguments with table.concat, which accepts strings and numbers only;
    // other values need tostring first.
    EXPECT_EQ(Run(R"(
        for _, name in ipairs({"pack", "unpack", "size"}) do
            check(type(struct[name]) == "function", name, " is ", type(struct[name]))
        end
    )"),
              "");
}

struct PackCase {
    const char* fmt;
    // Pasted between the braces of a Lua table, so expressions such as 2^40 + 5 work and an empty
    // text means no arguments.
    const char* args;       // Lua expressions
    const char* bytes;      // hex
    // False for formats with "s" or "c0", whose length depends on the data; struct.size raises an
    // error for them.
    bool bFixed = true;     // struct.size applies
    // False for "c0" on its own: pack writes the whole string, but unpack has no number before it
    // to take the length from.
    bool bRoundTrip = true; // unpack gives the arguments back
};

TEST_F(StructTest, PacksToKnownBytesAndBack) {
    // In "<!8 b h b i4 b d" the values start at offsets 0, 2, 4, 8, 12 and 16, which gives 24
    // bytes with the gaps filled by zeros. Strings are not aligned: in "<!4 b s h" the "a" and its
    // zero take offsets 1 and 2, then one zero of padding brings h to offset 4. A later "!1"
    // switches padding off for what follows it.
    const PackCase cases[] = {
        {">I2", "258", "01 02"},
        {"<I2", "258", "02 01"},
        {">i2", "-2", "ff fe"},
        {"<i4", "-1", "ff ff ff ff"},
        {">I3", "0x010203", "01 02 03"},
        {"<i3", "-2", "fe ff ff"},
        {"b", "-128", "80"},
        {"B", "255", "ff"},
        {">h", "-32768", "80 00"},
        {"<H", "65535", "ff ff"},
        {">l", "-2", "ff ff ff ff ff ff ff fe"},
        {"<L", "2^40 + 5", "05 00 00 00 00 01 00 00"},
        {">T", "1", "00 00 00 00 00 00 00 01"},
        {">i", "1", "00 00 00 01"},
        {">I8", "2^53", "00 20 00 00 00 00 00 00"},
        {">i8", "-2^53", "ff e0 00 00 00 00 00 00"},
        {"<i8", "-2^63", "00 00 00 00 00 00 00 80"},
        {">f", "1.5", "3f c0 00 00"},
        {"<f", "-2", "00 00 00 c0"},
        {">d", "1", "3f f0 00 00 00 00 00 00"},
        {"<d", "0.1", "9a 99 99 99 99 99 b9 3f"},
        {"s", "'hi'", "68 69 00", false},
        {"c3", "'abc'", "61 62 63"},
        {"c", "'z'", "7a"},
        {"c0", "'hello'", "68 65 6c 6c 6f", false, false},
        {"x", "", "00"},
        {">bxI2", "1, 2", "01 00 00 02"},
        {"> I2 < I2", "1, 1", "00 01 01 00"},
        {">s c2 b", "'ab', 'cd', 3", "61 62 00 63 64 03", false},
        // Alignment: numbers align to min(size, alignment), counted from the start of the data.
        {"<!4 b i4", "1, 2", "01 00 00 00 02 00 00 00"},
        {"<! b d", "1, 0", "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"<!2 b i4", "1, 2", "01 00 02 00 00 00"},
        {"<!8 b h b i4 b d", "1, 2, 3, 4, 5, 6",
         "01 00 02 00 03 00 00 00 04 00 00 00 05 00 00 00 00 00 00 00 00 00 18 40"},
        {"<!4 b c3 b", "1, 'abc', 2", "01 61 62 63 02"},
        {"<!4 b s h", "1, 'a', 2", "01 61 00 00 02 00", false},
        {"<!4 b x h", "1, 2", "01 00 02 00"},
        {"<!4 b !1 i4", "1, 2", "01 02 00 00 00"},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.fmt);
        // The format and bytes go in as globals rather than as part of the source, so nothing in
        // them needs Lua quoting.
        SetString("FMT", c.fmt);
        SetString("BYTES", FromHex(c.bytes));
        lua_pushboolean(L, c.bFixed);
        lua_setglobal(L, "FIXED");
        lua_pushboolean(L, c.bRoundTrip);
        lua_setglobal(L, "ROUNDTRIP");
        // The bare unpack is Lua's own and spreads the arguments. struct.unpack returns one value
        // more than was packed, the position after the data: ">bxI2" with 1 and 2 takes 4 bytes,
        // so it gives 3 values ending in 5.
        EXPECT_EQ(Run(std::string("local args = {") + c.args + "}\n" + R"(
            local s = struct.pack(FMT, unpack(args))
            check(s == BYTES, "pack gave ", hex(s), "want ", hex(BYTES))
            if ROUNDTRIP then
                local v = {struct.unpack(FMT, BYTES)}
                check(#v == #args + 1, "unpack gave ", #v, " values")
                for i = 1, #args do check(v[i] == args[i], "value ", i, " came back as ", tostring(v[i])) end
                check(v[#v] == #BYTES + 1, "next position ", v[#v])
            end
            if FIXED then check(struct.size(FMT) == #BYTES, "size ", struct.size(FMT)) end
        )"),
                  "");
    }
}

// Up to 6 bytes the integer limits are exact doubles. Wider ones step down to the nearest double
// below the limit: for 8 bytes smax is 2^63 - 2^10 and umax is 2^64 - 2^11, since 2^63 - 1 would
// round up to 2^63 and be out of range.
TEST_F(StructTest, RoundTripsEveryOptionInEveryByteOrder) {
    // band(width, width - 1) is 0 just for powers of 2: 4 and 3 share no bit, while 3 and 2 give
    // 2, so i3 is not tried with "!". Reversing the little-endian bytes must give the big-endian
    // ones; text and single bytes are left out of that comparison because byte order does not
    // affect them.
    EXPECT_EQ(Run(R"(
        local cases = {
            {"b", {-128, -1, 0, 127}}, {"B", {0, 1, 255}},
            {"h", {-32768, -1, 32767}}, {"H", {0, 65535}},
            {"l", {-2^63, -1, 2^53}}, {"L", {0, 2^53, 2^64 - 2048}}, {"T", {0, 2^40 + 3}},
            {"i", {-2^31, 2^31 - 1}}, {"I", {0, 2^32 - 1}},
            {"f", {0, 1.5, -0.25, 3.4028234663852886e38, 2^-149, 1/0, -1/0}},
            {"d", {0, 0.1, -1e308, 5e-324, 1/0, -1/0}},
            {"s", {"", "abc"}}, {"c5", {"hello"}}, {"c1", {"\0"}},
        }
        -- Every integer width at both ends of its range (the largest values a double holds exactly).
        for n = 1, 8 do
            local bits = 8 * n
            local smax = n <= 6 and 2^(bits - 1) - 1 or 2^(bits - 1) - 2^(bits - 54)
            local umax = n <= 6 and 2^bits - 1 or 2^bits - 2^(bits - 53)
            cases[#cases + 1] = {"i" .. n, {-2^(bits - 1), -1, 0, 1, smax}}
            cases[#cases + 1] = {"I" .. n, {0, 1, umax}}
        end
        for _, case in ipairs(cases) do
            local opt, values = case[1], case[2]
            local textual = opt == "s" or opt:sub(1, 1) == "c"
            -- Integers whose width is not a power of 2 cannot be aligned, so they skip "!" (see the errors).
            local width = opt ~= "s" and struct.size("<" .. opt) or 1
            local alignable = textual or bit.band(width, width - 1) == 0
            for _, order in ipairs(alignable and {"<", ">", "", "!"} or {"<", ">", ""}) do
                local fmt = order .. opt
                for _, v in ipairs(values) do
                    local where = fmt .. " " .. tostring(v)
                    local s = struct.pack(fmt, v)
                    if opt ~= "s" then check(#s == struct.size(fmt), where, ": ", #s, " bytes") end
                    local back, nextPos = struct.unpack(fmt, s)
                    check(back == v, where, ": came back as ", tostring(back))
                    check(nextPos == #s + 1, where, ": next position ", nextPos)
                    if not textual and #s > 1 then
                        check(struct.pack("<" .. opt, v):reverse() == struct.pack(">" .. opt, v),
                              where, ": big endian is not little endian reversed")
                    end
                    if order == "" then
                        local native = NATIVE_LITTLE and "<" or ">"
                        check(s == struct.pack(native .. opt, v), where, ": not in native byte order")
                    end
                end
            end
        end
        -- NaN is not equal to itself, so it gets its own check.
        for _, opt in ipairs({"f", "d", ">f", ">d"}) do
            local back = struct.unpack(opt, struct.pack(opt, 0/0))
            check(back ~= back, opt, ": NaN came back as ", tostring(back))
        end
    )"),
              "");
}

TEST_F(StructTest, ConvertsFractionsTowardZero) {
    // The fraction is dropped before the range check, so 255.5 still fits an unsigned byte as 255.
    // For "f" the value becomes the nearest float, and the long constant is that float written out
    // as a double; comparing with 0.1 would fail.
    EXPECT_EQ(Run(R"(
        check(struct.pack("<i2", 2.9) == struct.pack("<i2", 2), "2.9")
        check(struct.pack("<i2", -2.9) == struct.pack("<i2", -2), "-2.9")
        check(struct.pack("B", 255.5) == "\255", "255.5")
        check(struct.unpack("<f", struct.pack("<f", 0.1)) == 0.100000001490116119384765625, "0.1 as float")
    )"),
              "");
}

TEST_F(StructTest, UnpacksFromAStartPositionAndContinues) {
    // Positions count from 1, so the data after the 4 bytes of "junk" starts at 5. It takes 2
    // bytes for the number, 3 for "ab" with its zero and 1 for the last byte, ending at position
    // 11. In the aligned case the read asked for at position 2 moves on to position 5, the next
    // multiple of 4 as an offset, and ends at 9.
    EXPECT_EQ(Run(R"(
        local s = "junk" .. struct.pack("<i2 s B", -7, "ab", 3) .. "tail"
        local a, b, n, nextPos = struct.unpack("<i2 s B", s, 5)
        check(a == -7 and b == "ab" and n == 3, "values ", tostring(a), " ", tostring(b), " ", tostring(n))
        check(nextPos == 5 + 2 + 3 + 1, "next position ", nextPos)
        check(s:sub(nextPos) == "tail", "rest ", s:sub(nextPos))

        -- Read a count, then that many bytes, chaining positions.
        local packet = struct.pack(">H", 5) .. "hello" .. struct.pack(">H", 2) .. "hi"
        local pos, words = 1, {}
        while pos <= #packet do
            local len
            len, pos = struct.unpack(">H", packet, pos)
            words[#words + 1], pos = struct.unpack("c" .. len, packet, pos)
        end
        check(table.concat(words, ",") == "hello,hi", table.concat(words, ","))

        -- Starting right after the end reads nothing and stays there.
        local p = struct.unpack("", "abc", 4)
        check(p == 4, "empty format at the end: ", p)

        -- Alignment counts from the start of the string, not from the start position.
        local v, q = struct.unpack("<!4 i4", "\0\0\0\0\1\0\0\0", 2)
        check(v == 1 and q == 9, "aligned read gave ", v, " ", q)
    )"),
              "");
}

TEST_F(StructTest, C0TakesItsLengthFromTheValueBefore) {
    // The number before c0 is used up as the length and is not returned, so "<I2 c0 b" gives the
    // string, -1 and the next position. pack does write that number as an ordinary value, and the
    // caller has to pass both it and the string.
    EXPECT_EQ(Run(R"(
        local s = struct.pack("<I2 c0 b", 5, "hello", -1)
        check(s == "\5\0hello\255", hex(s))
        local str, b, nextPos = struct.unpack("<I2 c0 b", s)
        check(str == "hello" and b == -1 and nextPos == #s + 1, tostring(str), " ", tostring(b), " ", nextPos)
        local empty, p = struct.unpack("B c0", "\0")
        check(empty == "" and p == 2, "zero length gave ", tostring(empty), " ", p)
    )"),
              "");
}

TEST_F(StructTest, SizeOfFixedFormats) {
    // Without "!" nothing is padded, so "bhb" is 1 + 2 + 1 = 4. With "!2" a double is aligned to
    // min(8, 2) = 2, giving 2 + 8 = 10. The width i3 is accepted under "!2", since min(3, 2) = 2
    // is a power of 2, and gives 2 + 3 = 5; under "!4" the minimum is 3 and the format is refused.
    EXPECT_EQ(Run(R"(
        local cases = {
            {"", 0}, {"b", 1}, {"B", 1}, {"h", 2}, {"H", 2}, {"i", 4}, {"I", 4}, {"l", 8}, {"L", 8},
            {"T", 8}, {"f", 4}, {"d", 8}, {"x", 1}, {"i3", 3}, {"I7", 7}, {"c10", 10}, {"c", 1},
            {"bhb", 4}, {" > < b ", 1}, {"<!4 b i4", 8}, {"! b d", 16}, {"!2 b d", 10},
            {"!8 b h b i4 b d", 24}, {"!4 b c3 h", 6}, {"!2 b i3", 5},
        }
        for _, c in ipairs(cases) do
            check(struct.size(c[1]) == c[2], "size('", c[1], "') = ", struct.size(c[1]), ", want ", c[2])
        end
    )"),
              "");
}

TEST_F(StructTest, UnpacksManyValues) {
    // A C function starts with room for only 20 values on the Lua stack, so returning 1000 of them
    // plus the position works only if unpack makes the stack grow.
    EXPECT_EQ(Run(R"(
        local values = {struct.unpack(string.rep("B", 1000), string.rep("\7", 1000))}
        check(#values == 1001, #values, " values")
        for i = 1, 1000 do check(values[i] == 7, "value ", i) end
        check(values[1001] == 1001, "next position ", values[1001])
    )"),
              "");
}

struct ErrorCase {
    // Runs as a chunk of its own; a bare function call is a complete Lua statement.
    const char* code;
    const char* message; // a fragment of the expected error
};

TEST_F(StructTest, RejectsBadFormatsArgumentsAndData) {
    // Argument numbers count the format as #1, so the second value of 'b B' is #3. Byte positions
    // start at 1 and come after any padding, which is why '<!4 b i4' on four bytes fails at byte
    // 5. The doubled backslashes reach Lua as escapes, so '\\0' is a zero byte there. A length for
    // c0 has to be a whole number that fits the remaining data: neither a string, nor 1.5, nor 5
    // with 2 bytes left will do.
    const ErrorCase cases[] = {
        {"struct.pack('z')", "bad argument #1 to 'pack' (invalid format option 'z')"},
        {"struct.size('b\\0')", "invalid format option (byte 0)"},
        {"struct.unpack('q', 'abc')", "invalid format option 'q'"},
        {"struct.pack('i9', 1)", "integer size 9 out of range"},
        {"struct.pack('I0', 1)", "integer size 0 out of range"},
        {"struct.size('!3 b')", "alignment 3 is not a power of 2"},
        {"struct.size('!0')", "alignment 0 is not a power of 2"},
        {"struct.size('!4 i3')", "size is not a power of 2"},
        {"struct.size('c99999999999')", "number in format too large"},
        {"struct.size('s')", "'s' has no fixed size"},
        {"struct.size('c0')", "'c0' has no fixed size"},
        {"struct.pack('i')", "bad argument #2 to 'pack' (number expected, got no value)"},
        {"struct.pack('b i', 1)", "bad argument #3 to 'pack' (number expected, got no value)"},
        {"struct.pack('s')", "bad argument #2 to 'pack' (string expected, got no value)"},
        {"struct.pack('d', {})", "number expected, got table"},
        {"struct.pack(nil)", "bad argument #1 to 'pack' (string expected, got nil)"},
        {"struct.unpack('b')", "bad argument #2 to 'unpack' (string expected, got no value)"},
        {"struct.size()", "bad argument #1 to 'size'"},
        {"struct.pack('B', 256)", "value out of range for 'B'"},
        {"struct.pack('B', -1)", "value out of range for 'B'"},
        {"struct.pack('b', 128)", "value out of range for 'b'"},
        {"struct.pack('b', -129)", "value out of range for 'b'"},
        {"struct.pack('i2', 40000)", "value out of range for 'i2'"},
        {"struct.pack('H', 65536)", "value out of range for 'H'"},
        {"struct.pack('I8', 2^64)", "value out of range for 'I8'"},
        {"struct.pack('i8', 2^63)", "value out of range for 'i8'"},
        {"struct.pack('i', 0/0)", "value out of range for 'i4'"},
        {"struct.pack('L', 1/0)", "value out of range for 'L'"},
        {"struct.pack('b B', 1, 300)", "bad argument #3 to 'pack' (value out of range for 'B')"},
        {"struct.pack('s', 'a\\0b')", "string contains zeros"},
        {"struct.pack('c5', 'abc')", "string too short for 'c5' (3 bytes)"},
        {"struct.unpack('i4', 'abc')", "data string too short for 'i4' at byte 1"},
        {"struct.unpack('b i2', 'ab')", "data string too short for 'i2' at byte 2"},
        {"struct.unpack('<!4 b i4', 'abcd')", "data string too short for 'i4' at byte 5"},
        {"struct.unpack('bx', 'a')", "data string too short for 'x' at byte 2"},
        {"struct.unpack('c3', 'ab')", "data string too short for 'c3'"},
        {"struct.unpack('s', 'abc')", "unfinished string for 's' at byte 1"},
        {"struct.unpack('c0', 'abc')", "'c0' needs a preceding length"},
        {"struct.unpack('s c0', 'a\\0bc')", "'c0' needs a preceding length"},
        {"struct.unpack('B c0', '\\5ab')", "bad length 5 for 'c0' at byte 2 (2 bytes left)"},
        {"struct.unpack('f c0', struct.pack('f', 1.5) .. 'ab')", "bad length 1.5 for 'c0'"},
        {"struct.unpack('b', 'a', 3)", "bad argument #3 to 'unpack' (start position out of range)"},
        {"struct.unpack('b', 'a', 0)", "start position out of range"},
        {"struct.unpack('b', 'a', -1)", "start position out of range"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.code);
        // The cases share one Lua state, and Run also checks that a raised error leaves the stack
        // as it was. A call that unexpectedly succeeds returns an empty string, in which no
        // expected fragment can be found, so it fails too.
        std::string error = Run(c.code);
        EXPECT_NE(error.find(c.message), std::string::npos) << "error was: " << error;
    }
}

} // namespace
