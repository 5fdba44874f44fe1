/*
 * Builds the page of a temperature sensor, reads the device's firmware and identity from its
 * memory bank 0, and shows two temperatures that are polled by timer. A Read command goes through
 * O_read_click to read_device, which wraps the base read and reports its result, while
 * do_read_device does the bus work. The timer calls tick, which posts one poll at a time to the
 * bus-action runner and writes the labels in the completion handler. The flags reading_ and
 * in_flight_ keep polls apart from a read and from each other. The timer runs while the box is
 * ticked, and a hidden page stops it until it is shown or activated again.
 */
#include "configurator/pages/multi_controller/temperature/temperature_page.h"

#include <QCheckBox>
#include <QResizeEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <cwchar>

#include "configurator/dali/dali_utilities.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

using dali_utilities::DALI;

namespace temp_sensor {

// The high byte is signed and the low byte always adds, so 0xFF and 0x80 give -1 + 0.5 = -0.5.
// Rounding goes upwards for negative values too: 21 and 1 give 21.00390625, shown as 21.004, while
// -0.99609375 becomes -0.996.
double temperature(uint8_t hi, uint8_t lo)
{
    const double t = static_cast<int8_t>(hi) + lo / 256.0;
    // The exact value times 1000 may lie a rounding error above a whole
    // number; such a value is a thousandth already.
    const double scaled = t * 1000.0;
    const double whole = std::round(scaled);
    // A real remainder in thousandths is a multiple of 1/32, far above the 1e-6 tolerance, so the
    // tolerance absorbs rounding noise without swallowing a genuine fraction.
    return (std::fabs(scaled - whole) < 1e-6 ? whole : std::ceil(scaled)) / 1000.0;
}

std::wstring temperature_text(std::optional<double> t)
{
    if (!t) return L"-- °C";
    wchar_t buffer[32];
    // The range of the two bytes is -128 to just under 128, so the longest text, "-128.000 °C",
    // fits the buffer with room to spare.
    std::swprintf(buffer, 32, L"%0.3f °C", *t);
    return buffer;
}

}  // namespace temp_sensor

namespace {

struct temperatures {
    std::optional<double> internal, external;
};

// Asks hi_command for the whole part and the command after it for the fraction. If either query
// fails there is no value at all, so a whole part is never shown with a made-up fraction.
std::optional<double> ask_pair(CDALIDevice& device, int hi_command)
{
    uint8_t hi = 0, lo = 0;
    if (!DALI::query_device(device, hi_command, hi)) return std::nullopt;
    if (!DALI::query_device(device, hi_command + 1, lo)) return std::nullopt;
    return temp_sensor::temperature(hi, lo);
}

}  // namespace

// Both value labels start as dashes and the timer gets its interval but is not started; ticking
// the box does that.
DALITempProperties::DALITempProperties(QWidget* parent) : BaseDevicePage(parent)
{
    setObjectName("DALITempProperties");
    // Template 254 in Tahoma 8 points; the layout sizes the page.
    apply_dialog_template(this, {template_id, 0, 0, L"Tahoma", 8});
    auto* column = new QVBoxLayout(this);
    reserve_device_info_header_room(column);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    // The sensor's picture beside the polling box, fitted without centring.
    picture = new CPictureCtrl(this);
    picture->setObjectName("1205");
    picture->setMinimumSize(116, 88);
    row->addWidget(picture, 0, Qt::AlignTop);
    show_sensor_picture();
    auto* box = new QGroupBox(QStringLiteral("Device polling"), this);
    box->setObjectName("1524");
    box_ = box;
    auto* grid = new QGridLayout(box);
    poll = new QCheckBox(QStringLiteral("Poll temperature values"), box);
    poll->setObjectName("1520");
    grid->addWidget(poll, 0, 0, 1, 2);
    auto* internal_label = new QLabel(QStringLiteral("Internal temperature:"), box);
    internal_label->setObjectName("1523");
    grid->addWidget(internal_label, 1, 0);
    internal = new QLabel(QString::fromStdWString(temp_sensor::temperature_text(std::nullopt)), box);
    internal->setObjectName("1183");
    internal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(internal, 1, 1);
    auto* external_label = new QLabel(QStringLiteral("External temperature:"), box);
    external_label->setObjectName("1522");
    grid->addWidget(external_label, 2, 0);
    external = new QLabel(QString::fromStdWString(temp_sensor::temperature_text(std::nullopt)), box);
    external->setObjectName("1521");
    external->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(external, 2, 1);
    row->addWidget(box, 1);
    column->addStretch(1);
    timer_.setInterval(temp_sensor::poll_period_ms);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    // Qt emits clicked for the user's action and not for setChecked, so code that changes the tick
    // does not run O_poll_click.
    QObject::connect(poll, &QCheckBox::clicked, this, [this] { O_poll_click(); });
}

