// The VST3 plug-in's edit controller: the parameters' texts, values the host
// sets there and in its blocks, and what goes back to the host.

#include "Vst3TestHelpers.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace vst3_testing;
using P = LooperAudioProcessor;

namespace
{
/** Text as a host hands it over: UTF-16 with a terminating zero. */
std::vector<TChar> utf16 (const std::u16string& text)
{
    std::vector<TChar> units (text.begin(), text.end());
    units.push_back (0);
    return units;
}

std::vector<TChar> utf16 (const juce::String& text)
{
    std::u16string units;
    for (const auto* unit = text.toUTF16().getAddress(); *unit != 0; ++unit)
        units += static_cast<char16_t> (*unit);
    return utf16 (units);
}

std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

/** The processor's values after loading the plug-in's saved state: what its parameter tree last heard. */
std::array<float, P::numParameters> savedValues (Vst3TestHost& host)
{
    const auto state = host.saveState();
    EXPECT_TRUE (state.has_value());
    LooperAudioProcessor processor;
    EXPECT_TRUE (state.has_value() && processor.loadState (state->data(), static_cast<int> (state->size())));
    std::array<float, P::numParameters> values {};
    for (int i = 0; i < P::numParameters; ++i)
        values[static_cast<std::size_t> (i)] = processor.getParameters()[i]->getValue();
    return values;
}
} // namespace

TEST (Vst3Controller, ParameterTextsAreTheProcessorsAndNoValueIsRefused)
{
    Vst3TestHost host;
    ASSERT_TRUE (host.isReady()) << host.error();
    LooperAudioProcessor processor;

    const auto parameters = host.parameters();
    for (int i = 0; i < P::numParameters; ++i)
    {
        const auto id = parameters[static_cast<std::size_t> (i)].id;
        const auto* own = processor.getParameters()[i];
        SCOPED_TRACE (own->getName (64).toStdString());

        String128 text {};
        ASSERT_EQ (host.controller->getParamStringByValue (id, 0.5, text), kResultOk);
        EXPECT_EQ (Vst3TestHost::toUtf8 (text), own->getText (0.5f, 128).toStdString());

        const auto written = own->getText (0.25f, 128);
        const auto units = utf16 (written);
        ParamValue value = -1.0;
        ASSERT_EQ (host.controller->getParamValueByString (id, const_cast<TChar*> (units.data()), value), kResultOk);
        EXPECT_DOUBLE_EQ (value, own->getValueForText (written));
    }

    // Text that is not UTF-16, or reads as no number, gives the host no
    // value; numbers out of range are clamped, as the CLAP bundle does.
    const auto feedback = host.parameterId ("Feedback");
    const struct
    {
        std::u16string text;
        bool accepted;
        double value;
    } cases[] = {
        { u"nan", false, 0.0 },
        { u"-NaN", false, 0.0 },
        { u"1e3293333333", false, 0.0 }, // an exponent that overflows JUCE's reader
        { u"1e-0000000099999999999", false, 0.0 },
        { std::u16string (1, char16_t (0xd800)) + u"5", false, 0.0 }, // a surrogate without its partner
        { std::u16string (1, char16_t (0xdc00)), false, 0.0 },        // a partner without its surrogate
        { u"1e0000000005", true, 1.0 },
        { u"-inf", true, 0.0 },
        { u"0.25e1", true, 1.0 },
        { u"0.5 \u00e9", true, 0.5 },
    };
    for (const auto& c : cases)
    {
        auto units = utf16 (c.text);
        ParamValue value = -1.0;
        const auto text = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (units.data()))).toStdString();
        EXPECT_EQ (host.controller->getParamValueByString (feedback, units.data(), value) == kResultOk, c.accepted) << text;
        EXPECT_EQ (value, c.accepted ? c.value : -1.0) << text;
    }

    String128 text {};
    ParamValue value = 0.0;
    auto zero = utf16 (u"0");
    EXPECT_EQ (host.controller->getParamStringByValue (kNoParamId, 0.5, text), kInvalidArgument);
    EXPECT_EQ (host.controller->getParamValueByString (kNoParamId, zero.data(), value), kInvalidArgument);
}

