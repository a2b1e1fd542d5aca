// A process id that no process has: one of a child that has ended (a reuse in between is very
// unlikely, and a test using it only keeps what a live process's id would keep).
#pragma once

#include <cstdlib>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

inline pid_t EndedPid() {
    const pid_t Child = ::fork();
    if (Child == 0) std::_Exit(0);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    return Child;
}
