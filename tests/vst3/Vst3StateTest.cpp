// The VST3 plug-in's saved state at the processor's boundary: what it saves
// is the processor's state, byte for byte what the CLAP bundle saves, which
// the processor and the CLAP bundle load with the same parameters and loop,
// and what they save loads into it, as do the states that JUCE's VST3 client
// saved for earlier versions; a damaged state neither crashes it nor stops
// it from processing.

#include "Vst3MemoryStream.h"
#include "Vst3TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>

using namespace vst3_testing;
using Bytes = std::vector<std::uint8_t>;
using P = LooperAudioProcessor;

namespace
{
constexpr std::uint32_t kBlockSize = 512;
constexpr std::uint32_t kSessionFrames = 96000;
constexpr std::uint32_t kAfterLoadFrames = 72000;

/** A loop recorded and overdubbed by notes, with feedback, level and mix
    mode moved from their defaults: a state holding both the document and
    the loop section.
*/
std::vector<Action> recordingSession()
{
    std::vector<Action> session;
    session.push_back (parameterAt (0, P::feedbackIndex, 0.7));
    session.push_back (parameterAt (0, P::levelIndex, 0.8));
    addTap (session, 60, 1000, 1100);
    addTap (session, 60, 25003, 25100);
    addTap (session, 61, 40000, 40010);
    addTap (session, 61, 70011, 70020);
    session.push_back (parameterAt (90112, P::mixModeIndex, 1.0)); // Gate: the loop alone
    sortByFrame (session);
    return session;
}

/** The parameters' normalised values, in the processor's order. */
using Values = std::array<double, P::numParameters>;

/** The values after the recording session: the defaults and the session's changes. */
Values valuesAfter (const std::vector<Action>& session)
{
    LooperAudioProcessor processor;
    Values values {};
    for (int i = 0; i < P::numParameters; ++i)
        values[static_cast<std::size_t> (i)] = processor.getParameters()[i]->getDefaultValue();
    for (const auto& action : session)
        if (action.isParameter())
            values[static_cast<std::size_t> (action.parameter)] = action.value;
    return values;
}

Values valuesOf (LooperAudioProcessor& processor)
{
    Values values {};
    for (int i = 0; i < P::numParameters; ++i)
        values[static_cast<std::size_t> (i)] = processor.getParameters()[i]->getValue();
    return values;
}

Values valuesOf (const Vst3TestHost& host)
{
    Values values {};
    const auto parameters = host.parameters();
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = host.controller->getParamNormalized (parameters[i].id);
    return values;
}

Values valuesOf (const ClapHostedPlugin& plugin)
{
    Values values {};
    const auto* params = plugin.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    for (std::size_t i = 0; i < values.size(); ++i)
        params->get_value (plugin.plugin, idOf (P::parameterIds[i]), &values[i]);
    return values;
}

void expectSameValues (const Values& expected, const Values& actual, const std::string& what)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-6) << what << ": " << P::parameterIds[i];
}

/** The processor's state inside one that JUCE's VST3 client saved. It may
    put the header of a VST2 bank in front (when it stands in for a VST2
    plug-in), and always appends its own data: 8 zero bytes, a value tree
    with the bypass, that tree's size in 8 bytes and "JUCEPrivateData".
    Empty when the state is not laid out so.
*/
Bytes processorStateIn (const Bytes& state)
{
    const auto bigEndian = [&state] (std::size_t at) {
        return static_cast<std::size_t> (state[at]) << 24 | static_cast<std::size_t> (state[at + 1]) << 16
               | static_cast<std::size_t> (state[at + 2]) << 8 | static_cast<std::size_t> (state[at + 3]);
    };

    std::size_t begin = 0;
    std::size_t end = state.size();
    if (state.size() >= 8 && std::memcmp (state.data(), "VstW", 4) == 0)
    {
        // The bank's chunk: its size at byte 156 of the bank, its data from byte 160.
        const auto bank = 8 + bigEndian (4);
        if (state.size() < bank + 160)
            return {};
        begin = bank + 160;
        end = std::min (state.size(), begin + bigEndian (bank + 156));
    }

    constexpr std::string_view marker = "JUCEPrivateData";
    if (end < begin + marker.size() + 16 || std::string_view (reinterpret_cast<const char*> (state.data()) + end - marker.size(), marker.size()) != marker)
        return {};

    std::uint64_t privateSize = 0;
    std::memcpy (&privateSize, state.data() + end - marker.size() - 8, 8);
    if (privateSize > end - begin - marker.size() - 16)
        return {};

    const auto processorEnd = end - marker.size() - 16 - static_cast<std::size_t> (privateSize);
    std::uint64_t zero = 1;
    std::memcpy (&zero, state.data() + processorEnd, 8);
    if (zero != 0)
        return {};
    return Bytes (state.begin() + static_cast<std::ptrdiff_t> (begin), state.begin() + static_cast<std::ptrdiff_t> (processorEnd));
}

