/*
 * Checks how bundle files are parsed, searched and extracted, chiefly by feeding the reader broken
 * input and looking for a phrase in its error text. RawBundle starts from a small sound file, lets
 * a case change its fields, and serialises the result with matching counts, sizes and checksums,
 * so a refusal comes from the altered field. BundleWriter supplies well-formed files where layout
 * or lookup is the subject. In-memory bytes go to Parse and paths on disk go to ReadFile; cases
 * that could block or exhaust memory run ReadFile in a child process, which hands its outcome back
 * as a string.
 */
#include "engine/bundle/BundleData.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>
#include <zlib.h>

#include "engine/bundle/BundleWriter.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {
using namespace engine;
using testing_support::TempDir;

// A bundle file spelled out field by field, so a test can break exactly one thing.
struct RawEntry {
    // Tests fill these members by position, so moving one silently changes the meaning of their
    // lists. An empty pair of braces in the last place leaves crc unset.
    std::string name;
    uint8_t type = 1;
    uint8_t flags = 0;
    uint16_t reserved = 0;
    // Counted from the start of the data section, not of the file.
    uint64_t offset = 0;
    uint64_t storedSize = 0;
    uint64_t rawSize = 0;
    std::optional<uint64_t> crc; // default: XXH3-64 of the stored bytes
};

// Serialises to a 24-byte header, the table of contents and the data. The optional header fields
// are worked out from the content while they are empty; a test sets one to make the header
// disagree with otherwise sound bytes.
struct RawBundle {
    std::string magic = "VSKB";
    uint16_t version = 2;
    uint16_t flags = 0;
    std::optional<uint32_t> entryCount;
    std::optional<uint32_t> tocSize;
    std::optional<uint32_t> tocCrc;
    uint32_t reserved = 0;
    std::string name = "test";
    std::vector<std::string> deps = {"dep"};
    std::vector<RawEntry> entries;
    // Included in the table's size and CRC-32, so these bytes reach the entry parsing instead of
    // failing the checksum.
    std::string tocTail; // extra bytes after the last entry
    std::string data;
    // Cuts the finished file while the header still describes the whole; SIZE_MAX leaves it uncut.
    size_t truncateTo = SIZE_MAX;

