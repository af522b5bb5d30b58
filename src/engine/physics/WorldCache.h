#pragma once
// Remembers what a collider's world form was built from (its transform's world stamp and its own
// settings), so a frame of many casts rebuilds it only after one of them changed. Main thread only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class WorldCache {
public:
    static constexpr int kMaxSettings = 8;

    // Whether the world stamp (Transform::worldStamp), the settings or the points differ from the
    // last call; remembers them. A NaN setting never equals itself, so a form built from one is
    // simply rebuilt every time.
    bool Changed(uint64_t worldStamp, std::initializer_list<float> settings,
                 const std::vector<Vector2>* points = nullptr) {
        int count = static_cast<int>(std::min<size_t>(settings.size(), kMaxSettings));
        const float* s = settings.begin();
        bool same = bValid && worldStamp == nStamp && count == nCount;
        for (int i = 0; same && i < count; ++i) same = s[i] == tSettings[i];
        if (same && points) {
            same = points->size() == tPoints.size();
            for (size_t i = 0; same && i < tPoints.size(); ++i)
                same = (*points)[i].x == tPoints[i].x && (*points)[i].y == tPoints[i].y;
        }
        if (same) return false;
        bValid = true;
        nStamp = worldStamp;
        nCount = count;
        std::copy(s, s + count, tSettings);
        if (points)
            tPoints = *points;
        else
            tPoints.clear();
        return true;
    }

private:
    bool bValid = false;
    uint64_t nStamp = 0;
    int nCount = 0;
    float tSettings[kMaxSettings] = {};
    std::vector<Vector2> tPoints;
};

} // namespace engine
