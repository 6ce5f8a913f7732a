// A benchmark's speed targets, each as one line that scripts/bench-table gathers into the table at
// the end of `make bench`:
//   BENCH_TARGET <bench> | <target> | <measured> | <goal> | met
// (or "missed"). The fields never hold a '|' of their own.
#ifndef BENCH_BENCH_TARGET_H
#define BENCH_BENCH_TARGET_H

#include <cmath>
#include <cstdio>
#include <string>

namespace bench
{

enum class Better
{
    Higher, // the goal is a floor: measured >= goal
    Lower   // the goal is a ceiling: measured <= goal
};

// A figure with as many decimals as its size calls for (at least three significant digits).
inline std::string figure(double value)
{
    const double a = std::fabs(value);
    const int decimals = a >= 100 || a == 0 ? 0 : a >= 10 ? 1 : a >= 1 ? 2 : 3;
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

inline std::string field(const std::string &text)
{
    std::string out = text;
    for (char &c : out)
        if (c == '|' || c == '\n')
            c = '/';
    return out;
}

// Prints the target's line and answers whether it was met. A measurement that is not a number
// (a failed run) misses.
inline bool target(const char *bench, const std::string &what, double measured, const char *unit,
                   Better better, double goal)
{
    const bool met =
        std::isfinite(measured) && (better == Better::Higher ? measured >= goal : measured <= goal);
    const std::string u = unit && *unit ? std::string(" ") + unit : std::string();
    std::printf("BENCH_TARGET %s | %s | %s%s | %s %s%s | %s\n", bench, field(what).c_str(),
                figure(measured).c_str(), u.c_str(),
                better == Better::Higher ? ">=" : "<=", figure(goal).c_str(), u.c_str(),
                met ? "met" : "missed");
    std::fflush(stdout);
    return met;
}

// A target whose figure could not be measured (the reason says why): it counts as missed.
inline bool not_measured(const char *bench, const std::string &what, const std::string &reason,
                         const char *unit, Better better, double goal)
{
    const std::string u = unit && *unit ? std::string(" ") + unit : std::string();
    std::printf("BENCH_TARGET %s | %s | not measured: %s | %s %s%s | missed\n", bench,
                field(what).c_str(), field(reason).c_str(),
                better == Better::Higher ? ">=" : "<=", figure(goal).c_str(), u.c_str());
    std::fflush(stdout);
    return false;
}

} // namespace bench

#endif
