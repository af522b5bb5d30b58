#pragma once
// Readers shared by the JSON asset entries of this folder (sprites, materials): numbers that must be
// finite floats, short number arrays, "$asset" references and the texture setting names. Each reader
// returns the problem as text, empty when the value was read.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/render/Texture2D.h"

namespace engine::asset_json {

// Parses a whole entry, which must be a JSON object; the problem or empty.
std::string ParseObject(std::string_view text, nlohmann::json& out);

// A finite number that fits a float.
std::string ReadFloat(const nlohmann::json& value, const std::string& key, float& out);
// An array of min..max finite numbers into out[0..]; *count (when given) gets how many there were.
std::string ReadFloats(const nlohmann::json& value, const std::string& key, size_t min, size_t max, float* out,
                       size_t* count = nullptr);
// {"$asset": "path"}: the path (non-empty).
std::string ReadAssetPath(const nlohmann::json& value, const std::string& key, std::string& out);
bool IsAssetReference(const nlohmann::json& value);

std::string ReadFilterMode(const nlohmann::json& value, const std::string& key, FilterMode& out);
std::string ReadWrapMode(const nlohmann::json& value, const std::string& key, TextureWrapMode& out);

} // namespace engine::asset_json
