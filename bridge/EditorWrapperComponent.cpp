/*
 * Owns a processor's editor inside the component a host window holds and keeps both sizes in step.
 * createEditor takes the editor and sizes the wrapper to it, resized pushes the wrapper's size
 * onto the editor, and childBoundsChanged asks the host to resize when the editor changes itself.
 * Two flags, set while one side resizes the other, keep these callbacks from echoing, and
 * lastEditorBounds holds the last size both sides agreed on.
 */
#include "EditorWrapperComponent.h"

EditorWrapperComponent::EditorWrapperComponent (ResizeRequest askHost)
    : askHostToResize (std::move (askHost))
{
    setOpaque (true);
    setBroughtToFrontOnMouseClick (true);
}

EditorWrapperComponent::~EditorWrapperComponent()
{
    deleteEditor();
}

void EditorWrapperComponent::deleteEditor()
{
    if (editor != nullptr)
    {
        // The processor is told first so it stops reporting this editor as active, and the host
        // context is detached because it is freed right after.
        editor->processor.editorBeingDeleted (editor.get());
        editor->setHostContext (nullptr);
        removeChildComponent (editor.get());
    }

    editor.reset();
    hostContext.reset();
}

void EditorWrapperComponent::createEditor (juce::AudioProcessor& processor, std::unique_ptr<juce::AudioProcessorEditorHostContext> context)
{
    // A processor has one editor: another window of the same plug-in (a
    // host's second view) holds it already and keeps it.
    if (auto* active = processor.getActiveEditor(); active != nullptr && active != editor.get())
        return;

    // This may return the editor already owned, which is then kept. A null result deletes the
    // current editor and leaves the wrapper empty.
    auto* made = processor.createEditorIfNeeded();
    if (made != editor.get())
    {
        deleteEditor();
        editor.reset (made);
    }

    if (editor == nullptr)
        return;

    editor->setHostContext (context.get());
    hostContext = std::move (context);

    addAndMakeVisible (*editor);
    editor->setTopLeftPosition (0, 0);
    // Taken in wrapper coordinates, so a scaled editor gives its scaled size. The guard stops
    // resized from pushing that size back onto the editor.
    lastEditorBounds = getLocalArea (editor.get(), editor->getLocalBounds());

    const juce::ScopedValueSetter<bool> guard (resizingParentToFitChild, true);
    setBounds (lastEditorBounds);
}

void EditorWrapperComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::red);
}

void EditorWrapperComponent::resized()
{
    if (editor == nullptr || resizingParentToFitChild)
        return;

    const auto local = getLocalBounds();
    {
        const juce::ScopedValueSetter<bool> guard (resizingChildToFitParent, true);
        // The area is converted into the editor's own units, undoing its scale. The guard keeps
        // childBoundsChanged from treating this as the editor resizing itself.
        editor->setBounds (editor->getLocalArea (this, local).withPosition (0, 0));
    }
    lastEditorBounds = local;
}

void EditorWrapperComponent::childBoundsChanged (juce::Component* child)
{
    if (resizingChildToFitParent || editor == nullptr || child != editor.get())
        return;

    const auto bounds = getLocalArea (editor.get(), editor->getLocalBounds());
    if (bounds == lastEditorBounds)
        return;

    resizeHostWindow();
    repaint();
    lastEditorBounds = bounds;
}

void EditorWrapperComponent::resizeHostWindow()
{
    if (editor == nullptr)
        return;

    const auto bounds = getLocalArea (editor.get(), editor->getLocalBounds());
    const auto width = std::max (0, bounds.getWidth());
    const auto height = std::max (0, bounds.getHeight());

    {
        // A host may answer the request by setting the size at once.
        const juce::ScopedValueSetter<bool> guard (resizingParentToFitChild, true);

        if (askHostToResize)
            askHostToResize (width, height);
    }

    setBounds (0, 0, width, height);
}

void EditorWrapperComponent::setEditorScaleFactor (float scale)
{
    if (editor == nullptr)
        return;

    // The last wrapper size is turned into editor units at the old scale and set again at the new
    // one, so the logical size stays the same.
    const auto unscaled = editor->getLocalArea (this, lastEditorBounds);
    {
        const juce::ScopedValueSetter<bool> guard (resizingChildToFitParent, true);
        editor->setScaleFactor (scale);
        editor->setBounds (unscaled.withPosition (0, 0));
    }

    lastEditorBounds = getLocalArea (editor.get(), editor->getLocalBounds());
    resizeHostWindow();
    repaint();
}

void EditorWrapperComponent::attachToHostWindow (void* nativeWindow)
{
    addToDesktop (juce::ComponentPeer::windowIgnoresKeyPresses, nativeWindow);
    setTopLeftPosition (0, 0);
    setVisible (true);
    toFront (false);
}

bool EditorWrapperComponent::constrainSize (std::uint32_t& width, std::uint32_t& height, float scale) const
{
    if (editor == nullptr || ! editor->isResizable())
        return false;

    const auto* constrainer = editor->getConstrainer();
    if (constrainer == nullptr)
        return true;

    double limits[] = { static_cast<double> (constrainer->getMinimumWidth()), static_cast<double> (constrainer->getMaximumWidth()),
                        static_cast<double> (constrainer->getMinimumHeight()), static_cast<double> (constrainer->getMaximumHeight()) };

    // Limits are in unscaled editor units: at scale 2, a minimum width of 300 becomes 600 host
    // pixels.
    if (std::abs (scale - 1.0f) > 0.001f)
        for (auto& limit : limits)
            limit = std::round (limit * scale);

    // Host sizes are unsigned: a negative limit counts as 0.
    const auto asSize = [] (double value) {
        return static_cast<std::uint32_t> (juce::jlimit (0.0, static_cast<double> (UINT32_MAX), value));
    };

    // The upper bound is never below the lower, so a maximum under its minimum pins the size at
    // the minimum.
    width = juce::jlimit (asSize (limits[0]), std::max (asSize (limits[0]), asSize (limits[1])), width);
    height = juce::jlimit (asSize (limits[2]), std::max (asSize (limits[2]), asSize (limits[3])), height);

    // The fixed ratio overrides the clamped width and is not clamped again: with ratio 1.5 and
    // height 400, the width becomes 600.
    if (const auto aspect = constrainer->getFixedAspectRatio(); aspect > 0.0)
        width = asSize (std::round (aspect * height));

    return true;
}

void EditorWrapperComponent::setSizeFromHost (std::uint32_t width, std::uint32_t height)
{
    setSize (static_cast<int> (std::min (width, maxSide)), static_cast<int> (std::min (height, maxSide)));
}
