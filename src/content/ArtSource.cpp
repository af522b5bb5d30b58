/*
 * Turns the art/ folder of a source directory into entries of a BundleSet, guided by a JSON
 * configuration of bundle names and file patterns. Collect drives the work: it reads the plan,
 * lists the files, pairs sidecars with images and assigns files to bundles, all before it loads
 * any art content. It then reads and checks the assigned files one by one and adds them to the
 * set; variant marks and references follow once that loop is done. The helpers before it parse and
 * validate, and signal a problem by throwing std::runtime_error.
 */
#include "content/ArtSource.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/Glob.h"
#include "content/Packer.h"
#include "content/SourceTree.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/render/Texture2D.h"

namespace content {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {
// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char holds for bytes above 127 wherever char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    // The size test must come first: for a text shorter than the tail the subtraction would wrap
    // around and compare would throw std::out_of_range.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Returns the last dot of the file name and what follows it, in lower case, or an empty string. A
// dot before the last slash belongs to a folder: "ui.v2/icon" has its dot at 2 and its slash at 5,
// so the result is empty, while "ui/Icon.PNG" gives ".png".
std::string Extension(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Lower(path.substr(dot));
}

std::string LeafOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Parses JSON refusing a key that appears twice in one object: nlohmann would keep the last silently,
// and a bundle listed twice would lose the files of the first.
json ParseStrict(const std::string& text, const std::string& source) {
    // One set of keys for each object still open, innermost last, so the same key may appear in
    // sibling or nested objects without counting as a duplicate.
    std::vector<std::set<std::string>> keys;
    std::string duplicate;
    auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
        (void)depth;
        if (event == json::parse_event_t::object_start) keys.emplace_back();
        if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
        // insert reports false when the innermost object already has the key. Only the first
        // duplicate is remembered, for the message after the parse.
        if (event == json::parse_event_t::key && !keys.empty() &&
            !keys.back().insert(parsed.get<std::string>()).second && duplicate.empty())
            duplicate = parsed.get<std::string>();
        // True tells the parser to keep the element; the callback only watches and drops nothing.
        return true;
    };
    json parsed;
    try {
        parsed = json::parse(text, callback);
    } catch (const json::parse_error& e) {
        throw std::runtime_error(source + ": not valid JSON (" + e.what() + ")");
    }
    if (!duplicate.empty())
        throw std::runtime_error(source + ": the key \"" + duplicate + "\" appears twice in one object");
    return parsed;
}

// What bundles.json asks for.
struct BundlePlan {
    // The full bundle name. For a variant it is the base, a dot and the variant: "skin" and "hd"
    // give "skin.hd".
    std::string name;
    std::vector<Glob> globs;
    bool bVariant = false;
    std::string base; // of a variant
};

// Both sections are optional, so "{}" yields an empty list. Plain bundles are read first because
// the variant section checks its base names against the complete set of them.
std::vector<BundlePlan> ReadConfig(const std::string& text, const std::string& source) {
    json config = ParseStrict(text, source);
    if (!config.is_object()) throw std::runtime_error(source + ": must be a JSON object");
    // A misspelled section would otherwise be passed over in silence, since the lookups below ask
    // only for the two known names.
    for (const auto& [key, value] : config.items())
        if (key != "bundles" && key != "variants")
            throw std::runtime_error(source + ": unknown key \"" + key + "\" (known: \"bundles\", \"variants\")");

    auto readGlobs = [&](const json& list, const std::string& where) {
        if (!list.is_array()) throw std::runtime_error(source + ": " + where + " must be a list of file patterns");
        // An empty list is refused, so a plan carries at least one glob. Together with Collect's
        // demand that each pattern match a file, this means no planned bundle stays empty.
        if (list.empty()) throw std::runtime_error(source + ": " + where + " has no file patterns");
        std::vector<Glob> globs;
        for (const auto& item : list) {
            if (!item.is_string())
                throw std::runtime_error(source + ": " + where + ": a file pattern must be a string");
            try {
                // A std::runtime_error from the constructor is rethrown with the configuration
                // file and the bundle put in front, as the pattern alone would not tell the user
                // where to look.
                globs.emplace_back(item.get<std::string>());
            } catch (const std::runtime_error& e) {
                throw std::runtime_error(source + ": " + where + ": " + e.what());
            }
        }
        return globs;
    };
    auto checkName = [&](const std::string& name, const std::string& where) {
        BundleSet::CheckBundleName(name, source + ": " + where);
        if (name.starts_with("lua/"))
            throw std::runtime_error(source + ": " + where +
                                     ": bundle names starting with \"lua/\" are the script bundles'");
    };

    std::vector<BundlePlan> plans;
    std::set<std::string> plain;
    if (auto bundles = config.find("bundles"); bundles != config.end()) {
        if (!bundles->is_object())
            throw std::runtime_error(source + ": \"bundles\" must be an object of bundle name -> file patterns");
        // ParseStrict has already refused a name given twice, so a bundle gets exactly one plan
        // here.
        for (const auto& [name, list] : bundles->items()) {
            std::string where = "bundle " + name;
            checkName(name, where);
            if (name.find('.') != std::string::npos)
                throw std::runtime_error(source + ": " + where +
                                         ": '.' separates a variant; declare variants under \"variants\"");
            plans.push_back({name, readGlobs(list, where), false, {}});
            plain.insert(name);
        }
    }
    if (auto variants = config.find("variants"); variants != config.end()) {
        if (!variants->is_object())
            throw std::runtime_error(source +
                                     ": \"variants\" must be an object of base name -> {variant -> file patterns}");
        for (const auto& [base, byVariant] : variants->items()) {
            std::string where = "variants of " + base;
            checkName(base, where);
            if (base.find('.') != std::string::npos)
                throw std::runtime_error(source + ": " + where + ": a base name has no '.'");
            if (plain.count(base))
                throw std::runtime_error(source + ": " + where + ": " + base +
                                         " is also a plain bundle; a load of it would be remapped to a variant");
            if (!byVariant.is_object() || byVariant.empty())
                throw std::runtime_error(source + ": " + where + " must be an object of variant -> file patterns");
            for (const auto& [variant, list] : byVariant.items()) {
                std::string name = base + "." + variant;
                std::string variantWhere = "variant bundle " + name;
                // The dot is reserved for joining base and variant. As neither part may contain
                // one, a variant bundle's name splits in one place only.
                if (variant.empty() || variant.find_first_of("./") != std::string::npos)
                    throw std::runtime_error(source + ": " + variantWhere +
                                             ": a variant name is not empty and has no '.' or '/'");
                checkName(name, variantWhere);
                plans.push_back({name, readGlobs(list, variantWhere), true, base});
            }
        }
    }
    // Merges plain and variant bundles into one order by name. Collect walks the plans in this
    // order, so it also settles which pattern conflict is reported first.
    std::sort(plans.begin(), plans.end(), [](const BundlePlan& a, const BundlePlan& b) { return a.name < b.name; });
    return plans;
}

// Deeper than any real template; a bound keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 256;

// Every {"$asset": PATH} below value; pointer names where, for messages.
void FindReferences(const json& value, const std::string& pointer, const std::string& origin,
                    std::vector<std::string>& out, int depth = 0) {
    // The root has depth 0, so a value 256 levels below it still passes and one at 257 throws.
    if (depth > kMaxDepth)
        throw std::runtime_error(origin + ": nested deeper than " + std::to_string(kMaxDepth) + " levels at " +
                                 pointer);
    if (value.is_object()) {
        if (auto it = value.find("$asset"); it != value.end()) {
            if (!it->is_string())
                throw std::runtime_error(origin + ": the \"$asset\" value at " + (pointer.empty() ? "/" : pointer) +
                                         " is not a string");
            // Repeats are kept: a path referenced twice in one file is pushed twice.
            out.push_back(it->get<std::string>());
        }
        // The walk also enters an object that holds "$asset". The string itself adds nothing, but
        // keys beside it may contain further references.
        for (const auto& [key, item] : value.items()) FindReferences(item, pointer + "/" + key, origin, out, depth + 1);
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i)
            FindReferences(value[i], pointer + "/" + std::to_string(i), origin, out, depth + 1);
    }
}

