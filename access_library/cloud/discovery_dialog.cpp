/*
 * Shows a modal list of gateways or cloud devices and hands the chosen one back to the caller. In
 * the gateway modes worker threads store their finds in udp_results_ and arp_hits_ under lock_ and
 * post a refresh event; the dialog's thread then merges both into found_ and rebuilds the rows.
 * Cloud mode starts no worker: a posted event runs the login, and its links become the rows. A
 * row's index is also the index into found_ or cloud_links_, so rows and vector must keep the same
 * order. The destructor raises scan_stop_requested and joins the workers, which use the dialog
 * through this.
 */
#include "access_library/cloud/discovery_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "access_library/cloud/discovery.h"
#include "access_library/cloud/progress_dialog.h"
#include "access_library/cloud/qt_application_scope.h"
#include "access_library/dialogs/library_texts.h"
#include "common/text/text.h"

namespace ostrevan {
namespace {

const auto refresh_event_type = static_cast<QEvent::Type>(QEvent::User + 100);
const auto cloud_login_event_type = static_cast<QEvent::Type>(QEvent::User + 101);

// Indices of the library texts.
enum text_index : int {
    // Positions in the text table, not list columns: column_interface is 4 but heads list column
    // 1. The row number's title serves both layouts.
    column_number = 0,
    column_cloud_device = 1,
    column_cloud_name = 2,
    column_cloud_online = 3,
    column_interface = 4,
    column_type = 5,
    title_cloud = 6,
    title_multi_line = 7,
    title_display = 8,
    cancel_text = 22,
};

// Shares of the usable width, one per column, so the lengths must match the column counts in
// set_column_widths.
constexpr double gateway_column_fractions[] = {0.1, 0.62, 0.3};
constexpr double cloud_column_fractions[] = {0.1, 0.3, 0.4, 0.2};

QString text_of(int index) { return QString::fromStdWString(library_text(index)); }

}  // namespace

// Builds the widgets before any work starts, because the refresh and the handlers use list_. The
// work itself depends on the mode and comes last.
InterfaceSearchDialog::InterfaceSearchDialog(int mode, QWidget* parent, discovery_options options)
    : QDialog(parent), mode_(mode), options_(std::move(options)) {
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Gefundene Ger\xC3\xA4te:"), this));
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformRowHeights(true);
    // Qt must not reorder the rows: a selected row is looked up in the vector by its index.
    list_->setSortingEnabled(false);
    if (mode_ == discovery_cloud_devices) {
        list_->setHeaderLabels({text_of(column_number), text_of(column_cloud_device), text_of(column_cloud_name),
                                text_of(column_cloud_online)});
    } else {
        list_->setHeaderLabels({text_of(column_number), text_of(column_interface), text_of(column_type)});
    }
    layout->addWidget(list_);

    auto* buttons = new QDialogButtonBox(this);
    scan_ = buttons->addButton(QStringLiteral("&Scan..."), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(text_of(cancel_text), QDialogButtonBox::RejectRole);
    // Ok does not read the list; on_selection_changed has already stored the choice. Accepting
    // with nothing selected therefore leaves result_text empty.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(scan_, &QPushButton::clicked, this, &InterfaceSearchDialog::on_scan);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &InterfaceSearchDialog::on_selection_changed);
    layout->addWidget(buttons);
    resize(520, 320);

    if (mode_ == discovery_cloud_devices) {
        setWindowTitle(text_of(title_cloud));
        scan_->hide();
        // Posted, not called: the login may end in reject(), which can close the dialog only once
        // exec() is running.
        QCoreApplication::postEvent(this, new QEvent(cloud_login_event_type));
        return;
    }
    setWindowTitle(text_of(mode_ == discovery_display_gateways ? title_display : title_multi_line));
    start_udp_discovery();
    // Hits of the ARP table are listed as DALI-Hollin, so they belong in the multi-line list
    // alone.
    if (mode_ == discovery_multi_line_gateways) start_arp_reading();
}

// Refreshes are shut off first, then the scans are told to stop, then the threads are joined. The
// lock must be free during the join, since each worker takes it once more to lower
// running_workers_. The stop flag outlives the dialog and goes back to 0 for the next one.
InterfaceSearchDialog::~InterfaceSearchDialog() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        closing_ = true;
    }
    scan_stop_requested = 1;
    for (std::thread& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
    scan_stop_requested = 0;
}

// A worker lowers the count after storing its results and posting the refresh, so true means the
// results are stored, though the rows may still wait for that event.
bool InterfaceSearchDialog::scan_finished() const {
    std::lock_guard<std::mutex> guard(lock_);
    return running_workers_ == 0;
}

// Called with lock_ free, since the mutex is not recursive. Testing closing_ and posting under one
// lock means that no refresh is posted once the destructor has set the flag.
void InterfaceSearchDialog::post_refresh() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!closing_) QCoreApplication::postEvent(this, new QEvent(refresh_event_type));
}

