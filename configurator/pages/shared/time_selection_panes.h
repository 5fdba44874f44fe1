#pragma once
// Two small panes that pick a duration from combo boxes: a delay kept as
// the one-byte delay code (hours, minutes, seconds; the hours can be left
// out) and a time of day or duration of up to a day in whole minutes.

#include <QWidget>

#include <cstdint>

class QComboBox;

// The panel-changed notice the delay pane posts to its parent after a
// selection change: page_notice(1175, template_id, 0).
inline constexpr int time_pane_template_id = 539;

class time_delay_selection_pane : public QWidget {
public:
    time_delay_selection_pane(QWidget* parent, bool show_hours);
    // The hours list 0..3; without the hours the other two lists start at
    // the pane's left edge and the pane ends one pixel after the seconds.
    void OnInitDialog();

    void set_delay_code(uint8_t code);
    bool get_delay_code(uint8_t& out) const;
    void set_seconds(int seconds);
    // Hours (counted even while hidden), minutes and seconds of the
    // selections; a combo without a selection counts 0.
    unsigned get_seconds() const;
    // At the width the pane was made with the lists stand at their template
    // places; any other width is shared out among the shown lists.
    void set_width(int width);

    QComboBox* hours() const { return hours_; }
    QComboBox* minutes() const { return minutes_; }
    QComboBox* seconds() const { return seconds_; }
    uint8_t last_code() const { return code_; }

private:
    void hours_or_minutes_chosen();
    void notify_parent();

    QComboBox* hours_ = nullptr;
    QComboBox* minutes_ = nullptr;
    QComboBox* seconds_ = nullptr;
    uint8_t code_ = 0;
    bool show_hours_ = true;
    bool filling_ = false;
};

class minutes_selection_pane : public QWidget {
public:
    explicit minutes_selection_pane(QWidget* parent);
    // The seconds list hidden, hours 0..23 and minutes 0..59, the pane
    // ending where the seconds list would begin.
    void OnInitDialog();

    // Beyond a day: 23 hours and 0 minutes.
    void set_minutes(unsigned minutes);
    bool get_minutes(unsigned& out) const;

    QComboBox* hours() const { return hours_; }
    QComboBox* minutes() const { return minutes_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QComboBox* hours_ = nullptr;
    QComboBox* minutes_ = nullptr;
    QComboBox* seconds_ = nullptr;
};
