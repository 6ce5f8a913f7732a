/*
 * Checks a bounded priority queue of messages through its two ways out: pull keeps returning the
 * front message for as many calls as its duration and then removes it, while extract removes the
 * front at once and copies it into an entry. The fixture gives each test a fresh queue of eight
 * slots, and its helpers fill in what most tests leave open.
 */
#include <queues/message_queue.h>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace
{
struct MessageQueue : testing::Test
{
    message_queue q;
    void SetUp() override
    {
        message_queue_initialize(&q, 8);
    }
    void TearDown() override
    {
        message_queue_free(&q);
    }
    bool push(const char *msg, unsigned prio, unsigned duration = 1, const char *title = nullptr)
    {
        return message_queue_push(&q, msg, prio, duration, title, 0, 0);
    }
    std::string pull()
    {
        const char *s = message_queue_pull(&q);
        return s ? s : "<none>";
    }
};

TEST_F(MessageQueue, RefusesPushWhenFull)
{
    for (int i = 0; i < 8; i++)
        ASSERT_TRUE(push("m", i));
    // Rank does not help when the queue is full: 100 is above the queued 0 to 7, yet the push
    // fails and nothing is evicted.
    EXPECT_FALSE(push("ninth", 100));
    EXPECT_EQ(message_queue_size(&q), 8u);
    message_queue_entry e;
    ASSERT_TRUE(message_queue_extract(&q, &e));
    EXPECT_EQ(e.prio, 7u);
    EXPECT_TRUE(push("now fits", 100));
}

TEST_F(MessageQueue, PullShowsMessageForItsDuration)
{
    ASSERT_TRUE(push("first", 2, 3));
    ASSERT_TRUE(push("second", 1, 1));
    EXPECT_EQ(pull(), "first");
    EXPECT_EQ(pull(), "first");
    EXPECT_EQ(message_queue_size(&q), 2u);
    // The third pull removes it; its text stays readable until the next removal.
    const char *last = message_queue_pull(&q);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last, "first");
    EXPECT_EQ(message_queue_size(&q), 1u);
    EXPECT_STREQ(q.current_msg, "first");
    EXPECT_EQ(pull(), "second");
    EXPECT_EQ(message_queue_size(&q), 0u);
    EXPECT_EQ(pull(), "<none>");
}

TEST_F(MessageQueue, DurationZeroIsShownForOneFrame)
{
    ASSERT_TRUE(push("brief", 1, 0));
    ASSERT_TRUE(push("after", 0, 1));
    EXPECT_EQ(pull(), "brief");
    EXPECT_EQ(pull(), "after");
    EXPECT_EQ(pull(), "<none>");
}

TEST_F(MessageQueue, HighestPriorityComesFirst)
{
    ASSERT_TRUE(push("one", 1));
    ASSERT_TRUE(push("three", 3));
    ASSERT_TRUE(push("two", 2));
    message_queue_entry e;
    std::string order;
    while (message_queue_extract(&q, &e))
        order += std::string(e.msg) + " ";
    EXPECT_EQ(order, "three two one ");

    // Any mix of pushes and removals keeps a message of the highest priority in front.
    std::mt19937 rng(1234);
    std::multiset<unsigned> queued;
    for (int step = 0; step < 2000; step++)
    {
        // Pushes about two times in three. The model stays between 0 and 8 entries, so neither a
        // push to a full queue nor an extract from an empty one occurs.
        if (queued.size() < 8 && (queued.empty() || rng() % 3 != 0))
        {
            unsigned prio = rng() % 6;
            ASSERT_TRUE(push("x", prio));
            queued.insert(prio);
        }
        else
        {
            ASSERT_TRUE(message_queue_extract(&q, &e));
            // The last element of the multiset is the greatest. Erasing by iterator drops one
            // copy; erasing by value would drop all equal priorities.
            ASSERT_EQ(e.prio, *queued.rbegin());
            queued.erase(std::prev(queued.end()));
        }
        ASSERT_EQ(message_queue_size(&q), queued.size());
    }
}

TEST_F(MessageQueue, ExtractCopiesFieldsAndCutsLongTexts)
{
    std::string long_text(2000, 'a');
    ASSERT_TRUE(message_queue_push(&q, long_text.c_str(), 4, 90, nullptr, 7, 9));
    ASSERT_TRUE(message_queue_push(&q, nullptr, 1, 5, "title", 0, 0));
    message_queue_entry e;
    ASSERT_TRUE(message_queue_extract(&q, &e));
    EXPECT_EQ(e.duration, 90u);
    EXPECT_EQ(e.prio, 4u);
    EXPECT_EQ(e.icon, 7u);
    EXPECT_EQ(e.category, 9u);
    // 2000 characters come back as 1023; a null title or message comes back as an empty string.
    EXPECT_EQ(std::string(e.msg), std::string(1023, 'a'));
    EXPECT_STREQ(e.title, "");
    ASSERT_TRUE(message_queue_extract(&q, &e));
    EXPECT_STREQ(e.msg, "");
    EXPECT_STREQ(e.title, "title");
    EXPECT_FALSE(message_queue_extract(&q, &e));
    EXPECT_FALSE(message_queue_extract(&q, nullptr));
}

TEST_F(MessageQueue, ClearEmptiesQueueAndCurrentMessage)
{
    ASSERT_TRUE(push("gone", 1, 1));
    EXPECT_EQ(pull(), "gone");
    // The message has already left the queue, but its text is still held as the current one.
    ASSERT_NE(q.current_msg, nullptr);
    // On an empty queue only the current message goes.
    message_queue_clear(&q);
    EXPECT_EQ(q.current_msg, nullptr);

    ASSERT_TRUE(push("a", 1, 5));
    ASSERT_TRUE(push("b", 2, 5));
    message_queue_clear(&q);
    EXPECT_EQ(message_queue_size(&q), 0u);
    EXPECT_EQ(pull(), "<none>");
    EXPECT_TRUE(push("c", 1));
    message_queue_clear(nullptr);
}
} // namespace
