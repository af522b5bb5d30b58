/*
 * Decodes a whole bundle held in memory in one forward pass: header, bundle name, dependency
 * names, then one table record per entry, each of which points to its bytes in the data area
 * behind the table. Two small readers share a cursor and an ok flag, so the order of calls is the
 * layout itself. Once a read runs past the end, the flag stays false and the loops stop.
 */
#pragma once
// Reads a bundle file as the format document lays it out, entries of a shared name included, so the
// packer's tests check what it wrote without relying on the engine's reader. Fails the test (and
// returns what it read so far) on anything malformed.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "engine/bundle/BundleFormat.h"
#include "support/TempDir.h"

namespace packer_test {

struct ReadEntry {
    std::string name;
    engine::AssetType type;
    uint8_t flags = 0;
    std::string bytes; // inflated
};

struct ReadBundle {
    std::string name;
    std::vector<std::string> dependencies;
    std::vector<ReadEntry> entries;

    // Matches on name and type together, since entries of different types may share a name. The
    // pointer refers into entries, so it is valid only while that vector is unchanged; null means
    // no match.
    const ReadEntry* Find(const std::string& entryName, engine::AssetType entryType) const {
        for (const auto& entry : entries)
            if (entry.name == entryName && entry.type == entryType) return &entry;
        return nullptr;
    }
};

inline ReadBundle ReadBundleFile(const std::filesystem::path& path) {
    ReadBundle bundle;
    const std::string file = testing_support::ReadFile(path);
    size_t at = 0;
    bool ok = true;
    // Assembles up to eight bytes, lowest first: 0x34 0x12 gives 0x1234. After a failure it
    // returns 0 without moving the cursor.
    auto take = [&](size_t count) -> uint64_t {
        if (!ok || at + count > file.size()) {
            ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i) value |= uint64_t(static_cast<uint8_t>(file[at + i])) << (8 * i);
        at += count;
        return value;
    };
    auto text = [&]() {
        size_t size = take(2);
        if (!ok || at + size > file.size()) {
            ok = false;
            return std::string();
        }
        std::string value = file.substr(at, size);
        at += size;
        return value;
    };
    // A file shorter than four bytes also compares unequal, so it ends here.
    if (file.compare(0, 4, "VSKB") != 0) {
        ADD_FAILURE() << path << ": no bundle magic";
        return bundle;
    }
    at = 4;
    EXPECT_EQ(take(2), engine::bundle_format::kVersion) << path;
    // Fields whose value is not checked are still read, to keep the cursor aligned.
    take(2);
    uint32_t count = static_cast<uint32_t>(take(4));
    uint32_t tocSize = static_cast<uint32_t>(take(4));
    take(8);
    // Entry offsets count from here, not from the start of the file.
    const size_t dataStart = engine::bundle_format::kHeaderSize + tocSize;
    bundle.name = text();
    for (size_t i = 0, deps = take(2); ok && i < deps; ++i) bundle.dependencies.push_back(text());
    for (uint32_t i = 0; ok && i < count; ++i) {
        ReadEntry entry;
        entry.name = text();
        entry.type = static_cast<engine::AssetType>(take(1));
        entry.flags = static_cast<uint8_t>(take(1));
        take(2);
        uint64_t offset = take(8), stored = take(8), raw = take(8);
        take(8);
        if (!ok || dataStart + offset + stored > file.size()) {
            ok = false;
            break;
        }
        std::string bytes = file.substr(dataStart + offset, stored);
        if (entry.flags & engine::bundle_format::kEntryZlib) {
            // zlib writes into a buffer that must already have its full inflated size.
            entry.bytes.resize(raw);
            uLongf size = static_cast<uLongf>(raw);
            EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(entry.bytes.data()), &size,
                                 reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size())),
                      Z_OK)
                << path << " " << entry.name;
        } else {
            entry.bytes = std::move(bytes);
        }
        bundle.entries.push_back(std::move(entry));
    }
    EXPECT_TRUE(ok) << path << ": truncated";
    return bundle;
}

} // namespace packer_test
