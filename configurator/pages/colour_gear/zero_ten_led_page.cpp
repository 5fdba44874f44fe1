#include "configurator/pages/colour_gear/zero_ten_led_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

#include "configurator/dali/dali_utilities.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/pages/colour_gear/gear_bus.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/device_types/dt1_page.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"

namespace {
constexpr uint8_t converter_device_type = 5;
constexpr uint8_t reset_converter_command = 230;
using bits = DALI0_10LEDeviceSettings::bit;
using kinds = DALI0_10LEDeviceSettings::feature_kind;
constexpr int calibration_poll_ms = 1000;
// The product whose minimum the device may correct (it reports the one it
// applies).
constexpr int applied_minimum_part = 8;
// The product with the emergency part.
constexpr int emergency_part = 9;
// The product whose extension tab has the English title.
constexpr int english_extension_type = 403;
constexpr int family_picture = 509;
// The gear values of the general tab: groups, scenes, MAX, MIN, power-on
// level, fade time and rate.
constexpr uint32_t general_bits = 0xFE;
}

DALI0_10LEProperties::DALI0_10LEProperties()
{
    // The page lies on the property view's tab: its themed background.
    apply_dialog_template(this, {led_0_10_traits::template_id});
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_tab);
    // One table per product variant into the page's firmware gate: the
    // controls each variant has and the firmware each needs.
    for (int control : {extension_control, range_control, invert_pwm_control, system_failure_control})
        for (const auto& [variant, minimum] : led_0_10_traits::control_min_versions(control))
            firmware_gate.set_min_version(control, minimum, variant);
    // SYSTEM FAILURE LEVEL is chosen from three, not slid.
    use_system_failure_choice();
    rows[fade_rate_row].slider->setRange(0, 15);
    QHBoxLayout* buttons = nullptr;
    general_page = new DALI0_10LEGeneralPage(*this);
    tabs = gear_rows_into_tabs(QString::fromStdWString(page_text(444, L"Einstellungen")), buttons, general_page);
    tabs->setObjectName("led_0_10_tabs");
    // The actual-level row is not used here: hidden and disabled.
    if (auto* caption = findChild<QLabel*>("actual_level_caption")) {
        caption->setProperty("dlg_item_id", 1068);
        caption->setEnabled(false);
    }
    actual_level->setProperty("dlg_item_id", 1066);
    actual_level->setEnabled(false);
    picture = new CPictureCtrl(this);
    picture->setObjectName("led_0_10_picture");
    picture->setFixedSize(64, 64);
    picture->setProperty("dlg_item_id", 1205);
    buttons->insertWidget(0, picture);
    // The family's picture until a device has been read.
    picture->set_picture_and_fit(family_picture, true);

    auto* emergency = new QWidget(tabs);
    auto* emergency_layout = new QVBoxLayout(emergency);
    emergency_tab = new DALI0_10LE_DT1Page(emergency);
    emergency_tab->on_modified = [this] { modified = 1; };
    emergency_layout->addWidget(emergency_tab);
    emergency_layout->addStretch(1);
    tabs->addTab(emergency, QString::fromStdWString(page_text(633, L"DT1 Settings")));

    dt5_page = new DALI0_10LE_DT5Page(*this, tabs);
    build_dt5(dt5_page);
    tabs->addTab(dt5_page, QString::fromStdWString(page_text(539, L"DT5-Einstellungen")));

    extension_page = new DALI0_10LE_QXExtPage(tabs);
    build_extension(extension_page);
    tabs->addTab(extension_page, QString::fromStdWString(page_text(540, L"Tavrish erweiterte Einstellungen")));
    tabs->setTabVisible(dt1_tab, false);
    tabs->setTabVisible(extension_tab, false);
    // The general and extension tabs are the child dialogs 259 and 261 (the
    // converter tab and the emergency tab carry 260 and 280 themselves).
    apply_dialog_template(general_page, {259});
    apply_dialog_template(extension_page, {261});
    // Every tab page stands 5 px in from the tab control's left edge and
    // 1.8 heights of "|Qjf|" in the page's font, plus 5 px, below its top.
    keep_tab_pages_at(tabs, [this] { return text_height_place(font(), 5, 1.8, 5); });
    // Back on the extension tab, a checked "poll" goes on.
    QObject::connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == extension_tab && current_tab == extension_tab && calibration_poll->isChecked())
            calibration_timer->start();
    });
}

