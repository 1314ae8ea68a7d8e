/*
 * Tests the looper's editor on a live processor: the 480 by 480 layout, how its size is stored and
 * clamped, drawing at one and two times scale, and the knob's pointer angle. It also checks the
 * values that button states send to parameters and how refresh turns the processor's pulse meters
 * into button lights. Further tests confirm that refresh does not allocate and that editors can
 * open and close while another thread processes audio. EditorSession, AudioDriver and the pixel
 * checks come from EditorTestHelpers.h, and pixels are compared within one step per channel. The
 * allocation test is built only when RAVELWICK_COUNTS_NEW is defined.
 */
#ifdef RAVELWICK_COUNTS_NEW
#include "../processor/AllocationCounter.h"
#endif
#include "EditorTestHelpers.h"
#include "Palette.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace editor_testing;

namespace
{
using ButtonIndex = MainPanelComponent::ActionButton;
// Short names for the eight action buttons, used to index the panel's button array.
constexpr auto rec = MainPanelComponent::rec, over = MainPanelComponent::over, mult = MainPanelComponent::mult,
               trig = MainPanelComponent::trig, undo = MainPanelComponent::undo, redo = MainPanelComponent::redo, mute = MainPanelComponent::mute,
               reset = MainPanelComponent::reset;
} // namespace

TEST (LooperEditor, OpensAtTheStoredSizeAndLaysOutTheFixedGrid)
{
    EditorSession session;
    ASSERT_NE (session.editor, nullptr);
    EXPECT_EQ (session.editor->getWidth(), 480);
    EXPECT_EQ (session.editor->getHeight(), 480);
    EXPECT_EQ (session.editor->mainPanel.getBounds(), juce::Rectangle<int> (0, 0, 480, 480));

    // Two rows of four 110-pixel cells, with x at 20, 130, 240 and 350 and rows at y 120 and 230,
    // so neighbouring cells touch.
    const struct
    {
        ButtonIndex button;
        const char* text;
        int x, y;
    } cells[] = {
        { rec, "REC", 20, 120 },
        { over, "OVER", 130, 120 },
        { mult, "MULT", 240, 120 },
        { trig, "TRIG", 350, 120 },
        { mute, "MUTE", 20, 230 },
        { reset, "RESET", 130, 230 },
        { undo, "UNDO", 240, 230 },
        { redo, "REDO", 350, 230 },
    };
    for (const auto& cell : cells)
    {
        EXPECT_EQ (session.button (cell.button).getBounds(), juce::Rectangle<int> (cell.x, cell.y, 110, 110)) << cell.text;
        EXPECT_EQ (session.button (cell.button).getButtonText(), cell.text);
    }

    auto& panel = session.editor->mainPanel;
    // Each label shares its control's x, sits at y 370 and is 110 wide; each control ends at y
    // 470, 10 pixels above the panel's bottom.
    const struct
    {
        juce::Label& label;
        const char* text;
        juce::Component& control;
        int x;
    } columns[] = {
        { panel.triggerModeLabel, "SWITCH MODE", panel.triggerModeButton, 20 },
        { panel.mixModeLabel, "MIX MODE", panel.mixModeButton, 130 },
        { panel.feedbackLabel, "FEEDBACK", panel.feedbackKnob, 240 },
        { panel.levelLabel, "LEVEL", panel.levelKnob, 350 },
    };
    for (const auto& column : columns)
    {
        EXPECT_EQ (column.label.getText(), column.text);
        EXPECT_EQ (column.label.getX(), column.x) << column.text;
        EXPECT_EQ (column.label.getY(), 370) << column.text;
        EXPECT_EQ (column.label.getWidth(), 110) << column.text;
        EXPECT_EQ (column.control.getX(), column.x) << column.text;
        EXPECT_EQ (column.control.getBottom(), 470) << column.text;
    }

    // The size goes into the processor's atomics, and the panel keeps its 480-pixel design under a
    // transform: 960 / 480 gives a scale of 2.
    session.editor->setSize (960, 960);
    EXPECT_EQ (session.processor.editorWidth.load(), 960);
    EXPECT_EQ (session.processor.editorHeight.load(), 960);
    EXPECT_EQ (session.editor->mainPanel.getTransform(), juce::AffineTransform::scale (2.0f));

    // A state loaded while the editor is open does not resize it; the next
    // editor opens at the stored size.
    juce::MemoryBlock state;
    session.processor.getStateInformation (state);
    session.processor.editorWidth = 700;
    session.processor.editorHeight = 700;
    juce::MemoryBlock larger;
    session.processor.getStateInformation (larger);
    // state stores 960 and larger stores 700; loading both leaves 700 stored while the open editor
    // stays at 960.
    session.processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    session.processor.setStateInformation (larger.getData(), static_cast<int> (larger.getSize()));
    EXPECT_EQ (session.editor->getWidth(), 960);

    session.editor.reset();
    // A new editor reads the stored size, 700.
    std::unique_ptr<juce::AudioProcessorEditor> second (session.processor.createEditor());
    EXPECT_EQ (second->getWidth(), 700);
    EXPECT_EQ (second->getHeight(), 700);
    second.reset();

    // Damaged or hostile stored sizes open at the nearest sane size.
    const struct
    {
        int stored, opened;
    } sizes[] = { { -5, 120 }, { 0, 120 }, { 119, 120 }, { 7680, 7680 }, { 2000000000, 7680 } };

    for (const auto& size : sizes)
    {
        session.processor.editorWidth = size.stored;
        session.processor.editorHeight = size.stored;
        std::unique_ptr<juce::AudioProcessorEditor> opened (session.processor.createEditor());
        EXPECT_EQ (opened->getWidth(), size.opened) << size.stored;
        EXPECT_EQ (opened->getHeight(), size.opened) << size.stored;
    }
}

