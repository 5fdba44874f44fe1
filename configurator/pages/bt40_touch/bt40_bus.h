#pragma once
// The BT40 page's bus traffic, run on the page's worker thread: the
// header of a read (firmware, type, active layout, slot count and mask,
// start layout, the four header bytes of every used layout), the general
// parameters, one layout with its second part, and the writes of the
// General tab, of one layout and of the whole panel. Queries and writes are
// Korrel frames to the page's own device; layouts are the device's
// parameter lists 0..31, the proximity record list 32.
//
// A missing answer makes the read false but keeps every field that was
// answered; the validity bits of unanswered fields stay cleared. Writes of
// single frames are not checked by answer; list writes decide the result.

#include <cstdint>
#include <functional>
#include <optional>

#include "configurator/pages/bt40_touch/bt40_settings.h"

class CDALIDevice;
class progress_page;

// The firmware features the traffic depends on, as the page asks them.
struct bt40_features {
    bool bt_version = false;      // 50: the BT version query
    bool proximity = false;       // 51: the proximity record
    bool active_layout = false;   // 53: the active layout query and "Set"
    bool layout_pairs = false;    // 54: two-part layouts
};

namespace bt40_bus {

inline constexpr uint8_t proximity_list = 32;

// Steps 0x32 .. the layout headers of a read into the device settings; false
// when the firmware or the slot count or mask or a header went unanswered,
// or the panel tells another type id (wrong_type then set).
bool read_header(CDALIDevice& device, DALITouchBT40DeviceSettings& s, const bt40_features& f, bool& wrong_type,
                 progress_page* progress = nullptr);
// The four slot-mask bytes, least significant first; false unless all answer.
bool query_layout_slot_mask(CDALIDevice& device, uint32_t& mask);
bool read_general_parameters(CDALIDevice& device, DALITouchBT40DeviceSettings& s, const bt40_features& f,
                             progress_page* progress = nullptr);
// The slot's list, and that of its second part, into the device settings.
bool read_layout(CDALIDevice& device, DALITouchBT40DeviceSettings& s, const bt40_features& f, int slot,
                 progress_page* progress = nullptr);

// The General tab's write: features, power-up and its destination, the
// PIN while it is enabled, the proximity record while it is enabled.
bool write_general(CDALIDevice& device, const DALITouchBT40DeviceSettings& working, progress_page* progress = nullptr);
// A layout tab's write: the start layout when it changed, then the slot's
// list and its second part's. std::runtime_error "invalid layout index"
// for a slot outside 0..31.
bool write_layout(CDALIDevice& device, const DALITouchBT40DeviceSettings& working,
                  const DALITouchBT40DeviceSettings& stored, const bt40_features& f, int slot,
                  progress_page* progress = nullptr);
// Everything: the General tab's frames, the start layout, and all 32 lists,
// a slot without loaded content as an empty layout (the single entry 0). A
// frame or list that did not go out makes the result false, and the rest is
// still sent. written is called right after each loaded slot's list went out.
using slot_written = std::function<void(int slot, const layout_record& record)>;
bool write_all(CDALIDevice& device, const DALITouchBT40DeviceSettings& working, progress_page* progress = nullptr,
               const slot_written& written = {});

// The layout the panel shows now (0xC7); none without an answer.
std::optional<uint8_t> query_active_layout(CDALIDevice& device);
// "Set": the panel shows the slot (0x86 with the slot), then, after 100 ms,
// the layout it answers to show.
std::optional<uint8_t> set_active_layout(CDALIDevice& device, uint8_t slot);
// Removes a layout from the panel: under INITIALISE its list (and its
// second part's, when second is a slot) becomes the single entry 0, then
// TERMINATE. False when a list write failed (TERMINATE is sent all the same).
bool remove_layout(CDALIDevice& device, int slot, int second);
// (One layout's list under INITIALISE and TERMINATE, as adding a layout
// reads a copied layout and writes the new one: the page's
// read_layout_list_task and write_layout_list_task, defined with these.)

}  // namespace bt40_bus
