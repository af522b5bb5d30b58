// The receive path of the social connection: a byte stream cut into frames of a 2-byte big-endian
// length and a body, each body deciphered on its own and read as the scripts would. Input: a byte whose
// low two bits pick the key (unkeyed, off-grid, 8 or 32 characters) and whose high six bits give the
// size of each read (1 to 64 bytes), then the received stream. Enciphering a deciphered body must give
// the received body back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ByteBufferReads.h"
#include "assets/RC4.h"
#include "net/FrameCutter.h"

namespace {
// Fuzzing keys only; the deployment's key comes from the client configuration.
constexpr std::string_view kKeys[] = {"", "abcdefghijkl", "Fz8Keys1", "FuzzKey0FuzzKey1FuzzKey2FuzzKey3"};
// The fields of a message in script order; each frame starts one step further into the list.
constexpr uint8_t kReads[] = {1, 2, 6, 7, 0, 3, 4, 5, 8, 6, 9};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::SilenceLog();
    if (size == 0) return 0;
    const std::string_view key = kKeys[data[0] & 3];
    const int keyBits = int(key.size() * 8);
    const size_t readSize = 1 + (data[0] >> 2);
    std::vector<uint8_t> stream(data + 1, data + size);

    Vaskor::FrameCutter cutter;
    size_t nFrame = 0, taken = 0;
    for (size_t pos = 0; pos < stream.size(); pos += readSize) {
        std::span<uint8_t> read(stream.data() + pos, std::min(readSize, stream.size() - pos));
        cutter.Feed(read, [&](std::span<uint8_t> body) {
            const std::vector<uint8_t> received(body.begin(), body.end());
            Vaskor::RC4::DealWithData(body, key, keyBits);
            Vaskor::ByteBuffer::Bytes plain(body.begin(), body.end());
            Vaskor::ByteBuffer::Bytes again = plain;
            Vaskor::RC4::DealWithData(again, key, keyBits);
            fuzzing::Check(again == received);

            Vaskor::ByteBuffer message(std::move(plain));
            size_t first = nFrame++ % sizeof(kReads);
            std::vector<uint8_t> ops(kReads + first, std::end(kReads));
            ops.insert(ops.end(), kReads, kReads + first);
            fuzzing::RunReads(message, ops);
            taken += 2 + received.size();
        });
    }
    fuzzing::Check(taken + cutter.Buffered() == stream.size());
    return 0;
}
