/*
 * Provides the panels and pages through which a gateway's polling flags, sensors and trigger
 * actions are shown and changed, and a device scan is started. Panels look the gateway up through
 * find_gateway each time they need it and load from or write to the node's settings, the edit
 * copy. Slow gateway requests run on a worker behind a progress dialog; their results are stored
 * afterwards on the user-interface thread. A finished scan posts a notice to the general page,
 * which has its sensor panel reload. install_ulvo_pages registers the factories for all of these
 * classes.
 */
#include "configurator/pages/dali2_control/ulvo/ulvo_pages.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QItemSelectionModel>
#include <QStandardItemModel>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "common/text/text.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/polling_adapters.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/io/control/dali2_ulvo_io.h"
#include "configurator/io/control/ulvo_settings.h"
#include "configurator/pages/dali2_control/ulvo/ulvo_dialogs.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"

namespace ulvo_pages {

namespace {

constexpr size_t polling_lines = 4;  // the entries the settings hold

std::wstring table_text(uint16_t id) { return get_localized_text(id, settings().language_id); }
QString table_qtext(uint16_t id) { return QString::fromStdWString(table_text(id)); }
QString utf8(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// Puts a titled frame around the panel's content and returns the layout inside it, to which the
// caller adds its controls. The outer margins are zero, so the frame reaches the panel's edges.
QVBoxLayout* framed(QWidget* panel, const QString& title, QGroupBox** box_out = nullptr)
{
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(title, panel);
    outer->addWidget(box);
    if (box_out) *box_out = box;
    return new QVBoxLayout(box);
}

// Waits for the period unless the work is asked to stop first; false then.
bool wait_unless_stopped(std::stop_token stop, std::chrono::milliseconds period)
{
    // Sleeps in slices of at most 20 ms, so a stop during a 500 ms wait is noticed after about 20
    // ms and not at the end. The steady clock keeps the period right when the system time is
    // changed. The last check catches a stop that arrived during the final slice.
    const auto until = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < until) {
        if (stop.stop_requested()) return false;
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(std::chrono::milliseconds(20), period));
    }
    return !stop.stop_requested();
}

// The sensors the gateway gave, into the network's own settings and from
// there into the node's edit copy (the user-interface thread: the workers
// touch neither). False, with neither changed, when the network's settings
// are of another class.
bool take_sensors(const gateway_view& gateway, const std::vector<ulvo_sensor>& sensors)
{
    // The cast is tested before anything is written, which is what keeps both copies unchanged on
    // failure.
    auto* bus = dynamic_cast<Ulvo_device_Settings*>(gateway.network->settings.get());
    if (!bus) return false;
    bus->sensors = sensors;
    // The valid bit is set for an empty list too: a gateway without sensors is a known state,
    // different from one not yet read.
    bus->set_bit_valid(ulvo_valid_bit::sensors, true);
    if (gateway.node) {
        gateway.node->sensors = sensors;
        gateway.node->set_bit_valid(ulvo_valid_bit::sensors, true);
    }
    return true;
}

}  // namespace

std::string sensor_value_text(double value)
{
    // Rounds to two decimals and then drops what carries no information: 21.50 becomes "21.5",
    // 20.00 becomes "20" and 3.456 becomes "3.46". Trailing zeros go only if there is a decimal
    // point, and the loop stops at it, so 100.00 becomes "100" and not "1". Infinity and NaN have
    // no point and pass through unchanged.
    std::string text = fmt::format("{:.2f}", value);
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

std::string sensor_address_text(int32_t line, int32_t address, int32_t instance)
{
    return fmt::format("[{}] A{} iN{}", line, address, instance);
}

gateway_view find_gateway(const DeviceSubpageInterface& panel)
{
    // The view is either complete or empty: if the network or the settings are of another class,
    // neither part is set, and callers need just one test. The view shares ownership of the
    // network, but the node is a plain pointer to settings owned elsewhere, so a view is fetched
    // anew per operation and not kept in a panel.
    gateway_view view;
    auto network = std::dynamic_pointer_cast<KIRT_Websocket_DALI_Network>(panel.get_network());
    if (!network) return view;
    auto* node = dynamic_cast<Ulvo_device_Settings*>(panel.get_device_settings());
    if (!node) return view;
    view.network = std::move(network);
    view.node = node;
    return view;
}

// ---- 82 device scan ----

ulvo_scan_panel::ulvo_scan_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {541});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    scan_button = new QPushButton(table_qtext(207), this);
    scan_button->setProperty("dlg_item_id", 3050);
    row->addWidget(scan_button);
    auto* hint = new enh_text_hint_pic(table_text(208), table_text(209), 21, 1.618034f, this);
    hint->setProperty("dlg_item_id", 5017);
    // The icon takes its size from the button's preferred height, so the button must have its text
    // before this call.
    show_information_icon(*hint, scan_button->sizeHint().height());
    row->addWidget(hint);
    row->addStretch(1);
    // 20 dialog units high, four twelfths of the host's width.
    setFixedHeight(dialog_units_to_pixels_y(this, 20));
    keep_panel_fitted_to_host(*this, 4);
    connect(scan_button, &QPushButton::clicked, this, [this] { O_scan_click(); });
}

