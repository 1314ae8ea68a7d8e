/*
 * Checks end to end that a headless render by an external host script passes stereo audio through
 * the built plug-in unchanged, once as LV2 and once as VST3. The test writes two seconds of 32-bit
 * stereo sine tones. It runs the script once per format through std::system, with HOME and the
 * plug-in search paths pointed into a temporary folder. It then compares each rendered WAV with
 * the input sample by sample.
 */
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kFrames = 96000;

juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
{
    juce::WavAudioFormat wav;
    // The true argument lets the reader delete the stream even when opening fails. An unreadable
    // file gives an empty buffer and leaves sampleRate untouched, so the callers' later checks
    // fail.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

std::string quoted (const juce::String& text)
{
    // Each embedded quote becomes '\'' (end quote, escaped quote, reopen), so any path reaches the
    // shell as one word.
    return "'" + text.replace ("'", "'\\''").toStdString() + "'";
}
} // namespace

// Debian's Ardour renders a session of one stereo track through the built
// plug-in, headless (scripts/ardour-render.sh): with its controls as they
// come, the looper hands the input on untouched, in either format.
TEST (Ardour, RendersASessionThroughTheLooperInEitherFormat)
{
    const juce::TemporaryFile folder;
    const auto work = folder.getFile();
    ASSERT_TRUE (work.createDirectory());

    // A home of the test's own, so that plug-ins installed in ~/.vst3 and ~/.lv2 stay out of it.
    const auto home = work.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());
    const auto lv2Path = work.getChildFile ("lv2");
    ASSERT_TRUE (lv2Path.createDirectory());
    // The LV2 search path holds only a link to the built bundle, so this build is the only LV2 the
    // host can find there.
    ASSERT_TRUE (juce::File (RAVELWICK_LV2_BUNDLE).createSymbolicLink (lv2Path.getChildFile ("Ravelwick Looper.lv2"), true));

    const auto input = work.getChildFile ("input.wav");
    {
        juce::AudioBuffer<float> tone (2, kFrames);
        for (int i = 0; i < kFrames; ++i)
        {
            const auto t = static_cast<double> (i) / kSampleRate;
            tone.setSample (0, i, static_cast<float> (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)));
            tone.setSample (1, i, static_cast<float> (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t)));
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (input.createOutputStream().release(), kSampleRate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, kFrames));
    }
    double inputRate = 0.0;
    // The input is read back from the file, so the comparison uses the samples as they were
    // stored.
    const auto in = readWav (input, inputRate);

    const struct
    {
        const char* format;
        const char* plugin;
    } cases[] = { { "lv2", "urn:ravelwick:looper" }, { "vst3", "Ravelwick Looper" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        const auto output = work.getChildFile (juce::String (c.format) + ".wav");
        // VST3_PATH names the folder that contains the built bundle, not the bundle itself.
        const auto command = "HOME=" + quoted (home.getFullPathName()) + " LV2_PATH=" + quoted (lv2Path.getFullPathName())
                             + " VST3_PATH=" + quoted (juce::File (RAVELWICK_VST3_BUNDLE).getParentDirectory().getFullPathName()) + " bash "
                             + quoted (RAVELWICK_ARDOUR_RENDER) + " " + c.format + " " + quoted (c.plugin) + " " + quoted (input.getFullPathName()) + " "
                             + quoted (output.getFullPathName());
        ASSERT_EQ (std::system (command.c_str()), 0) << command;

        double outputRate = 0.0;
        const auto out = readWav (output, outputRate);
        ASSERT_EQ (outputRate, kSampleRate);
        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_EQ (out.getNumSamples(), kFrames);
        // A tolerance of 1e-6 leaves room only for rounding, so any gain change, delay or other
        // processing fails at the first differing frame.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < kFrames; ++i)
                ASSERT_NEAR (out.getSample (channel, i), in.getSample (channel, i), 1.0e-6f) << "channel " << channel << ", frame " << i;
    }
    work.deleteRecursively();
}
