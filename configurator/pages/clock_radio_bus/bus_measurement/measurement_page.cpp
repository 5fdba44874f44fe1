#include "configurator/pages/clock_radio_bus/bus_measurement/measurement_page.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QGridLayout>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/model/dali_network.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/durations.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/pages/framework/page_texts.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/framework/static_tables.h"
#include "configurator/ui/builtin_drawings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/drawing.h"
#include "configurator/ui/layout.h"
#include "platform/logging/logger.h"

namespace km = kirtp::measurements;
namespace mio = measurements_io;

namespace {

constexpr uint16_t absent16 = 0xFFFF;
const wchar_t* const absent_text = L"\u2013";

QString q(const std::wstring& s) { return QString::fromStdWString(s); }

std::wstring table_text(uint16_t id, const wchar_t* german, const wchar_t* english)
{
    return running_language_text(id, german, english);
}

const char* colour_of(int state) { return state == 2 ? "#FF0000" : state == 1 ? "#FFA500" : "#000000"; }

void show_value(QLabel* label, const std::wstring& text, std::optional<int> state)
{
    label->setText(q(text));
    label->setStyleSheet(QStringLiteral("color: %1").arg(colour_of(state.value_or(0))));
}


template <class Record>
std::optional<Record> snapshot(const std::shared_ptr<Record>& slot)
{
    std::lock_guard guard(measurement_cache::instance().mutex);
    return slot ? std::optional<Record>(*slot) : std::nullopt;
}

std::optional<int> utilisation_state(uint16_t v)
{
    return v == absent16 ? std::nullopt : std::optional<int>(utilisation_band(v).state);
}

// A built-in drawing rendered at its own size (defined with the panels below).
QImage drawing_image(uint32_t number, const QString& label, std::optional<QColor> band_colour);

constexpr uint32_t needle_drawing = 9;

}  // namespace

value_band voltage_band(uint16_t mv)
{
    if (mv < 11000) return {0, 2};
    if (mv < 13000) return {1, 1};
    if (mv < 20500) return {2, 0};
    if (mv < 22500) return {3, 1};
    return {4, 2};
}

value_band utilisation_band(uint16_t permyriad)
{
    const float percent = utilisation_percent(permyriad);
    return {band_of(bus_band_list::utilisation, percent), rate_bus_value(bus_band_list::utilisation, percent)};
}

std::wstring volts_text(uint16_t mv) { return mv == absent16 ? absent_text : fmt::format(L"{:.1f}V", mv / 1000.0); }

std::wstring percent_of_text(uint32_t part, uint32_t total)
{
    // Every counter is taken as an unsigned 32-bit value, 0xFFFFFFFF of an
    // empty cache included (it reads 100.00%); only a total of 0 gives none.
    if (total == 0) return absent_text;
    return fmt::format(L"{:.2f}%", double(part) * 100.0 / double(total));
}

std::wstring current_reserve_text(const std::optional<km::sys_voltage_test_t>& t)
{
    if (!t) return L"-";
    // A step passes with a reading of 120 or more; the reserve is the highest step passed.
    // A reading of exactly 120 passes its step (readings 119, 120, 119 give the
    // second step's current), so 120, 120, 120 give the third step's current,
    // not "<24mA": that text is only for readings that all stay below 120.
    // Counting 120 as both passed and failed would leave the text undecided.
    // A test just started still holds readings 0xFF, which pass: the third step's current.
    for (int step = 2; step >= 0; --step)
        if (t->reading(step) >= 120)
            return fmt::format(fmt::runtime(table_text(241, L"mindestens {}mA", L"at least {}mA")), t->current_ma(step));
    return L"<24mA";
}

// ---- gauge ----

bus_voltage_gauge::bus_voltage_gauge(QWidget* parent) : adv_picture_ctrl(parent)
{
    setMinimumSize(160, 100);
    // Text item 0, the value under the needle: one line, centred, black.
    set_text_item_frame(0, QRect(), Qt::AlignCenter | Qt::TextSingleLine, 0xFF000000u);
}

void bus_voltage_gauge::set_voltage(const km::bus_voltage_t& record)
{
    if (record.voltage_mv == record_.voltage_mv) return;
    record_ = record;
    set_text_item(0, value_text().toStdWString());
    update();
}

bus_voltage_gauge::parts bus_voltage_gauge::parts_for(int w, int h)
{
    const auto round = [](double v) { return static_cast<int>(std::lround(v)); };
    parts g;
    // The value text: a third of the dial wide, centred, from 0.7 of its
    // height down a quarter of it.
    const int text_width = round(w / 3.0);
    g.text = QRect((w - text_width) / 2, round(h * 2.8 * 0.25), text_width, h / 4);
    g.font_pixels = std::max(1, round(0.3 * h));
    // The needle stands on the dial's centre line, its tip at 0.075 of the
    // height, and turns about the point at 0.935 of the height.
    g.needle = round(h / 2.6);
    const double left = w / 2 - std::floor(g.needle / 8.0);
    g.foot = QPointF(left, 0.075 * h);
    g.pivot = QPointF(left + round(g.needle / 8.0), 0.935 * h);
    return g;
}

void bus_voltage_gauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const parts g = parts_for(width(), height());
    const double w = width();
    // The dial: red, orange, green, orange, red over 5.2 .. 28.2 V, about the
    // needle's pivot and reaching to its tip. It is drawn here for the
    // control's size, which stands for the dial's rectangle, rather than
    // taken from a picture: the layout stretches the gauge to whatever its
    // panel gives it, and a picture of fixed proportions, stretched with it,
    // would no longer put the band colours where the needle's tip points.
    const double r = std::max(8.0, std::min(w / 2.0 - 4, g.pivot.y() - g.foot.y()));
    const struct {
        double from, to;
        QColor colour;
    } arcs[] = {{5.2, 11.0, Qt::red}, {11.0, 13.0, QColor(0xFF, 0xA5, 0x00)}, {13.0, 20.5, QColor(0x43, 0xA0, 0x47)},
                {20.5, 22.5, QColor(0xFF, 0xA5, 0x00)}, {22.5, 28.2, Qt::red}};
    const QRectF dial(g.pivot.x() - r, g.pivot.y() - r, 2 * r, 2 * r);
    for (const auto& a : arcs) {
        p.setPen(QPen(a.colour, 6, Qt::SolidLine, Qt::FlatCap));
        const double start = 90.0 - needle_angle(a.from), end = 90.0 - needle_angle(a.to);
        p.drawArc(dial, int(start * 16), int((end - start) * 16));
    }
    // The value text first: the needle is drawn over dial and text.
    p.setPen(Qt::black);
    QFont f = font();
    f.setPixelSize(g.font_pixels);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    p.drawText(g.text, text_items[0].format, QString::fromStdWString(text_items[0].text));
    // No needle and no value without a reading: an absent voltage (0xFFFF)
    // is no 65.5 V on the bus. Showing it as one would be a plainly wrong
    // reading (a line far above the 22.5 V a bus supply may give, where
    // nothing was measured), and its needle would point past the dial.
    if (record_.voltage_mv != absent16 && !needle_picture(g.needle).isNull()) {
        p.save();
        p.translate(g.pivot);
        p.rotate(needle_angle(record_.voltage_mv / 1000.0));
        p.translate(-g.pivot);
        // The upright needle with its top-left corner at the foot.
        p.drawImage(g.foot, needle_);
        p.restore();
    }
}

