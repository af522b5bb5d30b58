/*
 * Runs the whole packer on small source trees in temporary folders and checks what lands on disk.
 * Most tests write scripts below SRC/lua, call Pack, open the bundles it reports and undo the
 * scrambling to compare with the source text. One test lets the real script loader read the
 * output, which ties the packer's names and layout to what the loader expects. Further tests cover
 * bytecode, repacking over older output, skipped files, links, and errors that must name their
 * cause.
 */
#include "content/Packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <zlib.h>

#include "assets/AssetInterface.h"
#include "assets/RefactoringContent.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/Embedded.h"
#include "support/TempDir.h"

namespace {
using testing_support::TempDir;
namespace fs = std::filesystem;

// Pack accepts a factor of 11 printable ASCII characters and refuses other lengths, so a
// replacement must keep the length.
const std::string kFactor = "pAcK3r_Te5t";

// SRC/lua relative path -> contents
const std::map<std::string, std::string> kScripts = {
    {"Main.lua", "require 'Common.Util'\nfunction Main() end\n"},
    {"Common/Util.lua", "return { version = 3 }\n"},
    {"UI/Login/LoginView.lua", "local LoginView = {}\nreturn LoginView\n"},
    {"Config/ConstantCfg.lua", "return { MAX_LEVEL = 60 }\n"},
    {"Config/ItemCfg.lua", "return { [1] = 'sword' }\n"},
    {"Config/IconCfg.lua", "return { [1] = 'icon_sword' }\n"},
    {"Config/BuffCfg.lua", "return {}\n"},
    {"Empty.lua", ""},
};

// Works on a copy because Transform changes the bytes in place. It gives back the source only with
// the factor used for packing, which is why the fixture's options use the same constant.
std::string Unscramble(const engine::TextAsset& asset) {
    std::string bytes(asset.text());
    Vaskor::RefactoringContent::Transform(std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), kFactor);
    return bytes;
}

// The asset manifest text as (bundle -> asset paths).
std::map<std::string, std::vector<std::string>> ParseAssetManifest(const std::string& text) {
    // A line with a colon opens a bundle and a line starting with a tab adds an asset to it. The
    // colon is enough to tell them apart because asset paths may not contain one. The checksum
    // after the colon is dropped here.
    std::map<std::string, std::vector<std::string>> bundles;
    std::istringstream in(text);
    std::string current;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (auto colon = line.find(':'); colon != std::string::npos) {
            current = line.substr(0, colon);
            // Creates the entry even when no asset line follows, so a bundle listed without assets
            // still shows up in the result.
            bundles[current];
        } else {
            EXPECT_EQ(line[0], '\t') << line;
            EXPECT_FALSE(current.empty()) << "asset line before any bundle line: " << line;
            bundles[current].push_back(line.substr(line.find_first_not_of('\t')));
        }
    }
    return bundles;
}

// GoogleTest builds a new fixture object for each test, so each starts with its own source tree
// holding kScripts and its own output folder. A test may therefore add or delete files freely.
class PackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& [path, text] : kScripts) mSrc.Write("lua/" + path, text);
    }
    // The output folder is a parameter so that a test can pack the same source twice into
    // different places. The platform name keeps its default, which gives the folder
    // AssetBundles/Android.
    content::PackOptions Options(const std::string& out) {
        content::PackOptions options;
        options.src = mSrc.Str();
        options.out = out;
        options.factor = kFactor;
        return options;
    }
    // Returns null after recording a failure that does not end the test, so callers have to assert
    // on the pointer before using it.
    std::unique_ptr<engine::AssetBundle> Open(const content::PackResult& result, const std::string& bundle) {
        std::string error;
        auto opened = engine::AssetBundle::LoadFromFile(result.bundleFolder + "/" + bundle, &error);
        EXPECT_TRUE(opened) << error;
        return opened;
    }

    TempDir mSrc, mOut;
};

