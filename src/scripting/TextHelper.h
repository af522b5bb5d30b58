#pragma once
// The text control of its object as plain properties, for scripts that only set and measure text.
// It keeps nothing of its own: every property reads or writes the object's text control, and one
// missing is an error naming the object.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class RectTransform;
class Text;
} // namespace engine

namespace Vaskor {

class TextHelper : public engine::Component {
public:
    const char* TypeName() const override { return "Vaskor.TextHelper"; }
    bool ReceivesFrameEvents() const override { return false; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;

    // The text control itself (null when the object has none), for C++ users such as the tweens.
    engine::Text* GetText() const;

    const std::string& text() const;
    void SetText(const std::string& value);
    float preferredWidth() const;
    float preferredHeight() const;
    int fontSize() const;
    void SetFontSize(int value);
    engine::Color color() const;
    void SetColor(engine::Color value);
    bool raycastTarget() const;
    void SetRaycastTarget(bool value);
    bool supportRichText() const;
    void SetSupportRichText(bool value);
    float lineSpacing() const;
    void SetLineSpacing(float value);
    engine::RectTransform* rectTransform() const;

    static void KeepDeclared();

private:
    // The text control; throws (a script error) when there is none.
    engine::Text& Target() const;
};

} // namespace Vaskor
