#include "engine/files/UpdateLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

CUpdateLock::CUpdateLock(const std::string& path)
{
    // No link is followed and something else than a file in the lock's place is left alone.
    m_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st;
    if (m_fd >= 0 && (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(m_fd);
        m_fd = -1;
    }
    if (m_fd < 0)
        return;
    while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

CUpdateLock::~CUpdateLock()
{
    if (m_fd >= 0)
        close(m_fd); // lets the lock go
}
