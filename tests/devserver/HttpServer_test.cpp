/*
 * Fetches files over real HTTP from an HttpServer, first on its own and then as started by Serve
 * next to the game and chat servers. The server listens as soon as it is constructed, so its port
 * can be used at once. For Serve the port is known only from the printed text, which the test
 * reads through a locked buffer while the serving thread writes it.
 */
#include "devserver/HttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

#include "devserver/Serve.h"
#include "engine/io/Download.h"
#include "settings/ClientConfig.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace {

using testing_support::TempDir;
using testing_support::WaitUntil;

// Blocks until the download is done, whether it succeeded or not, so callers can look at bytes()
// or error() directly. Running out of time marks the test as failed but still returns the
// download.
std::shared_ptr<engine::Download> Get(const std::string& url) {
    auto download = engine::Download::Start(url);
    EXPECT_TRUE(WaitUntil([&] { return download->IsDone(); }));
    return download;
}

TEST(HttpServer, ServesTheFilesOfItsFolderAndNothingElse) {
    TempDir parent;
    parent.Write("secret.txt", "outside");
    parent.Write("root/a/b.zip", "archive bytes");
    devserver::HttpServer::Options options;
    options.root = (parent / "root").string();
    devserver::HttpServer server(options);
    EXPECT_GT(server.Port(), 0);
    EXPECT_EQ(Get(server.Url("a/b.zip"))->bytes(), "archive bytes");
    EXPECT_NE(Get(server.Url("a/missing.zip"))->error().find("404"), std::string::npos);
    // curl would tidy "../" away itself; sent as it stands, the server still refuses to climb out.
    auto climb = Get(server.Url("%2e%2e/secret.txt"));
    EXPECT_EQ(climb->bytes(), "");
    EXPECT_FALSE(climb->error().empty());
}

TEST(HttpServer, AMissingFolderIsAClearError) {
    devserver::HttpServer::Options options;
    options.root = "/nonexistent/vaskor-http-root";
    try {
        devserver::HttpServer server(options);
        ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/vaskor-http-root"), std::string::npos) << e.what();
    }
}

// Output written by the serving thread while the test reads it.
class LockedOut : public std::streambuf {
public:
    std::string Text() {
        std::lock_guard lock(mLock);
        return mText;
    }

protected:
    // No put area is ever set, so nothing is buffered outside the lock: strings arrive here and
    // single characters in overflow.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mLock);
        mText.append(s, static_cast<size_t>(n));
        return n;
    }
    int overflow(int c) override {
        // EOF carries no character to store. Any result other than EOF tells the stream that the
        // call succeeded.
        if (c == EOF) return 0;
        std::lock_guard lock(mLock);
        mText.push_back(static_cast<char>(c));
        return c;
    }

private:
    std::mutex mLock;
    std::string mText;
};

TEST(HttpServer, ServeRunsItBesideTheGameAndChatServersAndPrintsItsPort) {
    TempDir root;
    root.Write("u.zip", "from serve");
    devserver::ServeOptions options = devserver::ServeOptionsFromConfig(Vaskor::ClientConfig::Defaults());
    // Port 0 lets the system pick a free port, so the test does not clash with servers already
    // running.
    options.gamePort = 0;
    options.chatPort = 0;
    options.httpRoot = root.Str();
    LockedOut outBuffer;
    std::ostream out(&outBuffer);
    std::ostringstream err;
    std::atomic<bool> stop{false};
    int result = -1;
    std::thread serving([&] { result = devserver::Serve(options, out, err, [&] { return stop.load(); }); });
    const std::string label = "http server listening on 127.0.0.1:";
    // The port number must be complete before it is parsed, so the wait is for the word after it
    // and not for the label, which could appear before the digits.
    ASSERT_TRUE(WaitUntil([&] { return outBuffer.Text().find(" serving ") != std::string::npos; }));
    const std::string text = outBuffer.Text();
    const int port = std::stoi(text.substr(text.find(label) + label.size()));
    EXPECT_GT(port, 0) << text;
    EXPECT_EQ(Get("http://127.0.0.1:" + std::to_string(port) + "/u.zip")->bytes(), "from serve");
    stop = true;
    // result is a plain int written by the other thread; it may be read only after this join. The
    // join in turn needs stop to be set first.
    serving.join();
    EXPECT_EQ(result, 0) << err.str();
}

} // namespace
