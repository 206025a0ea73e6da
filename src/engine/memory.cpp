#include "engine/memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace vt {

namespace {

constexpr size_t kLargeThreshold = 256 * 1024;
constexpr size_t kPage = 4096;

size_t roundUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }

void* sysAlloc(void*, size_t size, size_t align, bool zeroed) {
    // Sizes near the top of the range would wrap when rounded up.
    if (size > SIZE_MAX / 2 || align > kPage) return nullptr;
    if (size >= kLargeThreshold) {
        // mmap hands out zero pages lazily: no time spent clearing them.
        void* p = mmap(nullptr, roundUp(size, kPage), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    if (align < alignof(std::max_align_t)) align = alignof(std::max_align_t);
    void* p = std::aligned_alloc(align, roundUp(size, align));
    if (p && zeroed) std::memset(p, 0, size);
    return p;
}

void sysFree(void*, void* p, size_t size) {
    if (size >= kLargeThreshold)
        munmap(p, roundUp(size, kPage));
    else
        std::free(p);
}

void* arenaAlloc(void* ctx, size_t size, size_t align, bool zeroed) {
    return static_cast<Arena*>(ctx)->allocate(size, align, zeroed);
}

void arenaFree(void*, void*, size_t) {}

}  // namespace

Allocator& processAllocator() {
    static Allocator a{nullptr, sysAlloc, sysFree};
    return a;
}

void initArena(Arena& arena, Allocator parent, size_t chunk_size) {
    arena.parent = parent;
    arena.chunks = arena.tail = arena.current = nullptr;
    arena.large = nullptr;
    arena.chunk_size = chunk_size;
}

Allocator Arena::allocator() { return Allocator{this, arenaAlloc, arenaFree}; }

void* Arena::allocate(size_t size, size_t align, bool zeroed) {
    if (size > SIZE_MAX / 2 || align > kPage) return nullptr;
    if (size == 0) size = 1;
    if (align == 0) align = 1;
    if (size >= kLargeThreshold) {
        // Big blocks get a dedicated block of their own; one kept from an
        // earlier use is reused when it is large enough (and zero again).
        for (Large* l = large; l; l = l->next) {
            if (!l->in_use && l->size >= size) {
                l->in_use = true;
                return l->mem;
            }
        }
        Large* rec = static_cast<Large*>(parent.allocate(sizeof(Large), alignof(Large), false));
        if (!rec) return nullptr;
        void* mem = parent.allocate(size, align, true);
        if (!mem) {
            parent.release(rec, sizeof(Large));
            return nullptr;
        }
        *rec = Large{large, mem, size, true};
        large = rec;
        return mem;
    }
    // Bump in the current chunk, moving on to kept chunks after a reset, and
    // append a fresh chunk when none has room.
    for (Chunk* c = current; c; c = c->next) {
        uintptr_t base = reinterpret_cast<uintptr_t>(c + 1);
        uintptr_t at = roundUp(base + c->used, align);
        if (at + size <= base + c->size) {
            c->used = at + size - base;
            current = c;
            void* p = reinterpret_cast<void*>(at);
            if (zeroed) std::memset(p, 0, size);
            return p;
        }
    }
    size_t want = size + align > chunk_size ? size + align : chunk_size;
    Chunk* c = static_cast<Chunk*>(parent.allocate(sizeof(Chunk) + want, alignof(std::max_align_t), false));
    if (!c) return nullptr;
    *c = Chunk{nullptr, want, 0};
    if (tail)
        tail->next = c;
    else
        chunks = c;
    tail = c;
    current = c;
    uintptr_t base = reinterpret_cast<uintptr_t>(c + 1);
    uintptr_t at = roundUp(base, align);
    c->used = at + size - base;
    void* p = reinterpret_cast<void*>(at);
    if (zeroed) std::memset(p, 0, size);
    return p;
}

void Arena::reset() {
    for (Chunk* c = chunks; c; c = c->next) c->used = 0;
    current = chunks;
    for (Large* l = large; l; l = l->next) {
        if (l->in_use) {
            // Drop the pages but keep the mapping: they read as zero again.
            if (madvise(l->mem, roundUp(l->size, kPage), MADV_DONTNEED) != 0)
                std::memset(l->mem, 0, l->size);
            l->in_use = false;
        }
    }
}

void Arena::destroy() {
    while (chunks) {
        Chunk* n = chunks->next;
        parent.release(chunks, sizeof(Chunk) + chunks->size);
        chunks = n;
    }
    tail = current = nullptr;
    while (large) {
        Large* n = large->next;
        parent.release(large->mem, large->size);
        parent.release(large, sizeof(Large));
        large = n;
    }
}

Arena& graphArena() {
    static Arena a{processAllocator()};
    return a;
}
Arena& guiArena() {
    static Arena a{processAllocator()};
    return a;
}
Arena& frameArena() {
    static Arena a{processAllocator()};
    return a;
}

}  // namespace vt
