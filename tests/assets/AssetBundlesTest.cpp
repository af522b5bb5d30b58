/*
 * Checks the bundle registry against real bundle files: where a bundle is looked for, how
 * references to it and its dependencies are counted, and when it is closed. The registry is static
 * state shared by the whole program, so the fixture resets the engine around each test and a test
 * writes its own files. The usual path is to write the set, call Initialize to load the platform
 * bundle with its manifest, then Load, Unload and ClearInvalidBundles. Unloading only counts down,
 * and the clean-up does the closing. Failures are judged by the returned value, the error kept in
 * the request and the captured log.
 */
#include "assets/AssetBundles.h"

#include <gtest/gtest.h>

#include "assets/AssetFixture.h"
#include "assets/AssetManifest.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/Log.h"
#include "support/WaitUntil.h"

namespace {
using assets_test::AssetFixture;
using engine::LogCapture;
using engine::LogLevel;
using UAsset::AssetBundles;
using UAsset::LogMode;
using UAsset::LogType;

// Adds nothing to the fixture; it gives these tests a suite name of their own, since TEST_F takes
// the suite's name from the class.
class AssetBundlesTest : public AssetFixture {};

std::string TextIn(UAsset::AssetBundleLoadRequest& request, const std::string& name) {
    auto* text = request.LoadAsset<engine::TextAsset>(name);
    return text ? std::string(text->text()) : "<none>";
}

// Keeps the order of the registry, which the tests compare exactly because the clean-up goes
// through the entries in that order.
std::vector<std::string> RegisteredNames() {
    std::vector<std::string> names;
    for (const auto& r : AssetBundles::Requests()) names.push_back(r->assetBundleName);
    return names;
}

TEST_F(AssetBundlesTest, InitializeSetsTheBaseLocationAndTakesTheManifest) {
    WriteStandardSet();
    ASSERT_TRUE(AssetBundles::Initialize());
    // The location ends in a slash because a bundle's path is made by appending the bundle's name
    // to it.
    EXPECT_EQ(AssetBundles::BaseDownloadingURL(), (mDir / "streaming").string() + "/AssetBundles/Android/");
    ASSERT_NE(AssetBundles::m_AssetBundleManifest(), nullptr);
    // The set names only ui/common as a dependency of ui/main, and ui/common in turn names shared.
    // The answer holds both, so the manifest gives the complete list and not just the direct
    // dependencies.
    EXPECT_EQ(*AssetBundles::GetAllDependencies("ui/main"), (std::vector<std::string>{"ui/common", "shared"}));
    // The platform bundle is loaded as the manifest: no dependencies of its own.
    auto platform = AssetBundles::GetRequest("Android");
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->refCount, 1);
    EXPECT_TRUE(platform->Dependencies.empty());
}

TEST_F(AssetBundlesTest, WithoutThePlatformBundleInitializeFailsAndALaterOneRetries) {
    LogCapture log;
    EXPECT_FALSE(AssetBundles::Initialize());
    EXPECT_EQ(AssetBundles::m_AssetBundleManifest(), nullptr);
    EXPECT_FALSE(AssetBundles::GetAllDependencies("ui/main"));
    EXPECT_TRUE(log.Contains(Packaged("Android")));
    // The failed request stays registered with its error, so a caller can still ask why after
    // Initialize has returned false.
    EXPECT_EQ(AssetBundles::GetRequest("Android")->error.value_or(""), "Android LoadFromFile failed.");
    // The bundle appears (an update, a late copy): the failed open is not kept for ever.
    WriteStandardSet();
    EXPECT_TRUE(AssetBundles::Initialize());
    EXPECT_NE(AssetBundles::m_AssetBundleManifest(), nullptr);
}

