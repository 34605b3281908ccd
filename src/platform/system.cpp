/*
 * Wraps single operating-system and C-library calls for memory pages, process exit and the
 * program's path; the functions do not depend on one another.
 */
#include "platform/system.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

void* PF_allocRoot(size_t size) {
  if (size == 0) return nullptr;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

uint32_t PF_pageSize() {
  static const uint32_t size = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  return size;
}

int PF_protectPages(void* pageStart, size_t length, int readOnly) {
  if (length == 0) return 1;
  int prot = readOnly ? PROT_READ : (PROT_READ | PROT_WRITE);
  return mprotect(pageStart, length, prot) == 0 ? 1 : 0;
}

void PF_exit(int code) {
  std::exit(code);
}

void PF_exitAtOnce(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

uint32_t PF_getProgramPath(char* out, uint32_t size) {
  if (!out || size == 0) return 0;
  ssize_t n = readlink("/proc/self/exe", out, size);
  // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
  // is refused: with size 16, 15 characters pass and 16 fail.
  if (n <= 0 || static_cast<uint32_t>(n) >= size) {
    out[0] = 0;
    return 0;
  }
  out[n] = 0;
  return static_cast<uint32_t>(n);
}
