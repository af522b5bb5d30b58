/*
 * Tests which archive entry names an update may unpack, and how start-up treats the key setting
 * for updates. The names go straight to a static function, while the setting needs full boots of a
 * packed client. GameManager::Settings() is static too, so each block reads it right after its own
 * Boot.
 */
#include "startup/UpdateUnpacker.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "startup/GameManager.h"
#include "support/PackedClient.h"

namespace {

using Vaskor::UpdateUnpacker;

// Empty and "." parts are dropped, so "./Resources//a.txt" becomes "Resources/a.txt". A ".." part
// refuses the whole name, even in "a/../b", which would stay inside, but dots within a part, as in
// "a..b", are kept. The record file's name is refused only at the top level.
TEST(UpdateUnpacker, NamesThatWouldLeaveTheFolderHaveNoPath) {
    struct Case {
        const char* name;
        const char* path; // "" when skipped
    };
    const Case cases[] = {
        {"Resources/lua/lua", "Resources/lua/lua"},
        {"./Resources//a.txt", "Resources/a.txt"},
        {"dir/", "dir"},
        {"a..b/c..", "a..b/c.."},
        {"", ""},
        {"/etc/passwd", ""},
        {"\\\\server\\share", ""},
        {"C:/windows", ""},
        {"c:evil", ""},
        {"..", ""},
        {"../x", ""},
        {"a/../b", ""},
        {"a/b/..", ""},
        {"a\\..\\..\\x", ""},
        {"./", ""},
        {"update-record.json", ""},
        {"./update-record.json", ""},
        {"Resources/update-record.json", "Resources/update-record.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateUnpacker::SafeRelativePath(c.name), c.path) << c.name;
}

// Without update.publicKey start-up says once that updates are not verified; a malformed key stops
// start-up naming the setting.
TEST(UpdateSettings, StartUpWarnsOnceWithoutAKeyAndRefusesABadOne) {
    {
        testing_support::PackedClient client({{"Main.lua", "x = 1"}});
        ASSERT_TRUE(client.Boot());
        EXPECT_EQ(client.Log().Count("update.publicKey is not set: hot updates are not verified"), 1u);
        EXPECT_FALSE(Vaskor::GameManager::Settings().publicKey);
    }
    {
        testing_support::PackedClient client(
            {{"Main.lua", "x = 1"}}, {{"update.publicKey", "\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\""}});
        ASSERT_TRUE(client.Boot());
        EXPECT_FALSE(client.Log().Contains("update.publicKey is not set"));
        EXPECT_TRUE(Vaskor::GameManager::Settings().publicKey);
    }
    // Built outside the try block: constructing and packing must succeed with the malformed key,
    // and only Boot may throw.
    testing_support::PackedClient bad({{"Main.lua", "x = 1"}}, {{"update.publicKey", "\"not a key\""}});
    try {
        bad.Boot();
        ADD_FAILURE() << "a malformed key was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("update.publicKey"), std::string::npos) << e.what();
    }
}

} // namespace