const QImage& bus_voltage_gauge::needle_picture(int size)
{
    // Drawing 9, an upright needle, made again only when the dial's height
    // gives it another size: n pixels high, its width in the drawing's
    // proportion.
    if (size != needle_size_) {
        needle_size_ = size;
        needle_ = QImage();
        const QImage drawn = drawing_image(needle_drawing, QString(), std::nullopt);
        if (!drawn.isNull() && size > 0)
            needle_ = drawn.scaled(std::max(1, int(std::lround(double(size) * drawn.width() / drawn.height()))), size,
                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return needle_;
}

QString bus_voltage_gauge::value_text() const
{
    if (record_.voltage_mv == absent16) return {};
    return q(fmt::format(L"{:.1f}V", record_.voltage_mv / 1000.0));
}

// ---- panels ----

timed_wait_cursor::timed_wait_cursor(int milliseconds) : timer_(std::make_unique<QTimer>())
{
    timer_->setSingleShot(true);
    timer_->setInterval(milliseconds);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { end(); });
}

timed_wait_cursor::~timed_wait_cursor()
{
    if (showing()) end();
}

void timed_wait_cursor::show()
{
    if (!showing()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    timer_->start();
}

bool timed_wait_cursor::showing() const { return timer_->isActive(); }

void timed_wait_cursor::end()
{
    timer_->stop();
    QGuiApplication::restoreOverrideCursor();
}

measurement_panel::measurement_panel(CommonDeviceMainPage* page, QWidget* parent, const QString& title)
    : default_panel(page, parent)
{
    // The measurement panels share one dialog template.
    apply_dialog_template(this, {526});
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(title, this);
    outer->addWidget(group);
    auto* layout = new QVBoxLayout(group);
    body_ = new QWidget(group);
    new QGridLayout(body_);
    layout->addWidget(body_);
}

QLabel* measurement_panel::add_row(const QString& label, QPushButton* button, QLabel** caption)
{
    auto* grid = static_cast<QGridLayout*>(body_->layout());
    const int row = grid->rowCount();
    auto* name = new QLabel(label, body_);
    grid->addWidget(name, row, 0);
    if (caption) *caption = name;
    auto* value = new QLabel(q(absent_text), body_);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(value, row, 1);
    if (button) {
        button->setParent(body_);
        grid->addWidget(button, row, 2);
    }
    return value;
}

namespace {
// Where the symbol goes in the display: fitted into it whole, vertically
// centred, at its left edge, shown.
constexpr int status_symbol_placement = 0x41E;
// The line colours (COLORREF): red for errors, orange for warnings, else black.
constexpr uint32_t line_red = 0x0000FF, line_orange = 0x00A5FF, line_black = 0;

void set_line_colour(adv_picture_ctrl& display, unsigned index, uint32_t colour)
{
    if (index >= display.text_items.size()) return;
    display.text_items[index].colour = colour;
    display.update();
}
}  // namespace

bus_status_panel::bus_status_panel(CommonDeviceMainPage* page, QWidget* parent)
    : measurement_panel(page, parent, q(table_text(233, L"DALI-Bus Status", L"DALI Bus Status")))
{
    // Drawing 16 is built into the program: a panel without it is not made
    // (the page's layout passes over a panel that cannot be built). The
    // constructor is this panel's initialisation, so the exception leaves
    // no half-built panel behind: a box and a button without the display
    // would show neither counts nor state and read as a bus without faults.
    status_drawing_ = load_builtin_drawing(16);
    if (status_drawing_) status_drawing_->render(symbol_picture_);
    if (!status_drawing_ || !symbol_picture_.has_image())
        throw std::runtime_error("bus status panel: built-in drawing 16 cannot be built");
    setFixedHeight(dialog_units_to_pixels_y(this, 60));
    body_->parentWidget()->setProperty("dlg_item_id", 1602);
    keep_panel_fitted_to_host(*this, 6, 1602);
    // The area inside the group box, 4 dialog units in from each side: the
    // display takes its whole height and the room the button leaves, the
    // button follows 2 pixels after it at its own size.
    auto* group_layout = body_->parentWidget()->layout();
    const int dx = dialog_units_to_pixels_x(this, 4), dy = dialog_units_to_pixels_y(this, 4);
    group_layout->setContentsMargins(dx, dy, dx, dy);
    delete body_->layout();
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    display_ = new adv_picture_ctrl(body_);
    display_->setObjectName("bus_status_display");
    display_->setProperty("dlg_item_id", 5029);
    display_->control_id = 5029;
    row->addWidget(display_, 1);
    row->addSpacing(2);
    reset_button_ = new QPushButton(q(table_text(236, L"Alles zur\u00fccksetzen", L"Reset all")), body_);
    reset_button_->setProperty("dlg_item_id", 5030);
    row->addWidget(reset_button_, 0, Qt::AlignVCenter);
    connect(reset_button_, &QPushButton::clicked, this, [this] { reset_all(); });
    display_->add_item(symbol_picture_, status_symbol_placement, QRect());
    display_->add_text_item(L"0 Errors", QRect(), adv_picture_ctrl::new_text_alignment);
    display_->add_text_item(L"0 Warnings", QRect(), adv_picture_ctrl::new_text_alignment);
    body_->installEventFilter(this);
    build_status_display();
}

bool bus_status_panel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == body_ && event->type() == QEvent::Resize) build_status_display();
    return measurement_panel::eventFilter(watched, event);
}

void bus_status_panel::build_status_display()
{
    // Sized from the area: the display's font is 0.4 of its height (half
    // away from zero) at weight 500; each line is half the height, from a
    // fifth of the width to its end, the error line above the warning line;
    // the symbol is fitted into the display again at its present size.
    const int w = body_->width(), h = body_->height();
    display_->set_font_size(static_cast<int>(std::lround(0.4 * h)), 500);
    const QRect line(QPoint(w / 5, 0), QPoint(w - 1, h / 2 - 1));
    for (unsigned i = 0; i < 2 && i < display_->text_items.size(); ++i) {
        layered_text_item& item = display_->text_items[i];
        display_->set_text_item_frame(i, line.translated(0, int(i) * (h / 2)), item.format, item.colour);
    }
    if (display_->item_count() == 0) display_->add_item(symbol_picture_, status_symbol_placement, QRect());
    else display_->replace_item(0, symbol_picture_, QRect(), status_symbol_placement);
    display_->show();
}

