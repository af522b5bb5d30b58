/*
 * Exercises RawInflater on streams made by GameServer::Deflate, and on damaged ones. The announced
 * size acts as a minimum: shorter output is padded with zeros and longer output is kept whole, up
 * to an optional bound past which Inflate throws. Several tests reuse one inflater after a failure
 * or another payload, since no state may leak from one call into the next.
 */
#include "net/RawInflater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "devserver/GameServer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using devserver::GameServer;
using Vaskor::RawInflater;

Bytes Text(size_t n) {
    Bytes bytes(n);
    // The 20-character phrase repeats, with its characters shifted by 0, 1 or 2 in turn for each
    // run of 997 bytes, so the text compresses well without being one plain repetition.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>("the quick brown fox "[i % 20] + (i / 997) % 3);
    return bytes;
}

TEST(SocketRawInflater, InflatesToTheAnnouncedSizeAcrossManyChunks) {
    RawInflater inflater;
    for (size_t n : {1u, 255u, 256u, 257u, 5000u, 65535u}) {
        Bytes payload = Text(n);
        Bytes out;
        inflater.Inflate(GameServer::Deflate(payload), n, out);
        EXPECT_EQ(out, payload) << n;
    }
}

// A few kilobytes that inflate to many megabytes are refused at the bound, and nothing of them is kept.
TEST(SocketRawInflater, ThePayloadMayNotInflatePastTheBound) {
    struct Case {
        size_t inflated;  // what the stream inflates to
        size_t announced; // R
        size_t bound;
        bool bAccepted;
    };
    const Case cases[] = {
        {8u << 20, 100, 1u << 20, false}, // a bomb
        {1u << 20, 100, 1u << 20, true},  // exactly the bound
        {(1u << 20) + 1, 100, 1u << 20, false},
        {5000, 65535, 65535, true},  // the announced size is padded up to, within the bound
        {5000, 65535, 65534, false}, // an announced size past the bound is refused at once
    };
    RawInflater inflater;
    for (const Case& c : cases) {
        Bytes deflated = GameServer::Deflate(Bytes(c.inflated, 0x41));
        Bytes out;
        if (c.bAccepted) {
            inflater.Inflate(deflated, c.announced, out, c.bound);
            // The larger of the two sizes wins: 1 MiB announced as 100 stays 1 MiB, and 5000 bytes
            // announced as 65535 are padded to 65535.
            EXPECT_EQ(out.size(), std::max(c.inflated, c.announced)) << c.inflated;
            continue;
        }
        try {
            inflater.Inflate(deflated, c.announced, out, c.bound);
            ADD_FAILURE() << c.inflated << " bytes were accepted under a bound of " << c.bound;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "payload inflates past net.maxInflatedBytes");
        }
        // Capacity is checked instead of size, because a vector that was merely cleared would
        // still hold the memory.
        EXPECT_LE(out.capacity(), c.bound) << "what was inflated is not kept";
    }
    // The inflater is sound afterwards.
    Bytes payload = Text(300), out;
    inflater.Inflate(GameServer::Deflate(payload), payload.size(), out, 1u << 20);
    EXPECT_EQ(out, payload);
}

TEST(SocketRawInflater, ASizeOtherThanTheStreamsIsPaddedWithZerosOrExtended) {
    RawInflater inflater;
    Bytes payload = Text(600);
    Bytes deflated = GameServer::Deflate(payload);

    Bytes out;
    inflater.Inflate(deflated, 1000, out);
    ASSERT_EQ(out.size(), 1000u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 600), payload);
    EXPECT_EQ(Bytes(out.begin() + 600, out.end()), Bytes(400, 0));

    // The buffer still holds 1000 bytes from the call above, so equality with the 600-byte payload
    // also shows that old output is replaced, not appended to.
    inflater.Inflate(deflated, 10, out);
    EXPECT_EQ(out, payload) << "the bytes past the announced size are kept";
}

TEST(SocketRawInflater, CorruptDataFailsWithZlibsReasonAndTheNextPayloadStillInflates) {
    RawInflater inflater;
    Bytes out;
    // Block type 3 does not exist.
    Bytes corrupt = {0xFF, 0xFF, 0xFF, 0xFF};
    try {
        inflater.Inflate(corrupt, 16, out);
        FAIL() << "corrupt data inflated";
    } catch (const std::runtime_error& e) {
        // rfind with position 0 can match only at the start, so this tests for the prefix and
        // leaves the reason after it open.
        EXPECT_EQ(std::string(e.what()).rfind("payload does not inflate: ", 0), 0u) << e.what();
    }
    Bytes payload = Text(300);
    inflater.Inflate(GameServer::Deflate(payload), payload.size(), out);
    EXPECT_EQ(out, payload);
}

TEST(SocketRawInflater, ATruncatedStreamGivesWhatItHoldsAndTrailingBytesAreIgnored) {
    RawInflater inflater;
    Bytes payload(4000, 'x');
    for (size_t i = 0; i < payload.size(); i += 3) payload[i] = static_cast<uint8_t>(i);
    Bytes deflated = GameServer::Deflate(payload);

    Bytes out;
    Bytes truncated(deflated.begin(), deflated.begin() + static_cast<std::ptrdiff_t>(deflated.size() / 2));
    inflater.Inflate(truncated, payload.size(), out);
    ASSERT_EQ(out.size(), payload.size());
    // A prefix of the payload, then the zeros the announced size was filled with.
    size_t inflated = out.size();
    while (inflated > 0 && out[inflated - 1] == 0) --inflated;
    // The stripping may also remove a genuine zero, as payload[i] is 0 where i is a multiple of
    // 768, but what remains is still a prefix. The payload's last byte, at index 3999, is 159, so
    // a complete result would keep all 4000 bytes and fail the second check.
    EXPECT_GT(inflated, 0u);
    EXPECT_LT(inflated, payload.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(inflated)),
              Bytes(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(inflated)));

    // The stream marks its own final block, so the four bytes added behind it must not reach the
    // output.
    Bytes trailing = deflated;
    trailing.insert(trailing.end(), {1, 2, 3, 4});
    inflater.Inflate(trailing, payload.size(), out);
    EXPECT_EQ(out, payload);
}

TEST(SocketRawInflater, AnEmptyPayloadWithASizeIsThatManyZeros) {
    RawInflater inflater;
    // The buffer starts with nonzero bytes to show that they are overwritten, not kept in front of
    // the padding.
    Bytes out = {9, 9};
    inflater.Inflate({}, 5, out);
    EXPECT_EQ(out, Bytes(5, 0));
}

} // namespace
