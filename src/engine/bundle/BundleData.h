#pragma once
// The parsed, validated contents of one bundle file: its table of contents and the file's bytes. It is
// immutable once made and holds no engine objects, so a worker thread can open a bundle and extract
// assets while the main thread owns the AssetBundle object around it.
//
// The file is read once at open, and closed at once: script bundles are small and read entry after
// entry, so serving them from memory beats a seek and read per asset, and a file replaced by a hot
// update while open cannot tear a read. The open reads the header and the table of contents first,
// checks them against the file's size, and only then reads the data the entries reach (at most
// bundle_format::kMaxReadSize in all). Every failure, running out of memory included, is a message
// naming the file; nothing here throws.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/bundle/BundleFormat.h"

namespace engine {

struct BundleEntry {
    // Into the bundle's table of contents: valid while the BundleData lives (no string per entry).
    std::string_view name;
    AssetType type = AssetType::Binary;
    uint8_t flags = 0;
    uint64_t offset = 0; // from the start of the data area
    uint64_t storedSize = 0;
    uint64_t rawSize = 0;
    uint64_t hash = 0; // XXH3-64 of the stored bytes

    bool IsCompressed() const { return (flags & bundle_format::kEntryZlib) != 0; }
    bool IsBytecode() const { return (flags & bundle_format::kEntryBytecode) != 0; }
};

class BundleData {
public:
    // Validates the header and the whole table of contents; on failure returns null and sets *error to a
    // message naming source and the problem. source is the file path (or a label for memory bundles).
    static std::shared_ptr<const BundleData> Parse(std::vector<uint8_t> bytes, const std::string& source,
                                                   std::string* error);
    // *missing (when given) tells a file that is not there from one that cannot be read.
    static std::shared_ptr<const BundleData> ReadFile(const std::string& path, std::string* error,
                                                      bool* missing = nullptr);

    const std::string& Source() const { return mSource; }
    const std::string& BundleName() const { return mBundleName; }
    const std::vector<std::string>& Dependencies() const { return tDependencies; }
    const std::vector<BundleEntry>& Entries() const { return tEntries; }

    // Entry index by its full name, or else by its file name (the part after the last "/") when exactly
    // one full name has that file name. Entries of different types may share a name: with a type the
    // entry of that type, without one the first of the name.
    std::optional<size_t> Find(const std::string& name, std::optional<AssetType> type = std::nullopt) const;
    // The same by full name only (asset paths, where a bare file name must not match).
    std::optional<size_t> FindExact(std::string_view name, std::optional<AssetType> type = std::nullopt) const;

    // The raw bytes of an entry, inflated and checked against its size and checksum. Thread-safe.
    // On failure returns false and sets *error naming the file and the asset.
    bool Extract(size_t index, std::string& out, std::string* error) const;
    // The same into out[0, rawSize): the caller's buffer, so an entry lands where it is used without a
    // copy in between. On failure out's contents are undefined.
    bool ExtractTo(size_t index, uint8_t* out, std::string* error) const;
    // The stored bytes of an uncompressed entry, checked against its checksum: a view into this
    // object's buffer, valid while it lives. False (with *error) for a compressed or corrupt entry.
    bool View(size_t index, std::span<const uint8_t>& out, std::string* error) const;

private:
    BundleData() = default;
    // A whole bundle's bytes checked and indexed (header and table of contents); the caller then gives
    // the object the buffer that holds them. A problem, or none with `out` set.
    static std::optional<std::string> Index(const uint8_t* bytes, size_t size, const std::string& source,
                                            std::shared_ptr<BundleData>& out);
    // Checks the table of contents (its CRC-32 included) against a file of fileSize bytes and fills
    // the index; usedEnd: where the last entry's bytes end, from the start of the data area.
    std::optional<std::string> ParseTable(uint32_t entryCount, uint32_t tocSize, uint32_t tocCrc, const uint8_t* toc,
                                          uint64_t fileSize, uint64_t& usedEnd);

    // Stored bytes of entry e are mData[e.offset, e.offset + e.storedSize).
    const uint8_t* StoredBytes(const BundleEntry& entry) const { return mData + entry.offset; }
    bool CheckHash(const BundleEntry& entry, std::string* error) const;
    // Indexes entry `index` by its name; false when an earlier entry has the same name.
    bool AddName(uint32_t index);
    std::optional<size_t> FindFullName(std::string_view name) const;
    bool FailEntry(const BundleEntry& entry, const std::string& problem, std::string* error) const;

    std::string mSource;
    std::vector<uint8_t> tBytes; // a bundle parsed from memory: the whole file
    // A bundle read from a file: the whole file when small, else its data area; never zero-filled.
    std::unique_ptr<uint8_t[]> tArea;
    std::unique_ptr<uint8_t[]> tToc; // a large file's table of contents, which entry names view
    const uint8_t* mData = nullptr;  // start of the data area in one of the two
    size_t mDataStart = 0;
    std::string mBundleName;
    std::vector<std::string> tDependencies;
    std::vector<BundleEntry> tEntries;
    // Entry indices by full name: open addressing over a power-of-two table, index + 1 per used slot;
    // the slot holds the first entry of its name.
    std::vector<uint32_t> tNameSlots;
    // The entry among those chained from `first` (entries of one name) of the type, any when none.
    std::optional<size_t> OfType(uint32_t first, std::optional<AssetType> type) const;
    // By entry index: the next entry of the same name, in stored order (or none).
    std::vector<uint32_t> tSameName;
    mutable std::once_flag mFileNamesOnce;
    mutable std::unordered_map<std::string_view, uint32_t> tByFileName; // kAmbiguous when shared by several
};

} // namespace engine
