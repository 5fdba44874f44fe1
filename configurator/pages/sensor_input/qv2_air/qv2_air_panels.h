#pragma once
// The panels the QV2 and QV Air sensors' modular pages list: the LED
// behaviour (panel 32: bank 0 cell 166 of the QV2, bank 3 cell 3 of the QV
// Air) and the QV Air's sensor-value filter (panel 52: bank 3 cell 182).

#include <optional>
#include <string>

#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// What the filter panel stores for its controls: the cell value, or the
// error text (the language as given: 0 German, else English).
struct filter_store_result {
    std::optional<uint8_t> cell;
    std::wstring error;
};
filter_store_result filter_cell_of(bool active, const std::wstring& text, int language);

class DALIQV2_GeneralPanel : public default_panel {
public:
    static constexpr int panel_id = 32;
    DALIQV2_GeneralPanel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }

    QCheckBox* red_led = nullptr;
};

class dali2_gpi_sensor_filter_panel : public default_panel {
public:
    static constexpr int panel_id = 52;
    dali2_gpi_sensor_filter_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    int get_subpage_id() const override { return panel_id; }

    QCheckBox* active = nullptr;
    QLabel* window_label = nullptr;
    QLineEdit* window = nullptr;
    QLabel* range_label = nullptr;

private:
    void update_enabling();
};

void install_qv2_air_panels();
