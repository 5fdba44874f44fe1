#include "configurator/pages/framework/gear_tool_panel.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/io/device_commands.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/dt8_colour_set_panel.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/charts.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"

namespace {

namespace gear_opcode {
inline constexpr uint8_t off = 0x00;
inline constexpr uint8_t recall_max = 0x05;
inline constexpr uint8_t recall_min = 0x06;
inline constexpr uint8_t query_actual_level = 0xA0;
}  // namespace gear_opcode

// Code-drawn scene-type pictures ("xy_scene", "tw_scene").
inline constexpr int xy_picture = 27;
inline constexpr int tc_picture = 24;
inline constexpr int colour_type_size = 32;
inline constexpr int actual_colour_tooltip = 1477;
inline constexpr int click_refresh_ms = 50;
// The level slider's track, dark to full light.
inline constexpr int level_track_picture = 187;
inline constexpr unsigned command_attempts = 3;

// One cache for all tool panels; polls of different pages run on
// different background threads.
struct poll_cache {
    std::mutex lock;
    int level = -1;
    actual_colour_answer colour{0xFF, [] {
                                    std::array<uint8_t, 12> v{};
                                    v.fill(0xFF);
                                    return v;
                                }()};
};
poll_cache& cache()
{
    static poll_cache c;
    return c;
}

uint16_t word_at(const std::array<uint8_t, 12>& v, size_t i) { return static_cast<uint16_t>(v[2 * i] | v[2 * i + 1] << 8); }

// Whether a colour differs from the cached one, by what its type uses.
bool colour_changed(const actual_colour_answer& now, const actual_colour_answer& before)
{
    switch (now.type) {
    case 16: return word_at(now.value, 0) != word_at(before.value, 0) || word_at(now.value, 1) != word_at(before.value, 1);
    case 32: return word_at(now.value, 0) != word_at(before.value, 0);
    case 64:
        for (size_t i = 0; i < 6; ++i)
            if (word_at(now.value, i) != word_at(before.value, i)) return true;
        return false;
    case 128:
        for (size_t i = 0; i < 6; ++i)
            if (now.value[i] != before.value[i]) return true;
        return false;
    case 255: return false;
    default: return true;
    }
}

bool addressable(const std::shared_ptr<CDALIDevice>& device) { return device && device->short_address < 64; }

DALIDT8_DeviceSettings* dt8_of(CDALIDevice& device)
{
    dt8_settings_adapter dt8(device);
    return dt8.is_valid() ? dynamic_cast<DALIDT8_DeviceSettings*>(dt8.get_settings(false)) : nullptr;
}

// The values of the gear's channels of one group (codes low..high) in the
// order of its channel list; "MASK" when none holds a value.
QString channel_values(const DALIDT8_DeviceSettings& dt8, const std::array<uint8_t, 12>& bytes, uint8_t low,
                       uint8_t high, bool hexadecimal)
{
    QStringList parts;
    bool any = false;
    for (uint8_t code : dt8.get_assigned_colours()) {
        if (code < low || code > high) continue;
        const uint8_t v = bytes[code - 1];
        any = any || v != 255;
        parts << (hexadecimal ? QString::asprintf("%02X", v) : QString::number(v));
    }
    if (parts.isEmpty()) return {};
    return any ? parts.join(',') : QString("MASK");
}

// Puts the picture into the control's only slot unless it shows it already.
void show_only(CPictureCtrl& control, shared_picture picture)
{
    if (control.has_picture_at(picture, 0) && control.picture_count() == 1) return;
    control.clear_pictures();
    control.set_shared_picture(std::move(picture), 0);
}

void show_builtin(CPictureCtrl& control, int number)
{
    const QSize size(colour_type_size, colour_type_size);
    shared_picture key;
    draw_builtin_picture(key, number, true, size);
    if (control.has_picture_at(key, 0) && control.picture_count() == 1) return;
    shared_picture picture;
    draw_builtin_picture(picture, number, false, size);
    show_only(control, std::move(picture));
}

// The channel-colour icon at the width of the picture shown (the scene-type
// size while none is).
void show_channel_icon(CPictureCtrl& control, const std::vector<uint8_t>& channels)
{
    const shared_picture* shown = control.picture_at(control.current_index());
    const int width = shown && shown->width() > 0 ? shown->width() : colour_type_size;
    shared_picture key;
    make_channel_colour_icon(key, channels, true, width);
    if (control.has_picture_at(key, 0) && control.picture_count() == 1) return;
    shared_picture icon;
    make_channel_colour_icon(icon, channels, false, width);
    show_only(control, std::move(icon));
}

void set_if_changed(QLabel* label, const QString& text)
{
    if (label->text() != text) label->setText(text);
}

}  // namespace

