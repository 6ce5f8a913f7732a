// NAT traversal's announcement of a port-routine result, and a traversal the task queue refuses.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include <queues/task_queue.h>

#include "5_host/netplay/netplay_private.h"

namespace
{

TEST(NetplayNat, TheResultIsAnnouncedWithTheOutsideAddressOrAsAFailure)
{
    // The record as a port routine that mapped the port would leave it.
    netplay_nat_record v4{}, v6{}, both{}, none{};
    v4.have_inet4 = true;
    v4.ext_inet4_addr.sin_family = AF_INET;
    v4.ext_inet4_addr.sin_port = htons(55435);
    inet_pton(AF_INET, "203.0.113.5", &v4.ext_inet4_addr.sin_addr);
    v6.have_inet6 = true;
    v6.ext_inet6_addr.sin6_family = AF_INET6;
    v6.ext_inet6_addr.sin6_port = htons(40000);
    inet_pton(AF_INET6, "2001:db8::7", &v6.ext_inet6_addr.sin6_addr);
    both = v4;
    both.have_inet6 = true;
    both.ext_inet6_addr = v6.ext_inet6_addr;
    struct
    {
        const char *what;
        const netplay_nat_record *record;
        const char *text;
    } cases[] = {
        {"IPv4", &v4, "Port Mapping Successful: 203.0.113.5:55435"},
        {"IPv6 only", &v6, "Port Mapping Successful: 2001:db8::7:40000"},
        {"IPv4 first", &both, "Port Mapping Successful: 203.0.113.5:55435"},
        {"nothing mapped", &none, "Port Mapping Failed"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        char text[256];
        ASSERT_TRUE(netplay_nat_text(c.record, text, sizeof(text)));
        EXPECT_STREQ(text, c.text);
    }
}

void never_finishes(queued_task *) {}

// The queue takes one blocking task at a time. A traversal it refuses would never report back:
// it is announced as failed at once and nothing stays pending.
TEST(NetplayNat, ATraversalTheQueueRefusesIsNotLeftPending)
{
    task_queue_set_threaded(false);
    task_queue_init(false, nullptr);
    queued_task *blocker = task_init();
    blocker->type = TASK_TYPE_BLOCKING;
    blocker->handler = never_finishes;
    ASSERT_TRUE(task_queue_push(blocker));

    netplay_t *np = netplay_instance_new(nullptr, 0, "host", 0);
    ASSERT_NE(np, nullptr);
    np->nat_enabled = true;
    np->nat.have_inet4 = true; // left over from before: cleared by the new attempt
    EXPECT_FALSE(netplay_start_nat(np));
    EXPECT_FALSE(np->nat_pending);
    EXPECT_FALSE(np->nat.have_inet4);
    netplay_instance_free(np);
    task_queue_shutdown(0, nullptr);
}

} // namespace