// Runs in steps: count the devices the gateway knows, ask the user if there are any, start the
// scan and follow it to its end, then store the sensors and notify the page. Leaving at an earlier
// step changes no settings.
void ulvo_scan_panel::O_scan_click()
{
    const gateway_view gateway = find_gateway(*this);
    if (!gateway) return;
    auto io = std::make_shared<dali2_ulvo_io>(gateway.network);
    const std::wstring title = table_text(207);

    // The count and the start are requests to the gateway over the network,
    // each waiting up to the transport's timeout (30 s) for a silent
    // gateway. They run on the worker behind the progress dialog: on the
    // user-interface thread a fault on the line would freeze the window that
    // long, and a window that stops answering may be closed by the desktop
    // with the user's unsaved edits.
    int known = 0;
    // The counter is filled on the worker and read after the call has come back with done; any
    // other end leaves quietly.
    if (run_bus_action_with_progress(this, title, bus_action{nullptr, "Counting the IoT gateway's devices"},
                                     [&](bus_action_progress&) { known = io->count_known_devices(); }) !=
        bus_action_end::done)
        return;
    // With a count of zero the scan starts without a question. One device has its own sentence,
    // while the text for several has a placeholder for the number.
    if (known > 0) {
        const std::wstring question =
            known == 1 ? table_text(210) : fmt::format(fmt::runtime(table_text(211)), known);
        if (app_message_box(question, MB_YESNO | MB_ICONQUESTION, 0, this) != IDYES) return;
    }

    // Two results that the worker fills and this thread reads after the action has ended: started
    // tells whether the gateway accepted the scan, found holds the sensors only if they were read
    // successfully.
    bool started = false;
    std::optional<std::vector<ulvo_sensor>> found;
    const std::shared_ptr<CDALINetwork> network = gateway.network;
    const std::chrono::milliseconds period = poll_period;
    const bus_action_end end = run_bus_action_with_progress(
        this, title, bus_action{nullptr, "Ulvo devices scan"}, [&](bus_action_progress& progress) {
            started = io->start_device_scan();
            // A refused start ends the action normally. The message for it is shown further down,
            // because message boxes belong on the user-interface thread.
            if (!started) return;
            progress.set_range(100);
            // The gateway is asked every period on a periodic task's thread
            // until the scan has ended or the gateway no longer answers; this
            // worker waits for that (or for a stop) and then stops the task.
            std::atomic<bool> ended{false};
            std::mutex ended_lock;
            // The _any variant is needed because it can wait with a stop token, which
            // std::condition_variable cannot. A cancel by the user thus wakes the worker at once
            // and not at the next poll.
            std::condition_variable_any ended_signal;
            // The flag is set under the lock so that the change cannot fall between the waiter's
            // test of the flag and its going to sleep, where the notification would be lost.
            const auto finish = [&] {
                {
                    const std::lock_guard lock(ended_lock);
                    ended = true;
                }
                ended_signal.notify_all();
            };
            // The callback refers to this worker's local variables, so the task must be stopped
            // before they go out of scope.
            periodic_task poller(
                [&] {
                    // The task may fire again after finish() and before it is stopped; such a tick
                    // must not ask the gateway or read the sensors a second time.
                    if (ended.load() || progress.stop_token().stop_requested()) return;
                    logging::set_thread_name("Ulvo devices scan");
                    const std::optional<ulvo_scan_status> answer = io->read_scan_status();
                    if (!answer || !answer->valid) {
                        // The gateway no longer answers: nothing read.
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                        finish();
                        return;
                    }
                    const ulvo_scan_status& state = *answer;
                    // The range was set to 100 above, and the clamp keeps a value reported outside
                    // 0 to 100 within it.
                    progress.set_position(std::clamp(state.progress, 0, 100));
                    progress.set_text(utf8_to_wstring(fmt::format("Status: {}, gears {}, read_sensors {}.", state.status,
                                                                  state.found, state.found_sensors)));
                    // The scan counts as over when the progress is 100 or the status is one of the
                    // three named ones, whichever comes first. A progress of 60 with any other
                    // status just waits for the next tick; "cancelled" ends the wait even at 60,
                    // and the sensors are still read then.
                    if (state.progress != 100 && state.status != "done" && state.status != "cancelled" &&
                        state.status != "not started")
                        return;
                    // Read into a scratch object; the UI thread stores the list.
                    Ulvo_device_Settings scratch;
                    // On a failed read the optional stays empty, which later leaves the stored
                    // sensors untouched. An empty list that was read successfully does replace
                    // them.
                    if (io->read_sensors(*network, scratch) == io_success) found = std::move(scratch.sensors);
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    finish();
                },
                {}, static_cast<int32_t>(period.count()));
            poller.start();
            {
                std::unique_lock lock(ended_lock);
                // Returns when finish() was called or a stop was requested. In the second case the
                // flag may still be false, so the code after it must not assume that the scan has
                // ended.
                ended_signal.wait(lock, progress.stop_token(), [&] { return ended.load(); });
            }
            poller.stop();
        });
    // A cancelled or failed action drops the result, even if sensors had already been read.
    if (end != bus_action_end::done) return;
    if (!started) {
        app_message_box(table_text(202), MB_OK | MB_ICONERROR, 0, this);
        return;
    }
    // Sensors that have no settings of the gateway to go to: nothing to reload.
    if (!found || !take_sensors(gateway, *found)) return;
    // The sensor list is on another panel, so the notice goes to the general page found up the
    // parent chain. postEvent hands the event over to Qt, which deletes it after delivery; the
    // handler runs later from the event loop and not inside this click. The value 1 is the one the
    // page's event method acts on.
    for (QObject* o = parent(); o; o = o->parent())
        if (auto* general = dynamic_cast<dali2_ulvo_general_page*>(o)) {
            QApplication::postEvent(general, new page_notice(reload_sensors_message, 1, 0));
            break;
        }
}

