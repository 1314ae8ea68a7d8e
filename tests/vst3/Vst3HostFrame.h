#pragma once

#include "Vst3HostObject.h"

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <functional>
#include <vector>

/** The frame of a plug-in's view in a host window, and the host's run loop
    that Linux hosts offer with it: the plug-in's timers and descriptors run
    from runFor and runUntil, which also watch the host's own descriptors
    (its window's X connection). A frame made without a run loop answers for
    IPlugFrame alone. [main thread]
*/
class Vst3HostFrame : public Vst3HostObject<Steinberg::IPlugFrame, Steinberg::Linux::IRunLoop>
{
public:
    using Clock = std::chrono::steady_clock;

    explicit Vst3HostFrame (bool offersRunLoop = true)
        : runLoopOffered (offersRunLoop) {}

    /** Resizes the host's window to a size the view asks for; true when it did. */
    std::function<bool (int width, int height)> resizeWindow;

    /** Watches a descriptor of the host's own, calling ready while it is readable. */
    void watch (int fd, std::function<void()> ready);

    /** Runs for this long. */
    void runFor (std::chrono::milliseconds duration);

    /** Runs until done() holds, checked between rounds, or the timeout
        passes; returns done()'s last answer.
    */
    bool runUntil (const std::function<bool()>& done, std::chrono::milliseconds timeout);

    /** The sizes the view asked for, in order. */
    std::vector<Steinberg::ViewRect> requestedSizes;

    /** How many timers and descriptors the plug-in has registered now. */
    std::size_t timerCount() const noexcept { return timers.size(); }
    std::size_t descriptorCount() const noexcept { return handlers.size(); }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

private:
    struct Handler
    {
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
        int fd = -1;
    };

    struct Timer
    {
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        Clock::duration period {};
        Clock::time_point due {};
    };

    struct Watched
    {
        int fd = -1;
        std::function<void()> ready;
    };

    void runOnce (Clock::time_point deadline);

    const bool runLoopOffered;
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
    std::vector<Watched> watched;
};
