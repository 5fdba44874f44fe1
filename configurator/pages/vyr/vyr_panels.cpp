#include "configurator/pages/vyr/vyr_panels.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QEvent>

#include "configurator/ui/dialog_template.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/daylight_io.h"
#include "configurator/io/control/korrel_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

namespace {

using S = DALIDaylight_DeviceSettings;

constexpr int page_kind_daylight = 36;
constexpr int page_template_daylight = 331;
constexpr int daylight_class = 5;
constexpr int daylight_type = 13;
// Every kind of device is held quiet while the table is read back.
constexpr int32_t all_quiet_kinds = 255;

QString qs(const std::wstring& text) { return QString::fromStdWString(text); }

void fill_list(QComboBox* list, const std::vector<vyr::list_entry>& entries, std::optional<int> selected)
{
    const QSignalBlocker block(list);
    list->clear();
    for (const vyr::list_entry& e : entries) list->addItem(qs(e.text), e.item);
    list->setCurrentIndex(selected ? list->findData(*selected) : -1);
}

std::optional<int> selected_item(const QComboBox* list)
{
    if (list->currentIndex() < 0) return std::nullopt;
    return list->currentData().toInt();
}

}  // namespace

// ---- Sync ----

vyr_link_panel::vyr_link_panel(CommonDeviceMainPage* page, QWidget* parent, uint8_t sync_code, size_t table)
    : default_panel(page, parent), sync_code_(sync_code), table_(table)
{
}

bool vyr_link_panel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + vyr_reload_message)) {
        load_from_settings(0);
        return true;
    }
    return default_panel::event(e);
}

DALIDaylight_DeviceSettings* vyr_link_panel::settings() const { return dynamic_cast<S*>(get_device_settings()); }

vyr_sync_end vyr_link_panel::on_sync()
{
    if (!parent_page) return vyr_sync_end::no_device;
    if (parent_page->is_offline()) {
        app_message_box(L"Offline mode active!", MB_OK, 0, this);
        return vyr_sync_end::offline;
    }
    const std::shared_ptr<CDALIDevice> device = parent_page->get_device();
    if (!device) return vyr_sync_end::no_device;
    if (device->short_address >= 64) {
        // The request would reach every controller of the bus.
        app_message_box(L"Das Gerät hat keine Kurzadresse.", MB_OK | MB_ICONERROR, 0, this);
        return vyr_sync_end::no_device;
    }
    io_results_t read = io_command_failed;
    const uint8_t code = sync_code_;
    const size_t table = table_;
    // Request and read back are one exchange of many frames, so the bus's
    // I/O token is held for the whole of it: no other sequence's frames (a
    // DTR preset above all) may fall between them and change what the reads
    // address. With the bus busy the user is told and nothing is sent. It
    // runs as every bus action of the pages does, on a worker behind the
    // modal progress window, which also offers Cancel.
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Synchronizing...", bus_action::on(*device, "VYR synchronisation"), [&](bus_action_progress&) {
            DALIDaylightDeviceIO io;
            // Whether the controller confirmed is not used: the table read
            // tells what it holds now.
            io.send_sync_request(*device, code);
            const std::shared_ptr<CDALINetwork> network = device->get_network();
            quiet_mode_guard quiet(network, all_quiet_kinds);
            switch (table) {
            case 0: read = io.read_luminaire_table(*device); break;
            case 1: read = io.read_cdc_table(*device); break;
            case 2: read = io.read_rtc_table(*device); break;
            default: read = io.read_motion_table(*device); break;
            }
        });
    switch (end) {
    case bus_action_end::busy: return vyr_sync_end::busy;
    case bus_action_end::cancelled: load_from_settings(0); return vyr_sync_end::cancelled;
    case bus_action_end::failed: load_from_settings(0); return vyr_sync_end::failed;
    default: break;
    }
    // The CDC and timer tables come into the edit copy; the luminaire and
    // motion reads refresh the sensors the lists offer, the links stay as
    // edited until the page reads again. The copy is made here on the
    // user-interface thread, not on the worker, because the panels are
    // showing that copy meanwhile. It always has its source: the device is
    // held for the whole Sync, and a table read succeeds only into the
    // device's own controller settings (a device without them fails the
    // read). The reload follows the copy here, not a notice posted by the
    // worker, which could be handled before the copy and show the table as
    // it was.
    if (read == io_success && (table == 1 || table == 2)) reset_edit_settings(*device);
    load_from_settings(0);
    return read == io_success ? vyr_sync_end::done : vyr_sync_end::table_failed;
}

