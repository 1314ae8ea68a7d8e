/*
 * Builds the three Turtle files of the LV2 bundle as text and writes them into the bundle folder.
 * manifest names the plug-in and its X11 editor and points at dsp.ttl and ui.ttl. dsp walks the
 * processor's parameters, writes one lv2:Parameter for each and gathers their URIs for
 * patch:writable and patch:readable, then lists the fixed ports 0 to 8. ui lists what the editor
 * needs and offers. write stops at the first file it cannot write.
 */
#include "Lv2Description.h"

#include <lv2/atom/atom.h>

namespace
{
const juce::String kUri = RAVELWICK_LV2_URI;

/** A number as Turtle reads it. */
juce::String number (double value)
{
    // The number is written with six decimals and no exponent, then trailing zeros and a bare dot
    // are trimmed. For example, 0.5 gives "0.500000", which becomes "0.5", and 2 gives "2.000000",
    // which becomes "2." and then "2".
    auto text = juce::String (value, 6, false);
    return text.containsChar ('.') ? text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".") : text;
}

/** A string literal, escaped. */
juce::String literal (const juce::String& text)
{
    // Backslashes are doubled before quotes are escaped, so the backslash added before a quote is
    // not doubled again. For example, a"b becomes "a\"b".
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String manifest (const juce::String& binary)
{
    return "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n"
           "<" + kUri + ">\n"
           "\ta lv2:Plugin ;\n"
           "\tlv2:binary <" + binary + "> ;\n"
           "\trdfs:seeAlso <dsp.ttl> .\n\n"
           "<" + kUri + ":UI>\n"
           "\ta ui:X11UI ;\n"
           "\tlv2:binary <" + binary + "> ;\n"
           "\trdfs:seeAlso <ui.ttl> .\n";
}

juce::String parameterDescription (const juce::AudioProcessorParameter& parameter, juce::String& uris)
{
    // A parameter that lacks either an ID or a range is left out entirely, and its URI is not
    // added to uris.
    const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter);
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);
    if (withId == nullptr || ranged == nullptr)
        return {};

    const auto& range = ranged->getNormalisableRange();
    const auto uri = "plug:" + withId->paramID;
    // The first URI gets two tabs, each later one a comma, a newline and two tabs. For IDs a and b
    // this gives "\t\tplug:a ,\n\t\tplug:b", ready to follow patch:writable.
    uris << (uris.isEmpty() ? "\t\t" : " ,\n\t\t") << uri;

    juce::String text;
    // getDefaultValue is normalised to 0..1, so it is mapped back through the range to the same
    // units as the minimum and maximum.
    text << uri << "\n"
         << "\ta lv2:Parameter ;\n"
         << "\trdfs:label " << literal (parameter.getName (1024)) << " ;\n"
         << "\trdfs:range atom:Float ;\n"
         << "\tlv2:default " << number (range.convertFrom0to1 (parameter.getDefaultValue())) << " ;\n"
         << "\tlv2:minimum " << number (range.start) << " ;\n"
         << "\tlv2:maximum " << number (range.end);

    // A choice parameter is marked as an integer enumeration, with one scale point for each choice
    // whose value is its index, 0 to n-1.
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        text << " ;\n\tlv2:portProperty lv2:enumeration , lv2:integer ;\n\tlv2:scalePoint ";
        for (int i = 0; i < choice->choices.size(); ++i)
            text << (i == 0 ? "" : ", ") << "[\n\t\trdfs:label " << literal (choice->choices[i]) << " ;\n\t\trdf:value " << i << " ;\n\t]";
    }

    // The closing " ." ends the parameter's statement, and the blank line keeps the statements
    // apart.
    return text + " .\n\n";
}

juce::String audioPort (int index, bool input, int channel)
{
    // The direction word serves three places: "In" makes lv2:InputPort, symbol audio_in_N and name
    // "Audio In N".
    const juce::String direction = input ? "In" : "Out";
    // For example, audioPort (3, false, 1) gives index 3, symbol "audio_out_2", the output group
    // and designation pg:right. Channel 0 is always left and any other channel is right.
    return juce::String ("\t[\n")
         + "\t\ta lv2:" + direction + "putPort , lv2:AudioPort ;\n"
         + "\t\tlv2:index " + juce::String (index) + " ;\n"
         + "\t\tlv2:symbol \"audio_" + direction.toLowerCase() + "_" + juce::String (channel + 1) + "\" ;\n"
         + "\t\tlv2:name \"Audio " + direction + " " + juce::String (channel + 1) + "\" ;\n"
         + "\t\tpg:group plug:" + (input ? "input" : "output") + "_group_1 ;\n"
         + "\t\tlv2:designation pg:" + (channel == 0 ? "left" : "right") + " ;\n"
         + "\t]";
}

