/*
 * Checks how bundle dependency lists are built, stored as JSON and read back. Build takes names
 * with their direct dependencies plus a list of variant bundles, works out the complete lists and
 * throws std::invalid_argument on inconsistent input. FromJson instead returns nothing and fills
 * an error text, and it keeps the complete lists it finds, so the round trip through ToJson has to
 * carry them in full.
 */
#include "engine/bundle/BundleManifest.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
using engine::BundleManifest;
using Names = std::vector<std::string>;

TEST(BundleManifestTest, BuildComputesCompleteListsBreadthFirstWithoutRepeats) {
    // ui -> (common, fonts); common -> (atlas, fonts); atlas -> shaders
    auto manifest = BundleManifest::Build({{"ui", {"common", "fonts"}},
                                           {"common", {"atlas", "fonts"}},
                                           {"atlas", {"shaders"}},
                                           {"fonts", {}},
                                           {"shaders", {}}},
                                          {});
    // Bundles keep the order in which they were given.
    EXPECT_EQ(manifest->GetAllAssetBundles(), (Names{"ui", "common", "atlas", "fonts", "shaders"}));
    EXPECT_EQ(manifest->GetDirectDependencies("ui"), (Names{"common", "fonts"}));
    // Breadth first: ui gives common and fonts, common adds atlas but not fonts again, and atlas
    // adds shaders. Depth first would put atlas and shaders before fonts.
    EXPECT_EQ(manifest->GetAllDependencies("ui"), (Names{"common", "fonts", "atlas", "shaders"}));
    EXPECT_EQ(manifest->GetAllDependencies("common"), (Names{"atlas", "fonts", "shaders"}));
    EXPECT_EQ(manifest->GetAllDependencies("shaders"), Names{});
    // An unlisted name gives an empty list and no exception, the same answer as a bundle without
    // dependencies.
    EXPECT_EQ(manifest->GetAllDependencies("unknown"), Names{});
    EXPECT_EQ(manifest->GetDirectDependencies("unknown"), Names{});
    EXPECT_STREQ(manifest->TypeName(), "AssetBundleManifest");
    EXPECT_EQ(manifest->GetName(), "AssetBundleManifest");
}

TEST(BundleManifestTest, CyclesEndAndNeverListTheBundleItself) {
    // From a the walk goes to b and c and comes back to a, which must not be added to its own
    // list.
    auto manifest = BundleManifest::Build({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}}, {});
    EXPECT_EQ(manifest->GetAllDependencies("a"), (Names{"b", "c"}));
    EXPECT_EQ(manifest->GetAllDependencies("c"), (Names{"a", "b"}));
}

TEST(BundleManifestTest, BuildRefusesInconsistentInput) {
    // In turn: a dependency that is no listed bundle, a name listed twice, an empty name, and a
    // variant that is no listed bundle.
    EXPECT_THROW(BundleManifest::Build({{"a", {"missing"}}}, {}), std::invalid_argument);
    EXPECT_THROW(BundleManifest::Build({{"a", {}}, {"a", {}}}, {}), std::invalid_argument);
    EXPECT_THROW(BundleManifest::Build({{"", {}}}, {}), std::invalid_argument);
    EXPECT_THROW(BundleManifest::Build({{"ui.hd", {}}}, {"ui.sd"}), std::invalid_argument);
}

TEST(BundleManifestTest, JsonRoundTripKeepsBundlesListsAndVariantOrder) {
    // The variants are given as sd before hd, against alphabetical order, so sorting them on the
    // way would show.
    auto built = BundleManifest::Build(
        {{"ui.sd", {"common"}}, {"ui.hd", {"common"}}, {"common", {"base"}}, {"base", {}}}, {"ui.sd", "ui.hd"});
    std::string error;
    auto parsed = BundleManifest::FromJson(built->ToJson(), "test", &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->GetAllAssetBundles(), built->GetAllAssetBundles());
    EXPECT_EQ(parsed->GetAllAssetBundlesWithVariant(), (Names{"ui.sd", "ui.hd"}));
    for (const auto& name : built->GetAllAssetBundles()) {
        EXPECT_EQ(parsed->GetAllDependencies(name), built->GetAllDependencies(name)) << name;
        EXPECT_EQ(parsed->GetDirectDependencies(name), built->GetDirectDependencies(name)) << name;
    }
    // The loop compares the two manifests with each other and would pass if both were wrong alike;
    // this pins one list to known values.
    EXPECT_EQ(parsed->GetAllDependencies("ui.hd"), (Names{"common", "base"}));
}

