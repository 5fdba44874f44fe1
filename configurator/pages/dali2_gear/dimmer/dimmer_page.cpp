#include "configurator/ui/dialog_template.h"
#include "configurator/pages/dali2_gear/dimmer/dimmer_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "configurator/adapters/adapter_utilities.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/dali/colour_temperature.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_names.h"
#include "configurator/pages/dali2_gear/dimmer/composite_page.h"
#include "configurator/pages/dali2_gear/dimmer/dimmer_panels.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/gear_tool_panel.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/products/features.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"

using tree_util::format_rgb_text;
using tree_util::format_rgbw_text;
using tree_util::parse_rgb_text;
using tree_util::parse_rgbw_text;

namespace {

constexpr int colour_poll_ms = 500;
// The tracks of the colour-temperature and the white slider.
constexpr int colour_temperature_track_picture = 186, white_track_picture = 221;

DALI2DimmerDeviceSettings* dimmer_of(BaseDeviceSettings* s) { return dynamic_cast<DALI2DimmerDeviceSettings*>(s); }

// The channels the colour tab and controls are chosen by. The four-channel
// driver of type 460 gives each colour unit two addresses and two channels:
// its colour is tunable white, as a two-channel driver's. Counted by its
// four channels it would get the RGBW tab and colour controls for a colour
// it does not have.
unsigned colour_channels(const CDALIDevice* device)
{
    if (!device) return 1;
    if (device->device_class == device_class::control_gear && device->type == 460) return 2;
    return get_led_dimmer_channel_count(*device);
}

}  // namespace

std::vector<CommonDeviceMainPage::tab_entry> dimmer_page_tabs(int device_type, unsigned channels)
{
    std::vector<CommonDeviceMainPage::tab_entry> tabs;
    const auto add = [&](int text_id, const wchar_t* text, int panel) {
        if (find_subpage_factory(static_cast<unsigned>(panel))) tabs.push_back({page_text(text_id, text), panel});
    };
    if (device_type != 8) {
        add(371, L"Allgemein", dimmer_panel_id::general);
        if (device_type == 7) add(550, L"DT7-Einstellungen", dimmer_panel_id::dt7);
    } else if (channels == 2) {
        add(930, L"DT8 - Tc", dimmer_panel_id::tunable_white);
    } else if (channels == 3) {
        add(928, L"DT8 - RGB", dimmer_panel_id::rgb);
    } else if (channels == 4) {
        add(929, L"DT8 - RGBW", dimmer_panel_id::rgbw);
    }
    return tabs;
}

int dimmer_colour_mode(int device_type, unsigned channels, std::optional<uint8_t> operating_mode)
{
    if (device_type != 8) return 0;
    if (operating_mode && *operating_mode != driver_mode::colour) return 0;
    if (channels == 2) return 1;
    if (channels == 3) return 2;
    if (channels == 4) return 3;
    return 0;
}

std::optional<int> level_text_to_position(const std::wstring& text)
{
    double x = 0;
    if (!parse_wstring_double(text, &x)) return std::nullopt;
    return dali_utilities::DALI::percent_to_arc_power(x);
}

DALI2DimmersPage::DALI2DimmersPage(QWidget* parent) : CommonDeviceMainPage(parent)
{
    setObjectName("dali2_dimmers_page");
    apply_dialog_template(this, {362});
    build_side_controls();
    colour_timer_ = new QTimer(this);
    colour_timer_->setInterval(colour_poll_ms);
    QObject::connect(colour_timer_, &QTimer::timeout, this, [this] { poll_colour(); });
}

DALI2DimmersPage::~DALI2DimmersPage() = default;

