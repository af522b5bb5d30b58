// Packing art trees: entries by type, sprites, manifests, dependencies, variants, errors, incremental
// writes, identical output and the report. Every tree is made in a temporary folder by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <stb_image_write.h>
#include <zlib.h>

#include "content/ArtSource.h"
#include "content/BundleFileReader.h"
#include "content/Packer.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/render/Texture2D.h"
#include "support/Program.h"
#include "support/TempDir.h"

namespace {
using engine::AssetType;
using nlohmann::json;
using packer_test::ReadBundle;
using packer_test::ReadBundleFile;
using testing_support::ReadFile;
using testing_support::TempDir;
namespace fs = std::filesystem;

const std::string kArt = "Assets/Vaskor/Art/";

// Encodes a three-channel picture whose pixels depend only on its size, so calling it again with
// the same arguments gives the same bytes. Cases rely on that when they compare a packed entry
// with a second call, as the report case does for Image(3, 3). Changing a side is enough to make
// new contents.
std::string Image(int width, int height, bool jpeg = false) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
    std::string out;
    // stb may hand over the file in several pieces, so the sink appends. It is passed as a plain
    // function pointer and can capture nothing, which is why the string travels through the
    // context argument.
    auto sink = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
    };
    if (jpeg)
        stbi_write_jpg_to_func(sink, &out, width, height, 3, pixels.data(), 90);
    else
        stbi_write_png_to_func(sink, &out, width, height, 3, pixels.data(), width * 3);
    return out;
}

// A PNG signature and header chunk only: enough for the size, nothing to decode.
std::string PngHeader(uint32_t width, uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // The type and the data are gathered apart from the length because a PNG chunk's CRC covers
    // type and data only.
    std::string chunk = "IHDR";
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((value >> shift) & 0xFF);
    chunk += std::string("\x08\x02\x00\x00\x00", 5);
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), chunk.size()));
    // The length field counts the data without the four-byte type: 4 for the width, 4 for the
    // height and the 5 bytes added above make 13, or 0x0d.
    png += std::string("\x00\x00\x00\x0d", 4) + chunk;
    // Highest byte first, as PNG stores numbers. The size above is written the same way: 20000 is
    // 0x4E20 and becomes the bytes 00 00 4E 20.
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((crc >> shift) & 0xFF);
    return png;
}

// A component whose fields hold assets of each kind the fixtures refer to; templates are checked
// against the registered types, so the fixtures name a registered one.
struct RefHolder : engine::Component {
    // The four lists share one C++ type, so only the type names given at registration tell a list
    // of sprites from a list of materials.
    std::vector<engine::Handle<engine::Object>> sprites, materials, templates, clips;
    engine::Handle<engine::GameObject> target;
};
// Declaring the type is the side effect of initialising this constant, which happens before the
// first case runs and so before a template naming the type is packed.
const bool kRefHolderRegistered = [] {
    engine::ComponentRegistry::Declare<RefHolder>("PackTest.Refs", [](engine::FieldList<RefHolder>& f) {
        f.Field("target", &RefHolder::target);
        f.Field("sprites", &RefHolder::sprites, "Sprite");
        f.Field("materials", &RefHolder::materials, "Material");
        f.Field("templates", &RefHolder::templates, "ObjectTemplate");
        f.Field("clips", &RefHolder::clips, "AudioClip");
    });
    return true;
}();

// The field of RefHolder an art file fits.
std::string FieldFor(const std::string& relative) {
    // Goes by suffix, case included, and treats what is left as an image. Image/btn.png lands in
    // sprites and Shader/UI.mat in materials.
    if (relative.ends_with(".mat")) return "materials";
    if (relative.ends_with(".prefab")) return "templates";
    if (relative.ends_with(".wav")) return "clips";
    return "sprites";
}

// A reference to an art file as a field value.
json Ref(const std::string& relative) { return {{"$asset", kArt + relative}}; }

// The components list of an object whose one RefHolder refers to the art files.
json Holding(const std::vector<std::string>& references) {
    // Pushing to a missing key makes a new list there, so references of one kind share a list:
    // Image/btn.png, Shader/UI.mat and Prefab/Other.prefab give one entry each in sprites,
    // materials and templates. It starts as an object so that an empty input yields {} and not
    // null.
    json fields = json::object();
    for (const auto& relative : references) fields[FieldFor(relative)].push_back(Ref(relative));
    json component = {{"type", "PackTest.Refs"}, {"fields", fields}};
    return json::array({component});
}

// Text of a small template that can carry references: one root object with one component. With an
// empty list the component is still there, with no fields set.
std::string Template(const std::vector<std::string>& references) {
    return json{{"template", 1}, {"root", {{"name", "Root"}, {"components", Holding(references)}}}}.dump();
}

// The asset manifest text as (bundle -> asset paths), in file order.
std::vector<std::pair<std::string, std::vector<std::string>>> ParseAssetManifest(const std::string& text) {
    // A line with a colon opens a bundle, and what follows the colon is dropped here because
    // another helper checks it. A line without one must be a tab and an asset path, and goes to
    // the bundle opened last. Pairs in a vector keep the file's order, which a map would lose and
    // the sorting check needs.
    std::vector<std::pair<std::string, std::vector<std::string>>> bundles;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (auto colon = line.find(':'); colon != std::string::npos) {
            bundles.emplace_back(line.substr(0, colon), std::vector<std::string>{});
        } else {
            EXPECT_EQ(line.substr(0, 1), "\t") << line;
            EXPECT_FALSE(bundles.empty()) << line;
            // The expectation above does not stop the function, which returns a value and so
            // cannot use ASSERT; without this test an early path line would call back() on an
            // empty vector.
            if (!bundles.empty()) bundles.back().second.push_back(line.substr(1));
        }
    }
    return bundles;
}

// gtest builds a new fixture for each case, so each one starts with its own source and output
// folders. The usual path is Art and Config to write the tree, Pack to run the packer in this
// process, then Bundle, Manifest or AssetManifest to read the written files back.
class ArtPackTest : public ::testing::Test {
protected:
    void SetUp() override { mSrc.Write("lua/Main.lua", "function Main() end\n"); }

    void Art(const std::string& relative, std::string_view bytes) { mSrc.Write("art/" + relative, bytes); }
    void Config(const json& config) { mSrc.Write("bundles.json", config.dump(2)); }

