#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>

/** The looper's settings: the "settings" node of the saved state, its views,
    and copies of its values that the audio thread reads.

    The node holds the eight action notes, the MIDI channel, quantising, the
    loop length in bars and whether the loop follows the host's position. A
    property is written only when it is set to something other than its
    default, so a fresh looper saves no property at all. Setters check the
    value and refuse what the looper cannot use; a value that a loaded
    document gives wrongly reads as its default (or, for a note that another
    action already has, as no note). [message thread, except where marked]
*/
class LooperSettings : private juce::ValueTree::Listener
{
public:
    /** The actions in the order of their parameters (and of the editor's buttons). */
    enum Action
    {
        record,
        overdub,
        multiply,
        retrig,
        undo,
        redo,
        mute,
        reset,
        numActions
    };

    enum class Quantise
    {
        off,
        beat,
        bar
    };

    /** The loop lengths in bars that can be chosen; 0 is a free length. */
    static constexpr std::array<int, 6> loopBarChoices { 0, 1, 2, 4, 8, 16 };

    /** The notes of the actions when nothing else is set. */
    static constexpr std::array<int, numActions> defaultNotes { 60, 61, 62, 63, 64, 65, 66, 67 };

    /** The actions' names as the editor shows them. */
    static constexpr std::array<const char*, numActions> actionNames { "REC", "OVER", "MULT", "TRIG", "UNDO", "REDO", "MUTE", "RESET" };

    /** Views of the node; a detached node until bind() is called. */
    LooperSettings();
    ~LooperSettings() override;

    /** Binds to the "settings" child of the state, or, when it has none, to a
        new node that joins the state the first time a setting is changed.
    */
    void bind (juce::ValueTree state);

    /** The node the views read. */
    const juce::ValueTree& node() const noexcept { return settingsNode; }

    //==============================================================================
    Quantise quantise() const noexcept { return static_cast<Quantise> (live.quantise.load (std::memory_order_relaxed)); }
    void setQuantise (Quantise value);

    int loopBars() const noexcept { return live.loopBars.load (std::memory_order_relaxed); }
    /** false, changing nothing, for a length that is not one of loopBarChoices. */
    bool setLoopBars (int bars);

    bool syncToHost() const noexcept { return live.syncToHost.load (std::memory_order_relaxed); }
    void setSyncToHost (bool follow);

    /** 0: any channel; 1-16: that channel only. */
    int midiChannel() const noexcept { return live.midiChannel.load (std::memory_order_relaxed); }
    /** false, changing nothing, outside 0-16. */
    bool setMidiChannel (int channel);

    /** The action's note, or -1 for none. */
    int noteOf (Action action) const noexcept { return live.notes[static_cast<std::size_t> (action)].load (std::memory_order_relaxed); }
    /** false, changing nothing, for a note outside 0-127 or one that another action has. */
    bool setNote (Action action, int note);
    /** Gives every action its default note. */
    void resetNotes();

    //==============================================================================
    /** MIDI learn: the next note-on that arrives becomes the action's note. */
    void learnNote (Action action) noexcept;
    void cancelLearning() noexcept;
    /** The action waiting for a note, or numActions when none. */
    Action learningAction() const noexcept { return static_cast<Action> (learning.load()); }

    /** Gives a learned note to its action. Returns false when a note arrived
        that another action already has, which leaves the notes as they were
        and ends the learning; true otherwise.
    */
    bool applyLearnedNote();

    /** Told of a note-on while learning; keeps the first. [audio thread] */
    void noteArrived (int note) noexcept
    {
        if (learning.load (std::memory_order_relaxed) != numActions)
        {
            int none = -1;
            learnedNote.compare_exchange_strong (none, note, std::memory_order_release, std::memory_order_relaxed);
        }
    }

    //==============================================================================
    /** Views of the node, for those who prefer juce::CachedValue. */
    juce::CachedValue<int> recordMidiNote, overdubMidiNote, multiplyMidiNote, retrigMidiNote,
        undoMidiNote, redoMidiNote, muteMidiNote, resetMidiNote;

    /** The values as the audio thread reads them, checked. */
    struct Live
    {
        std::array<std::atomic<int>, numActions> notes {};
        std::atomic<int> quantise { 0 };
        std::atomic<int> loopBars { 0 };
        std::atomic<bool> syncToHost { true };
        std::atomic<int> midiChannel { 0 };
    };

    Live live;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { refresh(); }

    /** Reads the node into the live values. */
    void refresh();

    /** Sets a property, or removes it when the value is the default. */
    void write (const juce::Identifier& key, const juce::var& value, const juce::var& defaultValue);

    juce::CachedValue<int>& noteView (Action action) noexcept;

    juce::ValueTree state;
    juce::ValueTree settingsNode;

    std::atomic<int> learning { numActions };
    std::atomic<int> learnedNote { -1 };

    JUCE_DECLARE_NON_COPYABLE (LooperSettings)
};
