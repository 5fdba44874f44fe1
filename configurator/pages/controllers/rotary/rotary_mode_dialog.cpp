#include "configurator/pages/controllers/rotary/rotary_mode_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/tree/tree_texts.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"

std::vector<rotary_mode_choice> rotary_mode_dialog::dimmer_modes()
{
    return {{L"Tunable White DT8", 160, 2266}, {L"2Ch DT6 (Balance/ColorDim)", 161, 2267}};
}

std::vector<rotary_mode_choice> rotary_mode_dialog::switch_modes()
{
    return {{L" Switch/Dim/Tunable White", 161, 2516},
            {L" Switch/Dim/RGB", 162, 2517},
            {L"Switch/Dim/RGBW", 163, 2268},
            {L"DALI-2 Instance mode", 164, 2269}};
}

rotary_mode_dialog::rotary_mode_dialog(QWidget* parent, std::shared_ptr<CDALIDevice> device,
                                       std::vector<rotary_mode_choice> modes, bool newer_generation)
    : QDialog(parent), device_(std::move(device)), modes_(std::move(modes)), newer_generation_(newer_generation)
{
    apply_dialog_template(this, {newer_generation ? newer_template_id : older_template_id, 0, 0, nullptr, 0});
    setWindowTitle(QStringLiteral("Operation Mode set"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Operation Modes"), this);
    auto* column = new QVBoxLayout(box);
    for (const rotary_mode_choice& m : modes_) {
        auto* r = new QRadioButton(QString::fromWCharArray(m.caption), box);
        r->setProperty("dlg_item_id", m.item_id);
        radios.push_back(r);
        column->addWidget(r);
    }
    outer->addWidget(box);
    auto* buttons = new QHBoxLayout;
    set_button = new QPushButton(QStringLiteral("Set"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    set_button->setProperty("dlg_item_id", 1940);
    cancel->setProperty("dlg_item_id", 2);
    buttons->addStretch(1);
    buttons->addWidget(set_button);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(set_button, &QPushButton::clicked, this, &rotary_mode_dialog::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    OnInitDialog();
}

void rotary_mode_dialog::OnInitDialog()
{
    // The switch generation's dialog draws on the themed dialog background.
    if (newer_generation_) enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    if (!device_) return;
    auto* settings = dynamic_cast<DALIROT_DeviceSettings*>(device_->settings.get());
    if (!settings) {
        for (QRadioButton* r : radios) r->hide();
        set_button->setEnabled(false);
        return;
    }
    const optional_byte cell = settings->parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell];
    int mode = cell.has_value() ? cell.value() : -1;
    if (!newer_generation_ && mode == 255) mode = 0;
    // The first choice stands for every mode the dialog does not list.
    preselected_ = 0;
    for (size_t i = 0; i < modes_.size(); ++i)
        if (mode == modes_[i].code) preselected_ = static_cast<int>(i);
    radios[static_cast<size_t>(preselected_)]->setChecked(true);
}

bool rotary_mode_dialog::apply_mode(uint8_t mode)
{
    if (!device_ || !dynamic_cast<DALIROT_DeviceSettings*>(device_->settings.get())) return false;
    return DALIDrehGIO::set_operating_mode(*device_, mode);
}

uint8_t rotary_mode_dialog::chosen_mode() const
{
    for (size_t i = radios.size(); i-- > 0;)
        if (radios[i]->isChecked()) return modes_[i].code;
    return 0;
}

void rotary_mode_dialog::advance()
{
    int position = position_.load() + 1;
    const int range = range_.load();
    if (position > range) position = 0;
    position_ = position;
    if (ProgressTrackerInterface* shown = shown_.load(); shown && range > 0) shown->set_position(position * 100 / range);
}

void rotary_mode_dialog::set_position(int position)
{
    position_ = position;
    advance();
}

void rotary_mode_dialog::OnOK()
{
    if (!device_) return;
    const std::shared_ptr<CDALIDevice> device = device_;
    // The frames go to the device's own address: without a short address
    // they would reach every control device of the bus.
    if (device->can_send() && device->short_address >= 64) {
        app_message_box(tree_string(tree_text::no_short_address), MB_OK | MB_ICONERROR, 0, this);
        reject();
        return;
    }
    const uint8_t mode = chosen_mode();
    bool ok = false;
    // The change runs as a bus action with a progress window of its own:
    // it holds the bus like any other bus work, so nothing else talks to
    // the device between the two SET OPERATING MODE frames and the query.
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Setting Operation mode", bus_action::on(*device, "Setting the operating mode"),
        [&](bus_action_progress& progress) {
            // The network reports every frame of the change here; the
            // progress window shows it in per cent of the dialog's range.
            const std::shared_ptr<CDALIDevice> network = device->get_parent();
            struct tracking {
                rotary_mode_dialog& dialog;
                CDALIDevice* network;
                ProgressTrackerInterface* previous;
                ~tracking()
                {
                    if (network) network->progress_tracker = previous;
                    dialog.shown_ = nullptr;
                }
            } scope{*this, network.get(), network ? network->progress_tracker : nullptr};
            progress.set_range(100);
            shown_ = &progress;
            set_range(3);
            set_position(0);
            if (network) network->progress_tracker = this;
            ok = apply_mode(mode);
            // The progress window stays up a moment after the change (the
            // worker waits, the interface goes on; Cancel ends the wait).
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            const std::stop_token stop = progress.stop_token();
            while (!stop.stop_requested() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
    if (end == bus_action_end::done && ok) accept();
    else reject();
}
