/*
 * Holds a receiver's settings in memory, moves them to and from the network file, and answers
 * questions about them such as the channel count or a CSV row. Serialize is the centre: its
 * storing and loading halves must keep the same field order, and loading fills a copy that
 * replaces the object only at the end. The free functions translate macro kinds and supply
 * defaults and channel counts per transmitter kind. Channel tables and both macro arrays are
 * parallel, indexed by channel 0 to 11.
 */
#include "configurator/pages/zephal/zephal_receiver_settings.h"

#include <algorithm>

#include "configurator/io/control/settings_class_registration.h"
#include "configurator/model/csv_data.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive_object.h"

DALI_IMPLEMENT_SERIAL(ZephalReceiver_DeviceSettings, "ZephalReceiver_DeviceSettings", platform::VERSIONABLE_SCHEMA | 1)

namespace zephal_receiver {
namespace {

// One pair of the translation used in both directions; each kind and each code may occur only
// once, or the way back would give another value.
struct macro_row {
    uint8_t kind, code;
};
// Example: kind 12 becomes code 5 and code 5 becomes kind 12 again, while kind 2 has no row and
// gives nullopt.
constexpr macro_row macro_table[] = {{1, 1},  {3, 2},   {13, 3},  {5, 4},  {12, 5},
                                     {10, 6}, {11, 7}, {14, 8}, {15, 9}, {16, 10}};

}  // namespace

std::optional<uint8_t> macro_kind_to_device_code(uint8_t kind)
{
    for (const macro_row& r : macro_table)
        if (r.kind == kind) return r.code;
    return std::nullopt;
}

std::optional<uint8_t> device_code_to_macro_kind(uint8_t code)
{
    for (const macro_row& r : macro_table)
        if (r.code == code) return r.kind;
    return std::nullopt;
}

// Variant 5 gets 16 entries with entry 12 set to 2; other variants get 14 entries with entry 12 at
// 0. The first twelve entries are the same.
std::vector<uint8_t> default_channel_table(uint8_t variant)
{
    if (variant == 5) return {0, 0, 0, 0, 5, 1, 0x40, 0xC7, 0, 0, 0, 0, 2, 0, 0, 0};
    return {0, 0, 0, 0, 5, 1, 0x40, 0xC7, 0, 0, 0, 0, 0, 0};
}

// The 0 for an unknown kind lets channel_count take a maximum without a special case.
unsigned channels_of_kind(uint8_t kind)
{
    if (kind == switch_4 || kind == zr_4) return 4;
    if (kind == remote_12) return 12;
    return 0;
}

}  // namespace zephal_receiver

using namespace zephal_receiver;

