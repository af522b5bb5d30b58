#pragma once
// Remembers what a collider's world form was built from (its object's world matrix and its own
// settings), so a frame of many casts rebuilds it only after one of them changed. Main thread only.
#include <cstring>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class WorldCache {
public:
    // Starts a key: the world matrix, then the caller appends its settings with Add.
    std::vector<float>& Begin(const Matrix4x4& matrix) {
        tNext.assign(matrix.m, matrix.m + 16);
        return tNext;
    }
    // Whether the key just built differs from the last one (bit for bit); remembers it.
    bool Changed() {
        if (tNext.size() == tKey.size() && std::memcmp(tNext.data(), tKey.data(), tKey.size() * sizeof(float)) == 0)
            return false;
        tKey.swap(tNext);
        return true;
    }

private:
    std::vector<float> tKey;
    std::vector<float> tNext;
};

} // namespace engine