TEST_F(PackerTest, ScriptsLandScrambledInTheBundlesTheLoaderLooksIn) {
    std::vector<std::string> progress;
    auto options = Options(mOut.Str());
    options.progress = [&](const std::string& line) { progress.push_back(line); };
    content::PackResult result = content::Pack(options);
    EXPECT_EQ(result.bundleFolder, (mOut / "AssetBundles/Android").string());
    EXPECT_FALSE(progress.empty());

    // Folder names are lowered and joined with underscores: UI/Login/LoginView.lua goes to
    // lua/lua_ui_login, and top-level scripts go to lua/lua. Config scripts are split further:
    // ItemCfg and IconCfg share lua_config_i, BuffCfg gets lua_config_b, and ConstantCfg has a
    // bundle of its own.
    std::set<std::string> expectedBundles = {
        "lua/lua",          "lua/lua_common",   "lua/lua_ui_login", "lua/lua_config_constantcfg",
        "lua/lua_config_i", "lua/lua_config_b", "assetmanifest",    "Android"};
    // Base script bundles are computed with the loader's own naming function, so this list follows
    // the embedded scripts when they change. The set absorbs names shared with bundles listed
    // above.
    for (const auto& base : engine::embedded::BaseScripts())
        if (std::string(base.path).ends_with(".lua"))
            expectedBundles.insert(AssetInterface::LuaBundleName("Assets/Lua/" + std::string(base.path) + ".bytes"));
    EXPECT_EQ(std::set<std::string>(result.bundles.begin(), result.bundles.end()), expectedBundles);
    // Comparing as sets loses the order, so sorting is checked separately.
    EXPECT_TRUE(std::is_sorted(result.bundles.begin(), result.bundles.end()));

    for (const auto& [path, text] : kScripts) {
        std::string assetPath = "Assets/Lua/" + path + ".bytes";
        std::string bundleName = AssetInterface::LuaBundleName(assetPath);
        auto bundle = Open(result, bundleName);
        ASSERT_TRUE(bundle) << bundleName;
        EXPECT_EQ(bundle->BundleName(), bundleName);
        auto* asset = bundle->LoadAsset<engine::TextAsset>(assetPath);
        ASSERT_TRUE(asset) << assetPath;
        // Empty.lua has no bytes to scramble, so its stored text equals its source and the
        // inequality would fail.
        if (!text.empty()) {
            EXPECT_NE(asset->text(), text) << "stored scrambled";
        }
        EXPECT_EQ(Unscramble(*asset), text) << assetPath;
    }
    auto config = Open(result, "lua/lua_config_i");
    ASSERT_TRUE(config);
    // ItemCfg comes before IconCfg in kScripts, yet the bundle lists its assets sorted by path.
    EXPECT_EQ(config->GetAllAssetNames(),
              (std::vector<std::string>{"Assets/Lua/Config/IconCfg.lua.bytes", "Assets/Lua/Config/ItemCfg.lua.bytes"}));
}

TEST_F(PackerTest, BaseScriptsOfTheBindingLayerArePackedLikeSourceScripts) {
    auto bases = engine::embedded::BaseScripts();
    ASSERT_FALSE(bases.empty()) << "the binding layer ships base scripts; the packer must carry them";
    content::PackResult result = content::Pack(Options(mOut.Str()));
    for (const auto& base : bases) {
        std::string path(base.path);
        // Applies the same .lua filter as the packer's view of base scripts; an embedded file of
        // another kind would have no asset to look up.
        if (!path.ends_with(".lua")) continue;
        std::string assetPath = "Assets/Lua/" + path + ".bytes";
        auto bundle = Open(result, AssetInterface::LuaBundleName(assetPath));
        ASSERT_TRUE(bundle) << path;
        auto* asset = bundle->LoadAsset<engine::TextAsset>(assetPath);
        ASSERT_TRUE(asset) << path;
        // Compares with the embedded data itself, so a base script must survive packing byte for
        // byte, as source scripts do.
        EXPECT_EQ(Unscramble(*asset), std::string(base.data)) << path;
    }
}

