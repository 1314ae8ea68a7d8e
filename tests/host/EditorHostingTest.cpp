/*
 * Tests how a CLAP wrapper hosts a JUCE editor against a scripted TestHost. It covers which window
 * APIs create accepts, how set_scale, get_size, adjust_size and set_size relate, and which resizes
 * go back to the host as requests. It also covers a failed create, two editor components of one
 * processor, and how the message loop driver registers timers and descriptors with one host and
 * hands them on. The last tests turn the host's context-menu items into a juce::PopupMenu. Each
 * test builds a Hosted, which lets a lambda configure the TestHost before the wrapper exists, then
 * inits the plug-in and fetches its gui extension; destroy runs at the end.
 */
#include "ClapProcessorWrapper.h"
#include "EditorWrapperComponent.h"
#include "../StubAudioProcessor.h"
#include "LooperAudioProcessor.h"
#include "MessageLoopDriver.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** An editor of a chosen size and constrainer, for the size rules. */
class ProbeEditor : public juce::AudioProcessorEditor
{
public:
    // Starts at 400 by 300, so a test that creates this editor at scale 1 can expect get_size to
    // answer exactly that.
    explicit ProbeEditor (juce::AudioProcessor& processor)
        : AudioProcessorEditor (processor)
    {
        setSize (400, 300);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

class EditorProbeProcessor : public StubAudioProcessor
{
public:
    bool hasEditor() const override { return true; }
    // Answers nullptr while makesEditor is false, so a test can make the wrapper's create fail and
    // then let the next one succeed.
    juce::AudioProcessorEditor* createEditor() override { return makesEditor ? new ProbeEditor (*this) : nullptr; }

    bool makesEditor = true;
};

/** A plug-in instance with its own host, initialised, destroyed at the end. */
struct Hosted
{
    // configure runs first, but offersThreadCheck is forced off after it, so no test can turn it
    // on. The wrapper keeps the address of host.host, so a Hosted has to stay where it was built.
    explicit Hosted (std::unique_ptr<juce::AudioProcessor> processor, const std::function<void (TestHost&)>& configure = {})
    {
        if (configure)
            configure (host);
        host.offersThreadCheck = false;
        // Hosted never deletes the wrapper itself; the instance ends only through plugin->destroy
        // in destroy().
        wrapper = new ClapProcessorWrapper (&host.host, std::move (processor));
        plugin = wrapper->clapPlugin();
        plugin->init (plugin);
        // gui stays null if the plug-in offers no gui extension; tests that depend on it assert it
        // first.
        gui = static_cast<const clap_plugin_gui*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
    }

    ~Hosted() { destroy(); }

    // Setting plugin to nullptr makes a second call a no-op, so tests may destroy early and the
    // destructor then does nothing more.
    void destroy()
    {
        if (plugin != nullptr)
            plugin->destroy (plugin);
        plugin = nullptr;
    }

    // A failing get_size is recorded by EXPECT_TRUE, and the test goes on with whatever the call
    // left, starting from 0 by 0.
    std::pair<std::uint32_t, std::uint32_t> size() const
    {
        std::uint32_t width = 0, height = 0;
        EXPECT_TRUE (gui->get_size (plugin, &width, &height));
        return { width, height };
    }

    // The arguments are copies, so the caller's values stay as they were, and the pair returned is
    // what adjust_size wrote into them.
    std::pair<std::uint32_t, std::uint32_t> adjusted (std::uint32_t width, std::uint32_t height) const
    {
        EXPECT_TRUE (gui->adjust_size (plugin, &width, &height));
        return { width, height };
    }

    // Becomes nullptr once gui->destroy has run, which the resize test checks.
    juce::AudioProcessorEditor* editor() const { return wrapper->getProcessor().getActiveEditor(); }

    TestHost host;
    ClapProcessorWrapper* wrapper = nullptr;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_gui* gui = nullptr;
};

std::unique_ptr<juce::AudioProcessor> makeLooper()
{
    return std::make_unique<LooperAudioProcessor>();
}

using Size = std::pair<std::uint32_t, std::uint32_t>;
} // namespace

TEST (EditorHosting, SupportsEmbeddedWindowsOfTheThreeApisOnly)
{
    Hosted hosted (makeLooper());
    ASSERT_NE (hosted.gui, nullptr);

    // Each row says whether is_api_supported must accept the API name in embedded or floating
    // mode. The match is case-sensitive ("X11" fails), and the empty name and wayland are
    // rejected.
    const struct
    {
        const char* api;
        bool floating, supported;
    } cases[] = {
        { "x11", false, true }, { "cocoa", false, true }, { "win32", false, true }, { "x11", true, false },
        { "wayland", false, false }, { "X11", false, false }, { "", false, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hosted.gui->is_api_supported (hosted.plugin, c.api, c.floating), c.supported) << c.api << ' ' << c.floating;

    // Even with a null API name, asking for a floating window must fail.
    EXPECT_FALSE (hosted.gui->create (hosted.plugin, nullptr, true)) << "floating windows are never made";
}

TEST (EditorHosting, TheWindowFollowsTheScaleAndTheEditorsOwnSize)
{
    Hosted hosted (makeLooper(), [] (TestHost& host) {
        host.offersGui = true;
        host.offersTimers = true;
    });
    auto& requests = hosted.host.resizeRequests;

    ASSERT_TRUE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false));
    // The looper's editor is 480 by 480 at scale 1, and create sends no resize request.
    EXPECT_EQ (hosted.size(), Size (480, 480));
    EXPECT_TRUE (requests.empty());
    EXPECT_TRUE (hosted.gui->can_resize (hosted.plugin));
    EXPECT_FALSE (hosted.gui->show (hosted.plugin)) << "no parent yet";

