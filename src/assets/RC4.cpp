#include "assets/RC4.h"

#include <mutex>
#include <stdexcept>
#include <utility>

namespace Vaskor {
namespace {
std::mutex gKeyLock;
std::string gDefaultKey;
} // namespace

RC4::Table RC4::GenerateKeyStream(std::string_view key, int key_bits) {
    if (key_bits < 0) throw std::invalid_argument("RC4: the key length in bits is negative");
    const size_t n = size_t(key_bits) / 8;
    if (n > key.size()) throw std::invalid_argument("RC4: the key length in bits exceeds the key");
    Table tKey;
    for (int i = 0; i < 256; ++i) tKey[i] = uint8_t(i);
    // An empty key would divide by zero below; like any length off the 8-character grid it runs unkeyed.
    if (n == 0 || n % 8 != 0) return tKey;
    uint8_t j = 0;
    for (size_t i = 0, k = 0; i < 256; ++i, k = k + 1 == n ? 0 : k + 1) {
        j = uint8_t(j + tKey[i] + uint8_t(key[k]));
        std::swap(tKey[i], tKey[j]);
    }
    return tKey;
}

namespace {
// The schedule of the key this thread used last: every chat message is keyed with the same key.
struct CachedSchedule {
    std::string key;
    int bits = -1;
    RC4::Table table{};
};

const RC4::Table& ScheduleFor(std::string_view key, int key_bits) {
    thread_local CachedSchedule cached;
    if (cached.bits != key_bits || cached.key != key) {
        cached.table = RC4::GenerateKeyStream(key, key_bits); // throws before the cache changes
        cached.key.assign(key);
        cached.bits = key_bits;
    }
    return cached.table;
}
} // namespace

void RC4::DealWithData(std::span<uint8_t> tData, std::string_view key, int key_bits) {
    Table tKey = ScheduleFor(key, key_bits);
    uint8_t x = 1, y = 1;
    for (uint8_t& d : tData) {
        std::swap(tKey[x], tKey[y]);
        d ^= tKey[uint8_t(tKey[x] + tKey[y])];
        x = uint8_t(x + 1);
        y = uint8_t(y + tKey[x]);
    }
}

std::vector<uint8_t>& RC4::DealWithData(std::vector<uint8_t>& tData, std::string_view key, int key_bits) {
    DealWithData(std::span<uint8_t>(tData), key, key_bits);
    return tData;
}

void RC4::SetDefaultKey(std::string key) {
    bool ascii = true;
    for (char c : key) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (key.empty() || key.size() % 8 != 0 || !ascii)
        throw std::invalid_argument("RC4: the social cipher key must be a non-empty multiple of 8 ASCII characters");
    std::lock_guard<std::mutex> lock(gKeyLock);
    gDefaultKey = std::move(key);
}

std::string RC4::DefaultKey() {
    std::lock_guard<std::mutex> lock(gKeyLock);
    return gDefaultKey;
}

} // namespace Vaskor