TEST_F(AssetBundlesTest, ASecondInitializeFindsThePlatformBundleStillHeld) {
    WriteStandardSet();
    ASSERT_TRUE(AssetBundles::Initialize());
    LogCapture log;
    // Initialize takes another reference to the platform bundle each time, so the count goes from
    // 1 to 2. This is logged as an error but does not fail the call, and the manifest stays
    // usable.
    ASSERT_TRUE(AssetBundles::Initialize());
    ASSERT_EQ(log.Count("[AssetBundles] request.refCount > 1"), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_EQ(AssetBundles::GetRequest("Android")->refCount, 2);
    EXPECT_NE(AssetBundles::m_AssetBundleManifest(), nullptr);
}

TEST_F(AssetBundlesTest, TheOverrideFolderWinsOverThePackagedBundle) {
    WriteStandardSet();
    // Same bundle name and same asset name as in the packaged set, but other text, so the text
    // that is read back tells which of the two files was opened.
    WriteBundle(Override("shared"), "shared", {{kSharedText, engine::AssetType::Text, "updated"}});
    EXPECT_EQ(AssetBundles::GetBundlePath("shared"), Override("shared"));
    ASSERT_TRUE(AssetBundles::Initialize());
    auto request = AssetBundles::Load("shared");
    ASSERT_TRUE(request);
    EXPECT_EQ(TextIn(*request, kSharedText), "updated");
    // No override file exists for "other", so the same lookup falls back to the packaged folder.
    // The choice is made for each bundle by itself.
    EXPECT_EQ(AssetBundles::GetBundlePath("other"), Packaged("other"));
}

TEST_F(AssetBundlesTest, BaseLocationCallbacksAreAskedInOrderBeforeTheDefault) {
    AssetBundles::SetBaseDownloadingURL("/base/");
    std::vector<std::string> asked;
    AssetBundles::overrideBaseDownloadingURL.push_back([&](const std::string& name) -> std::optional<std::string> {
        asked.push_back("first " + name);
        // An empty string counts as no answer, just like nullopt. For "special" the first callback
        // gives an empty string and the second is still asked, which then supplies "/special/".
        return name == "special" ? std::optional<std::string>("") : std::nullopt;
    });
    AssetBundles::overrideBaseDownloadingURL.push_back([&](const std::string& name) -> std::optional<std::string> {
        asked.push_back("second " + name);
        if (name == "special") return "/special/";
        return std::nullopt;
    });
    EXPECT_EQ(AssetBundles::GetAssetBundleBaseDownloadingURL("special"), "/special/");
    EXPECT_EQ(AssetBundles::GetAssetBundleBaseDownloadingURL("plain"), "/base/");
    // Both callbacks are asked for both names, in the order they were added. This is compared
    // before GetBundlePath below, which asks for a location too and could add to the list.
    EXPECT_EQ(asked, (std::vector<std::string>{"first special", "second special", "first plain", "second plain"}));
    EXPECT_EQ(AssetBundles::GetBundlePath("special"), "/special/special");
}

TEST_F(AssetBundlesTest, ThreeLoadsAreOneEntryWithOneSetOfDependencyReferences) {
    WriteStandardSet();
    ASSERT_TRUE(AssetBundles::Initialize());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(AssetBundles::Load("ui/main"));
    // A bundle is registered ahead of its dependencies, and repeated loads add no further entries.
    // Only the first load of ui/main takes a reference on ui/common and shared, so they stay at 1
    // while ui/main reaches 3. One removal of ui/main can therefore give back all it took.
    EXPECT_EQ(RegisteredNames(), (std::vector<std::string>{"Android", "ui/main", "ui/common", "shared"}));
    EXPECT_EQ(AssetBundles::GetRequest("ui/main")->refCount, 3);
    EXPECT_EQ(AssetBundles::GetRequest("ui/common")->refCount, 1);
    EXPECT_EQ(AssetBundles::GetRequest("shared")->refCount, 1);
    // Dependencies are registered without dependencies of their own.
    EXPECT_TRUE(AssetBundles::GetRequest("ui/common")->Dependencies.empty());
    EXPECT_EQ(AssetBundles::GetRequest("ui/main")->Dependencies.size(), 2u);
}

TEST_F(AssetBundlesTest, ABundleAndBothDependenciesGoInOnePass) {
    WriteStandardSet();
    ASSERT_TRUE(AssetBundles::Initialize());
    auto main = AssetBundles::Load("ui/main");
    engine::AssetBundle* bundle = main->assetBundle();
    ASSERT_NE(bundle, nullptr);
    // The handle does not keep the bundle alive; it turns false once the bundle is destroyed. That
    // makes it possible to ask after the clean-up, when the raw pointer must no longer be used.
    engine::Handle<engine::AssetBundle> handle(bundle);
    AssetBundles::Unload("ui/main");
    EXPECT_EQ(main->refCount, 0);
    // Released bundles stay open until the clean-up.
    EXPECT_TRUE(handle);
    // ui/main comes first in the registry. Removing it drops ui/common and shared to 0 before the
    // pass reaches them, so all three go at once. The platform bundle still has its reference and
    // stays.
    AssetBundles::ClearInvalidBundles();
    EXPECT_EQ(RegisteredNames(), (std::vector<std::string>{"Android"}));
    EXPECT_FALSE(handle);
    EXPECT_EQ(AssetBundles::manifestRequest(), nullptr);
}

TEST_F(AssetBundlesTest, ADependencyRegisteredFirstGoesAtTheNextCleanUp) {
    WriteStandardSet();
    ASSERT_TRUE(AssetBundles::Initialize());
    // Loading shared on its own first puts it ahead of ui/main in the registry and gives it a
    // count of 1, which ui/main's load raises to 2. After both unloads shared is at 1 and ui/main
    // at 0. The first pass keeps shared, then removes ui/main and so lowers shared to 0, and the
    // second pass removes it.
    AssetBundles::Load("shared");
    AssetBundles::Load("ui/main");
    EXPECT_EQ(AssetBundles::GetRequest("shared")->refCount, 2);
    AssetBundles::Unload("shared");
    AssetBundles::Unload("ui/main");
    AssetBundles::ClearInvalidBundles();
    // "shared" came before "ui/main" in the pass and still had ui/main's reference then.
    EXPECT_EQ(RegisteredNames(), (std::vector<std::string>{"Android", "shared"}));
    EXPECT_EQ(AssetBundles::GetRequest("shared")->refCount, 0);
    AssetBundles::ClearInvalidBundles();
    EXPECT_EQ(RegisteredNames(), (std::vector<std::string>{"Android"}));
}

TEST_F(AssetBundlesTest, BundleCountsRefuseToGoBelowZero) {
    WriteStandardSet();
    ASSERT_TRUE(AssetBundles::Initialize());
    auto request = AssetBundles::Load("other");
    request->Unload();
    LogCapture log;
    // The count is already 0, so this call has nothing to give back. It logs an error naming the
    // bundle and leaves the count at 0, so a surplus Unload cannot cancel out a later Load.
    request->Unload();
    EXPECT_EQ(request->refCount, 0);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text, "[AssetBundle] refCount < 0 other");
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    request->refCount = -2; // as if counted down elsewhere
    log.Clear();
    // Load still counts up from a negative value, from -2 to -1, and complains because the result
    // is below zero. The count is not reset to a sensible value.
    request->Load();
    EXPECT_EQ(request->refCount, -1);
    EXPECT_EQ(log.Count("[AssetBundle] refCount < 0 other"), 1u);
}