void bus_status_panel::reset_all()
{
    mio::reader().reset_utilisation_requested = true;
    mio::reader().reset_voltage_requested = true;
    mio::reader().reset_counters_requested = true;
    {
        measurement_cache& c = measurement_cache::instance();
        std::lock_guard guard(c.mutex);
        c.sys_test.reset();
        c.max_current_valid = false;
    }
    // The page reloads the current panel and this one.
    if (QWidget* page = parentWidget())
        QCoreApplication::postEvent(page, new page_notice(dali_bus_measurement_page::changed_message, 5, 0));
    // The wait cursor while the interface starts its measurements again;
    // the window keeps painting meanwhile.
    reset_wait_.show();
}

void bus_status_panel::load_from_settings(int)
{
    measurement_cache& c = measurement_cache::instance();
    size_t errors = 0, warnings = 0;
    {
        std::lock_guard guard(c.mutex);
        errors = c.bus_condition_errors.count();
        warnings = c.bus_condition_warnings.count();
    }
    const auto counted = [](size_t n, uint16_t one, const wchar_t* de1, const wchar_t* en1, uint16_t other,
                            const wchar_t* de, const wchar_t* en) {
        if (n == 1) return table_text(one, de1, en1);
        std::wstring text = table_text(other, de, en);
        if (const size_t at = text.find(L"{}"); at != std::wstring::npos) text.replace(at, 2, std::to_wstring(n));
        return text;
    };
    display_->set_text_item(0, counted(errors, 237, L"1 Fehler", L"1 Error", 238, L"{} Fehler", L"{} Errors"));
    display_->set_text_item(1, counted(warnings, 239, L"1 Warnung", L"1 Warning", 240, L"{} Warnungen", L"{} Warnings"));
    set_line_colour(*display_, 0, errors ? line_red : line_black);
    set_line_colour(*display_, 1, warnings ? line_orange : line_black);
    state_ = errors ? 2 : warnings ? 1 : 0;
    if (state_ != last_state_) draw_symbol();
}

void bus_status_panel::draw_symbol()
{
    last_state_ = state_;
    // An element 1 that is missing, not a path or empty keeps the colour it had.
    auto* path = dynamic_cast<picture_element_path*>(status_drawing_->find_element(1).get());
    if (!path || path->primitives.empty()) return;
    static constexpr uint32_t fills[] = {0xFF43A047, 0xFFFFA500, 0xFFFF0000};
    auto brush = std::make_shared<drawing_brush>(0);
    brush->colour = fills[state_];
    path->brush = std::move(brush);
    shared_picture picture;
    status_drawing_->render(picture);
    if (!picture.has_image()) return;
    symbol_picture_ = std::move(picture);
    display_->replace_item(0, symbol_picture_, QRect(), status_symbol_placement);
}

int occupied_time_band(uint32_t ms) { return ms < 300 ? 0 : ms < 1000 ? 1 : 2; }

std::wstring format_short_duration(uint32_t ms) { return durations::format_elapsed_text(ms); }

namespace {
int nearest(double v) { return static_cast<int>(std::lround(v)); }
}  // namespace

namespace {
constexpr uint32_t utilisation_label_drawing = 1, utilisation_marker_drawing = 6;
QImage drawing_image(uint32_t number, const QString& label, std::optional<QColor> band_colour);
}  // namespace

utilisation_wedge utilisation_wedge_for(int x, int y, int W, int H)
{
    utilisation_wedge w;
    w.marker_width = nearest(0.03 * W);
    w.marker_height = nearest(0.75 * w.marker_width);
    w.left = x + nearest(0.4375 * W) - w.marker_width / 2;
    w.right = x + nearest(0.975 * W) - w.marker_width / 2;
    w.top = y + nearest(0.42 * H) - w.marker_height;
    w.bottom = y + nearest(0.64 * H) - w.marker_height;
    return w;
}

QPoint utilisation_marker_at(const utilisation_wedge& w, double p)
{
    return {w.left + nearest((w.right - w.left) * p / 100.0), w.bottom - nearest((w.bottom - w.top) * p / 100.0)};
}

QColor bus_utilization_indicator::band_colour(int band)
{
    return band == 2 ? QColor(0xFF, 0, 0) : band == 1 ? QColor(0xFF, 0xA5, 0) : QColor(0, 0, 0);
}

bus_utilization_indicator::bus_utilization_indicator(QWidget* parent, const QString& label)
    : QWidget(parent), label_(label)
{
    setMinimumSize(200, 28);
}

bool bus_utilization_indicator::set_sample(uint16_t permyriad)
{
    // An absent value leaves the indicator as it was: the interface gave no
    // figure in this report, and the last one stays until it gives another.
    if (permyriad == absent16) return false;
    // A value above 10000 (more than the whole bus) is shown at 100 %: the
    // marker stays on its wedge instead of leaving the control.
    const double p = std::min(100.0, permyriad / 100.0);
    if (p == shown_percent_) return false;
    band_ = utilisation_band(permyriad).band;
    shown_percent_ = p;
    update();
    return true;
}

QImage bus_utilization_indicator::render() const
{
    const int W = width(), H = height();
    QImage image(std::max(1, W), std::max(1, H), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Item 0: the label picture (drawing 1, its label element in the band's
    // colour, the tinted wedge and its scale) filling the control.
    const QImage label = drawing_image(utilisation_label_drawing, label_, band_colour(std::max(0, band_)));
    if (!label.isNull()) p.drawImage(QRect(0, 0, W, H), label);
    // Item 1: the marker (drawing 6), its tip resting on the wedge.
    const utilisation_wedge wedge = this->wedge();
    const QPoint marker = marker_position();
    const QImage mark = drawing_image(utilisation_marker_drawing, QString(), std::nullopt);
    if (!mark.isNull()) p.drawImage(QRect(marker.x(), marker.y(), wedge.marker_width, wedge.marker_height), mark);
    return image;
}

void bus_utilization_indicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, render());
}

// ---- the occupied time and the fixed picture ----