// Accepts an array of exactly count numbers, integers included, and returns them as doubles.
// SpriteJson calls it for the check alone while reading the sidecar, and for the values in its
// final range tests.
std::vector<double> Numbers(const json& value, size_t count, const std::string& what, const std::string& origin) {
    if (!value.is_array() || value.size() != count)
        throw std::runtime_error(origin + ": \"" + what + "\" must be a list of " + std::to_string(count) + " numbers");
    std::vector<double> numbers;
    for (const auto& item : value) {
        if (!item.is_number())
            throw std::runtime_error(origin + ": \"" + what + "\" must be a list of " + std::to_string(count) +
                                     " numbers");
        numbers.push_back(item.get<double>());
    }
    return numbers;
}

// The sprite of an image: defaults, then what the sidecar sets. The image's own settings (filter, wrap)
// travel with the sprite, which is what a load of the image as a sprite sees.
std::string SpriteJson(const std::string& assetPath, int width, int height, const json* sidecar,
                       const std::string& sidecarName) {
    // The doubled braces make "texture" an object with one "$asset" key; single braces would build
    // a two-element array, which FindReferences would not recognise as a reference.
    json sprite = {{"texture", {{"$asset", assetPath}}},
                   {"rect", {0, 0, width, height}},
                   {"pivot", {0.5, 0.5}},
                   {"border", {0, 0, 0, 0}},
                   {"pixelsPerUnit", 100},
                   {"filterMode", "Bilinear"},
                   {"wrapMode", "Clamp"}};
    // Without a sidecar the defaults stand. The rect then covers the whole image and the border is
    // zero, so the range tests below can be skipped.
    if (!sidecar) return sprite.dump();
    const std::string& origin = sidecarName;
    if (!sidecar->is_object()) throw std::runtime_error(origin + ": must be a JSON object");
    for (const auto& [key, value] : sidecar->items()) {
        if (key == "filterMode") {
            if (!value.is_string() || (value != "Point" && value != "Bilinear" && value != "Trilinear"))
                throw std::runtime_error(origin + ": \"filterMode\" must be \"Point\", \"Bilinear\" or \"Trilinear\"");
            sprite["filterMode"] = value;
        } else if (key == "wrapMode") {
            if (!value.is_string() || (value != "Clamp" && value != "Repeat"))
                throw std::runtime_error(origin + ": \"wrapMode\" must be \"Clamp\" or \"Repeat\"");
            sprite["wrapMode"] = value;
        } else if (key == "sprite") {
            if (!value.is_object()) throw std::runtime_error(origin + ": \"sprite\" must be an object");
            for (const auto& [field, setting] : value.items()) {
                if (field == "rect" || field == "border" || field == "pivot") {
                    // Called only for its check. The result is dropped and the JSON value itself
                    // is copied, so integers are written out as integers.
                    Numbers(setting, field == "pivot" ? 2 : 4, field, origin);
                    sprite[field] = setting;
                } else if (field == "pixelsPerUnit") {
                    if (!setting.is_number() || !(setting.get<double>() > 0))
                        throw std::runtime_error(origin + ": \"pixelsPerUnit\" must be a number above 0");
                    sprite[field] = setting;
                } else {
                    throw std::runtime_error(origin + ": unknown key \"sprite\".\"" + field +
                                             "\" (known: rect, pivot, border, pixelsPerUnit)");
                }
            }
        } else {
            throw std::runtime_error(origin + ": unknown key \"" + key + "\" (known: filterMode, wrapMode, sprite)");
        }
    }
    // A rect outside the image or a border wider than the rect would draw pixels that are not there.
    std::vector<double> rect = Numbers(sprite["rect"], 4, "rect", origin);
    // The elements are x, y, width and height. In a 64x64 image {32, 0, 32, 64} passes because 32
    // + 32 equals 64, while {40, 0, 32, 64} reaches 72 and throws.
    if (rect[0] < 0 || rect[1] < 0 || rect[2] <= 0 || rect[3] <= 0 || rect[0] + rect[2] > width ||
        rect[1] + rect[3] > height)
        throw std::runtime_error(origin + ": the sprite rect lies outside the " + std::to_string(width) + "x" +
                                 std::to_string(height) + " image");
    // The range tests wait until the whole sidecar is read: its keys arrive in alphabetical order,
    // so "border" is seen before the "rect" it has to fit.
    std::vector<double> border = Numbers(sprite["border"], 4, "border", origin);
    // Elements 0 and 2 lie on the horizontal axis, 1 and 3 on the vertical one, and opposite
    // borders are summed. On a rect 32 wide, 16 + 16 passes and 20 + 16 throws.
    if (*std::min_element(border.begin(), border.end()) < 0 || border[0] + border[2] > rect[2] ||
        border[1] + border[3] > rect[3])
        throw std::runtime_error(origin + ": the sprite border is negative or wider than its rect");
    return sprite.dump();
}

