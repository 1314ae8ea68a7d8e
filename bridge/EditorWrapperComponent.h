#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>

/** The component a host's window holds: it owns the processor's editor,
    follows its size both ways, and asks the host to resize the window when
    the editor changes its own size. Its own red shows only where the editor
    leaves a gap.
*/
class EditorWrapperComponent : public juce::Component
{
public:
    /** Asks the host to make its window this size in pixels; the host may
        set the component's size back meanwhile.
    */
    using ResizeRequest = std::function<void (int width, int height)>;

    explicit EditorWrapperComponent (ResizeRequest askHostToResize);
    ~EditorWrapperComponent() override;

    /** Asks the processor for its editor, hands it the host context (kept
        as long as the editor), and takes its size. No editor comes while
        another wrapper holds the processor's.
    */
    void createEditor (juce::AudioProcessor& processor, std::unique_ptr<juce::AudioProcessorEditorHostContext> hostContext);

    /** Scales the editor; it keeps its logical size and the window follows. */
    void setEditorScaleFactor (float scale);

    /** Shows the component inside the host's window (an X11 window id on
        Linux), leaving the keyboard to the host so that its shortcuts go on
        working.
    */
    void attachToHostWindow (void* nativeWindow);

    /** Brings a size the host proposes within what the editor allows at
        this scale: its constrainer's limits and aspect ratio. False when the
        editor is missing or not resizable.
    */
    bool constrainSize (std::uint32_t& width, std::uint32_t& height, float scale) const;

    /** Takes the size the host gave its window, within maxSide. */
    void setSizeFromHost (std::uint32_t width, std::uint32_t height);

    /** Far beyond any screen, small enough that no coordinate arithmetic overflows. */
    static constexpr std::uint32_t maxSide = 16384;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

private:
    void deleteEditor();
    void resizeHostWindow();

    ResizeRequest askHostToResize;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::AudioProcessorEditorHostContext> hostContext;
    juce::Rectangle<int> lastEditorBounds;

    // Keep the wrapper and the editor from resizing each other in a loop.
    bool resizingChildToFitParent = false;
    bool resizingParentToFitChild = false;
};
