#include "configurator/pages/colour_gear/dt7/dt7_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "configurator/catalogue/catalogue_aliases.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/sending/device_send.h"
#include "configurator/products/device_queries.h"
#include "configurator/products/features.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"

namespace {

using DALI = dali_utilities::DALI;
using S = DALIDT7_DeviceSettings;
constexpr int poll_period_ms = 2000;
constexpr int maker_extension_feature = 131;
constexpr int system_failure_feature = 132;
constexpr int family_picture = 509;
constexpr int own_picture_types[] = {291, 292, 320, 321, 322, 333, 334};

// A threshold or the polled level: plain, MASK, or the percent on the DALI
// curve with three decimals below 2 % and two from 2 %.
QString level_text(int level, bool plain, const char* unit = "")
{
    if (plain) return QString::number(level);
    if (level > 254) return "MASK";
    const double percent = DALI::arc_power_to_percent(static_cast<uint8_t>(level));
    return QString::asprintf(percent < 2.0 ? "%.3f" : "%.2f", percent) + unit;
}

}  // namespace

DALI_DT7MainPage::DALI_DT7MainPage()
{
    apply_dialog_template(this, {270});
    // SYSTEM FAILURE LEVEL is chosen from three, not slid.
    use_system_failure_choice();
    rows[fade_rate_row].slider->setRange(0, 15);
    align_scene_edits(Qt::AlignRight | Qt::AlignVCenter);

    QHBoxLayout* buttons = nullptr;
    general_page = new DALIDT7GeneralPage;
    apply_dialog_template(general_page, {271});
    tabs = gear_rows_into_tabs(QString::fromStdWString(page_text(444, L"Einstellungen")), buttons, general_page);
    tabs->setObjectName("dt7_tabs");
    thresholds_page = new DALI_DT7SettingsPage(*this, tabs);
    apply_dialog_template(thresholds_page, {316});
    QWidget* switching = thresholds_page;
    auto* switching_layout = new QVBoxLayout(switching);
    tabs->addTab(switching, QString::fromStdWString(page_text(550, L"DT7-Einstellungen")));
    extension_page = new DALI_DT7_QXExtPage(*this, tabs);
    broadcast_disable = extension_page->broadcast_disable;
    tabs->addTab(extension_page, QString::fromStdWString(page_text(693, L"Tavrish extensions")));
    // The three pages stand 5 px in and 1.8 heights of "|Qjf|" in the
    // picture library's font, plus 10 px, below the tab control's top edge.
    keep_tab_pages_at(tabs, [this] { return text_height_place(picture_library_font_or(*this), 5, 1.8, 10); });
    // The identity header is the page's, not the general tab's: it heads
    // every tab and lines up with the tab control below it.
    rows_layout()->removeWidget(info_header);
    rows_layout()->insertWidget(0, info_header);
    move_device_info_header_to_left_edge_of(tabs);
    picture = new CPictureCtrl(this);
    picture->setObjectName("dt7_picture");
    picture->setFixedSize(64, 64);
    // The family's picture until a read shows the device's own.
    picture->set_picture_and_fit(family_picture, true);
    buttons->insertWidget(0, picture);
    picture->setProperty("dlg_item_id", 1205);
    // The actual-level row and "Reset settings" are not used here: hidden
    // and disabled.
    if (auto* caption = findChild<QLabel*>("actual_level_caption")) {
        caption->setProperty("dlg_item_id", 1068);
        caption->setEnabled(false);
    }
    actual_level->setProperty("dlg_item_id", 1066);
    actual_level->setEnabled(false);
    auto* reset_settings = new QPushButton("Reset settings", this);
    reset_settings->setObjectName("reset_settings");
    reset_settings->setProperty("dlg_item_id", 1482);
    reset_settings->setEnabled(false);
    reset_settings->hide();

    thresholds_box = new QGroupBox("Thresholds", switching);
    thresholds_box->setObjectName("thresholds_box");
    // The dialog item ids: the box 1576; per threshold its label 1572 + k,
    // slider 1564 + 2k, value 1565 + 2k and unit 1933 + k; "No dimensions"
    // 1580; the poll 1180 with its caption 1938 and level 1937.
    const auto set_id = [](QWidget* w, int id) { w->setProperty("dlg_item_id", id); };
    set_id(thresholds_box, 1576);
    auto* grid = new QGridLayout(thresholds_box);
    static constexpr const char* captions[] = {"Up Switch-On Threshold", "Up Switch-Off Threshold",
                                               "Down Switch-On Threshold", "Down Switch-Off Threshold"};
    std::array<QLabel*, 4> units{};
    for (size_t k = 0; k < 4; ++k) {
        auto* slider = new CEnhancedSliderCtrl(Qt::Horizontal, thresholds_box);
        slider->setObjectName(QString("threshold_slider_%1").arg(k));
        slider->setRange(k < 2 ? 1 : 0, 255);
        auto* edit = new QLineEdit(thresholds_box);
        edit->setObjectName(QString("threshold_edit_%1").arg(k));
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight);
        auto* label = new QLabel(captions[k], thresholds_box);
        units[k] = new QLabel("%", thresholds_box);
        const int n = static_cast<int>(k);
        set_id(label, 1572 + n);
        set_id(slider, 1564 + 2 * n);
        set_id(edit, 1565 + 2 * n);
        set_id(units[k], 1933 + n);
        const int row = static_cast<int>(k);
        grid->addWidget(label, row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(edit, row, 2);
        grid->addWidget(units[k], row, 3);
        connect(slider, &QSlider::valueChanged, this, [this, k] {
            update_threshold_text(k);
            if (!loading_) modified = 1;
        });
        thresholds_page->threshold_sliders[k] = slider;
        thresholds_page->threshold_edits[k] = edit;
        threshold_controls_.insert(threshold_controls_.end(), {label, slider, edit, units[k]});
    }
    no_dimensions = new QCheckBox("No dimensions", switching);
    no_dimensions->setObjectName("thresholds_no_dimensions");
    set_id(no_dimensions, 1580);
    connect(no_dimensions, &QCheckBox::clicked, this, [this, units](bool plain) {
        for (QLabel* unit : units) unit->setText(plain ? QString() : QString("%"));
        for (size_t k = 0; k < 4; ++k) update_threshold_text(k);
    });
    poll_level = new QCheckBox("Aktuellen Zustand periodisch abfragen", thresholds_box);
    poll_level->setObjectName("poll_level");
    set_id(poll_level, 1180);
    grid->addWidget(poll_level, 4, 0, 1, 2);
    auto* virtual_caption = new QLabel("Virtual Dimmlevel:", thresholds_box);
    set_id(virtual_caption, 1938);
    grid->addWidget(virtual_caption, 5, 0);
    virtual_level = new QLabel("--", thresholds_box);
    virtual_level->setObjectName("virtual_level");
    set_id(virtual_level, 1937);
    virtual_level->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(virtual_level, 5, 2);
    threshold_controls_.insert(threshold_controls_.end(), {poll_level, virtual_level, thresholds_box});
    switching_layout->addWidget(thresholds_box);
    switching_layout->addWidget(no_dimensions);
    switching_layout->addStretch(1);

    level_timer = new QTimer(this);
    level_timer->setInterval(poll_period_ms);
    connect(level_timer, &QTimer::timeout, this, [this] { poll_virtual_level(); });
    // Only a click on the box starts the poll: a tick that finds the tab
    // hidden stops it, and coming back to the tab does not start it again.
    connect(poll_level, &QCheckBox::clicked, this, [this](bool on) {
        if (on) {
            level_timer->start();
        } else {
            level_timer->stop();
            virtual_level->setText("--");
        }
    });
}

