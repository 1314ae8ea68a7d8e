/*
 * Tests the looper editor's settings menu and status line, each case on an EditorSession that
 * holds a processor and its editor. Helpers turn a juce::PopupMenu into indented text lines, into
 * the paths of its ticked items, or into one item found by its path of texts. `choose` builds a
 * fresh menu and runs an item's action, so the tests change LooperSettings through the same menu a
 * user would. Click tests build mouse events by hand, ask dismissAllActiveMenus whether a popup
 * opened, then drain the message queue so the closed menu's window goes before the next case.
 * Status-line tests set settings and gridStatus, call refresh, and check the text, the lit flag
 * and the drawn pixels.
 */
#include "EditorTestHelpers.h"
#include "Palette.h"

#include <functional>
#include <string>
#include <vector>

// Defined by juce_events but declared only inside it.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
// From JUCE 8 on the function sits in juce::detail, otherwise in juce, so the declaration has to
// match the version being built against.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

using namespace editor_testing;

namespace
{
/** Delivers the messages already waiting, which closes a dismissed menu's window. */
void dispatchPendingMessages()
{
#if JUCE_MAJOR_VERSION >= 8
    // With true the call returns instead of waiting when nothing is queued, so the loop ends once
    // every pending message has been delivered.
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
#else
    while (juce::dispatchNextMessageOnSystemQueue (true))
#endif
    {
    }
}

using Action = LooperSettings::Action;
using Quantise = LooperSettings::Quantise;

/** The menu as lines: "[Submenu]" and "Item (ticked) = shortcut", indented per level; "---" for a separator. */
void describe (const juce::PopupMenu& menu, std::vector<std::string>& lines, const std::string& indent = {})
{
    // The iterator walks one level only; submenus are visited by the explicit recursion below so
    // that each level gets its own indent.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.push_back (indent + "---");
            continue;
        }

        // An item with a submenu is shown in brackets, so the Quantise entry becomes "[Quantise]"
        // while a leaf such as "Beat" keeps its plain text.
        std::string line = indent + (item.subMenu != nullptr ? "[" + item.text.toStdString() + "]" : item.text.toStdString());
        if (item.isTicked)
            line += " (ticked)";
        // For the learn items this description is the assigned note, which gives lines such as
        // "Learn MIDI note for REC = 60".
        if (item.shortcutKeyDescription.isNotEmpty())
            line += " = " + item.shortcutKeyDescription.toStdString();
        lines.push_back (line);

        // A submenu's items come straight after its own line, two spaces deeper than it.
        if (item.subMenu != nullptr)
            describe (*item.subMenu, lines, indent + "  ");
    }
}

std::vector<std::string> describe (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    describe (menu, lines);
    return lines;
}

/** The paths of the ticked items, as "Submenu/Item". */
void tickedItems (const juce::PopupMenu& menu, std::vector<std::string>& paths, const std::string& prefix = {})
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Only leaves are recorded; a submenu adds its text and a slash to the prefix, so a
        // channel tick comes out as "MIDI/MIDI channel/16".
        if (item.subMenu != nullptr)
            tickedItems (*item.subMenu, paths, prefix + item.text.toStdString() + "/");
        else if (item.isTicked)
            paths.push_back (prefix + item.text.toStdString());
    }
}

std::vector<std::string> tickedItems (const juce::PopupMenu& menu)
{
    std::vector<std::string> paths;
    tickedItems (menu, paths);
    return paths;
}

/** The item at the end of a path of item texts, or nullptr. */
const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const std::vector<std::string>& path, std::size_t depth = 0)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators never match. The path must hold at least one text, since path[depth] is read
        // before any size check.
        if (item.isSeparator || item.text.toStdString() != path[depth])
            continue;
        // The first item whose text matches decides the result: at the last step it is returned,
        // otherwise the search goes into its submenu, and later siblings with the same text are
        // never tried.
        if (depth + 1 == path.size())
            return &item;
        return item.subMenu != nullptr ? findItem (*item.subMenu, path, depth + 1) : nullptr;
    }
    return nullptr;
}

