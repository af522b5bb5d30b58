/*
 * Copies the fog component's settings into this snapshot and derives the cell density and the cell
 * count from the copied resolution and size.
 */
#include "fog/FogOfWarMap.h"

#include "fog/FogOfWar.h"

namespace FoW {

void FogOfWarMap::Set(const FogOfWar& fow) {
    resolution = fow.mapResolution;
    size = fow.mapSize;
    offset = fow.mapOffset;
    pixelSize = resolution.x / size;
    pixelCount = resolution.x * resolution.y;
    plane = fow.plane;
    physics = fow.physics;
    filterMode = fow.filterMode;
    multithreaded = fow.multithreaded;
}

} // namespace FoW