void DALITempProperties::show_sensor_picture()
{
    // The count check makes repeated calls harmless: once a picture is there, later activations
    // leave it alone.
    if (picture->picture_count() == 0) picture->set_picture_and_fit(sensor_picture, false);
}

bool DALITempProperties::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    const bool ok = BaseDevicePage::activate(id, std::move(held));
    // The registry may have come up after the page was made.
    show_sensor_picture();
    if (info_header) info_header->set_latest_firmware_version(nullptr);
    // Starting a running QTimer restarts its period, so the first poll after an activation comes a
    // full two seconds later.
    if (poll->isChecked()) timer_.start();
    return ok;
}

void DALITempProperties::showEvent(QShowEvent* event)
{
    BaseDevicePage::showEvent(event);
    // Resumes the polling that tick stopped while the page was hidden. The isActive check keeps a
    // show event from pushing back a period already running.
    if (poll->isChecked() && !timer_.isActive()) timer_.start();
}

void DALITempProperties::resizeEvent(QResizeEvent* event)
{
    BaseDevicePage::resizeEvent(event);
    // The layout has placed the box by now.
    if (info_header && box_) move_device_info_header(box_->x());
}

void DALITempProperties::bus_command(int command)
{
    if (command == page_command::read) O_read_click();  // nothing to write
}

void DALITempProperties::O_read_click()
{
    force_read_request = 1;
    if (tree_rebuild_active) return;
    read_device();
    // No repaint of its own: every control the refresh changes is drawn
    // again by the toolkit.
    if (!closing() && operation_result != 0) refresh_page();
}

void DALITempProperties::read_device()
{
    set_progress_steps(10);
    // A tick that fires while the base read is under way sees this flag and returns without
    // polling.
    reading_ = true;
    last_message.clear();
    BaseDevicePage::read_device();
    reading_ = false;
    // When the page is closing, nothing below may touch its controls or open a message box over
    // it.
    if (closing()) return;
    // The page writes nothing: the bus-update bar's Write stays off after
    // every read, good or failed.
    offer_bus_write(this, false);
    // A successful read can still leave a status text, which is shown as plain information. A
    // failed one shows an error even without a status text, using the general read-failure text
    // instead.
    if (operation_result != 0) {
        if (!status_text.empty()) {
            last_message = status_text;
            app_message_box(status_text, MB_OK, 0, this);
        }
        enable_controls();
    } else {
        disable_controls();
        last_message = !status_text.empty() ? status_text : page_text(448, L"Read device failed!");
        app_message_box(last_message, MB_OK | MB_ICONERROR, 0, this);
    }
    status_text.clear();
}

// Returns 1 when the sensor answers the presence query and 0 when it does not or no device is set.
// Firmware and identity are fetched only while one of them is still marked invalid.
int DALITempProperties::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    post_progress_message();
    BaseDevicePage::do_read_device();
    if (!device->is_valid(device_valid::firmware) || !device->is_valid(device_valid::ident)) {
        std::optional<uint8_t> address;
        bool control = false;
        if (device->device_class == device_class::dali2_control_device) {
            // The address byte is the short address shifted left, with the low bit set for a
            // control device: address 3 gives 7 here and 6 for control gear below. Without a short
            // address under 64 the broadcast byte is used.
            address = device->short_address < 64 ? device->short_address * 2 + 1 : 0xFF;
            control = true;
        } else if (device->device_class == device_class::control_gear) {
            address = device->short_address < 64 ? device->short_address * 2 : 0xFE;
        }
        base_memory_bank bank0(0);
        // Six cells from 9 on are read: 9 and 10 hold the firmware, 11 to 14 the identity. For
        // another device class address stays empty, so nothing is read and the valid flags stay as
        // they were.
        if (address && read_memory_bank_ranges_clipped(*device, bank0, *address, bank_cell_range{0, 9, 6}, control).ok) {
            device->firmware = bank0[9].value_or(0) << 8 | bank0[10].value_or(0);
            device->set_valid(device_valid::firmware);
            uint32_t id = 0;
            // The most significant byte comes first, so cells 0, 1, 2, 3 give 0x00010203. A cell
            // without a value counts as 0.
            for (unsigned c = 11; c <= 14; ++c) id = id << 8 | bank0[c].value_or(0);
            device->ident_low = id;
            device->ident_high = 0;
            device->set_valid(device_valid::ident);
        }
    }
    // QUERY CONTROL GEAR PRESENT: the sensor answers while it is there.
    const int present = device->send_frame(dali16_bit_frame(0xFB, 145, true));
    // The presence answer alone decides the result; a failed bank read does not make the read
    // fail.
    return present >= 0 ? 1 : 0;
}

