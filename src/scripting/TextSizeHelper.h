#pragma once
// Keeps a frame (a background rect) fitted around the text of its object: after every frame's
// updates, when the text's preferred size changed, the frame takes the text's width (never wider than
// the text's rect) and height (never lower than it) plus mDelta, and sits at the text's local
// position plus mOffset. Nothing happens while mPTrans is not set.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class RectTransform;
class Text;
} // namespace engine

class TextSizeHelper : public engine::Component {
public:
    const char* TypeName() const override { return "TextSizeHelper"; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;
    void RemapReferences(const engine::CloneContext& ctx) override;

    engine::Handle<engine::RectTransform> mPTrans; // set in the scene: the frame
    engine::Vector2 mDelta;                        // set in the scene: added to the fitted size
    engine::Vector3 mOffset;                       // set in the scene: from the text to the frame

    engine::Handle<engine::RectTransform> mMTrans; // the text's own rect, found when created
    engine::Handle<engine::Text> mText;            // found when created
    float oldW = 0;
    float oldH = 0;

    static void KeepDeclared();

protected:
    void Awake() override;
    void LateUpdate() override;
};
