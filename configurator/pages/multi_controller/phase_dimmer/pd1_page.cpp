#include "configurator/pages/multi_controller/phase_dimmer/pd1_page.h"

#include <QButtonGroup>
#include <QEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/colour_gear/gear_bus.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/model/frames.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"

namespace {

using DALI = dali_utilities::DALI;
using S = DALIPD_DeviceSettings;
constexpr uint8_t phase_control_type = 4, switching_type = 7;
constexpr uint8_t maker_bank = 3, mode_location = 4;
constexpr uint8_t mode_dt7_bit = 0x80, mode_broadcast_bit = 0x40;
constexpr int page_picture = 509;

QString threshold_text(int level, bool plain)
{
    if (plain) return QString::number(level);
    if (level > 254) return "MASK";
    return QString::fromStdWString(DALI::arc_power_percent_string(static_cast<uint8_t>(level), false));
}

void take(const std::optional<uint8_t>& answer, S& s, size_t index, unsigned bit)
{
    if (!answer) return;
    s.parameters[index] = *answer;
    s.validity.set(bit);
}

}  // namespace

namespace pd1 {

bool thresholds_offered(const S& s) { return (s.dt7_capabilities & 0x02) != 0; }

bool mode_known(const S& s) { return s.validity.test(S::bank_bytes_bit); }

std::optional<uint8_t> mode_byte(const S& s)
{
    if (!mode_known(s)) return std::nullopt;
    return s.bank_bytes.size() > S::n_mode_index ? s.bank_bytes[S::n_mode_index] : uint8_t{0};
}

bool has_own_picture(int type_id) { return type_id == 260 || (type_id >= 296 && type_id <= 300) || type_id == 404; }

uint8_t mode_of(bool device_type_7, bool broadcast_disabled)
{
    return static_cast<uint8_t>((device_type_7 ? mode_dt7_bit : 0) | (broadcast_disabled ? mode_broadcast_bit : 0));
}

uint8_t scene_level_of_text(const std::wstring& text)
{
    const std::wstring t = text.substr(0, 20);
    size_t at = 0;
    while (at < t.size() && (t[at] == L' ' || t[at] == L'\t')) ++at;
    bool negative = false;
    if (at < t.size() && (t[at] == L'+' || t[at] == L'-')) negative = t[at++] == L'-';
    const size_t digits = at;
    long value = 0;
    while (at < t.size() && t[at] >= L'0' && t[at] <= L'9' && value < 1000) value = value * 10 + (t[at++] - L'0');
    while (at < t.size() && t[at] >= L'0' && t[at] <= L'9') ++at;
    // Without a digit nothing was read and the whole text is left over (a
    // lone sign or blanks); only an empty entry is 0.
    if (at == digits) return t.empty() ? 0 : 255;
    if (at != t.size()) return 255;
    const long percent = std::clamp(negative ? -value : value, 0L, 100L);
    if (percent == 0) return 0;
    const double level = std::round((std::log10(static_cast<double>(percent)) + 1.0) * 253.0 / 3.0 + 1.0);
    return static_cast<uint8_t>(std::min(level, 254.0));
}

bool max_min_apply(const CDALIDevice& device, const S& s)
{
    return device.device_types.test(phase_control_type) ||
           (device.device_types.test(switching_type) && thresholds_offered(s));
}

const firmware_version_gate::min_version firmware_gates[] = {
    {factory_values_control, 0x30500},  // 3.5.0
    {system_failure_control, 0x40000},  // 4.0.0
    {-1, 0}};

firmware_version_gate gate_of(const CDALIDevice& device)
{
    firmware_version_gate gate;
    gate.add_min_versions(firmware_gates, 0);
    gate.set_device_version(firmware_version_gate::device_version(device), 0);
    return gate;
}

bool has_system_failure_level(const CDALIDevice& device, const firmware_version_gate& gate)
{
    const bool hardware = device.is_valid(device_valid::product_code) &&
                          (device.product_code == 105 || device.product_code == 108);
    return hardware && gate.is_control_supported(system_failure_control, 0);
}

bool has_system_failure_level(const CDALIDevice& device) { return has_system_failure_level(device, gate_of(device)); }

}  // namespace pd1

bool pd1_traits::reads_system_failure(const CDALIDevice& device) { return pd1::has_system_failure_level(device); }

// ---- the read and write beyond the gear block ----

void pd1_traits::read_after_groups(CDALIDevice& device, S& s, const dali1_gear_core::progress_step& step)
{
    if (const std::optional<uint8_t> physical = gear_bus::ask(device, 154)) {  // QUERY PHYSICAL MINIMUM LEVEL
        s.phys_min_level = *physical;
        s.validity.set(S::phys_min_level_bit);
    }
    dali1_gear_core::advance(step);
}

void pd1_traits::read_extras(CDALIDevice& device, S& s, const dali1_gear_core::progress_step&)
{
    // The gear block asks the system-failure level only where it applies;
    // a device without one keeps it unknown after every read, so it is
    // neither shown, written nor exported. A valid mark kept from an earlier
    // read or a loaded file would otherwise give a level this device was not
    // asked for as its own (the page's radios, the write, CSV field 28).
    if (!pd1::has_system_failure_level(device)) s.validity.reset(S::system_failure_level_bit);
}

