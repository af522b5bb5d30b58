#include "engine/ui/Layout.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Subsystems.h"

namespace engine {
namespace {

struct LayoutState {
    std::vector<Handle<RectTransform>> tMarked; // roots to rebuild, each once
    std::vector<const RectTransform*> tRebuiltThisPass;
    std::vector<ILayoutSettingsWatcher*> tWatchers;
    bool bRebuilding = false;
    int nRebuilds = 0;
};

void ResetLayout();

LayoutState& State() {
    static LayoutState* state = new LayoutState;
    static const bool joined = (Subsystems::Register({"UI layout", &ResetLayout, nullptr, nullptr}), true);
    (void)joined;
    return *state;
}

void ResetLayout() {
    LayoutState& s = State();
    s.tMarked.clear();
    s.tRebuiltThisPass.clear();
    // Watchers leave when their components are disabled; after a reset none of them is live.
    s.tWatchers.clear();
    s.bRebuilding = false;
    s.nRebuilds = 0;
}

bool IsLive(const Component* c) { return c && !c->IsBeingDestroyed() && c->isActiveAndEnabled(); }

template <class I>
std::vector<I*> LiveOn(const RectTransform* rect) {
    std::vector<I*> out;
    GameObject* go = rect ? rect->gameObject() : nullptr;
    if (!go || go->IsBeingDestroyed()) return out;
    for (size_t i = 0; i < go->componentCount(); ++i) {
        Component* c = go->GetComponentAt(i);
        if (!IsLive(c)) continue;
        if (I* item = dynamic_cast<I*>(c)) out.push_back(item);
    }
    return out;
}

int Depth(const Transform* t) {
    int depth = 0;
    for (const Transform* p = t ? t->parent() : nullptr; p; p = p->parent()) ++depth;
    return depth;
}

// Sizes are gathered children first: a parent's needs are made of its children's. The walk goes
// on through every rect the control walk below reaches (a fitter between two groups included), so
// no group is laid out with the children it found in an earlier rebuild.
template <class Fn>
void PerformLayoutCalculation(RectTransform* rect, Fn&& action) {
    if (!rect) return;
    auto elements = LiveOn<ILayoutElement>(rect);
    if (elements.empty() && LiveOn<ILayoutController>(rect).empty()) return;
    for (int i = 0; i < rect->childCount(); ++i)
        PerformLayoutCalculation(dynamic_cast<RectTransform*>(rect->GetChild(i)), action);
    for (ILayoutElement* e : elements) action(*e);
}

// Rects are set parents first, since children are placed in their parent's new rect; on one object
// the controllers of its own rect go before those of its children.
template <class Fn>
void PerformLayoutControl(RectTransform* rect, Fn&& action) {
    if (!rect) return;
    auto controllers = LiveOn<ILayoutController>(rect);
    if (controllers.empty()) return;
    for (ILayoutController* c : controllers)
        if (dynamic_cast<ILayoutSelfController*>(c)) action(*c);
    for (ILayoutController* c : controllers)
        if (!dynamic_cast<ILayoutSelfController*>(c)) action(*c);
    for (int i = 0; i < rect->childCount(); ++i)
        PerformLayoutControl(dynamic_cast<RectTransform*>(rect->GetChild(i)), action);
}

void Rebuild(RectTransform* root) {
    PerformLayoutCalculation(root, [](ILayoutElement& e) { e.CalculateLayoutInputHorizontal(); });
    PerformLayoutControl(root, [](ILayoutController& c) { c.SetLayoutHorizontal(); });
    PerformLayoutCalculation(root, [](ILayoutElement& e) { e.CalculateLayoutInputVertical(); });
    PerformLayoutControl(root, [](ILayoutController& c) { c.SetLayoutVertical(); });
    ++State().nRebuilds;
}

void MarkRoot(RectTransform* root) {
    LayoutState& s = State();
    if (s.bRebuilding &&
        std::find(s.tRebuiltThisPass.begin(), s.tRebuiltThisPass.end(), root) != s.tRebuiltThisPass.end())
        return; // the rect changes of its own rebuild: it is laid out already
    for (const auto& h : s.tMarked)
        if (h.Get() == root) return;
    s.tMarked.emplace_back(root);
}

// Layout systems answer a float per element: the highest priority that sets one (>= 0) wins, the
// largest value among equals.
template <class Get>
float GetLayoutProperty(RectTransform* rect, Get&& get, float defaultValue) {
    if (!rect) return 0;
    float value = defaultValue;
    int maxPriority = std::numeric_limits<int>::min();
    for (ILayoutElement* e : LiveOn<ILayoutElement>(rect)) {
        const int priority = e->layoutPriority();
        if (priority < maxPriority) continue;
        const float v = get(*e);
        if (v < 0) continue;
        if (priority > maxPriority) {
            value = v;
            maxPriority = priority;
        } else if (v > value) {
            value = v;
        }
    }
    return value;
}

} // namespace

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
    if (!rect || rect->IsBeingDestroyed()) return;
    // Climb while the parents are layout groups: a child's change re-lays out every group it feeds.
    RectTransform* layoutRoot = rect;
    for (auto* parent = dynamic_cast<RectTransform*>(rect->parent()); parent;
         parent = dynamic_cast<RectTransform*>(parent->parent())) {
        if (LiveOn<ILayoutGroup>(parent).empty()) break;
        layoutRoot = parent;
    }
    if (layoutRoot == rect && LiveOn<ILayoutController>(rect).empty()) return;
    MarkRoot(layoutRoot);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* layoutRoot) {
    if (!layoutRoot || layoutRoot->IsBeingDestroyed()) return;
    LayoutState& s = State();
    const bool outer = !s.bRebuilding;
    s.bRebuilding = true;
    s.tRebuiltThisPass.push_back(layoutRoot);
    Rebuild(layoutRoot);
    if (outer) {
        s.bRebuilding = false;
        s.tRebuiltThisPass.clear();
    }
}

