// What the VST3 plug-in tells a host before any audio: its class, its buses
// and its parameters, against the processor it delivers and the CLAP bundle.

#include "BundleTestHost.h"
#include "ClapHostedPlugin.h"
#include "LooperAudioProcessor.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
std::string text (const char8* field, std::size_t size)
{
    return std::string (field, strnlen (field, size));
}
} // namespace

TEST (Vst3Descriptor, ModuleOffersTheLooperAsAStereoAudioEffect)
{
    const auto& module = builtVst3Module();
    ASSERT_TRUE (module.isLoaded()) << module.error();

    PFactoryInfo factoryInfo {};
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_EQ (text (factoryInfo.vendor, sizeof (factoryInfo.vendor)), "Ravelwick");

    const auto effect = module.findClass (kVstAudioEffectClass);
    ASSERT_TRUE (effect.has_value());
    EXPECT_EQ (text (effect->name, sizeof (effect->name)), "Ravelwick Looper");
    EXPECT_EQ (text (effect->vendor, sizeof (effect->vendor)), "Ravelwick");
    EXPECT_EQ (text (effect->version, sizeof (effect->version)), "0.0.1");
    EXPECT_EQ (text (effect->subCategories, sizeof (effect->subCategories)), "Fx");
    const auto controller = module.findClass (kVstComponentControllerClass);
    ASSERT_TRUE (controller.has_value());

    // The ids that JUCE's client derived from the manufacturer code 'Rvwk'
    // and the plug-in code 'Rlpr': hosts' projects find the plug-in by them.
    const auto id = [] (const TUID& cid) { return FUID::fromTUID (cid); };
    EXPECT_TRUE (id (effect->cid) == FUID (0xABCDEF01, 0x9182FAEB, 0x5276776B, 0x526C7072));
    EXPECT_TRUE (id (controller->cid) == FUID (0xABCDEF01, 0x1234ABCD, 0x5276776B, 0x526C7072));

    // Hosts that read the descriptions in UTF-16 read the same.
    FUnknownPtr<IPluginFactory3> factory3 (module.factory);
    ASSERT_NE (factory3, nullptr);
    PClassInfoW wide {};
    ASSERT_EQ (factory3->getClassInfoUnicode (0, &wide), kResultOk);
    EXPECT_TRUE (id (wide.cid) == id (effect->cid));
    EXPECT_EQ (Vst3TestHost::toUtf8 (wide.name), "Ravelwick Looper");
    EXPECT_EQ (Vst3TestHost::toUtf8 (wide.vendor), "Ravelwick");
    EXPECT_EQ (Vst3TestHost::toUtf8 (wide.version), "0.0.1");
}

TEST (Vst3Descriptor, BusesAreStereoInAndOutAndOneEventInput)
{
    Vst3TestHost host;
    ASSERT_TRUE (host.isReady()) << host.error();

    EXPECT_EQ (host.component->getBusCount (kAudio, kInput), 1);
    EXPECT_EQ (host.component->getBusCount (kAudio, kOutput), 1);
    EXPECT_EQ (host.component->getBusCount (kEvent, kInput), 1);
    EXPECT_EQ (host.component->getBusCount (kEvent, kOutput), 0);

    for (const auto direction : { kInput, kOutput })
    {
        BusInfo info {};
        ASSERT_EQ (host.component->getBusInfo (kAudio, direction, 0, info), kResultOk);
        EXPECT_EQ (info.channelCount, 2) << "direction " << direction;
        EXPECT_EQ (info.busType, kMain) << "direction " << direction;
        EXPECT_NE (info.flags & BusInfo::kDefaultActive, 0u) << "direction " << direction;

        SpeakerArrangement arrangement = 0;
        ASSERT_EQ (host.audioProcessor->getBusArrangement (direction, 0, arrangement), kResultOk);
        EXPECT_EQ (arrangement, SpeakerArr::kStereo) << "direction " << direction;
    }

    EXPECT_TRUE (host.start (48000.0, 512)) << host.error();
}

