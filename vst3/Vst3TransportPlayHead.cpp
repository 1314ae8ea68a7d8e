#include "Vst3TransportPlayHead.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

using Steinberg::Vst::IProcessContextRequirements;
using Steinberg::Vst::ProcessContext;

namespace
{
// The playhead whose process call this thread is inside: other threads
// never see the host's transport. In the static TLS block, which every thread
// has from its start: the library is dlopened, and its thread-locals would
// otherwise be allocated at each audio thread's first block.
[[gnu::tls_model ("initial-exec")]] thread_local const Vst3TransportPlayHead* describing = nullptr;
} // namespace

void Vst3TransportPlayHead::startBlock (const ProcessContext* processContext) noexcept
{
    context = processContext;
    partStart = 0;
    describing = this;
}

void Vst3TransportPlayHead::endBlock() noexcept
{
    context = nullptr;
    partStart = 0;
    describing = nullptr;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Vst3TransportPlayHead::getPosition() const
{
    if (describing != this || context == nullptr)
        return {};

    const auto& transport = *context;
    const auto state = transport.state;
    PositionInfo info;

    const bool hasTempo = (state & ProcessContext::kTempoValid) != 0;
    if (hasTempo)
        info.setBpm (transport.tempo);

    if ((state & ProcessContext::kTimeSigValid) != 0)
        info.setTimeSignature (TimeSignature { transport.timeSigNumerator, transport.timeSigDenominator });

    // The context describes the block's first frame; the processor's part
    // may start later, and a playing transport has moved on by then.
    const bool playing = (state & ProcessContext::kPlaying) != 0;
    const auto framesOn = playing ? static_cast<std::int64_t> (partStart) : std::int64_t { 0 };
    const auto rate = transport.sampleRate;
    const auto secondsOn = rate > 0.0 ? static_cast<double> (framesOn) / rate : 0.0;

    if ((state & ProcessContext::kProjectTimeMusicValid) != 0)
        info.setPpqPosition (transport.projectTimeMusic + (hasTempo ? secondsOn * transport.tempo / 60.0 : 0.0));

    if ((state & ProcessContext::kBarPositionValid) != 0)
        info.setPpqPositionOfLastBarStart (transport.barPositionMusic);

    if ((state & ProcessContext::kCycleValid) != 0)
        info.setLoopPoints (LoopPoints { transport.cycleStartMusic, transport.cycleEndMusic });

    const auto samples = transport.projectTimeSamples + framesOn;
    info.setTimeInSamples (samples);
    if (rate > 0.0)
        info.setTimeInSeconds (static_cast<double> (samples) / rate);

    info.setIsPlaying (playing);
    info.setIsRecording ((state & ProcessContext::kRecording) != 0);
    info.setIsLooping ((state & ProcessContext::kCycleActive) != 0);
    return info;
}

Steinberg::uint32 Vst3TransportPlayHead::requirements() noexcept
{
    return IProcessContextRequirements::kNeedProjectTimeMusic | IProcessContextRequirements::kNeedBarPositionMusic
           | IProcessContextRequirements::kNeedCycleMusic | IProcessContextRequirements::kNeedTempo
           | IProcessContextRequirements::kNeedTimeSignature | IProcessContextRequirements::kNeedTransportState;
}
