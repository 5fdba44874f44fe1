#include "configurator/pages/device_types/dt5_extension_panels.h"

#include "configurator/io/bank_locations.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "configurator/ui/dialog_template.h"
#include "configurator/adapters/dt5_ext_features_adapter.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear/gear_family_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/device_types/bank_write_session.h"
#include "configurator/pages/device_types/dt5_panels.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"

namespace {

constexpr uint8_t recall_max_level = 5, recall_min_level = 6, query_actual_level = 160;

namespace text_entry {
constexpr uint16_t start = 16, stop = 17, not_active = 173, invert_pwm = 179, active = 204;
}

std::wstring localized(uint16_t id) { return get_localized_text(id, settings().language_id); }

std::optional<dt5_ext_features_adapter> extension_of(const DeviceSubpageInterface& panel)
{
    BaseDeviceSettings* s = panel.get_device_settings();
    const std::shared_ptr<CDALIDevice> device = panel.get_device();
    if (!s || !device) return std::nullopt;
    dt5_ext_features_adapter ext(s, device.get());
    try {
        if (!ext.supports_any_extension()) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return ext;
}

}  // namespace

QString dt5_full_scale_text(int position)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", position * 100.0 / 65535.0);
    return QString::fromLatin1(text);
}

// ---- the output range test: frames ----

dt5_range_test_sequence::dt5_range_test_sequence(CDALIDevice& device, dt5_range_test_plan plan)
    : device_(device), plan_(plan)
{
}

dt5_range_test_sequence::~dt5_range_test_sequence() = default;

void dt5_range_test_sequence::begin()
{
    // The level to restore goes out once: a query the bus refuses or the gear
    // leaves unanswered means there is no level to put back at the end.
    level_before = gear_family::query(device_, query_actual_level, 0, std::nullopt, false, gear_family::single_attempt);
    bank_ = std::make_unique<bank_write_session>(device_, plan_.control.bank);
    if (!plan_.custom_enabled)
        bank_->write(plan_.control.cell, {static_cast<uint8_t>(plan_.control_byte | 1u << plan_.enable_bit)});
}

bool dt5_range_test_sequence::apply(uint16_t position)
{
    if (!bank_) return false;
    // The limit may lie in another bank than the control byte. Each bank has
    // its own lock byte, and a locked bank ignores WRITE MEMORY LOCATION: a
    // limit there is written under an unlock of its own bank, which is locked
    // again at once, or the gear would silently keep the old limit.
    std::unique_ptr<bank_write_session> other;
    bank_write_session* target = bank_.get();
    // DTR1 = the limit's bank ahead of every limit written; a limit in the
    // other bank leaves DTR1 there, so the control bank is chosen again later.
    bank_->reselect_bank();
    if (plan_.value.bank != plan_.control.bank) {
        other = std::make_unique<bank_write_session>(device_, plan_.value.bank);
        target = other.get();
    }
    const bool written =
        target->write(plan_.value.cell, {static_cast<uint8_t>(position & 0xFF), static_cast<uint8_t>(position >> 8)});
    if (other) other->close();
    if (!written) return false;
    // The recall only shows the limit just written; it goes out once. One the
    // bus refused loses nothing: the next resting position recalls again and
    // the end restores the level.
    return gear_family::command(device_, plan_.minimum ? recall_min_level : recall_max_level, 0, std::nullopt, false,
                                gear_family::single_attempt);
}

// Runs whatever the settings' class: the bank that the test unlocked is
// locked again and the range put back on every way out, so that the gear is
// never left open or testing. The settings need no update here: the control
// byte and the limits the test changed on the gear are put back or taken by
// the panel from the dialog's last position.
bool dt5_range_test_sequence::end()
{
    if (!bank_) return true;
    bool ok = true;
    // DTR1 = the control byte's bank once, ahead of the end's writes.
    bank_->reselect_bank();
    if (!plan_.custom_enabled) ok = bank_->write(plan_.control.cell, {plan_.control_byte});
    ok = bank_->close() && ok;
    bank_.reset();
    if (level_before) ok = dali_utilities::DALI::send_own_direct_arc_power(device_, *level_before) && ok;
    return ok;
}

