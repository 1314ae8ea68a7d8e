/*
 * Serves a plug-in view's frame and Linux run loop from one thread: plug-ins register descriptors
 * and timers, the host adds its own descriptors with watch, and runFor or runUntil drive runOnce,
 * which polls all descriptors, calls the ready ones, then fires due timers. Each registration
 * holds a reference to its handler until it is unregistered.
 */
#include "Vst3HostFrame.h"

#include <poll.h>

#include <algorithm>

using namespace Steinberg;

tresult PLUGIN_API Vst3HostFrame::queryInterface (const TUID iid, void** object)
{
    // Without a run loop, IRunLoop is refused here before the base class could answer for it, so
    // the plug-in sees IPlugFrame alone.
    if (! runLoopOffered && FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
    {
        *object = nullptr;
        return kNoInterface;
    }
    return Vst3HostObject::queryInterface (iid, object);
}

void Vst3HostFrame::watch (int fd, std::function<void()> ready)
{
    watched.push_back ({ fd, std::move (ready) });
}

tresult PLUGIN_API Vst3HostFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;

    // Recorded before the window is asked, so refused requests appear too.
    requestedSizes.push_back (*newSize);
    // With no resizeWindow set, every request goes straight to the view.
    if (resizeWindow && ! resizeWindow (newSize->getWidth(), newSize->getHeight()))
        return kResultFalse;

    // As hosts do: the view hears its new size before the request returns.
    return view->onSize (newSize);
}

tresult PLUGIN_API Vst3HostFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;

    handlers.push_back ({ IPtr<Linux::IEventHandler> (handler), fd });
    return kResultOk;
}

tresult PLUGIN_API Vst3HostFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const auto before = handlers.size();
    // Removes every entry of that handler, whatever its descriptor; when nothing is removed the
    // answer is kInvalidArgument.
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const Handler& h) { return h.handler.get() == handler; }), handlers.end());
    return handlers.size() < before ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Vst3HostFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    const auto period = std::chrono::milliseconds (milliseconds);
    // The first call comes one period after registering.
    timers.push_back ({ IPtr<Linux::ITimerHandler> (handler), period, Clock::now() + period });
    return kResultOk;
}

tresult PLUGIN_API Vst3HostFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    const auto before = timers.size();
    timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler.get() == handler; }), timers.end());
    return timers.size() < before ? kResultOk : kInvalidArgument;
}

void Vst3HostFrame::runFor (std::chrono::milliseconds duration)
{
    const auto deadline = Clock::now() + duration;
    while (Clock::now() < deadline)
        runOnce (deadline);
}

bool Vst3HostFrame::runUntil (const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (! done())
    {
        // At the deadline done() is asked once more, so a condition met in the last round still
        // counts.
        if (Clock::now() >= deadline)
            return done();
        runOnce (deadline);
    }
    return true;
}

void Vst3HostFrame::runOnce (Clock::time_point deadline)
{
    // Sleeps no later than the earliest timer: with a deadline 5 s away and a timer due in 30 ms,
    // poll waits 30 ms.
    auto wakeUp = deadline;
    for (const auto& timer : timers)
        wakeUp = std::min (wakeUp, timer.due);

    std::vector<pollfd> descriptors;
    for (const auto& h : handlers)
        descriptors.push_back ({ h.fd, POLLIN, 0 });
    for (const auto& w : watched)
        descriptors.push_back ({ w.fd, POLLIN, 0 });

    // A wake-up already past gives 0, so poll does not block; the 1000 ms cap brings the loop back
    // at least once a second.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (wakeUp - Clock::now()).count();
    ::poll (descriptors.data(), descriptors.size(), static_cast<int> (std::clamp<long long> (wait, 0, 1000)));

    // Callbacks may register and unregister: each is looked up again before it runs.
    for (const auto& ready : descriptors)
    {
        if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;

        const auto handler = std::find_if (handlers.begin(), handlers.end(), [&ready] (const Handler& h) { return h.fd == ready.fd; });
        if (handler != handlers.end())
        {
            // Holding its own reference keeps the handler alive through onFDIsSet even if it
            // unregisters itself there.
            const auto keep = handler->handler;
            keep->onFDIsSet (ready.fd);
        }

        for (const auto& w : watched)
            if (w.fd == ready.fd)
                w.ready();
    }

    const auto now = Clock::now();
    std::vector<IPtr<Linux::ITimerHandler>> due;
    for (auto& timer : timers)
    {
        if (timer.due > now)
            continue;
        // Rescheduled from now rather than from the old due time, so a late timer fires once
        // instead of catching up: period 10 ms, due at 100, checked at 115, next due at 125.
        timer.due = now + timer.period;
        due.push_back (timer.handler);
    }
    // Due timers are gathered first, and each is looked up again before onTimer, since an earlier
    // one may have unregistered it.
    for (const auto& handler : due)
        if (std::any_of (timers.begin(), timers.end(), [&handler] (const Timer& t) { return t.handler.get() == handler.get(); }))
            handler->onTimer();
}
