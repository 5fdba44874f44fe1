#include "configurator/pages/led_driver/warm_cold_setup_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

#include "configurator/ui/dialog_template.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/dali/colour_temperature.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"

using namespace addressing_frames;

namespace warm_cold_setup {

namespace {

constexpr uint8_t dtr2 = 0xC5;
constexpr uint8_t own_address = 0xFB;
constexpr uint8_t store_tc_limit = 242;
constexpr uint8_t physical_coolest_limit = 2, physical_warmest_limit = 3;
constexpr unsigned attempts = 3;

std::wstring limits_text(const std::wstring& name)
{
    return name + L" is outside limits (" + std::to_wstring(lowest_kelvin) + L"K - " + std::to_wstring(highest_kelvin) +
           L"K).";
}

void send(CDALIDevice& device, const dali16_bit_frame& frame) { device.send_frame_with_retries(frame, attempts); }

// DTR1:DTR0 = value, DTR2 = which limit, STORE COLOUR TEMPERATURE Tc LIMIT
// to the device's own address.
void store_limit(CDALIDevice& device, uint16_t mirek, uint8_t limit)
{
    send(device, frame16_dtr(dtr1, static_cast<uint8_t>(mirek >> 8), static_cast<uint8_t>(mirek)));
    send(device, frame16(dtr2, limit));
    dali16_bit_frame store = frame16(own_address, store_tc_limit);
    store.device_type = 8;
    store.send_twice = 1;
    send(device, store);
}

}  // namespace

std::variant<uint16_t, std::wstring> mirek_of_entry(const QString& text, const std::wstring& name)
{
    // The whole text must be the number: blanks before it are skipped as
    // the C library's reading of a number does, anything after it (blanks
    // too) makes the entry invalid. QString::toDouble reads in the C locale
    // but would skip trailing blanks, hence the check of the last character.
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || text.back().isSpace() || !std::isfinite(value)) return name + L" is not a valid number.";
    if (value < lowest_kelvin || value > highest_kelvin) return limits_text(name);
    // Rounded to the nearest mirek, as every physical value the program turns
    // into device units: cutting off would move each limit toward the cool
    // end (6500 K is 153.85 mirek, sent as 154).
    return colour_temperature::mirek_of_kelvin(value);
}

int kelvin_of_mirek(uint16_t mirek) { return colour_temperature::kelvin_of_mirek(mirek); }

bool store_physical_limits(CDALIDevice& device, uint16_t cool, uint16_t warm, tc_limits& back)
{
    try {
        store_limit(device, cool, physical_coolest_limit);
        store_limit(device, warm, physical_warmest_limit);
    } catch (const DCException&) {
        return false;
    }
    // The four limits are read into a scratch part: the device's settings
    // change on the user-interface thread, and only once the gear confirmed.
    DALIDT8_DeviceSettings limits;
    DT8DeviceIO::read_tc_limits(device, &limits);
    const auto limit = [&limits](size_t cell) -> std::optional<uint16_t> {
        if (!limits.parameters.has_u16(cell)) return std::nullopt;
        return limits.parameters.get_u16_le(cell, 0);
    };
    back.physical_coolest = limit(DALIDT8_DeviceSettings::tc_physical_coolest);
    back.physical_warmest = limit(DALIDT8_DeviceSettings::tc_physical_warmest);
    back.coolest = limit(DALIDT8_DeviceSettings::tc_coolest);
    back.warmest = limit(DALIDT8_DeviceSettings::tc_warmest);
    // The store commands get no answer: the limits asked back are the only
    // word that the gear took them.
    return back.physical_coolest == cool && back.physical_warmest == warm;
}

}  // namespace warm_cold_setup

using namespace warm_cold_setup;

