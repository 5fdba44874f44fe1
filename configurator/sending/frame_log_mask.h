#pragma once
// Frames that carry a secret (a network key written into a device's memory
// bank) go out like any other, but the frame log must not show it. While a
// masked_frame_log lives on a thread, the log lines of that thread's sends
// show "**" for every value byte (the frame's data byte, a DTR preset and
// the answer); the addresses and commands stay readable.

#include <string>

class masked_frame_log {
public:
    masked_frame_log();
    ~masked_frame_log();
    masked_frame_log(const masked_frame_log&) = delete;
    masked_frame_log& operator=(const masked_frame_log&) = delete;
};

// Whether the calling thread's frames are logged masked.
bool frame_log_masked();

// The log text of a frame with its value bytes hidden: the last two hex
// digits of the frame and the byte of a "DTR(xx)" preset become "**".
std::string mask_frame_log_text(std::string text);
