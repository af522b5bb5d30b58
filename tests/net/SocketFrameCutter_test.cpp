/*
 * Exercises FrameCutter, which turns arbitrary pieces of a byte stream into whole frames, each a
 * two-byte big-endian length followed by that many body bytes. Framed builds a stream and Cut
 * feeds it in chosen pieces, copying the bodies handed to the callback. The tests compare those
 * bodies with the originals, and Buffered with the bytes still waiting. A frame comes out once it
 * is whole and at least three bytes are pending, so an empty frame waits for the byte after it.
 */
#include "net/FrameCutter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Vaskor::FrameCutter;

// The high length byte goes first, so a 300-byte body is prefixed with 0x01 0x2C. Bodies must stay
// within 65535 bytes, or the upper bits of the size are lost.
Bytes Framed(const std::vector<Bytes>& bodies) {
    Bytes stream;
    for (const auto& body : bodies) {
        stream.push_back(static_cast<uint8_t>(body.size() >> 8));
        stream.push_back(static_cast<uint8_t>(body.size() & 0xFF));
        stream.insert(stream.end(), body.begin(), body.end());
    }
    return stream;
}

// Feeds the stream in the pieces that start at the given offsets and collects the frames.
std::vector<Bytes> Cut(const Bytes& stream, const std::vector<size_t>& cuts, FrameCutter& cutter) {
    std::vector<Bytes> frames;
    size_t from = 0;
    auto feed = [&](size_t to) {
        Bytes piece(stream.begin() + static_cast<std::ptrdiff_t>(from),
                    stream.begin() + static_cast<std::ptrdiff_t>(to));
        cutter.Feed(piece, [&](std::span<uint8_t> body) { frames.emplace_back(body.begin(), body.end()); });
        from = to;
    };
    for (size_t cut : cuts) feed(cut);
    feed(stream.size());
    return frames;
}

// The 300-byte body needs both length bytes, and the last body is not empty, so no frame is left
// waiting at the end of the stream.
const std::vector<Bytes> kBodies = {{1, 2, 3}, {}, {9}, Bytes(300, 0xAB), {7, 7}};

TEST(SocketFrameCutter, EverySplitIntoThreePiecesGivesTheSameFrames) {
    // The empty body is taken because more bytes follow it in the stream.
    const Bytes stream = Framed(kBodies);
    for (size_t i = 0; i <= stream.size(); ++i) {
        // The stream is 316 bytes long. The second cut moves by single bytes within 20 of either
        // end and by 13 in between. A 13-byte step starts at least 20 bytes before the end, so it
        // cannot jump over j == 316.
        for (size_t j = i; j <= stream.size(); j += (j < 20 || stream.size() - j < 20) ? 1 : 13) {
            FrameCutter cutter;
            ASSERT_EQ(Cut(stream, {i, j}, cutter), kBodies) << "cuts at " << i << " and " << j;
            EXPECT_EQ(cutter.Buffered(), 0u);
        }
    }
}

TEST(SocketFrameCutter, AStreamDeliveredOneByteAtATimeKeepsExactlyThePartialFrame) {
    const Bytes stream = Framed(kBodies);
    FrameCutter cutter;
    std::vector<Bytes> frames;
    // Offset of the start of the frame being assembled after each byte.
    size_t frameStart = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
        Bytes one = {stream[i]};
        cutter.Feed(one, [&](std::span<uint8_t> body) { frames.emplace_back(body.begin(), body.end()); });
        while (true) {
            if (stream.size() - frameStart < 2) break;
            // The length is read from the full stream, possibly before those bytes were fed; the
            // check against i + 1 keeps such a frame from being counted early. For the empty frame
            // at offset 5, end is 7, yet after byte 6 only two bytes are pending, so Buffered
            // stays 2 until byte 7 arrives and then becomes 1.
            size_t n = (size_t(stream[frameStart]) << 8) | stream[frameStart + 1];
            size_t end = frameStart + 2 + n;
            // Taken once it is whole and at least 3 bytes were there to look at.
            if (end <= i + 1 && i + 1 - frameStart >= 3)
                frameStart = end;
            else
                break;
        }
        EXPECT_EQ(cutter.Buffered(), i + 1 - frameStart) << "after byte " << i;
    }
    EXPECT_EQ(frames, kBodies);
}