// ---- General ----

VYRGeneralPanel::VYRGeneralPanel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    setObjectName("VYRGeneralPanel");
    apply_dialog_template(this, {397, 0, 0, nullptr, 0});
    auto* grid = new QGridLayout(this);
    pin_box = new QCheckBox("Enable PIN (4digits)", this);
    pin_edit = new QLineEdit(this);
    // The PIN is a secret of the installation: typed and shown masked.
    pin_edit->setEchoMode(QLineEdit::Password);
    accept_digits_only(pin_edit);
    proximity_box = new QCheckBox("Enable Proximity", this);
    kind_list = new QComboBox(this);
    number_list = new QComboBox(this);
    pin_box->setProperty("dlg_item_id", 1737);
    pin_edit->setProperty("dlg_item_id", 1738);
    proximity_box->setProperty("dlg_item_id", 2376);
    kind_list->setProperty("dlg_item_id", 1144);
    number_list->setProperty("dlg_item_id", 1357);
    grid->addWidget(pin_box, 0, 0);
    grid->addWidget(pin_edit, 0, 1);
    grid->addWidget(proximity_box, 1, 0);
    grid->addWidget(kind_list, 1, 1);
    grid->addWidget(number_list, 1, 2);
    grid->setRowStretch(2, 1);
    for (QCheckBox* box : {pin_box, proximity_box})
        connect(box, &QCheckBox::toggled, this, [this] {
            notify_modified();
            update_enabling();
        });
    connect(pin_edit, &QLineEdit::textEdited, this, [this] { notify_modified(); });
    for (QComboBox* list : {kind_list, number_list})
        connect(list, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { on_list_changed(); });
}

void VYRGeneralPanel::set_active(bool on)
{
    if (on) on_page_activated();
}

void VYRGeneralPanel::on_page_activated() { selector.attach(get_network(), kind_list, number_list, false); }

void VYRGeneralPanel::load_from_settings(int)
{
    const S* s = dynamic_cast<S*>(get_device_settings());
    if (!s) return;
    const std::optional<vyr::general_values> v = vyr::load_general(*s);
    if (!v) return;
    {
        const QSignalBlocker b1(pin_box), b2(proximity_box), b3(pin_edit);
        pin_box->setChecked(v->pin_on);
        pin_edit->setText(v->pin_on ? qs(v->pin_text) : QString());
        proximity_box->setChecked(v->proximity_on);
    }
    if (v->proximity_on) {
        const QSignalBlocker b1(kind_list), b2(number_list);
        selector.address = v->target;
        if (selector.network) selector.show_value();
    }
    update_enabling();
}

void VYRGeneralPanel::update_enabling()
{
    pin_edit->setEnabled(pin_box->isChecked());
    const bool proximity = proximity_box->isChecked();
    kind_list->setEnabled(proximity);
    number_list->setEnabled(proximity);
    if (proximity) {
        if (selector.address == 0) selector.address = 254;
        const QSignalBlocker b1(kind_list), b2(number_list);
        if (selector.network) selector.show_value();
    }
}

void VYRGeneralPanel::on_list_changed()
{
    const uint8_t before = selector.address;
    {
        const QSignalBlocker b1(kind_list), b2(number_list);
        selector.read_value();
        // A new kind brings its own numbers.
        selector.fill_number_list();
        selector.read_value();
    }
    if (selector.address == before) return;
    notify_modified();
    update_enabling();
}

bool VYRGeneralPanel::store_to_settings(int)
{
    S* s = dynamic_cast<S*>(get_device_settings());
    if (!s) return true;
    const vyr::pin_check check = vyr::store_general(*s, pin_box->isChecked(), pin_edit->text().toStdWString(),
                                                    proximity_box->isChecked(), selector.address);
    if (check == vyr::pin_check::ok) return true;
    // The page shows its panels' refusals as one error box once the store
    // has ended, so the PIN's message goes there rather than into a box of
    // its own shown in the middle of the store.
    if (parent_page) parent_page->add_store_error(vyr::pin_message(check));
    return false;
}

