/*
 * Checks a scrambler that XORs data with a repeating key: the data's length in decimal, followed
 * by an 11-character factor. Small vectors worked out by hand pin the rule down, and random
 * buffers are compared with Reference, a plain loop over the same rule. Transform and
 * TransformCopy are given the factor, while RefactoringA (files) and RefactoringB (buffers) use
 * the static one set through SetFactor. That factor is shared by the whole process, so the tests
 * that change it hold a FactorGuard.
 */
#include "assets/RefactoringContent.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "settings/ClientConfig.h"
#include "support/TempDir.h"

namespace {
using Vaskor::RefactoringContent;
using Bytes = std::vector<uint8_t>;

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The rule written the plain way, as the oracle for the fast loop.
Bytes Reference(Bytes bytes, const std::string& factor) {
    // The length comes first, so the key grows with its digits: with an 11-character factor, 9
    // bytes give 12 characters and 10 bytes give 13.
    std::string key = std::to_string(bytes.size()) + factor;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= static_cast<uint8_t>(key[i % key.size()]);
    return bytes;
}

Bytes Random(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

// Saves the static factor and puts it back on destruction, which also happens when a failed ASSERT
// leaves the test early. Create it before the factor is changed, or the changed value is what gets
// restored.
class FactorGuard {
public:
    FactorGuard() : mSaved(RefactoringContent::factor) {}
    ~FactorGuard() { RefactoringContent::factor = mSaved; }

private:
    std::string mSaved;
};

TEST(RefactoringContentTest, SmallVectorsWorkedOutByHand) {
    struct Case {
        Bytes input;
        std::string factor;
        Bytes expected;
    };
    // In the last case the key is '3' and then the factor, so 0x20 ^ 0x33 = 0x13 and 0x20 ^ 0x20 =
    // 0x00 twice: a byte equal to its key byte becomes zero.
    const Case cases[] = {
        // key "1ABCDEFGHIJK": 0x00 ^ '1'
        {{0x00}, "ABCDEFGHIJK", {0x31}},
        // key "2abcdefghijk": 'A' ^ '2' = 0x73, 'B' ^ 'a' = 0x23
        {FromText("AB"), "abcdefghijk", {0x73, 0x23}},
        // key "13ABCDEFGHIJK" is exactly 13 long: 0xFF ^ each key byte
        {Bytes(13, 0xFF),
         "ABCDEFGHIJK",
         {0xCE, 0xCC, 0xBE, 0xBD, 0xBC, 0xBB, 0xBA, 0xB9, 0xB8, 0xB7, 0xB6, 0xB5, 0xB4}},
        // key "14ABCDEFGHIJK" (13): the 14th byte wraps to the key's first character
        {Bytes(14, 0x00), "ABCDEFGHIJK", FromText("14ABCDEFGHIJK1")},
        // a space in the factor is printable and takes part like any other character
        {Bytes(3, 0x20), "  xxxxxxxxx", {0x13, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        Bytes bytes = c.input;
        RefactoringContent::Transform(bytes, c.factor);
        EXPECT_EQ(bytes, c.expected) << "length " << c.input.size();
    }
}

TEST(RefactoringContentTest, KeyTextOfA1234ByteScriptStartsWith1234AndTheFactor) {
    const std::string factor = "vK7r2Qm9xLp";
    // Zero bytes XORed with the key give the key itself, so its text can be read straight from the
    // output.
    Bytes bytes(1234, 0);
    RefactoringContent::Transform(bytes, factor);
    const std::string key = "1234" + factor;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 15), key);
    EXPECT_EQ(std::string(bytes.begin() + 15, bytes.begin() + 30), key) << "the key repeats";
    EXPECT_EQ(bytes[1233], static_cast<uint8_t>(key[1233 % 15]));
}

TEST(RefactoringContentTest, ZeroLengthStaysZeroLength) {
    Bytes empty;
    RefactoringContent::Transform(empty, "ABCDEFGHIJK");
    EXPECT_TRUE(empty.empty());
    FactorGuard guard;
    RefactoringContent::SetFactor("ABCDEFGHIJK");
    EXPECT_TRUE(RefactoringContent::RefactoringB(empty).empty());
}

TEST(RefactoringContentTest, MatchesThePlainRuleAcrossBlockBoundariesAndUndoesItself) {
    const std::string factor = "q)w(e*r&t^y";
    // The sizes on either side of 10, 100 and 100000 change the number of digits and with it the
    // key length: 99 bytes use 13 characters, 100 use 14.
    for (size_t n : {1u, 2u, 9u, 10u, 11u, 99u, 100u, 1023u, 1024u, 1025u, 1234u, 4096u, 5000u, 99999u, 100000u}) {
        Bytes original = Random(n, static_cast<unsigned>(n));
        Bytes bytes = original;
        RefactoringContent::Transform(bytes, factor);
        ASSERT_EQ(bytes, Reference(original, factor)) << n;
        for (size_t i = 0; i < n; ++i)
            ASSERT_NE(bytes[i], original[i]) << "every key byte is non-zero, so every byte changes";
        // The second pass undoes the first only because the length, and so the key, is unchanged.
        // Data cut or padded in between would get another key.
        RefactoringContent::Transform(bytes, factor);
        EXPECT_EQ(bytes, original) << n;
    }
}

// The one-pass form unscrambles from the stored bytes into another buffer; the key block is sized to
// the data, so short scripts and every length around a key or block boundary are checked.
TEST(RefactoringContentTest, TheCopyingFormMatchesThePlainRuleAndLeavesItsInputAlone) {
    const std::string factor = "q)w(e*r&t^y";
    // From 10 to 99 bytes the key has 13 characters, so 13 ends exactly on a key boundary and 14
    // and 27 are one past one. From 100 to 999 it has 14, which makes 168 exactly twelve keys.
    for (size_t n : {0u, 1u, 12u, 13u, 14u, 15u, 27u, 28u, 29u, 168u, 180u, 999u, 1023u, 1024u, 1025u, 1100u, 5000u}) {
        const Bytes original = Random(n, static_cast<unsigned>(n) + 7);
        // The extra byte is a marker that must survive the call. It also gives out.data() real
        // storage to point at when n is 0.
        Bytes out(n + 1, 0xAB);
        RefactoringContent::TransformCopy(original, out.data(), factor);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), Reference(original, factor)) << n;
        EXPECT_EQ(out[n], 0xAB) << "nothing written past the data: " << n;
        Bytes inPlace = original;
        RefactoringContent::Transform(inPlace, factor);
        EXPECT_EQ(inPlace, Reference(original, factor)) << n;
    }
}