// Width and height of an image, decoded whole by the client's own decoder, so the pack refuses exactly
// the images a client would fail to load (a good header says nothing of the data after it).
std::pair<int, int> CheckImage(const std::string& bytes, const std::string& origin) {
    engine::Texture2D::ImageInfo info;
    std::string problem;
    if (!engine::Texture2D::ReadImageInfo(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), info,
                                          &problem))
        throw std::runtime_error(origin + ": not an image the client can read (" + problem + ")");
    return {info.width, info.height};
}

// A template or scene read as the client reads it, against the component types registered in this
// process: an unknown type or field, a value of the wrong kind or a reference path that finds nothing
// fails here with the client's message (file, object path, name) instead of on a player's device.
// Asset references are not resolved by the reader; the pack checks them against its own entries.
void CheckObjectTree(const std::string& bytes, const std::string& origin, bool scene) {
    std::string problem;
    auto tree = scene ? engine::ObjectTemplate::ParseScene(bytes, origin, &problem)
                      : engine::ObjectTemplate::Parse(bytes, origin, &problem);
    // Thrown without a prefix, unlike the other checks here, because the parser was given the
    // origin for its own message.
    if (!tree) throw std::runtime_error(problem);
}

// These formats are compressed already, so a second pass would gain little. The lookup is exact
// and relies on the lower case that Extension produces.
bool Precompressed(const std::string& extension) {
    static const std::set<std::string> kinds = {".png", ".jpg", ".jpeg", ".ogg", ".flac"};
    return kinds.count(extension) > 0;
}
} // namespace