// ---- slot tables ----

VYRSlotPanel::VYRSlotPanel(CommonDeviceMainPage* page, QWidget* parent, vyr::slot_kind kind)
    : vyr_link_panel(page, parent, vyr::slot_spec(kind).sync_code, vyr::slot_spec(kind).table), kind_(kind)
{
    setObjectName(kind == vyr::slot_kind::cdc ? "VYRCDCPanel" : kind == vyr::slot_kind::timer ? "VYRTimerPanel" : "VYRMotionPanel");
    apply_dialog_template(this, {vyr::slot_spec(kind).dialog, 0, 0, nullptr, 0});
    static constexpr int list_ids[vyr::entry_count] = {2006, 1355, 1356, 2017, 2021};
    auto* grid = new QGridLayout(this);
    for (size_t k = 0; k < vyr::entry_count; ++k) {
        const int r = static_cast<int>(k);
        labels[k] = new QLabel(QString("%1:").arg(r + 1), this);
        lists[k] = new QComboBox(this);
        status[k] = new QLabel(this);
        labels[k]->setProperty("dlg_item_id", 2027 + r);
        lists[k]->setProperty("dlg_item_id", list_ids[k]);
        status[k]->setProperty("dlg_item_id", 2391 + r);
        status[k]->setAlignment(Qt::AlignCenter);
        grid->addWidget(labels[k], r, 0);
        grid->addWidget(lists[k], r, 1);
        grid->addWidget(status[k], r, 2);
        connect(lists[k], qOverload<int>(&QComboBox::currentIndexChanged), this, [this, k] { on_slot_selection_changed(k); });
    }
    sync_button = new QPushButton(qs(vyr::slot_spec(kind).sync_caption), this);
    sync_button->setProperty("dlg_item_id", 2385);
    grid->addWidget(sync_button, static_cast<int>(vyr::entry_count), 1);
    grid->setRowStretch(static_cast<int>(vyr::entry_count) + 1, 1);
    connect(sync_button, &QPushButton::clicked, this, [this] { on_sync(); });
}

void VYRSlotPanel::enable_rows(bool on)
{
    for (size_t k = 0; k < vyr::entry_count; ++k) {
        labels[k]->setEnabled(on);
        lists[k]->setEnabled(on);
        status[k]->setEnabled(on);
    }
    sync_button->setEnabled(on);
}

void VYRSlotPanel::load_from_settings(int)
{
    const S* s = settings();
    const bool valid = s && s->validity.test(S::table_bit(table_));
    const vyr::slot_rows rows =
        vyr::load_slots(kind_, valid ? s->tables[table_] : std::vector<uint8_t>{}, valid,
                        vyr::slot_candidates(kind_, get_network().get()));
    if (!rows.enabled) {
        enable_rows(false);
        return;
    }
    enable_rows(true);
    sync_button->setEnabled(rows.sync_enabled);
    fill_candidate_lists(rows);
    for (size_t k = 0; k < vyr::entry_count; ++k) {
        status[k]->setEnabled(rows.status_enabled[k]);
        status[k]->setText(qs(rows.status[k]));
    }
}

void VYRSlotPanel::fill_candidate_lists(const vyr::slot_rows& rows)
{
    for (size_t k = 0; k < vyr::entry_count; ++k) fill_list(lists[k], rows.entries, rows.selection[k]);
}

void VYRSlotPanel::on_slot_selection_changed(size_t row)
{
    status[row]->setEnabled(lists[row]->currentIndex() > 0);
    std::array<std::optional<int>, vyr::entry_count> selection{};
    for (size_t k = 0; k < vyr::entry_count; ++k) selection[k] = selected_item(lists[k]);
    for (size_t k : vyr::rows_holding_same(selection, row)) {
        const QSignalBlocker block(lists[k]);
        lists[k]->setCurrentIndex(0);
        status[k]->setEnabled(false);
    }
    notify_modified();
}

bool VYRSlotPanel::store_to_settings(int)
{
    S* s = settings();
    if (!s || !s->validity.test(S::table_bit(table_))) return true;
    std::array<std::optional<int>, vyr::entry_count> selection{};
    for (size_t k = 0; k < vyr::entry_count; ++k) selection[k] = selected_item(lists[k]);
    vyr::store_slots(s->tables[table_], table_, selection);
    return true;
}

