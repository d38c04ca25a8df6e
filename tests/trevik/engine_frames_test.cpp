// Deferred destruction of script-owned objects: holders queue, the drain
// destroys in queue order, and destructions queued by a drain wait.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "trevik/core_deferred.h"

namespace {

// Shared by every test, this records destroyed Tracked objects by name in the order their
// destructors ran. Being a function-local static, it exists before any test first uses it.
std::vector<std::string>& destroyed() {
  static std::vector<std::string> names;
  return names;
}

// The destructor is virtual, so destroying a Holder through a Tracked pointer also runs Holder's
// part, and so destroys held_.
struct Tracked {
  explicit Tracked(std::string name) : name_(std::move(name)) {}
  virtual ~Tracked() { destroyed().push_back(name_); }
  std::string name_;
};

// On destruction releases another script-owned object it holds.
struct Holder : Tracked {
  Holder(std::string name, Tracked* held) : Tracked(std::move(name)), held_(held) {}
  DontKillMeBro<Tracked> held_;
};

class KillerQueueTest : public ::testing::Test {
 protected:
  // The first drain can queue further destructions, as the last test shows, and the second drain
  // clears those. Clearing the names afterwards drops what both drains recorded, so each test
  // starts with an empty queue and an empty record, for one level of nesting.
  void SetUp() override {
    drain_to_be_killed();
    drain_to_be_killed();
    destroyed().clear();
  }
};

TEST_F(KillerQueueTest, HolderQueuesInsteadOfDeleting) {
  {
    DontKillMeBro<Tracked> a(new Tracked("a"));
    DontKillMeBro<Tracked> b(new Tracked("b"));
  }
  // b's holder dies first, so b is queued first.
  EXPECT_TRUE(destroyed().empty());
  // Leaving the scope only queued the two objects; neither has been destroyed.
  EXPECT_EQ(to_be_killed.size(), 2u);
  drain_to_be_killed();
  // The drain destroys in queue order, so b comes before a.
  EXPECT_EQ(destroyed(), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(to_be_killed.empty());
}

TEST_F(KillerQueueTest, EmptyHolderQueuesNothingAndEmptyDrainIsANoOp) {
  {
    DontKillMeBro<Tracked> empty;
    DontKillMeBro<Tracked> given_up(new Tracked("kept"));
    // release() hands the object out, so this holder queues nothing, and the delete records "kept"
    // at once, before any drain.
    delete given_up.release();
  }
  EXPECT_TRUE(to_be_killed.empty());
  drain_to_be_killed();
  // Draining the empty queue adds no name; only the directly deleted object is recorded.
  EXPECT_EQ(destroyed(), (std::vector<std::string>{"kept"}));
}

TEST_F(KillerQueueTest, DestructionsQueuedByADrainWaitForTheNext) {
  { DontKillMeBro<Tracked> outer(new Holder("holder", new Tracked("inner"))); }
  // Destroying holder destroys its held_, which queues inner onto the same queue while it is being
  // drained. inner is not destroyed in this drain.
  drain_to_be_killed();
  EXPECT_EQ(destroyed(), (std::vector<std::string>{"holder"}));
  EXPECT_EQ(to_be_killed.size(), 1u);
  drain_to_be_killed();
  EXPECT_EQ(destroyed(), (std::vector<std::string>{"holder", "inner"}));
}

TEST_F(KillerQueueTest, NullEntriesAreSkipped) {
  // Because a null entry sits ahead of a's, the drain must step past it; only "a" is recorded.
  to_be_killed.push_back(nullptr);
  { DontKillMeBro<Tracked> a(new Tracked("a")); }
  drain_to_be_killed();
  EXPECT_EQ(destroyed(), (std::vector<std::string>{"a"}));
}

}  // namespace
