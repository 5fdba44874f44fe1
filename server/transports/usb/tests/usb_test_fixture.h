#pragma once
// A scripted backend installed for one test, the test's USB ids, and a
// scripted USB DALI interface that answers the reports the device sends.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server/transports/usb/hid_layer.h"
#include "server/transports/usb/tests/scripted_hid_backend.h"
#include "server/transports/usb/usb_build_settings.h"
#include "server/transports/usb/usb_reports.h"

namespace server::usb::testing {

inline constexpr uint16_t test_vendor = 0x1209;
inline constexpr uint16_t test_interface_product = 0x00A1;
inline constexpr uint16_t test_other_product = 0x00A2;
inline constexpr uint16_t test_cdc_product = 0x00A3;

// The interface side: version answers and one report per frame.
struct scripted_interface {
    std::atomic<bool> silent{false};     // frames get no report back
    std::atomic<int> answer{0xFE};       // the answer byte; < 0: report "no answer"
    std::atomic<int> sequence_offset{0};  // added to the echoed sequence number
    std::atomic<bool> echo{false};       // report the frame itself before its answer

    static report input(uint8_t type, uint8_t status, uint32_t data, uint8_t sequence)
    {
        report r(65, 0);
        r[1] = type;
        r[2] = status;
        r[3] = uint8_t(data >> 24);
        r[4] = uint8_t(data >> 16);
        r[5] = uint8_t(data >> 8);
        r[6] = uint8_t(data);
        r[9] = sequence;
        return r;
    }

    std::vector<report> operator()(const report& out)
    {
        if (out.size() < 3) return {};
        if (out[1] == 0x01) {  // version query
            report r(65, 0);
            r[1] = 0x01;
            if (out[2] == 0) {
                r[4] = 0x01;  // version bits 24..31
                r[5] = 0x02;  // bits 16..23
            } else {
                r[2] = 0x00;
                r[3] = 30;    // bits 0..15
                r[4] = 5;     // hardware number
                r[5] = 'A';
            }
            return {r};
        }
        if (out[1] == 0x12 && !silent) {
            const uint8_t seq = uint8_t(out[2] + sequence_offset);
            const int a = answer;
            std::vector<report> replies;
            if (echo)
                replies.push_back(input(0x12, 3, uint32_t(out[5]) << 24 | uint32_t(out[6]) << 16 |
                                                     uint32_t(out[7]) << 8 | out[8], seq));
            replies.push_back(a < 0 ? input(0x12, 1, 0, seq) : input(0x12, 2, uint32_t(a), seq));
            return replies;
        }
        if (out[1] == 0x40) {  // a generic request: first a bus frame, then its answer
            report r(65, 0);
            r[1] = 0x40;
            r[2] = 0x99;
            return {input(0x11, 3, 0xFF05, 0), r};
        }
        return {};
    }
};

class usb_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        usb_build_settings s;
        s.usb_vendor_id = test_vendor;
        s.usb_product_id_interface = test_interface_product;
        s.usb_product_id_other = test_other_product;
        s.usb_product_ids_cdc = {test_cdc_product, 0};
        set_usb_settings(s);
        backend = std::make_shared<scripted_hid_backend>();
        set_hid_backend(backend);
    }
    void TearDown() override
    {
        hid_clear_device_list();
        set_hid_backend(nullptr);
    }

    // Plugs an interface answered by `iface` and lists it; returns its key.
    uint32_t plug_interface(const std::string& path, const std::wstring& serial, scripted_interface* iface,
                            uint16_t product = test_interface_product)
    {
        responder r;
        if (iface) r = [iface](const report& out) { return (*iface)(out); };
        backend->plug(make_probe(path, test_vendor, product, serial), r);
        hid_rescan();
        return make_device_key(parse_serial_number(serial), product);
    }

    template <class Pred>
    static bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(3000))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::shared_ptr<scripted_hid_backend> backend;
};

}  // namespace server::usb::testing
