/*
 * Drives ByteBuffer through its Lua binding and checks the bytes, values and error texts that come
 * out. A fixture test hands a Lua chunk to Eval, which turns the first result or the error into
 * text, and can then fetch a buffer the script left in a global to compare its serialised bytes as
 * hex. The fixture registers the binding before a test and checks afterwards that the Lua stack is
 * back at its starting height. Received bytes go in as Lua strings given to New or as shared
 * buffers handed to script functions. The last test uses two Lua states of its own to compare the
 * fast and slow call paths.
 */
#include "net/ByteBufferValue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "binding/LuaClass.h"
#include "binding/LuaState.h"
#include "client/ScriptApi.h"
#include "net/ByteBuffer.h"
#include "support/LuaEval.h"

namespace {
using Vaskor::ByteBuffer;
using Bytes = std::vector<uint8_t>;

// Two digits and a space per byte, so expected strings end in a space: {1, 255} gives "01 FF ".
std::string Hex(const Bytes& bytes) {
    std::string out;
    // Two digits, the space and the terminating zero fill the four characters exactly.
    char cell[4];
    for (uint8_t b : bytes) {
        std::snprintf(cell, sizeof(cell), "%02X ", b);
        out += cell;
    }
    return out;
}

class ByteBufferLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        Vaskor::RegisterByteBuffer(state);
        // Taken after registration, so whatever that leaves on the stack belongs to the baseline
        // TearDown compares with.
        top = lua_gettop(state.L());
        // Scripts see byte arrays as Lua strings; this shows them as hex.
        ASSERT_TRUE(state.DoString("function hex(s) return (s:gsub('.', function(c) "
                                   "return string.format('%02X ', c:byte()) end)) end"));
    }
    // Runs after the test body, so a helper or test that pushes a value without popping it fails
    // here even when its own checks pass.
    void TearDown() override { EXPECT_EQ(lua_gettop(state.L()), top) << "the Lua stack is unbalanced"; }

    // Runs a chunk and returns tostring() of its first result, or "error: " and the message.
    std::string Eval(const std::string& chunk) { return testing_support::RunToString(state.L(), chunk); }

    // The buffer a script left in a global.
    std::shared_ptr<ByteBuffer> Global(const char* name) {
        lua_getglobal(state.L(), name);
        // The returned shared_ptr is a C++ owner of the buffer, so it stays usable after the pop
        // and after the script drops its global.
        auto buffer = binding::LuaType<std::shared_ptr<ByteBuffer>>::Get(state.L(), -1);
        lua_pop(state.L(), 1);
        return buffer;
    }

    binding::LuaState state;
    // Stack height at the end of registration; a test must leave the stack at this height.
    int top = 0;
};

TEST_F(ByteBufferLuaTest, ScriptWritesTheWorkedExample) {
    // The header is id 00 01, index 00 00 00 02, a four-byte checksum and the identity with its
    // two-byte length. The checksum is 1 + 2 + 2 + 97 + 98 + 5 = 205, or CD, where the lone 2 is
    // the identity's length and the 5 is the body.
    ASSERT_EQ(Eval("buf = Vaskor.ByteBuffer.New(); buf:SetPackHead(1, 2, 0, 'ab'); buf:WriteInt(5); "
                   "return buf:GetMsgId()"),
              "1");
    auto buffer = Global("buf");
    ASSERT_TRUE(buffer);
    EXPECT_EQ(Hex(buffer->ToBytes(false)), "00 01 00 00 00 02 00 00 00 CD 00 02 61 62 00 00 00 05 ");
    EXPECT_EQ(Eval("return tostring(buf)"), "Vaskor.ByteBuffer");
}

