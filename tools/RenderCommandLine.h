#pragma once

#include "HostTransport.h"
#include "RenderScript.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

/** What the command-line hosts' --render modes share, whatever the plug-in
    format: the options as read from the command line, the input audio (a WAV
    file or a generated signal), the script and the transport they name, and
    the files written at the end.
*/
class RenderCommandLine
{
public:
    /** Option names without their leading "--", each with its value. */
    using Options = std::map<std::string, std::string>;

    /** The option's value, or the fallback when it was not given. */
    static std::string optionOr (const Options& options, const char* name, const std::string& fallback);

    static bool readFile (const std::string& path, std::vector<std::uint8_t>& bytes);
    static bool writeFile (const std::string& path, const std::vector<std::uint8_t>& bytes);

    /** Two identical channels of a 440 Hz sine at half scale, of noise in
        ±0.25 (always the same), or of silence.
    */
    static juce::AudioBuffer<float> generateSignal (const std::string& kind, double sampleRate, double seconds);

    /** The audio to render: --input's WAV file at its own rate, else the
        generated --signal of --seconds at --rate. False, with error set, when
        the file cannot be read.
    */
    static bool readInput (const Options& options, juce::AudioBuffer<float>& input, double& sampleRate, std::string& error);

    /** The script in the file --script names, or an empty one; nullopt, with
        a message on stderr, when it cannot be read.
    */
    static std::optional<RenderScript> scriptOf (const Options& options);

    /** The transport --tempo and --time-signature ask for; nullopt, with a
        message on stderr, when they cannot be read.
    */
    static std::optional<HostTransport::Settings> transportOf (const Options& options);

    /** What --render needs before a plug-in comes into it. */
    struct Job
    {
        HostTransport::Settings transport;
        juce::AudioBuffer<float> input;
        double sampleRate = 0.0;
        RenderScript script;
    };

    /** The job the options describe: --output given, the transport, the input
        and the script read. Otherwise nullopt, with a message on stderr and
        exitCode set (2 for a wrong command line, 1 for a file that failed).
    */
    static std::optional<Job> jobOf (const Options& options, int& exitCode);

    /** Writes the audio as a 32-bit float WAV file, replacing any file there. */
    static bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, std::string& error);
};
