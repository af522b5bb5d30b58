// Inflates arbitrary bytes as the compressed text field of a received payload: the result is always
// well-formed UTF-8 and whatever the input, nothing crashes. Then compresses the input as a script would
// and reads it back.
#include <cstddef>
#include <cstdint>

#include "ByteBufferReads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::SilenceLog();
    Vaskor::ByteBuffer received(Vaskor::ByteBuffer::Bytes(data, data + size));
    std::string text = received.ReadStringPure();
    fuzzing::Check(fuzzing::IsUtf8(text));
    fuzzing::Check(size != 0 || text == "{}");
    fuzzing::Check(received.Remaining() == 0);

    Vaskor::ByteBuffer out;
    std::string_view plain(reinterpret_cast<const char*>(data), size);
    out.WriteStringPure(plain);
    Vaskor::ByteBuffer back(out.ToBytes(false));
    fuzzing::Check(back.ReadStringPure() == Vaskor::DecodeUtf8(std::span(data, size)));
    return 0;
}