PhysicalWarmCold_SetupDialog::PhysicalWarmCold_SetupDialog(std::shared_ptr<CDALIDevice> device, QWidget* parent)
    : QDialog(parent), device_(std::move(device))
{
    setWindowTitle(QString::fromUtf8("LED Calibration"));
    auto* outer = new QVBoxLayout(this);
    // The controls of template 556 carry its dialog item ids.
    const auto item = [](QWidget* w, int id) {
        w->setProperty("dlg_item_id", id);
        return w;
    };
    auto* group = new QGroupBox(QString::fromUtf8("LED Parameters"), this);
    item(group, 2056);
    auto* grid = new QGridLayout(group);
    warm_ = new QLineEdit(group);
    warm_->setObjectName("2971");
    item(warm_, 2971);
    cool_ = new QLineEdit(group);
    cool_->setObjectName("1571");
    item(cool_, 1571);
    grid->addWidget(item(new QLabel(QString::fromUtf8("LED Warm:"), group), 2970), 0, 0);
    grid->addWidget(warm_, 0, 1);
    grid->addWidget(item(new QLabel(QString::fromUtf8("K"), group), 2972), 0, 2);
    grid->addWidget(item(new QLabel(QString::fromUtf8("LED Cool:"), group), 2969), 1, 0);
    grid->addWidget(cool_, 1, 1);
    grid->addWidget(item(new QLabel(QString::fromUtf8("K"), group), 1278), 1, 2);
    auto* apply_button = new QPushButton(QString::fromUtf8("Übernehmen"), group);
    apply_button->setObjectName("2973");
    item(apply_button, 2973);
    grid->addWidget(apply_button, 0, 3, 2, 1);
    outer->addWidget(group);
    auto* close = new QPushButton(QString::fromUtf8("Close"), this);
    item(close, 2);
    outer->addWidget(close, 0, Qt::AlignRight);
    connect(apply_button, &QPushButton::clicked, this, &PhysicalWarmCold_SetupDialog::O_apply_click);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    message = [this](const std::wstring& text, unsigned type) { app_message_box(text, type, 0, this); };
    // Template 556 in Tahoma 8, 363 x 81 dialog units.
    apply_dialog_template(this, {556, 363, 81, L"Tahoma", 8});
    OnInitDialog();
}

void PhysicalWarmCold_SetupDialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    show_limits();
}

void PhysicalWarmCold_SetupDialog::show_limits()
{
    if (!device_) return;
    const std::shared_ptr<BaseDeviceSettings> keep = device_->settings;
    const dt8_settings_adapter dt8(keep.get());
    const auto* colour = dt8.is_valid() ? dynamic_cast<DALIDT8_DeviceSettings*>(dt8.get_settings(false)) : nullptr;
    if (!colour || !colour->has_tc_physical_coolest() || !colour->has_tc_physical_warmest()) return;
    const QSignalBlocker quiet_warm(warm_), quiet_cool(cool_);
    warm_->setText(QString::asprintf("%d", kelvin_of_mirek(colour->get_tc_physical_warmest())));
    cool_->setText(QString::asprintf("%d", kelvin_of_mirek(colour->get_tc_physical_coolest())));
}

void PhysicalWarmCold_SetupDialog::O_apply_click()
{
    const auto warm = mirek_of_entry(warm_->text(), L"LED Warm");
    if (const auto* refused = std::get_if<std::wstring>(&warm)) {
        message(*refused, MB_OK | MB_ICONWARNING);
        return;
    }
    const auto cool = mirek_of_entry(cool_->text(), L"LED Cool");
    if (const auto* refused = std::get_if<std::wstring>(&cool)) {
        message(*refused, MB_OK | MB_ICONWARNING);
        return;
    }
    if (!device_) return;
    const std::shared_ptr<BaseDeviceSettings> keep = device_->settings;
    if (!dt8_settings_adapter(keep.get()).is_valid()) return;
    // The own-address frames would reach every device without an address.
    if (device_->short_address > 63) {
        message(L"Error setting LED parameters: the device has no short address.", MB_OK | MB_ICONERROR);
        return;
    }
    const uint16_t warm_mirek = std::get<uint16_t>(warm), cool_mirek = std::get<uint16_t>(cool);
    const std::shared_ptr<CDALIDevice> device = device_;
    bool stored = false;
    tc_limits back;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"LED Calibration", bus_action::on(*device, "Setting the LED parameters"), [&](bus_action_progress&) {
            device_io_session session(device, true);
            if (!session.active()) return;
            stored = store_physical_limits(*device, cool_mirek, warm_mirek, back);
        });
    if (end == bus_action_end::cancelled || end == bus_action_end::busy) return;
    // A driver that gave back other physical limits than those sent did
    // not take them: that is a failure. The limits it did give back are
    // still what it holds, so the settings take them all the same; one
    // that did not answer keeps what was known of it, since a driver gone
    // from the line would otherwise wipe the limits read before.
    const bool confirmed = end == bus_action_end::done && stored;
    if (end == bus_action_end::done) take_tc_limits(back, confirmed);
    if (!confirmed) message(L"Error setting LED parameters.", MB_OK | MB_ICONERROR);
}

