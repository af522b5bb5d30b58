#include "net/NetworkManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "net/ByteBuffer.h"
#include "net/SocketClient.h"
#include "net/SocketClientSocial.h"
#include "scripting/Util.h"
#include "startup/Main.h"

namespace Vaskor {

std::mutex NetworkManager::mLockObject;
std::vector<NetworkManager::Event> NetworkManager::mEvents;
std::vector<NetworkManager::Event> NetworkManager::mEventsSocial;

NetworkManager::NetworkManager() = default;
NetworkManager::~NetworkManager() = default;

void NetworkManager::Awake() {
    mSocket = std::make_unique<SocketClient>();
    mSocketSocial = std::make_unique<SocketClientSocial>();
    mSocket->OnRegister();
    mSocketSocial->OnRegister();
}

void NetworkManager::OnDestroy() {
    if (mSocket) mSocket->OnRemove();
    if (mSocketSocial) mSocketSocial->OnRemove();
}

namespace {
// A manager whose Awake failed (bad settings) has no clients; say so instead of crashing.
template <class T>
T& Require(const std::unique_ptr<T>& client, const char* operation) {
    if (!client)
        throw std::runtime_error(std::string("Vaskor.NetworkManager.") + operation +
                                 ": the connection is not available");
    return *client;
}
} // namespace

void NetworkManager::SendConnect() { Require(mSocket, "SendConnect").SendConnect(); }
void NetworkManager::CloseConnect() { Require(mSocket, "CloseConnect").Close(); }
void NetworkManager::SendSocialConnect() { Require(mSocketSocial, "SendSocialConnect").SendConnect(); }
void NetworkManager::CloseSocialConnect() { Require(mSocketSocial, "CloseSocialConnect").Close(); }
void NetworkManager::SendMessage(ByteBuffer& buffer) { Require(mSocket, "SendMessage").SendMessage(buffer); }
void NetworkManager::ResendMessage(ByteBuffer& buffer) { Require(mSocket, "ResendMessage").ResendMessage(buffer); }
void NetworkManager::SendSocialMessage(ByteBuffer& buffer) {
    Require(mSocketSocial, "SendSocialMessage").SendMessage(buffer);
}

void NetworkManager::AddEvent(int code, std::shared_ptr<ByteBuffer> buffer) {
    std::lock_guard lock(mLockObject);
    mEvents.emplace_back(code, std::move(buffer));
}

void NetworkManager::AddEvents(std::vector<Event>& events) {
    if (events.empty()) return;
    {
        std::lock_guard lock(mLockObject);
        for (auto& event : events) mEvents.push_back(std::move(event));
    }
    events.clear();
}

void NetworkManager::AddEventSocial(int code, std::shared_ptr<ByteBuffer> buffer) {
    std::lock_guard lock(mLockObject);
    mEventsSocial.emplace_back(code, std::move(buffer));
}

void NetworkManager::OnInit() {
    Util::CallMethod("Network", "Start", {});
    Util::CallMethod("NetworkSocial", "Start", {});
}

void NetworkManager::Unload() {
    Util::CallMethod("Network", "Unload", {});
    Util::CallMethod("NetworkSocial", "Unload", {});
}

void NetworkManager::Update() { DrainQueues(); }

void NetworkManager::DrainQueues() {
    // A script error in one event ends this frame's draining; what is left comes next frame.
    if (Drain(mEvents, "Network")) Drain(mEventsSocial, "NetworkSocial");
}

bool NetworkManager::Drain(std::vector<Event>& queue, const char* table) {
    // The queue is taken whole under the lock (one lock per batch, not per event) and delivered in one
    // protected call; what the threads add meanwhile is taken next, in the same frame. The batch keeps
    // its memory from frame to frame; a nested frame (a script stepping the loop) gets its own.
    static std::vector<Event> kept;
    static bool inUse = false;
    std::vector<Event> nested;
    std::vector<Event>& batch = inUse ? nested : kept;
    const bool outermost = !inUse;
    inUse = true;
    bool ok = true;
    for (;;) {
        // Without a script state the events wait for one.
        binding::LuaClient* host = Main::Instance();
        if (!host || !host->HasState()) break;
        {
            // Moved, not swapped: each vector keeps the room it grew to.
            std::lock_guard lock(mLockObject);
            if (queue.empty()) break;
            batch.insert(batch.end(), std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
            queue.clear();
        }
        size_t consumed = 0;
        if (!Deliver(*host, table, batch, consumed)) {
            // Stopped early: the rest goes back in front of what arrived meanwhile.
            std::lock_guard lock(mLockObject);
            queue.insert(queue.begin(), std::make_move_iterator(batch.begin() + std::ptrdiff_t(consumed)),
                         std::make_move_iterator(batch.end()));
            ok = false;
        }
        batch.clear();
        if (!ok) break;
    }
    if (outermost) inUse = false;
    return ok;
}

size_t NetworkManager::PendingEvents() {
    std::lock_guard lock(mLockObject);
    return mEvents.size();
}

size_t NetworkManager::PendingSocialEvents() {
    std::lock_guard lock(mLockObject);
    return mEventsSocial.size();
}

std::vector<NetworkManager::Event> NetworkManager::TakeEvents() {
    std::lock_guard lock(mLockObject);
    std::vector<Event> events(std::make_move_iterator(mEvents.begin()), std::make_move_iterator(mEvents.end()));
    mEvents.clear();
    return events;
}

std::vector<NetworkManager::Event> NetworkManager::TakeSocialEvents() {
    std::lock_guard lock(mLockObject);
    std::vector<Event> events(std::make_move_iterator(mEventsSocial.begin()),
                              std::make_move_iterator(mEventsSocial.end()));
    mEventsSocial.clear();
    return events;
}

void NetworkManager::ClearEvents() {
    std::vector<Event> events, social;
    {
        std::lock_guard lock(mLockObject);
        events.swap(mEvents);
        social.swap(mEventsSocial);
    }
}

} // namespace Vaskor
