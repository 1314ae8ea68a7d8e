// One frame of the editor as a person watching a loop play meets it: the
// refresh that runs at every display refresh, then a paint of the whole
// editor into a software image, as JUCE paints a window on Linux. Needs an X
// display for the editor's fonts and look; scripts/run.sh gives it Xvfb.

#include "LooperAudioProcessor.h"
#include "LooperAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kPanelSize = 480;    // the editor's size at scale 1
constexpr int kLoopBlocks = 375;   // 4 s at 48 kHz
constexpr int kBlocksPerFrame = 2; // about a 60 Hz frame of audio
constexpr float kLoudAmplitude = 0.7f;

/** A processor with a 4 s loop and one overdub on it, playing. */
class PlayingLoop
{
public:
    PlayingLoop()
    {
        processor.prepareToPlay (kSampleRate, kBlockSize);
        runBlocks (1);
        press ("record");
        runBlocks (kLoopBlocks);
        press ("record");
        press ("overdub");
        runBlocks (kLoopBlocks);
        press ("overdub");
        runBlocks (kLoopBlocks / 3);
    }

    /** Plays on by this many blocks of a fresh loud input. */
    void runBlocks (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlockSize; ++i, ++phase)
            {
                // A tone under a slow swell, so that the loop's waveform has a shape.
                const auto t = static_cast<float> (phase) / static_cast<float> (kSampleRate);
                const float x = kLoudAmplitude * std::sin (2.0f * 3.14159265f * 0.5f * t) * std::sin (2.0f * 3.14159265f * 220.0f * t);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -x);
            }
            processor.processBlock (buffer, midi);
        }
    }

    LooperAudioProcessor processor;

private:
    // The looper takes a press only after it has seen the button up.
    void press (const char* id)
    {
        processor.apvts.getParameter (id)->setValueNotifyingHost (1.0f);
        runBlocks (1);
        processor.apvts.getParameter (id)->setValueNotifyingHost (0.0f);
        runBlocks (1);
    }

    juce::AudioBuffer<float> buffer { 2, kBlockSize };
    juce::MidiBuffer midi;
    long phase = 0;
};

/** refresh() and a paint of the whole editor, sized to scale times 480, into
    an image of that size, with a frame's worth of audio played between frames.
*/
void paintFrame (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PlayingLoop loop;
    if (loop.processor.leftEngine.historyEmpty)
    {
        state.SkipWithError ("no loop was recorded");
        return;
    }

    const auto side = kPanelSize * static_cast<int> (state.range (0));
    LooperAudioProcessorEditor editor (loop.processor);
    editor.setSize (side, side);
    juce::Image image (juce::Image::ARGB, side, side, true);

    for (auto _ : state)
    {
        state.PauseTiming();
        loop.runBlocks (kBlocksPerFrame);
        state.ResumeTiming();

        editor.refresh();
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (side / 2, side / 2));
    }
}
} // namespace

BENCHMARK (paintFrame)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
