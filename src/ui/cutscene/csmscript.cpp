/*
 * Turns a cut-scene script in ini form into a scene: a linked list of events, each with a payload
 * sized and filled by tables for its kind. CSM_fetchScript loads the text and csm_parseScript runs
 * the ini parser over it, whose section callback appends an event and whose key callback fills
 * that event or acquires sounds, cameras and entity bindings for it. The callbacks share one
 * global parse state, so parses cannot overlap. Entity names must be put in their slots before the
 * fetch, which uses them and then empties the slots. CSM_freeScene releases the list and what its
 * events own.
 */
#include "ui/cutscene/csmscript.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/sound/sound.h"
#include "world/camera/camanim.h"

namespace {

struct SectionName {
  const char* name;
  int32_t kind;
};

// Looked up without regard to case by csm_kindOfSection. Two names may share a kind: "start" and
// "start-active" give the same one.
const SectionName kSections[] = {
    {"start", CSM_EV_START},
    {"start-active", CSM_EV_START},
    {"start-passive", CSM_EV_START_PASSIVE},
    {"start-active-relative", CSM_EV_START_RELATIVE},
    {"start-passive-relative", CSM_EV_START_PASSIVE_RELATIVE},
    {"active", CSM_EV_ACTIVE},
    {"passive", CSM_EV_PASSIVE},
    {"animation", CSM_EV_ANIMATION},
    {"audio-def", CSM_EV_AUDIO_DEF},
    {"audio-ref", CSM_EV_AUDIO_REF},
    {"particle", CSM_EV_PARTICLE},
    {"stop", CSM_EV_STOP},
    {"loop", CSM_EV_LOOP},
    {"scene", CSM_EV_SCENE},
    {"feedback", CSM_EV_FEEDBACK},
    {"luafile", CSM_EV_LUAFILE},
    {"luastring", CSM_EV_LUASTRING},
    {"camera", CSM_EV_CAMERA},
    {"cameraRestore", CSM_EV_CAMERA_RESTORE},
    {"gotoScreen", CSM_EV_GOTO_SCREEN},
    {"padrumble", CSM_EV_PAD_RUMBLE},
    {"fadeScreen", CSM_EV_FADE_SCREEN},
    {"shakeScreen", CSM_EV_SHAKE_SCREEN},
    {"frameBar", CSM_EV_FRAME_BAR},
    {"hxfeedback", CSM_EV_HX_FEEDBACK},
    {"zoomcamera", CSM_EV_ZOOM_CAMERA},
    {"animatic", CSM_EV_ANIMATIC},
    {"swapModel", CSM_EV_SWAP_MODEL},
    {"message", CSM_EV_MESSAGE},
    {"hideEntity", CSM_EV_HIDE_ENTITY},
    {"revealEntity", CSM_EV_REVEAL_ENTITY},
};

// How a key line fills a payload field: a text (the first value), integers
// or floats (as many as the line gives, up to `count`; more are dropped), or
// a flag (1 when the key stands alone, else its value as an integer).
enum FieldType : uint8_t { F_TEXT, F_INT, F_FLOAT, F_FLAG };

// One key of a section and the place its value goes in the payload. For the numeric types the
// member must be an array of at least count 32-bit elements, since fillField writes by byte offset
// and checks only count. A table ends with an entry whose key is null; without it the search in
// onKey would run past the array.
struct KeyField {
  const char* key;
  FieldType type;
  uint8_t count;
  uint16_t offset;
};

#define CSM_FIELD(record, key, type, count, member) {key, type, count, offsetof(record, member)}

const KeyField kStartFields[] = {CSM_FIELD(CsmStartData, "feedbackin", F_TEXT, 1, feedbackIn),
                                 CSM_FIELD(CsmStartData, "feedbackout", F_TEXT, 1, feedbackOut),
                                 {nullptr, F_TEXT, 0, 0}};
const KeyField kFileFields[] = {CSM_FIELD(CsmFileData, "filename", F_TEXT, 1, filename), {nullptr, F_TEXT, 0, 0}};
// The entity lines are not listed here because each one makes a new binding instead of filling a
// fixed field; onKey hands them to readEntityLine.
const KeyField kAnimationFields[] = {CSM_FIELD(CsmAnimationData, "animName", F_TEXT, 1, animName),
                                     CSM_FIELD(CsmAnimationData, "filename", F_TEXT, 1, filename),
                                     CSM_FIELD(CsmAnimationData, "maxChunkSize", F_INT, 1, maxChunkSize),
                                     {nullptr, F_TEXT, 0, 0}};
const KeyField kLuaStringFields[] = {CSM_FIELD(CsmLuaStringData, "string", F_TEXT, 1, string), {nullptr, F_TEXT, 0, 0}};
const KeyField kAudioDefFields[] = {CSM_FIELD(CsmAudioDefData, "name", F_TEXT, 1, name), {nullptr, F_TEXT, 0, 0}};
// After "name" is filled in, onKey also looks up the definition it refers to.
const KeyField kAudioRefFields[] = {CSM_FIELD(CsmAudioRefData, "name", F_TEXT, 1, name),
                                    CSM_FIELD(CsmAudioRefData, "play", F_FLAG, 1, play),
                                    CSM_FIELD(CsmAudioRefData, "stop", F_FLAG, 1, stop),
                                    {nullptr, F_TEXT, 0, 0}};
const KeyField kParticleFields[] = {CSM_FIELD(CsmParticleData, "systemName", F_TEXT, 1, systemName),
                                    CSM_FIELD(CsmParticleData, "entityname", F_TEXT, 1, entityName),
                                    CSM_FIELD(CsmParticleData, "bonename", F_TEXT, 1, boneName),
                                    CSM_FIELD(CsmParticleData, "index", F_INT, 1, index),
                                    {nullptr, F_TEXT, 0, 0}};
const KeyField kGotoFields[] = {CSM_FIELD(CsmGotoScreenData, "screenname", F_TEXT, 1, screenName),
                                {nullptr, F_TEXT, 0, 0}};
const KeyField kCameraFields[] = {CSM_FIELD(CsmCameraData, "animname", F_TEXT, 1, animName), {nullptr, F_TEXT, 0, 0}};
const KeyField kRestoreFields[] = {CSM_FIELD(CsmCameraRestoreData, "CameraName", F_TEXT, 1, cameraName),
                                   {nullptr, F_TEXT, 0, 0}};
const KeyField kRumbleFields[] = {CSM_FIELD(CsmPadRumbleData, "padindex", F_INT, 1, padIndex),
                                  CSM_FIELD(CsmPadRumbleData, "rumbler", F_INT, 1, rumbler),
                                  CSM_FIELD(CsmPadRumbleData, "value", F_FLOAT, 1, value),
                                  {nullptr, F_TEXT, 0, 0}};
// A line with fewer numbers than the field holds sets just the first ones: "fade_from" with two
// values writes elements 0 and 1, and elements 2 and 3 stay 0 from the zero-filled payload unless
// an earlier line set them.
const KeyField kFadeScreenFields[] = {CSM_FIELD(CsmFadeData, "fade_from", F_FLOAT, 4, fadeFrom),
                                      CSM_FIELD(CsmFadeData, "fade_to", F_FLOAT, 4, fadeTo),
                                      CSM_FIELD(CsmFadeData, "frames", F_FLOAT, 1, frames),
                                      CSM_FIELD(CsmFadeData, "relative", F_INT, 1, relative),
                                      {nullptr, F_TEXT, 0, 0}};
// Same payload type as the fade screen, but "relative" is not a key here, so such a line is
// ignored and the member stays 0.
const KeyField kFrameBarFields[] = {CSM_FIELD(CsmFadeData, "fade_from", F_FLOAT, 4, fadeFrom),
                                    CSM_FIELD(CsmFadeData, "fade_to", F_FLOAT, 4, fadeTo),
                                    CSM_FIELD(CsmFadeData, "frames", F_FLOAT, 1, frames),
                                    {nullptr, F_TEXT, 0, 0}};
const KeyField kShakeFields[] = {CSM_FIELD(CsmShakeData, "values", F_FLOAT, 3, values), {nullptr, F_TEXT, 0, 0}};
const KeyField kHxFeedbackFields[] = {CSM_FIELD(CsmHxFeedbackData, "amount", F_FLOAT, 1, amount),
                                      CSM_FIELD(CsmHxFeedbackData, "duration", F_FLOAT, 1, duration),
                                      CSM_FIELD(CsmHxFeedbackData, "pop", F_FLAG, 1, pop),
                                      {nullptr, F_TEXT, 0, 0}};
// Shares its payload type with the hxfeedback section and adds "relative", which that section does
// not accept.
const KeyField kZoomFields[] = {CSM_FIELD(CsmHxFeedbackData, "amount", F_FLOAT, 1, amount),
                                CSM_FIELD(CsmHxFeedbackData, "duration", F_FLOAT, 1, duration),
                                CSM_FIELD(CsmHxFeedbackData, "relative", F_FLAG, 1, relative),
                                CSM_FIELD(CsmHxFeedbackData, "pop", F_FLAG, 1, pop),
                                {nullptr, F_TEXT, 0, 0}};
const KeyField kAnimaticFields[] = {CSM_FIELD(CsmAnimaticData, "image", F_TEXT, 1, image), {nullptr, F_TEXT, 0, 0}};
const KeyField kSwapFields[] = {CSM_FIELD(CsmSwapModelData, "animName", F_TEXT, 1, animName),
                                CSM_FIELD(CsmSwapModelData, "entityName", F_TEXT, 1, entityName),
                                CSM_FIELD(CsmSwapModelData, "modelName", F_TEXT, 1, modelName),
                                CSM_FIELD(CsmSwapModelData, "modelAnimName", F_TEXT, 1, modelAnimName),
                                CSM_FIELD(CsmSwapModelData, "index", F_INT, 1, index),
                                {nullptr, F_TEXT, 0, 0}};
const KeyField kMessageFields[] = {CSM_FIELD(CsmMessageData, "message", F_TEXT, 1, message),
                                   CSM_FIELD(CsmMessageData, "entityName", F_TEXT, 1, entityName),
                                   {nullptr, F_TEXT, 0, 0}};
const KeyField kEntityFields[] = {CSM_FIELD(CsmEntityData, "entityName", F_TEXT, 1, entityName),
                                  {nullptr, F_TEXT, 0, 0}};

#undef CSM_FIELD

// A size of 0 with null fields marks a kind without payload; its event keeps a null payload
// pointer.
struct PayloadLayout {
  uint32_t size;
  const KeyField* fields;
};

// Both the allocation in newEvent and the field filling in onKey take their layout from here, so
// the block always fits the offsets written into it. A new kind with data needs a case here, and
// the casts of its payload elsewhere must name the same type.
PayloadLayout layoutOf(int32_t kind) {
  switch (kind) {
    case CSM_EV_START:
    case CSM_EV_START_PASSIVE:
    case CSM_EV_START_RELATIVE:
    case CSM_EV_START_PASSIVE_RELATIVE:
      return {sizeof(CsmStartData), kStartFields};
    case CSM_EV_LUAFILE:
    case CSM_EV_STOP:
    case CSM_EV_SCENE:
    case CSM_EV_FEEDBACK:
      return {sizeof(CsmFileData), kFileFields};
    case CSM_EV_ANIMATION: return {sizeof(CsmAnimationData), kAnimationFields};
    case CSM_EV_LUASTRING: return {sizeof(CsmLuaStringData), kLuaStringFields};
    case CSM_EV_AUDIO_DEF: return {sizeof(CsmAudioDefData), kAudioDefFields};
    case CSM_EV_AUDIO_REF: return {sizeof(CsmAudioRefData), kAudioRefFields};
    case CSM_EV_PARTICLE: return {sizeof(CsmParticleData), kParticleFields};
    case CSM_EV_GOTO_SCREEN: return {sizeof(CsmGotoScreenData), kGotoFields};
    case CSM_EV_CAMERA: return {sizeof(CsmCameraData), kCameraFields};
    case CSM_EV_CAMERA_RESTORE: return {sizeof(CsmCameraRestoreData), kRestoreFields};
    case CSM_EV_PAD_RUMBLE: return {sizeof(CsmPadRumbleData), kRumbleFields};
    case CSM_EV_FADE_SCREEN: return {sizeof(CsmFadeData), kFadeScreenFields};
    case CSM_EV_FRAME_BAR: return {sizeof(CsmFadeData), kFrameBarFields};
    case CSM_EV_SHAKE_SCREEN: return {sizeof(CsmShakeData), kShakeFields};
    case CSM_EV_HX_FEEDBACK: return {sizeof(CsmHxFeedbackData), kHxFeedbackFields};
    case CSM_EV_ZOOM_CAMERA: return {sizeof(CsmHxFeedbackData), kZoomFields};
    case CSM_EV_ANIMATIC: return {sizeof(CsmAnimaticData), kAnimaticFields};
    case CSM_EV_SWAP_MODEL: return {sizeof(CsmSwapModelData), kSwapFields};
    case CSM_EV_MESSAGE: return {sizeof(CsmMessageData), kMessageFields};
    case CSM_EV_HIDE_ENTITY:
    case CSM_EV_REVEAL_ENTITY:
      return {sizeof(CsmEntityData), kEntityFields};
    default: return {0, nullptr};  // loop, active, passive
  }
}

// The slots own their strings, which are copies made by CSM_setEntityName.
struct ScriptState {
  char* slots[CSM_ENTITY_SLOTS];
  CsmFeedbackFuncs feedback;
  int32_t disabled;
};
ScriptState g_script;

// One parse at a time (the key/value parser's callbacks take no context).
struct ParseState {
  CsmScene* scene;
  // Last event of the list, so that appending needs no walk; null while the list is empty.
  CsmEvent* tail;
  CsmEvent* current;      // the event of the section being read
  CsmEvent* feedbackIn;   // the feedback event the current start section appended
  CsmEvent* feedbackOut;  // placed by frame once the scene's last frame is known
  int32_t entityLines;    // entity lines of the scene so far
  // Borrowed for the length of the parse and may be null, in which case numeric entity names stay
  // as written.
  const char* const* slots;
};
ParseState g_parse;

// Numbers that do not parse read as 0; integers are clamped to 32 bits.
int32_t toInt(const char* text) {
  char* end = nullptr;
  errno = 0;
  // Text after the digits is ignored, so "12abc" gives 12. Values too large even for long long
  // come back as its limits and are then clamped below like the rest: "99999999999" gives
  // INT32_MAX.
  long long v = std::strtoll(text, &end, 10);
  if (end == text) return 0;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

float toFloat(const char* text) {
  char* end = nullptr;
  float v = std::strtof(text, &end);
  return end == text ? 0.0f : v;
}

// 1 with the value when the whole text is an integer.
int wholeInteger(const char* text, long long* out) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  // Stricter than toInt: "3" passes but "3b" does not, so an entity whose name merely begins with
  // a digit is still taken as a name. The errno test needs the reset above, since strtoll leaves
  // errno alone on success.
  if (end == text || *end != '\0' || errno == ERANGE) return 0;
  *out = v;
  return 1;
}

void copyText(CsmText out, const char* text) {
  STR_copyN(out, text, CSM_TEXT_SIZE);
}

void fillField(void* payload, const KeyField& f, const IniLine* line) {
  auto* at = static_cast<uint8_t*>(payload) + f.offset;
  // The smaller of the two counts guards both sides: no value is read that the line lacks, and
  // nothing is written past the field. A numeric key without values therefore leaves the field as
  // it was, while a text key without a value empties it.
  const int32_t given = line->count < f.count ? line->count : f.count;
  switch (f.type) {
    case F_TEXT:
      copyText(reinterpret_cast<char*>(at), line->count > 0 ? line->values[0] : "");
      break;
    case F_INT:
      for (int32_t i = 0; i < given; ++i) {
        const int32_t v = toInt(line->values[i]);
        std::memcpy(at + i * sizeof v, &v, sizeof v);
      }
      break;
    case F_FLOAT:
      for (int32_t i = 0; i < given; ++i) {
        const float v = toFloat(line->values[i]);
        std::memcpy(at + i * sizeof v, &v, sizeof v);
      }
      break;
    case F_FLAG: {
      // So "play" alone gives 1, "play" with the value 0 gives 0, and a value that is not a number
      // also gives 0.
      const int32_t v = line->count > 0 ? toInt(line->values[0]) : 1;
      std::memcpy(at, &v, sizeof v);
      break;
    }
  }
}

// Returns an event that is not yet in the list, or null with nothing left allocated. The zero fill
// matters: texts start empty, and next and the resource pointers start null, which append and
// freeEvent rely on.
CsmEvent* newEvent(int32_t kind, uint32_t frame) {
  auto* e = static_cast<CsmEvent*>(MEM_alloc(sizeof(CsmEvent), MEM_ZERO_FILL));
  if (!e) return nullptr;
  e->kind = kind;
  e->frame = frame;
  const PayloadLayout layout = layoutOf(kind);
  if (layout.size) {
    e->payload = MEM_alloc(layout.size, MEM_ZERO_FILL);
    if (!e->payload) {
      MEM_free(e);
      return nullptr;
    }
  }
  if (kind == CSM_EV_AUDIO_DEF) {
    // Zero would count as a real cue or voice, as the tests elsewhere are for >= 0, so the empty
    // state has to be set by hand.
    auto* def = static_cast<CsmAudioDefData*>(e->payload);
    def->cue = -1;
    def->voice = -1;
  }
  return e;
}

// The event's next must be null, as newEvent leaves it. Events stay in script order; frames are
// not compared here.
void append(CsmEvent* e) {
  if (g_parse.tail)
    g_parse.tail->next = e;
  else
    g_parse.scene->events = e;
  g_parse.tail = e;
}

// A feedback event of a start section's file.
CsmEvent* feedbackEvent(const char* file, uint32_t frame) {
  CsmEvent* e = newEvent(CSM_EV_FEEDBACK, frame);
  if (e) copyText(static_cast<CsmFileData*>(e->payload)->filename, file);
  return e;
}

// The voice is stopped before its bank goes, because it was prepared from that bank. Only a bank
// this definition loaded itself is released; one that was found already loaded belongs to someone
// else. The fields go back to their empty state, so a second call does nothing.
void releaseSound(CsmAudioDefData* def) {
  if (def->voice >= 0) SOUND_stopNow(def->voice);
  if (def->ownsBank && def->bank) SOUND_releaseBank(def->bank);
  def->voice = -1;
  def->bank = nullptr;
  def->ownsBank = 0;
  def->cue = -1;
}

// The Sound line of a definition: with one or two values a bank by file name
// (loaded streamed when no loaded bank has it, and then the scene's) and a
// prepared 2-D voice; with three or four an entity-bound 3-D sound whose bank
// must be loaded already or is the entity's ("Entity").
void readSound(CsmAudioDefData* def, const IniLine* line) {
  // A repeated Sound line replaces the earlier one, so what that one acquired must be given back
  // first.
  releaseSound(def);
  def->values = line->count < 4 ? line->count : 4;
  copyText(def->bankName, line->count > 0 ? line->values[0] : "");
  copyText(def->cueName, line->count > 1 ? line->values[1] : "");
  copyText(def->label, line->count > 2 ? line->values[2] : "");
  copyText(def->animName, line->count > 3 ? line->values[3] : "");
  def->entityBound = line->count >= 3;
  def->fromEntity = def->entityBound && strcasecmp(def->bankName, "Entity") == 0;
  // With "Entity" the bank stays null and the cue -1, since the bank depends on an entity that is
  // not looked up here.
  if (line->count == 0 || def->fromEntity) return;
  def->bank = SOUND_findBank(def->bankName);
  // An entity-bound sound never loads a bank: if its bank is not found it keeps bank null and cue
  // -1.
  if (!def->bank && !def->entityBound) {
    def->bank = SOUND_loadStreamedBank(def->bankName);
    def->ownsBank = def->bank != nullptr;
  }
  if (!def->bank) return;
  def->cue = SOUND_findCue(def->bank, def->cueName);
  if (!def->entityBound && def->cue >= 0) def->voice = SOUND_prepare(def->bank, def->cue);
}

// The last definition of the name among the events before `upTo`.
CsmAudioDefData* findDefinition(const char* name, const CsmEvent* upTo) {
  CsmAudioDefData* found = nullptr;
  for (CsmEvent* e = g_parse.scene->events; e && e != upTo; e = e->next) {
    if (e->kind != CSM_EV_AUDIO_DEF) continue;
    auto* def = static_cast<CsmAudioDefData*>(e->payload);
    if (strcasecmp(def->name, name) == 0) found = def;
  }
  return found;
}

// These words also end the end position early, so a word added to the loop in readEntityLine has
// to be added here too, or it would be read as a coordinate.
int isBindingWord(const char* text) {
  return strcasecmp(text, "relative") == 0 || strcasecmp(text, "leave") == 0 || strcasecmp(text, "cleanskel") == 0 ||
         strcasecmp(text, "keep") == 0;
}

// The name an entity line's first value stands for. A number outside the
// slot table, or a slot holding no name, stands for itself.
const char* entityNameOf(const char* value, int32_t position) {
  long long n = 0;
  if (!wholeInteger(value, &n)) return value;
  // A number of 1 or more picks that slot; 0 or less picks the slot of the line's position in the
  // scene. "2" uses slot 2 wherever it stands, while "0" on the third entity line uses slot 3. As
  // positions start at 1, slot 0 is not reached from here.
  const long long slot = n >= 1 ? n : position;
  if (slot < CSM_ENTITY_SLOTS && g_parse.slots && g_parse.slots[slot] && g_parse.slots[slot][0])
    return g_parse.slots[slot];
  return value;
}

// An entity line: name, bone prefix, class, end animation, end position
// ("null" or up to four numbers), then the words relative, leave, cleanskel
// and keep. Values past the twelfth are dropped.
int readEntityLine(CsmAnimationData* anim, const IniLine* line) {
  if (line->count < 1) return 0;
  auto* b = static_cast<CsmEntityBinding*>(MEM_alloc(sizeof(CsmEntityBinding), MEM_ZERO_FILL));
  // As with the other callbacks, a non-zero return ends the reading of the script; the events
  // built so far stay in the scene.
  if (!b) return 1;
  const int32_t count = line->count < CSM_ENTITY_VALUES ? line->count : CSM_ENTITY_VALUES;
  // Counted over the whole scene and not per animation, so the first entity line of a second
  // animation section carries on from the last position of the first.
  const int32_t position = ++g_parse.entityLines;
  // The label keeps the text as written, while entityName gets the name the slot table gives for
  // it.
  copyText(b->label, line->values[0]);
  copyText(b->entityName, entityNameOf(line->values[0], position));
  if (count > 1) copyText(b->bonePrefix, line->values[1]);
  if (count > 2) copyText(b->className, line->values[2]);
  if (count > 3 && strcasecmp(line->values[3], "null") != 0) copyText(b->endAnim, line->values[3]);
  int32_t i = 4;
  if (i < count && strcasecmp(line->values[i], "null") == 0) {
    ++i;
  } else {
    // Up to four numbers from value 4 on, cut short by the first word. With "10", "20", "leave" as
    // values 4 to 6 the position becomes 10, 20, 0, 0 and the words are read from value 6. The
    // limit of 8 keeps the index within the four elements.
    for (; i < count && i < 8 && !isBindingWord(line->values[i]); ++i) {
      b->endPos[i - 4] = toFloat(line->values[i]);
      b->hasEndPos = 1;
    }
  }
  // The words may come in any order, and unknown ones are skipped.
  for (; i < count; ++i) {
    const char* w = line->values[i];
    if (strcasecmp(w, "relative") == 0) b->relative = 1;
    if (strcasecmp(w, "leave") == 0) b->leave = 1;
    if (strcasecmp(w, "cleanskel") == 0) b->cleanskel = 1;
    if (strcasecmp(w, "keep") == 0) b->keep = 1;
  }
  // Walks to the end so that the bindings keep the order of their lines.
  CsmEntityBinding** at = &anim->bindings;
  while (*at) at = &(*at)->next;
  *at = b;
  anim->bindingCount++;
  return 0;
}

int onSection(IniLine* line) {
  const int32_t kind = csm_kindOfSection(line->name);
  // An unknown section name ends the parse instead of being skipped, so later sections are not
  // read either.
  if (kind < 0) return 1;
  CsmEvent* e = newEvent(kind, 0);
  if (!e) return 1;
  append(e);
  g_parse.current = e;
  // Otherwise a frame number in this new section would also move the feedback event of an earlier
  // start section.
  g_parse.feedbackIn = nullptr;
  if (kind == CSM_EV_START_PASSIVE || kind == CSM_EV_START_PASSIVE_RELATIVE) g_parse.scene->passive = 1;
  return 0;
}

int onKey(IniLine* line) {
  CsmEvent* e = g_parse.current;
  // Keys ahead of the first section have no event to go to and are ignored.
  if (!e) return 0;
  if (strcasecmp(line->name, "framenumber") == 0) {
    e->frame = static_cast<uint32_t>(line->count > 0 ? toInt(line->values[0]) : 0);
    // This is the frame number read last, not the largest one; placeFeedbackOut counts back from
    // it.
    g_parse.scene->lastFrame = e->frame;
    // The feedback event may have been made before its start section gave a frame number, so it
    // has to follow when the number comes.
    if (g_parse.feedbackIn) g_parse.feedbackIn->frame = e->frame;
    return 0;
  }
  // The tables fill the payload first, and the switch below then works from the filled fields,
  // such as the file or animation name. Turning the two round would make it act on the old values.
  const PayloadLayout layout = layoutOf(e->kind);
  for (const KeyField* f = layout.fields; f && f->key; ++f)
    if (strcasecmp(f->key, line->name) == 0) fillField(e->payload, *f, line);

  switch (e->kind) {
    case CSM_EV_START:
    case CSM_EV_START_PASSIVE:
    case CSM_EV_START_RELATIVE:
    case CSM_EV_START_PASSIVE_RELATIVE: {
      auto* start = static_cast<CsmStartData*>(e->payload);
      if (strcasecmp(line->name, "feedbackin") == 0 && start->feedbackIn[0]) {
        CsmEvent* in = feedbackEvent(start->feedbackIn, e->frame);
        if (!in) return 1;
        // The event goes into the list right behind the start event, but current still points at
        // the start event, so the section's further keys reach it.
        append(in);
        g_parse.feedbackIn = in;
      } else if (strcasecmp(line->name, "feedbackout") == 0 && start->feedbackOut[0]) {
        // Kept out of the list until the script is read, as its frame depends on the last frame.
        // There is one per scene: a later "feedbackout" just replaces the file name in it.
        if (!g_parse.feedbackOut) g_parse.feedbackOut = feedbackEvent(start->feedbackOut, 0);
        if (!g_parse.feedbackOut) return 1;
        copyText(static_cast<CsmFileData*>(g_parse.feedbackOut->payload)->filename, start->feedbackOut);
      }
      return 0;
    }
    case CSM_EV_ANIMATION:
      if (strcasecmp(line->name, "entity") == 0 || strcasecmp(line->name, "entitysub") == 0)
        return readEntityLine(static_cast<CsmAnimationData*>(e->payload), line);
      return 0;
    case CSM_EV_AUDIO_DEF:
      if (strcasecmp(line->name, "Sound") == 0) readSound(static_cast<CsmAudioDefData*>(e->payload), line);
      return 0;
    case CSM_EV_AUDIO_REF:
      if (strcasecmp(line->name, "name") == 0) {
        auto* ref = static_cast<CsmAudioRefData*>(e->payload);
        ref->def = findDefinition(ref->name, e);
      }
      return 0;
    case CSM_EV_CAMERA:
      if (strcasecmp(line->name, "animname") == 0) {
        auto* cam = static_cast<CsmCameraData*>(e->payload);
        // A repeated line would otherwise leak the animation made for the earlier name.
        if (cam->anim) CAMANIM_free(cam->anim);
        cam->anim = cam->animName[0] ? CAMANIM_new(cam->animName) : nullptr;
      }
      return 0;
    case CSM_EV_STOP:
      // Any key but the frame number is the section's last line, and the
      // script's: nothing after it is read.
      copyText(g_parse.scene->endScript, static_cast<CsmFileData*>(e->payload)->filename);
      return 1;
    default: return 0;
  }
}

// The feedback-out event fires the file's length before the scene's last
// frame (never before frame 0), ahead of the first event after it.
// The length may come from parsing the feedback file itself, which uses the
// parse state: the scene is taken from it before.
void placeFeedbackOut(CsmEvent* out) {
  CsmScene* scene = g_parse.scene;
  const char* file = static_cast<CsmFileData*>(out->payload)->filename;
  const int64_t length = g_script.feedback.getLength ? g_script.feedback.getLength(file) : 0;
  // Signed 64-bit arithmetic lets a long feedback go below zero and be clamped, where unsigned
  // frames would wrap round to a huge number. With the last frame 300 and a length of 40 the event
  // fires at 259; with a length of 400 it fires at 0.
  const int64_t frame = static_cast<int64_t>(scene->lastFrame) - length - 1;
  out->frame = frame < 0 ? 0u : frame > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(frame);
  // Passing events of an equal frame puts the new one behind them: among frames 0, 100, 259 and
  // 300, an event for 259 lands just before 300.
  CsmEvent** at = &scene->events;
  while (*at && (*at)->frame <= out->frame) at = &(*at)->next;
  out->next = *at;
  *at = out;
}

// Releases what the payload owns, then the payload, then the event. It does not follow next, so
// the caller must have read that before. The definition an audio reference points to is owned by
// its own event and is not touched here.
void freeEvent(CsmEvent* e) {
  switch (e->kind) {
    case CSM_EV_ANIMATION: {
      auto* anim = static_cast<CsmAnimationData*>(e->payload);
      for (CsmEntityBinding* b = anim->bindings; b;) {
        CsmEntityBinding* next = b->next;
        if (b->spheres) MEM_free(b->spheres);
        if (b->boneMap) MEM_free(b->boneMap);
        MEM_free(b);
        b = next;
      }
      break;
    }
    case CSM_EV_AUDIO_DEF: releaseSound(static_cast<CsmAudioDefData*>(e->payload)); break;
    case CSM_EV_CAMERA: {
      auto* cam = static_cast<CsmCameraData*>(e->payload);
      if (cam->anim) CAMANIM_free(cam->anim);
      break;
    }
    default: break;
  }
  if (e->payload) MEM_free(e->payload);
  MEM_free(e);
}

}  // namespace