TEST(SocketFrameCutter, ALoneLengthFieldWaitsForTheBody) {
    FrameCutter cutter;
    int frames = 0;
    auto count = [&](std::span<uint8_t>) { ++frames; };
    Bytes length = {0x00, 0x03};
    cutter.Feed(length, count);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(cutter.Buffered(), 2u);
    Bytes body = {1, 2, 3};
    cutter.Feed(body, count);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(cutter.Buffered(), 0u);
}

TEST(SocketFrameCutter, AnEmptyFrameIsTakenOnlyOnceOneMoreByteHasArrived) {
    FrameCutter cutter;
    std::vector<Bytes> frames;
    auto collect = [&](std::span<uint8_t> body) { frames.emplace_back(body.begin(), body.end()); };
    Bytes empty = {0x00, 0x00};
    cutter.Feed(empty, collect);
    EXPECT_TRUE(frames.empty());
    Bytes next = {0x00};
    cutter.Feed(next, collect);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].empty());
    EXPECT_EQ(cutter.Buffered(), 1u);
}

TEST(SocketFrameCutter, TwoFramesInOneFeedComeOutInOrderAndMayBeChangedInPlace) {
    FrameCutter cutter;
    Bytes stream = Framed({{1, 2}, {3, 4, 5}});
    stream.push_back(0x00); // the start of a third frame
    std::vector<Bytes> frames;
    cutter.Feed(stream, [&](std::span<uint8_t> body) {
        // The callback gets a writable view of the body, so 1 becomes 0xFE here, while the pending
        // byte of the third frame must stay 0x00.
        for (auto& b : body) b ^= 0xFF;
        frames.emplace_back(body.begin(), body.end());
    });
    EXPECT_EQ(frames, (std::vector<Bytes>{{0xFE, 0xFD}, {0xFC, 0xFB, 0xFA}}));
    EXPECT_EQ(cutter.Buffered(), 1u);
    EXPECT_EQ(Bytes(cutter.Pending().begin(), cutter.Pending().end()), Bytes{0x00});
}

TEST(SocketFrameCutter, ClearDropsAPartialFrame) {
    FrameCutter cutter;
    Bytes partial = {0x00, 0x05, 1, 2};
    cutter.Feed(partial, [](std::span<uint8_t>) { FAIL() << "no frame is whole"; });
    EXPECT_EQ(cutter.Buffered(), 4u);
    cutter.Clear();
    EXPECT_EQ(cutter.Buffered(), 0u);
    // The next stream starts afresh.
    std::vector<Bytes> frames;
    Bytes stream = Framed({{8}});
    cutter.Feed(stream, [&](std::span<uint8_t> body) { frames.emplace_back(body.begin(), body.end()); });
    EXPECT_EQ(frames, std::vector<Bytes>{{8}});
}

TEST(SocketFrameCutter, TheLargestFrameFitsAndCompletesAcrossReads) {
    Bytes body(65535);
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i);
    Bytes stream = Framed({body});
    FrameCutter cutter;
    std::vector<Bytes> frames;
    // The stream has 65537 bytes, so eight reads of 8192 leave a single byte for the ninth, and
    // the frame completes on that byte alone.
    for (size_t at = 0; at < stream.size(); at += 8192) {
        Bytes piece(stream.begin() + static_cast<std::ptrdiff_t>(at),
                    stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + 8192)));
        cutter.Feed(piece, [&](std::span<uint8_t> b) { frames.emplace_back(b.begin(), b.end()); });
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], body);
}

} // namespace
