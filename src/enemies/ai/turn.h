// Turning an enemy about the vertical axis toward its wanted direction, or
// toward its target, by at most a rate (radians per frame at 30 frames per
// second) scaled by the frame time. The model's row 1 points away from where
// it faces.
//
// Main thread only.
#pragma once

struct EntityRec;

void ENEMY_turnToDir(EntityRec* enemy, float rate);
// Sets the wanted direction to the unit vector toward the target first.
void ENEMY_turnToTarget(EntityRec* enemy, float rate);
// The same toward any entity with a model.
void ENEMY_turnToEntity(EntityRec* enemy, EntityRec* other, float rate);