// Letter case does not matter: "Icon.PNG.META.json" is a sidecar as well.
bool ArtSource::IsSidecar(const std::string& path) { return EndsWith(Lower(path), ".meta.json"); }

// These extensions must stay in step with the ones TypeOf maps to Texture: Collect adds a sprite
// on the strength of this test but takes the file's own type from that table.
bool ArtSource::IsImage(const std::string& path) {
    std::string extension = Extension(path);
    return !IsSidecar(path) && (extension == ".png" || extension == ".jpg" || extension == ".jpeg");
}

// Returns nothing only for a sidecar. The test has to precede the table, where ".json" would make
// a sidecar a Text asset. An unknown or missing extension gives Binary, so such a file is packed
// rather than refused.
std::optional<engine::AssetType> ArtSource::TypeOf(const std::string& path) {
    using engine::AssetType;
    if (IsSidecar(path)) return std::nullopt;
    static const std::map<std::string, AssetType> kTypes = {
        {".png", AssetType::Texture},   {".jpg", AssetType::Texture},     {".jpeg", AssetType::Texture},
        {".mat", AssetType::Material},  {".prefab", AssetType::Template}, {".unity", AssetType::Scene},
        {".ttf", AssetType::Font},      {".otf", AssetType::Font},        {".ttc", AssetType::Font},
        {".wav", AssetType::AudioClip}, {".ogg", AssetType::AudioClip},   {".flac", AssetType::AudioClip},
        {".txt", AssetType::Text},      {".json", AssetType::Text},       {".xml", AssetType::Text},
        {".csv", AssetType::Text},      {".bytes", AssetType::Text},      {".lua", AssetType::Text},
        {".md", AssetType::Text},
    };
    auto it = kTypes.find(Extension(path));
    return it == kTypes.end() ? AssetType::Binary : it->second;
}

