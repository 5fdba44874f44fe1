/*
 * Works out which firmware kinds each group of the update dialog offers, by asking the firmware
 * catalogue rule about made-up devices and noting which kind each one gets. The resulting
 * kind-to-members map is built on first use and shared by every later query. A list request takes
 * the catalogue's kinds plus the fixed ones, drops those without a bootloader target, tests the
 * rest against the group, names them through device_display_name, then sorts them and tells equal
 * names apart. The dialog reaches this through a hook, so the install function has to run before
 * its lists can come from here.
 */
#include "configurator/catalogue/firmware_groups.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/catalogue/names.h"
#include "configurator/firmware/bootloader_target.h"
#include "configurator/io/io_factory.h"
#include "configurator/model/dali_device.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/device_queries.h"

namespace {

namespace group {
// These values are what callers pass as group_text_id. An id not listed here falls through
// in_group to member_in, which answers false, so its list is empty.
inline constexpr int all = 714, relays = 715, colour = 716, inputs = 717, misc = 718, dimmers = 743, dali24 = 901;
}

// The colour gear: the LED dimmer rows that carry device type 8 and the
// DT8-to-DT6 converter.
constexpr int32_t colour_types[] = {360, 361, 362, 366, 367, 368, 369, 370, 371,
                                    372, 373, 374, 375, 388, 454};
// The I/O families of the DALI-2 input devices and of the relay modules.
constexpr std::string_view input_families[] = {"DALI2ZR4LIO",       "DALI2_ZR_IO",          "DALIDrehGIO",
                                               "DALI_QV2_IO",       "DALI_TP2_IO",          "DALI2_QVSwitch_IO",
                                               "DALI_ROT_NFC_Btn_IO", "DALI_QV_AIR_IO",     "dali2_rot_nfc_n_io",
                                               "DALI_JT_IO",        "c0_10v_DALI2_IO"};
constexpr std::string_view relay_family = "dali2_rm_io";
// The I/O families of dimming gear (LED dimmers, 0-10 V and phase dimmers,
// dim-to-warm, horticulture, ZERA sockets).
constexpr std::string_view dimmer_families[] = {"DALI2LedDimmersIO", "DALI_0_10V_IO",     "dali2_0_10v_io",
                                                "dali_pd2_io",       "DT6Vor2EzirIO",     "DALIVavezeZazoIO",
                                                "zera_dali_socket_io"};
// Kinds offered even if no probe yields them. in_group puts them in "All" and "Misc" and keeps
// them out of the member-based groups; the 24-bit group looks at their bootloader target alone.
constexpr int fixed_kinds[] = {target_kind::gateway, target_kind::dali2_usb, target_kind::usb_hid,
                               target_kind::interface_bootloader, target_kind::interface_bootloader_2};

// What varies the rule: the class and type, the Korrel sub-ids it names, the
// product code, the two articles it names, and firmware 3.0.0 (types 261 and
// 274 change their entry there).
std::map<uint32_t, std::vector<firmware_kind_member>> probe_catalogue()
{
    std::map<uint32_t, std::vector<firmware_kind_member>> out;
    // Identities already recorded per kind. Article and firmware version are not part of a member,
    // so probes that differ just in these would otherwise add the same member up to six times.
    std::map<uint32_t, std::set<std::tuple<int32_t, int32_t, int, int32_t>>> seen;
    const auto add = [&](uint32_t kind, const firmware_kind_member& m) {
        // Kind 0 is treated as "no catalogue entry" and leaves no trace in the map.
        if (kind == 0) return;
        if (seen[kind].insert({m.type, m.device_class, m.product_code, m.sub_id}).second) out[kind].push_back(m);
    };
    // Korrel devices: classes 4 to 7, types 0 to 15, sub-ids 1000 to 1030.
    for (int32_t cls = 4; cls <= 7; ++cls)
        for (int32_t type = 0; type <= 15; ++type)
            for (int32_t sub = 999; sub <= 1030; ++sub) {
                CDALIDevice probe;
                probe.device_class = cls;
                probe.type = type;
                // 999 is just the loop's extra first value and stands for "no sub-id": it is
                // passed on as 0, so the passes cover 0 and then 1000 to 1030.
                probe.set_extype(sub == 999 ? 0 : sub);
                add(get_firmware_catalogue_entry(probe), {type, cls, -1, sub == 999 ? 0 : sub});
            }
    // Gear and control devices: the catalogue's type ids from 256 on.
    static constexpr int32_t articles[] = {-1, catalogue_article::fw_355, catalogue_article::fw_426};
    for (int32_t type = 256; type < 512; ++type) {
        const io_factory_row* row = find_io_factory_row(type);
        // Types without a factory row are probed as control gear, and so is type 328 even if its
        // row belongs to the control family. The class matters beyond the probe, because member_in
        // later sorts the member by it.
        const int32_t cls = row && row->family == io_factory_row::control && type != 328
                                ? device_class::dali2_control_device
                                : device_class::control_gear;
        for (int32_t article : articles)
            for (bool v3 : {false, true}) {
                // A fresh probe for each article and firmware variant: the validity bits set below
                // are not taken back, so reusing one probe would carry an article or version into
                // the next variant.
                CDALIDevice probe;
                probe.device_class = cls;
                probe.type = type;
                if (article >= 0) {
                    probe.article_number = article;
                    probe.set_valid(device_valid::article_number);
                }
                if (v3) probe.set_firmware_version(cv(3, 0, 0));
                // The code not read first, then every code.
                for (int code = -1; code <= 255; ++code) {
                    if (code >= 0) {
                        probe.product_code = static_cast<uint8_t>(code);
                        probe.set_valid(device_valid::product_code);
                    }
                    // Reached 256 types x 3 articles x 2 firmware states x 257 codes = 394752
                    // times, which is why the result is kept and not rebuilt per list.
                    add(get_firmware_catalogue_entry(probe), {type, cls, code, 0});
                }
            }
    }
    return out;
}

const std::map<uint32_t, std::vector<firmware_kind_member>>& catalogue_kinds()
{
    // Built on the first call and not changed afterwards, so references into the map stay valid
    // until the program ends.
    static const auto kinds = probe_catalogue();
    return kinds;
}

bool is_fixed(uint32_t kind)
{
    return std::find(std::begin(fixed_kinds), std::end(fixed_kinds), static_cast<int>(kind)) != std::end(fixed_kinds);
}

bool in_group(uint32_t kind, const std::vector<firmware_kind_member>& members, int group_id);

// Tells whether one device belongs to a member-based group; "All", "Misc" and the 24-bit group are
// decided in in_group and give false here.
bool member_in(const firmware_kind_member& m, int group_id)
{
    const io_factory_row* row = find_io_factory_row(m.type);
    // A type without a factory row has an empty family, which equals none of the listed ones.
    const std::string_view family = row ? row->class_name : std::string_view{};
    const bool korrel = m.device_class != device_class::control_gear &&
                        m.device_class != device_class::dali2_control_device;
    switch (group_id) {
    case group::relays: return m.device_class == device_class::control_gear && family == relay_family;
    case group::colour:
        return m.device_class == device_class::control_gear &&
               std::find(std::begin(colour_types), std::end(colour_types), m.type) != std::end(colour_types);
    case group::dimmers:
        // Colour wins over dimmer for the same device. The test is per member, so a kind that has
        // both colour and plain dimming members appears in both groups.
        return m.device_class == device_class::control_gear && !member_in(m, group::colour) &&
               std::find(std::begin(dimmer_families), std::end(dimmer_families), family) != std::end(dimmer_families);
    case group::inputs:
        // Korrel classes other than 4 and 5 belong to no member-based group, so their kinds end up
        // in "Misc" unless another member or the bootloader target places them.
        if (korrel) return m.device_class == 4 || m.device_class == 5;
        return m.device_class == device_class::dali2_control_device &&
               std::find(std::begin(input_families), std::end(input_families), family) != std::end(input_families);
    default: return false;
    }
}

// Decides a whole kind; one matching member is enough, and a kind without members matches no
// member-based group.
bool in_group(uint32_t kind, const std::vector<firmware_kind_member>& members, int group_id)
{
    switch (group_id) {
    case group::all: return true;
    case group::dali24: {
        // Judged by the bootloader target and not by the members, so a kind may be listed here and
        // under "Input Devices" as well.
        const std::optional<bootloader_target> target = find_bootloader_target(static_cast<int>(kind));
        return target && target->control_device();
    }
    case group::misc:
        if (is_fixed(kind)) return true;
        // "Misc" is what the other groups leave over. The recursion is one level deep because the
        // list holds neither "Misc" nor "All"; a new group has to be added here too, or its kinds
        // would show up in both.
        for (int g : {group::relays, group::colour, group::dimmers, group::inputs, group::dali24})
            if (in_group(kind, members, g)) return false;
        return true;
    default:
        if (is_fixed(kind)) return false;
        return std::any_of(members.begin(), members.end(),
                           [&](const firmware_kind_member& m) { return member_in(m, group_id); });
    }
}

// Names a member by rebuilding a device from its recorded fields. Flag 8 asks for no part index,
// model or current addition; the marker it does allow depends on an article suffix, which the
// probe is not given.
std::wstring member_name(const firmware_kind_member& m)
{
    CDALIDevice probe;
    probe.device_class = m.device_class;
    probe.type = m.type;
    if (m.product_code >= 0) {
        probe.product_code = static_cast<uint8_t>(m.product_code);
        probe.set_valid(device_valid::product_code);
    }
    if (m.sub_id) probe.set_extype(m.sub_id);
    return device_display_name(probe, 8);
}

// The name of the first device of the kind the catalogue names (one try per
// type, class and sub-id), else "Device kind <n>".
std::wstring kind_text(uint32_t kind, const std::vector<firmware_kind_member>& members)
{
    // Type -1 stands for a device that cannot be named, so this is the fallback text. A member
    // whose name equals it is passed over in favour of the next one.
    static const std::wstring unknown = member_name({-1, device_class::control_gear, -1, 0});
    std::set<std::tuple<int32_t, int32_t, int32_t>> tried;
    for (const firmware_kind_member& m : members) {
        // Members keep probe order, so the one tried for a triple has the lowest product code that
        // gave this kind, or -1 if the unread code already did. This avoids up to 257 lookups per
        // type.
        if (!tried.insert({m.type, m.device_class, m.sub_id}).second) continue;
        std::wstring name = member_name(m);
        if (!name.empty() && name != unknown) return name;
    }
    return fmt::format(L"Device kind {}", kind);
}

// The kinds the dialog can offer: the catalogue's and the fixed ones, each
// with a bootloader target in the installed values.
std::vector<uint32_t> offered_kinds()
{
    std::vector<uint32_t> out;
    // The set merges fixed kinds the catalogue also yields and hands the kinds on in ascending
    // order.
    std::set<uint32_t> all;
    for (const auto& [kind, members] : catalogue_kinds()) all.insert(kind);
    for (int k : fixed_kinds) all.insert(static_cast<uint32_t>(k));
    // The targets are looked up again on each call, so a change in the installed values shows in
    // the next list although the catalogue map is cached.
    for (uint32_t kind : all)
        if (find_bootloader_target(static_cast<int>(kind))) out.push_back(kind);
    return out;
}

}  // namespace

