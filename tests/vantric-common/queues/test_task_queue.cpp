/*
 * Runs scripted jobs through the task queue in both modes, with steps on the calling thread or on
 * a worker, and checks order, waiting, cancelling and shutdown. A Job is the state of one task:
 * job_handler counts the steps, calls the on_step hook and decides when the task ends, then
 * job_callback and job_cleanup note how it ended. The global recorder gathers messages, step order
 * and the counts of pushed and completed tasks. TearDown runs the queue until these counts agree,
 * so a test that calls task_queue_push directly raises rec.pushed itself, unless the task is to be
 * dropped.
 */
#include <queues/task_queue.h>

#include <features/features_cpu.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <thread>
#include <vector>

#include "support/app_process.h"

namespace
{
struct Message
{
    std::string text;
    unsigned prio;
    unsigned duration;
    bool flush;
};

// Only steps has a lock, because handlers append to it from the worker. The messages and both
// counts belong to the main thread; a message that arrives elsewhere is noted in message_off_main.
struct Recorder
{
    std::thread::id main_thread;
    std::vector<Message> messages;
    bool message_off_main = false;
    std::mutex steps_mutex;
    std::vector<int> steps;
    int pushed = 0;
    int completed = 0;
};

Recorder rec;

void record_message(queued_task *, const char *msg, unsigned prio, unsigned duration, bool flush)
{
    if (std::this_thread::get_id() != rec.main_thread)
        rec.message_off_main = true;
    rec.messages.push_back({msg, prio, duration, flush});
}

// What one test task does on each step. finish_after < 0: runs until released or cancelled.
struct Job
{
    int id = 0;
    // With 3, job_handler ends the task in its third step. Zero acts like a negative value, since
    // the count is compared only when it is above zero.
    int finish_after = 1;
    // Atomic because the test sets it while the worker may be inside job_handler.
    std::atomic<bool> release{false};
    std::atomic<int> steps{0};
    std::function<void(queued_task *, Job *)> on_step;
    std::atomic<bool> stepped_off_main{false};
    std::atomic<bool> stepped_on_main{false};
    std::atomic<int64_t> first_step_usec{0};
    // Filled by the completion callback and cleanup on the main thread.
    bool completed = false;
    bool callback_on_main = false;
    bool cleanup_after_callback = false;
    bool cleaned = false;
    std::string error;
    void *task_data = nullptr;
    void *user_data = nullptr;
    int progress_cb_calls = 0;
};

// The order of the checks matters. The hook runs first, so it can finish the task or clear its
// cancelled flag before either is looked at. Cancellation is tested before the step count, so a
// task cancelled in what would be its last step still ends with the error "cancelled".
void job_handler(queued_task *task)
{
    Job *job = static_cast<Job *>(task->state);
    int n = ++job->steps;
    if (n == 1)
        job->first_step_usec = cpu_features_get_time_usec();
    if (std::this_thread::get_id() == rec.main_thread)
        job->stepped_on_main = true;
    else
        job->stepped_off_main = true;
    {
        std::lock_guard<std::mutex> g(rec.steps_mutex);
        rec.steps.push_back(job->id);
    }
    if (job->on_step)
        job->on_step(task, job);
    if (task_get_finished(task))
        return;
    if (task_get_cancelled(task))
    {
        task_set_error(task, strdup("cancelled"));
        task_set_finished(task, true);
    }
    else if ((job->finish_after > 0 && n >= job->finish_after) || job->release)
        task_set_finished(task, true);
}

// A null error is stored as an empty string, so "" in a Job means that the task ended without an
// error. Raising rec.completed here is what lets TearDown see that the queue is drained.
void job_callback(queued_task *task, void *task_data, void *user_data, const char *error)
{
    Job *job = static_cast<Job *>(task->state);
    job->completed = true;
    job->callback_on_main = std::this_thread::get_id() == rec.main_thread;
    job->task_data = task_data;
    job->user_data = user_data;
    job->error = error ? error : "";
    rec.completed++;
}

void job_cleanup(queued_task *task)
{
    Job *job = static_cast<Job *>(task->state);
    // Takes the flag as it stands now, so it is true only if the callback ran earlier. For a
    // dropped task, which gets no callback, it stays false.
    job->cleanup_after_callback = job->completed;
    job->cleaned = true;
}

void job_progress(queued_task *task)
{
    static_cast<Job *>(task->state)->progress_cb_calls++;
}

// Builds a task that nobody owns yet: the caller either pushes it or keeps it. The progress of -1
// stands for unknown and is announced as "Job..." without a number. The title is a heap copy, so
// free can release it.
queued_task *make_task(Job *job, const char *title = "Job")
{
    queued_task *task = task_init();
    task->handler = job_handler;
    task->callback = job_callback;
    task->cleanup = job_cleanup;
    task->progress_cb = job_progress;
    task->state = job;
    task->progress = -1;
    if (title)
        task->title = strdup(title);
    return task;
}

// Counts only accepted tasks, because TearDown waits until as many have completed. A refused task
// still belongs to the caller, so its title and the task itself are freed here; the Job stays with
// the fixture.
bool push(Job *job, const char *title = "Job")
{
    queued_task *task = make_task(job, title);
    if (task_queue_push(task))
    {
        rec.pushed++;
        return true;
    }
    free(task->title);
    free(task);
    return false;
}

// Runs the queue as the run loop would until pred holds (or the hang guard passes).
bool run_until(const std::function<bool()> &pred)
{
    auto limit = std::chrono::steady_clock::now() + app_process::hang_guard;
    while (std::chrono::steady_clock::now() < limit)
    {
        // The pass comes before the test of pred, so pred sees the completions that this pass has
        // just run. In threaded mode the callbacks too run in here, on the main thread.
        task_queue_check();
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The sleep may outlast the limit, so the condition gets one last look before the wait counts
    // as failed.
    return pred();
}

struct TaskQueue : testing::TestWithParam<bool>
{
    bool threaded() const
    {
        return GetParam();
    }

    void SetUp() override
    {
        rec.main_thread = std::this_thread::get_id();
        rec.messages.clear();
        rec.steps.clear();
        rec.message_off_main = false;
        rec.pushed = rec.completed = 0;
        // The wanted mode outlives a queue, and task_queue_init(false, ...) does not reset it.
        // Without this call a mode left at true would make a regular test run on a worker.
        task_queue_set_threaded(false);
        task_queue_init(threaded(), record_message);
    }

    void TearDown() override
    {
        // The drain has to come before task_queue_deinit, since the jobs that the tasks point to
        // are destroyed with the fixture.
        EXPECT_TRUE(run_until([] { return rec.completed == rec.pushed; }))
            << "tasks left in the queue";
        EXPECT_FALSE(rec.message_off_main);
        task_queue_deinit();
        task_queue_set_threaded(false);
    }

    // Jobs live until the queue is drained in TearDown.
    std::vector<std::unique_ptr<Job>> jobs;
    // Each Job has its own allocation, so references and task->state stay valid when the vector
    // grows.
    Job &new_job()
    {
        jobs.push_back(std::make_unique<Job>());
        return *jobs.back();
    }

    // Returns a copy made under the lock, so that a comparison does not read the vector while the
    // worker appends to it.
    std::vector<int> steps()
    {
        std::lock_guard<std::mutex> g(rec.steps_mutex);
        return rec.steps;
    }
};

TEST_P(TaskQueue, CompletesOnTheCallingThread)
{
    Job &job = new_job();
    job.finish_after = 3;
    int user = 5, result = 7;
    job.on_step = [&](queued_task *task, Job *j)
    {
        // The hook runs before job_handler compares the count, so the data is set within the same
        // step that finishes the task, and the callback receives it.
        if (j->steps == 3)
            task_set_data(task, &result);
    };
    queued_task *task = make_task(&job);
    task->user_data = &user;
    ASSERT_TRUE(task_queue_push(task));
    rec.pushed++;

    ASSERT_TRUE(run_until([&] { return job.completed; }));
    EXPECT_EQ(job.steps, 3);
    EXPECT_TRUE(job.callback_on_main);
    EXPECT_TRUE(job.cleanup_after_callback);
    EXPECT_EQ(job.task_data, &result);
    EXPECT_EQ(job.user_data, &user);
    EXPECT_EQ(job.error, "");
    EXPECT_EQ(job.stepped_off_main, threaded());
    EXPECT_EQ(job.stepped_on_main, !threaded());
    ASSERT_FALSE(rec.messages.empty());
    const Message &last = rec.messages.back();
    // The progress was left at -1, yet a finished task is announced as 100%, and without flush,
    // unlike a percentage reported while it runs.
    EXPECT_EQ(last.text, "100%: Job");
    EXPECT_FALSE(last.flush);
    EXPECT_EQ(last.prio, 1u);
    EXPECT_EQ(last.duration, 60u);
}

TEST_P(TaskQueue, CancelAndResetEndRunningTasks)
{
    Job &a = new_job();
    Job &b = new_job();
    a.finish_after = b.finish_after = -1;
    a.id = 1;
    b.id = 2;
    queued_task *ta = make_task(&a);
    ASSERT_TRUE(task_queue_push(ta));
    ASSERT_TRUE(push(&b));
    rec.pushed++;
    // Both tasks have to be under way first, so that the cancel below meets a running task.
    ASSERT_TRUE(run_until([&] { return a.steps > 0 && b.steps > 0; }));

    task_queue_cancel(ta);
    ASSERT_TRUE(run_until([&] { return a.completed; }));
    EXPECT_EQ(a.error, "cancelled");
    EXPECT_FALSE(b.completed);
    // The whole list is searched, not just its end, because b is still running and may be
    // announced after the failure of a.
    bool saw_failure = false;
    for (const Message &m : rec.messages)
        saw_failure |= m.text == "Task failed: Job" && m.flush;
    EXPECT_TRUE(saw_failure);

    // A reset cancels the tasks instead of dropping them: b still takes a step, sets its own error
    // and gets its completion.
    task_queue_reset();
    ASSERT_TRUE(run_until([&] { return b.completed; }));
    EXPECT_EQ(b.error, "cancelled");
}

TEST_P(TaskQueue, OnlyOneBlockingTaskRuns)
{
    Job &first = new_job();
    Job &second = new_job();
    first.finish_after = -1;
    queued_task *t1 = make_task(&first);
    t1->type = TASK_TYPE_BLOCKING;
    ASSERT_TRUE(task_queue_push(t1));
    rec.pushed++;

    queued_task *t2 = make_task(&second);
    t2->type = TASK_TYPE_BLOCKING;
    // The refusal leaves t2 with the test, untouched, so the same task can be pushed again once
    // the first has completed.
    EXPECT_FALSE(task_queue_push(t2));
    // A task of another type is not held back.
    Job &plain = new_job();
    EXPECT_TRUE(push(&plain));

    first.release = true;
    ASSERT_TRUE(run_until([&] { return first.completed; }));
    EXPECT_TRUE(task_queue_push(t2));
    rec.pushed++;
    ASSERT_TRUE(run_until([&] { return second.completed; }));
}

TEST_P(TaskQueue, DelayedTaskWaitsForItsTime)
{
    Job &job = new_job();
    queued_task *task = make_task(&job);
    // The start time is absolute and in microseconds, here 30 ms from now.
    task->when = cpu_features_get_time_usec() + 30000;
    // Copied before the push, as the task is not read again once the queue has it.
    int64_t when = task->when;
    ASSERT_TRUE(task_queue_push(task));
    rec.pushed++;

    // Waiting only covers tasks that are due at once.
    task_queue_wait(nullptr, nullptr);
    task_queue_check();
    // On a slow machine the 30 ms may already be over, and then a step would be correct. The check
    // is made only while even the worker's 500 us of leeway has not begun.
    if (cpu_features_get_time_usec() < when - 500)
    {
        EXPECT_EQ(job.steps, 0);
    }

    ASSERT_TRUE(run_until([&] { return job.completed; }));
    // The worker may start up to 500 us early; the main-thread pass never does.
    EXPECT_GE(job.first_step_usec.load(), threaded() ? when - 500 : when);
}

TEST_P(TaskQueue, WaitRunsUntilDueTasksComplete)
{
    Job &job = new_job();
    job.finish_after = 5;
    ASSERT_TRUE(push(&job));
    // No pass is made by the test itself, so all five steps and the completion have to happen
    // inside the wait.
    task_queue_wait(nullptr, nullptr);
    EXPECT_TRUE(job.completed);
    EXPECT_EQ(job.steps, 5);

    // A condition that says stop ends the wait before anything more runs.
    Job &other = new_job();
    other.finish_after = -1;
    ASSERT_TRUE(push(&other));
    int asked = 0;
    // Returning false means stop. The counter shows that the wait asked at all and did not simply
    // return.
    auto stop_at_once = [](void *data) -> bool
    {
        ++*static_cast<int *>(data);
        return false;
    };
    task_queue_wait(stop_at_once, &asked);
    EXPECT_GE(asked, 1);
    EXPECT_FALSE(other.completed);
    // Without the release the job would never end, and TearDown would run into its time limit.
    other.release = true;
}

// Global because note_dropped receives nothing but the task, so it has no other way to reach the
// test.
std::vector<std::string> dropped_titles;

void note_dropped(queued_task *task)
{
    dropped_titles.push_back(task->title ? task->title : "");
}

TEST_P(TaskQueue, ShutdownEndsDueWorkAndDropsTheRest)
{
    dropped_titles.clear();
    Job &finishes = new_job();
    finishes.finish_after = 3;
    ASSERT_TRUE(push(&finishes, "Finishes"));
    Job &endless = new_job();
    endless.finish_after = -1;
    ASSERT_TRUE(push(&endless, "Endless"));
    Job &later = new_job();
    queued_task *delayed = make_task(&later, "Later");
    // 60 seconds ahead, so the task does not come due during the shutdown and has to be dropped
    // without a step.
    delayed->when = cpu_features_get_time_usec() + 60000000;
    ASSERT_TRUE(task_queue_push(delayed));
    // A handler that never looks at its cancelled flag.
    Job &stubborn = new_job();
    stubborn.finish_after = -1;
    // Clears the flag before job_handler looks at it, so a cancel never takes effect and the task
    // cannot end by itself.
    stubborn.on_step = [](queued_task *task, Job *) { task_set_cancelled(task, false); };
    // Neither this task nor the delayed one is added to rec.pushed: both are dropped without a
    // completion, and TearDown would wait for them in vain.
    ASSERT_TRUE(task_queue_push(make_task(&stubborn, "Stubborn")));

    EXPECT_EQ(task_queue_shutdown(16, note_dropped), 2u);

    EXPECT_TRUE(finishes.completed);
    EXPECT_EQ(finishes.error, "");
    EXPECT_TRUE(endless.completed);
    EXPECT_EQ(endless.error, "cancelled");
    // This is not the order of the pushes: the delayed task was queued before the stubborn one but
    // is dropped after it.
    EXPECT_EQ(dropped_titles, (std::vector<std::string>{"Stubborn", "Later"}));
    // Dropped tasks get their cleanup, never their completion.
    for (Job *job : {&later, &stubborn})
    {
        EXPECT_TRUE(job->cleaned);
        EXPECT_FALSE(job->completed);
    }
    EXPECT_EQ(later.steps, 0);
    // The bound is twice the 16 handed to the shutdown; it shows that a task which refuses to end
    // cannot hold it up for good.
    EXPECT_LE(stubborn.steps, 32);

    // Nothing is left over for the next queue to run.
    int before = stubborn.steps;
    task_queue_init(threaded(), record_message);
    task_queue_wait(nullptr, nullptr);
    for (int i = 0; i < 3; i++)
        task_queue_check();
    EXPECT_EQ(stubborn.steps, before);
    // The predicate accepts any task, so false means that the queue is empty.
    EXPECT_FALSE(task_queue_find([](queued_task *, void *) { return true; }, nullptr));
}

// The job that push_follow_up queues. A test sets it before it pushes the task whose completion
// will use it.
Job *follow_up_job = nullptr;

// Pushes from inside a completion, which the queue has to accept. The push also raises rec.pushed,
// so TearDown waits for the follow-up as well.
void push_follow_up(queued_task *task, void *task_data, void *user_data, const char *error)
{
    job_callback(task, task_data, user_data, error);
    push(follow_up_job, "Follow-up");
}

// A completion still owed when the queue ends (the worker finished the task, no gather ran yet)
// runs first, and the work it pushes gets its steps like any other.
TEST_P(TaskQueue, ShutdownRunsOwedCompletionsAndWhatTheyPush)
{
    Job &first = new_job();
    Job &follow = new_job();
    follow.finish_after = 2;
    follow_up_job = &follow;
    queued_task *task = make_task(&first, "First");
    task->callback = push_follow_up;
    ASSERT_TRUE(task_queue_push(task));
    rec.pushed++;
    if (threaded())
    {
        // Until the worker has finished it; its completion waits for the main thread.
        auto limit = std::chrono::steady_clock::now() + app_process::hang_guard;
        // Reading the task here is sound only because no pass runs in this loop: the completion is
        // the main thread's work, so the task stays in place until the shutdown.
        while (!task_get_finished(task) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_FALSE(first.completed);
    }
    // Nothing may be dropped, not even the follow-up, which does not exist until the owed
    // completion pushes it. The function for dropped tasks may be null.
    EXPECT_EQ(task_queue_shutdown(16, nullptr), 0u);
    EXPECT_TRUE(first.completed);
    EXPECT_TRUE(follow.completed);
    EXPECT_EQ(follow.error, "");
    task_queue_init(threaded(), record_message);
}

// Runs each TaskQueue test twice, once per mode, with the mode in the test's name.
INSTANTIATE_TEST_SUITE_P(Modes, TaskQueue, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info)
                         { return std::string(info.param ? "Threaded" : "Regular"); });

using RegularTaskQueue = TaskQueue;
using ThreadedTaskQueue = TaskQueue;

// Each row drives one step and looks at the first message it causes. The finished row reports 20
// but is announced as "100%: Job", while the failed row gives no number at all. A muted or
// untitled task causes neither a message nor a call of the progress callback.
TEST_P(RegularTaskQueue, AnnouncesEachStep)
{
    struct Case
    {
        const char *name;
        const char *title;
        int8_t progress;
        bool finish;
        bool error;
        bool mute;
        const char *text; // null: no announcement at all
        bool flush;
    } cases[] = {
        {"unknown progress", "Job", -1, false, false, false, "Job...", false},
        {"negative progress", "Job", -100, false, false, false, "Job...", false},
        {"percentage", "Job", 50, false, false, false, "50%: Job", true},
        {"full before finishing", "Job", 100, false, false, false, "100%: Job", true},
        {"finished", "Job", 20, true, false, false, "100%: Job", false},
        {"failed", "Job", 20, true, true, false, "Task failed: Job", true},
        {"muted", "Job", 50, true, false, true, nullptr, false},
        {"untitled", nullptr, 50, true, false, false, nullptr, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        rec.messages.clear();
        Job &job = new_job();
        job.finish_after = -1;
        job.on_step = [&c](queued_task *task, Job *j)
        {
            // Only the first step follows the row. Later ones change nothing, so the task idles
            // until it is released.
            if (j->steps > 1)
                return;
            task_set_progress(task, c.progress);
            if (c.error)
                task_set_error(task, strdup("broken"));
            if (c.finish)
                task_set_finished(task, true);
        };
        queued_task *task = make_task(&job, c.title);
        task->mute = c.mute;
        ASSERT_TRUE(task_queue_push(task));
        rec.pushed++;
        // A single pass, so the messages checked below come from the first step.
        task_queue_check();
        if (!c.text)
        {
            EXPECT_TRUE(rec.messages.empty());
            EXPECT_EQ(job.progress_cb_calls, 0);
        }
        else
        {
            ASSERT_FALSE(rec.messages.empty());
            EXPECT_EQ(rec.messages[0].text, c.text);
            EXPECT_EQ(rec.messages[0].flush, c.flush);
            EXPECT_EQ(job.progress_cb_calls, (int)rec.messages.size());
        }
        // Rows that do not finish by themselves need the release. The task must be gone before the
        // next row, or its messages would mix with that row's.
        job.release = true;
        ASSERT_TRUE(run_until([&] { return job.completed; }));
        if (c.finish)
        {
            EXPECT_EQ(job.error, c.error ? "broken" : "");
        }
    }
}

// Tasks are pushed as 1, 2; the first pass steps them as 2, 1 and the second as 1, 2. Over two
// passes neither task is favoured. With two steps each, both end in the second pass.
TEST_P(RegularTaskQueue, PassesAlternateTheOrderOfEqualTasks)
{
    Job &a = new_job();
    Job &b = new_job();
    a.id = 1;
    b.id = 2;
    a.finish_after = b.finish_after = 2;
    ASSERT_TRUE(push(&a));
    ASSERT_TRUE(push(&b));
    task_queue_check();
    EXPECT_EQ(steps(), (std::vector<int>{2, 1}));
    task_queue_check();
    EXPECT_EQ(steps(), (std::vector<int>{2, 1, 1, 2}));
    EXPECT_TRUE(a.completed && b.completed);
}

TEST_P(RegularTaskQueue, TaskPushedByAHandlerRunsInTheNextPass)
{
    Job &child = new_job();
    Job &parent = new_job();
    child.id = 2;
    parent.id = 1;
    // The parent ends after one step, so the hook pushes the child only once.
    parent.on_step = [&](queued_task *, Job *) { push(&child); };
    ASSERT_TRUE(push(&parent));
    task_queue_check();
    EXPECT_EQ(steps(), (std::vector<int>{1}));
    task_queue_check();
    EXPECT_EQ(steps(), (std::vector<int>{1, 2}));
}

bool find_user(queued_task *task, void *user)
{
    return task->user_data == user;
}

// The id is written even when the answer is false; the return value alone decides whether the
// element is kept.
bool keep_even(queued_task *task, void *element)
{
    int id = static_cast<Job *>(task->state)->id;
    *static_cast<int *>(element) = id;
    return id % 2 == 0;
}

TEST_P(RegularTaskQueue, FindAndRetrieveLookAtRunningTasks)
{
    int marker = 0;
    for (int i = 0; i < 4; i++)
    {
        Job &job = new_job();
        job.id = i;
        queued_task *task = make_task(&job);
        if (i == 3)
        {
            task->handler = [](queued_task *t) { job_handler(t); };
            task->user_data = &marker;
        }
        ASSERT_TRUE(task_queue_push(task));
        rec.pushed++;
    }
    // No pass has run yet, so this also shows that a queued task can be found before its first
    // step.
    EXPECT_TRUE(task_queue_find(find_user, &marker));
    int other = 0;
    EXPECT_FALSE(task_queue_find(find_user, &other));

    // The list starts out null and is filled by the call. The size has to match what keep_even
    // writes, one int per element.
    task_retrieve_request req = {nullptr, job_handler, keep_even, sizeof(int)};
    task_queue_retrieve(&req);
    std::vector<int> ids;
    while (req.list)
    {
        task_retrieve_item *item = req.list;
        // The link is read before the item is freed. The results belong to the caller, who frees
        // the data and the item separately.
        req.list = item->next;
        ids.push_back(*static_cast<int *>(item->data));
        free(item->data);
        free(item);
    }
    // Task 3 has another handler; odd ids are dropped by the retriever.
    EXPECT_EQ(ids, (std::vector<int>{0, 2}));
}

TEST_P(RegularTaskQueue, ModeSwitchKeepsQueuedTasks)
{
    Job &job = new_job();
    job.finish_after = -1;
    ASSERT_TRUE(push(&job));
    task_queue_check();
    EXPECT_TRUE(job.stepped_on_main);

    task_queue_set_threaded(true);
    ASSERT_TRUE(run_until([&] { return job.stepped_off_main.load(); }));

    task_queue_set_threaded(false);
    task_queue_check();
    // The flag has been true since the first pass, so it is cleared to make only a new step on the
    // main thread count.
    job.stepped_on_main = false;
    task_queue_check();
    EXPECT_TRUE(job.stepped_on_main);
    job.release = true;
    ASSERT_TRUE(run_until([&] { return job.completed; }));
    EXPECT_TRUE(job.callback_on_main);
}

TEST_P(RegularTaskQueue, InitWithoutThreadingKeepsTheWantedMode)
{
    // SetUp has already started a queue. It is ended first, so that the wanted mode is set while
    // none exists and the next task_queue_init meets it.
    task_queue_deinit();
    task_queue_set_threaded(true);
    task_queue_init(false, record_message);
    EXPECT_TRUE(task_queue_is_threaded());
    Job &job = new_job();
    ASSERT_TRUE(push(&job));
    ASSERT_TRUE(run_until([&] { return job.completed; }));
    EXPECT_TRUE(job.stepped_off_main);
}

TEST_P(RegularTaskQueue, MessageTextIsBounded)
{
    std::string long_title(2000, 't');
    // The task may be null for a message that belongs to none. The title goes through "%s", and
    // 2000 characters are cut to 1023.
    task_queue_msg_push(nullptr, 3, 10, true, "%s", long_title.c_str());
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, std::string(1023, 't'));
    EXPECT_EQ(rec.messages[0].prio, 3u);
    EXPECT_EQ(rec.messages[0].duration, 10u);
}

TEST_P(ThreadedTaskQueue, WorkerAlternatesEqualTasks)
{
    Job &a = new_job();
    Job &b = new_job();
    a.id = 1;
    b.id = 2;
    a.finish_after = b.finish_after = 3;
    std::atomic<bool> b_pushed{false};
    // Hold the first step of a until b is queued behind it.
    a.on_step = [&](queued_task *, Job *j)
    {
        // Without the hold the worker could take several steps of a before b is queued, and the
        // order checked below would depend on timing.
        if (j->steps == 1)
            while (!b_pushed)
                std::this_thread::yield();
    };
    ASSERT_TRUE(push(&a));
    // The step count rises before the hook runs, so this holds while the worker is still inside
    // the first step of a. The passes made here and the push of b therefore must not wait for that
    // step to end.
    ASSERT_TRUE(run_until([&] { return a.steps > 0; }));
    ASSERT_TRUE(push(&b));
    b_pushed = true;
    ASSERT_TRUE(run_until([&] { return a.completed && b.completed; }));
    EXPECT_EQ(steps(), (std::vector<int>{1, 2, 1, 2, 1, 2}));
}

// The worker may finish the task waited for while the wait asks its condition: the condition no
// longer sees the task, but its completion, which pushes the work that follows, is owed, and the
// wait lasts until that work is done too.
TEST_P(ThreadedTaskQueue, WaitCoversACompletionOwedWhileItsConditionIsAsked)
{
    Job &first = new_job();
    Job &follow = new_job();
    first.finish_after = -1;
    follow.finish_after = 2;
    follow_up_job = &follow;
    queued_task *task = make_task(&first, "First");
    task->callback = push_follow_up;
    ASSERT_TRUE(task_queue_push(task));
    rec.pushed++;
    // The condition receives a single pointer and its lambda cannot capture, so all that it needs
    // travels in one struct.
    struct Asked
    {
        Job *first;
        Job *follow;
        bool released;
    } asked{&first, &follow, false};
    auto work_left = [](void *data) -> bool
    {
        Asked *a = static_cast<Asked *>(data);
        if (a->released)
            return !a->follow->completed;
        // The first time it is asked, the worker ends the task meanwhile.
        a->released = true;
        a->first->release = true;
        auto limit = std::chrono::steady_clock::now() + app_process::hang_guard;
        auto running = [](queued_task *t, void *job) { return t->state == job; };
        // Waits until the queue no longer finds the task. Waiting for first.completed would not
        // end before the limit, because the completion runs on the main thread, which is busy in
        // this condition.
        while (task_queue_find(running, a->first) && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        // Says that no work is left although the completion is still owed; the wait has to notice
        // that by itself and go on.
        return false;
    };
    task_queue_wait(work_left, &asked);
    EXPECT_TRUE(asked.released);
    EXPECT_TRUE(first.completed) << "the wait ended with a completion owed";
    EXPECT_TRUE(follow.completed) << "the wait ended before the work that the completion pushed";
}

// The aliased names form suites of their own, apart from TaskQueue, so their tests run in one mode
// only: false for this suite, true for the next.
INSTANTIATE_TEST_SUITE_P(Mode, RegularTaskQueue, testing::Values(false),
                         [](const testing::TestParamInfo<bool> &)
                         { return std::string("Regular"); });
INSTANTIATE_TEST_SUITE_P(Mode, ThreadedTaskQueue, testing::Values(true),
                         [](const testing::TestParamInfo<bool> &)
                         { return std::string("Threaded"); });
} // namespace