// ---- the output range test: dialog ----

dt5_custom_range_test_dialog::dt5_custom_range_test_dialog(std::shared_ptr<CDALIDevice> device, dt5_range_test_plan plan,
                                                           uint16_t position, QWidget* parent)
    : QDialog(parent), device_(std::move(device)), plan_(plan)
{
    apply_dialog_template(this, {262, 0, 0, nullptr, 0});
    setWindowTitle("Output range test");
    auto* layout = new QVBoxLayout(this);
    group = new QGroupBox("Adjust output", this);
    group->setProperty("dlg_item_id", 1519);
    auto* row = new QHBoxLayout(group);
    slider = new QSlider(Qt::Horizontal, group);
    slider->setProperty("dlg_item_id", 1545);
    if (plan_.minimum) slider->setRange(1, 65280);
    else slider->setRange(256, 65535);
    slider->setValue(position);
    value = new QLineEdit(group);
    value->setProperty("dlg_item_id", 1546);
    value->setReadOnly(true);
    value->setText(dt5_full_scale_text(slider->value()));
    row->addWidget(slider, 1);
    row->addWidget(value);
    row->addWidget(new QLabel("%", group));
    layout->addWidget(group);
    close_button = new QPushButton("Close", this);
    close_button->setProperty("dlg_item_id", IDOK);
    layout->addWidget(close_button);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);

    // Only the value the slider rests at goes to the device.
    settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(100);
    connect(slider, &QSlider::valueChanged, this, [this](int p) {
        value->setText(dt5_full_scale_text(p));
        settle->start();
    });
    connect(settle, &QTimer::timeout, this, [this] { hand_over(static_cast<uint16_t>(slider->value())); });
    OnInitDialog();
}

void dt5_custom_range_test_dialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    group->setTitle(plan_.minimum ? "Adjust Min Level" : "Adjust Max Level");
    // The device's frames run on a worker under the bus's token, so that the
    // dialog stays responsive while the gear answers.
    if (device_) worker_ = std::thread([this] { run(); });
}

dt5_custom_range_test_dialog::~dt5_custom_range_test_dialog() { stop(); }

void dt5_custom_range_test_dialog::done(int result)
{
    settle->stop();
    stop();
    QDialog::done(result);
}

uint16_t dt5_custom_range_test_dialog::last_position() const { return static_cast<uint16_t>(slider->value()); }

void dt5_custom_range_test_dialog::hand_over(uint16_t position)
{
    {
        std::lock_guard guard(lock_);
        pending_ = position;
    }
    wake_.notify_one();
}

void dt5_custom_range_test_dialog::stop()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

void dt5_custom_range_test_dialog::run()
{
    bus_action_run token(bus_action::on(*device_, "DT5 output range test"));
    if (!token.started()) {
        refused_ = true;
        QPointer<QDialog> self(this);
        const std::string holder = token.holder_name();
        bus_action_detail::post([self, holder] {
            if (!self) return;
            tell_bus_busy(self, holder, MB_OK | MB_ICONWARNING);
        });
        return;
    }
    token.run([this](bus_action_progress&) {
        device_io_session session(device_, false);
        dt5_range_test_sequence sequence(*device_, plan_);
        try {
            sequence.begin();
            begun_ = true;
            for (;;) {
                std::optional<uint16_t> next;
                {
                    std::unique_lock guard(lock_);
                    wake_.wait(guard, [this] { return stopping_ || pending_; });
                    if (pending_) next = std::exchange(pending_, std::nullopt);
                    else if (stopping_) break;
                }
                if (next) sequence.apply(*next);
            }
        } catch (const DALIOperationAborted&) {
            // The end below still locks the bank.
        } catch (const std::exception& e) {
            logging::error("output range test: {}", e.what());
        }
        if (!sequence.end()) logging::error("output range test: the device did not take the end of the test");
        ended_ = true;
    });
}

