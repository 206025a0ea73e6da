#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

namespace vt {

// A general-purpose allocator as a plain function table, so that arenas can sit
// on top of any parent (the process allocator, or a failing one in tests).
struct Allocator {
    void* ctx = nullptr;
    void* (*alloc)(void* ctx, size_t size, size_t align, bool zeroed) = nullptr;
    void (*free)(void* ctx, void* p, size_t size) = nullptr;

    void* allocate(size_t size, size_t align, bool zeroed = false) const {
        return alloc(ctx, size, align, zeroed);
    }
    void release(void* p, size_t size) const {
        if (p && free) free(ctx, p, size);
    }
    template <class T>
    T* make(size_t count = 1, bool zeroed = false) const {
        if (count == 0) return nullptr;
        if (count > SIZE_MAX / sizeof(T)) return nullptr;
        return static_cast<T*>(allocate(sizeof(T) * count, alignof(T), zeroed));
    }
};

// The process's general-purpose allocator. Large zeroed requests come straight
// from the system as fresh zero pages, so building a graph pool costs no writes.
Allocator& processAllocator();

// A bump arena over a parent allocator. Freeing a piece is a no-op; reset()
// empties the arena and keeps its memory for the next use.
struct Arena {
    struct Chunk {
        Chunk* next;
        size_t size;   // usable bytes after the header
        size_t used;
    };
    struct Large {
        Large* next;
        void* mem;
        size_t size;
        bool in_use;
    };

    Allocator parent;
    Chunk* chunks = nullptr;   // in creation order
    Chunk* tail = nullptr;
    Chunk* current = nullptr;  // the chunk being bumped
    Large* large = nullptr;    // dedicated blocks for big requests
    size_t chunk_size = 1 << 20;

    void* allocate(size_t size, size_t align, bool zeroed);
    void reset();    // keeps capacity
    void destroy();  // gives everything back to the parent
    Allocator allocator();
};

void initArena(Arena& arena, Allocator parent, size_t chunk_size = 1 << 20);

// The three arenas of the process.
Arena& graphArena();
Arena& guiArena();
Arena& frameArena();

}  // namespace vt
