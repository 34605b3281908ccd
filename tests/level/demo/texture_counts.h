// The renderer's textures by name with their reference counts, and what
// differs between two such readings: a whole run gives back every
// reference it took.
#pragma once
#include <map>
#include <string>

#include "render/resources/database.h"
#include "render/resources/texture.h"

namespace texturecount {

inline std::map<std::string, int32_t> read() {
  std::map<std::string, int32_t> counts;
  for (auto* t = *reinterpret_cast<HX_TEXTURE**>(DB_getList(DB_KIND_TEXTURE)); t; t = t->next)
    counts[t->name ? t->name : ""] += t->refCount;
  return counts;
}

// Each texture whose count is not as it was at the start (a texture not
// there then started at 0), with both counts; empty when all are back.
inline std::string changes(const std::map<std::string, int32_t>& start, const std::map<std::string, int32_t>& end) {
  std::string out;
  for (const auto& [name, count] : end) {
    const auto at = start.find(name);
    const int32_t before = at == start.end() ? 0 : at->second;
    if (count != before) out += name + " " + std::to_string(count) + " (from " + std::to_string(before) + "); ";
  }
  for (const auto& [name, count] : start)
    if (!end.count(name) && count != 0) out += name + " gone (from " + std::to_string(count) + "); ";
  return out;
}

}  // namespace texturecount