gear_tool_services& gear_tool_hooks()
{
    static gear_tool_services services;
    return services;
}

void reset_gear_tool_poll_cache()
{
    poll_cache& c = cache();
    std::lock_guard guard(c.lock);
    c.level = -1;
    c.colour.type = 0xFF;
    c.colour.value.fill(0xFF);
}

common_gear_tool_panel::common_gear_tool_panel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    setObjectName("common_gear_tool_panel");
    auto* column = new QVBoxLayout(this);

    auto* level_row = new QHBoxLayout;
    level_row->addWidget(new QLabel(QString::fromUtf8("Actual Level:"), this));
    level_ = new QLabel(this);
    level_->setObjectName("tool_actual_level");
    level_row->addWidget(level_, 1);
    column->addLayout(level_row);

    colour_row_ = new QWidget(this);
    auto* colour = new QHBoxLayout(colour_row_);
    colour->setContentsMargins(0, 0, 0, 0);
    colour_type_ = new CPictureCtrl(colour_row_);
    colour_type_->setFixedSize(32, 32);
    first_label_ = new QLabel("RGB", colour_row_);
    first_value_ = new QLabel(colour_row_);
    first_value_->setObjectName("actual_colour_first");
    unit_ = new QLabel("K", colour_row_);
    swatch_ = new CPictureCtrl(colour_row_);
    swatch_->setObjectName("actual_colour_swatch");
    swatch_->swatch_mode = true;
    swatch_->swatch_frame = true;
    swatch_->click_notify = true;
    swatch_->setFixedSize(24, 24);
    swatch_->set_tooltip(QString::fromStdWString(page_text(actual_colour_tooltip, L"Actual Gear Colour")));
    colour->addWidget(colour_type_);
    colour->addWidget(new QLabel(QString::fromUtf8("Aktuelle Farbe:"), colour_row_));
    colour->addWidget(first_label_);
    colour->addWidget(first_value_, 1);
    colour->addWidget(swatch_);
    colour->addWidget(unit_);
    column->addWidget(colour_row_);
    second_row_ = new QWidget(this);
    auto* second = new QHBoxLayout(second_row_);
    second->setContentsMargins(0, 0, 0, 0);
    second_label_ = new QLabel("WAF", second_row_);
    second_value_ = new QLabel(second_row_);
    second_value_->setObjectName("actual_colour_second");
    second->addStretch(1);
    second->addWidget(second_label_);
    second->addWidget(second_value_, 1);
    column->addWidget(second_row_);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const std::wstring& text, uint8_t opcode) {
        auto* b = new QPushButton(QString::fromStdWString(text), this);
        b->setObjectName(name);
        QObject::connect(b, &QPushButton::clicked, this, [this, opcode] { send_level_command(opcode); });
        buttons->addWidget(b);
    };
    button("tool_max", page_text(5761, L"EIN (MAX)"), gear_opcode::recall_max);
    button("tool_off", page_text(5762, L"AUS"), gear_opcode::off);
    button("tool_min", L"MIN", gear_opcode::recall_min);
    column->addLayout(buttons);

    auto* box = new QGroupBox(QString::fromUtf8("Set Act Level"), this);
    auto* set_row = new QHBoxLayout(box);
    auto* level_slider = new CMySliderControl(Qt::Horizontal, box);
    level_slider->set_thumb_picture(level_track_picture);
    slider_ = level_slider;
    slider_->setObjectName("tool_level_slider");
    slider_->setRange(0, 254);
    edit_ = new CEdit_new(box);
    edit_->setObjectName("tool_level_edit");
    edit_->setMaximumWidth(60);
    auto* apply = new QPushButton(QString::fromStdWString(page_text(5763, L"Übernehmen")), box);
    apply->setObjectName("tool_apply");
    set_row->addWidget(slider_, 1);
    set_row->addWidget(edit_);
    set_row->addWidget(new QLabel("%", box));
    set_row->addWidget(apply);
    column->addWidget(box);

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { poll_now(); });
    QObject::connect(slider_, &QSlider::valueChanged, this, [this] { slider_moved(); });
    QObject::connect(edit_, &CEdit_new::user_changed, this, [this] { edit_changed(); });
    QObject::connect(apply, &QPushButton::clicked, this, [this] { apply_slider(); });
    QObject::connect(swatch_, &CPictureCtrl::notify, this, [this] { toggle_hexadecimal(); });
    // A click on the colour value asks the gear again.
    first_value_->installEventFilter(this);
    colour_row_->hide();
    second_row_->hide();
    slider_moved();
    adjustSize();
}

