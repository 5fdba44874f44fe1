#pragma once
// The bus page (61) of a network node and its panels: the interface's
// commands (75), the firmware update of the bus devices (83), the bus power
// supply (76), the network file in the interface's flash (77), the power-up
// behaviour of the bus power (185) and, on websocket and cloud gateways, the
// display links (146) and the gateway lines the commands go to (78). The
// generic command panel (194) sits below them on every kind of network.
//
// Every exchange with the interface runs on a worker under the bus's I/O
// token; what it answers is shown when it is back on the user-interface
// thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "configurator/pages/framework/panels.h"
#include "configurator/ui/dialog_template.h"

class CDALINetwork;
class CPictureCtrl;
class QCheckBox;
class QGroupBox;
class QResizeEvent;
class QLabel;
class QPushButton;
class QRadioButton;
class dali16_bit_frame;

// Whether the devices of the network can take a firmware update.
bool network_supports_device_firmware_update(const CDALINetwork& network);


// The frame as it goes to the gateway lines of the mask: a frame for the
// own short address of a device goes to broadcast instead.
dali16_bit_frame frame_for_gateway_lines(const dali16_bit_frame& frame);
// Sends the frame on each existing line of a websocket or cloud gateway
// whose bit is set in the mask, each under its line's I/O token (held under
// line_commands_operation; a line whose token stays held for a second gets
// nothing); the number of frames sent.
inline constexpr const char* line_commands_operation = "DALI bus commands";
int send_on_gateway_lines(CDALINetwork& network, uint8_t mask, const dali16_bit_frame& frame);

// The first network read from an interface's flash that belongs to the
// interface on the port (its open or its remembered port).
std::shared_ptr<CDALINetwork> find_stored_network_of_port(const std::vector<std::shared_ptr<CDALINetwork>>& stored,
                                                           int port_id);
// The network becomes the stored one but keeps its id and its interface.
void replace_network_with_stored(CDALINetwork& network, const CDALINetwork& stored);

// A gateway's host text fit to go into a link: a host name, an IPv4
// address or a bracketed IPv6 address; empty when it is none of these.
std::string checked_link_host(const std::string& host);

class dali_bus_page;

// The generic command panel's send while no gateway line is chosen: nothing
// goes out; the warning "Trying to send DALI command, but no valid
// destination is set" is logged.
struct no_destination_callback {
    void operator()(const dali16_bit_frame& frame) const;
};

// The generic command panel's send on a gateway: the frame goes, through the
// page's command queue, to the lines of the mask (bit i = line i).
struct line_mask_callback {
    QPointer<dali_bus_page> page;
    uint8_t mask = 0;
    void operator()(const dali16_bit_frame& frame) const;
};

class dali_bus_page : public base_modular_device_panel {
    friend struct line_mask_callback;

public:
    static constexpr int page_id = 61;
    // A child panel's notice to the page (wParam 1: the line mask in lParam).
    static constexpr int child_message = 1197;
    dali_bus_page(CommonDeviceMainPage* page, QWidget* parent);
    // The modular page's hook; the list itself is build_panel_list, which
    // needs no page.
    void get_panel_list(std::vector<panel_entry>& list) override;
    // The panels of the bus page for the network (null: the default list
    // only); answers of the interface not known yet leave their panel out.
    static std::vector<panel_entry> build_panel_list(const CDALINetwork* network);
    void load_from_settings(int context) override;
    void set_active(bool on) override;
    // The bus page's panels stay usable whatever the device's read gave:
    // like every modular page, it passes neither call on to its panels (the
    // interface's tools are wanted most when the bus does not answer).
    void disable_controls() override {}
    void enable_controls() override {}
    long O_child_message(intptr_t wparam, intptr_t lparam);
    // The line mask the generic command panel sends to; empty until the line
    // selection reported one.
    std::optional<uint8_t> line_mask() const { return line_mask_; }

protected:
    bool event(QEvent* event) override;

private:
    void read_interface_info(const std::shared_ptr<CDALINetwork>& network);

    std::optional<uint8_t> line_mask_;
    bool reading_info_ = false;
    bool read_again_ = false;
    bool wanted_active_ = false;
};