/** Runs the action of the item at the path in a freshly built menu. */
::testing::AssertionResult choose (LooperAudioProcessorEditor& editor, const std::vector<std::string>& path)
{
    // A menu built now reflects the current settings. The item pointer points into this local
    // menu, so its action runs before the menu goes away.
    const auto menu = editor.settingsMenu();
    const auto* item = findItem (menu, path);
    // An item that exists but has no action, such as a host entry with only an ID, also counts as
    // a failure.
    if (item == nullptr || item->action == nullptr)
        return ::testing::AssertionFailure() << "no item with an action at " << path.back();
    item->action();
    return ::testing::AssertionSuccess();
}

// A single click with the given button at the component's centre, in the component's own
// coordinates, using the same time for the press and the event.
juce::MouseEvent clickOn (juce::Component& component, juce::ModifierKeys::Flags button)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys (button),
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, centre, now, 1, false };
}

/** A host whose menu for the whole plug-in holds an entry and a submenu. */
struct HostContext : juce::AudioProcessorEditorHostContext
{
    // The menu counts the runs of its action in an int owned by the HostContext, so that action
    // stays usable only as long as the host object lives.
    struct Menu : juce::HostProvidedContextMenu
    {
        explicit Menu (int& performed)
            : performedCount (performed) {}

        juce::PopupMenu getEquivalentPopupMenu() const override
        {
            juce::PopupMenu menu, sub;
            menu.addItem (1, "Host entry");
            sub.addItem (2, "Deep");
            menu.addSubMenu ("Host submenu", sub);
            juce::PopupMenu::Item withAction ("Host action");
            withAction.itemID = 3;
            // Captures the int that performedCount refers to, not the menu, so the action still
            // counts after the menu object is gone.
            withAction.action = [&count = performedCount] { ++count; };
            menu.addItem (withAction);
            return menu;
        }

        // Does nothing: the editor is only tested through the equivalent popup menu.
        void showNativeMenu (juce::Point<int>) const override {}

        int& performedCount;
    };

    std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter* parameter) const override
    {
        // Only a request for the plug-in as a whole, with no parameter, gets a menu; a request for
        // any one parameter gets none.
        if (parameter != nullptr)
            return {};
        return std::make_unique<Menu> (performed);
    }

    // Mutable because the const getContextMenuForParameter hands out a reference to it.
    mutable int performed = 0;
};

/** The darkest and brightest grey in an area of an image. */
std::pair<juce::uint8, juce::uint8> greyRange (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starting from the opposite extremes lets the first pixel set both; an empty area returns
    // (255, 0).
    juce::uint8 darkest = 255, brightest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // Only the green channel is read, standing in for the level of a grey pixel.
            const auto grey = image.getPixelAt (x, y).getGreen();
            darkest = std::min (darkest, grey);
            brightest = std::max (brightest, grey);
        }
    return { darkest, brightest };
}
} // namespace

