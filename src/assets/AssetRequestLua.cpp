// Script registration of the asset requests and the type tables scripts pass them.
#include "assets/AssetRequest.h"
#include "assets/AssetTypeLua.h"
#include "binding/LuaClass.h"
#include "engine/bundle/TextAsset.h"

namespace UAsset {
namespace {
// Only the address matters, as a registry key that no other code can have by accident; the value
// is not used.
char kTypeTablesKey;

// Init is not run for requests made by scripts: they start with count 0 and no asset, and the
// asset manager is not involved.
std::shared_ptr<AssetRequest> NewAssetRequest(std::string path, ScriptAssetType type) {
    return std::make_shared<AssetRequest>(std::move(path), type.typeName);
}
std::shared_ptr<AssetBundleAssetRequest> NewBundleAssetRequest(std::string path, ScriptAssetType type) {
    return std::make_shared<AssetBundleAssetRequest>(std::move(path), type.typeName);
}
// Without Init there is no bundle behind it, so isDone answers true at once although asset is
// null.
std::shared_ptr<AsyncAssetBundleAssetRequest> NewAsyncBundleAssetRequest(std::string path, ScriptAssetType type) {
    return std::make_shared<AsyncAssetBundleAssetRequest>(std::move(path), type.typeName);
}

int RefCount(AssetRequest* r) { return r->refCount; }
std::string AssetPathOf(AssetRequest* r) { return r->assetPath; }
engine::Object* AssetOf(AssetRequest* r) { return r->asset(); }
// Goes through the virtual method, so reading isDone on an asynchronous bundle request also
// advances its load.
bool IsDone(AssetRequest* r) { return r->isDone(); }
engine::Object* CurrentOf(AssetRequest* r) { return r->Current(); }
bool MoveNext(AssetRequest* r) { return r->MoveNext(); }
void ResetRequest(AssetRequest* r) { r->Reset(); }
void Require(AssetRequest* r, engine::Object* obj) { r->Require(obj); }
void Dequire(AssetRequest* r, engine::Object* obj) { r->Dequire(obj); }
bool CheckRequire(AssetRequest* r) { return r->CheckRequire(); }
float SceneProgress(SceneAssetRequest* r) { return r->progress(); }
std::string SceneNameOf(SceneAssetRequest* r) { return r->sceneName; }

int BundleRefCount(AssetBundleLoadRequest* r) { return r->refCount; }
std::string BundleNameOf(AssetBundleLoadRequest* r) { return r->assetBundleName; }
bool BundleIsDone(AssetBundleLoadRequest* r) { return r->isDone(); }
std::optional<std::string> BundleError(AssetBundleLoadRequest* r) { return r->error; }

std::string TextOf(engine::TextAsset* t) { return std::string(t->text()); }
} // namespace

// A string is made canonical and must then be a known asset type name; a table is looked up among
// those RegisterAssetTypes recorded. The Lua stack is left as it was found. A string that is
// refused has still overwritten typeName, so callers must go by the result.
bool ScriptTypeOf(lua_State* L, int idx, std::string& typeName) {
    if (lua_type(L, idx) == LUA_TSTRING) {
        typeName = CanonicalTypeName(lua_tostring(L, idx));
        return IsAssetTypeName(typeName);
    }
    if (!lua_istable(L, idx)) return false;
    // The pushes below would shift a relative index: -1 would then mean the registry key and no
    // longer the argument.
    idx = binding::detail::AbsIndex(L, idx);
    lua_pushlightuserdata(L, &kTypeTablesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    // No type tables have been recorded yet, so every table is refused.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    // The table itself is the key, so a copy of the GameObject table is not recognised. Raw access
    // keeps metamethods of script tables out of the lookup.
    lua_pushvalue(L, idx);
    lua_rawget(L, -2);
    bool found = lua_type(L, -1) == LUA_TSTRING;
    if (found) typeName = lua_tostring(L, -1);
    // typeName has its own copy by now; after the pop, Lua may collect the string.
    lua_pop(L, 2);
    return found;
}

// The TextAsset class is registered before the loop, so that the loop finds its table under that
// name and records it.
void RegisterAssetTypes(binding::LuaState& state) {
    lua_State* L = state.L();
    // Text assets are what scripts read most: they get their text.
    binding::LuaClass<engine::TextAsset>(state, "TextAsset").Base<engine::Object>().ReadOnly<&TextOf>("text");

    lua_pushlightuserdata(L, &kTypeTablesKey);
    lua_newtable(L);
    // An absolute index, since the loop pushes further values on top of this table.
    int tables = lua_gettop(L);
    // Several names may share a type: Texture and Texture2D are separate tables that both stand
    // for "Texture2D". Object is recorded with "", which means any type.
    for (const ScriptTypeTable& entry : kScriptTypeTables) {
        // Engine classes registered under the name (GameObject, TextAsset, ...) are their own type
        // tables; the others get a plain table until their class is registered into it.
        binding::PushNamespaceTable(L, entry.global);
        lua_pushstring(L, entry.typeName);
        lua_rawset(L, tables);
    }
    // Takes the key and the table pushed before the loop, which brings the stack back to its
    // starting height.
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Type tables come first, then each base class before the classes that name it as their base. The
// bundle load request and the scene requests get no New, so scripts can only receive them from
// other calls.
void RegisterAssetRequests(binding::LuaState& state) {
    RegisterAssetTypes(state);

    binding::LuaClass<AssetBundleLoadRequest>(state, "UAsset.AssetBundleLoadRequest")
        .ReadOnly<&BundleRefCount>("refCount")
        .ReadOnly<&BundleNameOf>("assetBundleName")
        .ReadOnly<&BundleIsDone>("isDone")
        .ReadOnly<&BundleError>("error")
        .Method<&AssetBundleLoadRequest::Load>("Load")
        .Method<&AssetBundleLoadRequest::Unload>("Unload");

    // CheckRequire is registered as a read-only value, so scripts read it without calling it,
    // unlike Require and Dequire.
    binding::LuaClass<AssetRequest>(state, "UAsset.AssetRequest")
        .New<&NewAssetRequest>()
        .Method<&MoveNext>("MoveNext")
        .Method<&ResetRequest>("Reset")
        .Method<&AssetRequest::Load>("Load")
        .Method<&AssetRequest::Unload>("Unload")
        .Method<&Require>("Require")
        .Method<&Dequire>("Dequire")
        .Method<&AssetRequest::UpdateRequires>("UpdateRequires")
        .ReadOnly<&CurrentOf>("Current")
        .ReadOnly<&RefCount>("refCount")
        .ReadOnly<&AssetPathOf>("assetPath")
        .ReadOnly<&IsDone>("isDone")
        .ReadOnly<&AssetOf>("asset")
        .ReadOnly<&CheckRequire>("CheckRequire");

    // The isDone entry uses the same function as the base class; the virtual call in it picks the
    // right behaviour for the object.
    binding::LuaClass<AssetBundleAssetRequest>(state, "UAsset.AssetBundleAssetRequest")
        .Base<AssetRequest>()
        .New<&NewBundleAssetRequest>()
        .ReadOnly<&IsDone>("isDone");

    binding::LuaClass<AsyncAssetBundleAssetRequest>(state, "UAsset.AsyncAssetBundleAssetRequest")
        .Base<AssetBundleAssetRequest>()
        .New<&NewAsyncBundleAssetRequest>()
        .ReadOnly<&IsDone>("isDone");

    binding::LuaClass<SceneAssetRequest>(state, "UAsset.SceneAssetRequest")
        .Base<AssetRequest>()
        .ReadOnly<&SceneProgress>("progress")
        .ReadOnly<&SceneNameOf>("sceneName");
    binding::LuaClass<SceneAssetRequestAsync>(state, "UAsset.SceneAssetRequestAsync").Base<SceneAssetRequest>();
}

} // namespace UAsset
