#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

/** Tells a processor's parameter listeners (the editor's attachments, the
    parameter tree) of the values a host set on the audio thread, later, on
    the main thread: JUCE's listener lists take locks, which the audio thread
    must not. Each parameter waits at most once, however often it changes.

    A listener that hands the processor's changes on to the host hears these
    values too, and must not send the host its own value back: it asks
    isAnnouncing().
*/
class HostValueAnnouncer
{
public:
    /** Sized for the processor's parameters as they are now. */
    explicit HostValueAnnouncer (juce::AudioProcessor& processor);

    /** Queues the parameter at this index for announcing, unless it waits
        already; no parameter, no queueing. [audio-thread]
    */
    void queue (int index) noexcept;

    /** True, once, when a parameter was queued since the last call. [thread-safe] */
    bool takeWaiting() noexcept { return waiting.exchange (false); }

    /** Tells the listeners of every queued parameter its value. [main-thread] */
    void announceQueued();

    /** Tells the listeners of the parameter at this index its value now. [main-thread] */
    void announce (int index);

    /** True while this thread tells listeners a value through this announcer. */
    bool isAnnouncing() const noexcept;

private:
    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<juce::AbstractFifo> fifo;
    std::vector<int> slots;
    std::unique_ptr<std::atomic<bool>[]> pending;
    std::atomic<bool> waiting { false };
};
