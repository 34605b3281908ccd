// Cut-scene scripts and feedback files: one text format, a timeline of
// sections read with the key/value parser, each section one event at a frame
// number (30 frames per second). CSM_fetchScript parses a file into a scene:
// a list of events in file order, each with a payload record of its kind.
// Camera animations are loaded and 2-D sounds prepared while parsing, so
// that starting a scene costs nothing more. The manager runs the scenes;
// this module only reads them and frees them. Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"
#include "shell/file/ini.h"

struct Animator;
struct CamAnim;
struct EntityRec;
struct SoundBank;

// Event kinds, as numbered by the section table.
enum {
  CSM_EV_START = 0,
  CSM_EV_START_PASSIVE = 1,
  CSM_EV_ANIMATION = 2,
  CSM_EV_LUAFILE = 3,
  CSM_EV_LUASTRING = 4,
  CSM_EV_AUDIO_DEF = 5,
  CSM_EV_AUDIO_REF = 6,
  CSM_EV_PARTICLE = 7,
  CSM_EV_STOP = 8,
  CSM_EV_LOOP = 9,
  CSM_EV_SCENE = 10,
  CSM_EV_ACTIVE = 11,
  CSM_EV_PASSIVE = 12,
  CSM_EV_GOTO_SCREEN = 13,
  CSM_EV_CAMERA = 14,
  CSM_EV_CAMERA_RESTORE = 15,
  CSM_EV_PAD_RUMBLE = 16,
  CSM_EV_FADE_SCREEN = 17,
  CSM_EV_SHAKE_SCREEN = 18,
  CSM_EV_FRAME_BAR = 19,
  CSM_EV_SWAP_MODEL = 20,
  CSM_EV_MESSAGE = 21,
  CSM_EV_ANIMATIC = 22,
  CSM_EV_START_RELATIVE = 23,
  CSM_EV_START_PASSIVE_RELATIVE = 24,
  CSM_EV_HIDE_ENTITY = 28,
  CSM_EV_REVEAL_ENTITY = 29,
  CSM_EV_HX_FEEDBACK = 30,
  CSM_EV_ZOOM_CAMERA = 31,
  CSM_EV_FEEDBACK = 32,
};

enum {
  CSM_TEXT_SIZE = INI_TOKEN_SIZE,  // every text of a payload, terminated
  CSM_ENTITY_SLOTS = 20,           // entity name slots 0 to 19
  CSM_ENTITY_VALUES = 12,          // values of an entity line
};

typedef char CsmText[CSM_TEXT_SIZE];

// One entity line of an "animation" section. The run-time fields are the
// manager's, empty after parsing.
struct CsmEntityBinding {
  CsmEntityBinding* next;
  CsmText label;       // the first value as written
  CsmText entityName;  // the name it stands for (a slot's name, or the label)
  CsmText bonePrefix;
  CsmText className;
  CsmText endAnim;     // "" for none ("null")
  int32_t hasEndPos;
  float endPos[4];
  int32_t relative;
  int32_t leave;
  int32_t cleanskel;
  int32_t keep;
  int32_t created;     // the manager made the entity for this line
  EntityRec* entity;
  uint32_t serial;     // the entity's serial when it was bound
  void* model;
  Animator* animPlayer;
  void* boneMap;       // per bone of the entity's animator, the streamed bone
  float savedMatrix[16];
  // The streamed animation's root-bone control at the scene's first frame:
  // the origin a relative binding is placed from.
  VEC3 origin;
  QUAT rotation;
  VEC3 scale;
  // The bounding spheres of the model's objects before they were grown
  // (four floats per object), restored when the entity is given back.
  int32_t sphereCount;
  float* spheres;
};

