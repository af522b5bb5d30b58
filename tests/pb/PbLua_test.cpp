/*
 * Exercises a Protocol Buffers module for Lua from the script's side: tests hand Lua chunks to
 * LuaPb::Run, which returns the error text, empty when the chunk finishes. Most expectations
 * therefore sit inside the chunks, as check calls whose messages surface in the C++ assertion,
 * while the error tables compare the returned text itself. Descriptor sets built from .proto files
 * reach Lua as global strings and must go through pb.load before encoding, decoding or lookups
 * know their types. Loaded types belong to one Lua state and each test makes its own, so loading,
 * replacing or clearing types in one test does not reach the next.
 */
#include "scripting/pb/PbLua.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <luajit-2.1/lua.hpp>

#include "PbTestSupport.h"
#include "support/TempDir.h"

namespace {

using pb_test::LuaPb;

// Each test gets a state with every fixture loaded ("ALL" holds the descriptor set's bytes).
class PbLuaTest : public ::testing::Test {
protected:
    // A failed ASSERT_EQ leaves SetUp at once and gtest then skips the test body, so a missing
    // protoc gives one clear failure and no string of follow-on errors. The order matters: mAll
    // must be built before it becomes the global ALL, and ALL must exist before the chunk loads
    // it.
    void SetUp() override {
        std::string missing = pb_test::ProtocMissing();
        ASSERT_EQ(missing, "");
        mAll = pb_test::DescriptorSet(mWork, "common.proto game.proto legacy.proto");
        mLua.SetString("ALL", mAll);
        // Success is exactly true with a nil reason. On failure why doubles as the assert message,
        // so Run returns the module's own explanation and the test output shows it.
        ASSERT_EQ(mLua.Run("local ok, why = pb.load(ALL) assert(ok == true and why == nil, why)"), "");
    }

    // Members are destroyed in reverse order, so the Lua state goes before this directory does.
    // Tests also use it for further descriptor sets and for files they load by path.
    testing_support::TempDir mWork;
    LuaPb mLua;
    // Kept after SetUp because the pb.loadfile test writes the same bytes to disk.
    std::string mAll;
};

// One chunk that must fail, with the text it must fail with. mError is a std::string because many
// entries join a shared prefix to their own ending; mCode only points at the chunk, so it needs
// text that outlives the table, as string literals do.
struct ErrorCase {
    const char* mCode;
    std::string mError;
    bool bWhole = true; // the error is exactly mError, else it contains it
};

// Runs the cases one after another in the same Lua state, so a failed call must also leave that
// state usable for the next. The checks are EXPECT and not ASSERT, so one wrong message does not
// hide the rest, and SCOPED_TRACE names the chunk at fault. A chunk that unexpectedly succeeds
// returns an empty string, which fails both kinds of comparison as long as mError is not empty.
void ExpectErrors(LuaPb& lua, const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.mCode);
        std::string error = lua.Run(c.mCode);
        // The whole comparison also proves that the module's own messages carry no chunk name or
        // line in front. Lua's "bad argument" errors do get such a position, so those cases can
        // only look for the text inside the error.
        if (c.bWhole)
            EXPECT_EQ(error, c.mError);
        else
            EXPECT_NE(error.find(c.mError), std::string::npos) << error;
    }
}

// The row helper appends select("#", ...) because joining the values alone would not show how many
// came back. The leading dot is optional in the question but present in the answer, and a map
// field's generated entry type reports the kind "map". An unknown name gives exactly one nil. A
// bare "Player" finds nothing, since there is no search by last name.
TEST_F(PbLuaTest, TypeAnswersNameBaseNameAndKindOrNil) {
    EXPECT_EQ(mLua.Run(R"lua(
        local function row(...) return table.concat({...}, " ") .. " #" .. select("#", ...) end
        local rows = {
            row(pb.type("vaskor.test.Player")),
            row(pb.type(".vaskor.test.Player")),
            row(pb.type("vaskor.test.Player.Guild")),
            row(pb.type("vaskor.test.Player.ItemsEntry")),
            row(pb.type(".vaskor.test.Color")),
            row(pb.type("vaskor.legacy.Record.Extra")),
        }
        local want = {
            ".vaskor.test.Player Player message #3",
            ".vaskor.test.Player Player message #3",
            ".vaskor.test.Player.Guild Guild message #3",
            ".vaskor.test.Player.ItemsEntry ItemsEntry map #3",
            ".vaskor.test.Color Color enum #3",
            ".vaskor.legacy.Record.Extra Extra message #3",
        }
        for i = 1, #want do check(rows[i] == want[i], i, ": ", rows[i]) end
        check(select("#", pb.type("vaskor.test.Nope")) == 1 and pb.type("vaskor.test.Nope") == nil, "unknown")
        check(pb.type("Player") == nil, "names are full names")
    )lua"),
              "");
}