TEST (LooperEditorMenu, OffersEverySettingWithItsCurrentChoiceTicked)
{
    EditorSession session;
    const std::vector<std::string> expected {
        "[Quantise]",
        "  Off (ticked)",
        "  Beat",
        "  Bar",
        "[Loop length]",
        "  Free (ticked)",
        "  1 bar",
        "  2 bars",
        "  4 bars",
        "  8 bars",
        "  16 bars",
        "Follow the host's position (ticked)",
        "[MIDI]",
        "  Learn MIDI note for REC = 60",
        "  Learn MIDI note for OVER = 61",
        "  Learn MIDI note for MULT = 62",
        "  Learn MIDI note for TRIG = 63",
        "  Learn MIDI note for UNDO = 64",
        "  Learn MIDI note for REDO = 65",
        "  Learn MIDI note for MUTE = 66",
        "  Learn MIDI note for RESET = 67",
        "  ---",
        "  Reset MIDI notes",
        "  [MIDI channel]",
        "    Any (ticked)",
        "    1",
        "    2",
        "    3",
        "    4",
        "    5",
        "    6",
        "    7",
        "    8",
        "    9",
        "    10",
        "    11",
        "    12",
        "    13",
        "    14",
        "    15",
        "    16",
    };
    // With default settings the default choices are ticked and every learn item shows its default
    // note, 60 to 67.
    EXPECT_EQ (describe (session.editor->settingsMenu()), expected) << "without a host context, only the looper's items";

    auto& settings = session.processor.settings;
    settings.setQuantise (Quantise::bar);
    ASSERT_TRUE (settings.setLoopBars (8));
    settings.setSyncToHost (false);
    ASSERT_TRUE (settings.setMidiChannel (16));
    ASSERT_TRUE (settings.setNote (LooperSettings::reset, 90));
    // Starting to learn for OVER ticks that item until a note arrives.
    settings.learnNote (LooperSettings::overdub);

    const auto menu = session.editor->settingsMenu();
    // The host-position item is missing here because following was switched off; the learning item
    // appears as a tick.
    EXPECT_EQ (tickedItems (menu), (std::vector<std::string> { "Quantise/Bar", "Loop length/8 bars", "MIDI/Learn MIDI note for OVER", "MIDI/MIDI channel/16" }));
    const auto* resetItem = findItem (menu, { "MIDI", "Learn MIDI note for RESET" });
    ASSERT_NE (resetItem, nullptr);
    // The RESET note set above shows as the item's shortcut text instead of its default of 67.
    EXPECT_EQ (resetItem->shortcutKeyDescription, "90");
}

TEST (LooperEditorMenu, ItemsChangeTheSettings)
{
    // Each case gives a menu path, an optional setup, and a test that has to be false before the
    // item is chosen and true after it.
    const struct
    {
        std::vector<std::string> path;
        std::function<void (LooperSettings&)> before;
        std::function<bool (const LooperSettings&)> changed;
    } cases[] = {
        { { "Quantise", "Beat" }, nullptr, [] (auto& s) { return s.quantise() == Quantise::beat; } },
        { { "Quantise", "Bar" }, nullptr, [] (auto& s) { return s.quantise() == Quantise::bar; } },
        { { "Quantise", "Off" }, [] (auto& s) { s.setQuantise (Quantise::beat); }, [] (auto& s) { return s.quantise() == Quantise::off; } },
        { { "Loop length", "1 bar" }, nullptr, [] (auto& s) { return s.loopBars() == 1; } },
        { { "Loop length", "16 bars" }, nullptr, [] (auto& s) { return s.loopBars() == 16; } },
        { { "Loop length", "Free" }, [] (auto& s) { s.setLoopBars (4); }, [] (auto& s) { return s.loopBars() == 0; } },
        { { "Follow the host's position" }, nullptr, [] (auto& s) { return ! s.syncToHost(); } },
        { { "Follow the host's position" }, [] (auto& s) { s.setSyncToHost (false); }, [] (auto& s) { return s.syncToHost(); } },
        { { "MIDI", "MIDI channel", "7" }, nullptr, [] (auto& s) { return s.midiChannel() == 7; } },
        { { "MIDI", "MIDI channel", "Any" }, [] (auto& s) { s.setMidiChannel (3); }, [] (auto& s) { return s.midiChannel() == 0; } },
        { { "MIDI", "Learn MIDI note for TRIG" }, nullptr, [] (auto& s) { return s.learningAction() == LooperSettings::retrig; } },
        { { "MIDI", "Learn MIDI note for TRIG" }, [] (auto& s) { s.learnNote (LooperSettings::retrig); }, [] (auto& s) { return s.learningAction() == LooperSettings::numActions; } },
        { { "MIDI", "Learn MIDI note for UNDO" }, [] (auto& s) { s.learnNote (LooperSettings::retrig); }, [] (auto& s) { return s.learningAction() == LooperSettings::undo; } },
        { { "MIDI", "Reset MIDI notes" }, [] (auto& s) { s.setNote (LooperSettings::mute, 21); }, [] (auto& s) { return s.noteOf (LooperSettings::mute) == 66; } },
    };

    for (const auto& c : cases)
    {
        // A fresh session per case keeps one case's changes out of the next.
        EditorSession session;
        auto& settings = session.processor.settings;
        if (c.before != nullptr)
            c.before (settings);
        // Asserted first, so a case whose change already holds cannot pass without the item doing
        // anything.
        ASSERT_FALSE (c.changed (settings)) << c.path.back();
        EXPECT_TRUE (choose (*session.editor, c.path));
        EXPECT_TRUE (c.changed (settings)) << c.path.back();
    }
}

