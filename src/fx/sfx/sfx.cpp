/*
 * Ties the effect modules to one frame-sync handler and one frame counter, and passes pause and
 * shut-down on to the modules they concern.
 */
#include "fx/sfx/sfx.h"

#include "fx/lightning/lightning.h"
#include "fx/scriptlib/specialfx.h"
#include "fx/sfx/capture.h"
#include "fx/sfx/trails.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"

namespace {

struct SfxState {
  uint32_t frame;
  int32_t handlerAdded;
};
SfxState g_sfx;

int frameHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  SFX_frame();
  return 0;
}

}  // namespace

void sfx_addFrameHandler() {
  if (g_sfx.handlerAdded) return;
  MSG_addHandler(frameHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  g_sfx.handlerAdded = 1;
}

int32_t sfx_frameHandlerAdded() { return g_sfx.handlerAdded; }

void SFX_frame() {
  SFX_trailDrawAll();
  // The counter starts at 0, so the first frame moves the cloth and the second does not.
  sfx_bannersFrame(g_sfx.frame % 2 == 0 ? 1 : 0);
  ++g_sfx.frame;
}

uint32_t SFX_frameCount() { return g_sfx.frame; }

void SFX_pauseAll(int32_t paused) {
  SFX_trailPauseAll(paused);
  SFX_capturePauseAll(paused);
  sfx_bannersPause(paused);
  LIGHTNING_pauseAll(paused);
}

void SFX_shutdown() {
  // The flag has to be read before the reset below clears it; afterwards the handler can be added
  // again.
  if (g_sfx.handlerAdded) MSG_removeHandler(frameHandler, SYSMSG_FRAMESYNC);
  g_sfx = SfxState();
  SFX_trailShutdown();
  SFX_captureForgetAll();
  SFX_scriptLibShutdown();
}
