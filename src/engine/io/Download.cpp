/*
 * Runs one curl transfer per Download on its own thread. Start launches Run, which collects the
 * body through curl callbacks, turns failures into one error text and sets bDone last; the owner
 * polls the atomics meanwhile and reads the results afterwards. Cancelling is a flag that the
 * progress callback picks up.
 */
#include "engine/io/Download.h"

#include <curl/curl.h>

#include <mutex>

namespace engine {
namespace {
void GlobalInit() {
    // curl's global set-up is not thread-safe; every download passes here first, on its caller's thread.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    Download* self;
    std::string* bytes;
    uint64_t maxBytes;
    bool* tooLarge;
};
} // namespace

std::shared_ptr<Download> Download::Start(std::string url, DownloadOptions options) {
    GlobalInit();
    std::shared_ptr<Download> download(new Download(std::move(url), options));
    // The thread holds a raw pointer, so it does not keep the download alive; the destructor's
    // join keeps the object in place until Run returns.
    download->mThread = std::thread([raw = download.get()] { raw->Run(); });
    return download;
}

Download::Download(std::string url, DownloadOptions options) : mUrl(std::move(url)), mOptions(options) {}

Download::~Download() {
    // The flag has to be set before the join, or the join would wait for the whole transfer.
    Cancel();
    if (mThread.joinable()) mThread.join();
}

void Download::Run() {
    CURL* curl = curl_easy_init();
    std::string error;
    if (!curl) {
        error = "cannot start a transfer";
    } else {
        char detail[CURL_ERROR_SIZE] = {};
        Transfer transfer{this, &mBytes, mOptions.maxBytes, &bTooLarge};
        // The plus makes a plain function pointer, needed because curl_easy_setopt is variadic and
        // cannot convert a lambda.
        auto onData = +[](char* data, size_t size, size_t count, void* user) -> size_t {
            auto* t = static_cast<Transfer*>(user);
            const size_t n = size * count;
            // Tested before appending: with a cap of 100 and 90 bytes held, a chunk of 20 is
            // refused whole.
            if (t->bytes->size() + n > t->maxBytes) {
                *t->tooLarge = true;
                return 0; // curl then ends the transfer with a write error
            }
            t->bytes->append(data, n);
            return n;
        };
        auto onProgress = +[](void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) -> int {
            auto* t = static_cast<Transfer*>(user);
            // A nonzero return makes curl stop with CURLE_ABORTED_BY_CALLBACK, reported below as
            // cancelled.
            if (t->self->bCancel.load(std::memory_order_relaxed)) return 1;
            if (total > 0)
                t->self->mProgress.store(static_cast<float>(static_cast<double>(now) / static_cast<double>(total)),
                                         std::memory_order_relaxed);
            return 0;
        };
        curl_easy_setopt(curl, CURLOPT_URL, mUrl.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
        // A server may send us elsewhere, but never into the local file system.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps curl from using signals for timeouts, which does not suit a process with several
        // threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, mOptions.connectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, mOptions.stallSeconds);
        // Catches a size announced up front; onData covers bodies whose size is not known.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(mOptions.maxBytes));
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        // Without this curl never calls onProgress, and Cancel would go unnoticed.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        CURLcode code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &mStatus);
        if (code != CURLE_OK) {
            std::string reason = detail[0] ? detail : curl_easy_strerror(code);
            while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
            // Checked first because a refusal by onData reaches here as a mere write error.
            if (bTooLarge || code == CURLE_FILESIZE_EXCEEDED)
                reason = "larger than " + std::to_string(mOptions.maxBytes) + " bytes";
            else if (code == CURLE_ABORTED_BY_CALLBACK)
                reason = "cancelled";
            error = "download of " + mUrl + " failed: " + reason;
        }
        curl_easy_cleanup(curl);
    }
    if (!error.empty()) {
        // A partial body is dropped, so bytes() is empty after a failure.
        mBytes.clear();
        mBytes.shrink_to_fit();
        mError = std::move(error);
    } else {
        mProgress.store(1, std::memory_order_relaxed);
    }
    // Must stay the last write: its release makes the plain fields visible to a thread that sees
    // IsDone() return true.
    bDone.store(true, std::memory_order_release);
}

} // namespace engine