namespace {

constexpr uint32_t label_drawing = 7, rule_drawing = 8;
constexpr uint32_t band_element = 1;

// The drawing rendered at its own size; an empty image when the library
// lacks it.
QImage drawing_image(uint32_t number, const QString& label, std::optional<QColor> band_colour)
{
    std::optional<xml_drawing> d = load_builtin_drawing(number);
    if (!d) return {};
    if (!label.isNull()) d->placeholder_values[L"{label}"] = label.toStdWString();
    if (band_colour)
        if (auto* t = dynamic_cast<picture_element_text*>(d->find_element(band_element).get()))
            t->colour = band_colour->rgba();
    shared_picture picture;
    d->render(picture);
    return picture.has_image() ? *picture.image : QImage();
}

}  // namespace

bus_occupied_time_indicator::bus_occupied_time_indicator(QWidget* parent, const QString& label)
    : QWidget(parent), label_(label), text_(q(absent_text))
{
    setMinimumSize(160, 20);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    build_label_picture();
    layout();
}

void bus_occupied_time_indicator::build_label_picture()
{
    label_picture_ = drawing_image(label_drawing, label_, bus_utilization_indicator::band_colour(std::max(0, band_)));
}

int bus_occupied_time_indicator::label_width_for(int width) const
{
    // The drawing is made for 192 dpi and shown at the screen's scale; the
    // time's frame must still fit beside it (1.25 L).
    const int shown = label_picture_.isNull() ? width : nearest(label_picture_.width() * logicalDpiX() / 192.0);
    return std::max(1, std::min(shown, nearest(width / 1.25)));
}

int bus_occupied_time_indicator::heightForWidth(int width) const
{
    if (label_picture_.isNull()) return 20;
    return nearest(double(label_width_for(width)) * label_picture_.height() / label_picture_.width());
}

QSize bus_occupied_time_indicator::sizeHint() const
{
    if (label_picture_.isNull()) return QSize(320, 20);
    const int L = nearest(label_picture_.width() * logicalDpiX() / 192.0);
    return QSize(nearest(1.25 * L), heightForWidth(nearest(1.25 * L)));
}

void bus_occupied_time_indicator::layout()
{
    const int L = label_width_for(width());
    const int H = label_picture_.isNull() ? height() : nearest(double(L) * label_picture_.height() / label_picture_.width());
    label_rect_ = QRect(0, 0, L, H);
    text_frame_ = QRect(nearest(0.9 * L), nearest(0.024 * L), nearest(0.35 * L), nearest(0.12 * L));
    QFont f = font();
    f.setPixelSize(std::max(1, nearest(0.12 * L)));
    f.setWeight(QFont::Normal);
    setFont(f);
    update();
}

bool bus_occupied_time_indicator::set_sample(uint32_t ms)
{
    // An absent time (0xFFFFFFFF) is taken as the value it reads: beyond
    // every threshold, so the longest occupation counts as an error until
    // the interface has given one.
    const QString text = q(format_short_duration(ms));
    const int band = occupied_time_band(ms);
    value_ms_ = ms;
    const bool text_changed = text != text_;
    text_ = text;
    const bool band_changed = band != band_;
    if (band_changed) {
        band_ = band;
        build_label_picture();
    }
    if (text_changed || band_changed) update();
    return text_changed || band_changed;
}

QImage bus_occupied_time_indicator::render() const
{
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!label_picture_.isNull()) p.drawImage(label_rect_, label_picture_);
    p.setFont(font());
    p.setPen(Qt::black);
    p.drawText(text_frame_, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text_);
    return image;
}

void bus_occupied_time_indicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, render());
}

void bus_occupied_time_indicator::resizeEvent(QResizeEvent*)
{
    layout();
    // As high as the label picture for the new width.
    updateGeometry();
}

bus_fixed_picture::bus_fixed_picture(QWidget* parent, uint32_t drawing)
    : QWidget(parent), picture_(drawing_image(drawing, QString(), std::nullopt))
{
    setMinimumHeight(2);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int bus_fixed_picture::heightForWidth(int) const { return picture_.isNull() ? 2 : std::max(2, picture_.height()); }

QSize bus_fixed_picture::sizeHint() const
{
    return QSize(picture_.isNull() ? 250 : picture_.width(), heightForWidth(width()));
}

void bus_fixed_picture::resizeEvent(QResizeEvent*) { updateGeometry(); }

QImage bus_fixed_picture::render() const
{
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!picture_.isNull()) {
        // One item at the control's origin, at the picture's own size: the
        // control may be wider than the picture.
        QPainter p(&image);
        p.drawImage(0, 0, picture_);
    }
    return image;
}

void bus_fixed_picture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, render());
}

bus_utilization_panel::bus_utilization_panel(CommonDeviceMainPage* page, QWidget* parent)
    : measurement_panel(page, parent, QStringLiteral("DALI Bus Utilization"))
{
    // 123 dialog units high; inside the group box 5 dialog units in from
    // either side, the wedges, the fixed picture and the occupied time in a
    // column, then 4 dialog units of room.
    setFixedHeight(dialog_units_to_pixels_y(this, 123));
    const int dx = dialog_units_to_pixels_x(this, 5), dy = dialog_units_to_pixels_y(this, 4);
    QWidget* group = body_->parentWidget();
    group->setProperty("dlg_item_id", group_box_id);
    group->layout()->setContentsMargins(dx, 0, dx, 0);
    // Half the host's width; the group box fills the panel less 4 dialog
    // units a side, as the stretch of the fitting leaves it.
    layout()->setContentsMargins(dialog_units_to_pixels_x(this, 4), dy, dialog_units_to_pixels_x(this, 4), dy);
    keep_panel_fitted_to_host(*this, 6, group_box_id);
    reset_ = new QPushButton(q(table_text(216, L"Zur\u00fccksetzen", L"Reset")), body_);
    auto* grid = static_cast<QGridLayout*>(body_->layout());
    grid->setContentsMargins(0, 0, 0, dy);
    // The grid's rows are the column of indicators; its last row holds the
    // occupied time with the Reset button beside it, and both follow the
    // host's size. The column's items follow each other without gaps of
    // their own.
    grid->setVerticalSpacing(0);
    // Each indicator carries its label and the scale its marker points at.
    const QString labels[] = {q(table_text(212, L"Jetzt", L"Now")), q(table_text(213, L"Letzte Minute", L"Last Minute")),
                              q(table_text(214, L"Maximal", L"Maximum"))};
    for (int i = 0; i < 3; ++i) {
        indicators_[size_t(i)] = new bus_utilization_indicator(body_, labels[i]);
        indicators_[size_t(i)]->setProperty("dlg_item_id", 5016 + i);
        grid->addWidget(indicators_[size_t(i)], i, 0, 1, 2);
    }
    grid->setColumnStretch(0, 1);
    // Below the three wedges the fixed picture, then the occupied time with
    // the Reset button to its right in the same row.
    picture_ = new bus_fixed_picture(body_, rule_drawing);
    picture_->setProperty("dlg_item_id", 5021);
    grid->addWidget(picture_, 3, 0, 1, 2);
    occupied_ = new bus_occupied_time_indicator(body_, q(table_text(215, L"Maximal belegte Zeit", L"Max Occupied Time")));
    occupied_->setProperty("dlg_item_id", 5019);
    grid->addWidget(occupied_, 4, 0);
    reset_->setProperty("dlg_item_id", 5020);
    grid->addWidget(reset_, 4, 1, Qt::AlignRight | Qt::AlignVCenter);
    connect(reset_, &QPushButton::clicked, this, [this] {
        mio::reader().reset_utilisation_requested = true;
        // The wait cursor until the interface has started its statistics
        // again (longer than one poll). The user-interface thread is not put
        // to sleep for it: the window keeps painting and the poll's results
        // keep arriving; a second press meanwhile finds the request already
        // set, so one reset goes out.
        reset_wait_.show();
    });
}

