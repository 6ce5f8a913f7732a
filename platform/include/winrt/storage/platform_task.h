// Platform operations as tasks, and the synchronous wait that the file system, the storage lookups
// and the folder picker use on the main thread: it runs the window's pending events while the
// operation is outstanding and turns a platform failure into the caller's default answer.
#ifndef QV_PLATFORM_WINRT_PLATFORM_TASK_H
#define QV_PLATFORM_WINRT_PLATFORM_TASK_H

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace winrt_task
{

constexpr int32_t E_ABORT = (int32_t)0x80004004;
constexpr int32_t E_ACCESSDENIED = (int32_t)0x80070005;
constexpr int32_t E_FILE_NOT_FOUND = (int32_t)0x80070002;
constexpr int32_t E_ALREADY_EXISTS = (int32_t)0x800700B7;

// The failure of a platform operation.
struct platform_exception
{
    int32_t code;
    std::string message;
};

// The one result of an operation; finished is set last, after the result or the error.
template <typename T>
struct task_state
{
    std::atomic<bool> finished{false};
    T result{};
    std::exception_ptr error;
};
template <typename T>
using platform_task = std::shared_ptr<task_state<T>>;

template <typename T>
platform_task<T> task_pending(void)
{
    return std::make_shared<task_state<T>>();
}

// Completes a pending task (from any thread).
template <typename T>
void task_complete(const platform_task<T> &task, T value)
{
    task->result = std::move(value);
    task->finished.store(true, std::memory_order_release);
}

template <typename T>
void task_fail(const platform_task<T> &task, std::exception_ptr error)
{
    task->error = std::move(error);
    task->finished.store(true, std::memory_order_release);
}

// Runs f now on the calling thread; what it returns or throws becomes the task's outcome.
template <typename F>
auto task_run(F &&f) -> platform_task<decltype(f())>
{
    using T = decltype(f());
    platform_task<T> task = task_pending<T>();
    try
    {
        task_complete(task, f());
    }
    catch (...)
    {
        task_fail(task, std::current_exception());
    }
    return task;
}

// What the wait runs between two looks at the task: the window layer installs its dispatcher
// here (only the thread that owns the window pumps it); without one the wait only yields.
void platform_task_set_pump(void (*pump)(void));
void platform_task_pump(void);

// Starts the operation that make_task returns and waits for it. A platform failure, raised by
// make_task, by the operation or by the pump, answers on_failure; other exceptions (an empty
// function object's bad call among them) go to the caller.
template <typename T>
T wait_for_platform_task(std::function<platform_task<T>()> make_task, T on_failure)
{
    try
    {
        if (!make_task)
            throw std::bad_function_call();
        platform_task<T> task = make_task();
        make_task = nullptr;
        if (!task)
            return on_failure;
        while (!task->finished.load(std::memory_order_acquire))
        {
            platform_task_pump();
            std::this_thread::yield();
        }
        if (task->error)
            std::rethrow_exception(task->error);
        return std::move(task->result);
    }
    catch (const platform_exception &)
    {
        return on_failure;
    }
}

} // namespace winrt_task

#endif
