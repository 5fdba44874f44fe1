#pragma once
// What one port's statistics page holds and how its fields read on screen.
// The Qt page only copies the texts of statistics_display into its labels,
// so every rule about which row shows what lives here, testable without a
// display.

#include <cstdint>
#include <string>

namespace server {

// Texts and row visibility of a statistics page after a refresh.
struct statistics_display {
    std::string device_type;     // also the tab title
    std::string version_label;   // "Version", or "Instance" for PLC gateways
    bool version_visible = false;
    std::string version;
    bool serial_visible = false;
    std::string serial;
    bool address_visible = false;
    std::string address;
    // "%08d" each.
    std::string clients;
    std::string errors;
    std::string dali_frames;
    std::string korrel_frames;
    std::string dsi_frames;
    std::string edsi_frames;
    std::string dali2_frames;
};

// Display name of an interface kind; "Unknown Device" for kinds without one.
std::string interface_display_name(int32_t interface_type);

class statistics_page_model {
public:
    // The port id of the page's port: pages are found by it.
    uint32_t m_device_id = 0;
    int32_t m_interface_type = 0;
    int32_t m_version_number = 0;
    int32_t m_clients = 0;
    int32_t m_errors = 0;
    int32_t m_dali_frames = 0;
    int32_t m_korrel_frames = 0;
    int32_t m_dsi_frames = 0;
    int32_t m_edsi_frames = 0;
    int32_t m_dali2_frames = 0;
    uint64_t m_serial_number = 0;
    // UTF-8.
    std::string m_identifier_text;
    std::string m_address_text;
    std::string m_version_text;

    // Counts one frame of the server window's frame message; lParam carries
    // the frame kind in bits 24..31 and the frame data in bits 0..23.
    void count_frame(int64_t lParam);
    // "Reset Statistics": the six counters, not the client count.
    void reset_statistics();

    statistics_display display() const;
};

}  // namespace server