    // At scale 2 the host window doubles to 960 by 960 with exactly one resize request, while the
    // editor keeps 480 logical pixels.
    EXPECT_TRUE (hosted.gui->set_scale (hosted.plugin, 2.0));
    EXPECT_EQ (hosted.size(), Size (960, 960));
    EXPECT_EQ (requests, (std::vector<Size> { { 960, 960 } }));
    EXPECT_EQ (hosted.editor()->getWidth(), 480) << "the editor keeps its logical size";

    // 150 is read as 150 percent, a factor of 1.5, so 480 becomes 720.
    EXPECT_TRUE (hosted.gui->set_scale (hosted.plugin, 150.0)) << "above 50 is a percentage";
    EXPECT_EQ (hosted.size(), Size (720, 720));
    // At 1.5, a request for 900 by 600 is answered with a square on the smaller side, 600 by 600.
    EXPECT_EQ (hosted.adjusted (900, 600), Size (600, 600));
    // 180 at scale 1.5 is a logical smallest side of 120, so anything below it is raised to 180.
    EXPECT_EQ (hosted.adjusted (10, 10), Size (180, 180)) << "the smallest size, scaled";

    // Zero, negative, NaN and infinite scales are refused, and the size stays at 720.
    for (const double broken : { 0.0, -1.0, std::nan (""), std::numeric_limits<double>::infinity() })
        EXPECT_FALSE (hosted.gui->set_scale (hosted.plugin, broken)) << broken;
    EXPECT_EQ (hosted.size(), Size (720, 720));

    EXPECT_TRUE (hosted.gui->set_scale (hosted.plugin, 1.0));
    EXPECT_EQ (hosted.adjusted (900, 600), Size (600, 600));
    // Cleared so the checks below count only requests caused by what follows.
    requests.clear();

    // The host's own resize reaches the editor and asks nothing back.
    EXPECT_TRUE (hosted.gui->set_size (hosted.plugin, 600, 600));
    EXPECT_EQ (hosted.editor()->getWidth(), 600);
    EXPECT_TRUE (requests.empty());

    // The editor's own resize asks the host once and is not undone.
    hosted.editor()->setSize (500, 500);
    EXPECT_EQ (requests, (std::vector<Size> { { 500, 500 } }));
    EXPECT_EQ (hosted.editor()->getWidth(), 500);
    EXPECT_EQ (hosted.size(), Size (500, 500));

    // A new editor opens at the size the last one stored, and is not shown
    // until it has a parent again.
    hosted.gui->destroy (hosted.plugin);
    EXPECT_EQ (hosted.editor(), nullptr);
    ASSERT_TRUE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_EQ (hosted.size(), Size (500, 500));
    EXPECT_FALSE (hosted.gui->show (hosted.plugin));
    // The streamed front() is evaluated only when the check fails, which is when the log has an
    // entry.
    EXPECT_TRUE (hosted.host.log.empty()) << hosted.host.log.front().message;
}

