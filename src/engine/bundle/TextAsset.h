#pragma once
// A text asset: the bytes of a text entry of a bundle (a script, a data table, the asset manifest).
// The bytes are kept exactly as stored; text() is the same bytes read as a string.
#include <cstdint>
#include <span>
#include <string>

#include "engine/core/Object.h"

namespace engine {

class TextAsset : public Object {
public:
    TextAsset(std::string name, std::string data) : Object(std::move(name)), mData(std::move(data)) {}

    const char* TypeName() const override { return "TextAsset"; }

    std::span<const uint8_t> bytes() const { return {reinterpret_cast<const uint8_t*>(mData.data()), mData.size()}; }
    const std::string& text() const { return mData; }
    size_t size() const { return mData.size(); }

private:
    std::string mData;
};

} // namespace engine
