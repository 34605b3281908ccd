// Feeds arbitrary text to the cut-scene script parser as a script file:
// camera animations come from one small animation file, sounds from one
// small bank on the headless device, and a few entity name slots are set
// before each fetch. Every payload of the scene is walked (texts must end
// inside their fields) and the scene freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "anim_writer.h"
#include "fuzz_setup.h"
#include "platform/headless/sound.h"
#include "platform/window.h"
#include "shell/file/file.h"
#include "shell/sound/sound.h"
#include "shell/sys/thread.h"
#include "sound_bank_writer.h"
#include "ui/cutscene/csmscript.h"
#include "world/anim/animcache.h"

namespace {

size_t g_sink;

// The two files are tied by name and index: the track refers to wave 0 of "UIw", which must match
// the wave bank's name, and both cues lead to sound 0.
void writeBank() {
  SbwWaveBank waves;
  waves.name = "UIw";
  waves.waves = {SBW_ramp(8000, 200, 1, 1)};
  SbwTrack track;
  track.waves = {{"UIw", 0}};
  SbwSound sound;
  sound.tracks = {track};
  SbwSoundBank bank;
  bank.sounds = {sound};
  bank.cues = {{"Select", {0}}, {"Back", {0}}};
  std::vector<uint8_t> bytes;
  if (!SBW_buildWaveBank(waves, &bytes) || !SBW_writeFile("UI.wwb", bytes)) abort();
  if (!SBW_buildSoundBank(bank, &bytes) || !SBW_writeFile("UI.wsb", bytes)) abort();
}

// Makes up a length from the name alone, so no feedback file has to exist: a name of five
// characters gives 35.
int32_t feedbackLength(const char* file) { return static_cast<int32_t>(std::strlen(file)) * 7; }

// Order counts here: the headless backend is chosen before sound starts, and the bank files are
// written before the resident bank is loaded from them. A failed step aborts, since later runs
// would otherwise test very little.
void bringUp() {
  static bool up = false;
  if (up) return;
  fuzzsetup::startFiles("ember-fuzz-cutscene", 24u << 20);
  THREAD_init();
  PF_selectBackend("headless");
  PF_headlessSoundSetRate(8000);
  if (ANM_init(0, 64, 16, 64) != 1) abort();
  AnwAnim cam;
  cam.length = 30;
  AnwBone bone;
  bone.name = "cam";
  bone.pos.push_back(AnwKey());
  bone.rot.push_back(AnwKey());
  bone.scale.push_back(AnwKey());
  cam.bones.push_back(bone);
  if (ANW_writeFile("cam.ani", ANW_build(cam, AnwOptions())) != 1) abort();
  writeBank();
  SOUND_setEnabled(1);
  SOUND_init(1u << 20);
  if (!SOUND_loadResidentBank("UI")) abort();
  csm_scriptInit();
  // Static so that the address passed on stays valid after this function returns.
  static const CsmFeedbackFuncs funcs = {feedbackLength};
  CSM_setFeedbackFuncs(&funcs);
  up = true;
}

// The search for the terminator is limited to the field's size and comes first, so strlen cannot
// run beyond the field.
void text(const CsmText t) {
  if (std::memchr(t, 0, CSM_TEXT_SIZE) == nullptr) __builtin_trap();
  g_sink += std::strlen(t);
}

// The event's kind alone decides which type its payload is cast to, so a new kind with texts needs
// its own case here; the default passes over it.
void walk(const CsmScene* scene) {
  text(scene->endScript);
  // Unsigned, so that a sum of very large frame numbers wraps instead of overflowing.
  uint32_t frames = 0;
  for (const CsmEvent* e = scene->events; e; e = e->next) {
    frames += e->frame;
    switch (e->kind) {
      case CSM_EV_ANIMATION: {
        auto* a = static_cast<const CsmAnimationData*>(e->payload);
        int32_t n = 0;
        for (const CsmEntityBinding* b = a->bindings; b; b = b->next, ++n) {
          text(b->label);
          text(b->entityName);
          text(b->bonePrefix);
          text(b->className);
          text(b->endAnim);
        }
        // The stored count must agree with the length of the linked list just walked.
        if (n != a->bindingCount) __builtin_trap();
        break;
      }
      case CSM_EV_AUDIO_DEF: {
        auto* d = static_cast<const CsmAudioDefData*>(e->payload);
        text(d->name);
        text(d->bankName);
        text(d->cueName);
        if (d->ownsBank && !d->bank) __builtin_trap();
        break;
      }
      case CSM_EV_AUDIO_REF: {
        auto* r = static_cast<const CsmAudioRefData*>(e->payload);
        // A reference without a definition is accepted; only one that has a definition gets its
        // name checked.
        if (r->def) text(r->def->name);
        break;
      }
      case CSM_EV_CAMERA: text(static_cast<const CsmCameraData*>(e->payload)->animName); break;
      case CSM_EV_FEEDBACK: text(static_cast<const CsmFileData*>(e->payload)->filename); break;
      default: break;
    }
  }
  g_sink += frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  bringUp();
  // A write that falls short ends the run quietly, as the parser would not see the whole input.
  if (FILE_save("fuzz.cs", data, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) return 0;
  CSM_setEntityName(1, "hero");
  CSM_setEntityName(2, "guard");
  CSM_setEntityName(19, "last");
  CsmScene* scene = CSM_fetchScript("fuzz.cs");
  if (!scene) {
    // Nothing was read (an empty file): the slots wait for the next fetch.
    csm_clearEntityNames();
    return 0;
  }
  // A fetch that returns a scene must have emptied all the slots, or names meant for this scene
  // would carry over to the next one.
  for (int32_t s = 0; s < CSM_ENTITY_SLOTS; ++s)
    if (csm_getEntityName(s)) __builtin_trap();
  walk(scene);
  CSM_freeScene(scene);
  return 0;
}
