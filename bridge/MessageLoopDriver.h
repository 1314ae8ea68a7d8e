#pragma once

#include <cstdint>

/** Runs JUCE's message loop from a host's main-thread loop.

    Inside a host nobody runs JUCE's dispatch loop, yet the editor needs it for
    painting, its vertical-blank refresh and its parameter attachments. On
    Linux the driver asks the host's loop for a timer and to watch JUCE's file
    descriptors: its message-queue socket and, once a window exists, its X11
    connection. Each timer tick or ready descriptor then dispatches JUCE's
    pending messages without blocking.

    JUCE's loop belongs to the whole process, so one driver serves every plug-in
    instance: exactly one host loop holds the registrations, and when that
    loop goes, the next one takes them over.

    Everything here runs on the host's main thread, which is JUCE's message
    thread.
*/
class MessageLoopDriver
{
public:
    /** A host's main-thread loop, as a plug-in format offers it: a timer and
        descriptors to watch, either of which may be missing.
    */
    class HostLoop
    {
    public:
        virtual ~HostLoop() = default;

        /** Asks for a timer that calls timerFired every period; true when the host gave one. */
        virtual bool startTimer (std::uint32_t periodMs) = 0;

        /** Stops the timer that startTimer started. */
        virtual void stopTimer() = 0;

        /** True when the host can watch descriptors at all. */
        virtual bool canWatchDescriptors() = 0;

        /** Asks the host to call descriptorReady while the descriptor is
            readable; true when it will. Only asked when canWatchDescriptors().
        */
        virtual bool watchDescriptor (int fd) = 0;

        /** Stops watching a descriptor that watchDescriptor took. */
        virtual void unwatchDescriptor (int fd) = 0;
    };

    /** Adds a loop that may service JUCE's. */
    static void attach (HostLoop& loop);

    /** Removes the loop, handing the registrations on if it held them. */
    static void detach (HostLoop& loop);

    /** True when some loop has a timer or a descriptor registered. */
    static bool isServiced();

    /** The loop's timer fired. */
    static void timerFired (HostLoop& loop);

    /** A descriptor the loop watches is ready. */
    static void descriptorReady (HostLoop& loop, int fd);

    /** The period asked of the host's timer, about one display frame. */
    static constexpr std::uint32_t timerPeriodMs = 16;
};