void VYRSlotPanel::disable_controls() { enable_rows(false); }

void VYRSlotPanel::enable_controls()
{
    // Unlocks what the last load opened; the rows keep the user's choices.
    const S* s = settings();
    const bool valid = s && s->validity.test(S::table_bit(table_));
    if (!valid) return;
    const vyr::slot_rows rows = vyr::load_slots(kind_, s->tables[table_], valid, {});
    enable_rows(rows.enabled);
    if (!rows.enabled) return;
    sync_button->setEnabled(rows.sync_enabled);
    for (size_t k = 0; k < vyr::entry_count; ++k) status[k]->setEnabled(lists[k]->currentIndex() > 0);
}

// ---- luminaire links ----

VYRLuminairePanel::VYRLuminairePanel(CommonDeviceMainPage* page, QWidget* parent) : vyr_link_panel(page, parent, 1, 0)
{
    setObjectName("VYRLuminairePanel");
    apply_dialog_template(this, {332, 0, 0, nullptr, 0});
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Zieladresse", this), 0, 3);
    grid->addWidget(new QLabel("Status CLC\n(Auto Bright)", this), 0, 6);
    for (size_t k = 0; k < vyr::entry_count; ++k) {
        row_controls& c = rows[k];
        const int r = static_cast<int>(k) + 1;
        c.label = new QLabel(QString("%1:").arg(r), this);
        c.manual = new QRadioButton("Manual Control Only", this);
        c.sensor = new QRadioButton("Sensor Control", this);
        auto* group = new QButtonGroup(this);
        group->addButton(c.manual);
        group->addButton(c.sensor);
        c.kinds = new QComboBox(this);
        c.numbers = new QComboBox(this);
        c.sensors = new QComboBox(this);
        c.status = new QLabel(this);
        c.status->setAlignment(Qt::AlignCenter);
        // The dialog ids of row k: label, the two radios, the target kind
        // and number lists, the sensor list and the status text.
        static constexpr int row_ids[vyr::entry_count][7] = {{2022, 2383, 2384, 2006, 1358, 2378, 2386},
                                                             {2023, 1210, 1211, 1355, 1359, 2379, 2387},
                                                             {2024, 1212, 1213, 1356, 1360, 2380, 2388},
                                                             {2025, 1214, 1215, 2017, 1361, 2381, 2389},
                                                             {2026, 1216, 1217, 2021, 1362, 2382, 2390}};
        QWidget* controls[] = {c.label, c.manual, c.sensor, c.kinds, c.numbers, c.sensors, c.status};
        for (size_t i = 0; i < 7; ++i) controls[i]->setProperty("dlg_item_id", row_ids[k][i]);
        grid->addWidget(c.label, r, 0);
        grid->addWidget(c.manual, r, 1);
        grid->addWidget(c.sensor, r, 2);
        grid->addWidget(c.kinds, r, 3);
        grid->addWidget(c.numbers, r, 4);
        grid->addWidget(c.sensors, r, 5);
        grid->addWidget(c.status, r, 6);
        connect(c.manual, &QRadioButton::clicked, this, [this, k] { on_mode_clicked(k, false); });
        connect(c.sensor, &QRadioButton::clicked, this, [this, k] { on_mode_clicked(k, true); });
        connect(c.sensors, qOverload<int>(&QComboBox::activated), this, [this, k] {
            if (const std::optional<int> q = selected_item(rows[k].sensors))
                on_sensor_changed(k, *q);
            else
                edited();
        });
        connect(c.kinds, qOverload<int>(&QComboBox::activated), this, [this, k] {
            if (const std::optional<int> kind = selected_item(rows[k].kinds))
                on_target_kind_changed(k, *kind);
            else
                edited();
        });
        connect(c.numbers, qOverload<int>(&QComboBox::activated), this,
                [this, k] { on_target_number_changed(k, selected_item(rows[k].numbers)); });
    }
    sync_button = new QPushButton("Sync Luminaries", this);
    sync_button->setProperty("dlg_item_id", 2385);
    grid->addWidget(sync_button, static_cast<int>(vyr::entry_count) + 1, 3);
    grid->setRowStretch(static_cast<int>(vyr::entry_count) + 2, 1);
    connect(sync_button, &QPushButton::clicked, this, [this] { on_sync(); });
}