// ---- 79 line polling ----

line_scan_selection_panel::line_scan_selection_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {526});
    QVBoxLayout* column = framed(this, table_qtext(193), &frame);
    frame->setProperty("dlg_item_id", 1602);
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(dialog_units_to_pixels_x(this, 4));
    for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, 1);
    column->addLayout(grid_);
    // At least 49 dialog units high (it grows with the rows of lines), the
    // host's whole width.
    setMinimumHeight(dialog_units_to_pixels_y(this, 49));
    keep_panel_fitted_to_host(*this, 12);
    // The controls are built here and again on each load, as the number of lines can differ by
    // then.
    build_line_controls();
    follow_window_enable();
}

void line_scan_selection_panel::build_line_controls()
{
    // Brings the visible groups in line with the gateway's lines. Groups are created once and
    // afterwards only hidden or shown: going from 4 lines to 2 hides groups 2 and 3, and going
    // back to 4 shows them again without creating any.
    const gateway_view gateway = find_gateway(*this);
    // Without a gateway there are no lines. The upper limit keeps each line number a valid index
    // into the polling entries: a network with 6 lines gets 4 groups.
    const int lines = gateway ? static_cast<int>(std::min(gateway.network->get_lines().size(), polling_lines)) : 0;
    if (lines == lines_built_) return;
    // Starts at the number of groups that already exist, which can be larger than lines; then
    // nothing is created.
    for (int n = static_cast<int>(controls.size()); n < lines; ++n) {
        line_controls c;
        c.group = new QGroupBox(QString::fromStdWString(fmt::format(fmt::runtime(table_text(194)), n)), frame);
        c.group->setProperty("dlg_item_id", 5002 + n);
        auto* boxes = new QVBoxLayout(c.group);
        // 4 dialog units above each box.
        const QMargins inside = boxes->contentsMargins();
        boxes->setContentsMargins(inside.left(), dialog_units_to_pixels_y(this, 4), inside.right(), inside.bottom());
        boxes->setSpacing(dialog_units_to_pixels_y(this, 4));
        c.query_status = new QCheckBox(table_qtext(195), c.group);
        c.query_status->setProperty("dlg_item_id", 5010 + n);
        c.query_level = new QCheckBox(table_qtext(196), c.group);
        c.query_level->setProperty("dlg_item_id", 5018 + n);
        boxes->addWidget(c.query_status);
        boxes->addWidget(c.query_level);
        // The clicked signal is not sent by setChecked, so loading the settings does not mark the
        // page as modified.
        for (QCheckBox* box : {c.query_status, c.query_level})
            connect(box, &QCheckBox::clicked, this, [this] { notify_modified(); });
        grid_->addWidget(c.group, n / 4, n % 4);
        controls.push_back(c);
    }
    for (int n = 0; n < static_cast<int>(controls.size()); ++n)
        controls[static_cast<size_t>(n)].group->setVisible(n < lines);
    // Holds the number of visible lines, not of created groups; loading and storing run up to this
    // number and skip hidden groups.
    lines_built_ = lines;
}