TEST(BundleManifestTest, StoredListsAreTakenAsStoredNotRecomputed) {
    // Here a depends directly on b, which depends on nothing, so working the list out would give
    // just b. Getting c and b shows that the stored list was used, order included.
    const char* json = R"({"version":1,"bundles":[
        {"name":"a","dependencies":["b"],"allDependencies":["c","b"]},
        {"name":"b","dependencies":[],"allDependencies":[]},
        {"name":"c","dependencies":[],"allDependencies":[]}],"withVariant":[]})";
    std::string error;
    auto manifest = BundleManifest::FromJson(json, "test", &error);
    ASSERT_TRUE(manifest) << error;
    EXPECT_EQ(manifest->GetAllDependencies("a"), (Names{"c", "b"}));
}

TEST(BundleManifestTest, FromJsonRefusesMalformedManifestsWithAClearError) {
    struct Case {
        const char* json;
        const char* problem;
    };
    // Version must be the number 1, so a quoted "1" fails. Names in either dependency list must be
    // bundles of the manifest, and withVariant may be empty but not absent.
    const Case cases[] = {
        {"", "not valid JSON"},
        {"{\"version\":1,", "not valid JSON"},
        {"[1,2]", "not a JSON object"},
        {R"({"bundles":[],"withVariant":[]})", "version"},
        {R"({"version":2,"bundles":[],"withVariant":[]})", "version"},
        {R"({"version":"1","bundles":[],"withVariant":[]})", "version"},
        {R"({"version":1,"withVariant":[]})", "\"bundles\" must be an array"},
        {R"({"version":1,"bundles":{},"withVariant":[]})", "\"bundles\" must be an array"},
        {R"({"version":1,"bundles":[3],"withVariant":[]})", "must be an object"},
        {R"({"version":1,"bundles":[{"dependencies":[],"allDependencies":[]}],"withVariant":[]})", "no \"name\""},
        {R"({"version":1,"bundles":[{"name":"a","allDependencies":[]}],"withVariant":[]})",
         "bundle 'a': \"dependencies\""},
        {R"({"version":1,"bundles":[{"name":"a","dependencies":[1],"allDependencies":[]}],"withVariant":[]})",
         "\"dependencies\" must be an array of strings"},
        {R"({"version":1,"bundles":[{"name":"a","dependencies":[],"allDependencies":"b"}],"withVariant":[]})",
         "\"allDependencies\""},
        {R"({"version":1,"bundles":[{"name":"a","dependencies":["x"],"allDependencies":["x"]}],"withVariant":[]})",
         "depends on 'x', which is not listed"},
        {R"({"version":1,"bundles":[{"name":"a","dependencies":[],"allDependencies":["y"]}],"withVariant":[]})",
         "depends on 'y'"},
        {R"({"version":1,"bundles":[{"name":"a","dependencies":[],"allDependencies":[]},{"name":"a","dependencies":[],"allDependencies":[]}],"withVariant":[]})",
         "listed twice"},
        {R"({"version":1,"bundles":[],"withVariant":["ui.hd"]})", "variant bundle 'ui.hd' is not listed"},
        {R"({"version":1,"bundles":[]})", "\"withVariant\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(BundleManifest::FromJson(c.json, "Android", &error)) << c.json;
        // The second argument of FromJson is the label in the opening of the message.
        EXPECT_NE(error.find("bundle manifest Android: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << c.json << " -> " << error;
    }
}

} // namespace
