// The per-thread switch of the masked frame log.

#include "configurator/sending/frame_log_mask.h"

namespace {
// A count rather than a flag, so an inner guard that ends leaves the outer one's masking in force.
thread_local int masked_depth = 0;
}

masked_frame_log::masked_frame_log() { ++masked_depth; }
masked_frame_log::~masked_frame_log() { --masked_depth; }

bool frame_log_masked() { return masked_depth > 0; }

std::string mask_frame_log_text(std::string text)
{
    // "D16 DTR(05) FF23" becomes "D16 DTR(**) FF**".
    const std::string::size_type dtr = text.find("DTR(");
    if (dtr != std::string::npos && dtr + 6 < text.size() && text[dtr + 6] == ')') text.replace(dtr + 4, 2, "**");
    if (text.size() >= 2) text.replace(text.size() - 2, 2, "**");
    return text;
}
