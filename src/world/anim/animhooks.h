// The renderer's hook record for the animation services: the animation
// module fills its slots when it starts and empties them when it ends, so
// model instances bound by the renderer get real nodes and animators.
#pragma once

void ANM_installRenderHooks();
// The animation slots go back to their do-nothing answers; the others stay.
void ANM_removeRenderHooks();