Bytes saveProcessorState (LooperAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

/** What a format's instance plays after a load: the loop alone (Gate) over silence. */
struct Continuation
{
    Stereo audio;
    Values values {};
};

Continuation continueThroughProcessor (const Bytes& state)
{
    LooperAudioProcessor processor;
    EXPECT_TRUE (processor.loadState (state.data(), static_cast<int> (state.size())));
    prepare (processor, static_cast<int> (kBlockSize));
    return { renderProcessor (processor, silence (kAfterLoadFrames), {}, kBlockSize), valuesOf (processor) };
}

Continuation continueThroughClap (const Bytes& state)
{
    ClapHostedPlugin plugin (bundle());
    EXPECT_TRUE (plugin.isReady()) << plugin.error();
    EXPECT_TRUE (plugin.loadState (state));
    EXPECT_TRUE (plugin.start (kSampleRate, kBlockSize));
    return { renderClap (plugin, silence (kAfterLoadFrames), {}, kBlockSize), valuesOf (plugin) };
}

Continuation continueThroughVst3 (const Bytes& state)
{
    Vst3TestHost host;
    EXPECT_TRUE (host.isReady()) << host.error();
    EXPECT_EQ (host.loadState (state).component, Steinberg::kResultOk);
    EXPECT_TRUE (host.start (kSampleRate, kBlockSize)) << host.error();
    return { renderVst3 (host, silence (kAfterLoadFrames), {}, kBlockSize), valuesOf (host) };
}

void expectSameContinuation (const Continuation& expected, const Continuation& actual, const std::string& what)
{
    expectSameValues (expected.values, actual.values, what);
    expectSameAudio (expected.audio, actual.audio, what);
}

Bytes readFile (const std::filesystem::path& path)
{
    std::ifstream file (path, std::ios::binary);
    return Bytes (std::istreambuf_iterator<char> (file), {});
}

/** A state that JUCE's VST3 client saved after the recording of a loop of
    about 5000 frames, with feedback at 0.7 and level at 0.8.
*/
Bytes juceClientState()
{
    return readFile (RAVELWICK_JUCE_CLIENT_STATE);
}

/** The state with JUCE's tail replaced: 8 bytes in place of the zeros
    before the tree, the tree, its size as written and the marker.
*/
Bytes withTail (const Bytes& processorState, std::uint64_t separator, const Bytes& tree, std::uint64_t claimedSize)
{
    auto state = processorState;
    const auto append64 = [&state] (std::uint64_t value) {
        for (int i = 0; i < 8; ++i)
            state.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
    };
    append64 (separator);
    state.insert (state.end(), tree.begin(), tree.end());
    append64 (claimedSize);
    constexpr std::string_view marker = "JUCEPrivateData";
    state.insert (state.end(), marker.begin(), marker.end());
    return state;
}
} // namespace

TEST (Vst3State, SavedStateIsTheClapBundlesAndCarriesOnInEveryFormat)
{
    Vst3TestHost source;
    ASSERT_TRUE (source.isReady()) << source.error();
    ASSERT_TRUE (source.start (kSampleRate, kBlockSize)) << source.error();
    renderVst3 (source, sineInput (kSessionFrames), recordingSession(), kBlockSize);

    // A host that stops the plug-in to save it, and starts it again.
    source.stop();
    const auto state = source.saveState();
    ASSERT_TRUE (state.has_value());
    ASSERT_TRUE (source.start (kSampleRate, kBlockSize)) << source.error();
    // The values the source's processor holds: this host, like many, does
    // not tell the controller of the changes it plays.
    const Continuation expected { renderVst3 (source, silence (kAfterLoadFrames), {}, kBlockSize), valuesAfter (recordingSession()) };
    ASSERT_TRUE (differsFrom (expected.audio, silence (kAfterLoadFrames), 0, kAfterLoadFrames)) << "the loop should play on";
    ASSERT_EQ (std::string (state->begin(), state->begin() + 4), "VC2!");

    ClapHostedPlugin clap (bundle());
    ASSERT_TRUE (clap.isReady()) << clap.error();
    ASSERT_TRUE (clap.start (kSampleRate, kBlockSize));
    renderClap (clap, sineInput (kSessionFrames), recordingSession(), kBlockSize);
    clap.stop();
    const auto clapState = clap.saveState();
    ASSERT_TRUE (clapState.has_value());
    EXPECT_TRUE (*state == *clapState) << "the VST3 plug-in saved " << state->size() << " bytes, the CLAP bundle " << clapState->size();

    expectSameContinuation (expected, continueThroughProcessor (*state), "the processor");
    expectSameContinuation (expected, continueThroughClap (*state), "the CLAP bundle");
    expectSameContinuation (expected, continueThroughVst3 (*state), "a new VST3 instance");
}

