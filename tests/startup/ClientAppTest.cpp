/*
 * Starts clients whose bundles are missing, cut short, altered or inconsistent, and checks how far
 * start-up gets and what it logs. The in-process tests build a new client for each case, spoil its
 * bundle folder before Boot, and then read the global result, which only Main.lua sets, to learn
 * whether the scripts ran. Unusable base scripts must stop start-up, while a bad bundle manifest
 * costs just one warning or error. The last test repeats this with the real program on a single
 * content folder, so its damage adds up from run to run.
 */
#include "client/ClientApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "assets/AssetInterface.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/BundleWriter.h"
#include "startup/Main.h"
#include "support/PackedClient.h"
#include "support/Program.h"

namespace {

using testing_support::PackedClient;

// Ways a bundle file on disk can be unusable.
enum class Damage { None, Missing, CutShort, FlippedByte };

// Expects the file to exist for the two kinds that alter it. The change is permanent, so callers
// work on files of their own.
void DamageFile(const std::string& path, Damage damage) {
    switch (damage) {
    case Damage::None: break;
    case Damage::Missing: std::filesystem::remove(path); break;
    case Damage::CutShort: std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2); break;
    case Damage::FlippedByte: {
        // The last byte belongs to the last entry's data: the table of contents still reads, the data not.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(-1, std::ios::end);
        char c = 0;
        file.get(c);
        // Reading the byte moved the position past it, so without this seek the new byte would be
        // appended. A file stream also needs a seek between reading and writing.
        file.seekp(-1, std::ios::end);
        // XOR with a value other than zero changes any byte, for example 0x00 to 0x5a, so the
        // damage is real whatever the file held.
        file.put(static_cast<char>(c ^ 0x5a));
        break;
    }
    }
}

// A deployment that verifies its updates, so start-up has no warning of its own beside those counted.
const PackedClient::Files kVerifiedUpdates = {{"update.publicKey", "\"O2onvM62pC1io6jQKm8Nc2UyFXcd4kOmOsBIoYtZ2ik=\""}};

// Counts every line that is not Info, so the exact counts below catch both a missing report and a
// repeated one.
size_t WarningsAndErrors(PackedClient& client) {
    size_t n = 0;
    for (const auto& line : client.Log().Lines())
        if (line.level != engine::LogLevel::Info) ++n;
    return n;
}

// Puts the whole log into the failure messages, so that a wrong count shows which lines caused it.
std::string Joined(PackedClient& client) {
    std::string all;
    for (const auto& line : client.Log().Lines()) all += line.text + "\n";
    return all;
}

// Defines every function start-up looks up, so a clean start logs no warning or error at all.
const char kMain[] = R"lua(
result = 'ran'
function InitNecessary() end
function ShowClickEffect() end
function PlayButtonClickAudio() end
Network = { Start = function() end }
NetworkSocial = { Start = function() end }
)lua";

// The base scripts give every game script UpdateBeat, IsNull and the value types: start-up stops
// without them, before "Main.lua".
TEST(ClientAppStartUp, UnusableBaseScriptsStopStartUp) {
    struct Case {
        const char* name;
        Damage damage;
    } cases[] = {{"missing", Damage::Missing}, {"cut short", Damage::CutShort}, {"damaged data", Damage::FlippedByte}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackedClient client({{"Main.lua", kMain}});
        DamageFile(client.BundleFolder() + "/lua/lua_binding", c.damage);
        EXPECT_FALSE(client.Boot());
        // Main exists even after a failed start-up, with inited still false. The assertion stops
        // the test before the null pointer would be used below.
        ASSERT_NE(Vaskor::Main::Instance(), nullptr);
        EXPECT_FALSE(Vaskor::Main::Instance()->inited);
        EXPECT_EQ(client.Eval("result"), "nil") << "Main.lua must not run";
        EXPECT_TRUE(client.Log().Contains("start-up stopped: the binding layer's base scripts could not be run"))
            << Joined(client);
        // A stopped start-up attaches no frame driver to call into half-made scripts.
        EXPECT_EQ(Vaskor::Main::Instance()->FrameDriver(), nullptr);
        // Runs two frames, because a driver attached by mistake would only show once frames are
        // stepped.
        client.Step(2);
        EXPECT_EQ(client.Log().Count("binding.OnUpdate"), 0u) << Joined(client);
    }
}