void DALI2DimmersPage::build_side_controls()
{
    auto* column = new QWidget(tools_area());
    column->setObjectName("dimmer_side_controls");
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    colour_box_ = new QGroupBox(QStringLiteral("Set Values"), column);
    colour_box_->setObjectName("colour_box");
    auto* grid = new QGridLayout(colour_box_);
    colour_slider_ = new CMySliderControl(Qt::Horizontal, colour_box_);
    colour_slider_->setObjectName("colour_slider");
    // The hues along the colour slider of an RGB or RGBW driver.
    hue_bar_ = new CPictureCtrl(colour_box_);
    hue_bar_->setObjectName("hue_bar");
    hue_bar_->set_bitmap(picture_registry::make_hue_bar_bitmap());
    hue_bar_->setFixedHeight(8);
    white_slider_ = new CMySliderControl(Qt::Horizontal, colour_box_);
    white_slider_->setObjectName("white_slider");
    white_slider_->setRange(0, 254);
    white_slider_->set_thumb_picture(white_track_picture);
    colour_edit_ = new QLineEdit(colour_box_);
    colour_edit_->setObjectName("colour_edit");
    kelvin_label_ = new QLabel(QString::fromWCharArray(L"°K"), colour_box_);
    kelvin_label_->setObjectName("kelvin_label");
    swatch_ = new QLabel(colour_box_);
    swatch_->setObjectName("colour_swatch");
    swatch_->setFixedSize(24, 24);
    swatch_->setFrameShape(QFrame::Box);
    swatch_->setAutoFillBackground(true);
    colour_apply_ = new QPushButton(QString::fromWCharArray(L"Übernehmen"), colour_box_);
    colour_apply_->setObjectName("colour_apply");
    actual_colour_ = new QLineEdit(colour_box_);
    actual_colour_->setObjectName("actual_colour");
    actual_colour_->setReadOnly(true);
    grid->addWidget(colour_slider_, 0, 0, 1, 3);
    grid->addWidget(hue_bar_, 1, 0, 1, 3);
    grid->addWidget(white_slider_, 2, 0, 1, 3);
    grid->addWidget(colour_edit_, 3, 0);
    grid->addWidget(kelvin_label_, 3, 1);
    grid->addWidget(colour_apply_, 3, 2);
    auto* actual_label = new QLabel(QStringLiteral("Actual Colour:"), colour_box_);
    actual_label->setObjectName("actual_colour_label");
    grid->addWidget(actual_label, 4, 0);
    grid->addWidget(actual_colour_, 4, 1);
    grid->addWidget(swatch_, 4, 2);
    layout->addWidget(colour_box_);
    QObject::connect(colour_slider_, &QSlider::valueChanged, this, [this] { update_slider_text(colour_slider_); });
    QObject::connect(white_slider_, &QSlider::valueChanged, this, [this] { update_slider_text(white_slider_); });
    QObject::connect(colour_edit_, &QLineEdit::textChanged, this, [this] { on_colour_edit(); });
    QObject::connect(colour_apply_, &QPushButton::clicked, this, [this] { apply_colour(); });

    groups_box_ = new QGroupBox(QStringLiteral(" Gruppenzugehörigkeit "), column);
    groups_box_->setObjectName("groups_box");
    auto* buttons = new QGridLayout(groups_box_);
    for (int g = 0; g < 16; ++g) {
        groups_[g] = new GCheckBox(QString::number(g), groups_box_);
        groups_[g]->setObjectName(QStringLiteral("group_%1").arg(g));
        buttons->addWidget(groups_[g], g / 4, g % 4);
        QObject::connect(groups_[g], &QCheckBox::clicked, this, [this] { on_group_clicked(); });
    }
    layout->addWidget(groups_box_);
    // The dialog item ids of the page's own controls.
    const std::pair<QWidget*, int> items[] = {
        {colour_box_, 2206},  {colour_slider_, 2207}, {white_slider_, 2212}, {colour_edit_, 2208},
        {kelvin_label_, 2211}, {hue_bar_, 1338},      {colour_apply_, 1403}, {actual_label, 1069},
        {actual_colour_, 1067}, {swatch_, 2213},      {groups_box_, 1000}};
    for (const auto& [w, id] : items) w->setProperty("dlg_item_id", id);
    for (int g = 0; g < 16; ++g) groups_[g]->setProperty("dlg_item_id", 2040 + g);
    if (tab_bar()) tab_bar()->setProperty("dlg_item_id", 1175);
    colour_box_->setVisible(false);
    side_ = column;
    side_->hide();
}

