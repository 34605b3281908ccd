// The script library "HX": level and environment scripts set the screen
// feedback strength, the fog and clip distances of the current game camera,
// the bloom post effect and the world context's shadow light.
//
//   scrFeedback(f)                    the screen feedback value
//   enableFog() disableFog() setFogColor(r, g, b, a) setFogNearFar(near, far)
//   setCameraClipNearFar(near, far) setCameraClipNear(d) setCameraClipFar(d)
//   setBloomEffectMode(n) getBloomEffectMode()
//   setBloomEffectCutOff(f) getBloomEffectCutOff()
//   incBloomEffectColor(r, g, b) setBloomEffectColor(r, g, b)
//   getBloomEffectColorRed/Green/Blue() setBloomEffectColorRed/Green/Blue(f)
//   setShadowLightSource(light)       a light object of the Light library
//   setShadowLightSourceByName(file, name)
//
// The camera functions act on the renderer camera of the camera base's
// current camera (through the renderer's hook record) and do nothing
// without one. The shadow-light functions send the world context's command
// 15 to the current context.
#pragma once

// Takes the script lock, registers the library and sets the screen feedback
// value to 0.
void SCRIPT_openHXLib();
// The screen feedback value the game draws the full-screen feedback with.
float SCRIPT_getScreenFeedback();