TEST_F(ByteBufferLuaTest, EveryWriteFromAScript) {
    // Each row is run on a fresh buffer. WriteByte(263) is 0x107 and leaves 07; WriteFloat(1e300)
    // is beyond a float's range and goes out as infinity, 7F 80 00 00. WriteBytes puts a count and
    // two zero bytes before the data, while WriteBuffer and SetBytes add nothing, and SetBytes
    // with false reverses the order.
    struct Case {
        const char* calls;
        const char* expected;
    } cases[] = {
        {"b:WriteByte(255)", "FF "},
        {"b:WriteBool(true) b:WriteBool(false)", "01 00 "},
        {"b:WriteShort(65535)", "FF FF "},
        {"b:WriteInt(-2)", "FF FF FF FE "},
        {"b:WriteLong(1)", "00 00 00 00 00 00 00 01 "},
        {"b:WriteLong(-2)", "FF FF FF FF FF FF FF FE "},
        {"b:WriteFloat(1.0)", "3F 80 00 00 "},
        {"b:WriteDouble(1.0)", "3F F0 00 00 00 00 00 00 "},
        {"b:WriteString('')", "00 00 "},
        {"b:WriteString('ab')", "00 02 61 62 "},
        {"b:WriteBytes('\\1\\2\\3')", "00 03 00 00 01 02 03 "},
        {"b:WriteBuffer('\\1\\2\\3')", "01 02 03 "},
        {"b:SetBytes('\\1\\2\\3', true)", "01 02 03 "},
        {"b:SetBytes('\\1\\2\\3', false)", "03 02 01 "},
        {"b:WriteString('a\\0b')", "00 03 61 00 62 "},
        // Script numbers are doubles: truncated toward zero, low bits kept for the field's width.
        {"b:WriteByte(263)", "07 "},
        {"b:WriteByte(-1)", "FF "},
        {"b:WriteShort(-1)", "FF FF "},
        {"b:WriteInt(4294967295)", "FF FF FF FF "},
        {"b:WriteInt(2.9) b:WriteInt(-2.9)", "00 00 00 02 FF FF FF FE "},
        {"b:WriteLong(2^53)", "00 20 00 00 00 00 00 00 "},
        {"b:WriteFloat(1e300) b:WriteFloat(-1e300)", "7F 80 00 00 FF 80 00 00 "},
        {"b:WriteInt('12')", "00 00 00 0C "},
    };
    for (const auto& c : cases) {
        // The buffer goes into a global rather than a local so that Global("b") can reach it once
        // the chunk has ended.
        std::string chunk = std::string("b = Vaskor.ByteBuffer.New(); ") + c.calls;
        // A chunk without a return statement yields "nil", while a failed write would yield text
        // starting with "error: ". A mismatch ends the test before a stale or half-written buffer
        // is compared.
        ASSERT_EQ(Eval(chunk), "nil") << c.calls;
        EXPECT_EQ(Hex(Global("b")->ToBytes(false)), c.expected) << c.calls;
    }
    // Checked by reading the text back, since the compressed bytes are zlib's choice and not part
    // of what scripts rely on.
    ASSERT_EQ(Eval("b = Vaskor.ByteBuffer.New(); b:WriteStringPure('{\"a\":1}')"), "nil");
    EXPECT_EQ(ByteBuffer(Global("b")->ToBytes(false)).ReadStringPure(), "{\"a\":1}");
}