    // The callback holds this fixture's address, so options must not be used after the case ends.
    // Cases that need a separate tree replace src on the returned value; an empty out means the
    // fixture's own folder.
    content::PackOptions Options(const std::string& out = {}) {
        content::PackOptions options;
        options.src = mSrc.Str();
        options.out = out.empty() ? mOut.Str() : out;
        options.factor = "ArtPackTest";
        options.progress = [this](const std::string& line) { mProgress.push_back(line); };
        return options;
    }
    content::PackResult Pack() { return content::Pack(Options()); }
    ReadBundle Bundle(const std::string& name) { return ReadBundleFile(mOut / ("AssetBundles/Android/" + name)); }
    // Runs a pack that has to fail and returns its message. Packing without an error marks the
    // case as failed and returns an empty string; an exception of another kind is not caught here
    // and fails the case through gtest.
    std::string Error() {
        try {
            content::Pack(Options());
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        ADD_FAILURE() << "packed without an error";
        return {};
    }
    // The bundle manifest sits in a bundle named after the platform. If its entry is missing, the
    // expectation records it and an empty json comes back, so a null pointer is not followed.
    json Manifest() {
        ReadBundle platform = Bundle("Android");
        const auto* entry = platform.Find("AssetBundleManifest", AssetType::BundleManifest);
        EXPECT_TRUE(entry);
        return entry ? json::parse(entry->bytes) : json();
    }
    std::string AssetManifest() {
        ReadBundle bundle = Bundle("assetmanifest");
        const auto* entry = bundle.Find("AssetManifest.txt", AssetType::Text);
        EXPECT_TRUE(entry);
        return entry ? entry->bytes : std::string();
    }
    // Each bundle line of the asset manifest carries the CRC-32 of its bundle file.
    void ExpectBundleLinesCarryTheFilesCrc() {
        // Asset path lines have no colon and are passed over. Each bundle line is held against its
        // file on disk, read back whole.
        std::istringstream in(AssetManifest());
        for (std::string line; std::getline(in, line);) {
            if (line.find(':') == std::string::npos) continue;
            std::string bytes = ReadFile(mOut / ("AssetBundles/Android/" + line.substr(0, line.find(':'))));
            // Eight hex digits and the terminator. Small values are padded, so 0xbeef is expected
            // as 0000beef.
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08x",
                          static_cast<unsigned>(
                              crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()))));
            EXPECT_EQ(line.substr(line.find(':') + 1), hex) << line;
        }
    }
    bool Said(const std::string& line) const {
        return std::find(mProgress.begin(), mProgress.end(), line) != mProgress.end();
    }

    TempDir mSrc, mOut;
    // Lines from all packs of a case pile up here, so a case that packs again clears it before
    // looking for what the later pack said.
    std::vector<std::string> mProgress;
};

// An image gives two entries under one path, told apart by type, so the lookups here name the type
// too. btn.png and SHOUT.PNG show the defaults and an upper-case extension; photo.jpg takes its
// values from the sidecar beside it.
TEST_F(ArtPackTest, AnImageGivesItsBytesAsATextureAndASpriteWithDefaultsOrItsSidecarSettings) {
    const std::string plain = Image(12, 8), photo = Image(5, 3, /*jpeg=*/true), upper = Image(4, 4);
    Art("Image/Common/btn.png", plain);
    Art("Image/Common/photo.jpg", photo);
    Art("Image/Common/SHOUT.PNG", upper);
    // A sidecar is the image's full file name plus .meta.json. Its rect starts at x 1 and is 4
    // wide, which just fits the 5 pixels of the photo.
    Art("Image/Common/photo.jpg.meta.json",
        R"({"filterMode":"Point","wrapMode":"Repeat","sprite":{"rect":[1,0,4,3],"pivot":[0,1],"border":[1,1,1,1],"pixelsPerUnit":32}})");
    Config({{"bundles", {{"ui/common", {"Image/Common/*"}}}}});
    Pack();

    ReadBundle bundle = Bundle("ui/common");
    struct Expect {
        std::string file, bytes;
        json rect, pivot, border, ppu, filter, wrap;
    } cases[] = {
        {"btn.png", plain, {0, 0, 12, 8}, {0.5, 0.5}, {0, 0, 0, 0}, 100, "Bilinear", "Clamp"},
        {"SHOUT.PNG", upper, {0, 0, 4, 4}, {0.5, 0.5}, {0, 0, 0, 0}, 100, "Bilinear", "Clamp"},
        {"photo.jpg", photo, {1, 0, 4, 3}, {0, 1}, {1, 1, 1, 1}, 32, "Point", "Repeat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = kArt + "Image/Common/" + c.file;
        const auto* texture = bundle.Find(path, AssetType::Texture);
        const auto* sprite = bundle.Find(path, AssetType::Sprite);
        ASSERT_TRUE(texture && sprite);
        EXPECT_EQ(texture->bytes, c.bytes) << "the image file's bytes unchanged";
        EXPECT_EQ(texture->flags & engine::bundle_format::kEntryZlib, 0) << "images are compressed already";
        json parsed = json::parse(sprite->bytes);
        EXPECT_EQ(parsed["texture"], (json{{"$asset", path}}));
        EXPECT_EQ(parsed["rect"], c.rect);
        EXPECT_EQ(parsed["pivot"], c.pivot);
        EXPECT_EQ(parsed["border"], c.border);
        EXPECT_EQ(parsed["pixelsPerUnit"], c.ppu);
        EXPECT_EQ(parsed["filterMode"], c.filter);
        EXPECT_EQ(parsed["wrapMode"], c.wrap);
        // The texture first, so a load of the path that names no type gets the texture.
        auto first = std::find_if(bundle.entries.begin(), bundle.entries.end(),
                                  [&](const auto& entry) { return entry.name == path; });
        EXPECT_EQ(first->type, AssetType::Texture);
    }
    EXPECT_EQ(bundle.entries.size(), 6u) << "the sidecar is no asset of its own";
}

TEST_F(ArtPackTest, EveryOtherFileGetsTheEntryTypeOfItsExtensionWithItsBytes) {
    // The unusual names check how the extension is found: x/e.OTF is matched despite its capitals,
    // x/noextension has none, and in x.d/r the dot belongs to the folder. The last two give
    // Binary, as does the extension .bin.
    const std::map<std::string, AssetType> files = {
        {"x/a.mat", AssetType::Material},  {"x/b.prefab", AssetType::Template}, {"x/c.unity", AssetType::Scene},
        {"x/d.ttf", AssetType::Font},      {"x/e.OTF", AssetType::Font},        {"x/f.ttc", AssetType::Font},
        {"x/g.wav", AssetType::AudioClip}, {"x/h.ogg", AssetType::AudioClip},   {"x/i.flac", AssetType::AudioClip},
        {"x/j.txt", AssetType::Text},      {"x/k.json", AssetType::Text},       {"x/l.xml", AssetType::Text},
        {"x/m.csv", AssetType::Text},      {"x/n.bytes", AssetType::Text},      {"x/o.lua", AssetType::Text},
        {"x/p.md", AssetType::Text},       {"x/q.bin", AssetType::Binary},      {"x/noextension", AssetType::Binary},
        {"x.d/r", AssetType::Binary},
    };
    std::map<std::string, std::string> contents;
    for (const auto& [file, type] : files) {
        std::string bytes = "contents of " + file;
        // Materials, templates and scenes are parsed at pack time, so they need valid minimal
        // JSON. The spaces added below are allowed after a JSON value, so these files stay valid.
        if (type == AssetType::Material) bytes = R"({"shader":"UI/Default"})";
        if (type == AssetType::Template) bytes = R"({"template":1,"root":{"name":"R"}})";
        if (type == AssetType::Scene) bytes = R"({"scene":1,"roots":[]})";
        contents[file] = bytes + std::string(300, ' '); // compressible: stored deflated, read back the same
        Art(file, contents[file]);
    }
    Config({{"bundles", {{"misc", {"**"}}}}});
    Pack();
    ReadBundle bundle = Bundle("misc");
    EXPECT_EQ(bundle.entries.size(), files.size());
    for (const auto& [file, type] : files) {
        const auto* entry = bundle.Find(kArt + file, type);
        ASSERT_TRUE(entry) << file;
        EXPECT_EQ(entry->bytes, contents[file]) << file;
    }
}

TEST_F(ArtPackTest, TheAssetManifestListsEveryBundleAndEachAssetPathOnceInSortedOrder) {
    Art("Image/b.png", Image(2, 2));
    Art("Image/a.png", Image(2, 2));
    Art("Sound/z.wav", "RIFF");
    Art("Prefab/P.prefab", Template({"Image/a.png"}));
    Config({{"bundles", {{"ui/images", {"Image/*.png"}}, {"audio", {"Sound/*"}}, {"ui/prefabs", {"Prefab/**"}}}}});
    content::PackResult result = Pack();

    auto parsed = ParseAssetManifest(AssetManifest());
    std::vector<std::string> names;
    for (const auto& [name, assets] : parsed) names.push_back(name);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names, (std::vector<std::string>{"audio", "lua/lua", "lua/lua_binding", "ui/images", "ui/prefabs"}));
    std::map<std::string, std::vector<std::string>> byName(parsed.begin(), parsed.end());
    EXPECT_EQ(byName["ui/images"], (std::vector<std::string>{kArt + "Image/a.png", kArt + "Image/b.png"}))
        << "one line per image, not one per entry";
    EXPECT_EQ(byName["audio"], std::vector<std::string>{kArt + "Sound/z.wav"});
    EXPECT_EQ(byName["lua/lua"], std::vector<std::string>{"Assets/Lua/Main.lua.bytes"});
    // Four art files (two images, one sound, one template) plus the scripts of both Lua bundles.
    // Paths are counted and not entries, so an image counts once.
    EXPECT_EQ(result.nAssets, 4 + byName["lua/lua"].size() + byName["lua/lua_binding"].size());

    ExpectBundleLinesCarryTheFilesCrc();
}

