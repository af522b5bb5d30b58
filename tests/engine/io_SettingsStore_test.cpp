/*
 * Tests the settings store from its byte format up to a whole scripted client. The format tests
 * give Parse good, damaged and hand-built bytes. The fixture tests change values in memory, save,
 * and then call Reset so that the next read has to come from the disk. The store and the data
 * folder path are process-wide, so the fixture swaps the path in and puts it back. Later tests add
 * quitting and pausing, other processes that write the same file, and two client runs over one
 * folder.
 */
#include "engine/io/SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Platform.h"
#include "engine/io/Files.h"
#include "support/PackedClient.h"
#include "support/TempDir.h"

namespace {

using engine::SettingsStore;
using testing_support::ReadFile;
using testing_support::TempDir;

// Points the data folder at a fresh temporary folder and gives the store a clean start.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be read before Use overwrites it.
        mSavedFolder = engine::Platform::Current().persistentDataPath;
        Use(mData);
    }
    void TearDown() override {
        // The path goes back before the reset, so whatever uses the store next starts empty and on
        // the original folder.
        engine::Platform::Current().persistentDataPath = mSavedFolder;
        SettingsStore::Reset();
    }
    // Tests that open an EngineScope call this again inside it, so that the folder and the empty
    // store are set after the scope has started.
    void Use(const TempDir& dir) {
        engine::Platform::Current().persistentDataPath = dir.Str();
        SettingsStore::Reset();
    }
    std::string File() const { return (mData / SettingsStore::kFileName).string(); }
    // Lists everything in the folder, so a forgotten temporary or an unexpected extra file makes a
    // comparison fail. A set makes the order of iteration irrelevant.
    std::set<std::string> FolderEntries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mData.Path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    // As a member it exists before SetUp and outlives TearDown, so the store never points at a
    // removed folder. gtest builds a new fixture for each test, which gives each one its own
    // folder.
    TempDir mData;
    std::string mSavedFolder;
};

// Lowers this process's file size limit while it lives; writes past it fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &mSaved);
        // By default SIGXFSZ ends the process. With the signal ignored, the write returns an error
        // that the store can report.
        mPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = mSaved;
        // Only the soft limit is lowered. The hard limit stays, which lets the destructor raise
        // the soft one again without privileges.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        // The limit is lifted before the old handler returns, so no write can meet the low limit
        // with the deadly default action in place.
        setrlimit(RLIMIT_FSIZE, &mSaved);
        std::signal(SIGXFSZ, mPreviousHandler);
    }

private:
    rlimit mSaved{};
    void (*mPreviousHandler)(int) = SIG_DFL;
};

// Writes the lowest byte first on any machine: 1000000 is 0xF4240 and becomes 40 42 0F 00.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A store file from a hand-made body, with a correct checksum.
std::string WithCrc(std::string body) {
    // The inner call with Z_NULL yields zlib's starting value. The checksum covers the whole body,
    // magic included, and is appended last so that it does not cover itself.
    uLong crc =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    PutU32(body, static_cast<uint32_t>(crc));
    return body;
}

// Twelve bytes: magic, version and entry count. The count is whatever the caller says, which lets
// a test promise more entries than it supplies.
std::string Header(uint32_t version, uint32_t count) {
    std::string out = "VSKS";
    PutU32(out, version);
    PutU32(out, count);
    return out;
}

// Type byte 1, key length, key, value. Key "a" with value 7 takes 1 + 4 + 1 + 4 = 10 bytes. A
// negative value is stored as its two's complement.
std::string IntEntry(const std::string& key, int32_t value) {
    std::string out(1, '\x01');
    PutU32(out, static_cast<uint32_t>(key.size()));
    out += key;
    PutU32(out, static_cast<uint32_t>(value));
    return out;
}

// Holds the values a careless format would lose: the largest int, a float close to the smallest
// normal one, an empty string, an empty key, and zero bytes inside both a key and a value. The
// explicit int32_t and std::string pick the stored type.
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
    // back still holds the sample here, so the check below also shows that Parse replaces the old
    // content.
    ASSERT_TRUE(SettingsStore::Parse(SettingsStore::Serialize(empty), back, error)) << error;
    EXPECT_TRUE(back.empty());
}