void VYRLuminairePanel::fill_lists(const std::vector<uint8_t>& image)
{
    lists_ = vyr::build_luminaire_lists(image, get_network().get());
}

void VYRLuminairePanel::build_gear_list() { vyr::build_gear_list(lists_, get_network().get()); }

void VYRLuminairePanel::show_row(size_t row, uint8_t target, int sensor)
{
    states_.at(row) = vyr::show_row(lists_, target, sensor);
}

std::pair<uint8_t, uint8_t> VYRLuminairePanel::read_row(size_t row) const { return vyr::read_row(states_.at(row)); }

void VYRLuminairePanel::reset_row(size_t row) { states_.at(row) = vyr::reset_row(); }

std::optional<std::pair<int, uint8_t>> VYRLuminairePanel::pick_sensor_target(size_t row, int kind,
                                                                             std::optional<int> sensor) const
{
    return vyr::pick_sensor_target(lists_, vyr::read_rows(states_), row, kind, sensor);
}

std::optional<uint8_t> VYRLuminairePanel::pick_free_target(size_t row, int kind) const
{
    return vyr::pick_free_target(lists_, vyr::read_rows(states_), row, kind);
}

std::vector<uint8_t> VYRLuminairePanel::collect_sensor_targets(int sensor, int kind) const
{
    return vyr::collect_sensor_targets(lists_, sensor, kind);
}

void VYRLuminairePanel::on_mode_clicked(size_t row, bool sensor_mode)
{
    vyr::on_mode_clicked(lists_, states_, row, sensor_mode);
    edited();
}

void VYRLuminairePanel::on_sensor_changed(size_t row, int sensor)
{
    vyr::on_sensor_changed(lists_, states_, row, sensor);
    edited();
}

void VYRLuminairePanel::on_target_kind_changed(size_t row, int kind)
{
    vyr::on_target_kind_changed(lists_, states_, row, kind);
    edited();
}

void VYRLuminairePanel::on_target_number_changed(size_t row, std::optional<int> number)
{
    vyr::on_target_number_changed(states_, row, number);
    edited();
}

void VYRLuminairePanel::edited()
{
    show_rows();
    notify_modified();
}

void VYRLuminairePanel::enable_rows(bool on)
{
    for (row_controls& c : rows)
        for (QWidget* w : std::initializer_list<QWidget*>{c.label, c.manual, c.sensor, c.kinds, c.numbers, c.sensors, c.status})
            w->setEnabled(on);
    sync_button->setEnabled(on);
}

void VYRLuminairePanel::show_rows()
{
    const bool sensors_offered = !lists_.sensor_controlled.empty();
    for (size_t k = 0; k < vyr::entry_count; ++k) {
        const vyr::link_row& st = states_[k];
        row_controls& c = rows[k];
        c.label->setEnabled(true);
        c.manual->setEnabled(true);
        c.manual->setChecked(!st.sensor_mode);
        c.sensor->setChecked(st.sensor_mode);
        c.sensor->setEnabled(sensors_offered);
        fill_list(c.kinds, st.kinds, st.kind >= 0 ? std::optional<int>(st.kind) : std::nullopt);
        c.kinds->setEnabled(true);
        fill_list(c.numbers, st.numbers, st.number);
        c.numbers->setEnabled(st.numbers_enabled);
        fill_list(c.sensors, lists_.sensors, st.sensor_mode && st.sensor >= 0 ? std::optional<int>(st.sensor) : std::nullopt);
        c.sensors->setEnabled(st.sensor_mode);
        c.status->setEnabled(st.status_enabled);
    }
}

void VYRLuminairePanel::load_from_settings(int)
{
    const S* s = settings();
    loaded_ = s && s->validity.test(S::table_bit(0));
    if (!loaded_) {
        enable_rows(false);
        return;
    }
    std::vector<uint8_t> image = s->tables[0];
    vyr::extend_image(image, 0);
    fill_lists(image);
    bool any_target = false;
    for (size_t k = 0; k < vyr::entry_count; ++k) {
        const vyr::link_entry e = vyr::read_link(image, k);
        any_target = any_target || e.target;
        show_row(k, e.target, e.sensor ? vyr::sensor_of(e.sensor) : -1);
        rows[k].status->setText((e.flags & vyr::flag_status) ? "On" : "Off");
    }
    show_rows();
    any_target_ = any_target;
    sync_button->setEnabled(any_target);
}