// ---- the automatic calibration ----

dt5_calibration_view dt5_calibration_texts(uint8_t status, int language)
{
    const auto text = [language](uint16_t id) { return get_localized_text(id, language); };
    if (status == 0) return {text(text_entry::not_active), text(text_entry::start), true};
    // Any other status, the unknown 255 too, may mean a running calibration:
    // it shows as active and the button stops it.
    return {text(text_entry::active), text(text_entry::stop), false};
}

bool dt5_calibration_command(CDALIDevice& device, const bank_location& control, bool start)
{
    bank_write_session bank(device, control.bank);
    const bool written = bank.opened() && bank.write(control.cell, {static_cast<uint8_t>(start ? 2 : 3)});
    return bank.close() && written;
}

// ---- the panels ----

dt5_tavrish_ext_custom_range_panel::dt5_tavrish_ext_custom_range_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {581, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    auto* outer = new QGroupBox("Customized Output Range", this);
    outer->setProperty("dlg_item_id", 1532);
    auto* rows = new QHBoxLayout(outer);
    const char* captions[2] = {"Minimum value", "Maximum value"};
    // Group, slider, edit, "%" and Test of the minimum and of the maximum.
    static constexpr int ids[2][5] = {{1539, 1533, 1541, 1544, 1537}, {1540, 1534, 1542, 1545, 1538}};
    for (size_t i = 0; i < 2; ++i) {
        auto* group = new QGroupBox(captions[i], outer);
        auto* row = new QHBoxLayout(group);
        sliders[i] = new QSlider(Qt::Horizontal, group);
        if (i == 0) sliders[i]->setRange(1, 65280);
        else sliders[i]->setRange(256, 65535);
        values[i] = new QLineEdit(group);
        values[i]->setReadOnly(true);
        percent_signs_[i] = new QLabel("%", group);
        tests[i] = new QPushButton("Test", group);
        row->addWidget(sliders[i], 1);
        row->addWidget(values[i]);
        row->addWidget(percent_signs_[i]);
        row->addWidget(tests[i]);
        rows->addWidget(group);
        for (size_t k = 0; QWidget* w : std::initializer_list<QWidget*>{group, sliders[i], values[i], percent_signs_[i], tests[i]})
            w->setProperty("dlg_item_id", ids[i][k++]);
        connect(sliders[i], &QSlider::valueChanged, this, [this, i] {
            if (!loading_) moved_[i] = true;
            refresh_texts();
        });
        connect(tests[i], &QPushButton::clicked, this, [this, i] { run_test(i == 0); });
    }
    layout->addWidget(outer);
}

void dt5_tavrish_ext_custom_range_panel::set_all_enabled(bool on)
{
    for (size_t i = 0; i < 2; ++i)
        for (QWidget* w : std::initializer_list<QWidget*>{sliders[i], values[i], percent_signs_[i], tests[i]})
            w->setEnabled(on);
}

void dt5_tavrish_ext_custom_range_panel::refresh_texts()
{
    for (size_t i = 0; i < 2; ++i) values[i]->setText(dt5_full_scale_text(sliders[i]->value()));
}

void dt5_tavrish_ext_custom_range_panel::load_from_settings(int)
{
    const std::optional<dt5_ext_features_adapter> ext = extension_of(*this);
    if (!ext) {
        set_all_enabled(false);
        return;
    }
    set_all_enabled(ext->is_custom_range_enabled());
    loading_ = true;
    moved_ = {false, false};
    sliders[0]->setValue(ext->has_custom_min() ? ext->get_custom_min() : 1);
    sliders[1]->setValue(ext->has_custom_max() ? ext->get_custom_max() : 65535);
    loading_ = false;
    refresh_texts();
}