void DALI0_10LEProperties::build_dt5(QWidget* tab)
{
    auto* tab_layout = new QVBoxLayout(tab);
    dt5_box = new QGroupBox(tab);
    dt5_box->setObjectName("dt5_box");
    dt5_box->setFlat(true);
    auto* dt5_column = new QVBoxLayout(dt5_box);
    reset_converter = new QPushButton("Reset settings", dt5_box);
    reset_converter->setObjectName("reset_converter");
    dt5_column->addWidget(reset_converter, 0, Qt::AlignLeft);
    // The range, curve and minimum controls, which the tab's disable and
    // enable switch ("Reset settings" stays as it is).
    dt5_values = new QWidget(dt5_box);
    dt5_column->addWidget(dt5_values);
    auto* dt5 = new QGridLayout(dt5_values);
    dt5->setContentsMargins(0, 0, 0, 0);
    range_box = new QGroupBox("Output Range", dt5_values);
    range_box->setObjectName("range_box");
    auto* range_row = new QHBoxLayout(range_box);
    range_0_10 = new QRadioButton("0-10V", range_box);
    range_1_10 = new QRadioButton("1-10V", range_box);
    range_customised = new QRadioButton("Customized", range_box);
    range_customised->setEnabled(false);
    for (QRadioButton* r : {range_0_10, range_1_10, range_customised}) range_row->addWidget(r);
    curve_box = new QGroupBox("Dimming Curve", dt5_values);
    curve_box->setObjectName("curve_box");
    auto* curve_row = new QHBoxLayout(curve_box);
    curve_logarithmic = new QRadioButton("Logarithmic", curve_box);
    curve_linear = new QRadioButton("Linear", curve_box);
    curve_row->addWidget(curve_logarithmic);
    curve_row->addWidget(curve_linear);
    physical_min_slider = new QSlider(Qt::Horizontal, dt5_values);
    physical_min_slider->setObjectName("physical_min_slider");
    physical_min_slider->setRange(1, 254);
    physical_min_edit = new QLineEdit(dt5_values);
    physical_min_edit->setObjectName("physical_min_edit");
    physical_min_edit->setReadOnly(true);
    dt5->addWidget(range_box, 0, 0, 1, 3);
    dt5->addWidget(curve_box, 1, 0, 1, 3);
    physical_min_label = new QLabel("Physical Minimum Level:", dt5_values);
    physical_min_label->setObjectName("physical_min_label");
    dt5->addWidget(physical_min_label, 2, 0);
    dt5->addWidget(physical_min_slider, 2, 1);
    dt5->addWidget(physical_min_edit, 2, 2);
    for (const auto& [w, id] : std::initializer_list<std::pair<QWidget*, int>>{
             {reset_converter, 1482}, {range_box, 1477}, {range_0_10, 1478}, {range_1_10, 1479},
             {range_customised, 1540}, {curve_box, 1488}, {curve_logarithmic, 1480}, {curve_linear, 1481},
             {physical_min_label, 1587}, {physical_min_slider, 1564}, {physical_min_edit, 1586}})
        w->setProperty("dlg_item_id", id);
    for (QRadioButton* r : {range_0_10, range_1_10}) connect(r, &QRadioButton::clicked, this, [this] {
        range_customised->setChecked(false);
        modified = 1;
    });
    for (QRadioButton* r : {curve_logarithmic, curve_linear})
        connect(r, &QRadioButton::clicked, this, [this] { modified = 1; });
    connect(physical_min_slider, &QSlider::valueChanged, this, [this](int position) {
        physical_min_edit->setText(QString::number(position));
        if (!loading_tab_) modified = 1;
    });
    connect(reset_converter, &QPushButton::clicked, this, [this] { reset_converter_settings(); });
    tab_layout->addWidget(dt5_box);
    tab_layout->addStretch(1);
}

DALI0_10LEDeviceSettings* DALI0_10LEProperties::adopt_settings(CDALIDevice& device) const
{
    // Plain gear settings of an interface the tree made before its family
    // was known: their values go over into the interface's settings, which
    // the device keeps from now on.
    const auto* plain = dynamic_cast<const BaseClass0_DeviceSettings*>(device.settings.get());
    if (!plain) return nullptr;
    auto adopted = std::make_shared<DALI0_10LEDeviceSettings>(*plain);
    device.settings = adopted;
    return adopted.get();
}

bool DALI0_10LEProperties::control_supported(int control) const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || version_device_.load() != device->id) return false;
    return firmware_gate.is_control_supported(control, led_0_10_traits::product_part(device->type));
}

bool DALI0_10LEProperties::extension_offered() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && control_supported(extension_control) &&
           led_extension::bank_cells(led_0_10_traits::product_part(device->type)) > 0;
}

bool DALI0_10LEProperties::has_tab(int which) const
{
    switch (which) {
    case general_tab:
    case dt5_tab: return true;
    case dt1_tab: return part == emergency_part;
    case extension_tab: return extension_offered();
    default: return false;
    }
}

int DALI0_10LEProperties::tab_key(int which)
{
    switch (which) {
    case general_tab: return 1;
    case dt5_tab: return 2;
    case extension_tab: return 3;
    case dt1_tab: return 4;
    default: return 0;
    }
}

std::map<int, int> DALI0_10LEProperties::tab_keys() const
{
    std::map<int, int> keys;
    int index = 0;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i)) keys[tab_key(i)] = index++;
    return keys;
}

QStringList DALI0_10LEProperties::tab_titles() const
{
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i)) titles << tabs->tabText(i);
    return titles;
}

int DALI0_10LEProperties::read_progress_steps() const
{
    switch (current_tab) {
    case dt5_tab: return 21;
    case extension_tab: return 31;
    // The emergency tab keeps the count the last read set.
    case dt1_tab: return progress_range.load();
    default: return 36;
    }
}

int DALI0_10LEProperties::ask_save_changes()
{
    return app_message_box(L"Do you want to apply your changes ?", MB_YESNOCANCEL | MB_ICONQUESTION, 0, this);
}

QString DALI0_10LEProperties::scene_text(uint8_t level) const { return dali1_colour_entry::whole_percent_text(level); }

std::optional<uint8_t> DALI0_10LEProperties::scene_level(const std::wstring& entry) const
{
    return dali1_colour_entry::whole_percent_level(entry);
}

// ---- read and write ----