// options.src is the folder that holds both the configuration file and art/. Without the
// configuration the set is left untouched. The first problem found ends the run with an exception,
// and assets added before it remain in the set, so a caller that catches it holds a partial
// result.
void ArtSource::Collect(BundleSet& set, const PackOptions& options) {
    auto report = [&](const std::string& text) {
        // The progress callback is optional; when it is unset, reports and warnings are dropped.
        if (options.progress) options.progress(text);
    };
    const fs::path src(options.src);
    const fs::path configPath = src / kConfigFile;
    // Passing an error code keeps the file system queries below from throwing; a path that cannot
    // be examined counts as absent.
    std::error_code ec;
    if (!fs::exists(configPath, ec)) {
        if (fs::exists(src / "art", ec)) report("art/ is not packed: there is no " + std::string(kConfigFile));
        return;
    }
    const std::string configName = configPath.string();
    std::vector<BundlePlan> plans = ReadConfig(ReadSourceFile(configPath), configName);
    // Tested even when the configuration names no bundles, so an empty plan still needs an art/
    // folder.
    if (!fs::is_directory(src / "art", ec))
        throw std::runtime_error((src / "art").string() + ": no such folder (" + std::string(kConfigFile) +
                                 " names files below it)");
    // The keys are paths below art/ without that prefix, which the messages add back. The map must
    // not change after this, because the sidecar table points at its values.
    std::map<std::string, SourceFile> files = ListSourceFiles(src, "art", options.progress);

    std::map<std::string, const SourceFile*> sidecars; // image path -> its sidecar
    std::vector<std::string> assetFiles;
    for (const auto& [relative, file] : files) {
        if (IsSidecar(relative))
            sidecars[relative.substr(0, relative.size() - std::string(".meta.json").size())] = &file;
        else
            assetFiles.push_back(relative);
    }
    // The IsImage test also refuses a sidecar beside, say, a font. Sidecars are looked up only for
    // images, so its settings would never be read.
    for (const auto& [image, sidecar] : sidecars)
        if (!files.count(image) || !IsImage(image))
            throw std::runtime_error(sidecar->path.string() + ": a sidecar without an image art/" + image +
                                     " beside it");

    // Which bundle each file goes to.
    struct Assigned {
        // Both pointers lead into plans, which must not be resized or reordered while assignments
        // exist.
        const BundlePlan* plan;
        const Glob* glob;
    };
    std::map<std::string, Assigned> assigned;
    for (const auto& plan : plans) {
        for (const auto& glob : plan.globs) {
            // Counts every file the pattern fits, even one that an earlier pattern of the same
            // bundle already took, so a pattern fully covered by another is no error.
            size_t matched = 0;
            for (const auto& relative : assetFiles) {
                if (!glob.Matches(relative)) continue;
                ++matched;
                auto [it, inserted] = assigned.emplace(relative, Assigned{&plan, &glob});
                // emplace leaves an existing entry alone, so it still names the first plan and
                // pattern that matched. Two patterns of one bundle may overlap; only a different
                // plan is a conflict.
                if (!inserted && it->second.plan != &plan)
                    throw std::runtime_error("art/" + relative + " is matched by bundle " + it->second.plan->name +
                                             " ('" + it->second.glob->Pattern() + "') and by bundle " + plan.name +
                                             " ('" + glob.Pattern() + "') in " + configName +
                                             "; a file goes into one bundle");
            }
            // Sidecars are not among the candidates, so a pattern that fits nothing but sidecars
            // ends here too.
            if (matched == 0)
                throw std::runtime_error(configName + ": bundle " + plan.name + ": the pattern '" + glob.Pattern() +
                                         "' matches no file below " + (src / "art").string());
        }
    }
    // A file that no pattern takes is reported and left out, which is milder than the error for a
    // pattern that takes no file.
    for (const auto& relative : assetFiles)
        if (!assigned.count(relative)) report("art/" + relative + " is in no bundle (not packed)");

    // Variants of one base are swapped for each other: a file name one of them lacks cannot be loaded
    // from it.
    std::map<std::string, std::map<std::string, std::set<std::string>>> leavesByBase;
    // Only the last path component counts, so variants may live in different folders:
    // "hd/icon.png" and "sd/icon.png" both give "icon.png".
    for (const auto& [relative, where] : assigned)
        if (where.plan->bVariant) leavesByBase[where.plan->base][where.plan->name].insert(LeafOf(relative));
    // Each variant is compared with the first by name. That finds any difference, since two
    // unequal sets cannot both equal the first. A mismatch warns but does not stop the pack.
    for (const auto& [base, byBundle] : leavesByBase)
        for (const auto& [bundle, leaves] : byBundle)
            if (leaves != byBundle.begin()->second)
                report("warning: the variants of " + base + " hold different file names (" + byBundle.begin()->first +
                       " and " + bundle + "); a load by a name one lacks fails there");

    // References are held back until the loop over the files has ended, so a target that comes
    // later in path order is already in the set when the reference to it is added.
    struct Pending {
        std::string from, origin;
        std::vector<std::string> to;
    };
    std::vector<Pending> references;
    size_t done = 0;
    // The map is ordered by path, so assets are added in path order whatever bundle they belong
    // to.
    for (const auto& [relative, where] : assigned) {
        const SourceFile& file = files.at(relative);
        const std::string origin = file.path.string();
        const std::string assetPath = kAssetRoot + relative;
        // Before the name goes into any JSON: nlohmann refuses text that is not UTF-8 with its own message.
        BundleSet::CheckAssetName(assetPath, origin);
        const std::string extension = Extension(relative);
        // The content is read through real, while messages show path.
        std::string bytes = ReadSourceFile(file.real);
        // The optional has a value here: TypeOf returns nothing only for sidecars, and assigned is
        // filled from assetFiles, which holds none.
        engine::AssetType type = *TypeOf(relative);

        Pending pending{assetPath, origin, {}};
        // Only these three kinds are parsed and searched for references. Other text, ".json" files
        // included, is packed without a look at its content.
        if (type == engine::AssetType::Template || type == engine::AssetType::Scene ||
            type == engine::AssetType::Material) {
            json parsed;
            try {
                parsed = json::parse(bytes);
            } catch (const json::parse_error& e) {
                throw std::runtime_error(origin + ": not valid JSON (" + e.what() + ")");
            }
            if (!parsed.is_object()) throw std::runtime_error(origin + ": must be a JSON object");
            if (type == engine::AssetType::Template && !parsed.contains("template"))
                throw std::runtime_error(origin + ": a template has the key \"template\"");
            if (type == engine::AssetType::Scene && !parsed.contains("scene"))
                throw std::runtime_error(origin + ": a scene has the key \"scene\"");
            FindReferences(parsed, "", origin, pending.to);
            // A material is no object tree, so for it the JSON syntax and the collected references
            // are the whole check.
            if (type != engine::AssetType::Material) CheckObjectTree(bytes, origin, type == engine::AssetType::Scene);
        }

        // An image yields two entries with the same name, one of type Sprite and one of type
        // Texture. The sprite's "$asset" holds that shared name, so the image also gets a
        // reference to its own path.
        if (IsImage(relative)) {
            auto [width, height] = CheckImage(bytes, origin);
            std::optional<json> sidecar;
            std::string sidecarName;
            if (auto it = sidecars.find(relative); it != sidecars.end()) {
                sidecarName = it->second->path.string();
                sidecar = ParseStrict(ReadSourceFile(it->second->real), sidecarName);
            }
            PackedAsset sprite;
            sprite.name = assetPath;
            sprite.type = engine::AssetType::Sprite;
            // The optional becomes a pointer that may be null. Without a sidecar the name stays
            // empty, and SpriteJson returns before it would use it.
            sprite.bytes = SpriteJson(assetPath, width, height, sidecar ? &*sidecar : nullptr, sidecarName);
            sprite.origin = origin;
            // Parsing the text just built lets the same walk collect the sprite's texture
            // reference as for templates and scenes.
            FindReferences(json::parse(sprite.bytes), "", origin, pending.to);
            set.AddAsset(where.plan->name, std::move(sprite));
        }

        PackedAsset asset;
        asset.name = assetPath;
        asset.type = type;
        // bytes is given away here, so whatever inspects the content has to run earlier.
        asset.bytes = std::move(bytes);
        asset.origin = origin;
        // Other extensions keep the compression a PackedAsset starts with.
        if (Precompressed(extension)) asset.compression = engine::BundleWriter::Compression::None;
        set.AddAsset(where.plan->name, std::move(asset));
        if (!pending.to.empty()) references.push_back(std::move(pending));
        // Reports after every hundredth file: with 250 files that is at 100 and 200, followed by
        // the summary at the end.
        if (++done % 100 == 0)
            report("art: " + std::to_string(done) + "/" + std::to_string(assigned.size()) + " files");
    }
    // Every pattern matched a file of its own bundle, so every planned bundle exists by now.
    for (const auto& plan : plans)
        if (plan.bVariant) set.MarkVariant(plan.name);
    // Adds one reference for each collected target and passes the source file's path along as its
    // origin.
    for (const auto& pending : references)
        for (const auto& to : pending.to) set.AddReference(pending.from, to, pending.origin);
    // Counts files, not entries: an image adds two entries but counts once, and sidecars are not
    // counted.
    report("art: " + std::to_string(assigned.size()) + " files in " + std::to_string(plans.size()) + " bundles");
}

} // namespace content
