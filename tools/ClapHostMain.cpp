// ravelwick-clap-host: a command-line CLAP host for people and tests.
//
//   ravelwick-clap-host --info PLUGIN.clap
//   ravelwick-clap-host --render PLUGIN.clap --output OUT.wav [options]
//   ravelwick-clap-host --gui PLUGIN.clap [options]
//
// Render options:
//   --input IN.wav        audio to process (default: a generated test signal)
//   --signal sine|noise|silence, --seconds S    the generated signal (default: sine, 2 s)
//   --rate HZ             sample rate of a generated signal (default 48000; a WAV keeps its own)
//   --block FRAMES        block size (default 256)
//   --script FILE         timed actions, see RenderScript.h
//   --tempo BPM           the transport's tempo (default 120; above 0, at most 999)
//   --time-signature N/D  the transport's time signature (default 4/4)
//   --plugin-id ID        which plug-in of the bundle (default: the first)
//   --load-state FILE     state to load before rendering
//   --save-state FILE     where to save the state after rendering
//
// GUI options: the plug-in's editor embedded in an X11 window on $DISPLAY,
// while a generated signal plays through it in real time (nothing is heard).
//   --scale S             the editor's scale (default 1)
//   --seconds S           how long to run (default: until the window is closed)
//   --screenshot OUT.png  the window's picture, taken just before the end
//   --signal sine|noise|silence, --rate HZ, --block FRAMES, --script FILE, --plugin-id ID,
//   --tempo BPM, --time-signature N/D
//                         as for rendering; the signal repeats every second and
//                         the script's frames count from the start
//
// Both modes send a transport with each block, as a DAW does: it plays from
// position 0 at the first frame unless the script stops it.

#include "ClapHostedPlugin.h"
#include "HostEventLoop.h"
#include "HostTransport.h"
#include "OfflineRenderer.h"
#include "RealTimePlayer.h"
#include "RenderCommandLine.h"
#include "RenderScript.h"
#include "X11HostWindow.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

