/*
 * Drives a ClapHostedPlugin in wall-clock time. Blocks become due every blockSize / sampleRate
 * seconds, measured from start(). processDueBlocks runs each due block, looping the input and
 * merging events queued from outside in front of the script's events. It also collects everything
 * the plug-in outputs. The required order is: start, then repeated processDueBlocks calls, then
 * stop, which the destructor also does. A failed block stops playing, keeps its message in
 * failure, and makes every later processDueBlocks call return false.
 */
#include "RealTimePlayer.h"

#include <algorithm>
#include <utility>

namespace
{
// Further behind than this, the player drops the time it missed, as an audio
// device does on an underrun. Chasing it would keep the host's loop from its
// windows and timers, for ever once the blocks take longer than they last.
constexpr std::chrono::milliseconds kLongestLag { 50 };
} // namespace

// Members initialize in declaration order. script is moved in before transport reads it, and
// inputChannels and outputChannels are set before the buffers and pointer vectors are sized from
// them.
RealTimePlayer::RealTimePlayer (ClapHostedPlugin& hosted, const juce::AudioBuffer<float>& signal, double rate, std::uint32_t frames,
                                RenderScript actions, const HostTransport::Settings& transportSettings)
    : plugin (hosted),
      input (signal),
      sampleRate (rate),
      blockSize (frames),
      script (std::move (actions)),
      transport (transportSettings, rate, script),
      inputChannels (hosted.mainChannelCount (true)),
      outputChannels (hosted.mainChannelCount (false)),
      inputBlock (static_cast<int> (std::max (inputChannels, 1u)), static_cast<int> (frames)),
      outputBlock (static_cast<int> (std::max (outputChannels, 1u)), static_cast<int> (frames)),
      inputs (inputChannels),
      outputs (outputChannels)
{
}

RealTimePlayer::~RealTimePlayer()
{
    stop();
}

bool RealTimePlayer::start()
{
    // A non-empty input is needed because processBlock wraps frames modulo the input's length.
    if (blockSize == 0 || sampleRate <= 0.0 || input.getNumSamples() == 0 || input.getNumChannels() == 0)
    {
        failure = "the player needs a block size, a sample rate and some input";
        return false;
    }

    if (! plugin.start (sampleRate, blockSize))
    {
        failure = plugin.error();
        return false;
    }

    playing = true;
    framesPlayed = 0;
    outputEvents.clear();
    // nextBlockTime now equals startTime, so the first processDueBlocks call runs a block at once.
    startTime = Clock::now();
    return true;
}

void RealTimePlayer::stop()
{
    // The playing check means a destructor after a failed start, or a second stop, does not stop
    // the plug-in again.
    if (playing)
        plugin.stop();
    playing = false;
}

RealTimePlayer::Clock::time_point RealTimePlayer::nextBlockTime() const
{
    // The due time counts from startTime by the frames already played. For example, 48000 frames
    // at 48000 Hz is 1 s after start.
    const std::chrono::duration<double> offset (static_cast<double> (framesPlayed) / sampleRate);
    return startTime + std::chrono::duration_cast<Clock::duration> (offset);
}

void RealTimePlayer::queueEvents (const std::vector<ClapHostedPlugin::Event>& newEvents)
{
    for (auto event : newEvents)
    {
        // A time of 0 places each queued event on the first frame of the next block.
        event.header.time = 0;
        queued.push_back (event);
    }
}

bool RealTimePlayer::processDueBlocks()
{
    const auto now = Clock::now();
    // Moving startTime later forgives all but 50 ms of lag, without skipping any frames. For
    // example, if the player is 80 ms behind, startTime moves 30 ms, and the loop then catches up
    // about 50 ms of blocks, roughly 9 blocks of 256 frames at 48000 Hz.
    if (playing && now - nextBlockTime() > kLongestLag)
        startTime += now - nextBlockTime() - kLongestLag;

    while (playing && nextBlockTime() <= now)
    {
        if (! processBlock())
        {
            stop();
            return false;
        }
    }
    // After an earlier failure, playing is false and failure is set, so every later call returns
    // false.
    return failure.empty();
}

bool RealTimePlayer::processBlock()
{
    const auto length = static_cast<std::uint64_t> (input.getNumSamples());

    for (std::uint32_t c = 0; c < inputChannels; ++c)
    {
        const int source = std::min (static_cast<int> (c), input.getNumChannels() - 1);
        for (std::uint32_t i = 0; i < blockSize; ++i)
            inputBlock.setSample (static_cast<int> (c), static_cast<int> (i), input.getSample (source, static_cast<int> ((framesPlayed + i) % length)));
        inputs[c] = inputBlock.getWritePointer (static_cast<int> (c));
    }

    outputBlock.clear();
    for (std::uint32_t c = 0; c < outputChannels; ++c)
        outputs[c] = outputBlock.getWritePointer (static_cast<int> (c));

    if (! script.eventsForBlock (plugin, transport, framesPlayed, blockSize, events, failure))
        return false;
    // Queued events, all at time 0, go in front of the script's events so the list stays in time
    // order.
    events.insert (events.begin(), queued.begin(), queued.end());
    queued.clear();

    const auto blockTransport = transport.at (framesPlayed);
    if (plugin.process (inputs.data(), inputChannels, outputs.data(), outputChannels, blockSize, events, &blockTransport) == CLAP_PROCESS_ERROR)
    {
        failure = "clap_plugin.process failed at frame " + std::to_string (framesPlayed);
        return false;
    }

    outputEvents.insert (outputEvents.end(), plugin.outputEvents.begin(), plugin.outputEvents.end());
    // Every block is the full block size, so the frame count advances by blockSize each time.
    framesPlayed += blockSize;
    return true;
}
