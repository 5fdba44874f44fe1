#pragma once
// The bus measurement page (62) of a bus node: while it is the active tab a
// worker polls the interface every 250 ms (skipping a tick while another
// operation holds the bus) and tells the page which values changed; five
// panels show the cache: status (180), utilisation (181), voltage with its
// gauge (182), signal integrity (183) and the current tests (184). Values the
// interface has not given show as "–" and count neither as warning nor error,
// except on the utilisation panel: an absent utilisation leaves its wedge and
// its state as they were, and an absent longest occupation counts as an error.

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "configurator/adapters/polling_adapters.h"
#include "configurator/pages/clock_radio_bus/bus_measurement/measurements_io.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/ui/drawing.h"
#include "configurator/ui/layered_picture_control.h"

class CDALINetwork;
class QLabel;
class QPushButton;
class QTimer;

// 0 normal, 1 warning, 2 error, by the bound list (values at or above a bound).
struct value_band {
    int band;
    int state;
};
value_band voltage_band(uint16_t millivolts);
value_band utilisation_band(uint16_t permyriad);
// "a.bV", or "–" for an absent value.
std::wstring volts_text(uint16_t millivolts);
std::wstring percent_of_text(uint32_t part, uint32_t total);
// The current panel's reserve text from the load test.
std::wstring current_reserve_text(const std::optional<kirtp::measurements::sys_voltage_test_t>& test);

// The needle gauge: 5.2 V points left, 16.7 V up, 28.2 V right.
class bus_voltage_gauge : public adv_picture_ctrl {
public:
    explicit bus_voltage_gauge(QWidget* parent);
    // The widget's own rendering beside the picture control's.
    using QWidget::render;
    using adv_picture_ctrl::render;
    // Keeps the record and puts its value into text item 0; repaints only
    // when its voltage changed.
    void set_voltage(const kirtp::measurements::bus_voltage_t& record);
    uint16_t voltage() const { return record_.voltage_mv; }
    const kirtp::measurements::bus_voltage_t& record() const { return record_; }
    // The value under the needle: "{:.1f}V"; empty while there is no reading.
    QString value_text() const;
    static double needle_angle(double volts) { return (volts - 5.2) / 23.0 * 180.0 - 90.0; }

    // Where the parts lie on a dial of w x h pixels: the value text's frame
    // and font size (pixels), the needle's size, its foot (top-left corner
    // of the upright needle) and the point it turns about.
    struct parts {
        QRect text;
        int font_pixels = 0;
        int needle = 0;
        QPointF foot;
        QPointF pivot;
    };
    static parts parts_for(int w, int h);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The needle picture for a needle of that many pixels; empty when the
    // drawing is missing.
    const QImage& needle_picture(int size);

    // The record last shown (all 0xFFFF at first).
    kirtp::measurements::bus_voltage_t record_;
    QImage needle_;
    int needle_size_ = -1;
};

// The wait cursor for a while after a request to the interface, without
// holding up the window: show() puts it up (or lengthens the wait when it is
// already up); it goes when the time is over or with its owner. Sleeping on
// this thread instead would stop the page's repaints and hold back the
// poll's results posted to it.
class timed_wait_cursor {
public:
    explicit timed_wait_cursor(int milliseconds);
    ~timed_wait_cursor();
    timed_wait_cursor(const timed_wait_cursor&) = delete;
    timed_wait_cursor& operator=(const timed_wait_cursor&) = delete;
    void show();
    bool showing() const;

private:
    void end();
    std::unique_ptr<QTimer> timer_;
};

class measurement_panel : public default_panel {
public:
    measurement_panel(CommonDeviceMainPage* page, QWidget* parent, const QString& title);
    bool store_to_settings(int) override { return true; }

protected:
    // The row's value label; `caption`, when given, receives its name label.
    // A name label and a value label stand for a picture control's picture
    // and text items: the layout then sizes and aligns the text itself.
    QLabel* add_row(const QString& label, QPushButton* button = nullptr, QLabel** caption = nullptr);
    QWidget* body_ = nullptr;
};

