/*
 * Records the plug-in's calls to the host's edit controller, appending each edit and each restart
 * request to public vectors in call order. Every call reports success, whatever the parameter id
 * or flags.
 */
#include "Vst3ComponentHandler.h"

using namespace Steinberg;

tresult PLUGIN_API Vst3ComponentHandler::beginEdit (Vst::ParamID id)
{
    // Begin and end edits carry no value, so they store 0.0 and tests compare them against 0.0.
    edits.push_back ({ Kind::begin, id, 0.0 });
    return kResultOk;
}

tresult PLUGIN_API Vst3ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    edits.push_back ({ Kind::perform, id, value });
    return kResultOk;
}

tresult PLUGIN_API Vst3ComponentHandler::endEdit (Vst::ParamID id)
{
    edits.push_back ({ Kind::end, id, 0.0 });
    return kResultOk;
}

tresult PLUGIN_API Vst3ComponentHandler::restartComponent (int32 flags)
{
    restarts.push_back (flags);
    return kResultOk;
}
