/*
 * Stands between a part and its peer. Connect stores the peer and then connects the part to this
 * proxy, disconnect undoes both, and notify forwards each message to the stored peer.
 */
#include "Vst3ConnectionProxy.h"

using namespace Steinberg;

tresult PLUGIN_API Vst3ConnectionProxy::connect (Vst::IConnectionPoint* other)
{
    // Only one peer at a time: a second connect is refused until disconnect clears the first.
    if (other == nullptr || destination != nullptr)
        return kInvalidArgument;

    destination = other;
    // The destination is set before the part is connected, so messages the part sends while
    // connecting already reach other; it is cleared again if the part refuses.
    const auto result = source.connect (this);
    if (result != kResultOk)
        destination = nullptr;
    return result;
}

tresult PLUGIN_API Vst3ConnectionProxy::disconnect (Vst::IConnectionPoint* other)
{
    if (other == nullptr || other != destination)
        return kInvalidArgument;

    source.disconnect (this);
    destination = nullptr;
    return kResultOk;
}

tresult PLUGIN_API Vst3ConnectionProxy::notify (Vst::IMessage* message)
{
    // With no peer connected, a message goes nowhere and the caller gets kResultFalse.
    return destination != nullptr ? destination->notify (message) : kResultFalse;
}
