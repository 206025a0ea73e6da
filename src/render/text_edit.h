#pragma once
// Byte edits shared by the screen text field and the node-panel text field:
// a text of `len` bytes in a fixed buffer, with a caret as a byte index.
#include <cstdint>
#include <cstring>

namespace vt {

// Puts byte c at the caret and moves the caret past it. The caller has made
// sure the buffer has room for one more byte.
inline void insertTextByte(char* buffer, uint64_t& len, uint64_t& caret, char c) {
    std::memmove(buffer + caret + 1, buffer + caret, len - caret);
    buffer[caret] = c;
    ++caret;
    ++len;
}

// Removes the byte at index `at` (below len); the rest moves down.
inline void eraseTextByte(char* buffer, uint64_t& len, uint64_t at) {
    std::memmove(buffer + at, buffer + at + 1, len - at - 1);
    --len;
}

}  // namespace vt
