#pragma once

#include "LooperAudioProcessorEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace editor_testing
{

/** The component drawn into an image at its own size. */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** Whether a pixel has the colour, allowing one step per channel for rounding. */
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected)
{
    const auto actual = image.getPixelAt (x, y);
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs (static_cast<int> (a) - static_cast<int> (b)) <= 1; };

    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

/** A looper processor with its editor open. */
struct EditorSession
{
    EditorSession()
        : editor (dynamic_cast<LooperAudioProcessorEditor*> (processor.createEditor())) {}

    TextButtonWithStatusLight& button (MainPanelComponent::ActionButton index) { return editor->mainPanel.actionButtons[static_cast<std::size_t> (index)]; }

    /** A point of a control, in the editor's pixels. */
    juce::Point<int> inEditor (juce::Component& control, juce::Point<float> point)
    {
        return editor->getLocalPoint (&control, point).toInt();
    }

    LooperAudioProcessor processor;
    std::unique_ptr<LooperAudioProcessorEditor> editor;
};

/** No sound on either channel. */
inline float silence (int, std::int64_t)
{
    return 0.0f;
}

/** Audio through a processor at 48 kHz, in blocks of kBlockSize on both
    channels, with presses of its actions' parameters between blocks.
*/
class AudioDriver
{
public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlockSize = 480;

    explicit AudioDriver (LooperAudioProcessor& p)
        : processor (p)
    {
        processor.prepareToPlay (kSampleRate, kBlockSize);
    }

    using Input = std::function<float (int channel, std::int64_t n)>;

    /** Runs whole blocks for at least the samples, whose input is input (channel, n) at the n-th sample since the first block. */
    void run (int samples, const Input& input = silence)
    {
        for (int done = 0; done < samples; done += kBlockSize)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlockSize; ++i)
                    buffer.setSample (c, i, input (c, played + i));

            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            played += kBlockSize;

            if (pressed != nullptr)
                std::exchange (pressed, nullptr)->setValueNotifyingHost (0.0f);
        }
    }

    /** Sets the action's parameter to 1 for the next block, which presses it, and back to 0 after. */
    void press (const char* id)
    {
        pressed = processor.apvts.getParameter (id);
        pressed->setValueNotifyingHost (1.0f);
    }

    LooperAudioProcessor& processor;
    juce::AudioBuffer<float> buffer { 2, kBlockSize };
    std::int64_t played = 0;

private:
    juce::AudioProcessorParameter* pressed = nullptr;
};

/** Full scale on both channels, a period of 96 samples. */
inline float squareWave (int, std::int64_t n)
{
    return n % 96 < 48 ? 1.0f : -1.0f;
}

/** Records every value a parameter reports to its listeners. */
class ParameterRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterRecorder (juce::AudioProcessorParameter& p)
        : parameter (p) { parameter.addListener (this); }
    ~ParameterRecorder() override { parameter.removeListener (this); }

    std::vector<float> values;

private:
    void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
};

} // namespace editor_testing
