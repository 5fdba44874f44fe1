/*
 * Lets the user pick how an LED driver normalizes its channels and puts that choice into bank 2,
 * either over the bus or in the settings alone. The constructor builds the controls and ends in
 * OnInitDialog, which reads the channel count into channels_ and checks the button for the stored
 * mode. On "Set", OnOK turns the checked button back into a cell value through
 * selected_output_mode, which relies on that same channels_. The dialog ends with Accepted only
 * after a verified write or an offline store; a refusal, error or abort leaves it open.
 */
#include "configurator/pages/dali2_gear/led_driver/output_mode_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"

namespace {

// Null for a missing device, for a device without settings and for settings of another kind, so
// callers need just one check.
DALI2DimmerDeviceSettings* dimmer_of(CDALIDevice* device)
{
    return device ? dynamic_cast<DALI2DimmerDeviceSettings*>(device->settings.get()) : nullptr;
}

constexpr const wchar_t* rgb_normalized_text = L"RGB Channels Normalized,\nW channel not restricted";

}  // namespace

DALI2LD_OutputModeChangeDialog::DALI2LD_OutputModeChangeDialog(QWidget* parent, std::shared_ptr<CDALIDevice> device)
    : QDialog(parent), device_(std::move(device))
{
    apply_dialog_template(this, {385});
    setWindowTitle(QStringLiteral("Output Mode change"));
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Output Modes"), this);
    auto* radios = new QVBoxLayout(box);
    all_normalized_ = new QRadioButton(QStringLiteral("All Channels Normalized"), box);
    rgb_normalized_ = new QRadioButton(QStringLiteral("RGB Channels Normalized, W channel not restricted"), box);
    none_restricted_ = new QRadioButton(QStringLiteral("All Channels not restricted"), box);
    all_normalized_->setObjectName("all_channels_normalized");
    rgb_normalized_->setObjectName("rgb_channels_normalized");
    none_restricted_->setObjectName("all_channels_not_restricted");
    radios->addWidget(all_normalized_);
    radios->addWidget(rgb_normalized_);
    radios->addWidget(none_restricted_);
    none_restricted_->hide();  // the drivers have no such mode
    outer->addWidget(box);
    warning_ = new QLabel(QString::fromUtf8("Die Lampe kann durch erhöhte Leistung beschädigt werden!"), this);
    warning_->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    outer->addWidget(warning_);
    auto* buttons = new QDialogButtonBox(this);
    // ActionRole keeps the button box from closing the dialog on "Set"; only OnOK decides that.
    // "Cancel" has RejectRole and ends it through rejected.
    set_ = buttons->addButton(QStringLiteral("Set"), QDialogButtonBox::ActionRole);
    set_->setObjectName("set");
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Only the first entry spells out the pair type; the other braces convert to it, which lets
    // different widget classes share one list.
    for (const auto& [w, id] : {std::pair<QWidget*, int>{all_normalized_, 2293}, {rgb_normalized_, 2294},
                                {none_restricted_, 2295}, {warning_, 2292}, {set_, 1940}, {cancel, 2}})
        w->setProperty("dlg_item_id", id);
    connect(set_, &QPushButton::clicked, this, &DALI2LD_OutputModeChangeDialog::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    message = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };
    // Must stay last: it uses the buttons, the label and set_ created above.
    OnInitDialog();
}

