/*
 * Hosts one LV2 plug-in through lilv. The constructor loads the world and finds the plug-in, maps
 * the URIDs it needs, reads ports and parameters, and builds the options and features. It then
 * checks the plug-in's required features, instantiates it, connects its control and atom ports to
 * member storage, and activates it. Each run() call fills the atom input sequences with the
 * block's events, resets the output sequences' capacity, connects the audio buffers the caller
 * passes and runs the plug-in. saveState and restoreState go through the plug-in's state interface
 * with URI-keyed values, and the plug-in's log goes to stderr.
 */
#include "Lv2HostedPlugin.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
// The predicate whose value readParameters takes as a parameter's display name.
constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";

/** A node of the world's own, freed with the object. */
struct Node
{
    // Takes ownership of the node, which may be null when a lilv lookup found nothing.
    Node (LilvNode* owned)
        : node (owned) {}
    ~Node() { lilv_node_free (node); }
    // Copying is deleted because two copies would free the same node twice.
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;

    // Lets a Node be handed straight to lilv calls that take a const LilvNode*.
    operator const LilvNode*() const noexcept { return node; }

    LilvNode* const node;
};

std::string lowerCase (std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127. findParameter uses
    // this to compare names without regard to case.
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return text;
}

// Takes ownership of the node and frees it on return. An int literal counts, so a maximum written
// as 10 gives 10.0f, while a missing or non-numeric node, such as a string, gives the fallback.
float floatOr (LilvNode* owned, float fallback)
{
    const Node node (owned);
    return node.node != nullptr && (lilv_node_is_float (node) || lilv_node_is_int (node)) ? lilv_node_as_float (node) : fallback;
}
} // namespace

