/*
 * Declares a host-made message that is also its own attribute list; integers and floats live in
 * separate maps, and the other attribute kinds refuse with kNotImplemented.
 */
#pragma once

#include "Vst3HostObject.h"

#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <map>
#include <string>

/** A message that the host makes for a plug-in (IHostApplication::
    createInstance), with its attributes: integers and floating-point
    numbers by name; strings and binary data are not kept. [main thread]
*/
class Vst3Message : public Vst3HostObject<Steinberg::Vst::IMessage, Steinberg::Vst::IAttributeList>
{
public:
    /* The pointer belongs to id and stays valid until setMessageID replaces it. */
    Steinberg::FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    /* A null ID is kept as the empty string. */
    void PLUGIN_API setMessageID (Steinberg::FIDString newId) override { id = newId != nullptr ? newId : ""; }
    /* Returns the message itself, without adding a reference. */
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return this; }

    Steinberg::tresult PLUGIN_API setInt (AttrID name, Steinberg::int64 value) override;
    Steinberg::tresult PLUGIN_API getInt (AttrID name, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat (AttrID name, double value) override;
    Steinberg::tresult PLUGIN_API getFloat (AttrID name, double& value) override;
    /* These four ignore their arguments and store nothing. */
    Steinberg::tresult PLUGIN_API setString (AttrID, const Steinberg::Vst::TChar*) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API getString (AttrID, Steinberg::Vst::TChar*, Steinberg::uint32) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API setBinary (AttrID, const void*, Steinberg::uint32) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API getBinary (AttrID, const void*&, Steinberg::uint32&) override { return Steinberg::kNotImplemented; }

private:
    std::string id;
    /* Separate maps, so one name can hold an integer and a float at once. */
    std::map<std::string, Steinberg::int64> integers;
    std::map<std::string, double> floats;
};
