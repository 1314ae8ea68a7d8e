#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <atomic>
#include <tuple>
#include <type_traits>

/** The FUnknown part of an object the plug-in hands to a host: it answers
    for each of its interfaces, for FUnknown, and for IPluginBase when its
    first interface is a plug-in base. Reference counted; it deletes itself
    when the last reference goes. [thread-safe]
*/
template <typename... Interfaces>
class Vst3Object : public Interfaces...
{
public:
    Vst3Object() = default;
    Vst3Object (const Vst3Object&) = delete;
    Vst3Object& operator= (const Vst3Object&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (object == nullptr)
            return Steinberg::kInvalidArgument;

        *object = nullptr;
        if (! (answer<Interfaces> (iid, object) || ...))
        {
            if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
                *object = static_cast<Steinberg::FUnknown*> (static_cast<First*> (this));
            else if constexpr (std::is_base_of_v<Steinberg::IPluginBase, First>)
                if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IPluginBase::iid))
                    *object = static_cast<Steinberg::IPluginBase*> (static_cast<First*> (this));
        }

        if (*object == nullptr)
            return Steinberg::kNoInterface;

        addRef();
        return Steinberg::kResultOk;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~Vst3Object() = default;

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
