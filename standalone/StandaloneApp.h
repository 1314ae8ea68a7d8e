#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

/** The looper as an app of its own: JUCE's standalone window around the
    processor, with its audio device settings and the processor's state (the
    loop too) kept in "~/.config/Ravelwick Looper.settings".

    Unlike JUCE's default app it listens to every MIDI input as it appears,
    as a musician plugging in a pedal board expects, and it keeps the state
    however it is asked to quit: by its window, or by SIGINT, SIGTERM or
    SIGHUP, as a session manager or a terminal ends it.
*/
class StandaloneApp : public juce::JUCEApplication, private juce::Timer
{
public:
    StandaloneApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    /** Quits, keeping the state, once a signal asked for it. */
    void timerCallback() override;

    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