void InterfaceSearchDialog::start_udp_discovery() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Counted before the thread exists; otherwise scan_finished() could report true between
        // the start and the worker's first step.
        ++running_workers_;
    }
    workers_.emplace_back([this] {
        // The scan runs without the lock, so the dialog stays usable for its whole length, 3200 ms
        // by default.
        std::vector<FoundInterface> found = run_udp_discovery(mode_, options_.environment, scan_stop_requested);
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Replaces the earlier answers, so a gateway that no longer answers drops out after a
            // new scan.
            udp_results_ = std::move(found);
        }
        post_refresh();
        std::lock_guard<std::mutex> guard(lock_);
        --running_workers_;
    });
}

// Reads the table as it stands, without pinging, so that gateways the system already knows are
// listed soon after the dialog opens.
void InterfaceSearchDialog::start_arp_reading() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++running_workers_;
    }
    workers_.emplace_back([this] {
        std::vector<ArpGatewayHit> hits;
        read_arp_gateways(options_.environment.arp_table_path, options_.environment.gateway_prefixes, hits);
        {
            std::lock_guard<std::mutex> guard(lock_);
            arp_hits_ = std::move(hits);
        }
        post_refresh();
        std::lock_guard<std::mutex> guard(lock_);
        --running_workers_;
    });
}

void InterfaceSearchDialog::start_sweep() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++running_workers_;
    }
    // Taken on the dialog's thread, so the worker does not read the progress_ member.
    QXProgressDialog* progress = progress_.get();
    workers_.emplace_back([this, progress] {
        sweep_feedback feedback;
        feedback.set_text = [progress](const std::wstring& text) { progress->set_text(text); };
        feedback.set_progress = [progress](int32_t position) { progress->set_progress(position); };
        // Runs on the worker's thread, several times per sweep. It copies the list, because the
        // sweep goes on adding to its own.
        feedback.publish_hits = [this](const std::vector<ArpGatewayHit>& hits) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                arp_hits_ = hits;
            }
            post_refresh();
        };
        std::vector<ArpGatewayHit> hits = run_icmp_sweep(options_.environment, scan_stop_requested, feedback);
        feedback.publish_hits(hits);
        // The last hits reach the list before the progress window goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.environment.timing.finish_pause_ms));
        progress->finish(0);
        std::lock_guard<std::mutex> guard(lock_);
        --running_workers_;
    });
}

// Display mode repeats just the UDP search, without a progress window. Multi-line mode adds the
// sweep and stays in this method until that window closes.
void InterfaceSearchDialog::on_scan() {
    if (mode_ == discovery_cloud_devices) return;
    if (mode_ == discovery_multi_line_gateways) {
        // A sweep of an earlier scan has finished with its window by now:
        // the scan below waits for the window to close.
        progress_ = std::make_unique<QXProgressDialog>(this);
    }
    // The scan loops run while the flag is 0, so a value left by an earlier stop would end the new
    // scan at once.
    scan_stop_requested = 0;
    start_udp_discovery();
    if (mode_ == discovery_multi_line_gateways) {
        start_sweep();
        progress_->exec();
        scan_stop_requested = 0;
    }
}

bool InterfaceSearchDialog::event(QEvent* event) {
    if (event->type() == refresh_event_type) {
        refresh();
        return true;
    }
    if (event->type() == cloud_login_event_type) {
        run_cloud_login();
        return true;
    }
    return QDialog::event(event);
}

void InterfaceSearchDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    set_column_widths();
}

void InterfaceSearchDialog::set_column_widths() {
    // The gateway shares add up to 1.02, which the 5 percent held back here absorbs: a viewport of
    // 400 gives 380 usable and columns of 38, 236 and 114, together 388.
    const int usable = static_cast<int>(list_->viewport()->width() * 0.95);
    const double* fractions = mode_ == discovery_cloud_devices ? cloud_column_fractions : gateway_column_fractions;
    const int columns = mode_ == discovery_cloud_devices ? 4 : 3;
    for (int column = 0; column < columns; ++column) {
        list_->setColumnWidth(column, static_cast<int>(std::lround(fractions[column] * usable)));
    }
}

