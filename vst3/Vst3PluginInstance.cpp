/*
 * Ties one processor to the VST3 host for both the component and the controller. create registers
 * each instance under a fresh key in a process-wide map of weak pointers, so the controller can
 * find it by key without keeping it alive. Host values come in through setFromProcess on the audio
 * thread, queued for the timer, or through setFromController, announced at once. Editor changes go
 * out as listener callbacks to the component handler. hostValues holds what the host last set or
 * heard, so echoes of its own values are never sent back as edits.
 */
#include "Vst3PluginInstance.h"

#include "LooperAudioProcessor.h"
#include "MessageLoopDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// The living instances by key, for an edit controller that hears of its
// component's by a message.
std::mutex registryLock;
// Weak pointers, so the registry never keeps an instance alive; while an instance is being
// destroyed, find returns null for its key.
std::map<std::int64_t, std::weak_ptr<Vst3PluginInstance>> registry;
// Pre-incremented, so the first key is 1 and no key repeats within the process.
std::atomic<std::int64_t> lastKey { 0 };
} // namespace

std::shared_ptr<Vst3PluginInstance> Vst3PluginInstance::create (std::unique_ptr<juce::AudioProcessor> processor)
{
    std::shared_ptr<Vst3PluginInstance> instance (new Vst3PluginInstance (std::move (processor)));
    const std::lock_guard<std::mutex> lock (registryLock);
    registry[instance->key] = instance;
    return instance;
}

std::shared_ptr<Vst3PluginInstance> Vst3PluginInstance::find (std::int64_t key)
{
    const std::lock_guard<std::mutex> lock (registryLock);
    const auto found = registry.find (key);
    return found != registry.end() ? found->second.lock() : nullptr;
}

Vst3PluginInstance::Vst3PluginInstance (std::unique_ptr<juce::AudioProcessor> processorToShare)
    : key (++lastKey),
      processor (std::move (processorToShare)),
      announcer (*processor)
{
    const auto& list = processor->getParameters();
    for (int index = 0; index < list.size(); ++index)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (list[index]);
        // A parameter without a string ID falls back to its index as text, so parameter 3 hashes
        // "3".
        const auto id = idFor (withId != nullptr ? withId->getParameterID() : juce::String (index));
        parameters.push_back ({ list[index], id });
        indicesById.emplace_back (id, index);
    }
    std::sort (indicesById.begin(), indicesById.end());
    inGesture.resize (parameters.size());
    hostValues = std::make_unique<std::atomic<float>[]> (parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i)
        hostValues[i] = parameters[i].parameter->getValue();

    processor->addListener (this);
    startTimer (static_cast<int> (MessageLoopDriver::timerPeriodMs));
}

Vst3PluginInstance::~Vst3PluginInstance()
{
    {
        const std::lock_guard<std::mutex> lock (registryLock);
        registry.erase (key);
    }
    stopTimer();
    processor->removeListener (this);
}

ParamID Vst3PluginInstance::idFor (const juce::String& parameterId) noexcept
{
    // The hash is a signed int; masking its top bit keeps ids in 0..0x7fffffff, so a hash of -1
    // becomes 0x7fffffff.
    return static_cast<ParamID> (parameterId.hashCode()) & 0x7fffffffu;
}

int Vst3PluginInstance::indexOf (ParamID id) const noexcept
{
    // Pairs are sorted by id and then by index, so with (id, 0) as the key, lower_bound lands on
    // the lowest index sharing that id, if there is one.
    const auto found = std::lower_bound (indicesById.begin(), indicesById.end(), std::make_pair (id, 0));
    return found != indicesById.end() && found->first == id ? found->second : -1;
}

void Vst3PluginInstance::setFromProcess (int index, double value) noexcept
{
    auto* parameter = parameters[static_cast<std::size_t> (index)].parameter;
    const auto normalised = static_cast<float> (juce::jlimit (0.0, 1.0, value));
    // Values are clamped first, so 1.7 becomes 1.0; an unchanged value is neither set nor queued.
    if (normalised == parameter->getValue())
        return;

    parameter->setValue (normalised);
    hostValues[static_cast<std::size_t> (index)].store (normalised, std::memory_order_relaxed);
    // Queued rather than announced: listeners hear of it later on the main thread through
    // announceQueued.
    announcer.queue (index);
}

void Vst3PluginInstance::setFromController (int index, double value)
{
    auto* parameter = parameters[static_cast<std::size_t> (index)].parameter;
    const auto normalised = static_cast<float> (juce::jlimit (0.0, 1.0, value));
    if (normalised == parameter->getValue())
        return;

    parameter->setValue (normalised);
    hostValues[static_cast<std::size_t> (index)] = normalised;
    // hostValues already holds the value, so any callback that reaches
    // audioProcessorParameterChanged finds it unchanged and sends no edit.
    announcer.announce (index);
}

