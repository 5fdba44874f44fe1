/*
 * Puts Qt windows around the firmware batch check: it supplies callbacks for waiting, asking,
 * progress and reporting, and a loader that updates one group of devices. Workers touch no window.
 * Their reports and close requests are queued to the user-interface thread, where a dialog feeds
 * the reports to special_progress_model and shows its texts on a timer. Cancelling travels the
 * other way, through an atomic flag the workers poll. The entry point must be called on the
 * user-interface thread, because it opens windows and pumps events there.
 */
#include "configurator/catalogue/firmware_check_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <mutex>
#include <set>

#include "configurator/firmware/device_selection_dialog.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/network_list.h"
#include "platform/logging/logger.h"

namespace {

QString q(const std::wstring& text) { return QString::fromStdWString(text); }

// The text as rich text with the support address as a mail link (the
// address is a plain mail address, support_contact_address checks it).
QString with_mail_link(const std::wstring& text, const std::wstring& address)
{
    // Escape first, then add tags: in the other order the line breaks and the link would
    // themselves be escaped and shown as text.
    QString html = q(text).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    if (!address.empty()) {
        // The address is escaped like the text, so that it still matches inside the escaped text;
        // each occurrence becomes a link.
        const QString a = q(address).toHtmlEscaped();
        html.replace(a, QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(a));
    }
    return html;
}

constexpr const char* application_title = "DALI-Presdan";

}  // namespace

// The window around special_progress_model: handle() takes a report in, tick() brings the queued
// texts out one by one. The cancel flag is shared with the callbacks the workers ask.
class special_progress_view : public QDialog {
public:
    special_progress_view(QWidget* parent, std::shared_ptr<std::atomic<bool>> cancel)
        : QDialog(parent), cancel_(std::move(cancel))
    {
        setWindowTitle(QString::fromLatin1(application_title));
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        text_ = new QLabel(this);
        text_->setWordWrap(true);
        text_->setMinimumWidth(360);
        bar_ = new QProgressBar(this);
        bar_->setRange(0, 100);
        bar_->setValue(0);
        cancel_button_ = new QPushButton(QStringLiteral("Abbrechen"), this);
        layout->addWidget(text_);
        layout->addWidget(bar_);
        layout->addWidget(cancel_button_, 0, Qt::AlignRight);
        // Single shot, because each tick decides the interval to the next one, or that there is
        // none.
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        QObject::connect(cancel_button_, &QPushButton::clicked, this, [this] { reject(); });
    }

    // One posted report, on the user-interface thread.
    void handle(unsigned wparam, uint32_t lparam)
    {
        model_.handle(wparam, lparam);
        bar_->setValue(model_.bar());
        // A running timer is left alone: restarting it at 1 ms would cut short the 1000 ms a new
        // text stays readable.
        if (model_.timer_running() && !timer_.isActive()) timer_.start(1);
    }

    // Escape and Cancel ask the workers to stop; the window stays until the
    // last worker has ended, so that no transfer is cut off half-way.
    void reject() override
    {
        // QDialog::reject is deliberately not called, so exec() goes on. Only done(1), queued by
        // the worker's close, ends the dialog; it does not pass through here.
        cancel_->store(true);
        cancel_button_->setEnabled(false);
        text_->setText(QStringLiteral("Abbruch nach der laufenden \u00DCbertragung..."));
    }