// Collecting into a table keyed by name would hide a repeated type, so the loop checks for that
// before it stores. The wanted table has 11 entries, and the iterator test further down expects
// the same 11, so a type added to the .proto fixtures changes both places.
TEST_F(PbLuaTest, TypesListsEveryLoadedTypeOnce) {
    EXPECT_EQ(mLua.Run(R"lua(
        local seen, count = {}, 0
        for name, base, kind in pb.types() do
            check(not seen[name], "twice: ", name)
            seen[name] = base .. " " .. kind
            count = count + 1
        end
        local want = {
            [".vaskor.test.Color"] = "Color enum", [".vaskor.test.Point"] = "Point message",
            [".vaskor.test.Player"] = "Player message", [".vaskor.test.Player.Guild"] = "Guild message",
            [".vaskor.test.Player.ItemsEntry"] = "ItemsEntry map", [".vaskor.test.Player.SpotsEntry"] = "SpotsEntry map",
            [".vaskor.test.Player.PaintsEntry"] = "PaintsEntry map", [".vaskor.test.Chain"] = "Chain message",
            [".vaskor.legacy.Kind"] = "Kind enum", [".vaskor.legacy.Record"] = "Record message",
            [".vaskor.legacy.Record.Extra"] = "Extra message",
        }
        local why = same(seen, want)
        check(why == nil, why)
    )lua"),
              "");
}

