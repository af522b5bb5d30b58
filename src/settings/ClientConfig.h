#pragma once
// Deployment settings: what differs between one installation of the client and another (server hosts,
// the script scramble key part, the platform and its folders). Read from a JSON file layered over the
// defaults shipped in config/client.json, then over command-line overrides. Secrets held here are
// never written to the log.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Vaskor {

class ClientConfig {
public:
    // The shipped defaults (the values the local dev servers use).
    static ClientConfig Defaults();

    // Layers the JSON file over this configuration; throws std::runtime_error naming the file and the
    // problem when it cannot be read or parsed.
    void MergeFile(const std::string& path);
    void MergeJson(const nlohmann::json& overrides);
    // "a.b.c=value": sets one key; value is parsed as JSON when it parses, else taken as a string.
    void Set(const std::string& assignment);
    // Sets one key to a value built by the caller (a path stays a string whatever characters it holds).
    void SetValue(const std::string& dottedKey, nlohmann::json value);

    // Configuration files nest a few levels; deeper ones are refused before any recursive step sees them.
    static constexpr int kMaxDepth = 32;

    // Typed reads; throw std::runtime_error naming the key when it is missing or of the wrong type.
    std::string GetString(const std::string& dottedKey) const;
    // Whole numbers only, within [low, high]; a value outside it is an error naming the key (never the
    // value: some keys are secrets), not a silent wrap-around.
    int64_t GetInt(const std::string& dottedKey, int64_t low, int64_t high) const;
    std::string GetStringOr(const std::string& dottedKey, const std::string& fallback) const;

    const nlohmann::json& Json() const { return mJson; }

    // Convenience accessors for the common settings.
    std::string Factor() const { return GetString("scripts.factor"); }
    std::string PlatformName() const { return GetString("platform"); }

private:
    const nlohmann::json* Find(const std::string& dottedKey) const;
    nlohmann::json mJson = nlohmann::json::object();
};

} // namespace Vaskor