juce::String dsp (juce::AudioProcessor& processor)
{
    juce::String parameters, uris;
    // The parameters' statements are gathered first, so that uris is complete before the plug-in
    // block lists it twice.
    for (const auto* parameter : processor.getParameters())
        parameters << parameterDescription (*parameter, uris);

    juce::String text;
    // Ports 0 to 3 are the stereo audio ports, 4 and 5 are the atom control ports in and out, 6
    // reports latency, 7 is free-wheeling and 8 is enabled.
    text << "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
            "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
            "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
            "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
            "@prefix log:   <http://lv2plug.in/ns/ext/log#> .\n"
            "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
            "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
            "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
            "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
            "@prefix plug:  <" << kUri << ":> .\n"
            "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
            "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
            "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
            "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
            "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
            "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
            "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
            "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n"
         << parameters
         << "plug:input_group_1\n\ta pg:InputGroup ;\n\tlv2:name \"Input\" ;\n\tlv2:symbol \"input_group_1\" .\n\n"
            "plug:output_group_1\n\ta pg:OutputGroup ;\n\tlv2:name \"Output\" ;\n\tlv2:symbol \"output_group_1\" .\n\n"
            "<" << kUri << ">\n"
            "\ta lv2:Plugin ;\n"
            "\tui:ui <" << kUri << ":UI> ;\n"
            "\tdoap:name " << literal (RAVELWICK_PLUGIN_NAME) << " ;\n"
            "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name " << literal (RAVELWICK_PLUGIN_VENDOR) << " ;\n\t] ;\n"
            "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << literal (RAVELWICK_VERSION) << " ;\n\t] ;\n"
            "\tlv2:minorVersion " << RAVELWICK_VERSION_MINOR << " ;\n"
            "\tlv2:microVersion " << RAVELWICK_VERSION_PATCH << " ;\n"
            "\tlv2:requiredFeature urid:map ;\n"
            "\tlv2:optionalFeature lv2:hardRTCapable , opts:options , bufs:boundedBlockLength , log:log ;\n"
            "\tlv2:extensionData state:interface ;\n"
            "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
            "\tpg:mainInput plug:input_group_1 ;\n"
            "\tpg:mainOutput plug:output_group_1 ;\n"
            "\tpatch:writable\n" << uris << " ;\n"
            "\tpatch:readable\n" << uris << " ;\n"
            "\tlv2:port\n"
         << audioPort (0, true, 0) << " ,\n" << audioPort (1, true, 1) << " ,\n"
         << audioPort (2, false, 0) << " ,\n" << audioPort (3, false, 1) << " ,\n"
         << "\t[\n"
            "\t\ta lv2:InputPort , atom:AtomPort ;\n"
            "\t\tatom:bufferType atom:Sequence ;\n"
            "\t\tatom:supports midi:MidiEvent , patch:Message , time:Position ;\n"
            "\t\tlv2:designation lv2:control ;\n"
            "\t\trsz:minimumSize 9056 ;\n"
            "\t\tlv2:index 4 ;\n"
            "\t\tlv2:symbol \"in\" ;\n"
            "\t\tlv2:name \"In\" ;\n"
            "\t] , [\n"
            "\t\ta lv2:OutputPort , atom:AtomPort ;\n"
            "\t\tatom:bufferType atom:Sequence ;\n"
            "\t\tatom:supports patch:Message ;\n"
            "\t\tlv2:designation lv2:control ;\n"
            "\t\trsz:minimumSize 9056 ;\n"
            "\t\tlv2:index 5 ;\n"
            "\t\tlv2:symbol \"out\" ;\n"
            "\t\tlv2:name \"Out\" ;\n"
            "\t] , [\n"
            "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
            "\t\tlv2:designation lv2:latency ;\n"
            "\t\tlv2:index 6 ;\n"
            "\t\tlv2:symbol \"latency\" ;\n"
            "\t\tlv2:name \"Latency\" ;\n"
            "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
            "\t\tunits:unit units:frame ;\n"
            "\t] , [\n"
            "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
            "\t\tlv2:designation lv2:freeWheeling ;\n"
            "\t\tlv2:index 7 ;\n"
            "\t\tlv2:symbol \"freeWheeling\" ;\n"
            "\t\tlv2:name \"Free Wheeling\" ;\n"
            "\t\tlv2:default 0.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
            "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
            "\t] , [\n"
            "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
            "\t\tlv2:designation lv2:enabled ;\n"
            "\t\tlv2:index 8 ;\n"
            "\t\tlv2:symbol \"enabled\" ;\n"
            "\t\tlv2:name \"Enabled\" ;\n"
            "\t\tlv2:default 1.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
            "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
            "\t] .\n";
    return text;
}

juce::String ui()
{
    // The editor needs the idle interface, a parent window and direct access to the plug-in
    // instance. Resize, urid:map and options are optional, and scaleFactor is the one option it
    // reads.
    return "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n"
           "<" + kUri + ":UI>\n"
           "\tlv2:extensionData ui:idleInterface , ui:resize ;\n"
           "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
           "\tlv2:optionalFeature ui:resize , urid:map , opts:options ;\n"
           "\topts:supportedOption ui:scaleFactor .\n";
}
} // namespace

namespace Lv2Description
{
bool write (juce::AudioProcessor& processor, const juce::File& bundle, const juce::String& binaryName)
{
    // Characters not allowed in a URL are escaped, because the name goes inside a Turtle IRI.
    const auto binary = juce::URL::addEscapeChars (binaryName, false);
    // The files are written in order and && stops at the first failure, so the files after it are
    // not written at all.
    return bundle.getChildFile ("manifest.ttl").replaceWithText (manifest (binary))
        && bundle.getChildFile ("dsp.ttl").replaceWithText (dsp (processor))
        && bundle.getChildFile ("ui.ttl").replaceWithText (ui());
}
} // namespace Lv2Description
