#pragma once
// The drawer owns a fog component's live grid and is the only code that changes it.
#include <cstdint>
#include <span>

#include "engine/core/Math.h"
#include "fog/FogOfWarMap.h"
#include "fog/FogOfWarShape.h"

namespace FoW {

class FogOfWarDrawer {
public:
    virtual ~FogOfWarDrawer() = default;

    bool record() const { return _record; }
    const FogOfWarMap& map() const { return _map; }

    // When true, the live grid is copied into the recorded snapshot.
    virtual void SetRecord(bool value) { _record = value; }
    // Stores the map and (re)allocates the arrays.
    virtual void Initialise(const FogOfWarMap& map) {
        _map = map;
        OnInitialise();
    }
    virtual void OnInitialise() = 0;
    // Every live cell = value.
    virtual void Clear(uint8_t value) = 0;
    // Every cell below `to` rises by `amount`, to `to` at most.
    virtual void Fade(int to, int amount) = 0;
    // Copies the live grid into `outvalues` (which holds at least one byte per cell).
    virtual void GetValues(std::span<uint8_t> outvalues) = 0;
    // Copies `values` into the live grid; false, nothing changed, when it holds fewer bytes than cells.
    virtual bool SetValues(std::span<const uint8_t> values) = 0;
    virtual void DrawCircle(const FogOfWarShapeCircle& shape) = 0;
    virtual void DrawBox(const FogOfWarShapeBox& shape) = 0;
    virtual void DrawTexture(const FogOfWarShapeTexture& shape) = 0;
    // Cells of the rectangle (cell coordinates, max edges exclusive) become 0.
    virtual void Unfog(engine::Rect rect) = 0;

    // Hands the shape to the rasterizer of its kind; null and unknown shapes draw nothing.
    void Draw(const FogOfWarShape* shape);

protected:
    FogOfWarMap _map;
    bool _record = false;
};

} // namespace FoW
