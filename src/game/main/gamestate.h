// The game main's flags and the record of game-wide pointers, read and
// written directly across the game, the enemies and the areas above them.
#pragma once
#include <cstdint>

struct EntityRec;
struct EntityList;
struct WcollMesh;
struct ElemPool;

enum { GAME_INIT_STAGES = 9 };

// The game main's state flags (32-bit words, all 0 at load unless stated).
struct GameMainState {
  int32_t running;              // 1 from the pre-window set-up until IV_stopRunning
  int32_t screenPhase;          // 0 start screens, 1 title phase, 2 in game
  int32_t screenIndex;          // the screen table's row last served
  int32_t nextScreenRequested;  // a screen asks for the next screen of its phase
  int32_t pictureHeld;          // no renderer frame begins while set
  int32_t pictureRelease;       // clears pictureHeld and itself at the end of a frame
  int32_t paused;
  int32_t lastPaused;
  int32_t hubReturnRequested;   // the in-game menus ask for the hub level
  int32_t inGameLoop;
  int32_t segmentChanging;
  int32_t segmentActivated;
  int32_t levelActive;
  int32_t selectedLevel;        // 0 to 14: the level the next segment enter warps to
  int32_t instagib;
  int32_t smartbomb;
  int32_t gameStateBit;         // kept in save games
  // The render contexts: the game, "FX" and "uiScreens" contexts.
  int32_t gameContext;
  int32_t fxContext;
  int32_t uiContext;
  void* particleEngine;         // the game's particle engine
  void* uiParticleEngine;       // where the interface's effect objects live
  float cameraNear;             // handed to the game camera: 1.0
  float cameraFar;              // 1000.0
  // Flags the areas above the game set and read.
  int32_t frozen;               // player and enemy updates stop while set
  int32_t loadingScreen;
  int32_t pauseAllowed;
  int32_t saveInProgress;
  int32_t inGameMenuUp;
  int32_t noBlood;              // blood splats off while nonzero
  // One done-flag per init stage; the pre-window set-up clears them.
  int32_t initStageDone[GAME_INIT_STAGES];
};

// The game's global record of shared pointers, in this order.
struct GameGlobals {
  WcollMesh* levelCollision[2];  // the level collision pair
  EntityList* helperList;        // the first physical entity list
  EntityList* entityList;        // the second physical entity list
  float enemyAnimSpeed;          // 1.0
  int32_t locationActivated;
  ElemPool* soundNotePool;       // the words of SOUNDNOTE: notes
  EntityRec* player;
  int32_t playerClassRegistered;
  // Things shown once per game (help overlays), by bit.
  uint32_t oneShotFlags;
  // Killing moves are allowed in the countries that restrict them.
  int32_t killingMovesAllowed;
};

extern GameMainState IV_mainState;
extern GameGlobals IV_globals;

// The player entity, none before one exists.
EntityRec* IV_getPlayer();
// Lets every loop of the game main end in order.
void IV_stopRunning();
