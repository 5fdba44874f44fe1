/*
 * Runs a batch read over the devices of one or more networks from a small modal-style dialog.
 * start() collects the devices, hands each to the reader and counts the results, going over the
 * failed ones again in later passes. The loop handles messages between devices, so cancel() and
 * reject() can run while start() is still on the stack; they only raise a flag that the loop
 * checks. The offline flag and the batch flag are shared with the rest of the program and are put
 * back before the closing message appears.
 */
#include "configurator/pages/framework/read_all_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/profile/offline_state.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/tree/device_tree_view.h"
#include "configurator/ui/message_boxes.h"

namespace {

// Filter for collect_devices. Besides null entries it drops class 5 devices of type 32 or 3.
bool batch_member(device_ptr d)
{
    if (!d) return false;
    if (d->device_class == 5 && (d->type == 32 || d->type == 3)) return false;
    // The motor-control interface marker.
    std::vector<uint8_t> types;
    d->get_device_type_list(types);
    // Only a device whose sole type is 240 is dropped; one that lists 240 beside another type
    // stays in.
    return !(types.size() == 1 && types.front() == 240);
}

// Sets the batch flag for a scope, also on the unwind path.
class batch_scope {
public:
    batch_scope()
    {
        // The store alone does not wake a thread blocked in a wait on the flag, so each change is
        // followed by a notify.
        batch_read_active = true;
        batch_read_active.notify_all();
    }
    ~batch_scope()
    {
        batch_read_active = false;
        batch_read_active.notify_all();
    }
};

}  // namespace

int read_device_as_page(const std::shared_ptr<CDALIDevice>& device, bool refresh)
{
    if (!device) return -1;
    if (!has_device_page(*device)) return read_all_no_page;
    dali_gear_main_page page;
    page.activate(device->id, device->get_network());
    // Without refresh, a device whose page needs no read counts as skipped. The page is activated
    // first so that the question is asked about this device.
    if (!refresh && !page.is_device_read_required()) return -1;
    force_device_read = 1;
    page.read_device();
    // A result of 0 makes start() keep the device for the next pass, while 1 and the negative
    // values finish it.
    return page.operation_result != 0 ? 1 : 0;
}