void bus_utilization_panel::load_from_settings(int)
{
    const km::bus_utilisation_report_t r = snapshot(measurement_cache::instance().utilisation).value_or(km::bus_utilisation_report_t{});
    indicators_[0]->set_sample(r.now_permyriad);
    indicators_[1]->set_sample(r.last_minute_permyriad);
    indicators_[2]->set_sample(r.maximum_permyriad);
    occupied_->set_sample(r.max_occupied_ms);
    mio::set_measurement_state(occupied_time_band(r.max_occupied_ms), measurement_state::max_occupied);
    // An absent utilisation leaves its wedge (above) and its state as they
    // were.
    const std::pair<uint16_t, unsigned> states[] = {
        {r.now_permyriad, measurement_state::utilisation_now},
        {r.last_minute_permyriad, measurement_state::utilisation_last_minute},
        {r.maximum_permyriad, measurement_state::utilisation_maximum}};
    for (const auto& [value, index] : states)
        if (const std::optional<int> state = utilisation_state(value)) mio::set_measurement_state(*state, index);
}

bus_voltage_panel::bus_voltage_panel(CommonDeviceMainPage* page, QWidget* parent)
    : measurement_panel(page, parent, q(table_text(217, L"DALI-Bus Spannung", L"DALI Bus Voltage")))
{
    OnInitDialog();
}

