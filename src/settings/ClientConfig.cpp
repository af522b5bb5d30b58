/*
 * Keeps the settings as one JSON tree and layers overrides on it. Defaults supplies the base, the
 * merge methods patch a tree over it, and Set and SetValue change single entries, so a later call
 * wins over an earlier one. The typed getters find values by dotted key and check type and range
 * when reading, not when a layer is added.
 */
#include "settings/ClientConfig.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/core/Embedded.h"

namespace Vaskor {
namespace {
// "a.b" gives two parts, an empty key gives none, and "a..b" has an empty part in the middle,
// which is used as a key name like the others.
std::vector<std::string> SplitKey(const std::string& dottedKey) {
    std::vector<std::string> parts;
    std::stringstream stream(dottedKey);
    for (std::string part; std::getline(stream, part, '.');) parts.push_back(part);
    return parts;
}

// Iterative, so a hostile file cannot exhaust the stack while its depth is measured.
bool DeeperThan(const nlohmann::json& root, int limit) {
    // The root is level 1 and only objects and arrays count: {"a":{"b":1}} is two levels deep.
    // With a limit of 32, a container at level 33 is refused.
    std::vector<std::pair<const nlohmann::json*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        if (depth > limit) return true;
        for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

void CheckDepth(const nlohmann::json& value, const std::string& what) {
    if (DeeperThan(value, ClientConfig::kMaxDepth))
        throw std::runtime_error(what + " nests deeper than " + std::to_string(ClientConfig::kMaxDepth) + " levels");
}
} // namespace

ClientConfig ClientConfig::Defaults() {
    ClientConfig config;
    for (const auto& file : engine::embedded::DefaultConfig())
        if (file.path == "client.json") config.mJson = nlohmann::json::parse(file.data);
    return config;
}

void ClientConfig::MergeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read configuration file " + path);
    nlohmann::json overrides = nlohmann::json::parse(in, nullptr, false);
    if (overrides.is_discarded() || !overrides.is_object())
        throw std::runtime_error("configuration file " + path + " is not a JSON object");
    CheckDepth(overrides, "configuration file " + path);
    // merge_patch recurses, so the depth check has to come first. Objects are merged key by key, a
    // null removes its key, and arrays are replaced whole.
    mJson.merge_patch(overrides);
}

void ClientConfig::MergeJson(const nlohmann::json& overrides) {
    CheckDepth(overrides, "configuration");
    mJson.merge_patch(overrides);
}

void ClientConfig::Set(const std::string& assignment) {
    auto eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) throw std::runtime_error("expected key=value, got " + assignment);
    std::string value = assignment.substr(eq + 1);
    nlohmann::json parsed = nlohmann::json::parse(value, nullptr, false);
    // "port=80" stores a number and "host=abc" a string. Text that parses as an object or array
    // stays text, so an assignment cannot bring in nested values.
    if (parsed.is_discarded() || parsed.is_object() || parsed.is_array()) parsed = value;
    SetValue(assignment.substr(0, eq), std::move(parsed));
}

void ClientConfig::SetValue(const std::string& dottedKey, nlohmann::json value) {
    auto parts = SplitKey(dottedKey);
    if (parts.empty() || static_cast<int>(parts.size()) > kMaxDepth)
        throw std::runtime_error("configuration: invalid key " + dottedKey);
    nlohmann::json* node = &mJson;
    for (const auto& part : parts) {
        // A plain value in the way is replaced: setting "a.b" while "a" is 5 turns "a" into an
        // object that holds only "b".
        if (!node->is_object()) *node = nlohmann::json::object();
        node = &(*node)[part];
    }
    *node = std::move(value);
}

const nlohmann::json* ClientConfig::Find(const std::string& dottedKey) const {
    const nlohmann::json* node = &mJson;
    for (const auto& part : SplitKey(dottedKey)) {
        if (!node->is_object()) return nullptr;
        auto it = node->find(part);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node;
}

std::string ClientConfig::GetString(const std::string& dottedKey) const {
    const auto* node = Find(dottedKey);
    if (!node || !node->is_string()) throw std::runtime_error("configuration: " + dottedKey + " must be a string");
    return node->get<std::string>();
}

int64_t ClientConfig::GetInt(const std::string& dottedKey, int64_t low, int64_t high) const {
    const auto* node = Find(dottedKey);
    bool inRange = false;
    // Unsigned numbers are tested first because they also pass is_number_integer, and reading one
    // above INT64_MAX as signed would wrap. Negative bounds are handled before the casts, which
    // would turn them into huge numbers.
    if (node && node->is_number_unsigned()) {
        auto value = node->get<uint64_t>();
        inRange =
            high >= 0 && value <= static_cast<uint64_t>(high) && (low <= 0 || value >= static_cast<uint64_t>(low));
    } else if (node && node->is_number_integer()) {
        auto value = node->get<int64_t>();
        inRange = value >= low && value <= high;
    }
    if (!inRange)
        throw std::runtime_error("configuration: " + dottedKey + " must be a whole number between " +
                                 std::to_string(low) + " and " + std::to_string(high));
    return node->get<int64_t>();
}

std::string ClientConfig::GetStringOr(const std::string& dottedKey, const std::string& fallback) const {
    // A value of another type also gives the fallback, without an error.
    const auto* node = Find(dottedKey);
    return node && node->is_string() ? node->get<std::string>() : fallback;
}

} // namespace Vaskor