bus_read_all_dialog::bus_read_all_dialog(std::shared_ptr<CDALINetwork> network,
                                         std::vector<std::shared_ptr<CDALINetwork>> all_networks, QWidget* parent,
                                         batch_device_reader reader)
    : QDialog(parent), network_(std::move(network)), all_networks_(std::move(all_networks)), reader_(std::move(reader))
{
    setObjectName("bus_read_all_dialog");
    setWindowTitle(QString::fromUtf8("Alle lesen"));
    auto* column = new QVBoxLayout(this);
    status_ = new QLabel(QString::fromUtf8("Klicken Sie auf \"Starten\", um die Geräte am DALI-Bus auszulesen."), this);
    status_->setObjectName("read_all_status");
    status_->setWordWrap(true);
    // Room for the longest progress text (a device name over two lines)
    // from the start: the dialog does not grow while it reads.
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setMinimumWidth(status_->fontMetrics().averageCharWidth() * 60);
    status_->setMinimumHeight(3 * status_->fontMetrics().lineSpacing() + 2 * status_->margin());
    column->addWidget(status_);
    all_ = new QCheckBox(QString::fromUtf8("Read all DALI-Busses"), this);
    refresh_ = new QCheckBox(QString::fromUtf8("Refresh already read devices"), this);
    column->addWidget(all_);
    column->addWidget(refresh_);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->hide();
    column->addWidget(progress_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    start_ = new QPushButton(QString::fromUtf8("Starten"), this);
    cancel_ = new QPushButton(QString::fromUtf8("Cancel"), this);
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);
    QObject::connect(start_, &QPushButton::clicked, this, [this] { start(); });
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

std::vector<std::shared_ptr<CDALIDevice>> bus_read_all_dialog::collect_devices(
    const std::vector<std::shared_ptr<CDALINetwork>>& networks)
{
    std::vector<std::shared_ptr<CDALIDevice>> out;
    for (const auto& n : networks)
        if (n) n->filter_devices_including_bridged(out, batch_member);
    return out;
}

std::wstring bus_read_all_dialog::summary_text(const read_all_counts& c)
{
    // The total is the sum of the three counts, so devices without a page are missing from it: 5
    // read, 2 skipped and 1 failed give "from 8".
    return std::to_wstring(c.read) + L" devices read, " + std::to_wstring(c.skipped) + L" skipped and " +
           std::to_wstring(c.failed) + L" failed from " + std::to_wstring(c.read + c.skipped + c.failed) + L".";
}

void bus_read_all_dialog::start()
{
    // The message handling inside the loop could lead back here, and a second run would reset the
    // counts of the first.
    if (!network_ || running_) return;
    start_->setEnabled(false);
    all_->setEnabled(false);
    refresh_->setEnabled(false);
    progress_->setValue(0);
    progress_->show();
    running_ = true;
    cancel_requested_ = false;
    counts_ = {};
    const bool refresh = refresh_->isChecked();
    const bool saved_offline = work_offline.load();
    bool failed_run = false;
    try {
        // A ticked box with no list of networks falls back to the dialog's own network.
        std::vector<std::shared_ptr<CDALINetwork>> networks =
            all_->isChecked() && !all_networks_.empty() ? all_networks_ : std::vector{network_};
        // Forced off for the run whatever the user had set; the saved value is restored after the
        // try block, so an exception cannot leave it changed.
        work_offline = false;
        // Declared inside the try block, so the batch flag is cleared before the message boxes
        // below are shown.
        batch_scope batch;
        std::vector<std::shared_ptr<CDALIDevice>> devices = collect_devices(networks);
        const size_t n = devices.size();
        const bool german = settings().language_id == 0;
        // Finished entries are reset to null, so the second and third passes meet only devices
        // that failed before.
        for (int pass = 0; pass < 3 && !cancel_requested_; ++pass) {
            for (auto& entry : devices) {
                if (!entry || cancel_requested_) continue;
                std::wstring name;
                entry->get_display_name(name, 5);
                status_->setText(QString::fromStdWString((german ? L"Lesen Gerät \"" : L"Reading device \"") + name + L"\""));
                if (const auto& select = device_tree_view_hooks().select_device) select(entry->id);
                const int r = reader_(entry, refresh);
                if (r == read_all_no_page) {
                    // Nothing could read it: neither read, skipped nor failed.
                    entry.reset();
                } else if (r < 0) {
                    ++counts_.skipped;
                    entry.reset();
                } else if (r > 0) {
                    ++counts_.read;
                    // The device was counted as failed in pass 0, so a later success moves it
                    // over: 4 read and 1 failed become 5 and 0.
                    if (pass > 0) --counts_.failed;
                    entry.reset();
                } else if (pass == 0) {
                    // Counted in the first pass only, so a device that fails three times is still
                    // one failure.
                    ++counts_.failed;
                }
                size_t remaining = 0;
                for (const auto& d : devices) remaining += d ? 1 : 0;
                // Failed devices count as remaining, so the bar can end below 100. With 8 devices
                // and 3 remaining, 62.5 rounds to 63.
                progress_->setValue(n ? static_cast<int>(std::lround(double(n - remaining) * 100.0 / double(n))) : 100);
                // Gives a click on Cancel the chance to be handled before the next device.
                pump_one_message();
            }
        }
    } catch (...) {
        failed_run = true;
    }
    work_offline = saved_offline;
    // Must be cleared before the dialog closes, as reject() refuses to close it during a run.
    running_ = false;
    if (cancel_requested_) {
        // The base class is called directly, and a cancelled run ends without a summary, even if
        // it also threw.
        QDialog::reject();
        return;
    }
    if (failed_run) {
        app_message_box(L"An error occured during read procedure!", MB_OK | MB_ICONERROR, 0, this);
    } else {
        app_message_box(summary_text(counts_), MB_OK | MB_ICONINFORMATION, 0, this);
    }
    accept();
}

void bus_read_all_dialog::cancel()
{
    if (!running_) return;
    // Nothing is interrupted here: the read in progress finishes, then the loop passes over the
    // remaining devices and start() closes the dialog.
    cancel_requested_ = true;
    cancel_->setEnabled(false);
    status_->setText(QString::fromUtf8("Cancelling..."));
}

void bus_read_all_dialog::reject()
{
    // Escape and the window's close button also arrive here. Closing is put off during a run
    // because start() still uses the dialog's widgets.
    if (running_) {
        cancel();
        return;
    }
    QDialog::reject();
}
