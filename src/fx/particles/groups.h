// Particle groups: the named sets of systems that game code starts and stops,
// each running on up to 20 reference matrices, with a status (1 on, 0 off,
// -1 pending) and copies hung off it so that one effect runs at several
// places at once. The list of every loaded group belongs to the effects
// layer; searches by name or id, PART_removeRefMatrix and PART_pause visit
// the groups of the list and never their copies.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

// The head of the list of loaded groups, the particle clock (frames) and the
// pause flag: the effects layer's, kept here where the operations read them.
PartGroup** PART_groupList();
// Whoever links groups into the list or cuts them off calls
// PART_groupListEdited, which changes the list's serial: a group found in the
// list while the serial is unchanged is still there, under the same name.
uint32_t PART_groupListSerial();
void PART_groupListEdited();
uint32_t* PART_particleClock();
int32_t PART_isPaused();

PartGroup* PART_findGroup(const char* name);
PartGroup* PART_findGroupById(int32_t id);
int32_t PART_findGroupIdByName(const char* name);
// 1 and the status when the group exists; 0.
int32_t PART_getGroupStatusById(int32_t id, int32_t* status);
// Switches a group on (1) or off (0) or sets it pending (-1): 0 for a null
// group, -1 when it became pending, otherwise 1.
int32_t PART_setGroupStatus(PartGroup* group, int32_t request);
void PART_groupStop(PartGroup* group);
// The group or copy that took the matrix, or null.
PartGroup* PART_addRefMatrix(PartGroup* group, const MTX* matrix);
// Detaches the matrix from every group of the list; true when any held it.
int32_t PART_removeRefMatrix(const MTX* matrix);
PartGroup* PART_findGroupCopy(PartGroup* group, const MTX* matrix);
// Appends a copy with its own particles to the group's copies; 1, also for
// a null group. Fatal texts "Couldn't allocate memory for COPY
// PARTSYSTEMGROUP", "... COPY PARTSYSTEM", "... COPY PARTICLE list" when
// particle memory has no room.
int32_t PART_makeGroupCopy(PartGroup* group);
int32_t PART_combineGroups(const char* first, const char* second);
PartSystem* PART_findSystem(const char* systemName, const char* groupName);
void PART_pause(int32_t paused);
