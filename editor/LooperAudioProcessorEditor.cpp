/*
 * Shows the main panel, which is laid out at a fixed 480-pixel square, scaled to fit the window,
 * and writes each new window size back to the processor. A vertical-blank attachment calls refresh
 * on every display frame. Refresh feeds the pulse-meter levels into the action-button lights,
 * rebuilds the status line only when its inputs change, and redraws the loop display only when the
 * processor has published a new frame. Action buttons write their parameters through
 * actionButtonStateChanged. A pop-up menu click anywhere on the panel builds the settings menu
 * from LooperSettings and adds the host's own items after it.
 */
#include "LooperAudioProcessorEditor.h"

#include "Palette.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace
{
using Action = LooperSettings::Action;

// The design size MainPanelComponent is laid out in; resized scales the panel from this, so a 960
// x 960 window gives a scale of 2.
constexpr int kPanelSize = 480;
// Example: a button whose own meter gives 0.5, taken while the loop-start meter gives 1.0, gets a
// light level of 0.5 + 0.35 = 0.85.
constexpr float kLoopStartShare = 0.35f;

// The stored size comes from saved state, which may be damaged or hostile; a
// quarter to sixteen times the design size covers every real screen.
constexpr int kMinimumSize = kPanelSize / 4;
constexpr int kMaximumSize = kPanelSize * 16;

// The index goes straight into actionNames, so callers pass only real actions; statusText checks
// for the numActions sentinel before calling this.
const char* actionName (int action)
{
    return LooperSettings::actionNames[static_cast<std::size_t> (action)];
}

juce::String noteText (int note)
{
    // A negative note means no note is assigned; statusText upper-cases the "none" it gets.
    return note >= 0 ? juce::String (note) : juce::String ("none");
}

juce::PopupMenu quantiseMenu (LooperSettings& settings)
{
    using Quantise = LooperSettings::Quantise;
    const std::pair<const char*, Quantise> choices[] = { { "Off", Quantise::off }, { "Beat", Quantise::beat }, { "Bar", Quantise::bar } };

    juce::PopupMenu menu;
    // The init-capture copies the structured binding into the lambda, because a structured binding
    // cannot be captured directly before C++20.
    for (const auto& [text, value] : choices)
        menu.addItem (text, true, settings.quantise() == value, [&settings, value = value] { settings.setQuantise (value); });
    return menu;
}

juce::PopupMenu loopLengthMenu (LooperSettings& settings)
{
    juce::PopupMenu menu;
    for (const int bars : LooperSettings::loopBarChoices)
    {
        // 0 stands for a free length, so the choices read, for example, "Free", "1 bar", "4 bars".
        const auto text = bars == 0 ? juce::String ("Free") : juce::String (bars) + (bars == 1 ? " bar" : " bars");
        menu.addItem (text, true, settings.loopBars() == bars, [&settings, bars] { settings.setLoopBars (bars); });
    }
    return menu;
}

juce::PopupMenu midiMenu (LooperSettings& settings)
{
    juce::PopupMenu menu;
    // One learn item per action, from 0 to numActions - 1; the shortcut column shows the note the
    // action has now, and a tick marks the action that is learning.
    for (int i = 0; i < LooperSettings::numActions; ++i)
    {
        const auto action = static_cast<Action> (i);

        // Choosing the action that is learning again stops the learning.
        juce::PopupMenu::Item item (juce::String ("Learn MIDI note for ") + actionName (i));
        item.shortcutKeyDescription = noteText (settings.noteOf (action));
        item.isTicked = settings.learningAction() == action;
        item.action = [&settings, action] {
            if (settings.learningAction() == action)
                settings.cancelLearning();
            else
                settings.learnNote (action);
        };
        menu.addItem (std::move (item));
    }

    menu.addSeparator();
    menu.addItem ("Reset MIDI notes", [&settings] { settings.resetNotes(); });

    juce::PopupMenu channels;
    // 17 items: 0 is "Any", and 1 to 16 select a single MIDI channel.
    for (int channel = 0; channel <= 16; ++channel)
    {
        const auto text = channel == 0 ? juce::String ("Any") : juce::String (channel);
        channels.addItem (text, true, settings.midiChannel() == channel, [&settings, channel] { settings.setMidiChannel (channel); });
    }
    menu.addSubMenu ("MIDI channel", std::move (channels));
    return menu;
}
} // namespace

