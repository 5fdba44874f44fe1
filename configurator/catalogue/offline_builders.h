#pragma once
// The offline device builders: each makes a device node under a network as
// a bus scan would have made it (type, class, short address and the
// identification the real device reports), gives it its settings and, on a
// network on the virtual bus, a simulated twin registered with that bus. On
// a network with a real interface no twin is made and the node is marked
// offline, so that nothing is ever sent to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "configurator/model/dali_device.h"

class CDALINetwork;
class SimDeviceInterface;
struct offline_device_request;

// The type id of the LED dimmers of an article, as the offline builder
// gives it; -1 for an article that is no LED dimmer or that several types
// share.
int32_t led_dimmer_article_type(int32_t article);
// The type id the builders give a device of the article they store with it
// (the ZR controllers, the relay modules, the DALI-2 switch, the ZR4L and
// the QV2 sensor), told apart by suffix, product code and GTIN where one
// article serves several types; -1 when no builder row, or several rows of
// different types, fit.
int32_t offline_article_type(const CDALIDevice& found);

// The process-wide offline identification counter (starts at 100).
uint32_t next_offline_identification_number(CDALIDevice& parent);
void reset_offline_identification_counter(uint32_t value = 100);

// Production week and year byte of a calendar date: week (day of year + 6)
// / 7, one more when the weekday (Sunday = 1) comes before that of 1 January.
struct production_date {
    uint8_t week = 0;
    uint8_t year = 0;
};
production_date production_date_of(int year, unsigned month, unsigned day);
production_date production_date_today();

// What a simulated twin is made with. The simulated families of the
// simulation library register a maker for their class names; a class name no
// maker builds gets the nearest simulated family of the tree (DALI-2 gear or
// the maker's 24-bit control device; the ZRVL power supply is the
// catalogue's own).
struct simulated_twin_request {
    std::string_view class_name;
    bool gear = false;
    int parameter = 0;  // the class's constructor argument (variant, button count, ...)
    uint64_t identification = 0;
    uint8_t short_address = 0;
    uint32_t firmware = 0;  // composite version, 0 none
};
using simulated_family_maker = std::function<std::unique_ptr<SimDeviceInterface>(const simulated_twin_request&)>;
void register_simulated_families(simulated_family_maker maker);

// What the families' settings libraries do for a new offline device
// (factory-new settings values); unset: the settings stay as the factory made
// them.
struct offline_settings_services {
    std::function<void(CDALIDevice& device)> apply_offline_defaults;
};
offline_settings_services& offline_settings_hooks();

using offline_node = std::shared_ptr<CDALIDevice>;

// Control gear.
offline_node make_offline_led_dimmer(offline_node parent, const int& channels, const int& part_index, bool voltage,
                                     bool composite, const int& device_type, const int& rating,
                                     const std::string& suffix, const uint8_t& product_code,
                                     const uint32_t& firmware, const int& short_address);
// The dialog's LED dimmer: one node per unit the dimmer leaves the factory
// with (every channel, or one colour unit for a dimmer whose first device
// type is 8), the first at the short address and the others at the next
// free gear addresses, sharing one identification number and one twin;
// null when not enough gear addresses are free.
offline_node make_offline_led_dimmer_units(offline_node parent, const int& channels, bool voltage, bool composite,
                                           const int& device_type, const int& rating, const std::string& suffix,
                                           const uint8_t& product_code, const uint32_t& firmware,
                                           const int& short_address);
// A driver of one of our own LED driver models (products' led_driver_models),
// every channel a gear of its own at the shown address and the next free
// ones; the first channel, or null when the addresses run out.
struct led_driver_model;
offline_node make_offline_led_driver_model(offline_node parent, const led_driver_model& model, uint32_t firmware,
                                          int short_address);
int offline_led_dimmer_units(int channels, int device_type);
// The addresses of `units` channels from `first` on (the next free gear
// addresses above it, then below); empty when not enough are free.
std::vector<uint8_t> offline_channel_addresses(const CDALIDevice& network, int first, int units);
offline_node make_offline_rtc(offline_node parent, const int& short_address, const uint32_t& firmware);
offline_node make_offline_circadian_controller(offline_node parent, const int& short_address, const std::string& suffix);
offline_node make_offline_expander(offline_node parent, const int& short_address, uint32_t article,
                                   const std::string& suffix, const uint32_t& firmware);
