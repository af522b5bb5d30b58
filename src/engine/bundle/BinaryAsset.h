#pragma once
// An opaque binary asset: the bytes of a binary entry of a bundle, for the code that knows their format.
#include <cstdint>
#include <span>
#include <string>

#include "engine/core/Object.h"

namespace engine {

class BinaryAsset : public Object {
public:
    BinaryAsset(std::string name, std::string data) : Object(std::move(name)), mData(std::move(data)) {}

    const char* TypeName() const override { return "BinaryAsset"; }

    std::span<const uint8_t> bytes() const { return {reinterpret_cast<const uint8_t*>(mData.data()), mData.size()}; }
    const std::string& data() const { return mData; }
    size_t size() const { return mData.size(); }

private:
    std::string mData;
};

} // namespace engine
