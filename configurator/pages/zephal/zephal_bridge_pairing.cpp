#include "configurator/pages/zephal/zephal_bridge_pairing.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stop_token>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/io/bank_transfer.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/control/zephal_bridge_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/animation_control.h"
#include "configurator/ui/charts.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/user_action_waiting_dialog.h"

using namespace zephal_banks;

namespace {

QString q(const std::wstring& text) { return QString::fromStdWString(text); }
std::wstring localized(uint16_t id) { return get_localized_text(id, settings().language_id); }
bool german() { return settings().language_id == 0; }

Zephal2Bridge_DeviceSettings* bridge_of(BaseDeviceSettings* s) { return dynamic_cast<Zephal2Bridge_DeviceSettings*>(s); }

found_device from_entry(const radio_device_entry& e)
{
    return {e.id, e.product_code, static_cast<int8_t>(e.second_byte), e.extra};
}

radio_device_entry to_entry(const found_device& d)
{
    return {d.serial, d.type_code, static_cast<uint8_t>(d.signal), d.version};
}

zephal_ask default_ask(QWidget* parent)
{
    return [parent](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, parent); };
}

constexpr int signal_column = 4;
constexpr int spinner_frame_ms = 20;
constexpr int signal_role = Qt::UserRole + 1;

// Column 4 of a row heard by the search carries its signal byte as item
// data; the cell is drawn by paint_signal_cell.
class signal_bars_delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cell keeps its own text beside the bars: for a bridge whose
        // column 4 is "Version" the row puts the found device's version there
        // (show_rows), which the signal class's text would paint over; the
        // bars already show the class, and the version decides whether the
        // device can be paired.
        const int signal = index.data(signal_role).toInt();
        if (index.column() != signal_column || signal == 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, background.widget);
        paint_signal_cell(*painter, option.rect, static_cast<int8_t>(signal), index.data().toString());
    }
};

void leave_focus(QWidget* w)
{
    if (w->hasFocus()) w->nextInFocusChain()->setFocus();
    w->setEnabled(false);
}

}  // namespace

signal_class classify_signal(int8_t signal)
{
    struct band {
        int low, high, bars;
        uint16_t text;
    };
    static constexpr band bands[] = {{-128, -90, 0, 110}, {-89, -85, 1, 111}, {-84, -70, 2, 112},
                                     {-69, -60, 3, 113},  {-59, -1, 4, 114}};
    for (const band& b : bands)
        if (signal >= b.low && signal <= b.high) return {b.bars, localized(b.text)};
    return {0, L"invalid"};
}