void line_scan_selection_panel::load_from_settings(int)
{
    build_line_controls();
    const gateway_view gateway = find_gateway(*this);
    if (!gateway) return;
    for (int n = 0; n < lines_built_; ++n) {
        const line_controls& c = controls[static_cast<size_t>(n)];
        // An entry whose valid bit is not set shows both boxes unchecked, whatever its fields
        // contain.
        const bool known = gateway.node->is_bit_valid(ulvo_valid_bit::first_polling_line + static_cast<unsigned>(n));
        const ulvo_polling_entry& entry = gateway.node->polling[static_cast<size_t>(n)];
        c.query_status->setChecked(known && entry.query_status);
        c.query_level->setChecked(known && entry.query_actual_level);
    }
}

bool line_scan_selection_panel::store_to_settings(int)
{
    const gateway_view gateway = find_gateway(*this);
    if (!gateway) return false;
    // Writes each visible line and marks it valid, including lines that were not valid before;
    // their boxes are then stored as they stand. The entries of lines that are not shown keep
    // their values and their bits.
    for (int n = 0; n < lines_built_; ++n) {
        const line_controls& c = controls[static_cast<size_t>(n)];
        ulvo_polling_entry& entry = gateway.node->polling[static_cast<size_t>(n)];
        entry.query_status = c.query_status->isChecked();
        entry.query_actual_level = c.query_level->isChecked();
        gateway.node->set_bit_valid(ulvo_valid_bit::first_polling_line + static_cast<unsigned>(n), true);
    }
    return true;
}

// ---- 80 sensors ----

ulvo_sensor_panel::ulvo_sensor_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {647});
    QGroupBox* frame = nullptr;
    QVBoxLayout* column = framed(this, QStringLiteral("Sensorabfrage"), &frame);
    frame->setProperty("dlg_item_id", 2514);
    refresh_button = new QPushButton(QStringLiteral("Sensorwerte abfragen"), this);
    refresh_button->setProperty("dlg_item_id", 2504);
    auto* row = new QHBoxLayout;
    row->addWidget(refresh_button);
    row->addStretch(1);
    column->addLayout(row);
    list = new QTreeWidget(this);
    list->setProperty("dlg_item_id", 1660);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHeaderLabels({table_qtext(197), table_qtext(198), table_qtext(199), table_qtext(200), table_qtext(201)});
    list->setMinimumSize(560, 160);
    // The columns share the list's client width whatever width the list is
    // given; the last column does not take the rest.
    list->header()->setStretchLastSection(false);
    // The filter sits on the viewport because its width is the space the columns really have,
    // without the frame and a vertical scroll bar.
    list->viewport()->installEventFilter(this);
    // Gives the columns their first widths; later ones follow from the resize events.
    size_columns();
    column->addWidget(list, 1);
    // The host's whole width.
    keep_panel_fitted_to_host(*this, 12);
    connect(refresh_button, &QPushButton::clicked, this, [this] { refresh(); });
}

