#include "engine/io/SettingsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "support/TempDir.h"

namespace {

using engine::SettingsStore;
using testing_support::ReadFile;
using testing_support::TempDir;

// Points the data folder at a fresh temporary folder and gives the store a clean start.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        mSavedFolder = engine::Platform::Current().persistentDataPath;
        Use(mData);
    }
    void TearDown() override {
        engine::Platform::Current().persistentDataPath = mSavedFolder;
        SettingsStore::Reset();
    }
    void Use(const TempDir& dir) {
        engine::Platform::Current().persistentDataPath = dir.Str();
        SettingsStore::Reset();
    }
    std::string File() const { return (mData / SettingsStore::kFileName).string(); }

    TempDir mData;
    std::string mSavedFolder;
};

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A store file from a hand-made body, with a correct checksum.
std::string WithCrc(std::string body) {
    uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    PutU32(body, static_cast<uint32_t>(crc));
    return body;
}

std::string Header(uint32_t version, uint32_t count) {
    std::string out = "VSKS";
    PutU32(out, version);
    PutU32(out, count);
    return out;
}

std::string IntEntry(const std::string& key, int32_t value) {
    std::string out(1, '\x01');
    PutU32(out, static_cast<uint32_t>(key.size()));
    out += key;
    PutU32(out, static_cast<uint32_t>(value));
    return out;
}

SettingsStore::Map Sample() {
    SettingsStore::Map values;
    values["level"] = int32_t{-42};
    values["max"] = int32_t{2147483647};
    values["volume"] = 0.75f;
    values["tiny"] = -1.5e-38f;
    values["name"] = std::string("Hero \xE4\xB8\xAD");
    values["empty"] = std::string();
    values[""] = std::string("empty key");
    values[std::string("bin\0key", 7)] = std::string("a\0b\xFF", 4);
    return values;
}

TEST(SettingsStoreFormat, SerializeAndParseRoundTripEveryType) {
    SettingsStore::Map values = Sample();
    std::string bytes = SettingsStore::Serialize(values);
    SettingsStore::Map back;
    std::string error;
    ASSERT_TRUE(SettingsStore::Parse(bytes, back, error)) << error;
    EXPECT_EQ(back, values);

    SettingsStore::Map empty;
    ASSERT_TRUE(SettingsStore::Parse(SettingsStore::Serialize(empty), back, error)) << error;
    EXPECT_TRUE(back.empty());
}

TEST(SettingsStoreFormat, EveryTruncationAndEveryFlippedByteIsRefused) {
    std::string bytes = SettingsStore::Serialize(Sample());
    SettingsStore::Map out;
    std::string error;
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(SettingsStore::Parse(std::string_view(bytes).substr(0, n), out, error)) << "prefix " << n;
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string damaged = bytes;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        EXPECT_FALSE(SettingsStore::Parse(damaged, out, error)) << "byte " << i;
        EXPECT_TRUE(out.empty()) << "a refused file leaves nothing behind";
    }
}

