/*
 * Checks the fog file format through in-memory reads and writes, then through real files in a
 * temporary folder. A file is a four-byte little-endian signed count followed by one byte per
 * cell, and the count, not the file's length, decides how much is read. Saving overwrites in place
 * without shortening the file, so the reading rule and the saving rule depend on each other.
 */
#include "fog/FogFile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {
using Vaskor::LoadFogFile;
using Vaskor::ReadFogFile;
using Vaskor::SaveFogFile;
using Vaskor::WriteFogFile;
using Bytes = std::vector<uint8_t>;

Bytes FileBytes(const std::filesystem::path& path) {
    std::string text = testing_support::ReadFile(path);
    return Bytes(text.begin(), text.end());
}

TEST(FogFile, CountIsLittleEndianThenTheCells) {
    Bytes grid(128 * 128, 255);
    grid[0] = 0;
    grid.back() = 7;
    const Bytes file = WriteFogFile(grid);
    // 4 count bytes plus 128 * 128 = 16384 cells; 16384 is 0x4000, hence the count bytes 00 40 00
    // 00.
    ASSERT_EQ(file.size(), 16388u);
    EXPECT_EQ((Bytes{file.begin(), file.begin() + 4}), (Bytes{0x00, 0x40, 0x00, 0x00}));
    EXPECT_EQ(file[4], 0);
    EXPECT_EQ(file.back(), 7);
    std::string error;
    auto back = ReadFogFile(file, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, grid);
}

TEST(FogFile, ReadingGoesByTheCountAndIgnoresTheTail) {
    const Bytes file{3, 0, 0, 0, 10, 20, 30, 40, 50};
    std::string error;
    auto values = ReadFogFile(file, error);
    ASSERT_TRUE(values) << error;
    EXPECT_EQ(*values, (Bytes{10, 20, 30}));
}

TEST(FogFile, MalformedFilesAreRefusedWithAReason) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* words;
    };
    // The sign is judged apart from the length: ff ff ff ff reads as -1, while ff ff ff 7f is the
    // largest positive count and fails because two bytes cannot hold it.
    const Case cases[] = {
        {"empty", {}, "no count"},
        {"half a count", {4, 0}, "no count"},
        {"count past the bytes", {5, 0, 0, 0, 1, 2, 3}, "cut short"},
        {"negative count", {0xff, 0xff, 0xff, 0xff, 1, 2}, "negative"},
        {"absurd count", {0xff, 0xff, 0xff, 0x7f, 1, 2}, "cut short"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadFogFile(c.bytes, error)) << c.name;
        EXPECT_NE(error.find(c.words), std::string::npos) << c.name << ": " << error;
    }
}

TEST(FogFile, SavingOverALongerFileKeepsItsTail) {
    testing_support::TempDir dir;
    const std::string path = (dir / "fogvalue.dat").string();
    std::string error;
    ASSERT_TRUE(SaveFogFile(path, Bytes(8, 200), error)) << error;
    ASSERT_TRUE(SaveFogFile(path, Bytes{1, 2, 3}, error)) << error;
    // The second save replaces the count and three cells; the last five bytes of 200 are left from
    // the first save, and the load below must not return them.
    EXPECT_EQ(FileBytes(path), (Bytes{3, 0, 0, 0, 1, 2, 3, 200, 200, 200, 200, 200}));
    bool missing = true;
    auto values = LoadFogFile(path, missing, error);
    ASSERT_TRUE(values) << error;
    EXPECT_FALSE(missing);
    EXPECT_EQ(*values, (Bytes{1, 2, 3}));
}

TEST(FogFile, MissingAndUnreadableFilesAreTold) {
    testing_support::TempDir dir;
    std::string error;
    bool missing = false;
    // A missing file yields no values but also no error text, so the flag is what tells it from a
    // real failure.
    EXPECT_FALSE(LoadFogFile((dir / "fogvalue.dat").string(), missing, error));
    EXPECT_TRUE(missing);
    EXPECT_EQ(error, "");

    std::filesystem::create_directory(dir / "folder");
    // The folder exists, so the flag, still true from the call above, must be set back to false by
    // the load itself.
    EXPECT_FALSE(LoadFogFile((dir / "folder").string(), missing, error));
    EXPECT_FALSE(missing);
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;

    EXPECT_FALSE(SaveFogFile((dir / "no/such/folder/fogvalue.dat").string(), Bytes{1}, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

} // namespace