bool dt5_tavrish_ext_custom_range_panel::store_to_settings(int)
{
    std::optional<dt5_ext_features_adapter> ext = extension_of(*this);
    if (!ext) return false;
    // A limit the converter never told keeps untold: the 1 or 65535 the
    // slider shows for it is no value to write into the gear's bank. One
    // the user moved or tested is stored.
    if (ext->has_custom_min() || moved_[0]) ext->set_custom_min(static_cast<uint16_t>(sliders[0]->value()));
    if (ext->has_custom_max() || moved_[1]) ext->set_custom_max(static_cast<uint16_t>(sliders[1]->value()));
    return true;
}

void dt5_tavrish_ext_custom_range_panel::disable_controls() { set_all_enabled(false); }

void dt5_tavrish_ext_custom_range_panel::enable_controls()
{
    const std::optional<dt5_ext_features_adapter> ext = extension_of(*this);
    set_all_enabled(ext && ext->is_custom_range_enabled());
}

void dt5_tavrish_ext_custom_range_panel::run_test(bool minimum)
{
    std::optional<dt5_ext_features_adapter> ext = extension_of(*this);
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!ext || !device) return;
    dt5_range_test_plan plan;
    plan.control = ext->control_byte_location();
    plan.control_byte = ext->get_control_byte();
    plan.enable_bit = ext->custom_range_enable_bit();
    plan.custom_enabled = ext->is_custom_range_enabled();
    plan.value = minimum ? ext->custom_min_location() : ext->custom_max_location();
    plan.minimum = minimum;
    if (plan.control.cell == 255 || plan.value.cell == 255) return;
    QSlider* slider = sliders[minimum ? 0 : 1];
    // The test starts at the limit the settings hold, as the panel shows it
    // after loading.
    const uint16_t stored = minimum ? (ext->has_custom_min() ? ext->get_custom_min() : 1)
                                    : (ext->has_custom_max() ? ext->get_custom_max() : 65535);
    dt5_custom_range_test_dialog dialog(device, plan, stored, this);
    dialog.exec();
    const uint16_t position = dialog.last_position();
    if (minimum) ext->set_custom_min(position);
    else ext->set_custom_max(position);
    slider->setValue(position);
    moved_[minimum ? 0 : 1] = true;
    refresh_texts();
}

