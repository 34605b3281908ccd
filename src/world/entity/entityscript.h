// The script side of entities: creating script objects for ET_NEW, removing
// a dead entity's object from its table, the `matrix` field, and reading
// entities from script values. Every function takes the script lock.
#pragma once
#include "script/core/script.h"

struct EntityRec;
struct MTX;

// Makes the object of class `className` named `name`: `Class:new{name = ...}`
// (with `table = tableName` when one is given), stored under the name in the
// table found along the dotted path `tableName`, else in `Global`. The names
// are passed as values, never as script text. An unknown class, or a table
// path that names no table, makes nothing.
void entity_scriptNew(const char* name, const char* className, const char* tableName);
// The same with more text fields in the constructor's table: `fields` holds
// `fieldCount` pairs of field name and value.
void entity_scriptNewFields(const char* name, const char* className, const char* tableName,
                            const char* const* fields, int fieldCount);
// Sets the entity's field to nil in the table named by its object's field
// `table` (a dotted path), else in `Global`; 1 when a table was found.
int entity_removeFromTable(EntityRec* e);
// Gives the script object a read-only `matrix` table over the matrix.
void entity_setMatrixField(EntityRec* e, MTX* matrix);
