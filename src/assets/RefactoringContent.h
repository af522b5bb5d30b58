#pragma once
// Script scrambling. Scripts are stored XORed with a key text made of the script's length in decimal
// followed by the fixed part `factor`; the packer scrambles, the script loader unscrambles just before
// compiling. The transformation is its own inverse.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vaskor {

class RefactoringContent {
public:
    // The fixed part of the key: 11 printable ASCII characters, a deployment setting. Empty until set;
    // the first use without SetFactor takes the shipped default configuration's value.
    static std::string factor;

    // Throws std::invalid_argument unless value is 11 printable ASCII characters (the message never
    // contains the value: it is a secret of the deployment).
    static void SetFactor(const std::string& value);
    static void ValidateFactor(std::string_view value);
    static const std::string& Factor();

    // In place; returns the same array.
    static std::vector<uint8_t>& RefactoringB(std::vector<uint8_t>& tByteA);
    static std::string& RefactoringB(std::string& tByteA);
    static void RefactoringB(std::span<uint8_t> tByteA);

    // Reads the file sPath whole, transforms it and writes ePath. Throws std::runtime_error naming the
    // path that failed.
    static void RefactoringA(const std::string& sPath, const std::string& ePath);

    // The transformation itself: byte i ^= key[i % key.size()], key = decimal(bytes.size()) + factor.
    static void Transform(std::span<uint8_t> bytes, std::string_view factor);
    // The same from in to out[0, in.size()) in one pass: a stored script is unscrambled straight into
    // the buffer it is compiled from.
    static void TransformCopy(std::span<const uint8_t> in, uint8_t* out, std::string_view factor);
};

} // namespace Vaskor
