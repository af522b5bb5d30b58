#pragma once
// Serves a folder's files over HTTP on a loopback address (cpp-httplib), on a thread of its own: the
// update server behind `vaskor serve --http-root` and the tests' real peer for downloads.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace devserver {

class HttpServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0; // 0: any free port
        std::string root;
        // Both set: HTTPS with this certificate and key (PEM files).
        std::string certFile, keyFile;
    };
    // Throws std::runtime_error when the folder is missing or the port cannot be bound.
    explicit HttpServer(Options options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return mPort; }
    // "http://127.0.0.1:PORT/" + path.
    std::string Url(const std::string& path) const;
    void Stop();

private:
    Options mOptions;
    std::unique_ptr<httplib::Server> mServer;
    int mPort = 0;
    std::atomic<bool> bEnded{false};
    std::thread mThread;
};

} // namespace devserver
