/*
 * Builds the panel's controls and lays them out at its own size. The constructor names the
 * buttons, labels the knobs and mode switches, and binds them to the value-tree parameters by id.
 * resized stacks three FlexBox rows at the bottom: the first row of action buttons, the second
 * row, then the four labelled columns. The status line and the loop display are then placed in the
 * space left above the first button's top edge.
 */
#include "MainPanelComponent.h"

namespace
{
// Indexed by ActionButton, so this order must match the enum's: eight texts for numActionButtons.
const char* const kActionButtonTexts[] = { "REC", "OVER", "MULT", "TRIG", "UNDO", "REDO", "MUTE", "RESET" };

// With the rows below, the space above the buttons is 120 high: the line spans 8 to 24, the gap
// ends at 28, and the display spans 28 to 114.
constexpr int kStatusLineTop = 8;
constexpr int kStatusLineHeight = 16;
constexpr int kLoopDisplayGap = 4;
constexpr int kLoopDisplayHeight = 86;

// The controls sit this far above the bottom edge, leaving the space above
// them to the status line and the loop display.
constexpr int kBottomMargin = 10;

// noWrap keeps every item of a box on one line, however narrow it gets.
juce::FlexBox makeBox (juce::FlexBox::Direction direction, juce::FlexBox::AlignItems alignItems, juce::FlexBox::JustifyContent justifyContent)
{
    juce::FlexBox box;
    box.flexDirection = direction;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::stretch;
    box.alignItems = alignItems;
    box.justifyContent = justifyContent;
    return box;
}

// Flex 1 shares a row equally: four buttons in the 440-pixel row get 110 pixels each.
juce::FlexItem grow (juce::Component& component)
{
    return juce::FlexItem (component).withFlex (1.0f).withAlignSelf (juce::FlexItem::AlignSelf::stretch);
}

juce::FlexItem grow (juce::FlexBox& box)
{
    return juce::FlexItem (box).withFlex (1.0f).withAlignSelf (juce::FlexItem::AlignSelf::stretch);
}

/** A label above its control. */
juce::FlexBox column (juce::Label& label, juce::Component& control, float controlMarginTop)
{
    auto box = makeBox (juce::FlexBox::Direction::column, juce::FlexBox::AlignItems::center, juce::FlexBox::JustifyContent::flexStart);
    // The label keeps at least 10 pixels; the control takes the rest below it, after its top
    // margin.
    box.items.add (juce::FlexItem (label).withMinHeight (10.0f).withAlignSelf (juce::FlexItem::AlignSelf::stretch));
    box.items.add (grow (control).withMargin ({ controlMarginTop, 0.0f, 0.0f, 0.0f }));
    return box;
}
} // namespace

// The knobs and mode buttons follow their parameters from here on, through these attachments.
MainPanelComponent::MainPanelComponent (juce::AudioProcessorValueTreeState& state)
    : feedbackAttachment (state, "feedback", feedbackKnob),
      levelAttachment (state, "level", levelKnob),
      triggerModeAttachment (std::make_unique<ToggleListButtonAttachment> (state, "triggerMode", triggerModeButton)),
      mixModeAttachment (std::make_unique<ToggleListButtonAttachment> (state, "mixMode", mixModeButton))
{
    addAndMakeVisible (statusLine);
    addAndMakeVisible (loopDisplay);

    for (int i = 0; i < numActionButtons; ++i)
    {
        auto& button = actionButtons[static_cast<std::size_t> (i)];
        button.setButtonText (kActionButtonTexts[i]);
        addAndMakeVisible (button);
        // The buttons do not toggle themselves; the editor decides what each press means.
        button.setClickingTogglesState (false);
    }

    // Sets the label's text and centring, and shows both the label and its control.
    const auto addLabelled = [this] (juce::Label& label, const char* text, juce::Component& control) {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
        addAndMakeVisible (control);
    };

    addLabelled (triggerModeLabel, "SWITCH MODE", triggerModeButton);
    addLabelled (mixModeLabel, "MIX MODE", mixModeButton);
    addLabelled (feedbackLabel, "FEEDBACK", feedbackKnob);
    addLabelled (levelLabel, "LEVEL", levelKnob);
}

MainPanelComponent::~MainPanelComponent() = default;

void MainPanelComponent::resized()
{
    // Maps an enum value to its button, so the rows below name buttons by action rather than by
    // position.
    auto button = [this] (ActionButton index) -> juce::Component& { return actionButtons[static_cast<std::size_t> (index)]; };

    auto row1 = makeBox (juce::FlexBox::Direction::row, juce::FlexBox::AlignItems::stretch, juce::FlexBox::JustifyContent::flexStart);
    for (auto index : { rec, over, mult, trig })
        row1.items.add (grow (button (index)));

    // The second row shows the buttons in a different order from the enum: mute, reset, undo,
    // redo.
    auto row2 = makeBox (juce::FlexBox::Direction::row, juce::FlexBox::AlignItems::stretch, juce::FlexBox::JustifyContent::center);
    for (auto index : { mute, reset, undo, redo })
        row2.items.add (grow (button (index)));

    // Only the mode buttons get a 10-pixel top margin below their labels; the knobs sit directly
    // under theirs.
    auto triggerColumn = column (triggerModeLabel, triggerModeButton, 10.0f);
    auto mixColumn = column (mixModeLabel, mixModeButton, 10.0f);
    auto feedbackColumn = column (feedbackLabel, feedbackKnob, 0.0f);
    auto levelColumn = column (levelLabel, levelKnob, 0.0f);

    auto row3 = makeBox (juce::FlexBox::Direction::row, juce::FlexBox::AlignItems::stretch, juce::FlexBox::JustifyContent::center);
    for (auto* box : { &triggerColumn, &mixColumn, &feedbackColumn, &levelColumn })
        row3.items.add (grow (*box));

    auto top = makeBox (juce::FlexBox::Direction::column, juce::FlexBox::AlignItems::stretch, juce::FlexBox::JustifyContent::flexEnd);
    // Margins run top, right, bottom, left. Rows of 110, 110 and 100 plus row3's top margin of 30
    // come to 350, so in a 480 panel the first row starts at y = 480 - 10 - 350 = 120.
    top.items.add (juce::FlexItem (row1).withHeight (110.0f).withMargin ({ 0.0f, 20.0f, 0.0f, 20.0f }));
    top.items.add (juce::FlexItem (row2).withHeight (110.0f).withMargin ({ 0.0f, 20.0f, 0.0f, 20.0f }));
    top.items.add (juce::FlexItem (row3).withHeight (100.0f).withMargin ({ 30.0f, 20.0f, 0.0f, 20.0f }));

    top.performLayout (getLocalBounds().withTrimmedBottom (kBottomMargin));

    // The line keeps to the top of the free space above the buttons and the
    // loop display takes the rest of it.
    auto above = getLocalBounds().withBottom (button (rec).getY()).reduced (20, 0);
    above.removeFromTop (kStatusLineTop);
    statusLine.setBounds (above.removeFromTop (kStatusLineHeight));
    above.removeFromTop (kLoopDisplayGap);
    loopDisplay.setBounds (above.removeFromTop (kLoopDisplayHeight));
}