class bus_status_panel : public measurement_panel {
public:
    static constexpr int panel_id = 180;
    bus_status_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int) override;
    // "Reset all": the interface's counters at the next poll, the current
    // tests' results at once.
    void reset_all();
    // 0 no errors or warnings, 1 warnings only, 2 errors.
    int state() const { return state_; }
    // How long Reset all shows the wait cursor.
    static constexpr int reset_wait_ms = 360;

    // The display left of the button (5029): item 0 built-in drawing 16
    // fitted into it, its element 1 filled green, orange or red by the
    // state; text item 0 the error line, text item 1 the warning line.
    adv_picture_ctrl* display() const { return display_; }
    // "Reset all" (5030).
    QPushButton* reset_button() const { return reset_button_; }
    // The state the symbol was last drawn for (-1 until the first reload)
    // and the drawing it is taken from (built-in drawing 16).
    int last_state() const { return last_state_; }
    const std::optional<xml_drawing>& status_drawing() const { return status_drawing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void draw_symbol();
    // Sizes the lines' font from the display's area and places the lines and
    // the symbol in it (again whenever the area changes).
    void build_status_display();
    QPushButton* reset_button_ = nullptr;
    adv_picture_ctrl* display_ = nullptr;
    // The drawing as last rendered: item 0 again when the display is resized.
    shared_picture symbol_picture_;
    int state_ = -1;
    // The state the symbol was last drawn for (-1: not yet drawn).
    int last_state_ = -1;
    std::optional<xml_drawing> status_drawing_;
    timed_wait_cursor reset_wait_{reset_wait_ms};
};

// The band of the longest time the bus stayed occupied: below 300 ms normal,
// below 1000 ms warning, else error.
int occupied_time_band(uint32_t ms);
// "250ms", "1.5s", then whole units: "2min", "1h", "2d"; ">30days".
std::wstring format_short_duration(uint32_t ms);

// Where the utilisation marker runs, worked out from the label picture's
// rectangle (x, y, width W, height H): the marker is M = 3 % of W wide and
// K = 3/4 M high; its top-left corner runs from (left, bottom) at 0 % to
// (right, top) at 100 %, so that its tip climbs the wedge's upper edge from
// 43.75 % / 64 % to 97.5 % / 42 % of the picture.
struct utilisation_wedge {
    int left = 0, top = 0, right = 0, bottom = 0;
    int marker_width = 0, marker_height = 0;
};
utilisation_wedge utilisation_wedge_for(int x, int y, int width, int height);
// The marker's top-left corner for a utilisation in percent.
QPoint utilisation_marker_at(const utilisation_wedge& wedge, double percent);

// The label picture with its wedge scale (the label text in the band's
// colour) and the marker that climbs the wedge as the utilisation rises;
// drawn into an image, redrawn only when the value changed. The panel's grid
// gives each indicator its size, so the label picture is drawn to the
// control's size and the wedge taken from it. Of a report the indicator
// keeps only the value it shows; nothing reads the rest of the block back.
class bus_utilization_indicator : public QWidget {
public:
    explicit bus_utilization_indicator(QWidget* parent, const QString& label = {});
    // False when nothing is redrawn: the value is the one shown, or it is
    // absent (0xFFFF), which leaves the indicator as it was. Before any
    // value, shown_percent() and band() are -1.
    bool set_sample(uint16_t permyriad);
    double shown_percent() const { return shown_percent_; }
    int band() const { return band_; }
    const QString& label() const { return label_; }
    // The wedge of the label picture, which fills the control from its origin.
    utilisation_wedge wedge() const { return utilisation_wedge_for(0, 0, width(), height()); }
    // The marker's top-left corner now (at 0 % while no value is shown).
    QPoint marker_position() const { return utilisation_marker_at(wedge(), std::max(0.0, shown_percent_)); }
    // The picture as the control shows it.
    QImage render() const;
    // The marker drawing's fill.
    static QColor marker_colour() { return QColor(0, 0, 0); }
    static QColor band_colour(int band);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    double shown_percent_ = -1.0;
    int band_ = -1;
};

