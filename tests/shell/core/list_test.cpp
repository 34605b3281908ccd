/*
 * Checks a singly linked list held by a plain head pointer: each test adds or removes items whose
 * links live inside them, then compares the ids met from the head on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/core/list.h"

namespace EMBER_TEST_FILE {

namespace {

// The link must stay the first member. ids() casts a ListItem pointer straight back to Item, which
// works just because both then share one address.
struct Item {
  ListItem link;
  int id;
};

std::vector<int> ids(ListItem* head) {
  std::vector<int> out;
  for (ListItem* it = head; it; it = it->next) {
    out.push_back(reinterpret_cast<Item*>(it)->id);
    // Seventeen ids end the walk, so a wrongly closed loop fails the comparison instead of hanging
    // the test.
    if (out.size() > 16) break;  // a cycle
  }
  return out;
}

TEST(List, AddAtHeadAndTail) {
  Item a{{nullptr}, 1}, b{{nullptr}, 2}, c{{nullptr}, 3};
  ListItem* head = nullptr;
  LIST_addTail(&head, &a);
  LIST_addHead(&head, &b);
  LIST_addTail(&head, &c);
  EXPECT_EQ((std::vector<int>{2, 1, 3}), ids(head));
}

TEST(List, RemoveLeavesTheItemsOwnLink) {
  Item a{{nullptr}, 1}, b{{nullptr}, 2}, c{{nullptr}, 3};
  ListItem* head = nullptr;
  for (Item* it : {&a, &b, &c}) LIST_addTail(&head, it);
  LIST_remove(&head, &b);
  EXPECT_EQ((std::vector<int>{1, 3}), ids(head));
  EXPECT_EQ(&c.link, b.link.next);
  LIST_remove(&head, &a);
  EXPECT_EQ((std::vector<int>{3}), ids(head));
  LIST_remove(&head, &c);
  EXPECT_EQ(nullptr, head);
}

TEST(List, RemovingAnAbsentItemChangesNothing) {
  Item a{{nullptr}, 1}, b{{nullptr}, 2}, stray{{nullptr}, 9};
  ListItem* head = nullptr;
  LIST_addTail(&head, &a);
  LIST_addTail(&head, &b);
  stray.link.next = &a.link;  // a stale link into the list
  LIST_remove(&head, &stray);
  EXPECT_EQ((std::vector<int>{1, 2}), ids(head));
  LIST_remove(&head, &b);
  LIST_remove(&head, &b);  // twice
  EXPECT_EQ((std::vector<int>{1}), ids(head));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