namespace {

std::optional<uint8_t> ask_dt7(CDALIDevice& device, uint8_t opcode)
{
    return gear_bus::ask(device, opcode, std::nullopt, switching_type);
}

std::optional<uint8_t> ask_dt4(CDALIDevice& device, uint8_t opcode)
{
    return gear_bus::ask(device, opcode, std::nullopt, phase_control_type);
}

// A status value: the answer with its bit, or the bit cleared.
void renew(const std::optional<uint8_t>& answer, S& s, size_t index, unsigned bit)
{
    s.validity.reset(bit);
    take(answer, s, index, bit);
}

// Asked by every read: the device-type 7 features until they answered
// once, then the device-type 4 status and measurement values.
void read_status(CDALIDevice& device, S& s)
{
    if (!(s.validity.test(S::dt7_capabilities_bit) && s.validity.test(S::dt7_features_bit))) {
        if (const std::optional<uint8_t> features = ask_dt7(device, 240)) {
            s.parameters[S::dt7_features_index] = *features;
            s.dt7_capabilities |= S::dt7_capabilities_from_features(*features);
            s.validity.set(S::dt7_capabilities_bit);
            s.validity.set(S::dt7_features_bit);
        } else {
            s.dt7_capabilities = 0;
            s.validity.reset(S::dt7_capabilities_bit);
            s.validity.reset(S::dt7_features_bit);
            dali1_gear_core::sleep_ms(150);
        }
    }
    renew(ask_dt4(device, 238), s, S::dt4_dimming_curve_index, S::dt4_dimming_curve_bit);
    // The features are three bytes: the answer, then DTR0 and DTR1, each of
    // the two asked once (a lost answer leaves the features unknown until
    // the next read asks them again).
    s.validity.reset(S::dt4_features_bit);
    if (const std::optional<uint8_t> first = ask_dt4(device, 240)) {
        const std::optional<uint8_t> second = gear_bus::ask(device, 152, std::nullopt, std::nullopt, 1),
                                     third = gear_bus::ask(device, 156, std::nullopt, std::nullopt, 1);
        if (second && third) {
            s.parameters[S::dt4_features_index] = *first;
            s.parameters[S::dt4_features_index + 1] = *second;
            s.parameters[S::dt4_features_index + 2] = *third;
            s.validity.set(S::dt4_features_bit);
        }
    }
    renew(ask_dt4(device, 239), s, S::dt4_dimmer_status_index, S::dt4_dimmer_status_bit);
    renew(ask_dt4(device, 241), s, S::dt4_failure_status_index, S::dt4_failure_status_bit);
    renew(ask_dt4(device, 242), s, S::dt4_temperature_index, S::dt4_temperature_bit);
    renew(ask_dt4(device, 243), s, S::dt4_supply_voltage_index, S::dt4_supply_voltage_bit);
    renew(ask_dt4(device, 245), s, S::dt4_load_voltage_index, S::dt4_load_voltage_bit);
    renew(ask_dt4(device, 246), s, S::dt4_load_current_index, S::dt4_load_current_bit);
    s.validity.reset(S::real_load_power_bit);
    if (const std::optional<uint8_t> power = ask_dt4(device, 247)) {
        s.real_load_power = *power;
        s.validity.set(S::real_load_power_bit);
    }
    s.validity.reset(S::load_rating_bit);
    if (const std::optional<uint8_t> rating = ask_dt4(device, 248)) {
        s.load_rating = *rating;
        s.validity.set(S::load_rating_bit);
    }
}

}  // namespace

// ---- the tabs' reads ----

bool DALI_PDGeneralPanel::read_from_device(CDALIDevice& device, S& s, const dali1_gear_core::progress_step& step,
                                           std::wstring& skipped)
{
    // An aborted operation is not folded into a failed tab read: it passes
    // on to the read's runner, which ends the whole read as aborted.
    skipped = dali1_gear_core::read_block<pd1_traits>(device, s, step).skipped;
    for (unsigned bit : {S::groups_bit, S::scenes_bit, S::max_level_bit, S::min_level_bit, S::power_on_level_bit,
                         S::fade_time_bit, S::fade_rate_bit, S::system_failure_level_bit})
        if (s.validity.test(bit)) return true;
    return false;
}

bool DALI_PDDT7SettingsPage::read_from_device(CDALIDevice& device, S& s, const dali1_gear_core::progress_step& step)
{
    s.validity.reset(S::dt7_thresholds_bit);
    for (size_t k = 0; k < 4; ++k) s.parameters[S::dt7_thresholds_index + k] = 0;
    bool all = true;
    for (uint8_t k = 0; k < 4; ++k) {
        const std::optional<uint8_t> v = ask_dt7(device, static_cast<uint8_t>(242 + k));
        if (v)
            s.parameters[S::dt7_thresholds_index + k] = *v;
        else
            all = false;
        dali1_gear_core::advance(step);
    }
    if (all) s.validity.set(S::dt7_thresholds_bit);
    renew(ask_dt7(device, 241), s, S::dt7_switch_status_index, S::dt7_switch_status_bit);
    renew(ask_dt7(device, 247), s, S::dt7_gear_type_index, S::dt7_gear_type_bit);
    const std::optional<uint8_t> hold_off = ask_dt7(device, 246);
    renew(hold_off, s, S::dt7_error_hold_off_index, S::dt7_error_hold_off_bit);
    if (!hold_off) dali1_gear_core::sleep_ms(150);
    dali1_gear_core::advance(step);
    return all;
}