void bus_voltage_panel::OnInitDialog()
{
    // Inside the group box 5 dialog units in from either side: after a gap
    // of 4 dialog units the gauge (five parts of the height), the fixed
    // picture across, Min and Max (one part each, half the width), then
    // 4 dialog units of room.
    const int dx = dialog_units_to_pixels_x(this, 5), dy = dialog_units_to_pixels_y(this, 4);
    body_->parentWidget()->layout()->setContentsMargins(dx, 0, dx, 0);
    auto* grid = static_cast<QGridLayout*>(body_->layout());
    grid->setContentsMargins(0, dy, 0, dy);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    gauge_ = new bus_voltage_gauge(body_);
    gauge_->setProperty("dlg_item_id", 5011);
    grid->addWidget(gauge_, 0, 0, 1, 3);
    rule_ = new bus_fixed_picture(body_, rule_drawing);
    rule_->setProperty("dlg_item_id", 5012);
    grid->addWidget(rule_, 1, 0, 1, 3);
    reset_ = new QPushButton(q(table_text(216, L"Zur\u00fccksetzen", L"Reset")), body_);
    reset_->setObjectName("voltage_reset");
    reset_->setProperty("dlg_item_id", 5010);
    min_ = add_row(q(table_text(218, L"Min", L"Min")), nullptr, &min_label_);
    max_ = add_row(q(table_text(219, L"Max", L"Max")), nullptr, &max_label_);
    min_->setProperty("dlg_item_id", 5013);
    max_->setProperty("dlg_item_id", 5014);
    grid->setRowStretch(0, 5);
    grid->setRowStretch(2, 1);
    grid->setRowStretch(3, 1);
    // A display (name and value) is half the width: its two columns share
    // one half, the Reset column the other.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);
    // Beside Min and Max in the other half, at its right edge, centred on
    // the pair. With its right edge on theirs and centred on the pair it
    // would cover the right-aligned values of both (the lower half of Min's,
    // the upper half of Max's), and the user could no longer read the
    // lowest and highest bus voltage.
    grid->addWidget(reset_, 2, 2, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    setFixedHeight(dialog_units_to_pixels_y(this, 123));
    // Half the room its host gives, also after the host is resized; the
    // group box fills the panel through its layout.
    body_->parentWidget()->setProperty("dlg_item_id", 1602);
    keep_panel_fitted_to_host(*this, 6);
    connect(reset_, &QPushButton::clicked, this, [this] {
        mio::reader().reset_voltage_requested = true;
        // The wait cursor while the interface starts minimum and maximum
        // again (see timed_wait_cursor for why this is no sleep).
        reset_wait_.show();
    });
}

void bus_voltage_panel::load_from_settings(int)
{
    const km::bus_voltage_t v = snapshot(measurement_cache::instance().voltage).value_or(km::bus_voltage_t{});
    gauge_->set_voltage(v);
    // Minimum and maximum are shown as they stand: an absent 0xFFFF reads
    // 65.5 V and lies in the top band, an error, as no voltage is known.
    const auto show = [](QLabel* caption, const QString& name, QLabel* value, uint16_t mv, unsigned index,
                         int& shown_band) {
        const value_band band = voltage_band(mv);
        value->setText(q(fmt::format(L"{:.1f}V", mv / 1000.0)));
        // The label, drawing 7 with the name in "{label}" and its element 1 in
        // the band's colour, is made anew only when its band changed.
        if (band.band != shown_band) {
            const QColor colour = bus_utilization_indicator::band_colour(band.state);
            caption->setStyleSheet(QStringLiteral("color: %1").arg(colour_of(band.state)));
            const QImage picture = drawing_image(label_drawing, name, colour);
            if (picture.isNull()) {
                caption->setText(name);
            } else {
                // What the drawing paints, shown as high as a line of the
                // label's text, so that the panel keeps the width its host
                // gives it.
                QRect painted;
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        if (qAlpha(picture.pixel(x, y)) > 0) painted |= QRect(x, y, 1, 1);
                const qreal ratio = caption->devicePixelRatioF();
                const int line = QFontMetrics(caption->font()).height();
                QPixmap shown = QPixmap::fromImage(painted.isEmpty() ? picture : picture.copy(painted)).scaledToHeight(int(std::lround(line * ratio)),
                                                                             Qt::SmoothTransformation);
                shown.setDevicePixelRatio(ratio);
                caption->setPixmap(shown);
            }
            shown_band = band.band;
        }
        // The state goes into the status sets on every load, not only on a
        // change of band: a change of network empties the sets with the
        // cache, and a value still in the same band must be counted again.
        mio::set_measurement_state(band.state, index);
    };
    show(min_label_, q(table_text(218, L"Min", L"Min")), min_, v.min_mv, measurement_state::min_voltage, min_band_);
    show(max_label_, q(table_text(219, L"Max", L"Max")), max_, v.max_mv, measurement_state::max_voltage, max_band_);
}

double signal_level_height(bool high_level, double v, double H)
{
    if (high_level) {
        v = std::clamp(v, 8.0, 25.0);
        if (v < 9.500001) return 0.203 * H * (v - 8.0) / 1.500001;
        if (v < 11.500001) return 0.203 * H + (0.421 * H - 0.203 * H) * (v - 9.500001) * 0.5;
        return 0.421 * H + (H - 0.421 * H) * (std::log(v) - std::log(11.500001)) / (std::log(25.0) - std::log(11.500001));
    }
    v = std::clamp(v, 0.01, 8.0);
    if (v < 4.500001) return 0.58 * H * (v - 0.01) / 4.490001;
    if (v < 6.500001) return 0.58 * H + (0.8 * H - 0.58 * H) * (v - 4.500001) * 0.5;
    return 0.8 * H + (H - 0.8 * H) * (v - 6.500001) / 1.499999;
}

int signal_marker_centre(int bar_top, int bar_height, double t) { return bar_top + nearest(bar_height - t); }

std::pair<int, int> signal_text_tops(int centre_a, int centre_b, int h)
{
    int top1 = centre_a - h / 2, top2 = centre_b - h / 2;
    if (top2 <= top1 + h) {
        const int d = nearest(((top2 - top1) + h) / 2.0);
        top1 -= d;
        top2 += d;
        if (top1 < 0) {
            top2 -= top1;
            top1 = 0;
        }
    }
    return {top1, top2};
}

namespace {

constexpr uint32_t high_scale_drawing = 11, low_scale_drawing = 12, marker_drawing = 13;
// The scale drawings are 50 x 220 units, their bar from 10 to 210; the
// marker is 128 x 32, its line and tip at 15.5 units from its top.
constexpr double scale_width = 50, scale_margin = 10, scale_bar = 200;
constexpr double marker_width = 128, marker_height = 32, marker_middle = 15.5;

const QImage& scale_picture(bool high)
{
    static const QImage high_picture = drawing_image(high_scale_drawing, QString(), std::nullopt);
    static const QImage low_picture = drawing_image(low_scale_drawing, QString(), std::nullopt);
    return high ? high_picture : low_picture;
}

const QImage& marker_picture()
{
    static const QImage picture = drawing_image(marker_drawing, QString(), std::nullopt);
    return picture;
}

// The drawing as a picture item; a drawing the library lacks leaves an
// empty item in its place, so that the markers keep their indices.
shared_picture picture_item(const QImage& drawing)
{
    shared_picture p;
    p.image = share_image(drawing.isNull() ? make_argb_bitmap(1, 1, 0) : drawing);
    return p;
}

}  // namespace

bus_signal_scale::bus_signal_scale(bool high_level, QWidget* parent) : adv_picture_ctrl(parent), high_(high_level)
{
    setMinimumSize(90, 120);
    set_font_weight(QFont::Normal);
    // The two value texts, empty until there are readings.
    for (unsigned i = 0; i < 2; ++i)
        set_text_item_frame(i, QRect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, 0xFF000000u);
    place();
}

QRect bus_signal_scale::bar() const
{
    // Room of half a text line above and below, so that the end texts fit.
    const int line = QFontMetrics(font()).height();
    const int top = line / 2 + 2;
    return QRect(4, top, std::max(8, width() / 6), std::max(10, height() - 2 * top));
}

QRect bus_signal_scale::marker_rect(int centre) const
{
    const QRect b = bar();
    const double f = b.width() / scale_width;
    const int w = nearest(marker_width * f), h = nearest(marker_height * f);
    // The marker's line level with the middle of the centre's pixel row.
    return QRect(b.left(), static_cast<int>(std::floor(centre + 0.5 - marker_middle * f)), w, h);
}

QRect bus_signal_scale::marker_frame(int i) const
{
    if (!centres_[size_t(i)]) return {};
    return marker_rect(*centres_[size_t(i)]);
}

void bus_signal_scale::set_readings(uint16_t a_mv, uint16_t b_mv)
{
    readings_ = {a_mv, b_mv};
    place();
    update();
}

void bus_signal_scale::resizeEvent(QResizeEvent* event)
{
    adv_picture_ctrl::resizeEvent(event);
    place();
}

void bus_signal_scale::place()
{
    const QRect b = bar();
    const int h = QFontMetrics(font()).height();
    // Item 0, the scale, its bar stretched over the bar's rectangle; made
    // again only when that rectangle changed.
    const double sy = b.height() / scale_bar;
    const int margin = nearest(scale_margin * sy);
    const QRect scale(b.left(), b.top() - margin, b.width(), b.height() + 2 * margin);
    if (item_count() == 0)
        add_item(picture_item(scale_picture(high_)), item_stretch | item_visible, scale);
    else if (get_item_rect(0) != scale)
        replace_item(0, picture_item(scale_picture(high_)), scale, item_stretch | item_visible);
    std::array<int, 2> centres{};
    for (size_t i = 0; i < 2; ++i) {
        const uint16_t r = readings_[i];
        const bool present = r != absent16 && r != 0;
        const double t = signal_level_height(high_, present ? r / 1000.0 : 0.0, b.height());
        centres[i] = signal_marker_centre(b.top(), b.height(), t);
        centres_[i] = present ? std::optional<int>(centres[i]) : std::nullopt;
        // Items 1 and 2, the markers, shown only for a reading; a marker of
        // the same size only moves.
        const int index = static_cast<int>(i) + 1;
        const QRect marker = marker_rect(centres[i]);
        const int flags = item_stretch | (present ? item_visible : 0);
        if (item_count() == index)
            add_item(picture_item(marker_picture()), flags, marker);
        else if (get_item_rect(index).size() != marker.size())
            replace_item(index, picture_item(marker_picture()), marker, flags);
        set_item_rect(index, marker);
        set_item_visible(index, present);
    }
    // The texts level with their markers, pushed apart where they meet; each
    // shows the reading itself, also beyond the bar's ends.
    const auto [top1, top2] = signal_text_tops(centres[0], centres[1], h);
    // Right of the markers' tips.
    const int left = b.left() + nearest(marker_width * b.width() / scale_width) + 2;
    const int tops[] = {top1, top2};
    for (unsigned i = 0; i < 2; ++i) {
        const uint16_t r = readings_[i];
        const bool present = r != absent16 && r != 0;
        set_text_item_frame(i, QRect(left, tops[i], std::max(10, width() - left - 2), h),
                            Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, 0xFF000000u);
        set_text_item(i, present ? fmt::format(L"{:.1f}V", r / 1000.0) : std::wstring());
    }
}

bus_signal_integrity_panel::bus_signal_integrity_panel(CommonDeviceMainPage* page, QWidget* parent)
    : measurement_panel(page, parent, q(table_text(223, L"DALI-Bus Signalintegrit\u00e4t", L"DALI Bus Signal Integrity")))
{
    OnInitDialog();
}

void bus_signal_integrity_panel::OnInitDialog()
{
    // 123 dialog units high and two thirds of the host's width; the group
    // box fills the panel less 4 dialog units a side.
    setFixedHeight(dialog_units_to_pixels_y(this, 123));
    body_->parentWidget()->setProperty("dlg_item_id", 1602);
    const int dx = dialog_units_to_pixels_x(this, 4), dy = dialog_units_to_pixels_y(this, 4);
    layout()->setContentsMargins(dx, dy, dx, dy);
    keep_panel_fitted_to_host(*this, 8, 1602);
    // High level, low level and the frame health side by side (6 : 6 : 10),
    // 5 dialog units in from the group box's sides and 4 apart; the Reset
    // button 4 dialog units under the frame health. Box layouts carry these
    // weights and gaps, so the panel follows the host's width as it changes.
    const int du4 = dialog_units_to_pixels_x(this, 4), du5 = dialog_units_to_pixels_x(this, 5);
    QLayout* group_layout = body_->parentWidget()->layout();
    const QMargins group_margins = group_layout->contentsMargins();
    group_layout->setContentsMargins(0, group_margins.top(), 0, group_margins.bottom());
    const QMargins body_margins = body_->layout()->contentsMargins();
    body_->layout()->setContentsMargins(0, body_margins.top(), 0, body_margins.bottom());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(du5, 0, du5, 0);
    row->setSpacing(du4);
    static_cast<QGridLayout*>(body_->layout())->addLayout(row, 0, 0);
    const auto level_box = [&](uint16_t id, const wchar_t* de, const wchar_t* en, bool high) {
        auto* box = new QGroupBox(q(table_text(id, de, en)), body_);
        box->setProperty("dlg_item_id", high ? 5010 : 5011);
        auto* inside = new QVBoxLayout(box);
        auto* scale = new bus_signal_scale(high, box);
        scale->setProperty("dlg_item_id", high ? 5014 : 5015);
        inside->addWidget(scale);
        row->addWidget(box, 6);
        return scale;
    };
    high_ = level_box(220, L"Hoch Level", L"High Level", true);
    low_ = level_box(221, L"Niedrig Level", L"Low Level", false);
    auto* health_column = new QVBoxLayout;
    health_column->setSpacing(dialog_units_to_pixels_y(this, 4));
    row->addLayout(health_column, 10);
    auto* health = new QGroupBox(q(table_text(222, L"Frame Health", L"Frame Health")), body_);
    health->setProperty("dlg_item_id", 5012);
    health_column->addWidget(health, 1);
    // The four rows 4 dialog units apart, the first 4 below the box's top.
    auto* rows = new QVBoxLayout(health);
    const QMargins row_margins = rows->contentsMargins();
    rows->setContentsMargins(row_margins.left(), dialog_units_to_pixels_y(this, 4), row_margins.right(), 0);
    rows->setSpacing(dialog_units_to_pixels_y(this, 4));
    const QString names[] = {q(table_text(224, L"Multimaster Timing:", L"Multimaster Timing:")),
                             q(table_text(225, L"Singlemaster Timing:", L"Singlemaster Timing:")),
                             q(table_text(226, L"Ung\u00fcltiges Timing:", L"Invalid Timing:")),
                             q(table_text(227, L"Kollision:", L"Collision:"))};
    for (size_t i = 0; i < frames_.size(); ++i) {
        auto* line = new QHBoxLayout;
        auto* value = new QLabel(q(absent_text), health);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setProperty("dlg_item_id", 5020 + int(i));
        auto* name = new QLabel(names[i], health);
        name->setProperty("dlg_item_id", 5016 + int(i));
        // Label and value share the width 5 : 2; both collision counts 2 : 3.
        const bool collisions = i == 3;
        line->addWidget(name, collisions ? 2 : 5);
        line->addWidget(value, collisions ? 3 : 2);
        rows->addLayout(line);
        frames_[i] = value;
    }
    rows->addSpacing(dialog_units_to_pixels_y(this, 4));
    rows->addStretch(1);
    reset_ = new QPushButton(q(table_text(216, L"Zur\u00fccksetzen", L"Reset")), body_);
    reset_->setProperty("dlg_item_id", 5013);
    health_column->addWidget(reset_, 0, Qt::AlignRight);
    connect(reset_, &QPushButton::clicked, this, [this] {
        mio::reader().reset_counters_requested = true;
        // The wait cursor for 360 ms on a timer, the user-interface thread
        // not put to sleep for it: asleep, the window would stop painting
        // and the poll's results posted to it would be held back.
        reset_wait_.show();
    });
}

void bus_signal_integrity_panel::load_from_settings(int)
{
    voltage_range_ = snapshot(measurement_cache::instance().voltage_range).value_or(km::bus_voltage_range_t{});
    frame_count_ = snapshot(measurement_cache::instance().frame_count).value_or(km::frame_count_t{});
    const km::bus_voltage_range_t& r = voltage_range_;
    const km::frame_count_t& f = frame_count_;
    high_->set_readings(r.high_level_1_mv, r.high_level_2_mv);
    low_->set_readings(r.low_level_1_mv, r.low_level_2_mv);
    if (f.total_frames == 0) {
        // Nothing counted yet: no percentages.
        for (QLabel* row : frames_) show_value(row, std::wstring(), 0);
        return;
    }
    const uint32_t parts[] = {f.multimaster_timing, f.singlemaster_timing, f.invalid_timing};
    for (size_t i = 0; i < std::size(parts); ++i) show_value(frames_[i], percent_of_text(parts[i], f.total_frames), 0);
    show_value(frames_[3],
               percent_of_text(f.collisions_a, f.total_frames) + L" / " + percent_of_text(f.collisions_b, f.total_frames), 0);
}

bus_current_panel::bus_current_panel(CommonDeviceMainPage* page, QWidget* parent)
    : measurement_panel(page, parent, q(table_text(231, L"DALI-Bus Strom", L"DALI Bus Current")))
{
    max_test_ = new QPushButton(q(table_text(228, L"Jetzt testen", L"Test now")));
    load_test_ = new QPushButton(q(table_text(228, L"Jetzt testen", L"Test now")));
    QLabel* max_caption = nullptr;
    QLabel* reserve_caption = nullptr;
    max_current_ = add_row(q(table_text(229, L"Maximaler Systemstrom:", L"Maximum System Current:")), max_test_,
                           &max_caption);
    reserve_ = add_row(q(table_text(230, L"Systemstromreservierung:", L"System Current Reserve:")), load_test_,
                       &reserve_caption);
    const std::pair<QWidget*, int> ids[] = {{max_test_, 5005}, {load_test_, 5006}, {max_caption, 5007},
                                            {reserve_caption, 5008}, {max_current_, 5009}, {reserve_, 5010}};
    for (const auto& [control, id] : ids) control->setProperty("dlg_item_id", id);
    max_current_->setText(QStringLiteral("-"));
    reserve_->setText(QStringLiteral("-"));
    // The two rows 5 dialog units in from the group box's sides.
    {
        const int inset = dialog_units_to_pixels_x(this, 5);
        QLayout* frame = body_->parentWidget()->layout();
        const QMargins f = frame->contentsMargins();
        frame->setContentsMargins(inset, f.top(), inset, f.bottom());
        const QMargins b = body_->layout()->contentsMargins();
        body_->layout()->setContentsMargins(0, b.top(), 0, b.bottom());
    }
    // 49 dialog units high, the full width of the page.
    setFixedHeight(dialog_units_to_pixels_y(this, 49));
    body_->parentWidget()->setProperty("dlg_item_id", 1602);
    keep_panel_fitted_to_host(*this, 12, 1602);
    // Each test button sets its request and shows the wait cursor for 200 ms.
    // The user-interface thread is not put to sleep for it: a sleeping thread
    // stops painting and holds back the poll's results posted to it, while
    // the request flag alone already keeps a second press from asking again.
    connect(max_test_, &QPushButton::clicked, this, [this] {
        mio::reader().start_max_current_requested = true;
        start_wait_.show();
    });
    connect(load_test_, &QPushButton::clicked, this, [this] {
        mio::reader().start_load_test_requested = true;
        start_wait_.show();
    });
}

void bus_current_panel::load_from_settings(int)
{
    measurement_cache& c = measurement_cache::instance();
    std::optional<km::sys_voltage_test_t> test;
    std::optional<uint16_t> max_current;
    {
        std::lock_guard guard(c.mutex);
        if (c.sys_test) test = *c.sys_test;
        if (c.max_current_valid) max_current = c.max_current_ma;
    }
    reserve_->setText(q(current_reserve_text(test)));
    max_current_->setText(max_current ? q(fmt::format(L"{}mA", *max_current)) : QStringLiteral("-"));
}

// ---- page ----

dali_bus_measurement_page::dali_bus_measurement_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent), task_([this] { poll_measurements(); }, {}, 250)
{
    subpage_id = page_id;
    // The size of its template: the room the modular layout places the panels in.
    apply_dialog_template(this, modular_page_template);
}

