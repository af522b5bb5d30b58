#pragma once
// The asio headers the network code uses, always included through here. ThreadSanitizer does not
// model the memory fences asio puts around completion handlers (and gcc warns about each one); its
// handlers are ordered by the scheduler's own locks, so sanitizer builds leave the fences out. Every
// translation unit of such a build gets the same setting, since all come through this header.
#if defined(__SANITIZE_THREAD__)
#define ASIO_DISABLE_FENCED_BLOCK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ASIO_DISABLE_FENCED_BLOCK 1
#endif
#endif

#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