void paint_signal_cell(QPainter& painter, const QRect& cell, int8_t signal, const QString& text)
{
    // Two horizontal dialog units: half an average character.
    const int inset = std::max(1, painter.fontMetrics().averageCharWidth() / 2);
    const QRect inner = cell.adjusted(inset, 0, -inset, 0);
    const int side = std::min(inner.height(), inner.width());
    if (side <= 0) return;
    const QRect square(inner.right() - side + 1, inner.top() + (inner.height() - side) / 2, side, side);
    painter.save();
    painter.setPen(Qt::black);
    painter.drawText(inner.adjusted(0, 0, -side - inset, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.fillRect(square, Qt::white);
    const int bars = classify_signal(signal).bars;
    const int step = std::max(1, cell.height() / 6);
    const int width = std::max(1, side / 5);
    const int gap = std::max(1, (side - 4 * width) / 5);
    for (int k = 0; k < 4; ++k) {
        const int height = std::min(side, step * (k + 1));
        const QRect bar(square.left() + gap + k * (width + gap), square.bottom() + 1 - height, width, height);
        painter.fillRect(bar, QColor(0x20, 0x50, 0xFF, k < bars ? 0xFF : 0x20));
    }
    painter.restore();
}

std::vector<pairing_row> merge_pairing_rows(const std::vector<found_device>& paired, std::vector<found_device> found)
{
    std::vector<pairing_row> rows;
    for (const found_device& p : paired) {
        auto hit = std::find_if(found.begin(), found.end(), [&](const found_device& f) {
            return f.serial == p.serial && f.type_code == p.type_code;
        });
        if (hit != found.end()) {
            rows.push_back({pairing_row::paired | pairing_row::found, *hit});
            found.erase(hit);
        } else {
            rows.push_back({pairing_row::paired, p});
        }
    }
    for (const found_device& f : found) rows.push_back({pairing_row::found, f});
    return rows;
}

std::vector<std::wstring> signal_column_texts(const base_memory_bank& statistics, unsigned count)
{
    std::vector<std::wstring> out(count);
    for (unsigned i = 0; i < count; ++i) {
        const std::optional<slave_signal_counts_t> c = slave_signal_counts(statistics, i);
        if (!c) continue;
        // Tenths of a percent in 24 bits (none without a reference), shown
        // as whole percent.
        const uint64_t tenths = c->reference == 0 ? 0 : (uint64_t{c->count} * 1000 / c->reference) & 0xFFFFFF;
        out[i] = tenths / 10 == 0 ? std::wstring(L"-") : std::to_wstring(tenths / 10) + L"%";
    }
    return out;
}

// ---- pairing dialog ----

namespace {

// The dialog's list header: column 0 ("Pair") carries a check box ahead of
// its text. Ticking or unticking rows leaves it as it is: the rows' own
// boxes alone make the pairing list.
class pair_check_header : public QHeaderView {
public:
    explicit pair_check_header(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setProperty("check_box_section", 0);
        set_state(Qt::Unchecked);
    }
    void set_state(Qt::CheckState state)
    {
        state_ = state;
        setProperty("check_state", int(state));
        viewport()->update();
    }

protected:
    int box_size() const { return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this); }
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override
    {
        if (logical != 0) {
            QHeaderView::paintSection(painter, rect, logical);
            return;
        }
        painter->save();
        QStyleOptionHeader section;
        initStyleOption(&section);
        section.rect = rect;
        section.section = logical;
        style()->drawControl(QStyle::CE_HeaderSection, &section, painter, this);
        QStyleOptionButton box;
        const int size = box_size();
        box.rect = QRect(rect.left() + 3, rect.center().y() - size / 2, size, size);
        box.state = QStyle::State_Enabled | (state_ == Qt::Checked            ? QStyle::State_On
                                             : state_ == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                                              : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
        section.rect = rect.adjusted(size + 6, 0, 0, 0);
        section.text = model() ? model()->headerData(logical, orientation(), Qt::DisplayRole).toString() : QString();
        section.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        style()->drawControl(QStyle::CE_HeaderLabel, &section, painter, this);
        painter->restore();
    }
    QSize sectionSizeFromContents(int logical) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logical);
        if (logical == 0) size.rwidth() += box_size() + 6;
        return size;
    }

private:
    Qt::CheckState state_ = Qt::Unchecked;
};

}  // namespace

Zephal2Bridge_pairing_dialog::Zephal2Bridge_pairing_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent)
    : QDialog(parent), ask(default_ask(this)), device_(std::move(device))
{
    apply_dialog_template(this, {588, 0, 0, nullptr, 0});
    setWindowTitle(QStringLiteral("Zephal-2 Bridge pairing"));
    // The hints are given so that the close box can be switched on its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    auto* outer = new QVBoxLayout(this);
    auto* found_label = new QLabel(QStringLiteral("Gefundene Geräte:"), this);
    found_label->setProperty("dlg_item_id", 3155);
    outer->addWidget(found_label);
    list = new QTreeWidget(this);
    list->setProperty("dlg_item_id", 1659);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* header = new pair_check_header(list);
    list->setHeader(header);
    const bool is_453 = device_ && device_->is_type_453_bridge();
    list->setHeaderLabels({q(localized(132)), q(localized(128)), q(localized(129)), q(localized(98)),
                           q(localized(is_453 ? 131 : 133))});
    list->setItemDelegateForColumn(signal_column, new signal_bars_delegate(list));
    outer->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    search_button = new QPushButton(q(localized(96)), this);
    save_button = new QPushButton(QStringLiteral("Speichern"), this);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    search_button->setProperty("dlg_item_id", 2872);
    save_button->setProperty("dlg_item_id", 2871);
    cancel_button->setProperty("dlg_item_id", 2);
    buttons->addWidget(search_button);
    // The busy spinner beside the search button, as high as the button,
    // shown and played only while a search runs.
    search_animation = new animation_control(this);
    search_animation->setObjectName("search_animation");
    search_animation->setProperty("dlg_item_id", 3378);
    const int spinner = search_button->sizeHint().height();
    search_animation->setFixedSize(spinner, spinner);
    for (const shared_picture& frame : make_spinner_frames(static_cast<float>(spinner)))
        search_animation->add_frame(frame);
    search_animation->setVisible(false);
    buttons->addWidget(search_animation);
    buttons->addStretch(1);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    outer->addLayout(buttons);
    list->header()->setStretchLastSection(false);
    list->header()->setMinimumSectionSize(1);
    resize(560, 360);
    fit_columns();
    connect(search_button, &QPushButton::clicked, this, [this] { toggle_search(); });
    connect(save_button, &QPushButton::clicked, this, [this] {
        if (save()) accept();
    });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    show_rows(false);
}