// 64-bit fields: numbers while a double holds them exactly, decimal strings beyond, exact both ways.
TEST_F(ByteBufferLuaTest, LongsRoundTripExactlyOverTheWholeRange) {
    // The switch from number to string lies just past 2^53: 9007199254740992 reads back as a
    // number, 9007199254740993 as a string. Lua's tostring shortens the former to
    // 9.007199254741e+15, which would hide an error of one, so exactness is judged by the wire
    // column.
    struct Case {
        const char* written; // the script's argument to WriteLong
        const char* wire;
        const char* read; // what ReadLong returns: type and tostring()
    } cases[] = {
        {"0", "00 00 00 00 00 00 00 00 ", "number 0"},
        {"1", "00 00 00 00 00 00 00 01 ", "number 1"},
        {"-1", "FF FF FF FF FF FF FF FF ", "number -1"},
        {"2^53", "00 20 00 00 00 00 00 00 ", "number 9.007199254741e+15"},
        {"-2^53", "FF E0 00 00 00 00 00 00 ", "number -9.007199254741e+15"},
        {"'9007199254740993'", "00 20 00 00 00 00 00 01 ", "string 9007199254740993"},
        {"'-9007199254740993'", "FF DF FF FF FF FF FF FF ", "string -9007199254740993"},
        {"'9223372036854775807'", "7F FF FF FF FF FF FF FF ", "string 9223372036854775807"},
        {"'-9223372036854775808'", "80 00 00 00 00 00 00 00 ", "string -9223372036854775808"},
        {"'1234567890123456789'", "11 22 10 F4 7D E9 81 15 ", "string 1234567890123456789"},
        // Small values given as text stay numbers when read back.
        {"'42'", "00 00 00 00 00 00 00 2A ", "number 42"},
        {"'9007199254740992'", "00 20 00 00 00 00 00 00 ", "number 9.007199254741e+15"},
        // Other numeric text converts as numbers always have.
        {"'0x10'", "00 00 00 00 00 00 00 10 ", "number 16"},
    };
    for (const auto& c : cases) {
        // The argument is pasted in as Lua source, so the quotes inside a row decide whether
        // WriteLong gets a string or a number.
        std::string chunk = std::string("b = Vaskor.ByteBuffer.New(); b:WriteLong(") + c.written + ")";
        ASSERT_EQ(Eval(chunk), "nil") << c.written;
        Bytes wire = Global("b")->ToBytes(false);
        EXPECT_EQ(Hex(wire), c.wire) << c.written;
        // Pushed with an explicit length because the wire form contains zero bytes, which would
        // cut a C string short.
        lua_pushlstring(state.L(), reinterpret_cast<const char*>(wire.data()), wire.size());
        lua_setglobal(state.L(), "wire");
        EXPECT_EQ(Eval("local v = Vaskor.ByteBuffer.New(wire):ReadLong() return type(v) .. ' ' .. tostring(v)"), c.read)
            << c.written;
        // What was read goes out again as it came.
        ASSERT_EQ(Eval("w = Vaskor.ByteBuffer.New() w:WriteLong(Vaskor.ByteBuffer.New(wire):ReadLong())"), "nil");
        // Compares bytes, not printed values, so a value that lost its low bits on the way through
        // Lua shows up.
        EXPECT_EQ(Global("w")->ToBytes(false), wire) << c.written;
    }
    // The first two are one above the largest and one below the smallest signed 64-bit value. They
    // must be refused rather than clamped or wrapped.
    for (const char* bad : {"'9223372036854775808'", "'-9223372036854775809'", "'12abc'", "''"}) {
        std::string result = Eval(std::string("Vaskor.ByteBuffer.New():WriteLong(") + bad + ")");
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        EXPECT_EQ(result.rfind("error: ", 0), 0u) << bad << " -> " << result;
        EXPECT_NE(result.find("WriteLong"), std::string::npos) << result;
    }
}

// A handle is a few dozen bytes of Lua memory whatever its buffer holds; the collector is told the
// difference, so a script that drops large buffers does not keep hundreds of them alive.
TEST_F(ByteBufferLuaTest, DroppedLargeBuffersAreCollectedAtThePaceOfTheirSize) {
    lua_State* L = state.L();
    // The slot is i % 4, so buffer 5 replaces buffer 1 and at most four stay reachable. The
    // function returns nothing, which fits the zero results asked for in the lua_pcall below.
    ASSERT_TRUE(state.DoString("kept = {} function take(b, i) kept[i % 4] = b end"));
    // Counted from a baseline, so buffers that were alive before the loop do not add to the peak.
    const size_t base = ByteBuffer::LiveBuffers();
    size_t peak = 0;
    // Received buffers handed to a script, which keeps only the last four.
    for (int i = 0; i < 200; ++i) {
        {
            // The inner block ends the life of this value before the peak is measured. Otherwise
            // the C++ side would still hold the newest buffer in the count.
            binding::ScriptValue value =
                Vaskor::ToScriptValue(std::make_shared<ByteBuffer>(Bytes(size_t{1} << 20, uint8_t(i))));
            lua_getglobal(L, "take");
            state.Push(value);
            lua_pushinteger(L, i);
            ASSERT_EQ(lua_pcall(L, 2, 0, 0), 0) << lua_tostring(L, -1);
        }
        // No full collection is forced in the loop, so garbage counts towards the peak until the
        // collector gets to it by itself.
        peak = std::max(peak, ByteBuffer::LiveBuffers() - base);
    }
    // Of 200 buffers four are kept, so the limit leaves room for 36 dropped ones that still wait
    // for collection.
    EXPECT_LE(peak, 40u) << "megabyte buffers alive at once";
    const size_t receivedPeak = peak;
    // Buffers a script fills and drops.
    ASSERT_TRUE(state.DoString("big = string.rep('x', 2^20)"));
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(Eval("local b = Vaskor.ByteBuffer.New() b:WriteBuffer(big) return nil"), "nil");
        // The peak carries on from the first loop, so the check below covers both phases; the
        // message prints the first phase's peak to tell them apart.
        peak = std::max(peak, ByteBuffer::LiveBuffers() - base);
    }
    EXPECT_LE(peak, 40u) << "megabyte buffers alive at once (" << receivedPeak << " received ones)";
    // LUA_GCCOUNT reports kilobytes, so the bound is 8 MB. It is taken while the script still
    // holds its one-megabyte string.
    EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), 8 * 1024) << "kilobytes of Lua memory";
    ASSERT_TRUE(state.DoString("kept = nil big = nil"));
}

