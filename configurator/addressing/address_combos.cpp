// Address, scene and command combos and the address selection pair.

#include "configurator/addressing/address_combos.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/message_boxes.h"
#include "platform/controls/autocomplete_edit.h"

namespace dali_utilities {

namespace {

// Texts of the string table that these lists use, with the program's own
// wording where the loaded tables hold none.
struct resource_text {
    int id;
    const wchar_t* fallback;
};
// Searched by id, so the order of rows is free. An id that is neither here nor in the loaded
// tables yields an empty text. The ids 260 to 275 must stay consecutive in meaning, because
// fill_fade_rate_combo computes them as 260 + code.
constexpr resource_text resource_texts[] = {
    {165, L"Szene %d"}, {254, L"Alle (DALI Broadcast)"}, {255, L"Gruppe"}, {256, L"Einzeladresse"},
    {257, L"keine"},    {276, L"Lichtpegel  (DAP)"},     {624, L"Keiner"},
    {1151, L"Nicht verwendet"},
    // fade times by code
    {322, L"schnellste"}, {323, L"0,7sec"}, {324, L"1sec"}, {325, L"1,4sec"}, {326, L"2sec"}, {328, L"2,8sec"},
    {329, L"4sec"}, {342, L"5,6sec"}, {343, L"8sec"}, {344, L"11sec"}, {345, L"16sec"}, {346, L"23sec"},
    {347, L"32sec"}, {348, L"45sec"}, {359, L"64sec"}, {360, L"90sec"},
    // fade rates by code
    {260, L"nicht anwendbar"}, {261, L"358 steps/s"}, {262, L"253 steps/s"}, {263, L"179 steps/s"},
    {264, L"127 steps/s"}, {265, L"89,4 steps/s"}, {266, L"63,3 steps/s"}, {267, L"44,7 steps/s"},
    {268, L"31,6 steps/s"}, {269, L"22,4 steps/s"}, {270, L"15,8 steps/s"}, {271, L"11,2 steps/s"},
    {272, L"7,9 steps/s"}, {273, L"5,6 steps/s"}, {274, L"4 steps/s"}, {275, L"2,8 steps/s"},
    // commands 0..32 of the page command lists, the pseudo commands
    {283, L"OFF"}, {284, L"UP"}, {285, L"DOWN"}, {286, L"STEP UP"}, {287, L"STEP DOWN"}, {288, L"RECALL MAX"},
    {289, L"RECALL MIN"}, {290, L"STEPDOWN AND OFF"}, {291, L"ON AND STEPUP"}, {292, L"reserved"},
    {293, L"GOTO LAST ACTIVE LEVEL (DALI 2)"}, {294, L"reserved"}, {295, L"reserved"}, {296, L"reserved"},
    {297, L"reserved"}, {298, L"reserved"}, {299, L"GOTO SCENE 0"}, {300, L"GOTO SCENE 1"}, {301, L"GOTO SCENE 2"},
    {302, L"GOTO SCENE 3"}, {303, L"GOTO SCENE 4"}, {304, L"GOTO SCENE 5"}, {305, L"GOTO SCENE 6"},
    {306, L"GOTO SCENE 7"}, {307, L"GOTO SCENE 8"}, {308, L"GOTO SCENE 9"}, {309, L"GOTO SCENE 10"},
    {310, L"GOTO SCENE 11"}, {311, L"GOTO SCENE 12"}, {312, L"GOTO SCENE 13"}, {313, L"GOTO SCENE 14"},
    {314, L"GOTO SCENE 15"}, {315, L"keine Aktion"}, {361, L"Lichtpegel (DAP MASK)"}, {813, L"ADD TO GROUP"},
    {814, L"REMOVE FROM GROUP"},
    // macros
    {350, L"Makro:  GO HOME"}, {351, L"Makro:  MSensor AUTO"}, {352, L"Makro:  Sequenzieller Szenenaufruf"},
    {353, L"Makro:  Dynamische Szene"}, {354, L"Makro:  DALI- RESET"}, {355, L"Makro:  e-Power ON Level"},
    {356, L"Makro:  PCA- Kompatibilität"}, {357, L"Makro:  Benutzerdefinierte DALI- Befehle"},
    {358, L"Makro:  Sequenzielle Adressen"},
    // scenes
    {380, L"Szene 0"}, {381, L"Szene 1"}, {382, L"Szene 2"}, {383, L"Szene 3"}, {384, L"Szene 4"},
    {385, L"Szene 5"}, {386, L"Szene 6"}, {387, L"Szene 7"}, {388, L"Szene 8"}, {389, L"Szene 9"},
    {390, L"Szene 10"}, {391, L"Szene 11"}, {392, L"Szene 12"}, {393, L"Szene 13"}, {394, L"Szene 14"},
    {395, L"Szene 15"},
    // delays
    {410, L"keine Verzögerung"}, {411, L"1 sec"}, {412, L"2 sec"}, {413, L"5 sec"}, {414, L"10 sec"},
    {415, L"20 sec"}, {416, L"30 sec"}, {417, L"60 sec"}, {418, L"2 min"}, {419, L"5 min"}, {420, L"10 min"},
    {421, L"20 min"}, {422, L"30 min"}, {423, L"40 min"}, {424, L"50 min"}, {425, L"60 min"},
};
// Indexed by fade time code. The ids have gaps (326 is followed by 328, 329 by 342), so they
// cannot be computed from the code the way the fade rate ids are. Code 5 gives id 328, in the
// program's own wording "2,8sec".
constexpr int fade_time_text_ids[16] = {322, 323, 324, 325, 326, 328, 329, 342,
                                        343, 344, 345, 346, 347, 348, 359, 360};

QString resource(int id)
{
    std::wstring text = load_resource_string(id);
    // The scan does not stop at a hit, so if an id were entered twice the later row would win.
    if (text.empty())
        for (const resource_text& r : resource_texts)
            if (r.id == id) text = r.fallback;
    return QString::fromStdWString(text);
}

QString wide(const std::wstring& s) { return QString::fromStdWString(s); }

// Enabling undoes empty_and_disable: a value list that was switched off for broadcast or none
// becomes usable again as soon as it is refilled.
void reset(QComboBox& combo)
{
    combo.setEnabled(true);
    combo.clear();
}

// With no items left the current index is -1, which item_data turns into the value -1, so a
// disabled list never yields a stale group or address.
void empty_and_disable(QComboBox& combo)
{
    combo.clear();
    combo.setEnabled(false);
}

// Without the test, an index of -1 would give an invalid QVariant, whose toInt() is 0, and "no
// selection" would read as broadcast, group 0 or short address 0.
int item_data(const QComboBox& combo, int index)
{
    return index < 0 ? -1 : combo.itemData(index).toInt();
}

// Adds an item for each of the 64 short addresses, whether or not a device is there, so an unused
// address can be chosen too. unused_format must hold exactly one %d. The former selection is lost;
// a caller that needs it selects again afterwards.
void fill_devices(const std::shared_ptr<CDALINetwork>& network, QComboBox& combo, int device_class,
                  const char* unused_format, bool direct_children)
{
    // Clearing and refilling move the current index; blocked signals keep listeners from reacting
    // to a half-filled list. Listeners are not told of the new content either.
    const QSignalBlocker block(combo);
    // Holds back repainting while the 64 items are added; it has to be switched on again before
    // returning.
    combo.setUpdatesEnabled(false);
    reset(combo);
    for (int a = 0; a < 64; ++a) {
        std::wstring name;
        if (network) {
            device_ptr device;
            if (direct_children) {
                device = network->get_immediate_sub_device_at_address(a, device_class);
            } else {
                // Walks the device tree once per address. If several devices of the class share a
                // short address, the first one found gives the name.
                const auto found = network->filter_subdevices_recursively([&](const device_ptr& d) {
                    return d && d->device_class == device_class && d->short_address == a;
                });
                if (!found.empty()) device = found.front();
            }
            if (device) device->get_display_name(name, 2);
        }
        // The name is still empty when there is no network, no device or a device without a
        // display name; all three show the placeholder, such as "(A5)" for address 5.
        const QString text = name.empty() ? QString::asprintf(unused_format, a) : wide(name);
        combo_add_string_with_data(&combo, a, text);
    }
    combo.setUpdatesEnabled(true);
}

// A korrel_class of 0 or more picks the Korrel lists, a negative one the 16-bit lists. Every kind
// other than group gets the device list, so callers must sort out broadcast and none beforehand.
void fill_values_for(int kind, const std::shared_ptr<CDALINetwork>& network, QComboBox& values, int korrel_class)
{
    if (kind == address_kind_item::group) {
        if (korrel_class >= 0)
            fill_korrel_group_addresses(values);
        else
            fill_group_addresses(network, values);
    } else {
        if (korrel_class >= 0)
            fill_korrel_dev_addresses(network, korrel_class, values);
        else
            fill_dali_dev_addresses(network, values);
    }
}

}  // namespace

void fill_dali_dev_addresses(const std::shared_ptr<CDALINetwork>& network, QComboBox& combo)
{
    fill_devices(network, combo, device_class::control_gear, "(A%d)", false);
}

void fill_dali24_dev_addresses(const std::shared_ptr<CDALINetwork>& network, QComboBox& combo)
{
    fill_devices(network, combo, device_class::dali2_control_device, "(A%d\u00b2)", false);
}

// Looks only at the network's immediate sub-devices, whereas the gear and control device lists
// above search the whole tree below the network.
void fill_korrel_dev_addresses(const std::shared_ptr<CDALINetwork>& network, int device_class, QComboBox& combo)
{
    fill_devices(network, combo, device_class, "(eA%d)", true);
}

void fill_immediate_dev_addresses(const std::shared_ptr<CDALINetwork>& network, int device_class, QComboBox& combo,
                                  const char* unused_format)
{
    fill_devices(network, combo, device_class, unused_format, true);
}

std::wstring combo_text(int id) { return resource(id).toStdWString(); }

void fill_group_addresses(const std::shared_ptr<CDALINetwork>& network, QComboBox& combo)
{
    const QSignalBlocker block(combo);
    reset(combo);
    for (int g = 0; g < 16; ++g) {
        std::wstring text;
        if (network) network->get_group_name(g, text, 3);
        combo_add_string_with_data(&combo, g, text.empty() ? QString::asprintf("G%d", g) : wide(text));
    }
}

void fill_dali24_group_addresses(const std::shared_ptr<CDALINetwork>& network, QComboBox& combo)
{
    const QSignalBlocker block(combo);
    reset(combo);
    for (int g = 0; g < 32; ++g) {
        std::wstring text;
        if (network) network->get_dali24_group_text(g, text, 1);
        combo_add_string_with_data(&combo, g, text.empty() ? QString::asprintf("G%d\u00b2", g) : wide(text));
    }
}

// Takes no network because these groups carry fixed texts, "eG0" to "eG15".
void fill_korrel_group_addresses(QComboBox& combo)
{
    const QSignalBlocker block(combo);
    reset(combo);
    for (int g = 0; g < 16; ++g) combo_add_string_with_data(&combo, g, QString::asprintf("eG%d", g));
}

// Fills the kinds from the bits in allowed and then puts both combos into a consistent starting
// state through select_address. As no network is passed on, the value list holds placeholders at
// first; a later select_address or on_address_kind_changed with the network brings the names.
void init_address_selection(QComboBox& kinds, QComboBox& values, uint8_t allowed, int korrel_class)
{
    {
        const QSignalBlocker block(kinds);
        reset(kinds);
        struct item {
            uint8_t bit;
            int text;
            int data;
        };
        // The order here is the row order in the combo. With broadcast, group and short address
        // all offered, row numbers equal the item data, which get_selected_address_byte_by_index
        // depends on.
        constexpr item items[] = {{allowed_address_kinds::broadcast, 254, address_kind_item::broadcast},
                                  {allowed_address_kinds::group, 255, address_kind_item::group},
                                  {allowed_address_kinds::short_address, 256, address_kind_item::short_address},
                                  {allowed_address_kinds::none, 257, address_kind_item::none}};
        for (const item& i : items)
            if (allowed & i.bit) combo_add_string_with_data(&kinds, i.data, resource(i.text));
    }
    // Byte 0 selects none where it is offered; otherwise 254 asks for broadcast. If broadcast is
    // not offered either, select_address falls back to the first kind: allowed = 6 (group and
    // short address) starts on the group kind with its first group.
    select_address((allowed & allowed_address_kinds::none) ? 0 : 254, nullptr, kinds, values, korrel_class);
}

// Shows an address byte in the pair: picks the kind, fills the value list for it, then selects the
// value. When the kind is unknown or not offered, the first offered kind is shown instead and the
// result is false, so the caller can tell that the display differs from the byte.
bool select_address(uint8_t address_byte, const std::shared_ptr<CDALINetwork>& network, QComboBox& kinds,
                    QComboBox& values, int korrel_class)
{
    // The kind is changed by code here and the value list is filled directly below, so a connected
    // kind handler must not run as well and refill it.
    const QSignalBlocker block(kinds);
    // Nothing is remembered for the fallback at the end: -1 makes on_address_kind_changed take the
    // first value.
    int last_group = -1, last_address = -1;
    const bool none_offered = kinds.findData(address_kind_item::none) >= 0;
    // Has to come before decoding, since 0 is also the byte of short address 0. Where none is
    // offered, short address 0 therefore cannot be shown by this function.
    if (address_byte == 0 && none_offered) {
        combo_select_by_data(&kinds, address_kind_item::none, false);
        empty_and_disable(values);
        return true;
    }
    int kind = 0, address = 0;
    DALI::decode_address_byte(address_byte, kind, address);
    int wanted = -1;
    if (kind == dali_address_kind::broadcast)
        wanted = address_kind_item::broadcast;
    else if (kind == dali_address_kind::group)
        wanted = address_kind_item::group;
    else if (kind == dali_address_kind::short_address)
        wanted = address_kind_item::short_address;
    // The selection fails when this combo does not offer the kind, which leads to the fallback
    // below.
    if (wanted >= 0 && combo_select_by_data(&kinds, wanted, false)) {
        if (wanted == address_kind_item::broadcast) {
            empty_and_disable(values);
            return true;
        }
        // The list must be filled before the value is selected, as refilling drops any selection.
        // The result of the value selection does not affect the return value.
        fill_values_for(wanted, network, values, korrel_class);
        combo_select_by_data(&values, address, false);
        return true;
    }
    // An empty kinds combo gets index -1, for which the call below empties and disables the
    // values.
    kinds.setCurrentIndex(kinds.count() > 0 ? 0 : -1);
    on_address_kind_changed(network, kinds, values, last_group, last_address, korrel_class);
    return false;
}

// Refills the value list for the kind now selected and restores the value last used with that
// kind. It does not store the user's later choices; the caller collects those with
// get_selected_group_or_address and passes them in again.
void on_address_kind_changed(const std::shared_ptr<CDALINetwork>& network, QComboBox& kinds, QComboBox& values,
                             int& last_group, int& last_address, int korrel_class)
{
    const int kind = item_data(kinds, kinds.currentIndex());
    if (kind != address_kind_item::group && kind != address_kind_item::short_address) {
        empty_and_disable(values);
        return;
    }
    fill_values_for(kind, network, values, korrel_class);
    // A reference, so that the write below reaches the caller's variable for this kind and leaves
    // the other kind's memory alone.
    int& last = kind == address_kind_item::group ? last_group : last_address;
    // A remembered value that is negative or missing from the new list is replaced by the first
    // item, and the caller's memory is updated to match.
    if (last < 0 || !combo_select_by_data(&values, last, false)) {
        values.setCurrentIndex(values.count() > 0 ? 0 : -1);
        last = item_data(values, values.currentIndex());
    }
}

// Writes only the output that belongs to the current kind; with broadcast, none or no kind both
// keep their contents. This lets a caller pass its remembered group and address directly, and
// switching between kinds loses neither. An empty value list writes -1.
void get_selected_group_or_address(const QComboBox& kinds, const QComboBox& values, int& group, int& address)
{
    const int kind = item_data(kinds, kinds.currentIndex());
    if (kind == address_kind_item::group) group = item_data(values, values.currentIndex());
    if (kind == address_kind_item::short_address) address = item_data(values, values.currentIndex());
}

namespace {

// Builds the byte from kind and value. Group 3 gives (3 | 0x40) * 2 = 134, that is 0x86; short
// address 5 gives 10. The masks keep the value within 16 groups or 64 addresses. Broadcast ignores
// the value, because its value list is empty.
int address_byte_of(int kind, int value)
{
    switch (kind) {
    case address_kind_item::broadcast: return 254;
    case address_kind_item::group: return value < 0 ? -1 : ((value & 15) | 0x40) * 2;
    case address_kind_item::short_address: return value < 0 ? -1 : (value & 63) * 2;
    default: return -1;
    }
}

}  // namespace

int get_selected_address_byte(const QComboBox& kinds, const QComboBox& values)
{
    if (kinds.currentIndex() < 0) return -1;
    return address_byte_of(item_data(kinds, kinds.currentIndex()), item_data(values, values.currentIndex()));
}

// Uses row numbers in place of item data. This matches get_selected_address_byte only while rows
// 0, 1 and 2 of kinds are broadcast, group and short address and each value stands at the row of
// its own number. A kinds combo that leaves out broadcast shifts the rows and needs the data
// version.
int get_selected_address_byte_by_index(const QComboBox& kinds, const QComboBox& values)
{
    if (kinds.currentIndex() < 0) return -1;
    return address_byte_of(kinds.currentIndex(), values.currentIndex());
}

void fill_scene_combo(QComboBox& combo)
{
    combo.clear();
    const QString format = resource(165);
    // The format is copied for each scene because replace() changes the string in place; on a
    // shared string the first round would use up the placeholder and all items would read as scene
    // 0.
    for (int s = 0; s < 16; ++s) combo_add_string_with_data(&combo, s, QString(format).replace("%d", QString::number(s)));
}

// A null numbers is treated as an empty list, so at most the "none" item appears.
void fill_command_combo(QComboBox& combo, const int* numbers, bool with_none)
{
    combo.clear();
    if (with_none) combo_add_string_with_data(&combo, -1, resource(624));
    for (const int* n = numbers; n && *n >= 0; ++n) {
        // 999 stands for the direct light level entry, which takes its text from the string table
        // and not from a command row, so it is handled before the lookup.
        if (*n == 999) {
            combo_add_string_with_data(&combo, 999, resource(276));
            continue;
        }
        const dali16_command_row* row = DALI::find_command_row(*n);
        if (!row || !row->name) continue;
        combo_add_string_with_data(&combo, *n, QString::fromUtf8(row->name));
    }
}

std::shared_ptr<CDALIDevice> get_selected_tree_device()
{
    const auto& selected = addressing_hooks().selected_tree_device;
    // The hook may be unset, and calling an empty std::function throws, hence the test.
    return selected ? selected() : nullptr;
}

void select_or_add_command(QComboBox& combo, const int& number, bool add_missing)
{
    combo_select_dali_command(&combo, number, add_missing, [](int n) {
        std::wstring name;
        DALI::get_command_name(n, name);
        return name;
    });
}

// Signals are not blocked, so clearing a combo that had a selection can notify listeners; a caller
// that must not react has to block them itself.
void fill_dali16_command_list(QComboBox& combo, int device_type, bool include_reserved)
{
    combo.clear();
    for (const dali16_command_row* row : DALI::dali16_command_list_rows(device_type, include_reserved))
        combo_add_string_with_data(&combo, row->number, QString::fromUtf8(row->name));
}

void fill_korrel_command_list(QComboBox& combo, const int& device_class, bool flag)
{
    combo.clear();
    // Tested after the clear, so that a set flag leaves an empty list and not the previous class's
    // commands.
    if (flag) return;
    for (const dali16_command_row* row : DALI::korrel_command_list_rows(device_class))
        combo_add_string_with_data(&combo, row->number, QString::fromUtf8(row->name));
}

void fill_dali16_command_edit(CACEdit& edit, int device_type, bool include_reserved)
{
    edit.remove_all();
    for (const dali16_command_row* row : DALI::dali16_command_list_rows(device_type, include_reserved))
        edit.add_string(QString::fromUtf8(row->name));
}

void fill_korrel_command_edit(CACEdit& edit, const int& device_class, bool flag)
{
    edit.remove_all();
    // As in the combo form, the old names are already gone when the flag ends the call.
    if (flag) return;
    for (const dali16_command_row* row : DALI::korrel_command_list_rows(device_class))
        edit.add_string(QString::fromUtf8(row->name));
}

void fill_dsi_command_combo(QComboBox& combo, bool with_standard)
{
    combo.clear();
    if (with_standard) combo_add_string_with_data(&combo, 1000, QStringLiteral("standard DSI"));
    for (const DALI::dsi_command& c : DALI::dsi_commands())
        combo_add_string_with_data(&combo, c.number, QString::fromUtf8(c.name));
}

void fade_time_text(std::wstring& out, int code, bool with_code)
{
    // The mask keeps the index inside the 16 entries for any code; the prefix prints the code as
    // it was passed. Code 5 with prefix becomes "[5]      " followed by the text of id 328.
    const QString text = resource(fade_time_text_ids[code & 15]);
    out = with_code ? (QStringLiteral("[%1]      ").arg(code) + text).toStdWString() : text.toStdWString();
}

void fill_fade_time_combo(QComboBox& combo, bool with_first_item, int first_item_string_id)
{
    // Read before clear(), which discards the selection.
    const int kept = combo_get_selected_data_or_none(&combo);
    combo.clear();
    if (with_first_item) combo_add_string_with_data(&combo, -1, resource(first_item_string_id));
    for (int code = 0; code <= 15; ++code)
        combo_add_string_with_data(&combo, code,
                                   QStringLiteral("[%1]      ").arg(code) + resource(fade_time_text_ids[code]));
    // If the kept value is not among the new items, findData returns -1 and the combo is left
    // without a selection.
    combo.setCurrentIndex(combo.findData(kept));
}

void fill_fade_rate_combo(QComboBox& combo, bool with_none)
{
    const int kept = combo_get_selected_data_or_none(&combo);
    combo.clear();
    if (with_none) combo_add_string_with_data(&combo, -1, resource(1151));
    // Starts at 1: id 260, the text of code 0, is left out here. Code 7 uses id 267, "44,7
    // steps/s" in the program's own wording.
    for (int code = 1; code <= 15; ++code)
        combo_add_string_with_data(&combo, code, QStringLiteral("[%1]      ").arg(code) + resource(260 + code));
    combo.setCurrentIndex(combo.findData(kept));
}

void DALI::fillDALIDevAddresses(const std::shared_ptr<CDALINetwork>& network, QComboBox& combo)
{
    fill_dali_dev_addresses(network, combo);
}

void DALI::fill_korrel_dev_addresses(const std::shared_ptr<CDALINetwork>& network, int device_class, QComboBox& combo)
{
    // The namespace must be spelled out: inside this member the plain name finds the member itself
    // first, and the call would recurse without end.
    dali_utilities::fill_korrel_dev_addresses(network, device_class, combo);
}

void DALI::fill_DALI24_dev_addresses(const std::shared_ptr<CDALINetwork>& network, QComboBox& combo)
{
    fill_dali24_dev_addresses(network, combo);
}

}  // namespace dali_utilities

void show_arc_power_as_percent(QWidget* window, const uint8_t& level)
{
    // Without a window the call does nothing, so callers may pass the result of a failed control
    // lookup.
    if (!window) return;
    std::wstring text;
    dali_utilities::DALI::arc_power_to_percent_text(level, text, false);
    set_window_text_if_changed(window, QString::fromStdWString(text));
}
