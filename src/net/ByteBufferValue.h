#pragma once
// The conversion that hands a packet buffer to a script callback. Free of Lua headers.
#include <cstddef>
#include <memory>

#include "binding/ClassInfo.h"
#include "binding/ScriptValue.h"

namespace Vaskor {

class ByteBuffer;

// A buffer as a callback argument (found by LuaCallback::Call): the script gets a Vaskor.ByteBuffer
// handle that shares the object; null becomes nil. Main thread: the bytes the buffer holds are
// reported to the collector of the state ByteBuffer was last registered in, so handles to large
// buffers that scripts drop are collected as soon as their size calls for it.
binding::ScriptValue ToScriptValue(std::shared_ptr<ByteBuffer> buffer);

// Main thread: the bytes of buffers handed to scripts another way (the network manager's delivery
// makes their handles itself), told to the same collector.
void ReportHandedBytes(size_t bytes);

} // namespace Vaskor
