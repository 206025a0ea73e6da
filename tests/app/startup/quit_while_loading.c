// Loaded into the program ahead of its libraries (LD_PRELOAD): its
// initialiser sends the process SIGTERM, as a quit that comes while the
// libraries set themselves up, before the program's main.
#include <signal.h>

__attribute__((constructor)) static void quitWhileLoading(void) { raise(SIGTERM); }
