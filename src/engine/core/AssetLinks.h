#pragma once
// How scene objects and assets reach other assets without core knowing where assets come from. The
// bundle layer installs the resolver (asset path -> loaded asset of an open bundle); object templates,
// scenes, sprites and materials use it for their "$asset" references. "Unload every unused asset" marks
// from the root sources (live components' asset fields, held asset requests, script handles) and
// follows assets' own references through Object::VisitAssetReferences. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Object;

// The asset at `assetPath` of the type whose TypeName() is `typeName` (any type when empty), loaded
// from an open bundle; null when no open bundle holds it.
using AssetResolver = std::function<Object*(const std::string& assetPath, std::string_view typeName)>;

// Replaces the resolver (an empty one resolves nothing).
void SetAssetResolver(AssetResolver resolver);
Object* ResolveAsset(const std::string& assetPath, std::string_view typeName = {});

using AssetVisitor = std::function<void(const Object*)>;
using AssetRootSource = std::function<void(const AssetVisitor&)>;

// A source of assets that are in use; the token removes it again.
uint64_t AddAssetRootSource(AssetRootSource source);
void RemoveAssetRootSource(uint64_t token);
// Calls visit for every asset some root source holds (duplicates possible; null never).
void VisitAssetRoots(const AssetVisitor& visit);

} // namespace engine