void LayoutRebuilder::RebuildMarked() {
    LayoutState& s = State();
    if (s.bRebuilding) return;
    // Settings kept in plain fields mark their layouts here.
    for (ILayoutSettingsWatcher* w : std::vector<ILayoutSettingsWatcher*>(s.tWatchers)) w->SettingsChanged();
    s.bRebuilding = true;
    // A rebuild may mark other roots (a rect it resized feeds another layout); those follow in the
    // next round, a few rounds at most, and what is still left waits for the next frame.
    for (int round = 0; round < 4 && !s.tMarked.empty(); ++round) {
        std::vector<Handle<RectTransform>> batch;
        batch.swap(s.tMarked);
        std::stable_sort(batch.begin(), batch.end(),
                         [](const auto& a, const auto& b) { return Depth(a.Get()) < Depth(b.Get()); });
        s.tRebuiltThisPass.clear();
        for (const auto& h : batch) {
            RectTransform* root = h.Get();
            if (!root || root->IsBeingDestroyed()) continue;
            s.tRebuiltThisPass.push_back(root);
            Rebuild(root);
        }
    }
    s.tRebuiltThisPass.clear();
    s.bRebuilding = false;
}

bool LayoutRebuilder::IsRebuilding() { return State().bRebuilding; }

int LayoutRebuilder::rebuildCount() { return State().nRebuilds; }

void LayoutRebuilder::Watch(ILayoutSettingsWatcher* watcher) {
    auto& list = State().tWatchers;
    if (std::find(list.begin(), list.end(), watcher) == list.end()) list.push_back(watcher);
}

void LayoutRebuilder::Unwatch(ILayoutSettingsWatcher* watcher) { std::erase(State().tWatchers, watcher); }

float LayoutUtility::GetMinSize(RectTransform* rect, int axis) {
    return axis == 0 ? GetLayoutProperty(
                           rect, [](const ILayoutElement& e) { return e.minWidth(); }, 0)
                     : GetLayoutProperty(
                           rect, [](const ILayoutElement& e) { return e.minHeight(); }, 0);
}

float LayoutUtility::GetPreferredSize(RectTransform* rect, int axis) {
    const float min = GetMinSize(rect, axis);
    const float preferred = axis == 0 ? GetLayoutProperty(
                                            rect, [](const ILayoutElement& e) { return e.preferredWidth(); }, 0)
                                      : GetLayoutProperty(
                                            rect, [](const ILayoutElement& e) { return e.preferredHeight(); }, 0);
    return std::max(min, preferred);
}

float LayoutUtility::GetFlexibleSize(RectTransform* rect, int axis) {
    return axis == 0 ? GetLayoutProperty(
                           rect, [](const ILayoutElement& e) { return e.flexibleWidth(); }, 0)
                     : GetLayoutProperty(
                           rect, [](const ILayoutElement& e) { return e.flexibleHeight(); }, 0);
}

} // namespace engine
