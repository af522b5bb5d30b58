/*
 * Sends each log line, under one mutex, to a replaceable sink that prints to stderr by default,
 * and lets a capture object take the sink's place while it lives.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {
std::mutex gSinkMutex;

void PrintToStderr(LogLevel level, std::string_view text) {
    static const char* const kPrefix[] = {"", "warning: ", "error: "};
    std::fprintf(stderr, "%s%.*s\n", kPrefix[static_cast<int>(level)], static_cast<int>(text.size()), text.data());
}

// Built on first use, so a line logged during static initialisation already finds a sink. Callers
// hold gSinkMutex.
Log::Sink& CurrentSink() {
    static Log::Sink sink = PrintToStderr;
    return sink;
}
} // namespace

// The sink runs with the mutex held, so it must not log or call SetSink itself: the mutex is not
// recursive. An empty sink drops the line.
void Log::Write(LogLevel level, std::string_view text) {
    // Socket threads log too; one line at a time.
    std::lock_guard lock(gSinkMutex);
    if (CurrentSink()) CurrentSink()(level, text);
}

Log::Sink Log::SetSink(Sink sink) {
    std::lock_guard lock(gSinkMutex);
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

LogCapture::LogCapture(bool echo) {
    mPrevious = Log::SetSink(nullptr);
    Log::SetSink([this, echo](LogLevel level, std::string_view text) {
        mLines.push_back({level, std::string(text)});
        if (echo && mPrevious) mPrevious(level, text);
    });
}

// Nested captures must end in reverse order, or an older sink is put back too early.
LogCapture::~LogCapture() { Log::SetSink(std::move(mPrevious)); }

bool LogCapture::Contains(std::string_view fragment) const { return Count(fragment) > 0; }

size_t LogCapture::Count(std::string_view fragment) const {
    size_t n = 0;
    for (const auto& line : mLines)
        if (line.text.find(fragment) != std::string::npos) ++n;
    return n;
}

} // namespace engine
