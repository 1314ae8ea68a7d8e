/*
 * Describes the two classes this module offers and makes them on request. kClasses fixes their
 * indices, with the component at 0 and the controller at 1, and countClasses, the three
 * getClassInfo forms and createInstance all read that one table. describe fills whichever info
 * structure the host asks for, adding the extended fields only for the richer forms.
 * createInstance makes the object, asks it for the wanted interface, and then drops its own
 * reference, so a failed query deletes the object again.
 */
#include "Vst3Factory.h"

#include "LooperAudioProcessor.h"
#include "Vst3Component.h"
#include "Vst3Controller.h"
#include "Vst3Text.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <array>
#include <type_traits>

using namespace Steinberg;
using Steinberg::FUnknownPrivate::iidEqual;

namespace
{
constexpr const char* kSubCategories = "Fx";

struct ClassEntry
{
    const FUID& id;
    const char* category;
};

const std::array<ClassEntry, 2> kClasses { { { Vst3Component::classId, kVstAudioEffectClass },
                                             { Vst3Controller::classId, kVstComponentControllerClass } } };

const ClassEntry* entryAt (int32 index)
{
    // Any index outside 0..1, negative ones included, yields null and so kInvalidArgument.
    return index >= 0 && index < static_cast<int32> (kClasses.size()) ? &kClasses[static_cast<std::size_t> (index)] : nullptr;
}

/** Fills a class's description, in whichever of the factory's forms. */
template <typename Info>
tresult describe (int32 index, Info* info)
{
    const auto* entry = entryAt (index);
    if (entry == nullptr || info == nullptr)
        return kInvalidArgument;

    *info = Info();
    entry->id.toTUID (info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    Vst3Text::copy (entry->category, info->category);
    Vst3Text::copy (RAVELWICK_PLUGIN_NAME, info->name);

    // PClassInfo has no subcategories, vendor or versions; PClassInfo2 and PClassInfoW both get
    // them.
    if constexpr (! std::is_same_v<Info, PClassInfo>)
    {
        Vst3Text::copy (kSubCategories, info->subCategories);
        Vst3Text::copy (RAVELWICK_PLUGIN_VENDOR, info->vendor);
        Vst3Text::copy (RAVELWICK_VERSION, info->version);
        Vst3Text::copy (kVstVersionString, info->sdkVersion);
    }
    return kResultOk;
}

/** A new component with its processor, or null when making them failed. */
FUnknown* createComponent()
{
    // Keeps JUCE's GUI subsystem up while the processor is made, even when
    // no instance exists yet.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Nothing may escape into the host's call: a failed construction is a failed creation.
    try
    {
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        // The processor moves into the component; if either constructor throws, the catch below
        // turns that into null and createInstance answers kResultFalse.
        return static_cast<Vst::IComponent*> (new Vst3Component (std::move (processor)));
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace

tresult PLUGIN_API Vst3Factory::queryInterface (const TUID iid, void** object)
{
    // One chain of interfaces, each extending the one before.
    if (object != nullptr && (iidEqual (iid, IPluginFactory2::iid) || iidEqual (iid, IPluginFactory::iid)))
    {
        *object = static_cast<IPluginFactory3*> (this);
        addRef();
        return kResultOk;
    }

    return Vst3Object::queryInterface (iid, object);
}

tresult PLUGIN_API Vst3Factory::getFactoryInfo (PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;

    *info = PFactoryInfo();
    Vst3Text::copy (RAVELWICK_PLUGIN_VENDOR, info->vendor);
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
}

int32 PLUGIN_API Vst3Factory::countClasses()
{
    return static_cast<int32> (kClasses.size());
}

tresult PLUGIN_API Vst3Factory::getClassInfo (int32 index, PClassInfo* info)
{
    return describe (index, info);
}

tresult PLUGIN_API Vst3Factory::getClassInfo2 (int32 index, PClassInfo2* info)
{
    return describe (index, info);
}

tresult PLUGIN_API Vst3Factory::getClassInfoUnicode (int32 index, PClassInfoW* info)
{
    return describe (index, info);
}

tresult PLUGIN_API Vst3Factory::createInstance (FIDString cid, FIDString iid, void** object)
{
    if (cid == nullptr || iid == nullptr || object == nullptr)
        return kInvalidArgument;

    *object = nullptr;
    FUnknown* created = nullptr;
    if (iidEqual (cid, Vst3Component::classId.toTUID()))
        created = createComponent();
    else if (iidEqual (cid, Vst3Controller::classId.toTUID()))
        created = static_cast<Vst::IEditController*> (new Vst3Controller());
    else
        return kNoInterface;

    if (created == nullptr)
        return kResultFalse;

    const auto result = created->queryInterface (iid, object);
    // Objects start with one reference and the query adds the caller's, so this release leaves the
    // caller as the only holder, and after a failed query it deletes the object.
    created->release();
    return result;
}
