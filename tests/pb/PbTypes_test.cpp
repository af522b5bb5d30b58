/*
 * Checks the registry of protobuf types through descriptor sets that are written in text format
 * and serialized in memory, so no protoc is needed. Each test starts with an empty PbTypes, loads
 * sets built by Set, and looks at the returned error text, the type list and the descriptors
 * reached through Current. The fixtures form a small dependency graph: user.proto refers to a
 * message of base.proto, and a second version of base.proto stands for a changed file. Several
 * tests keep an earlier result of Current to show whether a call replaced the types.
 */
#include "scripting/pb/PbTypes.h"

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

namespace {

namespace pb = google::protobuf;
using Vaskor::PbTypes;

// A serialized FileDescriptorSet of files given in text format.
std::string Set(std::initializer_list<const char*> files) {
    // The files keep the order of the arguments, which the import tests rely on. A fixture that
    // doesn't parse records a test failure, but the set is still returned.
    pb::FileDescriptorSet set;
    for (const char* text : files) {
        if (!pb::TextFormat::ParseFromString(text, set.add_file())) ADD_FAILURE() << "bad fixture: " << text;
    }
    return set.SerializeAsString();
}

// The nesting A, B, then E and F gives the listing an order to prove. Two enums in B let one be
// cleared while its sibling stays.
const char* kBase = R"pb(
  name: "base.proto" package: "p" syntax: "proto3"
  message_type {
    name: "A"
    field { name: "x" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
    nested_type {
      name: "B"
      enum_type { name: "E" value { name: "E0" number: 0 } }
      enum_type { name: "F" value { name: "F0" number: 0 } }
    }
  }
  enum_type { name: "Top" value { name: "T0" number: 0 } }
)pb";

// The same file name with a second field in A.
const char* kBaseV2 = R"pb(
  name: "base.proto" package: "p" syntax: "proto3"
  message_type {
    name: "A"
    field { name: "x" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
    field { name: "y" number: 2 label: LABEL_OPTIONAL type: TYPE_INT32 }
    nested_type {
      name: "B"
      enum_type { name: "E" value { name: "E0" number: 0 } }
      enum_type { name: "F" value { name: "F0" number: 0 } }
    }
  }
  enum_type { name: "Top" value { name: "T0" number: 0 } }
)pb";

// Uses p.A from base.proto.
const char* kUser = R"pb(
  name: "user.proto" package: "p" syntax: "proto3" dependency: "base.proto"
  message_type {
    name: "U"
    field { name: "a" number: 1 label: LABEL_OPTIONAL type: TYPE_MESSAGE type_name: ".p.A" }
  }
)pb";

// Keeps the order of Types(), so comparing the whole vector checks the order as well as the
// content. The message B inside p.A becomes ".p.A.B B message".
std::vector<std::string> Names(const PbTypes& types) {
    std::vector<std::string> out;
    for (const PbTypes::TypeInfo& info : types.Types())
        out.push_back(info.mName + " " + info.mBaseName + " " + info.mKind);
    return out;
}

TEST(PbTypesTest, ListsTypesOuterFirstAndFindsThemWithOrWithoutTheDot) {
    PbTypes types;
    ASSERT_EQ(types.Load(Set({kBase})), "");
    EXPECT_EQ(Names(types), (std::vector<std::string>{".p.A A message", ".p.A.B B message", ".p.A.B.E E enum",
                                                      ".p.A.B.F F enum", ".p.Top Top enum"}));
    EXPECT_NE(types.Current()->FindMessage("p.A.B"), nullptr);
    EXPECT_EQ(types.Current()->FindMessage(".p.A.B"), types.Current()->FindMessage("p.A.B"));
    EXPECT_NE(types.Current()->FindEnum(".p.Top"), nullptr);
    // p.Top exists but is an enum, so the message lookup must not return it.
    EXPECT_EQ(types.Current()->FindMessage("p.Top"), nullptr);
    EXPECT_EQ(types.Current()->FindMessage("A"), nullptr) << "names are full names";
}

TEST(PbTypesTest, ImportsResolveAcrossLoadsAndMissingOnesAreNamed) {
    PbTypes types;
    // user.proto alone can't be built, and the count of 0 shows that the refused file isn't kept
    // for later. It has to be loaded again once base.proto is there.
    EXPECT_EQ(types.Load(Set({kUser})), "user.proto: imports \"base.proto\", which is not loaded");
    EXPECT_EQ(types.FileCount(), 0u);
    ASSERT_EQ(types.Load(Set({kBase})), "");
    ASSERT_EQ(types.Load(Set({kUser})), "");
    EXPECT_EQ(types.FileCount(), 2u);
    const pb::Descriptor* user = types.Current()->FindMessage("p.U");
    ASSERT_NE(user, nullptr);
    // Comparing pointers proves that the field links to the very descriptor the lookup returns,
    // not to a second copy of p.A.
    EXPECT_EQ(user->field(0)->message_type(), types.Current()->FindMessage("p.A"));
}

TEST(PbTypesTest, ImportsInOneSetResolveWhateverTheirOrder) {
    PbTypes types;
    // user.proto stands before the file it imports, so building the files in the order of the set
    // would fail.
    ASSERT_EQ(types.Load(Set({kUser, kBase})), "");
    EXPECT_NE(types.Current()->FindMessage("p.U"), nullptr);
}

