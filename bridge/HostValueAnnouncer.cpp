#include "HostValueAnnouncer.h"

namespace
{
// The announcer whose host value this thread is handing to the listeners:
// per thread, so that the editor's own changes on the main thread are never
// mistaken for the echo.
thread_local const HostValueAnnouncer* announcingFor = nullptr;
} // namespace

HostValueAnnouncer::HostValueAnnouncer (juce::AudioProcessor& processor)
    : parameters (processor.getParameters())
{
    const auto count = static_cast<std::size_t> (parameters.size());
    // A parameter can wait again while its previous slot is still being read.
    fifo = std::make_unique<juce::AbstractFifo> (2 * static_cast<int> (count) + 1);
    slots.resize (2 * count + 1);
    pending = std::make_unique<std::atomic<bool>[]> (count);
}

void HostValueAnnouncer::queue (int index) noexcept
{
    if (index < 0 || index >= parameters.size() || pending[static_cast<std::size_t> (index)].exchange (true))
        return;

    const auto write = fifo->write (1);
    if (write.blockSize1 > 0)
        slots[static_cast<std::size_t> (write.startIndex1)] = index;
    waiting = true;
}

void HostValueAnnouncer::announceQueued()
{
    const auto read = fifo->read (fifo->getNumReady());
    read.forEach ([this] (int slot) {
        const auto index = slots[static_cast<std::size_t> (slot)];
        // Cleared first, so that a value arriving meanwhile is announced again.
        pending[static_cast<std::size_t> (index)] = false;
        announce (index);
    });
}

void HostValueAnnouncer::announce (int index)
{
    auto* parameter = parameters[index];
    if (parameter == nullptr)
        return;

    const auto* previous = announcingFor;
    announcingFor = this;
    parameter->sendValueChangedMessageToListeners (parameter->getValue());
    announcingFor = previous;
}

bool HostValueAnnouncer::isAnnouncing() const noexcept
{
    return announcingFor == this;
}
