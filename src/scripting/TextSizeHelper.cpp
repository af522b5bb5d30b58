/*
 * Awake finds the object's own rect and text; LateUpdate then measures the text and writes to the
 * frame only when the measure differs from the remembered one. A clone copies just the scene-set
 * values, so it starts with no remembered size.
 */
#include "scripting/TextSizeHelper.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Text.h"

std::unique_ptr<engine::Component> TextSizeHelper::Clone(engine::CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<TextSizeHelper>();
    // Still the source's frame until RemapReferences maps it through the clone context.
    copy->mPTrans = mPTrans;
    copy->mDelta = mDelta;
    copy->mOffset = mOffset;
    return copy;
}

void TextSizeHelper::RemapReferences(const engine::CloneContext& ctx) {
    mPTrans = engine::Handle<engine::RectTransform>(ctx.MapAs(mPTrans.Get()));
}

void TextSizeHelper::Awake() {
    mMTrans = engine::Handle<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(transform()));
    mText = engine::Handle<engine::Text>(GetComponent<engine::Text>());
}

void TextSizeHelper::LateUpdate() {
    engine::RectTransform* frame = mPTrans.Get();
    // A text added after this helper (by a script, say) is taken up when it first shows.
    if (!mText.Get()) mText = engine::Handle<engine::Text>(GetComponent<engine::Text>());
    engine::Text* text = mText.Get();
    engine::RectTransform* textRect = mMTrans.Get();
    // Returns before oldW and oldH are stored, so the fit still happens once the missing part is
    // there.
    if (!frame || !text || !textRect) return;
    const float width = text->preferredWidth();
    const float height = text->preferredHeight();
    // A changed rect, mDelta or text position alone does not refit the frame.
    if (width == oldW && height == oldH) return;
    oldW = width;
    oldH = height;
    const engine::Rect own = textRect->rect();
    // Preferred 300 x 20 in a 200 x 30 rect with mDelta (10, 10) gives 210 x 40.
    frame->SetSizeDelta({std::min(width, own.width) + mDelta.x, std::max(height, own.height) + mDelta.y});
    frame->SetLocalPosition(textRect->localPosition() + mOffset);
}

void TextSizeHelper::KeepDeclared() {}

VASKOR_COMPONENT(TextSizeHelper, "TextSizeHelper", f.Field("mPTrans", &TextSizeHelper::mPTrans);
                 f.Field("mDelta", &TextSizeHelper::mDelta); f.Field("mOffset", &TextSizeHelper::mOffset);)