dali_bus_measurement_page::~dali_bus_measurement_page() { task_.stop(); }

void dali_bus_measurement_page::get_panel_list(std::vector<panel_entry>& list)
{
    list = {{180, 10}, {181, 0x801E}, {182, 40}, {183, 50}, {184, 60}};
}

void dali_bus_measurement_page::set_active(bool on)
{
    std::shared_ptr<CDALINetwork> network;
    try {
        network = get_network();
    } catch (const std::exception&) {
    }
    // Without a network the page does nothing: no polling, and its panels
    // are neither created nor told.
    if (!network) return;
    if (on) {
        measurement_cache& c = measurement_cache::instance();
        bool other = false;
        {
            std::lock_guard guard(c.mutex);
            other = c.network_key != int32_t(network->id);
        }
        if (other) {
            c.reset();
            std::lock_guard guard(c.mutex);
            c.network_key = int32_t(network->id);
        }
        logging::info("start DALI-2 USB polling");
        task_.stop();
        network_ = network;
        task_.start();
    } else {
        logging::info("stop DALI-2 USB polling");
        task_.stop();
    }
    base_modular_device_panel::set_active(on);
}

void dali_bus_measurement_page::poll_measurements()
{
    const std::shared_ptr<CDALINetwork> network = network_;
    if (!network) return;
    uint32_t bits = 0;
    {
        // A tick finds the bus busy: it is skipped, the next one asks again.
        bus_action_run run(bus_action::on(*network, "Reading bus measurements").poll());
        if (!run.started()) return;
        run.run([&](bus_action_progress&) { bits = mio::read_bus_utilization(network, 0); });
    }
    const std::pair<uint32_t, int> order[] = {{mio::voltage_updated, 2},
                                              {mio::utilisation_updated, 1},
                                              {mio::levels_updated, 3},
                                              {mio::load_test_completed, 4},
                                              {mio::max_current_completed, 5}};
    for (const auto& [bit, which] : order)
        if (bits & bit) QCoreApplication::postEvent(this, new page_notice(changed_message, which, 0));
}