TEST_F(ArtPackTest, AssetReferencesMakeDirectDependenciesAndTheManifestCompletesThem) {
    // scene (world) -> template (ui/prefab) -> sprite (ui/common) and material (ui/shader) -> texture (ui/common)
    Art("Image/btn.png", Image(3, 3));
    Art("Image/icon.png", Image(3, 3));
    // The material needs the texture of btn.png and the template below needs its sprite. Both
    // carry the same path in ui/common, so either reference leads to that bundle.
    Art("Shader/UI.mat",
        json{{"shader", "UI"}, {"properties", {{"_MainTex", {{"$asset", kArt + "Image/btn.png"}}}}}}.dump());
    Art("Prefab/Button.prefab", Template({"Image/btn.png", "Shader/UI.mat", "Prefab/Other.prefab"}));
    Art("Prefab/Other.prefab", Template({}));
    // A reference deep inside lists and objects counts as much as a top-level one.
    Art("Scene/World.unity",
        json{{"scene", 1},
             {"roots",
              {{{"name", "A"}, {"children", {{{"name", "B"}, {"components", Holding({"Prefab/Button.prefab"})}}}}}}}}
            .dump());
    Config({{"bundles",
             {{"ui/common", {"Image/*.png"}},
              {"ui/shader", {"Shader/*.mat"}},
              {"ui/prefab", {"Prefab/*.prefab"}},
              {"world", {"Scene/*.unity"}}}}});
    Pack();

    // Only the bundle referred to directly is in the header, although the prefab leads on to
    // ui/common and ui/shader. The complete set is in the manifest, checked below.
    EXPECT_EQ(Bundle("world").dependencies, std::vector<std::string>{"ui/prefab"});
    EXPECT_EQ(Bundle("ui/prefab").dependencies, (std::vector<std::string>{"ui/common", "ui/shader"}))
        << "a reference inside the same bundle is no dependency";
    EXPECT_EQ(Bundle("ui/shader").dependencies, std::vector<std::string>{"ui/common"});
    EXPECT_TRUE(Bundle("ui/common").dependencies.empty()) << "a sprite's texture is in its own bundle";

    json manifest = Manifest();
    std::map<std::string, json> byName;
    for (const auto& bundle : manifest["bundles"]) byName[bundle["name"]] = bundle;
    EXPECT_EQ(byName["world"]["dependencies"], json({"ui/prefab"}));
    std::vector<std::string> all = byName["world"]["allDependencies"];
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()),
              (std::set<std::string>{"ui/prefab", "ui/common", "ui/shader"}));
    EXPECT_EQ(byName["ui/shader"]["allDependencies"], json({"ui/common"}));
    EXPECT_TRUE(byName.count("assetmanifest"));
}

TEST_F(ArtPackTest, VariantsBecomeBundlesNamedBaseDotVariantListedAsSuch) {
    Art("Skin/HD/btn.png", Image(4, 4));
    Art("Skin/SD/btn.png", Image(2, 2));
    Art("Skin/SD/extra.png", Image(2, 2));
    // The template names the file in the HD folder, so the dependency is on ui/skin.hd and not on
    // ui/skin or both variants.
    Art("Prefab/P.prefab", Template({"Skin/HD/btn.png"}));
    // Under variants, a base name maps variant names to patterns, and base and variant are joined
    // by a dot: ui/skin and hd make ui/skin.hd.
    Config({{"bundles", {{"ui/prefab", {"Prefab/*"}}}},
            {"variants", {{"ui/skin", {{"hd", {"Skin/HD/*.png"}}, {"sd", {"Skin/SD/*.png"}}}}}}});
    Pack();

    json manifest = Manifest();
    EXPECT_EQ(manifest["withVariant"], json({"ui/skin.hd", "ui/skin.sd"}));
    EXPECT_EQ(Bundle("ui/prefab").dependencies, std::vector<std::string>{"ui/skin.hd"});
    auto parsed = ParseAssetManifest(AssetManifest());
    std::map<std::string, std::vector<std::string>> byName(parsed.begin(), parsed.end());
    EXPECT_EQ(byName["ui/skin.hd"], std::vector<std::string>{kArt + "Skin/HD/btn.png"});
    EXPECT_EQ(byName["ui/skin.sd"], (std::vector<std::string>{kArt + "Skin/SD/btn.png", kArt + "Skin/SD/extra.png"}));
    EXPECT_TRUE(Bundle("ui/skin.sd").Find(kArt + "Skin/SD/btn.png", AssetType::Sprite));
    // extra.png is only in the SD folder. That difference earns a warning and does not stop the
    // pack.
    EXPECT_TRUE(Said("warning: the variants of ui/skin hold different file names (ui/skin.hd and ui/skin.sd); a load "
                     "by a name one lacks fails there"));
}