offline_node make_offline_relay_module(offline_node parent, const int& short_address, int variant, uint32_t firmware);
offline_node make_offline_blind_actuator(offline_node parent, const int& short_address, int variant, uint32_t firmware);
offline_node make_offline_vor2ezir_gear(offline_node parent, const int& short_address);
offline_node make_offline_dt8_to_dt6_converter(offline_node parent, const int& short_address);
offline_node make_offline_horticulture_gear(offline_node parent, const int& short_address);
// The SD sequencer: gear that keeps only its groups; no twin, so offline.
offline_node make_offline_sequencer_sd(offline_node parent, const int& short_address);

// Control devices.
offline_node make_offline_korrel_switch(offline_node parent, const int& short_address);
offline_node make_offline_zr_plus(offline_node parent, const int& short_address);
// The KOLM input device and the QMTouch panel (Korrel class 5, no twin).
offline_node make_offline_kolm(offline_node parent, const int& short_address);
offline_node make_offline_qmtouch(offline_node parent, const int& short_address);
// The DALI-2 rotary switch (type 408 with its own article, no twin); "latest"
// or no firmware gives 2.1.0.
offline_node make_offline_rotary_switch(offline_node parent, const int& short_address, const uint32_t& firmware);
offline_node make_offline_korrel_sensor(offline_node parent, const int& short_address, uint32_t article,
                                        const std::string& suffix, const uint32_t& firmware);
offline_node make_offline_korrel_0_10v_interface(offline_node parent, const int& short_address, uint32_t article,
                                                 const std::string& suffix, const uint32_t& firmware);
offline_node make_offline_korrel_lcd(offline_node parent, const int& short_address, uint32_t article,
                                     const std::string& suffix, const uint32_t& firmware);
offline_node make_offline_rotary_device(offline_node parent, const int& short_address, const std::string& suffix,
                                        const uint32_t& firmware);
offline_node make_offline_qv2_sensor(offline_node parent, const int& short_address, uint32_t article,
                                     const std::string& suffix, const uint32_t& firmware);
offline_node make_offline_zr4l(offline_node parent, const int& short_address, uint32_t article, const std::string& suffix);
offline_node make_offline_dali2_switch(offline_node parent, const int& short_address, uint32_t article,
                                       const std::string& suffix);
offline_node make_offline_qv_air(offline_node parent, const int& short_address, uint32_t article);
offline_node make_offline_zrvl_power_supply(offline_node parent, const int& short_address, uint32_t article,
                                            const std::string& suffix);
offline_node make_offline_zr_controller(offline_node parent, const int& short_address, int variant, uint32_t firmware);
offline_node make_offline_jt_device(offline_node parent, const int& short_address, int variant, uint32_t firmware);
offline_node make_offline_touch_panel(offline_node parent, const int& short_address);
offline_node make_offline_softstart(offline_node parent, const int& short_address);
offline_node make_offline_qvswitch(offline_node parent, const int& short_address, const uint8_t& variant,
                                   uint32_t firmware);
offline_node make_offline_zephal_group_transmitter(offline_node parent, const int& short_address);
offline_node make_offline_zephal_group_receiver(offline_node parent, const int& short_address);
offline_node make_offline_sequencer(offline_node parent, const int& short_address, const std::string& suffix,
                                    uint32_t firmware);
offline_node make_offline_psrtc(offline_node parent, int short_address, const std::string& suffix, uint32_t firmware);
offline_node make_offline_rtc_sequencer(offline_node parent, int short_address, int variant, uint32_t firmware);

// The families the dialog offers beside its catalogue categories, so that an
// installation can be prepared offline for every family with a page of its
// own: the kinds of our own product data (33 to 36) and, from 40 on, one
// plain device of each further family, built like the others (identification,
// settings with their factory values) with the simulated twin where the
// simulated devices have a class for it, else offline.
struct offline_plain_family {
    int category = 0;
    const wchar_t* name = L"";
    int32_t device_class = 0;
    int32_t type = 0;
    uint32_t firmware = 0;         // composite
    const char* twin = nullptr;    // the simulated class; null: none
    int parameter = 0;             // the simulated class's constructor argument
    int32_t article = 0;           // 0: none stored
};
std::span<const offline_plain_family> offline_plain_families();
const offline_plain_family* find_offline_plain_family(int category);
// The family name of a device of one of those families (or of the expander
// without an article), by class and type; null for none. The catalogue names
// such devices by it when no product row names them.
const wchar_t* offline_family_name_of(int32_t device_class, int32_t type);
// The device class a category's devices get (0 gear, 257 24-bit control
// device, 4 to 7 the Korrel classes); -1 for a category without one fixed.
int offline_category_class(int category);

// The offline devices dialog's device kinds (its request) to the builders;
// null when the kind has no builder or the inputs were refused.
offline_node build_offline_device(CDALINetwork& network, const offline_device_request& request);