void DALI0_10LEProperties::read_device()
{
    if (const std::shared_ptr<CDALIDevice> device = get_device()) take_part(*device);
    dali1_gear_page<led_0_10_traits>::read_device();
    if (closing()) return;
    update_picture();
    // Every read (Read, the page shown, another tab chosen) ends with the
    // page's repaint, after the refresh that follows it.
    post_repaint();
}

void DALI0_10LEProperties::update_picture()
{
    picture->remove_all_pictures();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) {
        picture->set_picture_and_fit(family_picture, true);
        return;
    }
    switch (device->type) {
    case 261: picture->set_picture_and_fit(device->article_suffix == "-DE" ? 552 : 178, true); return;
    case 273: picture->set_picture_and_fit(507, true); return;
    case 274: picture->set_picture_and_fit(131114, true); return;
    case 302: picture->set_picture_and_fit(131115, true); return;
    case 323: picture->set_picture_and_fit(603, true); return;
    case 340: picture->set_picture_and_fit(676, true); return;
    case 266:
    case 275:
    case 301:
    case 324:
    case 331:
    case 403:
    case 407:
    case 409: set_device_or_network_picture(*picture, 0, 0); return;
    default: picture->set_picture_and_fit(family_picture, true); return;
    }
}

bool DALI0_10LEProperties::read_tab(int which, CDALIDevice& device, settings_t& s, std::wstring& skipped)
{
    const dali1_gear_core::progress_step step = [this] { advance(); };
    switch (which) {
    case general_tab: return DALI0_10LEGeneralPage::read_from_device(device, s, step, skipped);
    case dt5_tab: return DALI0_10LE_DT5Page::read_from_device(device, s, step);
    case extension_tab: {
        const bool read = led_extension::read(device, s, led_0_10_traits::product_part(device.type));
        if (read && s.has_feature(static_cast<uint32_t>(device.type), kinds::auto_calibration)) {
            read_status_ = led_extension::read_calibration_status(device);
            read_asked_status_ = true;
        }
        return read && s.validity.test(bits::ext_bank_bit);
    }
    case dt1_tab: return DALI0_10LE_DT1Page::read_from_device(device, s.dt1_settings) != 0;
    default: return true;
    }
}

int DALI0_10LEProperties::do_read_device()
{
    if (!get_network()) throw DCException(-1001);
    if (is_offline()) return 1;
    CDALIDevice& device = get_device_or_throw();
    settings_t& s = device_settings();
    read_status_.reset();
    read_asked_status_ = false;
    advance();
    if (BaseDevicePage::do_read_device() != 0)
        s.set_valid_flags(1u << bits::read_ok_bit);
    else
        s.clear_valid_flags(1u << bits::read_ok_bit);
    // The firmware version is known from here on.
    firmware_gate.set_device_version(firmware_version_gate::device_version(device),
                                     led_0_10_traits::product_part(device.type));
    version_device_ = device.id;
    if (!s.validity.test(bits::features_bit)) led_0_10_traits::read_feature_word(device, s);

    bool ok = true;
    std::wstring skipped;
    if (batch_read_active.load()) {
        for (int which : {general_tab, dt5_tab, extension_tab, dt1_tab}) {
            if (!ok || !has_tab(which)) continue;
            std::wstring missing;
            ok = read_tab(which, device, s, missing);
            if (!missing.empty()) skipped += (skipped.empty() ? L"" : L", ") + missing;
        }
    } else {
        ok = read_tab(current_tab, device, s, skipped);
    }
    partial_ = skipped;
    if (ok) s.clear_read_required();
    return ok ? 1 : 0;
}

// A type code outside the product table is the first variant, as the
// firmware gates, the extension bank and the system-failure read take it;
// the variant of the device shown before is no property of this one (it
// would offer, say, the emergency tab of an interface that has none).
void DALI0_10LEProperties::take_part(const CDALIDevice& device) { part = led_0_10_traits::product_part(device.type); }

bool DALI0_10LEProperties::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    // The page is kept for every device of its kind: a poll ticked for one
    // driver must not go on asking the next one, and the next driver's
    // button must not offer the last one's start or stop.
    if (id != device_id) {
        calibration_poll->setChecked(false);
        calibration_timer->stop();
        calibration_status.reset();
        show_calibration_status();
    }
    return dali1_gear_page<led_0_10_traits>::activate(id, std::move(held));
}

void DALI0_10LEProperties::on_read_skipped()
{
    if (const std::shared_ptr<CDALIDevice> device = get_device()) {
        take_part(*device);
        firmware_gate.set_device_version(firmware_version_gate::device_version(*device),
                                         led_0_10_traits::product_part(device->type));
        version_device_ = device->id;
    }
    // The cached gear values, each where the settings hold none.
    dali1_gear_page<led_0_10_traits>::on_read_skipped();
}

bool DALI0_10LEProperties::is_device_read_required()
{
    if (BaseDevicePage::is_device_read_required() || !get_device()) return true;
    try {
        const settings_t& s = device_settings();
        switch (current_tab) {
        case general_tab:
            return !s.validity.test_all(general_bits) ||
                   (control_supported(system_failure_control) && !s.validity.test(bits::system_failure_bit));
        case dt5_tab:
            return !s.validity.test(bits::output_range_bit) && !s.validity.test(bits::dimming_curve_bit) &&
                   !s.validity.test(bits::physical_min_bit);
        case extension_tab: return !s.validity.test(bits::ext_bank_bit);
        case dt1_tab: return !s.dt1_settings.validity.test(0) && !s.dt1_settings.validity.test(1) &&
                             !s.dt1_settings.validity.test(2);
        default: return true;
        }
    } catch (const std::runtime_error&) {
        return true;
    }
}