common_gear_tool_panel::~common_gear_tool_panel() = default;

bool common_gear_tool_panel::poll_pending() const { return timer_->isActive(); }

bool common_gear_tool_panel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == first_value_ && event->type() == QEvent::MouseButtonPress) refresh_level(click_refresh_ms);
    return panel_base::eventFilter(watched, event);
}

bool common_gear_tool_panel::send_level_command(uint8_t opcode)
{
    if (!parent_page || !addressable(get_device())) return false;
    const bool queued = parent_page->queue_background_command([opcode](std::shared_ptr<CDALIDevice> d) {
        if (d) io_bus::send_gear_command(*d, opcode);
    });
    // A full queue drops the command; the poll starts all the same.
    refresh_level();
    return queued;
}

bool common_gear_tool_panel::send_level(int level)
{
    if (!parent_page || !addressable(get_device()) || level < 0 || level > 254) return false;
    // Every frame of this shared panel goes out with up to three attempts:
    // a frame is sent again only while the interface reports it was not
    // sent, so a level the gear got is never sent twice, and a level the
    // bus lost still reaches the gear (the same level again changes
    // nothing on the gear).
    const bool queued = parent_page->queue_background_command([level](std::shared_ptr<CDALIDevice> d) {
        if (!d) return;
        try {
            d->send_frame_with_retries(dali16_bit_frame(0xFA, static_cast<uint8_t>(level), false), command_attempts);
        } catch (const DALIOperationAborted&) {
            throw;
        } catch (const std::exception&) {
            // Not delivered after the attempts: the poll shows the level the
            // gear really has.
        }
    });
    refresh_level();
    return queued;
}

bool common_gear_tool_panel::apply_slider()
{
    const int p = slider_->value();
    if (!get_device()) return false;
    return send_level(p == slider_->minimum() ? 0 : p);
}

void common_gear_tool_panel::slider_moved()
{
    const int p = slider_->value();
    const uint8_t level = static_cast<uint8_t>(p == slider_->minimum() ? 0 : p);
    edit_->set_text_silently(dali_utilities::DALI::arc_power_percent_string(level, false).c_str());
    // Dragging with Ctrl held dims the gear live.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) apply_slider();
}

