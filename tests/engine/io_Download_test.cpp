/*
 * Runs downloads against servers on the local machine and against files, and checks the body, the
 * progress and the error text. A download works in the background, so each test starts one and
 * polls it until it is done or has come far enough. The development server provides ordinary
 * answers, while the HTTP peer provides the broken, slow and failing ones.
 */
#include "engine/io/Download.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "devserver/HttpServer.h"
#include "support/HttpPeer.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace {

using engine::Download;
using testing_support::HttpPeer;
using testing_support::TempDir;
using testing_support::WaitUntil;

devserver::HttpServer::Options Serving(const std::string& root) {
    devserver::HttpServer::Options options;
    options.root = root;
    return options;
}

// The wait is an EXPECT because ASSERT cannot be used in a function that returns a value. After a
// timeout the unfinished download is returned and the caller's checks run on it.
std::shared_ptr<Download> Finished(const std::string& url, engine::DownloadOptions options = {}) {
    auto download = Download::Start(url, options);
    EXPECT_TRUE(WaitUntil([&] { return download->IsDone(); })) << url;
    return download;
}

// A port on 127.0.0.1 with nothing listening: bound, then closed.
int ClosedPort() {
    // The address is left with port 0, which asks the system for any free port. getsockname then
    // tells which one it chose, in network byte order, hence the ntohs.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(Download, FetchesFilesOverHttpAndFromTheFileSystem) {
    TempDir root;
    std::string body(300000, '\0');
    // Since 7 is odd, the bytes run through all 256 values before they repeat, NUL included. For i
    // = 37 the product is 259 and the byte is 3.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    root.Write("sub/a.zip", body);
    devserver::HttpServer server(Serving(root.Str()));
    for (const std::string& url : {server.Url("sub/a.zip"), "file://" + (root / "sub/a.zip").string()}) {
        auto download = Finished(url);
        EXPECT_EQ(download->error(), "") << url;
        EXPECT_EQ(download->bytes(), body) << url;
        EXPECT_EQ(download->progress(), 1.0f) << url;
    }
}

// Every failure is an error naming the url and the reason, with no body.
TEST(Download, FailuresAreErrorsNamingTheUrl) {
    TempDir root;
    root.Write("a.zip", std::string(1000, 'z'));
    devserver::HttpServer server(Serving(root.Str()));
    HttpPeer peer;
    peer.Set("/cut.zip", {200, std::string(1000, 'c'), std::string::npos, 500});
    peer.Set("/error.zip", {500, "broken"});
    struct Case {
        std::string url;
        std::string reason;
        // 1 << 20 is 1048576 bytes, far above the bodies here. Just the "larger than" case sets
        // its own limit: 999 for a file of 1000 bytes, one too many.
        uint64_t maxBytes = 1 << 20;
    };
    // "onnect" and "rotocol" lack their first letter so that they match with a capital or a small
    // one.
    const Case cases[] = {
        {server.Url("missing.zip"), "404"},
        {peer.Url("/error.zip"), "500"},
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/a.zip", "onnect"},
        {peer.Url("/cut.zip"), "500 bytes remaining"},
        {server.Url("a.zip"), "larger than 999 bytes", 999},
        {"file://" + (root / "none.zip").string(), "none.zip"},
        {"ftp://127.0.0.1/a.zip", "rotocol"},
    };
    for (const auto& c : cases) {
        engine::DownloadOptions options;
        options.maxBytes = c.maxBytes;
        auto download = Finished(c.url, options);
        EXPECT_TRUE(download->error().starts_with("download of " + c.url + " failed: ")) << download->error();
        EXPECT_NE(download->error().find(c.reason), std::string::npos) << download->error();
        EXPECT_EQ(download->bytes(), "") << c.url;
    }
}

TEST(Download, ReportsProgressAndCanBeCancelled) {
    HttpPeer peer;
    peer.Set("/slow.zip", {200, std::string(1000, 's'), 250});
    auto download = Download::Start(peer.Url("/slow.zip"));
    // 250 of 1000 bytes is 0.25, which a float holds exactly, so == can be used.
    ASSERT_TRUE(WaitUntil([&] { return download->progress() == 0.25f; })) << download->progress();
    EXPECT_FALSE(download->IsDone());
    download->Cancel();
    // Cancelling is a request; the download may take a moment to end, so its end is waited for.
    ASSERT_TRUE(WaitUntil([&] { return download->IsDone(); }));
    EXPECT_NE(download->error().find("cancelled"), std::string::npos) << download->error();
}

// HTTPS checks the server's certificate: a self-signed one is refused.
TEST(Download, HttpsRefusesACertificateItCannotTrust) {
    TempDir dir;
    const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
    // Needs the openssl command on the machine. The certificate carries the address the test
    // connects to, so a refusal comes from its being self-signed and not from a wrong host name.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout '" + key +
                             "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    dir.Write("a.zip", "secret");
    devserver::HttpServer::Options tls = Serving(dir.Str());
    tls.certFile = cert;
    tls.keyFile = key;
    devserver::HttpServer server(tls);
    std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/a.zip";
    auto download = Finished(url);
    EXPECT_NE(download->error().find("certificate"), std::string::npos) << download->error();
    // The file's content must not be handed over when the certificate is refused.
    EXPECT_EQ(download->bytes(), "");
}

} // namespace