// Scripts need no bundle manifest, so start-up goes on with an empty one, with one line that names
// the file.
TEST(ClientAppStartUp, AnUnusablePlatformBundleLeavesAnEmptyManifestAndSaysSoOnce) {
    struct Case {
        const char* name;
        Damage damage;
        bool notAManifest;
    } cases[] = {
        {"intact", Damage::None, false},
        {"missing", Damage::Missing, false},
        {"cut short", Damage::CutShort, false},
        {"damaged data", Damage::FlippedByte, false},
        {"manifest not valid", Damage::None, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackedClient client({{"Main.lua", kMain}}, kVerifiedUpdates);
        const std::string platformBundle = client.BundleFolder() + "/Android";
        DamageFile(platformBundle, c.damage);
        if (c.notAManifest) {
            // This bundle is readable and has the right names, but its manifest text is not valid
            // JSON. It covers a failure after the bundle itself has opened, which the damaged
            // files do not reach.
            engine::BundleWriter writer("Android");
            writer.Add(engine::BundleManifest::kAssetName, engine::AssetType::BundleManifest,
                       std::string("{ not json"));
            writer.Write(platformBundle);
        }
        ASSERT_TRUE(client.Boot());
        EXPECT_EQ(client.Eval("result"), "ran");
        // The invalid manifest row also has Damage::None, so the damage alone does not tell
        // whether the bundle is intact.
        const bool intact = c.damage == Damage::None && !c.notAManifest;
        EXPECT_EQ(AssetInterface::mABManifest != nullptr, intact);
        EXPECT_EQ(WarningsAndErrors(client), intact ? 0u : 1u) << Joined(client);
        if (!intact) {
            EXPECT_EQ(client.Log().Count(platformBundle), 1u) << Joined(client);
        }
    }
}

// A manifest that names bundles that are not there, or whose dependencies run in a circle, is still
// used; one warning names what is wrong.
TEST(ClientAppStartUp, AManifestWithMissingBundlesOrACycleGivesOneWarningNamingThem) {
    // Each script folder is packed into a bundle of its own, such as extra/A.lua into
    // lua/lua_extra, so a case can remove one or link two.
    const PackedClient::Files files = {
        {"Main.lua", kMain}, {"extra/A.lua", "return 1"}, {"more/B.lua", "return 2"}, {"other/C.lua", "return 3"}};
    struct Case {
        const char* name;
        std::vector<std::string> removed;
        bool cycle;
        std::vector<std::string> named;
    } cases[] = {
        {"missing bundles", {"lua/lua_extra", "lua/lua_more"}, false, {"lua/lua_extra", "lua/lua_more", "not found"}},
        {"cycle", {}, true, {"lua/lua_extra -> lua/lua_more -> lua/lua_extra", "cycle"}},
        {"both", {"lua/lua_other"}, true, {"lua/lua_other", "not found", "lua/lua_extra -> lua/lua_more", "cycle"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackedClient client(files, kVerifiedUpdates, 0);
        const std::string platformBundle = client.BundleFolder() + "/Android";
        if (c.cycle) {
            // Rebuilds the packed manifest with two extra links, lua_extra to lua_more and back,
            // which close the circle. The other dependency lists are copied unchanged.
            auto packed = engine::AssetBundle::LoadFromFile(platformBundle);
            ASSERT_TRUE(packed);
            auto* manifest = packed->LoadAsset<engine::BundleManifest>(engine::BundleManifest::kAssetName);
            ASSERT_NE(manifest, nullptr);
            std::vector<std::pair<std::string, std::vector<std::string>>> bundles;
            for (const auto& name : manifest->GetAllAssetBundles()) {
                std::vector<std::string> deps = manifest->GetDirectDependencies(name);
                if (name == "lua/lua_extra") deps.push_back("lua/lua_more");
                if (name == "lua/lua_more") deps.push_back("lua/lua_extra");
                bundles.emplace_back(name, deps);
            }
            engine::BundleWriter writer("Android");
            writer.Add(engine::BundleManifest::kAssetName, engine::AssetType::BundleManifest,
                       engine::BundleManifest::Build(bundles, {})->ToJson());
            // The manifest was loaded from this bundle, so it is unloaded only once the names and
            // lists have been copied out, and before the file is written again.
            packed->Unload(true);
            writer.Write(platformBundle);
        }
        // Only the files go; the manifest still lists these bundles, which is the mismatch under
        // test.
        for (const auto& bundle : c.removed) std::filesystem::remove(client.BundleFolder() + "/" + bundle);

        ASSERT_TRUE(client.Boot());
        EXPECT_EQ(client.Eval("result"), "ran");
        ASSERT_NE(AssetInterface::mABManifest, nullptr) << "the manifest is still used";
        if (c.cycle) {
            // The walk must end despite the circle: from lua_extra it reaches lua_more, whose link
            // back adds neither a repeat nor lua_extra itself.
            EXPECT_EQ(AssetInterface::GetAllDependencies("lua/lua_extra"), std::vector<std::string>{"lua/lua_more"});
        }
        ASSERT_EQ(WarningsAndErrors(client), 1u) << Joined(client);
        const auto& lines = client.Log().Lines();
        // The result of find_if is dereferenced without a check for the end, which relies on the
        // assertion above that exactly one such line exists.
        const auto& line =
            *std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.level != engine::LogLevel::Info; });
        EXPECT_EQ(line.level, engine::LogLevel::Warning);
        for (const auto& fragment : c.named)
            EXPECT_NE(line.text.find(fragment), std::string::npos) << fragment << ": " << line.text;
        // Bundles that are present and outside the circle must not be blamed. In the "both" case
        // the same single line has to carry the missing bundle and the circle together.
        for (const char* untouched : {"lua/lua_binding", "assetmanifest"})
            EXPECT_EQ(line.text.find(untouched), std::string::npos) << untouched << ": " << line.text;
    }
}

// What a user sees: a start-up without its base scripts is a failed run.
TEST(ClientAppStartUp, TheProgramExitsWithOneWhenTheBaseScriptsAreUnusable) {
    using testing_support::RunVaskor;
    testing_support::TempDir dir;
    dir.Write("src/lua/Main.lua", "print('main ran')");
    const std::string content = (dir / "content").string();
    ASSERT_EQ(RunVaskor("pack " + (dir / "src").string() + " " + content).exitCode, 0);
    // The same command is used for all three runs, so only the state of the content folder differs
    // between them.
    const std::string run = "run " + content + " --fast --frames 3 --data-dir " + (dir / "data").string();

    auto intact = RunVaskor(run);
    EXPECT_EQ(intact.exitCode, 0) << intact.output;
    EXPECT_NE(intact.output.find("main ran"), std::string::npos) << intact.output;

    DamageFile(content + "/AssetBundles/Android/Android", Damage::FlippedByte);
    auto noManifest = RunVaskor(run);
    EXPECT_EQ(noManifest.exitCode, 0) << "scripts run without the manifest: " << noManifest.output;
    EXPECT_NE(noManifest.output.find("AssetBundles/Android/Android"), std::string::npos) << noManifest.output;

    // The manifest is still damaged from the previous run. As that run exited with 0, the exit
    // code 1 here comes from the base scripts.
    DamageFile(content + "/AssetBundles/Android/lua/lua_binding", Damage::CutShort);
    auto broken = RunVaskor(run);
    EXPECT_EQ(broken.exitCode, 1) << broken.output;
    EXPECT_NE(broken.output.find("lua/lua_binding"), std::string::npos) << broken.output;
    EXPECT_NE(broken.output.find("start-up stopped: the binding layer's base scripts could not be run"),
              std::string::npos)
        << broken.output;
    // The exit code alone would not show this: Main.lua must not have run before the program gave
    // up.
    EXPECT_EQ(broken.output.find("main ran"), std::string::npos) << broken.output;
}

} // namespace
