/*
 * Compares the Lua pb module with protoc in both directions. For each case protoc encodes a text
 * to reference bytes; pb.encode must give the same bytes from each equivalent table, protoc must
 * print those bytes back as the same text, and pb.decode must turn the reference bytes into the
 * expected table. Data passes between C++ and Lua through the globals SET, TYPE, OURS and THEIRS,
 * so the descriptors have to be loaded and the player helper defined before the first case runs. A
 * second test covers the order of map entries.
 */
#include "scripting/pb/PbLua.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PbTestSupport.h"
#include "support/TempDir.h"

// protoc is the peer: what it encodes from text format we must encode from the equivalent table,
// what we encode it must print back as that text, and what it encodes we must decode to the table.
namespace {

using pb_test::LuaPb;

// One message in three notations: protoc's text, Lua tables to encode, and the Lua table that
// decoding yields. Inputs and result are separate because several tables may give the same bytes,
// such as an enum by name or by number, while decoding has one answer.
struct PeerCase {
    const char* mName;
    const char* mFile;
    const char* mType;
    // Used twice, as the input to encoding and as the expected print of our bytes. It must
    // therefore keep protoc's own field order, indentation and escapes; a text that merely means
    // the same would encode well and then fail the comparison.
    const char* mText;                // text format, exactly as protoc --decode prints it
    // Each entry is pasted into Lua source as an expression, so it has to be a complete table
    // constructor.
    std::vector<const char*> tInputs; // Lua tables that must all encode to protoc's bytes
    // Also a Lua expression. Player cases wrap it in player{...} to fill in the proto3 defaults;
    // Record cases do not, since absent proto2 fields stay out of the table.
    const char* mDecoded;             // the table pb.decode must make of protoc's bytes
};

// player{...}: a decoded Player, whose absent proto3 scalars read as their defaults.
const char* kPlayerDefaults = R"lua(
PLAYER_DEFAULTS = {id = 0, name = "", avatar = "", gold = 0, guid = 0, delta = 0, mask = 0, stamp = 0, offset = 0,
                   balance = 0, ratio = 0, score = 0, online = false, color = "RED"}
function player(t)
    local out = {}
    for k, v in pairs(PLAYER_DEFAULTS) do out[k] = v end
    for k, v in pairs(t) do out[k] = v end
    return out
end
)lua";