bool VYRLuminairePanel::store_to_settings(int)
{
    S* s = settings();
    if (!s || !s->validity.test(S::table_bit(0)) || !loaded_) return true;
    vyr::store_links(s->tables[0], states_);
    return true;
}

void VYRLuminairePanel::disable_controls() { enable_rows(false); }

void VYRLuminairePanel::enable_controls()
{
    // Unlocked, every row control is open; the next edit or load narrows
    // each row to what its mode allows (a sensor chosen in a manual row
    // turns the row to sensor control). Before a valid table the rows stay
    // locked: the store would leave their edits out. Sync comes back as the
    // last load set it.
    if (!loaded_) return;
    enable_rows(true);
    sync_button->setEnabled(any_target_);
}

// ---- the page ----

DALI_DaylightMainPage::DALI_DaylightMainPage(QWidget* parent) : CommonDeviceMainPage(parent)
{
    setObjectName("DALI_DaylightMainPage");
    apply_dialog_template(this, {page_template_daylight});
    // The controller drives no level of its own: the tools column stays
    // empty instead of getting the gear's direct level tools.
    leave_tools_area_empty();
    // The tab control (1878) and the device picture's place (1898) of the
    // template.
    tab_bar()->setProperty("dlg_item_id", 1878);
    device_picture()->setProperty("dlg_item_id", 1898);
}

void DALI_DaylightMainPage::build_tabs()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    // The features are asked through the adapters' feature service (the
    // catalogue's table behind a hook the page framework can replace), as
    // the other pages of the family ask them.
    const bool general = device && (device_supports_feature(device.get(), 42) || device_supports_feature(device.get(), 43));
    std::vector<int> kinds;
    if (general) kinds.push_back(vyr_panel_id::general);
    for (int id : {vyr_panel_id::luminaires, vyr_panel_id::cdc, vyr_panel_id::timers, vyr_panel_id::motion}) kinds.push_back(id);
    if (kinds == kinds_ && tab_bar()->count() == static_cast<int>(kinds.size())) return;
    kinds_ = kinds;
    std::vector<tab_entry> tabs;
    for (int id : kinds) {
        switch (id) {
        case vyr_panel_id::general: tabs.push_back({page_text(371, L"Allgemein"), id}); break;
        case vyr_panel_id::luminaires: tabs.push_back({page_text(806, L"Luminaires"), id}); break;
        case vyr_panel_id::cdc: tabs.push_back({page_text(807, L"DALI CDCs"), id}); break;
        case vyr_panel_id::timers: tabs.push_back({page_text(808, L"DALI RTC Timers"), id}); break;
        default: tabs.push_back({page_text(809, L"Motion Detectors"), id}); break;
        }
    }
    set_tabs(tabs);
    shown_panel_ = kinds.front();
}

bool DALI_DaylightMainPage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    // The tabs follow the device's features: known once it is bound.
    BaseDevicePage::activate(id, held);
    build_tabs();
    return CommonDeviceMainPage::activate(id, std::move(held));
}

void DALI_DaylightMainPage::bus_command(int command)
{
    if (command != page_command::read) {
        CommonDeviceMainPage::bus_command(command);
        return;
    }
    force_device_read = 1;
    if (tree_rebuild_active) return;
    read_device();
    if (!closing() && operation_result != 0) refresh_page();
}

void DALI_DaylightMainPage::refresh_page()
{
    CommonDeviceMainPage::refresh_page();
    if (CPictureCtrl* picture = device_picture()) set_device_or_network_picture(*picture, 0, 0);
}

bool DALI_DaylightMainPage::on_tab_changing()
{
    // The tab left puts its edits into the edit copy. Apply stores only the
    // tab shown, and the refresh after a write loads every tab from the edit
    // copy: edits kept only in the controls of a tab left would be dropped
    // without a word. Its answer does not hold the switch. A refused PIN
    // leaves the edit copy as it was and is told here at once, as Apply
    // tells it: otherwise a later write would go out without it, and the
    // refresh after that write would put the old PIN back without a word.
    if (DeviceSubpageInterface* panel = get_panel(shown_panel_); panel && !panel->store_to_settings(0))
        show_store_errors();
    shown_panel_ = get_current_panel_id();
    return true;
}