dt7_steps::device_features DALI_DT7MainPage::device_features() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    dt7_steps::device_features f;
    if (!device) return f;
    f.maker_extension = device_ptr_supports_feature(device, maker_extension_feature);
    f.system_failure = device_ptr_supports_feature(device, system_failure_feature);
    f.masked_failure_level = device_forces_masked_failure_level(*device);
    return f;
}

int DALI_DT7MainPage::read_progress_steps() const
{
    switch (current_tab) {
    case thresholds_tab: return 21;
    case extension_tab: return 10;
    default: return 36;
    }
}

void DALI_DT7MainPage::update_picture()
{
    picture->remove_all_pictures();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (device && std::find(std::begin(own_picture_types), std::end(own_picture_types), device->type) !=
                      std::end(own_picture_types)) {
        set_device_or_network_picture(*picture, 0, 0);
        return;
    }
    picture->set_picture_and_fit(family_picture, true);
}

// ---- the worker's read and write ----

int DALI_DT7MainPage::do_read_device()
{
    if (!get_network()) throw DCException(-1001);
    if (is_offline()) return 1;
    CDALIDevice& device = get_device_or_throw();
    S& s = get_dt7_settings();
    const dt7_steps::progress_step step = [this] { advance(); };
    advance();
    // The identification fills the list again: a list of an earlier read
    // never outlives a read that fails.
    device.clear_device_type_list();
    if (BaseDevicePage::do_read_device() != 0)
        s.set_valid_flags(1u << 0);
    else
        s.clear_valid_flags(1u << 0);
    // The family's variants have type ids of their own (picture, features,
    // the type stored in the network file).
    if (const int32_t type = refined_dt7_type(device); type >= 0) device.type = type;
    const dt7_steps::device_features features = device_features();
    read_dt7_features(device, s, features);

    // The batch reads every tab, else the current one (the page has these
    // three tabs only).
    bool ok = false;
    std::wstring skipped;
    if (batch_read_active.load()) {
        ok = DALIDT7GeneralPage::read_gear_parameters(device, s, features, step, skipped);
        ok = ok && DALI_DT7SettingsPage::read_thresholds(device, s, step);
        if (ok && features.maker_extension) ok = extension_page->read_maker_options(device, s, step);
    } else if (current_tab == general_tab) {
        ok = DALIDT7GeneralPage::read_gear_parameters(device, s, features, step, skipped);
    } else if (current_tab == thresholds_tab) {
        ok = DALI_DT7SettingsPage::read_thresholds(device, s, step);
    } else {
        ok = features.maker_extension && extension_page->read_maker_options(device, s, step);
    }
    partial_ = skipped;
    if (ok) s.clear_read_required();
    return ok ? 1 : 0;
}