TEST_F(AssetBundlesTest, EmptyNamesAndEarlyAsyncLoadsAreRefused) {
    LogCapture log;
    EXPECT_EQ(AssetBundles::Load(""), nullptr);
    // An ordinary asynchronous load needs the manifest for its dependencies, so before Initialize
    // it is refused with null. Neither refused call may leave an entry in the registry.
    EXPECT_EQ(AssetBundles::LoadAsync("ui/main"), nullptr);
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].text, "Invalide, ");
    EXPECT_EQ(log.Lines()[1].text,
              "[AssetBundles] Please initialize AssetBundleManifest by calling AssetBundles.Initialize()");
    EXPECT_TRUE(AssetBundles::Requests().empty());
}

TEST_F(AssetBundlesTest, TheManifestBundleMayOpenAsynchronouslyBeforeInitialize) {
    WriteStandardSet();
    // Initialize would normally set the base location. It has not run here, so the test sets it by
    // hand, with the closing slash the path needs.
    AssetBundles::SetBaseDownloadingURL((mDir / "streaming/AssetBundles/Android/").string());
    // The second argument marks this as the load of the manifest bundle itself. Such a load cannot
    // wait for a manifest, so it is allowed where the call in the test above is refused.
    auto request = AssetBundles::LoadAsync("Android", true);
    ASSERT_TRUE(request);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return request->isDone(); }));
    ASSERT_NE(request->assetBundle(), nullptr);
    EXPECT_NE(request->LoadAsset<engine::BundleManifest>(engine::BundleManifest::kAssetName), nullptr);
}

TEST_F(AssetBundlesTest, AMissingBundleKeepsItsErrorAndLogsItAtEveryAccess) {
    WriteStandardSet();
    ASSERT_TRUE(AssetBundles::Initialize());
    LogCapture log;
    auto request = AssetBundles::Load("nowhere");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->error.value_or(""), "nowhere LoadFromFile failed.");
    EXPECT_TRUE(log.Contains(Packaged("nowhere"))); // the open's own reason names the file
    log.Clear();
    // The log was just cleared, and both this access and the next one meet the kept error. Each
    // logs it again, hence the count of 2.
    EXPECT_EQ(request->assetBundle(), nullptr);
    EXPECT_EQ(request->LoadAsset("x", "TextAsset"), nullptr);
    EXPECT_EQ(log.Count("[AssetBundle] nowhere LoadFromFile failed."), 2u);

    auto async = AssetBundles::LoadAsync("nowhere/async");
    ASSERT_TRUE(async);
    EXPECT_EQ(async->error.value_or(""), "nowhere/async LoadFromFileAsync falied.");
    // A failed asynchronous open counts as done without any waiting, so code that polls isDone
    // does not hang on a missing bundle.
    EXPECT_TRUE(async->isDone());
    EXPECT_EQ(async->assetBundle(), nullptr);
}