int DALI0_10LEProperties::do_write_device()
{
    applied_minimum_.reset();
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    const DALI0_10LEDeviceSettings& known = device_settings();
    const dali1_gear_core::progress_step step = [this] { advance(); };
    switch (current_tab) {
    case general_tab: return general_page->write_to_device() ? 1 : 0;
    case dt5_tab:
        if (dt5_page->write_to_device(*device, known, step)) return 1;
        status_text = L"The device did not take the converter settings; the settings were not all written.";
        return 0;
    case extension_tab:
        if (!extension_offered() || !known.validity.test(bits::ext_bank_bit)) return 1;
        // Each frame the device sends steps the page's progress.
        if (!led_extension::write(*device, page_copy, known)) {
            status_text = L"The device did not take the maker's extended settings.";
            return 0;
        }
        if (led_0_10_traits::product_part(device->type) == applied_minimum_part)
            applied_minimum_ = led_extension::read_applied_minimum(*device);
        return 1;
    case dt1_tab:
        if (!has_tab(dt1_tab) || DALI0_10LE_DT1Page::write_to_device(device.get(), page_copy.dt1_settings) != 0)
            return 1;
        status_text = L"The device did not take the emergency level.";
        return 0;
    default: return 1;
    }
}

void DALI0_10LEProperties::write_device()
{
    dali1_gear_page<led_0_10_traits>::write_device();
    if (closing() || operation_result == 0) return;
    post_repaint();
    if (!applied_minimum_) return;
    // The product keeps the minimum it applies, which the page then shows.
    led_extension::set_word_at(page_copy, led_extension::minimum_cell, *applied_minimum_);
    try {
        led_extension::set_word_at(device_settings(), led_extension::minimum_cell, *applied_minimum_);
    } catch (const std::runtime_error&) {
    }
}

// ---- the controls ----

void DALI0_10LEProperties::show_tabs()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const QSignalBlocker block(tabs);
    tabs->setTabVisible(dt1_tab, has_tab(dt1_tab));
    tabs->setTabVisible(extension_tab, has_tab(extension_tab));
    const bool english = device && device->type == english_extension_type;
    tabs->setTabText(extension_tab, QString::fromStdWString(english ? page_text(1020, L"Extended Settings")
                                                                    : page_text(540, L"Tavrish erweiterte Einstellungen")));
    if (!has_tab(current_tab)) current_tab = general_tab;
    tabs->setCurrentIndex(current_tab);
}

void DALI0_10LEProperties::refresh_page()
{
    dali1_gear_page<led_0_10_traits>::refresh_page();
    if (!get_device()) return;
    loading_tab_ = true;
    show_tabs();
    general_page->load_from_settings();
    // From the page copy, as the gear rows: after a failed write the
    // device's copy still holds the old level, and showing it would have the
    // next Write store it back over the user's edit.
    emergency_tab->show_settings(page_copy.dt1_settings);
    dt5_page->load_from_settings();
    // A status that did not answer is no status: the next press stops.
    if (read_asked_status_) calibration_status = read_status_;
    read_status_.reset();
    read_asked_status_ = false;
    show_extension();
    loading_tab_ = false;
}

void DALI0_10LEProperties::show_system_failure()
{
    const bool offered = control_supported(system_failure_control);
    show_system_failure_choice(offered && page_copy.validity.test(bits::system_failure_bit), !offered, true);
}

void DALI0_10LEProperties::reset_converter_settings()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    // Working offline no page action reaches the bus (Read and Write
    // only show and keep the settings held for the device), so there is no
    // reset to ask about: the question would promise one that cannot be
    // done, and a Yes would send it to a bus the user chose to stay off.
    if (!device || is_offline()) return;
    if (app_message_box(L"That will reset the device settings! Do You want to proceed?", MB_YESNO, 0, this) != IDYES)
        return;
    post_bus_action<bool>(
        this, bus_action::on(*device, "Resetting the converter settings"),
        [device](bus_action_progress&) {
            return gear_bus::send(*device, reset_converter_command, std::nullopt, converter_device_type, true);
        },
        [this](bus_action_outcome<bool> outcome) {
            if (outcome.end != bus_action_end::done) return;
            // A reset the bus refused is told first; the read then shows
            // what the converter holds either way.
            if (!outcome.value || !*outcome.value)
                app_message_box(L"The converter settings could not be reset.", MB_OK | MB_ICONERROR, 0, this);
            bus_command(156);
        });
}

void DALI0_10LEProperties::disable_controls()
{
    switch (showing_gear_rows() ? general_tab : current_tab) {
    case general_tab: general_page->disable_controls(); break;
    case dt1_tab:
        BaseDevicePage::disable_controls();
        emergency_tab->disable_controls();
        break;
    case dt5_tab: dt5_page->disable_controls(); break;
    default:
        BaseDevicePage::disable_controls();
        // "poll" keeps its tick: the poll pauses by itself while the page
        // reads or writes, and goes on once the controls are back.
        extension_box->setEnabled(false);
        break;
    }
}

void DALI0_10LEProperties::enable_controls()
{
    switch (current_tab) {
    case general_tab: general_page->enable_controls(); break;
    case dt1_tab:
        BaseDevicePage::enable_controls();
        emergency_tab->enable_controls();
        break;
    case dt5_tab: dt5_page->enable_controls(); break;
    default:
        BaseDevicePage::enable_controls();
        extension_box->setEnabled(true);
        break;
    }
}

