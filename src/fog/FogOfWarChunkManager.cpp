/*
 * Compares the followed position with the loaded chunk every frame and, when the best chunk
 * changes, saves the four quarters of the published grid, moves the fog map and refills it from
 * the stored chunks. Awake fixes the resolution that the quarter arithmetic uses. _loadedChunk
 * ties the quarters to places in the world, so saving has to come before ForceLoad changes it.
 */
#include "fog/FogOfWarChunkManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "fog/FogOfWarConversion.h"

namespace FoW {

using engine::Vector3;

void FogOfWarChunkManager::Awake() {
    _fogOfWar = GetComponent<FogOfWar>();
    FogOfWar* fog = _fogOfWar.Get();
    if (!fog) {
        engine::Log::Error("FogOfWarChunkManager needs a FogOfWar on its object");
        SetEnabled(false);
        return;
    }
    if (fog->mapResolution.x != fog->mapResolution.y) {
        engine::Log::Error(kNotSquareError);
        SetEnabled(false);
        return;
    }
    _mapResolution = fog->mapResolution.x;
}

void FogOfWarChunkManager::Start() { ForceLoad(); }

Vector3 FogOfWarChunkManager::_followPosition() const {
    const FogOfWar* fog = _fogOfWar.Get();
    const engine::Transform* follow = followTransform.Get();
    if (!fog || !follow) return Vector3::zero;
    return FogOfWarConversion::WorldToFogPlane3(follow->position(), fog->plane);
}

// Rounding to the nearest chunk corner keeps the object at least a quarter of the map from its
// edge. With mapSize 128, h is 64 and x = 100 rounds to corner 2, so the result is 1; ForceLoad
// then centres the map at 128, covering 64 to 192.
Vector3i FogOfWarChunkManager::CalculateBestChunk(Vector3 pos) const {
    const FogOfWar* fog = _fogOfWar.Get();
    const float h = (fog ? fog->mapSize : 0) * 0.5f;
    const float height = pos.z - verticalChunkOffset;
    int z = static_cast<int>(std::floor(height / verticalChunkSize));
    if (height < 0) --z;
    return {RoundToInt(pos.x / h) - 1, RoundToInt(pos.y / h) - 1, z};
}

void FogOfWarChunkManager::ForceLoad() {
    FogOfWar* fog = _fogOfWar.Get();
    if (!fog || !followTransform) return;
    const Vector3i c = CalculateBestChunk(_followPosition());
    const float h = fog->mapSize * 0.5f;
    // The offset must be set before Reinitialize, which hands the map to the drawer, and
    // _loadedChunk before LoadChunks, which looks chunks up by it.
    fog->mapOffset = {(c.x + 1) * h, (c.y + 1) * h};
    _loadedChunk = c;
    fog->Reinitialize();
    LoadChunks();
}

// The pointer goes into _chunks, so adding or clearing chunks makes it invalid.
FogOfWarChunk* FogOfWarChunkManager::Find(Vector3i coordinate) {
    auto it = std::find_if(_chunks.begin(), _chunks.end(),
                           [coordinate](const FogOfWarChunk& chunk) { return chunk.coordinate == coordinate; });
    return it == _chunks.end() ? nullptr : &*it;
}

void FogOfWarChunkManager::SaveChunks() {
    FogOfWar* fog = _fogOfWar.Get();
    if (!fog) return;
    const auto grid = fog->fogValues();
    // A grid of another size (the fog was resized since) has no quarters of ours in it.
    if (grid.size() != static_cast<size_t>(_mapResolution) * _mapResolution) return;
    SaveChunk(grid, 0, 0);
    SaveChunk(grid, 1, 0);
    SaveChunk(grid, 0, 1);
    SaveChunk(grid, 1, 1);
}

void FogOfWarChunkManager::SaveChunk(std::span<const uint8_t> data, int xc, int yc) {
    const Vector3i coordinate = _loadedChunk + Vector3i(xc, yc, 0);
    FogOfWarChunk* chunk = Find(coordinate);
    if (!chunk) {
        _chunks.push_back({coordinate, std::vector<uint8_t>(_valuesPerChunk(), 0)});
        chunk = &_chunks.back();
    }
    if (chunk->fogData.size() != _valuesPerChunk()) chunk->fogData.assign(_valuesPerChunk(), 0);
    const size_t q = static_cast<size_t>(_mapResolution) / 2;
    const size_t res = static_cast<size_t>(_mapResolution);
    // Copies one quarter row by row, since its rows lie a full grid row apart in the source. At
    // resolution 128, q is 64, and quarter (1, 1) starts at 128 * 64 + 64 = 8256.
    for (size_t r = 0; r < q; ++r)
        std::memcpy(chunk->fogData.data() + r * q, data.data() + res * (q * yc + r) + q * xc, q);
}

void FogOfWarChunkManager::LoadChunks() {
    FogOfWar* fog = _fogOfWar.Get();
    if (!fog) return;
    // Quarters without a stored chunk keep this 255 and so come up as unexplored.
    std::vector<uint8_t> grid(static_cast<size_t>(_mapResolution) * _mapResolution, 255);
    LoadChunk(grid, 0, 0);
    LoadChunk(grid, 1, 0);
    LoadChunk(grid, 0, 1);
    LoadChunk(grid, 1, 1);
    fog->SetFogValues(grid);
}

void FogOfWarChunkManager::LoadChunk(std::span<uint8_t> data, int xc, int yc) {
    const FogOfWarChunk* chunk = Find(_loadedChunk + Vector3i(xc, yc, 0));
    // A chunk stored with another size would be read with the wrong row length, so it is passed
    // over.
    if (!chunk || chunk->fogData.size() != _valuesPerChunk()) return;
    const size_t q = static_cast<size_t>(_mapResolution) / 2;
    const size_t res = static_cast<size_t>(_mapResolution);
    for (size_t r = 0; r < q; ++r)
        std::memcpy(data.data() + res * (q * yc + r) + q * xc, chunk->fogData.data() + r * q, q);
}

void FogOfWarChunkManager::Update() {
    if (!followTransform || !_fogOfWar) return;
    const Vector3i c = CalculateBestChunk(_followPosition());
    if (c == _loadedChunk) return;
    SaveChunks();
    ForceLoad();
    // Cleared only after ForceLoad, so quarters that both the old and the new map cover are still
    // put back. After a move of one chunk sideways, two quarters survive and the chunks that left
    // the map are forgotten.
    if (!rememberFog) Clear();
}

// Stored chunks are not copied, and the clone finds its own fog in Awake. followTransform still
// names the original's target until RemapReferences runs.
std::unique_ptr<engine::Component> FogOfWarChunkManager::Clone(engine::CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<FogOfWarChunkManager>();
    copy->followTransform = followTransform;
    copy->rememberFog = rememberFog;
    copy->verticalChunkSize = verticalChunkSize;
    copy->verticalChunkOffset = verticalChunkOffset;
    return copy;
}

void FogOfWarChunkManager::RemapReferences(const engine::CloneContext& ctx) {
    if (engine::Transform* t = followTransform.Get()) followTransform = ctx.MapAs<engine::Transform>(t);
}

// The quoted names are what templates refer to, so they must stay the same when a member is
// renamed.
VASKOR_COMPONENT(FogOfWarChunkManager, "FoW.FogOfWarChunkManager",
                 f.Field("followTransform", &FogOfWarChunkManager::followTransform);
                 f.Field("rememberFog", &FogOfWarChunkManager::rememberFog);
                 f.Field("verticalChunkSize", &FogOfWarChunkManager::verticalChunkSize);
                 f.Field("verticalChunkOffset", &FogOfWarChunkManager::verticalChunkOffset);)

void RegisterFogChunkComponents() {}

} // namespace FoW
