/*
 * Checks Glob with a table of pattern and path pairs for matching, and a list of malformed
 * patterns that the constructor must refuse with an error quoting them.
 */
#include "content/Glob.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
using content::Glob;

TEST(GlobTest, StarsStayInOneFolderAndDoubleStarsCrossThem) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
    } cases[] = {
        {"Image/Common/*.png", "Image/Common/btn.png", true},
        {"Image/Common/*.png", "Image/Common/Sub/btn.png", false},
        {"Image/Common/*.png", "Image/Common/btn.png.meta.json", false},
        {"Image/Common/*.png", "Image/Common/.png", true},
        {"Image/*/*.png", "Image/Common/btn.png", true},
        {"Image/*/*.png", "Image/btn.png", false},
        {"Prefab/Common/**", "Prefab/Common/Panel.prefab", true},
        {"Prefab/Common/**", "Prefab/Common/Deep/er/Panel.prefab", true},
        {"Prefab/Common/**", "Prefab/Other/Panel.prefab", false},
        {"Prefab/Common/**", "Prefab/CommonX/Panel.prefab", false},
        {"**/*.mat", "a.mat", true},
        {"**/*.mat", "x/y/a.mat", true},
        {"**/*.mat", "x/y/a.mat2", false},
        {"a/**/b.png", "a/b.png", true},
        {"a/**/b.png", "a/x/y/b.png", true},
        {"a/**/b.png", "ab.png", false},
        {"btn?.png", "btn1.png", true},
        {"btn?.png", "btn.png", false},
        {"btn?.png", "btn/.png", false},
        {"Image/btn.png", "Image/btn.png", true},
        {"Image/btn.png", "image/btn.png", false}, // case-sensitive, as asset paths are
        {"*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Glob(c.pattern).Matches(c.path), c.matches) << c.pattern << " ~ " << c.path;
}

TEST(GlobTest, PatternsThatNameNothingBelowArtAreRefusedByName) {
    for (const char* pattern : {"", "/abs/*.png", "../up/*.png", "a/../b", "a//b", "./a", "a/**b/c", "a\\b.png"}) {
        try {
            Glob glob(pattern);
            ADD_FAILURE() << "accepted '" << pattern << "'";
        } catch (const std::runtime_error& e) {
            // The quotes are part of the search, so even the empty pattern must show up as '' in
            // the message.
            EXPECT_NE(std::string(e.what()).find("'" + std::string(pattern) + "'"), std::string::npos) << e.what();
        }
    }
}

} // namespace
