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

// The part at `index`, or false past the end. Parts are only ever added, so a run that walks indices up
// to the count it saw first takes a part registered meanwhile at the next run, and allocates nothing.
bool PartAt(size_t index, Subsystem& out) {
    Registry& r = Parts();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (index >= r.tParts.size()) return false;
    out = r.tParts[index];
    return true;
}

size_t PartCount() {
    Registry& r = Parts();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.tParts.size();
}

void RunEach(void (*Subsystem::*hook)(), const char* what) {
    const size_t count = PartCount();
    Subsystem part{};
    for (size_t i = 0; i < count && PartAt(i, part); ++i) {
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
