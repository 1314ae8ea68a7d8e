#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The bundle's description, written after the build from a processor of the
    built library, so that it always says what the library does: the plug-in
    and its editor in manifest.ttl, the ports and the parameters in dsp.ttl,
    what the editor needs in ui.ttl.

    The port indices and symbols, the parameters' URIs and the state key are
    those JUCE's LV2 client gave, so that projects saved with it load.
*/
namespace Lv2Description
{
/** Writes the three files into the bundle folder; false when one could not be written. */
bool write (juce::AudioProcessor& processor, const juce::File& bundle, const juce::String& binaryName);
} // namespace Lv2Description
