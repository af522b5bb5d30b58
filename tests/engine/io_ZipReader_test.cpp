/*
 * Feeds ZipReader archives made by a library, by the zip command or by hand, and checks what comes
 * out. The bytes go through ZipReader::Open to a reader, then ReadAll streams the entries back for
 * comparison with the source data. Failures arrive in one error string; a stream holds its own
 * message until ReadAll copies it there.
 */
#include "engine/io/ZipReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "support/TempDir.h"
#include "support/ZipFiles.h"

namespace {

using engine::ZipReader;
using testing_support::MakeZip;
using testing_support::ZipEntry;

struct Read {
    std::string name;
    bool bDirectory;
    std::string data;
};

// Every entry in order, each read in pieces of `piece` bytes; the first error ends it.
std::vector<Read> ReadAll(ZipReader& reader, size_t piece, std::string* error) {
    std::vector<Read> out;
    for (size_t i = 0; i < reader.EntryCount(); ++i) {
        ZipReader::Entry entry;
        // A failure returns only the entries finished before it, so callers tell it by the count
        // or by error, not by an empty result.
        if (!reader.GetEntry(i, entry, error)) return out;
        Read r{entry.name, entry.bDirectory, {}};
        if (!entry.bDirectory) {
            auto stream = reader.OpenEntry(i, error);
            if (!stream) return out;
            std::string buffer(piece, '\0');
            // Read gives the number of bytes put in buffer, 0 at the end and a negative number on
            // failure. Only the first n bytes are fresh, so only they are appended.
            for (int64_t n; (n = stream->Read(buffer.data(), piece)) != 0;) {
                if (n < 0) {
                    *error = stream->error();
                    return out;
                }
                r.data.append(buffer, 0, static_cast<size_t>(n));
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Repeatable noise: the same n and seed give the same bytes, so a test can build its expected data
// again. The unsigned seed wraps at 32 bits, and the top byte is used because the low bits of such
// a generator soon repeat.
std::string Bytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    return s;
}

TEST(ZipReader, ReadsLibzipArchivesStoredDeflatedAndFoldersInOrder) {
    const std::string big = Bytes(70000, 7), text(5000, 'a');
    std::string archive = MakeZip({{"Resources/", "", false, true},
                                   {"Resources/lua/lua", big, true},
                                   {"readme.txt", text, false},
                                   {"empty.bin", "", true}});
    std::string error;
    auto reader = ZipReader::Open(archive, &error);
    ASSERT_TRUE(reader) << error;
    // One byte, a middling buffer and one larger than any entry here. The same reader serves the
    // three rounds, so entries must open again after being read to the end.
    for (size_t piece : {size_t(1), size_t(1024), size_t(100000)}) {
        auto entries = ReadAll(*reader, piece, &error);
        ASSERT_EQ(entries.size(), 4u) << error;
        EXPECT_EQ(entries[0].name, "Resources/");
        EXPECT_TRUE(entries[0].bDirectory);
        EXPECT_EQ(entries[1].name, "Resources/lua/lua");
        EXPECT_EQ(entries[1].data, big);
        EXPECT_EQ(entries[2].data, text);
        EXPECT_FALSE(entries[2].bDirectory);
        EXPECT_EQ(entries[3].data, "");
    }
    ZipReader::Entry deflated;
    ASSERT_TRUE(reader->GetEntry(2, deflated, &error));
    EXPECT_EQ(deflated.size, text.size());
    EXPECT_LT(deflated.compressedSize, text.size()) << "written deflated";
}

TEST(ZipReader, ReadsArchivesOfTheZipCommand) {
    testing_support::TempDir src;
    src.Write("a/b/c.txt", "hello");
    src.Write("top.bin", Bytes(3000, 3));
    for (const char* options : {"-r -0", "-r -9", "-r -D -9"}) {
        std::string archive = testing_support::ZipCommand(src.Str(), options);
        ASSERT_FALSE(archive.empty()) << "zip " << options;
        std::string error;
        auto reader = ZipReader::Open(archive, &error);
        ASSERT_TRUE(reader) << error;
        std::map<std::string, Read> byName;
        // Entries are looked up by name, so the order zip writes them in does not matter. For a
        // missing name operator[] inserts an empty Read, which fails the comparisons below.
        for (auto& r : ReadAll(*reader, 1024, &error)) byName[r.name] = r;
        EXPECT_EQ(error, "") << options;
        EXPECT_EQ(byName["a/b/c.txt"].data, "hello") << options;
        EXPECT_EQ(byName["top.bin"].data, Bytes(3000, 3)) << options;
        if (std::string(options).find("-D") == std::string::npos) {
            EXPECT_TRUE(byName["a/b/"].bDirectory) << options;
        }
    }
}

TEST(ZipReader, AnEmptyArchiveHasNoEntries) {
    // The second archive is a bare end-of-central-directory record: 4 signature bytes and 18
    // zeros, the least such a record can have.
    for (const std::string& archive : {MakeZip({}), std::string("PK\x05\x06", 4) + std::string(18, '\0')}) {
        std::string error;
        auto reader = ZipReader::Open(archive, &error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->EntryCount(), 0u);
    }
}

TEST(ZipReader, BytesThatAreNoArchiveAreAClearError) {
    for (const std::string& bytes : {std::string(), std::string("<html>404</html>"), Bytes(5000, 1),
                                     std::string("PK\x03\x04", 4) + Bytes(100, 2)}) {
        std::string error;
        EXPECT_FALSE(ZipReader::Open(bytes, &error));
        EXPECT_TRUE(error.starts_with("not a readable ZIP archive: ")) << error;
    }
}

// A flipped byte in an entry's data is a read error, stored or deflated, however it is read.
TEST(ZipReader, DataThatDoesNotMatchItsCrcIsAReadError) {
    for (bool stored : {true, false}) {
        std::string archive = MakeZip({{"f.bin", Bytes(4000, 9) + std::string(4000, 'x'), stored}});
        // The flip lands in the eleventh data byte and leaves the headers alone, so Open must
        // still succeed and the fault shows on reading.
        archive[testing_support::FirstEntryDataOffset(archive) + 10] ^= 0x01;
        std::string error;
        auto reader = ZipReader::Open(archive, &error);
        ASSERT_TRUE(reader) << error;
        ReadAll(*reader, 1024, &error);
        EXPECT_FALSE(error.empty()) << (stored ? "stored" : "deflated");
    }
}

// An entry whose declared size is far beyond its data (both headers edited) does not read as whole.
TEST(ZipReader, AHugeDeclaredSizeIsNotBelieved) {
    std::string archive = MakeZip({{"f.bin", std::string(100, 'x'), true}});
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) archive[at + i] = static_cast<char>(v >> (8 * i));
    };
    put32(22, 0xFFFFFFF0u); // local header: uncompressed size
    // The entry's data is a run of x, so it cannot hold this signature; the uncompressed size is
    // 24 bytes into the central header.
    size_t central = archive.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    put32(central + 24, 0xFFFFFFF0u);
    std::string error;
    auto reader = ZipReader::Open(archive, &error);
    // Refusing the archive at once is as good as failing while reading; only a silent success
    // breaks the test.
    if (!reader) {
        EXPECT_FALSE(error.empty());
        return;
    }
    auto entries = ReadAll(*reader, 1024, &error);
    EXPECT_FALSE(error.empty()) << "read " << (entries.empty() ? 0 : entries[0].data.size()) << " bytes as whole";
}

} // namespace
