#pragma once

#include "MessageLoopDriver.h"

#include <pluginterfaces/gui/iplugview.h>

#include <memory>
#include <vector>

/** A VST3 host's run loop on Linux (Steinberg::Linux::IRunLoop, which the
    host's plug-in frame or context offers) for the message loop driver:
    JUCE's messages are dispatched from it while it is attached, which is
    for as long as this lives. [main-thread]
*/
class Vst3RunLoop final : public MessageLoopDriver::HostLoop
{
public:
    /** The run loop that this object offers, or null. */
    static Steinberg::IPtr<Steinberg::Linux::IRunLoop> of (Steinberg::FUnknown* object);

    explicit Vst3RunLoop (Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop);
    ~Vst3RunLoop() override;

    Vst3RunLoop (const Vst3RunLoop&) = delete;
    Vst3RunLoop& operator= (const Vst3RunLoop&) = delete;

    bool startTimer (std::uint32_t periodMs) override;
    void stopTimer() override;
    bool canWatchDescriptors() override { return true; }
    bool watchDescriptor (int fd) override;
    void unwatchDescriptor (int fd) override;

private:
    class TimerHandler;
    class DescriptorHandler;

    Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop;
    Steinberg::IPtr<TimerHandler> timer;
    // One handler per descriptor, since the host unregisters handlers, not descriptors.
    std::vector<Steinberg::IPtr<DescriptorHandler>> descriptors;
};
