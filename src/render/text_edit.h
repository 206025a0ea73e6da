#pragma once
// Byte edits shared by the screen text field and the node-panel text field:
// a text of `len` bytes in a fixed buffer, with a caret as a byte index.
#include <cstdint>
#include <cstring>

#include "render/ui_input.h"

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

// A key a one-line field edits with, applied to the text and caret:
// BackSpace, Delete, Left, Right, Home or End. False for any other key.
inline bool applyEditKey(int key, char* buffer, uint64_t& len, uint64_t& caret) {
    switch (key) {
    case kKeyBackspace:
        if (caret > 0) eraseTextByte(buffer, len, --caret);
        return true;
    case kKeyDelete:
        if (caret < len) eraseTextByte(buffer, len, caret);
        return true;
    case kKeyLeft:
        if (caret > 0) --caret;
        return true;
    case kKeyRight:
        if (caret < len) ++caret;
        return true;
    case kKeyHome: caret = 0; return true;
    case kKeyEnd: caret = len; return true;
    default: return false;
    }
}

}  // namespace vt