TEST_F(ArtPackTest, BadTreesAndConfigurationsAreRefusedNamingTheFileOrPatternAndWriteNothing) {
    const json fine = {{"bundles", {{"ui", {"Image/*.png"}}}}};
    // One tree that must be refused. The files in art are added to Image/a.png, which each tree
    // has; the configuration is rawConfig if that is not empty, otherwise config, otherwise the
    // fine one. Every fragment must occur in the error message.
    struct Case {
        const char* what;
        std::map<std::string, std::string> art; // extra files below art/
        std::optional<json> config;             // replaces the fine one
        std::string rawConfig;                  // replaces the file as text
        std::vector<std::string> fragments;
    };
    const std::string png = Image(2, 2);
    const Case cases[] = {
        {"a file in two bundles",
         {},
         json{{"bundles", {{"ui", {"Image/*.png"}}, {"other", {"Image/a.png"}}}}},
         "",
         {"art/Image/a.png", "bundle ui ('Image/*.png')", "bundle other ('Image/a.png')"}},
        {"a pattern matching nothing",
         {},
         json{{"bundles", {{"ui", {"Image/*.png", "Nope/*.png"}}}}},
         "",
         {"bundle ui", "'Nope/*.png' matches no file"}},
        {"a pattern matching only a sidecar",
         {{"Side/a.png", png}, {"Side/a.png.meta.json", "{}"}},
         json{{"bundles", {{"ui", {"Image/*.png", "Side/*.png"}}, {"meta", {"Side/*.json"}}}}},
         "",
         {"bundle meta", "'Side/*.json' matches no file"}},
        {"an unknown key", {}, json{{"bundles", fine["bundles"]}, {"bundle", json::object()}}, "", {"\"bundle\""}},
        {"a bundle listed twice",
         {},
         std::nullopt,
         R"({"bundles": {"ui": ["Image/a.png"], "ui": ["Image/*.png"]}})",
         {"\"ui\" appears twice"}},
        {"not JSON", {}, std::nullopt, "{\"bundles\": ", {"bundles.json", "not valid JSON"}},
        {"bundles not an object", {}, json{{"bundles", {"Image/*.png"}}}, "", {"\"bundles\" must be an object"}},
        {"no patterns", {}, json{{"bundles", {{"ui", json::array()}}}}, "", {"bundle ui has no file patterns"}},
        {"a pattern leaving art", {}, json{{"bundles", {{"ui", {"../lua/*.lua"}}}}}, "", {"'../lua/*.lua'"}},
        {"a dotted plain bundle", {}, json{{"bundles", {{"ui.hd", {"Image/*.png"}}}}}, "", {"ui.hd", "variant"}},
        {"a script bundle name", {}, json{{"bundles", {{"lua/art", {"Image/*.png"}}}}}, "", {"lua/art", "script"}},
        {"a bad bundle name", {}, json{{"bundles", {{"ui//x", {"Image/*.png"}}}}}, "", {"ui//x"}},
        {"a variant base that is a bundle",
         {},
         json{{"bundles", {{"ui", {"Image/*.png"}}}}, {"variants", {{"ui", {{"hd", {"Image/a.png"}}}}}}},
         "",
         {"variants of ui", "also a plain bundle"}},
        {"a variant name with a dot", {}, json{{"variants", {{"skin", {{"h.d", {"Image/*.png"}}}}}}}, "", {"skin.h.d"}},
        {"an image that does not decode",
         {{"Image/broken.png", "not a png at all"}},
         std::nullopt,
         "",
         {"art/Image/broken.png", "not an image"}},
        {"an image cut off after its header",
         {{"Image/cut.png", Image(16, 16).substr(0, 60)}},
         std::nullopt,
         "",
         {"art/Image/cut.png", "does not decode"}},
        {"an image whose name is not UTF-8",
         {{"Image/bad\xFF.png", png}},
         std::nullopt,
         "",
         {"art/Image/bad\xFF.png", "not valid UTF-8"}},
        {"a JPEG cut off in its data",
         {{"Image/cut.jpg", Image(64, 64, /*jpeg=*/true).substr(0, Image(64, 64, true).size() * 2 / 3)}},
         json{{"bundles", {{"ui", {"Image/*"}}}}},
         "",
         {"art/Image/cut.jpg", "does not decode"}},
        {"a JPEG that is a header only",
         {{"Image/head.jpg", "\xFF\xD8\xFF\xE0"}},
         json{{"bundles", {{"ui", {"Image/*"}}}}},
         "",
         {"art/Image/head.jpg", "not an image"}},
        {"an image larger than a texture may be",
         {{"Image/huge.png", PngHeader(20000, 1)}},
         std::nullopt,
         "",
         {"art/Image/huge.png", "20000x1", "larger than a texture may be"}},
        {"a reference to an asset not packed",
         {{"Image/p.prefab", Template({"Image/missing.png"})}},
         json{{"bundles", {{"ui", {"Image/*"}}}}},
         "",
         {"art/Image/p.prefab", kArt + "Image/missing.png", "not in the pack"}},
        {"a reference to a file in no bundle",
         {{"Image/p.prefab", Template({"Loose/x.png"})}, {"Loose/x.png", png}},
         json{{"bundles", {{"ui", {"Image/*"}}}}},
         "",
         {"art/Image/p.prefab", kArt + "Loose/x.png"}},
        {"an $asset that is no string",
         {{"Image/p.prefab", R"({"template":1,"root":{"x":[{"$asset":5}]}})"}},
         json{{"bundles", {{"ui", {"Image/*"}}}}},
         "",
         {"art/Image/p.prefab", "/root/x/0", "not a string"}},
        {"a template nested too deep",
         {{"Image/deep.prefab", "{\"template\":" + std::string(300, '[') + std::string(300, ']') + "}"}},
         json{{"bundles", {{"ui", {"Image/*"}}}}},
         "",
         {"art/Image/deep.prefab", "nested deeper than 256"}},
        {"a template that is not JSON",
         {{"Image/p.prefab", "{\"template\": 1,"}},
         json{{"bundles", {{"ui", {"Image/*"}}}}},
         "",
         {"art/Image/p.prefab", "not valid JSON"}},
        {"a scene without its key",
         {{"Image/s.unity", R"({"roots":[]})"}},
         json{{"bundles", {{"ui", {"Image/*"}}}}},
         "",
         {"art/Image/s.unity", "\"scene\""}},
        {"a material that is a list",
         {{"Image/m.mat", "[]"}},
         json{{"bundles", {{"ui", {"Image/*"}}}}},
         "",
         {"art/Image/m.mat", "JSON object"}},
        {"a sidecar without its image",
         {{"Image/gone.png.meta.json", "{}"}},
         std::nullopt,
         "",
         {"art/Image/gone.png.meta.json", "without an image"}},
        {"a sidecar with an unknown key",
         {{"Image/a.png.meta.json", R"({"filter":"Point"})"}},
         std::nullopt,
         "",
         {"art/Image/a.png.meta.json", "\"filter\""}},
        {"a sidecar with a bad mode",
         {{"Image/a.png.meta.json", R"({"filterMode":"Nearest"})"}},
         std::nullopt,
         "",
         {"art/Image/a.png.meta.json", "filterMode"}},
        {"a sprite rect outside the image",
         {{"Image/a.png.meta.json", R"({"sprite":{"rect":[1,1,2,2]}})"}},
         std::nullopt,
         "",
         {"art/Image/a.png.meta.json", "outside the 2x2 image"}},
        {"a border wider than the rect",
         {{"Image/a.png.meta.json", R"({"sprite":{"border":[1,0,2,0]}})"}},
         std::nullopt,
         "",
         {"art/Image/a.png.meta.json", "border"}},
        {"a sidecar that is not JSON",
         {{"Image/a.png.meta.json", "{"}},
         std::nullopt,
         "",
         {"art/Image/a.png.meta.json", "not valid JSON"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir src, out;
        src.Write("lua/Main.lua", "function Main() end");
        src.Write("art/Image/a.png", png);
        for (const auto& [file, bytes] : c.art) src.Write("art/" + file, bytes);
        src.Write("bundles.json", !c.rawConfig.empty() ? c.rawConfig : c.config.value_or(fine).dump());
        content::PackOptions options = Options(out.Str());
        options.src = src.Str();
        try {
            content::Pack(options);
            ADD_FAILURE() << "packed";
        } catch (const std::runtime_error& e) {
            for (const auto& fragment : c.fragments)
                EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << fragment << " in " << e.what();
        }
        // The folder itself must be absent, so a tree has to be checked before the packer creates
        // its output.
        EXPECT_FALSE(fs::exists(out / "AssetBundles")) << "nothing is written";
    }

    // bundles.json without an art folder.
    TempDir src, out;
    // The configuration is valid here and only the art folder is missing; the message has to give
    // that folder's full path.
    src.Write("lua/Main.lua", "");
    src.Write("bundles.json", fine.dump());
    content::PackOptions options = Options(out.Str());
    options.src = src.Str();
    try {
        content::Pack(options);
        ADD_FAILURE() << "packed";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((src / "art").string()), std::string::npos) << e.what();
    }
}

