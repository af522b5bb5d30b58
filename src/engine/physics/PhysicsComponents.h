#pragma once

namespace engine {

// Keeps the colliders' by-name registration in programs that only ever meet them in scenes and
// templates; start-up calls it. Again is harmless.
void RegisterPhysicsComponents();

} // namespace engine