bool DALI2DimmersPage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    colour_timer_->stop();
    CommonDeviceMainPage::activate(id, std::move(held));
    // The driver's level slider runs 0..254 and every typed level moves it
    // there: its left end is off, not one below the physical minimum.
    if (DALI_DAPToolsPanel* tools = tools_panel()) tools->set_full_level_range(true);
    // The framework's direct level tools (EIN, MIN, AUS, the level and its
    // poll) come first; the colour and the groups follow below them.
    if (auto* box = qobject_cast<QVBoxLayout*>(tools_area()->layout()); box && box->indexOf(side_) < 0) {
        box->addWidget(side_);
        side_->show();
    }
    rebuild_tabs();
    show_own_picture();
    return true;
}

void DALI2DimmersPage::show_own_picture()
{
    CPictureCtrl* picture = device_picture();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!picture || !device) return;
    // Whether the channels work on their own: the operating mode when the
    // settings hold one (0x90 the independent channels), else every driver
    // but a cold-white/warm-white one.
    const auto* s = dimmer_of(device->settings.get());
    bool independent = false;
    if (s && s->has_parameters(4, 1) && s->get_parameter(4) != 0) {
        independent = s->get_parameter(4) == 0x90;
    } else {
        const auto& cw_ww = name_services().is_cw_ww_device;
        independent = !(cw_ww && cw_ww(*device));
    }
    // Independent channels: the picture marks this channel's part of the
    // driver; a driver working as one colour unit is shown whole.
    set_device_or_network_picture(*picture, independent ? device->part_index() : 0, 0);
}

int DALI2DimmersPage::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || BaseDevicePage::do_read_device() == 0) return 0;
    if (!is_io_success(DALI2LedDimmersIO().run_io_actions(io_read, *device))) return 0;
    // As the family's whole-device read leaves them: no full read due (bit
    // 0), a read done (bit 10); force_read asks both. The read's action
    // list does not set them itself: without them every showing of the
    // page would read the whole driver again.
    const std::shared_ptr<BaseDeviceSettings> keep = device->settings;
    if (auto* s = dimmer_of(keep.get())) {
        s->validity.reset(0);
        s->validity.set(10);
    }
    return 1;
}

int DALI2DimmersPage::do_write_device()
{
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    return DALI2LedDimmersIO().run_io_actions(io_write, *device) == io_success ? 1 : 0;
}

void DALI2DimmersPage::on_read_finished()
{
    // A read that found other groups than the tree shows for the device
    // rebuilds the tree.
    if (operation_result != 0)
        if (const std::shared_ptr<CDALIDevice> device = get_device()) {
            uint32_t groups = 0;
            if (device->settings && device->settings->get_groups(groups) && groups != (get_tree_group_mask() & 0xFFFF))
                rebuild_device_tree(0);
        }
    rebuild_tabs();
}

DALI2DimmerDeviceSettings& DALI2DimmersPage::get_dimmer_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    if (auto* s = dimmer_of(device->settings.get())) return *s;
    const auto* plain = dynamic_cast<const BaseDALI2DeviceSettings*>(device->settings.get());
    if (!plain) throw std::runtime_error("missing device settings");
    auto made = std::make_shared<DALI2DimmerDeviceSettings>(*plain);
    DALI2DimmerDeviceSettings& out = *made;
    device->settings = std::move(made);
    reset_edit_settings(*device);
    return out;
}

bool DALI2DimmersPage::force_read()
{
    try {
        const std::shared_ptr<CDALIDevice> device = get_device();
        const DALI2DimmerDeviceSettings& s = get_dimmer_settings();
        // Bit 0 asks for a full read; bit 10 tells that a read completed.
        const bool read_before = !s.validity.test(0) && s.validity.test(10);
        const bool complete = !device || (device->has_device_type_list() && s.has_parameters(4, 1));
        return !(read_before && complete);
    } catch (const std::runtime_error&) {
        return false;
    }
}

