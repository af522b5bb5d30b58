/*
 * Picks the virtual rasterizer at run time by testing the shape's dynamic type: circle first, then
 * box, then texture stamp.
 */
#include "fog/FogOfWarDrawer.h"

namespace FoW {

void FogOfWarDrawer::Draw(const FogOfWarShape* shape) {
    if (!shape) return;
    if (auto* circle = dynamic_cast<const FogOfWarShapeCircle*>(shape))
        DrawCircle(*circle);
    else if (auto* box = dynamic_cast<const FogOfWarShapeBox*>(shape))
        DrawBox(*box);
    else if (auto* stamp = dynamic_cast<const FogOfWarShapeTexture*>(shape))
        DrawTexture(*stamp);
}

} // namespace FoW
