#include "app/app.h"

// The stop signals are taken before the libraries' initialisers run, the
// earliest the program's own code can: a signal while they (or the window's
// set-up after them) run would otherwise end the start by its default action.
// Only the loading of the libraries comes before, a few hundredths of a
// second, some tenths on a busy machine.
[[gnu::used, gnu::section(".preinit_array")]] static void (*const takeStopSignalsFirst)(int, char**, char**) =
    [](int, char**, char**) { vt::takeStopSignals(); };

int main() { return vt::appMain(); }