void DALI2DimmersPage::on_read_skipped()
{
    CommonDeviceMainPage::on_read_skipped();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
    DALI2DimmerDeviceSettings* s = nullptr;
    try {
        s = &get_dimmer_settings();
    } catch (const std::runtime_error&) {
        return;
    }
    if (s->has_parameters(0, 4)) return;
    uint32_t mask = device->groups;
    if (uint32_t reported = 0; s->get_groups(reported)) mask = reported;
    s->set_parameter_u32(0, mask);
    s->validity.set(0);
}

bool DALI2DimmersPage::store_panels()
{
    if (!CommonDeviceMainPage::store_all_subpages()) return false;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return true;
    const auto* held = dynamic_cast<const BaseDALI2DeviceSettings*>(device->settings.get());
    auto* edit = dynamic_cast<BaseDALI2DeviceSettings*>(get_device_settings(*device));
    if (!held || !edit || held == edit) return true;
    constexpr unsigned power_cell = 11;  // the power at 100 %, four cells
    if (held->has_parameters(power_cell, 4)) edit->set_parameter_u32(power_cell, held->get_parameter_u32(power_cell));
    else edit->clear_parameter_cells_4(power_cell);
    return true;
}

void DALI2DimmersPage::rebuild_tabs()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const int type = device ? get_led_driver_device_type(*device) : 6;
    const unsigned channels = colour_channels(device.get());
    const int shown = get_current_panel_id();
    const std::vector<tab_entry> tabs = dimmer_page_tabs(type, channels);
    set_tabs(tabs);
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].panel_id == shown) tab_bar()->setCurrentIndex(static_cast<int>(i));
    update_colour_controls();
}

void DALI2DimmersPage::update_colour_controls()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const auto* s = device ? dimmer_of(device->settings.get()) : nullptr;
    const int type = device ? get_led_driver_device_type(*device) : 6;
    const unsigned n = colour_channels(device.get());
    // The operating-mode parameter holds 0 while no mode change is pending
    // (the driver runs the mode it computes for itself, as after choosing
    // that mode offline or loading article defaults); bank 2 cell 4 then
    // tells which one that is. Taking the 0 as a mode of its own would hide
    // the colour controls of a driver that runs as colour gear.
    std::optional<uint8_t> mode;
    if (s && s->has_parameters(4, 1) && s->get_parameter(4) != 0) mode = s->get_parameter(4);
    else if (s && s->bank2->cells[4].has_value()) mode = s->bank2->cells[4].value();
    colour_mode_ = dimmer_colour_mode(type, n, mode);
    colour_box_->setVisible(colour_mode_ != 0);
    if (colour_mode_ == 0) return;
    const QSignalBlocker block(colour_slider_);
    if (colour_mode_ == 1) {
        colour_box_->setTitle(QString::fromStdWString(page_text(933, L"Colour Temperature")));
        const auto [warm, cool] = driver_kelvin_limits(s);
        colour_slider_->setRange(std::min(warm, cool), std::max(warm, cool));
    } else {
        colour_box_->setTitle(QString::fromStdWString(page_text(888, L"Colour Control")));
        colour_slider_->setRange(0, 100);
    }
    kelvin_label_->setVisible(colour_mode_ == 1);
    swatch_->setVisible(colour_mode_ != 1);
    // Warm to cool along the slider in kelvin; the hue bar under it for RGB.
    if (colour_mode_ == 1) colour_slider_->set_thumb_picture(colour_temperature_track_picture);
    else colour_slider_->set_thumb_shared_picture({});
    hue_bar_->setVisible(colour_mode_ != 1);
    white_slider_->setVisible(colour_mode_ == 3);
    update_slider_text(colour_slider_);
    show_actual_colour();
}

void DALI2DimmersPage::set_colour_text(const std::wstring& text)
{
    colour_text_guard_ = true;
    colour_edit_->setText(QString::fromStdWString(text));
    colour_text_guard_ = false;
}