// Every early return leaves instance null and failure holding the reason, and run, saveState and
// restoreState test isReady() before they touch the instance.
Lv2HostedPlugin::Lv2HostedPlugin (const std::string& pluginUri, double rate, std::uint32_t maxLength, const std::string& bundlePath)
    : sampleRate (rate), maxBlockLength (maxLength)
{
    world = lilv_world_new();
    if (! findPlugin (pluginUri, bundlePath))
        return;

    // This is assigned by position, so the order of this list must follow the field order of the
    // type of known.
    known = { urids.map (LV2_ATOM__Chunk), urids.map (LV2_PATCH__Set), urids.map (LV2_PATCH__property),
              urids.map (LV2_PATCH__value), urids.map (LV2_MIDI__MidiEvent), urids.map (LV2_TIME__Position), urids.map (LV2_TIME__frame),
              urids.map (LV2_TIME__speed), urids.map (LV2_TIME__bar), urids.map (LV2_TIME__barBeat), urids.map (LV2_TIME__beat),
              urids.map (LV2_TIME__beatUnit), urids.map (LV2_TIME__beatsPerBar), urids.map (LV2_TIME__beatsPerMinute),
              urids.map (LV2_LOG__Error), urids.map (LV2_LOG__Warning), urids.map (LV2_LOG__Note), urids.map (LV2_LOG__Trace) };
    // The forge resolves atom type URIDs through this map. Its target buffer is set again for each
    // atom input port in run.
    lv2_atom_forge_init (&forge, &urids.mapData);

    readPorts();
    readParameters();

    // The options point at these member fields rather than at locals, so the values stay valid for
    // as long as the instance can read them.
    optionSampleRate = static_cast<float> (sampleRate);
    maxBlockLengthOption = static_cast<std::int32_t> (maxBlockLength);
    const auto intType = urids.map (LV2_ATOM__Int);
    const auto option = [this] (const char* key, LV2_URID type, std::uint32_t size, const void* value) {
        return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (key), size, type, value };
    };
    // nominalBlockLength reuses the maximum. The entry with key 0 and a null value ends the array.
    options = { option (LV2_PARAMETERS__sampleRate, urids.map (LV2_ATOM__Float), sizeof (float), &optionSampleRate),
                // A render's last block, or any with --block 1, may be a single frame.
                option (LV2_BUF_SIZE__minBlockLength, intType, sizeof (std::int32_t), &minBlockLength),
                option (LV2_BUF_SIZE__maxBlockLength, intType, sizeof (std::int32_t), &maxBlockLengthOption),
                option (LV2_BUF_SIZE__nominalBlockLength, intType, sizeof (std::int32_t), &maxBlockLengthOption),
                option (LV2_BUF_SIZE__sequenceSize, intType, sizeof (std::int32_t), &sequenceSize),
                LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

    // The handle is this, which gives the static callbacks access to the log-type URIDs in known.
    logData = { this, &Lv2HostedPlugin::logPrintf, &Lv2HostedPlugin::logVprintf };
    // boundedBlockLength carries no data; offering it only declares that no block is longer than
    // maxBlockLength, which run enforces.
    featureList = { { LV2_URID__map, &urids.mapData },
                    { LV2_URID__unmap, &urids.unmapData },
                    { LV2_OPTIONS__options, options.data() },
                    { LV2_BUF_SIZE__boundedBlockLength, nullptr },
                    { LV2_LOG__log, &logData } };
    // features holds pointers into featureList, so featureList must not be resized after this
    // loop. The trailing null ends the array that lilv and the state calls receive.
    for (const auto& feature : featureList)
        features.push_back (&feature);
    features.push_back (nullptr);

    // This fails before instantiating, so a plug-in is never created without a feature it
    // requires.
    if (! offersEveryRequiredFeature())
        return;

    // controlInputSlot is an index into atomInputPorts. With no input designated lv2:control, the
    // first atom input gets the events. With no atom input at all, it stays negative and no events
    // are sent.
    if (controlInputSlot < 0 && ! atomInputPorts.empty())
        controlInputSlot = 0;

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
    if (instance == nullptr)
    {
        failure = "the plug-in " + pluginUri + " could not be created";
        return;
    }

    // readPorts filled controlValues and atomBuffers in port order, so walking the ports in that
    // same order gives the nth control port the nth value. Audio ports are not connected here; run
    // connects them on each call to the caller's buffers.
    std::size_t control = 0, atom = 0;
    for (const auto& port : allPorts)
    {
        if (port.type == Port::Type::control)
            lilv_instance_connect_port (instance, port.index, &controlValues[control++]);
        else if (port.type == Port::Type::atom)
            lilv_instance_connect_port (instance, port.index, atomBuffers[atom++].data());
        else if (port.type == Port::Type::other)
            lilv_instance_connect_port (instance, port.index, nullptr);
    }

    // Activation comes after every non-audio port is connected; the destructor deactivates before
    // freeing.
    lilv_instance_activate (instance);
}

Lv2HostedPlugin::~Lv2HostedPlugin()
{
    // Only a created instance is deactivated and freed. The world is freed last because the plugin
    // pointer and its nodes belong to it.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    lilv_world_free (world);
}

// With a bundle path, only that bundle is loaded, so a same-URI plug-in elsewhere on the LV2 path
// cannot be picked. A plug-in with no name falls back to its URI.
bool Lv2HostedPlugin::findPlugin (const std::string& uri, const std::string& bundlePath)
{
    if (bundlePath.empty())
    {
        lilv_world_load_all (world);
    }
    else
    {
        // lilv takes a bundle as a file URI that ends in a slash.
        const auto folder = bundlePath.back() == '/' ? bundlePath : bundlePath + "/";
        // A null host name gives a local file URI.
        const Node bundle (lilv_new_file_uri (world, nullptr, folder.c_str()));
        lilv_world_load_bundle (world, bundle);
    }

    const Node pluginUri (lilv_new_uri (world, uri.c_str()));
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    if (plugin == nullptr)
    {
        failure = "no LV2 plug-in " + uri + (bundlePath.empty() ? " on the LV2 path" : " in " + bundlePath);
        return false;
    }

    const Node name (lilv_plugin_get_name (plugin));
    pluginName = name.node != nullptr ? lilv_node_as_string (name) : uri;
    return true;
}