void ulvo_sensor_panel::size_columns()
{
    // Adding 50 before dividing by 100 rounds to the nearest pixel: at 560 the widths are 67, 196,
    // 84, 84 and 101. The shares add up to 95, so a strip at the right edge stays free and
    // rounding does not make the columns wider than the list.
    const int width = list->viewport()->width();
    const int shares[5] = {12, 35, 15, 15, 18};
    for (int c = 0; c < 5; ++c) list->setColumnWidth(c, (width * shares[c] + 50) / 100);
}

bool ulvo_sensor_panel::eventFilter(QObject* watched, QEvent* event)
{
    // Only observes the resize; the event is passed on to the base class, so the viewport still
    // gets it.
    if (list && watched == list->viewport() && event->type() == QEvent::Resize) size_columns();
    return default_panel::eventFilter(watched, event);
}

void ulvo_sensor_panel::load_from_settings(int)
{
    // Shows what the node's settings hold and asks the gateway nothing. The list is emptied first,
    // so without a gateway it ends up empty.
    list->setUpdatesEnabled(false);
    list->clear();
    if (const gateway_view gateway = find_gateway(*this))
        for (const ulvo_sensor& s : gateway.node->sensors) {
            auto* item = new QTreeWidgetItem(list);
            item->setText(0, QString::number(s.id));
            item->setText(1, utf8(s.name));
            item->setText(2, utf8(s.unit));
            item->setText(3, QString::fromStdString(sensor_value_text(s.value)));
            item->setText(4, QString::fromStdString(sensor_address_text(s.line, s.address, s.instance_number)));
        }
    list->setUpdatesEnabled(true);
}

int ulvo_sensor_panel::refresh()
{
    // Returns the number of sensors read, which can be 0, or -1 if there is no gateway or the
    // request brought no result.
    const gateway_view gateway = find_gateway(*this);
    if (!gateway) return -1;
    auto io = std::make_shared<dali2_ulvo_io>(gateway.network);
    // The optional keeps "no answer" apart from "no sensors"; only the second leads to the message
    // below.
    std::optional<std::vector<ulvo_sensor>> sensors;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Sensors refreshing in progress.", bus_action{nullptr, "Refreshing the IoT gateway's sensors"},
        [&](bus_action_progress& progress) {
            progress.set_text(L"Sensors refreshing in progress.");
            progress.set_marquee(true);  // the gateway tells no progress
            // A cancel within this half second ends the work before any request is sent, and
            // sensors stays empty.
            if (!wait_unless_stopped(progress.stop_token(), std::chrono::milliseconds(500))) return;
            sensors = io->refresh_sensors();
        });
    // Failed, cancelled or refused: nothing changes and nothing is told.
    if (end != bus_action_end::done || !sensors) return -1;
    // Storing comes before load_from_settings, which fills the list from the node and would
    // otherwise show the old values.
    take_sensors(gateway, *sensors);
    if (sensors->empty()) app_message_box(table_text(242), MB_OK | MB_ICONINFORMATION, 0, this);
    load_from_settings(0);
    return static_cast<int>(sensors->size());
}

// ---- 81 trigger actions ----

ulvo_trigger_actions_panel::ulvo_trigger_actions_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    OnInitDialog();
}