// Rebuilds all rows from the stored results. Signals are blocked so that clearing the list and
// restoring the selection do not run on_selection_changed.
void InterfaceSearchDialog::refresh() {
    const QSignalBlocker quiet(list_);
    if (mode_ == discovery_cloud_devices) {
        list_->clear();
        int row = 0;
        for (const CloudDeviceLink& link : cloud_links_) {
            auto* item = new QTreeWidgetItem(list_);
            item->setText(0, QString::number(++row));
            item->setText(1, QString::fromStdString(link.deviceId));
            item->setText(2, QString::fromStdString(link.deviceName));
            item->setText(3, link.online ? QString(QChar(0x2714)) : QString());
            // An offline device cannot be opened, so it cannot be chosen.
            if (!link.online) item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        }
        return;
    }

    // The selection is kept by address, because a new find may sort ahead of it and shift its
    // index. It has to be read before found_ is replaced below.
    QString remembered;
    if (const QList<QTreeWidgetItem*> selected = list_->selectedItems(); !selected.isEmpty()) {
        const int index = list_->indexOfTopLevelItem(selected.front());
        if (index >= 0 && static_cast<size_t>(index) < found_.size())
            remembered = QString::fromStdString(found_[static_cast<size_t>(index)].address);
    }
    list_->clear();
    std::vector<ArpGatewayHit> hits;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Copied, not moved: a later refresh, caused by new ARP hits, needs the UDP answers again.
        found_ = udp_results_;
        hits = arp_hits_;
    }
    for (const ArpGatewayHit& hit : hits) {
        const std::string address = address_text(hit.address);
        // Filled exactly as parse_discovery_answer fills a multi-line answer, so a gateway found
        // both ways compares equal and gets one row.
        FoundInterface entry{"DALI-Hollin", utf8_to_wstring_counted(address), address};
        if (std::find(found_.begin(), found_.end(), entry) == found_.end()) found_.push_back(std::move(entry));
    }
    // Sorted before the rows are made, which keeps row index and vector index equal.
    std::sort(found_.begin(), found_.end());
    int row = 0;
    for (const FoundInterface& entry : found_) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::number(++row));
        item->setText(1, QString::fromStdWString(entry.label));
        item->setText(2, QString::fromStdString(entry.type_name));
        if (!remembered.isEmpty() && QString::fromStdString(entry.address) == remembered) item->setSelected(true);
    }
}

// Stores the address or device id at each selection. An empty selection leaves the last stored
// text as it is.
void InterfaceSearchDialog::on_selection_changed() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    const int index = list_->indexOfTopLevelItem(selected.front());
    if (index < 0) return;
    if (mode_ == discovery_cloud_devices) {
        if (static_cast<size_t>(index) < cloud_links_.size())
            result_text = utf8_to_wstring_counted(cloud_links_[static_cast<size_t>(index)].deviceId);
    } else if (static_cast<size_t>(index) < found_.size()) {
        result_text = utf8_to_wstring_counted(found_[static_cast<size_t>(index)].address);
    }
}

void InterfaceSearchDialog::run_cloud_login() {
    CloudLoginResult login;
    // Calling an empty std::function would throw, so a missing login counts as a generic error.
    const int32_t error = options_.cloud_login ? options_.cloud_login(login, this) : cloud_generic_error;
    if (error == 0) {
        cloud_links_ = std::move(login.links);
        cloud_user_name = std::move(login.user_name);
        cloud_token = std::move(login.token);
        // The rows are built later through the same event as in the gateway modes.
        post_refresh();
        return;
    }
    // Missing credentials close the dialog without a message; other errors are shown first. Either
    // way the caller sees a rejected dialog.
    if (error != cloud_no_credentials) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdWString(cloud_error_text(error)));
    }
    reject();
}

// Returns -1 without a usable application, 0 when rejected and 1 when accepted. An accepted dialog
// without a choice also gives 1 but leaves choice untouched, so callers must look at its text too.
int run_discovery_dialog(QWidget* parent, int mode, discovery_choice& choice) {
    qt_application_scope application;
    if (!application.usable()) return -1;
    int result = 0;
    {
        InterfaceSearchDialog dialog(mode, parent);
        result = dialog.exec() == QDialog::Accepted ? 1 : 0;
        if (result == 1 && !dialog.result_text.empty()) {
            choice.result_text = dialog.result_text;
            if (mode == discovery_cloud_devices) {
                choice.cloud_user_name = dialog.cloud_user_name;
                choice.cloud_token = dialog.cloud_token;
            }
        }
        // Done on both outcomes and before the string is destroyed. The copy in choice is the
        // caller's to handle.
        wipe(dialog.cloud_token.data(), dialog.cloud_token.size());
    }
    return result;
}

int run_cloud_device_dialog(QWidget* parent, discovery_choice& choice) {
    return run_discovery_dialog(parent, discovery_cloud_devices, choice);
}

}  // namespace ostrevan