TEST(SettingsStoreFormat, EveryTruncationAndEveryFlippedByteIsRefused) {
    std::string bytes = SettingsStore::Serialize(Sample());
    SettingsStore::Map out;
    std::string error;
    // Stops one byte short of the full length, because the complete text is valid.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(SettingsStore::Parse(std::string_view(bytes).substr(0, n), out, error)) << "prefix " << n;
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string damaged = bytes;
        // XOR with a nonzero value changes the byte whatever it was. CRC-32 detects every error
        // confined to 32 neighbouring bits, so no single damaged byte can slip through.
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        EXPECT_FALSE(SettingsStore::Parse(damaged, out, error)) << "byte " << i;
        EXPECT_TRUE(out.empty()) << "a refused file leaves nothing behind";
    }
}

// The checksums are correct, so each refusal has to come from the check behind them. The count
// case promises a million entries with no bytes after the header, and the long key claims
// 0x7FFFFFFF bytes where four are left; both must be refused by comparing with the size of the
// file.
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
    // Matching part of the message ties each refusal to its own cause; a bare false could come
    // from any other check.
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
    // Reading with the wrong type acts like a missing key and gives the caller's default.
    EXPECT_EQ(SettingsStore::GetInt("name", -1), -1) << "a string does not read as an int";
    EXPECT_EQ(SettingsStore::GetString("coins", "none"), "none");
    EXPECT_EQ(SettingsStore::GetFloat("missing", 2.5f), 2.5f);
    EXPECT_TRUE(SettingsStore::HasKey("name"));
    EXPECT_FALSE(SettingsStore::HasKey("missing"));
    ASSERT_TRUE(SettingsStore::Save());
    EXPECT_FALSE(std::filesystem::exists(File() + ".tmp")) << "the temporary file is renamed, not left behind";
    // The lock file stays after a save and is part of the normal folder content.
    EXPECT_EQ(FolderEntries(), (std::set<std::string>{"settings.dat", "settings.dat.lock"}));

    // Drops the values in memory, so the three reads below have to load the file.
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
    // The reset discards the deletion along with the rest of the memory, and the file still has
    // both keys.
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
    // Each value was saved before its folder was left, so switching back and forth can find both
    // on the disk.
    EXPECT_EQ(SettingsStore::GetString("where"), "first");
    engine::Platform::Current().persistentDataPath = other.Str();
    EXPECT_EQ(SettingsStore::GetString("where"), "second");
}

TEST_F(SettingsStoreTest, ADamagedFileReadsAsEmptyAndIsKeptUntilASaveReplacesIt) {
    const std::string garbage = "VSKS\x01\0\0\0 this is not a store";
    mData.Write(SettingsStore::kFileName, garbage);
    engine::LogCapture log;
    EXPECT_FALSE(SettingsStore::HasKey("anything"));
    // The first access loads the file and logs the damage once.
    EXPECT_EQ(log.Count("is damaged"), 1u);
    EXPECT_TRUE(log.Contains(File()));

    SettingsStore::SetInt("fresh", 5);
    SettingsStore::DeleteKey("other");
    SettingsStore::DeleteAll();
    SettingsStore::SetInt("fresh", 6);
    EXPECT_EQ(ReadFile(File()), garbage) << "memory changes leave the damaged file alone";

    // Only this save touches the damaged file: its bytes move to a name ending in ".corrupt" and
    // the new store takes the old name.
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
    SettingsStore::SetInt("v", 2);
    engine::LogCapture log;
    {
        // A file size limit makes writing the temporary fail (permissions do not stop root).
        FileSizeLimit limit(1);
        // The braces end the limit right after this save, so the retry further down writes under
        // the normal one.
        EXPECT_FALSE(SettingsStore::Save());
    }
    // The text stops at ".tmp" because the temporary's name may go on after it.
    EXPECT_TRUE(log.Contains("cannot write " + File() + ".tmp")) << (log.Lines().empty() ? "" : log.Lines()[0].text);
    EXPECT_EQ(ReadFile(File()), before);
    EXPECT_EQ(FolderEntries(), (std::set<std::string>{"settings.dat", "settings.dat.lock"}))
        << "the failed temporary is removed";
    // A failed save must not count as done: the value stays in memory and the change stays
    // pending, so a plain second Save is enough.
    EXPECT_EQ(SettingsStore::GetInt("v"), 2) << "memory keeps the new value for the next try";
    EXPECT_TRUE(SettingsStore::HasPendingChanges());
    ASSERT_TRUE(SettingsStore::Save());
    SettingsStore::Reset();
    EXPECT_EQ(SettingsStore::GetInt("v"), 2) << "the next save writes it";
}

