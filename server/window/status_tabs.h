#pragma once
// The pages of the server window's tabs: the About page and one statistics
// page per open port. They show what statistics_page_model says and send
// their buttons' commands to the window.

#include <cstdint>
#include <functional>

#include <QWidget>

#include "server/window/statistics_page_model.h"

class QLabel;
class QPushButton;

namespace server {

using page_command_handler = std::function<void(int command)>;

class about_tab_page : public QWidget {
public:
    // The "Open Monitor" button sends window_command::start_monitor.
    about_tab_page(const QPixmap& logo, page_command_handler on_command, QWidget* parent = nullptr);
    void set_version_text(const QString& text);

private:
    QLabel* version_label_;
};

class CTabDeviceStatistics : public QWidget {
public:
    // "Reset Statistics" sends window_command::reset_statistics.
    CTabDeviceStatistics(uint32_t device_id, page_command_handler on_command, QWidget* parent = nullptr);

    uint32_t device_id() const { return m_device_id; }
    void refresh(const statistics_display& display);

private:
    uint32_t m_device_id;
    QLabel* m_device_type;
    QLabel* m_version_label;
    QLabel* m_version;
    QLabel* m_serial_label;
    QLabel* m_serial;
    QLabel* m_address_label;
    QLabel* m_address;
    QLabel* m_clients;
    QLabel* m_errors;
    QLabel* m_dali_frames;
    QLabel* m_korrel_frames;
    QLabel* m_dsi_frames;
    QLabel* m_edsi_frames;
    QLabel* m_dali2_frames;
};

}  // namespace server