    // Two plain entries back to back.
    static RawBundle Valid() {
        // The 11 data bytes split into "hello" at 0 to 5 and " world" at 5 to 11, end excluded,
        // with no gap and nothing left over.
        RawBundle b;
        b.data = "hello world";
        b.entries.push_back({"Assets/a.txt", 1, 0, 0, 0, 5, 5, {}});
        b.entries.push_back({"Assets/b.bin", 2, 0, 0, 5, 6, 6, {}});
        return b;
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> toc;
        // Writes the low `width` bytes of v, lowest first: version 2 in two bytes becomes 02 00.
        auto put = [](std::vector<uint8_t>& out, uint64_t v, int width) {
            for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        // Strings carry a 16-bit length and no terminator, so names have to stay below 65536
        // bytes.
        auto putString = [&](const std::string& s) {
            put(toc, s.size(), 2);
            toc.insert(toc.end(), s.begin(), s.end());
        };
        putString(name);
        put(toc, deps.size(), 2);
        for (const auto& d : deps) putString(d);
        for (const auto& e : entries) {
            putString(e.name);
            put(toc, e.type, 1);
            put(toc, e.flags, 1);
            put(toc, e.reserved, 2);
            put(toc, e.offset, 8);
            put(toc, e.storedSize, 8);
            put(toc, e.rawSize, 8);
            uint64_t crc = e.crc.value_or(0);
            // The hash is taken when the entry lies inside the data; otherwise 0 is stored, since
            // hashing would read past the string. The sum can wrap around 64 bits, so a case with
            // such values has to set crc itself.
            if (!e.crc && e.offset + e.storedSize <= data.size())
                crc = XXH3_64bits(data.data() + e.offset, static_cast<size_t>(e.storedSize));
            put(toc, crc, 8);
        }
        toc.insert(toc.end(), tocTail.begin(), tocTail.end());
        std::vector<uint8_t> out(magic.begin(), magic.end());
        put(out, version, 2);
        put(out, flags, 2);
        put(out, entryCount.value_or(static_cast<uint32_t>(entries.size())), 4);
        put(out, tocSize.value_or(static_cast<uint32_t>(toc.size())), 4);
        put(out, tocCrc.value_or(static_cast<uint32_t>(crc32(0, toc.data(), static_cast<uInt>(toc.size())))), 4);
        put(out, reserved, 4);
        // The table starts at byte 24 and the data follows it without padding.
        out.insert(out.end(), toc.begin(), toc.end());
        out.insert(out.end(), data.begin(), data.end());
        if (truncateTo < out.size()) out.resize(truncateTo);
        return out;
    }
};

// The fixed path lets callers look for it in the message. The check is non-fatal, so the error
// text is returned even when the bundle opens.
std::string ParseError(const std::vector<uint8_t>& bytes) {
    std::string error;
    auto data = BundleData::Parse(bytes, "/content/AssetBundles/Android/broken", &error);
    EXPECT_FALSE(data) << "expected a refusal";
    return error;
}

TEST(BundleDataTest, HandBuiltValidBundleParses) {
    std::string error;
    auto data = BundleData::Parse(RawBundle::Valid().Bytes(), "mem", &error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->BundleName(), "test");
    EXPECT_EQ(data->Dependencies(), std::vector<std::string>{"dep"});
    std::string bytes;
    // The 6 bytes from offset 5 begin with the space, so an offset wrong by one would show.
    ASSERT_TRUE(data->Extract(*data->Find("Assets/b.bin"), bytes, &error)) << error;
    EXPECT_EQ(bytes, " world");
}

TEST(BundleDataTest, RefusesBrokenFilesWithAMessageNamingFileAndProblem) {
    struct Case {
        const char* what;
        std::function<void(RawBundle&)> breakIt;
        const char* problem;
    };
    // Each case has a label for failure output, a change to make and a phrase the error must
    // contain. The phrase tells that the intended check fired and not an earlier one, so a
    // reworded message has to be mirrored here.
    const Case cases[] = {
        {"empty file", [](RawBundle& b) { b.truncateTo = 0; }, "not a bundle file"},
        {"wrong magic", [](RawBundle& b) { b.magic = "PK\x03\x04"; }, "not a bundle file"},
        {"header cut", [](RawBundle& b) { b.truncateTo = 10; }, "truncated header"},
        {"newer version", [](RawBundle& b) { b.version = 3; }, "unsupported format version 3"},
        {"version 1", [](RawBundle& b) { b.version = 1; }, "format version 1 is no longer read"},
        {"unknown header flag", [](RawBundle& b) { b.flags = 4; }, "unknown header flags"},
        {"reserved field set", [](RawBundle& b) { b.reserved = 1; }, "reserved"},
        {"toc larger than file", [](RawBundle& b) { b.tocSize = 100000; }, "truncated"},
        {"toc bytes changed", [](RawBundle& b) { b.tocCrc = 12345; }, "CRC-32 mismatch"},
        {"hostile entry count", [](RawBundle& b) { b.entryCount = 0xFFFFFFFF; }, "does not fit"},
        {"count above entries present",
         [](RawBundle& b) {
             // 38 zero bytes read as one complete third entry: a 2-byte name length of 0, no name,
             // then 36 bytes of fixed fields. The table is thus long enough, and the empty name is
             // what fails.
             b.entryCount = 3;
             b.tocTail = std::string(38, '\0');
         },
         "empty name"},
        {"toc ends inside an entry",
         [](RawBundle& b) {
             // The first two bytes give a name length of 0x0101, or 257, while 38 bytes follow, so
             // entry 2, counted from zero, cannot be complete.
             b.entryCount = 3;
             b.tocTail = std::string(40, '\x01');
         },
         "ends inside entry 2"},
        {"trailing toc bytes", [](RawBundle& b) { b.tocTail = "xyz"; }, "unused bytes"},
        {"entry past the end", [](RawBundle& b) { b.entries[1].storedSize = b.entries[1].rawSize = 60; },
         "past the end"},
        {"offset past the end",
         [](RawBundle& b) {
             b.entries[1].offset = 1ull << 62;
             b.entries[1].crc = 0;
         },
         "past the end"},
        {"offset plus size wraps",
         [](RawBundle& b) {
             // The size is 2^64 - 3, so offset plus size wraps to 3, which looks well inside the
             // 11 data bytes. A bounds check has to avoid or detect the wrap to refuse it.
             b.entries[1].offset = 6;
             b.entries[1].storedSize = b.entries[1].rawSize = UINT64_MAX - 2;
             // Needed here: Bytes forms the same wrapped sum, finds 3 <= 11, and would otherwise
             // hash nearly 2^64 bytes.
             b.entries[1].crc = 0;
         },
         "past the end"},
        {"file cut inside the data", [](RawBundle& b) { b.truncateTo = b.Bytes().size() - 3; }, "past the end"},
        {"overlapping entries",
         [](RawBundle& b) {
             // Bytes 3 to 7 are within the data, so the bounds hold, but they cross the first
             // entry's 0 to 5.
             b.entries[1].offset = 3;
             b.entries[1].storedSize = b.entries[1].rawSize = 4;
         },
         "overlap"},
        {"overlap with an empty entry between, out of order",
         [](RawBundle& b) {
             // Sorted by offset the ranges are 0 to 5, the empty one at 2, and 3 to 9. Comparing
             // each entry just with its neighbour would see 2 before 3 and miss that the first one
             // still covers bytes 3 and 4.
             b.entries = {{"Assets/b.bin", 2, 0, 0, 3, 6, 6, {}},
                          {"Assets/e.txt", 1, 0, 0, 2, 0, 0, {}},
                          {"Assets/a.txt", 1, 0, 0, 0, 5, 5, {}}};
         },
         "overlap"},
        {"overlap with an empty entry between, in order",
         [](RawBundle& b) {
             b.entries = {{"Assets/a.txt", 1, 0, 0, 0, 5, 5, {}},
                          {"Assets/e.txt", 1, 0, 0, 2, 0, 0, {}},
                          {"Assets/b.bin", 2, 0, 0, 3, 6, 6, {}}};
         },
         "overlap"},
        {"duplicate name and type",
         [](RawBundle& b) {
             // Name and type both have to match: entries that share a name but differ in type are
             // legal, as EntriesSharingANameAreFoundByType shows.
             b.entries[1].name = b.entries[0].name;
             b.entries[1].type = b.entries[0].type;
         },
         "duplicate"},
        {"empty name", [](RawBundle& b) { b.entries[0].name = ""; }, "empty name"},
        {"name not UTF-8", [](RawBundle& b) { b.entries[0].name = "bad\xFF"; }, "not valid UTF-8"},
        {"bundle name not UTF-8", [](RawBundle& b) { b.name = "\xC3"; }, "bundle name is not valid UTF-8"},
        {"empty dependency name", [](RawBundle& b) { b.deps = {""}; }, "invalid dependency name"},
        {"unknown asset type", [](RawBundle& b) { b.entries[0].type = 200; }, "unknown asset type 200"},
        {"asset type zero", [](RawBundle& b) { b.entries[0].type = 0; }, "unknown asset type 0"},
        {"unknown entry flag", [](RawBundle& b) { b.entries[0].flags = 0x80; }, "unknown flags"},
        {"entry reserved set", [](RawBundle& b) { b.entries[0].reserved = 9; }, "unknown flags"},
        {"bytecode mark on a binary entry", [](RawBundle& b) { b.entries[1].flags = 2; }, "marked as a script"},
        {"uncompressed sizes differ", [](RawBundle& b) { b.entries[0].rawSize = 4; }, "sizes differ"},
        {"hostile raw size",
         [](RawBundle& b) {
             // Flag 1 lifts the rule that stored and raw size are equal, so 2^40 raw bytes from 5
             // stored ones need a check of their own, made while parsing and not left to
             // extraction.
             b.entries[0].flags = 1;
             b.entries[0].rawSize = 1ull << 40;
         },
         "impossible raw size"},
        {"raw size beyond inflate ratio",
         [](RawBundle& b) {
             // Deflate expands at most about 1032 to 1, so 5 stored bytes yield about 5160; 65
             // more makes 5225, which is out of reach.
             b.entries[0].flags = 1;
             b.entries[0].rawSize = 5 * 1032 + 65;
         },
         "impossible raw size"},
    };
    for (const auto& c : cases) {
        // A fresh bundle for each case, so changes do not add up.
        RawBundle bundle = RawBundle::Valid();
        c.breakIt(bundle);
        std::string error = ParseError(bundle.Bytes());
        EXPECT_NE(error.find("/content/AssetBundles/Android/broken"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << c.what << ": " << error;
    }
}

// Entries in any order, empty ones anywhere: a sound layout opens and each entry reads its own bytes.
TEST(BundleDataTest, EntriesOutOfDataOrderAndEmptyEntriesOpen) {
    RawBundle bundle = RawBundle::Valid();
    // In data order this is "hello" at 0, then " world" and an empty entry both at 5, and an empty
    // one at 11, the very end of the data. Sharing an offset with an empty entry is no overlap,
    // and an empty entry may start where the data ends.
    bundle.entries = {{"Assets/b.bin", 2, 0, 0, 5, 6, 6, {}},
                      {"Assets/e.txt", 1, 0, 0, 5, 0, 0, {}},
                      {"Assets/a.txt", 1, 0, 0, 0, 5, 5, {}},
                      {"Assets/z.txt", 1, 0, 0, 11, 0, 0, {}}};
    std::string error, bytes;
    auto data = BundleData::Parse(bundle.Bytes(), "mem", &error);
    ASSERT_TRUE(data) << error;
    const std::pair<const char*, const char*> expected[] = {
        {"Assets/a.txt", "hello"}, {"Assets/b.bin", " world"}, {"Assets/e.txt", ""}, {"Assets/z.txt", ""}};
    for (auto [name, contents] : expected) {
        ASSERT_TRUE(data->Find(name)) << name;
        ASSERT_TRUE(data->Extract(*data->Find(name), bytes, &error)) << error;
        EXPECT_EQ(bytes, contents) << name;
    }
}

// Many entries: every name is found at its own index, names not in the bundle are not, and a name
// used twice is refused wherever the second use stands.
TEST(BundleDataTest, NameIndexOfManyEntries) {
    constexpr int kCount = 700;
    // The closing number is unique, so full names and file names each occur once, while the seven
    // folders give many names a long common prefix.
    auto nameOf = [](int i) { return "Assets/Lua/module" + std::to_string(i % 7) + "/Script" + std::to_string(i); };
    BundleWriter writer("lua/many");
    for (int i = 0; i < kCount; ++i)
        writer.Add(nameOf(i), AssetType::Text, std::to_string(i), BundleWriter::Compression::None);
    std::string error;
    auto data = BundleData::Parse(writer.ToBytes(), "mem", &error);
    ASSERT_TRUE(data) << error;
    for (int i = 0; i < kCount; ++i) {
        auto index = data->Find(nameOf(i));
        ASSERT_TRUE(index) << nameOf(i);
        EXPECT_EQ(data->Entries()[*index].name, nameOf(i));
    }
    // Near misses: the number after the last, a name cut before its number, a name with one letter
    // too many, and the empty string.
    for (const std::string& absent :
         {nameOf(kCount), std::string("Assets/Lua/module0/Script"), nameOf(3) + "x", std::string()})
        EXPECT_FALSE(data->Find(absent)) << absent;

    for (int duplicateOf : {0, 1, kCount / 2, kCount - 1}) {
        RawBundle raw;
        raw.deps.clear();
        raw.data = "x";
        // These are empty and sit at offset 1, the end of the single data byte, so the layout is
        // sound and the repeated name is the one problem.
        for (int i = 0; i < kCount; ++i) raw.entries.push_back({nameOf(i), 1, 0, 0, 1, 0, 0, {}});
        raw.entries.push_back({nameOf(duplicateOf), 1, 0, 0, 0, 1, 1, {}});
        std::string problem = ParseError(raw.Bytes());
        // The error gives the index of the second use: the first 700 entries take 0 to 699, so the
        // repeat is entry 700.
        EXPECT_NE(problem.find("duplicate entry " + std::to_string(kCount)), std::string::npos)
            << duplicateOf << ": " << problem;
    }
}

// Files too large to read whole are read header and table first, then the data; wherever the table of
// contents ends against the first block read, every entry comes back byte for byte.
TEST(BundleDataTest, LargeFilesReadEveryEntryWhereverTheTableEnds) {
    TempDir dir;
    std::string big(300 * 1024, '\0');
    // The first term alone repeats every 256 bytes; i / 977 slowly shifts the pattern, so data
    // read from a wrong offset differs even when it is a whole block off.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + i / 977);
    // Table of contents: bundle name (2 + 1), no dependencies (2), then each entry (2 + name + 36); the
    // last entry's name takes up the rest.
    constexpr size_t kFixed = 3 + 2 + (2 + 5 + 36) + (2 + 10 + 36) + (2 + 36);
    // The ends fall one byte before, on and after 4096, and well to either side of it.
    for (size_t tocEnd : {size_t(4000), size_t(4095), size_t(4096), size_t(4097), size_t(4200), size_t(9000)}) {
        // For an end at 4096 this gives 4096 - 24 - 134 = 3938 characters, 7 of them "Assets/". An
        // end below 165 would make the unsigned subtractions wrap.
        const size_t nameLength = tocEnd - 24 - kFixed;
        const std::string smallName = "Assets/" + std::string(nameLength - 7, 'n');
        BundleWriter writer("b");
        writer.Add("small", AssetType::Text, std::string("first bytes of the data"), BundleWriter::Compression::None);
        writer.Add("Assets/big", AssetType::Binary, big, BundleWriter::Compression::None);
        writer.Add(smallName, AssetType::Text, std::string("last"), BundleWriter::Compression::None);
        std::vector<uint8_t> bytes = writer.ToBytes();
        // The table size sits at byte 12, lowest byte first; three of its four bytes are enough
        // below 16 MiB.
        const size_t end = 24 + (bytes[12] | bytes[13] << 8 | bytes[14] << 16);
        ASSERT_EQ(end, tocEnd) << "test layout";
        const std::string path = (dir / ("big" + std::to_string(tocEnd))).string();
        BundleWriter::WriteBytes(path, bytes);
        std::string error, out;
        auto data = BundleData::ReadFile(path, &error);
        ASSERT_TRUE(data) << error;
        ASSERT_TRUE(data->Extract(*data->Find("small"), out, &error)) << error;
        EXPECT_EQ(out, "first bytes of the data") << tocEnd;
        ASSERT_TRUE(data->Extract(*data->Find("Assets/big"), out, &error)) << error;
        // A plain comparison keeps a mismatch from printing 300 KiB.
        EXPECT_TRUE(out == big) << tocEnd;
        ASSERT_TRUE(data->Extract(*data->Find(smallName), out, &error)) << error;
        EXPECT_EQ(out, "last") << tocEnd;
    }
}

TEST(BundleDataTest, HostileDependencyCountIsRefusedBeforeAllocating) {
    RawBundle bundle = RawBundle::Valid();
    bundle.deps.clear();
    bundle.entries.clear();
    bundle.data.clear();
    // Bundle name, then a dependency count of 65535 with no names behind it.
    std::vector<uint8_t> bytes = bundle.Bytes();
    // 24 header bytes, a 2-byte length and the 4 letters of "test" put the count at byte 30.
    size_t countAt = 24 + 2 + bundle.name.size();
    bytes[countAt] = 0xFF;
    bytes[countAt + 1] = 0xFF;
    // The patched count no longer matches the stored CRC-32. Without a new one at bytes 16 to 19
    // the file would be refused for its checksum, and the count would go untested.
    uint32_t crc = static_cast<uint32_t>(crc32(0, bytes.data() + 24, static_cast<uInt>(bytes.size() - 24)));
    for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<uint8_t>(crc >> (8 * i));
    EXPECT_NE(ParseError(bytes).find("dependency count"), std::string::npos);
}

TEST(BundleDataTest, EveryPrefixOfARealBundleIsRefusedCleanly) {
    BundleWriter writer("lua/lua");
    writer.SetDependencies({"a", "b"});
    writer.Add("Assets/Lua/Main.lua.bytes", AssetType::Text, std::string(300, 'x'));
    writer.Add("Assets/Lua/b.lua.bytes", AssetType::Text, std::string("return 1"));
    std::vector<uint8_t> whole = writer.ToBytes();
    // Stops one byte short of the full size, since the whole file is valid. The cuts pass through
    // header, table and data in turn.
    for (size_t n = 0; n < whole.size(); ++n) {
        std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        std::string error;
        EXPECT_FALSE(BundleData::Parse(prefix, "cut", &error)) << n;
        EXPECT_NE(error.find("cut"), std::string::npos) << n;
    }
}

TEST(BundleDataTest, ReadFileNamesMissingFilesAndFolders) {
    TempDir dir;
    std::string error;
    std::string missing = (dir / "nope").string();
    EXPECT_FALSE(BundleData::ReadFile(missing, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(BundleData::ReadFile(dir.Str(), &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST(BundleDataTest, FindTakesFullNamesThenUniqueFileNames) {
    BundleWriter writer;
    writer.Add("Assets/Art/Prefab/Panel.prefab", AssetType::Template, std::string("{}"));
    writer.Add("Assets/Art/Image/icon.png", AssetType::Texture, std::string("png"));
    writer.Add("Assets/Art/Other/icon.png", AssetType::Texture, std::string("png2"));
    writer.Add("icon.png", AssetType::Binary, std::string("top"));
    std::string error;
    auto data = BundleData::Parse(writer.ToBytes(), "mem", &error);
    ASSERT_TRUE(data) << error;
    // Indexes follow the order of Add, so 0 is the panel and 3 the top-level icon.
    EXPECT_EQ(data->Find("Assets/Art/Prefab/Panel.prefab"), 0u);
    EXPECT_EQ(data->Find("Panel.prefab"), 0u);
    // By file name alone this would be ambiguous, as entries 1, 2 and 3 are all called icon.png.
    EXPECT_EQ(data->Find("icon.png"), 3u) << "an exact name wins over file names";
    EXPECT_FALSE(data->Find("Panel")) << "the extension is part of the file name";
    EXPECT_FALSE(data->Find("panel.prefab")) << "names are case-sensitive";
    // A partial path is neither a full name nor a file name.
    EXPECT_FALSE(data->Find("Prefab/Panel.prefab"));

    BundleWriter ambiguous;
    ambiguous.Add("a/x.txt", AssetType::Text, std::string("1"));
    ambiguous.Add("b/x.txt", AssetType::Text, std::string("2"));
    data = BundleData::Parse(ambiguous.ToBytes(), "mem", &error);
    ASSERT_TRUE(data) << error;
    EXPECT_FALSE(data->Find("x.txt")) << "a file name shared by two entries names neither";
}

// Entries of one name and different types: found by type, untyped the first; the file name stays
// unique; FindExact never falls back to a file name.
TEST(BundleDataTest, EntriesSharingANameAreFoundByType) {
    RawBundle b = RawBundle::Valid();
    // One byte longer than in Valid, so that the entry added at offset 11 has a byte of its own.
    b.data = "hello world!";
    b.entries[1].name = b.entries[0].name; // a.txt as text, then as binary
    b.entries.push_back({"Assets/x.txt", 5, 0, 0, 11, 1, 1, {}});
    // Empty, so it may share offset 11 with the entry before it; it gives a.txt a third type at
    // index 3.
    b.entries.push_back({"Assets/a.txt", 4, 0, 0, 11, 0, 0, {}});
    std::string error;
    auto data = BundleData::Parse(b.Bytes(), "mem", &error);
    ASSERT_TRUE(data) << error;
    // `find` and `exact` are the indexes expected of Find and FindExact; no value means not found.
    // They part when a bare file name is given: "a.txt" as binary is index 1 for Find and nothing
    // for FindExact. Three entries carry that file name, yet it is not ambiguous because they
    // share one full name.
    struct Case {
        std::string name;
        std::optional<AssetType> type;
        std::optional<size_t> find, exact;
    } cases[] = {
        {"Assets/a.txt", std::nullopt, 0, 0},
        {"Assets/a.txt", AssetType::Text, 0, 0},
        {"Assets/a.txt", AssetType::Binary, 1, 1},
        {"Assets/a.txt", AssetType::Texture, 3, 3},
        {"Assets/a.txt", AssetType::Sprite, std::nullopt, std::nullopt},
        {"a.txt", AssetType::Binary, 1, std::nullopt},
        {"a.txt", std::nullopt, 0, std::nullopt},
        {"x.txt", AssetType::Sprite, 2, std::nullopt},
        {"Assets/x.txt", AssetType::Text, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " / " + (c.type ? std::string(AssetTypeName(*c.type)) : "any"));
        EXPECT_EQ(data->Find(c.name, c.type), c.find);
        EXPECT_EQ(data->FindExact(c.name, c.type), c.exact);
    }
}

// A FIFO (or any other non-file) where a bundle should be is refused at once, never opened and waited on.
TEST(BundleDataTest, ANonFileIsRefusedWithoutBlocking) {
    TempDir dir;
    const std::string fifo = (dir / "lua_fifo").string();
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string link = (dir / "link_to_fifo").string();
    std::filesystem::create_symlink(fifo, link);
    // The link leads to the FIFO, so the check has to judge the target, while the message must
    // name the path as given. /dev/null is a character device, which would open without waiting.
    for (const std::string& path : {fifo, link, std::string("/dev/null")}) {
        std::string result = testing_support::RunInChild([&] {
            std::string error;
            auto data = BundleData::ReadFile(path, &error);
            return data ? std::string("opened") : error;
        });
        EXPECT_NE(result.find(path), std::string::npos) << result;
        EXPECT_NE(result.find("not a regular file"), std::string::npos) << result;
    }
}

// Writes a sparse file: `head` at the start, then nothing up to `size` bytes.
bool WriteSparse(const std::string& path, const std::vector<uint8_t>& head, uint64_t size) {
    // O_TRUNC lets several cases reuse one path. A short write or a failed ftruncate, as on a file
    // system that does not allow such sizes, returns false. A `size` below the length of `head`
    // would cut the head.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
              ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return ok;
}

// Header and table of contents are checked against the file's size before any data is read or
// allocated: huge files are refused by name at once, whatever memory the machine has.
TEST(BundleDataTest, HugeFilesAreJudgedByTheirHeaderAndTableBeforeTheDataIsRead) {
    constexpr uint64_t k64GiB = uint64_t(64) << 30;
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
        const char* problem;
    };
    RawBundle farEntry = RawBundle::Valid();
    // Header and table take 137 bytes, so this entry still ends inside the 64 GiB file. The bounds
    // rule holds, and the refusal has to come from another check.
    farEntry.entries[1].offset = k64GiB - 4096;
    farEntry.entries[1].crc = 0;
    RawBundle wholeFile = RawBundle::Valid();
    wholeFile.entries[1].storedSize = wholeFile.entries[1].rawSize = k64GiB - 4096;
    wholeFile.entries[1].crc = 0;
    RawBundle bigToc = RawBundle::Valid();
    // This is 256 bytes short of 4 GiB and fits in the file, so it is no case of truncation.
    bigToc.tocSize = 0xFFFFFF00u;
    const Case cases[] = {
        {"not a bundle", std::vector<uint8_t>(64, 'x'), "not a bundle file"},
        {"an entry 64 GiB in", farEntry.Bytes(), "more than the"},
        {"an entry of 64 GiB", wholeFile.Bytes(), "more than the"},
        {"a 4 GiB table of contents", bigToc.Bytes(), "larger than a bundle may be"},
    };
    for (const auto& c : cases) {
        const std::string path = (dir / "huge").string();
        if (!WriteSparse(path, c.head, k64GiB)) GTEST_SKIP() << "no sparse 64 GiB file here";
        std::string result = testing_support::RunInChild([&] {
            std::string error;
            auto data = BundleData::ReadFile(path, &error);
            return data ? std::string("opened") : error;
        });
        EXPECT_NE(result.find("cannot open bundle " + path + ": "), std::string::npos) << c.what << ": " << result;
        EXPECT_NE(result.find(c.problem), std::string::npos) << c.what << ": " << result;
    }

    // A sound bundle with a large unused tail opens, and serves its entries.
    const std::string tail = (dir / "tail").string();
    // As long as the refused files, but its entries end at data byte 11: how far the entries reach
    // decides, not the length of the file.
    ASSERT_TRUE(WriteSparse(tail, RawBundle::Valid().Bytes(), k64GiB));
    std::string result = testing_support::RunInChild([&] {
        std::string error, bytes;
        auto data = BundleData::ReadFile(tail, &error);
        if (!data) return error;
        if (!data->Extract(*data->Find("Assets/b.bin"), bytes, &error)) return error;
        return bytes;
    });
    EXPECT_EQ(result, " world");
}

// Running out of memory while reading is a message naming the file, not an exception.
TEST(BundleDataTest, AnAllocationFailureNamesTheFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit this test sets";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    // Clang reports sanitizers through __has_feature. The nested #if keeps the call away from
    // compilers that do not know it.
    GTEST_SKIP() << "sanitizers reserve more address space than the limit this test sets";
#endif
#endif
    TempDir dir;
    RawBundle big = RawBundle::Valid();
    constexpr uint64_t k1GiB = uint64_t(1) << 30;
    // 1 GiB from offset 5 fits in the 2 GiB file, so the layout is sound and reading gets as far
    // as the allocation.
    big.entries[1].storedSize = big.entries[1].rawSize = k1GiB;
    big.entries[1].crc = 0;
    const std::string path = (dir / "big").string();
    if (!WriteSparse(path, big.Bytes(), 2 * k1GiB)) GTEST_SKIP() << "no sparse file here";
    std::string result = testing_support::RunInChild([&] {
        // Room for what the process has mapped now and a little more, but not for 1 GiB of data.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        // A skip has to be declared in the parent, so the child returns a marker for it.
        if (pages <= 0) return std::string("<no statm>");
        rlimit limit{};
        // The first number in statm is the mapped size in pages. With 50000 pages of 4096 bytes
        // the limit is about 195 + 256 = 451 MiB, too little for 1 GiB. It binds the child alone,
        // so later tests are not affected.
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t(256) << 20);
        setrlimit(RLIMIT_AS, &limit);
        std::string error;
        auto data = BundleData::ReadFile(path, &error);
        return data ? std::string("opened") : error;
    });
    if (result == "<no statm>") GTEST_SKIP() << "no /proc/self/statm";
    EXPECT_NE(result.find("cannot open bundle " + path + ": not enough memory"), std::string::npos) << result;
}

} // namespace