int DALI_DT7MainPage::do_write_device()
{
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    const S& known = get_dt7_settings();
    const dt7_steps::device_features features = device_features();
    const dt7_steps::progress_step step = [this] { advance(); };
    BaseDevicePage::do_write_device();
    std::wstring failed;
    bool ok = true;
    if (current_tab == general_tab) {
        ok = DALIDT7GeneralPage::write_gear_parameters(*device, working_settings(), known, features, step, failed);
        if (!ok && failed.rfind(L"scene", 0) == 0)
            status_text = page_text(203,
                                    L"Szenen- Programmierung fehlgeschlagen!\n\nDieses Problem kann auch auftreten, "
                                    L"wenn mehrere Geräte dieselbe DALI Adresse haben.");
    } else if (current_tab == thresholds_tab) {
        ok = DALI_DT7SettingsPage::write_thresholds(*device, working_settings(), known, step);
        failed = L"switching thresholds";
    } else if (current_tab == extension_tab) {
        ok = extension_page->write_maker_options(*device, known);
        failed = L"broadcast option";
    }
    if (ok) return 1;
    // The framework leaves no text for a step the gear refused; without one
    // a failed write would end as silently as a good one.
    if (status_text.empty())
        status_text = L"The device did not take the " + failed + L"; the settings were not all written.";
    return 0;
}