TEST (EditorHosting, WithoutAHostGuiTheEditorStillScales)
{
    // With no host gui extension, set_scale still succeeds and the reported size doubles.
    Hosted hosted (makeLooper());
    ASSERT_TRUE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE (hosted.gui->set_scale (hosted.plugin, 2.0));
    EXPECT_EQ (hosted.size(), Size (960, 960));

    Hosted partial (makeLooper(), [] (TestHost& host) {
        host.offersGui = true;
        // Removing request_resize leaves the host's gui extension incomplete.
        host.guiExtension.request_resize = nullptr;
    });
    ASSERT_TRUE (partial.gui->create (partial.plugin, CLAP_WINDOW_API_X11, false));
    // The log is cleared after create, so the one expected message is the one logged from
    // set_scale on.
    partial.host.log.clear();
    EXPECT_TRUE (partial.gui->set_scale (partial.plugin, 2.0));
    EXPECT_EQ (partial.size(), Size (960, 960));
    EXPECT_EQ (partial.host.messages(), (std::vector<std::string> { "clap_host_gui is partially implemented" }));
}

TEST (EditorHosting, AdjustedSizesFollowTheEditorsConstrainer)
{
    // The editor's limits are 200 to 1000 wide and 100 to 800 high. "limits" clamps 100 by 900 to
    // 200 by 800, the 1.5 aspect keeps a height of 300 and gives a width of 450, and at scale 2
    // the limits double, so 100 becomes 400 and 1700 becomes 1600.
    const struct
    {
        const char* name;
        bool constrained;
        double aspect, scale;
        Size requested, answered;
    } cases[] = {
        { "limits", true, 0.0, 1.0, { 100, 900 }, { 200, 800 } },
        { "inside the limits", true, 0.0, 1.0, { 640, 480 }, { 640, 480 } },
        { "aspect ratio from the height", true, 1.5, 1.0, { 500, 300 }, { 450, 300 } },
        { "limits scaled", true, 0.0, 2.0, { 100, 1700 }, { 400, 1600 } },
        { "no constrainer", false, 0.0, 1.0, { 7, 99999 }, { 7, 99999 } },
    };

    for (const auto& c : cases)
    {
        Hosted hosted (std::make_unique<EditorProbeProcessor>());
        ASSERT_TRUE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false));
        auto* editor = hosted.editor();
        // The ProbeEditor must be made resizable for adjust_size to answer at all; the fixed
        // editor below shows the other case.
        editor->setResizable (true, false);
        editor->setResizeLimits (200, 100, 1000, 800);
        // The limits are set before the constrainer is removed, so the "no constrainer" case
        // proves they no longer apply and 7 by 99999 passes through unchanged.
        if (! c.constrained)
            editor->setConstrainer (nullptr);
        else if (c.aspect > 0.0)
            editor->getConstrainer()->setFixedAspectRatio (c.aspect);
        // The result is ignored; at scale 1 this leaves the size as it was.
        hosted.gui->set_scale (hosted.plugin, c.scale);

        EXPECT_EQ (hosted.adjusted (c.requested.first, c.requested.second), c.answered) << c.name;
    }

    Hosted fixed (std::make_unique<EditorProbeProcessor>());
    ASSERT_TRUE (fixed.gui->create (fixed.plugin, CLAP_WINDOW_API_X11, false));
    std::uint32_t width = 10, height = 20;
    // A non-resizable editor returns false and leaves the host's 10 by 20 untouched.
    EXPECT_FALSE (fixed.gui->adjust_size (fixed.plugin, &width, &height)) << "a fixed-size editor adjusts nothing";
    EXPECT_EQ (Size (width, height), Size (10, 20));
    EXPECT_FALSE (fixed.gui->can_resize (fixed.plugin));
}

TEST (EditorHosting, AFailedCreateIsReportedAndTheNextOneWorks)
{
    auto owned = std::make_unique<EditorProbeProcessor>();
    // A raw pointer is kept before ownership moves into the wrapper, so the test can still flip
    // makesEditor.
    auto* processor = owned.get();
    processor->makesEditor = false;
    Hosted hosted (std::move (owned));

    EXPECT_FALSE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false));
    processor->makesEditor = true;
    ASSERT_TRUE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false));
    // The second create builds a ProbeEditor, so the size is its own 400 by 300.
    EXPECT_EQ (hosted.size(), Size (400, 300));
}