TEST_F(SettingsStoreTest, ASavedValueSurvivesTheProcessBeingKilledRightAfter) {
    SettingsStore::SetInt("kept", 1);
    ASSERT_TRUE(SettingsStore::Save());
    // The child starts with a copy of the parent's store, in which "kept" is 1.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SettingsStore::SetInt("kept", 77);
        SettingsStore::SetString("added", "yes");
        bool saved = SettingsStore::Save();
        SettingsStore::DeleteKey("kept"); // never saved
        // SIGKILL runs no handler, destructor or flush, so whatever the parent finds was put there
        // by Save alone. If the save failed, the child exits with 3 instead, and the parent's
        // check on the signal fails.
        if (saved) raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    // Waiting comes before the reset, so the file is read only after the child is gone.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child failed to save";
    SettingsStore::Reset();
    EXPECT_EQ(SettingsStore::GetInt("kept"), 77);
    EXPECT_EQ(SettingsStore::GetString("added"), "yes");
}

// Removes keys from inside the application's quit or pause notification, as a script would.
class SettingsTouch : public engine::Component {
public:
    const char* TypeName() const override { return "Test.SettingsTouch"; }
    // Filled in by the test; an empty one is skipped.
    std::function<void()> onQuit, onPause;

protected:
    void OnApplicationQuit() override {
        if (onQuit) onQuit();
    }
    // Called for resuming too, with false, which is ignored here.
    void OnApplicationPause(bool paused) override {
        if (paused && onPause) onPause();
    }
};

// Runs each way of removing with each trigger, four combinations in all. No case calls Save after
// the removal, so the trigger has to do it.
TEST_F(SettingsStoreTest, RemovalsReachTheDiskWhenTheApplicationQuitsOrIsPaused) {
    struct Case {
        const char* name;
        std::function<void()> remove;
        // Whether "kept" is still there afterwards: yes when one key is deleted, no when all are
        // cleared.
        bool bKeptRemains;
    } removals[] = {
        {"one key", [] { SettingsStore::DeleteKey("gone"); }, true},
        {"every key", [] { SettingsStore::DeleteAll(); }, false},
    };
    struct Trigger {
        const char* name;
        std::function<void()> run;
    } triggers[] = {
        {"quit through the loop",
         [] {
             // Quit is followed by one loop step, which carries it out; the pause case needs no
             // step.
             engine::Application::Quit();
             engine::Loop::Step(0.02f);
         }},
        {"pause", [] { engine::Application::SetPaused(true); }},
    };
    for (const auto& removal : removals) {
        for (const auto& trigger : triggers) {
            SCOPED_TRACE(std::string(removal.name) + ", " + trigger.name);
            engine::EngineScope scope;
            Use(mData);
            SettingsStore::SetInt("kept", 1);
            SettingsStore::SetInt("gone", 2);
            // Both keys have to be on the disk first, otherwise their absence at the end would
            // prove nothing.
            ASSERT_TRUE(SettingsStore::Save());
            removal.remove();
            EXPECT_TRUE(SettingsStore::HasPendingChanges());
            trigger.run();
            EXPECT_FALSE(SettingsStore::HasPendingChanges());
            SettingsStore::Reset(); // what the next start reads
            EXPECT_FALSE(SettingsStore::HasKey("gone"));
            EXPECT_EQ(SettingsStore::HasKey("kept"), removal.bKeptRemains);
        }
    }
}

