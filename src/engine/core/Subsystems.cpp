#include "engine/core/Subsystems.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace engine {
namespace {
struct Registry {
    std::mutex mutex; // parts may register from worker threads (reachability reports)
    std::vector<Subsystem> tParts;
};

// Never destroyed: an engine torn down from a static destructor at exit still finds its parts.
Registry& Parts() {
    static Registry& registry = *new Registry;
    return registry;
}

std::vector<Subsystem> Snapshot() {
    Registry& r = Parts();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.tParts;
}

void RunEach(void (*Subsystem::*hook)(), const char* what) {
    for (const Subsystem& part : Snapshot()) {
        if (!(part.*hook)) continue;
        try {
            (part.*hook)();
        } catch (const std::exception& e) {
            Log::Error(std::string("Exception in the ") + what + " hook of " + part.name + ": " + e.what());
        }
    }
}
} // namespace

void Subsystems::Register(const Subsystem& part) {
    Registry& r = Parts();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const Subsystem& p : r.tParts)
        if (std::strcmp(p.name, part.name) == 0) return;
    r.tParts.push_back(part);
}

void Subsystems::Reset() { RunEach(&Subsystem::reset, "reset"); }
void Subsystems::FrameStart() { RunEach(&Subsystem::frameStart, "frame-start"); }
void Subsystems::Flush() { RunEach(&Subsystem::flush, "flush"); }

} // namespace engine
