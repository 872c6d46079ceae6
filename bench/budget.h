#pragma once

// Budgets: each figure compared with its own, and the program's exit code
// non-zero once any was over.

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace bench {

inline int &overBudgetCount()
{
    static int count = 0;
    return count;
}

// Whether `value` (ms or what the budget counts) is within `budget`; an
// overrun is printed and counted.
inline bool within(const char *what, double value, double budget)
{
    if (value <= budget)
        return true;
    ++overBudgetCount();
    std::printf("OVER BUDGET: %s %.2f > %.2f\n", what, value, budget);
    return false;
}

// The number a budget text starts with ("16 ms, a frame", "< 50 ms",
// "≤ 16", "60 fps: p95 ≤ 16.7" gives 16.7); none for "-", "—" or "for scale".
inline std::optional<double> budgetOf(const char *text)
{
    if (!text)
        return std::nullopt;
    const char *p = text;
    // "60 fps: p95 ≤ 16.7": the figure after the last comparison sign wins.
    const char *last = nullptr;
    for (const char *q = text; *q; ++q) {
        if (*q == '<' || (static_cast<unsigned char>(q[0]) == 0xE2 && static_cast<unsigned char>(q[1]) == 0x89
                          && static_cast<unsigned char>(q[2]) == 0xA4))
            last = q;
    }
    if (last)
        p = last;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (!*p)
        return std::nullopt;
    return std::strtod(p, nullptr);
}

// 0 when every figure was within its budget; else 1, after saying how many were not.
inline int exitCode()
{
    if (overBudgetCount() == 0)
        return 0;
    std::printf("%d figure(s) over budget\n", overBudgetCount());
    return 1;
}

// Ends the program when a wait runs past its deadline: a benchmark that
// cannot go on has no figure to give. Its child processes (stand-ins) are
// ended first, as no destructor runs.
[[noreturn]] inline void timedOut(const char *what, int ms)
{
    std::fprintf(stderr, "timed out after %d ms: %s\n", ms, what);
    std::fflush(stdout);
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == long(::getpid()))
            ::kill(pid_t(std::atol(line.c_str())), SIGTERM);
    }
    std::_Exit(2);
}

} // namespace bench