bool DALI0_10LEProperties::store_controls()
{
    switch (current_tab) {
    case general_tab: return general_page->store_to_settings();
    case dt1_tab:
        try {
            const DALI0_10LEDeviceSettings& s = device_settings();
            emergency_tab->store_to_page_copy(s.dt1_settings, s.validity.test(bits::read_ok_bit),
                                              page_copy.dt1_settings);
        } catch (const std::runtime_error&) {
            return false;
        }
        return true;
    case dt5_tab: return dt5_page->store_to_settings();
    default: store_extension(); return true;
    }
}

void DALI0_10LEProperties::store_extension()
{
    if (!page_copy.validity.test(bits::ext_bank_bit)) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    const uint32_t type = device ? static_cast<uint32_t>(device->type) : 0;
    std::array<uint8_t, DALI0_10LEDeviceSettings::ext_cells>& cells = page_copy.ext_bank;
    const auto set_bit = [](uint8_t& cell, uint8_t bit, bool on) {
        cell = static_cast<uint8_t>(on ? cell | bit : cell & ~bit);
    };
    // The range cells come from the sliders only where the product has the
    // customised range and bank 4 was read: elsewhere the disabled sliders
    // hold no value of this device, and the write would send them into
    // cells 9..12 as a changed run.
    if (page_copy.has_feature(type, kinds::customised_range)) {
        set_bit(cells[led_extension::range_cell], led_extension::customised_range_bit, custom_range_enable->isChecked());
        led_extension::set_word_at(page_copy, led_extension::minimum_cell,
                                   static_cast<uint16_t>(custom_min_slider->value()));
        led_extension::set_word_at(page_copy, led_extension::maximum_cell,
                                   static_cast<uint16_t>(custom_max_slider->value()));
    }
    if (page_copy.has_feature(type, kinds::auto_calibration))
        set_bit(cells[led_extension::options_cell], led_extension::option_bit, calibration_enable->isChecked());
    if (control_supported(invert_pwm_control) && page_copy.has_feature(type, kinds::invert_pwm))
        set_bit(cells[led_extension::options_cell], led_extension::option_bit, invert_pwm->isChecked());
}

// ---- the maker's extension ----

void DALI0_10LEProperties::build_extension(QWidget* tab)
{
    using namespace led_extension;
    auto* tab_layout = new QVBoxLayout(tab);
    extension_box = new QGroupBox(tab);
    extension_box->setObjectName("extension_box");
    extension_box->setFlat(true);
    auto* layout = new QVBoxLayout(extension_box);

    custom_range_box = new QGroupBox("Customized Output Range", extension_box);
    custom_range_box->setObjectName("custom_range_box");
    auto* range = new QGridLayout(custom_range_box);
    custom_range_enable = new QCheckBox("Enable feature", custom_range_box);
    custom_range_enable->setObjectName("custom_range_enable");
    range->addWidget(custom_range_enable, 0, 0, 1, 4);
    // The dialog item ids of dialog 261: per limit its caption, slider,
    // edit, "%" and "Test" (minimum 1539, 1533, 1541, 1544, 1537; maximum
    // 1540, 1534, 1542, 1545, 1538).
    const auto set_id = [](QWidget* w, int id) { w->setProperty("dlg_item_id", id); };
    const auto limit_row = [&](int row, const char* caption, int low, int high, QSlider*& slider, QLineEdit*& edit,
                               QPushButton*& test, std::array<int, 5> ids) {
        auto* caption_label = new QLabel(caption, custom_range_box);
        range->addWidget(caption_label, row, 0);
        slider = new QSlider(Qt::Horizontal, custom_range_box);
        slider->setRange(low, high);
        edit = new QLineEdit(custom_range_box);
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight);
        test = new QPushButton("Test", custom_range_box);
        auto* unit = new QLabel("%", custom_range_box);
        range->addWidget(slider, row, 1);
        range->addWidget(edit, row, 2);
        range->addWidget(unit, row, 3);
        range->addWidget(test, row, 4);
        set_id(caption_label, ids[0]);
        set_id(slider, ids[1]);
        set_id(edit, ids[2]);
        set_id(unit, ids[3]);
        set_id(test, ids[4]);
        connect(slider, &QSlider::valueChanged, this, [this, edit](int position) {
            edit->setText(percent_text(position));
            if (!loading_tab_) modified = 1;
        });
    };
    limit_row(1, "Minimum value", minimum_low, minimum_high, custom_min_slider, custom_min_edit, test_min,
              {1539, 1533, 1541, 1544, 1537});
    limit_row(2, "Maximum value", maximum_low, maximum_high, custom_max_slider, custom_max_edit, test_max,
              {1540, 1534, 1542, 1545, 1538});
    set_id(custom_range_box, 1532);
    set_id(custom_range_enable, 1528);
    custom_min_slider->setObjectName("custom_min_slider");
    custom_max_slider->setObjectName("custom_max_slider");
    custom_min_edit->setObjectName("custom_min_edit");
    custom_max_edit->setObjectName("custom_max_edit");
    test_min->setObjectName("test_min");
    test_max->setObjectName("test_max");
    connect(test_min, &QPushButton::clicked, this,
            [this] { run_output_test(DALI0_10LE_OutputTestDialog::limit::minimum); });
    connect(test_max, &QPushButton::clicked, this,
            [this] { run_output_test(DALI0_10LE_OutputTestDialog::limit::maximum); });
    layout->addWidget(custom_range_box);

    calibration_box = new QGroupBox("Auto Calibration", extension_box);
    calibration_box->setObjectName("calibration_box");
    auto* calibration = new QGridLayout(calibration_box);
    calibration_enable = new QCheckBox("Enable feature", calibration_box);
    calibration_enable->setObjectName("calibration_enable");
    calibration_status_text = new QLabel("-", calibration_box);
    calibration_status_text->setObjectName("calibration_status");
    calibration_poll = new QCheckBox("poll", calibration_box);
    calibration_poll->setObjectName("calibration_poll");
    calibration_button = new QPushButton("Stop Calibration", calibration_box);
    calibration_button->setObjectName("calibration_button");
    calibration->addWidget(calibration_enable, 0, 0, 1, 3);
    auto* status_label = new QLabel("Status:", calibration_box);
    calibration->addWidget(status_label, 1, 0);
    calibration->addWidget(calibration_status_text, 1, 1);
    calibration->addWidget(calibration_poll, 1, 2);
    calibration->addWidget(calibration_button, 2, 0, 1, 3);
    layout->addWidget(calibration_box);

    invert_pwm = new QCheckBox("Invert PWM", extension_box);
    invert_pwm->setObjectName("invert_pwm");
    for (const auto& [w, id] : std::initializer_list<std::pair<QWidget*, int>>{
             {calibration_box, 1584}, {calibration_enable, 1580}, {status_label, 1581},
             {calibration_status_text, 1582}, {calibration_poll, 1585}, {calibration_button, 1583},
             {invert_pwm, 1579}})
        set_id(w, id);
    layout->addWidget(invert_pwm);
    // The calibration switch marks the page too: it is stored with Write
    // like the other two, and leaving without the mark would drop it
    // unasked.
    for (QCheckBox* box : {custom_range_enable, calibration_enable, invert_pwm})
        connect(box, &QCheckBox::clicked, this, [this] { modified = 1; });

    calibration_timer = new QTimer(this);
    calibration_timer->setInterval(calibration_poll_ms);
    connect(calibration_timer, &QTimer::timeout, this, [this] { poll_calibration_status(); });
    connect(calibration_poll, &QCheckBox::clicked, this, [this](bool on) {
        if (on) {
            calibration_timer->start();
        } else {
            calibration_timer->stop();
            calibration_status_text->setText("-");
        }
    });
    connect(calibration_button, &QPushButton::clicked, this, [this] { toggle_calibration(); });
    tab_layout->addWidget(extension_box);
    tab_layout->addStretch(1);
}

