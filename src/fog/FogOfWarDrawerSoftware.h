#pragma once
// The drawer that rasterizes shapes into a byte grid in memory. Several threads may draw at once
// without a lock: every write only lowers a cell (or, forced, restores it from the snapshot).
#include <cstdint>
#include <memory>
#include <span>

#include "engine/render/Texture.h"
#include "fog/FogOfWarDrawer.h"

namespace FoW {

class FogOfWarDrawerSoftware : public FogOfWarDrawer {
public:
    // The bounds and reference points of one shape in cell coordinates.
    struct DrawInfo {
        engine::Vector2 fogForward;
        float forwardAngle = 0; // radians, clockwise from up
        engine::Vector2 fogCenterPos;
        Vector2i fogEyePos;
        int xMin = 0, xMax = -1, yMin = 0, yMax = -1; // inclusive
    };

    void SetRecord(bool value) override;
    void OnInitialise() override;
    void Clear(uint8_t value) override;
    void Fade(int to, int amount) override;
    void GetValues(std::span<uint8_t> outvalues) override;
    bool SetValues(std::span<const uint8_t> values) override;
    void DrawCircle(const FogOfWarShapeCircle& shape) override;
    void DrawBox(const FogOfWarShapeBox& shape) override;
    void DrawTexture(const FogOfWarShapeTexture& shape) override;
    void Unfog(engine::Rect rect) override;

    void DrawRotatedTexture(const FogOfWarShapeTexture& shape);
    // Whether workers draw into the grid (the map's multithreaded flag): cell writes are atomic then,
    // and textures are not read. The fog component keeps it in step with its thread pool.
    void SetMultithreaded(bool value) { _map.multithreaded = value; }
    // withAngle false: forwardAngle is left 0 unless the offset needs it (circles and boxes do not
    // turn otherwise, and the angle costs an arc cosine).
    DrawInfo MakeDrawInfo(const FogOfWarShape& shape, float xradius, float yradius, bool withAngle = true) const;

    // The cell write: lowers the cell to v, or (force) restores it from the snapshot.
    void Unfog(int x, int y, uint8_t v, bool force);

    // Line-of-sight tests for the eye offset in cells.
    bool LineOfSightCanSee(const FogOfWarShape& shape, engine::Vector2 offset, float fogradius) const;
    bool LineOfSightCanSeeCell(const FogOfWarShape& shape, Vector2i offset) const;
    // (1 - red) x 255 of the texture at (u, v); 0 on a multithreaded map (never read on workers).
    uint8_t SampleTexture(const engine::Texture& texture, float u, float v) const;

    // The live grid and the recorded snapshot, row-major. Read the live grid only while no worker
    // draws into it.
    std::span<const uint8_t> values() const { return {cells(), _valuesLength}; }
    std::span<const uint8_t> lastValues() const { return {_lastValues.get(), _valuesLength}; }

private:
    uint8_t* cells() const { return reinterpret_cast<uint8_t*>(_values.get()); }
    // Lowers the cells [x0, x1] of row y to `value` where they are above it.
    void LowerRun(int y, int x0, int x1, uint8_t value);
    // The circle rasterizer over plain bytes (one thread) or atomic words (workers).
    template <class Cells>
    void DrawCircleWith(const FogOfWarShapeCircle& shape, const Cells& cells);
    // One row's cells [xs, xe] of a circle.
    template <class Cells>
    void DrawCircleRow(const FogOfWarShapeCircle& shape, const Cells& cells, const DrawInfo& info, int y, int xs,
                       int xe, bool perCellTests, bool constantValue);

    // The live grid is kept in 8-byte words: on a multithreaded map, drawing threads change cells with
    // atomic operations on whole words (a lowering is a byte-wise minimum), so concurrent shapes never
    // lose a write. Otherwise it is written and read as plain bytes.
    std::unique_ptr<uint64_t[]> _values;
    std::unique_ptr<uint8_t[]> _lastValues;
    size_t _valuesLength = 0;
    engine::FilterMode _filterMode = engine::FilterMode::Bilinear;
};

} // namespace FoW
