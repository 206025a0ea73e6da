// Every test program that makes nodes links this: the node-type table is in
// place before any test runs, as start-up puts it in place in the program.
#include "nodes/node_table.h"

namespace {
const bool registered = (vt::registerNodeTypes(), true);
}  // namespace
