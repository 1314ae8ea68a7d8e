#pragma once

#include "BlockChannels.h"
#include "Vst3InstanceLink.h"
#include "Vst3Object.h"
#include "Vst3ParameterPoints.h"
#include "Vst3PluginInstance.h"
#include "Vst3RunLoop.h"
#include "Vst3TransportPlayHead.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>
#include <memory>

/** The audio side of the plug-in that a VST3 host holds: its buses, its
    activation and processing, and its saved state, over the shared
    processor. The edit controller finds the processor through the host's
    connection of the two.

    Each process call splits the host's block at every parameter point, so
    that each change acts at its own sample, and hands the notes to the
    processor at theirs. It neither locks nor allocates.
*/
class Vst3Component final : public Vst3Object<Steinberg::Vst::IComponent,
                                              Steinberg::Vst::IAudioProcessor,
                                              Steinberg::Vst::IProcessContextRequirements,
                                              Steinberg::Vst::IConnectionPoint,
                                              Vst3InstanceLink>
{
public:
    /** The class id that JUCE's VST3 client gave the component: hosts'
        projects find the plug-in by it.
    */
    static const Steinberg::FUID classId;

    /** Takes the processor, not yet prepared. [main-thread] */
    explicit Vst3Component (std::unique_ptr<juce::AudioProcessor> processor);

    // IPluginBase [main-thread]
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent [main-thread]
    Steinberg::tresult PLUGIN_API getControllerClassId (Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode (Steinberg::Vst::IoMode) override { return Steinberg::kNotImplemented; }
    Steinberg::int32 PLUGIN_API getBusCount (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction) override;
    Steinberg::tresult PLUGIN_API getBusInfo (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction,
                                              Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo (Steinberg::Vst::RoutingInfo&, Steinberg::Vst::RoutingInfo&) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API activateBus (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction,
                                               Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;

    // IAudioProcessor [main-thread]
    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection direction, Steinberg::int32 index,
                                                     Steinberg::Vst::SpeakerArrangement& arrangement) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& newSetup) override;
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    /** Runs the block's audio through the processor in place, in parts
        split at the parameter points, or takes the values of a call without
        audio. [audio-thread]
    */
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;

    // IProcessContextRequirements [main-thread]
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override { return Vst3TransportPlayHead::requirements(); }

    // IConnectionPoint [main-thread]: the controller finds the component, or
    // hears of its instance.
    Steinberg::tresult PLUGIN_API connect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect (Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API notify (Steinberg::Vst::IMessage*) override { return Steinberg::kResultOk; }

    // Vst3InstanceLink [main-thread]
    std::shared_ptr<Vst3PluginInstance> getInstance() override { return instance; }

private:
    ~Vst3Component() override;

    void processParts (Steinberg::Vst::ProcessData& data) noexcept;
    void runPart (std::uint32_t start, std::uint32_t end) noexcept;
    void readNotes (Steinberg::Vst::IEventList* events, Steinberg::int32 numSamples) noexcept;

    std::shared_ptr<Vst3PluginInstance> instance;
    juce::AudioProcessor& processor;
    Steinberg::IPtr<Steinberg::Vst::IHostApplication> hostApplication;
    std::unique_ptr<Vst3RunLoop> runLoop;

    Steinberg::Vst::ProcessSetup setup {};
    bool hasSetup = false;
    std::atomic<bool> active { false };

    // The audio thread's own, sized before the first block.
    Vst3TransportPlayHead playHead;
    BlockChannels blockChannels;
    Vst3ParameterPoints points;
    juce::MidiBuffer blockNotes; ///< the block's notes at their samples, kept for the next block when it has none
    juce::MidiBuffer partNotes;  ///< the notes of the part of the block being processed
    std::uint32_t partStart = 0;
    juce::MidiBufferIterator nextNote;
};