void dali_bus_measurement_page::values_changed(int which)
{
    int panel = 0;
    switch (which) {
    case 1: panel = 181; break;
    case 2: panel = 182; break;
    case 3: panel = 183; break;
    case 4:
    case 5: panel = 184; break;
    default: return;
    }
    // This runs from a posted event: a panel that could not be built is
    // passed over here as in the layout, never thrown out of the event loop.
    for (const int id : {panel, int(bus_status_panel::panel_id)}) {
        try {
            get_or_create_panel(id)->load_from_settings(0);
        } catch (const std::runtime_error&) {
        }
    }
}

bool dali_bus_measurement_page::event(QEvent* e)
{
    if (e->type() == QEvent::User + changed_message) {
        if (const auto* n = dynamic_cast<const page_notice*>(e)) values_changed(int(n->wparam));
        return true;
    }
    return base_modular_device_panel::event(e);
}

void install_bus_measurement_page()
{
    // The page is a tab of the main page, so it goes into the page registry;
    // id 62 of the panel registry is the DALI-1 clock's UTC panel.
    modular_subpage_interface<dali_bus_measurement_page, dali_bus_measurement_page::page_id>::register_factory();
    panel_variant<bus_status_panel, bus_status_panel::panel_id>::register_factory();
    panel_variant<bus_utilization_panel, bus_utilization_panel::panel_id>::register_factory();
    panel_variant<bus_voltage_panel, bus_voltage_panel::panel_id>::register_factory();
    panel_variant<bus_signal_integrity_panel, bus_signal_integrity_panel::panel_id>::register_factory();
    panel_variant<bus_current_panel, bus_current_panel::panel_id>::register_factory();
}
