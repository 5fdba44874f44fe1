#include "configurator/pages/dali2_control/qvswitch/qv_calibration_dialog.h"

#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/control_device_adapters.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/polling_adapters.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/control/qvswitch_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/products/features.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"

namespace qvswitch {

namespace {

constexpr uint8_t settings_bank = 3;
constexpr unsigned offset_entry = 46;
constexpr uint8_t plain_offset_cell = 159;
constexpr int light_sensor_instance_type = 4;
constexpr int offset_step = 5;
// The dialog's source name: its window name and the source of its log lines.
constexpr const char* source_name = "dali-2_qv_light_sensor_calibration_dialog";

QString qtext(int id, const wchar_t* fallback) { return QString::fromStdWString(page_text(id, fallback)); }

// Both settings objects of the device that hold its bank 3 (the device's
// own and the copy the pages edit); either may be missing. The offset the
// device took goes into each one there is: were the pages' copy left out
// because the device has no settings of its own, their next Write would put
// the old offset back on the device.
std::vector<DALI2_QVW_DeviceSettings*> qvw_settings_of(CDALIDevice& device)
{
    std::vector<DALI2_QVW_DeviceSettings*> out;
    if (auto* own = dynamic_cast<DALI2_QVW_DeviceSettings*>(device.settings.get())) out.push_back(own);
    if (auto* edit = dynamic_cast<DALI2_QVW_DeviceSettings*>(get_device_settings(device)); edit && (out.empty() || edit != out[0]))
        out.push_back(edit);
    return out;
}

// The wait cursor for as long as it lives.
struct wait_cursor {
    wait_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~wait_cursor() { QApplication::restoreOverrideCursor(); }
    wait_cursor(const wait_cursor&) = delete;
    wait_cursor& operator=(const wait_cursor&) = delete;
};

}  // namespace

uint8_t light_offset_cell(const CDALIDevice& device)
{
    if (!device_supports_feature(device, 114)) return plain_offset_cell;
    DALI2MemoryBank scratch(settings_bank);
    const bank_location cell = DALI2_QV_settings_bank_adapter(&scratch, device).field(offset_entry);
    return cell.bank == settings_bank ? cell.cell : plain_offset_cell;
}

std::optional<int> parse_light_offset(const QString& text)
{
    // A blank before or after the number is refused like any other stray
    // character: what is stored must be exactly what the user sees.
    const QString& t = text;
    if (t.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!(t[i].isDigit() || (i == 0 && t[i] == u'-'))) return std::nullopt;
    bool ok = false;
    const int value = t.toInt(&ok);
    if (!ok || value < -640 || value > 635) return std::nullopt;
    return value;
}

DALI2_QV_light_sensor_calibration_dialog::DALI2_QV_light_sensor_calibration_dialog(QWidget* parent,
                                                                                 std::shared_ptr<CDALIDevice> device)
    : QDialog(parent), device_(std::move(device))
{
    setObjectName(QString::fromLatin1(source_name));
    setWindowTitle(QStringLiteral("Licht Sensor Kalibration "));
    // Template 540 in Segoe UI 9, 237 x 101 dialog units of that font.
    apply_dialog_template(this, {540, 237, 101, L"Segoe UI", 9});
    auto* grid = new QGridLayout(this);
    live = new QCheckBox(QStringLiteral("aktueller Lichtwert"), this);
    current = new QLineEdit(this);
    current->setReadOnly(true);
    current->setAlignment(Qt::AlignRight);
    // The program's own texts in it are not reported as edits.
    offset = new CEdit_new(this);
    offset->setAlignment(Qt::AlignRight);
    auto* offset_label = new QLabel(QStringLiteral("Lichtwert Offset:"), this);
    offset_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The box ends where the offset's label ends. Its width is the style's
    // own (text, check mark and the gap between them): a width of the text
    // and a fixed share of the mark cuts the last letters where the style
    // puts a wider gap.
    grid->addWidget(live, 0, 0, Qt::AlignRight);
    grid->addWidget(current, 0, 1);
    auto* current_unit = new QLabel(QStringLiteral("Lux"), this);
    grid->addWidget(current_unit, 0, 2);
    grid->addWidget(offset_label, 1, 0);
    grid->addWidget(offset, 1, 1);
    auto* offset_unit = new QLabel(QStringLiteral("Lux"), this);
    grid->addWidget(offset_unit, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    apply = new QPushButton(QStringLiteral("Übernehmen"), this);
    apply->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 3);
    // The dialog item ids, and 237 x 101 dialog units.
    const std::pair<QWidget*, int> items[] = {{live, 3046},   {current, 3049}, {current_unit, 2975}, {offset_label, 3047},
                                              {offset, 3048}, {offset_unit, 2974}, {apply, 1},       {cancel, 2}};
    for (const auto& [w, id] : items) w->setProperty("dlg_item_id", id);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(live, &QCheckBox::toggled, this, [this](bool on) { set_live_reading(on); });

    if (device_) {
        // The first light-sensor instance; a device that lists none is asked
        // at instance 1.
        try {
            const dali24_device_parameters_adapter parameters(*device_);
            if (parameters.is_valid()) {
                const std::vector<uint8_t> found = parameters.find_instances_of_type(light_sensor_instance_type);
                if (!found.empty()) instance_ = found.front();
            }
        } catch (const std::exception&) {
            // no instance count read yet: instance 1
        }
        window_ = platform::CreateWindow([this](platform::HWND, platform::UINT message, platform::WPARAM wparam,
                                                platform::LPARAM) -> platform::LRESULT {
            if (message == sensor_value_message()) show_value(static_cast<uint32_t>(wparam));
            return 0;
        });
        poller_ = std::make_unique<sensor_polling_adapter>(instance_, device_, 1000, window_);
    }
    OnInitDialog();
}

void DALI2_QV_light_sensor_calibration_dialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    if (!device_) return;
    // The offset the pages' settings hold; a bank never read is not made.
    auto* edit = dynamic_cast<DALI2_QVW_DeviceSettings*>(get_device_settings(*device_));
    if (edit && edit->has_memory_bank(settings_bank)) {
        const optional_byte cell = edit->find_bank(settings_bank)[light_offset_cell(*device_)];
        const int shown = cell.has_value() ? static_cast<int8_t>(cell.value()) * offset_step : 0;
        offset->setText(QString::number(shown));
    }
}