void DALI_DT7MainPage::on_read_skipped()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    S& s = get_dt7_settings();
    const auto take = [&](size_t bit, auto&& fill) {
        if (!s.validity.test(bit)) fill();
    };
    take(S::groups_bit, [&] {
        uint32_t groups = 0;
        s.groups = static_cast<uint16_t>(s.get_groups(groups) ? groups : device->groups);
    });
    take(S::scenes_bit, [&] { s.scene_levels = device->scene_levels; });
    take(S::max_bit, [&] { s.max_level = device->max_level; });
    take(S::min_bit, [&] { s.min_level = device->min_level; });
    take(S::power_on_bit, [&] { s.power_on_level = device->level3; });
    take(S::fade_time_bit, [&] { s.fade_time = device->fade_time; });
    take(S::fade_rate_bit, [&] { s.fade_rate = device->fade_rate; });
    if (device_features().system_failure) {
        take(S::system_failure_bit, [&] { s.system_failure_level = device->level2; });
        s.validity.set(S::system_failure_bit);
    }
    s.set_valid_flags(0xFE);
    working_settings() = s;
}

// ---- the maker's extension tab ----

DALI_DT7_QXExtPage::DALI_DT7_QXExtPage(DALI_DT7MainPage& main_page, QWidget* parent)
    : QWidget(parent), main_page_(main_page)
{
    apply_dialog_template(this, {297});
    auto* layout = new QVBoxLayout(this);
    broadcast_disable = new QCheckBox("Disable Broadcast for Arc Power and Config Commands", this);
    broadcast_disable->setObjectName("broadcast_disable");
    broadcast_disable->setProperty("dlg_item_id", 1801);
    connect(broadcast_disable, &QCheckBox::clicked, this, [this] { main_page_.modified = 1; });
    layout->addWidget(broadcast_disable);
    layout->addStretch(1);
}

// Judged on the device's settings, as the write is: the copy may still hold
// an option that a later read of the gear failed to confirm, and a box
// offered then would be a change the write never sends.
bool DALI_DT7_QXExtPage::available() const
{
    try {
        return dt7_steps::broadcast_option_available(main_page_.get_dt7_settings(), main_page_.device_features());
    } catch (const std::runtime_error&) {
        return false;
    }
}

void DALI_DT7_QXExtPage::load_from_settings()
{
    const bool option = available();
    broadcast_disable->setEnabled(option);
    if (option) broadcast_disable->setChecked(main_page_.working_settings().maker_options & 0x10);
}

void DALI_DT7_QXExtPage::store_to_settings()
{
    if (!available()) return;
    uint16_t& word = main_page_.working_settings().maker_options;
    word = static_cast<uint16_t>(broadcast_disable->isChecked() ? word | 0x10 : word & ~0x10);
}

void DALI_DT7_QXExtPage::disable_controls() { broadcast_disable->setEnabled(false); }

// Enabled only while the option is offered: a box enabled after an
// operation on gear that lacks the option would take a tick that no write
// ever sends.
void DALI_DT7_QXExtPage::enable_controls() { broadcast_disable->setEnabled(available()); }

bool DALI_DT7_QXExtPage::read_maker_options(CDALIDevice& device, DALIDT7_DeviceSettings& s,
                                            const dt7_steps::progress_step& step)
{
    return dt7_steps::read_maker_options(device, s, step);
}

bool DALI_DT7_QXExtPage::write_maker_options(CDALIDevice& device, const DALIDT7_DeviceSettings& known)
{
    return dt7_steps::write_maker_options(device, main_page_.working_settings(), known, main_page_.device_features());
}