LooperAudioProcessorEditor::LooperAudioProcessorEditor (LooperAudioProcessor& processor)
    : AudioProcessorEditor (processor),
      looperProcessor (processor),
      vblankAttachment (this, [this] { refresh(); }),
      mainPanel (processor.apvts)
{
    setLookAndFeel (&lookAndFeel);
    setResizable (true, false);
    // The stored size is clamped to 120..7680 on each side; setSize then calls resized, which
    // writes the clamped size back, so a stored 0 x 0 becomes 120 x 120.
    setSize (juce::jlimit (kMinimumSize, kMaximumSize, looperProcessor.editorWidth.load()),
             juce::jlimit (kMinimumSize, kMaximumSize, looperProcessor.editorHeight.load()));

    // The same limits as the clamp above, with a ratio of 1.0 so the window stays square as it is
    // dragged.
    aspectConstrainer.setSizeLimits (kMinimumSize, kMinimumSize, kMaximumSize, kMaximumSize);
    aspectConstrainer.setFixedAspectRatio (1.0);
    setConstrainer (&aspectConstrainer);

    addAndMakeVisible (mainPanel);

    // Button i, the ActionButton value i and parameterIds[i] all name the same action.
    for (int i = 0; i < MainPanelComponent::numActionButtons; ++i)
    {
        auto& button = mainPanel.actionButtons[static_cast<std::size_t> (i)];
        // onStateChange fires on press, on release and on hover changes, so held actions hear
        // their release here.
        button.onStateChange = [this, i] { actionButtonStateChanged (i); };

        // Otherwise a click released before the pressed look was painted makes
        // the button flash down again, which would be a second press.
        button.setTriggeredOnMouseDown (true);
    }

    // The editor hears the clicks on every control, to open its menu.
    mainPanel.addMouseListener (this, true);
    // Drawn once here so the first frame already shows the current state; shownFrames then makes
    // refreshLoopDisplay skip until a newer frame is published.
    refreshStatusLine();
    mainPanel.loopDisplay.show (looperProcessor.loopView.read(), looperProcessor.leftEngine.peaks, looperProcessor.rightEngine.peaks);
    shownFrames = looperProcessor.loopView.published();
}

LooperAudioProcessorEditor::~LooperAudioProcessorEditor()
{
    // The panel is a member and outlives this body, so the recursive listener is removed before
    // the editor stops being an editor.
    mainPanel.removeMouseListener (this);

    // A note that arrives after the editor has gone must not be learned when it opens again.
    looperProcessor.settings.cancelLearning();
    // The lookAndFeel member is destroyed after this body, so no component may still point at it
    // by then.
    setLookAndFeel (nullptr);
}

void LooperAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (Palette::gray2);
}

// The sizes go to the processor, which keeps them. The smaller ratio is used so the whole panel
// stays visible: a 960 x 720 window gives a scale of 1.5 and a 720 x 720 panel at the top left.
void LooperAudioProcessorEditor::resized()
{
    looperProcessor.editorWidth = getWidth();
    looperProcessor.editorHeight = getHeight();

    const float scale = std::min (static_cast<float> (getWidth()) / kPanelSize, static_cast<float> (getHeight()) / kPanelSize);
    mainPanel.setTransform (juce::AffineTransform::scale (scale));
    mainPanel.setBounds (0, 0, kPanelSize, kPanelSize);
}

void LooperAudioProcessorEditor::refresh()
{
    auto& meters = looperProcessor.pulseMeters;
    // Taken once, before the loop, so every button gets the same loop-start share in this frame.
    const float loop = meters[LooperAudioProcessor::loopStartMeter].takeLevel() * kLoopStartShare;

    for (int i = 0; i < MainPanelComponent::numActionButtons; ++i)
    {
        // A light is painted again only when it looks different: a fading
        // light's level keeps falling long after the last visible step.
        auto& button = mainPanel.actionButtons[static_cast<std::size_t> (i)];
        const float level = meters[static_cast<std::size_t> (i)].takeLevel() + loop;
        // Quantises a level to steps of 1/255 and counts anything above 2 as one step. Example:
        // 0.5 gives lround(127.5) = 128, and 0.502 also gives 128, so going from 0.5 to 0.502
        // causes no repaint.
        const auto visibleStep = [] (float l) { return std::lround (std::min (l, 2.0f) * 255.0f); };
        if (visibleStep (level) != visibleStep (button.lightLevel))
            button.repaint();
        // Stored even when nothing was repainted, so a slowly fading level is compared with its
        // latest value and does cross a step in the end.
        button.lightLevel = level;
    }

    refreshStatusLine();
    refreshLoopDisplay();
}

void LooperAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // The listener is recursive, so eventComponent is the control actually clicked; sliders are
    // left to handle their own pop-up clicks.
    if (! e.mods.isPopupMenu() || dynamic_cast<juce::Slider*> (e.eventComponent) != nullptr)
        return;

    // Drawn inside the editor rather than in a window of its own, which not
    // every host places well over its plug-in windows; the editor is watched
    // so that no item acts after it has closed.
    settingsMenu().showMenuAsync (juce::PopupMenu::Options()
                                      .withTargetComponent (this)
                                      .withParentComponent (this)
                                      .withTargetScreenArea ({ e.getScreenX(), e.getScreenY(), 1, 1 })
                                      .withDeletionCheck (*this));
}

// Built afresh for each click, so its ticks show the settings as they are now.
juce::PopupMenu LooperAudioProcessorEditor::settingsMenu()
{
    auto& settings = looperProcessor.settings;

    juce::PopupMenu menu;
    menu.addSubMenu ("Quantise", quantiseMenu (settings));
    menu.addSubMenu ("Loop length", loopLengthMenu (settings));
    // The item inverts the current value each time it is chosen.
    menu.addItem ("Follow the host's position", true, settings.syncToHost(), [&settings] { settings.setSyncToHost (! settings.syncToHost()); });
    menu.addSubMenu ("MIDI", midiMenu (settings));

    // getHostContext gives null when the host offers nothing; passing nullptr asks for a menu tied
    // to no parameter.
    if (const auto* context = getHostContext())
    {
        if (const auto hostMenu = context->getContextMenuForParameter (nullptr))
        {
            const auto hostItems = hostMenu->getEquivalentPopupMenu();
            if (hostItems.getNumItems() > 0)
            {
                menu.addSeparator();
                // The host's items are copied one by one after a separator, so they keep their own
                // actions.
                for (juce::PopupMenu::MenuItemIterator it (hostItems); it.next();)
                    menu.addItem (it.getItem());
            }
        }
    }
    return menu;
}

// Compares all nine fields through std::tie. A field added to StatusInputs but not to this list
// would never make the text be built again.
bool LooperAudioProcessorEditor::StatusInputs::operator== (const StatusInputs& other) const noexcept
{
    const auto tied = [] (const StatusInputs& s) {
        return std::tie (s.quantise, s.loopBars, s.syncToHost, s.gridPresent, s.tempoChanged, s.waiting, s.learning, s.refused, s.refusedKeeps);
    };
    return tied (*this) == tied (other);
}

void LooperAudioProcessorEditor::refreshStatusLine()
{
    auto& settings = looperProcessor.settings;
    const auto& grid = looperProcessor.gridStatus;
    const auto now = juce::Time::getMillisecondCounter();

    // Read before applyLearnedNote, so refusedAction names the action that was learning when its
    // note was refused.
    const auto learning = settings.learningAction();
    if (! settings.applyLearnedNote())
    {
        refusedAction = learning;
        refusedAt = now;
    }

    // Unsigned, so that the difference holds when the counter wraps.
    if (refusedAction != LooperSettings::numActions && now - refusedAt >= refusalShowMilliseconds)
        refusedAction = LooperSettings::numActions;

    // Collected every frame from the settings, the grid flags and the refusal state; compared
    // below with what is shown.
    StatusInputs inputs;
    inputs.quantise = static_cast<int> (settings.quantise());
    inputs.loopBars = settings.loopBars();
    inputs.syncToHost = settings.syncToHost();
    // Each flag is loaded on its own with relaxed order; they are only displayed, and a mix from
    // two audio blocks lasts a single frame.
    inputs.gridPresent = grid.present.load (std::memory_order_relaxed);
    inputs.tempoChanged = grid.tempoChanged.load (std::memory_order_relaxed);
    inputs.waiting = grid.waiting.load (std::memory_order_relaxed) != 0;
    inputs.learning = settings.learningAction();
    inputs.refused = refusedAction;
    // Filled only while a refusal is shown; otherwise it stays at -1, so an old note number cannot
    // make two otherwise equal inputs differ.
    if (refusedAction != LooperSettings::numActions)
        inputs.refusedKeeps = settings.noteOf (static_cast<Action> (refusedAction));

    // Returns before any string is built on the many frames where nothing changed.
    if (inputs == shownStatus)
        return;

    shownStatus = inputs;
    // Lit while the line waits on the user or on the grid: waiting, learning, or reporting a
    // refusal.
    const bool lit = inputs.waiting || inputs.learning != LooperSettings::numActions || inputs.refused != LooperSettings::numActions;
    mainPanel.statusLine.show (statusText (inputs), lit);
}