TEST(SettingsStoreFormat, WellSealedButInvalidContentsAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"newer version", WithCrc(Header(2, 0)), "unknown version 2"},
        {"duplicate key", WithCrc(Header(1, 2) + IntEntry("a", 1) + IntEntry("a", 2)), "duplicate key"},
        {"stray bytes", WithCrc(Header(1, 1) + IntEntry("a", 1) + "xx"), "stray bytes"},
        {"count beyond the file", WithCrc(Header(1, 1000000)), "does not fit"},
        {"unknown type", WithCrc(Header(1, 1) + std::string("\x09\0\0\0\0\0\0\0\0", 9)), "unknown type 9"},
        {"key longer than the file", WithCrc(Header(1, 1) + std::string("\x01\xFF\xFF\xFF\x7F\0\0\0\0", 9)),
         "truncated"},
        {"other magic", WithCrc("XXXX" + Header(1, 0).substr(4)), "not a settings store"},
    };
    for (const auto& c : cases) {
        SettingsStore::Map out;
        std::string error;
        EXPECT_FALSE(SettingsStore::Parse(c.bytes, out, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    // The same construction with valid contents is accepted, so the cases above fail for their reason.
    SettingsStore::Map out;
    std::string error;
    ASSERT_TRUE(SettingsStore::Parse(WithCrc(Header(1, 1) + IntEntry("a", 7)), out, error)) << error;
    EXPECT_EQ(std::get<int32_t>(out.at("a")), 7);
}

TEST_F(SettingsStoreTest, ValuesAreTypedAndSurviveAReload) {
    SettingsStore::SetInt("coins", 1200);
    SettingsStore::SetFloat("volume", 0.5f);
    SettingsStore::SetString("name", "Vaskor");
    EXPECT_EQ(SettingsStore::GetInt("coins"), 1200);
    EXPECT_EQ(SettingsStore::GetInt("name", -1), -1) << "a string does not read as an int";
    EXPECT_EQ(SettingsStore::GetString("coins", "none"), "none");
    EXPECT_EQ(SettingsStore::GetFloat("missing", 2.5f), 2.5f);
    EXPECT_TRUE(SettingsStore::HasKey("name"));
    EXPECT_FALSE(SettingsStore::HasKey("missing"));
    ASSERT_TRUE(SettingsStore::Save());
    EXPECT_FALSE(std::filesystem::exists(File() + ".tmp")) << "the temporary file is renamed, not left behind";

    SettingsStore::Reset();
    EXPECT_EQ(SettingsStore::GetInt("coins"), 1200);
    EXPECT_EQ(SettingsStore::GetFloat("volume"), 0.5f);
    EXPECT_EQ(SettingsStore::GetString("name"), "Vaskor");
}

TEST_F(SettingsStoreTest, DeletionsReachTheDiskOnlyWithTheNextSave) {
    SettingsStore::SetInt("a", 1);
    SettingsStore::SetInt("b", 2);
    ASSERT_TRUE(SettingsStore::Save());
    SettingsStore::DeleteKey("a");
    EXPECT_FALSE(SettingsStore::HasKey("a"));
    SettingsStore::Reset();
    EXPECT_TRUE(SettingsStore::HasKey("a")) << "not saved yet";

    SettingsStore::DeleteAll();
    EXPECT_FALSE(SettingsStore::HasKey("b"));
    ASSERT_TRUE(SettingsStore::Save());
    SettingsStore::Reset();
    EXPECT_FALSE(SettingsStore::HasKey("a"));
    EXPECT_FALSE(SettingsStore::HasKey("b"));
}

TEST_F(SettingsStoreTest, TheStoreFollowsTheDataFolder) {
    SettingsStore::SetString("where", "first");
    ASSERT_TRUE(SettingsStore::Save());
    TempDir other;
    engine::Platform::Current().persistentDataPath = other.Str(); // no Reset: the change alone is enough
    EXPECT_FALSE(SettingsStore::HasKey("where"));
    SettingsStore::SetString("where", "second");
    ASSERT_TRUE(SettingsStore::Save());
    engine::Platform::Current().persistentDataPath = mData.Str();
    EXPECT_EQ(SettingsStore::GetString("where"), "first");
    engine::Platform::Current().persistentDataPath = other.Str();
    EXPECT_EQ(SettingsStore::GetString("where"), "second");
}

TEST_F(SettingsStoreTest, ADamagedFileReadsAsEmptyAndIsKeptUntilASaveReplacesIt) {
    const std::string garbage = "VSKS\x01\0\0\0 this is not a store";
    mData.Write(SettingsStore::kFileName, garbage);
    engine::LogCapture log;
    EXPECT_FALSE(SettingsStore::HasKey("anything"));
    EXPECT_EQ(log.Count("is damaged"), 1u);
    EXPECT_TRUE(log.Contains(File()));

    SettingsStore::SetInt("fresh", 5);
    SettingsStore::DeleteKey("other");
    SettingsStore::DeleteAll();
    SettingsStore::SetInt("fresh", 6);
    EXPECT_EQ(ReadFile(File()), garbage) << "memory changes leave the damaged file alone";

    ASSERT_TRUE(SettingsStore::Save());
    EXPECT_EQ(ReadFile(File() + ".corrupt"), garbage) << "kept aside for whoever looks into it";
    SettingsStore::Reset();
    EXPECT_EQ(SettingsStore::GetInt("fresh"), 6);
    EXPECT_EQ(log.Count("is damaged"), 1u) << "the new file reads cleanly";
}

TEST_F(SettingsStoreTest, AFailedSaveLeavesThePreviousFileAndIsReported) {
    SettingsStore::SetInt("v", 1);
    ASSERT_TRUE(SettingsStore::Save());
    const std::string before = ReadFile(File());
    // A folder where the temporary file must go makes the write fail (permissions do not stop root).
    std::filesystem::create_directory(File() + ".tmp");
    SettingsStore::SetInt("v", 2);
    engine::LogCapture log;
    EXPECT_FALSE(SettingsStore::Save());
    EXPECT_TRUE(log.Contains("cannot write " + File() + ".tmp")) << (log.Lines().empty() ? "" : log.Lines()[0].text);
    EXPECT_EQ(ReadFile(File()), before);
    EXPECT_EQ(SettingsStore::GetInt("v"), 2) << "memory keeps the new value for the next try";
}

TEST_F(SettingsStoreTest, ASavedValueSurvivesTheProcessBeingKilledRightAfter) {
    SettingsStore::SetInt("kept", 1);
    ASSERT_TRUE(SettingsStore::Save());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SettingsStore::SetInt("kept", 77);
        SettingsStore::SetString("added", "yes");
        bool saved = SettingsStore::Save();
        SettingsStore::DeleteKey("kept"); // never saved
        if (saved) raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child failed to save";
    SettingsStore::Reset();
    EXPECT_EQ(SettingsStore::GetInt("kept"), 77);
    EXPECT_EQ(SettingsStore::GetString("added"), "yes");
}

} // namespace
