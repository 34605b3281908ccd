// The pickup table's name look-up as the spawners use it: a type name written
// "Pup#" and a name, and an item, resolved to a pickup type and item. Until
// the pickup table exists no name resolves.
#pragma once
#include <cstdint>

// 1 with the type and item written out, 0 when the names resolve to nothing.
int32_t PUP_parseTypeAndObject(const char* typeName, const char* itemName, int32_t* type, int32_t* item);