TEST_F(ArtPackTest, FilesInNoBundleAreReportedAndArtWithoutBundlesJsonIsLeftOut) {
    Art("Image/a.png", Image(2, 2));
    Art("Loose/notes.txt", "x");
    Art(".git/HEAD", "hidden");
    content::PackResult without = Pack();
    EXPECT_TRUE(Said("art/ is not packed: there is no bundles.json"));
    EXPECT_EQ(std::count_if(without.bundles.begin(), without.bundles.end(),
                            [](const std::string& name) { return !name.starts_with("lua/"); }),
              2)
        << "the manifests only";

    Config({{"bundles", {{"ui", {"**"}}}}});
    mProgress.clear();
    Pack();
    // Image/a.png gives a texture and a sprite, and Loose/notes.txt gives one text entry.
    // .git/HEAD would make it four if hidden names were taken.
    EXPECT_EQ(Bundle("ui").entries.size(), 3u) << "hidden files are no content";
    Config({{"bundles", {{"ui", {"Image/**"}}}}});
    mProgress.clear();
    Pack();
    EXPECT_TRUE(Said("art/Loose/notes.txt is in no bundle (not packed)"));
}

TEST_F(ArtPackTest, ALinkOutOfTheSourceTreeIsRefused) {
    TempDir outside;
    outside.Write("secret.png", Image(2, 2));
    fs::create_directories(mSrc / "art/Image");
    fs::create_symlink(outside / "secret.png", mSrc / "art/Image/linked.png");
    Config({{"bundles", {{"ui", {"Image/*"}}}}});
    std::string error = Error();
    EXPECT_NE(error.find((mSrc / "art/Image/linked.png").string()), std::string::npos) << error;
    EXPECT_NE(error.find("outside the source folder"), std::string::npos) << error;
}

// Three bundles with one reference between them: the template in ui/prefab uses the image in
// ui/common, and audio stands alone. Cases change an input and check exactly which bundle files
// the next pack writes.
class IncrementalPackTest : public ArtPackTest {
protected:
    void SetUp() override {
        ArtPackTest::SetUp();
        Art("Image/btn.png", Image(3, 3));
        Art("Prefab/P.prefab", Template({"Image/btn.png"}));
        Art("Sound/s.wav", "RIFF....WAVE");
        Config({{"bundles", {{"ui/common", {"Image/*"}}, {"ui/prefab", {"Prefab/*"}}, {"audio", {"Sound/*"}}}}});
    }
    // Sets every bundle file's time far back, packs, and returns the bundles whose files were written.
    std::set<std::string> WrittenByPack(const content::PackOptions& options) {
        // Needs an earlier pack: walking a folder that does not exist throws.
        const fs::path folder = mOut / "AssetBundles/Android";
        // A year back is far from the time a new write gets, so a file whose time still equals
        // this value was not touched. The comparison is exact and relies on the file system giving
        // the set time back unchanged.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) fs::last_write_time(entry.path(), old);
        content::PackResult result = content::Pack(options);
        std::set<std::string> written;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && fs::last_write_time(entry.path()) != old)
                written.insert(fs::relative(entry.path(), folder).generic_string());
        // Every call also holds the packer's own list of rewritten bundles against what the file
        // times show.
        EXPECT_EQ(written, std::set<std::string>(result.rewritten.begin(), result.rewritten.end()));
        return written;
    }
};

TEST_F(IncrementalPackTest, ASecondPackRewritesOnlyWhatChangedAndTheManifestsThatNameIt) {
    content::PackResult first = Pack();
    EXPECT_EQ(first.rewritten, first.bundles);
    EXPECT_EQ(WrittenByPack(Options()), std::set<std::string>{}) << "nothing changed";

    // New bytes in one bundle: that bundle, and the asset manifest line carrying its hash.
    Art("Image/btn.png", Image(3, 4));
    // ui/prefab still refers to the same path and its dependency list is the same, so neither it
    // nor the bundle manifest in Android is written.
    EXPECT_EQ(WrittenByPack(Options()), (std::set<std::string>{"ui/common", "assetmanifest"}));

    // A new dependency: the bundle's header lists it and the bundle manifest changes.
    Art("Prefab/P.prefab", Template({"Image/btn.png", "Sound/s.wav"}));
    // Now the template also needs audio. The audio bundle itself is unchanged and must not be in
    // the set.
    EXPECT_EQ(WrittenByPack(Options()), (std::set<std::string>{"ui/prefab", "assetmanifest", "Android"}));

    // The referenced file moves to another bundle: the template's bytes stay, its bundle's dependencies do not.
    Config({{"bundles", {{"ui/common", {"Image/*", "Sound/*"}}, {"ui/prefab", {"Prefab/*"}}}}});
    // ui/common gains the sound file. ui/prefab is written although its template is unchanged,
    // because its header goes from ui/common and audio to ui/common alone.
    EXPECT_EQ(WrittenByPack(Options()), (std::set<std::string>{"ui/common", "ui/prefab", "assetmanifest", "Android"}));
    EXPECT_EQ(Bundle("ui/prefab").dependencies, std::vector<std::string>{"ui/common"});
    // A bundle the configuration no longer has must not leave its file behind.
    EXPECT_FALSE(fs::exists(mOut / "AssetBundles/Android/audio"));

    // Another scramble key or bytecode: the script bundles only.
    content::PackOptions keyed = Options();
    // Art bundles do not depend on the key, and their names and dependencies stay, so they and the
    // bundle manifest are left alone.
    keyed.factor = "AnotherKey1";
    const std::set<std::string> scripts = {"lua/lua", "lua/lua_binding", "assetmanifest"};
    EXPECT_EQ(WrittenByPack(keyed), scripts);
    // Copied from keyed so that bytecode is the only difference. The repeat below shows that the
    // new settings were recorded.
    content::PackOptions compiled = keyed;
    compiled.bytecode = true;
    EXPECT_EQ(WrittenByPack(compiled), scripts);
    EXPECT_EQ(WrittenByPack(compiled), std::set<std::string>{});

    // A sidecar is an input of its image's bundle.
    Art("Image/btn.png.meta.json", R"({"wrapMode":"Repeat"})");
    // Packed with the same compiled options as before; going back to the plain ones would bring
    // the script bundles into the set.
    EXPECT_EQ(WrittenByPack(compiled), (std::set<std::string>{"ui/common", "assetmanifest"}));
}