// Bytes are escaped in octal in the protoc text and in decimal in Lua: \346\227\227 and
// \230\151\151 are the same three bytes, as octal 346 is 230 and octal 227 is 151. The raw string
// literals pass these escapes on untouched, so C++ does not interpret them.
const std::vector<PeerCase>& Cases() {
    // Whole numbers up to 2^53 = 9007199254740992 in size are written as Lua numbers, larger ones
    // as strings, because a double cannot hold 9007199254740993. As input -2^63 may still be a
    // number, being a power of two and so exact; decoding returns it as a string. Fields in a
    // oneof or marked optional are absent from the player defaults, so a case that sets them to 0
    // shows that the zero was really written.
    static const std::vector<PeerCase> cases = {
        {"scalars of every kind",
         "game.proto",
         "vaskor.test.Player",
         R"(id: 42
name: "Ann \346\227\227"
avatar: "\001\002\377"
gold: -5000000000
guid: 18446744073709551615
delta: -3
mask: 4000000000
stamp: 9007199254740993
offset: -7
balance: -9007199254740993
ratio: 0.5
score: 1.25
online: true
color: BLUE
pos {
  x: -1
  y: 2
}
)",
         {R"({id = 42, name = "Ann \230\151\151", avatar = "\1\2\255", gold = -5000000000,
              guid = "18446744073709551615", delta = -3, mask = 4000000000, stamp = "9007199254740993", offset = -7,
              balance = "-9007199254740993", ratio = 0.5, score = 1.25, online = true, color = "BLUE",
              pos = {x = -1, y = 2}})",
          // Enum numbers, 64-bit values as strings, and keys that name no field.
          R"({id = 42, name = "Ann \230\151\151", avatar = "\1\2\255", gold = "-5000000000",
              guid = "18446744073709551615", delta = -3, mask = 4000000000, stamp = "9007199254740993", offset = -7,
              balance = "-9007199254740993", ratio = 0.5, score = 1.25, online = true, color = 2,
              pos = {x = -1, y = 2, w = 9}, nickname = "ignored", [1] = "ignored"})"},
         R"(player{id = 42, name = "Ann \230\151\151", avatar = "\1\2\255", gold = -5000000000,
              guid = "18446744073709551615", delta = -3, mask = 4000000000, stamp = "9007199254740993", offset = -7,
              balance = "-9007199254740993", ratio = 0.5, score = 1.25, online = true, color = "BLUE",
              pos = {x = -1, y = 2}})"},

        {"64-bit limits",
         "game.proto",
         "vaskor.test.Player",
         R"(gold: 9007199254740992
guid: 9007199254740993
stamp: 18446744073709551615
balance: -9223372036854775808
history: -9007199254740992
history: 9223372036854775807
)",
         {R"({gold = 9007199254740992, guid = "9007199254740993", stamp = "18446744073709551615",
              balance = "-9223372036854775808", history = {-9007199254740992, "9223372036854775807"}})",
          R"({gold = "9007199254740992", guid = "9007199254740993", stamp = "18446744073709551615",
              balance = -2^63, history = {"-9007199254740992", "9223372036854775807"}})"},
         R"(player{gold = 9007199254740992, guid = "9007199254740993", stamp = "18446744073709551615",
              balance = "-9223372036854775808", history = {-9007199254740992, "9223372036854775807"}})"},

        {"repeated packed and unpacked, messages, maps",
         "game.proto",
         "vaskor.test.Player",
         R"(levels: 1
levels: 300
levels: -1
tags: 5
tags: 6
titles: "a"
titles: ""
path {
  x: 1
}
path {
}
path {
  y: 3
}
items {
  key: "apple"
  value: 3
}
items {
  key: "pear"
  value: 0
}
spots {
  key: -2
  value {
    x: 1
  }
}
spots {
  key: 10000000000
  value {
  }
}
paints {
  key: 1
  value: GREEN
}
paints {
  key: 2
  value: RED
}
history: -1
history: 5000000000
guild {
  name: "G"
  members: 7
  members: 4294967295
}
badges: GREEN
badges: RED
)",
         {R"({levels = {1, 300, -1}, tags = {5, 6}, titles = {"a", ""}, path = {{x = 1}, {}, {y = 3}},
              items = {pear = 0, apple = 3}, spots = {[10000000000] = {}, [-2] = {x = 1}},
              paints = {[2] = "RED", [1] = "GREEN"}, history = {-1, 5000000000},
              guild = {name = "G", members = {7, 4294967295}}, badges = {"GREEN", "RED"}})",
          // Zeros in proto3 fields write nothing; 64-bit map keys may be strings.
          R"({levels = {1, 300, -1}, tags = {5, 6}, titles = {"a", ""}, path = {{x = 1, y = 0}, {x = 0}, {y = 3}},
              items = {apple = 3, pear = 0}, spots = {["10000000000"] = {}, ["-2"] = {x = 1}},
              paints = {[1] = 1, [2] = 0}, history = {"-1", "5000000000"},
              guild = {name = "G", members = {7, 4294967295}}, badges = {1, 0}, id = 0, name = "", online = false})"},
         R"(player{levels = {1, 300, -1}, tags = {5, 6}, titles = {"a", ""},
              path = {{x = 1, y = 0}, {x = 0, y = 0}, {x = 0, y = 3}}, items = {apple = 3, pear = 0},
              spots = {[-2] = {x = 1, y = 0}, [10000000000] = {x = 0, y = 0}}, paints = {[1] = "GREEN", [2] = "RED"},
              history = {-1, 5000000000}, guild = {name = "G", members = {7, 4294967295}}, badges = {"GREEN", "RED"}})"},

        {"oneof holding a string",
         "game.proto",
         "vaskor.test.Player",
         "chat: \"hi\"\n",
         {"{chat = 'hi'}"},
         "player{chat = 'hi'}"},
        {"oneof holding an empty message",
         "game.proto",
         "vaskor.test.Player",
         "move {\n}\n",
         {"{move = {}}"},
         "player{move = {x = 0, y = 0}}"},
        {"oneof and optional fields keep their zeros",
         "game.proto",
         "vaskor.test.Player",
         "attack: 0\nrank: 0\n",
         {"{attack = 0, rank = 0}"},
         "player{attack = 0, rank = 0}"},
        {"empty proto3 message", "game.proto", "vaskor.test.Player", "", {"{}"}, "player{}"},

        {"proto2 with defaults set, group, packed and unpacked",
         "legacy.proto",
         "vaskor.legacy.Record",
         R"(id: 1
note: "none"
scores: 1
scores: 2
deltas: -1
kind: KIND_A
blob: ""
Extra {
  a: 5
}
big: 18446744073709551615
marks: 7
)",
         {R"({id = 1, note = "none", scores = {1, 2}, deltas = {-1}, kind = "KIND_A", blob = "", extra = {a = 5},
              big = "18446744073709551615", marks = {7}})",
          R"({id = 1, note = "none", scores = {1, 2}, deltas = {-1}, kind = 1, blob = "", extra = {a = 5},
              big = "18446744073709551615", marks = {7}})"},
         R"({id = 1, note = "none", scores = {1, 2}, deltas = {-1}, kind = "KIND_A", blob = "", extra = {a = 5},
              big = "18446744073709551615", marks = {7}})"},
        {"proto2 leaves absent fields out",
         "legacy.proto",
         "vaskor.legacy.Record",
         "id: 0\n",
         {"{id = 0}"},
         "{id = 0}"},
    };
    return cases;
}