void common_gear_tool_panel::edit_changed()
{
    // The slider starts one below the gear's physical minimum (that end
    // means off): a typed level the gear cannot dim to leaves the slider
    // where it is rather than offering a level the gear would not take.
    const uint8_t a = dali_utilities::DALI::percent_text_to_arc_power(edit_->text().toStdWString());
    const QSignalBlocker quiet(slider_);
    if (a == 0)
        slider_->setValue(slider_->minimum());
    else if (a > slider_->minimum() && a <= slider_->maximum())
        slider_->setValue(a);
}

void common_gear_tool_panel::refresh_level(int delay_ms) { timer_->start(delay_ms); }

void common_gear_tool_panel::poll_now()
{
    timer_->stop();
    if (firmware_dialog_open() || !isVisible() || !parent_page) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!addressable(device)) return;
    // What the poll needs of the colour part is taken here, on this thread.
    const DALIDT8_DeviceSettings* dt8 = dt8_of(*device);
    const bool colour = dt8 != nullptr;
    const uint8_t mask = dt8 ? dt8->get_assigned_colour_mask() : 0;
    QPointer<common_gear_tool_panel> self(this);
    ++polls_sent_;
    parent_page->queue_background_command([self, colour, mask](std::shared_ptr<CDALIDevice> d) {
        if (!d) return;
        const std::optional<uint8_t> level = io_bus::query_gear(*d, gear_opcode::query_actual_level);
        if (!level) return;
        std::optional<actual_colour_answer> answer;
        const auto& query = gear_tool_hooks().query_actual_colour;
        if (colour && query) answer = query(*d, mask);
        bool changed = false;
        {
            poll_cache& c = cache();
            std::lock_guard guard(c.lock);
            if (answer) {
                changed = colour_changed(*answer, c.colour);
                c.colour = *answer;
            }
            changed = changed || c.level != *level;
            c.level = *level;
        }
        // The model and the controls are this panel's thread's: the answer
        // goes there, and is dropped when the panel is gone.
        post_to_page(self, [self, polled = std::weak_ptr<CDALIDevice>(d), l = *level, answer, changed] {
            self->take_poll(polled.lock(), l, answer, changed);
        });
    });
}

void common_gear_tool_panel::take_poll(const std::shared_ptr<CDALIDevice>& polled, uint8_t level,
                                       std::optional<actual_colour_answer> colour, bool changed)
{
    // The page may have moved on to another device while the poll ran: the
    // answer belongs to the device that was asked, not to the one shown now.
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!polled || polled != device) return;
    {
        device->actual_level = level;
        device->set_valid(device_valid::actual_level);
        if (colour) {
            if (DALIDT8_DeviceSettings* dt8 = dt8_of(*device)) {
                dt8->set_actual_colour_type(colour->type);
                dt8->set_actual_colour_value(colour->value);
            }
        }
    }
    load_from_settings(0);
    if (changed) refresh_level();
}

void common_gear_tool_panel::toggle_hexadecimal()
{
    hexadecimal_ = !hexadecimal_;
    refresh_level(click_refresh_ms);
}

