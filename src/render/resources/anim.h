// Animation resources: a master stands for one loaded animation file and
// keeps its animation-cache key; an instance owns a live node of the
// animation system and is released when that node is freed.
#pragma once
#include <cstdint>

struct AnimNode;

struct HX_ANIM {
  char* fileName;  // the expanded "%s.ANI" path; an instance points at its master's
  int32_t master;  // 1 for a master, which owns the name
  int32_t keep;    // a kept master survives the animation purges
  uint32_t cacheKey;
  int16_t refCount;
  HX_ANIM* masterAnim;  // an instance's master, null for a master
  HX_ANIM* next;        // database list
  AnimNode* node;       // an instance's playing node; null in a master after loading
};

// A registered master for the file, holding a new node of it (whose free
// callback releases the record); null when memory is short.
HX_ANIM* HX_animLoad(const char* path, uint32_t nodeFlags, float rate);
// A new instance of the master with its own node (rate 30): one more
// reference on the master.
HX_ANIM* HX_animInstanceCreate(HX_ANIM* master, uint32_t nodeFlags);
// Releases the cache entry when asked and the record has a cache key, frees
// a master's name, then the record.
void HX_animFree(HX_ANIM* anim, int releaseCache);
// The node free callback: releases the record through the database.
void hx_animNodeFreed(void* anim);