bool ulvo_trigger_actions_panel::OnInitDialog()
{
    apply_dialog_template(this, {408});
    // Held as a member so that the modal run can be replaced. It has to be set before the first
    // click, as new_record and edit_selected call it without a test.
    run_editor = [](dali2_ulvo_trigger_actions_dialog& d) { return d.exec() == QDialog::Accepted; };
    // Caption, list and button row stand top to bottom in box layouts: the
    // list takes the height the other two leave, the buttons side by side.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("Trigger Actions:"), this);
    caption->setProperty("dlg_item_id", 2478);
    column->addWidget(caption);
    // The highlighted list in report view, whole rows selected.
    list = new HighlightedListCtrl(this);
    list->setProperty("dlg_item_id", 2477);
    // The list is the model's parent and deletes it. The three columns are the id, the enabled
    // mark and the name, in the order in which load_from_settings appends them.
    rows = new QStandardItemModel(0, 3, list);
    rows->setHorizontalHeaderLabels({table_qtext(197), table_qtext(204), table_qtext(203)});
    list->setModel(rows);
    // Editing in the cells is off, so a double-click leads only to the editor dialog and the rows
    // cannot differ from the records.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Several rows can be selected at once, which Delete handles together; Edit does nothing
    // unless exactly one is selected.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumSize(560, 200);
    // The panel takes the full width of its host.
    keep_panel_fitted_to_host(*this, 12);
    // The columns share the list's client width (10 %, 10 %, 79 %) whatever
    // width the list is given; the last column does not take the rest.
    list->header()->setStretchLastSection(false);
    list->viewport()->installEventFilter(this);
    size_columns();
    column->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    new_button = new QPushButton(QStringLiteral("New…"), this);
    edit_button = new QPushButton(QStringLiteral("Edit…"), this);
    delete_button = new QPushButton(QStringLiteral("Delete"), this);
    new_button->setProperty("dlg_item_id", 2135);
    edit_button->setProperty("dlg_item_id", 2134);
    delete_button->setProperty("dlg_item_id", 1670);
    for (QPushButton* b : {new_button, edit_button, delete_button}) row->addWidget(b);
    row->addStretch(1);
    column->addLayout(row);
    connect(new_button, &QPushButton::clicked, this, [this] { new_record(); });
    connect(edit_button, &QPushButton::clicked, this, [this] { edit_selected(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_selected(); });
    connect(list, &QAbstractItemView::doubleClicked, this, [this] { edit_selected(); });
    return true;
}

void ulvo_trigger_actions_panel::size_columns()
{
    const int width = list->viewport()->width();
    // Rounded as in the sensor list: at 560 the columns are 56, 56 and 442 pixels wide, together
    // 554.
    const int shares[3] = {10, 10, 79};
    for (int c = 0; c < 3; ++c) list->setColumnWidth(c, (width * shares[c] + 50) / 100);
}

bool ulvo_trigger_actions_panel::eventFilter(QObject* watched, QEvent* event)
{
    if (list && watched == list->viewport() && event->type() == QEvent::Resize) size_columns();
    return default_panel::eventFilter(watched, event);
}

void ulvo_trigger_actions_panel::load_from_settings(int)
{
    setUpdatesEnabled(false);
    // Row i shows trigger_actions[i]. Editing and deleting use the row number as the index into
    // that vector, so the rows must not be sorted or filtered on their own, and each change to the
    // vector needs this reload. A negative id is shown as "*" and an enabled record by a filled
    // circle.
    rows->removeRows(0, rows->rowCount());
    if (const gateway_view gateway = find_gateway(*this))
        for (const trigger_action& r : gateway.node->trigger_actions)
            rows->appendRow({new QStandardItem(r.id < 0 ? QStringLiteral("*") : QString::number(r.id)),
                             new QStandardItem(r.enabled ? QString(QChar(0x25CF)) : QString()),
                             new QStandardItem(utf8(r.name))});
    setUpdatesEnabled(true);
}

namespace {

// The selected rows in list order.
std::vector<int> selected_rows(const QAbstractItemView& list)
{
    // The result is ascending and free of duplicates, since each row is tested once from the top.
    // A list without a model or selection gives an empty result.
    std::vector<int> rows;
    const QItemSelectionModel* selection = list.selectionModel();
    const int count = list.model() ? list.model()->rowCount() : 0;
    for (int i = 0; i < count; ++i)
        if (selection && selection->isRowSelected(i, QModelIndex())) rows.push_back(i);
    return rows;
}

}  // namespace

// The panel changes the node's lists in place; the page's Write brings them
// to the gateway, so each change marks the page modified.
void ulvo_trigger_actions_panel::new_record()
{
    dali2_ulvo_trigger_actions_dialog editor(this);
    if (!run_editor(editor)) return;
    // The gateway is looked up after the editor has closed, as the node could have changed during
    // the modal run. If it is gone, the new record is dropped.
    const gateway_view gateway = find_gateway(*this);
    if (!gateway) return;
    gateway.node->trigger_actions.push_back(editor.record);
    load_from_settings(0);
    notify_modified();
}

void ulvo_trigger_actions_panel::edit_selected()
{
    const std::vector<int> rows = selected_rows(*list);
    if (rows.size() != 1) return;
    const gateway_view gateway = find_gateway(*this);
    if (!gateway) return;
    const size_t index = static_cast<size_t>(rows.front());
    if (index >= gateway.node->trigger_actions.size()) return;
    // The editor gets a copy, so a cancelled dialog leaves the node's record as it was.
    dali2_ulvo_trigger_actions_dialog editor(this, gateway.node->trigger_actions[index]);
    if (!run_editor(editor)) return;
    // The editor ran modally: the list may have been reloaded meanwhile.
    const gateway_view after = find_gateway(*this);
    if (!after || index >= after.node->trigger_actions.size()) return;
    after.node->trigger_actions[index] = editor.record;
    load_from_settings(0);
    notify_modified();
}

void ulvo_trigger_actions_panel::delete_selected()
{
    const gateway_view gateway = find_gateway(*this);
    if (!gateway) return;
    std::vector<int> rows = selected_rows(*list);
    std::sort(rows.begin(), rows.end());
    auto& records = gateway.node->trigger_actions;
    bool removed = false;
    // Erases from the highest index down, so that the smaller ones stay correct. With rows 1 and 3
    // selected, erasing 1 first would move the old record 3 to position 2 and the next step would
    // hit the wrong one. The size test skips rows that no longer have a record.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (static_cast<size_t>(*it) < records.size()) {
            records.erase(records.begin() + *it);
            removed = true;
        }
    // If no record was erased, the page is not marked as modified.
    if (!removed) return;
    load_from_settings(0);
    notify_modified();
}