TEST_F(AssetBundlesTest, AnAsyncBundleOpensOnAWorkerAndLoadsItsDependenciesTheSameWay) {
    WriteStandardSet();
    ASSERT_TRUE(AssetBundles::Initialize());
    auto request = AssetBundles::LoadAsync("ui/main");
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->IsAsync());
    ASSERT_EQ(request->Dependencies.size(), 2u);
    EXPECT_TRUE(request->Dependencies[0]->IsAsync());
    // The open runs on a worker, so the bundle is asked for only once the request reports that it
    // is done.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return request->isDone(); }));
    ASSERT_NE(request->assetBundle(), nullptr);
    EXPECT_EQ(TextIn(*request, kMainText), "text of " + std::string(kMainText));
    engine::Handle<engine::AssetBundle> handle(request->assetBundle());
    request->Unload();
    // The bundle closes although the test still holds the request. What decides is the count of 0
    // at the clean-up and not who keeps a pointer to the request.
    AssetBundles::ClearInvalidBundles();
    EXPECT_FALSE(handle);
}

TEST_F(AssetBundlesTest, VariantRemappingPicksTheFirstListedVariantWithAWarning) {
    // The variant is the part after the dot. uix.hd is there to show that the part before it must
    // match as a whole: "ui" must not pick it up just because the letters agree.
    WritePlatform({{"ui.hd", {}}, {"ui.sd", {}}, {"plain", {}}, {"uix.hd", {}}}, {"ui.hd", "ui.sd", "uix.hd"});
    ASSERT_TRUE(AssetBundles::Initialize());
    const std::string warning =
        "[AssetBundles] Ambigious asset bundle variant chosen because there was no matching active variant: ui.hd";
    struct Case {
        const char* asked;
        const char* chosen;
        bool warned;
    };
    // With no active variant, "ui" and even "ui.sd" end at ui.hd, the first one listed, so asking
    // for a variant by name does not choose it. A name without variants and a name the manifest
    // does not know come back unchanged and without a warning.
    const Case cases[] = {
        {"ui", "ui.hd", true}, {"ui.sd", "ui.hd", true}, {"plain", "plain", false}, {"nope", "nope", false}};
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(AssetBundles::RemapVariantName(c.asked), c.chosen) << c.asked;
        EXPECT_EQ(log.Count(warning), c.warned ? 1u : 0u) << c.asked;
        if (c.warned) {
            EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
        }
    }
    // An active variant wins, and no warning then.
    AssetBundles::m_ActiveVariants = {"sd"};
    LogCapture log;
    EXPECT_EQ(AssetBundles::RemapVariantName("ui"), "ui.sd");
    EXPECT_TRUE(log.Lines().empty());
    // Load remaps; the manifest load does not.
    AssetBundles::m_ActiveVariants.clear();
    // The variant must be settled before the bundle is registered, since the entry carries the
    // chosen name. For a manifest load, marked by true, the name is taken as given, so "ui" stays
    // "ui".
    auto request = AssetBundles::Load("ui");
    EXPECT_EQ(request->assetBundleName, "ui.hd");
    EXPECT_EQ(AssetBundles::Load("ui", true)->assetBundleName, "ui");
}

TEST_F(AssetBundlesTest, LogPrefixesAndLogMode) {
    LogCapture log;
    AssetBundles::Log(LogType::Info, "i");
    AssetBundles::Log(LogType::Warning, "w");
    AssetBundles::Log(LogType::Error, "e");
    AssetBundles::SetLogMode(LogMode::JustErrors);
    EXPECT_EQ(AssetBundles::logMode(), LogMode::JustErrors);
    AssetBundles::Log(LogType::Info, "i2");
    AssetBundles::Log(LogType::Warning, "w2");
    AssetBundles::Log(LogType::Error, "e2");
    // The three messages sent before the mode changed and the one error after it make four; "i2"
    // and "w2" are dropped. This is an ASSERT because the loop below reads four lines by index.
    ASSERT_EQ(log.Lines().size(), 4u);
    const std::pair<LogLevel, const char*> expected[] = {{LogLevel::Info, "[AssetBundles] i"},
                                                         {LogLevel::Warning, "[AssetBundles] w"},
                                                         {LogLevel::Error, "[AssetBundles] e"},
                                                         {LogLevel::Error, "[AssetBundles] e2"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log.Lines()[i].level, expected[i].first);
        EXPECT_EQ(log.Lines()[i].text, expected[i].second);
    }
}

} // namespace
