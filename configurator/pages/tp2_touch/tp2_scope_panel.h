#pragma once
// The effective-area choice of TP2 button function 35 ("KW71"): touched,
// the button switches the effective area of all other buttons, back to each
// button's own targets or to one alternative destination. The choice is
// bit 0 of the button's options cell 18 (clear: the alternative), the
// destination its cell 7 in the 16-bit address form: short address a is
// 2a + 1, group g is 0x81 + 2g, broadcast 0xFF (0xA0..0xFF all read as
// broadcast). The destination is one row of the framework's two-level
// destination panel over the touch panel's three destination kinds.

#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "configurator/pages/framework/destination_rows.h"

class CDALIDevice;
class QGroupBox;
class QRadioButton;
class enh_text_hint_pic;

class D2Touch_BF35_panel : public QWidget, public row_notice_holder {
public:
    static constexpr int dialog_id = 601;
    explicit D2Touch_BF35_panel(QWidget* parent, std::shared_ptr<CDALIDevice> owner = nullptr);

    // The device whose network lists the groups and addresses; the row is
    // built anew over it, keeping its selection.
    void set_owner(std::shared_ptr<CDALIDevice> owner);
    void set_value(bool alternative, uint8_t address);
    // False when the row gives no destination.
    bool get_value(bool& alternative, uint8_t& address) const;
    // The row is enabled only for the alternative area.
    void update_address_enable();

    // The address byte of a destination row value, 0 for none; and back.
    static uint8_t address_of(int kind, int number);
    static void destination_of(uint8_t address, int& kind, int& number);

    QRadioButton* own_scope() const { return own_; }
    QRadioButton* alternative_scope() const { return alternative_; }
    dali_generic_prim_sec_panel* destination() const { return destination_; }
    enh_text_hint_pic* hint() const { return hint_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void O_scope_click();
    // The destination row's "modified" notice: passed on to the holder
    // with the values 0 and 0.
    void O_row_modified();

    QGroupBox* group_ = nullptr;
    class QGridLayout* grid_ = nullptr;
    QSize inset_;  // the box's distance from the panel's edges
    QRadioButton* own_ = nullptr;
    QRadioButton* alternative_ = nullptr;
    dali_generic_prim_sec_panel* destination_ = nullptr;
    enh_text_hint_pic* hint_ = nullptr;
};

// The name the touch panel's page knows the panel by.
using D2Touch_KW71_panel = D2Touch_BF35_panel;
