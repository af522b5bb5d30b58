// The client's digests and ciphers beside plain implementations of the same work: Util.md5file of a
// 100 MB file against reading it in 64 KiB blocks into OpenSSL's MD5 (what md5sum does), and the chat
// cipher on 128-byte messages against a plain loop that keys the cipher for every message.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <openssl/evp.h>

#include "assets/RC4.h"
#include "scripting/Util.h"

namespace {

constexpr size_t kFileSize = size_t{100} << 20;
constexpr size_t kMessageSize = 128;
const std::string kChatKey = "hY68RkABePrQL289sbWdNu0xpjre8Z6Y";

// The 100 MB file, written once per run (outside every timed part) and removed at exit.
struct DigestFile {
    DigestFile() {
        path = (std::filesystem::temp_directory_path() / ("vaskor-bench-md5-" + std::to_string(::getpid()))).string();
        std::vector<char> block(1 << 20);
        std::mt19937 random(7);
        FILE* f = std::fopen(path.c_str(), "wb");
        for (size_t written = 0; written < kFileSize; written += block.size()) {
            for (char& c : block) c = static_cast<char>(random());
            std::fwrite(block.data(), 1, block.size(), f);
        }
        std::fclose(f);
    }
    ~DigestFile() { std::filesystem::remove(path); }
    std::string path;
};

const DigestFile& File() {
    static DigestFile file;
    return file;
}

void BM_Md5File_Util(benchmark::State& state) {
    const std::string& path = File().path;
    for (auto _ : state) benchmark::DoNotOptimize(Vaskor::Util::md5file(path));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_Md5File_Util)->Unit(benchmark::kMillisecond);

void BM_Md5File_BlockReadBaseline(benchmark::State& state) {
    const std::string& path = File().path;
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
        int fd = ::open(path.c_str(), O_RDONLY);
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) EVP_DigestUpdate(ctx, buffer.data(), n);
        ::close(fd);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_DigestFinal_ex(ctx, digest, &length);
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_Md5File_BlockReadBaseline)->Unit(benchmark::kMillisecond);

void BM_RC4_128ByteMessages(benchmark::State& state) {
    std::vector<uint8_t> message(kMessageSize, 0x5A);
    for (auto _ : state) {
        Vaskor::RC4::DealWithData(std::span<uint8_t>(message), kChatKey, int(kChatKey.size() * 8));
        benchmark::DoNotOptimize(message.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RC4_128ByteMessages);

// The same cipher as a plain loop: the key schedule for every message, then the generator.
void PlainCipher(uint8_t* data, size_t size, const char* key, size_t keyLength) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = uint8_t(j + s[i] + uint8_t(key[i % keyLength]));
        uint8_t t = s[i];
        s[i] = s[j];
        s[j] = t;
    }
    uint8_t x = 1, y = 1;
    for (size_t k = 0; k < size; ++k) {
        uint8_t t = s[x];
        s[x] = s[y];
        s[y] = t;
        data[k] ^= s[uint8_t(s[x] + s[y])];
        x = uint8_t(x + 1);
        y = uint8_t(y + s[x]);
    }
}

void BM_RC4_PlainLoopBaseline(benchmark::State& state) {
    std::vector<uint8_t> message(kMessageSize, 0x5A);
    for (auto _ : state) {
        PlainCipher(message.data(), message.size(), kChatKey.data(), kChatKey.size());
        benchmark::DoNotOptimize(message.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RC4_PlainLoopBaseline);

} // namespace
