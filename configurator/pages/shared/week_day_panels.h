#pragma once
// Days of the week as a seven-bit mask. The schedule panel of the gateway's
// task editor counts from Sunday (bit 0) up to Monday (bit 6) and leaves
// bit 7 alone; the controller pages' popup counts from Monday (bit 0) to
// Sunday (bit 6) and has a three-state box that clears, fills and restores
// the days.

#include <array>
#include <cstdint>

#include <QPoint>

#include "configurator/pages/framework/popup_dialog.h"
#include "configurator/pages/shared/mask_toggle.h"

#include <QCheckBox>

// The three-state "toggle all" box: a click steps it unchecked -> checked ->
// indeterminate -> unchecked (Qt's own order is unchecked -> indeterminate ->
// checked).
class three_state_toggle_box : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override;
};

class WeeklySchedulePanel : public QWidget {
public:
    static constexpr int template_id = 359;
    explicit WeeklySchedulePanel(QWidget* parent);

    // Written by the host before show_days, read when it stores.
    uint8_t day_mask = 0;
    void show_days();

    // Day boxes in the order shown: Mo, Di, Mi, Do, Fr, Sa, So.
    QCheckBox* day_box(int shown_index) const { return boxes_[static_cast<size_t>(shown_index)]; }

private:
    void read_boxes();
    std::array<QCheckBox*, 7> boxes_{};
};

class WeekDaySelectionPanel : public base_popup_dialog {
public:
    static constexpr int template_id = 429;
    explicit WeekDaySelectionPanel(QWidget* owner);

    void set_days(const uint8_t* mask);
    uint8_t day_mask() const { return day_mask_; }
    // Where the popup opens (screen coordinates): it moves there before it
    // is first shown; without one it opens where it is placed.
    void set_position(const QPoint& position);
    bool has_position() const { return has_position_; }
    QPoint position() const { return position_; }
    uint8_t remembered_mask() const { return static_cast<uint8_t>(toggle_model_.remembered()); }

    QCheckBox* day_box(int index) const { return boxes_[static_cast<size_t>(index)]; }
    QCheckBox* toggle_box() const { return toggle_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    uint8_t boxes_mask() const;
    void set_boxes(uint8_t mask);
    void day_clicked();
    void toggle_clicked();
    void show_toggle(toggle_state state);

    std::array<QCheckBox*, 7> boxes_{};
    QCheckBox* toggle_ = nullptr;
    bool has_position_ = false;
    bool shown_ = false;
    QPoint position_;
    uint8_t day_mask_ = 0;
    mask_toggle_model toggle_model_{7};
};
