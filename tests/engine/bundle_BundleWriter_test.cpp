/*
 * Drives the bundle writer and checks what comes out by reading it back. Most of the tests add
 * entries to a writer, turn it into bytes and hand these to BundleData, whose entries, look-ups
 * and extracted contents are compared with what went in. Two tests go through the disk instead,
 * one for replacing a bundle that is already there and one for a path that cannot be written. The
 * payload helpers give the same bytes for the same arguments, so a test calls them again for the
 * expected value and keeps no copy.
 */
#include "engine/bundle/BundleWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "engine/bundle/BundleData.h"
#include "support/TempDir.h"

namespace {
using namespace engine;
using testing_support::TempDir;
using Compression = BundleWriter::Compression;

// Adds whole lines until there are at least n bytes, then cuts the last line, so the result is
// exactly n bytes long. With n = 0 the loop does not run and the string is empty.
std::string Compressible(size_t n) {
    std::string text;
    while (text.size() < n) text += "local x = require('a.b') -- repeated text compresses well\n";
    text.resize(n);
    return text;
}

// The standard fixes the number sequence of mt19937, so one seed gives the same bytes on every
// platform. Each byte is the low eight bits of one 32-bit number.
std::string Random(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(n, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    return bytes;
}

// A bundle that does not parse is recorded as a failure but still returned as null, since EXPECT
// does not leave the function. Callers therefore ASSERT the pointer before they use it.
std::shared_ptr<const BundleData> Parse(const BundleWriter& writer) {
    std::string error;
    auto data = BundleData::Parse(writer.ToBytes(), "memory", &error);
    EXPECT_TRUE(data) << error;
    return data;
}

std::string Extract(const BundleData& data, const std::string& name) {
    auto index = data.Find(name);
    EXPECT_TRUE(index.has_value()) << name;
    std::string bytes, error;
    EXPECT_TRUE(data.Extract(*index, bytes, &error)) << error;
    return bytes;
}

TEST(BundleWriterTest, RoundTripKeepsNamesTypesOrderDependenciesAndBytes) {
    BundleWriter writer("ui/common");
    writer.SetDependencies({"shared/fonts", "shared/atlas"});
    // The length must be given: without it the constructor stops at the first NUL and the string
    // is just "a". The five bytes are a, NUL, b, NUL, c.
    const std::string withNul("a\0b\0c", 5);
    writer.Add("Assets/Lua/Main.lua.bytes", AssetType::Text, Compressible(5000));
    writer.Add("b.bin", AssetType::Binary, withNul, Compression::None);
    // No bytes at all, with zlib forced: the entry must still come back as an empty string and not
    // as an error.
    writer.Add("empty.txt", AssetType::Text, std::string(), Compression::Zlib);
    writer.Add("noise.bin", AssetType::Binary, Random(3000, 7));
    auto data = Parse(writer);
    ASSERT_TRUE(data);

    EXPECT_EQ(data->BundleName(), "ui/common");
    EXPECT_EQ(data->Dependencies(), (std::vector<std::string>{"shared/fonts", "shared/atlas"}));
    // Stops the test here on a wrong count, because the lines below index the entries.
    ASSERT_EQ(data->Entries().size(), 4u);
    EXPECT_EQ(data->Entries()[0].name, "Assets/Lua/Main.lua.bytes");
    EXPECT_EQ(data->Entries()[1].name, "b.bin");
    EXPECT_EQ(data->Entries()[0].type, AssetType::Text);
    EXPECT_EQ(data->Entries()[1].type, AssetType::Binary);
    EXPECT_EQ(Extract(*data, "Assets/Lua/Main.lua.bytes"), Compressible(5000));
    EXPECT_EQ(Extract(*data, "b.bin"), withNul);
    EXPECT_EQ(Extract(*data, "empty.txt"), "");
    EXPECT_EQ(Extract(*data, "noise.bin"), Random(3000, 7));
}

TEST(BundleWriterTest, CompressionModesDecideWhatIsStored) {
    BundleWriter writer;
    writer.Add("text-auto", AssetType::Text, Compressible(4000), Compression::Auto);
    writer.Add("noise-auto", AssetType::Binary, Random(4000, 1), Compression::Auto);
    writer.Add("text-none", AssetType::Text, Compressible(4000), Compression::None);
    writer.Add("noise-zlib", AssetType::Binary, Random(4000, 2), Compression::Zlib);
    auto data = Parse(writer);
    ASSERT_TRUE(data);
    // Entries keep the order of the Add calls, so e[0] to e[3] are the four entries above.
    const auto& e = data->Entries();
    EXPECT_TRUE(e[0].IsCompressed());
    // The raw size is 4000, so the stored size must be below 1000.
    EXPECT_LT(e[0].storedSize, e[0].rawSize / 4);
    EXPECT_FALSE(e[1].IsCompressed()) << "random bytes do not shrink, so auto stores them as they are";
    EXPECT_EQ(e[1].storedSize, 4000u);
    EXPECT_FALSE(e[2].IsCompressed());
    EXPECT_TRUE(e[3].IsCompressed()) << "zlib is forced even when it does not pay";
    EXPECT_EQ(Extract(*data, "noise-zlib"), Random(4000, 2));
}

TEST(BundleWriterTest, SameContentGivesSameBytes) {
    // Each call makes a new writer from the same input, so the comparison fails if anything that
    // changes from run to run, such as a clock value, gets into the bytes.
    auto build = [] {
        BundleWriter writer("lua/lua");
        writer.SetDependencies({"x"});
        writer.Add("a", AssetType::Text, Compressible(900));
        writer.Add("b", AssetType::Binary, Random(100, 3));
        return writer.ToBytes();
    };
    EXPECT_EQ(build(), build());
}

TEST(BundleWriterTest, RefusesNamesTheReaderWouldReject) {
    BundleWriter writer("b");
    writer.Add("a", AssetType::Text, std::string("x"));
    EXPECT_THROW(writer.Add("a", AssetType::Text, std::string("y")), std::invalid_argument);
    EXPECT_THROW(writer.Add("", AssetType::Text, std::string("y")), std::invalid_argument);
    // The byte 0xFF cannot occur in UTF-8.
    EXPECT_THROW(writer.Add("bad\xFF", AssetType::Text, std::string("y")), std::invalid_argument);
    // The explicit length of 4 makes the NUL part of the name; the plain literal would be the
    // valid name "nul".
    EXPECT_THROW(writer.Add(std::string("nul\0", 4), AssetType::Text, std::string("y")), std::invalid_argument);
    EXPECT_THROW(writer.Add(std::string(70000, 'n'), AssetType::Text, std::string("y")), std::invalid_argument);
    EXPECT_THROW(writer.SetDependencies({""}), std::invalid_argument);
    // 0xC3 begins a two-byte UTF-8 sequence whose second byte is absent here. The bundle's own
    // name is checked as early as the constructor.
    EXPECT_THROW(BundleWriter("bad\xC3"), std::invalid_argument);
    // The refused calls left nothing behind: just the first entry counts.
    EXPECT_EQ(writer.EntryCount(), 1u);
}

// An image gives a texture and a sprite of one asset path; a second entry of the same type is still refused.
TEST(BundleWriterTest, ANameMayComeBackOnlyWithAnotherType) {
    BundleWriter writer("art");
    const std::string path = "Assets/Vaskor/Art/Image/btn.png";
    writer.Add(path, AssetType::Texture, std::string("png bytes"));
    writer.Add(path, AssetType::Sprite, std::string("{\"texture\":1}"));
    // The content differs from the first sprite's, yet the entry is refused: name and type alone
    // decide what a duplicate is.
    EXPECT_THROW(writer.Add(path, AssetType::Sprite, std::string("{}")), std::invalid_argument);
    EXPECT_THROW(writer.Add(path, AssetType::Texture, std::string("again")), std::invalid_argument);
    EXPECT_EQ(writer.EntryCount(), 2u);
    auto data = Parse(writer);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->Entries().size(), 2u);
    // The look-up gives an optional index. An empty one is unequal to 0, so a miss cannot pass for
    // the first entry.
    EXPECT_EQ(data->Find(path, AssetType::Texture), 0u);
    EXPECT_EQ(data->Find(path, AssetType::Sprite), 1u);
    EXPECT_EQ(data->Find(path), 0u) << "an untyped look-up takes the first entry of the name";
    EXPECT_EQ(data->Find("btn.png", AssetType::Sprite), 1u) << "the shared name is still one unique file name";
    EXPECT_FALSE(data->Find(path, AssetType::Material));
}

TEST(BundleWriterTest, WriteCreatesFoldersReplacesAtomicallyAndLeavesNoTemporaryFile) {
    TempDir dir;
    // None of the folders below the temporary one exist yet, so the first Write has to make the
    // whole chain.
    std::string path = (dir / "AssetBundles/Android/lua/lua").string();
    BundleWriter first("lua/lua");
    first.Add("one", AssetType::Text, std::string("first"));
    first.Write(path);
    BundleWriter second("lua/lua");
    second.Add("two", AssetType::Text, std::string("second"));
    second.Write(path);

    std::string error;
    auto data = BundleData::ReadFile(path, &error);
    ASSERT_TRUE(data) << error;
    EXPECT_FALSE(data->Find("one"));
    EXPECT_EQ(Extract(*data, "two"), "second");
    // Both checks are needed: the name check alone would also pass for an empty folder, while the
    // count alone would accept one file with a wrong name.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "AssetBundles/Android/lua")) {
        ++files;
        EXPECT_EQ(entry.path().filename(), "lua");
    }
    EXPECT_EQ(files, 1u);
}

TEST(BundleWriterTest, WriteFailureNamesThePath) {
    TempDir dir;
    // A plain file stands where the path needs a folder, so "blocker/sub" cannot be created.
    dir.Write("blocker", "a file where a folder must go");
    std::string path = (dir / "blocker/sub/bundle").string();
    BundleWriter writer("x");
    try {
        writer.Write(path);
        // FAIL records the failure and returns from the test, so a Write that succeeds does not
        // reach the handler below.
        FAIL() << "writing below a file must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

} // namespace
