#pragma once
// A bus interface for tests: it records every message that reaches it in
// the log form of the send path and answers from a script.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/bus/bus_interface.h"
#include "configurator/sending/device_send.h"

struct wire_frame {
    int type;
    uint32_t data;
    int flags;
    int address;
    int dtr_dt;
    int extra;

    std::string text() const
    {
        std::string out;
        frame_log_text(out, static_cast<uint16_t>(type), data, flags, dtr_dt);
        return out;
    }
};

class scripted_bus : public BaseDALIBusInterface {
public:
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        check_abort();
        sent.push_back({type, data, flags, address, dtr_dt, extra});
        if (!results.empty()) {
            const int r = results.front();
            if (results.size() > 1 || !repeat_last) results.pop_front();
            return r;
        }
        return answer ? answer(sent.back()) : -2;
    }
    bool supports_dali24() override { return dali24; }
    bool supports_dali25() override { return dali25; }
    bool supports_dali32() override { return dali32; }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& f : sent) out.push_back(f.text());
        return out;
    }

    std::vector<wire_frame> sent;
    // Results given in order before `answer` is asked; with repeat_last the
    // last one stays.
    std::deque<int> results;
    bool repeat_last = false;
    std::function<int(const wire_frame&)> answer;
    bool dali24 = true;
    bool dali25 = true;
    bool dali32 = false;
};

// A network on a scripted bus with one gear device (short address 3).
struct scripted_network {
    scripted_network()
    {
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, 3, device_class::control_gear);
    }
    std::shared_ptr<scripted_bus> bus = std::make_shared<scripted_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    device_ptr device;
};