bool Vst3PluginInstance::loadState (const void* data, int size)
{
    // The looper's processor says whether it accepted the content; a refused
    // state is a failed load, so the host does not believe the project restored.
    bool accepted = false;

    // A load skips a value equal to what the parameter tree last heard, so it must have heard the host's.
    announcer.announceQueued();
    // While set, editHandler returns null, so the load's parameter changes reach no handler and
    // leave hostValues untouched for the comparison below.
    loadingState = true;
    try
    {
        if (auto* looper = dynamic_cast<LooperAudioProcessor*> (processor.get()))
        {
            accepted = looper->loadState (data, size);
            logLoadWarning();
        }
        else
        {
            processor->setStateInformation (data, size);
            accepted = true;
        }
    }
    catch (...)
    {
        accepted = false;
    }
    // Cleared after the catch as well, so a throwing load does not silence later edits.
    loadingState = false;

    bool changed = false;
    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        const auto value = parameters[i].parameter->getValue();
        changed = changed || value != hostValues[i];
        hostValues[i] = value;
    }

    // Values that a load changes outside the host's own edits must be
    // reread by the host, or its lanes and generic editors show stale ones.
    if (changed)
        restartComponent (kParamValuesChanged);
    return accepted;
}

void Vst3PluginInstance::logLoadWarning()
{
    // A saved loop left out, at the load or at the activation that installs it.
    if (auto* looper = dynamic_cast<LooperAudioProcessor*> (processor.get()))
        if (const auto warning = looper->takeLoadWarning(); ! warning.empty())
            std::fprintf (stderr, "Ravelwick Looper: %s\n", warning.c_str());
}

void Vst3PluginInstance::setComponentHandler (IComponentHandler* handler)
{
    componentHandler = handler;
    // A new handler starts with no open gestures, so it is never sent an endEdit whose beginEdit
    // went to another handler.
    std::fill (inGesture.begin(), inGesture.end(), false);
}

void Vst3PluginInstance::restartComponent (int32 flags)
{
    if (componentHandler != nullptr && flags != 0)
        componentHandler->restartComponent (flags);
}

IComponentHandler* Vst3PluginInstance::editHandler() const
{
    // The processor changes its parameters from the editor and from state
    // loads, both on the main thread, where edits must go to the host.
    if (announcer.isAnnouncing() || loadingState || ! juce::MessageManager::existsAndIsCurrentThread())
        return nullptr;

    return componentHandler;
}

void Vst3PluginInstance::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    auto* handler = editHandler();
    // exchange records the new value and skips the edit when it equals what the host already had.
    if (handler == nullptr || index < 0 || index >= static_cast<int> (parameters.size())
        || hostValues[static_cast<std::size_t> (index)].exchange (newValue) == newValue)
        return;

    // A change outside a gesture (a button's press) is a gesture of its own.
    const auto id = parameters[static_cast<std::size_t> (index)].id;
    const bool alone = ! inGesture[static_cast<std::size_t> (index)];
    if (alone)
        handler->beginEdit (id);
    handler->performEdit (id, newValue);
    if (alone)
        handler->endEdit (id);
}

void Vst3PluginInstance::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    auto* handler = editHandler();
    // A repeated begin for the same parameter is ignored, and the end below is ignored when no
    // begin came first.
    if (handler == nullptr || index < 0 || index >= static_cast<int> (parameters.size()) || inGesture[static_cast<std::size_t> (index)])
        return;

    inGesture[static_cast<std::size_t> (index)] = true;
    handler->beginEdit (parameters[static_cast<std::size_t> (index)].id);
}

void Vst3PluginInstance::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    auto* handler = editHandler();
    if (handler == nullptr || index < 0 || index >= static_cast<int> (parameters.size()) || ! inGesture[static_cast<std::size_t> (index)])
        return;

    inGesture[static_cast<std::size_t> (index)] = false;
    handler->endEdit (parameters[static_cast<std::size_t> (index)].id);
}

void Vst3PluginInstance::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    int32 flags = 0;
    if (details.latencyChanged)
        flags |= kLatencyChanged;
    if (details.parameterInfoChanged)
        flags |= kParamTitlesChanged | kParamValuesChanged;
    if (details.programChanged)
        flags |= kParamValuesChanged;

    // Flags accumulate atomically, since this may run off the main thread; the timer or the call
    // below delivers them.
    pendingRestartFlags.fetch_or (flags);
    if (details.nonParameterStateChanged)
        pendingDirty = true;

    // On the main thread, the report goes out at once instead of waiting for the timer.
    if (juce::MessageManager::existsAndIsCurrentThread())
        timerCallback();
}

void Vst3PluginInstance::timerCallback()
{
    announcer.announceQueued();
    // exchange(0) takes the flags and clears them in one step, so flags raised meanwhile wait for
    // the next tick; zero flags send nothing.
    restartComponent (pendingRestartFlags.exchange (0));

    // setDirty needs IComponentHandler2; a handler without it misses the dirty mark, and the flag
    // is cleared either way.
    if (pendingDirty.exchange (false) && componentHandler != nullptr)
        if (FUnknownPtr<IComponentHandler2> handler2 (componentHandler); handler2 != nullptr)
            handler2->setDirty (true);
}
