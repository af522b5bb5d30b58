#pragma once
// Layers and tags. Layers 0..31 have names: the built-in ones (0 "Default", 1 "TransparentFX",
// 2 "Ignore Raycast", 4 "Water", 5 "UI") and user layers 8..31, which the project names. Tags are a
// built-in list plus the project's own. Both are reset with the engine. Main thread only.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct LayerMask {
    int value = 0;

    bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value & (1 << layer)) != 0; }
    operator int() const { return value; }

    // The layer's index, or -1 for a name no layer has.
    static int NameToLayer(std::string_view name);
    // The layer's name; empty for unnamed layers and indices outside 0..31.
    static std::string LayerToName(int layer);
    // Mask with a bit for each named layer; unknown names add nothing.
    static int GetMask(std::initializer_list<std::string_view> names);
    template <class... Names>
    static int GetMask(Names... names) {
        return GetMask({std::string_view(names)...});
    }
    // Names a user layer (8..31); other indices are logged and refused.
    static bool SetLayerName(int layer, std::string name);

    static constexpr int kCount = 32;
    static constexpr int kFirstUserLayer = 8;
    static void Reset();
};

class Tags {
public:
    static bool Exists(std::string_view tag);
    // Adds a project tag; empty names are refused, known ones ignored.
    static bool AddTag(std::string tag);
    static const std::vector<std::string>& All();
    static void Reset();
};

} // namespace engine
