// The LV2 plug-in's editor in a real LV2 host: Debian's jalv.gtk3, on a JACK
// server of the test's own (the dummy back end, which needs no sound card),
// under the X display the tests run on. The editor is judged from a
// screenshot as the CLAP editor's end-to-end test judges it.

#include "Lv2TestSupport.h"
#include "SpawnedProgram.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <optional>
#include <thread>

using namespace lv2_test;

namespace
{
using namespace std::chrono_literals;

constexpr auto kPatience = 20s; // for jalv to load the plug-in and the editor to paint
constexpr int kEditorSide = 480;

// Where the editor draws, as in tests/host/GuiEndToEndTest.cpp: its
// background (Palette::gray2) in the margins, and two rows of four action
// buttons whose faces differ from it.
const juce::Colour kBackground (0xff101010);
const juce::Point<int> kMargins[] = { { 6, 6 }, { 8, 240 }, { 474, 6 }, { 6, 474 }, { 474, 474 }, { 240, 476 } };
const juce::Point<int> kRecCentre { 75, 175 };
constexpr int kButtonPitch = 110;

bool isBackground (juce::Colour colour)
{
    return std::abs (colour.getRed() - kBackground.getRed()) <= 2 && std::abs (colour.getGreen() - kBackground.getGreen()) <= 2
           && std::abs (colour.getBlue() - kBackground.getBlue()) <= 2;
}

bool showsEditor (const juce::Image& picture)
{
    if (! picture.isValid())
        return false;
    for (const auto margin : kMargins)
        if (! isBackground (picture.getPixelAt (margin.x, margin.y)))
            return false;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            if (isBackground (picture.getPixelAt (kRecCentre.x + column * kButtonPitch - 35, kRecCentre.y + row * kButtonPitch - 30)))
                return false;
    return true;
}

/** The area of the first window of the editor's size inside a top-level
    window with this title, in root window coordinates.
*/
std::optional<juce::Rectangle<int>> editorArea (Display* display, Window window, bool insideTitled, const char* title)
{
    if (! insideTitled)
    {
        char* name = nullptr;
        if (XFetchName (display, window, &name) != 0 && name != nullptr)
        {
            insideTitled = std::string (name) == title;
            XFree (name);
        }
    }

    XWindowAttributes attributes {};
    if (insideTitled && XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable
        && attributes.width == kEditorSide && attributes.height == kEditorSide)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return juce::Rectangle<int> (x, y, attributes.width, attributes.height);
    }

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::optional<juce::Rectangle<int>> found;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && ! found; ++i)
            found = editorArea (display, children[i], insideTitled, title);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

int channelOf (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const auto maximum = mask >> shift;
    return static_cast<int> (((pixel & mask) >> shift) * 255 / maximum);
}

/** What the screen shows in the area (child windows of every client included). */
juce::Image screenshot (Display* display, juce::Rectangle<int> area)
{
    XImage* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), static_cast<unsigned int> (area.getWidth()),
                               static_cast<unsigned int> (area.getHeight()), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            picture.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (channelOf (pixel, image->red_mask)), static_cast<juce::uint8> (channelOf (pixel, image->green_mask)), static_cast<juce::uint8> (channelOf (pixel, image->blue_mask))));
        }
    }
    XDestroyImage (image);
    return picture;
}

class JalvEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* name = std::getenv ("DISPLAY");
        if (name == nullptr || *name == '\0')
            GTEST_SKIP() << "no X display (DISPLAY is empty); scripts/test.sh runs these tests under Xvfb";
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "cannot open the display " << name;

        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (lv2Path.createDirectory());
        ASSERT_TRUE (juce::File (kBundle).createSymbolicLink (lv2Path.getChildFile ("looper.lv2"), true));
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
        folder.deleteRecursively();
    }

    /** What a program wrote, for a failure's message. */
    std::string logOf (const char* name) const { return folder.getChildFile (name).loadFileAsString().toStdString(); }

    Display* display = nullptr;
    const juce::File folder = juce::File::createTempFile ("jalv-editor");
    const juce::File lv2Path = folder.getChildFile ("lv2");
    // A server name of the test's own, so that it meets no other JACK server.
    const std::string server = "ravelwick-lv2-test-" + std::to_string (getpid());
};
} // namespace

TEST_F (JalvEditor, ShowsTheEditorInJalvsWindow)
{
    SpawnedProgram jack ({ JACKD, "--no-realtime", "--name", server, "-d", "dummy", "-r", "48000", "-p", "512" },
                         { { "JACK_NO_AUDIO_RESERVATION", "1" } }, folder.getChildFile ("jackd.log").getFullPathName().toStdString());
    ASSERT_EQ (run (JACK_WAIT " --server " + server + " --wait --timeout 10").status, 0) << logOf ("jackd.log");

    SpawnedProgram jalv ({ JALV, kLooperUri },
                         { { "JACK_DEFAULT_SERVER", server }, { "LV2_PATH", lv2Path.getFullPathName().toStdString() } },
                         folder.getChildFile ("jalv.log").getFullPathName().toStdString());

    juce::Image picture;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline && jalv.isRunning() && ! showsEditor (picture))
    {
        std::this_thread::sleep_for (100ms);
        if (const auto area = editorArea (display, DefaultRootWindow (display), false, "Ravelwick Looper"))
            picture = screenshot (display, *area);
    }

    ASSERT_TRUE (jalv.isRunning()) << "jalv stopped:\n"
                                   << logOf ("jalv.log");
    ASSERT_TRUE (picture.isValid()) << "no window of the editor's size in jalv's window:\n"
                                    << logOf ("jalv.log");
    EXPECT_TRUE (showsEditor (picture)) << "the window never showed the editor:\n"
                                        << logOf ("jalv.log");

    // For people to look at, beside the test program.
    juce::FileOutputStream stream (juce::File::getCurrentWorkingDirectory().getChildFile ("lv2-editor-in-jalv.png"));
    if (stream.openedOk() && stream.truncate().wasOk())
        juce::PNGImageFormat().writeImageToStream (picture, stream);
}