void PhysicalWarmCold_SetupDialog::take_tc_limits(const tc_limits& back, bool clear_unanswered)
{
    if (!clear_unanswered && !back.physical_coolest && !back.physical_warmest && !back.coolest && !back.warmest) return;
    const std::shared_ptr<BaseDeviceSettings> keep = device_->settings;
    // The settings change here, on the user-interface thread: the device's
    // settings and the page's edit copy both take the limits the device
    // gave back. An edit copy left with the old limits would send them
    // back to the device with the page's next write, which stores every
    // Tc limit it holds. A coolest or warmest limit the user changed on the
    // page and has not written yet stays as the user left it: the physical
    // limits are what this dialog set, the other two are the page's.
    const auto cell_of = [](BaseDeviceSettings* settings, size_t cell) -> std::optional<uint16_t> {
        const auto* colour =
            dynamic_cast<const DALIDT8_DeviceSettings*>(dt8_settings_adapter(settings).get_settings(false));
        if (!colour || !colour->parameters.has_u16(cell)) return std::nullopt;
        return colour->parameters.get_u16_le(cell, 0);
    };
    const auto take_limits = [&back, &cell_of, clear_unanswered](BaseDeviceSettings* settings,
                                                                  BaseDeviceSettings* before) {
        const std::optional<uint16_t> coolest_before = cell_of(before, DALIDT8_DeviceSettings::tc_coolest);
        const std::optional<uint16_t> warmest_before = cell_of(before, DALIDT8_DeviceSettings::tc_warmest);
        const bool coolest_edited = before != settings && cell_of(settings, DALIDT8_DeviceSettings::tc_coolest) != coolest_before;
        const bool warmest_edited = before != settings && cell_of(settings, DALIDT8_DeviceSettings::tc_warmest) != warmest_before;
        auto* colour = dynamic_cast<DALIDT8_DeviceSettings*>(dt8_settings_adapter(settings).get_settings(true));
        if (!colour) return;
        const auto take = [colour, clear_unanswered](size_t cell, const std::optional<uint16_t>& v) {
            if (v) {
                colour->parameters.set_u16_le(cell, *v);
            } else if (clear_unanswered) {
                colour->clear_cell(cell);
                colour->clear_cell(cell + 1);
            }
        };
        take(DALIDT8_DeviceSettings::tc_physical_coolest, back.physical_coolest);
        take(DALIDT8_DeviceSettings::tc_physical_warmest, back.physical_warmest);
        if (!coolest_edited) take(DALIDT8_DeviceSettings::tc_coolest, back.coolest);
        if (!warmest_edited) take(DALIDT8_DeviceSettings::tc_warmest, back.warmest);
    };
    // The edit copy is compared with the device's settings as they were
    // before the store, so it goes first.
    if (BaseDeviceSettings* edited = get_device_settings(*device_); edited && edited != keep.get())
        take_limits(edited, keep.get());
    take_limits(keep.get(), keep.get());
}