TEST(PbLuaPeerTest, EncodingAndDecodingAgreeWithProtoc) {
    // An empty string means protoc was found; otherwise the text appears in the failure.
    ASSERT_EQ(pb_test::ProtocMissing(), "");
    testing_support::TempDir work;
    LuaPb lua;
    // Handed over as a variable and not as source text, so the binary bytes need no quoting.
    lua.SetString("SET", pb_test::DescriptorSet(work, "common.proto game.proto legacy.proto"));
    // Run returns the error text, empty on success; the Lua assert turns a refused load into such
    // an error.
    ASSERT_EQ(lua.Run("assert(pb.load(SET))"), "");
    ASSERT_EQ(lua.Run(kPlayerDefaults), "");

    for (const PeerCase& c : Cases()) {
        SCOPED_TRACE(c.mName);
        // Encoded once per case, as the reference for all the tables below.
        pb_test::ProtocRun theirs =
            pb_test::RunProtoc(work, std::string("--encode=") + c.mType + " " + c.mFile, c.mText);
        // ASSERT leaves the whole test, so a failure here also skips the cases that follow.
        ASSERT_EQ(theirs.mStatus, 0) << theirs.mErrors;
        lua.SetString("TYPE", c.mType);

        for (const char* input : c.tInputs) {
            SCOPED_TRACE(input);
            // OURS is a global because a local would be gone when this chunk ends, before
            // GetString reads it.
            ASSERT_EQ(lua.Run(std::string("OURS = pb.encode(TYPE, ") + input + ")"), "");
            std::string ours = lua.GetString("OURS");
            // Compared as hex so that a failure shows unprintable bytes legibly.
            EXPECT_EQ(pb_test::Hex(ours), pb_test::Hex(theirs.mOutput));

            // Has protoc read our bytes, which also shows in text form which field differs when
            // the bytes do not match.
            pb_test::ProtocRun printed =
                pb_test::RunProtoc(work, std::string("--decode=") + c.mType + " " + c.mFile, ours);
            ASSERT_EQ(printed.mStatus, 0) << printed.mErrors;
            EXPECT_EQ(printed.mOutput, c.mText);
        }

        lua.SetString("THEIRS", theirs.mOutput);
        // same gives nil for equal tables and otherwise the reason, which check raises as the
        // error. For the string oneof the chunk reads: local why = same(pb.decode(TYPE, THEIRS),
        // player{chat = 'hi'}) check(why == nil, why).
        EXPECT_EQ(lua.Run(std::string("local why = same(pb.decode(TYPE, THEIRS), ") + c.mDecoded +
                          ") check(why == nil, why)"),
                  "");
    }
}

TEST(PbLuaPeerTest, MapsEncodeInKeyOrderWhateverTheTableOrder) {
    // protoc writes map entries in the order of its text; ours come sorted by key, so one table
    // always gives the same bytes. Many keys make any other order show.
    ASSERT_EQ(pb_test::ProtocMissing(), "");
    testing_support::TempDir work;
    LuaPb lua;
    lua.SetString("SET", pb_test::DescriptorSet(work, "common.proto game.proto"));
    ASSERT_EQ(lua.Run("assert(pb.load(SET))"), "");

    std::string text;
    std::string table = "{";
    // Gives 21 keys, -20, -17 and so on to 40. The negative ones show that the order is by signed
    // value: sorted as unsigned numbers they would come after 40.
    for (int key = -20; key <= 40; key += 3) {
        // x runs from 80 to 140 and is never 0, so each entry writes its value; a proto3 zero
        // would be left out.
        text += "spots {\n  key: " + std::to_string(key) + "\n  value {\n    x: " + std::to_string(key + 100) +
                "\n  }\n}\n";
        // Negative keys need the brackets, as in [-20] = {x = 80}. Lua accepts the comma left
        // after the last entry.
        table += "[" + std::to_string(key) + "] = {x = " + std::to_string(key + 100) + "}, ";
    }
    table += "}";
    pb_test::ProtocRun theirs = pb_test::RunProtoc(work, "--encode=vaskor.test.Player game.proto", text);
    ASSERT_EQ(theirs.mStatus, 0) << theirs.mErrors;
    // The table is given in rising order too, but Lua does not keep the order of a constructor, so
    // the encoder has to sort the keys itself.
    ASSERT_EQ(lua.Run("OURS = pb.encode('vaskor.test.Player', {spots = " + table + "})"), "");
    // The text lists the keys in rising order, so equal bytes mean our entries are sorted the same
    // way.
    EXPECT_EQ(pb_test::Hex(lua.GetString("OURS")), pb_test::Hex(theirs.mOutput));
}

} // namespace
