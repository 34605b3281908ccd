// Small routines shared by the renderer's modules.
#pragma once

struct VEC3;

// Takes any arguments and does nothing: a placeholder callback.
void IV_emptyFunction(...);
// out = a - b componentwise; out may be one of the inputs.
void IV_vecSub(VEC3* out, const VEC3* a, const VEC3* b);
// a.x b.x + a.y b.y + a.z b.z.
float IV_vecDot(const VEC3* a, const VEC3* b);
