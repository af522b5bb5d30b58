/*
 * Turns a list of bundles and their dependencies into a checked lookup table, either computed from
 * direct dependencies or read back from JSON. Both routes fill tInfo and tWithVariant first and
 * then run Index, which validates the names and derives tByName and tBundles from them. Build
 * works out the complete lists after that, because it needs tByName to follow a name to its
 * bundle, while FromJson takes the stored lists as they are.
 */
#include "engine/bundle/BundleManifest.h"

#include <deque>
#include <stdexcept>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace engine {
namespace {
// Handed out by reference for unlisted names, so it needs static storage: a local vector would
// leave the caller with a dangling reference.
const std::vector<std::string> kNone;
constexpr int kJsonVersion = 1;
} // namespace

// Returns an empty string on success. It stops at the first problem with the tables partly filled,
// so a manifest that fails here has to be discarded, as both callers do.
std::string BundleManifest::Index() {
    tByName.clear();
    tBundles.clear();
    for (size_t i = 0; i < tInfo.size(); ++i) {
        const std::string& name = tInfo[i].name;
        if (name.empty()) return "bundle " + std::to_string(i) + " has an empty name";
        // The table holds positions in tInfo, so tInfo must not be reordered or shortened
        // afterwards.
        if (!tByName.emplace(name, i).second) return "bundle '" + name + "' is listed twice";
        tBundles.push_back(name);
    }
    // Needs the finished name table, since a bundle may depend on one listed after it. Under Build
    // the complete lists are still empty here, so only the direct ones are checked.
    for (const auto& info : tInfo) {
        for (const auto* list : {&info.direct, &info.all})
            for (const auto& dep : *list)
                if (!tByName.count(dep))
                    return "bundle '" + info.name + "' depends on '" + dep + "', which is not listed";
    }
    std::unordered_set<std::string> seen;
    for (const auto& name : tWithVariant) {
        if (!tByName.count(name)) return "variant bundle '" + name + "' is not listed";
        if (!seen.insert(name).second) return "variant bundle '" + name + "' is listed twice";
    }
    return {};
}

std::unique_ptr<BundleManifest>
BundleManifest::Build(const std::vector<std::pair<std::string, std::vector<std::string>>>& bundles,
                      const std::vector<std::string>& withVariant) {
    std::unique_ptr<BundleManifest> manifest(new BundleManifest());
    for (const auto& [name, direct] : bundles) manifest->tInfo.push_back({name, direct, {}});
    manifest->tWithVariant = withVariant;
    if (std::string problem = manifest->Index(); !problem.empty())
        throw std::invalid_argument("bundle manifest: " + problem);

    // With A -> B, C; B -> D; C -> D, A, the queue for A starts as B, C and grows to D, D, A. The
    // second D and A itself are dropped as already seen, which leaves B, C, D.
    for (auto& info : manifest->tInfo) {
        std::unordered_set<std::string> seen{info.name};
        // The pointers refer to strings in the direct lists, which stay unchanged while the loop
        // appends to the complete lists.
        std::deque<const std::string*> queue;
        for (const auto& dep : info.direct) queue.push_back(&dep);
        while (!queue.empty()) {
            const std::string& dep = *queue.front();
            queue.pop_front();
            if (!seen.insert(dep).second) continue;
            info.all.push_back(dep);
            // at() cannot throw here: Index has already confirmed that every direct dependency is
            // listed.
            for (const auto& next : manifest->tInfo[manifest->tByName.at(dep)].direct) queue.push_back(&next);
        }
    }
    return manifest;
}

std::unique_ptr<BundleManifest> BundleManifest::FromJson(std::string_view json, const std::string& source,
                                                         std::string* error) {
    auto fail = [&](const std::string& problem) {
        if (error) *error = "bundle manifest " + source + ": " + problem;
        return nullptr;
    };
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value.
    nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded()) return fail("not valid JSON");
    if (!doc.is_object()) return fail("not a JSON object");
    auto version = doc.find("version");
    // The type test has to come before get, which throws on a non-number. A version written as 1.0
    // is refused, since it parses as a float.
    if (version == doc.end() || !version->is_number_integer() || version->get<int64_t>() != kJsonVersion)
        return fail("missing or unsupported \"version\"");

    // An empty array is accepted. On failure out may already hold some names, which is harmless
    // because the callers give up at once.
    auto readNames = [](const nlohmann::json& node, std::vector<std::string>& out) {
        if (!node.is_array()) return false;
        for (const auto& item : node) {
            if (!item.is_string()) return false;
            out.push_back(item.get<std::string>());
        }
        return true;
    };

    std::unique_ptr<BundleManifest> manifest(new BundleManifest());
    auto bundles = doc.find("bundles");
    if (bundles == doc.end() || !bundles->is_array()) return fail("\"bundles\" must be an array");
    for (const auto& item : *bundles) {
        BundleInfo info;
        if (!item.is_object()) return fail("every entry of \"bundles\" must be an object");
        auto name = item.find("name");
        if (name == item.end() || !name->is_string()) return fail("a bundle has no \"name\" string");
        info.name = name->get<std::string>();
        auto direct = item.find("dependencies");
        auto all = item.find("allDependencies");
        if (direct == item.end() || !readNames(*direct, info.direct))
            return fail("bundle '" + info.name + "': \"dependencies\" must be an array of strings");
        if (all == item.end() || !readNames(*all, info.all))
            return fail("bundle '" + info.name + "': \"allDependencies\" must be an array of strings");
        manifest->tInfo.push_back(std::move(info));
    }
    auto variants = doc.find("withVariant");
    if (variants == doc.end() || !readNames(*variants, manifest->tWithVariant))
        return fail("\"withVariant\" must be an array of strings");
    if (std::string problem = manifest->Index(); !problem.empty()) return fail(problem);
    return manifest;
}

// Object keys come out sorted, so equal manifests give equal text. dump throws if a name is not
// valid UTF-8.
std::string BundleManifest::ToJson() const {
    nlohmann::json bundles = nlohmann::json::array();
    for (const auto& info : tInfo)
        bundles.push_back({{"name", info.name}, {"dependencies", info.direct}, {"allDependencies", info.all}});
    nlohmann::json doc = {{"version", kJsonVersion}, {"bundles", bundles}, {"withVariant", tWithVariant}};
    return doc.dump(1, '\t');
}

// The reference points into the manifest and is valid only as long as the manifest lives.
const std::vector<std::string>& BundleManifest::GetAllDependencies(const std::string& bundleName) const {
    auto it = tByName.find(bundleName);
    return it == tByName.end() ? kNone : tInfo[it->second].all;
}

const std::vector<std::string>& BundleManifest::GetDirectDependencies(const std::string& bundleName) const {
    auto it = tByName.find(bundleName);
    return it == tByName.end() ? kNone : tInfo[it->second].direct;
}

} // namespace engine
