#pragma once
// The ZERA DALI socket's pages: the parameters tab (sub-page 39, the common
// DALI parameters panel) and the tool beside it (sub-page 78) that switches
// the socket on (RECALL MAX LEVEL) and off and shows whether it is on. After
// a button the tool asks the socket's actual level every half second until
// two answers in a row agree or a query fails. install_zera_socket_pages()
// registers both.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "configurator/pages/framework/panels.h"

class QLineEdit;
class QPushButton;
class QTimer;

namespace zera_socket_panel_id {
inline constexpr int parameters = 39;
inline constexpr int tool = 78;
}  // namespace zera_socket_panel_id

class zera_dali_socket_device_panel : public base_modular_device_panel {
public:
    zera_dali_socket_device_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    // The tab itself refreshes nothing and stays enabled while the page
    // talks to the device; its panels keep their own state.
    void update_device_view() override {}
    void disable_controls() override {}
    void enable_controls() override {}

protected:
    // A child's change: the tab's flag, then the multi-device page only.
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
};

class zera_dali_socket_tool_panel : public panel_base {
public:
    static constexpr int poll_period_ms = 500;

    zera_dali_socket_tool_panel(CommonDeviceMainPage* page, QWidget* parent);

    int get_subpage_id() const override { return zera_socket_panel_id::tool; }
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void show(bool on) override;

    // The buttons: the command goes to the socket as a bus action; once sent
    // the polling starts. False when there is nothing to send to.
    bool switch_socket(bool on);
    // One tick of the polling (the timer's, or a test's).
    void poll_now();
    // A poll's answer: the device's actual level, shown; the polling ends
    // when it repeats the answer before.
    void take_level(uint8_t level);
    bool polling() const;
    void stop_polling();

    // The message of a refused button (replaceable so that a test reads it).
    std::function<void(const std::wstring& text)> message;

    QPushButton* on_button() const { return on_; }
    QPushButton* off_button() const { return off_; }
    QLineEdit* state_edit() const { return state_; }
    // The last level a poll of any socket tool read (-1: none yet).
    static int& last_level();

private:
    QPushButton* on_ = nullptr;
    QPushButton* off_ = nullptr;
    QLineEdit* state_ = nullptr;
    QTimer* timer_ = nullptr;
};

void install_zera_socket_pages();
