/* A library with one thread-local block of 48 bytes, reached through the
   C library's dynamic thread-local storage: each thread that first calls
   probe_block gets its own block, allocated then with malloc. Loaded by the
   leak check's test (tests/app/leak_check_test.cpp). */
__thread char probe_bytes[48];

char* probe_block(void) {
  probe_bytes[0] = 1;
  return probe_bytes;
}