void LooperAudioProcessorEditor::refreshLoopDisplay()
{
    // The audio thread writes the peaks before it publishes the frame, so a
    // frame read after the count shows peaks at least as new.
    const auto published = looperProcessor.loopView.published();
    // The count only grows as frames are published, so an equal count means no new frame.
    if (published == shownFrames)
        return;

    shownFrames = published;
    mainPanel.loopDisplay.show (looperProcessor.loopView.read(), looperProcessor.leftEngine.peaks, looperProcessor.rightEngine.peaks);
}

// A refusal comes first, then learning, then the settings. With quantise off, free length, not
// waiting and no tempo change, no part is added and the result is the empty string, which
// StatusLine does not draw.
juce::String LooperAudioProcessorEditor::statusText (const StatusInputs& inputs)
{
    if (inputs.refused != LooperSettings::numActions)
        return juce::String ("NOTE TAKEN BY ANOTHER ACTION: ") + actionName (inputs.refused) + " KEEPS " + noteText (inputs.refusedKeeps).toUpperCase();

    if (inputs.learning != LooperSettings::numActions)
        return juce::String ("LEARN ") + actionName (inputs.learning) + ": PLAY A NOTE";

    juce::StringArray parts;
    if (inputs.quantise == static_cast<int> (LooperSettings::Quantise::beat))
        parts.add ("QUANTISE BEAT");
    else if (inputs.quantise == static_cast<int> (LooperSettings::Quantise::bar))
        parts.add ("QUANTISE BAR");

    if (inputs.loopBars > 0)
        parts.add (juce::String (inputs.loopBars) + (inputs.loopBars == 1 ? " BAR" : " BARS"));

    // Following the host and its grid only matter once something is measured against the grid.
    if (! parts.isEmpty())
    {
        if (inputs.syncToHost)
            parts.add ("FOLLOWS HOST");
        if (! inputs.gridPresent)
            parts.add ("NO HOST GRID");
    }

    if (inputs.waiting)
        parts.add ("WAITING");

    if (inputs.tempoChanged)
        parts.add ("TEMPO CHANGED: LOOP KEEPS ITS LENGTH");

    // The separator is written as UTF-8 bytes, so it goes through CharPointer_UTF8 to become a
    // juce::String correctly.
    return parts.joinIntoString (juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")));
}

// The button index selects the parameter id; an id the state does not know leaves the press with
// no effect.
void LooperAudioProcessorEditor::actionButtonStateChanged (int index)
{
    auto* parameter = looperProcessor.apvts.getParameter (LooperAudioProcessor::parameterIds[static_cast<std::size_t> (index)]);
    if (parameter == nullptr)
        return;

    // Only buttonDown counts as down; the normal and over states both count as up.
    const bool down = mainPanel.actionButtons[static_cast<std::size_t> (index)].getState() == juce::Button::buttonDown;

    // MUTE turns over on every press; the other actions are held while down.
    if (index == MainPanelComponent::mute)
    {
        // Mute acts only on the press and inverts the stored value, 0 to 1 or 1 to 0; its release
        // changes nothing.
        if (down)
            parameter->setValueNotifyingHost (1.0f - parameter->getValue());
    }
    else
    {
        // The other actions are 1 while held and 0 otherwise. Hover changes also arrive here and
        // write 0 again.
        parameter->setValueNotifyingHost (down ? 1.0f : 0.0f);
    }
}
