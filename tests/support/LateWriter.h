// A writer that comes to a pipe only once a reader has waited for one too long: a test whose
// reader must never open the pipe runs the reader while this watches, and fails instead of
// hanging when the reader waited after all.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class CLateWriter {
public:
    explicit CLateWriter(std::string pipe) : m_pipe(std::move(pipe)), m_thread([this] { Watch(); }) {}
    ~CLateWriter() { Came(); }
    CLateWriter(const CLateWriter&) = delete;
    CLateWriter& operator=(const CLateWriter&) = delete;

    // Ends the watch; true when the writer had to come to release a waiting reader.
    bool Came()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_came;
    }

private:
    // Far longer than a reader that does not wait takes.
    static constexpr int kPatienceMs = 20000;
    static constexpr int kStepMs = 100;

    void Watch()
    {
        for (int waited = 0; waited < kPatienceMs && !m_done; waited += kStepMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
        if (m_done)
            return;
        m_came = true;
        // Without a reader waiting this fails at once instead of waiting itself.
        const int fd = open(m_pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
    }

    std::string m_pipe;
    std::atomic<bool> m_done{false}, m_came{false};
    std::thread m_thread;
};
