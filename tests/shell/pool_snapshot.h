// The use of every named memory pool, to compare before and after.
#pragma once
#include <map>
#include <string>

#include "shell/core/memory.h"

namespace pooltest {

inline std::map<std::string, MemPoolInfo> snapshot() {
  std::map<std::string, MemPoolInfo> out;
  for (MemPool* p = MEM_poolFind(nullptr); p; p = p->next) {
    if (!p->name[0]) continue;
    MemPoolInfo info = {};
    MEM_getPoolInfo(p->name, &info);
    out[p->name] = info;
  }
  return out;
}

}  // namespace pooltest
