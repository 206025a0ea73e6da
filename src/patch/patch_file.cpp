/*
 * Turns the backslash separators of a saved path into forward slashes.
 */
#include "patch/patch_file.h"

#include <algorithm>

namespace vt {

std::string portablePath(std::string_view saved) {
    std::string p(saved);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

}  // namespace vt