TEST (LooperEditorMenu, AppendsTheHostsItemsAfterASeparator)
{
    EditorSession session;
    HostContext host;
    session.editor->setHostContext (&host);

    const auto lines = describe (session.editor->settingsMenu());
    // The host's items are the last five lines: a separator, then the host menu as returned.
    const std::vector<std::string> tail (lines.end() - 5, lines.end());
    EXPECT_EQ (tail, (std::vector<std::string> { "---", "Host entry", "[Host submenu]", "  Deep", "Host action" }));

    // Choosing the host's item runs the host's own action, which bumps its counter once.
    EXPECT_TRUE (choose (*session.editor, { "Host action" }));
    EXPECT_EQ (host.performed, 1);
    // The session outlives the host object declared after it, so the editor is cleared of the host
    // before the host goes away.
    session.editor->setHostContext (nullptr);
}

TEST (LooperEditorMenu, APopupClickOpensTheMenuWithoutPressingAnything)
{
    EditorSession session;
    auto& panel = session.editor->mainPanel;
    const auto right = juce::ModifierKeys::rightButtonModifier;

    // Each case names a control, the parameter a right click on it must leave alone (or none), and
    // whether that click should open the menu.
    const struct
    {
        juce::Component& control;
        const char* parameter;
        bool opensMenu;
    } cases[] = {
        { session.button (MainPanelComponent::rec), "record", true },
        { session.button (MainPanelComponent::mute), "mute", true },
        { panel.mixModeButton, "mixMode", true },
        { panel.feedbackLabel, nullptr, true },
        { panel, nullptr, true },
        { panel.levelKnob, nullptr, false },
    };

    for (const auto& c : cases)
    {
        // A recorder is made only for controls backed by a parameter.
        std::unique_ptr<ParameterRecorder> recorder;
        if (c.parameter != nullptr)
            recorder = std::make_unique<ParameterRecorder> (*session.processor.apvts.getParameter (c.parameter));

        // What a button does with the click, then what the editor, which listens to every control, does.
        const auto click = clickOn (c.control, right);
        // Buttons get the whole press, drag and release, as a real click would give them; other
        // controls only reach the editor's mouseDown.
        auto* button = dynamic_cast<juce::Button*> (&c.control);
        if (button != nullptr)
            c.control.mouseDown (click);
        session.editor->mouseDown (click);
        if (button != nullptr)
        {
            c.control.mouseDrag (click);
            c.control.mouseUp (click);
        }

        // The call returns whether any menu was open, and closes it, which is how the test sees
        // that a menu was shown.
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), c.opensMenu) << c.control.getName() << " " << (c.parameter != nullptr ? c.parameter : "");
        // Lets the dismissed menu's window close before the next case clicks.
        dispatchPendingMessages();
        if (recorder != nullptr)
        {
            EXPECT_TRUE (recorder->values.empty()) << c.parameter;
        }
        if (button != nullptr)
        {
            // A right click that opened the menu must not leave the button stuck down.
            EXPECT_NE (button->getState(), juce::Button::buttonDown) << c.parameter;
        }
    }

    // A primary click still presses, and opens nothing.
    ParameterRecorder record (*session.processor.apvts.getParameter ("record"));
    // A left click on REC must still send one press of the record parameter, with a value of 1.
    const auto left = clickOn (session.button (MainPanelComponent::rec), juce::ModifierKeys::leftButtonModifier);
    session.button (MainPanelComponent::rec).mouseDown (left);
    session.editor->mouseDown (left);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (record.values, std::vector<float> { 1.0f });
}

