#pragma once

#include "LoopView.h"
#include "LoopWaveform.h"
#include "PreshapedText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

/** The loop at a glance, above the buttons: its state in large letters and
    the layer that plays, the waveform of what it plays now (the left
    channel above the centre line, the right below) from its start at the
    left edge, with a line sweeping across at the play position, and under
    it the position and length in seconds, and in bars and beats when the
    host gives a tempo. Clicks pass through it.
*/
class LoopDisplay : public juce::Component
{
public:
    LoopDisplay();
    ~LoopDisplay() override = default;

    /** Takes a published frame and the engines' peaks, builds the texts again
        only when what they say changed, and repaints what changed. [message thread]
    */
    void show (const LoopView::Frame& frame, const looper::PeakOverview& left, const looper::PeakOverview& right);

    void paint (juce::Graphics& g) override;

    /** Lays out the rows and sizes the waveform to a column per pixel of the lane. */
    void resized() override;

    /** The state's name in capitals, "EMPTY" for an empty loop. */
    static juce::String stateName (LoopView::State state);

    LoopWaveform waveform;

    /** Where the waveform's lane lies, in the display's pixels. */
    juce::Rectangle<int> laneBounds;

    juce::String stateText { "EMPTY" };
    juce::String layerText; ///< "LAYER 3 OF 5"; empty for an empty loop
    juce::String timeText;  ///< "1.52 / 4.00 s", or the growing length while recording
    juce::String gridText;  ///< "bar 2 beat 3", then " · 2 bars" for a whole number of bars; empty without a tempo

private:
    /** What the texts say, to tell when they must be built again. */
    struct TextInputs
    {
        LoopView::State state = LoopView::State::empty;
        std::int64_t layer = 0;
        std::int64_t layers = 0;
        std::int64_t positionHundredths = -1;
        std::int64_t lengthHundredths = -1;
        std::int64_t bar = 0;
        std::int64_t beat = 0;
        std::int64_t wholeBars = 0; ///< 0 when the length is not a whole number of bars

        bool operator== (const TextInputs& other) const noexcept;
    };

    static TextInputs textInputs (const LoopView::Frame& frame);

    /** The position line's pixels, a pixel wider on each side. */
    juce::Rectangle<int> markerBounds() const;
    void buildTexts (const TextInputs& inputs);

    juce::Rectangle<int> stateBounds, textBounds;
    TextInputs shownTexts;
    bool muted = false;

    /** The time changes at every frame: its characters are shaped once. The
        bars and beats are laid out again only when they change.
    */
    PreshapedText timeGlyphs;
    juce::GlyphArrangement gridLine;
    std::optional<juce::Font> gridLineFont;

    /** The columns as last painted, to repaint the waveform only when it changed. */
    std::vector<LoopWaveform::Column> shownColumns;
};