// Overwrites the slots without freeing them, so it may run only when they hold no names;
// csm_scriptShutdown clears them first for that reason.
void csm_scriptInit() {
  std::memset(&g_script, 0, sizeof g_script);
  std::memset(&g_parse, 0, sizeof g_parse);
}

void csm_scriptShutdown() {
  csm_clearEntityNames();
  csm_scriptInit();
}

const CsmFeedbackFuncs* csm_feedbackFuncs() { return &g_script.feedback; }

void CSM_setFeedbackFuncs(const CsmFeedbackFuncs* funcs) {
  // The table is copied, so the caller's need not outlive the call. Null empties the functions,
  // and a feedback length then counts as 0.
  g_script.feedback = funcs ? *funcs : CsmFeedbackFuncs{};
}

// Checked by CSM_fetchScript; csm_parseScript still parses a text given to it directly.
void csm_setScriptsDisabled(int32_t flag) { g_script.disabled = flag; }
int32_t csm_scriptsDisabled() { return g_script.disabled; }

void CSM_setEntityName(int32_t slot, const char* name) {
  if (slot < 0 || slot >= CSM_ENTITY_SLOTS) return;
  // The copy is made before the old name is freed, so a failed allocation leaves the slot as it
  // was, and the slot's own current string may be passed in. A null name empties the slot.
  char* copy = nullptr;
  if (name) {
    const size_t n = std::strlen(name) + 1;
    copy = static_cast<char*>(MEM_alloc(static_cast<uint32_t>(n), 0));
    if (!copy) return;
    std::memcpy(copy, name, n);
  }
  if (g_script.slots[slot]) MEM_free(g_script.slots[slot]);
  g_script.slots[slot] = copy;
}

