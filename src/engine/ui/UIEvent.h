#pragma once
// A control's event (a button's onClick, a slider's onValueChanged): listeners are called in the order
// they were added. A listener may add or remove listeners, or destroy the control, while the event
// runs: the call works on a copy of the list taken when it started, and listeners removed meanwhile
// are skipped. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

template <class... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;

    // Returns a token for RemoveListener.
    uint64_t AddListener(Listener listener) {
        auto entry = std::make_shared<Entry>(Entry{++nNextToken, std::move(listener), true});
        tListeners.push_back(entry);
        return entry->token;
    }
    void RemoveListener(uint64_t token) {
        for (size_t i = 0; i < tListeners.size(); ++i) {
            if (tListeners[i]->token == token) {
                tListeners[i]->live = false;
                tListeners.erase(tListeners.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }
    // Removes every listener `match` picks (it is given the listener's std::function); returns how
    // many. Listeners identify themselves through std::function::target.
    template <class Match>
    size_t RemoveListenersIf(Match&& match) {
        size_t removed = 0;
        for (size_t i = 0; i < tListeners.size();) {
            if (match(tListeners[i]->listener)) {
                tListeners[i]->live = false;
                tListeners.erase(tListeners.begin() + static_cast<std::ptrdiff_t>(i));
                ++removed;
            } else {
                ++i;
            }
        }
        return removed;
    }
    void RemoveAllListeners() {
        for (auto& entry : tListeners) entry->live = false;
        tListeners.clear();
    }
    size_t listenerCount() const { return tListeners.size(); }

    void Invoke(Args... args) const {
        const std::vector<std::shared_ptr<Entry>> snapshot = tListeners;
        for (const auto& entry : snapshot) {
            if (entry->live) entry->listener(args...);
        }
    }

private:
    struct Entry {
        uint64_t token;
        Listener listener;
        bool live;
    };
    std::vector<std::shared_ptr<Entry>> tListeners;
    uint64_t nNextToken = 0;
};

} // namespace engine
