#include "assets/RC4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {
using Vaskor::RC4;
using Bytes = std::vector<uint8_t>;

Bytes Zeros(size_t n) { return Bytes(n, 0); }
int Bits(const std::string& key) { return int(key.size() * 8); }

// Keystreams (the cipher applied to zero bytes). The unkeyed one by hand: S is the identity, x = y = 1;
// byte 0 swaps S[1] with itself and takes S[2] = 02, then x = 2, y = 1 + S[2] = 3; byte 1 swaps S[2] and
// S[3] and takes S[3 + 2] = 05; x = 3, y = 3 + S[3] = 5; byte 2 swaps S[3] and S[5] and takes S[7] = 07...
TEST(RC4Test, KeystreamsFollowTheGeneratorWithTheSecondIndexStartingAtOne) {
    struct Case {
        std::string key;
        Bytes expected;
    } cases[] = {
        {"", {0x02, 0x05, 0x07, 0x0d, 0x0d, 0x17, 0x1f, 0x28, 0x28, 0x38, 0x32, 0x48, 0x56, 0x65, 0x75, 0x86}},
        {"ABCDEFGH", {0x8d, 0x11, 0xb5, 0xcb, 0x73, 0x49, 0x49, 0x0d, 0xca, 0xa1, 0x7d, 0x45, 0xb6, 0xc6, 0x5a, 0x6d}},
        {"0123456789abcdefghijklmnopqrstuv",
         {0xda, 0x3a, 0xd2, 0x4b, 0x08, 0x00, 0x04, 0x38, 0xc5, 0xf3, 0x87, 0x83, 0xbb, 0x34, 0x42, 0x75}},
        {std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8),
         {0x9d, 0x11, 0x7f, 0x88, 0x37, 0xca, 0x1b, 0x82, 0x0c, 0x98, 0xe2, 0x01, 0xdd, 0xb4, 0x8d, 0xcd}},
    };
    for (const auto& c : cases) {
        Bytes data = Zeros(16);
        EXPECT_EQ(RC4::DealWithData(data, c.key, Bits(c.key)), c.expected) << "key '" << c.key << "'";
    }
}

TEST(RC4Test, TextIsEncipheredInPlaceAndRestoredBySecondPass) {
    const std::string key = "0123456789abcdefghijklmnopqrstuv";
    const std::string text = "Hello, social!";
    Bytes data(text.begin(), text.end());
    Bytes& same = RC4::DealWithData(data, key, Bits(key));
    EXPECT_EQ(&same, &data) << "the array itself comes back";
    EXPECT_EQ(data, (Bytes{0x92, 0x5f, 0xbe, 0x27, 0x67, 0x2c, 0x24, 0x4b, 0xaa, 0x90, 0xee, 0xe2, 0xd7, 0x15}));
    RC4::DealWithData(data, key, Bits(key));
    EXPECT_EQ(std::string(data.begin(), data.end()), text);

    // Past 256 bytes both indices wrap; a long message still round-trips and matches the reference.
    Bytes longData = Zeros(300);
    RC4::DealWithData(longData, "ABCDEFGH", 64);
    EXPECT_EQ(Bytes(longData.begin() + 250, longData.begin() + 262),
              (Bytes{0x05, 0x83, 0xb5, 0x42, 0x7a, 0x90, 0x3c, 0x8f, 0x52, 0xbb, 0xe2, 0xd8}));
    RC4::DealWithData(longData, "ABCDEFGH", 64);
    EXPECT_EQ(longData, Zeros(300));

    Bytes empty;
    EXPECT_TRUE(RC4::DealWithData(empty, key, Bits(key)).empty());
}

TEST(RC4Test, KeyScheduleIsThePublishedOne) {
    // i = 0: j = 0 + 0 + 'A'(65), S[0] <-> S[65]; i = 1: j = 65 + 1 + 'B'(66) = 132, S[1] <-> S[132].
    RC4::Table table = RC4::GenerateKeyStream("ABCDEFGH", 64);
    EXPECT_EQ(table[0], 65);
    EXPECT_EQ(table[1], 132);
    std::vector<bool> seen(256, false);
    for (uint8_t v : table) seen[v] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256) << "the table stays a permutation";

    // The published output generator over this table gives the published keystream of the 64-bit key
    // 01 02 ... 08 (the first 16 bytes of the RC4 test vectors for that key).
    table = RC4::GenerateKeyStream(std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), 64);
    Bytes stream;
    uint8_t i = 0, j = 0;
    for (int k = 0; k < 16; ++k) {
        i = uint8_t(i + 1);
        j = uint8_t(j + table[i]);
        std::swap(table[i], table[j]);
        stream.push_back(table[uint8_t(table[i] + table[j])]);
    }
    EXPECT_EQ(stream,
              (Bytes{0x97, 0xab, 0x8a, 0x1b, 0xf0, 0xaf, 0xb9, 0x61, 0x32, 0xf2, 0xf6, 0x72, 0x58, 0xda, 0x15, 0xa8}));
}

