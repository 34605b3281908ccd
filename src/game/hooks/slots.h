// The machinery shared by the game's hook records: every slot starts with a
// neutral answer (nothing done, none or 0), and a record handed in by its
// owning area keeps the neutral answer wherever it leaves a slot empty.
#pragma once

template <typename F>
struct HookNeutral;
template <typename R, typename... A>
struct HookNeutral<R (*)(A...)> {
  static R call(A...) { return R(); }
};
// Slots of printf-style functions.
template <typename R, typename... A>
struct HookNeutral<R (*)(A..., ...)> {
  static R call(A..., ...) { return R(); }
};

// Declares a member slot with its neutral answer as the initial value.
#define GAME_HOOK_MEMBER(ret, name, params) ret(*name) params = HookNeutral<ret(*) params>::call;
// Puts the neutral answer back into an empty slot of `rec`.
#define GAME_HOOK_FILL(ret, name, params) \
  if (!rec.name) rec.name = HookNeutral<ret(*) params>::call;
