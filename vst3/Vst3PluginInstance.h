#pragma once

#include "HostValueAnnouncer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <memory>
#include <vector>

/** What the component and the edit controller of one plug-in instance
    share: the processor, its parameters under their VST3 ids, the values the
    host set that the processor's listeners still have to hear, and the
    host's component handler, which hears the editor's changes.

    It lives for as long as either part or an open editor holds it. Apart
    from what says otherwise, it belongs to the main thread, which is JUCE's
    message thread.
*/
class Vst3PluginInstance : private juce::AudioProcessorListener,
                           private juce::Timer
{
public:
    /** A new instance around the processor, which must not be prepared yet,
        findable by its key while it lives.
    */
    static std::shared_ptr<Vst3PluginInstance> create (std::unique_ptr<juce::AudioProcessor> processor);
    ~Vst3PluginInstance() override;

    /** The living instance with this key, or null. [thread-safe] */
    static std::shared_ptr<Vst3PluginInstance> find (std::int64_t key);

    /** A number that names this instance in this process, never a reused one. */
    std::int64_t getKey() const noexcept { return key; }

    juce::AudioProcessor& getProcessor() const noexcept { return *processor; }

    /** A parameter as the host knows it. */
    struct Parameter
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        Steinberg::Vst::ParamID id = 0;
    };

    /** The processor's parameters, in its order. */
    const std::vector<Parameter>& getParameters() const noexcept { return parameters; }

    /** The index of the parameter with this id, or -1. [thread-safe] */
    int indexOf (Steinberg::Vst::ParamID id) const noexcept;

    /** The VST3 id of a parameter's ID string: JUCE's hash of it without its
        top bit, as JUCE's own VST3 client gave it, so that the automation of
        projects saved with that client finds its parameters again.
    */
    static Steinberg::Vst::ParamID idFor (const juce::String& parameterId) noexcept;

    /** Sets a parameter to a host's normalised value (clamped to 0..1) from
        a process call; its listeners hear of it later. [audio-thread]
    */
    void setFromProcess (int index, double value) noexcept;

    /** Sets a parameter to a host's normalised value from the edit
        controller, and tells its listeners at once; the host does not hear
        it back.
    */
    void setFromController (int index, double value);

    /** Tells the listeners of the values that process calls set. */
    void announceProcessValues() { announcer.announceQueued(); }

    /** Loads the processor's state; false when the processor refused it.
        The parameter changes of the load are no edits for the host, which
        rereads the values when the load changed any.
    */
    bool loadState (const void* data, int size);

    /** Writes what the last load, or the preparing that installed a loop
        loaded before it, had to leave out to standard error: a VST3 host
        has no log of its own to give the plug-in.
    */
    void logLoadWarning();

    /** The host's component handler, which hears the editor's changes; null for none. */
    void setComponentHandler (Steinberg::Vst::IComponentHandler* handler);

    /** Asks the host to reread what the flags (RestartFlags) say. */
    void restartComponent (Steinberg::int32 flags);

    /** Whether the host's transport played in the last process call: while
        it plays, values come to the processor with the blocks. [thread-safe]
    */
    std::atomic<bool> hostPlaying { false };

private:
    explicit Vst3PluginInstance (std::unique_ptr<juce::AudioProcessor> processor);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void timerCallback() override;

    /** The handler, when an edit may go to it now. */
    Steinberg::Vst::IComponentHandler* editHandler() const;

    const std::int64_t key;
    bool loadingState = false;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::vector<Parameter> parameters;
    std::vector<std::pair<Steinberg::Vst::ParamID, int>> indicesById; ///< sorted by id
    std::vector<bool> inGesture;
    // The value the host last set or heard of, per parameter: the editor
    // sets values it already has (a button's release on hover), which are
    // no edits. Written by process calls too.
    std::unique_ptr<std::atomic<float>[]> hostValues;
    HostValueAnnouncer announcer;
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> componentHandler;

    // What the processor reported off the main thread, for the timer to pass on.
    std::atomic<Steinberg::int32> pendingRestartFlags { 0 };
    std::atomic<bool> pendingDirty { false };
};