// Projects saved with earlier versions of the plug-in, built on JUCE's VST3
// client, hold the processor's state with JUCE's own data after it.
TEST (Vst3State, StatesSavedByJucesClientCarryOn)
{
    const auto saved = juceClientState();
    const auto processorState = processorStateIn (saved);
    ASSERT_FALSE (processorState.empty()) << "the saved state should hold JUCE's tail";
    const auto expected = continueThroughProcessor (processorState);
    ASSERT_TRUE (differsFrom (expected.audio, silence (kAfterLoadFrames), 0, kAfterLoadFrames)) << "the loop should play on";
    EXPECT_NEAR (expected.values[P::feedbackIndex], 0.7, 1e-6);

    const struct
    {
        const char* what;
        Bytes state;
    } cases[] = {
        { "as JUCE's client saved it", saved },
        { "with an empty tree of JUCE's", withTail (processorState, 0, {}, 0) },
    };
    for (const auto& c : cases)
        expectSameContinuation (expected, continueThroughVst3 (c.state), c.what);
}

// A tail that ends in JUCE's marker but does not fit the state is no tail:
// the bytes are all the processor's, whose document loads while the loop,
// followed by bytes that are not its own, is left out. Nothing is read
// beyond the state (the sanitized build and valgrind would say).
TEST (Vst3State, BrokenTailsAreNeverReadBeyondTheState)
{
    const auto processorState = processorStateIn (juceClientState());
    ASSERT_FALSE (processorState.empty());
    const Bytes tree (29, 1);
    const auto fits = static_cast<std::uint64_t> (tree.size());

    const struct
    {
        const char* what;
        Bytes state;
        bool documentLoads;
    } cases[] = {
        { "a size one byte beyond the state", withTail (processorState, 0, tree, processorState.size() + fits + 1), true },
        { "the largest size", withTail (processorState, 0, tree, UINT64_MAX), true },
        { "a size that wraps a signed count round", withTail (processorState, 0, tree, 1ull << 63), true },
        { "bytes before the tree that are not zero", withTail (processorState, 1, tree, fits), true },
        { "an empty tail alone", withTail ({}, 0, {}, 0), false },
        { "a tail that leaves the processor nothing", withTail ({}, 0, tree, fits), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Vst3TestHost host;
        ASSERT_TRUE (host.isReady()) << host.error();
        EXPECT_EQ (host.loadState (c.state).component, c.documentLoads ? Steinberg::kResultOk : Steinberg::kResultFalse);
        if (c.documentLoads)
        {
            EXPECT_NEAR (valuesOf (host)[P::feedbackIndex], 0.7, 1e-6);
        }

        ASSERT_TRUE (host.start (kSampleRate, kBlockSize)) << host.error();
        const auto output = renderVst3 (host, sineInput (8 * kBlockSize), {}, kBlockSize);
        for (const auto& channel : output)
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x) && std::abs (x) < 10.0f; }));
    }
}

TEST (Vst3State, StatesSavedByTheProcessorAndTheClapBundleLoadIntoTheVst3)
{
    const auto session = recordingSession();
    const auto input = sineInput (kSessionFrames);

    LooperAudioProcessor processor;
    prepare (processor, static_cast<int> (kBlockSize));
    renderProcessor (processor, input, session, kBlockSize);
    processor.releaseResources();
    const auto processorState = saveProcessorState (processor);
    prepare (processor, static_cast<int> (kBlockSize));
    const Continuation processorGoesOn { renderProcessor (processor, silence (kAfterLoadFrames), {}, kBlockSize), valuesOf (processor) };
    ASSERT_TRUE (differsFrom (processorGoesOn.audio, silence (kAfterLoadFrames), 0, kAfterLoadFrames)) << "the loop should play on";

    ClapHostedPlugin clap (bundle());
    ASSERT_TRUE (clap.isReady()) << clap.error();
    ASSERT_TRUE (clap.start (kSampleRate, kBlockSize));
    renderClap (clap, input, session, kBlockSize);
    clap.stop();
    const auto clapState = clap.saveState();
    ASSERT_TRUE (clapState.has_value());
    ASSERT_TRUE (clap.start (kSampleRate, kBlockSize));
    const Continuation clapGoesOn { renderClap (clap, silence (kAfterLoadFrames), {}, kBlockSize), valuesOf (clap) };

    expectSameContinuation (processorGoesOn, continueThroughVst3 (processorState), "the processor's state");
    expectSameContinuation (clapGoesOn, continueThroughVst3 (*clapState), "the CLAP bundle's state");
}