dt5_tavrish_ext_auto_calibration_panel::dt5_tavrish_ext_auto_calibration_panel(CommonDeviceMainPage* page,
                                                                               QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {645, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Auto Calibration", this);
    group->setProperty("dlg_item_id", 1584);
    auto* grid = new QGridLayout(group);
    enable_feature = new QCheckBox("Enable feature", group);
    enable_feature->setProperty("dlg_item_id", 1580);
    poll = new QCheckBox("poll", group);
    poll->setProperty("dlg_item_id", 1585);
    status = new QLabel(group);
    status->setProperty("dlg_item_id", 1582);
    start_stop = new QPushButton("Start calibration", group);
    start_stop->setProperty("dlg_item_id", 1583);
    auto* status_caption = new QLabel("Status:", group);
    status_caption->setProperty("dlg_item_id", 1581);
    grid->addWidget(enable_feature, 0, 0);
    grid->addWidget(poll, 0, 1);
    grid->addWidget(status_caption, 1, 0);
    grid->addWidget(status, 1, 1);
    grid->addWidget(start_stop, 2, 0, 1, 2);
    layout->addWidget(group);
    // Once a second: the timer only starts a bus action, which reads the
    // status off the user-interface thread under the bus token and hands the
    // byte back here.
    poller = new QTimer(this);
    poller->setInterval(1000);
    connect(poller, &QTimer::timeout, this, [this] { poll_once(); });
    connect(enable_feature, &QCheckBox::clicked, this, [this] { notify_modified(); });
    connect(poll, &QCheckBox::clicked, this, [this] {
        first_probe_ = false;
        start_polling(poll->isChecked());
    });
    connect(start_stop, &QPushButton::clicked, this, [this] { O_start_stop(); });
}

bool dt5_tavrish_ext_auto_calibration_panel::polling() const { return poller->isActive(); }

uint8_t dt5_tavrish_ext_auto_calibration_panel::shown_status() const
{
    const std::optional<dt5_ext_features_adapter> ext = extension_of(*this);
    if (!ext) return 0;
    const uint8_t held = ext->get_auto_calibration_status();
    return held == 255 && polled_status_ ? *polled_status_ : held;
}

void dt5_tavrish_ext_auto_calibration_panel::start_polling(bool on)
{
    if (on) {
        if (!poller->isActive()) poller->start();
        poll_once();
    } else {
        poller->stop();
    }
}

void dt5_tavrish_ext_auto_calibration_panel::load_from_settings(int)
{
    const std::optional<dt5_ext_features_adapter> ext = extension_of(*this);
    polled_status_.reset();
    if (ext) {
        enable_feature->setChecked(ext->is_auto_calibration_enabled());
        status_location_ = ext->auto_calibration_status_location();
    } else {
        // Without the extension there is no calibration to switch or watch.
        enable_feature->setChecked(false);
        poll->setChecked(false);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{enable_feature, poll, start_stop}) w->setEnabled(ext.has_value());
    refresh_texts();
    if (ext && !polling()) {
        first_probe_ = true;
        start_polling(true);
    }
}

bool dt5_tavrish_ext_auto_calibration_panel::store_to_settings(int)
{
    std::optional<dt5_ext_features_adapter> ext = extension_of(*this);
    if (!ext) return false;
    ext->set_auto_calibration_enabled(enable_feature->isChecked());
    return true;
}

void dt5_tavrish_ext_auto_calibration_panel::refresh_texts()
{
    const uint8_t byte = shown_status();
    const dt5_calibration_view view = dt5_calibration_texts(byte, settings().language_id);
    status->setText(QString::fromStdWString(view.status));
    start_stop->setText(QString::fromStdWString(view.button));
    if (byte == 0 && running_ && polling()) {
        // The calibration has ended.
        running_ = false;
        poll->setChecked(false);
        start_polling(false);
    }
}

void dt5_tavrish_ext_auto_calibration_panel::poll_once()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || status_location_.cell == 255) return;
    const bank_location at = status_location_;
    // The token is waited for up to a second (the action's default), so a
    // short operation of another page does not cost the tick its reading.
    post_bus_action<std::optional<uint8_t>>(
        this, bus_action::on(*device, "auto calibration polling"),
        [device, at](bus_action_progress&) -> std::optional<uint8_t> {
            DALI2MemoryBank image(at.bank);
            if (!read_bank_locations(*device, image, {at})) return std::nullopt;
            const optional_byte byte = image.cells[at.cell];
            if (!byte.has_value()) return std::nullopt;
            return byte.value();
        },
        [this](bus_action_outcome<std::optional<uint8_t>> outcome) {
            if (outcome.end == bus_action_end::busy)
                logging::info("auto calibration polling not started because another operation is in progress({})",
                              outcome.holder);
            // A panel hidden meanwhile (another tab) takes nothing.
            if (outcome.value && *outcome.value && !isHidden()) take_status(**outcome.value);
        });
}

void dt5_tavrish_ext_auto_calibration_panel::take_status(uint8_t byte)
{
    // The byte goes into the status bank the settings hold. Settings that
    // hold no such bank get none made for it (a bank made here would carry
    // one polled cell into later writes of the page); nor does the poll end
    // in an exception out of this handler. The panel then shows the byte it
    // polled.
    if (DALI2MemoryBank* bank = memory_bank_adapter(status_location_.bank, get_device_settings()).get_settings_bank(false)) {
        bank->set_u8(status_location_, byte);
        polled_status_.reset();
    } else {
        polled_status_ = byte;
    }
    if (first_probe_) {
        first_probe_ = false;
        if (byte != 0) {
            running_ = true;
            poll->setChecked(true);
        } else {
            start_polling(false);
        }
    }
    refresh_texts();
}