TEST_F(SettingsStoreTest, WhatTheQuitAndPauseHandlersRemoveIsSavedToo) {
    engine::EngineScope scope;
    Use(mData);
    SettingsStore::SetInt("paused", 1);
    SettingsStore::SetInt("quit", 2);
    SettingsStore::SetInt("kept", 3);
    ASSERT_TRUE(SettingsStore::Save());
    auto* touch = engine::GameObject::Create("touch")->AddComponent<SettingsTouch>();
    touch->onPause = [] { SettingsStore::DeleteKey("paused"); };
    touch->onQuit = [] { SettingsStore::DeleteKey("quit"); };
    engine::Loop::Step(0.02f);

    // The removal happens inside the notification, so the save has to come after the handlers have
    // run. If it came before them, "paused" would still be in the file.
    engine::Application::SetPaused(true);
    SettingsStore::Reset();
    EXPECT_FALSE(SettingsStore::HasKey("paused"));
    // Shows that pausing ran only the pause handler.
    EXPECT_TRUE(SettingsStore::HasKey("quit"));

    // Resuming removes nothing, because the component ignores a false flag.
    engine::Application::SetPaused(false);
    engine::Application::Quit();
    engine::Loop::Step(0.02f);
    SettingsStore::Reset();
    EXPECT_FALSE(SettingsStore::HasKey("quit"));
    EXPECT_EQ(SettingsStore::GetInt("kept"), 3);
}

TEST_F(SettingsStoreTest, AQuitWithNothingUnsavedLeavesTheDiskAlone) {
    engine::EngineScope scope;
    Use(mData);
    SettingsStore::SetInt("a", 1);
    ASSERT_TRUE(SettingsStore::Save());
    EXPECT_EQ(SettingsStore::GetInt("a"), 1);
    // With the file gone, any save would bring it back, so its absence shows that neither the
    // pause nor the quit wrote.
    std::filesystem::remove(File());
    engine::Application::SetPaused(true);
    engine::Application::Quit();
    engine::Loop::Step(0.02f);
    EXPECT_FALSE(std::filesystem::exists(File())) << "nothing was pending, so nothing is written";

    // A store never read is not read at quit either: the quit must not touch a data folder it never used.
    SettingsStore::Reset();
    mData.Write(SettingsStore::kFileName, "not a store");
    // Loading the junk file would log that it is damaged, which makes an unwanted read visible.
    engine::LogCapture log;
    // Clears the application's state from the first quit before a second one is requested.
    engine::Application::Reset();
    engine::Application::Quit();
    engine::Loop::Step(0.02f);
    EXPECT_EQ(log.Count("damaged"), 0u);
    EXPECT_EQ(ReadFile(File()), "not a store");
}

TEST_F(SettingsStoreTest, ASaveKeepsWhatAnotherProcessSavedMeanwhile) {
    SettingsStore::SetInt("mine", 1);
    SettingsStore::SetInt("shared", 1);
    SettingsStore::SetInt("removed", 1);
    ASSERT_TRUE(SettingsStore::Save());
    // Another process, which read the same file, saves its own keys and a new value of a shared one.
    SettingsStore::Map theirs;
    std::string error;
    // The other process is played by parsing the file, changing the map and writing it back
    // directly, so this process's store does not hear of it.
    ASSERT_TRUE(SettingsStore::Parse(ReadFile(File()), theirs, error)) << error;
    theirs["theirs"] = std::string("kept");
    theirs["shared"] = int32_t{2};
    theirs["removed"] = int32_t{2};
    mData.Write(SettingsStore::kFileName, SettingsStore::Serialize(theirs));

    // The other side has just set this key to 2, and the deletion still has to win in the merge.
    SettingsStore::DeleteKey("removed");
    SettingsStore::SetInt("mine", 5);
    ASSERT_TRUE(SettingsStore::Save());
    EXPECT_EQ(SettingsStore::GetString("theirs"), "kept") << "memory now shows the merged store";
    SettingsStore::Reset();
    EXPECT_EQ(SettingsStore::GetInt("mine"), 5);
    EXPECT_EQ(SettingsStore::GetString("theirs"), "kept");
    EXPECT_EQ(SettingsStore::GetInt("shared"), 2) << "a key this process did not change keeps the other's value";
    EXPECT_FALSE(SettingsStore::HasKey("removed")) << "a removal applies to the key as saved by anyone";

    // Clearing removes every key on disk, the other process's included; what is set after it stays.
    ASSERT_TRUE(SettingsStore::Parse(ReadFile(File()), theirs, error)) << error;
    // Written to the disk only; this process has never had "late" in memory, so DeleteAll has to
    // reach beyond the keys it knows.
    theirs["late"] = int32_t{9};
    mData.Write(SettingsStore::kFileName, SettingsStore::Serialize(theirs));
    SettingsStore::DeleteAll();
    // The order counts: a key set after the clearing belongs to the new content and survives the
    // save.
    SettingsStore::SetInt("after", 1);
    ASSERT_TRUE(SettingsStore::Save());
    SettingsStore::Reset();
    EXPECT_FALSE(SettingsStore::HasKey("late"));
    EXPECT_FALSE(SettingsStore::HasKey("mine"));
    EXPECT_EQ(SettingsStore::GetInt("after"), 1);
}

