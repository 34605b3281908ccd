// The special-effects module: one frame handler for the weapon trails and
// the banners, one pause switch for trails, capture effects, banners and
// lightning bolts, and the module's shut-down.
#pragma once
#include <cstdint>

// Adds the frame handler to the frame sync unless it is there already.
void sfx_addFrameHandler();
int32_t sfx_frameHandlerAdded();
// One frame: the trails are drawn; on even frames the banners' cloth moves
// (unless paused); the banners are drawn; the frame counter grows.
void SFX_frame();
uint32_t SFX_frameCount();
// 1 pauses, 0 resumes trails, capture effects, banners and lightning bolts.
void SFX_pauseAll(int32_t paused);
// Removes the frame handler, forgets every trail and capture effect and lets
// go of the reference matrices scripts handed to groups.
void SFX_shutdown();

// The banners' part of the frame: empty while no banner exists.
void sfx_bannersFrame(int32_t moveCloth);
void sfx_bannersPause(int32_t paused);
