#pragma once
// Where content sits inside a box: rows top to bottom, columns left to right. Texts align their lines
// by it and layout groups their children. The value's column (value % 3) and row (value / 3) give the
// alignment on each axis: 0, 0.5 or 1 of the free space, from the left and from the top.
namespace engine {

enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

} // namespace engine
