#pragma once
// A minimal HTTP/1.1 server on 127.0.0.1 whose replies a test scripts byte by byte: a status, a body, a
// point where the body stops until the test opens a gate, and a point where the connection is cut.
// For what a well-behaved server (devserver::HttpServer) never does. Each connection is served on a
// thread of its own; everything stops when the peer is destroyed.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class HttpPeer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        size_t gateAt = std::string::npos; // send this much, then wait for OpenGate()
        size_t cutAt = std::string::npos;  // close the connection after this much of the body
    };

    HttpPeer();
    ~HttpPeer();
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    // Replies for a path ("/a.zip"); other paths get 404.
    void Set(const std::string& path, Reply reply);
    void OpenGate();
    int Port() const { return mPort; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }
    int Requests() const;

private:
    void Accept();
    void Serve(int fd);

    int mListen = -1;
    int mPort = 0;
    mutable std::mutex mLock;
    std::condition_variable mChanged;
    std::map<std::string, Reply> tReplies;
    bool bGateOpen = false;
    bool bStop = false;
    int nRequests = 0;
    std::thread mAcceptor;
    std::vector<std::thread> tServers;
};

} // namespace testing_support