// Every required feature is checked, and failure keeps the last one missing. Features the plug-in
// only marks as optional are never consulted.
bool Lv2HostedPlugin::offersEveryRequiredFeature()
{
    LilvNodes* required = lilv_plugin_get_required_features (plugin);
    LILV_FOREACH (nodes, i, required)
    {
        const std::string wanted = lilv_node_as_uri (lilv_nodes_get (required, i));
        if (std::none_of (featureList.begin(), featureList.end(), [&] (const LV2_Feature& f) { return wanted == f.URI; }))
            failure = "the plug-in needs " + wanted + ", which this host does not offer";
    }
    lilv_nodes_free (required);
    return failure.empty();
}

void Lv2HostedPlugin::readPorts()
{
    const Node inputClass (lilv_new_uri (world, LV2_CORE__InputPort));
    const Node audioClass (lilv_new_uri (world, LV2_CORE__AudioPort));
    const Node controlClass (lilv_new_uri (world, LV2_CORE__ControlPort));
    const Node atomClass (lilv_new_uri (world, LV2_ATOM__AtomPort));
    const Node controlDesignation (lilv_new_uri (world, LV2_CORE__control));
    const Node supports (lilv_new_uri (world, LV2_ATOM__supports));
    const Node minimumSize (lilv_new_uri (world, LV2_RESIZE_PORT__minimumSize));
    const Node designationProperty (lilv_new_uri (world, LV2_CORE__designation));

    const auto count = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (count, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

    // Each port gets an entry in allPorts whatever its type, so allPorts[i].index equals i.
    for (std::uint32_t index = 0; index < count; ++index)
    {
        const auto* lilvPort = lilv_plugin_get_port_by_index (plugin, index);
        Port port;
        port.index = index;
        port.isInput = lilv_port_is_a (plugin, lilvPort, inputClass);
        port.symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, lilvPort));
        const Node name (lilv_port_get_name (plugin, lilvPort));
        port.name = name.node != nullptr ? lilv_node_as_string (name) : port.symbol;

        if (lilv_port_is_a (plugin, lilvPort, audioClass))
        {
            port.type = Port::Type::audio;
            (port.isInput ? audioInputPorts : audioOutputPorts).push_back (index);
        }
        else if (lilv_port_is_a (plugin, lilvPort, controlClass))
        {
            // Output control ports get a slot too, which gives the plug-in somewhere to write.
            port.type = Port::Type::control;
            controlValues.push_back (std::isnan (defaults[index]) ? 0.0f : defaults[index]);
        }
        else if (lilv_port_is_a (plugin, lilvPort, atomClass))
        {
            port.type = Port::Type::atom;
            LilvNodes* types = lilv_port_get_value (plugin, lilvPort, supports);
            LILV_FOREACH (nodes, i, types)
            port.supports.emplace_back (lilv_node_as_uri (lilv_nodes_get (types, i)));
            lilv_nodes_free (types);

            // The buffer is counted in 64-bit words, which keeps atoms 8-byte aligned, and it is
            // at least kSequenceBytes long. The byte count is rounded up, so a minimumSize of 1001
            // (if it exceeds kSequenceBytes) gives (1001 + 7) / 8 = 126 words, or 1008 bytes.
            const auto wanted = static_cast<std::uint32_t> (floatOr (lilv_port_get (plugin, lilvPort, minimumSize), 0.0f));
            atomBuffers.emplace_back ((std::max (wanted, kSequenceBytes) + 7) / 8, 0);

            if (port.isInput)
            {
                const Node designation (lilv_port_get (plugin, lilvPort, designationProperty));
                // Only the first input designated lv2:control becomes the event slot.
                if (controlInputSlot < 0 && designation.node != nullptr && lilv_node_equals (designation, controlDesignation))
                    controlInputSlot = static_cast<int> (atomInputPorts.size());
                // atomInputPorts and atomOutputPorts hold indices into atomBuffers, not port
                // indices.
                atomInputPorts.push_back (static_cast<std::uint32_t> (atomBuffers.size() - 1));
            }
            else
            {
                atomOutputPorts.push_back (static_cast<std::uint32_t> (atomBuffers.size() - 1));
            }
        }

        allPorts.push_back (std::move (port));
    }
}

