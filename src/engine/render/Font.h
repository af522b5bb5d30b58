#pragma once
// A font asset: the bytes of a TrueType or OpenType file (or collection), kept for the text layout
// that rasterises from them, and the family name read from the file's name table.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/core/Object.h"

namespace engine {

class Font : public Object {
public:
    // Null with *error when the bytes are not a TrueType/OpenType font or collection.
    static std::unique_ptr<Font> FromBytes(std::string bytes, std::string name, std::string* error);

    const char* TypeName() const override { return "Font"; }

    std::span<const uint8_t> bytes() const { return {reinterpret_cast<const uint8_t*>(mData.data()), mData.size()}; }
    const std::string& data() const { return mData; }
    // The family name (name 1) of the file's first font, as UTF-8; empty when the file has none that
    // can be read.
    const std::string& familyName() const { return mFamilyName; }

    // The family name of an sfnt file or collection (its first font); empty when there is none.
    // Reads only inside `bytes`, whatever the file claims.
    static std::string ReadFamilyName(std::span<const uint8_t> bytes);
    // Whether the bytes start like a TrueType/OpenType font or collection.
    static bool LooksLikeFont(std::span<const uint8_t> bytes);

private:
    Font(std::string name, std::string data) : Object(std::move(name)), mData(std::move(data)) {}

    std::string mData;
    std::string mFamilyName;
};

} // namespace engine