bool DALI_PD_DT7_QXExtPage::read_from_device(CDALIDevice& device, S& s, const dali1_gear_core::progress_step& step)
{
    s.validity.reset(S::bank_bytes_bit);
    DALIMemoryBank image(maker_bank);
    const bool ok = read_device_memory_bank_ranges_clipped(device, image, {maker_bank, 3, 2});
    if (ok) {
        if (s.bank_bytes.size() < 5) s.bank_bytes.resize(5, 0);
        s.bank_bytes[S::n_feature_index] = image[3].value_or(0);
        s.bank_bytes[S::n_mode_index] = image[4].value_or(0);
        s.validity.set(S::bank_bytes_bit);
    }
    dali1_gear_core::advance(step);
    return ok;
}

bool pd1_traits::writes_max_min(const CDALIDevice& device, const S& known)
{
    return pd1::max_min_apply(device, known);
}

// ---- the general tab ----

DALI_PDGeneralPanel::DALI_PDGeneralPanel(DALI_PDMainPage* page, QWidget* parent) : QWidget(parent), page_(page)
{
    apply_dialog_template(this, {309, 0, 0, nullptr, 0});
}

void DALI_PDGeneralPanel::load_from_settings()
{
    show_system_failure();
    // MIN cannot go below what the gear can give: its physical minimum
    // while it dims as device type 4.
    const S& shown = page_->page_copy;
    if (const std::shared_ptr<CDALIDevice> device = page_->get_device()) {
        const bool physical = !device->device_types.test(switching_type) &&
                              shown.validity.test(S::phys_min_level_bit) && shown.phys_min_level > 0;
        const int lowest = physical ? std::min<int>(shown.phys_min_level, 254) : 1;
        page_->rows[DALI_PDMainPage::min_row].slider->setRange(lowest, 254);
        page_->rows[DALI_PDMainPage::max_row].slider->setRange(1, 254);
    }
    follow_max_min_rows();
}

bool DALI_PDGeneralPanel::store_to_settings()
{
    S& copy = page_->page_copy;
    const uint8_t max_before = pd1_traits::max_level(copy), min_before = pd1_traits::min_level(copy);
    if (!page_->dali1_gear_page<pd1_traits>::store_controls()) return false;
    const std::shared_ptr<CDALIDevice> device = page_->get_device();
    // MAX and MIN are taken from their rows only where they are the user's
    // to set; elsewhere the working copy keeps what the device holds.
    if (!device || !pd1::max_min_apply(*device, copy)) {
        pd1_traits::max_level(copy) = max_before;
        pd1_traits::min_level(copy) = min_before;
    }
    if (device && pd1::has_system_failure_level(*device, page_->firmware_gate) &&
        page_->page_copy.validity.test(S::system_failure_level_bit))
        pd1_traits::system_failure_level(page_->page_copy) = page_->system_failure_choice();
    return true;
}

bool DALI_PDGeneralPanel::write_to_device() { return page_->dali1_gear_page<pd1_traits>::do_write_device() != 0; }

void DALI_PDGeneralPanel::set_parameter_rows_enabled(bool enabled)
{
    if (auto* box = page_->findChild<QGroupBox*>("parameters_box")) box->setEnabled(enabled);
    for (const int r : {DALI_PDMainPage::min_row, DALI_PDMainPage::max_row, DALI_PDMainPage::power_on_row,
                        DALI_PDMainPage::fade_time_row, DALI_PDMainPage::fade_rate_row})
        for (QWidget* w : {static_cast<QWidget*>(page_->rows[r].label), static_cast<QWidget*>(page_->rows[r].slider),
                           static_cast<QWidget*>(page_->rows[r].edit), static_cast<QWidget*>(page_->rows[r].unit)})
            if (w) w->setEnabled(enabled);
}

void DALI_PDGeneralPanel::disable_controls()
{
    page_->dali1_gear_page<pd1_traits>::disable_controls();
    set_parameter_rows_enabled(false);
    for (QWidget* w : page_->system_failure_choice_widgets()) {
        w->setEnabled(false);
        w->setVisible(false);
    }
}

void DALI_PDGeneralPanel::enable_controls()
{
    page_->dali1_gear_page<pd1_traits>::enable_controls();
    // A successful read enables and then loads: the load takes out of use
    // the rows whose values are not known or not written, and shows the
    // system-failure choice where the device has the level. Until then the
    // choice stays hidden as disabling left it.
    set_parameter_rows_enabled(true);
    for (QWidget* w : page_->system_failure_choice_widgets()) w->setEnabled(true);
}

void DALI_PDGeneralPanel::show_system_failure()
{
    const std::shared_ptr<CDALIDevice> device = page_->get_device();
    if (device && pd1::has_system_failure_level(*device, page_->firmware_gate)) {
        // While the level is not known the disabled choice rests at "No
        // change": the page is kept for the next device of its kind, and
        // the radios left as they were would show another device's level
        // (or an earlier read's) as this one's.
        page_->show_system_failure_choice(page_->page_copy.validity.test(S::system_failure_level_bit), false);
        return;
    }
    for (QWidget* w : page_->system_failure_choice_widgets()) w->setVisible(false);
}

