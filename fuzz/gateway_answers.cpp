// What gateways and the lookup services answer the configuration program:
// the IoT gateway's REST bodies (JSON, read into its records) and the XML of
// the public-address and place services. The first byte picks the reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/quiet_log.h"
#include "configurator/io/control/ulvo_records.h"
#include "configurator/io/control/ulvo_transport.h"
#include "configurator/tree/internet_lookups.h"

namespace {

template <class Record>
void read_list(const nlohmann::json& answer, const char* member)
{
    std::vector<Record> list;
    replace_list_from_json(answer, member, list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: {
        const auto answer = parse_answer_body(body);
        if (!answer) break;
        // The readers' own refusals: checked member access throws these.
        try {
            (void)answer->get<ulvo_scan_status>();
        } catch (const nlohmann::json::exception&) {
        }
        try {
            read_list<ulvo_sensor>(*answer, "sensors");
        } catch (const nlohmann::json::exception&) {
        }
        try {
            read_list<trigger_action>(*answer, "triggerActions");
        } catch (const nlohmann::json::exception&) {
        }
        try {
            read_list<ulvo_polling_entry>(*answer, "polling");
        } catch (const nlohmann::json::exception&) {
        }
        break;
    }
    case 1: (void)lookups::parse_geolocation(body); break;
    default: {
        std::string address;
        int family = 0;
        lookups::parse_public_ip(body, address, family);
        break;
    }
    }
    return 0;
}
