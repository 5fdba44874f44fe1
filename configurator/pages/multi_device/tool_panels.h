#pragma once
// The small tool panels beside the tabs of the multi-device page for two
// gear families: the socket device's on/off tool (sub-page 78) and the
// blinds controller's up/down/off tool (sub-page 82). Each button queues its
// command to the device's own address on the page's background queue; the
// state shown comes from a QUERY ACTUAL LEVEL afterwards (the socket polls
// every half second until two answers agree, the blinds ask once).

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/pages/framework/panels.h"

class QLineEdit;
class QPushButton;
class QTimer;

class switch_tool_panel : public panel_base {
public:
    struct button {
        int id;
        const char* text;
        uint8_t opcode;
    };
    static constexpr int poll_period_ms = 500;

    switch_tool_panel(CommonDeviceMainPage* page, QWidget* parent, int subpage_id, const char* title,
                      const char* state_caption, std::vector<button> buttons, bool poll_until_stable);
    ~switch_tool_panel() override;

    int get_subpage_id() const override { return subpage_id_; }
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void disable_controls() override {}
    void enable_controls() override {}
    void show(bool on) override;

    // Queues the button's command and starts the state query; false when
    // refused (no device or short address, queue full).
    bool press(int button_id);
    // The timer fired: one QUERY ACTUAL LEVEL on the queue (not while the
    // firmware dialog is open or the panel is hidden).
    void poll_now();
    bool poll_pending() const;

    QPushButton* button_of(int id) const;
    QLineEdit* state() const { return state_; }
    // The state text of an actual level (none: not known).
    virtual QString state_text(std::optional<uint8_t> level) const = 0;

private:
    void take_poll(const std::shared_ptr<CDALIDevice>& polled, std::optional<uint8_t> level);

    int subpage_id_;
    bool poll_until_stable_;
    std::vector<std::pair<int, QPushButton*>> buttons_;
    QLineEdit* state_ = nullptr;
    QTimer* timer_ = nullptr;
    std::optional<uint8_t> last_polled_;
};

class zera_dali_socket_tool_panel : public switch_tool_panel {
public:
    static constexpr int panel_id = 78;
    static constexpr int dialog_template = 500;
    zera_dali_socket_tool_panel(CommonDeviceMainPage* page, QWidget* parent);
    // Empty until known; "EIN" for a level above 0, "AUS" for 0.
    QString state_text(std::optional<uint8_t> level) const override;
};

class jalousie_tool_panel : public switch_tool_panel {
public:
    static constexpr int panel_id = 82;
    static constexpr int dialog_template = 613;
    jalousie_tool_panel(CommonDeviceMainPage* page, QWidget* parent);
    // "-" until known; "AUF" at 254, "AB" at 253, "AUS" otherwise.
    QString state_text(std::optional<uint8_t> level) const override;
};

// Registers sub-pages 78 and 82.
void register_switch_tool_panels();