bool DALI_DaylightMainPage::store_all_subpages() { return store_current_panel(); }

bool DALI_DaylightMainPage::store_current_panel()
{
    // Apply stores the tab shown; the General tab may refuse. With no tab
    // shown nothing was stored, so the Write stops there.
    DeviceSubpageInterface* panel = get_current_panel();
    return panel && panel->store_to_settings(0);
}

void DALI_DaylightMainPage::on_read_skipped()
{
    CommonDeviceMainPage::on_read_skipped();
    const std::shared_ptr<CDALIDevice> device = get_device();
    S* s = device ? dynamic_cast<S*>(device->settings.get()) : nullptr;
    if (!s) return;
    for (size_t n = 0; n < S::table_count; ++n) {
        if (s->validity.test(S::table_bit(n))) continue;
        s->reset_table(n);
        s->validity.set(S::table_bit(n));
    }
    if (!s->validity.test(S::feature_bit)) {
        s->feature_byte = 0;
        s->validity.set(S::feature_bit);
    }
    if (!s->validity.test(S::password_bit)) {
        s->password = 0;
        s->validity.set(S::password_bit);
    }
}

DALIDaylight_DeviceSettings& DALI_DaylightMainPage::get_daylight_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    S* s = dynamic_cast<S*>(device->settings.get());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

int DALI_DaylightMainPage::do_read_device()
{
    get_daylight_settings();
    const std::shared_ptr<CDALIDevice> device = get_device();
    // A device without a short address is not read by broadcast in its
    // place: every sensor on the bus would answer. No frame, a message.
    if (device->short_address >= 64) {
        io_error_text = L"Das Gerät hat keine Kurzadresse und kann nicht ausgelesen werden.";
        return 0;
    }
    // The framework's part first (the identification the device has not
    // given yet), then the tables; only a table read that could not be done
    // fails the read, otherwise the framework's answer stands.
    DALIDaylightDeviceIO io;
    const int framework = BaseDevicePage::do_read_device();
    io.progress_tracker = this;
    return io.read_device(*device) == io_not_supported ? 0 : framework;
}

int DALI_DaylightMainPage::read_progress_steps() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return CommonDeviceMainPage::read_progress_steps();
    return DALIDaylightDeviceIO().get_read_step_estimate(*device);
}

int DALI_DaylightMainPage::write_progress_steps() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return CommonDeviceMainPage::write_progress_steps();
    return DALIDaylightDeviceIO().get_write_step_estimate(*device);
}

int DALI_DaylightMainPage::do_write_device()
{
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    S* edit = dynamic_cast<S*>(device->settings_backup.get());
    if (!edit) throw std::runtime_error("missing device settings");
    // Nor written by broadcast: the tables would go to every sensor.
    if (device->short_address >= 64) {
        io_error_text = L"Das Gerät hat keine Kurzadresse und kann nicht geschrieben werden.";
        return 0;
    }
    DALIDaylightDeviceIO io;
    io.progress_tracker = this;
    return io.write_device(*device, *edit) == io_success ? 1 : 0;
}

void install_vyr_pages()
{
    register_subpage_factory(vyr_panel_id::general, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new VYRGeneralPanel(page, page->panel_area());
    });
    register_subpage_factory(vyr_panel_id::luminaires, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new VYRLuminairePanel(page, page->panel_area());
    });
    register_subpage_factory(vyr_panel_id::cdc, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new VYRCDCPanel(page, page->panel_area());
    });
    register_subpage_factory(vyr_panel_id::timers, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new VYRTimerPanel(page, page->panel_area());
    });
    register_subpage_factory(vyr_panel_id::motion, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new VYRMotionPanel(page, page->panel_area());
    });
    add_device_page_kind({page_kind_daylight, page_template_daylight,
                          [](CDALIDevice& device) {
                              return device.device_class == daylight_class && device.type == daylight_type &&
                                     dynamic_cast<S*>(device.settings.get()) != nullptr;
                          },
                          [] { return static_cast<BaseDevicePage*>(new DALI_DaylightMainPage); }});
}
