// Process-level services of the platform layer: the root memory block, pages
// and their protection, and ending the process.
#pragma once
#include <cstddef>
#include <cstdint>

// Takes a block of at least `size` bytes from the operating system, zero-filled
// and page-aligned; null when it cannot be had. The block is never given back.
void* PF_allocRoot(size_t size);

// Size of one memory page in bytes.
uint32_t PF_pageSize();

// Changes the protection of whole pages starting at `pageStart` (page-aligned):
// readOnly nonzero makes them read-only, 0 read-write. Answers 1 on success.
int PF_protectPages(void* pageStart, size_t length, int readOnly);

// Ends the process through the runtime's exit, so exit handlers run.
[[noreturn]] void PF_exit(int code);
// Ends the process at once: what was written to the standard streams is
// flushed, but no exit handler runs. For fatal ends, where nothing was shut
// down: the memory the program still holds then is not lost memory, and the
// sanitizers' end-of-run leak check (an exit handler) does not report it.
[[noreturn]] void PF_exitAtOnce(int code);

// The real path of the running program (from the system, not the command
// line's text, which whoever starts the process controls), at most `size` - 1
// characters; answers its length, 0 when it cannot be read or does not fit.
uint32_t PF_getProgramPath(char* out, uint32_t size);
