#pragma once

#include "MessageLoopDriver.h"
#include "checked/HostProxy.h"

/** A CLAP host's main-thread loop for the message loop driver: its
    "clap.timer-support" and "clap.posix-fd-support", when the host offers
    them whole. Attached to the driver for as long as it lives.
*/
class ClapHostLoop final : public MessageLoopDriver::HostLoop
{
public:
    explicit ClapHostLoop (const clap::checked::HostProxy& host);
    ~ClapHostLoop() override;

    /** The host's timer fired (clap_plugin_timer_support.on_timer). */
    void timerFired (clap_id timerId);

    /** A descriptor is ready (clap_plugin_posix_fd_support.on_fd). */
    void descriptorReady (int fd);

    bool startTimer (std::uint32_t periodMs) override;
    void stopTimer() override;
    bool canWatchDescriptors() override;
    bool watchDescriptor (int fd) override;
    void unwatchDescriptor (int fd) override;

private:
    const clap::checked::HostProxy& host;
    clap_id timerId = CLAP_INVALID_ID;
};
