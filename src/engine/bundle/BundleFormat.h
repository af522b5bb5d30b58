#pragma once
// Constants of the bundle file format (byte layout in docs/bundle-format.md), shared by the writer and
// the reader so the two cannot drift apart.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// What an entry holds; decides which asset object a load makes. Values are stored in files: never
// renumber, only append.
enum class AssetType : uint8_t {
    Text = 1,           // TextAsset
    Binary = 2,         // BinaryAsset
    BundleManifest = 3, // BundleManifest (JSON)
    Texture = 4,
    Sprite = 5,
    Material = 6,
    Template = 7, // object template (JSON object tree)
    Scene = 8,
    AudioClip = 9,
    Font = 10,
    AnimationClip = 11,
};

constexpr uint8_t kLastAssetType = static_cast<uint8_t>(AssetType::AnimationClip);

// Lower-case name ("text", "bundle-manifest", ...), for messages and tools.
std::string_view AssetTypeName(AssetType type);
std::optional<AssetType> AssetTypeFromByte(uint8_t value);

namespace bundle_format {

constexpr char kMagic[4] = {'V', 'S', 'K', 'B'};
// Version 2 checks each entry with XXH3-64 instead of CRC-32 and may mark compiled scripts; readers
// refuse version 1 files with a message asking for a new pack.
constexpr uint16_t kVersion = 2;
constexpr size_t kHeaderSize = 24;

// Entry flags.
constexpr uint8_t kEntryZlib = 0x01;
// A text entry the packer compiled to LuaJIT bytecode: only such an entry of a packaged bundle may be
// loaded as bytecode.
constexpr uint8_t kEntryBytecode = 0x02;
constexpr uint8_t kKnownEntryFlags = kEntryZlib | kEntryBytecode;

// Smallest possible entry in the table of contents (empty name is invalid, but the bound only has to be
// safe): name length, type, flags, reserved, offset, stored size, raw size, XXH3-64 of the stored bytes.
constexpr size_t kMinEntrySize = 2 + 1 + 1 + 2 + 8 + 8 + 8 + 8;

// zlib cannot expand by more than about 1032:1, so a raw size above this is a lie about the data; the
// check keeps hostile files from making the reader allocate what the data can never fill.
constexpr uint64_t kMaxInflateRatio = 1032;
// No single asset of this client comes near this; a sanity cap on top of the ratio bound.
constexpr uint64_t kMaxRawSize = uint64_t(1) << 31;

// The most an open reads into memory: header, table of contents and the data up to the end of the
// last entry. Bundles of this client are far smaller; a file claiming more is refused by name
// before anything that size is allocated.
constexpr uint64_t kMaxReadSize = uint64_t(1) << 31;

constexpr size_t kMaxNameLength = 0xFFFF;

// Well-formed UTF-8 without NUL bytes; every stored name must be (names end up in paths, logs and Lua
// strings).
bool IsCleanUtf8(std::string_view text);

// The checksum of an entry's stored bytes (XXH3-64): several times faster than CRC-32, so checking an
// entry costs less than reading it.
uint64_t EntryHash(const void* data, size_t size);

} // namespace bundle_format
} // namespace engine
