#pragma once
// One HTTP, HTTPS or file download on a worker thread of its own, polled from the main thread (frame
// tasks wait for it with WaitFor). Certificates are checked; an HTTP error status is a failed download;
// a body larger than the cap is a failed download and is never held whole.
//
//   auto download = Download::Start(url);
//   co_await WaitFor(download);
//   if (!download->error().empty()) ... else use download->bytes();
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace engine {

struct DownloadOptions {
    uint64_t maxBytes = 256ull << 20; // a larger body (declared or received) fails the download
    long connectTimeoutSeconds = 30;
    // A transfer that moves no byte for this long fails: a peer that stops sending cannot hold the
    // download (and whoever waits for it) forever.
    long stallSeconds = 60;
};

class Download {
public:
    static std::shared_ptr<Download> Start(std::string url, DownloadOptions options = {});
    // Cancels a running transfer and waits for its thread.
    ~Download();
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    const std::string& url() const { return mUrl; }
    bool IsDone() const { return bDone.load(std::memory_order_acquire); }
    bool isDone() const { return IsDone(); }
    // 0..1: the received share of the announced size (0 while no size is known), 1 once succeeded.
    float progress() const { return mProgress.load(std::memory_order_relaxed); }

    // Ends the transfer soon; it then finishes with an error saying so. Any thread.
    void Cancel() { bCancel.store(true, std::memory_order_relaxed); }

    // Valid once IsDone(): empty on success, else what failed, naming the url.
    const std::string& error() const { return mError; }
    // The body, once IsDone() without an error.
    const std::string& bytes() const { return mBytes; }
    std::string TakeBytes() { return std::move(mBytes); }
    // The HTTP status of the last response (0 for files or when none came).
    long status() const { return mStatus; }

private:
    Download(std::string url, DownloadOptions options);
    void Run();

    std::string mUrl;
    DownloadOptions mOptions;
    std::atomic<bool> bDone{false};
    std::atomic<bool> bCancel{false};
    std::atomic<float> mProgress{0};
    // Written by the worker only, read by others only after bDone (release/acquire orders them).
    std::string mError;
    std::string mBytes;
    long mStatus = 0;
    bool bTooLarge = false;
    std::thread mThread;
};

} // namespace engine
