#include "enemies/diemos/diemoslib.h"

void DIEMOS_registerLib() {}

void DIEMOS_registerSECommands() {}
