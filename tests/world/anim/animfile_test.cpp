#include "world/anim_fixture.h"

TEST_F(AnimTest, Placeholder) {
  write("a.ANI", animtest::chain(2));
  AnimCacheEntry* e = ANM_cacheAcquire("a.ANI", 0);
  ASSERT_NE(e, nullptr) << ANM_lastRefusal();
}