    QLabel* text() const { return text_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* cancel_button() const { return cancel_button_; }

private:
    void tick()
    {
        const auto r = model_.tick();
        if (!r) return;
        // After a cancel the model's texts are still taken from the queue but no longer shown, so
        // the cancel notice stays visible.
        if (!cancel_->load()) text_->setText(q(r->shown));
        if (r->next_ms) timer_.start(static_cast<int>(*r->next_ms));
    }

    std::shared_ptr<std::atomic<bool>> cancel_;
    special_progress_model model_;
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QTimer timer_;
};

namespace {

// Runs fn on the user-interface thread; workers use it instead of touching
// a window.
void post_to_ui(std::function<void()> fn)
{
    // Queued even when called on the user-interface thread: fn runs later, from the event loop.
    // Without an application object it is dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

// The devices the user keeps: the device selection of the firmware update,
// one tab per bus with every listed device ticked.
bool choose_devices(QWidget* parent, DALINetworkList& networks, std::vector<device_ptr>& devices)
{
    fw_selection_map selection;
    for (const device_ptr& d : devices)
        selection[static_cast<int>(d->get_line_network_id())].push_back({1, static_cast<int>(d->id)});
    fw_update_device_selection_dialog dialog(networks, selection, parent);
    // A dismissed selection leaves the list untouched; the caller treats it as a cancel.
    if (dialog.exec() != QDialog::Accepted) return false;
    std::set<int> kept;
    for (const auto& [network, entries] : dialog.selection())
        for (const fw_selection_entry& e : entries)
            if (e.selected) kept.insert(e.device_id);
    // The ticked ids of all tabs are pooled without their bus, so this relies on ids being
    // distinct across buses. With devices 4, 7 and 9 and 7 unticked, kept is {4, 9} and 7 is
    // erased. The order of the rest is preserved. With nothing ticked the list becomes empty and
    // the result is still true.
    std::erase_if(devices, [&](const device_ptr& d) { return !kept.count(static_cast<int>(d->id)); });
    return true;
}

}  // namespace

// The callbacks keep a reference to networks, which must outlive them. The parent is held weakly:
// if it is destroyed, later windows simply have no owner.
firmware_check_ui make_firmware_check_ui(QWidget* parent, DALINetworkList& networks)
{
    // The window the workers' reports go to while the update runs; only
    // the user-interface thread reads or changes it.
    struct shared_state {
        QPointer<special_progress_view> view;
        std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    };
    auto state = std::make_shared<shared_state>();
    QPointer<QWidget> owner(parent);
    firmware_check_ui ui;
    ui.run_modal = [owner](const std::wstring& text, const std::function<void(std::function<void()>)>& start) {
        // Minimum and maximum both 0 make the bar a busy indicator without a percentage.
        QProgressDialog dialog(q(text), QString(), 0, 0, owner);
        dialog.setWindowTitle(QString::fromLatin1(application_title));
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setMinimumDuration(0);
        dialog.setCancelButton(nullptr);
        QPointer<QProgressDialog> guard(&dialog);
        std::atomic<bool> closed{false};
        // The flag lives on this stack frame and is captured by reference, so this function may
        // not return before the queued close has run. It follows that start must see to it that
        // close is called in every case, failures included; otherwise the wait below never ends.
        start([guard, &closed] {
            post_to_ui([guard, &closed] {
                closed = true;
                if (guard) guard->done(1);
            });
        });
        // The close may be queued before the dialog runs its loop.
        if (!closed) dialog.exec();
        // Let a close still queued run while the flag it sets exists.
        while (!closed) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    ui.confirm = [owner, &networks](const std::wstring& question, std::vector<device_ptr>& devices) {
        QMessageBox box(QMessageBox::Information, QString::fromLatin1(application_title), with_mail_link(question, {}),
                        QMessageBox::NoButton, owner);
        std::wstring content = firmware_check_text(1726);
        const std::wstring support = support_contact_address();
        if (!support.empty()) content += L"\n\nSupport: " + support;
        box.setTextFormat(Qt::RichText);
        box.setInformativeText(with_mail_link(content, support));
        box.setTextInteractionFlags(Qt::TextBrowserInteraction);
        box.setObjectName(QStringLiteral("firmware_question"));
        QPushButton* all = box.addButton(q(firmware_check_text(1776)), QMessageBox::AcceptRole);
        QPushButton* choose = box.addButton(q(firmware_check_text(1777)), QMessageBox::ActionRole);
        QPushButton* cancel = box.addButton(q(firmware_check_text(1778)), QMessageBox::RejectRole);
        // Enter opens the device selection instead of updating everything at once.
        box.setDefaultButton(choose);
        box.setEscapeButton(cancel);
        all->setObjectName(QStringLiteral("update_all"));
        choose->setObjectName(QStringLiteral("choose_devices"));
        cancel->setObjectName(QStringLiteral("cancel"));
        box.exec();
        // With custom buttons the value of exec() is not meaningful, so the clicked button is
        // compared. Escape counts as the cancel button and gives 0.
        if (box.clickedButton() == all) return 1;
        if (box.clickedButton() == choose) return choose_devices(owner, networks, devices) ? 2 : 0;
        return 0;
    };
    ui.post_progress = [state](unsigned wparam, uint32_t lparam) {
        // The view is looked up when the queued call runs, not when the worker posts, so the
        // pointer is read on one thread only.
        post_to_ui([state, wparam, lparam] {
            if (state->view) state->view->handle(wparam, lparam);
        });
    };
    ui.run_progress = [owner, state](const std::function<void(std::function<void()>)>& start) {
        // The flag outlives a run; without this reset a cancel from an earlier run would stop the
        // new one at once.
        state->cancel->store(false);
        special_progress_view view(owner, state->cancel);
        view.setObjectName(QStringLiteral("special_progress"));
        // Set before start, so that the first reports already find the window.
        state->view = &view;
        auto closed = std::make_shared<std::atomic<bool>>(false);
        QPointer<special_progress_view> guard(&view);
        start([guard, closed] {
            post_to_ui([guard, closed] {
                closed->store(true);
                if (guard) guard->done(1);
            });
        });
        if (!closed->load()) view.exec();
        while (!closed->load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Reports still queued behind the close find no window.
        state->view = nullptr;
    };
    // Called from worker threads, hence the atomic; it touches nothing else of the shared state.
    ui.cancelled = [state] { return state->cancel->load(); };
    ui.support_address = [] { return support_contact_address(); };
    ui.report = [owner](const std::wstring& text, bool error) {
        QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information,
                        QString::fromLatin1(application_title), with_mail_link(text, support_contact_address()),
                        QMessageBox::Ok, owner);
        box.setTextFormat(Qt::RichText);
        box.setTextInteractionFlags(Qt::TextBrowserInteraction);
        box.exec();
    };
    return ui;
}

group_loader make_firmware_group_loader(std::function<updater_environment()> environment,
                                        std::function<void(unsigned, uint32_t)> post)
{
    // The updater allows one transfer at a time in the process: the buses'
    // groups take their turns instead of failing against each other.
    auto turn = std::make_shared<std::mutex>();
    // Copies of the loader share one mutex through the pointer. A group waits here for the whole
    // transfer of another bus, and the guard releases the turn even if the update throws.
    return [environment = std::move(environment), post = std::move(post), turn](
               CDALINetwork& network, const std::filesystem::path& image, uint32_t family, uint16_t key,
               const std::vector<device_ptr>& devices) {
        updater_environment env = environment ? environment() : default_updater_environment();
        // Replaces whatever post function the environment came with, so that progress reaches this
        // run's window.
        env.post = post;
        std::lock_guard guard(*turn);
        // shared_from_this requires that the network is already owned by a shared_ptr.
        firmware_updater updater(network.shared_from_this(), std::move(env), image, 255, static_cast<int>(family));
        updater.index = key;
        const int result = updater.run_for_devices(devices);
        // Result 2, devices found without software, is logged here as well; the code goes back to
        // the caller unchanged.
        if (result != 0) logging::warning("firmware group {:04x}: {}", key, result);
        return result;
    };
}

firmware_check_result run_recommended_device_updates(DALINetworkList& networks, QWidget* parent,
                                                     std::function<updater_environment()> environment)
{
    // Must come before the first call below, since calling an empty std::function throws. The
    // environment is built once here for the folder and again for each group.
    if (!environment) environment = [] { return default_updater_environment(); };
    if (!parent) parent = QApplication::activeWindow();
    const firmware_check_ui ui = make_firmware_check_ui(parent, networks);
    // The folder handed to the check is the environment's own private one, so image files and
    // updater agree on the place.
    const std::filesystem::path folder = environment().private_temp_folder;
    const firmware_check_result result =
        run_firmware_batch_check(networks, ui, make_firmware_group_loader(environment, ui.post_progress), folder);
    logging::info("firmware check: {} candidates, {} chosen, {} updated", result.candidates, result.chosen,
                  result.updated);
    return result;
}
