/*
 * Gathers what a --render run needs from its options: it reads or generates the input audio, reads
 * the script file and the transport settings, and writes byte files and WAVs at the end. jobOf
 * ties these together. It checks the command-line options before any file is read and gives each
 * failure an exit code. Every helper is static and keeps no state, so the helpers can be called in
 * any order.
 */
#include "RenderCommandLine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <random>

std::string RenderCommandLine::optionOr (const Options& options, const char* name, const std::string& fallback)
{
    // An absent name yields the fallback; callers pass an empty fallback and test empty() to mean
    // the option was not given.
    const auto found = options.find (name);
    return found != options.end() ? found->second : fallback;
}

bool RenderCommandLine::readFile (const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream file (path, std::ios::binary);
    if (! file)
        return false;
    // Reads the whole file as raw bytes; an empty file gives an empty vector and still counts as
    // success.
    bytes.assign (std::istreambuf_iterator<char> (file), {});
    return true;
}

bool RenderCommandLine::writeFile (const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file (path, std::ios::binary);
    // False when the file cannot be opened or the write fails; opening for output truncates an
    // existing file.
    return file && file.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

juce::AudioBuffer<float> RenderCommandLine::generateSignal (const std::string& kind, double sampleRate, double seconds)
{
    // The length in frames is rounded, e.g. 48000 Hz for 2 s gives 96000. Any kind other than sine
    // or noise writes 0 to every sample.
    const int length = static_cast<int> (std::lround (sampleRate * seconds));
    juce::AudioBuffer<float> signal (2, length);
    signal.clear();
    // The fixed seed makes the noise identical on every run, so renders can be compared.
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);

    for (int i = 0; i < length; ++i)
    {
        float x = 0.0f;
        if (kind == "sine")
            x = 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sampleRate));
        else if (kind == "noise")
            x = noise (random);
        signal.setSample (0, i, x);
        signal.setSample (1, i, x);
    }

    return signal;
}

bool RenderCommandLine::readInput (const Options& options, juce::AudioBuffer<float>& input, double& sampleRate, std::string& error)
{
    // The rate only matters for a generated signal; a WAV input replaces it with the file's own
    // rate below.
    sampleRate = std::stod (optionOr (options, "rate", "48000"));
    const auto inputPath = optionOr (options, "input", "");
    if (inputPath.empty())
    {
        input = generateSignal (optionOr (options, "signal", "sine"), sampleRate, std::stod (optionOr (options, "seconds", "2")));
        return true;
    }

    juce::WavAudioFormat wav;
    // Passing true lets the format delete the stream when the file is not a readable WAV, so only
    // the reader needs owning here.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (juce::File (inputPath)), true));
    if (reader == nullptr)
    {
        error = "cannot read " + inputPath + " as WAV";
        return false;
    }
    sampleRate = reader->sampleRate;
    // The buffer takes the file's channel count and full length, so a mono file gives a
    // one-channel input.
    input.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&input, 0, input.getNumSamples(), 0, true, true);
    return true;
}

std::optional<RenderScript> RenderCommandLine::scriptOf (const Options& options)
{
    std::string scriptText;
    if (const auto scriptPath = optionOr (options, "script", ""); ! scriptPath.empty())
    {
        std::vector<std::uint8_t> bytes;
        if (! readFile (scriptPath, bytes))
        {
            std::cerr << "cannot read " << scriptPath << '\n';
            return std::nullopt;
        }
        scriptText.assign (bytes.begin(), bytes.end());
    }

    // With no --script the text is empty, which gives a valid script with no actions.
    RenderScript script (scriptText);
    if (! script.isValid())
    {
        std::cerr << "script: " << script.error() << '\n';
        return std::nullopt;
    }
    return script;
}

std::optional<HostTransport::Settings> RenderCommandLine::transportOf (const Options& options)
{
    std::string error;
    const auto settings = HostTransport::readSettings (optionOr (options, "tempo", "120"), optionOr (options, "time-signature", "4/4"), error);
    if (! settings)
        std::cerr << error << '\n';
    return settings;
}

bool RenderCommandLine::writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, std::string& error)
{
    // FileOutputStream writes after any existing content, so the old file is removed first to
    // replace it.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
    {
        error = "cannot write " + file.getFullPathName().toStdString();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), 32, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write WAV to " + file.getFullPathName().toStdString();
        return false;
    }
    // Released only once the writer exists; if createWriterFor fails, the unique_ptr still frees
    // the stream.
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

std::optional<RenderCommandLine::Job> RenderCommandLine::jobOf (const Options& options, int& exitCode)
{
    // Checked first, before any file is read, so a command-line mistake reports exit code 2
    // without reading the input.
    if (optionOr (options, "output", "").empty())
    {
        std::cerr << "--render needs --output OUT.wav\n";
        exitCode = 2;
        return std::nullopt;
    }

    const auto transport = transportOf (options);
    if (! transport)
    {
        exitCode = 2;
        return std::nullopt;
    }

    juce::AudioBuffer<float> input;
    double sampleRate = 0.0;
    std::string error;
    if (! readInput (options, input, sampleRate, error))
    {
        std::cerr << error << '\n';
        exitCode = 1;
        return std::nullopt;
    }

    auto script = scriptOf (options);
    if (! script)
    {
        exitCode = 1;
        return std::nullopt;
    }
    return Job { *transport, std::move (input), sampleRate, std::move (*script) };
}