TEST_F(PackerTest, ManifestsListEveryBundleAndEveryAssetPath) {
    content::PackResult result = content::Pack(Options(mOut.Str()));

    auto platform = Open(result, "Android");
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->GetAllAssetNames(), std::vector<std::string>{"AssetBundleManifest"});
    auto* manifest = platform->LoadAsset<engine::BundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    std::set<std::string> listed(manifest->GetAllAssetBundles().begin(), manifest->GetAllAssetBundles().end());
    std::set<std::string> written(result.bundles.begin(), result.bundles.end());
    // The platform bundle holds the manifest and is not listed inside it, so it is taken out
    // before the comparison.
    written.erase("Android");
    EXPECT_EQ(listed, written) << "every bundle but the platform bundle itself";
    // Scripts alone create no references between bundles, so the dependency lists and the variant
    // list stay empty.
    for (const auto& name : listed) EXPECT_TRUE(manifest->GetAllDependencies(name).empty()) << name;
    EXPECT_TRUE(manifest->GetAllAssetBundlesWithVariant().empty());

    auto assetManifestBundle = Open(result, "assetmanifest");
    ASSERT_TRUE(assetManifestBundle);
    auto* text = assetManifestBundle->LoadAsset<engine::TextAsset>("AssetManifest.txt");
    ASSERT_TRUE(text);
    auto parsed = ParseAssetManifest(std::string(text->text()));
    for (const auto& [bundleName, assets] : parsed) {
        EXPECT_TRUE(written.count(bundleName)) << bundleName;
        auto bundle = Open(result, bundleName);
        ASSERT_TRUE(bundle);
        // Compares ordered lists, so the text must give each bundle's assets in the order the
        // bundle itself reports them.
        EXPECT_EQ(assets, bundle->GetAllAssetNames()) << bundleName;
    }
    for (const auto& [path, unused] : kScripts) {
        std::string assetPath = "Assets/Lua/" + path + ".bytes";
        // Indexing creates an empty list for a bundle that is absent from the text, so the search
        // below then fails as a normal expectation.
        const auto& inBundle = parsed[AssetInterface::LuaBundleName(assetPath)];
        EXPECT_NE(std::find(inBundle.begin(), inBundle.end(), assetPath), inBundle.end()) << assetPath;
    }
    EXPECT_FALSE(parsed.count("assetmanifest"));
    EXPECT_FALSE(parsed.count("Android"));

    // The bundle line's tail is the CRC-32 of the bundle file.
    std::string line(text->text().substr(0, text->text().find('\n')));
    std::string bundleName = line.substr(0, line.find(':'));
    std::string bytes = testing_support::ReadFile(result.bundleFolder + "/" + bundleName);
    // Eight hexadecimal digits and the terminating zero. The padded format keeps leading zeros: a
    // checksum of 0x1a2b is written as 00001a2b.
    char hex[9];
    std::snprintf(
        hex, sizeof hex, "%08x",
        static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()))));
    EXPECT_EQ(line.substr(line.find(':') + 1), hex);
}

TEST_F(PackerTest, TheScriptLoaderReadsPackedContent) {
    content::PackResult result = content::Pack(Options(mOut.Str()));
    // The platform settings are shared by the whole process, so a copy is kept and put back at the
    // end for the tests that follow.
    engine::Platform saved = engine::Platform::Current();
    // Points at the output root, not at bundleFolder: the loader has to find AssetBundles/Android
    // below it by itself.
    engine::Platform::Current().streamingAssetsPath = mOut.Str();
    // This folder does not exist, so the content must come from the streaming assets path.
    engine::Platform::Current().persistentDataPath = (mOut / "nothing-here").string();
    engine::Platform::Current().platform = engine::RuntimePlatform::Android;
    AssetInterface::LoadAssetBundleManifest();
    EXPECT_TRUE(AssetInterface::mABManifest);
    for (const auto& [path, text] : kScripts) {
        engine::TextAsset* asset = AssetInterface::LoadLuaAssetFromBundle("Assets/Lua/" + path + ".bytes");
        ASSERT_TRUE(asset) << path;
        EXPECT_EQ(Unscramble(*asset), text) << path;
    }
    AssetInterface::Shutdown();
    engine::Platform::Current() = saved;
}

