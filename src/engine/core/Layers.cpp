/*
 * Keeps the engine-wide tables of layer names and tags and answers lookups on them. Both start
 * from built-in lists, are changed through SetLayerName and AddTag, and go back to those lists on
 * Reset.
 */
#include "engine/core/Layers.h"

#include <algorithm>
#include <array>

#include "engine/core/Log.h"

namespace engine {
namespace {
// Slots without an assignment, such as 3, 6 and 7, stay empty and count as unnamed.
std::array<std::string, LayerMask::kCount> BuiltInLayers() {
    std::array<std::string, LayerMask::kCount> names;
    names[0] = "Default";
    names[1] = "TransparentFX";
    names[2] = "Ignore Raycast";
    names[4] = "Water";
    names[5] = "UI";
    return names;
}

std::array<std::string, LayerMask::kCount>& LayerNames() {
    // Built on first use, so static initialisers elsewhere can call in safely whatever their
    // order.
    static std::array<std::string, LayerMask::kCount> names = BuiltInLayers();
    return names;
}

std::vector<std::string> BuiltInTags() {
    return {"Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player", "GameController"};
}

std::vector<std::string>& TagList() {
    static std::vector<std::string> tags = BuiltInTags();
    return tags;
}
} // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Without this check an empty name would match the first unnamed slot.
    if (name.empty()) return -1;
    const auto& names = LayerNames();
    for (int i = 0; i < kCount; ++i)
        if (names[i] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= kCount) return {};
    return LayerNames()[layer];
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    int mask = 0;
    for (std::string_view name : names)
        if (int layer = NameToLayer(name); layer >= 0) mask |= 1 << layer;
    return mask;
}

bool LayerMask::SetLayerName(int layer, std::string name) {
    if (layer < kFirstUserLayer || layer >= kCount) {
        Log::Error("Layer " + std::to_string(layer) + " cannot be named: user layers are 8..31");
        return false;
    }
    LayerNames()[layer] = std::move(name);
    return true;
}

void LayerMask::Reset() { LayerNames() = BuiltInLayers(); }

bool Tags::Exists(std::string_view tag) {
    const auto& tags = TagList();
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

bool Tags::AddTag(std::string tag) {
    if (tag.empty()) {
        Log::Error("A tag needs a name");
        return false;
    }
    // A known tag is not added twice, yet the call still returns true.
    if (!Exists(tag)) TagList().push_back(std::move(tag));
    return true;
}

const std::vector<std::string>& Tags::All() { return TagList(); }

void Tags::Reset() { TagList() = BuiltInTags(); }

} // namespace engine
