/*
 * Keeps the counters and device details of one port and turns them into finished display texts.
 * Frames raise the counters through count_frame, while other code writes the detail fields
 * directly. display() then builds a fresh set of texts from the current fields and changes nothing
 * in the model. Two tables keyed by interface kind drive it: one gives the kind's name, the other
 * says which information rows it has and how their values are formatted.
 */
#include "server/window/statistics_page_model.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "common/protocol/port_id.h"

namespace server {
namespace {

using protocol::interface_type;

struct interface_name {
    interface_type type;
    std::string_view name;
};

// A kind missing here is still displayed, under the fallback name. This table is separate from
// row_layouts, so a new kind may need an entry in both.
constexpr std::array interface_names{
    interface_name{interface_type::dsi_extended_cable, "Extended DSI Cable"},
    interface_name{interface_type::serial_interface, "Serial Interface"},
    interface_name{interface_type::serial_interface_2, "Serial Interface 2"},
    interface_name{interface_type::usb_interface, "USB Interface"},
    interface_name{interface_type::other_bus_monitor, "Bus Monitor"},
    interface_name{interface_type::virtual_device, "Virtual Device"},
    interface_name{interface_type::plc_mm_gateway, "PLC Gateway"},
    interface_name{interface_type::multi_line_gateway, "Multi-Line Gateway"},
    interface_name{interface_type::plc_opc_ua, "OPC UA Controller"},
    interface_name{interface_type::display_gateway, "Display Gateway"},
    interface_name{interface_type::rs232_interface, "RS232 Interface"},
    interface_name{interface_type::dali2_usb_interface, "DALI-2 USB Interface"},
    interface_name{interface_type::cloud_device, "Cloud Device"},
};

// Which value each information row of a kind shows.
enum class version_form { hidden, text, two_part, three_part };
// Selects the source of the serial row: the port id, the low 32 bits of the serial number, the
// identifier text, or the whole serial number.
enum class serial_form { hidden, usb_device_id, low_word, identifier, decimal64 };

struct row_layout {
    interface_type type;
    version_form version;
    serial_form serial;
    bool address;
};

// Kinds without an entry, such as serial_interface, show none of the three information rows. Each
// kind should appear once, because the search in display() ends at the first match.
constexpr std::array row_layouts{
    row_layout{interface_type::usb_interface, version_form::text, serial_form::usb_device_id, false},
    row_layout{interface_type::plc_mm_gateway, version_form::text, serial_form::hidden, true},
    row_layout{interface_type::multi_line_gateway, version_form::two_part, serial_form::low_word, true},
    row_layout{interface_type::plc_opc_ua, version_form::text, serial_form::identifier, true},
    row_layout{interface_type::display_gateway, version_form::text, serial_form::decimal64, true},
    row_layout{interface_type::rs232_interface, version_form::three_part, serial_form::decimal64, false},
    row_layout{interface_type::dali2_usb_interface, version_form::three_part, serial_form::decimal64, false},
    row_layout{interface_type::cloud_device, version_form::text, serial_form::identifier, false},
};

// Eight is a minimum width: 42 becomes 00000042, while a nine-digit count is printed in full.
std::string counter_text(int32_t value) { return fmt::format("{:08d}", value); }

// A USB interface's port id is 1280 + the low 24 bits of its serial number;
// the page shows that serial part.
uint32_t usb_serial_part(uint32_t port_id) {
    // Takes off the base before masking: port id 2514 gives 2514 - 1280 = 1234. Ids below the base
    // are only masked, as subtracting would wrap around.
    if (port_id >= protocol::usb_serial_first) port_id -= protocol::usb_serial_first;
    return port_id & 0xFFFFFF;
}

}  // namespace

std::string interface_display_name(int32_t type) {
    for (const auto& entry : interface_names)
        if (static_cast<int32_t>(entry.type) == type) return std::string(entry.name);
    return "Unknown Device";
}

void statistics_page_model::count_frame(int64_t lParam) {
    // Going to unsigned 32 bits drops the upper half of lParam and makes the shift below fill with
    // zeros, so the kind is always 0 to 255.
    const auto bits = static_cast<uint32_t>(lParam);
    switch (bits >> 24) {
    case 1: {
        // Framing error, generic error and bus short; "no answer" and the
        // answer bytes are not errors.
        const auto code = static_cast<int16_t>(bits & 0xFFFF);
        // The low 16 bits are read as signed: 0x0100FFFD has kind 1 and data 0xFFFD, which is -3
        // and counts as an error. Other codes of this kind change no counter.
        if (code == -3 || code == -4 || code == -5) ++m_errors;
        break;
    }
    case 2: ++m_dali_frames; break;
    case 3: ++m_korrel_frames; break;
    case 4: ++m_dsi_frames; break;
    case 5: ++m_edsi_frames; break;
    case 6: ++m_dali2_frames; break;
    default: break;
    }
}

void statistics_page_model::reset_statistics() {
    // The client count must survive a reset because it follows attach and close notifications;
    // zeroing it would make the next close take it to -1.
    m_errors = 0;
    m_dali_frames = 0;
    m_korrel_frames = 0;
    m_dsi_frames = 0;
    m_edsi_frames = 0;
    m_dali2_frames = 0;
}

// Starts from a struct whose rows are all hidden, and the matching layout switches on the ones its
// kind has. The name, version label, client count and counters are filled in for every kind.
statistics_display statistics_page_model::display() const {
    statistics_display d;
    d.device_type = interface_display_name(m_interface_type);
    d.version_label = m_interface_type == static_cast<int32_t>(interface_type::plc_mm_gateway) ? "Instance" : "Version";

    for (const auto& layout : row_layouts) {
        if (static_cast<int32_t>(layout.type) != m_interface_type) continue;
        // The version number is unpacked byte by byte from an unsigned copy, so that the shifts do
        // not involve a sign.
        const auto v = static_cast<uint32_t>(m_version_number);
        switch (layout.version) {
        case version_form::hidden: break;
        case version_form::text: d.version = m_version_text; break;
        // Uses the two lowest bytes: 0x0105 reads V1.5.
        case version_form::two_part: d.version = fmt::format("V{}.{}", (v >> 8) & 0xFF, v & 0xFF); break;
        // Uses the three lowest bytes: 0x00040702 reads V4.7.2. Each part is printed in decimal,
        // so a byte of 0x10 shows as 16.
        case version_form::three_part:
            d.version = fmt::format("V{}.{}.{}", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
            break;
        }
        d.version_visible = layout.version != version_form::hidden;
        switch (layout.serial) {
        case serial_form::hidden: break;
        // This value comes from the port id, so it is there as soon as the page exists, without
        // waiting for a serial number notification.
        case serial_form::usb_device_id: d.serial = fmt::format("{:08d}", usb_serial_part(m_device_id)); break;
        case serial_form::low_word:
            // Drops the upper 32 bits and prints the rest as a signed number.
            d.serial = fmt::format("{}", static_cast<int32_t>(static_cast<uint32_t>(m_serial_number)));
            break;
        case serial_form::identifier: d.serial = m_identifier_text; break;
        case serial_form::decimal64: d.serial = fmt::format("{}", m_serial_number); break;
        }
        // Visibility depends on the kind alone. A row whose value has not arrived yet is shown
        // with an empty text, or with 0 for a serial taken from the number.
        d.serial_visible = layout.serial != serial_form::hidden;
        d.address_visible = layout.address;
        if (layout.address) d.address = m_address_text;
        break;
    }

    d.clients = counter_text(m_clients);
    d.errors = counter_text(m_errors);
    d.dali_frames = counter_text(m_dali_frames);
    d.korrel_frames = counter_text(m_korrel_frames);
    d.dsi_frames = counter_text(m_dsi_frames);
    d.edsi_frames = counter_text(m_edsi_frames);
    d.dali2_frames = counter_text(m_dali2_frames);
    return d;
}

}  // namespace server
