#pragma once
// The one-byte delay code the devices keep for their delays (one-second
// steps up to 10 s, then 5 s, 10 s and 60 s steps up to 11460 s), and the
// hours/minutes/seconds lists a delay of a given length is chosen from.

#include <cstdint>
#include <vector>

namespace delay_code {

unsigned seconds_of(uint8_t code);
// The code of a number of seconds, rounded down onto the code's grid;
// anything past the last step gives 255.
uint8_t of_seconds(unsigned seconds);

// The choice lists for a delay shown as hours, minutes and seconds: up to
// 55 s every second to 10 and every 5 s, up to 590 s every 10 s, then whole
// minutes; from three hours on only whole hours.
struct time_lists {
    std::vector<int> minutes;
    std::vector<int> seconds;
};
time_lists lists_for(unsigned seconds);

// The entry of the list nearest to the value (the first of two equally
// near); -1 for an empty list.
int nearest_index(const std::vector<int>& items, int value);

}  // namespace delay_code
