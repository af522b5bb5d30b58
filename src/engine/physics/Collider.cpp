/*
 * Keeps one shared list of colliders, joined on construction and left on destruction.
 */
#include "engine/physics/Collider.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace engine {

namespace {
std::vector<Collider*>& Registry() {
    static std::vector<Collider*> colliders;
    return colliders;
}
} // namespace

Collider::Collider() { Registry().push_back(this); }

Collider::~Collider() {
    auto& r = Registry();
    // Shifts later entries down, so creation order survives.
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

const std::vector<Collider*>& Collider::All() { return Registry(); }

} // namespace engine
