/*
 * Pins down the behaviour of the Vaskor::Util helpers: number conversion, random values, digests,
 * log stamps, object lookup, saved settings and file operations. Simple functions are run over
 * tables of inputs and expected results. Settings and file tests share a fixture that points the
 * platform's data path at a temporary folder and resets the settings store, while the lookup tests
 * build a small object tree inside an engine scope. Failures are turned into strings by ErrorOf so
 * that their messages can be compared. Killing a process and measuring peak memory are done in a
 * child.
 */
#include "scripting/Util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Platform.h"
#include "engine/io/Reachability.h"
#include "engine/io/SettingsStore.h"
#include "support/ChildProcess.h"
#include "support/ErrorOf.h"
#include "support/TempDir.h"

namespace {

using testing_support::ErrorOf;
using testing_support::ReadFile;
using testing_support::TempDir;
using Vaskor::Util;

// The data folder is a fresh temporary folder for every test.
class UtilTest : public ::testing::Test {
protected:
    // The old path must be saved before it is overwritten, and the store is reset last, so that
    // its next use starts from the fresh folder and not from values an earlier test left in
    // memory.
    void SetUp() override {
        mSavedFolder = engine::Platform::Current().persistentDataPath;
        engine::Platform::Current().persistentDataPath = mData.Str();
        engine::SettingsStore::Reset();
    }
    // Runs before the members are destroyed, so the temporary folder still exists while the path
    // is put back and the store forgets what it loaded from there.
    void TearDown() override {
        engine::Platform::Current().persistentDataPath = mSavedFolder;
        engine::SettingsStore::Reset();
    }
    TempDir mData;
    std::string mSavedFolder;
};

// A tie goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. 0.49999999999999994 is the
// double just below 0.5: adding 0.5 and taking the floor would wrongly give 1. -2147483648.5 is a
// tie that rounds to -2147483648 and so still fits in 32 bits.
TEST(UtilConversions, IntAndLongRoundHalvesToEvenAndParseStrings) {
    struct Case {
        double value;
        int64_t expected;
    } numbers[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {1.5, 2},
        {-0.5, 0},
        {1.4, 1},
        {1.6, 2},
        {-1.6, -2},
        {7, 7},
        {0.49999999999999994, 0},
        {2147483647.4, 2147483647},
        {-2147483648.5, -2147483648LL},
    };
    for (const auto& c : numbers) {
        EXPECT_EQ(Util::Int(c.value), c.expected) << c.value;
        EXPECT_EQ(Util::Long(c.value), c.expected) << c.value;
    }
    // The value is 2^32 + 0.5, too large for Int; the tie again goes to the even side, 2^32.
    EXPECT_EQ(Util::Long(4294967296.5), 4294967296LL);
    // -2^63 can be held exactly by a double and is the lowest valid result. The upper limit, 2^63
    // - 1, cannot, which is why its literal appears among the failures below.
    EXPECT_EQ(Util::Long(-9223372036854775808.0), std::numeric_limits<int64_t>::min());

    struct Text {
        const char* text;
        int64_t expected;
    } texts[] = {{"42", 42},
                 {" -7 ", -7},
                 {"+5", 5},
                 {"\t0012\n", 12},
                 {"-2147483648", -2147483648LL},
                 {"2147483647", 2147483647}};
    for (const auto& c : texts) {
        EXPECT_EQ(Util::Int(c.text), c.expected) << c.text;
        EXPECT_EQ(Util::Long(c.text), c.expected) << c.text;
    }
    // This is 2^53 + 1, which a double would turn into 9007199254740992.
    EXPECT_EQ(Util::Long("9007199254740993"), 9007199254740993LL) << "parsed exactly, not through a double";
    EXPECT_EQ(Util::Long("-9223372036854775808"), std::numeric_limits<int64_t>::min());
}

TEST(UtilConversions, BadValuesFailWithTheirReason) {
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[] { Util::Int("abc"); }, "Vaskor.Util.Int: \"abc\" is not an integer"},
        {[] { Util::Int(""); }, "Vaskor.Util.Int: \"\" is not an integer"},
        {[] { Util::Int("3.5"); }, "Vaskor.Util.Int: \"3.5\" is not an integer"},
        {[] { Util::Int("12abc"); }, "Vaskor.Util.Int: \"12abc\" is not an integer"},
        {[] { Util::Int("+-1"); }, "Vaskor.Util.Int: \"+-1\" is not an integer"},
        {[] { Util::Int("0x10"); }, "Vaskor.Util.Int: \"0x10\" is not an integer"},
        {[] { Util::Int("2147483648"); }, "Vaskor.Util.Int: \"2147483648\" is out of range"},
        {[] { Util::Int(2147483647.5); }, "Vaskor.Util.Int: 2147483647.5 is out of the 32-bit integer range"},
        {[] { Util::Int(1e10); }, "Vaskor.Util.Int: 10000000000 is out of the 32-bit integer range"},
        {[] { Util::Int(std::nan("")); }, "Vaskor.Util.Int: NaN is not a number"},
        {[] { Util::Int(HUGE_VAL); }, "Vaskor.Util.Int: inf is out of the 32-bit integer range"},
        {[] { Util::Long("9223372036854775808"); }, "Vaskor.Util.Long: \"9223372036854775808\" is out of range"},
        {[] { Util::Long(9223372036854775807.0); }, "is out of the 64-bit integer range"},
        {[] { Util::Long("1e3"); }, "Vaskor.Util.Long: \"1e3\" is not an integer"},
        {[] { Util::Float("abc"); }, "Vaskor.Util.Float: \"abc\" is not a number"},
        {[] { Util::Float("1.5x"); }, "Vaskor.Util.Float: \"1.5x\" is not a number"},
    };
    for (const auto& c : cases) {
        // The message is searched for, not compared whole, because the entry for
        // 9223372036854775807.0 leaves out how the number is printed; as a double that literal is
        // 2^63.
        std::string error = ErrorOf(c.call);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// 0.125 times 100 is 12.5, a tie that goes to the even 12 and gives 0.12, while 0.375 gives 37.5,
// then 38 and 0.38. 1e39 is above the largest 32-bit float, about 3.4e38, so it becomes infinity
// and is returned as such, not reported as an error.
TEST(UtilConversions, FloatGoesThroughA32BitFloatThenRoundsToTwoPlacesHalvesToEven) {
    struct Case {
        double value;
        double expected;
    } cases[] = {
        {0.125, 0.12},        {0.375, 0.38},
        {0.625, 0.62},        {0.875, 0.88},
        {-0.125, -0.12},      {2.5, 2.5},
        {1.005, 1.0},         // the float is 1.00499999523
        {0.3749999999, 0.38}, // its float is 0.375 exactly: the 32-bit step decides
        {1234.5678, 1234.57}, {3, 3},
        {-7.777, -7.78},      {16777217, 16777216}, // past 2^24 a float cannot hold the odd integer
        {1e39, HUGE_VAL},     {-1e39, -HUGE_VAL},
    };
    for (const auto& c : cases) EXPECT_EQ(Util::Float(c.value), c.expected) << c.value;
    // NaN is unequal to itself, so it cannot be a row in the table, which compares with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(Util::Float(std::nan(""))));
    EXPECT_EQ(Util::Float("3.14159"), 3.14);
    // Text follows the same rounding as numbers, with blanks around it ignored: -0.125 is a tie
    // that gives -0.12.
    EXPECT_EQ(Util::Float(" -0.125 "), -0.12);
    EXPECT_EQ(Util::Float("+1e2"), 100);
}

TEST(UtilValues, RandomStaysInsideAndReachesBothEnds) {
    // Feeding the raw 32 bits in directly makes the ends testable without luck: all zeros must
    // give the first bound and all ones the second.
    EXPECT_EQ(Util::RandomFromBits(2, 5, 0), 2.0f);
    EXPECT_EQ(Util::RandomFromBits(2, 5, 0xFFFFFFFFu), 5.0f);
    EXPECT_EQ(Util::RandomFromBits(0.1f, 0.7f, 0xFFFFFFFFu), 0.7f) << "the top end exactly, not 0.1 + 0.6";
    // Half of the bit range lands in the middle, 2 + 3 * 0.5 = 3.5. The tolerance leaves room for
    // dividing by either 2^32 or 2^32 - 1.
    EXPECT_NEAR(Util::RandomFromBits(2, 5, 0x80000000u), 3.5f, 1e-6);
    EXPECT_EQ(Util::RandomFromBits(5, 2, 0), 5.0f) << "a reversed range still runs from min to max";
    EXPECT_EQ(Util::RandomFromBits(5, 2, 0xFFFFFFFFu), 2.0f);
    EXPECT_EQ(Util::Random(3, 3), 3.0f);
    // Each extreme starts away from the end it is meant to reach, so the checks after the loop
    // pass only if real draws moved it past -0.5 or 0.5.
    float low = 1, high = 0;
    for (int i = 0; i < 2000; ++i) {
        float v = Util::Random(-1, 1);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_LT(low, -0.5f) << "draws spread over the range";
    EXPECT_GT(high, 0.5f);
}

// Uid returns what follows the last underscore, so "server_12_345" gives "345" and not "12_345".
// Without an underscore the whole text comes back, and a trailing one gives an empty string.
TEST(UtilValues, UidTimeAndFixedAnswers) {
    struct Case {
        const char* uid;
        const char* expected;
    } cases[] = {{"server_12_345", "345"}, {"abc", "abc"}, {"abc_", ""}, {"_x", "x"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(Util::Uid(c.uid), c.expected) << c.uid;

    using namespace std::chrono;
    // The clock is read on both sides of the call, so the result can be bounded without knowing
    // the time or allowing a tolerance.
    int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    int64_t now = Util::GetTime();
    int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_GT(now, 1577836800000LL) << "milliseconds since 1970, not seconds";

    EXPECT_TRUE(Util::CheckEnvironment());
    EXPECT_EQ(Util::CheckRuntimeFile(), 0);
}

// A carrier connection counts as available but not as wifi; a local network counts as both.
TEST(UtilValues, NetworkStateFollowsReachability) {
    struct Case {
        engine::Reachability::State state;
        bool available, wifi;
    } cases[] = {
        {engine::Reachability::NotReachable, false, false},
        {engine::Reachability::ViaCarrierDataNetwork, true, false},
        {engine::Reachability::ViaLocalAreaNetwork, true, true},
    };
    for (const auto& c : cases) {
        engine::Reachability::Report(c.state);
        EXPECT_EQ(Util::NetAvailable(), c.available) << c.state;
        EXPECT_EQ(Util::IsWifi(), c.wifi) << c.state;
    }
    // The reported state is shared by the whole process, so it is cleared for later tests. EXPECT
    // does not leave the test on a mismatch, so this line is reached even then.
    engine::Reachability::Reset();
}

// Text and file digests must agree byte for byte. The last entry passes its length, 4, because the
// string would otherwise end at the embedded zero.
TEST(UtilDigests, Md5OfTextAndFiles) {
    struct Case {
        std::string source;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"Vaskor \xE4\xB8\xAD\xE6\x96\x87", "6661e9a0c167917cc7cf4b4b39fa554c"},
        {std::string("a\0b\xFF", 4), "0dd4df5b5be53b9566c53387ec9a7bac"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        EXPECT_EQ(Util::md5(c.source), c.hex);
        EXPECT_EQ(Util::md5file(dir.Write("f", c.source).string()), c.hex);
    }
    // The odd length, 3145745 bytes, means that reading in even-sized blocks ends with a partial
    // one, which must be hashed by its real size.
    std::string big(3 * 1024 * 1024 + 17, 'v');
    EXPECT_EQ(Util::md5file(dir.Write("big", big).string()), Util::md5(big));

    const std::string missing = (dir / "missing.bin").string();
    EXPECT_EQ(ErrorOf([&] { Util::md5file(missing); }),
              "md5file() fail, error:cannot read " + missing + ": No such file or directory");
}

// The peak memory of this process so far, in KiB (VmHWM); a forked child starts from what it inherited.
long PeakKiB() {
    // substr(6) drops the "VmHWM:" label; stol then skips the blanks and stops at the unit. The
    // result is -1 when no such line can be read.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST(UtilDigests, Md5OfALargeFileTakesLittleMemory) {
    TempDir dir;
    const auto path = dir / "large.bin";
    // Sparse: 48 MiB of zeros that take no disk space.
    std::filesystem::resize_file(dir.Write("large.bin", ""), 48u << 20);
    // The peak never falls during a process's life, so it is compared before and after within a
    // child of its own. The child reports one string: the bare digest on success, or the digest
    // with a note on growth, which then fails the comparison below.
    std::string result = testing_support::RunInChild([&] {
        const long before = PeakKiB();
        std::string digest = Util::md5file(path.string());
        const long grown = PeakKiB() - before;
        // The limit is 16 MiB, a third of the file, so loading the 48 MiB in one piece would
        // exceed it.
        return digest + (grown < 16 * 1024 ? "" : " grew by " + std::to_string(grown) + " KiB");
    });
    // The expected digest needs a 48 MiB string in memory, so it is computed in the parent after
    // the child has finished.
    EXPECT_EQ(result, Util::md5(std::string(48u << 20, '\0')));
}

// Hours 0 and 12 both show as 12, and 13 shows as 01. There is no morning or afternoon mark, so
// 11:59:59 may stand for 23:59:59.
TEST(UtilLogging, TimeStampIsATwelveHourClock) {
    struct Case {
        int hour, minute, second;
        const char* expected;
    } cases[] = {{0, 0, 0, "12:00:00"},
                 {9, 5, 7, "09:05:07"},
                 {12, 30, 59, "12:30:59"},
                 {13, 1, 2, "01:01:02"},
                 {23, 59, 59, "11:59:59"}};
    for (const auto& c : cases) {
        std::tm t{};
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(Util::TimeStamp(t), c.expected) << c.hour;
    }
}

TEST(UtilLogging, WarningsAndErrorsAreStampedAndDebugLogsAreSilent) {
    engine::LogCapture log;
    Util::Log("debug text");
    EXPECT_TRUE(log.Lines().empty());
    Util::LogWarning("careful");
    Util::LogError("broken");
    // An ASSERT, because the lines below index into the list and must not run when it is shorter.
    ASSERT_EQ(log.Lines().size(), 2u);
    const std::regex stamped(R"(^(0[1-9]|1[0-2]):[0-5]\d:[0-5]\d\t)");
    EXPECT_EQ(log.Lines()[0].level, engine::LogLevel::Warning);
    EXPECT_TRUE(std::regex_search(log.Lines()[0].text, stamped)) << log.Lines()[0].text;
    // The stamp is eight characters plus a tab, so the message itself starts at position 9.
    EXPECT_EQ(log.Lines()[0].text.substr(9), "careful");
    EXPECT_EQ(log.Lines()[1].level, engine::LogLevel::Error);
    EXPECT_EQ(log.Lines()[1].text.substr(9), "broken");
}

// Notes the order in which objects are destroyed.
class DestroyNote : public engine::Component {
public:
    // The list is borrowed, not owned, and has to outlive the component, which still writes to it
    // while being destroyed.
    explicit DestroyNote(std::vector<std::string>* notes) : mNotes(notes) {}
    const char* TypeName() const override { return "Test.DestroyNote"; }

protected:
    void OnDestroy() override { mNotes->push_back(GetName()); }

private:
    std::vector<std::string>* mNotes;
};

// Builds a root holding a and the inactive c, with b below a. Members are destroyed in reverse
// order of declaration, so the scope goes before the notes. The root carries no DestroyNote, so
// its own destruction is never recorded.
class UtilObjects : public ::testing::Test {
protected:
    void SetUp() override {
        root = engine::GameObject::Create("root");
        a = Add("a", root);
        b = Add("b", a);
        c = Add("c", root);
        c->SetActive(false);
    }
    // New objects go after the existing children of their parent, which fixes the sibling order
    // that the ClearChild test depends on.
    engine::GameObject* Add(const char* name, engine::GameObject* parent) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        go->AddComponent<DestroyNote>(&notes);
        return go;
    }
    std::vector<std::string> notes; // outlives the scope, whose reset destroys the objects that write here
    engine::EngineScope scope;
    engine::GameObject *root = nullptr, *a = nullptr, *b = nullptr, *c = nullptr;
};

// Child walks a slash-separated path down from the given object; Peer walks the same kind of path
// from its parent. So Peer(a, "a/b") starts at root, goes through a and finds b.
TEST_F(UtilObjects, ChildAndPeerFindByPathFromAnObjectOrATransform) {
    EXPECT_EQ(Util::Child(root, "a"), a);
    EXPECT_EQ(Util::Child(root, "a/b"), b);
    EXPECT_EQ(Util::Child(root->transform(), "a/b"), b);
    EXPECT_EQ(Util::Child(root, "c"), c) << "inactive objects are found too";
    EXPECT_EQ(Util::Child(root, "b"), nullptr) << "only direct paths";
    EXPECT_EQ(Util::Child(root, "a/x"), nullptr);
    EXPECT_EQ(Util::Child(root, ""), nullptr) << "the object itself is not its own child";
    EXPECT_EQ(Util::Peer(a, "c"), c);
    EXPECT_EQ(Util::Peer(b->transform(), "b"), b) << "below the parent, so an object finds itself";
    EXPECT_EQ(Util::Peer(a, "a/b"), b);
    EXPECT_EQ(Util::Peer(root, "a"), nullptr) << "a root has no parent to look below";
    // The casts choose between the GameObject and Transform overloads, which a bare nullptr would
    // leave ambiguous. A null object is an error, whereas a path that leads nowhere just returns
    // nullptr.
    EXPECT_EQ(ErrorOf([] { Util::Child(static_cast<engine::GameObject*>(nullptr), "a"); }),
              "Vaskor.Util.Child: the object is null or destroyed");
    EXPECT_EQ(ErrorOf([] { Util::Peer(static_cast<engine::Transform*>(nullptr), "a"); }),
              "Vaskor.Util.Peer: the object is null or destroyed");
}

TEST_F(UtilObjects, ClearChildDestroysEveryChildLastFirstAtTheEndOfTheFrame) {
    // A third child makes the order visible: with a, c and d under root, last first gives d, c, a.
    // The inactive c is destroyed like the others.
    engine::GameObject* d = Add("d", root);
    Util::ClearChild(root->transform());
    EXPECT_EQ(root->transform()->childCount(), 3) << "destroyed at the end of the frame, as scripts expect";
    // Pending destruction is carried out by the frame step, so the child count drops only here.
    engine::Loop::Step(1.0f / 30);
    EXPECT_EQ(root->transform()->childCount(), 0);
    EXPECT_EQ(notes, (std::vector<std::string>{"d", "c", "a", "b"})) << "last first; b goes with its parent a";
    EXPECT_FALSE(root->IsDestroyed());
    (void)d;
    Util::ClearChild(nullptr); // nothing happens
    Util::ClearChild(root->transform());
    engine::Loop::Step(1.0f / 30);
    // Still four notes, so neither the null call nor the one on a childless transform destroyed
    // anything again.
    EXPECT_EQ(notes.size(), 4u);
}

// A setter writes the store to disk at once, while removing and clearing change only memory until
// a later save. Resetting the store discards the memory and makes the next read come from disk,
// which is how the two are told apart.
TEST_F(UtilTest, SettingsSetAndSaveAtOnceAndReplaceTheType) {
    Util::SetStringByKey("k", "text");
    Util::SetIntByKey("k", 5);
    EXPECT_EQ(Util::GetIntByKey("k"), 5);
    EXPECT_EQ(Util::GetStringByKey("k"), "") << "the string was replaced";
    Util::SetStringByKey("name", "Vaskor");
    EXPECT_TRUE(Util::HasKey("name"));
    EXPECT_FALSE(Util::HasKey("nothing"));
    EXPECT_EQ(Util::GetIntByKey("nothing"), 0);
    EXPECT_EQ(Util::GetStringByKey("nothing"), "");

    engine::SettingsStore::Reset(); // as after a restart
    EXPECT_EQ(Util::GetIntByKey("k"), 5);
    EXPECT_EQ(Util::GetStringByKey("name"), "Vaskor");

    Util::RemoveDataByKey("k");
    EXPECT_FALSE(Util::HasKey("k"));
    engine::SettingsStore::Reset();
    EXPECT_TRUE(Util::HasKey("k")) << "removal waits for the next save";
    Util::ClearPlayerData();
    EXPECT_FALSE(Util::HasKey("name"));
    // Any setter saves the complete store, so the clearing above reaches the disk together with
    // this new key.
    Util::SetIntByKey("after", 1); // saves the cleared store too
    engine::SettingsStore::Reset();
    EXPECT_FALSE(Util::HasKey("k"));
    EXPECT_FALSE(Util::HasKey("name"));
    EXPECT_EQ(Util::GetIntByKey("after"), 1);
}

// SIGKILL cannot be caught, so no destructor or exit handler can save anything late: what the
// parent finds was written during the calls themselves.
TEST_F(UtilTest, SetIntByKeySurvivesAKillRightAfterTheCallButRemoveDoesNot) {
    Util::SetStringByKey("old", "kept");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Util::SetIntByKey("score", 9001);
        Util::RemoveDataByKey("old");
        raise(SIGKILL);
        // If raise ever returned, the child must not run on into the parent's half of the test;
        // the parent would then see a normal exit and fail its signal check.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The fork gave the child its own memory, so the parent's store knows nothing of the new score
    // until it is reset and read from disk again.
    engine::SettingsStore::Reset();
    EXPECT_EQ(Util::GetIntByKey("score"), 9001);
    EXPECT_EQ(Util::GetStringByKey("old"), "kept") << "the removal was never saved";
}

TEST_F(UtilTest, FileOperations) {
    const std::string file = (mData / "bytes.bin").string();
    // The length is given because the text starts with a zero byte and would otherwise be empty.
    // Zero, 0xFF and newline must all come back unchanged.
    const std::string bytes("\x00\x01zip\xFF\n", 7);
    Util::WriteBytesFile(bytes, file);
    EXPECT_EQ(Util::ReadBytesFile(file), bytes);
    EXPECT_EQ(Util::GetFileText(file), bytes);
    Util::WriteBytesFile("short", file);
    EXPECT_EQ(ReadFile(file), "short") << "truncated first";

    const std::string fresh = (mData / "flag").string();
    // The result tells whether the file was already there. A missing one is created empty, so the
    // first call returns false and the next one true.
    EXPECT_FALSE(Util::CheckForCrateFile(fresh));
    EXPECT_TRUE(std::filesystem::is_regular_file(fresh));
    EXPECT_EQ(std::filesystem::file_size(fresh), 0u);
    EXPECT_TRUE(Util::CheckForCrateFile(fresh));
    EXPECT_TRUE(Util::CheckForCrateFile(file));
    EXPECT_EQ(ReadFile(file), "short") << "an existing file is left alone";

    const std::string deep = (mData / "a/b/c").string();
    Util::CheckForCreateDir(deep);
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    Util::CheckForCreateDir(deep); // already there
}

TEST_F(UtilTest, FileFailuresNameThePath) {
    const std::string missing = (mData / "missing.txt").string();
    const std::string inFile = (mData / "plain/x").string();
    // A plain file where a folder is needed makes paths below it fail even for a user with full
    // permissions.
    mData.Write("plain", "a file, not a folder");
    struct Case {
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {[&] { Util::GetFileText(missing); },
         "Vaskor.Util.GetFileText: cannot read " + missing + ": No such file or directory"},
        {[&] { Util::ReadBytesFile(missing); },
         "Vaskor.Util.ReadBytesFile: cannot read " + missing + ": No such file or directory"},
        {[&] { Util::WriteBytesFile("x", inFile); },
         "Vaskor.Util.WriteBytesFile: cannot write " + inFile + ": Not a directory"},
        {[&] { Util::CheckForCrateFile(inFile); }, "Vaskor.Util.CheckForCrateFile: cannot write " + inFile},
        {[&] { Util::CheckForCrateFile(mData.Str()); },
         "Vaskor.Util.CheckForCrateFile: " + mData.Str() + " is a folder"},
        {[&] { Util::CheckForCreateDir(inFile); }, "Vaskor.Util.CheckForCreateDir: cannot create " + inFile},
    };
    for (const auto& c : cases) {
        std::string error = ErrorOf(c.call);
        // Only the start is compared, since some entries stop before the reason given by the
        // system.
        EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
    }
}

TEST_F(UtilTest, DeleteFileOrDirectoryEmptiesAFolderAndLeavesFilesAlone) {
    TempDir outside;
    outside.Write("precious.txt", "keep me");
    mData.Write("box/one.txt", "1");
    mData.Write("box/sub/deeper/two.txt", "2");
    mData.Write("box/.hidden", "3");
    // Following this link would delete precious.txt, which lies outside the folder being emptied.
    std::filesystem::create_directory_symlink(outside.Path(), mData / "box/link");
    const std::string box = (mData / "box").string();

    Util::DeleteFileOrDirectory(box);
    EXPECT_TRUE(std::filesystem::is_directory(box)) << "the folder itself stays";
    EXPECT_TRUE(std::filesystem::is_empty(box));
    EXPECT_EQ(ReadFile(outside / "precious.txt"), "keep me") << "a link inside is removed, not followed";

    const std::string file = mData.Write("single.txt", "stay").string();
    Util::DeleteFileOrDirectory(file);
    EXPECT_EQ(ReadFile(file), "stay");
    // A path that does not exist is accepted without an error.
    Util::DeleteFileOrDirectory((mData / "nothing-here").string()); // nothing to do
}

} // namespace