bool DALI_DT7MainPage::is_device_read_required()
{
    if (BaseDevicePage::is_device_read_required() || !get_device()) return true;
    try {
        const S& s = get_dt7_settings();
        switch (current_tab) {
        case general_tab:
            return !s.validity.test_all(0xFE) ||
                   (device_features().system_failure && !s.validity.test(S::system_failure_bit));
        case thresholds_tab: return !s.validity.test(S::thresholds_bit);
        case extension_tab: return !s.validity.test(S::maker_options_bit);
        default: return true;
        }
    } catch (const std::runtime_error&) {
        return true;
    }
}

// ---- the controls ----

QString DALI_DT7MainPage::scene_text(uint8_t level) const { return dali1_colour_entry::whole_percent_text(level); }

std::optional<uint8_t> DALI_DT7MainPage::scene_level(const std::wstring& entry) const
{
    // The level is the number in the edit's first 19 characters; what
    // follows them is not read.
    return dali1_colour_entry::whole_percent_level(entry.substr(0, 19));
}

bool DALI_DT7MainPage::thresholds_editable() const
{
    return working_settings().validity.test(S::thresholds_bit) && working_settings().thresholds_supported();
}

void DALI_DT7MainPage::update_threshold_text(size_t k)
{
    thresholds_page->threshold_edits[k]->setText(
        level_text(thresholds_page->threshold_sliders[k]->value(), no_dimensions->isChecked()));
}

void DALI_DT7SettingsPage::enable_list(bool enable)
{
    // A disabled Qt group box disables everything inside it, the caption
    // "Virtual Dimmlevel:" too, which stays usable: the box 1576 stands for
    // its frame and caption, and only the listed controls inside it change.
    for (QWidget* w : main_page_.threshold_controls_)
        if (w != main_page_.thresholds_box) w->setEnabled(enable);
    if (!enable) main_page_.poll_level->setChecked(false);
}

void DALI_DT7SettingsPage::load_from_settings()
{
    // The device's thresholds: after a write the gear refused the copy
    // still holds the edits, the tab shows what the gear holds.
    const S& shown = main_page_.get_dt7_settings();
    if (!shown.validity.test(S::thresholds_bit)) {
        enable_list(false);
        return;
    }
    for (size_t k = 0; k < 4; ++k) {
        threshold_sliders[k]->setValue(shown.threshold(k));
        main_page_.update_threshold_text(k);
    }
    enable_list(shown.thresholds_supported());
}

void DALI_DT7SettingsPage::store_to_settings()
{
    // The four positions go into the working copy every time; the write
    // itself sends them only when the thresholds were read.
    for (size_t k = 0; k < 4; ++k)
        main_page_.working_settings().threshold(k) = static_cast<uint8_t>(threshold_sliders[k]->value());
}

void DALI_DT7SettingsPage::disable_controls() { enable_list(false); }

void DALI_DT7SettingsPage::enable_controls()
{
    enable_list(true);
    // The four threshold rows stay off unless all four were read and the
    // gear offers them: the store takes the four slider positions at once,
    // so writing them otherwise would send thresholds the gear does not
    // have, or positions nobody read nor set (a write sends only what was
    // read or set by the user); left out, an edit would be lost without a
    // word. The poll box and its level need neither.
    const bool editable = main_page_.thresholds_editable();
    for (size_t i = 0; i < 4 * 4; ++i) main_page_.threshold_controls_[i]->setEnabled(editable);
}

void DALI_DT7MainPage::show_system_failure()
{
    show_system_failure_choice(device_features().system_failure && working_settings().validity.test(S::system_failure_bit),
                               false);
}

void DALI_DT7MainPage::refresh_page()
{
    dali1_gear_page<dt7_traits>::refresh_page();
    if (!get_device()) return;
    loading_ = true;
    const dt7_steps::device_features features = device_features();
    show_system_failure();
    thresholds_page->load_from_settings();
    extension_page->load_from_settings();
    {
        const QSignalBlocker block(tabs);
        tabs->setTabVisible(extension_tab, features.maker_extension);
        // A gear without the maker's extension shows the general tab, and the
        // page's current tab follows it: the next read and write are the
        // general tab's, not those of an extension the gear does not have
        // (a read of it would fail, a write would send the option to it).
        if (current_tab == extension_tab && !features.maker_extension) current_tab = general_tab;
        tabs->setCurrentIndex(current_tab);
    }
    loading_ = false;
}