TEST_F(IncrementalPackTest, ABundleFileChangedOrRemovedSinceIsWrittenAgainAndABadStateOnlyCostsAFullPack) {
    const size_t all = Pack().bundles.size();
    const fs::path folder = mOut / "AssetBundles/Android";
    const std::string audio = ReadFile(folder / "audio");
    // Replaces the last byte and keeps the length, and WrittenByPack then resets the time. Neither
    // size nor date can give the change away, so the contents must be looked at.
    mOut.Write("AssetBundles/Android/audio", audio.substr(0, audio.size() - 1) + "X");
    fs::remove(folder / "ui/prefab");
    // Both files are restored to the bytes they had, so the asset manifest and its hashes stay as
    // they were and are not in the set.
    EXPECT_EQ(WrittenByPack(Options()), (std::set<std::string>{"audio", "ui/prefab"}));
    EXPECT_EQ(ReadFile(folder / "audio"), audio);
    EXPECT_TRUE(fs::exists(folder / "ui/prefab"));

    // Broken syntax, a valid value of the wrong shape, and a correct outer shape around a record
    // that cannot be used. Each has to count as no record at all, with a progress line saying so.
    for (const char* state : {"{not json", "[]", R"({"version":1,"platforms":{"Android":{"audio":{"inputKey":3}}}})"}) {
        SCOPED_TRACE(state);
        mOut.Write("pack-state.json", state);
        mProgress.clear();
        std::set<std::string> written = WrittenByPack(Options());
        EXPECT_EQ(written.size(), all) << "every bundle";
        EXPECT_TRUE(std::any_of(mProgress.begin(), mProgress.end(), [](const std::string& line) {
            return line.find("pack-state.json") != std::string::npos &&
                   line.find("every bundle is written again") != std::string::npos;
        }));
    }
    // A record whose size and CRC are wrong (its key and file hash right) does not reach the manifest.
    json state = json::parse(ReadFile(mOut / "pack-state.json"));
    state["platforms"]["Android"]["audio"]["crc"] = 12345;
    state["platforms"]["Android"]["audio"]["size"] = 1;
    mOut.Write("pack-state.json", state.dump());
    // Had the false CRC been believed, the asset manifest would have changed and shown up in this
    // set. The false size of 1 is looked for separately, in the report.
    EXPECT_EQ(WrittenByPack(Options()), std::set<std::string>{});
    ExpectBundleLinesCarryTheFilesCrc();
    const json report = json::parse(ReadFile(mOut / "pack-report.json"));
    for (const auto& bundle : report["bundles"])
        if (bundle["name"] == "audio") {
            EXPECT_EQ(bundle["size"], fs::file_size(folder / "audio"));
        }

    content::PackOptions forced = Options();
    forced.force = true;
    EXPECT_EQ(WrittenByPack(forced).size(), all);
    // A forced pack must still leave a usable record, or the next plain one would write
    // everything.
    EXPECT_EQ(WrittenByPack(Options()), std::set<std::string>{});

    // Another platform into the same folder keeps this platform's record.
    content::PackOptions ios = Options();
    // WrittenByPack looks only at the Android folder, so this asks whether the iOS pack replaced
    // the shared state file instead of adding to it.
    ios.platformName = "iOS";
    content::Pack(ios);
    EXPECT_EQ(WrittenByPack(Options()), std::set<std::string>{});
}

TEST_F(IncrementalPackTest, TheSameInputGivesTheSameBytesWhetherPackedFreshOrOverAnEarlierPack) {
    // This earlier pack has one file less and another image, so the next one has a state and old
    // bundles to build on, while the fresh one has neither.
    Pack();
    Art("Image/btn.png", Image(5, 2));
    Art("Sound/t.wav", "RIFF2");
    Pack(); // over the earlier pack
    TempDir fresh;
    content::Pack(Options(fresh.Str()));
    // Keys are paths relative to each root, so the two folders can be compared. Everything below
    // the root is taken, which includes the state file and the report beside the bundles.
    auto filesOf = [](const fs::path& root) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), root).generic_string()] = ReadFile(entry.path());
        return files;
    };
    std::map<std::string, std::string> a = filesOf(mOut.Path()), b = filesOf(fresh.Path());
    ASSERT_EQ(a.size(), b.size());
    // Equal sizes and every name of the first found in the second mean the same set of files.
    // count runs first because b[name] would insert a missing name.
    for (const auto& [name, bytes] : a) EXPECT_TRUE(b.count(name) && b[name] == bytes) << name;
    EXPECT_TRUE(a.count("pack-report.json"));
    EXPECT_EQ(ReadFile(mOut / "pack-report.json").find(mSrc.Str()), std::string::npos) << "no absolute paths";
}

TEST_F(ArtPackTest, TheReportListsBundlesAssetsAndTheReferencesBehindEachDependency) {
    Art("Image/btn.png", Image(3, 3));
    Art("Prefab/P.prefab", Template({"Image/btn.png"}));
    Art("Scene/W.unity",
        json{{"scene", 1}, {"roots", {{{"name", "R"}, {"components", Holding({"Prefab/P.prefab"})}}}}}.dump());
    Config({{"bundles", {{"ui/common", {"Image/*"}}, {"ui/prefab", {"Prefab/*"}}, {"world", {"Scene/*"}}}}});
    content::PackResult result = Pack();
    json report = json::parse(ReadFile(result.reportPath));
    EXPECT_EQ(report["platform"], "Android");

    std::map<std::string, json> bundles;
    for (const auto& bundle : report["bundles"]) bundles[bundle["name"]] = bundle;
    EXPECT_EQ(bundles.size(), result.bundles.size());
    for (const auto& name : result.bundles)
        EXPECT_EQ(bundles[name]["size"], fs::file_size(result.bundleFolder + "/" + name)) << name;
    EXPECT_EQ(bundles["ui/common"]["assets"], 1);
    EXPECT_EQ(bundles["ui/common"]["entries"], 2);
    EXPECT_EQ(bundles["world"]["dependencies"], json({"ui/prefab"}));
    EXPECT_EQ(bundles["world"]["allDependencies"], json({"ui/prefab", "ui/common"}));

    std::vector<json> art;
    // Leaves out the scripts, whose paths start elsewhere. Four records remain: two for the image,
    // one each for the template and the scene.
    for (const auto& asset : report["assets"])
        if (asset["path"].get<std::string>().starts_with(kArt)) art.push_back(asset);
    const std::string prefab = Template({"Image/btn.png"});
    ASSERT_EQ(art.size(), 4u);
    // In the report the sprite comes before the texture of the same path, the reverse of the order
    // inside the bundle. Its size is read from the packed entry because the packer makes its JSON;
    // the texture and template sizes are those of the input files.
    EXPECT_EQ(art[0],
              (json{{"path", kArt + "Image/btn.png"},
                    {"bundle", "ui/common"},
                    {"type", "sprite"},
                    {"size", Bundle("ui/common").Find(kArt + "Image/btn.png", AssetType::Sprite)->bytes.size()}}));
    EXPECT_EQ(art[1], (json{{"path", kArt + "Image/btn.png"},
                            {"bundle", "ui/common"},
                            {"type", "texture"},
                            {"size", Image(3, 3).size()}}));
    EXPECT_EQ(art[2], (json{{"path", kArt + "Prefab/P.prefab"},
                            {"bundle", "ui/prefab"},
                            {"type", "template"},
                            {"size", prefab.size()}}));

    // Each link between bundles lists the pair of assets that causes it. The sprite's own use of
    // its texture does not appear, as both are in ui/common.
    EXPECT_EQ(report["dependencies"],
              (json{{{"from", "ui/prefab"},
                     {"to", "ui/common"},
                     {"via", {{{"asset", kArt + "Prefab/P.prefab"}, {"refersTo", kArt + "Image/btn.png"}}}}},
                    {{"from", "world"},
                     {"to", "ui/prefab"},
                     {"via", {{{"asset", kArt + "Scene/W.unity"}, {"refersTo", kArt + "Prefab/P.prefab"}}}}}}));
}