// The MIN and MAX rows are offered exactly when they are written (device
// type 4, or 7 with editable thresholds). Enabling them by another rule
// (every device without type 7) would let the user edit values that a
// write then silently leaves out.
void DALI_PDGeneralPanel::follow_max_min_rows()
{
    const std::shared_ptr<CDALIDevice> device = page_->get_device();
    if (!device || pd1::max_min_apply(*device, page_->page_copy)) return;
    for (const int r : {DALI_PDMainPage::min_row, DALI_PDMainPage::max_row})
        for (QWidget* w : {static_cast<QWidget*>(page_->rows[r].label), static_cast<QWidget*>(page_->rows[r].slider),
                           static_cast<QWidget*>(page_->rows[r].edit), static_cast<QWidget*>(page_->rows[r].unit)})
            if (w) w->setEnabled(false);
}

// ---- the thresholds tab ----

DALI_PDDT7SettingsPage::DALI_PDDT7SettingsPage(DALI_PDMainPage* page, QWidget* parent) : QWidget(parent), page_(page)
{
    apply_dialog_template(this, {310, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    thresholds_box = new QGroupBox("Thresholds", this);
    thresholds_box->setObjectName("pd1_thresholds");
    thresholds_box->setProperty("dlg_item_id", 1576);
    auto* grid = new QGridLayout(thresholds_box);
    static constexpr const char* captions[] = {"Up Switch-On Threshold", "Up Switch-Off Threshold",
                                               "Down Switch-On Threshold", "Down Switch-Off Threshold"};
    // The ids of dialog 310 by row: label, trackbar, edit, unit.
    static constexpr int row_ids[4][4] = {
        {1572, 1564, 1565, 1933}, {1573, 1566, 1567, 1934}, {1574, 1568, 1569, 1935}, {1575, 1570, 1571, 1936}};
    for (size_t k = 0; k < 4; ++k) {
        auto* slider = new CEnhancedSliderCtrl(Qt::Horizontal, thresholds_box);
        slider->setObjectName(QString("pd1_threshold_%1").arg(k));
        slider->setRange(k < 2 ? 1 : 0, 255);
        auto* edit = new QLineEdit(thresholds_box);
        edit->setReadOnly(true);
        const int row = static_cast<int>(k);
        auto* caption = new QLabel(captions[k], thresholds_box);
        caption->setProperty("dlg_item_id", row_ids[k][0]);
        slider->setProperty("dlg_item_id", row_ids[k][1]);
        edit->setProperty("dlg_item_id", row_ids[k][2]);
        grid->addWidget(caption, row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(edit, row, 2);
        // The unit stands in its row but is no child of the box: a disabled
        // group box disables all it holds, and the units stay as they are
        // while the thresholds are disabled. A slot keeps the unit's place in
        // the row; the unit follows it.
        auto* unit = new QLabel("%", this);
        unit->setObjectName(QString("pd1_threshold_unit_%1").arg(k));
        unit->setProperty("dlg_item_id", row_ids[k][3]);
        auto* slot = new QWidget(thresholds_box);
        slot->setMinimumSize(unit->sizeHint());
        slot->installEventFilter(this);
        grid->addWidget(slot, row, 3);
        unit_slots_[k] = slot;
        threshold_units[k] = unit;
        connect(slider, &QSlider::valueChanged, this, [this, k] { on_threshold_moved(k); });
        threshold_sliders[k] = slider;
        threshold_edits[k] = edit;
    }
    no_dimensions = new QCheckBox("No dimensions", this);
    no_dimensions->setProperty("dlg_item_id", 1580);
    connect(no_dimensions, &QCheckBox::clicked, this, &DALI_PDDT7SettingsPage::on_no_dimensions_clicked);
    thresholds_box->installEventFilter(this);
    layout->addWidget(thresholds_box);
    layout->addWidget(no_dimensions);
    layout->addStretch(1);
}

bool DALI_PDDT7SettingsPage::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize) place_units();
    return QWidget::eventFilter(watched, e);
}

void DALI_PDDT7SettingsPage::place_units()
{
    for (size_t k = 0; k < 4; ++k) {
        const QWidget* slot = unit_slots_[k];
        if (!slot || !threshold_units[k]) continue;
        threshold_units[k]->setGeometry(QRect(slot->mapTo(this, QPoint(0, 0)), slot->size()));
        threshold_units[k]->raise();
    }
}

void DALI_PDDT7SettingsPage::on_threshold_moved(size_t k)
{
    update_threshold_text(k);
    if (!loading_) page_->modified = 1;
}

void DALI_PDDT7SettingsPage::on_no_dimensions_clicked()
{
    for (size_t k = 0; k < 4; ++k) update_threshold_text(k);
}

void DALI_PDDT7SettingsPage::update_threshold_text(size_t k)
{
    threshold_edits[k]->setText(threshold_text(threshold_sliders[k]->value(), no_dimensions->isChecked()));
    threshold_units[k]->setText(no_dimensions->isChecked() ? QString() : QStringLiteral("%"));
}

bool DALI_PDDT7SettingsPage::thresholds_editable() const
{
    return page_->page_copy.validity.test(S::dt7_thresholds_bit) && pd1::thresholds_offered(page_->page_copy);
}

void DALI_PDDT7SettingsPage::load_from_settings()
{
    const S& shown = page_->page_copy;
    loading_ = true;
    const bool known = shown.validity.test(S::dt7_thresholds_bit);
    for (size_t k = 0; k < 4; ++k) {
        if (known) threshold_sliders[k]->setValue(shown.parameters[S::dt7_thresholds_index + k]);
        update_threshold_text(k);
    }
    thresholds_box->setEnabled(thresholds_editable());
    loading_ = false;
}

void DALI_PDDT7SettingsPage::store_to_settings()
{
    // Only thresholds the tab showed as known and editable are taken: a
    // disabled row holds the positions of an earlier load (or none), and
    // taking them would put values the user never saw into the settings
    // the write sends and keeps.
    if (thresholds_editable())
        for (size_t k = 0; k < 4; ++k)
            page_->page_copy.parameters[S::dt7_thresholds_index + k] = static_cast<uint8_t>(threshold_sliders[k]->value());
}

bool DALI_PDDT7SettingsPage::write_to_device()
{
    const std::shared_ptr<CDALIDevice> device = page_->get_device();
    // A write asked for with no device to take it writes nothing: it is
    // not reported as done.
    if (!device) return false;
    if (!pd1::thresholds_offered(page_->device_settings())) return true;
    for (uint8_t k = 0; k < 4; ++k) {
        // STORE DTR AS UP SWITCH-ON .. DOWN SWITCH-OFF THRESHOLD:
        // configuration commands, sent twice; the gear does not answer them.
        // A store the bus did not carry fails the write there, so that the
        // device's settings do not take thresholds it never got.
        const bool carried = gear_bus::send(*device, static_cast<uint8_t>(225 + k),
                                            page_->page_copy.parameters[S::dt7_thresholds_index + k], switching_type, true);
        page_->advance();
        if (!carried) {
            page_->status_text = L"The device did not take the thresholds; the settings were not all written.";
            return false;
        }
    }
    return true;
}

// The box holds the captions, trackbars and edits of the rows; the units and
// "No dimensions" stay as they are.
void DALI_PDDT7SettingsPage::disable_controls() { thresholds_box->setEnabled(false); }

// The load after a read keeps the thresholds read-only where they are not
// known or not the user's to set.
void DALI_PDDT7SettingsPage::enable_controls() { thresholds_box->setEnabled(true); }

// ---- the extensions tab ----

DALI_PD_DT7_QXExtPage::DALI_PD_DT7_QXExtPage(DALI_PDMainPage* page, QWidget* parent) : QWidget(parent), page_(page)
{
    apply_dialog_template(this, {311, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    broadcast_disable = new QCheckBox("Disable Broadcast for Arc Power and Config Commands", this);
    broadcast_disable->setObjectName("pd1_broadcast_disable");
    broadcast_disable->setProperty("dlg_item_id", 1801);
    auto* mode_box = new QGroupBox("Active Mode", this);
    mode_box->setProperty("dlg_item_id", 1907);
    auto* mode_layout = new QVBoxLayout(mode_box);
    mode_dt4 = new QRadioButton("Device Type 4", mode_box);
    mode_dt7 = new QRadioButton("Device Type 7", mode_box);
    mode_dt4->setObjectName("pd1_mode_dt4");
    mode_dt7->setObjectName("pd1_mode_dt7");
    mode_dt4->setProperty("dlg_item_id", 1905);
    mode_dt7->setProperty("dlg_item_id", 1906);
    mode_layout->addWidget(mode_dt4);
    mode_layout->addWidget(mode_dt7);
    layout->addWidget(broadcast_disable);
    layout->addWidget(mode_box);
    layout->addStretch(1);
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(broadcast_disable), static_cast<QAbstractButton*>(mode_dt4),
                               static_cast<QAbstractButton*>(mode_dt7)})
        connect(b, &QAbstractButton::clicked, this, &DALI_PD_DT7_QXExtPage::on_changed);
}

// The radio buttons mark the page modified too: a changed mode is an edit,
// and leaving the tab with it unsaved asks first.
void DALI_PD_DT7_QXExtPage::on_changed() { page_->modified = 1; }

void DALI_PD_DT7_QXExtPage::load_from_settings()
{
    const std::optional<uint8_t> mode = pd1::mode_byte(page_->page_copy);
    broadcast_disable->setEnabled(mode.has_value());
    if (mode) {
        broadcast_disable->setChecked(*mode & mode_broadcast_bit);
        (*mode & mode_dt7_bit ? mode_dt7 : mode_dt4)->setChecked(true);
    }
}

void DALI_PD_DT7_QXExtPage::store_to_settings()
{
    bool known = false;
    try {
        known = page_->device_settings().validity.test(S::bank_bytes_bit);
    } catch (const std::runtime_error&) {
    }
    if (!known) return;
    S& copy = page_->page_copy;
    if (copy.bank_bytes.size() < 5) copy.bank_bytes.resize(5, 0);
    copy.bank_bytes[S::n_mode_index] = pd1::mode_of(mode_dt7->isChecked(), broadcast_disable->isChecked());
}

bool DALI_PD_DT7_QXExtPage::write_to_device()
{
    const std::shared_ptr<CDALIDevice> device = page_->get_device();
    if (!device) return false;
    S& copy = page_->page_copy;
    // Nothing to write while the working copy holds no location 4 (a
    // short bank filed before; the store grows it).
    if (!pd1::mode_known(page_->device_settings()) || copy.bank_bytes.size() <= S::n_mode_index) return true;
    DALIMemoryBank image(maker_bank);
    image[mode_location] = copy.bank_bytes[S::n_mode_index];
    const bool ok = DALI::write_memory_bank_range(*device, image, mode_location, 1, true);
    // Without a text of its own the failed write would end without a word,
    // as if the mode had been saved.
    if (!ok) page_->status_text = L"The device did not take the active mode; the settings were not all written.";
    // The device answers as the other device type now, whatever the write
    // answered: its types and the levels that follow the mode are asked again.
    device->clear_device_type_list();
    if (const std::optional<std::vector<uint8_t>> types = io_bus::read_device_types(*device))
        device->set_device_type_list(*types);
    if (const std::optional<uint8_t> physical = gear_bus::ask(*device, 154)) {  // QUERY PHYSICAL MINIMUM LEVEL
        copy.phys_min_level = *physical;
        copy.validity.set(S::phys_min_level_bit);
    }
    if (const std::optional<uint8_t> min = gear_bus::ask(*device, 162)) {  // QUERY MIN LEVEL
        copy.parameters[S::min_level_index] = *min;
        copy.validity.set(S::min_level_bit);
        device->min_level = *min;
    }
    return ok;
}

void DALI_PD_DT7_QXExtPage::disable_controls() { broadcast_disable->setEnabled(false); }

// The load after a read takes it out of use again while the mode is not known.
void DALI_PD_DT7_QXExtPage::enable_controls() { broadcast_disable->setEnabled(true); }

// ---- the page ----

DALI_PDMainPage::DALI_PDMainPage()
{
    apply_dialog_template(this, {pd1_traits::template_id, 0, 0, nullptr, 0});
    firmware_gate.add_min_versions(pd1::firmware_gates, 0);
    OnInitDialog();
}

void DALI_PDMainPage::OnInitDialog()
{
    tabs = new QTabWidget(this);
    tabs->setObjectName("pd1_tabs");
    auto* general = general_panel = new DALI_PDGeneralPanel(this, tabs);
    auto* general_layout = new QVBoxLayout(general);
    general_layout->setContentsMargins(0, 0, 0, 0);
    move_layout_items(rows_layout(), general_layout);
    // The lamp buttons and the level to send belong to the page, beside
    // the picture, whichever tab is shown.
    auto* top = new QHBoxLayout;
    picture = new CPictureCtrl(this);
    picture->setObjectName("pd1_picture");
    picture->setMinimumSize(116, 60);
    top->addWidget(picture);
    auto* lamp_column = new QVBoxLayout;
    for (int i = 0; i < general_layout->count(); ++i) {
        QLayout* row = general_layout->itemAt(i)->layout();
        if (row && row->indexOf(recall_max) >= 0) {
            general_layout->takeAt(i);
            lamp_column->addLayout(row);
            break;
        }
    }
    general_layout->removeWidget(set_level_box);
    lamp_column->addWidget(set_level_box);
    top->addLayout(lamp_column, 1);
    rows_layout()->addLayout(top);
    actual_level->hide();
    if (auto* caption = findChild<QLabel*>("actual_level_caption")) caption->hide();
    for (auto [button, opcode] : {std::pair{recall_max, uint8_t{5}}, std::pair{recall_min, uint8_t{6}},
                                  std::pair{off, uint8_t{0}}}) {
        QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
        connect(button, &QPushButton::clicked, this, [this, code = opcode] { send_lamp_command(code, false); });
    }
    QObject::disconnect(set_level, &QPushButton::clicked, nullptr, nullptr);
    connect(set_level, &QPushButton::clicked, this,
            [this] { send_lamp_command(static_cast<uint16_t>(set_level_slider->value()), true); });
    tabs->addTab(general, QString::fromStdWString(page_text(444, L"Einstellungen")));
    thresholds_panel = new DALI_PDDT7SettingsPage(this, tabs);
    tabs->addTab(thresholds_panel, QString::fromStdWString(page_text(550, L"DT7-Einstellungen")));
    extensions_panel = new DALI_PD_DT7_QXExtPage(this, tabs);
    tabs->addTab(extensions_panel, QString::fromStdWString(page_text(693, L"Tavrish extensions")));
    rows_layout()->addWidget(tabs);
    // The identity header is the page's, not the general tab's: it heads
    // every tab and lines up with the tab control below it.
    rows_layout()->removeWidget(info_header);
    rows_layout()->insertWidget(0, info_header);
    move_device_info_header_to_left_edge_of(tabs);
    // The panels stand 5 px in and 1.8 heights of "|Qjf|" in the picture
    // library's font, plus 5 px, below the tab control's top edge.
    keep_tab_pages_at(tabs, [this] { return text_height_place(picture_library_font_or(*this), 5, 1.8, 5); });
    follow_tabs(tabs);
    // The system-failure level is chosen as 0 %, 100 % or no change.
    use_system_failure_choice();
    // The dialog item ids: the gear rows of the general tab, the tab control
    // 1175 and the choice 1087, 1802..1804, then the page's own controls.
    set_gear_tab_item_ids(tabs);
    const auto set_id = [](QWidget* w, int id) {
        if (w) w->setProperty("dlg_item_id", id);
    };
    set_id(picture, 1205);
    set_id(findChild<QLabel*>("actual_level_caption"), 1068);
    set_id(actual_level, 1066);
    set_id(set_level_box, 1956);
    set_id(set_level_slider, 1258);
    set_id(set_level_edit, 1259);
    set_id(set_level_unit, 1957);
    set_id(set_level, 1004);
    // The dialog's "Reset settings" button is never shown on this page.
    auto* reset_settings = new QPushButton(QStringLiteral("Reset settings"), this);
    reset_settings->setObjectName(QStringLiteral("reset_settings"));
    set_id(reset_settings, 1482);
    reset_settings->hide();
    // MIN and MAX are levels 1..254 from the start (a load narrows MIN to
    // the physical minimum).
    rows[min_row].slider->setRange(1, 254);
    rows[max_row].slider->setRange(1, 254);
    // From the opening the page shows its own picture and the level to send
    // as percent (the trackbar stands at 0), not blanks until a read.
    picture->set_picture_and_fit(page_picture, true);
    update_set_level_text();
}

void DALI_PDMainPage::send_lamp_command(uint16_t frame_tail, bool arc_power)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    // The address byte is the device's own; the frame goes out once. It is
    // sent as a bus action holding the bus's I/O token, so that it never
    // falls between the frames of a read or write another page runs (a
    // pending DTR preset would be taken by the wrong command).
    const uint16_t frame = arc_power ? static_cast<uint16_t>(0xFA00 | (frame_tail & 0xFF))
                                     : static_cast<uint16_t>(0xFB00 | (frame_tail & 0xFF));
    post_bus_action<int>(
        this, bus_action::on(*device, arc_power ? "Direct arc power" : "Direct command"),
        [device, frame](bus_action_progress&) { return device->send_frame(dali16_bit_frame(frame, false)); },
        [](bus_action_outcome<int>) {});
}