TEST (Vst3Controller, HostValuesReachTheProcessorsListenersAndNoEchoGoesBack)
{
    Vst3TestHost host;
    ASSERT_TRUE (host.isReady()) << host.error();
    const auto feedback = host.parameterId ("Feedback");
    const auto level = host.parameterId ("Level");

    // From the controller, before any block.
    ASSERT_EQ (host.controller->setParamNormalized (feedback, 0.25), kResultOk);
    EXPECT_NEAR (host.controller->getParamNormalized (feedback), 0.25, 1e-6);
    EXPECT_NEAR (savedValues (host)[P::feedbackIndex], 0.25, 1e-6);

    // From a block.
    ASSERT_TRUE (host.start (kSampleRate, 512)) << host.error();
    const auto input = sineInput (512);
    host.parameterChanges.add (level, 100, 0.5);
    renderVst3 (host, input, {}, 512);
    EXPECT_NEAR (host.controller->getParamNormalized (level), 0.5, 1e-6);
    EXPECT_NEAR (savedValues (host)[P::levelIndex], 0.5, 1e-6);

    // While the transport plays, values come with the blocks: one set on
    // the controller would arrive after them.
    const HostTransport transport ({}, kSampleRate, RenderScript (""));
    renderVst3 (host, input, {}, 512, Buffers::separate, &transport);
    ASSERT_EQ (host.controller->setParamNormalized (feedback, 0.9), kResultOk);
    EXPECT_NEAR (host.controller->getParamNormalized (feedback), 0.25, 1e-6);
    renderVst3 (host, input, {}, 512);
    ASSERT_EQ (host.controller->setParamNormalized (feedback, 0.9), kResultOk);
    EXPECT_NEAR (host.controller->getParamNormalized (feedback), 0.9, 1e-6);

    EXPECT_TRUE (host.componentHandler.edits.empty()) << "the host heard its own values back";
}

TEST (Vst3Controller, AStateLoadIsNoEditButHasTheHostRereadTheValues)
{
    LooperAudioProcessor processor;
    processor.getParameters()[P::feedbackIndex]->setValueNotifyingHost (0.3f);
    processor.getParameters()[P::mixModeIndex]->setValueNotifyingHost (1.0f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    Vst3TestHost host;
    ASSERT_TRUE (host.isReady()) << host.error();
    ASSERT_EQ (host.loadState (bytesOf (state)).component, kResultOk);
    EXPECT_NEAR (host.controller->getParamNormalized (host.parameterId ("Feedback")), 0.3, 1e-6);
    EXPECT_EQ (host.componentHandler.restarts, (std::vector<int32> { kParamValuesChanged }));

    // The same values again change nothing the host shows.
    ASSERT_EQ (host.loadState (bytesOf (state)).component, kResultOk);
    EXPECT_EQ (host.componentHandler.restarts.size(), 1u);
    EXPECT_TRUE (host.componentHandler.edits.empty()) << "the load's changes went to the host as edits";
}

// Hosts built on the VST3 SDK's hosting code connect the two parts through
// proxies of their own: the controller then hears of the component's
// processor by a message, and shares it as it would otherwise.
TEST (Vst3Controller, FindsTheProcessorThroughTheHostsConnectionProxies)
{
    Vst3TestHost host (builtVst3Module(), Vst3TestHost::Connection::throughProxies);
    ASSERT_TRUE (host.isReady()) << host.error();
    ASSERT_EQ (host.parameters().size(), static_cast<std::size_t> (P::numParameters));

    ASSERT_EQ (host.controller->setParamNormalized (host.parameterId ("Feedback"), 0.25), kResultOk);
    EXPECT_NEAR (savedValues (host)[P::feedbackIndex], 0.25, 1e-6) << "the component saved another processor's values";
}