// The rows pass default and oneof through tostring because table.concat raises an error on nil.
// Defaults come back as Lua values, the enum's by name (KIND_B), and a map field shows up as a
// repeated field of its entry type. The rank check matters because descriptors represent a proto3
// optional field as a oneof with one member; that oneof must not be reported, while the real one,
// action, must be. Counting six values for pb.field shows that trailing nils are really returned.
TEST_F(PbLuaTest, FieldsIterateInDeclarationOrderWithTypeDefaultLabelAndOneof) {
    EXPECT_EQ(mLua.Run(R"lua(
        local function rows(t)
            local out = {}
            for name, number, ftype, default, label, oneof in pb.fields(t) do
                out[#out + 1] = table.concat({name, number, ftype, tostring(default), label, tostring(oneof)}, " ")
            end
            return out
        end
        local record = rows("vaskor.legacy.Record")
        local want = {
            "id 1 int32 nil required nil", "note 2 string none optional nil", "level 3 int32 7 optional nil",
            "scores 4 int32 nil repeated nil", "deltas 5 sint64 nil repeated nil",
            "kind 6 .vaskor.legacy.Kind KIND_B optional nil", "blob 7 bytes nil optional nil",
            "extra 8 .vaskor.legacy.Record.Extra nil optional nil", "big 10 uint64 nil optional nil",
            "marks 11 fixed32 nil repeated nil",
        }
        local why = same(record, want)
        check(why == nil, why)

        local player = {}
        for _, row in ipairs(rows(".vaskor.test.Player")) do player[row:match("^%S+")] = row end
        check(player.pos == "pos 15 .vaskor.test.Point nil optional nil", player.pos)
        check(player.items == "items 20 .vaskor.test.Player.ItemsEntry nil repeated nil", player.items)
        check(player.chat == "chat 23 string nil optional action", player.chat)
        check(player.attack == "attack 25 int32 nil optional action", player.attack)
        check(player.rank == "rank 26 int32 nil optional nil", "an optional field is no oneof: ", player.rank)

        check(select("#", pb.field("vaskor.test.Point", "y")) == 6, "six values")
        local name, number, ftype, default, label, oneof = pb.field("vaskor.test.Point", "y")
        check(name == "y" and number == 2 and ftype == "sint32" and default == nil and label == "optional" and
              oneof == nil, "field y")
        check(pb.field("vaskor.test.Point", "z") == nil and pb.field("vaskor.test.Nope", "x") == nil, "missing")
    )lua"),
              "");
    // An unknown type raises an error here, while pb.field answers nil for it: a for loop needs an
    // iterator and could do nothing useful with nil.
    EXPECT_EQ(mLua.Run("pb.fields('vaskor.test.Nope')"), "pb.fields: unknown type 'vaskor.test.Nope'");
}

// The type of the second argument picks the direction: a name gives its number, a number gives its
// name. Whatever has no answer gives nil and not an error, including an unknown type or a message
// type. The 1.5 case guards against truncation, which would turn it into 1 and answer GREEN.
TEST_F(PbLuaTest, EnumMapsNamesAndNumbersBothWays) {
    EXPECT_EQ(mLua.Run(R"lua(
        check(pb.enum("vaskor.test.Color", "GREEN") == 1, "GREEN")
        check(pb.enum(".vaskor.test.Color", 2) == "BLUE", "2")
        check(pb.enum("vaskor.legacy.Kind", "KIND_A") == 1, "KIND_A")
        check(pb.enum("vaskor.test.Color", "PURPLE") == nil, "unknown name")
        check(pb.enum("vaskor.test.Color", 7) == nil, "unknown number")
        check(pb.enum("vaskor.test.Color", 1.5) == nil, "not an integer")
        check(pb.enum("vaskor.test.Nope", 1) == nil, "unknown type")
        check(pb.enum("vaskor.test.Point", 1) == nil, "not an enum")
    )lua"),
              "");
}

// The field path in a message follows the Lua value: a dot enters a nested message, [2] is a
// 1-based array index and ["a"] a string map key, so path[2].y is field y of the second element.
// Numeric limits are tried one step outside the range, for example 2^31 = 2147483648 against the
// int32 maximum of 2147483647. The 64-bit fields guid and gold also accept decimal strings, but
// only bare digits with a sign where the type has one: '-1' for a uint64, ' 12' and '' are refused
// as text, before any range check.
TEST_F(PbLuaTest, EncodeErrorsNameTheTypeTheFieldAndTheProblem) {
    // The three hole cases differ in how the table is built, because Lua's # may stop at any
    // border: for {1, 2, [5] = 5} it can give 2, and trusting it would silently drop the 5. The
    // error names the first missing index, 3 there. For the map key given as both 1 and '1', Lua
    // fixes no traversal order, so only the end of the message is matched. The legacy enum Kind
    // refuses the unknown number 5, unlike Color. The self-containing Chain must stop at the depth
    // limit, as it would otherwise recurse without end.
    const std::string P = "pb.encode: '.vaskor.test.Player': ";
    ExpectErrors(
        mLua,
        {
            {"pb.encode('vaskor.test.Nope', {})", "pb.encode: unknown type 'vaskor.test.Nope'"},
            {"pb.encode('vaskor.test.Color', {})", "pb.encode: '.vaskor.test.Color' is an enum, not a message type"},
            {"pb.encode('vaskor.test.Player', 'x')", P + "table expected, got string"},
            {"pb.encode(nil, {})", "bad argument #1 to 'encode' (string expected, got nil)", false},
            {"pb.encode('vaskor.test.Player', {id = '7'})", P + "field 'id': number expected, got string"},
            {"pb.encode('vaskor.test.Player', {id = 2^31})", P + "field 'id': 2147483648 is out of range for int32"},
            {"pb.encode('vaskor.test.Player', {id = -2^31 - 1})",
             P + "field 'id': -2147483649 is out of range for int32"},
            {"pb.encode('vaskor.test.Player', {id = 1.5})", P + "field 'id': integer expected, got 1.5"},
            {"pb.encode('vaskor.test.Player', {id = math.huge})", P + "field 'id': inf is out of range for int32"},
            {"pb.encode('vaskor.test.Player', {mask = -1})", P + "field 'mask': -1 is out of range for fixed32"},
            {"pb.encode('vaskor.test.Player', {mask = 2^32})",
             P + "field 'mask': 4294967296 is out of range for fixed32"},
            {"pb.encode('vaskor.test.Player', {guid = -1})", P + "field 'guid': -1 is out of range for uint64"},
            {"pb.encode('vaskor.test.Player', {guid = 2^64})",
             P + "field 'guid': 1.844674407371e+19 is out of range for uint64"},
            {"pb.encode('vaskor.test.Player', {guid = '-1'})", P + "field 'guid': '-1' is not a decimal integer"},
            {"pb.encode('vaskor.test.Player', {guid = '18446744073709551616'})",
             P + "field 'guid': '18446744073709551616' is out of range for uint64"},
            {"pb.encode('vaskor.test.Player', {gold = '12x'})", P + "field 'gold': '12x' is not a decimal integer"},
            {"pb.encode('vaskor.test.Player', {gold = ' 12'})", P + "field 'gold': ' 12' is not a decimal integer"},
            {"pb.encode('vaskor.test.Player', {gold = ''})", P + "field 'gold': '' is not a decimal integer"},
            {"pb.encode('vaskor.test.Player', {gold = '9223372036854775808'})",
             P + "field 'gold': '9223372036854775808' is out of range for int64"},
            {"pb.encode('vaskor.test.Player', {gold = 2^63})",
             P + "field 'gold': 9.2233720368548e+18 is out of range for int64"},
            {"pb.encode('vaskor.test.Player', {gold = true})",
             P + "field 'gold': number or decimal string expected, got boolean"},
            {"pb.encode('vaskor.test.Player', {delta = '1'})", P + "field 'delta': number expected, got string"},
            {"pb.encode('vaskor.test.Player', {online = 1})", P + "field 'online': boolean expected, got number"},
            {"pb.encode('vaskor.test.Player', {color = 'PURPLE'})",
             P + "field 'color': 'PURPLE' is not a value of enum '.vaskor.test.Color'"},
            {"pb.encode('vaskor.test.Player', {color = {}})",
             P + "field 'color': enum name or number expected, got table"},
            {"pb.encode('vaskor.test.Player', {color = 0.5})", P + "field 'color': integer expected, got 0.5"},
            {"pb.encode('vaskor.test.Player', {ratio = 1e39})", P + "field 'ratio': 1e+39 is out of range for float"},
            {"pb.encode('vaskor.test.Player', {score = '1'})", P + "field 'score': number expected, got string"},
            {"pb.encode('vaskor.test.Player', {name = 5})", P + "field 'name': string expected, got number"},
            {"pb.encode('vaskor.test.Player', {name = '\\255'})",
             P + "field 'name': string is not valid UTF-8 (use a bytes field for raw bytes)"},
            {"pb.encode('vaskor.test.Player', {pos = 5})", P + "field 'pos': table expected, got number"},
            {"pb.encode('vaskor.test.Player', {pos = {x = 'a'}})", P + "field 'pos.x': number expected, got string"},
            {"pb.encode('vaskor.test.Player', {path = {{x = 1}, {y = 'b'}}})",
             P + "field 'path[2].y': number expected, got string"},
            {"pb.encode('vaskor.test.Player', {path = {{x = 1}, 7}})",
             P + "field 'path[2]': table expected, got number"},
            {"pb.encode('vaskor.test.Player', {levels = 3})",
             P + "field 'levels': table (an array) expected, got number"},
            {"local t = {1, 2, 3} t[2] = nil pb.encode('vaskor.test.Player', {levels = t})",
             P + "field 'levels[2]': nil inside the array (arrays cannot have holes)"},
            {"pb.encode('vaskor.test.Player', {levels = {1, nil, 3}})",
             P + "field 'levels[2]': nil inside the array (arrays cannot have holes)"},
            {"pb.encode('vaskor.test.Player', {levels = {1, 2, [5] = 5}})",
             P + "field 'levels[3]': nil inside the array (arrays cannot have holes)"},
            {"pb.encode('vaskor.test.Player', {guild = {members = {1, -1}}})",
             P + "field 'guild.members[2]': -1 is out of range for uint32"},
            {"pb.encode('vaskor.test.Player', {items = 1})", P + "field 'items': table expected, got number"},
            {"pb.encode('vaskor.test.Player', {items = {[1] = 2}})",
             P + "field 'items[1]': key: string expected, got number"},
            {"pb.encode('vaskor.test.Player', {items = {a = 'x'}})",
             P + "field 'items[\"a\"]': number expected, got string"},
            {"pb.encode('vaskor.test.Player', {spots = {[1.5] = {}}})",
             P + "field 'spots[1.5]': key: integer expected, got 1.5"},
            {"pb.encode('vaskor.test.Player', {spots = {[1] = 5}})",
             P + "field 'spots[1]': table expected, got number"},
            {"pb.encode('vaskor.test.Player', {spots = {[1] = {}, ['1'] = {}}})",
             "the same key is given twice (as a number and as a string)", false},
            {"pb.encode('vaskor.test.Player', {paints = {[1] = 'NOPE'}})",
             P + "field 'paints[1]': 'NOPE' is not a value of enum '.vaskor.test.Color'"},
            {"pb.encode('vaskor.test.Player', {chat = 'a', attack = 1})",
             P + "field 'attack': 'chat' and 'attack' of oneof 'action' are both set"},
            {"pb.encode('vaskor.legacy.Record', {id = 1, kind = 5})",
             "pb.encode: '.vaskor.legacy.Record': field 'kind': 5 is not a value of enum '.vaskor.legacy.Kind'"},
            {"local t = {} t.next = t pb.encode('vaskor.test.Chain', t)",
             "nesting deeper than 100 levels (does the table contain itself?)", false},
        });
}

// Byte positions count from 0 at the start of the outermost message, even inside a nested one. In
// 122 2 8 128, tag 122 is 15 * 8 + 2, so field 15 (pos) with a length; the length is 2, tag 8
// opens x, and 128 at byte 3 promises a further varint byte that is not there. Hence byte 3 and
// the path pos.x. In the same way 15 is field 1 with wire type 7, 12 is an end-group tag for field
// 1, and 90 is field 11 (marks) with a length.
TEST_F(PbLuaTest, DecodeErrorsNameTheTypeTheByteAndTheField) {
    // The backslashes in the chunks below are doubled so that C++ passes them on and Lua reads the
    // decimal escapes. The raw-string chunks elsewhere write them once.
    const std::string P = "pb.decode: cannot decode '.vaskor.test.Player': ";
    ExpectErrors(
        mLua,
        {
            {"pb.decode('vaskor.test.Nope', '')", "pb.decode: unknown type 'vaskor.test.Nope'"},
            {"pb.decode('vaskor.test.Color', '')", "pb.decode: '.vaskor.test.Color' is an enum, not a message type"},
            {"pb.decode('vaskor.test.Player', '\\8\\128')", P + "truncated varint at byte 1 in field 'id'"},
            {"pb.decode('vaskor.test.Player', '\\15')", P + "bad wire type 7 at byte 0 in field 'id'"},
            {"pb.decode('vaskor.test.Player', '\\18\\5ab')",
             P + "length 5 past the end (2 bytes left) at byte 1 in field 'name'"},
            {"pb.decode('vaskor.test.Player', '\\122\\2\\8\\128')", P + "truncated varint at byte 3 in field 'pos.x'"},
            {"pb.decode('vaskor.test.Player', '\\18\\1\\255')",
             P + "invalid UTF-8 in a string at byte 2 in field 'name'"},
            {"pb.decode('vaskor.test.Player', '\\61\\1\\2')", P + "truncated 32-bit value at byte 1 in field 'mask'"},
            {"pb.decode('vaskor.test.Player', '\\12')", P + "unexpected end-group tag of field 1 at byte 0"},
            {"pb.decode('vaskor.legacy.Record', '\\90\\3abc')",
             "pb.decode: cannot decode '.vaskor.legacy.Record': packed length 3 is not a multiple of 4 at byte 2 in "
             "field 'marks'"},
            {"pb.decode('vaskor.test.Player', {})", "bad argument #2 to 'decode' (string expected, got table)", false},
            {"pb.decode('vaskor.test.Player', '', 5)", "bad argument #3 to 'decode' (table expected, got number)",
             false},
        });
}

// Filling a table is not merging: name is absent from the bytes, yet "old" gives way to the proto3
// default "". Only keys that are no field of the type, such as keep, survive.
TEST_F(PbLuaTest, DecodeFillsAGivenTable) {
    EXPECT_EQ(mLua.Run(R"lua(
        local t = {keep = 1, id = 99, name = "old"}
        local r = pb.decode("vaskor.test.Player", pb.encode("vaskor.test.Player", {id = 5, levels = {1}}), t)
        check(r == t, "the given table comes back")
        check(t.keep == 1, "keys that are no field stay")
        check(t.id == 5 and t.name == "" and t.levels[1] == 1, "fields are overwritten")
    )lua"),
              "");
}

// A double holds each integer exactly only up to 2^53 = 9007199254740992; the next one, ...993,
// would round back to it, so larger magnitudes return as decimal strings. The form depends on the
// value and not on how it was given: "-5" comes back as the number -5, while -2^63, though exact
// as a double, comes back as a string. The history list shows the choice is made per element, so
// one array can mix both forms.
TEST_F(PbLuaTest, SixtyFourBitValuesAreNumbersUpTo2Pow53AndDecimalStringsBeyond) {
    EXPECT_EQ(mLua.Run(R"lua(
        local cases = {
            {"gold", 9007199254740992, 9007199254740992}, {"gold", -9007199254740992, -9007199254740992},
            {"gold", "9007199254740993", "9007199254740993"}, {"gold", "-9007199254740993", "-9007199254740993"},
            {"gold", "-9223372036854775808", "-9223372036854775808"}, {"gold", -2^63, "-9223372036854775808"},
            {"gold", "9223372036854775807", "9223372036854775807"}, {"gold", "-5", -5}, {"gold", "0", 0},
            {"guid", "18446744073709551615", "18446744073709551615"}, {"guid", 2^63, "9223372036854775808"},
            {"guid", 2^53, 2^53}, {"balance", "-9007199254740993", "-9007199254740993"},
            {"stamp", "18446744073709551615", "18446744073709551615"},
        }
        for i, c in ipairs(cases) do
            local field, given, want = c[1], c[2], c[3]
            local back = pb.decode("vaskor.test.Player", pb.encode("vaskor.test.Player", {[field] = given}))[field]
            check(back == want and type(back) == type(want), i, ": ", field, " ", tostring(given), " came back as ",
                  type(back), " ", tostring(back))
        end
        local history = pb.decode("vaskor.test.Player",
            pb.encode("vaskor.test.Player", {history = {"-9223372036854775808", 1, "9007199254740993"}})).history
        check(history[1] == "-9223372036854775808" and history[2] == 1 and history[3] == "9007199254740993", "history")
    )lua"),
              "");
}

// Empty input is a valid message. For proto3 the wanted table has plain scalars and the enum's
// name, but no entry for message, repeated, map, oneof or optional fields such as pos, levels,
// items, chat or rank, so scripts must expect nil there. For proto2 only id appears, even though
// level declares the default 7 and note "none"; those are available through pb.fields.
TEST_F(PbLuaTest, Proto3FillsDefaultsProto2LeavesAbsentFieldsOut) {
    EXPECT_EQ(mLua.Run(R"lua(
        local p = pb.decode("vaskor.test.Player", "")
        local want = {id = 0, name = "", avatar = "", gold = 0, guid = 0, delta = 0, mask = 0, stamp = 0, offset = 0,
                      balance = 0, ratio = 0, score = 0, online = false, color = "RED"}
        local why = same(p, want)
        check(why == nil, "proto3: ", why)
        local r = pb.decode("vaskor.legacy.Record", pb.encode("vaskor.legacy.Record", {id = 3}))
        why = same(r, {id = 3})
        check(why == nil, "proto2: ", why)
    )lua"),
              "");
}

// Decoding can give one list both names and numbers, here "GREEN" and 9, so the encoder has to
// take both. The byte comparison proves that reading and rewriting a message keeps values this
// schema has no name for.
TEST_F(PbLuaTest, UnknownEnumNumbersOfOpenEnumsSurviveAsNumbers) {
    EXPECT_EQ(mLua.Run(R"lua(
        local bytes = pb.encode("vaskor.test.Player", {color = 9, badges = {1, 9}})
        local p = pb.decode("vaskor.test.Player", bytes)
        check(p.color == 9 and p.badges[1] == "GREEN" and p.badges[2] == 9, "decoded ", tostring(p.color))
        check(pb.encode("vaskor.test.Player", p) == bytes, "and encode back the same")
    )lua"),
              "");
}

// The function chain(n) wraps the innermost table n times, so chain(100) is 101 messages with 100
// next steps between them, the deepest nesting allowed. Encoder and decoder must agree on that
// limit, or a message could be written that cannot be read back. One more level has to fail on
// both sides.
TEST_F(PbLuaTest, NestingUpToTheParsersLimitRoundTrips) {
    // The encoder refuses 101 levels, so the too-deep input is made by putting a tag and a length
    // before the valid bytes. Tag 10 is field 1 with a length. The length is written as a two-byte
    // varint, low seven bits first with the continuation bit added: 300 would become 172 and 2.
    // That form only fits lengths from 128 to 16383, hence the check on #bytes.
    EXPECT_EQ(mLua.Run(R"lua(
        local function chain(n)
            local t = {value = n}
            for i = n - 1, 0, -1 do t = {next = t, value = i} end
            return t
        end
        local bytes = pb.encode("vaskor.test.Chain", chain(100))
        local back = pb.decode("vaskor.test.Chain", bytes)
        local depth = 0
        while back.next do back, depth = back.next, depth + 1 end
        check(depth == 100 and back.value == 100, "depth ", depth)
        local ok, err = pcall(pb.encode, "vaskor.test.Chain", chain(101))
        check(not ok and err:find("nesting deeper than 100 levels", 1, true), tostring(err))
        -- One level more than the parser takes, built by hand.
        check(#bytes >= 128 and #bytes < 16384, "a two-byte length: ", #bytes)
        local deeper = "\10" .. string.char(#bytes % 128 + 128, math.floor(#bytes / 128)) .. bytes
        ok, err = pcall(pb.decode, "vaskor.test.Chain", deeper)
        check(not ok and err:find("nesting deeper than 100 levels", 1, true), tostring(err))
    )lua"),
              "");
}

// Scripts that pass results straight on, as in f(pb.decode(...)), notice extra or missing values,
// and select("#") counts trailing nils that a plain comparison would miss. Clearing an unknown
// type returns nothing and raises nothing. The last two checks call the iterator function
// directly, with the two arguments a for loop would pass, and count what a single step returns.
TEST_F(PbLuaTest, ResultCountsAreExact) {
    EXPECT_EQ(mLua.Run(R"lua(
        check(select("#", pb.load(ALL)) == 1, "load success")
        check(select("#", pb.load("\10\5ab")) == 2, "load failure")
        check(select("#", pb.clear("vaskor.test.Nope")) == 0, "clear")
        check(select("#", pb.encode("vaskor.test.Point", {})) == 1, "encode")
        check(select("#", pb.decode("vaskor.test.Point", "")) == 1, "decode")
        check(select("#", pb.enum("vaskor.test.Color", 1)) == 1, "enum")
        check(select("#", pb.fields("vaskor.test.Point")("", nil)) == 6, "fields step")
        check(select("#", pb.types()("", nil)) == 3, "types step")
    )lua"),
              "");
}

// Refusal is a return value, false plus a reason, and not a raised error, both for bytes that do
// not parse and for a set that parses but does not link. A refused set must leave no trace, so B
// stays unknown although only its field x is at fault, and the earlier types remain.
TEST_F(PbLuaTest, LoadReportsWhyASetIsRefusedAndKeepsWhatWasLoaded) {
    // A descriptor set built by the module itself from descriptor.proto, naming a type nobody defines.
    std::string descriptorSet = pb_test::DescriptorSet(mWork, "google/protobuf/descriptor.proto");
    // This set has to be loaded before the chunk can build the bad one, since encoding a
    // FileDescriptorSet needs that type to be known.
    mLua.SetString("DESCRIPTOR", descriptorSet);
    EXPECT_EQ(mLua.Run(R"lua(
        local ok, why = pb.load("\10\5ab")
        check(ok == false and why == "malformed descriptor set: length 5 past the end (2 bytes left) at byte 1 in field 'file'",
              tostring(why))
        assert(pb.load(DESCRIPTOR))
        local bad = pb.encode("google.protobuf.FileDescriptorSet", {file = {{
            name = "bad.proto", package = "bad",
            message_type = {{name = "B", field = {{name = "x", number = 1, label = "LABEL_OPTIONAL",
                                                   type = "TYPE_MESSAGE", type_name = ".bad.Missing"}}}},
        }}})
        ok, why = pb.load(bad)
        check(ok == false and why == 'bad.proto: bad.B.x: ".bad.Missing" is not defined.', tostring(why))
        check(pb.type("bad.B") == nil, "nothing of the refused set is loaded")
        check(pb.type("vaskor.test.Player") ~= nil, "what was loaded stays")
        check(pb.load("") == true, "an empty set loads nothing")
    )lua"),
              "");
}

// The chunk clears the types first, because SetUp has already loaded the same set and Player would
// otherwise be found even if loadfile did nothing. The paths travel as globals, so backslashes in
// them need no escaping in the Lua source.
TEST_F(PbLuaTest, LoadFileReadsASetOrSaysWhyNot) {
    auto path = mWork.Write("all.pb", mAll);
    mLua.SetString("PATH", path.string());
    mLua.SetString("MISSING", (mWork / "missing.pb").string());
    mLua.SetString("FOLDER", mWork.Str());
    EXPECT_EQ(mLua.Run(R"lua(
        pb.clear()
        check(pb.loadfile(PATH) == true and pb.type("vaskor.test.Player") ~= nil, "loaded")
        local ok, why = pb.loadfile(MISSING)
        check(ok == false and why == "cannot read '" .. MISSING .. "': no such file", tostring(why))
        ok, why = pb.loadfile(FOLDER)
        check(ok == false and why == "cannot read '" .. FOLDER .. "': not a file", tostring(why))
    )lua"),
              "");
}

// Uses plain TEST and not the fixture because it must start with nothing loaded; otherwise the
// first load of GAME would find its import already there.
TEST(PbLuaLoadTest, FilesLoadInSeveralCallsAndReloadingReplacesThem) {
    ASSERT_EQ(pb_test::ProtocMissing(), "");
    testing_support::TempDir work;
    LuaPb lua;
    lua.SetString("COMMON", pb_test::DescriptorSet(work, "common.proto", false));
    lua.SetString("GAME", pb_test::DescriptorSet(work, "game.proto", false));
    // A newer common.proto: Point gains z. And one without Point, which game.proto needs.
    testing_support::TempDir newer;
    // Color loses its other values here on purpose: GREEN turning unknown later shows that the
    // file is replaced as a whole and not merged with the loaded one.
    newer.Write("common.proto", "syntax = \"proto3\"; package vaskor.test; enum Color { RED = 0; }\n"
                                "message Point { sint32 x = 1; sint32 y = 2; sint32 z = 3; }\n");
    // The include path points at the new directory, while the file keeps the name common.proto.
    // That name is what ties it to the loaded file and to the import in game.proto.
    lua.SetString("COMMON2",
                  pb_test::DescriptorSet(work, "-I" + pb_test::Quote(newer.Path()) + " common.proto", false));
    testing_support::TempDir older;
    older.Write("common.proto", "syntax = \"proto3\"; package vaskor.test; enum Color { RED = 0; }\n");
    lua.SetString("NOPOINT",
                  pb_test::DescriptorSet(work, "-I" + pb_test::Quote(older.Path()) + " common.proto", false));

    // The steps build on one another. GAME fails until COMMON is there; COMMON2 then replaces
    // Point, and Player must follow although GAME is not loaded again. Its pos with z = 1 encodes
    // as 122 2 24 2: field 15, length 2, field 3, and 1 in zigzag form, which is 2. NOPOINT is
    // refused because game.proto still needs Point, and z must keep working afterwards, which
    // shows that the COMMON2 version is still in place.
    EXPECT_EQ(lua.Run(R"lua(
        local ok, why = pb.load(GAME)
        check(ok == false and why == 'game.proto: imports "common.proto", which is not loaded', tostring(why))
        assert(pb.load(COMMON))
        assert(pb.load(GAME))
        local before = pb.encode("vaskor.test.Player", {pos = {x = 1}})
        check(before == "\122\2\8\2", "encoded ", before:byte(1, -1))
        assert(pb.load(COMMON), "an identical file again is skipped")
        check(pb.encode("vaskor.test.Player", {pos = {x = 1}}) == before, "unchanged")

        assert(pb.load(COMMON2))
        check(pb.encode("vaskor.test.Point", {z = 1}) == "\24\2", "the new Point")
        check(pb.encode("vaskor.test.Player", {pos = {z = 1}}) == "\122\2\24\2", "dependents use the new Point")
        check(pb.enum("vaskor.test.Color", "GREEN") == nil, "the whole file was replaced")

        ok, why = pb.load(NOPOINT)
        check(ok == false and
              why == 'game.proto: vaskor.test.Player.SpotsEntry.value: ".vaskor.test.Point" is not defined.',
              tostring(why))
        check(pb.encode("vaskor.test.Point", {z = 1}) == "\24\2", "the refused file changed nothing")
    )lua"),
              "");
}

// Chain can go alone because nothing but itself refers to it. Point and Kind are refused, as
// removing them would leave fields of loaded messages without a type, and the error quotes the
// first such problem. Unlike a refused pb.load, this raises, hence the pcall. Without an argument
// everything goes at once, so the order of dependencies no longer matters. The final load shows
// that the skipping of identical files does not outlast a clear.
TEST_F(PbLuaTest, ClearRemovesOneTypeOrAllAndRefusesTypesInUse) {
    EXPECT_EQ(mLua.Run(R"lua(
        pb.clear("vaskor.test.Chain")
        check(pb.type("vaskor.test.Chain") == nil, "Chain is gone")
        local ok, err = pcall(pb.encode, "vaskor.test.Chain", {})
        check(not ok and err == "pb.encode: unknown type 'vaskor.test.Chain'", tostring(err))
        check(pb.type("vaskor.test.Player") ~= nil, "the rest stays")

        ok, err = pcall(pb.clear, "vaskor.test.Point")
        check(not ok and err:find("^pb.clear: '.vaskor.test.Point' is still in use: game.proto: ") and
              err:find('".vaskor.test.Point" is not defined.', 1, true), tostring(err))
        ok, err = pcall(pb.clear, ".vaskor.legacy.Kind")
        check(not ok and err:find("vaskor.legacy.Record.kind", 1, true), tostring(err))
        check(pb.encode("vaskor.test.Point", {x = 1}) == "\8\2", "a refused clear changes nothing")

        pb.clear("vaskor.test.Nope")
        pb.clear()
        check(pb.types()() == nil, "no type is left")
        check(pb.type("vaskor.test.Point") == nil, "Point is gone too")
        assert(pb.load(ALL))
        check(pb.type("vaskor.test.Chain") ~= nil, "loading again brings everything back")
    )lua"),
              "");
}

// The two iterators behave differently when types vanish in mid-loop. pb.types has its list from
// the start, so it still yields 11 names after the first pass has cleared everything, and a name
// it yields may no longer be loaded. pb.fields stops at the next step: Point has x and y, but only
// one pass runs.
TEST_F(PbLuaTest, IteratorsSurviveClearingMeanwhile) {
    EXPECT_EQ(mLua.Run(R"lua(
        local n = 0
        for name in pb.types() do n = n + 1 pb.clear() end
        check(n == 11, "the listing is taken when the loop starts: ", n)
        assert(pb.load(ALL))
        n = 0
        for name in pb.fields("vaskor.test.Point") do n = n + 1 pb.clear() end
        check(n == 1, "the field loop ends when its type goes: ", n)
    )lua"),
              "");
}

// Two things are kept apart here: separate Lua states share no types, while opening the module
// twice in one state gives a new table over the same loaded types.
TEST(PbLuaStateTest, TypesBelongToTheirStateAndAreSharedByASecondOpen) {
    ASSERT_EQ(pb_test::ProtocMissing(), "");
    testing_support::TempDir work;
    std::string common = pb_test::DescriptorSet(work, "common.proto");
    LuaPb first;
    LuaPb second;
    first.SetString("COMMON", common);
    ASSERT_EQ(first.Run("assert(pb.load(COMMON))"), "");
    EXPECT_EQ(second.Run("check(pb.type('vaskor.test.Point') == nil, 'another state sees nothing')"), "");

    lua_State* L = first.State();
    // OpenPb follows the Lua C function convention of returning how many results it left on the
    // stack. Both the count and the real stack height are asserted before lua_setglobal, which
    // pops the top value and would store something else as pb2 if nothing had been pushed.
    int top = lua_gettop(L);
    ASSERT_EQ(Vaskor::OpenPb(L), 1);
    ASSERT_EQ(lua_gettop(L), top + 1);
    lua_setglobal(L, "pb2");
    EXPECT_EQ(first.Run("check(pb2.type('vaskor.test.Point') ~= nil and pb2 ~= pb, 'shared')"), "");
}

} // namespace