void DALI0_10LEProperties::show_calibration_status()
{
    calibration_status_text->setText(QString::fromStdWString(led_extension::status_text(calibration_status)));
    calibration_button->setText(QString::fromStdWString(led_extension::button_text(calibration_status)));
}

void DALI0_10LEProperties::show_extension()
{
    using namespace led_extension;
    const std::shared_ptr<CDALIDevice> device = get_device();
    const bool offered = extension_offered();
    if (!offered || !device) {
        calibration_timer->stop();
        return;
    }
    const bool was_loading = loading_tab_;
    loading_tab_ = true;
    // From the page copy, as the other tabs: it equals the device's copy
    // after each read, and after a failed write it still holds the user's
    // edits, which the device's copy would put back to the old values (and
    // the next store would then drop them).
    const DALI0_10LEDeviceSettings& s = page_copy;
    const auto type = static_cast<uint32_t>(device->type);
    const bool read = s.validity.test(bits::ext_bank_bit);
    const bool range = read && s.has_feature(type, kinds::customised_range);
    custom_range_box->setEnabled(range);
    if (range) {
        custom_range_enable->setChecked(s.ext_bank[range_cell] & customised_range_bit);
        custom_min_slider->setValue(word_at(s, minimum_cell));
        custom_max_slider->setValue(word_at(s, maximum_cell));
        custom_min_edit->setText(percent_text(custom_min_slider->value()));
        custom_max_edit->setText(percent_text(custom_max_slider->value()));
    }
    const bool calibration = read && s.has_feature(type, kinds::auto_calibration);
    calibration_box->setEnabled(calibration);
    if (calibration) calibration_enable->setChecked(s.ext_bank[options_cell] & option_bit);
    // A product without the calibration (or whose bank did not read) greys
    // "poll" too; left checked, it would go on asking the device every
    // second with the box out of the user's reach, so it is unchecked.
    if (!calibration) {
        calibration_poll->setChecked(false);
        calibration_timer->stop();
    }
    show_calibration_status();
    const bool invert = read && control_supported(invert_pwm_control) && s.has_feature(type, kinds::invert_pwm);
    invert_pwm->setEnabled(invert);
    if (invert) invert_pwm->setChecked(s.ext_bank[options_cell] & option_bit);
    loading_tab_ = was_loading;
}

void DALI0_10LEProperties::poll_calibration_status()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    // Only while the extension tab is shown.
    if (!device || !tabs->widget(extension_tab)->isVisible()) {
        calibration_timer->stop();
        return;
    }
    // The firmware update owns the bus while its dialog is open, and the
    // page's own read or write holds it.
    if (firmware_dialog_open() || busy() || !calibration_poll->isChecked()) return;
    post_bus_action<std::optional<int>>(
        this, bus_action::on(*device, "Polling the calibration status").poll(),
        [device](bus_action_progress&) { return led_extension::read_calibration_status(*device); },
        [this, id = device->id](bus_action_outcome<std::optional<int>> outcome) {
            // Busy: the tick is skipped. A status that did not answer is no
            // status ("-"), so that the button offers, and the next press
            // sends, the stop. An answer of the driver shown before is not
            // this driver's status.
            if (outcome.end != bus_action_end::done || !outcome.value || id != device_id) return;
            calibration_status = *outcome.value;
            show_calibration_status();
        });
}

