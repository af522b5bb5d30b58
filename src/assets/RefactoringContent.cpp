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

void RefactoringContent::Transform(std::span<uint8_t> bytes, std::string_view factor) {
    const size_t n = bytes.size();
    if (n == 0) return;
    // Key text once per call; then XOR against the key repeated to a block, so the inner loop is a
    // plain array XOR without a modulo per byte.
    char digits[24];
    size_t nDigits = 0;
    for (size_t v = n; v > 0; v /= 10) digits[nDigits++] = static_cast<char>('0' + v % 10);
    std::string key;
    key.reserve(nDigits + factor.size());
    for (size_t i = nDigits; i > 0; --i) key.push_back(digits[i - 1]);
    key.append(factor);
    const size_t keyLength = key.size();

    constexpr size_t kBlockTarget = 1024;
    uint8_t block[kBlockTarget + 64];
    const size_t repeats = std::max<size_t>(1, kBlockTarget / keyLength);
    const size_t blockLength = repeats * keyLength;
    for (size_t r = 0; r < repeats; ++r) std::memcpy(block + r * keyLength, key.data(), keyLength);

    uint8_t* data = bytes.data();
    size_t pos = 0;
    while (pos < n) {
        size_t run = std::min(blockLength, n - pos);
        for (size_t i = 0; i < run; ++i) data[pos + i] ^= block[i];
        pos += run;
    }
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
