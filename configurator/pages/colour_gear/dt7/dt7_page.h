#pragma once
// The page of the DALI-1 switching gear (device type 7): the shared DALI-1
// gear page with the four switching thresholds below it and the poll of
// the virtual dim level. The thresholds are editable and written only by
// gear whose features offer them. The poll stores the actual level in the
// DTR and asks the DTR back as one bus action, so no other sequence's DTR
// falls between the two frames.

#include <array>
#include <optional>

#include "configurator/pages/colour_gear/dali1_gear_page.h"

class QTabWidget;
class QTimer;

class DALI_DT7MainPage : public dali1_gear_page<dt7_traits> {
public:
    using traits_type = dt7_traits;
    DALI_DT7MainPage();

    void refresh_page() override;
    void disable_controls() override;
    void enable_controls() override;

    // The general gear settings, the switching thresholds and, for gear
    // with the maker's extension, its broadcast option, each on a tab.
    QTabWidget* tabs = nullptr;
    enum tab : int { general_tab, thresholds_tab, extension_tab };
    QGroupBox* thresholds_box = nullptr;
    std::array<QSlider*, 4> threshold_sliders{};
    std::array<QLineEdit*, 4> threshold_edits{};
    QCheckBox* no_dimensions = nullptr;
    QCheckBox* poll_level = nullptr;
    QCheckBox* broadcast_disable = nullptr;
    QLabel* virtual_level = nullptr;
    QTimer* level_timer = nullptr;
    // One poll step (the timer's tick).
    void poll_virtual_level();

protected:
    bool store_controls() override;

private:
    void update_threshold_text(size_t k);
    bool thresholds_editable() const;
};