// The longest time the bus stayed occupied: item 0 the label picture
// (drawing 7 with the label, its element 1 in the band's colour) at the
// control's origin, and the time, right-aligned and black, in the frame that
// the label's width L gives: from 0.9 L, 0.35 L wide, 0.024 L below the top,
// 0.12 L high, in a font 0.12 L high of weight 400. The label is shown at
// the screen's scale of the drawing (made for 192 dpi), narrower when the
// control leaves no room for the frame beside it (1.25 L); its height in the
// drawing's proportion.
class bus_occupied_time_indicator : public QWidget {
public:
    bus_occupied_time_indicator(QWidget* parent, const QString& label);
    // Places the items for the control's width. (The control has no QLayout;
    // this hides QWidget::layout on purpose.)
    void layout();
    // The longest occupation in ms (0xFFFFFFFF absent, taken as the value it
    // reads: beyond every threshold, in the error colour); false when neither
    // the text nor the band changed.
    bool set_sample(uint32_t max_occupied_ms);
    int band() const { return band_; }
    // The longest occupation last shown (0xFFFFFFFF before the first sample).
    uint32_t value_ms() const { return value_ms_; }
    const QString& label() const { return label_; }
    const QString& text() const { return text_; }
    QRect label_rect() const { return label_rect_; }
    QRect text_frame() const { return text_frame_; }
    // The picture as the control shows it.
    QImage render() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void build_label_picture();
    // The label picture's width L in a control of that width.
    int label_width_for(int width) const;
    QString label_;
    QImage label_picture_;
    QRect label_rect_;
    QRect text_frame_;
    QString text_;
    uint32_t value_ms_ = 0xFFFFFFFF;
    int band_ = -1;
};

// A fixed picture: drawing 8 (a thin horizontal rule) as one item at the
// control's origin, at its own size; the control is as high as the picture.
class bus_fixed_picture : public QWidget {
public:
    bus_fixed_picture(QWidget* parent, uint32_t drawing);
    QImage render() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QImage picture_;
};

class bus_utilization_panel : public measurement_panel {
public:
    static constexpr int panel_id = 181;
    static constexpr int group_box_id = 1602;
    bus_utilization_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int) override;
    bus_occupied_time_indicator* occupied() const { return occupied_; }
    bus_fixed_picture* fixed_picture() const { return picture_; }
    QPushButton* reset_button() const { return reset_; }
    bus_utilization_indicator* indicator(int i) const { return indicators_[size_t(i)]; }
    // How long Reset shows the wait cursor: longer than one poll.
    static constexpr int reset_wait_ms = 360;

private:
    std::array<bus_utilization_indicator*, 3> indicators_{};
    bus_fixed_picture* picture_ = nullptr;
    bus_occupied_time_indicator* occupied_ = nullptr;
    QPushButton* reset_ = nullptr;
    timed_wait_cursor reset_wait_{reset_wait_ms};
};

class bus_voltage_panel : public measurement_panel {
public:
    static constexpr int panel_id = 182;
    bus_voltage_panel(CommonDeviceMainPage* page, QWidget* parent);
    // Creates and lays out the controls (run once, by the constructor).
    void OnInitDialog();
    void load_from_settings(int) override;
    bus_voltage_gauge* gauge() const { return gauge_; }
    bus_fixed_picture* fixed_picture() const { return rule_; }
    QLabel* minimum() const { return min_; }
    QLabel* maximum() const { return max_; }
    // "Min" and "Max": they take the colour of their value's band.
    QLabel* minimum_label() const { return min_label_; }
    QLabel* maximum_label() const { return max_label_; }
    QPushButton* reset_button() const { return reset_; }
    // The bands "Min" and "Max" are coloured for (-1 until the first reload).
    int min_band() const { return min_band_; }
    int max_band() const { return max_band_; }
    // How long Reset shows the wait cursor.
    static constexpr int reset_wait_ms = 360;

private:
    QPushButton* reset_ = nullptr;
    timed_wait_cursor reset_wait_{reset_wait_ms};
    bus_voltage_gauge* gauge_ = nullptr;
    bus_fixed_picture* rule_ = nullptr;
    QLabel* min_ = nullptr;
    QLabel* max_ = nullptr;
    QLabel* min_label_ = nullptr;
    QLabel* max_label_ = nullptr;
    // The bands the labels are coloured for (-1: none yet).
    int min_band_ = -1, max_band_ = -1;
};

// The height t above the bottom of a level bar of height H for a voltage:
// the high-level bar over 8.0 .. 25.0 V (9.5 V at 0.203 H, 11.5 V at
// 0.421 H, logarithmic above), the low-level bar over 0.01 .. 8.0 V (4.5 V
// at 0.58 H, 6.5 V at 0.8 H); voltages outside are taken at the ends.
double signal_level_height(bool high_level, double volts, double bar_height);
// The marker's vertical centre: the bar's top + (H - t) to the nearest pixel.
int signal_marker_centre(int bar_top, int bar_height, double t);
// The tops of the two value texts (each of `height`) centred level with
// their markers; overlapping texts are pushed apart, and kept below the
// control's top.
std::pair<int, int> signal_text_tops(int centre_a, int centre_b, int height);