void DALI2DimmersPage::update_slider_text(QSlider* slider)
{
    if (colour_mode_ == 1 && slider == colour_slider_) {
        set_colour_text(std::to_wstring(slider->value()));
        return;
    }
    if (colour_mode_ < 2) return;
    const COLORREF c = picture_registry::hue_colour_at(colour_slider_->value());
    const uint8_t bytes[4] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                              static_cast<uint8_t>((c >> 16) & 0xFF), static_cast<uint8_t>(white_slider_->value())};
    set_colour_text(colour_mode_ == 2 ? format_rgb_text(bytes) : format_rgbw_text(bytes));
    QPalette p = swatch_->palette();
    p.setColor(QPalette::Window, QColor(bytes[0], bytes[1], bytes[2]));
    swatch_->setPalette(p);
}

void DALI2DimmersPage::on_colour_edit()
{
    if (colour_text_guard_ || colour_mode_ < 2) return;
    uint8_t r = 255, g = 255, b = 255, w = 0;
    const std::wstring text = colour_edit_->text().toStdWString();
    // A text that does not read shows no colour, whatever part of it read.
    const bool read = colour_mode_ == 2 ? parse_rgb_text(text, r, g, b) : parse_rgbw_text(text, r, g, b, w);
    const bool ok = read && r != 255 && g != 255 && b != 255 && w != 255;
    QPalette p = swatch_->palette();
    p.setColor(QPalette::Window, ok ? QColor(r, g, b) : palette().color(QPalette::Window));
    swatch_->setPalette(p);
}

void DALI2DimmersPage::apply_colour()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !has_device_and_network()) return;
    const std::wstring text = colour_edit_->text().toStdWString();
    std::function<void(CDALIDevice&)> send;
    if (colour_mode_ == 1) {
        bool ok = false;
        const int k = QString::fromStdWString(text).trimmed().toInt(&ok, 10);
        const auto [warm, cool] = driver_kelvin_limits(dimmer_of(device->settings.get()));
        if (!ok || k < std::min(warm, cool) || k > std::max(warm, cool)) return;
        const uint16_t mirek = colour_temperature::mirek_of_kelvin(k);
        send = [mirek](CDALIDevice& d) {
            const uint8_t value[2] = {static_cast<uint8_t>(mirek & 0xFF), static_cast<uint8_t>(mirek >> 8)};
            dali_utilities::DALI::set_temporary_colour_temperature(d, value);
        };
    } else if (colour_mode_ == 2) {
        uint8_t r = 255, g = 255, b = 255;
        if (!parse_rgb_text(text, r, g, b)) return;
        send = [r, g, b](CDALIDevice& d) { dali_utilities::DALI::set_temporary_rgb_dimlevel(d, r, g, b); };
    } else if (colour_mode_ == 3) {
        uint8_t r = 255, g = 255, b = 255, w = 255;
        if (!parse_rgbw_text(text, r, g, b, w)) return;
        send = [r, g, b, w](CDALIDevice& d) { dali_utilities::DALI::set_temporary_rgbw_dimlevel(d, r, g, b, w); };
    } else {
        return;
    }
    post_bus_action<void>(
        this, bus_action::on(*device, "Setting a temporary colour"),
        [device, send](bus_action_progress&) {
            send(*device);
            device->send_frame(make_dt8_activate_frame(0xFB));
        },
        [this](bus_action_outcome<void> outcome) {
            if (outcome.end == bus_action_end::done) colour_timer_->start();
        });
}

bool DALI2DimmersPage::colour_poll_running() const { return colour_timer_->isActive() || colour_poll_pending_; }

