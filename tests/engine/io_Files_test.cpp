/*
 * Checks whole-file reads and writes against a real folder: bytes must survive a round trip, and a
 * failure must return false with a message holding the path and the reason. Each test makes its
 * own TempDir, writes through one call and looks at the result through another or straight through
 * the filesystem. The atomic writers go through a temporary beside the target and then replace the
 * target, so the tests also look for what is left in the folder after success, failure or an
 * earlier crash.
 */
#include "engine/io/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using engine::Files;
using testing_support::ReadFile;
using testing_support::TempDir;

TEST(Files, ReadAllAndWriteAllKeepEveryByte) {
    TempDir dir;
    const std::string path = (dir / "data.bin").string();
    // The explicit length of 10 is needed: built from the bare literal, the string would end at
    // its leading zero byte and hold nothing.
    const std::string bytes("\0\x01\xFFtext\n\r\0", 10);
    // Starting with text in out shows that a read replaces the old contents instead of adding to
    // them.
    std::string error, out = "stale";
    ASSERT_TRUE(Files::WriteAll(path, bytes, error)) << error;
    ASSERT_TRUE(Files::ReadAll(path, out, error)) << error;
    EXPECT_EQ(out, bytes);
    ASSERT_TRUE(Files::WriteAll(path, "x", error)) << error;
    EXPECT_EQ(ReadFile(path), "x") << "truncated, not appended";
    // By now out holds the ten bytes read earlier, so reading an empty file has to clear it as
    // well as succeed.
    ASSERT_TRUE(Files::WriteAll(path, "", error));
    ASSERT_TRUE(Files::ReadAll(path, out, error));
    EXPECT_EQ(out, "");
}

TEST(Files, FailuresNameThePathAndTheReason) {
    TempDir dir;
    std::string error, out;
    struct Case {
        std::string path;
        const char* reason;
        bool missing; // nothing there at all, as opposed to something that cannot be read
    } reads[] = {
        {(dir / "missing.txt").string(), "No such file or directory", true},
        {(dir / "missing/inner.txt").string(), "No such file or directory", true},
        {dir.Str(), "Is a directory", false},
    };
    for (const auto& c : reads) {
        // Starts as the opposite of the expected answer, so a ReadAll that never sets the flag
        // fails the check.
        bool missing = !c.missing;
        EXPECT_FALSE(Files::ReadAll(c.path, out, error, &missing)) << c.path;
        EXPECT_EQ(error, "cannot read " + c.path + ": " + c.reason);
        EXPECT_EQ(missing, c.missing) << c.path;
    }
    const std::string nowhere = (dir / "no/such/folder/f").string();
    EXPECT_FALSE(Files::WriteAll(nowhere, "x", error));
    EXPECT_EQ(error, "cannot write " + nowhere + ": No such file or directory");
    // The message names the temporary, not the target, because creating path + ".tmp" is the step
    // that fails in a missing folder.
    EXPECT_FALSE(Files::WriteAtomic(nowhere, "x", error));
    EXPECT_EQ(error, "cannot write " + nowhere + ".tmp: No such file or directory");
}

TEST(Files, WriteAtomicReplacesTheFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = (dir / "settings").string();
    std::string error;
    ASSERT_TRUE(Files::WriteAtomic(path, "first", error)) << error;
    ASSERT_TRUE(Files::WriteAtomic(path, "second, longer", error)) << error;
    EXPECT_EQ(ReadFile(path), "second, longer");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // A stale temporary from an earlier crash is simply overwritten.
    dir.Write("settings.tmp", "half-written");
    ASSERT_TRUE(Files::WriteAtomic(path, "third", error)) << error;
    EXPECT_EQ(ReadFile(path), "third");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(Files, AFailedAtomicWriteKeepsTheOldFile) {
    TempDir dir;
    const std::string path = (dir / "keep").string();
    std::string error;
    ASSERT_TRUE(Files::WriteAtomic(path, "old", error));
    // The target turned into a folder: the rename fails after the temporary was written.
    std::filesystem::remove(path);
    // A plain file cannot be renamed over a folder. The inner folder also lets the last check show
    // that the target's contents were left alone.
    std::filesystem::create_directories(path + "/inside");
    EXPECT_FALSE(Files::WriteAtomic(path, "new", error));
    EXPECT_NE(error.find("cannot replace " + path), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << "the temporary is cleaned up";
    EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
}

TEST(Files, ReadAllRefusesWhatIsNotAFileWithoutBlocking) {
    TempDir dir;
    const std::string fifo = (dir / "settings.dat").string();
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The read
    // therefore runs in a child, whose string comes back as the result.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
        std::string result = testing_support::RunInChild([&] {
            std::string out, error;
            // A wrongly accepted path gives a "read N" text, such as "read 0" for /dev/null, which
            // cannot match the expected error.
            return Files::ReadAll(path, out, error) ? std::string("read ") + std::to_string(out.size()) : error;
        });
        EXPECT_EQ(result, "cannot read " + path + ": not a regular file");
    }
}

TEST(Files, WriteAtomicUniqueUsesATemporaryOfItsOwn) {
    TempDir dir;
    const std::string path = (dir / "settings").string();
    std::string error;
    // Another writer's temporary under the fixed name is neither used nor disturbed.
    dir.Write("settings.tmp", "someone else's");
    ASSERT_TRUE(Files::WriteAtomicUnique(path, "first", error)) << error;
    ASSERT_TRUE(Files::WriteAtomicUnique(path, "second", error)) << error;
    EXPECT_EQ(ReadFile(path), "second");
    EXPECT_EQ(ReadFile(dir / "settings.tmp"), "someone else's");
    std::vector<std::string> names;
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"settings", "settings.tmp"}));

    const std::string nowhere = (dir / "no/such/folder/f").string();
    EXPECT_FALSE(Files::WriteAtomicUnique(nowhere, "x", error));
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // whatever follows ".tmp." is left open.
    EXPECT_EQ(error.rfind("cannot write " + nowhere + ".tmp.", 0), 0u) << error;
    EXPECT_NE(error.find(": No such file or directory"), std::string::npos) << error;

    dir.Write("settings.tmp.1.abc", "left by a crash");
    dir.Write("settings.tmp.2.def", "left by a crash");
    // Only names that carry on after "settings.tmp." are removed. The target and the plain
    // "settings.tmp" must both survive.
    Files::RemoveStaleTemporaries(path);
    names.clear();
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"settings", "settings.tmp"}));
}

} // namespace