TEST(RefactoringContentTest, RefactoringBUsesTheFactorInPlaceForEveryForm) {
    FactorGuard guard;
    RefactoringContent::SetFactor("Zz0!Zz0!Zz0");
    const Bytes original = FromText("return { answer = 42 }");
    const Bytes expected = Reference(original, "Zz0!Zz0!Zz0");

    Bytes vec = original;
    EXPECT_EQ(&RefactoringContent::RefactoringB(vec), &vec);
    EXPECT_EQ(vec, expected);

    std::string text(original.begin(), original.end());
    EXPECT_EQ(&RefactoringContent::RefactoringB(text), &text);
    EXPECT_EQ(Bytes(text.begin(), text.end()), expected);

    Bytes span = original;
    RefactoringContent::RefactoringB(std::span<uint8_t>(span));
    EXPECT_EQ(span, expected);
}

TEST(RefactoringContentTest, SetFactorAcceptsOnlyElevenPrintableAsciiCharactersAndKeepsTheValueSecret) {
    FactorGuard guard;
    RefactoringContent::SetFactor("ABCDEFGHIJK");
    // The last three are 11 bytes long, so a check of the length alone would let them through.
    // They fail on a tab, on two bytes above 0x7F and on DEL.
    const char* bad[] = {"", "ABCDEFGHIJ", "ABCDEFGHIJKL", "ABCDEFGHIJ\t", "ABCDEFGHI\xC3\xA9", "ABCDEFGHIJ\x7F"};
    for (const char* value : bad) {
        try {
            RefactoringContent::SetFactor(value);
            ADD_FAILURE() << "accepted '" << value << "'";
        } catch (const std::invalid_argument& e) {
            std::string message = e.what();
            EXPECT_NE(message.find("11 printable ASCII"), std::string::npos) << message;
            // A very short value could turn up in the message by chance, so only longer ones are
            // searched for.
            if (std::string(value).size() > 3) {
                EXPECT_EQ(message.find(value), std::string::npos) << "the value leaked";
            }
        }
        EXPECT_EQ(RefactoringContent::factor, "ABCDEFGHIJK") << "a refused value changes nothing";
    }
    // Space (0x20) and ~ (0x7E) are the two ends of the printable range, so both limits are
    // inclusive.
    RefactoringContent::SetFactor(" ~!@#$%^&*(");
    EXPECT_EQ(RefactoringContent::factor, " ~!@#$%^&*(");
}

TEST(RefactoringContentTest, UnsetFactorTakesTheShippedConfiguration) {
    FactorGuard guard;
    RefactoringContent::factor.clear();
    // An empty factor counts as unset. Factor() then takes the default and also stores it, so the
    // size check below has to come after this call.
    EXPECT_EQ(RefactoringContent::Factor(), Vaskor::ClientConfig::Defaults().Factor());
    EXPECT_EQ(RefactoringContent::factor.size(), 11u);
}

TEST(RefactoringContentTest, RefactoringAScramblesAFileAndNamesPathsThatFail) {
    FactorGuard guard;
    RefactoringContent::SetFactor("ABCDEFGHIJK");
    testing_support::TempDir dir;
    const std::string script = "print('hello')\n";
    std::string source = dir.Write("Main.lua", script).string();
    std::string scrambled = (dir / "Main.lua.bytes").string();
    RefactoringContent::RefactoringA(source, scrambled);
    std::string stored = testing_support::ReadFile(scrambled);
    Bytes expected = Reference(FromText(script), "ABCDEFGHIJK");
    EXPECT_EQ(Bytes(stored.begin(), stored.end()), expected);
    std::string back = (dir / "back.lua").string();
    // The same call restores the script, because the stored file has kept its length of 15 bytes
    // and so gets the same key.
    RefactoringContent::RefactoringA(scrambled, back);
    EXPECT_EQ(testing_support::ReadFile(back), script);

    // The message must name the path at fault: the source when it is missing or is a folder, the
    // target when its folder does not exist.
    auto expectFailureNaming = [](const std::string& from, const std::string& to, const std::string& named) {
        try {
            RefactoringContent::RefactoringA(from, to);
            ADD_FAILURE() << "no error for " << from << " -> " << to;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
        }
    };
    std::string missing = (dir / "missing.lua").string();
    expectFailureNaming(missing, back, missing);
    expectFailureNaming(dir.Str(), back, dir.Str());
    std::string intoFolder = (dir / "no/such/folder/out").string();
    expectFailureNaming(source, intoFolder, intoFolder);
}

} // namespace
