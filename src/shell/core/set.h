// Unordered sets of pointers; nodes come from one shared block list.
#pragma once
#include <cstdint>

// A node of the shared "SET" list.
struct SetNode {
  uint32_t inUse;
  void* value;
  SetNode* next;
  SetNode* prev;
};

struct PointerSet {
  SetNode* first;
  int32_t count;
};

void SET_init(PointerSet* set);
void SET_destroy(PointerSet* set);
void SET_add(PointerSet* set, void* p);
int SET_contains(PointerSet* set, void* p);
void SET_remove(PointerSet* set, void* p);
int32_t SET_count(PointerSet* set);
SetNode* SET_next(PointerSet* set, SetNode* node);
void* SET_nodeValue(SetNode* node);
void SET_shuffle(PointerSet* set);
