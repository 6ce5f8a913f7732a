/*
 * Checks the condition, lock and thread wrappers with real threads. A waiter raises queued under
 * the lock and gives the lock up only by waiting, so once start_waiter sees the count rise, that
 * waiter is on the condition; this makes arrival order certain without sleeps. Waiters add to
 * woken and results in the order in which they return, and tests take the lock to read these while
 * other waiters are alive.
 */
#include <rthreads/rthreads.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// A condition with its lock and a record of the order in which waiters returned.
struct CondFixture : testing::Test
{
    mutex_handle *lock = nullptr;
    cond_handle *cond = nullptr;
    int queued = 0;
    std::vector<int> woken;
    std::vector<bool> results;

    void SetUp() override
    {
        lock = mutex_new();
        cond = cond_new();
        ASSERT_NE(lock, nullptr);
        ASSERT_NE(cond, nullptr);
    }

    void TearDown() override
    {
        cond_free(cond);
        mutex_free(lock);
    }

    struct Waiter
    {
        CondFixture *f;
        int id;
        uint32_t ms;
    };

    static void waiter_main(void *arg)
    {
        Waiter *w = static_cast<Waiter *>(arg);
        CondFixture *f = w->f;
        mutex_lock(f->lock);
        f->queued++;
        // The wait returns with the lock held again, so the two entries below are added together
        // and share an index.
        bool got = f->cond_wait_ms(w->ms);
        f->woken.push_back(w->id);
        f->results.push_back(got);
        mutex_unlock(f->lock);
    }

    bool cond_wait_ms(uint32_t ms)
    {
        return cond_wait_timeout(cond, lock, ms);
    }

    // Starts a waiter and returns once it is queued on the condition (it joins the queue
    // before it lets go of the lock).
    thread_handle *start_waiter(Waiter *w)
    {
        mutex_lock(lock);
        int before = queued;
        mutex_unlock(lock);
        thread_handle *t = thread_create(waiter_main, w);
        EXPECT_NE(t, nullptr);
        for (;;)
        {
            mutex_lock(lock);
            // The count only grows and waiters are started one at a time, so a higher value can
            // only come from this thread.
            bool in = queued > before;
            mutex_unlock(lock);
            if (in)
                break;
            std::this_thread::yield();
        }
        return t;
    }
};

TEST_F(CondFixture, SignalsWakeWaitersInArrivalOrder)
{
    Waiter w[4] = {{this, 0, COND_WAIT_FOREVER},
                   {this, 1, COND_WAIT_FOREVER},
                   {this, 2, 5000},
                   {this, 3, COND_WAIT_FOREVER}};
    thread_handle *t[4];
    for (int i = 0; i < 4; i++)
        t[i] = start_waiter(&w[i]);

    // Two signals in a row wake the two earliest waiters, the earlier first.
    cond_signal(cond);
    cond_signal(cond);
    thread_join(t[0]);
    thread_join(t[1]);
    // Waiters 2 and 3 are still alive here, so the record is read under the lock. After the last
    // join it is read without.
    mutex_lock(lock);
    EXPECT_EQ(woken, (std::vector<int>{0, 1}));
    mutex_unlock(lock);

    cond_signal(cond);
    thread_join(t[2]);
    cond_signal(cond);
    thread_join(t[3]);
    EXPECT_EQ(woken, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(results, (std::vector<bool>{true, true, true, true}));
}

TEST_F(CondFixture, SignalWithoutWaiterIsLost)
{
    cond_signal(cond);
    mutex_lock(lock);
    auto start = clock_type::now();
    EXPECT_FALSE(cond_wait_timeout(cond, lock, 20));
    // One millisecond of slack covers a difference between the clocks used.
    EXPECT_GE(ms_since(start), 19.0);
    // Zero means: do not wait at all. Nobody signals, so a zero that waited for a signal would
    // hold the test here until the program's time limit.
    EXPECT_FALSE(cond_wait_timeout(cond, lock, 0));
    mutex_unlock(lock);
}

TEST_F(CondFixture, WaiterThatTimesOutBehindTheHeadLeavesTheQueue)
{
    Waiter w[3] = {{this, 0, COND_WAIT_FOREVER}, {this, 1, 20}, {this, 2, COND_WAIT_FOREVER}};
    thread_handle *t[3];
    for (int i = 0; i < 3; i++)
        t[i] = start_waiter(&w[i]);

    auto start = clock_type::now();
    thread_join(t[1]);
    double waited = ms_since(start);
    EXPECT_LT(waited, 2000.0);
    mutex_lock(lock);
    ASSERT_EQ(woken, (std::vector<int>{1}));
    // Results follow the order of return, so index 0 belongs to waiter 1, the one that timed out.
    EXPECT_FALSE(results[0]);
    mutex_unlock(lock);

    // The others keep their order and each signal wakes exactly one of them.
    cond_signal(cond);
    thread_join(t[0]);
    // If the timed-out waiter were still queued, this signal would be spent on it, and the join of
    // waiter 2 would never return.
    cond_signal(cond);
    thread_join(t[2]);
    EXPECT_EQ(woken, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(results, (std::vector<bool>{false, true, true}));
}

TEST_F(CondFixture, TimedWaitEndsEarlyOnSignal)
{
    Waiter w = {this, 0, 10000};
    auto start = clock_type::now();
    thread_handle *t = start_waiter(&w);
    cond_signal(cond);
    thread_join(t);
    // Half of the waiter's 10000 ms, so a return by timeout cannot pass as an early one.
    EXPECT_LT(ms_since(start), 5000.0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0]);
}

struct LockProbe
{
    mutex_handle *lock;
    std::atomic<bool> got{false};
};

// Sets got only once it holds the lock, so the flag shows whether the lock was free for another
// thread.
void take_lock(void *arg)
{
    LockProbe *p = static_cast<LockProbe *>(arg);
    mutex_lock(p->lock);
    p->got = true;
    mutex_unlock(p->lock);
}

TEST(Mutex, ReentrantAndReleasedAsOftenAsTaken)
{
    LockProbe probe;
    probe.lock = mutex_new();
    ASSERT_NE(probe.lock, nullptr);
    mutex_lock(probe.lock);
    // The second lock by the same thread must not block, and each one needs its own unlock: got
    // may turn true only after both.
    mutex_lock(probe.lock);
    thread_handle *t = thread_create(take_lock, &probe);
    ASSERT_NE(t, nullptr);

    // Gives the other thread time to try. If it starts late, got is still false, so slowness
    // cannot fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    EXPECT_FALSE(probe.got);
    mutex_unlock(probe.lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    EXPECT_FALSE(probe.got);
    mutex_unlock(probe.lock);
    thread_join(t);
    EXPECT_TRUE(probe.got);
    mutex_free(probe.lock);

    // A null lock is a lock that does nothing.
    mutex_lock(nullptr);
    mutex_unlock(nullptr);
    mutex_free(nullptr);
}

void add_to(void *arg)
{
    static_cast<std::atomic<int> *>(arg)->fetch_add(1);
}

TEST(Thread, RunsFunctionWithItsDataAndJoins)
{
    std::atomic<int> count{0};
    thread_handle *a = thread_create(add_to, &count);
    thread_handle *b = thread_create(add_to, &count);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(thread_get_id(a), 0u);
    // Compared before the joins, while both threads still hold their ids; a system may reuse an id
    // after a join.
    EXPECT_NE(thread_get_id(a), thread_get_id(b));
    thread_join(a);
    thread_join(b);
    EXPECT_EQ(count, 2);
}
} // namespace
