#pragma once
// Reads and sets its object's local position one number at a time, cheaply from scripts (no vector
// tables), and parks the object far outside any view.
#include "engine/core/Component.h"

namespace Vaskor {

class PosHelper : public engine::Component {
public:
    // Where SetLPosInvalid parks the object: far outside any view.
    static constexpr float kInvalidX = -49600;

    const char* TypeName() const override { return "Vaskor.PosHelper"; }
    bool ReceivesFrameEvents() const override { return false; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;

    float GetLPosX() const;
    float GetLPosY() const;
    float GetLPosZ() const;
    // Keeps z.
    void SetLPos(float x, float y);
    void SetLPos(float x, float y, float z);
    void SetLPosInvalid();

    // Keeps the by-name registration in programs that meet the type only in templates.
    static void KeepDeclared();
};

} // namespace Vaskor