void DALI0_10LEProperties::toggle_calibration()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || is_offline()) return;
    const std::optional<int> status = calibration_status;
    post_bus_action<std::pair<bool, std::optional<int>>>(
        this, bus_action::on(*device, "Starting or stopping the calibration"),
        [device, status](bus_action_progress&) {
            device_io_session session(device, true);
            const bool sent = led_extension::send_calibration_command(*device, status);
            return std::make_pair(sent, led_extension::read_calibration_status(*device));
        },
        [this, id = device->id](bus_action_outcome<std::pair<bool, std::optional<int>>> outcome) {
            if (outcome.end != bus_action_end::done || !outcome.value || id != device_id) return;
            // A status that did not answer makes the next press stop.
            calibration_status = outcome.value->second;
            show_calibration_status();
            // The frames are not read back, but a frame the interface could
            // not send is told: silence would pass a failed start as sent.
            if (!outcome.value->first)
                app_message_box(L"The calibration command did not reach the device.", MB_OK | MB_ICONERROR, 0, this);
        });
}

int DALI0_10LEProperties::exec_output_test(DALI0_10LE_OutputTestDialog& dialog) { return dialog.exec(); }

void DALI0_10LEProperties::run_output_test(DALI0_10LE_OutputTestDialog::limit which)
{
    using namespace led_extension;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    DALI0_10LEDeviceSettings* s = nullptr;
    try {
        s = &device_settings();
    } catch (const std::runtime_error&) {
        return;
    }
    const bool minimum = which == DALI0_10LE_OutputTestDialog::limit::minimum;
    const uint8_t cell = minimum ? minimum_cell : maximum_cell;
    const bool follows = led_0_10_traits::product_part(device->type) == applied_minimum_part;
    DALI0_10LE_OutputTestDialog dialog(this, is_offline() ? nullptr : device, which, word_at(*s, cell),
                                       s->ext_bank[range_cell], follows);
    exec_output_test(dialog);
    // The device holds the tested value now, whichever button closed the test.
    set_word_at(*s, cell, dialog.value);
    set_word_at(page_copy, cell, dialog.value);
    QSlider* slider = minimum ? custom_min_slider : custom_max_slider;
    slider->setValue(dialog.value);
}

// ---- the general tab ----

DALI0_10LE_DT5Page::DALI0_10LE_DT5Page(DALI0_10LEProperties& main_page, QWidget* parent)
    : QWidget(parent), main_page_(main_page)
{
    setObjectName("led_0_10_dt5_tab");
    apply_dialog_template(this, {260});
}

