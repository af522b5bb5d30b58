#pragma once
// Shared by the packet buffer fuzzers: runs a sequence of reads over a reading buffer, each chosen by one
// op byte. A read may fail only with ByteBufferError; anything else escapes and ends the run as a crash.
#include <cstdint>
#include <span>
#include <string>

#include "engine/core/Log.h"
#include "net/ByteBuffer.h"

namespace fuzzing {

inline void Check(bool ok) {
    if (!ok) __builtin_trap();
}

inline bool IsUtf8(const std::string& text) {
    return Vaskor::DecodeUtf8(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())) == text;
}

// Failed inflates log an error; the fuzzers do not need to see them.
inline void SilenceLog() {
    static bool done = [] {
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        return true;
    }();
    (void)done;
}

inline void RunReads(Vaskor::ByteBuffer& buffer, std::span<const uint8_t> ops) {
    for (uint8_t op : ops) {
        const size_t before = buffer.Remaining();
        try {
            switch (op % 12) {
            case 0: buffer.ReadByte(); break;
            case 1: buffer.ReadShort(); break;
            case 2: buffer.ReadInt(); break;
            case 3: buffer.ReadLong(); break;
            case 4: buffer.ReadFloat(); break;
            case 5: buffer.ReadDouble(); break;
            case 6: Check(IsUtf8(buffer.ReadString())); break;
            case 7: Check(buffer.ReadBytes().size() + 4 <= before); break;
            case 8: Check(buffer.ReadBuffer().size() + 4 <= before); break;
            case 9: {
                std::string text = buffer.ReadStringPure();
                Check(IsUtf8(text));
                Check(buffer.Remaining() == 0);
                if (before == 0) Check(text == "{}");
                break;
            }
            case 10: buffer.ToBytes(true); break;
            case 11: buffer.Close(); break;
            }
        } catch (const Vaskor::ByteBufferError&) {
        }
        Check(buffer.Remaining() <= before);
    }
}

} // namespace fuzzing
