#pragma once
// Small UI trees for the touch and binding tests: an overlay canvas over the whole screen with a
// graphic raycaster, and elements placed by their pixel rect; touches go through the real input, the
// event system and the frame loop.
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"

namespace map_test {

inline engine::GameObject* MakeOverlayCanvas(const std::string& name) {
    engine::GameObject* go = engine::GameObject::Create(name, true);
    go->AddComponent<engine::Canvas>();
    go->AddComponent<engine::GraphicRaycaster>();
    auto* rt = static_cast<engine::RectTransform*>(go->transform());
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    rt->SetSizeDelta({w, h});
    rt->SetAnchoredPosition({w / 2, h / 2});
    return go;
}

// A UI object under `parent` covering `r` of the parent's rect from its bottom-left corner; with
// `graphic` it carries a raw image the pointer can hit.
inline engine::GameObject* MakeElement(engine::GameObject* parent, const std::string& name, engine::Rect r,
                                       bool graphic = true) {
    engine::GameObject* go = engine::GameObject::Create(name, true);
    go->transform()->SetParent(parent->transform(), false);
    auto* rt = static_cast<engine::RectTransform*>(go->transform());
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetSizeDelta({r.width, r.height});
    rt->SetAnchoredPosition({r.x, r.y});
    if (graphic) go->AddComponent<engine::RawImage>();
    return go;
}

constexpr float kFrame = 1.0f / 30;

// Each injects one event and steps one frame.
inline void Down(int finger, engine::Vector2 p) {
    engine::Input::InjectTouchDown(finger, p);
    engine::Loop::Step(kFrame);
}
inline void Move(int finger, engine::Vector2 p) {
    engine::Input::InjectTouchMove(finger, p);
    engine::Loop::Step(kFrame);
}
inline void Up(int finger, engine::Vector2 p) {
    engine::Input::InjectTouchUp(finger, p);
    engine::Loop::Step(kFrame);
}
inline void Tap(int finger, engine::Vector2 p) {
    Down(finger, p);
    Up(finger, p);
}

} // namespace map_test