TEST_F(ByteBufferLuaTest, ScriptReadsAReceivedPayload) {
    // The data column is Lua source with decimal escapes. In the first row \7 is the byte, \0\1
    // the short 1, and \255\255\255\254 the int -2. ReadBytes and ReadBuffer return their bytes
    // last first, and a count of 9 with one byte left yields that one byte.
    struct Case {
        const char* data; // a Lua string literal
        const char* reads;
        const char* expected;
    } cases[] = {
        {"'\\7\\0\\1\\255\\255\\255\\254'", "return b:ReadByte() .. ',' .. b:ReadShort() .. ',' .. b:ReadInt()",
         "7,1,-2"},
        {"'\\255\\255\\255\\255\\255\\255\\255\\254'", "return b:ReadLong()", "-2"},
        {"'\\63\\128\\0\\0'", "return b:ReadFloat()", "1"},
        {"'\\64\\9\\33\\251\\84\\68\\45\\24'", "return string.format('%.15f', b:ReadDouble())", "3.141592653589793"},
        {"'\\0\\0'", "return '[' .. b:ReadString() .. ']'", "[]"},
        {"'\\0\\2hi'", "return b:ReadString()", "hi"},
        {"'\\0\\0\\0\\3\\1\\2\\3'", "return hex(b:ReadBytes())", "03 02 01 "},
        {"'\\0\\0\\0\\2\\170\\187'", "return hex(b:ReadBuffer())", "BB AA "},
        {"''", "return b:ReadStringPure()", "{}"},
        {"'\\0\\0\\0\\9\\1'", "return hex(b:ReadBytes())", "01 "},
    };
    for (const auto& c : cases) {
        std::string chunk = std::string("b = Vaskor.ByteBuffer.New(") + c.data + "); " + c.reads;
        EXPECT_EQ(Eval(chunk), c.expected) << c.data << " / " << c.reads;
    }
}