TEST(PbTypesTest, ReloadingSkipsIdenticalFilesAndReplacesChangedOnes) {
    PbTypes types;
    ASSERT_EQ(types.Load(Set({kBase, kUser})), "");
    // Held across both loads below. It must equal Current after the identical file, and after the
    // changed one it must still answer lookups with the old p.A, which has no field y.
    auto before = types.Current();
    ASSERT_EQ(types.Load(Set({kBase})), "");
    EXPECT_EQ(types.Current(), before) << "an identical file must not rebuild the types";

    ASSERT_EQ(types.Load(Set({kBaseV2})), "");
    EXPECT_EQ(types.FileCount(), 2u);
    const pb::Descriptor* a = types.Current()->FindMessage("p.A");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->FindFieldByName("y"), nullptr);
    // user.proto isn't in the second set, yet its field must point to the new p.A. Replacing a
    // file therefore has to rebuild the files that import it too.
    EXPECT_EQ(types.Current()->FindMessage("p.U")->field(0)->message_type(), a) << "dependents follow the new file";
    EXPECT_EQ(before->FindMessage("p.A")->FindFieldByName("y"), nullptr) << "a held generation stays as it was";
}

TEST(PbTypesTest, AFailedLoadChangesNothing) {
    PbTypes types;
    ASSERT_EQ(types.Load(Set({kBase, kUser})), "");
    auto before = types.Current();
    // This base.proto is valid by itself but no longer defines A. The load fails in user.proto,
    // which was loaded earlier, so the error names a file that isn't in the new set.
    const char* breaksUser = R"pb(name: "base.proto" package: "p" syntax: "proto3")pb";
    std::string why = types.Load(Set({breaksUser}));
    EXPECT_EQ(why, "user.proto: p.U.a: \".p.A\" is not defined.");
    EXPECT_EQ(types.Current(), before);
    EXPECT_NE(types.Current()->FindMessage("p.A"), nullptr);

    const char* cycleA = R"pb(name: "ca.proto" dependency: "cb.proto")pb";
    const char* cycleB = R"pb(name: "cb.proto" dependency: "ca.proto")pb";
    // Following the imports from ca.proto leads to cb.proto, whose import leads back to ca.proto.
    // The message names the file that closes the loop.
    EXPECT_EQ(types.Load(Set({cycleA, cycleB})), "cb.proto: import cycle through \"ca.proto\"");
    const char* unnamed = R"pb(package: "p")pb";
    EXPECT_EQ(types.Load(Set({unnamed})), "a file of the descriptor set has no name");
    EXPECT_EQ(types.Current(), before);
    EXPECT_EQ(types.FileCount(), 2u);
}

TEST(PbTypesTest, MalformedSetsAreExplained) {
    PbTypes types;
    // 0x0a is field 1 with a length, and 0x05 promises five bytes where two are left. The literal
    // is split because \x05ab would be read as one long hex escape.
    EXPECT_EQ(types.Load(std::string("\x0a\x05"
                                     "ab",
                                     4)),
              "malformed descriptor set: length 5 past the end (2 bytes left) at byte 1 in field 'file'");
    // The outer length 2 covers 0a 80. In there 0a opens field 1 of the file, its name, and 80
    // announces another length byte that doesn't come, hence byte 3.
    EXPECT_EQ(types.Load(std::string("\x0a\x02\x0a\x80", 4)),
              "malformed descriptor set: truncated length at byte 3 in field 'file.name'");
    EXPECT_EQ(types.Load(""), "") << "an empty set loads nothing";
    EXPECT_EQ(types.FileCount(), 0u);
}

TEST(PbTypesTest, ClearingATypeRemovesItAndWhatIsNestedInIt) {
    PbTypes types;
    ASSERT_EQ(types.Load(Set({kBase})), "");
    ASSERT_EQ(types.Clear("p.A.B.E"), "");
    EXPECT_EQ(Names(types),
              (std::vector<std::string>{".p.A A message", ".p.A.B B message", ".p.A.B.F F enum", ".p.Top Top enum"}));
    // F was left in B after E was cleared, and it must go together with B. This call uses the
    // leading dot and the one before it doesn't, so both spellings are covered.
    ASSERT_EQ(types.Clear(".p.A.B"), "");
    EXPECT_EQ(Names(types), (std::vector<std::string>{".p.A A message", ".p.Top Top enum"}));
    ASSERT_EQ(types.Clear("p.Top"), "");
    EXPECT_EQ(types.Clear("p.Nothing"), "") << "clearing what is not loaded is no error";
    EXPECT_EQ(Names(types), (std::vector<std::string>{".p.A A message"}));
}

TEST(PbTypesTest, ATypeInUseIsNotCleared) {
    PbTypes types;
    ASSERT_EQ(types.Load(Set({kBase, kUser})), "");
    // Without p.A the field p.U.a would have no type, so the clear is refused with the build
    // error. Once p.U is gone nothing refers to p.A, and the same call succeeds.
    EXPECT_EQ(types.Clear("p.A"), "'.p.A' is still in use: user.proto: p.U.a: \".p.A\" is not defined.");
    EXPECT_NE(types.Current()->FindMessage("p.A"), nullptr);
    ASSERT_EQ(types.Clear("p.U"), "");
    EXPECT_EQ(types.Clear("p.A"), "");
    EXPECT_EQ(types.Current()->FindMessage("p.A"), nullptr);
}

TEST(PbTypesTest, ClearForgetsEverything) {
    PbTypes types;
    ASSERT_EQ(types.Load(Set({kBase, kUser})), "");
    types.Clear();
    EXPECT_TRUE(types.Types().empty());
    EXPECT_EQ(types.FileCount(), 0u);
    EXPECT_EQ(types.Current()->FindMessage("p.A"), nullptr);
    // Loading user.proto again fails on its import, which shows that the files were dropped and
    // not just the type list.
    EXPECT_EQ(types.Load(Set({kUser})), "user.proto: imports \"base.proto\", which is not loaded");
}

} // namespace
