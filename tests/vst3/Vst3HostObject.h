#pragma once

#include <pluginterfaces/base/funknown.h>

#include <atomic>
#include <tuple>

/** The FUnknown part of an object that the test host owns and lends to the
    plug-in: it answers for each of its interfaces and for FUnknown. The
    reference count is kept only to be reported, since the host, not the
    count, decides when the object goes; the plug-in may hold it only for the
    length of the call it was given in.
*/
template <typename... Interfaces>
class Vst3HostObject : public Interfaces...
{
public:
    Vst3HostObject() = default;
    virtual ~Vst3HostObject() = default;

    Vst3HostObject (const Vst3HostObject&) = delete;
    Vst3HostObject& operator= (const Vst3HostObject&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        *object = nullptr;
        if (! (answer<Interfaces> (iid, object) || ...) && Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
            *object = static_cast<Steinberg::FUnknown*> (static_cast<First*> (this));

        if (*object == nullptr)
            return Steinberg::kNoInterface;

        addRef();
        return Steinberg::kResultOk;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

    template <typename Interface>
    bool answer (const Steinberg::TUID iid, void** object)
    {
        if (! Steinberg::FUnknownPrivate::iidEqual (iid, Interface::iid))
            return false;

        *object = static_cast<Interface*> (this);
        return true;
    }

    std::atomic<Steinberg::uint32> references { 1 };
};