TEST_F(SettingsStoreTest, TemporariesLeftByACrashAreSweptByTheNextSave) {
    mData.Write("settings.dat.tmp.4242.dead", "half-written");
    // No dot follows "tmp" in this name, so it does not match the pattern of a temporary and has
    // to stay.
    mData.Write("settings.dat.tmpfile", "not ours");
    SettingsStore::SetInt("a", 1);
    ASSERT_TRUE(SettingsStore::Save());
    EXPECT_EQ(FolderEntries(), (std::set<std::string>{"settings.dat", "settings.dat.lock", "settings.dat.tmpfile"}));
}

// Three child processes save 60 times each into one file while this process keeps reading it. Each
// writer has its own key prefix, so they never compete for a key, and a missing key can only mean
// that one save overwrote another.
TEST_F(SettingsStoreTest, SavesFromSeveralProcessesNeverInterleaveOrLoseEachOther) {
    constexpr int kWriters = 3;
    constexpr int kSaves = 60;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Drops what was inherited from the parent, so each writer begins from the file.
            SettingsStore::Reset();
            int code = 0;
            for (int i = 0; i < kSaves && code == 0; ++i) {
                SettingsStore::SetInt("w" + std::to_string(w) + "." + std::to_string(i), i);
                SettingsStore::SetInt("w" + std::to_string(w) + ".last", i);
                // Removes the previous key now and then: save 3 deletes key 2, save 10 deletes key
                // 9, and save 59 deletes key 58. This also tests that a removal is not undone by
                // another writer's merge.
                if (i % 7 == 3) SettingsStore::DeleteKey("w" + std::to_string(w) + "." + std::to_string(i - 1));
                if (!SettingsStore::Save()) code = 1;
            }
            // Leaves without running the parent's test teardown in the child, which would clean up
            // the shared folder.
            _exit(code);
        }
        writers.push_back(child);
    }
    // Meanwhile every state of the file this process sees must be a whole, intact store.
    size_t reads = 0, invalid = 0;
    std::string firstProblem;
    int running = kWriters;
    std::vector<int> codes;
    // A safety stop for a writer that never finishes (a lock that is never released), not a measure.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (running > 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            // FAIL returns from the test, so the writers are killed and collected first. Otherwise
            // they would go on writing while the folder is being removed.
            for (pid_t child : writers) {
                if (child <= 0) continue;
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
            FAIL() << "the writers did not finish";
        }
        for (pid_t& child : writers) {
            int status = 0;
            // WNOHANG returns 0 while the child still runs, so the loop goes on reading the file
            // instead of waiting.
            if (child > 0 && waitpid(child, &status, WNOHANG) == child) {
                // An exit code stays as it is and a signal counts from 100, so death by signal 9
                // shows as 109 and cannot look like success.
                codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
                // Marks the child as collected; it is not waited for again, and the stop above
                // skips it.
                child = -1;
                --running;
            }
        }
        std::string bytes, error;
        if (!engine::Files::ReadAll(File(), bytes, error)) continue; // not written yet
        SettingsStore::Map seen;
        ++reads;
        if (!SettingsStore::Parse(bytes, seen, error)) {
            // Only the first problem is kept for the message; the count covers the rest.
            if (invalid++ == 0) firstProblem = error;
        }
    }
    EXPECT_EQ(codes, std::vector<int>(kWriters, 0)) << "every save of every writer succeeded";
    EXPECT_EQ(invalid, 0u) << "of " << reads << " reads; first: " << firstProblem;

    SettingsStore::Reset();
    for (int w = 0; w < kWriters; ++w) {
        const std::string prefix = "w" + std::to_string(w) + ".";
        EXPECT_EQ(SettingsStore::GetInt(prefix + "last", -1), kSaves - 1) << prefix;
        for (int i = 0; i < kSaves; ++i) {
            // Mirrors the writers' rule, seen from the deleted key: key i is gone if save i + 1
            // took place and deleted it. That gives keys 2, 9 and so on up to 58. The bound rules
            // out a save that never ran.
            bool removed = (i + 1) % 7 == 3 && i + 1 < kSaves;
            EXPECT_EQ(SettingsStore::HasKey(prefix + std::to_string(i)), !removed) << prefix << i;
        }
    }
    std::set<std::string> entries = FolderEntries();
    EXPECT_EQ(entries, (std::set<std::string>{"settings.dat", "settings.dat.lock"}));
}