TEST (LooperEditorMenu, LearnsANoteThatArrivesAndRefusesOneThatIsTaken)
{
    EditorSession session;
    auto& settings = session.processor.settings;
    auto& line = session.editor->mainPanel.statusLine;

    ASSERT_TRUE (choose (*session.editor, { "MIDI", "Learn MIDI note for OVER" }));
    // The status line only changes on refresh.
    session.editor->refresh();
    EXPECT_EQ (line.getText(), "LEARN OVER: PLAY A NOTE");
    EXPECT_TRUE (line.lit);

    settings.noteArrived (70); // as the audio thread would
    // Learning ended with the first note, so this note assigns nothing.
    settings.noteArrived (71); // only the first counts
    session.editor->refresh();
    EXPECT_EQ (settings.noteOf (LooperSettings::overdub), 70);
    EXPECT_EQ (settings.learningAction(), LooperSettings::numActions);
    EXPECT_EQ (line.getText(), "");

    // REC asks for MULT's note: REC keeps its own, and the line says so for a while.
    ASSERT_TRUE (choose (*session.editor, { "MIDI", "Learn MIDI note for REC" }));
    // 62 is MULT's default note, so the request is refused and REC keeps 60.
    settings.noteArrived (62);
    session.editor->refresh();
    EXPECT_EQ (settings.noteOf (LooperSettings::record), 60);
    EXPECT_EQ (settings.noteOf (LooperSettings::multiply), 62);
    EXPECT_EQ (line.getText(), "NOTE TAKEN BY ANOTHER ACTION: REC KEEPS 60");
    // A second refresh within the refusal's display time keeps the message.
    session.editor->refresh();
    EXPECT_EQ (line.getText(), "NOTE TAKEN BY ANOTHER ACTION: REC KEEPS 60");

    // A display time of zero makes the next refresh clear the message.
    session.editor->refusalShowMilliseconds = 0;
    session.editor->refresh();
    EXPECT_EQ (line.getText(), "");

    // OVER's old note is free again.
    ASSERT_TRUE (choose (*session.editor, { "MIDI", "Learn MIDI note for REC" }));
    // OVER gave up 61 when it learnt 70 above, so REC can now take it.
    settings.noteArrived (61);
    session.editor->refresh();
    EXPECT_EQ (settings.noteOf (LooperSettings::record), 61);
    EXPECT_EQ (line.getText(), "");
}

