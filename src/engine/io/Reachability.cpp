#include "engine/io/Reachability.h"

#include <atomic>

#include "engine/core/Subsystems.h"

namespace engine {
namespace {
std::atomic<int> gState{Reachability::ViaLocalAreaNetwork};
}

Reachability::State Reachability::Current() { return static_cast<State>(gState.load(std::memory_order_relaxed)); }

void Reachability::Report(State state) {
    // Joined on the first report, from whichever thread makes it: until then the default holds.
    static const bool joined = (Subsystems::Register({"Reachability", &Reachability::Reset, nullptr, nullptr}), true);
    (void)joined;
    gState.store(state, std::memory_order_relaxed);
}

void Reachability::Reset() { Report(ViaLocalAreaNetwork); }

} // namespace engine