TEST_F(ByteBufferLuaTest, FailuresAreScriptErrorsAndTheStateGoesOn) {
    // Two sources of failure are mixed here. Messages starting with "ByteBuffer." name the
    // operation that failed, while "invalid arguments to" means the argument count or types
    // matched no accepted form. A missing string and an explicit nil give the same message, but
    // WriteString(5) is refused as a wrong type.
    struct Case {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"Vaskor.ByteBuffer.New('\\1\\2'):ReadInt()", "ByteBuffer.ReadInt: reading past the end of the buffer"},
        {"Vaskor.ByteBuffer.New('\\255\\255\\255\\255'):ReadBytes()", "ByteBuffer.ReadBytes: negative byte count -1"},
        {"Vaskor.ByteBuffer.New():ReadByte()", "ByteBuffer.ReadByte: this buffer was not created over received bytes"},
        {"local b = Vaskor.ByteBuffer.New('\\1'); b:Close(); b:ReadByte()",
         "ByteBuffer.ReadByte: the buffer is closed"},
        {"Vaskor.ByteBuffer.New():WriteString(nil)", "ByteBuffer.WriteString: the string is nil"},
        {"Vaskor.ByteBuffer.New():WriteString()", "ByteBuffer.WriteString: the string is nil"},
        {"Vaskor.ByteBuffer.New():WriteStringPure(nil)", "ByteBuffer.WriteStringPure: the string is nil"},
        {"Vaskor.ByteBuffer.New():SetPackHead(1, 2, 0, nil)", "ByteBuffer.SetPackHead: the identity is nil"},
        {"Vaskor.ByteBuffer.New():WriteInt(0/0)", "nan does not fit in a 64-bit integer"},
        {"Vaskor.ByteBuffer.New():WriteLong(2^63)", "does not fit in a 64-bit integer"},
        {"Vaskor.ByteBuffer.New():WriteByte(1/0)", "ByteBuffer.WriteByte: inf does not fit"},
        {"Vaskor.ByteBuffer.New():SetBytes('ab')", "invalid arguments to method: Vaskor.ByteBuffer.SetBytes"},
        {"Vaskor.ByteBuffer.New():SetBytes('ab', 1)", "invalid arguments to method: Vaskor.ByteBuffer.SetBytes"},
        {"Vaskor.ByteBuffer.New():SetBytes(nil, true)", "invalid arguments to method: Vaskor.ByteBuffer.SetBytes"},
        {"Vaskor.ByteBuffer.New():SetBytes('ab', true, 3)", "invalid arguments to method: Vaskor.ByteBuffer.SetBytes"},
        {"Vaskor.ByteBuffer.New():WriteString(5)", "invalid arguments to method: Vaskor.ByteBuffer.WriteString"},
        {"Vaskor.ByteBuffer.New():WriteInt('x')", "invalid arguments to method: Vaskor.ByteBuffer.WriteInt"},
        {"Vaskor.ByteBuffer.ReadInt(nil)", "invalid arguments to method: Vaskor.ByteBuffer.ReadInt"},
        {"Vaskor.ByteBuffer.New('a', 'b')", "invalid arguments to ctor method: Vaskor.ByteBuffer.New"},
        {"Vaskor.ByteBuffer.New(5)", "invalid arguments to ctor method: Vaskor.ByteBuffer.New"},
        {"Vaskor.ByteBuffer.New({1, 2})", "invalid arguments to ctor method: Vaskor.ByteBuffer.New"},
    };
    for (const auto& c : cases) {
        std::string result = Eval(c.chunk);
        // A substring match, because some rows give only the telling part of the message, such as
        // "does not fit in a 64-bit integer".
        EXPECT_NE(result.find(c.message), std::string::npos) << c.chunk << " -> " << result;
        EXPECT_EQ(result.rfind("error: ", 0), 0u) << c.chunk;
    }
    // Uses the same Lua state right after the failing chunks, to show that the errors left it able
    // to create and read buffers.
    EXPECT_EQ(Eval("local b = Vaskor.ByteBuffer.New('\\0\\5'); return b:ReadShort()"), "5");
    EXPECT_EQ(Eval("local b = Vaskor.ByteBuffer.New(); b:Close(); b:Close(); return 'ok'"), "ok");
}

TEST_F(ByteBufferLuaTest, ReceivedBufferReachesACallbackAndItsItemsSurviveClose) {
    // The handler stores its readings in "got" and the buffer in "held", so the test can check the
    // values and then control when the script's reference ends.
    ASSERT_TRUE(state.DoString("function OnSocket(code, buffer) got = code .. ':' .. buffer:ReadShort() .. ':' .. "
                               "buffer:ReadString(); held = buffer end"));
    auto callback = state.GetFunction("OnSocket");
    ASSERT_TRUE(callback);
    // Built elsewhere (the socket thread), cursor past the two size bytes, handed over as a shared object.
    auto received = std::make_shared<ByteBuffer>(Bytes{0, 0, 0x01, 0x02, 0, 3, 'a', 'b', 'c'}, 2);
    std::weak_ptr<ByteBuffer> weak = received;
    // Past the two skipped bytes, 01 02 is 258 and 00 03 starts "abc", which gives the text
    // 194:258:abc.
    ASSERT_TRUE(callback->Call(194, received));
    // Drops the C++ owner first. While it lived, the weak pointer would say nothing about whether
    // the script keeps the buffer alive.
    received.reset();
    EXPECT_EQ(Eval("return got"), "194:258:abc");
    EXPECT_FALSE(weak.expired()) << "the script holds it";
    // Clearing the global is not enough: the handle gives up its share when it is collected, so a
    // full collection is forced before the weak pointer is checked.
    EXPECT_EQ(Eval("held = nil; collectgarbage(); return 'ok'"), "ok");
    EXPECT_TRUE(weak.expired());
    callback->Release();

    // A script-written buffer the socket client sends and closes is still resendable.
    ASSERT_EQ(Eval("out = Vaskor.ByteBuffer.New(); out:SetPackHead(9, 1, 0, 'me'); out:WriteString('hi')"), "nil");
    auto out = Global("out");
    Bytes first = out->ToBytes(false);
    out->Close();
    // Passing true asks for a resend, which works on a closed buffer and must repeat the first
    // send byte for byte.
    EXPECT_EQ(Hex(out->ToBytes(true)), Hex(first));
    out->Close();
    EXPECT_NE(Eval("return out:ReadByte()").find("closed"), std::string::npos);
}

