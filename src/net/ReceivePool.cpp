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

namespace {
// One thread's blocks of a pool: those to allocate from, and the run freed here that waits to go to the
// shared list. A thread serves a few pools this way; any others use the shared list directly.
struct ThreadBlocks {
    BlockPool* pool = nullptr;
    BlockPool::FreeBlock* spare = nullptr; // to allocate from
    BlockPool::FreeBlock* runHead = nullptr;
    BlockPool::FreeBlock* runTail = nullptr;
    size_t runCount = 0;
};
// Set once this thread's caches are gone (a thread's last frees may come from later destructors).
thread_local bool tCachesGone = false;
struct ThreadCaches {
    ThreadBlocks slots[4];
    ~ThreadCaches();
    ThreadBlocks* For(BlockPool* pool) {
        if (tCachesGone) return nullptr;
        for (ThreadBlocks& slot : slots) {
            if (slot.pool == pool) return &slot;
            if (!slot.pool) {
                slot.pool = pool;
                return &slot;
            }
        }
        return nullptr;
    }
};
thread_local ThreadCaches tCaches;
} // namespace

void BlockPool::ReturnList(BlockPool& pool, FreeBlock* head) {
    size_t count = 0;
    FreeBlock* tail = head;
    for (FreeBlock* b = head; b; b = b->next) ++count, tail = b;
    if (head) pool.Give(head, tail, count);
}

BlockPool::FreeBlock* BlockPool::TakeAll(size_t& count) {
    while (mBusy.test_and_set(std::memory_order_acquire)) {
    }
    FreeBlock* all = mFree;
    count = mPooled;
    mFree = nullptr;
    mPooled = 0;
    mBusy.clear(std::memory_order_release);
    return all;
}

void BlockPool::Give(FreeBlock* head, FreeBlock* tail, size_t count) {
    while (mBusy.test_and_set(std::memory_order_acquire)) {
    }
    if (mPooled + count <= mMaxPooled) {
        tail->next = mFree;
        mFree = head;
        mPooled += count;
        mBusy.clear(std::memory_order_release);
        return;
    }
    mBusy.clear(std::memory_order_release);
    while (head) {
        FreeBlock* next = head->next;
        ::operator delete(head);
        head = next;
    }
}

void* BlockPool::Allocate() {
    ThreadBlocks* local = tCaches.For(this);
    if (local) {
        if (!local->spare) {
            size_t count = 0;
            local->spare = TakeAll(count);
        }
        if (!local->spare && local->runHead) {
            // Nothing shared: reuse what this thread freed itself.
            local->spare = local->runHead;
            local->runHead = local->runTail = nullptr;
            local->runCount = 0;
        }
        if (FreeBlock* block = local->spare) {
            local->spare = block->next;
            return block;
        }
        return ::operator new(mBlockBytes);
    }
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
    auto* block = static_cast<FreeBlock*>(p);
    if (ThreadBlocks* local = tCaches.For(this)) {
        block->next = local->runHead;
        local->runHead = block;
        if (!local->runTail) local->runTail = block;
        if (++local->runCount == kRun) {
            Give(local->runHead, local->runTail, local->runCount);
            local->runHead = local->runTail = nullptr;
            local->runCount = 0;
        }
        return;
    }
    Give(block, block, 1);
}

ThreadCaches::~ThreadCaches() {
    // A thread that ends hands its blocks on; whatever it frees after this goes to the shared lists.
    tCachesGone = true;
    for (ThreadBlocks& slot : slots) {
        if (!slot.pool) continue;
        BlockPool::ReturnList(*slot.pool, slot.runHead);
        BlockPool::ReturnList(*slot.pool, slot.spare);
    }
}

} // namespace Vaskor
