#pragma once
// Lets one fog map of fixed size follow an object across a larger world. The world plane is cut into
// square chunks of half the map size, stacked in height layers; the map always covers the 2 x 2 chunks
// around the followed object, and the explored fog of each chunk that leaves the map is kept in
// memory and put back when the map covers it again. Sits on the object of the FogOfWar it moves.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "fog/FogOfWar.h"
#include "fog/FogOfWarTypes.h"

namespace engine {
class Transform;
}

namespace FoW {

// One quarter of the map's grid, row-major with rows of mapResolution / 2 cells.
struct FogOfWarChunk {
    Vector3i coordinate; // x, y in the plane; z the height layer
    std::vector<uint8_t> fogData;
};

class FogOfWarChunkManager : public engine::Component {
public:
    static constexpr const char* kNotSquareError =
        "FogOfWarChunkManager requires FogOfWar Map Resolution to be square and a power of 2!";

    const char* TypeName() const override { return "FoW.FogOfWarChunkManager"; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;
    void RemapReferences(const engine::CloneContext& ctx) override;

    // Settings (set in the scene). Without a followed object the manager does nothing.
    engine::Handle<engine::Transform> followTransform;
    bool rememberFog = true;
    float verticalChunkSize = 10;
    float verticalChunkOffset = 0;

    int loadedChunkCount() const { return static_cast<int>(_chunks.size()); }
    const std::vector<FogOfWarChunk>& chunks() const { return _chunks; }
    // The chunk coordinate of the map's lower-left quarter.
    Vector3i loadedChunk() const { return _loadedChunk; }

    // Centres the map on the chunk corner nearest the followed object, back to full fog, and puts the
    // stored chunks it now covers into the grid.
    void ForceLoad();
    // Stores the four quarters of the fog's published grid under their chunk coordinates.
    void SaveChunks();
    // Builds a full-fog grid, copies the stored quarters the map covers into it and gives it to the fog.
    void LoadChunks();
    void SaveChunk(std::span<const uint8_t> data, int xc, int yc);
    void LoadChunk(std::span<uint8_t> data, int xc, int yc);
    // The lower-left chunk of the 2 x 2 the map should cover around pos (plane coordinates, then height).
    Vector3i CalculateBestChunk(engine::Vector3 pos) const;
    // Forgets every stored chunk.
    void Clear() { _chunks.clear(); }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    size_t _valuesPerChunk() const { return static_cast<size_t>(_mapResolution) * _mapResolution / 4; }
    engine::Vector3 _followPosition() const;
    FogOfWarChunk* Find(Vector3i coordinate);

    std::vector<FogOfWarChunk> _chunks;
    Vector3i _loadedChunk;
    engine::Handle<FogOfWar> _fogOfWar;
    int _mapResolution = 0;
};

// Keeps the chunk manager's by-name registration in programs that meet it only in templates.
void RegisterFogChunkComponents();

} // namespace FoW