// Reads and the writes without a collector step take the fast call path; every form must give the
// same results and messages on both paths, run once and compiled in a loop, with the JIT on and off.
TEST(ByteBufferCallPaths, BothPathsGiveTheSameResultsAndMessagesInterpretedAndCompiled) {
    binding::LuaState fast, slow;
    // Set before registration, so the ByteBuffer methods are registered in this state with fast
    // calls already off.
    slow.SetFastCalls(false);
    for (binding::LuaState* state : {&fast, &slow}) Vaskor::RegisterByteBuffer(*state);
    // Lua reports a method on the fast path as a Lua function and one on the slow path as a C
    // function. Without this check the comparison below could pass by testing one path against
    // itself.
    ASSERT_EQ(testing_support::EvalToString(fast.L(), "debug.getinfo(Vaskor.ByteBuffer.ReadInt).what"), "Lua");
    ASSERT_EQ(testing_support::EvalToString(slow.L(), "debug.getinfo(Vaskor.ByteBuffer.ReadInt).what"), "C");
    for (const char* stepping : {"WriteString", "WriteStringPure", "WriteBytes", "WriteBuffer", "SetBytes"})
        EXPECT_EQ(testing_support::EvalToString(fast.L(),
                                                std::string("debug.getinfo(Vaskor.ByteBuffer.") + stepping + ").what"),
                  "C")
            << stepping << " steps the collector, so it keeps the lua_CFunction path";
    // The checks at the end of the test pick rows 0 and 2 by index, so new rows must not be put
    // before them. Where a row returns several values, as byte(1, -1) does, the first is the one
    // compared.
    const char* const cases[] = {
        // the push fields a game script reads, one message after another
        "local s = '' for i = 1, 3 do local b = Vaskor.ByteBuffer.New('\\0\\1\\0\\0\\0' .. string.char(i) .. "
        "'\\255\\255\\255\\254') s = s .. b:ReadShort() .. ',' .. b:ReadInt() .. ',' .. b:ReadInt() .. ';' end "
        "return s",
        "local b = Vaskor.ByteBuffer.New('\\7\\200\\63\\128\\0\\0\\64\\9\\33\\251\\84\\68\\45\\24') "
        "return b:ReadByte() .. ',' .. b:ReadByte() .. ',' .. b:ReadFloat() .. ',' .. b:ReadDouble()",
        // a field used after the next read (compiled, the reads of many messages in one loop)
        "local B = {} for i = 1, 100 do B[i] = Vaskor.ByteBuffer.New('\\0\\1\\0\\0\\0' .. string.char(i) .. "
        "'\\64\\0\\0\\0') end local s = 0 for i = 1, 100 do local b = B[i] "
        "local id, number, count = b:ReadShort(), b:ReadInt(), b:ReadInt() s = s + number end return s",
        "return Vaskor.ByteBuffer.New('\\0\\3a\\255b'):ReadString()",
        "return Vaskor.ByteBuffer.New('\\0\\9ab'):ReadString()",
        "return Vaskor.ByteBuffer.New('\\0\\0\\0\\3\\1\\2\\3'):ReadBytes():byte(1, -1)",
        "return Vaskor.ByteBuffer.New('\\0\\0\\0\\2\\170\\187'):ReadBuffer():byte(1, -1)",
        "return Vaskor.ByteBuffer.New(''):ReadStringPure()",
        "local b = Vaskor.ByteBuffer.New('\\0\\1') b:Close() b:Close() return b:GetMsgId()",
        "local b = Vaskor.ByteBuffer.New() b:WriteByte(263) b:WriteShort(-1) b:WriteInt(2.9) b:WriteLong(2^53) "
        "b:WriteLong('-9007199254740993') b:WriteFloat(1e300) b:WriteDouble(0.5) b:WriteBool(true) "
        "b:SetPackHead(1, 2, 0, 'ab') return b:GetMsgId()",
        // failures
        "Vaskor.ByteBuffer.New('\\1\\2'):ReadInt()",
        "Vaskor.ByteBuffer.New('\\255\\255\\255\\255'):ReadBytes()",
        "Vaskor.ByteBuffer.New():ReadShort()",
        "local b = Vaskor.ByteBuffer.New('\\1') b:Close() b:ReadByte()",
        "Vaskor.ByteBuffer.New():WriteInt(0/0)",
        "Vaskor.ByteBuffer.New():WriteByte('x')",
        "Vaskor.ByteBuffer.New():WriteLong('12abc')",
        "Vaskor.ByteBuffer.New():SetPackHead(1, 2, 0, nil)",
        "Vaskor.ByteBuffer.New():SetPackHead(1, 2, 0)",
        "Vaskor.ByteBuffer.ReadInt(nil)",
        "Vaskor.ByteBuffer.ReadInt({})",
        "Vaskor.ByteBuffer.New('\\1'):ReadByte(1)",
    };
    auto looped = [](const std::string& chunk) {
        std::string quoted = "\"";
        // Escapes quotes and backslashes so that loadstring sees the chunk as written: \0 becomes
        // \\0 in the literal and is \0 again when loaded. A chunk must stay on one line, since a
        // raw newline would end the literal.
        for (char c : chunk) quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        // The 200 calls give the JIT a loop hot enough to compile. pcall keeps a failing chunk
        // from ending that loop, and the result of the last call is returned.
        return "local f = assert(loadstring(" + quoted +
               "\")) local r for i = 1, 200 do local ok, v = pcall(f) "
               "r = ok and tostring(v) or ('error: ' .. tostring(v)) end return r";
    };
    // The interpreter-only pass runs second, so the fixed-value checks after the loop run with the
    // JIT off.
    for (bool jitOn : {true, false}) {
        for (binding::LuaState* state : {&fast, &slow}) ASSERT_TRUE(state->DoString(jitOn ? "jit.on()" : "jit.off()"));
        for (const char* chunk : cases) {
            const std::string expected = testing_support::RunToString(slow.L(), chunk);
            EXPECT_EQ(testing_support::RunToString(fast.L(), chunk), expected) << chunk << (jitOn ? "" : " (JIT off)");
            // Compares the loops with each other and not with the single run, so both sides format
            // errors in the same way.
            EXPECT_EQ(testing_support::RunToString(fast.L(), looped(chunk)),
                      testing_support::RunToString(slow.L(), looped(chunk)))
                << chunk << (jitOn ? "" : " (JIT off)");
        }
    }
    // What the slow path gives is what the client has always given.
    EXPECT_EQ(testing_support::RunToString(slow.L(), cases[0]), "1,1,-2;1,2,-2;1,3,-2;");
    // The second field of message i is i, so the sum is 1 + 2 + ... + 100 = 5050. A field
    // overwritten by the read after it would change this total.
    EXPECT_EQ(testing_support::RunToString(fast.L(), cases[2]), "5050");
    EXPECT_EQ(testing_support::RunToString(fast.L(), looped(cases[0])), "1,1,-2;1,2,-2;1,3,-2;");
    EXPECT_EQ(testing_support::RunToString(fast.L(), "Vaskor.ByteBuffer.New('\\1\\2'):ReadInt()"),
              "error: ByteBuffer.ReadInt: reading past the end of the buffer (needs 4 bytes, 2 left)");
}

} // namespace
