#pragma once
#include "engine/error.h"

namespace vt {

// The body of the process: start-up, the frame loop until the window is
// closed, shut-down. Returns the process exit code (0, or 1 after a failed
// start-up, which also prints "error: " and the error's name).
int appMain();

}  // namespace vt
