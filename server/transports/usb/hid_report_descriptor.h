#pragma once
// Report lengths from a HID report descriptor, counted as the HID class
// driver counts them: the longest input and output report, report id byte
// included (also when the device numbers no reports).

#include <cstddef>
#include <cstdint>

namespace server::usb {

struct hid_report_lengths {
    int32_t input = 0;
    int32_t output = 0;
    bool numbered = false;  // the device sends a report id before each report
};

hid_report_lengths report_lengths(const uint8_t* descriptor, size_t size);

}  // namespace server::usb