// The processor takes mono or stereo, the same in as out, and 32-bit floats.
TEST (Vst3Descriptor, TakesOnlyTheArrangementsAndSamplesTheProcessorTakes)
{
    const struct
    {
        SpeakerArrangement in;
        SpeakerArrangement out;
        bool taken;
    } cases[] = {
        { SpeakerArr::kStereo, SpeakerArr::kStereo, true },
        { SpeakerArr::kMono, SpeakerArr::kMono, true },
        { SpeakerArr::kMono, SpeakerArr::kStereo, false },
        { SpeakerArr::k51, SpeakerArr::k51, false },
        { SpeakerArr::kEmpty, SpeakerArr::kStereo, false },
    };

    Vst3TestHost host;
    ASSERT_TRUE (host.isReady()) << host.error();
    SpeakerArrangement current = SpeakerArr::kStereo;
    for (auto c : cases)
    {
        SCOPED_TRACE (std::to_string (c.in) + " in, " + std::to_string (c.out) + " out");
        EXPECT_EQ (host.audioProcessor->setBusArrangements (&c.in, 1, &c.out, 1) == kResultTrue, c.taken);
        if (c.taken)
            current = c.out;

        // A refused arrangement leaves the one before.
        SpeakerArrangement now = 0;
        ASSERT_EQ (host.audioProcessor->getBusArrangement (kOutput, 0, now), kResultOk);
        EXPECT_EQ (now, current);
    }

    SpeakerArrangement twoBuses[] = { SpeakerArr::kStereo, SpeakerArr::kStereo };
    EXPECT_NE (host.audioProcessor->setBusArrangements (twoBuses, 2, twoBuses, 1), kResultTrue) << "the processor has one input";
    EXPECT_EQ (host.audioProcessor->canProcessSampleSize (kSample32), kResultTrue);
    EXPECT_NE (host.audioProcessor->canProcessSampleSize (kSample64), kResultTrue);
}

// The twelve parameters, and nothing else, with the names, defaults and
// automation of the CLAP bundle's, and with the processor's steps. CLAP gives
// them all as 0..1 and only marks booleans stepped, so the choices' steps
// come from the processor.
TEST (Vst3Descriptor, ParametersMatchTheProcessorAndTheClapBundle)
{
    Vst3TestHost host;
    ASSERT_TRUE (host.isReady()) << host.error();
    const auto vst3 = host.parameters();

    LooperAudioProcessor processor;
    const auto& own = processor.getParameters();
    ASSERT_EQ (own.size(), LooperAudioProcessor::numParameters);

    ClapHostedPlugin clap (bundle());
    ASSERT_TRUE (clap.isReady()) << clap.error();
    const auto* clapParams = clap.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    ASSERT_NE (clapParams, nullptr);
    ASSERT_EQ (clapParams->count (clap.plugin), static_cast<std::uint32_t> (LooperAudioProcessor::numParameters));
    ASSERT_EQ (vst3.size(), static_cast<std::size_t> (LooperAudioProcessor::numParameters));

    for (int i = 0; i < LooperAudioProcessor::numParameters; ++i)
    {
        const auto& info = vst3[static_cast<std::size_t> (i)];
        const auto* parameter = own[i];
        const auto* id = LooperAudioProcessor::parameterIds[static_cast<std::size_t> (i)];
        clap_param_info clapInfo {};
        ASSERT_TRUE (clapParams->get_info (clap.plugin, static_cast<std::uint32_t> (i), &clapInfo));
        SCOPED_TRACE (id);

        EXPECT_EQ (Vst3TestHost::toUtf8 (info.title), clapInfo.name);
        EXPECT_DOUBLE_EQ (info.defaultNormalizedValue, clapInfo.default_value);
        EXPECT_DOUBLE_EQ (clapInfo.min_value, 0.0);
        EXPECT_DOUBLE_EQ (clapInfo.max_value, 1.0);
        EXPECT_EQ ((info.flags & ParameterInfo::kCanAutomate) != 0, (clapInfo.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0);
        EXPECT_EQ (info.stepCount, parameter->isDiscrete() ? parameter->getNumSteps() - 1 : 0);
        EXPECT_DOUBLE_EQ (host.controller->getParamNormalized (info.id), info.defaultNormalizedValue);

        // Hashed from the processor's ids (as CLAP's are) without the top
        // bit, as JUCE's client gave them, so that a host's automation finds
        // them again whatever their order.
        EXPECT_EQ (info.id, idOf (id) & 0x7fffffffu);
    }
}