namespace
{
using Clock = std::chrono::steady_clock;

// Elapsed time in fractional milliseconds on the steady clock, which a change of the system clock
// cannot move backwards.
double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Descriptor fields may be null; streaming a null char pointer is undefined, so null becomes an
// empty string.
const char* orEmpty (const char* text)
{
    return text != nullptr ? text : "";
}

// Joins the names of the set bits with commas, in the order of names, and ignores bits without a
// name. For example, main and 64-bit both set give "main,64-bit", and 0 gives "-".
std::string flagsOf (std::uint32_t flags, const std::vector<std::pair<std::uint32_t, const char*>>& names)
{
    std::string text;
    for (const auto& [bit, name] : names)
        if ((flags & bit) != 0)
            text += (text.empty() ? "" : ",") + std::string (name);
    return text.empty() ? "-" : text;
}

// Prints the bundle, how long it took to load and its CLAP version. For each plug-in it describes,
// it prints the descriptor, the time to instantiate it, its ports, its parameters and which
// extensions from a fixed list it offers. Returns 1 only when the library fails to load. A plug-in
// that fails to instantiate is reported, and the loop goes on to the next.
int showInfo (const std::string& path)
{
    const auto loadStart = Clock::now();
    ClapPluginLibrary library (path);
    const auto loadTime = millisecondsSince (loadStart);

    if (! library.isLoaded())
    {
        std::cerr << library.error() << '\n';
        return 1;
    }

    std::cout << "bundle: " << path << "\nload: " << loadTime << " ms\n";
    std::cout << "clap version: " << library.entry->clap_version.major << '.' << library.entry->clap_version.minor << '.'
              << library.entry->clap_version.revision << '\n';

    for (const auto* descriptor : library.descriptors())
    {
        std::cout << "\nplugin: " << orEmpty (descriptor->id) << "\n  name: " << orEmpty (descriptor->name)
                  << "\n  vendor: " << orEmpty (descriptor->vendor) << "\n  version: " << orEmpty (descriptor->version)
                  << "\n  description: " << orEmpty (descriptor->description) << "\n  features:";
        // features is a null-terminated array that may itself be null.
        for (auto* const* feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
            std::cout << ' ' << *feature;
        std::cout << '\n';

        const auto createStart = Clock::now();
        // Created and timed here, and destroyed at the end of this loop pass, before the next
        // plug-in is made.
        ClapHostedPlugin plugin (library, descriptor->id);
        const auto createTime = millisecondsSince (createStart);
        if (! plugin.isReady())
        {
            std::cout << "  instantiate: failed (" << plugin.error() << ")\n";
            continue;
        }
        std::cout << "  instantiate: " << createTime << " ms\n";

        // Each section is skipped when the plug-in lacks the extension. A port whose get fails is
        // not printed, and its index is simply missing from the list.
        if (const auto* ports = plugin.extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS))
        {
            for (const bool isInput : { true, false })
            {
                for (std::uint32_t i = 0; i < ports->count (plugin.plugin, isInput); ++i)
                {
                    clap_audio_port_info info {};
                    if (ports->get (plugin.plugin, i, isInput, &info))
                        std::cout << "  audio " << (isInput ? "in " : "out ") << i << ": id " << info.id << ", \"" << info.name << "\", "
                                  << info.channel_count << " channels, type " << orEmpty (info.port_type) << ", flags "
                                  << flagsOf (info.flags, { { CLAP_AUDIO_PORT_IS_MAIN, "main" }, { CLAP_AUDIO_PORT_SUPPORTS_64BITS, "64-bit" } }) << '\n';
                }
            }
        }

        if (const auto* ports = plugin.extension<clap_plugin_note_ports> (CLAP_EXT_NOTE_PORTS))
        {
            for (const bool isInput : { true, false })
            {
                for (std::uint32_t i = 0; i < ports->count (plugin.plugin, isInput); ++i)
                {
                    clap_note_port_info info {};
                    if (ports->get (plugin.plugin, i, isInput, &info))
                        std::cout << "  note " << (isInput ? "in " : "out ") << i << ": id " << info.id << ", \"" << info.name << "\", dialects "
                                  << flagsOf (info.supported_dialects, { { CLAP_NOTE_DIALECT_CLAP, "clap" }, { CLAP_NOTE_DIALECT_MIDI, "midi" }, { CLAP_NOTE_DIALECT_MIDI_MPE, "mpe" }, { CLAP_NOTE_DIALECT_MIDI2, "midi2" } })
                                  << '\n';
                }
            }
        }

        if (const auto* params = plugin.extension<clap_plugin_params> (CLAP_EXT_PARAMS))
        {
            const auto count = params->count (plugin.plugin);
            std::cout << "  parameters: " << count << '\n';
            for (std::uint32_t i = 0; i < count; ++i)
            {
                clap_param_info info {};
                if (! params->get_info (plugin.plugin, i, &info))
                    continue;
                std::cout << "    " << info.id << " \"" << info.name << "\" [" << info.min_value << ", " << info.max_value
                          << "] default " << info.default_value << ", flags "
                          << flagsOf (info.flags, { { CLAP_PARAM_IS_STEPPED, "stepped" }, { CLAP_PARAM_IS_PERIODIC, "periodic" }, { CLAP_PARAM_IS_HIDDEN, "hidden" }, { CLAP_PARAM_IS_READONLY, "readonly" }, { CLAP_PARAM_IS_BYPASS, "bypass" }, { CLAP_PARAM_IS_AUTOMATABLE, "automatable" }, { CLAP_PARAM_IS_MODULATABLE, "modulatable" }, { CLAP_PARAM_REQUIRES_PROCESS, "requires-process" }, { CLAP_PARAM_IS_ENUM, "enum" } })
                          << '\n';
            }
        }

        std::cout << "  extensions:";
        // extension<void> only tests whether each id is offered, so extensions outside this list
        // never appear.
        for (const char* id : { CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_NOTE_NAME, CLAP_EXT_PARAMS, CLAP_EXT_STATE,
                                CLAP_EXT_LATENCY, CLAP_EXT_TAIL, CLAP_EXT_RENDER, CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT,
                                CLAP_EXT_POSIX_FD_SUPPORT, CLAP_EXT_TRACK_INFO, CLAP_EXT_CONTEXT_MENU })
            if (plugin.extension<void> (id) != nullptr)
                std::cout << ' ' << id;
        std::cout << '\n';
    }

    return 0;
}

// Renders offline. jobOf turns the options into the input, rate, script and transport, or gives
// the exit code to return. The plug-in is created and given any saved state, rendered in blocks of
// --block frames, and the result is written as a WAV. The state is saved afterwards when asked.
// Every other failure prints its reason and returns 1.
int render (std::map<std::string, std::string>& options)
{
    const auto option = [&options] (const char* name, const std::string& fallback) { return RenderCommandLine::optionOr (options, name, fallback); };

    int exitCode = 0;
    auto job = RenderCommandLine::jobOf (options, exitCode);
    if (! job)
        return exitCode;
    const auto& input = job->input;
    const double sampleRate = job->sampleRate;
    std::string error;

    // main calls this only when --render was given, so the lookup finds an existing key.
    ClapPluginLibrary library (options["render"]);
    ClapHostedPlugin plugin (library, option ("plugin-id", ""));
    if (! plugin.isReady())
    {
        std::cerr << plugin.error() << '\n';
        return 1;
    }

    // Loaded before rendering, so the first block already runs with it. An unreadable file and a
    // state the plug-in refuses give the same message.
    if (const auto statePath = option ("load-state", ""); ! statePath.empty())
    {
        std::vector<std::uint8_t> state;
        if (! RenderCommandLine::readFile (statePath, state) || ! plugin.loadState (state))
        {
            std::cerr << "cannot load the state in " << statePath << '\n';
            return 1;
        }
    }

    juce::AudioBuffer<float> output;
    // std::stoul throws on a --block that is not a number; main's catch turns that into exit code
    // 1.
    if (! OfflineRenderer::render (plugin, input, sampleRate, static_cast<std::uint32_t> (std::stoul (option ("block", "256"))), job->script, output,
                                   error, job->transport))
    {
        std::cerr << error << '\n';
        return 1;
    }

    // A relative --output is taken from the working directory.
    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (option ("output", ""));
    if (! RenderCommandLine::writeWav (outputFile, output, sampleRate, error))
    {
        std::cerr << error << '\n';
        return 1;
    }

    // Saved after rendering, so it holds whatever the script's actions changed.
    if (const auto statePath = option ("save-state", ""); ! statePath.empty())
    {
        const auto state = plugin.saveState();
        if (! state || ! RenderCommandLine::writeFile (statePath, *state))
        {
            std::cerr << "cannot save the state to " << statePath << '\n';
            return 1;
        }
    }

    // Only a run that succeeded prints the plug-in's log; every early return skips it.
    for (const auto& line : plugin.log)
        std::cerr << "plugin log " << line << '\n';

    std::cout << "wrote " << output.getNumSamples() << " frames, " << output.getNumChannels() << " channels at " << sampleRate << " Hz to "
              << outputFile.getFullPathName() << '\n';
    return 0;
}
/** The plug-in's editor from create to destroy; destroyed before the window it is embedded in. */
class EmbeddedEditor
{
public:
    // create runs in the initialiser for an embedded, not floating, X11 editor. The members are
    // declared plugin, gui, created, the order these initialisers need.
    EmbeddedEditor (const ClapHostedPlugin& hosted, const clap_plugin_gui& extension)
        : plugin (hosted.plugin), gui (extension), created (gui.create (plugin, CLAP_WINDOW_API_X11, false))
    {
    }