void Zephal2Bridge_pairing_dialog::fit_columns()
{
    static constexpr double shares_de[] = {0.153, 0.26, 0.21, 0.17, 0.19}, shares_en[] = {0.10, 0.26, 0.20, 0.21, 0.20};
    const int width = list->viewport()->width();
    for (int c = 0; c < 5; ++c)
        list->setColumnWidth(c, static_cast<int>(std::lround(width * (german() ? shares_de[c] : shares_en[c]))));
}

void Zephal2Bridge_pairing_dialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fit_columns();
}

Zephal2Bridge_pairing_dialog::~Zephal2Bridge_pairing_dialog()
{
    if (search_.joinable()) {
        search_.request_stop();
        search_.join();
    }
}

void Zephal2Bridge_pairing_dialog::reject()
{
    if (searching()) return;
    QDialog::reject();
}

void Zephal2Bridge_pairing_dialog::closeEvent(QCloseEvent* event)
{
    if (searching()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Zephal2Bridge_pairing_dialog::allow_close(bool allowed)
{
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowCloseButtonHint, allowed);
    // Changing a flag hides a shown window.
    if (shown) show();
}

void Zephal2Bridge_pairing_dialog::toggle_search()
{
    if (searching()) {
        stop_search();
        return;
    }
    if (!device_ || !device_->get_network()) {
        ask(localized(79), MB_OK | MB_ICONERROR);
        return;
    }
    ticks_ = 0;
    save_button->setEnabled(false);
    cancel_button->setEnabled(false);
    search_button->setText(q(localized(17)));
    allow_close(false);
    search_animation->setVisible(true);
    search_animation->start(spinner_frame_ms);
    QPointer<Zephal2Bridge_pairing_dialog> self(this);
    const std::shared_ptr<CDALIDevice> device = device_;
    // The token is held from the start of the search to its stop, so that no
    // other operation's frames (a DTR preset above all) fall between the
    // search's keep-alive writes and bank reads; the stop comes from this
    // dialog, not from the interface's abort, so that the bridge is told to
    // end its search.
    search_ = std::jthread([self, device, this](std::stop_token stop) {
        bus_action_run run(bus_action::on(*device, "Zephal Bridge search"));
        if (!run.started()) {
            const std::string holder = run.holder_name();
            post_to_page(self, [this, holder] {
                ask(page_text(1387, L"Another DALI Bus operation is in progress") + L" (" +
                        std::wstring(holder.begin(), holder.end()) + L")",
                    MB_OK | MB_ICONERROR);
                search_failed();
            });
            return;
        }
        run.run([&](bus_action_progress&) {
            device_io_session session(device, true);
            if (!Zephal2BridgeIO::start_search(*device)) {
                // Stopped as by the stop button: the bridge may have taken
                // part of the start, so it is told to end its scan.
                Zephal2BridgeIO::stop_search(*device);
                post_to_page(self, [this] {
                    ask(localized(71), MB_OK | MB_ICONERROR);
                    search_failed();
                });
                return;
            }
            bool first = true;
            while (!stop.stop_requested()) {
                if (!first) Zephal2BridgeIO::keep_device_search_running(*device);
                first = false;
                std::vector<found_device> found;
                for (const radio_device_entry& e : Zephal2BridgeIO::read_found_devices(*device))
                    found.push_back(from_entry(e));
                if (device->is_type_453_bridge() && Zephal2BridgeIO::read_found_versions(*device)) {
                    const auto held = device->settings;
                    if (auto* s = bridge_of(held.get()); s && s->has_memory_bank(versions))
                        for (size_t j = 0; j < found.size(); ++j)
                            found[j].version = found_device_version(s->find_bank(versions), static_cast<unsigned>(j));
                }
                take_found(std::move(found));
                post_to_page(self, [this] {
                    ++ticks_;
                    show_rows(true);
                });
                // A second from the end of one poll to the next, as the
                // program's periodic tasks count it: a slow bus stretches
                // the cycle rather than stacking polls.
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
                while (!stop.stop_requested() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            Zephal2BridgeIO::stop_search(*device);
        });
    });
}

void Zephal2Bridge_pairing_dialog::stop_search()
{
    if (search_.joinable()) {
        search_.request_stop();
        search_.join();
    }
    search_ = std::jthread();
    if (search_animation) {
        search_animation->stop();
        search_animation->setVisible(false);
    }
    if (search_button) search_button->setText(q(localized(96)));
    if (save_button) save_button->setEnabled(true);
    if (cancel_button) cancel_button->setEnabled(true);
    if (!(windowFlags() & Qt::WindowCloseButtonHint)) allow_close(true);
}

void Zephal2Bridge_pairing_dialog::search_failed()
{
    // The worker has ended or is about to: wait for it, then back to idle.
    stop_search();
}

void Zephal2Bridge_pairing_dialog::take_found(std::vector<found_device> found)
{
    std::lock_guard guard(found_lock_);
    found_ = std::move(found);
}

void Zephal2Bridge_pairing_dialog::show_rows(bool polled)
{
    std::vector<found_device> found;
    {
        std::lock_guard guard(found_lock_);
        found = found_;
    }
    rows_ = merge_pairing_rows(device_ ? get_paired_devices(device_->settings.get()) : std::vector<found_device>{},
                               std::move(found));
    list->setUpdatesEnabled(false);
    // The redraw keeps the first visible row.
    const QModelIndex top = list->indexAt(QPoint(0, 0));
    const int first_visible = top.isValid() ? top.row() : -1;
    list->clear();
    for (const pairing_row& row : rows_) {
        auto* item = new QTreeWidgetItem(list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.flags & pairing_row::paired ? Qt::Checked : Qt::Unchecked);
        item->setText(1, q(get_radio_type_name(*device_, row.device.type_code)));
        item->setText(2, QString::number(row.device.serial));
        const bool heard = (row.flags & pairing_row::found) && row.device.signal != 127;
        if (heard) {
            item->setText(3, QStringLiteral("Active"));
            item->setData(signal_column, signal_role, static_cast<int>(row.device.signal));
            const int32_t v = row.device.version;
            item->setText(4, v != found_device::no_version
                                 ? QStringLiteral("%1.%2.%3").arg(v >> 16 & 0xFF).arg(v >> 8 & 0xFF).arg(v & 0xFF)
                                 : q(classify_signal(row.device.signal).text));
        } else if ((row.flags & pairing_row::found) || polled) {
            item->setText(3, german() ? QStringLiteral("nicht gefunden") : QStringLiteral("not found"));
        }
    }
    if (const int count = list->topLevelItemCount(); count > 0) {
        list->scrollToItem(list->topLevelItem(count - 1));
        if (first_visible >= 0 && first_visible < count) list->scrollToItem(list->topLevelItem(first_visible));
    }
    list->setUpdatesEnabled(true);
}

bool Zephal2Bridge_pairing_dialog::save()
{
    std::vector<found_device> chosen;
    for (int i = 0; i < list->topLevelItemCount() && i < static_cast<int>(rows_.size()); ++i)
        if (list->topLevelItem(i)->checkState(0) == Qt::Checked) chosen.push_back(rows_[static_cast<size_t>(i)].device);
    // The bridge's own version as major << 16 | minor << 8 | patch, known
    // only with its patch; above 1.0.21 it refuses slaves below 1.0.22.
    if (device_->is_type_453_bridge() && device_->is_firmware_at_least(0x010016)) {
        for (const found_device& d : chosen)
            if (d.version != found_device::no_version && d.version < 0x010016) {
                ask(fmt::format(fmt::runtime(localized(134)), d.serial), MB_OK | MB_ICONERROR);
                return false;
            }
    }
    if (chosen.size() > max_entries) {
        ask(fmt::format(fmt::runtime(localized(80)), max_entries), MB_OK | MB_ICONERROR);
        return false;
    }
    if (!device_->get_network()) {
        // The save's own message, as its other ones, in one language.
        ask(L"Error accessing DALI network", MB_OK | MB_ICONERROR);
        return false;
    }
    std::vector<radio_device_entry> entries;
    for (const found_device& d : chosen) entries.push_back(to_entry(d));
    std::optional<bool> written;
    // On a worker behind a progress window, not under a wait cursor, as the
    // unbinding.
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Geräte werden gebunden…", bus_action::on(*device_, "Zephal Bridge pairing"),
        [&](bus_action_progress&) {
            // One quiet mode for the list's write and the tree's update.
            const bridge_quiet_session quiet(*device_);
            written = Zephal2BridgeIO::write_paired_devices(*device_, entries);
            if (*written) Zephal2BridgeIO::sync_slave_bridges(*device_);
        });
    if (end == bus_action_end::busy) return false;
    if (end != bus_action_end::done || !written.value_or(false)) {
        ask(L"Error binding devices", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// ---- pairing panel ----

zephal2_bridge_pairing_panel::zephal2_bridge_pairing_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent), ask(default_ask(this))
{
    apply_dialog_template(this, {586, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box = new QGroupBox(QStringLiteral("Pairing"), this);
    outer->addWidget(box);
    auto* rows = new QVBoxLayout(box);
    label = new QLabel(box);
    rows->addWidget(label);
    list = new QTreeWidget(box);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    action_button = new QPushButton(box);
    refresh_button = new QToolButton(box);
    box->setProperty("dlg_item_id", 1617);
    label->setProperty("dlg_item_id", 3152);
    list->setProperty("dlg_item_id", 1659);
    action_button->setProperty("dlg_item_id", 3153);
    refresh_button->setProperty("dlg_item_id", 2882);
    refresh_button->setText(QStringLiteral("Aktualisieren"));
    refresh_button->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(refresh_button);
    connect(menu->addAction(q(localized(135))), &QAction::triggered, this, [this] { O_signal_measure_click(); });
    refresh_button->setMenu(menu);
    buttons->addWidget(action_button);
    buttons->addWidget(refresh_button);
    buttons->addStretch(1);
    rows->addLayout(buttons);
    connect(action_button, &QPushButton::clicked, this, [this] { action(); });
    connect(refresh_button, &QToolButton::clicked, this, [this] { O_refresh_click(); });
    resize(600, 220);
    // All of the room its host gives, also after the host is resized.
    keep_panel_fitted_to_host(*this, 12);
}

void zephal2_bridge_pairing_panel::fit_columns()
{
    // Type, serial number and signal strength take their shares of the
    // list's width, with or without the signal strength column.
    static constexpr double shares[] = {0.45, 0.19, 0.30};
    const int width = list->viewport()->width();
    const int columns = std::min(list->columnCount(), 3);
    for (int c = 0; c < columns; ++c) list->setColumnWidth(c, static_cast<int>(std::lround(width * shares[c])));
}

void zephal2_bridge_pairing_panel::resizeEvent(QResizeEvent* event)
{
    default_panel::resizeEvent(event);
    fit_columns();
}

void zephal2_bridge_pairing_panel::load_from_settings(int)
{
    Zephal2Bridge_DeviceSettings* s = bridge_of(get_device_settings());
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!s || !device || !s->has_memory_bank(mode) || !s->find_bank(mode)[3].has_value()) {
        setEnabled(false);
        return;
    }
    const Zephal2Bridge_mode_bank mode_bank(s->find_bank(mode));
    const bool is_453 = device->is_type_453_bridge();
    refresh_button->setVisible(is_453);
    const bool three = is_453 && mode_bank.is_master();
    QStringList headers{q(localized(128)), q(localized(129))};
    if (three) headers << q(localized(130));
    if (list->columnCount() != headers.size() || list->headerItem()->text(0) != headers[0]) list->setHeaderLabels(headers);
    list->clear();
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(QHeaderView::Interactive);
    fit_columns();

    if (mode_bank.is_master()) {
        label->setText(q(page_text(1573, L"Slave Devices:")));
        action_button->setText(q(page_text(1568, L"Pair...")));
        action_button->setVisible(true);
        setEnabled(true);
        enable_controls();
        if (s->has_memory_bank(pairing)) {
            const Zephal2Bridge_pairing_devices_bank bank(s->find_bank(pairing));
            const unsigned count = std::min<unsigned>(bank.get_count().value_or(0), max_entries);
            const DALI2MemoryBank* stats = three && s->has_memory_bank(statistics) ? &s->find_bank(statistics) : nullptr;
            for (unsigned i = 0; i < count; ++i) {
                if (!bank.has_entry(i)) continue;
                const found_device d = bank.get_entry(i);
                auto* item = new QTreeWidgetItem(list);
                item->setText(0, q(get_radio_type_name(*device, d.type_code)));
                item->setText(1, QString::number(d.serial));
                if (stats)
                    if (const std::optional<double> share = slave_signal_share(*stats, i))
                        item->setText(2, QString::fromStdString(fmt::format("{:.0f}%", *share)));
            }
        }
        action_button->setEnabled(true);
    } else if (mode_bank.is_slave()) {
        label->setText(q(page_text(1574, L"Master Device:")));
        action_button->setText(q(page_text(1569, L"Unpair")));
        setEnabled(true);
        enable_controls();
        if (!s->has_memory_bank(slave_info)) {
            action_button->setVisible(false);
            return;
        }
        action_button->setVisible(true);
        const Zephal2Bridge_slave_info_bank info(s->find_bank(slave_info));
        const bool bound = info.get_bound_flag().value_or(0) != 0;
        if (bound) {
            auto* item = new QTreeWidgetItem(list);
            item->setText(0, QStringLiteral("Bridge"));
            item->setText(1, info.has_master_serial() ? QString::number(info.get_master_serial())
                                                      : QStringLiteral("unknown id"));
        }
        action_button->setEnabled(bound);
    } else {
        action_button->setVisible(false);
        setEnabled(false);
    }
}

void zephal2_bridge_pairing_panel::disable_controls()
{
    list->clear();
    leave_focus(label);
    leave_focus(list);
    leave_focus(action_button);
}

void zephal2_bridge_pairing_panel::enable_controls()
{
    label->setEnabled(true);
    list->setEnabled(true);
    action_button->setEnabled(true);
}

void zephal2_bridge_pairing_panel::action()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    Zephal2Bridge_DeviceSettings* own = bridge_of(device->settings.get());
    if (!own || !own->has_memory_bank(mode) || !own->find_bank(mode)[3].has_value()) return;
    if (Zephal2Bridge_mode_bank(own->find_bank(mode)).is_master()) {
        Zephal2Bridge_pairing_dialog dialog(device, this);
        if (dialog.exec() != QDialog::Accepted) return;
        if (parent_page) {
            parent_page->rebuild_device_tree(0);
            parent_page->post_view_refresh();
        }
        return;
    }
    if (ask(localized(87), MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) return;
    if (!device->get_network()) return;
    std::optional<bool> unbound;
    // On a worker behind a progress window, not under a wait cursor: the
    // window stays responsive while the bridge is written.
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Die Bindung wird aufgehoben…", bus_action::on(*device, "Zephal bridge unbinding"),
        [&](bus_action_progress&) {
            const bridge_quiet_session quiet(*device);
            unbound = Zephal2BridgeIO::unbind_from_master(*device);
        });
    // A refused lock is told like every other refused bus action (which
    // operation holds the bus): a done unbinding says nothing either, so
    // silence would pass the refusal off as done.
    if (end == bus_action_end::busy) return;
    if (end == bus_action_end::done && unbound.value_or(false)) {
        // The page's copy follows the device.
        if (auto* copy = bridge_of(get_device_settings())) copy->get_memory_bank(slave_info)[3] = 0;
        if (parent_page) parent_page->post_view_refresh();
        load_from_settings(0);
    } else {
        ask(localized(89), MB_OK | MB_ICONERROR);
    }
}

void zephal2_bridge_pairing_panel::O_refresh_click()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    bool read = false;
    // The page's bus-action runner, as for its other actions: the read holds
    // the bus's token from its first frame to its last, behind the progress
    // window, and a bus held by another operation is told.
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Refreshing device list...", bus_action::on(*device, "Refreshing the paired devices"),
        [&](bus_action_progress&) {
            device_io_session session(device, true);
            read = Zephal2BridgeIO::read_paired_devices(*device);
            Zephal2BridgeIO::read_signal_statistics(*device, false);
        });
    // After a read the edit copy follows what the settings now hold,
    // replaced here on the user-interface thread. A read that failed, was
    // stopped or did not run leaves it as it is: it may hold the user's
    // unwritten changes on the bridge's other panels, and the settings no
    // complete list. The panel shows the edit copy again either way.
    if (end == bus_action_end::done && read && device->settings)
        device->settings_backup = std::shared_ptr<BaseDeviceSettings>(device->settings->clone());
    load_from_settings(0);
}

void zephal2_bridge_pairing_panel::O_signal_measure_click()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    QPointer<zephal2_bridge_pairing_panel> self(this);
    // The measurement is a sequence of many frames (restart, then repeated
    // reads), so the bus's I/O token is held while the waiting dialog is
    // open: no other sequence's frames (a DTR preset above all) may fall
    // between its frames. A refusal is told; nothing is sent then.
    bus_action_run run(bus_action::on(*device, "Measuring signal strength"));
    if (!run.started()) {
        tell_bus_busy(this, run.holder_name());
        return;
    }
    // The dialog stands at the list's left edge, its bottom 15 dialog units above the list's bottom.
    const QPoint anchor = list->mapToGlobal(QPoint(0, list->height() - dialog_units_to_pixels_y(this, 15)));
    user_action_waiting_dialog waiting(localized(136), 1, this);
    waiting.setObjectName("signal_measurement_dialog");
    waiting.run_modal({anchor.x(), anchor.y()}, [&run, device, self, this](std::stop_token closed) {
        // Closing the dialog also ends a send in progress.
        const std::stop_callback on_close(closed, [&run] { run.cancel(); });
        run.run([&](bus_action_progress& progress) {
            const std::stop_token stop = progress.stop_token();
            bool first = true;
            while (!stop.stop_requested() && !closed.stop_requested()) {
                // The other devices stay quiet through the pause after the
                // measurement: the session ends with the pass.
                device_io_session session(device, true);
                const std::optional<DALI2MemoryBank> bank =
                    Zephal2BridgeIO::measure_signal(*device, first);
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
                first = false;
                if (bank) {
                    const unsigned count = static_cast<unsigned>(get_paired_devices(device->settings.get()).size());
                    // The column's texts go to the panel as one posted call;
                    // the worker never touches the list itself.
                    std::vector<std::wstring> texts = signal_column_texts(*bank, count);
                    post_to_page(self, [this, texts] { show_signal(texts); });
                }
                while (!stop.stop_requested() && !closed.stop_requested() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    });
}

void zephal2_bridge_pairing_panel::show_signal(const std::vector<std::wstring>& texts)
{
    if (list->columnCount() < 3) return;
    for (int i = 0; i < list->topLevelItemCount() && i < static_cast<int>(texts.size()); ++i)
        if (!texts[static_cast<size_t>(i)].empty()) list->topLevelItem(i)->setText(2, q(texts[static_cast<size_t>(i)]));
}
