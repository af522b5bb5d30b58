#pragma once
// A text asset: the bytes of a text entry of a bundle (a script, a data table, the asset manifest).
// The bytes are kept exactly as stored; text() is the same bytes read as a string. An asset loaded from
// an uncompressed entry reads them in place from its bundle's buffer, which it keeps alive.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/Object.h"

namespace engine {

class TextAsset : public Object {
public:
    TextAsset(std::string name, std::string data) : Object(std::move(name)), mData(std::move(data)), mView(mData) {}
    // Bytes owned by `owner` (a bundle's buffer), which lives at least as long as this asset.
    TextAsset(std::string name, std::shared_ptr<const void> owner, std::string_view view)
        : Object(std::move(name)), mOwner(std::move(owner)), mView(view) {}
    TextAsset(const TextAsset&) = delete;
    TextAsset& operator=(const TextAsset&) = delete;

    const char* TypeName() const override { return "TextAsset"; }

    std::span<const uint8_t> bytes() const { return {reinterpret_cast<const uint8_t*>(mView.data()), mView.size()}; }
    std::string_view text() const { return mView; }
    size_t size() const { return mView.size(); }

private:
    std::string mData;
    std::shared_ptr<const void> mOwner;
    std::string_view mView; // into mData or into mOwner's bytes
};

} // namespace engine
