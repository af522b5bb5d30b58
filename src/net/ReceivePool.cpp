#include "net/ReceivePool.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace Vaskor {
namespace {

// Enough chunks for a few megabytes of messages that scripts have not dropped yet.
constexpr size_t kMaxPooledChunks = 64;

struct ChunkPool {
    std::mutex lock;
    std::vector<ReceiveChunk*> free;
};

ChunkPool& Chunks() {
    // Lives until exit: chunks may come back from a static destructor.
    static ChunkPool* pool = [] {
        auto* p = new ChunkPool;
        p->free.reserve(kMaxPooledChunks);
        return p;
    }();
    return *pool;
}

} // namespace

ReceiveChunk* ReceiveChunk::Acquire(size_t bytes) {
    const bool pooled = bytes <= kPooledBytes;
    if (pooled) {
        ChunkPool& pool = Chunks();
        std::lock_guard guard(pool.lock);
        if (!pool.free.empty()) {
            ReceiveChunk* chunk = pool.free.back();
            pool.free.pop_back();
            chunk->mRefs.store(1, std::memory_order_relaxed);
            return chunk;
        }
    }
    const size_t capacity = pooled ? kPooledBytes : bytes;
    void* memory = std::malloc(sizeof(ReceiveChunk) + capacity);
    if (!memory) throw std::bad_alloc();
    return new (memory) ReceiveChunk(capacity);
}

void ReceiveChunk::Release() {
    if (mRefs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (mCapacity == kPooledBytes) {
        ChunkPool& pool = Chunks();
        std::lock_guard guard(pool.lock);
        if (pool.free.size() < kMaxPooledChunks) {
            pool.free.push_back(this);
            return;
        }
    }
    this->~ReceiveChunk();
    std::free(this);
}

size_t ReceiveChunk::Pooled() {
    ChunkPool& pool = Chunks();
    std::lock_guard guard(pool.lock);
    return pool.free.size();
}

std::pair<ChunkRef, uint8_t*> ReceiveArena::Allocate(size_t n) {
    if (n > ReceiveChunk::kPooledBytes) {
        // Larger than any pooled chunk: a chunk of its own.
        ChunkRef own(ReceiveChunk::Acquire(n));
        uint8_t* at = own->Data();
        return {std::move(own), at};
    }
    if (!mChunk || mChunk->Capacity() - mUsed < n) {
        // A chunk nobody else reads any more is reused from its start.
        if (mChunk && mChunk.get()->Unique()) {
            mUsed = 0;
        } else {
            mChunk = ChunkRef(ReceiveChunk::Acquire());
            mUsed = 0;
        }
    }
    uint8_t* at = mChunk->Data() + mUsed;
    mUsed += n;
    return {mChunk, at};
}

void* BlockPool::Allocate() {
    while (mBusy.test_and_set(std::memory_order_acquire)) {
    }
    FreeBlock* block = mFree;
    if (block) {
        mFree = block->next;
        --mPooled;
    }
    mBusy.clear(std::memory_order_release);
    if (block) return block;
    return ::operator new(mBlockBytes);
}

void BlockPool::Deallocate(void* p) {
    while (mBusy.test_and_set(std::memory_order_acquire)) {
    }
    if (mPooled < mMaxPooled) {
        auto* block = static_cast<FreeBlock*>(p);
        block->next = mFree;
        mFree = block;
        ++mPooled;
        mBusy.clear(std::memory_order_release);
        return;
    }
    mBusy.clear(std::memory_order_release);
    ::operator delete(p);
}

} // namespace Vaskor