const std::vector<firmware_kind_member>& firmware_kind_members(uint32_t kind)
{
    // Static because the function returns a reference, which has to outlive the call for an
    // unknown kind too.
    static const std::vector<firmware_kind_member> none;
    const auto it = catalogue_kinds().find(kind);
    return it == catalogue_kinds().end() ? none : it->second;
}

std::vector<uint32_t> catalogue_firmware_kinds()
{
    std::vector<uint32_t> out;
    for (const auto& [kind, members] : catalogue_kinds()) out.push_back(kind);
    return out;
}

std::vector<device_kind_entry> firmware_group_entries(int group_text_id)
{
    std::vector<device_kind_entry> out;
    for (uint32_t kind : offered_kinds()) {
        const std::vector<firmware_kind_member>& members = firmware_kind_members(kind);
        // A fixed kind without catalogue members gets the "Device kind <n>" text here.
        if (in_group(kind, members, group_text_id)) out.push_back({kind_text(kind, members), static_cast<int>(kind)});
    }
    // Sorted before the numbers are appended, so kinds with the same text stand together in
    // ascending kind order.
    std::sort(out.begin(), out.end(), [](const device_kind_entry& a, const device_kind_entry& b) {
        return std::tie(a.text, a.kind) < std::tie(b.text, b.kind);
    });
    // Uses are counted over the bare texts first. If kinds 12 and 40 are both "X", the count is 2
    // and they become "X (12)" and "X (40)"; a text used once stays as it is.
    std::map<std::wstring, int> uses;
    for (const device_kind_entry& e : out) ++uses[e.text];
    for (device_kind_entry& e : out)
        if (uses[e.text] > 1) e.text += fmt::format(L" ({})", e.kind);
    return out;
}

void install_firmware_group_lists()
{
    firmware_dialog_hooks().group_entries = [](int group_text_id) { return firmware_group_entries(group_text_id); };
}