TEST (LooperEditorStatusLine, ShowsQuantiseLengthAndTheHostsGrid)
{
    // The separator between parts, written as UTF-8 bytes and read back with CharPointer_UTF8 so
    // juce::String takes them as UTF-8.
    const char* const dot = " \xc2\xb7 ";
    const auto joined = [dot] (std::initializer_list<const char*> parts) {
        juce::StringArray array;
        for (auto* part : parts)
            array.add (part);
        return array.joinIntoString (juce::String (juce::CharPointer_UTF8 (dot)));
    };

    // Each case sets quantise, loop length, host following and the grid status, then gives the
    // expected text and whether the line is lit.
    const struct
    {
        const char* name;
        Quantise quantise;
        int bars;
        bool sync, grid, tempoChanged;
        // One bit per action, shifted by the action's index, as in 1u << LooperSettings::record.
        std::uint32_t waiting;
        juce::String text;
        bool lit;
    } cases[] = {
        { "defaults", Quantise::off, 0, true, true, false, 0, "", false },
        { "defaults without a grid", Quantise::off, 0, true, false, false, 0, "", false },
        { "bar and length", Quantise::bar, 2, true, true, false, 0, joined ({ "QUANTISE BAR", "2 BARS", "FOLLOWS HOST" }), false },
        { "beat, not following, no grid", Quantise::beat, 0, false, false, false, 0, joined ({ "QUANTISE BEAT", "NO HOST GRID" }), false },
        { "one bar, waiting", Quantise::off, 1, true, true, false, 1u << LooperSettings::record, joined ({ "1 BAR", "FOLLOWS HOST", "WAITING" }), true },
        { "a press waits with nothing else on", Quantise::off, 0, true, true, false, 1u << LooperSettings::mute, "WAITING", true },
        { "tempo changed", Quantise::off, 0, true, true, true, 0, "TEMPO CHANGED: LOOP KEEPS ITS LENGTH", false },
        { "everything at once", Quantise::beat, 16, true, false, true, 1u << LooperSettings::undo,
          joined ({ "QUANTISE BEAT", "16 BARS", "FOLLOWS HOST", "NO HOST GRID", "WAITING", "TEMPO CHANGED: LOOP KEEPS ITS LENGTH" }), true },
        { "length, tempo changed", Quantise::off, 16, false, true, true, 0, joined ({ "16 BARS", "TEMPO CHANGED: LOOP KEEPS ITS LENGTH" }), false },
    };

    for (const auto& c : cases)
    {
        EditorSession session;
        auto& settings = session.processor.settings;
        auto& grid = session.processor.gridStatus;
        settings.setQuantise (c.quantise);
        settings.setLoopBars (c.bars);
        settings.setSyncToHost (c.sync);
        grid.present = c.grid;
        grid.tempoChanged = c.tempoChanged;
        grid.waiting = c.waiting;
        // The editor reads settings and grid status only on refresh.
        session.editor->refresh();

        auto& line = session.editor->mainPanel.statusLine;
        EXPECT_EQ (line.getText(), c.text) << c.name;
        EXPECT_EQ (line.lit, c.lit) << c.name;

        // The line's own area, drawn: the background alone while the text is
        // empty, else text between the background and its grey.
        const auto image = snapshot (*session.editor);
        const auto [darkest, brightest] = greyRange (image, line.getBounds());
        // The darkest pixel is always the background, within one level.
        EXPECT_NEAR (darkest, Palette::gray2.getGreen(), 1) << c.name;
        // Lit text is drawn in gray23 and unlit text in gray15; an empty line leaves only the
        // gray2 background.
        const auto textGrey = c.text.isEmpty() ? Palette::gray2 : (c.lit ? Palette::gray23 : Palette::gray15);
        EXPECT_NEAR (brightest, textGrey.getGreen(), 1) << c.name;
    }
}

TEST (LooperEditorStatusLine, SitsAboveTheButtonsAndLeavesTheDefaultEditorAsItWas)
{
    EditorSession session;
    auto& line = session.editor->mainPanel.statusLine;
    // The line spans a fixed strip near the top and ends above the REC button.
    EXPECT_EQ (line.getBounds(), juce::Rectangle<int> (20, 8, 440, 16));
    EXPECT_LT (line.getBottom(), session.button (MainPanelComponent::rec).getY());

    // Both start true so that false values show the call wrote them; the line must take no clicks,
    // so clicks reach the controls beneath it.
    bool clicks = true, childClicks = true;
    line.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);

    session.editor->refresh();
    const auto shown = snapshot (*session.editor);
    line.setVisible (false);
    const auto without = snapshot (*session.editor);
    // After a refresh with default settings the line is empty, so hiding it must leave every pixel
    // of the 480 by 480 editor unchanged.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 480; ++x)
            ASSERT_EQ (shown.getPixelAt (x, y), without.getPixelAt (x, y)) << x << ", " << y;
}