void DALI0_10LE_DT5Page::load_from_settings()
{
    DALI0_10LEProperties& p = main_page_;
    const DALI0_10LEDeviceSettings& s = p.page_copy;
    const bool range = s.validity.test(bits::output_range_bit);
    const bool choice = range && p.control_supported(DALI0_10LEProperties::range_control);
    for (QRadioButton* r : {p.range_0_10, p.range_1_10, p.range_customised}) {
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    if (range) {
        if (s.output_range == 0) p.range_1_10->setChecked(true);
        if (s.output_range == 1) p.range_0_10->setChecked(true);
        if (s.output_range == 2) p.range_customised->setChecked(true);
    }
    // Each group's box and label follow whether its value is known.
    p.range_box->setEnabled(range);
    p.range_0_10->setEnabled(choice);
    p.range_1_10->setEnabled(choice);
    p.range_customised->setEnabled(false);
    const bool curve = s.validity.test(bits::dimming_curve_bit);
    p.curve_box->setEnabled(curve);
    for (QRadioButton* r : {p.curve_logarithmic, p.curve_linear}) {
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
        r->setEnabled(curve);
    }
    if (curve) (s.dimming_curve == 0 ? p.curve_logarithmic : p.curve_linear)->setChecked(true);
    const bool minimum = s.validity.test(bits::physical_min_bit);
    const bool was_loading = p.loading_tab_;
    p.loading_tab_ = true;
    p.physical_min_label->setEnabled(minimum);
    p.physical_min_slider->setEnabled(minimum);
    p.physical_min_slider->setValue(minimum ? std::max<int>(s.physical_min_level, 1) : 1);
    if (minimum)
        p.physical_min_edit->setText(QString::number(p.physical_min_slider->value()));
    else
        p.physical_min_edit->clear();
    p.physical_min_edit->setEnabled(minimum);
    p.loading_tab_ = was_loading;
}

bool DALI0_10LE_DT5Page::store_to_settings()
{
    DALI0_10LEProperties& p = main_page_;
    if (p.page_copy.validity.test(bits::output_range_bit))
        p.page_copy.output_range = p.range_customised->isChecked() ? 2 : p.range_0_10->isChecked() ? 1 : 0;
    if (p.page_copy.validity.test(bits::dimming_curve_bit)) p.page_copy.dimming_curve = p.curve_linear->isChecked() ? 1 : 0;
    if (p.page_copy.validity.test(bits::physical_min_bit))
        p.page_copy.physical_min_level = static_cast<uint8_t>(p.physical_min_slider->value());
    // Leaving the maker's customised range for 0-10 V or 1-10 V switches
    // it off in the maker's cell too, which the page then keeps: the copy
    // becomes the device's settings after the write, and with the bit
    // still set there a later write of the extension tab would switch the
    // customised range on again. The cell itself is written once, by the
    // converter write.
    try {
        const DALI0_10LEDeviceSettings& known = p.device_settings();
        if (known.output_range == 2 && (p.page_copy.output_range == 0 || p.page_copy.output_range == 1) &&
            p.control_supported(DALI0_10LEProperties::range_control))
            p.page_copy.ext_bank[led_extension::range_cell] &= static_cast<uint8_t>(~led_extension::customised_range_bit);
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

bool DALI0_10LE_DT5Page::read_from_device(CDALIDevice& device, DALI0_10LEDeviceSettings& s,
                                          const dali1_gear_core::progress_step& step)
{
    return led_0_10_traits::read_dt5(device, s, step);
}

bool DALI0_10LE_DT5Page::write_to_device(CDALIDevice& device, const DALI0_10LEDeviceSettings& known,
                                         const dali1_gear_core::progress_step& step)
{
    return led_0_10_traits::write_dt5(device, main_page_.page_copy, known,
                                      main_page_.control_supported(DALI0_10LEProperties::range_control), step);
}

void DALI0_10LE_DT5Page::disable_controls()
{
    main_page_.BaseDevicePage::disable_controls();
    main_page_.dt5_values->setEnabled(false);
}

void DALI0_10LE_DT5Page::enable_controls()
{
    main_page_.BaseDevicePage::enable_controls();
    // "Customized" stays off: the range is shown, never chosen here (the
    // extension tab switches it on and off).
    main_page_.dt5_values->setEnabled(true);
}

DALI0_10LEGeneralPage::DALI0_10LEGeneralPage(DALI0_10LEProperties& main_page) : main_page_(main_page)
{
    setObjectName("led_0_10_general_tab");
}

void DALI0_10LEGeneralPage::load_from_settings() { main_page_.show_system_failure(); }

bool DALI0_10LEGeneralPage::store_to_settings()
{
    // Without control 3 the level is neither shown nor sent, and the store
    // leaves it as it stands.
    if (!main_page_.dali1_gear_page<led_0_10_traits>::store_controls()) return false;
    try {
        if (main_page_.control_supported(DALI0_10LEProperties::system_failure_control))
            main_page_.page_copy.system_failure_level = main_page_.system_failure_choice();
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

bool DALI0_10LEGeneralPage::read_from_device(CDALIDevice& device, DALI0_10LEDeviceSettings& s,
                                             const dali1_gear_core::progress_step& step, std::wstring& skipped)
{
    const dali1_gear_core::read_result r = dali1_gear_core::read_block<led_0_10_traits>(device, s, step);
    skipped = r.skipped;
    // Values that answered are shown; the others are named. Only the
    // general tab's own bits count: the output range and the dimming
    // curve belong to the converter tab (this read does not ask them), and
    // an earlier read of that tab must not make a general read that nothing
    // answered a success.
    for (size_t bit = bits::groups_bit; bit <= bits::fade_rate_bit; ++bit)
        if (s.validity.test(bit)) return true;
    return r.ok;
}

bool DALI0_10LEGeneralPage::write_to_device()
{
    return main_page_.dali1_gear_page<led_0_10_traits>::do_write_device() != 0;
}

void DALI0_10LEGeneralPage::disable_controls()
{
    main_page_.dali1_gear_page<led_0_10_traits>::disable_controls();
    // The " DALI Parameter " frame goes off with the whole tab, not when a
    // load turns off the scene rows of unknown scenes this way.
    if (!main_page_.showing_gear_rows())
        if (auto* parameters = main_page_.findChild<QGroupBox*>("parameters_box")) parameters->setEnabled(false);
    for (QWidget* w : main_page_.system_failure_choice_widgets())
        if (w) w->setEnabled(false);
}

void DALI0_10LEGeneralPage::enable_controls()
{
    DALI0_10LEProperties& page = main_page_;
    page.dali1_gear_page<led_0_10_traits>::enable_controls();
    if (auto* parameters = page.findChild<QGroupBox*>("parameters_box")) parameters->setEnabled(true);
    // The level and fade rows come back with the others, each where its
    // value was read: the store takes every row's slider position, moved or
    // not, so writing an unread row would send a value nobody read nor set
    // (a write sends only what was read or set by the user); left out, a
    // slider moved there would be dropped without a word.
    using row_index = DALI0_10LEProperties::row_index;
    const std::pair<row_index, size_t> known[] = {{DALI0_10LEProperties::max_row, bits::max_bit},
                                                  {DALI0_10LEProperties::min_row, bits::min_bit},
                                                  {DALI0_10LEProperties::power_on_row, bits::power_on_bit},
                                                  {DALI0_10LEProperties::fade_time_row, bits::fade_time_bit},
                                                  {DALI0_10LEProperties::fade_rate_row, bits::fade_rate_bit}};
    for (const auto& [row, bit] : known) {
        const DALI0_10LEProperties::parameter_row& r = page.rows[static_cast<size_t>(row)];
        for (QWidget* w : {static_cast<QWidget*>(r.label), static_cast<QWidget*>(r.slider),
                           static_cast<QWidget*>(r.edit), static_cast<QWidget*>(r.unit)})
            w->setEnabled(page.page_copy.validity.test(bit));
    }
    page.show_system_failure();
}
