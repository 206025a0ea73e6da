// The benchmarks' entry point: the node-type table goes in place first, as
// start-up does, and the per-type rows are made from it.
#include <benchmark/benchmark.h>

#include "nodes/node_table.h"

namespace vt::bench {
void registerAllTypesBenchmarks();
}

int main(int argc, char** argv) {
    vt::registerNodeTypes();
    vt::bench::registerAllTypesBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
