#pragma once
// How the device reaches the network, as the platform layer last reported it. Headless runs have no
// radio to ask, so they report a local network until told otherwise (tests set what they need).
// Reports may come from any thread.
namespace engine {

class Reachability {
public:
    enum State { NotReachable = 0, ViaCarrierDataNetwork = 1, ViaLocalAreaNetwork = 2 };

    static State Current();
    // Called by the platform layer (and tests) when the connection changes.
    static void Report(State state);
    // Back to the headless default (ViaLocalAreaNetwork); Engine::Reset does it once anything was reported.
    static void Reset();
};

} // namespace engine
