/*
 * Keeps the settings node and the atomic copies that the audio thread reads in step. bind attaches
 * to the state's settings child, or to a detached node, points the note views at it and listens to
 * it, so every property change runs refresh, which checks each value and stores it into live.
 * Setters check their input and then go through write, which drops default values and attaches the
 * node to the state once it first holds a property. For MIDI learn, the audio thread leaves a note
 * in learnedNote, and applyLearnedNote turns it into a setNote on the message thread.
 */
#include "LooperSettings.h"

#include "IDs.h"

#include <algorithm>

namespace
{
// Property keys in Action order, so noteKeys[i] pairs with defaultNotes[i] and live.notes[i].
const std::array<juce::Identifier, LooperSettings::numActions> noteKeys {
    IDs::record1MidiNote, IDs::overdubMidiNote, IDs::multiplyMidiNote, IDs::retrigMidiNote,
    IDs::undoMidiNote, IDs::redoMidiNote, IDs::muteMidiNote, IDs::resetMidiNote
};

// Indexed by the Quantise value; refresh maps any other text to index 0, "off".
constexpr std::array<const char*, 3> quantiseNames { "off", "beat", "bar" };

/** A whole number as the node holds it, or the fallback when it holds something else. */
int wholeNumber (const juce::var& value, int fallback)
{
    // Takes integers stored as numbers or as short strings of digits and minus signs: " 64 " gives
    // 64, while "12a", "" or "12345" give the fallback, and so does a double or a bool.
    if (value.isInt() || value.isInt64())
        return static_cast<int> (value);

    if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.isNotEmpty() && text.containsOnly ("-0123456789") && text.length() <= 4)
            return text.getIntValue();
    }
    return fallback;
}
} // namespace

LooperSettings::LooperSettings()
{
    for (std::size_t i = 0; i < live.notes.size(); ++i)
        live.notes[i].store (defaultNotes[i]);
}

LooperSettings::~LooperSettings()
{
    settingsNode.removeListener (this);
}

void LooperSettings::bind (juce::ValueTree stateTree)
{
    // Stops hearing the previous node, so its later changes no longer run refresh.
    settingsNode.removeListener (this);
    state = stateTree;
    settingsNode = state.getChildWithName (IDs::settings);
    // The new node stays outside the state until write appends it, so an unchanged looper saves no
    // settings node.
    if (! settingsNode.isValid())
        settingsNode = juce::ValueTree (IDs::settings);

    for (int i = 0; i < numActions; ++i)
        noteView (static_cast<Action> (i)).referTo (settingsNode, noteKeys[static_cast<std::size_t> (i)], nullptr, defaultNotes[static_cast<std::size_t> (i)]);

    settingsNode.addListener (this);
    // Binding fires no property change, so live is read from the new node here.
    refresh();
}

juce::CachedValue<int>& LooperSettings::noteView (Action action) noexcept
{
    std::array<juce::CachedValue<int>*, numActions> views { &recordMidiNote, &overdubMidiNote, &multiplyMidiNote, &retrigMidiNote,
                                                            &undoMidiNote, &redoMidiNote, &muteMidiNote, &resetMidiNote };
    return *views[static_cast<std::size_t> (action)];
}

void LooperSettings::refresh()
{
    const auto& node = settingsNode;

    const auto quantiseText = node.getProperty (IDs::quantise, "off").toString();
    int quantiseIndex = 0;
    for (int i = 0; i < static_cast<int> (quantiseNames.size()); ++i)
        if (quantiseText == quantiseNames[static_cast<std::size_t> (i)])
            quantiseIndex = i;
    live.quantise = quantiseIndex;

    const auto bars = wholeNumber (node.getProperty (IDs::loopBars, 0), 0);
    // A length outside loopBarChoices, such as 3, reads as 0, the free length.
    live.loopBars = std::find (loopBarChoices.begin(), loopBarChoices.end(), bars) != loopBarChoices.end() ? bars : 0;

    // Any nonzero whole number means following the host; a missing or unreadable value gives 1.
    live.syncToHost = wholeNumber (node.getProperty (IDs::syncToHost, 1), 1) != 0;

    const auto channel = wholeNumber (node.getProperty (IDs::midiChannel, 0), 0);
    live.midiChannel = channel >= 0 && channel <= 16 ? channel : 0;

    // A note that an earlier action already has leaves the later one without.
    std::array<bool, 128> taken {};
    // Actions are taken in order, so if record and overdub are both stored as 60, record keeps 60
    // and overdub gets -1.
    for (std::size_t i = 0; i < noteKeys.size(); ++i)
    {
        auto note = wholeNumber (node.getProperty (noteKeys[i], defaultNotes[i]), defaultNotes[i]);
        if (note < 0 || note > 127)
            note = defaultNotes[i];
        const bool free = ! taken[static_cast<std::size_t> (note)];
        taken[static_cast<std::size_t> (note)] = true;
        live.notes[i] = free ? note : -1;
    }
}

void LooperSettings::write (const juce::Identifier& key, const juce::var& value, const juce::var& defaultValue)
{
    if (value == defaultValue)
        settingsNode.removeProperty (key, nullptr);
    else
        settingsNode.setProperty (key, value, nullptr);

    // Appends the node only while it has a property, has no parent and a state is bound, so it
    // joins the state at most once.
    if (settingsNode.getNumProperties() > 0 && ! settingsNode.getParent().isValid() && state.isValid())
        state.appendChild (settingsNode, nullptr);
}

void LooperSettings::setQuantise (Quantise value)
{
    write (IDs::quantise, quantiseNames[static_cast<std::size_t> (value)], "off");
}

bool LooperSettings::setLoopBars (int bars)
{
    if (std::find (loopBarChoices.begin(), loopBarChoices.end(), bars) == loopBarChoices.end())
        return false;
    write (IDs::loopBars, bars, 0);
    return true;
}

void LooperSettings::setSyncToHost (bool follow)
{
    write (IDs::syncToHost, follow ? 1 : 0, 1);
}

bool LooperSettings::setMidiChannel (int channel)
{
    if (channel < 0 || channel > 16)
        return false;
    write (IDs::midiChannel, channel, 0);
    return true;
}

bool LooperSettings::setNote (Action action, int note)
{
    if (note < 0 || note > 127 || action < 0 || action >= numActions)
        return false;

    // Compares with the live values, so a note that refresh turned into -1 blocks nothing, and
    // giving an action the note it already has passes.
    for (int i = 0; i < numActions; ++i)
        if (i != action && noteOf (static_cast<Action> (i)) == note)
            return false;

    const auto index = static_cast<std::size_t> (action);
    write (noteKeys[index], note, defaultNotes[index]);
    return true;
}

void LooperSettings::resetNotes()
{
    // The removals reach live through refresh, bringing back defaultNotes.
    for (const auto& key : noteKeys)
        settingsNode.removeProperty (key, nullptr);
}

void LooperSettings::learnNote (Action action) noexcept
{
    // learnedNote is cleared before learning is set, so noteArrived's exchange from -1 takes the
    // next note for this action.
    learnedNote = -1;
    learning = action;
}

void LooperSettings::cancelLearning() noexcept
{
    learning = numActions;
    learnedNote = -1;
}

bool LooperSettings::applyLearnedNote()
{
    const auto action = learningAction();
    // Acquire pairs with the release in noteArrived.
    const auto note = learnedNote.load (std::memory_order_acquire);
    // With no learning or no note yet, nothing changes and learning goes on.
    if (action == numActions || note < 0)
        return true;

    cancelLearning();
    // Learning has already ended here; setNote refuses a note another action has.
    return noteOf (action) == note || setNote (action, note);
}