// Panel 75: the bus tools of the main window.
class bus_main_controls_panel : public default_panel {
public:
    static constexpr int panel_id = 75;
    bus_main_controls_panel(CommonDeviceMainPage* page, QWidget* parent);
    QPushButton* button(int command) const;
    // The icon left of a button.
    CPictureCtrl* icon(int button_id) const;
    // The main window's command behind a button.
    static int command_of_button(int button_id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void lay_out_controls();
    QGroupBox* box_ = nullptr;
};

// Panel 83: the firmware update of the devices on the bus.
class bus_fw_update_panel : public default_panel {
public:
    static constexpr int panel_id = 83;
    bus_fw_update_panel(CommonDeviceMainPage* page, QWidget* parent);
    // With Ctrl held every network is updated.
    static int command_for(bool ctrl_held) { return ctrl_held ? 32786 : 32783; }
    QPushButton* update_button() const { return button_; }
    CPictureCtrl* icon() const { return icon_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGroupBox* box_ = nullptr;
    QPushButton* button_ = nullptr;
    CPictureCtrl* icon_ = nullptr;
};

// Panel 76: the state of the bus power supply and its switch.
class bus_power_panel : public default_panel {
public:
    static constexpr int panel_id = 76;
    bus_power_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    // What the panel shows for the interface's answer.
    void show_state(std::optional<bool> on);
    void switch_power(bool on);
    QLabel* state() const { return state_; }
    // Picture 720 for bus power on, 721 for off.
    CPictureCtrl* picture() const { return picture_; }
    QPushButton* on_button() const { return on_; }
    QPushButton* off_button() const { return off_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGroupBox* box_ = nullptr;
    CPictureCtrl* picture_ = nullptr;
    QLabel* state_ = nullptr;
    QPushButton* on_ = nullptr;
    QPushButton* off_ = nullptr;
};

// Panel 77: the network kept as "default.dnc" in the interface's flash.
class bus_flash_panel : public default_panel {
public:
    static constexpr int panel_id = 77;
    static constexpr const char* file_name = "default.dnc";
    bus_flash_panel(CommonDeviceMainPage* page, QWidget* parent);
    // Creates and lays out the controls (run once, by the constructor).
    void OnInitDialog();
    void load_from_settings(int context) override;
    void set_active(bool on) override;
    void save_network();
    void load_network();
    QPushButton* load_button() const { return load_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* browse_button() const { return browse_; }
    static constexpr int storage_picture_id = 846;
    CPictureCtrl* storage_icon() const { return icon_; }
    // Asks before the network is replaced (Yes: true).
    std::function<bool(const std::wstring& question)> confirm;

private:
    void show_listing(bool file_system_ready, bool default_found);
    QPushButton* load_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* browse_ = nullptr;
    CPictureCtrl* icon_ = nullptr;
};

// Panel 185: how the interface's bus power behaves at power-up (0 last
// active, 1 off, 2 on).
class bus_powerup_voltage_panel : public default_panel {
public:
    static constexpr int panel_id = 185;
    bus_powerup_voltage_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void show_mode(std::optional<uint8_t> mode);
    void choose(uint8_t mode);
    QRadioButton* mode_button(int mode) const { return modes_[size_t(mode)]; }

private:
    std::array<QRadioButton*, 3> modes_{};
};

// Panel 78: the gateway lines the generic commands go to.
class multiline_bus_selection_panel : public default_panel {
public:
    static constexpr int panel_id = 78;
    multiline_bus_selection_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    // A box was clicked (id 0: none); Ctrl gives every box the clicked one's state.
    void box_clicked(int index, bool ctrl_held);
    uint8_t mask() const;
    QCheckBox* line_box(int line) const { return boxes_[size_t(line)]; }
    // "Broadcast DALI Befehle senden zu:" above the boxes.
    QLabel* text() const { return text_; }
    // The panel's height for a gateway of that many lines.
    int wanted_height(size_t lines) const;

private:
    QLabel* text_ = nullptr;
    std::array<QCheckBox*, 8> boxes_{};
};

// Panels 192 and 193: the actions panel a page may list, in mode 0 (id 192)
// or mode 1 (id 193). It shows nothing of its own yet; it is registered so
// that a page listing either id gets a panel in that place.
class dali_actions_panel : public default_panel {
public:
    dali_actions_panel(CommonDeviceMainPage* page, QWidget* parent, uint8_t mode_byte)
        : default_panel(page, parent), mode(mode_byte)
    {
        apply_dialog_template(this, {273});
    }
    const uint8_t mode;
};

// Panel 146: the gateway's web pages in the system browser.
class display_links_panel : public default_panel {
public:
    static constexpr int panel_id = 146;
    display_links_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    // The path a button (5000..5002) adds to the gateway's address: ":8080"
    // or none for the web interface, ":1880", ":1880/ui/".
    static std::string path_of(int button_id, bool web_port_8080);
    // "http://", the gateway's host and the path; empty without a valid
    // gateway host.
    std::string gateway_link(const std::string& path) const;
    // The link of a button (5000..5002); empty without a valid gateway host.
    std::string link_of(int button_id) const;
    // Opens the gateway's page at the path in the system browser (nothing,
    // with a log line, without a valid gateway host).
    void open_gateway_link(const std::string& path) const;
    QPushButton* link_button(int button_id) const { return buttons_[size_t(button_id - 5000)]; }

private:
    // The gateway is the edition whose web interface listens on port 8080.
    bool web_port_8080() const;
    std::array<QPushButton*, 3> buttons_{};
};

// The build's articles of the gateway editions with Node-RED and with the web
// interface on port 8080, set at start-up from the build settings; an edition
// whose article the build does not name is never recognised.
struct gateway_link_articles {
    std::optional<uint32_t> node_red_gateway_article;
    std::optional<uint32_t> web_port_8080_gateway_article;
};
gateway_link_articles& gateway_link_settings();

void install_bus_page();
