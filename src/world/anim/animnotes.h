// Animation notes and anim variables.
//
// Notes are texts on a bone at a frame. After the root node of an animator
// has been evaluated, the latest note its bone has passed fires once: it is
// handed to the handler registered for its prefix (compared ignoring case),
// with the animator, the animator bone, the text after the prefix and the
// animator's owner. Anim variables are keyed values per bone and id, sampled
// at the node's time on every evaluation and read back through the node.
#pragma once
#include <cstdint>

#include "world/anim/animcache.h"

struct Animator;
struct AnimNode;

// The handler for a prefix (the text is referred to, not copied). 0 when the
// table is full; a prefix already registered (ignoring case) is fatal.
int ANM_addNoteHandler(const char* prefix, AnimNoteHandlerFn handler);
// 1 when the handler of the prefix was removed, 0 when there is none.
int ANM_removeNoteHandler(const char* prefix);
// Forgets the notes fired, so that due notes fire again.
void ANM_resetNotes(Animator* animator);
// Fires the due notes of the root node (run by ANM_evaluate).
void ANM_dispatchNotes(Animator* animator, AnimNode* root);

// Samples every variable of the node at its time (run by node evaluation).
void ANM_nodeSampleVars(AnimNode* node);
// The index of the node's variable of a file bone and id; -1 when absent.
int32_t ANM_nodeFindVar(const AnimNode* node, int32_t bone, int32_t id);
// Copies the variable's value (one float, or three for a vector) into out;
// 1, or 0 for an index the node does not have.
int ANM_nodeGetVar(const AnimNode* node, int32_t index, float* out);