TEST (Vst3State, DamagedStatesNeitherCrashNorStopTheProcessing)
{
    Vst3TestHost source;
    ASSERT_TRUE (source.isReady()) << source.error();
    ASSERT_TRUE (source.start (kSampleRate, kBlockSize)) << source.error();
    renderVst3 (source, sineInput (kSessionFrames), recordingSession(), kBlockSize);
    source.stop();
    const auto whole = source.saveState();
    ASSERT_TRUE (whole.has_value());

    std::vector<std::pair<std::string, Bytes>> cases;
    for (const auto& entry : std::filesystem::directory_iterator (RAVELWICK_STATE_CORPUS))
        cases.emplace_back ("corpus " + entry.path().filename().string(), readFile (entry.path()));

    // Cut in the header, in the document, and in the loop.
    for (const auto length : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 7 }, std::size_t { 8 }, std::size_t { 300 },
                               whole->size() / 2, whole->size() - 20, whole->size() - 1 })
        cases.emplace_back ("cut to " + std::to_string (length) + " bytes", Bytes (whole->begin(), whole->begin() + static_cast<std::ptrdiff_t> (length)));

    std::mt19937 random (20261214);
    Bytes garbage (4096);
    for (auto& byte : garbage)
        byte = static_cast<std::uint8_t> (random());
    cases.emplace_back ("garbage", garbage);

    auto flipped = *whole;
    for (std::size_t at = 16; at < flipped.size(); at += 97)
        flipped[at] ^= 0x5a;
    cases.emplace_back ("bytes flipped throughout", flipped);

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        Vst3TestHost host;
        ASSERT_TRUE (host.isReady()) << host.error();
        host.loadState (bytes);
        ASSERT_TRUE (host.start (kSampleRate, kBlockSize)) << host.error();

        const auto output = renderVst3 (host, sineInput (8 * kBlockSize), {}, kBlockSize);
        for (const auto& channel : output)
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x) && std::abs (x) < 10.0f; }));
    }
}

TEST (Vst3State, AStreamThatFailsPartWayLoadsNothing)
{
    // A stream that breaks half way through, in the loop after the document:
    // its reads fail, as a host's file stream on a disk that goes away does,
    // or it says it gave more bytes than it was asked for.
    enum class Break
    {
        fails,
        overstates
    };

    class BreakingStream : public Vst3MemoryStream
    {
    public:
        BreakingStream (const Bytes& bytes, Break howIn)
            : Vst3MemoryStream (bytes),
              failFrom (bytes.size() / 2),
              how (howIn)
        {
        }

        Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
        {
            if (given < failFrom)
            {
                const auto part = static_cast<Steinberg::int32> (std::min<std::size_t> (static_cast<std::size_t> (std::max (numBytes, 0)), failFrom - given));
                Steinberg::int32 read = 0;
                const auto result = Vst3MemoryStream::read (buffer, part, &read);
                given += static_cast<std::size_t> (std::max (read, 0));
                if (numBytesRead != nullptr)
                    *numBytesRead = read;
                return result;
            }
            if (numBytesRead != nullptr)
                *numBytesRead = how == Break::overstates ? numBytes + 1 : 0;
            return how == Break::overstates ? Steinberg::kResultOk : Steinberg::kInternalError;
        }

    private:
        std::size_t failFrom;
        std::size_t given = 0;
        Break how;
    };

    Vst3TestHost source;
    ASSERT_TRUE (source.isReady()) << source.error();
    ASSERT_TRUE (source.start (kSampleRate, kBlockSize)) << source.error();
    renderVst3 (source, sineInput (kSessionFrames), recordingSession(), kBlockSize);
    source.stop();
    const auto saved = source.saveState();
    ASSERT_TRUE (saved.has_value());

    for (const auto how : { Break::fails, Break::overstates })
    {
        SCOPED_TRACE (how == Break::fails ? "reads that fail" : "a read that overstates");
        Vst3TestHost host;
        ASSERT_TRUE (host.isReady()) << host.error();
        const auto before = host.saveState();
        BreakingStream stream (*saved, how);
        EXPECT_NE (host.component->setState (&stream), Steinberg::kResultOk) << "a cut state was reported as loaded";
        EXPECT_EQ (host.saveState(), before);
    }
}