void DALI_PDMainPage::show_picture()
{
    picture->clear_pictures();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (device && pd1::has_own_picture(device->type) && set_device_or_network_picture(*picture, 0, 0)) return;
    picture->set_picture_and_fit(page_picture, true);
}

void DALI_PDMainPage::read_device()
{
    dali1_gear_page<pd1_traits>::read_device();
    if (!closing()) show_picture();
}

void DALI_PDMainPage::refresh_page()
{
    dali1_gear_page<pd1_traits>::refresh_page();
    if (picture->picture_count() == 0) show_picture();
    const std::shared_ptr<CDALIDevice> device = get_device();
    loading_ = true;
    thresholds_panel->load_from_settings();
    const std::optional<uint8_t> mode = pd1::mode_byte(page_copy);
    {
        // The tabs shown follow what the device offers; the current tab
        // falls back to the general one when its tab is gone.
        const QSignalBlocker block(tabs);
        tabs->setTabVisible(thresholds_tab, pd1::thresholds_offered(page_copy));
        tabs->setTabVisible(extension_tab, mode.has_value());
        tabs->setTabText(general_tab, QString::fromStdWString(page_text(444, L"Einstellungen")));
        tabs->setTabText(thresholds_tab, QString::fromStdWString(page_text(550, L"DT7-Einstellungen")));
        tabs->setTabText(extension_tab, QString::fromStdWString(device && device->type == 404
                                                                    ? page_text(1023, L"Extensions")
                                                                    : page_text(693, L"Tavrish extensions")));
        if (!tabs->isTabVisible(current_tab)) current_tab = general_tab;
        tabs->setCurrentIndex(current_tab);
    }
    extensions_panel->load_from_settings();
    general_panel->load_from_settings();
    loading_ = false;
}

