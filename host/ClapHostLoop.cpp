/*
 * Drives the shared message loop from a CLAP host's main thread. The constructor attaches this
 * object to MessageLoopDriver and the destructor detaches it. In between, the driver asks it to
 * start or stop a host timer and to watch descriptors. The wrapper forwards the host's on_timer
 * and on_fd callbacks here through timerFired and descriptorReady. A host extension counts only
 * when every function pointer it needs is present; a partial one is logged as host misbehaviour
 * and treated as absent.
 */
#include "ClapHostLoop.h"

namespace
{
using clap::checked::HostProxy;

const clap_host_timer_support* usableTimerSupport (const HostProxy& host)
{
    const auto* timers = host.hostTimerSupport;
    if (timers == nullptr)
        return nullptr;

    if (timers->register_timer == nullptr || timers->unregister_timer == nullptr)
    {
        host.log (CLAP_LOG_HOST_MISBEHAVING, "clap_host_timer_support is partially implemented");
        return nullptr;
    }

    return timers;
}

const clap_host_posix_fd_support* usableFdSupport (const HostProxy& host)
{
    const auto* fds = host.hostPosixFdSupport;
    if (fds == nullptr)
        return nullptr;

    if (fds->register_fd == nullptr || fds->modify_fd == nullptr || fds->unregister_fd == nullptr)
    {
        host.log (CLAP_LOG_HOST_MISBEHAVING, "clap_host_posix_fd_support is partially implemented");
        return nullptr;
    }

    return fds;
}
} // namespace

ClapHostLoop::ClapHostLoop (const HostProxy& hostProxy)
    : host (hostProxy)
{
    MessageLoopDriver::attach (*this);
}

ClapHostLoop::~ClapHostLoop()
{
    MessageLoopDriver::detach (*this);
}

// Only the timer this object registered drives the loop. Other ids are ignored, and so is any
// timer while none is registered.
void ClapHostLoop::timerFired (clap_id id)
{
    if (id != CLAP_INVALID_ID && id == timerId)
        MessageLoopDriver::timerFired (*this);
}

void ClapHostLoop::descriptorReady (int fd)
{
    MessageLoopDriver::descriptorReady (*this, fd);
}

// Returns false when the host lacks complete timer support, refuses the registration, or hands
// back CLAP_INVALID_ID. In the last case timerId is left invalid.
bool ClapHostLoop::startTimer (std::uint32_t periodMs)
{
    const auto* timers = usableTimerSupport (host);
    if (timers == nullptr)
        return false;

    host.ensureMainThread ("timer_support.register_timer");
    clap_id id = CLAP_INVALID_ID;
    if (! timers->register_timer (host.host, periodMs, &id))
        return false;

    timerId = id;
    return timerId != CLAP_INVALID_ID;
}

void ClapHostLoop::stopTimer()
{
    host.ensureMainThread ("timer_support.unregister_timer");
    host.hostTimerSupport->unregister_timer (host.host, timerId);
    // Cleared so that a late on_timer for the old id no longer reaches the driver.
    timerId = CLAP_INVALID_ID;
}

bool ClapHostLoop::canWatchDescriptors()
{
    return usableFdSupport (host) != nullptr;
}

bool ClapHostLoop::watchDescriptor (int fd)
{
    host.ensureMainThread ("posix_fd_support.register_fd");
    // Descriptors are watched for readability only. The host reports readiness through on_fd,
    // which arrives here as descriptorReady.
    return host.hostPosixFdSupport->register_fd (host.host, fd, CLAP_POSIX_FD_READ);
}

void ClapHostLoop::unwatchDescriptor (int fd)
{
    host.ensureMainThread ("posix_fd_support.unregister_fd");
    host.hostPosixFdSupport->unregister_fd (host.host, fd);
}