// Reads the plug-in's patch:writable properties. A missing minimum gives 0, a missing maximum
// gives 1, and a missing default falls back to the minimum.
void Lv2HostedPlugin::readParameters()
{
    const Node writable (lilv_new_uri (world, LV2_PATCH__writable));
    const Node label (lilv_new_uri (world, kRdfsLabel));
    const Node minimum (lilv_new_uri (world, LV2_CORE__minimum));
    const Node maximum (lilv_new_uri (world, LV2_CORE__maximum));
    const Node defaultValue (lilv_new_uri (world, LV2_CORE__default));
    // For a plug-in URI P, a parameter URI P:gain gets the id gain. A URI without that prefix
    // keeps the whole URI as its id.
    const std::string prefix = std::string (lilv_node_as_uri (lilv_plugin_get_uri (plugin))) + ":";

    LilvNodes* parameters = lilv_plugin_get_value (plugin, writable);
    LILV_FOREACH (nodes, i, parameters)
    {
        const auto* node = lilv_nodes_get (parameters, i);
        Parameter parameter;
        parameter.uri = lilv_node_as_uri (node);
        parameter.id = parameter.uri.rfind (prefix, 0) == 0 ? parameter.uri.substr (prefix.size()) : parameter.uri;
        const Node name (lilv_world_get (world, node, label, nullptr));
        parameter.name = name.node != nullptr ? lilv_node_as_string (name) : parameter.id;
        parameter.minimum = floatOr (lilv_world_get (world, node, minimum, nullptr), 0.0f);
        parameter.maximum = floatOr (lilv_world_get (world, node, maximum, nullptr), 1.0f);
        parameter.defaultValue = floatOr (lilv_world_get (world, node, defaultValue, nullptr), parameter.minimum);
        // This URID is what writeEvent puts in a patch:Set's property.
        parameter.urid = urids.map (parameter.uri.c_str());
        allParameters.push_back (std::move (parameter));
    }
    lilv_nodes_free (parameters);
}

// The id and the URI must match exactly, the name matches whatever its case, and the first
// parameter that matches wins.
const Lv2HostedPlugin::Parameter* Lv2HostedPlugin::findParameter (const std::string& name) const
{
    const auto wanted = lowerCase (name);
    for (const auto& parameter : allParameters)
        if (parameter.id == name || parameter.uri == name || lowerCase (parameter.name) == wanted)
            return &parameter;
    return nullptr;
}

std::uint32_t Lv2HostedPlugin::audioChannelCount (bool isInput) const
{
    return static_cast<std::uint32_t> ((isInput ? audioInputPorts : audioOutputPorts).size());
}

