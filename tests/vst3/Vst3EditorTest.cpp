// The VST3 plug-in's editor embedded in a window of the host's own under X,
// JUCE's messages run from the host's run loop: judged from screenshots and
// used through real pointer events, as the CLAP editor's end-to-end tests do.

#include "EditorPicture.h"
#include "Vst3HostFrame.h"
#include "Vst3TestHost.h"
#include "X11HostWindow.h"

#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

using namespace Steinberg;
using namespace editor_picture;

namespace
{
using namespace std::chrono_literals;
using Kind = Vst3ComponentHandler::Kind;

constexpr auto kPatience = 10s;   // how long to wait for something that should happen at once
constexpr auto kHoldTime = 200ms; // how long a person holds the mouse button down

/** The plug-in's editor view, framed by the host; embedded in a window of
    the host's own once attached, and taken down again at the end.
*/
class HostedView
{
public:
    explicit HostedView (Vst3TestHost& host, bool frameOffersRunLoop = true)
        : frame (frameOffersRunLoop),
          view (host.controller->createView (Vst::ViewType::kEditor), false)
    {
        frame.resizeWindow = [this] (int width, int height) { return ! window || window->setSize (width, height); };
        if (view != nullptr)
            view->setFrame (&frame);
    }

    ~HostedView()
    {
        if (attached)
            view->removed();
        if (view != nullptr)
            view->setFrame (nullptr);
        view = nullptr;
    }

    /** The view's size, as the host asks for it before opening its window. */
    ViewRect size() const
    {
        ViewRect rect;
        EXPECT_EQ (view->getSize (&rect), kResultOk);
        return rect;
    }

    /** Opens a window of the view's size and embeds the view in it. */
    tresult attach()
    {
        const auto rect = size();
        window.emplace (rect.getWidth(), rect.getHeight(), 0, 0, "Ravelwick VST3 test host");
        if (! window->isOpen())
            return kResultFalse;

        frame.watch (window->connectionFileDescriptor(), [this] { window->processEvents(); });
        const auto result = view->attached (reinterpret_cast<void*> (window->windowId()), kPlatformTypeX11EmbedWindowID);
        attached = result == kResultOk;
        return result;
    }

    /** Runs the host's loop until the window shows the editor; returns its last picture. */
    juce::Image waitForEditor (double scale = 1.0)
    {
        juce::Image picture;
        frame.runUntil ([&] { return showsEditor (picture = window->capture(), scale); }, kPatience);
        return picture;
    }

    Vst3HostFrame frame;
    IPtr<IPlugView> view;
    std::optional<X11HostWindow> window;
    bool attached = false;
};

class Vst3Editor : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv ("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no X display (DISPLAY is empty); scripts/test.sh runs these tests under Xvfb";
        ASSERT_TRUE (host.isReady()) << host.error();
    }

    Vst3TestHost host;
};
} // namespace

TEST_F (Vst3Editor, PaintsInTheHostsWindowAndSendsItsClicksToTheHost)
{
    HostedView editor (host);
    ASSERT_NE (editor.view, nullptr);
    EXPECT_EQ (editor.view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ (editor.view->isPlatformTypeSupported (kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ (editor.size().getWidth(), kEditorSide);
    EXPECT_EQ (editor.size().getHeight(), kEditorSide);

    ASSERT_EQ (editor.attach(), kResultOk);
    EXPECT_EQ (editor.frame.timerCount(), 1u) << "JUCE's messages need the host's timer";
    EXPECT_GE (editor.frame.descriptorCount(), 1u) << "and its watch over JUCE's descriptors";
    const auto picture = editor.waitForEditor();
    ASSERT_TRUE (showsEditor (picture, 1.0)) << "the window never showed the editor";
    EXPECT_EQ (editor.window->errorCount(), 0);

    // A person's click on REC is a press and a release the host records,
    // each a gesture of its own.
    const auto record = host.parameterId ("Record");
    ASSERT_TRUE (editor.window->press (kRecCentre.x, kRecCentre.y));
    editor.frame.runFor (kHoldTime);
    ASSERT_TRUE (editor.window->release());
    auto& edits = host.componentHandler.edits;
    editor.frame.runUntil ([&] { return edits.size() >= 6; }, kPatience);

    const std::vector<std::tuple<Kind, Vst::ParamID, double>> expected {
        { Kind::begin, record, 0.0 },
        { Kind::perform, record, 1.0 },
        { Kind::end, record, 0.0 },
        { Kind::begin, record, 0.0 },
        { Kind::perform, record, 0.0 },
        { Kind::end, record, 0.0 },
    };
    std::vector<std::tuple<Kind, Vst::ParamID, double>> seen;
    for (const auto& edit : edits)
        seen.emplace_back (edit.kind, edit.id, edit.value);
    EXPECT_EQ (seen, expected);

    // Closed, the editor hands the host's loop back.
    EXPECT_EQ (editor.view->removed(), kResultOk);
    editor.attached = false;
    EXPECT_EQ (editor.frame.timerCount(), 0u);
    EXPECT_EQ (editor.frame.descriptorCount(), 0u);
}

TEST_F (Vst3Editor, SizesFollowTheEditorAndTheHostsContentScale)
{
    HostedView editor (host);
    ASSERT_NE (editor.view, nullptr);
    EXPECT_EQ (editor.view->canResize(), kResultTrue);

    // The editor stays square within its limits.
    ViewRect proposed (0, 0, 900, 600);
    ASSERT_EQ (editor.view->checkSizeConstraint (&proposed), kResultTrue);
    EXPECT_EQ (proposed.getWidth(), 600);
    EXPECT_EQ (proposed.getHeight(), 600);

    FUnknownPtr<IPlugViewContentScaleSupport> scaling (editor.view);
    ASSERT_NE (scaling, nullptr);
    EXPECT_NE (scaling->setContentScaleFactor (0.0f), kResultOk);
    ASSERT_EQ (scaling->setContentScaleFactor (2.0f), kResultOk);
    EXPECT_EQ (editor.size().getWidth(), 2 * kEditorSide);
    ASSERT_FALSE (editor.frame.requestedSizes.empty());
    EXPECT_EQ (editor.frame.requestedSizes.back().getWidth(), 2 * kEditorSide);

    // The whole editor is drawn twice as large into the window that size.
    ASSERT_EQ (editor.attach(), kResultOk);
    EXPECT_TRUE (showsEditor (editor.waitForEditor (2.0), 2.0)) << "the window never showed the editor at scale 2";
    EXPECT_EQ (editor.window->getWidth(), 2 * kEditorSide);
}

TEST_F (Vst3Editor, IsRefusedAFrameWithoutARunLoop)
{
    // Nothing would ever run JUCE's messages, so the editor could never paint.
    HostedView editor (host, false);
    ASSERT_NE (editor.view, nullptr);
    EXPECT_EQ (editor.attach(), kResultFalse);
}
