// Context models: animated, collidable models (levers, doors, beams, ropes,
// save shrines) with which the player performs a context action. Touching
// one while meeting its requirements (item, weapon level, magic) shows the
// prompt and offers it to the player; performing the action starts the
// model's scripted event with the player, a camera helper and the model,
// which reports its end with CONTEXT:FINISHED.
#pragma once
#include <cstdint>

struct EntityRec;
struct EcollTouch;

enum : int32_t {
  CONTEXT_TYPE_CODE = 11,
  CONTEXT_USABLE = 1,
  CONTEXT_IN_USE = 2,
  CONTEXT_USED_UP = 4,
  CONTEXT_ITEM_NOTHING = 11,
  CONTEXT_CAMERAS = 2,
};

#define CONTEXT_FINISHED "CONTEXT:FINISHED"

// The flags word of a context model (0 for another entity).
uint32_t CONTEXT_flags(EntityRec* model);
// Makes the model usable (on not 0) or not: the usable bit of its flags
// word; nothing for another entity.
void CONTEXT_setActive(EntityRec* model, int32_t on);
// The model's action id (the player update asks for it); 0 for another.
int32_t HELPER_contextModelAction(EntityRec* model);
// Starts the model's event for the player (the player update's call).
void HELPER_contextModelActivate(EntityRec* model, EntityRec* player);
// The hint number chosen at the last failed item requirement (0 none).
int32_t CONTEXT_lastHint();
// The contact callback (the entity collision calls it through the model's
// touched slot).
void CONTEXT_contact(const EcollTouch* touch);

// The kind's state function of the saved entity states: the save form
// (mode CONTEXT_STATE_SAVE) answers the data size, 4, and in the second pass
// (pass 1) writes the little-endian word: low 16 bits 4, bit 16 the usable
// bit, bit 17 the used-up bit (also set while the state "inactive" is on).
// The restore form (mode CONTEXT_STATE_RESTORE) reads up to `size` bytes of
// that word and copies the two bits back; it answers the bytes read.
enum : int32_t { CONTEXT_STATE_SAVE = 0, CONTEXT_STATE_RESTORE = 1, CONTEXT_STATE_BYTES = 4 };
int32_t CONTEXT_stateFunction(int32_t mode, EntityRec* model, int32_t pass, uint8_t* data, int32_t size);

void HELPER_registerContextModels();
void HELPER_shutdownContextModels();
void HELPER_clearContextModels();