void dt5_tavrish_ext_auto_calibration_panel::O_start_stop()
{
    const std::optional<dt5_ext_features_adapter> ext = extension_of(*this);
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    // The button does what it says: the status it shows decides.
    const bool start = !ext || dt5_calibration_texts(shown_status(), 0).start;
    const bank_location control =
        ext && ext->supports_auto_calibration() ? ext->auto_calibration_control_location() : bank_location{0, 255, 1};
    // Off the user-interface thread as a bus action: the token is held for
    // the whole unlock-command-lock sequence, and a busy bus is told below.
    post_bus_action<bool>(
        this, bus_action::on(*device, "auto calibration start/stop"),
        [device, control, start](bus_action_progress&) {
            if (control.cell == 255) return false;
            // The other devices of the bus are held quiet (and a bridge kept
            // in its I/O mode) while the bank is open, so that nothing they
            // send falls between the unlock, the command and the lock.
            device_io_session session(device, true);
            return dt5_calibration_command(*device, control, start);
        },
        [this, start](bus_action_outcome<bool> outcome) {
            if (outcome.end == bus_action_end::busy) {
                logging::info("auto calibration start/stop not started, because another operation is in progress");
                running_ = false;
                tell_bus_busy(this, {}, MB_OK | MB_ICONWARNING);
                return;
            }
            // A start or stop whose frames did not all go out is no running
            // (or stopped) calibration: nothing is polled as if it had been sent.
            if (!outcome.value || !*outcome.value) {
                running_ = false;
                return;
            }
            running_ = start;
            if (start) {
                poll->setChecked(true);
                start_polling(true);
            }
        });
}

void dt5_tavrish_ext_auto_calibration_panel::show(bool on)
{
    DeviceSubpageInterface::show(on);
    if (!on) start_polling(false);
}

void dt5_tavrish_ext_auto_calibration_panel::hideEvent(QHideEvent* event)
{
    poll->setChecked(false);
    start_polling(false);
    default_panel::hideEvent(event);
}

dt5_tavrish_ext_invert_pwm_panel::dt5_tavrish_ext_invert_pwm_panel(CommonDeviceMainPage* page,
                                                                   base_modular_device_panel* host)
    : check_bit_panel(page, host, panel_id, localized(text_entry::invert_pwm),
                      {[host](BaseDeviceSettings*) -> std::optional<bool> {
                           const std::optional<dt5_ext_features_adapter> ext = extension_of(*host);
                           if (!ext) return std::nullopt;
                           return ext->is_pwm_inverted();
                       },
                       [host](BaseDeviceSettings*, bool inverted) {
                           std::optional<dt5_ext_features_adapter> ext = extension_of(*host);
                           if (!ext) return false;
                           ext->set_pwm_inverted(inverted);
                           return true;
                       }})
{
    apply_dialog_template(this, {583, 0, 0, nullptr, 0});
    box->setProperty("dlg_item_id", 3068);
}

void register_dt5_extension_panels()
{
    register_panel_factory(dt5_tavrish_ext_custom_range_panel::panel_id,
                           [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
                               // The whole width of the host.
                               auto* panel = new dt5_tavrish_ext_custom_range_panel(m->parent_page, m);
                               fit_dt5_panel(*panel, 12, 0);
                               return panel;
                           });
    register_panel_factory(dt5_tavrish_ext_auto_calibration_panel::panel_id,
                           [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
                               // Half the host, 49 dialog units high.
                               auto* panel = new dt5_tavrish_ext_auto_calibration_panel(m->parent_page, m);
                               fit_dt5_panel(*panel, 6, 49);
                               return panel;
                           });
    register_panel_factory(dt5_tavrish_ext_invert_pwm_panel::panel_id,
                           [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
                               // Half the host, 20 dialog units high.
                               auto* panel = new dt5_tavrish_ext_invert_pwm_panel(m->parent_page, m);
                               fit_dt5_panel(*panel, 6, 20);
                               return panel;
                           });
}