namespace {

// A table or macro from the file; longer than a device table breaks the record.
std::vector<uint8_t> read_table(platform::CArchive& ar)
{
    const uint32_t n = ar.read_count(1);
    // The length is checked before the vector is allocated, so a damaged count cannot ask for a
    // huge buffer.
    if (n > max_table_bytes) throw platform::CUserException(platform::file_structure_text_id);
    std::vector<uint8_t> bytes(n);
    ar.Read(bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

ZephalReceiver_DeviceSettings::~ZephalReceiver_DeviceSettings() = default;

void ZephalReceiver_DeviceSettings::Serialize(platform::CArchive& ar)
{
    // The base part is read before the copy below is made, so the copy already carries it and the
    // final assignment keeps it.
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        // A new field belongs behind the existing ones, with a higher record_version and a version
        // test in the loading half, so that older records still load.
        ar.write_u32(record_version);
        ar.write_u8(module_access_mode);
        ar.write_u8(event_destination);
        ar.write_u8(master_address);
        ar.write_u32(master_access_enabled);
        // All twelve tables come first, then CmdX and CmdY alternate per channel; the loading
        // loops depend on exactly this order.
        for (const auto& t : channel_tables) settings_record::write_bytes(ar, t);
        for (size_t c = 0; c < channels; ++c) {
            settings_record::write_bytes(ar, cmdx_macros[c]);
            settings_record::write_bytes(ar, cmdy_macros[c]);
        }
        ar.write_u32(static_cast<uint32_t>(paired_devices.size()));
        for (const zephal_paired_device& d : paired_devices) {
            ar.write_u32(zephal_paired_device::record_version);
            ar.write_u16(d.pairing_number);
            ar.write_u8(d.device_type);
        }
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Read into a copy: a record that breaks off leaves the object as it was.
    ZephalReceiver_DeviceSettings next(*this);
    next.module_access_mode = ar.read_u8();
    next.event_destination = ar.read_u8();
    next.master_address = ar.read_u8();
    next.master_access_enabled = ar.read_u32();
    for (auto& t : next.channel_tables) t = read_table(ar);
    // A version 1 record has no macros, and one below 3 has no paired list; those members then
    // keep what the object held, since next began as its copy.
    if (version >= 2)
        for (size_t c = 0; c < channels; ++c) {
            next.cmdx_macros[c] = read_table(ar);
            next.cmdy_macros[c] = read_table(ar);
        }
    if (version >= 3) {
        // 7 is the stored size of one entry: 4 bytes of version, 2 of pairing number and 1 of
        // type.
        const uint32_t n = ar.read_count(7);
        if (n > max_paired) throw platform::CUserException(platform::file_structure_text_id);
        // The copy still holds the object's old list, which the loaded entries would otherwise be
        // appended to.
        next.paired_devices.clear();
        for (uint32_t i = 0; i < n; ++i) {
            // Each entry carries its own version besides the record's, so an entry newer than
            // known stops the load as well.
            if (ar.read_u32() > zephal_paired_device::record_version)
                throw platform::CUserException(platform::file_newer_version_text_id);
            zephal_paired_device d;
            d.pairing_number = ar.read_u16();
            d.device_type = ar.read_u8();
            next.paired_devices.push_back(d);
        }
    }
    *this = std::move(next);
}

std::unique_ptr<BaseDeviceSettings> ZephalReceiver_DeviceSettings::clone() const
{
    auto copy = std::make_unique<ZephalReceiver_DeviceSettings>();
    copy->assign_from(*this);
    return copy;
}

void ZephalReceiver_DeviceSettings::assign_from(const ZephalReceiver_DeviceSettings& other)
{
    if (&other != this) *this = other;
}

bool ZephalReceiver_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

// The row counts only channels whose validity bit is set. With channels 2 and 5 read, row 0 gives
// channel 2, row 1 gives channel 5, and row 2 returns false with out unchanged.
bool ZephalReceiver_DeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t& row) const
{
    uint32_t seen = 0;
    for (size_t c = 0; c < channels; ++c) {
        if (!validity.test(first_channel_bit + c)) continue;
        // The counter advances on every valid channel, also on those passed over; that is what
        // maps the row to a channel.
        if (seen++ != row) continue;
        auto record = std::make_unique<DALIControlsData>();
        record->dali2 = 0;
        record->instance_type = 0;
        record->instance_number = static_cast<uint8_t>(c);
        // At most 16 values are copied, and counts[0] tells how many, so a 14-entry table gives
        // 14.
        const size_t n = std::min<size_t>(16, channel_tables[c].size());
        std::copy_n(channel_tables[c].begin(), n, record->function_values.begin());
        record->counts[0] = static_cast<int32_t>(n);
        for (int32_t field : {DALIControlsData::dali2_field, DALIControlsData::instance_type_field,
                              DALIControlsData::instance_number_field, DALIControlsData::function_values_field,
                              DALIControlsData::function_count_field})
            record->set_field_valid(field);
        // Ownership passes to the caller through the raw pointer, so the caller must delete the
        // record.
        out = record.release();
        return true;
    }
    return false;
}

// An update keeps the entry's position in the list; only an unlisted number goes to the end.
void ZephalReceiver_DeviceSettings::add_pairing(const zephal_paired_device& device)
{
    for (zephal_paired_device& d : paired_devices)
        if (d.pairing_number == device.pairing_number) {
            d.device_type = device.device_type;
            return;
        }
    paired_devices.push_back(device);
}

// The kinds share the same channels, so counts are not added: a 4-channel and a 12-channel
// transmitter give 12. An empty list gives 0.
unsigned ZephalReceiver_DeviceSettings::channel_count() const
{
    unsigned n = 0;
    for (const zephal_paired_device& d : paired_devices) n = std::max(n, channels_of_kind(d.device_type));
    return n;
}

// The base part and raw_macro_codes are not compared, so objects differing only there count as
// equal. A new receiver field must be added here by hand.
bool ZephalReceiver_DeviceSettings::receiver_fields_equal(const ZephalReceiver_DeviceSettings& o) const
{
    return module_access_mode == o.module_access_mode && event_destination == o.event_destination &&
           master_address == o.master_address && master_access_enabled == o.master_access_enabled &&
           channel_tables == o.channel_tables && cmdx_macros == o.cmdx_macros && cmdy_macros == o.cmdy_macros &&
           paired_devices == o.paired_devices;
}

void register_zephal_receiver_settings()
{
    register_settings_class<ZephalReceiver_DeviceSettings>(settings_classes(), platform::archive_classes(),
                                                           "ZephalReceiver_DeviceSettings");
}
