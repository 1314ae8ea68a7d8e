/*
 * Connects the message loop driver to a VST3 host's Linux run loop. Construction attaches to the
 * driver and destruction detaches. A timer or a descriptor is watched by registering a small
 * handler object with the host. Each handler keeps a raw pointer back to its loop and forwards the
 * host's callbacks to the driver. Stopping or unwatching clears that pointer, so a handler the
 * host still holds only does nothing if it fires later.
 */
#include "Vst3RunLoop.h"

#include "Vst3Object.h"

#include <algorithm>

using namespace Steinberg;

/** The timer's callback; it may outlive its loop while the host holds it. */
class Vst3RunLoop::TimerHandler final : public Vst3Object<Linux::ITimerHandler>
{
public:
    explicit TimerHandler (Vst3RunLoop& owner)
        : loop (&owner) {}

    // [main-thread]
    void PLUGIN_API onTimer() override
    {
        if (loop != nullptr)
            MessageLoopDriver::timerFired (*loop);
    }

    Vst3RunLoop* loop;
};

/** A descriptor's callback; it may outlive its loop while the host holds it. */
class Vst3RunLoop::DescriptorHandler final : public Vst3Object<Linux::IEventHandler>
{
public:
    DescriptorHandler (Vst3RunLoop& owner, int descriptor)
        : loop (&owner), fd (descriptor) {}

    // [main-thread]
    void PLUGIN_API onFDIsSet (Linux::FileDescriptor) override
    {
        if (loop != nullptr)
            MessageLoopDriver::descriptorReady (*loop, fd);
    }

    Vst3RunLoop* loop;
    const int fd;
};

IPtr<Linux::IRunLoop> Vst3RunLoop::of (FUnknown* object)
{
    Linux::IRunLoop* found = nullptr;
    // queryInterface adds a reference on success, which is why the IPtr below adopts the pointer
    // with false instead of adding another.
    if (object == nullptr || object->queryInterface (Linux::IRunLoop::iid, reinterpret_cast<void**> (&found)) != kResultOk)
        return {};
    return IPtr<Linux::IRunLoop> (found, false);
}

Vst3RunLoop::Vst3RunLoop (IPtr<Linux::IRunLoop> loop)
    : runLoop (std::move (loop))
{
    MessageLoopDriver::attach (*this);
}

Vst3RunLoop::~Vst3RunLoop()
{
    MessageLoopDriver::detach (*this);
}

bool Vst3RunLoop::startTimer (std::uint32_t periodMs)
{
    timer = IPtr<TimerHandler> (new TimerHandler (*this), false);
    if (runLoop->registerTimer (timer, periodMs) == kResultOk)
        return true;

    // Registration failed, but the host may still hold the handler, so clearing the pointer makes
    // any late onTimer a no-op before our reference is dropped.
    timer->loop = nullptr;
    timer = nullptr;
    return false;
}

void Vst3RunLoop::stopTimer()
{
    if (timer == nullptr)
        return;

    runLoop->unregisterTimer (timer);
    // Cleared after unregistering, in case the host keeps the handler alive and calls it once
    // more.
    timer->loop = nullptr;
    timer = nullptr;
}

bool Vst3RunLoop::watchDescriptor (int fd)
{
    IPtr<DescriptorHandler> handler (new DescriptorHandler (*this, fd), false);
    if (runLoop->registerEventHandler (handler, fd) != kResultOk)
        return false;

    descriptors.push_back (std::move (handler));
    return true;
}

void Vst3RunLoop::unwatchDescriptor (int fd)
{
    // Only the first handler registered for this descriptor is removed; a descriptor watched twice
    // needs two calls.
    const auto found = std::find_if (descriptors.begin(), descriptors.end(), [fd] (const auto& handler) { return handler->fd == fd; });
    if (found == descriptors.end())
        return;

    runLoop->unregisterEventHandler (*found);
    (*found)->loop = nullptr;
    descriptors.erase (found);
}
