#pragma once
// The pages of the two DALI-2 time switches and their small panels: the time
// zone (126), the geographic coordinates (127) and, on the sequencer, the
// power-up action (166). The astro time switch's page (47) stacks time zone,
// coordinates and schedule list; the sequencer's page (48) adds the power-up
// panel before its list.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "configurator/pages/framework/clock_panels.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/ui/controls.h"

class QCheckBox;
class enh_text_hint_pic;
class QDateTime;
class QPushButton;
class QComboBox;
class QLabel;

// Panel 126: the UTC offset in whole hours and daylight saving.
class dali2_psrtc_utc_panel : public default_panel {
public:
    static constexpr int panel_id = 126;
    dali2_psrtc_utc_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    // Fills the offset choices (the item data chosen before stays chosen).
    void OnInitDialog();
    // Exact matches only.
    void select_utc_offset(int8_t hours);
    void set_daylight_saving_box(bool on);

    QComboBox* zone() const { return zone_; }
    QCheckBox* daylight_saving() const { return daylight_saving_; }

private:
    QComboBox* zone_ = nullptr;
    QCheckBox* daylight_saving_ = nullptr;
};


// Panel 127: latitude and longitude in degrees.
class rtc_coordinates_panel : public default_panel {
public:
    static constexpr int panel_id = 127;
    rtc_coordinates_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    // Bad coordinates are refused while an entry switches by the sun; else
    // they are stored as "not set".
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    CEdit_new* latitude() const { return latitude_; }
    CEdit_new* longitude() const { return longitude_; }
    QLabel* latitude_label() const { return latitude_label_; }
    QLabel* longitude_label() const { return longitude_label_; }
    enh_text_hint_pic* location_hint() const { return location_hint_; }

    // The information picture's click: asks the geolocation service for this PC's place and, when
    // the user takes it, its coordinates and time zone.
    bool lookup_location();
    // An accepted answer: the coordinates into the edits, the proposal into
    // the time-zone panel of the page. False (nothing changed) for
    // coordinates out of range.
    bool take_location(double latitude, double longitude, const time_zone_proposal& zone);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool loading_ = false;
    enh_text_hint_pic* location_hint_ = nullptr;
    CEdit_new* latitude_ = nullptr;
    CEdit_new* longitude_ = nullptr;
    QLabel* latitude_label_ = nullptr;
    QLabel* longitude_label_ = nullptr;
};

// Panel 166: which entry the sequencer starts at power-up and after what delay
// (common bank 8: cell 106 bits 0..6 the delay, bit 7 start; cell 107 the entry).
class d2rtc_seq_powerup_panel : public default_panel {
public:
    static constexpr int panel_id = 166;
    static constexpr int max_delay = 127;
    static constexpr int dialog_id = 558;
    d2rtc_seq_powerup_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    // The action list: "Keiner" (-1), then "Zeitgesteuerten Job {n} starten"
    // for each entry in use or enabled (data n - 1); empty without sequencer
    // settings.
    std::vector<std::pair<std::wstring, int>> get_powerup_choices() const;

    QComboBox* action() const { return action_; }
    CEdit_new* delay() const { return delay_; }
    // The controls disable and enable act on: the group box, its three
    // labels, the action list and the delay.
    const std::vector<QWidget*>& controls() const { return controls_; }

private:
    bool loading_ = false;
    QComboBox* action_ = nullptr;
    CEdit_new* delay_ = nullptr;
    std::vector<QWidget*> controls_;
};

class dali2_psrtc_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 47;
    dali2_psrtc_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void disable_controls() override {}
    void enable_controls() override {}

protected:
    // Message 1185 with wParam 1: a time zone for the zone panel.
    bool event(QEvent* event) override;
};

class dali2_rtc_sequencer_app_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 48;
    dali2_rtc_sequencer_app_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void disable_controls() override {}
    void enable_controls() override {}

protected:
    bool event(QEvent* event) override;
};

// Registers the two pages and five panels, and answers the adapters'
// question whether a time switch's schedules switch by the sun. Called from
// the library's start-up registration, not from static initialisers: the
// linker drops those from a static library that nothing else references.
void install_dali2_clock_pages();
