// A fatal error: during start-up it unwinds to the start (frontend_init), which reports it; at any
// other time it ends the process.
#ifndef QUORVANE_FRONTEND_FATAL_H
#define QUORVANE_FRONTEND_FATAL_H

#include <exception>

class frontend_fatal_error : public std::exception
{
public:
    const char *what() const noexcept override
    {
        return "fatal start-up error";
    }
};

// While the run state asks errors on init to be reported (error_on_init), keeps name as the error
// string and throws frontend_fatal_error; else aborts.
[[noreturn]] void frontend_fatal(const char *name);

#endif
