#include "frontend/frontend.h"

#include "frontend/camera/gamecamera.h"

void FRONT_installGameHooks() { GCAM_installFrontHooks(); }
