// The built LV2 bundle as hosts read it: Debian's lv2info, and the ports and
// parameters lilv finds in its description, against what the CLAP bundle
// says of the same plug-in.

#include "Lv2TestSupport.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

using namespace lv2_test;

namespace
{
/** A parameter as a host's --info line gives it. */
struct ListedParameter
{
    std::string id;
    double minimum = 0.0, maximum = 0.0, defaultValue = 0.0;
};

/** The parameters of an --info listing, by name. */
std::map<std::string, ListedParameter> parametersListed (const std::string& info)
{
    // Lines such as:    record "Record" [0, 1] default 0
    const std::regex line (R"re(^    (\S+) "([^"]*)" \[([^,]+), ([^\]]+)\] default ([-+0-9.e]+))re");
    std::map<std::string, ListedParameter> parameters;
    std::istringstream lines (info);
    std::string text;
    std::smatch match;
    while (std::getline (lines, text))
        if (std::regex_search (text, match, line))
            parameters[match[2]] = { match[1], std::stod (match[3]), std::stod (match[4]), std::stod (match[5]) };
    return parameters;
}

/** A CLAP id as the wrapper makes it from the parameter's id string. */
std::string clapIdOf (const std::string& id)
{
    std::uint32_t hash = 0;
    for (const unsigned char c : id)
        hash = 31u * hash + c;
    return std::to_string (hash);
}

/** The port sections of lv2info's listing ("Port 0:" onwards), each as its text. */
std::vector<std::string> portsListed (const std::string& info)
{
    std::vector<std::string> ports;
    std::istringstream lines (info);
    std::string text;
    while (std::getline (lines, text))
    {
        if (text.rfind ("\tPort ", 0) == 0)
            ports.emplace_back();
        else if (! ports.empty())
            ports.back() += text + "\n";
    }
    return ports;
}

bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}
} // namespace

TEST (Lv2Description, Lv2infoListsAStereoEffectWithAControlInput)
{
    // LV2_PATH names folders of bundles: one that holds only a link to this
    // bundle keeps lv2info from meeting any other copy (one in ~/.lv2, say).
    const auto folder = juce::File::createTempFile ("lv2-path");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (juce::File (kBundle).createSymbolicLink (folder.getChildFile ("looper.lv2"), true));
    const auto info = run ("LV2_PATH=" + quoted (folder.getFullPathName().toStdString()) + " " LV2INFO " " + kLooperUri).output;
    folder.deleteRecursively();

    EXPECT_TRUE (contains (info, "Name:              Ravelwick Looper")) << info;

    int audioInputs = 0, audioOutputs = 0, controlInputs = 0;
    for (const auto& port : portsListed (info))
    {
        const bool input = contains (port, LV2_CORE__InputPort);
        if (contains (port, LV2_CORE__AudioPort))
            ++(input ? audioInputs : audioOutputs);
        if (input && contains (port, "http://lv2plug.in/ns/ext/atom#AtomPort") && contains (port, "Designation: " LV2_CORE__control))
            ++controlInputs;
    }
    EXPECT_EQ (audioInputs, 2) << info;
    EXPECT_EQ (audioOutputs, 2) << info;
    EXPECT_EQ (controlInputs, 1) << info;
}

TEST (Lv2Description, ControlInputTakesMidiParametersAndTheTransport)
{
    const auto plugin = looper();
    ASSERT_TRUE (plugin->isReady()) << plugin->error();

    const auto& ports = plugin->ports();
    const auto in = std::find_if (ports.begin(), ports.end(), [] (const auto& port) { return port.symbol == "in"; });
    ASSERT_NE (in, ports.end());
    EXPECT_EQ (in->type, Lv2HostedPlugin::Port::Type::atom);
    EXPECT_TRUE (in->isInput);
    for (const char* supported : { LV2_MIDI__MidiEvent, "http://lv2plug.in/ns/ext/patch#Message", "http://lv2plug.in/ns/ext/time#Position" })
        EXPECT_NE (std::find (in->supports.begin(), in->supports.end(), supported), in->supports.end()) << supported;
}

TEST (Lv2Description, ParametersMatchTheClapBundles)
{
    const auto lv2 = parametersListed (run (RAVELWICK_LV2_HOST " --info " + kLooperUri + " --bundle " + quoted (kBundle)).output);
    const auto clap = parametersListed (run (RAVELWICK_CLAP_HOST " --info " RAVELWICK_BUNDLE).output);
    ASSERT_EQ (lv2.size(), 12u);
    ASSERT_EQ (clap.size(), 12u);

    // The CLAP wrapper gives every parameter as its normalised value, JUCE's
    // LV2 client as its plain value: the same but for a choice of more than
    // two, such as the mix mode's Mix, Insert and Gate.
    const std::map<std::string, std::pair<double, double>> plainRanges = { { "mixMode", { 0.0, 2.0 } } };

    for (const auto& [name, parameter] : lv2)
    {
        SCOPED_TRACE (name);
        const auto found = clap.find (name);
        ASSERT_NE (found, clap.end()) << "the CLAP bundle has no parameter of that name";
        const auto& other = found->second;
        EXPECT_EQ (clapIdOf (parameter.id), other.id) << "its LV2 URI ends in " << parameter.id;

        const auto plain = plainRanges.find (parameter.id);
        const auto range = plain != plainRanges.end() ? plain->second : std::pair (other.minimum, other.maximum);
        EXPECT_EQ (parameter.minimum, range.first);
        EXPECT_EQ (parameter.maximum, range.second);
        EXPECT_NEAR ((parameter.defaultValue - parameter.minimum) / (parameter.maximum - parameter.minimum), other.defaultValue, 1.0e-6);
    }
}