DALI2_QV_light_sensor_calibration_dialog::~DALI2_QV_light_sensor_calibration_dialog()
{
    // The worker is joined before the window its values go to is gone.
    poller_.reset();
    if (window_) platform::DestroyWindow(window_);
}

void DALI2_QV_light_sensor_calibration_dialog::set_live_reading(bool on)
{
    if (!poller_) return;
    if (on)
        poller_->start();
    else
        poller_->stop();
}

void DALI2_QV_light_sensor_calibration_dialog::show_value(uint32_t raw)
{
    const int32_t value = static_cast<int32_t>(raw);
    bool ok = false;
    const int shown = current->text().toInt(&ok);
    if (!ok || shown != value) current->setText(QString::number(value));
}

bool DALI2_QV_light_sensor_calibration_dialog::OnOK()
{
    if (!device_) return false;
    // The wait cursor until the write has ended, whichever way.
    const wait_cursor waiting;
    const std::optional<int> lux = parse_light_offset(offset->text());
    if (!lux) {
        app_message_box(page_text(1423, L"The offset must be a number between -640 and 635 lux."), MB_OK | MB_ICONWARNING,
                        0, this);
        return false;
    }
    const uint8_t cell = light_offset_cell(*device_);
    const uint8_t byte = static_cast<uint8_t>(static_cast<int8_t>(*lux / offset_step));
    const std::shared_ptr<CDALIDevice> device = device_;
    bool written = false;
    // The bus is released before any box below: the write has ended and
    // another window must not wait on the user reading a message.
    std::optional<bus_action_run> run(std::in_place, bus_action::on(*device, "Light sensor calibration"));
    if (!run->started()) {
        // The log names the holder; the box only warns that the bus is busy.
        logging::warning("{}: Unable to perform Light calibration, because active I/O operation ({})", source_name,
                         run->holder_name());
        tell_bus_busy(this, {}, MB_OK | MB_ICONWARNING);
        return false;
    }
    // The one-cell write runs on a worker behind a progress window while it
    // holds the bus, so that the window stays answering while the device
    // takes its time. It is the cell writer of every control device's
    // bank: unlock 0x55, the cell, relock 0xFF. The cell goes by DIRECT
    // WRITE MEMORY (0xC5, offset, value): the bank writer's own rule for
    // 24-bit control devices, since that command carries the offset itself
    // and needs no DTR1:DTR0 pointer; only on a line of the multi-line
    // gateway does the writer use DTR1:DTR0 and WRITE MEMORY LOCATION.
    // This dialog only calls the writer, and the device stores the same
    // byte in the same cell either way.
    const bus_action_end end = run_bus_action_with_progress(
        this, page_text(1425, L"Licht Sensor Kalibration…"), *run, [&written, device, cell, byte](bus_action_progress&) {
            DALI2MemoryBank image(settings_bank);
            image[cell] = byte;
            device_io_session session(device, true);
            written = write_device_bank_cells(device, image, {bank_cell_address{settings_bank, cell}});
        });
    run.reset();
    // Cancel is the user's choice, not a failure: the dialog stays open and
    // the settings keep the offset they held, without an error box.
    if (end == bus_action_end::cancelled) return false;
    if (end != bus_action_end::done || !written) {
        app_message_box(page_text(1424, L"Error setting the lightsensor offset!"), MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    for (DALI2_QVW_DeviceSettings* s : qvw_settings_of(*device_)) s->get_memory_bank(settings_bank)[cell] = byte;
    return true;
}

void DALI2_QV_light_sensor_calibration_dialog::OnCancel() { reject(); }

void DALI2_QV_light_sensor_calibration_dialog::accept()
{
    // "Übernehmen" writes and keeps the dialog open.
    OnOK();
}

void open_light_sensor_calibration(std::shared_ptr<CDALIDevice> device)
{
    if (!device) return;
    DALI2_QV_light_sensor_calibration_dialog dialog(QApplication::activeWindow(), std::move(device));
    dialog.exec();
}

}  // namespace qvswitch
