#pragma once
// The one way tests wait for something another thread or a peer does: poll until it holds, for at most
// a bounded time, so a peer that never answers fails the test instead of hanging it.
#include <chrono>
#include <thread>

namespace testing_support {

inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(15);

// Calls pred (which may also do a step of work, such as stepping a frame) until it returns true, about
// once a millisecond; false when the limit ran out first.
template <class Pred>
bool WaitUntil(Pred&& pred, std::chrono::milliseconds limit = kWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace testing_support
