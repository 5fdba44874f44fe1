#include "configurator/pages/framework/gear_tool_services.h"

#include <exception>

#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/pages/framework/gear_tool_panel.h"

void install_gear_tool_services()
{
    // QUERY COLOUR VALUE with DTR0 240 gives the colour type, then the
    // type's report values; RGBWAF asks only the assigned channels and
    // counts as read when every one of them answered.
    gear_tool_hooks().query_actual_colour = [](CDALIDevice& device,
                                               uint8_t channel_mask) -> std::optional<actual_colour_answer> {
        try {
            actual_colour_answer answer;
            if (!DT8DeviceIO::read_report_colour(device, answer.type, answer.value, channel_mask)) return std::nullopt;
            return answer;
        } catch (const std::exception&) {
            // A bus that went away mid-poll: no colour this time.
            return std::nullopt;
        }
    };
}
