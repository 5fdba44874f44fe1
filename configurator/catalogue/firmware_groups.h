#pragma once
// The firmware update dialog's device lists: which device kinds each group
// offers. A kind is a firmware catalogue entry (get_firmware_catalogue_entry:
// the dialog's kinds and the catalogue's entries are one numbering, 86 the
// gateway, 87 and 223 the USB interfaces); the devices of a kind are found
// by asking that rule for every type id, class, Korrel sub-id and product
// code the catalogue knows, so the lists follow the rule and never a second
// copy of its tables. A kind is offered only when the installed firmware
// values hold its bootloader target (no image ships: nothing is offered
// until one is configured).
//
// The rule of the groups (the Parts name the groups, not their members):
// - 714 "All": every offered kind.
// - 715 "DALI Relay Devices": kinds of the relay modules (gear served by the
//   relay module I/O).
// - 716 "Device Type 8": kinds of the colour gear (the LED dimmers whose
//   device-type list holds 8, the DT8-to-DT6 converter).
// - 743 "Dimmers": the other kinds of dimming gear (LED dimmers, 0-10 V and
//   phase dimmers, dim-to-warm, horticulture, ZERA sockets).
// - 717 "Input Devices": the Korrel sensors and switch couplers (classes 4
//   and 5) and the DALI-2 input devices (push-button couplers, ZR
//   controllers, rotary devices, presence and light sensors, touch panels,
//   0-10 V inputs).
// - 901 "DALI 24-bit Geräte": kinds whose bootloader target is a control
//   device (24-bit frames).
// - 718 "Misc": gateways, interfaces and every kind no group but "All"
//   lists.
// Each list is sorted by its texts (then kinds); a text two kinds share
// names its kind; a kind whose devices the catalogue cannot name is
// "Device kind <n>".

#include <cstdint>
#include <vector>

#include "configurator/firmware/firmware_download_model.h"

// One device the catalogue gives a kind to.
struct firmware_kind_member {
    int32_t type = 0;
    int32_t device_class = 0;
    int product_code = -1;  // -1: not read
    int32_t sub_id = 0;     // Korrel sub-id, 0 none
};

// The catalogue's devices of a kind (empty for a kind it does not name).
const std::vector<firmware_kind_member>& firmware_kind_members(uint32_t kind);
// Every kind the catalogue names, ascending.
std::vector<uint32_t> catalogue_firmware_kinds();

std::vector<device_kind_entry> firmware_group_entries(int group_text_id);

// Fills firmware_dialog_hooks().group_entries.
void install_firmware_group_lists();
