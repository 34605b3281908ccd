/*
 * Resolves no pickup name: the result is 0 and both outputs stay unwritten.
 */
#include "level/spawn/pupnames.h"

int32_t PUP_parseTypeAndObject(const char*, const char*, int32_t*, int32_t*) { return 0; }