// The string stays owned by the table and is gone once the slot is set again or the names are
// cleared.
const char* csm_getEntityName(int32_t slot) {
  return slot >= 0 && slot < CSM_ENTITY_SLOTS ? g_script.slots[slot] : nullptr;
}

void csm_clearEntityNames() {
  // Taken by reference so that the null lands in the table itself and no freed pointer stays
  // behind.
  for (char*& s : g_script.slots) {
    if (s) MEM_free(s);
    s = nullptr;
  }
}

int32_t csm_kindOfSection(const char* name) {
  for (const SectionName& s : kSections)
    if (strcasecmp(s.name, name) == 0) return s.kind;
  return -1;
}

// Returns null only when the scene itself cannot be allocated. If a callback ends the parse early,
// the scene comes back with the events read so far. The caller owns it and frees it with
// CSM_freeScene.
CsmScene* csm_parseScript(const char* text, int32_t length, const char* const* slots) {
  auto* scene = static_cast<CsmScene*>(MEM_alloc(sizeof(CsmScene), MEM_ZERO_FILL));
  if (!scene) return nullptr;
  g_parse = ParseState{};
  g_parse.scene = scene;
  g_parse.slots = slots;
  FILE_parseIni(text, length, onSection, onKey);
  // Working out the length may run another parse that resets the global state, so from here on the
  // local scene pointer is used and g_parse is not relied on.
  if (g_parse.feedbackOut) placeFeedbackOut(g_parse.feedbackOut);
  g_parse = ParseState{};
  return scene;
}

CsmScene* CSM_fetchScript(const char* file) {
  // Leaving here, or when the file does not load, keeps the entity names in their slots for a
  // later fetch.
  if (g_script.disabled || !file) return nullptr;
  auto* text = static_cast<char*>(FILE_load(file, 0));
  if (!text) return nullptr;
  CsmScene* scene = csm_parseScript(text, static_cast<int32_t>(MEM_getSize(text)), g_script.slots);
  // The text can go at once, since the events hold copies of their strings. The names are cleared
  // next, so each parsed script needs its slots set anew.
  MEM_free(text);
  csm_clearEntityNames();
  return scene;
}

void CSM_freeScene(CsmScene* scene) {
  if (!scene) return;
  for (CsmEvent* e = scene->events; e;) {
    // Read before freeEvent, which frees the block holding it. Audio references may outlive their
    // definition during this loop, which is harmless as freeing them never looks at it.
    CsmEvent* next = e->next;
    freeEvent(e);
    e = next;
  }
  MEM_free(scene);
}
