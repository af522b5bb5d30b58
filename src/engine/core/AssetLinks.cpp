#include "engine/core/AssetLinks.h"

#include <utility>
#include <vector>

namespace engine {
namespace {

struct Links {
    AssetResolver resolver;
    std::vector<std::pair<uint64_t, AssetRootSource>> sources;
    uint64_t nextToken = 1;
};

// Never destroyed: components and requests may still remove their sources while the program exits.
Links& State() {
    static Links* links = new Links();
    return *links;
}

} // namespace

void SetAssetResolver(AssetResolver resolver) { State().resolver = std::move(resolver); }

Object* ResolveAsset(const std::string& assetPath, std::string_view typeName) {
    const AssetResolver& resolver = State().resolver;
    return resolver ? resolver(assetPath, typeName) : nullptr;
}

uint64_t AddAssetRootSource(AssetRootSource source) {
    Links& links = State();
    uint64_t token = links.nextToken++;
    links.sources.emplace_back(token, std::move(source));
    return token;
}

void RemoveAssetRootSource(uint64_t token) {
    auto& sources = State().sources;
    std::erase_if(sources, [token](const auto& entry) { return entry.first == token; });
}

void VisitAssetRoots(const AssetVisitor& visit) {
    AssetVisitor skipNull = [&visit](const Object* asset) {
        if (asset) visit(asset);
    };
    // A copy: a source may add or remove sources while it runs.
    auto sources = State().sources;
    for (const auto& [token, source] : sources) source(skipNull);
}

} // namespace engine
