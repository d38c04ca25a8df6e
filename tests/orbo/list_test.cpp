// List<T>: ids, order, reuse of freed nodes, growth.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Orbo/List.h"
#include "tests/support/CheckDeath.h"

namespace {

// Collects the values in iteration order, so a test can check the whole list order with one vector
// comparison.
std::vector<int> Values(const List<int>& list) {
  std::vector<int> result;
  for (int v : list) result.push_back(v);
  return result;
}

// A fresh list allocates nothing, so its capacity is 0. Even ListId(1), the first id push_back
// would return, is not valid yet. GetFirst and GetLast give the null id.
TEST(ListTest, EmptyListHoldsOnlyTheSentinel) {
  List<int> list;
  EXPECT_EQ(0, list.size());
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(0, list.GetCapacity());
  EXPECT_TRUE(list.begin() == list.end());
  EXPECT_TRUE(list.GetFirst().IsNull());
  EXPECT_TRUE(list.GetLast().IsNull());
  EXPECT_FALSE(list.IsValid(ListId()));
  EXPECT_FALSE(list.IsValid(ListId(1)));
}

TEST(ListTest, AppendGivesAscendingIdsFromOne) {
  List<int> list;
  for (int i = 0; i < 5; i++) EXPECT_EQ(ListId(i + 1), list.push_back(100 + i));
  EXPECT_EQ(5, list.size());
  // Five elements fit in the first allocation of 10 nodes, so the capacity is 10 and not 5.
  EXPECT_EQ(10, list.GetCapacity());
  EXPECT_EQ((std::vector<int>{100, 101, 102, 103, 104}), Values(list));
  EXPECT_EQ(102, list[ListId(3)]);
}

TEST(ListTest, GrowthDoublesTheSizeAndKeepsIds) {
  List<std::string> list;
  std::vector<ListId> ids;
  // Capacities: 10 for the first element, then twice the size when full.
  const struct {
    int count;
    int capacity;
  } cases[] = {{1, 10}, {10, 10}, {11, 20}, {20, 20}, {21, 40}, {41, 80}};
  // n counts the elements pushed so far across all cases, so each case only adds up to its own
  // count. For example, the case {11, 20} adds one element to the ten already there, and that
  // forces the first doubling from 10 to 20.
  int n = 0;
  for (const auto& c : cases) {
    while (n < c.count) {
      ids.push_back(list.push_back(std::to_string(n)));
      n++;
    }
    EXPECT_EQ(c.capacity, list.GetCapacity()) << "after " << c.count;
  }
  // The ids taken before each growth must still reach the same strings, so growing may not
  // renumber nodes.
  for (int i = 0; i < n; i++) EXPECT_EQ(std::to_string(i), list[ids[i]]);
}

TEST(ListTest, MostRecentlyFreedNodeIsReusedFirst) {
  List<int> list;
  for (int i = 1; i <= 6; i++) list.push_back(i);
  // Erasing in the order 2, 5, 3 makes the later pushes return 3, 5, 2, the reverse of the erase
  // order.
  list.erase(ListId(2));
  list.erase(ListId(5));
  list.erase(ListId(3));
  EXPECT_EQ((std::vector<int>{1, 4, 6}), Values(list));
  // An erased id stays invalid until push_back hands it out again.
  EXPECT_FALSE(list.IsValid(ListId(3)));
  EXPECT_EQ(ListId(3), list.push_back(30));
  EXPECT_EQ(ListId(5), list.push_back(50));
  EXPECT_EQ(ListId(2), list.push_back(20));
  // After the freed nodes, the never-used ones in ascending order.
  EXPECT_EQ(ListId(7), list.push_back(70));
  // Reused nodes are linked at the end, whatever their index.
  EXPECT_EQ((std::vector<int>{1, 4, 6, 30, 50, 20, 70}), Values(list));
}

TEST(ListTest, EraseFirstLastAndOnly) {
  List<int> list;
  ListId a = list.push_back(1);
  ListId b = list.push_back(2);
  ListId c = list.push_back(3);
  list.erase(a);
  EXPECT_EQ(b, list.GetFirst());
  EXPECT_TRUE(list.GetPrev(b).IsNull());
  list.erase(c);
  EXPECT_EQ(b, list.GetLast());
  EXPECT_TRUE(list.GetNext(b).IsNull());
  list.erase(b);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.begin() == list.end());
  EXPECT_EQ(b, list.push_back(9));  // b was freed last
  EXPECT_EQ((std::vector<int>{9}), Values(list));
}

// Clear drops the storage itself, not just the elements. The next push starts again at id 1 with a
// fresh capacity of 10, and none of the 15 freed ids come back.
TEST(ListTest, ClearFreesTheArray) {
  List<int> list;
  for (int i = 0; i < 15; i++) list.push_back(i);
  list.clear();
  EXPECT_EQ(0, list.size());
  EXPECT_EQ(0, list.GetCapacity());
  EXPECT_EQ(ListId(1), list.push_back(7));
  EXPECT_EQ(10, list.GetCapacity());
}

TEST(ListTest, IteratesBothWaysAndByIds) {
  List<int> list;
  for (int i = 1; i <= 4; i++) list.push_back(i);
  std::vector<int> backwards;
  // The walk decrements before dereferencing, so end() must step back to the last element.
  for (auto it = list.end(); it != list.begin();) backwards.push_back(*--it);
  EXPECT_EQ((std::vector<int>{4, 3, 2, 1}), backwards);
  std::vector<int> by_id;
  for (ListId id = list.GetFirst(); !id.IsNull(); id = list.GetNext(id)) by_id.push_back(list[id]);
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), by_id);
  const List<int>& cref = list;
  int sum = 0;
  for (List<int>::const_iterator it = cref.begin(); it != cref.end(); ++it) sum += *it;
  EXPECT_EQ(10, sum);
  // An iterator can give the id of the node it points at, which links iterator loops to the
  // id-based calls.
  EXPECT_EQ(ListId(1), list.begin().GetId());
}

// The use count falls back to 1 right at erase, so the freed node does not keep its old value
// alive until it is reused.
TEST(ListTest, EraseReleasesTheValue) {
  List<std::shared_ptr<int>> list;
  auto p = std::make_shared<int>(5);
  ListId id = list.push_back(p);
  EXPECT_EQ(2, p.use_count());
  list.erase(id);
  EXPECT_EQ(1, p.use_count());
}

// Each statement runs in the death-test child, so FatalToStderr is called there before the bad
// call. The three ids are one erased, one never issued and the null id.
TEST(ListDeathTest, StaleOrForeignIdIsAnAssertion) {
  List<int> list;
  ListId id = list.push_back(1);
  list.erase(id);
  // The pattern expects the file name List.h, then a blank line, then the failed condition.
  EXPECT_EXIT((FatalToStderr(), list[id]), ::testing::ExitedWithCode(255), "List.h:\n\nIsValid\\(id\\)");
  EXPECT_EXIT((FatalToStderr(), list.erase(ListId(99))), ::testing::ExitedWithCode(255), "IsValid\\(id\\)");
  EXPECT_EXIT((FatalToStderr(), list.GetNext(ListId())), ::testing::ExitedWithCode(255), "IsValid\\(id\\)");
}

}  // namespace
