#pragma once
// Asset types as scripts pass them: a type table (GameObject, Sprite, TextAsset, ...; RegisterAssetTypes
// makes the missing ones and remembers each table's type name) or the type's name as a string.
#include <string>

#include "binding/LuaTypes.h"

namespace UAsset {

struct ScriptAssetType {
    std::string typeName; // canonical: "ObjectTemplate" for GameObject, "" for Object
};

// Script type tables and the asset type each stands for, by global name.
struct ScriptTypeTable {
    const char* global;
    const char* typeName;
};
inline constexpr ScriptTypeTable kScriptTypeTables[] = {
    {"Object", ""},
    {"GameObject", "ObjectTemplate"},
    {"TextAsset", "TextAsset"},
    {"BinaryAsset", "BinaryAsset"},
    {"Texture2D", "Texture2D"},
    {"Texture", "Texture2D"},
    {"Sprite", "Sprite"},
    {"Material", "Material"},
    {"Font", "Font"},
    {"AudioClip", "AudioClip"},
    {"AnimationClip", "AnimationClip"},
    {"AssetBundleManifest", "AssetBundleManifest"},
    {"SceneAsset", "SceneAsset"},
};

// Makes the type tables that do not exist yet and records every table's type name.
void RegisterAssetTypes(binding::LuaState& state);
// The type name a table at idx stands for; false for any other value.
bool ScriptTypeOf(lua_State* L, int idx, std::string& typeName);

} // namespace UAsset

namespace binding {
template <>
struct LuaType<UAsset::ScriptAssetType> {
    static bool Is(lua_State* L, int i) {
        std::string name;
        return UAsset::ScriptTypeOf(L, i, name);
    }
    static UAsset::ScriptAssetType Get(lua_State* L, int i) {
        std::string name;
        UAsset::ScriptTypeOf(L, i, name);
        return {name};
    }
};
} // namespace binding