// A level bar on a picture control: item 0 its scale (drawing 11 high,
// 12 low), items 1 and 2 the markers (drawing 13) of the two readings, text
// items 0 and 1 their values, right-aligned, black, in the regular weight.
class bus_signal_scale : public adv_picture_ctrl {
public:
    bus_signal_scale(bool high_level, QWidget* parent);
    // The widget's own rendering beside the picture control's.
    using QWidget::render;
    using adv_picture_ctrl::render;
    // Readings in millivolts; 0 and 0xFFFF are absent (no marker, no text).
    void set_readings(uint16_t a_mv, uint16_t b_mv);
    // The bar's rectangle in the control.
    QRect bar() const;
    // The markers' vertical centres, none for an absent reading.
    std::optional<int> marker_centre(int i) const { return centres_[size_t(i)]; }
    QString value_text(int i) const { return QString::fromStdWString(text_items[size_t(i)].text); }
    QRect text_frame(int i) const { return text_items[size_t(i)].rect; }
    // Where a marker picture is drawn; empty for an absent reading.
    QRect marker_frame(int i) const;
    static QColor marker_colour() { return QColor(0x20, 0x20, 0x20); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The marker of a reading whose vertical centre is at centre.
    QRect marker_rect(int centre) const;
    void place();
    bool high_;
    std::array<uint16_t, 2> readings_{0xFFFF, 0xFFFF};
    std::array<std::optional<int>, 2> centres_{};
};

class bus_signal_integrity_panel : public measurement_panel {
public:
    static constexpr int panel_id = 183;
    bus_signal_integrity_panel(CommonDeviceMainPage* page, QWidget* parent);
    // Creates and lays out the controls (run once, by the constructor).
    void OnInitDialog();
    void load_from_settings(int) override;
    bus_signal_scale* high_level() const { return high_; }
    bus_signal_scale* low_level() const { return low_; }
    QLabel* frame_row(int i) const { return frames_[size_t(i)]; }
    QPushButton* reset_button() const { return reset_; }
    // How long Reset shows the wait cursor: longer than one poll.
    static constexpr int reset_wait_ms = 360;

private:
    bus_signal_scale* high_ = nullptr;
    bus_signal_scale* low_ = nullptr;
    std::array<QLabel*, 4> frames_{};  // multimaster, singlemaster, invalid timing, collisions a / b
    QPushButton* reset_ = nullptr;
    timed_wait_cursor reset_wait_{reset_wait_ms};
    // The records last shown (all ones until the first load).
    kirtp::measurements::bus_voltage_range_t voltage_range_{};
    kirtp::measurements::frame_count_t frame_count_{};
};

class bus_current_panel : public measurement_panel {
public:
    static constexpr int panel_id = 184;
    bus_current_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int) override;
    QLabel* max_current() const { return max_current_; }
    QLabel* reserve() const { return reserve_; }
    QPushButton* max_current_test() const { return max_test_; }
    QPushButton* load_test() const { return load_test_; }
    // How long a test's start shows the wait cursor.
    static constexpr int start_wait_ms = 200;

private:
    QLabel* max_current_ = nullptr;
    QLabel* reserve_ = nullptr;
    QPushButton* max_test_ = nullptr;
    QPushButton* load_test_ = nullptr;
    timed_wait_cursor start_wait_{start_wait_ms};
};

class dali_bus_measurement_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 62;
    static constexpr int changed_message = 1192;
    dali_bus_measurement_page(CommonDeviceMainPage* page, QWidget* parent);
    ~dali_bus_measurement_page() override;
    void get_panel_list(std::vector<panel_entry>& list) override;
    void set_active(bool on) override;
    // One poll on the worker (tests call it on their own thread).
    void poll_measurements();
    // The change notice of the poll: reloads the panel and the status.
    void values_changed(int which);
    bool polling() const { return task_.is_running(); }

protected:
    bool event(QEvent* event) override;

private:
    std::shared_ptr<CDALINetwork> network_;  // held by the poll, never looked up from the worker
    periodic_task task_;
};

void install_bus_measurement_page();