TEST(RC4Test, KeysOffTheEightCharacterGridRunUnkeyed) {
    RC4::Table identity;
    for (int i = 0; i < 256; ++i) identity[i] = uint8_t(i);
    for (const std::string key : {"", "abcdefghijkl", "ZYXWVUTSRQPO", "ABCDEFG", "ABCDEFGHI"})
        EXPECT_EQ(RC4::GenerateKeyStream(key, Bits(key)), identity) << "key '" << key << "'";

    Bytes a = Zeros(8), b = Zeros(8);
    RC4::DealWithData(a, "abcdefghijkl", 96);
    RC4::DealWithData(b, "ZYXWVUTSRQPO", 96);
    EXPECT_EQ(a, b);
    // Only key_bits decides the length: 8 characters of a longer key are a keyed 8-character key.
    EXPECT_EQ(RC4::GenerateKeyStream("ABCDEFGHxyz", 64), RC4::GenerateKeyStream("ABCDEFGH", 64));
    EXPECT_EQ(RC4::GenerateKeyStream("0123456789abcdefghijklmnopqrstuv", 260),
              RC4::GenerateKeyStream("0123456789abcdefghijklmnopqrstuv", 256));
}

TEST(RC4Test, KeyLengthsTheKeyCannotBackAreErrors) {
    Bytes data = Zeros(4);
    EXPECT_THROW(RC4::DealWithData(data, "ABCDEFGH", 128), std::invalid_argument);
    EXPECT_THROW(RC4::DealWithData(data, "ABCDEFGH", -64), std::invalid_argument);
    EXPECT_EQ(data, Zeros(4)) << "a rejected call leaves the data alone";
}

TEST(RC4Test, CallsOnSeveralThreadsDoNotDisturbEachOther) {
    const std::string key = "0123456789abcdefghijklmnopqrstuv";
    Bytes expected = Zeros(4096);
    RC4::DealWithData(expected, key, Bits(key));
    std::vector<Bytes> results(4, Zeros(4096));
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&r, &key] {
            for (int n = 0; n < 50; ++n) {
                r.assign(4096, 0);
                RC4::DealWithData(r, key, Bits(key));
            }
        });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

// Each message starts from its own key's schedule, whatever key the previous call used: the schedule a
// thread keeps is that of the key it was built from, and a refused key leaves it as it was.
TEST(RC4Test, EveryCallUsesItsOwnKeysSchedule) {
    const std::string a = "ABCDEFGH", b = "0123456789abcdefghijklmnopqrstuv", prefix = "ABCDEFGHIJKLMNOP";
    auto once = [](const std::string& key, int bits) {
        Bytes data = Zeros(16);
        return RC4::DealWithData(data, key, bits);
    };
    const Bytes ofA = once(a, Bits(a)), ofB = once(b, Bits(b));
    // The same first 8 characters with another length in bits is another key.
    const Bytes ofPrefix8 = once(prefix, 64), ofPrefix16 = once(prefix, 128);
    EXPECT_EQ(ofPrefix8, ofA);
    EXPECT_NE(ofPrefix16, ofA);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(once(b, Bits(b)), ofB);
        EXPECT_EQ(once(a, Bits(a)), ofA);
        EXPECT_EQ(once(prefix, 128), ofPrefix16);
        Bytes data = Zeros(4);
        EXPECT_THROW(RC4::DealWithData(data, a, 128), std::invalid_argument);
        EXPECT_EQ(once(prefix, 64), ofA) << "a refused key changes nothing";
    }
}

TEST(RC4Test, DefaultKeyIsCheckedAndKept) {
    const std::string before = RC4::DefaultKey();
    RC4::SetDefaultKey("0123456789abcdefghijklmnopqrstuv");
    EXPECT_EQ(RC4::DefaultKey(), "0123456789abcdefghijklmnopqrstuv");
    for (const std::string bad : {"", "short", "abcdefghijkl", "abcdef\xc3\xa9"}) {
        try {
            RC4::SetDefaultKey(bad);
            ADD_FAILURE() << "accepted a key of " << bad.size() << " bytes";
        } catch (const std::invalid_argument& e) {
            if (!bad.empty()) {
                EXPECT_EQ(std::string(e.what()).find(bad), std::string::npos) << "the key is never shown";
            }
        }
    }
    EXPECT_EQ(RC4::DefaultKey(), "0123456789abcdefghijklmnopqrstuv") << "a rejected key changes nothing";
    if (!before.empty()) RC4::SetDefaultKey(before);
}

} // namespace
