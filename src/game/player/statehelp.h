// Small helpers shared by the player's move tests and state behaviours: the
// player's block, animator and tables, the state's own animation node, node
// fractions and ramps, and the lock target.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct AnimNode;
struct AnimOp;
struct AnimTable;
struct Animator;
struct EntityRec;
struct PlayerDataBlock;
struct PlayerStateRow;

typedef int (*AnimNodeCallback)(AnimNode* node, void* user);

Animator* PLAYER_animator(EntityRec* player);
// The current weapon's animation table, and its row of the current state
// (none without move data).
AnimTable* PLAYER_animTable(EntityRec* player);
const PlayerStateRow* PLAYER_currentRow(EntityRec* player);
// The node of the current state's own animation (the root for a state
// without one); none when that animation is not playing.
AnimNode* PLAYER_stateNode(EntityRec* player);
// 1 when the node cannot play: missing (its clip did not load) or of length
// 0. A state that waits for such a node ends in the frame it starts.
int PLAYER_nodeUnplayable(const AnimNode* node);
// Node time over length. A missing node, or one of length 0, counts as at
// its end (1.0).
float PLAYER_nodeFraction(const AnimNode* node);
// 1 when the node's next advance reaches its end; a missing node has ended.
int PLAYER_nodeEnds(const AnimNode* node);
// The root node's animation id, 0 without one.
int32_t PLAYER_rootAnimId(EntityRec* player);
// Where the player's head is (its root position without a head bone).
VEC3 PLAYER_headPosition(EntityRec* player);

// The first operator made a ramp of the given kind from start to end over
// `frames`, calling `done` (with user) when it completes.
AnimOp* PLAYER_setRamp(AnimNode* node, int32_t kind, float start, float end, float frames, AnimNodeCallback done,
                       void* user);
// Completion callback that takes a faded-out node from the player's tree
// and frees it.
int PLAYER_fadedDone(AnimNode* node, void* player);

// The lock target's entity, none when it is unset or gone.
EntityRec* PLAYER_lockTargetEntity(EntityRec* player);
// The frame time in seconds and the frame step (frame time x 30, x 60).
float PLAYER_frameTime();
float PLAYER_frameStep30();
float PLAYER_frameStep60();