void common_gear_tool_panel::show_colour(CDALIDevice& device)
{
    DALIDT8_DeviceSettings* dt8 = dt8_of(device);
    const uint8_t type = dt8 && dt8->has_actual_colour_type() ? dt8->get_actual_colour_type() : 0xFF;
    bool colour_row = false, second_row = false, swatch = false, unit = false;
    if (type == 16) {
        show_builtin(*colour_type_, xy_picture);
        set_if_changed(first_label_, "X:");
        set_if_changed(second_label_, "Y:");
        bool known = false;
        tree_util::packed_colour rgb = 0;
        if (dt8->has_actual_colour_value()) {
            const uint16_t x = dt8->get_actual_colour_word(), y = dt8->get_actual_y();
            set_if_changed(first_value_, xy_coordinate_text(x));
            set_if_changed(second_value_, xy_coordinate_text(y));
            known = tree_util::cie_xy_to_rgb(uint32_t{x} << 16 | y, rgb);
        }
        swatch_->set_fill_colour(rgb, known);
        colour_row = second_row = swatch = true;
    } else if (type == 32) {
        show_builtin(*colour_type_, tc_picture);
        set_if_changed(first_label_, "Tc:");
        const uint16_t mirek = dt8->get_actual_colour_word();
        set_if_changed(first_value_, mirek == 0xFFFF ? QString("MASK") : QString::number(mirek == 0 ? 0 : 1000000 / mirek));
        colour_row = unit = true;
    } else if (type == 128) {
        show_channel_icon(*colour_type_, dt8->get_assigned_colours());
        std::wstring rgb_letters, waf_letters;
        dt8->get_channel_labels(rgb_letters, waf_letters);
        const QString first = QString::fromStdWString(rgb_letters), second = QString::fromStdWString(waf_letters);
        set_if_changed(first_label_, first.isEmpty() ? QString() : first + ":");
        set_if_changed(second_label_, second.isEmpty() ? QString() : second + ":");
        if (dt8->has_actual_colour_value()) {
            const auto bytes = dt8->get_actual_colour_bytes();
            set_if_changed(first_value_, channel_values(*dt8, bytes, 1, 3, hexadecimal_));
            set_if_changed(second_value_, channel_values(*dt8, bytes, 4, 6, hexadecimal_));
        }
        const uint32_t rgb = dt8->get_actual_colour_rgb();
        swatch_->set_fill_colour(rgb, (rgb & 0xFF) != 255 && (rgb >> 8 & 0xFF) != 255 && (rgb >> 16 & 0xFF) != 255);
        colour_row = swatch = true;
        second_row = dt8->get_assigned_colours().size() > 3;
    }
    colour_row_->setVisible(colour_row);
    second_row_->setVisible(second_row);
    swatch_->setVisible(swatch);
    unit_->setVisible(unit);
}

void common_gear_tool_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    show_colour(*device);
    level_->setText(device->is_valid(device_valid::actual_level)
                        ? QString::fromStdWString(dali_utilities::DALI::arc_power_percent_string(device->actual_level, true))
                        : QString());
    // The slider's left end means off: one below the physical minimum,
    // except for switching gear (device type 7), which has no dimming range.
    int low = 0;
    dali_parameters_adapter parameters(*device);
    const bool switching = device->has_device_type_list() && device->supports_device_type(7);
    if (!full_level_range_ && parameters.is_valid() && parameters.has_physical_minimum() && !switching)
        low = std::max(0, parameters.get_physical_minimum() - 1);
    {
        const QSignalBlocker quiet(slider_);
        slider_->setRange(low, 254);
        // A level typed for one device is not offered for the next one the
        // reused page shows: a new device starts at the left end, as a new
        // panel does.
        if (device->id != shown_device_id_) slider_->setValue(low);
    }
    shown_device_id_ = device->id;
    slider_moved();
    update();
}

void common_gear_tool_panel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

void register_gear_tool_panel()
{
    register_subpage_factory(common_gear_tool_panel::panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new common_gear_tool_panel(page, page->tools_area());
    });
}

DALI_DAPToolsPanel::DALI_DAPToolsPanel(CommonDeviceMainPage* page, QWidget* parent) : common_gear_tool_panel(page, parent)
{
    setObjectName("dap_tools_panel");
}

void DALI_DAPToolsPanel::load_from_settings(int context)
{
    common_gear_tool_panel::load_from_settings(context);
    refresh_level_display();
}

void DALI_DAPToolsPanel::refresh_level_display()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !device->is_valid(device_valid::actual_level)) {
        level_label()->setText(QString());
        return;
    }
    // The percent text brings its own sign: level 255 (MASK) is no
    // percentage and shows as "MASK (255)".
    const std::wstring percent = dali_utilities::DALI::arc_power_percent_string(device->actual_level, true);
    level_label()->setText(QString::fromStdWString(percent) + QStringLiteral(" (%1)").arg(device->actual_level));
}