// ---- pages ----

// Both pages start at the size of their template, 414 x 128 dialog units:
// the room the modular layout places their panels in.
dali2_ulvo_general_page::dali2_ulvo_general_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    apply_dialog_template(this, {491, 414, 128});
}

dali2_ulvo_triger_action_page::dali2_ulvo_triger_action_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    apply_dialog_template(this, {491, 414, 128});
}

bool dali2_ulvo_general_page::event(QEvent* e)
{
    // The cast below relies on the event number alone, so whoever posts this number must post a
    // page_notice. A notice with a value other than 1 is consumed without effect.
    if (e->type() == QEvent::User + reload_sensors_message) {
        if (static_cast<page_notice*>(e)->wparam == 1)
            if (const auto panel = get_or_create_panel(ulvo_sensor_panel::panel_id)) panel->load_from_settings(0);
        return true;
    }
    return base_modular_device_panel::event(e);
}

void install_ulvo_pages()
{
    // Both pages and all four panels are registered under the id constants of their classes.
    // Lookups use the same constants, as the event method above does with
    // ulvo_sensor_panel::panel_id, so a new panel class needs its own line here.
    modular_subpage_interface<dali2_ulvo_general_page, dali2_ulvo_general_page::page_id>::register_factory();
    modular_subpage_interface<dali2_ulvo_triger_action_page, dali2_ulvo_triger_action_page::page_id>::register_factory();
    panel_variant<ulvo_scan_panel, ulvo_scan_panel::panel_id>::register_factory();
    panel_variant<line_scan_selection_panel, line_scan_selection_panel::panel_id>::register_factory();
    panel_variant<ulvo_sensor_panel, ulvo_sensor_panel::panel_id>::register_factory();
    panel_variant<ulvo_trigger_actions_panel, ulvo_trigger_actions_panel::panel_id>::register_factory();
}

}  // namespace ulvo_pages