// With bytecode every script (base scripts included) is compiled before it is scrambled and marked so
// the loader may run it; debug information stays unless stripping is asked for.
TEST_F(PackerTest, BytecodePacksCompiledScriptsMarkedAsSuch) {
    // Size of the unscrambled Main script, keyed by whether stripping was on, for the comparison
    // after the loop.
    std::map<bool, size_t> mainSize;
    for (bool strip : {false, true}) {
        // Each round packs into a fresh folder, so files from the unstripped round cannot be
        // mistaken for stripped ones.
        TempDir out;
        content::PackOptions options = Options(out.Str());
        options.bytecode = true;
        options.stripBytecode = strip;
        content::PackResult result = content::Pack(options);
        size_t scripts = 0;
        for (const auto& bundleName : result.bundles) {
            // Leaves out the platform bundle and the asset manifest bundle, which hold no scripts
            // and would upset the count.
            if (!bundleName.starts_with("lua/")) continue;
            auto bundle = Open(result, bundleName);
            ASSERT_TRUE(bundle);
            for (const auto& entry : bundle->Data()->Entries()) {
                ++scripts;
                EXPECT_TRUE(entry.IsBytecode()) << entry.name;
                auto* asset = bundle->LoadAsset<engine::TextAsset>(std::string(entry.name));
                ASSERT_TRUE(asset) << entry.name;
                std::string bytes = Unscramble(*asset);
                // Must stop the test when it fails, because the flags check below reads the byte
                // at index 4.
                ASSERT_GE(bytes.size(), 5u) << entry.name;
                // LuaJIT bytecode starts with the escape byte and the letters LJ, followed by a
                // version byte and then the flags at index 4.
                EXPECT_EQ(bytes.substr(0, 3), "\x1bLJ") << entry.name;
                // The header's flags byte: bit 1 says the debug information was left out.
                EXPECT_EQ((bytes[4] & 0x02) != 0, strip) << entry.name;
                if (entry.name == "Assets/Lua/Main.lua.bytes") {
                    mainSize[strip] = bytes.size();
                    if (!strip) {
                        // The chunk name is kept with the debug information, so it can be looked
                        // for in the unstripped round alone. It is derived from the script path
                        // without the .lua ending.
                        EXPECT_NE(bytes.find("@Main"), std::string::npos) << "compiled under its name";
                    }
                }
            }
        }
        // Counting entries shows that no script was dropped, including Empty.lua, which still
        // compiles to a valid chunk with a header.
        EXPECT_EQ(scripts, kScripts.size() + engine::embedded::BaseScripts().size()) << strip;
    }
    EXPECT_LT(mainSize[true], mainSize[false]);

    // Without the option nothing is compiled or marked.
    content::PackResult plain = content::Pack(Options(mOut.Str()));
    auto bundle = Open(plain, "lua/lua");
    ASSERT_TRUE(bundle);
    for (const auto& entry : bundle->Data()->Entries()) EXPECT_FALSE(entry.IsBytecode()) << entry.name;
}

