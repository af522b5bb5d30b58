/*
 * Checks the type and range of JSON values before converting them, so a bad value ends as a
 * message naming its key. ParseObject comes first and is the one place that catches library
 * exceptions; the other readers test before they convert. ReadFloats relies on ReadFloat for its
 * elements, and ReadAssetPath on IsAssetReference. After a failure ParseObject may leave a
 * non-object in `out`, and ReadFloats may have filled part of its array.
 */
#include "engine/render/AssetJson.h"

#include <cmath>
#include <limits>

namespace engine::asset_json {
namespace {
// Keys come from files; a message only needs enough of one to find it.
std::string Shown(const std::string& key) { return "\"" + (key.size() > 80 ? key.substr(0, 80) + "..." : key) + "\""; }
} // namespace

std::string ParseObject(std::string_view text, nlohmann::json& out) {
    try {
        out = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        // Not only parse errors: a number too large for any type is an out_of_range.
        return std::string("not valid JSON: ") + e.what();
    }
    if (!out.is_object()) return "not a JSON object";
    return {};
}

std::string ReadFloat(const nlohmann::json& value, const std::string& key, float& out) {
    if (!value.is_number()) return Shown(key) + " must be a number";
    double d = value.get<double>();
    // The test is done on the double because converting a value beyond float's range is undefined;
    // 1e39 is refused here.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return Shown(key) + " is out of range";
    out = static_cast<float>(d);
    return {};
}

std::string ReadFloats(const nlohmann::json& value, const std::string& key, size_t min, size_t max, float* out,
                       size_t* count) {
    auto shape = [&] {
        return Shown(key) + " must be an array of " +
               (min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max)) + " numbers";
    };
    // The size is checked before anything is written, so `out` needs room for `max` floats and no
    // more.
    if (!value.is_array() || value.size() < min || value.size() > max) return shape();
    // The index joins the key, so a bad second element of "size" is reported as "size[1]".
    // `*count` stays untouched on failure.
    for (size_t i = 0; i < value.size(); ++i)
        if (std::string problem = ReadFloat(value[i], key + "[" + std::to_string(i) + "]", out[i]); !problem.empty())
            return problem;
    if (count) *count = value.size();
    return {};
}

// Only the key's presence counts: other members are ignored, and the path's type is left to
// ReadAssetPath.
bool IsAssetReference(const nlohmann::json& value) { return value.is_object() && value.contains("$asset"); }

std::string ReadAssetPath(const nlohmann::json& value, const std::string& key, std::string& out) {
    if (!IsAssetReference(value)) return Shown(key) + " must be an asset reference {\"$asset\": path}";
    // Indexing a const object with an absent key is undefined in this library, so the check above
    // must stay first.
    const auto& path = value["$asset"];
    if (!path.is_string() || path.get_ref<const std::string&>().empty())
        return Shown(key) + ": \"$asset\" must be a non-empty asset path";
    out = path.get<std::string>();
    return {};
}

std::string ReadFilterMode(const nlohmann::json& value, const std::string& key, FilterMode& out) {
    // A value that is not a string simply compares unequal and reaches the error. Case matters:
    // "point" is refused.
    if (value == "Point")
        out = FilterMode::Point;
    else if (value == "Bilinear")
        out = FilterMode::Bilinear;
    else if (value == "Trilinear")
        out = FilterMode::Trilinear;
    else
        return Shown(key) + " must be \"Point\", \"Bilinear\" or \"Trilinear\"";
    return {};
}

std::string ReadWrapMode(const nlohmann::json& value, const std::string& key, TextureWrapMode& out) {
    if (value == "Clamp")
        out = TextureWrapMode::Clamp;
    else if (value == "Repeat")
        out = TextureWrapMode::Repeat;
    else
        return Shown(key) + " must be \"Clamp\" or \"Repeat\"";
    return {};
}

} // namespace engine::asset_json
