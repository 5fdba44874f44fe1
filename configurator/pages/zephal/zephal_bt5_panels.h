#pragma once
// The BT5 group transmitter's and receiver's panels: the pairing number
// both share (26, bank 3 cells 3-4, high byte first) and the receiver's
// DALI group (27, bank 3 cell 5 as the group's address byte 0x81 + 2g).

#include <functional>
#include <string>

#include "configurator/pages/framework/panel_templates.h"

class QComboBox;
class QResizeEvent;
class QLabel;
class QLineEdit;
class CEdit_new;

class Zephal_BT5_pairing_panel : public default_panel, public panel_variant<Zephal_BT5_pairing_panel, 26> {
public:
    static constexpr int panel_id = 26;
    Zephal_BT5_pairing_panel(CommonDeviceMainPage* page, QWidget* parent);
    // 41 dialog units high, half the host's room.
    void OnInitDialog();
    void load_from_settings(int context) override;
    // False, with the program's message box, for a text that is no number
    // of 0..65535.
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    std::function<int(const std::wstring& text, unsigned type)> ask;
    QLabel* label = nullptr;
    CEdit_new* edit = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool store_number();
};

class Zephal_BT5_group_panel : public default_panel, public panel_variant<Zephal_BT5_group_panel, 27> {
public:
    static constexpr int panel_id = 27;
    Zephal_BT5_group_panel(CommonDeviceMainPage* page, QWidget* parent);
    // The group entries, then the size as the pairing panel's.
    void OnInitDialog();
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    QLabel* label = nullptr;
    QComboBox* combo = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
