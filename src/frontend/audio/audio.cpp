#include "frontend/audio/audio.h"

#include "frontend/audio/banks.h"
#include "frontend/audio/slots.h"

void AUDIO_shutdown() {
  for (int32_t row = AUDIO_ROW_RESIDENT_FIRST; row <= AUDIO_ROW_RESIDENT_LAST; ++row)
    if (const AudioBank* b = AUDIO_bankRow(row); b && b->loaded) AUDIO_bankForceRelease(b->handle);
  AUDIO_banksClear();
  AUDIO_freeSlotPools();
}
