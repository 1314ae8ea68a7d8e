#pragma once

#include "LoopSection.h"

#include <string>

/** Brings a loop saved at one sample rate to another, so that it plays at
    the same speed and pitch: every layer's audio is resampled (libsoxr, high
    quality) and every position and length scaled, on the message thread
    before the loop is installed.
*/
class LoopResampler
{
public:
    /** Converts the section to the rate. false, and the section unchanged,
        when the layers still kept would no longer fit the loop memory at
        that rate (a long loop taken to a higher rate); whyNot says so.
    */
    static bool convert (LoopSection& section, double rate, std::string& whyNot);
};