TEST (LooperEditor, DrawsTheDesignAtAnyScale)
{
    // Drum-like hits a quarter second apart, the right channel's off the beat
    // and quieter: a loop of two seconds that the display draws.
    const auto hits = [] (int channel, std::int64_t n) {
        // The right channel is shifted by 6000 samples, half a beat, so its hits fall between the
        // left channel's.
        const auto beat = n + (channel == 0 ? 0 : 6000);
        // A hit comes every 12000 samples, a quarter second at 48 kHz: a 110 Hz sine that decays
        // as exp(-12 t) from each hit.
        const double t = static_cast<double> (beat % 12000) / AudioDriver::kSampleRate;
        const double gain = channel == 0 ? 0.9 : 0.55;
        return static_cast<float> (gain * std::exp (-t * 12.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t));
    };

    for (const int size : { 480, 960 })
    {
        EditorSession session;
        session.editor->setSize (size, size);
        // s turns panel pixels into image pixels: 1 at 480, 2 at 960.
        const int s = size / 480;
        auto& panel = session.editor->mainPanel;

        AudioDriver audio { session.processor };
        // 96000 recorded samples make a two-second loop. The second press ends the take, and 33600
        // more samples move playback into the loop.
        audio.press ("record");
        audio.run (96000, hits);
        audio.press ("record");
        audio.run (33600, hits);
        session.editor->refresh();
        ASSERT_EQ (panel.loopDisplay.stateText, "PLAYING");

        // Over fully lit, mult half lit and trig held down set the fills and rings checked below.
        session.button (over).lightLevel = 1.0f;
        session.button (mult).lightLevel = 0.5f;
        session.button (trig).setState (juce::Button::buttonDown);
        // The dot check below expects this normalised 0.5 to select the mix mode's second choice.
        session.processor.apvts.getParameter ("mixMode")->setValueNotifyingHost (0.5f); // Insert

        const auto image = snapshot (*session.editor);

        // Both corners show the panel background at either scale.
        EXPECT_TRUE (pixelIs (image, 5 * s, 5 * s, Palette::gray2));
        EXPECT_TRUE (pixelIs (image, 470 * s, 470 * s, Palette::gray2));

        // Button centres are at x 75, 185, 295, 405 and y 175 in panel pixels;
        // fills are sampled 30 pixels up and left of the centre, rings 45 left.
        const struct
        {
            int centreX;
            juce::Colour fill;
            juce::Colour ring;
        } buttons[] = {
            { 75, Palette::gray3, Palette::gray10 },
            { 185, Palette::gray4, Palette::gray23 },
            { 295, Palette::gray3.interpolatedWith (Palette::gray4, 0.5f), Palette::gray10.interpolatedWith (Palette::gray23, 0.5f) },
            { 405, Palette::gray1, Palette::gray10 },
        };
        // The button at 295, half lit, must sit halfway between the unlit and fully lit fill and
        // ring colours. The held-down button at 405 draws a gray1 fill with the unlit gray10 ring.
        for (const auto& b : buttons)
        {
            EXPECT_TRUE (pixelIs (image, (b.centreX - 30) * s, 145 * s, b.fill)) << size << " at " << b.centreX;
            EXPECT_TRUE (pixelIs (image, (b.centreX - 45) * s, 175 * s, b.ring)) << size << " at " << b.centreX;
        }

        // The choice dots: Toggle selected for the trigger mode, Insert for the mix mode.
        const struct
        {
            ToggleListButton& button;
            int selected;
        } choices[] = { { panel.triggerModeButton, 0 }, { panel.mixModeButton, 1 } };
        for (const auto& choice : choices)
        {
            for (std::size_t i = 0; i < choice.button.indicatorBounds.size(); ++i)
            {
                // Each indicator's centre is mapped from the choice button into editor pixels,
                // which already include the panel's scale.
                const auto dot = session.inEditor (choice.button, choice.button.indicatorBounds[i].getCentre());
                EXPECT_TRUE (pixelIs (image, dot.x, dot.y, static_cast<int> (i) == choice.selected ? Palette::gray23 : Palette::gray7))
                    << size << " dot " << i;
            }
        }

        if (size == 480)
        {
            // Only the 480 image is saved, as editor-480.png in the working directory, replacing
            // any earlier file.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("editor-480.png");
            file.deleteFile();
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk());
            EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
        }
    }
}