//==============================================================================
TEST (EditorHosting, ASecondWindowOfTheSameProcessorGetsNoEditor)
{
    // As a VST3 host's second view or a second LV2 UI of one instance would:
    // both wrappers owning the one editor would delete it twice.
    EditorProbeProcessor processor;
    // Held in a unique_ptr so the first window can be destroyed in the middle of the test.
    auto first = std::make_unique<EditorWrapperComponent> (nullptr);
    first->createEditor (processor, nullptr);
    ASSERT_NE (first->getEditor(), nullptr);

    EditorWrapperComponent second (nullptr);
    second.createEditor (processor, nullptr);
    EXPECT_EQ (second.getEditor(), nullptr);

    // Destroying the first component releases the processor's active editor, so a second
    // createEditor can make one.
    first.reset();
    second.createEditor (processor, nullptr);
    EXPECT_NE (second.getEditor(), nullptr) << "the editor comes once the first window has closed";
}

TEST (MessageLoopDriver, WarnsAtCreateWhenNoHostServicesTheLoop)
{
    // Creates the editor, then counts warning-severity log entries that mention
    // clap.timer-support.
    const auto warnings = [] (Hosted& hosted) {
        hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false);
        int count = 0;
        for (const auto& entry : hosted.host.log)
            count += entry.severity == CLAP_LOG_WARNING && entry.message.find ("clap.timer-support") != std::string::npos;
        return count;
    };

    Hosted bare (makeLooper());
    EXPECT_EQ (warnings (bare), 1);
    // The bare instance is destroyed before the serviced one is made, so the two never exist
    // together.
    bare.destroy();

    Hosted serviced (makeLooper(), [] (TestHost& host) { host.offersTimers = true; });
    EXPECT_EQ (warnings (serviced), 0);
}

