// Threads and locks of the platform layer.
#pragma once
#include <atomic>
#include <cstdint>

// A re-entrant lock: the thread that holds it may take it again; every enter
// needs a matching leave.
struct PfLock;

PfLock* PF_lockCreate();
void PF_lockDestroy(PfLock* lock);
void PF_lockEnter(PfLock* lock);
void PF_lockLeave(PfLock* lock);

// Sleeping on a word, the ground the shell's own locks are built on.
// PF_waitWord sleeps while `word` holds `expected`, for at most `timeoutMs`
// milliseconds; it may also return early (a wake, a change of the word, a
// signal), so callers look at the word again. PF_wakeWord wakes one thread
// sleeping on `word`.
void PF_waitWord(std::atomic<uint32_t>* word, uint32_t expected, uint32_t timeoutMs);
void PF_wakeWord(std::atomic<uint32_t>* word);