TEST_F(ArtPackTest, LargeTreesReportProgressEveryHundredFilesAndEveryBundle) {
    for (int i = 0; i < 250; ++i) Art("Data/f" + std::to_string(1000 + i) + ".bin", std::to_string(i));
    Config({{"bundles", {{"data", {"Data/*"}}}}});
    Pack();
    // 250 files pass a multiple of a hundred twice, so there is a line at 100 and at 200 and none
    // at 300.
    EXPECT_TRUE(Said("art: 100/250 files"));
    EXPECT_TRUE(Said("art: 200/250 files"));
    EXPECT_FALSE(Said("art: 300/250 files"));
    EXPECT_TRUE(std::any_of(mProgress.begin(), mProgress.end(),
                            [](const std::string& line) { return line.starts_with("wrote data (250 entries, "); }));
    mProgress.clear();
    Pack();
    EXPECT_TRUE(Said("unchanged data"));
    EXPECT_TRUE(std::any_of(mProgress.begin(), mProgress.end(), [](const std::string& line) {
        // The prefix is six characters long, so the count is what stands between there and the
        // next space, and the same number must come back at the end. For example "pack: 5 bundles,
        // 0 written, 5 unchanged" passes and one with 4 unchanged does not.
        return line.starts_with("pack: ") &&
               line.ends_with(" bundles, 0 written, " + line.substr(6, line.find(' ', 6) - 6) + " unchanged");
    })) << "every bundle unchanged";
}

} // namespace

namespace {
// An image of `channels` 8-bit channels written by stb (which the client does not decode with).
std::string PngOf(int width, int height, int channels) {
    // One channel gives grey, three RGB and four RGBA, so the same helper makes each PNG kind the
    // case below loads. There is no padding at row ends, so a row is width times channels bytes.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 13 + 1);
    std::string out;
    auto sink = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
    };
    stbi_write_png_to_func(sink, &out, width, height, channels, pixels.data(), width * channels);
    return out;
}

// A 2x1 24-bit BMP: a format other decoders read and the client does not.
std::string Bmp() {
    std::string bmp = "BM";
    // Writes the low byte first, as BMP wants: le(62, 4) gives 3E 00 00 00.
    auto le = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // The 14-byte file header and the 40-byte info header put the pixels at 54. Two pixels of 3
    // bytes make 6, padded to 8, and 54 + 8 is the file size of 62.
    le(62, 4), le(0, 4), le(54, 4);                     // file size, reserved, pixel offset
    le(40, 4), le(2, 4), le(1, 4), le(1, 2), le(24, 2); // header size, 2x1, one plane, 24 bits
    le(0, 4), le(8, 4), le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
    bmp += std::string("\x10\x20\x30\x40\x50\x60\x00\x00", 8); // one row padded to 4 bytes
    return bmp;
}
} // namespace

// The pack decodes each image with the client's decoder: it takes exactly the images a client loads as
// a texture, sizes their sprites as the client's texture is sized, and refuses the others with the
// client's reason. A format another decoder reads, or a PNG whose checksum is wrong, would otherwise
// reach players as a texture that never loads.
TEST_F(ArtPackTest, TheImagesPackedAreExactlyThoseTheClientLoadsSizedAsTheClientSizesThem) {
    // A PNG ends with an IEND chunk of 12 bytes: length, type and CRC at 4 each. The thirteenth
    // byte from the end is thus the last one of the chunk before it, and flipping a bit there
    // spoils the checksum and leaves the pixel data as it was.
    std::string badCrc = PngOf(4, 4, 3);
    badCrc[badCrc.size() - 13] ^= 0x01; // the last byte of the image data chunk's CRC
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00!\xF9\x04\x01\x00\x00\x00\x00"
                          ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                          43);
    // The two foreign formats carry a .png name, so the verdict must come from the contents. Width
    // and height matter only where loads is true.
    struct Case {
        const char* file;
        std::string bytes;
        bool loads;
        int width, height;
    } cases[] = {
        {"rgb.png", PngOf(7, 3, 3), true, 7, 3},  {"rgba.png", PngOf(2, 5, 4), true, 2, 5},
        {"grey.png", PngOf(3, 3, 1), true, 3, 3}, {"photo.jpg", Image(9, 4, /*jpeg=*/true), true, 9, 4},
        {"checksum.png", badCrc, false, 0, 0},    {"bitmap.png", Bmp(), false, 0, 0},
        {"anim.png", gif, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string clientError;
        auto texture = engine::Texture2D::FromImage(
            std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), "t", &clientError);
        // Settles the client's verdict first, so that a wrong table is not mistaken for a packer
        // fault. From here on the pack is held against what the decoder really did.
        ASSERT_EQ(texture != nullptr, c.loads) << "the client's own verdict: " << clientError;

        TempDir src, out;
        src.Write("lua/Main.lua", "function Main() end");
        src.Write(std::string("art/Image/") + c.file, c.bytes);
        src.Write("bundles.json", json{{"bundles", {{"ui", {"Image/*"}}}}}.dump());
        content::PackOptions options = Options(out.Str());
        options.src = src.Str();
        if (c.loads) {
            content::Pack(options);
            ReadBundle bundle = ReadBundleFile(out / "AssetBundles/Android/ui");
            const auto* sprite = bundle.Find(kArt + "Image/" + c.file, AssetType::Sprite);
            ASSERT_TRUE(sprite);
            // The rect defaults to the whole image, so it repeats the size of the texture the
            // client decoded.
            EXPECT_EQ(json::parse(sprite->bytes)["rect"], json({0, 0, texture->width(), texture->height()}));
            EXPECT_EQ(texture->width(), c.width);
            EXPECT_EQ(texture->height(), c.height);
            continue;
        }
        try {
            content::Pack(options);
            ADD_FAILURE() << "packed an image the client cannot load";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(std::string("art/Image/") + c.file), std::string::npos) << message;
            EXPECT_NE(message.find(clientError), std::string::npos) << "the client's reason: " << message;
        }
        EXPECT_FALSE(fs::exists(out / "AssetBundles"));
    }
}

