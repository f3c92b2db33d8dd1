/*
 * Exercises the shared ownership of conditions: a counted pointer that deletes its object when the
 * last holder lets go, and the array that keeps such pointers by position. A small object that
 * counts its own destructions shows when, and how often, deletion happens.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/condition.h"

namespace {

// The counter belongs to the test and must outlive the object. The virtual destructor lets a
// holder of the base type delete a derived object correctly.
struct Counted {
    explicit Counted(int* deaths) : m_pDeaths(deaths) {}
    virtual ~Counted() { ++*m_pDeaths; }
    int* m_pDeaths;
};
struct DerivedCounted : Counted {
    using Counted::Counted;
};

TEST(ConditionCountedPointer, LastOfThreeHoldersDeletesOnce) {
    int deaths = 0;
    CQrCountedPtr<Counted> first(new Counted(&deaths));
    CQrCountedPtr<Counted> second(first);
    CQrCountedPtr<Counted> third;
    third = second;
    EXPECT_EQ(first.UseCount(), 3);
    first.Release();
    EXPECT_EQ(first.get(), nullptr);
    second.Release();
    EXPECT_EQ(deaths, 0);
    third.Release();
    EXPECT_EQ(deaths, 1);
    third.Release();  // releasing an empty holder does nothing
    EXPECT_EQ(deaths, 1);
}

TEST(ConditionCountedPointer, NullPointerHoldsNoCount) {
    CQrCountedPtr<Counted> none(nullptr);
    CQrCountedPtr<Counted> copy(none);
    CQrCountedPtr<Counted> assigned;
    assigned = copy;
    EXPECT_EQ(none.UseCount(), 0);
    EXPECT_EQ(assigned.UseCount(), 0);
    EXPECT_FALSE(assigned);
}

TEST(ConditionCountedPointer, DerivedPointerSharesTheCountWord) {
    int deaths = 0;
    CQrCountedPtr<DerivedCounted> derived(new DerivedCounted(&deaths));
    {
        // The converted pointer joins the existing count; a count of its own would delete the
        // object at the end of this block.
        CQrCountedPtr<Counted> base(derived);
        EXPECT_EQ(derived.UseCount(), 2);
        EXPECT_EQ(base.get(), derived.get());
    }
    EXPECT_EQ(derived.UseCount(), 1);
    derived.Release();
    EXPECT_EQ(deaths, 1);
}

TEST(ConditionCountedPointer, CopiesOnSeveralThreadsKeepTheCount) {
    int deaths = 0;
    CQrCountedPtr<Counted> shared(new Counted(&deaths));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared] {
            // Each copy raises and lowers the one count while shared keeps its own hold. A lost
            // update among these 80000 pairs could leave a count other than 1 or delete the object
            // early.
            for (int i = 0; i < 20000; ++i) {
                CQrCountedPtr<Counted> copy(shared);
                copy.Release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared.UseCount(), 1);
    EXPECT_EQ(deaths, 0);
}

TEST(ConditionArray, PositionsAreValueCodes) {
    CQrSingleConditionArray conditions;
    EXPECT_TRUE(conditions.IsEmpty());
    // An empty pointer takes up a position as well, so later codes do not shift.
    EXPECT_EQ(conditions.Add(CQrSingleConditionPtr()), 0);
    EXPECT_EQ(conditions.Add(CQrSingleConditionPtr()), 1);
    EXPECT_EQ(conditions.GetSize(), 2);
    // A position past the end answers null and does not fail.
    EXPECT_EQ(conditions.GetCondition(5), nullptr);
    conditions.RemoveAll();
    EXPECT_EQ(conditions.GetSize(), 0);
}

}  // namespace