TEST (LooperEditor, KnobPointsFromLowerLeftThroughUpToLowerRight)
{
    const struct
    {
        float value;
        float degrees;
    } cases[] = { { 0.0f, 225.0f }, { 0.5f, 0.0f }, { 1.0f, 135.0f } };

    for (const auto& c : cases)
    {
        EditorSession session;
        session.processor.apvts.getParameter ("feedback")->setValueNotifyingHost (c.value);
        auto& knob = session.editor->mainPanel.feedbackKnob;
        EXPECT_DOUBLE_EQ (knob.getValue(), c.value);

        const auto image = snapshot (*session.editor);
        const auto centre = knob.getLocalBounds().toFloat().getCentre();
        const float angle = juce::degreesToRadians (c.degrees);
        // With y growing downwards, (sin a, -cos a) is the unit vector a radians clockwise from
        // up.
        const juce::Point<float> direction { std::sin (angle), -std::cos (angle) };

        // 15 pixels out along the pointer must show the pointer colour, and 15 pixels the other
        // way must show the knob body's colour.
        const auto tip = session.inEditor (knob, centre + direction * 15.0f);
        const auto back = session.inEditor (knob, centre - direction * 15.0f);
        EXPECT_TRUE (pixelIs (image, tip.x, tip.y, Palette::gray23)) << c.value;
        EXPECT_TRUE (pixelIs (image, back.x, back.y, Palette::gray4)) << c.value;
    }
}