TEST (MessageLoopDriver, OneHostServicesTheLoopAndHandsItOnWhenItsInstanceGoes)
{
    // Offers both timer and POSIX fd support, so the first instance built registers both with its
    // host.
    const auto servicing = [] (TestHost& host) {
        host.offersTimers = true;
        host.offersFds = true;
    };

    Hosted first (makeLooper(), servicing);
    Hosted second (makeLooper(), servicing);

    // Only the first host gets one timer, at MessageLoopDriver::timerPeriodMs, and its
    // descriptors; the second host gets nothing.
    ASSERT_EQ (first.host.timers.size(), 1u);
    EXPECT_EQ (first.host.timers[0].second, MessageLoopDriver::timerPeriodMs);
    EXPECT_FALSE (first.host.fds.empty()) << "JUCE's message queue has a descriptor from the start";
    EXPECT_TRUE (second.host.timers.empty());
    EXPECT_TRUE (second.host.fds.empty());

    int delivered = 0;
    // Queues a JUCE message that increments delivered, so delivery shows which callback dispatched
    // the queue.
    const auto post = [&delivered] { juce::MessageManager::callAsync ([&delivered] { ++delivered; }); };
    const auto* firstTimers = static_cast<const clap_plugin_timer_support*> (first.plugin->get_extension (first.plugin, CLAP_EXT_TIMER_SUPPORT));
    const auto* firstFds = static_cast<const clap_plugin_posix_fd_support*> (first.plugin->get_extension (first.plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    const auto* secondTimers = static_cast<const clap_plugin_timer_support*> (second.plugin->get_extension (second.plugin, CLAP_EXT_TIMER_SUPPORT));

    post();
    // Timer id 1 on the non-servicing instance must not dispatch.
    secondTimers->on_timer (second.plugin, 1);
    EXPECT_EQ (delivered, 0) << "only the servicing host's timer dispatches";
    firstTimers->on_timer (first.plugin, first.host.timers[0].first);
    EXPECT_EQ (delivered, 1);

    post();
    // Each descriptor registered with the first host is reported readable.
    for (const int fd : first.host.fds)
        firstFds->on_fd (first.plugin, fd, CLAP_POSIX_FD_READ);
    EXPECT_EQ (delivered, 2) << "the ready queue descriptor dispatches";

    // Destroying the servicing instance unregisters everything from its host and re-registers a
    // timer and descriptors with the second host.
    first.destroy();
    EXPECT_TRUE (first.host.timers.empty()) << "everything is unregistered";
    EXPECT_TRUE (first.host.fds.empty());
    ASSERT_EQ (second.host.timers.size(), 1u);
    EXPECT_FALSE (second.host.fds.empty());

    post();
    // Uses the timer id the second host now holds.
    secondTimers->on_timer (second.plugin, second.host.timers[0].first);
    EXPECT_EQ (delivered, 3);

    second.destroy();
    EXPECT_TRUE (second.host.timers.empty());
    EXPECT_TRUE (second.host.fds.empty());
}

TEST (MessageLoopDriver, PartialHostExtensionsAreReportedAndLeftAlone)
{
    // With unregister_timer and modify_fd removed, the driver must register nothing and log one
    // message per incomplete extension.
    Hosted hosted (makeLooper(), [] (TestHost& host) {
        host.offersTimers = true;
        host.timerExtension.unregister_timer = nullptr;
        host.offersFds = true;
        host.fdExtension.modify_fd = nullptr;
    });

    EXPECT_TRUE (hosted.host.timers.empty());
    EXPECT_TRUE (hosted.host.fds.empty());
    const auto messages = hosted.host.messages();
    EXPECT_NE (std::find (messages.begin(), messages.end(), "clap_host_timer_support is partially implemented"), messages.end());
    EXPECT_NE (std::find (messages.begin(), messages.end(), "clap_host_posix_fd_support is partially implemented"), messages.end());
}

//==============================================================================
namespace
{
/** Describes a menu line by line: "id label" for entries, with "(off)" and
    "(ticked)", "---" for separators, "# title" for headers, and submenus as
    "[label]" with their items indented.
*/
void describe (const juce::PopupMenu& menu, std::vector<std::string>& lines, const std::string& indent = {})
{
    // Walks only this level; submenus are handled by the recursive call below.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        std::string line = indent;
        if (item.isSeparator)
            line += "---";
        else if (item.isSectionHeader)
            line += "# " + item.text.toStdString();
        else if (item.subMenu != nullptr)
            line += "[" + item.text.toStdString() + "]";
        else
            line += std::to_string (item.itemID) + " " + item.text.toStdString();

        // Separators and headers are never marked "(off)", so only entries and submenus can be.
        if (! item.isEnabled && ! item.isSectionHeader && ! item.isSeparator)
            line += " (off)";
        if (item.isTicked)
            line += " (ticked)";
        lines.push_back (line);

        // Items of a submenu follow its "[label]" line, two spaces deeper.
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

// The iterator's second argument searches submenus too; the returned pointer lives only as long as
// the menu.
const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}

// Feeds the builder a sequence that starts with an unmatched END_SUBMENU and ends with unknown
// kind 99; the expected popup shows both are dropped.
void addHostMenu (const clap_context_menu_builder& builder)
{
    const auto add = [&builder] (clap_context_menu_item_kind_t kind, const void* data = nullptr) { builder.add_item (&builder, kind, data); };
    // Host action ids 10 to 14 are expected back as popup ids 1 to 5 in order, so Lock (13)
    // becomes item 4.
    const clap_context_menu_entry automate { "Automate", true, 10 };
    const clap_context_menu_submenu learn { "MIDI learn", true };
    const clap_context_menu_entry learnNow { "Learn", true, 11 };
    const clap_context_menu_entry forget { "Forget", false, 12 };
    const clap_context_menu_check_entry lock { "Lock", true, true, 13 };
    const clap_context_menu_item_title title { "Track", true };
    const clap_context_menu_submenu outer { "Outer", true };
    const clap_context_menu_submenu inner { "Inner", false };
    const clap_context_menu_entry deep { "Deep", true, 14 };

    add (CLAP_CONTEXT_MENU_ITEM_END_SUBMENU);
    add (CLAP_CONTEXT_MENU_ITEM_ENTRY, &automate);
    add (CLAP_CONTEXT_MENU_ITEM_SEPARATOR);
    add (CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU, &learn);
    add (CLAP_CONTEXT_MENU_ITEM_ENTRY, &learnNow);
    add (CLAP_CONTEXT_MENU_ITEM_ENTRY, &forget);
    add (CLAP_CONTEXT_MENU_ITEM_END_SUBMENU);
    add (CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY, &lock);
    add (CLAP_CONTEXT_MENU_ITEM_TITLE, &title);
    add (CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU, &outer);
    add (CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU, &inner);
    add (CLAP_CONTEXT_MENU_ITEM_ENTRY, &deep);
    add (CLAP_CONTEXT_MENU_ITEM_END_SUBMENU);
    add (CLAP_CONTEXT_MENU_ITEM_END_SUBMENU);
    add (99);
    EXPECT_TRUE (builder.supports (&builder, CLAP_CONTEXT_MENU_ITEM_TITLE));
}

std::unique_ptr<juce::HostProvidedContextMenu> menuFor (Hosted& hosted, const char* parameterId)
{
    auto& processor = hosted.wrapper->getProcessor();
    const auto* context = hosted.editor()->getHostContext();
    EXPECT_NE (context, nullptr);
    // A null parameterId passes a null parameter, which asks for the global menu.
    auto* parameter = parameterId != nullptr ? dynamic_cast<LooperAudioProcessor&> (processor).apvts.getParameter (parameterId) : nullptr;
    return context->getContextMenuForParameter (parameter);
}
} // namespace

TEST (EditorContextMenu, TurnsTheHostsItemsIntoAPopupMenu)
{
    Hosted hosted (makeLooper(), [] (TestHost& host) {
        host.offersContextMenu = true;
        host.populateMenu = addHostMenu;
    });
    ASSERT_TRUE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false));

    const auto menu = menuFor (hosted, "record");
    ASSERT_NE (menu, nullptr);
    const auto popup = menu->getEquivalentPopupMenu();
    const std::vector<std::string> expected {
        "1 Automate", "---", "[MIDI learn]", "  2 Learn", "  3 Forget (off)", "4 Lock (ticked)", "# Track",
        "[Outer]", "  [Inner] (off)", "    5 Deep",
    };
    EXPECT_EQ (describe (popup), expected);
    // Building the popup again gives the same lines, not a second copy of the items.
    EXPECT_EQ (describe (menu->getEquivalentPopupMenu()), expected) << "asking again repeats nothing";

    ASSERT_EQ (hosted.host.menuTargets.size(), 2u);
    // The target is the parameter kind with the wrapper's id for "record".
    EXPECT_EQ (hosted.host.menuTargets[0].kind, static_cast<std::uint32_t> (CLAP_CONTEXT_MENU_TARGET_KIND_PARAM));
    EXPECT_EQ (hosted.host.menuTargets[0].id, ClapProcessorWrapper::parameterIdFor ("record"));

    const auto* lock = findItem (popup, 4);
    ASSERT_NE (lock, nullptr);
    // Running popup item 4's action must perform host action 13.
    lock->action();
    EXPECT_EQ (hosted.host.performedActions, (std::vector<clap_id> { 13 }));
}