void DALI2DimmersPage::poll_colour()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (firmware_dialog_open() || !isVisible() || !device || colour_mode_ == 0) {
        colour_timer_->stop();
        return;
    }
    // The answer of the last tick is still on its way: this tick waits.
    if (colour_poll_pending_) return;
    colour_poll_pending_ = true;
    const int mode = colour_mode_;
    post_bus_action<std::optional<uint32_t>>(
        this, bus_action::on(*device, "Polling the actual colour").poll(),
        [device, mode](bus_action_progress&) -> std::optional<uint32_t> {
            uint32_t value = 0;
            if (mode == 1) {
                int16_t mirek = 0;
                if (!dali_utilities::DALI::query_colour_temperature(*device, mirek, true)) return std::nullopt;
                return static_cast<uint16_t>(mirek);
            }
            const bool ok = mode == 2 ? dali_utilities::DALI::query_rgb_dimlevels(*device, value, true)
                                      : dali_utilities::DALI::query_rgbw_dimlevels(*device, value, true);
            if (!ok) return std::nullopt;
            return value;
        },
        [this](bus_action_outcome<std::optional<uint32_t>> outcome) {
            colour_poll_pending_ = false;
            // Busy: another operation holds the bus; the next tick asks again.
            if (outcome.end == bus_action_end::busy) return;
            // The work's answer is itself optional: only no answer is a
            // failure; a colour of 0 (mirek 0, all channels 0) is stored.
            const bool answered = outcome.end == bus_action_end::done && outcome.value && outcome.value->has_value();
            if (!answered) {
                colour_timer_->stop();
                store_actual_colour(std::nullopt);
                show_actual_colour();
                return;
            }
            const uint32_t value = **outcome.value;
            // Two equal answers in a row end the poll. Each page keeps its own
            // last answer: one polled from another driver on another page
            // must not end this driver's poll after its first answer.
            const bool unchanged = last_polled_colour_ == value;
            last_polled_colour_ = value;
            store_actual_colour(value);
            if (unchanged) colour_timer_->stop();
            show_actual_colour();
        });
}

void DALI2DimmersPage::store_actual_colour(std::optional<uint32_t> value)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    auto* edit = device ? dimmer_of(get_device_settings(*device)) : nullptr;
    if (!edit) return;
    DALIDT8_DeviceSettings* dt8 = value ? edit->get_or_create_dt8() : edit->get_dt8_settings();
    if (!dt8) return;
    if (!value) {
        dt8->parameters.clear_cell(DALIDT8_DeviceSettings::actual_colour_type);
        for (size_t c = 0; c < DALIDT8_DeviceSettings::colour_value_bytes; ++c)
            dt8->parameters.clear_cell(DALIDT8_DeviceSettings::actual_colour_value + c);
        return;
    }
    DALIDT8_DeviceSettings::colour_value bytes;
    bytes.fill(0xFF);
    if (colour_mode_ == 1) {
        dt8->set_actual_colour_type(0x20);
        bytes[0] = static_cast<uint8_t>(*value & 0xFF);
        bytes[1] = static_cast<uint8_t>((*value >> 8) & 0xFF);
    } else {
        // Red, green, blue and (RGBW) white; amber and the free colour unused.
        dt8->set_actual_colour_type(0x80);
        for (unsigned c = 0; c < (colour_mode_ == 3 ? 4u : 3u); ++c)
            bytes[c] = static_cast<uint8_t>((*value >> (8 * c)) & 0xFF);
    }
    dt8->set_actual_colour_value(bytes);
}

