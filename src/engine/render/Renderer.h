#pragma once
// Whatever a camera draws into its image: sprite renderers now, and any other drawable kind later.
// Switching a renderer off (enabled = false) hides it without touching its object.
#include "engine/core/Component.h"

namespace engine {

class Renderer : public Component {
public:
    bool ReceivesFrameEvents() const override { return false; }
};

} // namespace engine