// The whole client: scripts remove keys, the client ends normally, the next start reads the folder.
TEST(SettingsStoreClientTest, RemovalsByScriptsSurviveANormalEndOfTheClient) {
    struct Case {
        const char* name;
        // Lua source of the client's main script. The test puts a line in front of it that defines
        // U.
        const char* main;
        // How many frames to run before the end. The script that quits by itself gets 100, the
        // others 3.
        int frames;
        const char* goneBeforeTheEnd; // what the running client sees (none: it has quit by itself)
        const char* keptAfter;
    } cases[] = {
        {"removed in Main, the run ends",
         R"(function Main() U.SetIntByKey("kept", 1); U.SetIntByKey("gone", 2); U.RemoveDataByKey("gone") end)", 3,
         "false", "true"},
        {"cleared in OnApplicationQuit",
         R"(function Main() U.SetIntByKey("kept", 1); U.SetIntByKey("gone", 2) end
            function OnApplicationQuit() U.ClearPlayerData() end)",
         3, "true", "false"},
        {"removed, then the script quits",
         R"(function Main() U.SetIntByKey("kept", 1); U.SetIntByKey("gone", 2); U.RemoveDataByKey("gone");
                             Application.Quit() end)",
         100, nullptr, "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir data;
        // The path is given with its own double quotes, as a string in the client's settings.
        const std::string folder = "\"" + data.Str() + "\"";
        {
            // The inner braces destroy the first client before the second one is built, so the
            // second start comes after a complete end.
            testing_support::PackedClient first({{"Main.lua", std::string("U = Vaskor.Util\n") + c.main}},
                                                {{"paths.persistentData", folder}}, 0);
            ASSERT_TRUE(first.Boot());
            first.Step(c.frames);
            // In the OnApplicationQuit case the key is still there at this point, because the
            // clearing happens during Shutdown. A client that has quit is not asked to evaluate
            // anything.
            if (c.goneBeforeTheEnd)
                ASSERT_EQ(first.Eval("U.HasKey('gone')"), c.goneBeforeTheEnd);
            else
                ASSERT_TRUE(engine::Application::isQuitRequested());
            first.Shutdown();
        }
        testing_support::PackedClient second({{"Main.lua", "function Main() end"}}, {{"paths.persistentData", folder}},
                                             0);
        ASSERT_TRUE(second.Boot());
        // Uses the full name because the second client's script does not define U.
        EXPECT_EQ(second.Eval("Vaskor.Util.HasKey('gone')"), "false");
        EXPECT_EQ(second.Eval("Vaskor.Util.HasKey('kept')"), c.keptAfter);
    }
}

} // namespace
