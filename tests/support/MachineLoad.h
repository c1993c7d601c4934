// Busy processes beside a test while the object lives, so that every core has more to run
// than it can: for what must hold on a loaded machine too (an end on a signal, say).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

class MachineLoad {
public:
    explicit MachineLoad(int processes)
    {
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = fork();
            if (pid == 0)
                for (;;)
                    asm volatile("" ::: "memory");
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~MachineLoad()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    MachineLoad(const MachineLoad&) = delete;
    MachineLoad& operator=(const MachineLoad&) = delete;

private:
    std::vector<pid_t> m_pids;
};