void DALI_PDMainPage::disable_controls()
{
    if (current_tab == general_tab) {
        general_panel->disable_controls();
    } else {
        BaseDevicePage::disable_controls();
        if (current_tab == thresholds_tab)
            thresholds_panel->disable_controls();
        else
            extensions_panel->disable_controls();
    }
}

void DALI_PDMainPage::enable_controls()
{
    if (current_tab == general_tab) {
        general_panel->enable_controls();
    } else if (current_tab == thresholds_tab) {
        BaseDevicePage::enable_controls();
        thresholds_panel->enable_controls();
    } else {
        BaseDevicePage::enable_controls();
        extensions_panel->enable_controls();
    }
}

bool DALI_PDMainPage::store_controls()
{
    if (current_tab == general_tab) return general_panel->store_to_settings();
    if (current_tab == thresholds_tab)
        thresholds_panel->store_to_settings();
    else
        extensions_panel->store_to_settings();
    return true;
}

int DALI_PDMainPage::read_progress_steps() const
{
    switch (current_tab) {
    case thresholds_tab: return 21;
    case extension_tab: return 10;
    default: return pd1_traits::read_steps;
    }
}

int DALI_PDMainPage::do_read_device()
{
    if (!get_network()) throw DCException(-1001);
    if (is_offline()) return 1;
    CDALIDevice& device = get_device_or_throw();
    S& s = device_settings();
    const dali1_gear_core::progress_step step = [this] { advance(); };
    advance();
    // The device types follow the mode: asked again with the identification.
    device.clear_device_type_list();
    if (BaseDevicePage::do_read_device() != 0)
        s.set_valid_flags(1u << 0);
    else
        s.clear_valid_flags(1u << 0);
    firmware_gate.set_device_version(firmware_version_gate::device_version(device), 0);
    read_status(device, s);

    bool ok = false;
    std::wstring skipped;
    if (batch_read_active.load()) {
        ok = s.validity.test(0) && DALI_PDGeneralPanel::read_from_device(device, s, step, skipped);
        if (ok && pd1::thresholds_offered(s)) ok = DALI_PDDT7SettingsPage::read_from_device(device, s, step);
        if (ok && pd1::mode_known(s)) ok = DALI_PD_DT7_QXExtPage::read_from_device(device, s, step);
    } else if (current_tab == general_tab) {
        ok = DALI_PDGeneralPanel::read_from_device(device, s, step, skipped);
    } else if (current_tab == thresholds_tab) {
        ok = DALI_PDDT7SettingsPage::read_from_device(device, s, step);
    } else if (current_tab == extension_tab) {
        ok = DALI_PD_DT7_QXExtPage::read_from_device(device, s, step);
    }
    // The maker's bytes decide whether the extensions tab is shown.
    if (!s.validity.test(S::bank_bytes_bit)) DALI_PD_DT7_QXExtPage::read_from_device(device, s, step);
    // A general read that counts as done although some values did not
    // answer names them after the read, so that it is not taken as a
    // complete one (those rows stay out of use).
    partial_ = skipped;
    if (ok) s.clear_read_required();
    return ok ? 1 : 0;
}