    // destroy is called only for an editor that create made.
    ~EmbeddedEditor()
    {
        if (created)
            gui.destroy (plugin);
    }

    // A copy would destroy the same editor twice.
    EmbeddedEditor (const EmbeddedEditor&) = delete;
    EmbeddedEditor& operator= (const EmbeddedEditor&) = delete;

    const clap_plugin* const plugin;
    const clap_plugin_gui& gui;
    const bool created;
};

// Shows the editor in an X11 window and plays a generated signal through the plug-in in real time.
// It stops when the window or the editor closes, when the player reports an error, or when
// --seconds runs out. The GUI calls come in this order: is_api_supported, create, set_scale,
// get_size, set_parent and show. hide comes before the player stops, and the editor is destroyed
// before the window.
int showEditor (std::map<std::string, std::string>& options)
{
    const auto option = [&options] (const char* name, const std::string& fallback) { return RenderCommandLine::optionOr (options, name, fallback); };
    // std::stod and std::stoul throw on text that is not a number; main catches it and returns 1.
    const double scale = std::stod (option ("scale", "1"));
    const double sampleRate = std::stod (option ("rate", "48000"));
    const auto blockSize = static_cast<std::uint32_t> (std::stoul (option ("block", "256")));
    const auto seconds = option ("seconds", "");
    const auto transport = RenderCommandLine::transportOf (options);
    // Exits with 2, the code main uses for bad usage, while an unreadable script exits with 1.
    if (! transport)
        return 2;
    const auto script = RenderCommandLine::scriptOf (options);
    if (! script)
        return 1;

    ClapPluginLibrary library (options["gui"]);
    ClapHostedPlugin plugin (library, option ("plugin-id", ""));
    if (! plugin.isReady())
    {
        std::cerr << plugin.error() << '\n';
        return 1;
    }

    const auto* gui = plugin.extension<clap_plugin_gui> (CLAP_EXT_GUI);
    if (gui == nullptr)
    {
        std::cerr << "the plug-in has no editor\n";
        return 1;
    }
    if (! gui->is_api_supported (plugin.plugin, CLAP_WINDOW_API_X11, false))
    {
        std::cerr << "the plug-in cannot embed its editor in an X11 window\n";
        return 1;
    }

    // Declared before the editor, so that the editor is destroyed first.
    std::optional<X11HostWindow> window;
    HostEventLoop loop;
    loop.add (plugin);

    const EmbeddedEditor editor (plugin, *gui);
    if (! editor.created)
    {
        std::cerr << "clap_plugin_gui.create failed\n";
        return 1;
    }
    // A refused scale is only reported. The size is asked after set_scale, so the window matches
    // the scale the plug-in settled on.
    if (scale != 1.0 && ! gui->set_scale (plugin.plugin, scale))
        std::cerr << "the plug-in did not take the scale " << scale << '\n';

    std::uint32_t width = 0, height = 0;
    // A zero width or height counts as failure, since the window is made at exactly this size.
    if (! gui->get_size (plugin.plugin, &width, &height) || width == 0 || height == 0)
    {
        std::cerr << "clap_plugin_gui.get_size failed\n";
        return 1;
    }

    // Constructed only now that the size is known; the optional lets it be declared early, before
    // the editor.
    window.emplace (static_cast<int> (width), static_cast<int> (height), 0, 0, "Ravelwick CLAP host: " + library.path);
    if (! window->isOpen())
    {
        std::cerr << window->error() << '\n';
        return 1;
    }
    loop.add (*window);
    // The plug-in's resize request is answered with whether the window took the new size.
    plugin.onResizeRequest = [&window] (ClapHostedPlugin::Size size) {
        std::cout << "resized to " << size.width << "x" << size.height << '\n';
        return window->setSize (static_cast<int> (size.width), static_cast<int> (size.height));
    };

    const auto parent = window->clapWindow();
    if (! gui->set_parent (plugin.plugin, &parent) || ! gui->show (plugin.plugin))
    {
        std::cerr << "the plug-in did not show its editor in the window\n";
        return 1;
    }
    std::cout << "editor: " << width << "x" << height << " at scale " << scale << '\n';

    // One second of the generated signal, given to the player with the script and transport.
    RealTimePlayer player (plugin, RenderCommandLine::generateSignal (option ("signal", "sine"), sampleRate, 1.0), sampleRate, blockSize, *script, *transport);
    bool ok = player.start();
    if (ok)
    {
        loop.add (player);
        // Without --seconds the loop waits only for its condition. Otherwise the limit is rounded
        // to whole milliseconds; for example, 2.5 gives 2500 ms.
        const auto limit = seconds.empty() ? HostEventLoop::forever
                                           : std::chrono::milliseconds (std::llround (1000.0 * std::stod (seconds)));
        loop.runUntil ([&] { return window->isClosed() || plugin.guiClosed || ! player.error().empty(); }, limit);
        // The player leaves the loop before it is stopped further down.
        loop.remove (player);
        ok = player.error().empty();
    }
    // Reports a failed start as well as an error during play.
    if (! ok)
        std::cerr << player.error() << '\n';

    // Taken only after a good run and while the editor is still shown, before hide.
    if (const auto screenshot = option ("screenshot", ""); ok && ! screenshot.empty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (screenshot);
        ok = window->saveScreenshot (file);
        if (ok)
            std::cout << "screenshot: " << file.getFullPathName() << '\n';
        else
            std::cerr << "cannot save a screenshot to " << file.getFullPathName() << '\n';
    }

    gui->hide (plugin.plugin);
    player.stop();

    for (const auto& line : plugin.log)
        std::cerr << "plugin log " << line << '\n';
    // Printed even after a failure, as a count of how far playback got.
    std::cout << "played " << player.framesPlayed << " frames\n";
    return ok ? 0 : 1;
}
} // namespace

