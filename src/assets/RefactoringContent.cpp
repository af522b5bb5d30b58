#include "assets/RefactoringContent.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "settings/ClientConfig.h"

namespace Vaskor {

std::string RefactoringContent::factor;

void RefactoringContent::ValidateFactor(std::string_view value) {
    bool printable = std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (value.size() != 11 || !printable)
        throw std::invalid_argument("script scramble factor must be 11 printable ASCII characters (got " +
                                    std::to_string(value.size()) + " characters" +
                                    (printable ? "" : ", not all printable ASCII") + ")");
}

void RefactoringContent::SetFactor(const std::string& value) {
    ValidateFactor(value);
    factor = value;
}

const std::string& RefactoringContent::Factor() {
    if (factor.empty()) SetFactor(ClientConfig::Defaults().Factor());
    return factor;
}

namespace {
// out[i] = in[i] ^ key[i % key.size()], key = decimal(n) + factor; in and out may be the same bytes.
void XorWithKey(const uint8_t* in, uint8_t* out, size_t n, std::string_view factor) {
    if (n == 0) return;
    char key[24 + 64];
    size_t nDigits = 0;
    char digits[24];
    for (size_t v = n; v > 0; v /= 10) digits[nDigits++] = static_cast<char>('0' + v % 10);
    std::string longKey;
    const size_t keyLength = nDigits + factor.size();
    char* keyText = key;
    if (keyLength > sizeof key) {
        longKey.resize(keyLength);
        keyText = longKey.data();
    }
    for (size_t i = 0; i < nDigits; ++i) keyText[i] = digits[nDigits - 1 - i];
    std::memcpy(keyText + nDigits, factor.data(), factor.size());

    // The key repeated to a block no longer than the data (most scripts are a few hundred bytes), so the
    // inner loop is a plain array XOR without a modulo per byte.
    constexpr size_t kBlockTarget = 1024;
    uint8_t block[kBlockTarget + 64];
    constexpr size_t kChunk = 16;
    const size_t repeats = std::max<size_t>(1, std::min(n, kBlockTarget) / keyLength);
    if (repeats * keyLength + kChunk > sizeof block) { // a factor longer than the block: byte by byte
        for (size_t i = 0; i < n; ++i) out[i] = in[i] ^ static_cast<uint8_t>(keyText[i % keyLength]);
        return;
    }
    const size_t blockLength = repeats * keyLength;
    // Doubling what is there, in fixed-size chunks: a copy of variable length this short costs more to
    // start than to run. A chunk may carry up to kChunk - 1 bytes past the doubled part; the next round
    // writes over them, or they lie past blockLength and are never read.
    std::memcpy(block, keyText, keyLength);
    for (size_t filled = keyLength; filled < blockLength;) {
        const size_t more = std::min(filled, blockLength - filled);
        for (size_t k = 0; k < more; k += kChunk) {
            uint8_t chunk[kChunk]; // the first round's chunks overlap their source when the key is short
            std::memcpy(chunk, block + k, kChunk);
            std::memcpy(block + filled + k, chunk, kChunk);
        }
        filled += more;
    }

    size_t pos = 0;
    while (pos < n) {
        size_t run = std::min(blockLength, n - pos);
        for (size_t i = 0; i < run; ++i) out[pos + i] = in[pos + i] ^ block[i];
        pos += run;
    }
}
} // namespace

void RefactoringContent::Transform(std::span<uint8_t> bytes, std::string_view factor) {
    XorWithKey(bytes.data(), bytes.data(), bytes.size(), factor);
}

void RefactoringContent::TransformCopy(std::span<const uint8_t> in, uint8_t* out, std::string_view factor) {
    XorWithKey(in.data(), out, in.size(), factor);
}

std::vector<uint8_t>& RefactoringContent::RefactoringB(std::vector<uint8_t>& tByteA) {
    Transform(tByteA, Factor());
    return tByteA;
}

std::string& RefactoringContent::RefactoringB(std::string& tByteA) {
    Transform(std::span(reinterpret_cast<uint8_t*>(tByteA.data()), tByteA.size()), Factor());
    return tByteA;
}

void RefactoringContent::RefactoringB(std::span<uint8_t> tByteA) { Transform(tByteA, Factor()); }

void RefactoringContent::RefactoringA(const std::string& sPath, const std::string& ePath) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(sPath, ec)) throw std::runtime_error("cannot read " + sPath + ": not a file");
    std::ifstream in(sPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + sPath);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + sPath);
    RefactoringB(bytes);
    std::ofstream out(ePath, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + ePath);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + ePath);
}

} // namespace Vaskor