TEST (LooperEditor, ActionButtonsSendTheirStateToTheirParameters)
{
    using State = juce::Button::ButtonState;
    const struct
    {
        const char* name;
        ButtonIndex button;
        const char* parameter;
        std::vector<State> states;
        // values lists every value reported while the states are set. A momentary button such as
        // rec or reset reports 1 on each change to down and 0 on each other change, hover
        // included, so dragging off and back on presses it again. Mute instead toggles on each
        // change to down and reports nothing else, so two presses give 1 then 0.
        std::vector<float> values;
    } cases[] = {
        { "press and release", rec, "record", { State::buttonDown, State::buttonOver, State::buttonNormal }, { 1.0f, 0.0f, 0.0f } },
        { "drag off and back on", rec, "record", { State::buttonDown, State::buttonNormal, State::buttonDown, State::buttonOver }, { 1.0f, 0.0f, 1.0f, 0.0f } },
        { "hover", undo, "undo", { State::buttonOver, State::buttonNormal }, { 0.0f, 0.0f } },
        { "each press turns mute over", mute, "mute", { State::buttonOver, State::buttonDown, State::buttonOver, State::buttonDown, State::buttonOver, State::buttonNormal }, { 1.0f, 0.0f } },
        { "mute pressed, dragged off and back on", mute, "mute", { State::buttonDown, State::buttonNormal, State::buttonDown, State::buttonOver }, { 1.0f, 0.0f } },
        { "reset", reset, "reset", { State::buttonDown, State::buttonOver }, { 1.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        EditorSession session;
        // Listening starts before the first state, so values holds only what these states cause.
        ParameterRecorder recorder (*session.processor.apvts.getParameter (c.parameter));
        for (auto state : c.states)
            session.button (c.button).setState (state);
        EXPECT_EQ (recorder.values, c.values) << c.name;
    }
}

TEST (LooperEditor, RefreshShowsEachPublishedLevelOnceWithTheLoopPulse)
{
    EditorSession session;
    auto& meters = session.processor.pulseMeters;

    // A loop-start pulse alone lights every button at 0.35 of its level.
    meters[LooperAudioProcessor::loopStartMeter].level = 1.0f;
    session.editor->refresh();
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (session.button (static_cast<ButtonIndex> (i)).lightLevel, 0.35f) << i;

    meters[LooperAudioProcessor::loopStartMeter].level = 1.0f;
    meters[LooperAudioProcessor::multiplyMeter].level = 1.0f;
    meters[LooperAudioProcessor::undoMeter].level = 0.25f;
    session.editor->refresh();
    // Each button adds its own meter's level to the loop pulse's 0.35: mult gets 1 + 0.35, undo
    // gets 0.25 + 0.35 = 0.6, and rec gets only the pulse.
    EXPECT_FLOAT_EQ (session.button (mult).lightLevel, 1.35f);
    EXPECT_FLOAT_EQ (session.button (undo).lightLevel, 0.6f);
    EXPECT_FLOAT_EQ (session.button (rec).lightLevel, 0.35f);

    // Refresh reads each published level once, so a refresh with nothing new puts every light at
    // 0.
    session.editor->refresh();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (session.button (static_cast<ButtonIndex> (i)).lightLevel, 0.0f) << "read once: " << i;

    // A level above 1 draws like 1.
    meters[LooperAudioProcessor::loopStartMeter].level = 1.0f;
    meters[LooperAudioProcessor::multiplyMeter].level = 1.0f;
    session.editor->refresh();
    const auto image = snapshot (*session.editor);
    // At 1.35, mult's ring, sampled 45 pixels left of its centre, shows the fully lit gray23, just
    // as it does at 1.
    EXPECT_TRUE (pixelIs (image, 295 - 45, 175, Palette::gray23));
}

// Only where the test program can replace operator new, which ThreadSanitizer defines itself.
#ifdef RAVELWICK_COUNTS_NEW
TEST (LooperEditor, RefreshAllocatesNothing)
{
    EditorSession session;
    // A first refresh before counting starts keeps any one-time setup out of the count.
    session.editor->refresh();

    allocation_counter::start();
    for (int i = 0; i < 1000; ++i)
    {
        // Each pass changes a different one of nine meters, so every refresh has a new level to
        // show.
        session.processor.pulseMeters[static_cast<std::size_t> (i % 9)].level = 0.5f;
        session.editor->refresh();
    }
    EXPECT_EQ (allocation_counter::stop(), 0u);
}
#endif

TEST (LooperEditor, OpensAndClosesWhileAudioRuns)
{
    LooperAudioProcessor processor;
    // The processor is prepared directly for 256-sample blocks, which the audio thread below keeps
    // processing until running is cleared.
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; running; ++block)
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, std::sin (0.01f * static_cast<float> (block * 256 + i)));
            processor.processBlock (buffer, midi);
        }
    });

    // Twenty editors are opened, used and destroyed on this thread while processBlock runs on the
    // other.
    for (int round = 0; round < 20; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* looperEditor = dynamic_cast<LooperAudioProcessorEditor*> (editor.get());
        ASSERT_NE (looperEditor, nullptr);
        // round % 8 presses and releases each of the eight action buttons in turn.
        looperEditor->mainPanel.actionButtons[round % 8].setState (juce::Button::buttonDown);
        looperEditor->mainPanel.actionButtons[round % 8].setState (juce::Button::buttonNormal);
        for (int i = 0; i < 10; ++i)
            looperEditor->refresh();
        snapshot (*editor);
        EXPECT_EQ (editor->getWidth(), 480);

        // The reopened editor shows the parameters' current values.
        EXPECT_DOUBLE_EQ (looperEditor->mainPanel.feedbackKnob.getValue(), processor.apvts.getRawParameterValue ("feedback")->load());
        EXPECT_EQ (looperEditor->mainPanel.mixModeButton.selectedIndex, static_cast<int> (processor.apvts.getRawParameterValue ("mixMode")->load()));
        // New values at the end of each round give the next editor something to pick up: feedback
        // moves in quarters and mix mode across three choices.
        processor.apvts.getParameter ("feedback")->setValueNotifyingHost (static_cast<float> (round % 5) / 4.0f);
        processor.apvts.getParameter ("mixMode")->setValueNotifyingHost (static_cast<float> (round % 3) / 2.0f);
    }

    // The audio thread is joined before processor is destroyed at the end of the test.
    running = false;
    audio.join();
}