TEST_F(PackerTest, BytecodePackRefusesScriptsThatDoNotCompileNamingThem) {
    struct Case {
        const char* what;
        std::string source;
        const char* problem;
    };
    // The second source is built with an explicit length of 5 because it contains a zero byte, at
    // which a plain literal would end. The first problem text combines chunk name and line number,
    // so the compiler's own position must reach the message.
    const Case cases[] = {
        {"syntax error", "local x = = 1\n", "Broken:1:"},
        {"already bytecode", std::string("\x1bLJ\x02\x00", 5) + "junk", "cannot compile"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file, so just one bad script exists at a time and the
        // error must be about it.
        mSrc.Write("lua/Game/Broken.lua", c.source);
        content::PackOptions options = Options(mOut.Str());
        options.bytecode = true;
        try {
            content::Pack(options);
            ADD_FAILURE() << c.what << ": packed";
        } catch (const std::runtime_error& e) {
            std::string message = e.what();
            // The file path has to be in the message as well, since the compiler's text gives no
            // more than the chunk name.
            EXPECT_NE(message.find("Game/Broken.lua"), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find(c.problem), std::string::npos) << c.what << ": " << message;
        }
    }
}

TEST_F(PackerTest, SameSourceGivesIdenticalFiles) {
    // Two separate output folders, so equal files also show that the output path does not leak
    // into the bundles.
    TempDir other;
    content::PackResult first = content::Pack(Options(mOut.Str()));
    content::PackResult second = content::Pack(Options(other.Str()));
    // The loop below walks the first list alone, so the lists must match before the files are
    // compared.
    ASSERT_EQ(first.bundles, second.bundles);
    for (const auto& name : first.bundles)
        EXPECT_EQ(testing_support::ReadFile(first.bundleFolder + "/" + name),
                  testing_support::ReadFile(second.bundleFolder + "/" + name))
            << name;
}

TEST_F(PackerTest, RepackRemovesStaleBundlesOnlyInsideThePlatformFolder) {
    content::PackResult first = content::Pack(Options(mOut.Str()));
    // The cleanup has to recognise bundles by more than their absence from the new plan: this file
    // is not in the plan either, but must stay.
    mOut.Write("AssetBundles/Android/notes.txt", "keep me: not a bundle");
    // Real bundle files are copied outside the platform folder and into another platform's folder.
    // They would count as stale by content and name, so nothing but their location protects them.
    mOut.Write("elsewhere/old", testing_support::ReadFile(first.bundleFolder + "/lua/lua_ui_login"));
    mOut.Write("AssetBundles/iOS/lua/lua_ui_login",
               testing_support::ReadFile(first.bundleFolder + "/lua/lua_ui_login"));
    // Removes the one source script that fed lua/lua_ui_login, which makes that bundle stale on
    // the next pack.
    fs::remove_all(mSrc / "lua/UI");

    content::PackResult second = content::Pack(Options(mOut.Str()));
    EXPECT_EQ(second.removed, std::vector<std::string>{"lua/lua_ui_login"});
    EXPECT_FALSE(fs::exists(second.bundleFolder + "/lua/lua_ui_login"));
    EXPECT_TRUE(fs::exists(second.bundleFolder + "/lua/lua"));
    EXPECT_TRUE(fs::exists(second.bundleFolder + "/notes.txt"));
    EXPECT_TRUE(fs::exists(mOut / "elsewhere/old"));
    EXPECT_TRUE(fs::exists(mOut / "AssetBundles/iOS/lua/lua_ui_login"));
    // Looks for leftovers of unfinished writes in the whole platform folder, including its
    // subfolders.
    for (const auto& entry : fs::recursive_directory_iterator(second.bundleFolder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(PackerTest, OtherPlatformNameNamesTheFolderAndThePlatformBundle) {
    auto options = Options(mOut.Str());
    options.platformName = "iOS";
    content::PackResult result = content::Pack(options);
    EXPECT_EQ(result.bundleFolder, (mOut / "AssetBundles/iOS").string());
    auto platform = Open(result, "iOS");
    ASSERT_TRUE(platform);
    EXPECT_TRUE(platform->LoadAsset<engine::BundleManifest>("AssetBundleManifest"));
    // The default platform's folder must not appear beside the chosen one.
    EXPECT_FALSE(fs::exists(mOut / "AssetBundles/Android"));
}

TEST_F(PackerTest, NonScriptFilesAndHiddenFoldersAreLeftOut) {
    mSrc.Write("lua/readme.txt", "notes");
    // The two hidden cases end in .lua, so they can be rejected only for the leading dot, once on
    // a folder and once on the file itself.
    mSrc.Write("lua/.git/HEAD.lua", "not content");
    mSrc.Write("lua/.hidden.lua", "not content");
    std::vector<std::string> progress;
    auto options = Options(mOut.Str());
    options.progress = [&](const std::string& line) { progress.push_back(line); };
    content::PackResult result = content::Pack(options);
    size_t bases = 0;
    // The comparison yields true or false, which adds 1 or 0 to the count.
    for (const auto& base : engine::embedded::BaseScripts()) bases += std::string(base.path).ends_with(".lua");
    EXPECT_EQ(result.nAssets, kScripts.size() + bases);
    auto bundle = Open(result, "lua/lua");
    ASSERT_TRUE(bundle);
    // These are the names the files would have had if the usual path rule had been applied to
    // them.
    EXPECT_FALSE(bundle->Contains("Assets/Lua/readme.txt.bytes"));
    EXPECT_FALSE(bundle->Contains("Assets/Lua/.hidden.lua.bytes"));
    // The whole line is compared, so the wording of the progress message is part of what this test
    // fixes.
    EXPECT_NE(std::find(progress.begin(), progress.end(), "skipped lua/readme.txt (not a .lua file)"), progress.end());
}

TEST_F(PackerTest, FailuresNameWhatFailed) {
    // Each call changes one option or input from a working set, so the fragment shows which check
    // stopped the pack.
    auto expectFailure = [](const content::PackOptions& options, const std::string& fragment) {
        try {
            content::Pack(options);
            ADD_FAILURE() << "no error; expected one naming " << fragment;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
        }
    };
    // This folder exists but has no lua folder inside, which is a different failure from the
    // missing source folder tried next.
    TempDir emptySrc;
    auto noLua = Options(mOut.Str());
    noLua.src = emptySrc.Str();
    expectFailure(noLua, (emptySrc / "lua").string());

    auto noSrc = Options(mOut.Str());
    noSrc.src = (emptySrc / "nope").string();
    expectFailure(noSrc, (emptySrc / "nope").string());

    auto badFactor = Options(mOut.Str());
    badFactor.factor = "short";
    expectFailure(badFactor, "11 printable ASCII");

    auto badPlatform = Options(mOut.Str());
    // Joined to the output path, this name would climb out of AssetBundles, so it must be refused
    // as a name.
    badPlatform.platformName = "../x";
    expectFailure(badPlatform, "platform name");

    // The output root is an existing regular file, so no folder can be created below it.
    std::string blocker = mOut.Write("file-not-folder", "x").string();
    expectFailure(Options(blocker), blocker);

    TempDir colonSrc;
    // A colon is legal in a file name on Linux, but an asset path may not contain one, and the
    // error must lead back to the script.
    colonSrc.Write("lua/a:b.lua", "return 1");
    auto colon = Options(mOut.Str());
    colon.src = colonSrc.Str();
    expectFailure(colon, "a:b.lua");
}

TEST_F(PackerTest, ASourceScriptMayNotShadowABaseScript) {
    auto bases = engine::embedded::BaseScripts();
    auto base =
        std::find_if(bases.begin(), bases.end(), [](const auto& f) { return std::string(f.path).ends_with(".lua"); });
    // Without an embedded .lua script there is nothing to shadow, and dereferencing the end
    // iterator would be invalid.
    if (base == bases.end()) GTEST_SKIP() << "no base scripts embedded";
    std::string path(base->path);
    // The same relative path gives the same asset path as the base script, and one path can hold a
    // single text asset.
    mSrc.Write("lua/" + path, "-- my own version");
    try {
        content::Pack(Options(mOut.Str()));
        FAIL() << "packed a script that shadows the base script " << path;
    } catch (const std::runtime_error& e) {
        std::string message = e.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("conflicts with a base script"), std::string::npos) << message;
    }
}

// Links are resolved: what they lead to must lie inside SRC, and is packed under the link's own name.
TEST_F(PackerTest, LinksOutOfTheSourceTreeAreRefusedByName) {
    TempDir outside;
    outside.Write("secret.lua", "return 'not part of the game'");
    outside.Write("folder/x.lua", "return 1");
    // The last target is relative and is resolved from the link's own folder, SRC/lua/UI: three
    // steps up lead to the folder that contains SRC, where the other temporary folder lies as
    // well.
    struct Case {
        const char* what;
        const char* link; // below SRC
        fs::path target;
    } cases[] = {
        {"a linked script", "lua/Linked.lua", outside / "secret.lua"},
        {"a script in a linked folder", "lua/Shared", outside / "folder"},
        {"a linked folder named like a script", "lua/Dir.lua", outside / "folder"},
        {"a relative link", "lua/UI/Up.lua", fs::path("../../../") / fs::path(outside.Str()).filename() / "secret.lua"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New folders per case keep one link from causing the error expected of another; these
        // names hide the fixture's own tree, which is not used here.
        TempDir src, out;
        src.Write("lua/Main.lua", "function Main() end");
        // A link can be created only in an existing folder, and lua/UI is not there yet for the
        // relative case.
        fs::create_directories((src / c.link).parent_path());
        fs::create_symlink(c.target, src / c.link);
        auto options = Options(out.Str());
        options.src = src.Str();
        try {
            content::Pack(options);
            ADD_FAILURE() << "packed " << c.link << " -> " << c.target;
        } catch (const std::runtime_error& e) {
            std::string message = e.what();
            // The message has to name the link below SRC, which is what the user can find and
            // change, not just its target.
            EXPECT_NE(message.find((src / c.link).string()), std::string::npos) << message;
            EXPECT_NE(message.find("outside the source folder"), std::string::npos) << message;
        }
        // All inputs have to be checked before the first output folder is created, so a refused
        // pack leaves no trace.
        EXPECT_FALSE(fs::exists(out / "AssetBundles")) << "nothing is written";
    }

    // The source folder (or its lua folder) itself being a link out of SRC is refused the same way.
    TempDir src, out;
    fs::create_symlink(outside / "folder", src / "lua");
    auto options = Options(out.Str());
    options.src = src.Str();
    try {
        content::Pack(options);
        ADD_FAILURE() << "packed a lua folder outside SRC";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("outside the source folder"), std::string::npos) << e.what();
    }
}

TEST_F(PackerTest, LinksInsideTheSourceTreeArePackedUnderTheirOwnName) {
    mSrc.Write("shared/Common.lua", "return 'shared'");
    // The target lies outside the lua folder but inside SRC, and SRC is the boundary that counts.
    fs::create_symlink(mSrc / "shared/Common.lua", mSrc / "lua/Linked.lua");
    // A relative target is resolved from the link's folder, so this points to lua/Main.lua.
    fs::create_symlink("Main.lua", mSrc / "lua/Alias.lua");
    fs::create_symlink(mSrc / "lua/Common", mSrc / "lua/CommonLink");
    // Missing.lua is never written, so the link leads nowhere; the packer has to report it and
    // carry on.
    fs::create_symlink(mSrc / "lua/Missing.lua", mSrc / "lua/Broken.lua");
    std::vector<std::string> progress;
    auto options = Options(mOut.Str());
    options.progress = [&](const std::string& line) { progress.push_back(line); };
    content::PackResult result = content::Pack(options);

    auto bundle = Open(result, "lua/lua");
    ASSERT_TRUE(bundle);
    auto* linked = bundle->LoadAsset<engine::TextAsset>("Assets/Lua/Linked.lua.bytes");
    ASSERT_TRUE(linked);
    EXPECT_EQ(Unscramble(*linked), "return 'shared'");
    auto* alias = bundle->LoadAsset<engine::TextAsset>("Assets/Lua/Alias.lua.bytes");
    ASSERT_TRUE(alias);
    EXPECT_EQ(Unscramble(*alias), kScripts.at("Main.lua"));
    // Shared/Common.lua lies beside the lua folder, so a name built from the resolved target could
    // contain a step upwards.
    for (const auto& name : bundle->GetAllAssetNames()) EXPECT_EQ(name.find(".."), std::string::npos) << name;
    // By the naming rule that puts Common into lua_common, following the folder link would have
    // created this bundle.
    EXPECT_FALSE(fs::exists(result.bundleFolder + "/lua/lua_commonlink")) << "links to folders are not followed";
    auto said = [&](const std::string& line) {
        return std::find(progress.begin(), progress.end(), line) != progress.end();
    };
    // Both skipped links must be reported with their reason, so that a script absent from the
    // bundles can be explained from the progress output.
    EXPECT_TRUE(said("skipped lua/CommonLink (a link to a folder; links to folders are not followed)"));
    EXPECT_TRUE(said("skipped lua/Broken.lua (a broken link)"));
}

} // namespace
