#pragma once
// A script host whose state reads from its own in-memory loader (base scripts included), for tests
// of the binding layer without bundles.
#include <memory>

#include "binding/LuaClient.h"
#include "support/MemoryLoader.h"

namespace testing_support {

class MemoryClient : public binding::LuaClient {
public:
    MemoryLoader& Files() { return static_cast<MemoryLoader&>(*mLoader); }

protected:
    void InitLoader() override { mLoader = std::make_unique<MemoryLoader>(); }
};

} // namespace testing_support