// Each argument must be a --name followed by its value, stored under the name without the dashes;
// a repeated name keeps its last value. A bare word, or a name with no value after it, prints the
// usage and returns 2.
int main (int argc, char* argv[])
{
    std::map<std::string, std::string> options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.rfind ("--", 0) != 0 || i + 1 >= argc)
        {
            std::cerr << "usage: ravelwick-clap-host --info PLUGIN.clap | --render PLUGIN.clap --output OUT.wav [--input IN.wav]"
                         " [--signal sine|noise|silence] [--seconds S] [--rate HZ] [--block FRAMES] [--script FILE]"
                         " [--plugin-id ID] [--load-state FILE] [--save-state FILE] [--tempo BPM] [--time-signature N/D]"
                         " | --gui PLUGIN.clap [--scale S] [--seconds S] [--screenshot OUT.png] [--signal sine|noise|silence]"
                         " [--rate HZ] [--block FRAMES] [--script FILE] [--plugin-id ID] [--tempo BPM] [--time-signature N/D]\n";
            return 2;
        }
        options[argument.substr (2)] = argv[++i];
    }

    // Any standard exception from the modes, such as a number that does not parse, ends with its
    // message and exit code 1.
    try
    {
        // The modes are tried in this order, so --info wins when several are given.
        if (options.count ("info") != 0)
            return showInfo (options["info"]);
        if (options.count ("render") != 0)
            return render (options);
        if (options.count ("gui") != 0)
            return showEditor (options);
    }
    catch (const std::exception& e)
    {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    }

    // Every argument parsed, but none named a mode.
    std::cerr << "give --info, --render or --gui\n";
    return 2;
}
