/*
 * Binds, starts and confirms a file server entirely within the constructor, so an object that
 * exists has a known port and has entered its listen loop. The loop runs on mThread until Stop,
 * which the destructor also calls; bEnded tells the constructor that the loop has already
 * returned.
 */
#include "devserver/HttpServer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace devserver {

HttpServer::HttpServer(Options options) : mOptions(std::move(options)) {
    if (!mOptions.certFile.empty())
        mServer = std::make_unique<httplib::SSLServer>(mOptions.certFile.c_str(), mOptions.keyFile.c_str());
    else
        mServer = std::make_unique<httplib::Server>();
    if (!mServer->is_valid()) throw std::runtime_error("http server: cannot use the certificate " + mOptions.certFile);
    // With the error code, a path that cannot be examined counts as not a folder and gets the
    // message below.
    std::error_code ec;
    if (!std::filesystem::is_directory(mOptions.root, ec))
        throw std::runtime_error("http server: " + mOptions.root + " is not a folder");
    // Mounted files only: httplib refuses paths that climb out of the folder.
    if (!mServer->set_mount_point("/", mOptions.root))
        throw std::runtime_error("http server: cannot serve " + mOptions.root);
    // Binding happens here, before the thread starts, so the real port is known when 0 was asked
    // for. Failure becomes -1 on either path.
    mPort = mOptions.port == 0 ? mServer->bind_to_any_port(mOptions.host)
                               : (mServer->bind_to_port(mOptions.host, mOptions.port) ? mOptions.port : -1);
    if (mPort <= 0)
        throw std::runtime_error("http server: cannot listen on " + mOptions.host + ":" +
                                 std::to_string(mOptions.port));
    mThread = std::thread([this] {
        mServer->listen_after_bind();
        bEnded = true;
    });
    // Until the loop runs, a stop would be missed and the thread never joined.
    while (!mServer->is_running() && !bEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (bEnded) {
        // A throwing constructor does not run ~HttpServer, and destroying a joinable std::thread
        // would terminate the process.
        mThread.join();
        throw std::runtime_error("http server: cannot serve on " + mOptions.host + ":" + std::to_string(mPort));
    }
}

HttpServer::~HttpServer() { Stop(); }

// May be called again, as the destructor does after an explicit stop: the thread is joined just
// once.
void HttpServer::Stop() {
    if (mServer) mServer->stop();
    if (mThread.joinable()) mThread.join();
}

std::string HttpServer::Url(const std::string& path) const {
    return "http://" + mOptions.host + ":" + std::to_string(mPort) + "/" + path;
}

} // namespace devserver
