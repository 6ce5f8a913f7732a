// The frame of the OK-action tests: the list tests' menu, the task queue stepped on this thread,
// every on-screen message and log line kept for the test to read.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <log/log.h>
#include <queues/task_queue.h>

#include "../lists/lists_fixture.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/osd_msg.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "support/app_process.h"

namespace ok_test
{
inline std::vector<std::string> &osd_seen()
{
    static std::vector<std::string> seen;
    return seen;
}
inline std::vector<std::string> &log_seen()
{
    static std::vector<std::string> seen;
    return seen;
}
inline void keep_osd(const void *, const char *msg, unsigned, bool)
{
    osd_seen().push_back(msg ? msg : "");
}
inline void keep_log(const char *text)
{
    log_seen().push_back(text ? text : "");
}
inline void no_task_msg(queued_task *, const char *, unsigned, unsigned, bool) {}

struct deadline
{
    std::chrono::steady_clock::time_point end;
};
inline bool before_deadline(void *data)
{
    return std::chrono::steady_clock::now() < ((deadline *)data)->end;
}

class OkTest : public lists_test::ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        osd_seen().clear();
        log_seen().clear();
        st()->widgets_active = true;
        osd_msg_set_widgets_push(keep_osd);
        verbosity_enable();
        log_set_level(0);
        log_set_debugger_output(keep_log);
        task_queue_set_threaded(false);
        task_queue_init(false, no_task_msg);
    }
    void TearDown() override
    {
        run();
        task_queue_shutdown(0, nullptr);
        log_set_debugger_output(nullptr);
        osd_msg_set_widgets_push(nullptr);
        st()->widgets_active = false;
        ListTest::TearDown();
    }
    // Steps the queue until it is empty; true when it emptied (false only for a hung queue).
    static bool run(std::chrono::milliseconds limit = app_process::hang_guard)
    {
        deadline d{std::chrono::steady_clock::now() + limit};
        task_queue_wait(before_deadline, &d);
        return std::chrono::steady_clock::now() < d.end;
    }
    static bool shown(const std::string &text)
    {
        for (const std::string &m : osd_seen())
            if (m == text)
                return true;
        return false;
    }
    static bool logged(const std::string &part)
    {
        for (const std::string &m : log_seen())
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Makes the list labelled `label` the one shown, as opening it would.
    static void open_level(const char *label)
    {
        menu_entries_append(stack(), "", label, 0, 0, 0, 0);
    }
};
} // namespace ok_test
