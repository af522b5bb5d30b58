#include "engine/io/Reachability.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<int> gState{Reachability::ViaLocalAreaNetwork};
}

Reachability::State Reachability::Current() { return static_cast<State>(gState.load(std::memory_order_relaxed)); }

void Reachability::Report(State state) { gState.store(state, std::memory_order_relaxed); }

void Reachability::Reset() { Report(ViaLocalAreaNetwork); }

} // namespace engine