bool Lv2HostedPlugin::writeEvent (const Event& event)
{
    // Each forge call answers 0 when what it writes does not fit.
    if (lv2_atom_forge_frame_time (&forge, event.frame) == 0)
        return false;

    // A MIDI event is always exactly three bytes.
    if (event.kind == Event::Kind::midi)
        return lv2_atom_forge_atom (&forge, 3, known.midiEvent) != 0 && lv2_atom_forge_write (&forge, event.midi.data(), 3) != 0;

    // The object id is 0. A parameter event becomes a patch:Set with a URID property and a float
    // value; any other non-MIDI event becomes a time:Position.
    LV2_Atom_Forge_Frame object;
    const bool isParameter = event.kind == Event::Kind::parameter;
    bool fits = lv2_atom_forge_object (&forge, &object, 0, isParameter ? known.patchSet : known.timePosition) != 0;
    // Once one write fails, fits stays false and the later keys and values are skipped.
    const auto key = [&] (LV2_URID property) { fits = fits && lv2_atom_forge_key (&forge, property) != 0; };
    const auto written = [&] (LV2_Atom_Forge_Ref ref) { fits = fits && ref != 0; };

    if (isParameter)
    {
        key (known.patchProperty);
        written (lv2_atom_forge_urid (&forge, event.parameter));
        key (known.patchValue);
        written (lv2_atom_forge_float (&forge, event.value));
    }
    else
    {
        const auto& position = event.position;
        key (known.timeFrame);
        written (lv2_atom_forge_long (&forge, position.frame));
        key (known.timeSpeed);
        // The speed is 1 while playing and 0 when stopped.
        written (lv2_atom_forge_float (&forge, position.playing ? 1.0f : 0.0f));
        key (known.timeBar);
        written (lv2_atom_forge_long (&forge, position.bar));
        key (known.timeBarBeat);
        written (lv2_atom_forge_float (&forge, static_cast<float> (position.barBeat)));
        key (known.timeBeat);
        written (lv2_atom_forge_double (&forge, position.beat));
        key (known.timeBeatUnit);
        written (lv2_atom_forge_int (&forge, position.beatUnit));
        key (known.timeBeatsPerBar);
        written (lv2_atom_forge_float (&forge, position.beatsPerBar));
        key (known.timeBeatsPerMinute);
        written (lv2_atom_forge_float (&forge, static_cast<float> (position.beatsPerMinute)));
    }

    // The object is popped even after a failed write, so the forge's frame stack stays balanced
    // for the enclosing sequence.
    lv2_atom_forge_pop (&forge, &object);
    return fits;
}

// A block longer than maxBlockLength is refused before anything is written. If the events do not
// fit, it returns false and the plug-in is not run for that block.
bool Lv2HostedPlugin::run (const float* const* inputs, float* const* outputs, std::uint32_t frames, const std::vector<Event>& events)
{
    if (! isReady() || frames > maxBlockLength)
        return false;

    for (std::size_t slot = 0; slot < atomInputPorts.size(); ++slot)
    {
        // Every atom input starts each block with a fresh, empty sequence. Only the control slot
        // gets the events, and the others stay empty.
        auto& buffer = atomBuffers[atomInputPorts[slot]];
        // The forge takes the capacity in bytes, which is the word count times 8.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (buffer.data()), buffer.size() * sizeof (std::uint64_t));
        LV2_Atom_Forge_Frame sequence;
        if (lv2_atom_forge_sequence_head (&forge, &sequence, 0) == 0)
            return false;
        bool fits = true;
        if (static_cast<int> (slot) == controlInputSlot)
            for (const auto& event : events)
                fits = fits && writeEvent (event);
        // The pop writes the sequence's final size even when an event failed to fit.
        lv2_atom_forge_pop (&forge, &sequence);
        if (! fits)
            return false;
    }

    // An output sequence's size says how much room the plug-in has to write into.
    for (const auto slot : atomOutputPorts)
    {
        // Output buffers are reset on every block, because the plug-in overwrites the size with
        // what it wrote. A 1024-byte buffer offers 1024 - 8 = 1016 bytes.
        auto* atom = reinterpret_cast<LV2_Atom*> (atomBuffers[slot].data());
        atom->size = static_cast<std::uint32_t> (atomBuffers[slot].size() * sizeof (std::uint64_t) - sizeof (LV2_Atom));
        atom->type = known.atomChunk;
    }

    // inputs and outputs must hold at least audioChannelCount(true) and audioChannelCount(false)
    // pointers, each valid for frames samples. The const_cast is needed because the connection
    // takes a non-const pointer.
    for (std::size_t i = 0; i < audioInputPorts.size(); ++i)
        lilv_instance_connect_port (instance, audioInputPorts[i], const_cast<float*> (inputs[i]));
    for (std::size_t i = 0; i < audioOutputPorts.size(); ++i)
        lilv_instance_connect_port (instance, audioOutputPorts[i], outputs[i]);

    lilv_instance_run (instance, frames);
    return true;
}

