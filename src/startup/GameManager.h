#pragma once
// Starts the game's script flow: calls the script entry function "Main" before its first frame. Kept
// across scene loads. (The hot update and scene switching join this component later.)
#include "engine/core/Component.h"

namespace Vaskor {

class GameManager : public engine::Component {
public:
    const char* TypeName() const override { return "Vaskor.GameManager"; }

protected:
    void Awake() override;
    void Start() override;
};

} // namespace Vaskor