TEST (EditorContextMenu, ShowsTheHostsOwnMenuOnlyWhenItCan)
{
    Hosted hosted (makeLooper(), [] (TestHost& host) { host.offersContextMenu = true; });
    ASSERT_TRUE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false));

    const auto global = menuFor (hosted, nullptr);
    ASSERT_NE (global, nullptr);
    // The point (30, 40) reaches the host unchanged, on screen 0, with a global target of id 0.
    global->showNativeMenu ({ 30, 40 });
    ASSERT_EQ (hosted.host.popups.size(), 1u);
    EXPECT_EQ (hosted.host.popups[0].target.kind, static_cast<std::uint32_t> (CLAP_CONTEXT_MENU_TARGET_KIND_GLOBAL));
    EXPECT_EQ (hosted.host.popups[0].target.id, 0u);
    EXPECT_EQ (hosted.host.popups[0].screen, 0);
    EXPECT_EQ (hosted.host.popups[0].x, 30);
    EXPECT_EQ (hosted.host.popups[0].y, 40);

    // When the host says it cannot pop up, showNativeMenu adds no popup.
    hosted.host.canPopup = false;
    global->showNativeMenu ({ 1, 2 });
    EXPECT_EQ (hosted.host.popups.size(), 1u);
}

TEST (EditorContextMenu, NeedsACompleteHostExtension)
{
    Hosted none (makeLooper());
    ASSERT_TRUE (none.gui->create (none.plugin, CLAP_WINDOW_API_X11, false));
    // Without the host's context-menu extension there is no menu.
    EXPECT_EQ (menuFor (none, "record"), nullptr);

    Hosted partial (makeLooper(), [] (TestHost& host) {
        host.offersContextMenu = true;
        // Without can_popup the extension counts as incomplete: no menu and one message after the
        // log is cleared.
        host.contextMenuExtension.can_popup = nullptr;
    });
    ASSERT_TRUE (partial.gui->create (partial.plugin, CLAP_WINDOW_API_X11, false));
    partial.host.log.clear();
    EXPECT_EQ (menuFor (partial, "record"), nullptr);
    EXPECT_EQ (partial.host.messages(), (std::vector<std::string> { "clap_host_context_menu is partially implemented" }));
}