// Gives nullopt when the plug-in has no state interface, no save function, or its save fails.
std::optional<Lv2State> Lv2HostedPlugin::saveState()
{
    const auto* state = isReady() ? static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface)) : nullptr;
    if (state == nullptr || state->save == nullptr)
        return std::nullopt;

    struct Saving
    {
        UridMap& urids;
        Lv2State state;
    } saving { urids, {} };

    // Each stored value is keyed by its unmapped URI, so the state does not depend on this host's
    // URID numbers, and a key stored twice keeps its last value. A key or type with no URI, or
    // null data of nonzero size, is refused.
    const auto store = [] (LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type, std::uint32_t flags) {
        auto& into = *static_cast<Saving*> (handle);
        const char* keyUri = into.urids.unmap (key);
        const char* typeUri = into.urids.unmap (type);
        if (keyUri == nullptr || typeUri == nullptr || (value == nullptr && size > 0))
            return LV2_STATE_ERR_UNKNOWN;
        const auto* bytes = static_cast<const std::uint8_t*> (value);
        into.state.values[keyUri] = Lv2State::Value { typeUri, flags, std::vector<std::uint8_t> (bytes, bytes + size) };
        return LV2_STATE_SUCCESS;
    };

    // The features are passed so the plug-in can map URIDs while saving.
    if (state->save (lilv_instance_get_handle (instance), store, &saving, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data()) != LV2_STATE_SUCCESS)
        return std::nullopt;
    return std::move (saving.state);
}

// Gives LV2_STATE_ERR_NO_FEATURE when the plug-in has no state interface or no restore function.
// Otherwise it returns whatever the plug-in's restore returns.
LV2_State_Status Lv2HostedPlugin::restoreState (const Lv2State& saved)
{
    const auto* state = isReady() ? static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface)) : nullptr;
    if (state == nullptr || state->restore == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    struct Restoring
    {
        UridMap& urids;
        const Lv2State& state;
    } restoring { urids, saved };

    // The returned pointer aims into saved's own bytes, so it stays valid only while saved lives.
    // A key unknown to the state gives null, and the type URI is mapped back into this host's URID
    // map.
    const auto retrieve = [] (LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void* {
        auto& from = *static_cast<Restoring*> (handle);
        const char* keyUri = from.urids.unmap (key);
        const auto found = keyUri != nullptr ? from.state.values.find (keyUri) : from.state.values.end();
        if (found == from.state.values.end())
            return nullptr;

        const auto& value = found->second;
        *size = value.bytes.size();
        *type = from.urids.map (value.type.c_str());
        *flags = value.flags;
        // An empty value is still there: a pointer that is not null, to no bytes.
        static const std::uint8_t nothing = 0;
        return value.bytes.empty() ? &nothing : value.bytes.data();
    };

    return state->restore (lilv_instance_get_handle (instance), retrieve, &restoring, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
}

// Collects the variable arguments and hands them to logVprintf.
int Lv2HostedPlugin::logPrintf (LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list arguments;
    va_start (arguments, format);
    const int written = logVprintf (handle, type, format, arguments);
    va_end (arguments);
    return written;
}

int Lv2HostedPlugin::logVprintf (LV2_Log_Handle handle, LV2_URID type, const char* format, va_list arguments)
{
    // Straight to stderr: a plug-in may log from its audio thread, where the host must not allocate.
    const auto& urid = static_cast<Lv2HostedPlugin*> (handle)->known;
    // A log type other than the four known ones is printed as log.
    const char* severity = type == urid.logError ? "error" : type == urid.logWarning ? "warning"
                                                         : type == urid.logNote      ? "note"
                                                         : type == urid.logTrace     ? "trace"
                                                                                     : "log";
    std::fprintf (stderr, "plugin log %s: ", severity);
    // The returned count covers only the message, not the prefix.
    return std::vfprintf (stderr, format, arguments);
}