// Payloads by kind. Values a section leaves out are 0 or empty.
struct CsmStartData {  // 0, 1, 23, 24
  CsmText feedbackIn;
  CsmText feedbackOut;
};
struct CsmFileData {  // 3 luafile, 8 stop, 10 scene, 32 feedback
  CsmText filename;
};
struct CsmAnimationData {  // 2
  CsmText animName;
  CsmText filename;
  int32_t maxChunkSize;
  int32_t bindingCount;
  CsmEntityBinding* bindings;  // in file order
  // The manager's while the scene runs.
  int32_t prepared;
  int32_t started;
  int32_t stream;  // the file stream, -1 none
  Animator* animator;
};
struct CsmLuaStringData {  // 4
  CsmText string;
};
struct CsmAudioDefData {  // 5
  CsmText name;
  int32_t values;       // of the Sound line: 0 (none) to 4
  CsmText bankName;     // the bank file, or "Entity"
  CsmText cueName;
  CsmText label;        // entity-bound: the entity line's label
  CsmText animName;     // and its animation section's animName
  int32_t entityBound;  // 3 or 4 values: played in 3-D at the entity
  int32_t fromEntity;   // the bank is the entity's, asked for at play time
  SoundBank* bank;      // null when none was found or loaded
  int32_t ownsBank;     // loaded for this scene: freed with it
  int32_t cue;          // -1 when unknown
  int32_t voice;        // the prepared 2-D voice's key, -1 none
  // Entity-bound: the binding it plays at and the position its voice
  // follows, copied from the entity once a frame under the audio lock (the
  // audio thread never reads an entity).
  CsmEntityBinding* binding;
  float position[3];
};
struct CsmAudioRefData {  // 6
  CsmText name;
  int32_t play;
  int32_t stop;
  CsmAudioDefData* def;  // the last earlier definition of the name, or null
};
struct CsmParticleData {  // 7
  CsmText systemName;
  CsmText entityName;
  CsmText boneName;
  int32_t index;
};
struct CsmGotoScreenData {  // 13
  CsmText screenName;
};
struct CsmCameraData {  // 14
  CsmText animName;
  CamAnim* anim;  // loaded while parsing; null when it did not load
};
struct CsmCameraRestoreData {  // 15
  CsmText cameraName;
};
struct CsmPadRumbleData {  // 16
  int32_t padIndex;
  int32_t rumbler;
  float value;
};
struct CsmFadeData {  // 17 fadeScreen, 19 frameBar
  float fadeFrom[4];
  float fadeTo[4];
  float frames;
  int32_t relative;  // fadeScreen only
};
struct CsmShakeData {  // 18
  float values[3];
};
struct CsmSwapModelData {  // 20
  CsmText animName;
  CsmText entityName;
  CsmText modelName;
  CsmText modelAnimName;
  int32_t index;
};
struct CsmMessageData {  // 21
  CsmText message;
  CsmText entityName;
};
struct CsmAnimaticData {  // 22
  CsmText image;
};
struct CsmEntityData {  // 28 hideEntity, 29 revealEntity
  CsmText entityName;
};
struct CsmHxFeedbackData {  // 30 hxfeedback, 31 zoomcamera
  float amount;
  float duration;
  int32_t relative;  // zoomcamera only
  int32_t pop;
};

struct CsmEvent {
  CsmEvent* next;
  int32_t kind;
  uint32_t frame;
  void* payload;  // the kind's record, null for kinds without keys
};

struct CsmScene {
  CsmEvent* events;  // in file order (a feedback-out event inserted by frame)
  int32_t passive;   // a passive start section was read
  CsmText endScript; // the "stop" section's filename, "" for none
  uint32_t lastFrame;
};

// What the feedback module provides to the parser and the manager; a null
// slot does nothing and answers 0.
struct CsmFeedbackFuncs {
  // The last frame of a feedback file.
  int32_t (*getLength)(const char* file);
  // Feedback sequences off (nonzero) or on.
  void (*setDisabled)(int32_t flag);
  // Starts a feedback file.
  void (*runFile)(const char* file);
  // A fade from the current fade colour to `to` over `frames` frames; `done`
  // (may be null) runs when it ends.
  void (*fadeTo)(const float to[4], float frames, void (*done)());
  // The screen and pad effect of an event of kind 16 to 19, 22, 30 or 31,
  // with the event's payload record.
  void (*effect)(int32_t kind, const void* payload);
};
// The installed table (every slot may be null).
const CsmFeedbackFuncs* csm_feedbackFuncs();

// Clears the module's state (the name slots, the feedback table, the
// disabled flag); the shut-down frees the stored names.
void csm_scriptInit();
void csm_scriptShutdown();

// Installs the feedback table (copied); null empties it.
void CSM_setFeedbackFuncs(const CsmFeedbackFuncs* funcs);
// While set, no script is fetched.
void csm_setScriptsDisabled(int32_t flag);
int32_t csm_scriptsDisabled();

// Stores a copy of the name in slot 0 to 19 for the next script fetched,
// freeing the one before; null empties the slot. Other slots are ignored.
void CSM_setEntityName(int32_t slot, const char* name);
// The name in a slot, null when empty or out of range.
const char* csm_getEntityName(int32_t slot);
void csm_clearEntityNames();

// The scene of a script file; null while disabled or when the file cannot
// be read. The entity name slots are empty afterwards.
CsmScene* CSM_fetchScript(const char* file);
// The scene of `length` bytes of script text; entity lines read their
// numbered names from `slots` (CSM_ENTITY_SLOTS entries, may be null).
CsmScene* csm_parseScript(const char* text, int32_t length, const char* const* slots);
// Frees a scene, its payloads and bindings, its camera animations, the
// voices its definitions prepared and the banks they loaded themselves.
void CSM_freeScene(CsmScene* scene);

// The kind of a section name (any letter case), -1 for none.
int32_t csm_kindOfSection(const char* name);
