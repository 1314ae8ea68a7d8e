/*
 * Stores integer and float attributes by name through two shared helpers that copy the name into a
 * std::string key.
 */
#include "Vst3Message.h"

using namespace Steinberg;

namespace
{
template <typename Value>
tresult take (std::map<std::string, Value>& values, Vst::IAttributeList::AttrID name, Value value)
{
    if (name == nullptr)
        return kInvalidArgument;
    // A repeated name overwrites its earlier value.
    values[name] = value;
    return kResultOk;
}

template <typename Value>
tresult give (const std::map<std::string, Value>& values, Vst::IAttributeList::AttrID name, Value& value)
{
    // A null name is never looked up, since building a std::string from null is undefined.
    const auto found = name != nullptr ? values.find (name) : values.end();
    // A missing or null name gives kResultFalse and leaves value untouched.
    if (found == values.end())
        return kResultFalse;
    value = found->second;
    return kResultOk;
}
} // namespace

tresult PLUGIN_API Vst3Message::setInt (AttrID name, int64 value)
{
    return take (integers, name, value);
}

tresult PLUGIN_API Vst3Message::getInt (AttrID name, int64& value)
{
    return give (integers, name, value);
}

tresult PLUGIN_API Vst3Message::setFloat (AttrID name, double value)
{
    return take (floats, name, value);
}

tresult PLUGIN_API Vst3Message::getFloat (AttrID name, double& value)
{
    return give (floats, name, value);
}
