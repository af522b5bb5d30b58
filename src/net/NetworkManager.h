#pragma once
// The component through which the scripts use the game and the social connection, and the one place
// where network events cross from the socket threads to the main thread: the socket clients post
// (code, buffer) events to a locked queue from any thread, and every frame the manager hands each
// queued event to the scripts' "Network"."OnSocket" on the main thread.
//
// The queues and their lock are static: they exist before the first manager and outlive it (events
// posted after it is gone stay queued). The lock is never held while a script runs, so a script that
// sends or reconnects from "OnSocket" cannot deadlock with a socket thread posting an event.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "startup/StartupService.h"

class SocketClient;
class SocketClientSocial;
namespace binding {
class LuaClient;
}

namespace Vaskor {

class ByteBuffer;

class NetworkManager : public engine::Component, public StartupService {
public:
    using Event = std::pair<int, std::shared_ptr<ByteBuffer>>;

    NetworkManager();
    ~NetworkManager() override;
    const char* TypeName() const override { return "Vaskor.NetworkManager"; }

    // Script-visible.
    void SendConnect();
    void CloseConnect();
    void SendSocialConnect();
    void CloseSocialConnect();
    void SendMessage(ByteBuffer& buffer);
    void ResendMessage(ByteBuffer& buffer);
    void SendSocialMessage(ByteBuffer& buffer);

    // Any thread: appends under the lock.
    static void AddEvent(int code, std::shared_ptr<ByteBuffer> buffer);
    static void AddEventSocial(int code, std::shared_ptr<ByteBuffer> buffer);
    // Any thread: appends the events in order under one lock and empties the list (the socket
    // clients post the messages of one read this way).
    static void AddEvents(std::vector<Event>& events);

    // The scripts' "Network"."Start" then "NetworkSocial"."Start"; "Unload" likewise.
    void OnInit() override;
    void Unload() override;

    // The clients, created with the component (C++ only: tests, tools).
    SocketClient* Socket() const { return mSocket.get(); }
    SocketClientSocial* SocketSocial() const { return mSocketSocial.get(); }

    // C++ access to the queues (tests, tools): how many events wait, and taking them all.
    static size_t PendingEvents();
    static size_t PendingSocialEvents();
    static std::vector<Event> TakeEvents();
    static std::vector<Event> TakeSocialEvents();
    static void ClearEvents();
    // What every frame does: both queues to the scripts (C++ only: tests, tools measuring delivery on
    // its own).
    static void DrainQueues();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    // Delivers the queue's events to table.OnSocket, batch by batch; false when a call raised an error
    // (the frame's draining stops there, and the events not yet delivered stay queued, in order).
    static bool Drain(std::vector<Event>& queue, const char* table);
    // One protected call that hands events to table.OnSocket, looked up by name for each of them, in
    // order; `consumed` tells how many were taken (the one that raised included). False when one
    // raised. In the script glue.
    static bool Deliver(binding::LuaClient& host, const char* table, std::vector<Event>& events, size_t& consumed);

    std::unique_ptr<SocketClient> mSocket;
    std::unique_ptr<SocketClientSocial> mSocketSocial;

    static std::mutex mLockObject;
    // Vectors, swapped with the main thread's batch: steady traffic and idle frames allocate nothing.
    static std::vector<Event> mEvents;
    static std::vector<Event> mEventsSocial;
};

} // namespace Vaskor