int DALI_PDMainPage::do_write_device()
{
    if (is_offline()) return 1;
    if (!get_device()) return 0;
    switch (current_tab) {
    case thresholds_tab: return thresholds_panel->write_to_device() ? 1 : 0;
    case extension_tab: return extensions_panel->write_to_device() ? 1 : 0;
    default: return general_panel->write_to_device() ? 1 : 0;
    }
}

int DALI_PDMainPage::do_write_all_device()
{
    if (is_offline()) return 1;
    if (!get_device()) return 0;
    const S& known = device_settings();
    // The thresholds follow the general values whatever those gave; the
    // mode only when the step before it was taken. The write succeeds only
    // when every step did, so that failed general values are not reported
    // as written.
    bool all = general_panel->write_to_device();
    bool last = all;
    if (pd1::thresholds_offered(known)) {
        last = thresholds_panel->write_to_device();
        all = all && last;
    }
    if (last && pd1::mode_known(known)) {
        last = extensions_panel->write_to_device();
        all = all && last;
    }
    return all ? 1 : 0;
}

bool DALI_PDMainPage::is_device_read_required()
{
    if (BaseDevicePage::is_device_read_required() || !get_device()) return true;
    try {
        const S& s = device_settings();
        // Each tab needs the device-type 7 features beside its own values;
        // only the general tab asks the identification too. Asked each time a
        // read is decided for the tab shown, instead of a mark set on the
        // device's settings at the tab switch: the answer is the same, and a
        // switch whose read was skipped (busy) leaves no mark behind.
        constexpr uint32_t features = 1u << S::dt7_capabilities_bit | 1u << S::dt7_features_bit;
        switch (current_tab) {
        case general_tab: return !s.validity.test_all(0xFF | features);
        case thresholds_tab: return !s.validity.test_all(1u << S::dt7_thresholds_bit | features);
        case extension_tab: return !s.validity.test_all(1u << S::bank_bytes_bit | features);
        default: return true;
        }
    } catch (const std::runtime_error&) {
        return true;
    }
}

