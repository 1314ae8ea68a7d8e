/*
 * Runs the plug-in as a desktop application. The constructor sets where the user settings file
 * lives. initialise opens the standalone window and makes SIGINT, SIGTERM and SIGHUP set a flag,
 * which a timer polls so that the quit goes through systemRequestedQuit on the message thread.
 * shutdown saves the plug-in's state and then the settings.
 */
#include "StandaloneApp.h"

#include <csignal>

namespace
{
// Set by the handler, read and cleared by timerCallback; the handler does nothing else.
volatile std::sig_atomic_t quitSignalled = 0;

extern "C" void noteQuitSignal (int)
{
    quitSignalled = 1;
}

constexpr int kSignalPollMilliseconds = 100;
} // namespace

StandaloneApp::StandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    properties.setStorageParameters (options);
}

const juce::String StandaloneApp::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String StandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

void StandaloneApp::initialise (const juce::String&)
{
    // The window uses the settings file that properties keeps.
    constexpr bool takeOwnershipOfSettings = false;
    constexpr bool autoOpenMidiDevices = true;
    window = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(), juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        properties.getUserSettings(), takeOwnershipOfSettings, juce::String(), nullptr,
        juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), autoOpenMidiDevices);
    window->setVisible (true);

    // JUCE ends the message loop on SIGINT by itself; these end it through
    // systemRequestedQuit, which keeps the state, and so does SIGINT after this.
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signal, noteQuitSignal);
    startTimer (kSignalPollMilliseconds);
}

void StandaloneApp::shutdown()
{
    // The plug-in state is saved while the window still exists, then the settings file is written.
    stopTimer();
    if (window != nullptr)
        window->pluginHolder->savePluginState();
    window = nullptr;
    properties.saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    // When dialogs were open, the quit is tried again after a delay, through the application
    // instance if it still exists.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // A dialog was open: let it close before quitting.
        juce::Timer::callAfterDelay (kSignalPollMilliseconds, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }
    quit();
}

void StandaloneApp::timerCallback()
{
    if (quitSignalled != 0)
    {
        // Cleared first, so a later signal is caught again.
        quitSignalled = 0;
        systemRequestedQuit();
    }
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
