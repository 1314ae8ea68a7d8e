#pragma once

#include "LooperAudioProcessor.h"
#include "MainPanelComponent.h"
#include "RavelwickLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The looper's window: the main panel scaled as a whole to a square editor,
    whose size the processor remembers, with the action buttons writing their
    parameters and lit from the pulse meters at every display refresh. A
    right click opens the settings menu; the status line shows what the
    settings and the host's beat grid do, and MIDI learn; the loop display
    shows the loop as the processor last published it.
*/
class LooperAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit LooperAudioProcessorEditor (LooperAudioProcessor& processor);
    ~LooperAudioProcessorEditor() override;

    /** Fills the editor with Palette::gray2. */
    void paint (juce::Graphics& g) override;

    /** Stores the size in the processor and scales the panel to fit. */
    void resized() override;

    /** Takes each meter's level once and lights the buttons; the loop-start
        pulse adds 0.35 of its level to every button. Gives a learned MIDI
        note to its action and brings the status line up to date, building
        its text only when what it shows has changed. Shows a newly published
        loop frame on the loop display. [message thread]
    */
    void refresh();

    /** Opens the settings menu for a pop-up menu click anywhere but on a
        knob, which keeps its own handling of the mouse.
    */
    void mouseDown (const juce::MouseEvent& e) override;

    /** The settings as menu items whose actions change them, followed by the
        host's own items when the host offers some. [message thread]
    */
    juce::PopupMenu settingsMenu();

    /** How long the status line says that a learned note was refused, in ms. */
    juce::uint32 refusalShowMilliseconds = 2500;

    LooperAudioProcessor& looperProcessor;
    juce::ComponentBoundsConstrainer aspectConstrainer;
    RavelwickLookAndFeel lookAndFeel;
    juce::VBlankAttachment vblankAttachment;
    MainPanelComponent mainPanel;

private:
    /** What the status line shows, to tell when its text must be built again. */
    struct StatusInputs
    {
        int quantise = 0;
        int loopBars = 0;
        bool syncToHost = false;
        bool gridPresent = false;
        bool tempoChanged = false;
        bool waiting = false;
        int learning = LooperSettings::numActions;
        int refused = LooperSettings::numActions;
        int refusedKeeps = -1;

        bool operator== (const StatusInputs& other) const noexcept;
    };

    void actionButtonStateChanged (int index);
    void refreshStatusLine();
    void refreshLoopDisplay();

    static juce::String statusText (const StatusInputs& inputs);

    /** Its defaults give the empty line that the status line starts with. */
    StatusInputs shownStatus;

    /** The action whose learned note was refused, while the status line says so. */
    int refusedAction = LooperSettings::numActions;
    juce::uint32 refusedAt = 0;

    /** LoopView::published() when the loop display last took a frame. */
    std::uint64_t shownFrames = 0;
};
