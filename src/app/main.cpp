#include "app/app.h"

int main() { return vt::appMain(); }