// Templates and scenes are read by the client's reader at pack time, against the component types the
// client registers: what the client would refuse when it loads one is a pack error naming the file,
// the object path and the type or field, and nothing is written.
TEST_F(ArtPackTest, TemplatesAndScenesTheClientWouldRefuseAreErrorsNamingFileObjectAndName) {
    // The first argument becomes the components of Panel itself and the second those of its child
    // Icon. A problem in the first is thus reported at path Panel and one in the second at
    // Panel/Icon.
    auto tree = [](json children, json components) {
        json child = {{"name", "Icon"}, {"components", std::move(components)}};
        return json{{"name", "Panel"}, {"children", json::array({child})}, {"components", std::move(children)}};
    };
    auto prefab = [](json root) { return json{{"template", 1}, {"root", std::move(root)}}.dump(); };
    // Builds the list by hand instead of through Holding, so a case can give field names and
    // values that do not fit, such as sprite for sprites or 3 where a list belongs.
    auto refs = [](json fields) { return json::array({{{"type", "PackTest.Refs"}, {"fields", std::move(fields)}}}); };
    struct Case {
        const char* what;
        std::string file, bytes;
        std::vector<std::string> fragments;
    } cases[] = {
        {"an unknown component type on a child",
         "Prefab/p.prefab",
         prefab(tree(json::array(), json::array({{{"type", "Vaskor.Nowhere"}}}))),
         {"art/Prefab/p.prefab", "Panel/Icon", "unknown component type \"Vaskor.Nowhere\""}},
        {"an unknown field",
         "Prefab/p.prefab",
         prefab(tree(json::array(), refs({{"sprite", json::array()}}))),
         {"art/Prefab/p.prefab", "Panel/Icon", "\"PackTest.Refs\" has no field \"sprite\""}},
        {"a field value of the wrong kind",
         "Prefab/p.prefab",
         prefab(tree(refs({{"sprites", 3}}), json::array())),
         {"art/Prefab/p.prefab", "Panel", "\"PackTest.Refs.sprites\"", "list"}},
        {"a reference to an object the template does not have",
         "Prefab/p.prefab",
         prefab(tree(refs({{"target", {{"$object", "Gone"}}}}), json::array())),
         {"art/Prefab/p.prefab", "Panel", "no object at path \"Gone\""}},
        {"an unknown key on an object",
         "Prefab/p.prefab",
         prefab({{"name", "Panel"}, {"colour", "red"}}),
         {"art/Prefab/p.prefab", "Panel", "unknown key \"colour\""}},
        {"an unknown component type in a scene",
         "Scene/w.unity",
         json{{"scene", 1},
              {"roots", json::array({{{"name", "Map"}}, tree(json::array(), json::array({{{"type", "Nope"}}}))})}}
             .dump(),
         {"art/Scene/w.unity", "Panel/Icon", "unknown component type \"Nope\""}},
        {"an unknown field of a client component",
         "Prefab/p.prefab",
         prefab({{"name", "Panel"},
                 {"components", json::array({{{"type", "LoadFromStreamAssets"}, {"fields", {{"x", 1}}}}})}}),
         {"art/Prefab/p.prefab", "Panel", "\"LoadFromStreamAssets\" has no field \"x\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir src, out;
        src.Write("lua/Main.lua", "function Main() end");
        src.Write("art/" + c.file, c.bytes);
        src.Write("bundles.json", json{{"bundles", {{"ui", {"**"}}}}}.dump());
        content::PackOptions options = Options(out.Str());
        options.src = src.Str();
        try {
            content::Pack(options);
            ADD_FAILURE() << "packed";
        } catch (const std::runtime_error& e) {
            for (const auto& fragment : c.fragments)
                EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << fragment << " in " << e.what();
        }
        EXPECT_FALSE(fs::exists(out / "AssetBundles")) << "nothing is written";
    }
}

namespace {
// A template and a scene using only types the client itself registers (engine transforms and the
// bundle layer's components).
const char kClientTemplate[] = R"({"template": 1, "root": {"name": "Panel",
    "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [10, 20]},
    "components": [{"type": "UAsset.AssetUnloadOnDestroy"}, {"type": "UAsset.AssetHelper"}],
    "children": [{"name": "Photo", "rect": {}, "components": [{"type": "LoadFromStreamAssets", "enabled": false}]}]}})";
const char kClientScene[] = R"({"scene": 1, "roots": [{"name": "World", "transform": {"position": [1, 2, 3]},
    "components": [{"type": "UAsset.AssetManagerTest"}]}]})";
} // namespace

TEST_F(ArtPackTest, TemplatesMayNameTheComponentTypesTheClientRegisters) {
    Art("Prefab/Panel.prefab", kClientTemplate);
    Art("Scene/World.unity", kClientScene);
    Config({{"bundles", {{"ui", {"Prefab/*"}}, {"world", {"Scene/*"}}}}});
    Pack();
    // The text is parsed for checking but stored as it was written, line breaks included.
    EXPECT_EQ(Bundle("ui").Find(kArt + "Prefab/Panel.prefab", AssetType::Template)->bytes, kClientTemplate);
    EXPECT_EQ(Bundle("world").Find(kArt + "Scene/World.unity", AssetType::Scene)->bytes, kClientScene);
}

// The program itself (where nothing but the pack runs) knows the client's types, and refuses an
// unknown one with a message naming file, object and type.
TEST(PackProgram, KnowsTheClientsComponentTypesAndRefusesUnknownOnes) {
    TempDir src, out;
    src.Write("lua/Main.lua", "function Main() end");
    src.Write("art/Prefab/Panel.prefab", kClientTemplate);
    src.Write("art/Scene/World.unity", kClientScene);
    src.Write("bundles.json", json{{"bundles", {{"ui", {"Prefab/*"}}, {"world", {"Scene/*"}}}}}.dump());
    // Captures by reference, so the second call packs the tree as changed by then. The quotes keep
    // each path one argument.
    auto pack = [&] { return testing_support::RunVaskor("pack --quiet '" + src.Str() + "' '" + out.Str() + "'"); };
    testing_support::ProgramResult fine = pack();
    EXPECT_EQ(fine.exitCode, 0) << fine.output;
    EXPECT_TRUE(fs::exists(out / "AssetBundles/Android/world"));

    // The known type comes first in Label's list, so the pack has to get past it and complain
    // about the second entry.
    src.Write("art/Prefab/Panel.prefab",
              R"({"template": 1, "root": {"name": "Panel", "children": [{"name": "Label",
                  "components": [{"type": "UAsset.AssetUnloadOnDestroy"}, {"type": "Vaskor.NoSuchType"}]}]}})");
    // Bundles from the first run are already in the output folder, so this case cannot ask for an
    // absent folder and goes by exit code and message.
    testing_support::ProgramResult refused = pack();
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    for (const char* fragment :
         {"art/Prefab/Panel.prefab", "Panel/Label", "unknown component type \"Vaskor.NoSuchType\""})
        EXPECT_NE(refused.output.find(fragment), std::string::npos) << fragment << " in " << refused.output;
}