void DALI2DimmersPage::show_actual_colour()
{
    // What the poll stored in the edit copy's colour part.
    const std::shared_ptr<CDALIDevice> device = get_device();
    const auto* edit = device ? dimmer_of(get_device_settings(*device)) : nullptr;
    const DALIDT8_DeviceSettings* dt8 = edit ? edit->get_dt8_settings() : nullptr;
    const bool stored = dt8 && dt8->has_actual_colour_type() && dt8->has_actual_colour_value();
    const uint8_t type = stored ? dt8->get_actual_colour_type() : 0;
    if (colour_mode_ == 1) {
        if (stored && type == 0x20) {
            const unsigned mirek = dt8->get_actual_colour_word();
            actual_colour_->setText(QString::fromWCharArray(L"%1°K").arg(mirek == 0 ? 0u : 1000000u / mirek));
        } else {
            actual_colour_->setText(QStringLiteral("-"));
        }
        return;
    }
    if (colour_mode_ < 2) return;
    QPalette p = swatch_->palette();
    if (!stored || type != 0x80) {
        actual_colour_->setText(QStringLiteral("-"));
        p.setColor(QPalette::Window, palette().color(QPalette::Window));
        swatch_->setPalette(p);
        return;
    }
    const DALIDT8_DeviceSettings::colour_value c = dt8->get_actual_colour_bytes();
    const uint8_t bytes[4] = {c[0], c[1], c[2], c[3]};
    actual_colour_->setText(QString::fromStdWString(colour_mode_ == 2 ? format_rgb_text(bytes) : format_rgbw_text(bytes)));
    p.setColor(QPalette::Window, QColor(c[0], c[1], c[2]));
    swatch_->setPalette(p);
}

void DALI2DimmersPage::on_group_clicked()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    write_groups_from_checkboxes(groups_);
    // The edit copy takes the mask the device holds now.
    BaseDeviceSettings* edit = get_device_settings(*device);
    auto* edit_cells = dynamic_cast<BaseDALI2DeviceSettings*>(edit);
    if (!edit_cells) return;
    uint32_t mask = device->groups;
    if (uint32_t reported = 0; device->settings && device->settings->get_groups(reported)) mask = reported;
    edit_cells->set_parameter(0, static_cast<uint8_t>(mask & 0xFF));
    edit_cells->set_parameter(1, static_cast<uint8_t>(mask >> 8));
}

void DALI2DimmersPage::refresh_page()
{
    CommonDeviceMainPage::refresh_page();
    const std::shared_ptr<CDALIDevice> device = get_device();
    const auto* s = device ? dynamic_cast<const BaseDALI2DeviceSettings*>(device->settings.get()) : nullptr;
    const bool groups_known = s && s->has_parameters(0, 4);
    groups_box_->setEnabled(groups_known);
    if (groups_known) {
        const uint32_t mask = s->get_parameter(0) | static_cast<uint32_t>(s->get_parameter(1)) << 8;
        for (int g = 0; g < 16; ++g) {
            const QSignalBlocker block(groups_[g]);
            groups_[g]->setChecked(((mask >> g) & 1) != 0);
        }
    }
    show_actual_level();
    update_colour_controls();
}

void DALI2DimmersPage::show_actual_level()
{
    if (DALI_DAPToolsPanel* tools = tools_panel()) tools->refresh_level_display();
}

void DALI2DimmersPage::disable_controls()
{
    CommonDeviceMainPage::disable_controls();
    groups_box_->setEnabled(false);
    colour_box_->setEnabled(false);
}

void DALI2DimmersPage::enable_controls()
{
    CommonDeviceMainPage::enable_controls();
    const std::shared_ptr<CDALIDevice> device = get_device();
    const auto* s = device ? dynamic_cast<const BaseDALI2DeviceSettings*>(device->settings.get()) : nullptr;
    // The groups stay out of use while their cells were not read, as the
    // refresh leaves them: a button of an unknown mask would write a group
    // word nobody read or chose.
    groups_box_->setEnabled(s && s->has_parameters(0, 4));
    colour_box_->setEnabled(true);
}

void install_dimmer_page()
{
    device_page_kind_entry entry;
    entry.kind = DALI2DimmersPage::page_kind_id;
    entry.template_id = 362;
    // A part of a DALI-2 dimmer whose firmware keeps extended scenes has them
    // edited on the main device page's tab of their own, next to its
    // parameters; its item opens that page.
    entry.serves = [](CDALIDevice& device) {
        if (device.device_class != device_class::control_gear || dimmer_of(device.settings.get()) == nullptr) return false;
        return !(device.is_dali2_dimmer_part() && device_supports_feature(device, 9));
    };
    entry.make = [] { return static_cast<BaseDevicePage*>(new DALI2DimmersPage); };
    add_device_page_kind(std::move(entry));
}
