#pragma once
// Pooled memory for received messages, so that steady traffic allocates nothing per message.
//
// Received bytes land in chunks: a socket client reads into a chunk, cuts its frames where they lie
// and hands out reading buffers that view them and hold a reference to the chunk. A chunk goes back
// to the pool when its last reference goes, whichever thread drops it. Buffer objects themselves come
// from a block pool (PoolAllocator), control block included.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace Vaskor {

class ReceiveChunk {
public:
    // The size of a pooled chunk: room for a whole frame (2 + 65535 bytes) kept from one read plus the
    // next read.
    static constexpr size_t kPooledBytes = 128 * 1024;

    // A chunk of at least `bytes` (pooled when it fits kPooledBytes), with one reference.
    static ReceiveChunk* Acquire(size_t bytes = kPooledBytes);
    void AddRef() { mRefs.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // Only the caller holds it: nobody else can read what it holds.
    bool Unique() const { return mRefs.load(std::memory_order_acquire) == 1; }

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    size_t Capacity() const { return mCapacity; }

    // Chunks waiting in the pool (tests).
    static size_t Pooled();

private:
    explicit ReceiveChunk(size_t capacity) : mCapacity(capacity) {}
    std::atomic<uint32_t> mRefs{1};
    size_t mCapacity;
};

// A counted reference to a chunk.
class ChunkRef {
public:
    ChunkRef() = default;
    // Adopts the reference that Acquire returned.
    explicit ChunkRef(ReceiveChunk* chunk) : mChunk(chunk) {}
    ChunkRef(const ChunkRef& other) : mChunk(other.mChunk) {
        if (mChunk) mChunk->AddRef();
    }
    ChunkRef(ChunkRef&& other) noexcept : mChunk(std::exchange(other.mChunk, nullptr)) {}
    ChunkRef& operator=(ChunkRef other) noexcept {
        std::swap(mChunk, other.mChunk);
        return *this;
    }
    ~ChunkRef() { reset(); }
    void reset() {
        if (mChunk) std::exchange(mChunk, nullptr)->Release();
    }
    ReceiveChunk* get() const { return mChunk; }
    ReceiveChunk* operator->() const { return mChunk; }
    explicit operator bool() const { return mChunk != nullptr; }

private:
    ReceiveChunk* mChunk = nullptr;
};

// Appends copies of byte runs to pooled chunks (inflated payloads go here); a run never spans chunks.
class ReceiveArena {
public:
    // Room for n bytes; the returned chunk reference keeps them.
    std::pair<ChunkRef, uint8_t*> Allocate(size_t n);
    void Release() {
        mChunk.reset();
        mUsed = 0;
    }

private:
    ChunkRef mChunk;
    size_t mUsed = 0;
};

// A thread-safe free list of blocks of one size; blocks past the cap go back to the heap. Each thread
// keeps a few blocks of its own and trades with the shared list a run at a time: messages are made on
// a socket thread and freed on the main thread, and one lock per block had them contend per message.
class BlockPool {
public:
    BlockPool(size_t blockBytes, size_t maxPooled) : mBlockBytes(blockBytes), mMaxPooled(maxPooled) {}
    void* Allocate();
    void Deallocate(void* block);

    struct FreeBlock {
        FreeBlock* next;
    };
    // Blocks freed on this thread, handed to the shared list together.
    static constexpr size_t kRun = 64;
    // Gives a whole list of free blocks to pool (a thread's own blocks, when it ends).
    static void ReturnList(BlockPool& pool, FreeBlock* head);

private:
    // Takes every block of the shared list (null when it is empty), `count` of them.
    FreeBlock* TakeAll(size_t& count);
    // Puts a run of count blocks from head to tail on the shared list, or back to the heap past the cap.
    void Give(FreeBlock* head, FreeBlock* tail, size_t count);

    const size_t mBlockBytes;
    const size_t mMaxPooled;
    std::atomic_flag mBusy = ATOMIC_FLAG_INIT;
    FreeBlock* mFree = nullptr;
    size_t mPooled = 0;
};

// Allocates single objects of T from a BlockPool of T's size (so std::allocate_shared keeps its
// object and control block in recycled memory); arrays go to the heap.
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) {}

    static BlockPool& Pool() {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        // Lives until exit: blocks may come back from a static destructor.
        static BlockPool* pool = new BlockPool(sizeof(T) < sizeof(void*) ? sizeof(void*) : sizeof(T), 1 << 16);
        return *pool;
    }
    T* allocate(size_t n) {
        if (n == 1) return static_cast<T*>(Pool().Allocate());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) {
        if (n == 1)
            Pool().Deallocate(p);
        else
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const {
        return true;
    }
};

} // namespace Vaskor
