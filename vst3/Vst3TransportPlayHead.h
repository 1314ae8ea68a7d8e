#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <cstdint>

/** The host's transport during a process call, as the processor asks for
    it: the call's process context, moved on to the frame at which the
    processor's part of the block starts. Outside a process call, and on
    other threads, there is none.
*/
class Vst3TransportPlayHead : public juce::AudioPlayHead
{
public:
    /** Describes the context (null for none) from the block's first frame. [audio-thread] */
    void startBlock (const Steinberg::Vst::ProcessContext* context) noexcept;

    /** The processor's next part of the block starts at this frame. [audio-thread] */
    void moveTo (std::uint32_t frame) noexcept { partStart = frame; }

    /** The process call is over: the context is no longer valid. [audio-thread] */
    void endBlock() noexcept;

    /** The transport at the part's first frame. [audio-thread] */
    juce::Optional<PositionInfo> getPosition() const override;

    /** What the playhead reads of a process context, for IProcessContextRequirements. */
    static Steinberg::uint32 requirements() noexcept;

private:
    const Steinberg::Vst::ProcessContext* context = nullptr;
    std::uint32_t partStart = 0;
};
