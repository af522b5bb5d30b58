/*
 * Checks that the reported network state is read back, also when another thread reported it, and
 * that Reset returns to the local network state. The state is process-wide, so the test resets it
 * at both ends.
 */
#include "engine/io/Reachability.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using engine::Reachability;

TEST(Reachability, ReportsAreReadBackAndResetRestoresTheHeadlessDefault) {
    Reachability::Reset();
    EXPECT_EQ(Reachability::Current(), Reachability::ViaLocalAreaNetwork);
    for (Reachability::State state :
         {Reachability::NotReachable, Reachability::ViaCarrierDataNetwork, Reachability::ViaLocalAreaNetwork}) {
        Reachability::Report(state);
        EXPECT_EQ(Reachability::Current(), state);
    }
    // The platform layer may report from its own thread.
    std::thread reporter([] { Reachability::Report(Reachability::NotReachable); });
    // Joining first guarantees that the report has happened before it is read.
    reporter.join();
    EXPECT_EQ(Reachability::Current(), Reachability::NotReachable);
    Reachability::Reset();
    EXPECT_EQ(Reachability::Current(), Reachability::ViaLocalAreaNetwork);
}

} // namespace