void DALI2LD_OutputModeChangeDialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    warning_->hide();
    DALI2DimmerDeviceSettings* s = dimmer_of(device_.get());
    // Returning here leaves channels_ at 0 and "Set" disabled. Past this point device_ is known to
    // be non-null.
    if (!s) {
        set_->setEnabled(false);
        return;
    }
    channels_ = get_led_dimmer_channel_count(*device_);
    all_normalized_->setText(QString::fromStdWString(page_text(974, L"All Channels Normalized")));
    const optional_byte stored = s->bank2->cells[DALI2LedDevsetBank::output_mode_cell];
    if (channels_ == 3) {
        rgb_normalized_->hide();
        // Both 0 and 1 check the single choice. An unread cell or a larger value leaves it
        // unchecked, and "Set" then reports an invalid mode until the user clicks it.
        if (stored.has_value() && stored.value() <= 1) all_normalized_->setChecked(true);
    } else {
        rgb_normalized_->setText(QString::fromStdWString(page_text(975, rgb_normalized_text)));
        rgb_normalized_->show();
        // A cell never read counts as 0.
        const uint8_t mode = stored.value_or(0);
        // A stored value above 1 checks neither button, so the user has to choose before "Set"
        // goes through.
        if (mode == 0) all_normalized_->setChecked(true);
        if (mode == 1) rgb_normalized_->setChecked(true);
    }
}

std::optional<uint8_t> DALI2LD_OutputModeChangeDialog::selected_output_mode() const
{
    // With three channels the same button means 1, not 0: a driver that had 0 stored opens with it
    // checked, and "Set" writes 1.
    if (channels_ == 3) return all_normalized_->isChecked() ? std::optional<uint8_t>(1) : std::nullopt;
    if (all_normalized_->isChecked()) return 0;
    // isHidden tells only whether the button itself was hidden; isVisible would also be false
    // while the dialog is not on screen.
    if (rgb_normalized_->isChecked() && !rgb_normalized_->isHidden()) return 1;
    return std::nullopt;
}

void DALI2LD_OutputModeChangeDialog::OnOK()
{
    // This copy keeps the device alive until the function returns, since the bus work below
    // captures it by reference.
    const std::shared_ptr<CDALIDevice> device = device_;
    if (!device) return;
    // The settings are held for the whole change, even if the page replaces them.
    const std::shared_ptr<BaseDeviceSettings> held = device->settings;
    auto* s = dynamic_cast<DALI2DimmerDeviceSettings*>(held.get());
    const std::optional<uint8_t> mode = s ? selected_output_mode() : std::nullopt;
    if (!mode) {
        message(L"Invalid Output Mode!", MB_OK | MB_ICONERROR);
        return;
    }
    // Asked before the online/offline split, so it covers both. Any answer but Yes leaves the
    // dialog open with nothing stored.
    if (channels_ == 4 && *mode == 1 &&
        message(page_text(977, L"Warnung! Die Lampe kann durch erhöhte Leistung beschädigt werden!\n"
                               L"Sind Sie sicher, dass Sie den Output mode ändern möchten?"),
                MB_ICONWARNING | MB_YESNO) != IDYES)
        return;
    if (!device->can_send()) {
        s->bank2->cells[DALI2LedDevsetBank::output_mode_cell] = *mode;
        QDialog::accept();
        return;
    }
    bool written = false;
    const uint8_t wanted = *mode;
    // The write and its read-back hold the bus for the whole sequence on the
    // bus worker, and the runner's progress window shows it: the device's
    // own progress tracker is not pointed at the dialog for it.
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Output Mode change", bus_action::on(*device, "Writing the output mode"),
        [&](bus_action_progress&) {
            device_io_session session(device, true);
            // Location 14 written and read back, and the device's settings
            // take it when it reads back; a driver without an address of its
            // own is refused (never by broadcast); an abort reaches the runner.
            written = DALI2LedDimmersIO::set_output_mode(*device, wanted);
        });
    // Busy: the runner told who holds the bus. Cancelled: the user stopped it.
    if (end == bus_action_end::busy || end == bus_action_end::cancelled) return;
    // Both are checked because work that ran to its end can still have failed to write or read
    // back the mode; written then stays false.
    if (end != bus_action_end::done || !written) {
        message(L"Write to device failed!", MB_OK | MB_ICONERROR);
        return;
    }
    message(L"Output Mode changed successfuly.", MB_OK | MB_ICONINFORMATION);
    QDialog::accept();
}