void DALITempProperties::refresh_page()
{
    BaseDevicePage::refresh_page();
    if (info_header) info_header->update_from_device();
}

// Disabling the box also disables the polling tick inside it, but neither clears the tick nor
// stops the timer.
void DALITempProperties::disable_controls()
{
    BaseDevicePage::disable_controls();
    box_->setEnabled(false);
}

void DALITempProperties::enable_controls()
{
    BaseDevicePage::enable_controls();
    box_->setEnabled(true);
}

// Ticking does not poll at once; the first values arrive after one period. Unticking puts the
// dashes back immediately.
void DALITempProperties::O_poll_click()
{
    if (poll->isChecked()) {
        timer_.start();
        return;
    }
    timer_.stop();
    internal->setText(QString::fromStdWString(temp_sensor::temperature_text(std::nullopt)));
    external->setText(QString::fromStdWString(temp_sensor::temperature_text(std::nullopt)));
}

void DALITempProperties::tick()
{
    // A hidden page causes no bus traffic. The tick stays set, which is how showEvent knows to
    // start the timer again.
    if (!isVisible()) {
        timer_.stop();
        return;
    }
    // Returning before the labels are touched keeps the last values on screen while the bus is
    // used for something else.
    if (firmware_dialog_open() || reading_ || in_flight_ || operation_running()) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    // Without a reachable device old values would mislead, so dashes replace them. The timer keeps
    // running, and values return once the device is there again.
    if (!poll->isChecked() || !device || is_offline()) {
        internal->setText(QString::fromStdWString(temp_sensor::temperature_text(std::nullopt)));
        external->setText(QString::fromStdWString(temp_sensor::temperature_text(std::nullopt)));
        return;
    }
    in_flight_ = true;
    // The first function does the queries and returns plain data; the second writes the labels.
    // Capturing the shared pointer keeps the device alive until the action has ended.
    post_bus_action<temperatures>(
        this, bus_action::on(*device, "Polling the temperatures").poll(),
        [device](bus_action_progress&) {
            temperatures t;
            t.internal = ask_pair(*device, 176);
            t.external = ask_pair(*device, 178);
            return t;
        },
        [this](bus_action_outcome<temperatures> outcome) {
            // Cleared before any return, whatever the outcome; if it stayed set, every later tick
            // would give up.
            in_flight_ = false;
            // Another operation held the bus: the fields keep what they show.
            if (outcome.end == bus_action_end::busy || !poll->isChecked()) return;
            // An outcome without a value becomes two empty temperatures, so both labels show
            // dashes. If just one pair failed, the other still shows its number.
            const temperatures t = outcome.value.value_or(temperatures{});
            internal->setText(QString::fromStdWString(temp_sensor::temperature_text(t.internal)));
            external->setText(QString::fromStdWString(temp_sensor::temperature_text(t.external)));
        });
}

bool is_temperature_sensor(CDALIDevice& device) { return device.type == temp_sensor::device_type; }

// Registers the page kind with a test for the devices it serves and a factory that makes the page
// without a parent.
void install_temperature_pages()
{
    device_page_kind_entry entry;
    entry.kind = DALITempProperties::page_kind;
    entry.template_id = DALITempProperties::template_id;
    entry.serves = [](CDALIDevice& device) { return is_temperature_sensor(device); };
    entry.make = [] { return static_cast<BaseDevicePage*>(new DALITempProperties); };
    add_device_page_kind(std::move(entry));
}