QString DALI_PDMainPage::scene_text(uint8_t level) const
{
    if (level == 255) return "MASK";
    return QString::number(DALI::arc_power_to_percent(level), 'f', 0);
}

std::optional<uint8_t> DALI_PDMainPage::scene_level(const std::wstring& text) const
{
    return pd1::scene_level_of_text(text);
}

void DALI_PDMainPage::on_read_skipped()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (device) firmware_gate.set_device_version(firmware_version_gate::device_version(*device), 0);
    dali1_gear_page<pd1_traits>::on_read_skipped();
    if (!device) return;
    S* s = dynamic_cast<S*>(device->settings.get());
    if (!s) return;
    if (firmware_gate.is_control_supported(pd1::factory_values_control, 0)) {
        if (!s->validity.test(S::dt7_capabilities_bit)) {
            s->dt7_capabilities |= 0x1F;
            s->validity.set(S::dt7_capabilities_bit);
        }
        if (!s->validity.test(S::dt7_thresholds_bit)) {
            for (size_t k = 0; k < 4; ++k) s->parameters[S::dt7_thresholds_index + k] = 0;
            s->validity.set(S::dt7_thresholds_bit);
        }
        if (!s->validity.test(S::bank_bytes_bit)) {
            if (s->bank_bytes.size() < 5) s->bank_bytes.resize(5, 0);
            s->bank_bytes[S::n_feature_index] = 0xC0;
            s->bank_bytes[S::n_mode_index] = 0;
            s->validity.set(S::bank_bytes_bit);
        }
        const bool dt7 = *pd1::mode_byte(*s) & mode_dt7_bit;
        device->set_device_type_list({dt7 ? switching_type : phase_control_type});
    } else {
        device->set_device_type_list({phase_control_type});
    }
    page_copy = *s;
}

void install_pd1_page()
{
    add_device_page_kind({pd1_traits::page_kind, pd1_traits::template_id,
                          [](CDALIDevice& device) {
                              return device.device_class == device_class::control_gear && device.settings &&
                                     typeid(*device.settings) == typeid(DALIPD_DeviceSettings);
                          },
                          [] { return static_cast<BaseDevicePage*>(new DALI_PDMainPage); }, {}});
}
