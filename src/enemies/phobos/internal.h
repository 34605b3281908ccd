// What the Phobos kinds' files share beside the public header.
//
// Main thread only.
#pragma once
#include "enemies/phobos/phobos.h"

// Restores the table's compiled-in rates and forgets the kinds' set-up
// (tests).
void PHOBOS_clearKinds();