void DALI_DT7MainPage::disable_controls()
{
    if (current_tab == general_tab || showing_gear_rows()) {
        dali1_gear_page<dt7_traits>::disable_controls();
        for (QWidget* w : system_failure_choice_widgets()) w->setEnabled(false);
        if (auto* box = findChild<QGroupBox*>("parameters_box")) box->setEnabled(false);
    } else if (current_tab == thresholds_tab) {
        BaseDevicePage::disable_controls();
        thresholds_page->disable_controls();
    } else {
        BaseDevicePage::disable_controls();
        extension_page->disable_controls();
    }
}

void DALI_DT7MainPage::enable_controls()
{
    // On every tab: a disable of the gear rows may have come while another
    // tab was shown. The rows inside keep the enabling their load gave them:
    // a level, fade or system-failure row the gear did not answer is not
    // written, so opening it here would take an edit that is then lost
    // without a word. The load after every read sets each row anew.
    if (auto* box = findChild<QGroupBox*>("parameters_box")) box->setEnabled(true);
    if (current_tab == general_tab) {
        dali1_gear_page<dt7_traits>::enable_controls();
        show_system_failure();
    } else if (current_tab == thresholds_tab) {
        BaseDevicePage::enable_controls();
        thresholds_page->enable_controls();
    } else {
        BaseDevicePage::enable_controls();
        extension_page->enable_controls();
    }
}

bool DALI_DT7MainPage::store_controls()
{
    if (current_tab == general_tab) {
        if (!dali1_gear_page<dt7_traits>::store_controls()) return false;
        try {
            if (device_features().system_failure && get_dt7_settings().validity.test(S::system_failure_bit))
                working_settings().system_failure_level = system_failure_choice();
        } catch (const std::runtime_error&) {
        }
    } else if (current_tab == thresholds_tab) {
        thresholds_page->store_to_settings();
    } else {
        extension_page->store_to_settings();
    }
    return true;
}

// ---- tabs, switch buttons and the poll ----

void DALI_DT7MainPage::poll_virtual_level()
{
    // The level is shown on the thresholds tab only: with another tab (or
    // the page) hidden the device is not asked, and the poll stays stopped
    // until the box is clicked again.
    if (!thresholds_page || !thresholds_page->isVisible()) {
        level_timer->stop();
        return;
    }
    // The firmware update owns the bus while its dialog is open, and the
    // page's own read or write holds it; the shown level stays meanwhile.
    if (firmware_dialog_open() || io_in_progress()) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!poll_level->isChecked() || is_offline() || !device) {
        virtual_level->setText("--");
        return;
    }
    post_bus_action<std::optional<uint8_t>>(
        this, bus_action::on(*device, "Polling the virtual dim level").poll(),
        [device](bus_action_progress&) -> std::optional<uint8_t> {
            // STORE ACTUAL LEVEL IN THE DTR, then QUERY CONTENT DTR, with
            // the token held across both; each sent once, the next tick
            // asks again.
            // The query carries the answer-expected mark; silence or a bus
            // failure shows no level.
            if (!gear_bus::send(*device, 33, std::nullopt, std::nullopt, false, 1)) return std::nullopt;
            return gear_bus::ask(*device, 152, std::nullopt, std::nullopt, 1);
        },
        [this](bus_action_outcome<std::optional<uint8_t>> outcome) {
            if (outcome.end == bus_action_end::busy) return;
            if (outcome.end != bus_action_end::done || !outcome.value || !*outcome.value) {
                virtual_level->setText("--");
                return;
            }
            virtual_level->setText(level_text(**outcome.value, no_dimensions->isChecked(), " %"));
        });
}
