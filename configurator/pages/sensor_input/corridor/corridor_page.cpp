#include "configurator/pages/sensor_input/corridor/corridor_page.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <stdexcept>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/korrel_input_settings.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/device_info/leave_prompt.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/sensor_input/shared/korrel_rows.h"
#include "configurator/pages/sensor_input/shared/sensor_command.h"
#include "configurator/products/features.h"
#include "configurator/sending/progress_tracker.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"

namespace {

using S = DALICorridorModule_DeviceSettings;

std::vector<int> codes_with_scenes(std::vector<int> head)
{
    for (int k = 16; k <= 31; ++k) head.push_back(k);
    head.push_back(-1);
    return head;
}

bool supports(const CDALIDevice& d, int f) { return device_supports_feature(&d, f); }

// Modules whose only input is input 4.
bool fixed_input(const CDALIDevice& d) { return d.type == 14 || (d.type == 12 && korrel_sub_id(d) == 1007); }

}  // namespace

namespace corridor_page {

hold_lists hold_time_lists(int d, bool extended)
{
    hold_lists l;
    if (!extended) {
        for (int m = 0; m <= 63; ++m) l.minutes.push_back(m);
        const bool no_minutes = d / 60 == 0;
        for (int s : {0, 15, 30, 45}) {
            l.seconds.push_back(s);
            l.second_texts.push_back(std::to_wstring(s == 0 && no_minutes ? 5 : s) + L"sec");
        }
        return l;
    }
    if (d >= 10800) l.minutes = {0};
    else
        for (int m = 0; m <= 59; ++m) l.minutes.push_back(m);
    if (d <= 55) {
        for (int s = 0; s <= 10; ++s) l.seconds.push_back(s);
        for (int s = 20; s <= 55; s += 5) l.seconds.push_back(s);
    } else if (d <= 590) {
        for (int s = 0; s <= 50; s += 10) l.seconds.push_back(s);
    } else {
        l.seconds = {0};
    }
    for (int s : l.seconds) l.second_texts.push_back(std::to_wstring(s) + L"sec");
    return l;
}

}  // namespace corridor_page

namespace {
// The code-drawn "vorn corridor diagram" (1297 x 480), shown at a third.
constexpr int corridor_diagram_picture = first_code_drawn_id + 2;
constexpr QSize corridor_diagram_size{432, 160};
}  // namespace

corridor_module_panel::corridor_module_panel(DALICorridorModule_DevicePage* h)
    : default_panel(h, h->panel_area()), host(h)
{
    setObjectName("corridor_module_panel");
    auto* grid = new QGridLayout(this);
    destinations = new korrel_destination_rows(this);
    destinations->changed = [this] { notify_modified(); };
    grid->addWidget(destinations, 0, 0, 2, 1);
    max_command = new korrel_command_group("Max Command (1)", codes_with_scenes({999, 5, 6, 10}), this);
    mid_command = new korrel_command_group("Mid Level Command (3)", codes_with_scenes({999, 997, 5, 6}), this);
    off_command = new korrel_command_group("Off Command (5)", codes_with_scenes({999, 0, 6}), this);
    mid_command->fade_bit_on_mask = true;
    grid->addWidget(max_command, 0, 1);
    grid->addWidget(mid_command, 1, 1);
    grid->addWidget(off_command, 2, 1);
    const char* hold_texts[] = {"Hold on time (2):", "Second level\nHold on time (4):"};
    for (size_t r = 0; r < 2; ++r) {
        // The label stands over its combos, its left edge at that of the
        // first one shown: the hour combo is hidden without extended hold
        // times, and the row's combos then start at the minutes.
        auto* column = new QVBoxLayout;
        auto* label = new QLabel(hold_texts[r], this);
        label->setProperty("dlg_item_id", r == 0 ? 1889 : 1890);
        column->addWidget(label);
        auto* row = new QHBoxLayout;
        column->addLayout(row);
        holds[r].hours = new QComboBox(this);
        for (int hr = 0; hr <= 3; ++hr) holds[r].hours->addItem(hr == 1 ? "1 Hour" : QString("%1 Hours").arg(hr), hr);
        holds[r].minutes = new QComboBox(this);
        holds[r].seconds = new QComboBox(this);
        row->addWidget(holds[r].hours);
        row->addWidget(holds[r].minutes);
        row->addWidget(holds[r].seconds);
        row->addStretch(1);
        grid->addLayout(column, 3 + static_cast<int>(r), 0, 1, 2);
        for (QComboBox* c : {holds[r].hours, holds[r].minutes})
            connect(c, &QComboBox::activated, this, [this, r] {
                show_hold(holds[r], selected_hold(holds[r]));
                notify_modified();
            });
        // A new second is a change of the hold time like the hour and the
        // minute: it marks the page modified, so that leaving asks before
        // the edit is dropped unwritten.
        connect(holds[r].seconds, &QComboBox::activated, this, [this] { notify_modified(); });
    }
    inputs_group = new QGroupBox("Inputs", this);
    auto* ig = new QHBoxLayout(inputs_group);
    for (size_t i = 0; i < 4; ++i) {
        inputs[i] = new QCheckBox(QString("Input %1").arg(i + 1), inputs_group);
        ig->addWidget(inputs[i]);
        connect(inputs[i], &QCheckBox::clicked, this, [this] { notify_modified(); });
    }
    grid->addWidget(inputs_group, 5, 0, 1, 2);
    synchronisation = new QCheckBox("Enable Synchronization", this);
    grid->addWidget(synchronisation, 6, 0);
    power_up_group = new QGroupBox("Power up", this);
    auto* pg = new QVBoxLayout(power_up_group);
    send_power_up = new QCheckBox("Sende Befehl", power_up_group);
    power_up_command = new korrel_command_group("", {999, 5, 0, -1}, power_up_group);
    // The module keeps no fade for its power-up command.
    power_up_command->without_fade = true;
    // Its level is a decimal percent both ways, so that the normalised text
    // written back after a store stores the same level again.
    power_up_command->decimal_level = true;
    start_corridor = new QCheckBox("Start Corridor Function (15s,15s)", power_up_group);
    pg->addWidget(send_power_up);
    pg->addWidget(power_up_command);
    pg->addWidget(start_corridor);
    grid->addWidget(power_up_group, 6, 1);
    // The corridor sequence the rows set: levels I to III over phases 1 to 5.
    diagram = new CPictureCtrl(this);
    diagram->setObjectName("corridor_diagram");
    diagram->setFixedSize(corridor_diagram_size);
    diagram->set_picture(corridor_diagram_picture);
    diagram->scale_picture(0, true);
    grid->addWidget(diagram, 7, 0, 1, 2, Qt::AlignHCenter);
    // The dialog item ids of the module's controls.
    const auto id = [](QWidget* w, int item) { w->setProperty("dlg_item_id", item); };
    id(destinations, 1424);
    const int kind_ids[] = {1144, 1355, 1356, 1358}, number_ids[] = {1357, 1359, 1360, 1361};
    for (size_t i = 0; i < 4; ++i) {
        id(destinations->kinds[i], kind_ids[i]);
        id(destinations->numbers[i], number_ids[i]);
    }
    struct group_ids {
        korrel_command_group* group;
        int box, combo, edit, label, percent, fade, fade_combo;
    };
    for (const group_ids& g : {group_ids{max_command, 1891, 1885, 1887, 1125, 1129, 1893, 1894},
                               group_ids{mid_command, 1895, 1886, 1888, 1130, 1131, 1896, 1897},
                               group_ids{off_command, 1143, 1113, 1123, 1132, 1133, 1114, 1127}}) {
        id(g.group, g.box);
        id(g.group->command, g.combo);
        id(g.group->level, g.edit);
        id(g.group->level_label, g.label);
        id(g.group->percent_label, g.percent);
        id(g.group->fade, g.fade);
        id(g.group->fade_time, g.fade_combo);
    }
    const int hold_ids[2][3] = {{3027, 1899, 1900}, {3029, 1199, 1200}};
    for (size_t r = 0; r < 2; ++r) {
        id(holds[r].hours, hold_ids[r][0]);
        id(holds[r].minutes, hold_ids[r][1]);
        id(holds[r].seconds, hold_ids[r][2]);
    }
    id(inputs_group, 1892);
    for (size_t i = 0; i < 4; ++i) id(inputs[i], 1580 + static_cast<int>(i));
    id(synchronisation, 2052);
    id(power_up_group, 2056);
    id(send_power_up, 2060);
    id(power_up_command->command, 1598);
    id(power_up_command->level, 1901);
    id(power_up_command->level_label, 1134);
    id(power_up_command->percent_label, 1135);
    id(start_corridor, 1579);
    id(diagram, 1958);
    for (korrel_command_group* g : {max_command, mid_command, off_command, power_up_command})
        g->changed = [this] {
            if (loading_) return;
            update_visibility();
            notify_modified();
        };
    for (QCheckBox* b : {synchronisation, send_power_up, start_corridor})
        connect(b, &QCheckBox::clicked, this, [this] {
            update_visibility();
            notify_modified();
        });
}

// The extended hold times follow feature 101 of the module shown, asked at
// each use: the lists, the hour combos and the stored encoding never
// disagree about it, and after a read it is the value the read learnt.
bool corridor_module_panel::extended() const
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    return device && supports(*device, 101);
}

void corridor_module_panel::show_hold(hold_row& row, int seconds)
{
    const bool ext = extended();
    const corridor_page::hold_lists l = corridor_page::hold_time_lists(seconds, ext);
    const QSignalBlocker b1(row.hours), b2(row.minutes), b3(row.seconds);
    row.hours->setVisible(ext);
    const int hours = ext ? seconds / 3600 : 0;
    const int minutes = ext ? seconds % 3600 / 60 : seconds / 60;
    const int rest = seconds % 60;
    row.hours->setCurrentIndex(row.hours->findData(std::min(hours, 3)));
    row.minutes->clear();
    for (int m : l.minutes) row.minutes->addItem(QString("%1min").arg(m), m);
    row.minutes->setCurrentIndex(std::max(row.minutes->findData(minutes), 0));
    row.seconds->clear();
    for (size_t i = 0; i < l.seconds.size(); ++i) row.seconds->addItem(QString::fromStdWString(l.second_texts[i]), l.seconds[i]);
    // The nearest entry when the list lacks the value (15 s on the short list).
    int best = 0;
    for (int i = 0; i < row.seconds->count(); ++i)
        if (std::abs(row.seconds->itemData(i).toInt() - rest) < std::abs(row.seconds->itemData(best).toInt() - rest)) best = i;
    row.seconds->setCurrentIndex(best);
}

int corridor_module_panel::selected_hold(const hold_row& row) const
{
    const int h = extended() && row.hours->currentIndex() >= 0 ? row.hours->currentData().toInt() : 0;
    const int m = row.minutes->currentIndex() >= 0 ? row.minutes->currentData().toInt() : 0;
    const int s = row.seconds->currentIndex() >= 0 ? row.seconds->currentData().toInt() : 0;
    return h * 3600 + m * 60 + s;
}

void corridor_module_panel::show(bool on)
{
    DeviceSubpageInterface::show(on);
    if (on) {
        destinations->attach(host->get_network());
        load_from_settings(0);
    }
}

void corridor_module_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    S* s = dynamic_cast<S*>(get_device_settings());
    if (!device || !s) return;
    loading_ = true;
    const bool ext = extended();
    if (s->validity.test(S::parameters_bit) && s->parameters.size() >= 13) {
        const std::vector<uint8_t>& p = s->parameters;
        destinations->load({p[0], p[1], p[2], p[3]});
        max_command->load(p[4], p[7]);
        mid_command->load(p[5], p[8]);
        off_command->load(p[6], p[9]);
        show_hold(holds[0], corridor_hold_seconds(p[10], ext));
        show_hold(holds[1], corridor_hold_seconds(p[11], ext));
        for (size_t i = 0; i < 4; ++i) inputs[i]->setChecked(p[12] & (1u << i));
        synchronisation->setChecked(p[12] & 0x10);
    }
    if (supports(*device, 100) && s->validity.test(S::power_up_bit)) {
        const uint8_t b12 = s->parameters.size() >= 13 && s->validity.test(S::parameters_bit) ? s->parameters[12] : 0;
        send_power_up->setChecked(b12 & 0x20);
        if ((b12 & 0x20) && s->power_up.size() >= 2)
            power_up_command->load(s->power_up[0], static_cast<uint8_t>(s->power_up[1] & 0x40));
        else {
            power_up_command->command->setCurrentIndex(-1);
            power_up_command->level->clear();
        }
        start_corridor->setChecked(b12 & 0x40);
    }
    loading_ = false;
    update_visibility();
}

bool corridor_module_panel::store_to_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    S* s = dynamic_cast<S*>(get_device_settings());
    if (!s) return false;
    std::vector<uint8_t> p = s->parameters;
    p.resize(13, 0);
    const auto bytes = destinations->bytes();
    for (size_t i = 0; i < 4; ++i) p[i] = bytes[i];
    std::wstring error;
    const auto take = [&](korrel_command_group* g, size_t value, size_t flags, bool at_least_one) -> bool {
        const auto r = g->store(error);
        if (!r) return false;
        if (!r->selected) return true;
        sensor_command::stored c = r->command;
        // The max level never stores "off".
        if (at_least_one && !(c.flags & sensor_command::command_bit) && c.value == 0)
            c.value = dali_utilities::DALI::percent_to_arc_power(1);
        p[value] = c.value;
        p[flags] = c.flags;
        return true;
    };
    if (!take(max_command, 4, 7, true) || !take(mid_command, 5, 8, false) || !take(off_command, 6, 9, false)) {
        host->add_store_error(error);
        return false;
    }
    const bool ext = extended();
    p[10] = corridor_hold_code(selected_hold(holds[0]), ext);
    p[11] = corridor_hold_code(selected_hold(holds[1]), ext);
    std::vector<uint8_t> up = s->power_up;
    if (device) {
        uint8_t b12 = 0;
        for (size_t i = 0; i < 4; ++i)
            if (inputs[i]->isChecked()) b12 |= static_cast<uint8_t>(1u << i);
        if (fixed_input(*device)) b12 = 0x08;
        if (supports(*device, 99) && synchronisation->isChecked()) b12 |= 0x10;
        if (supports(*device, 100)) {
            b12 = static_cast<uint8_t>((b12 & 0xF1) | 0x01);
            if (send_power_up->isChecked()) {
                const auto r = power_up_command->store(error);
                if (!r) {
                    host->add_store_error(error);
                    return false;
                }
                if (r->selected && !(r->command.flags & sensor_command::command_bit)) {
                    // The edit shows the level as it is kept (150 % reads 100).
                    std::wstring shown;
                    dali_utilities::DALI::arc_power_to_percent_text(r->command.value, shown, false);
                    power_up_command->level->setText(QString::fromStdWString(shown));
                }
                if (up.size() < 2) up.resize(2, 0);
                up[0] = r->command.value;
                up[1] = (r->command.flags & sensor_command::command_bit) ? 0x40 : 0;
                b12 |= 0x20;
            }
            if (start_corridor->isChecked()) b12 |= 0x40;
        }
        p[12] = b12;
    }
    s->parameters = std::move(p);
    s->power_up = std::move(up);
    return true;
}

void corridor_module_panel::update_visibility()
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    const bool f100 = device && supports(*device, 100);
    synchronisation->setVisible(device && supports(*device, 99));
    power_up_group->setVisible(f100);
    inputs_group->setVisible(!f100 && !(device && fixed_input(*device)));
    for (korrel_command_group* g : {max_command, mid_command, off_command}) g->update_controls();
    power_up_command->update_controls();
    power_up_command->setEnabled(send_power_up->isChecked());
    const bool ext = extended();
    for (hold_row& r : holds) r.hours->setVisible(ext);
}

// Every control goes off, the hour combos too. An hour left enabled after a
// failed read could be changed alone; the question on leaving would then
// write the whole parameter block, whose other values were never read.
void corridor_module_panel::disable_controls()
{
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(false);
    power_up_group->setVisible(false);
    inputs_group->setVisible(false);
}

void corridor_module_panel::enable_controls()
{
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(true);
    update_visibility();
}

void corridor_module_panel::resizeEvent(QResizeEvent* event)
{
    default_panel::resizeEvent(event);
    host->place_device_info_header();
}

void corridor_module_panel::moveEvent(QMoveEvent* event)
{
    default_panel::moveEvent(event);
    host->place_device_info_header();
}

// ---- the page ----

DALICorridorModule_DevicePage::DALICorridorModule_DevicePage(QWidget* parent) : CommonDeviceMainPage(parent)
{
    setObjectName("DALICorridorModule_DevicePage");
    apply_dialog_template(this, {corridor_page::template_id});
    leave_tools_area_empty();
}

void DALICorridorModule_DevicePage::place_device_info_header()
{
    auto* panel = dynamic_cast<corridor_module_panel*>(get_panel(corridor_page::panel_id));
    if (!panel || !panel->destinations) return;
    move_device_info_header_to_left_edge_of(panel->destinations);
}

// The layouts have placed the destination group by now.
void DALICorridorModule_DevicePage::resizeEvent(QResizeEvent* event)
{
    CommonDeviceMainPage::resizeEvent(event);
    place_device_info_header();
}

void DALICorridorModule_DevicePage::showEvent(QShowEvent* event)
{
    CommonDeviceMainPage::showEvent(event);
    place_device_info_header();
}

DALICorridorModule_DeviceSettings& DALICorridorModule_DevicePage::corridor_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    auto* s = device ? dynamic_cast<S*>(device->settings.get()) : nullptr;
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

bool DALICorridorModule_DevicePage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    BaseDevicePage::activate(id, held);
    set_tabs({{L"Einstellungen", corridor_page::panel_id}});
    // The module has one set of controls and nothing to choose between: the
    // page shows them without a tab header.
    tab_bar()->hide();
    return CommonDeviceMainPage::activate(id, std::move(held));
}

bool DALICorridorModule_DevicePage::query_close()
{
    if (!is_modified()) return true;
    if (ask_leave_with_changes(this, false) == leave_choice::write) {
        // A write that failed keeps the page and its edits (unless the
        // window is closing): leaving would drop what the user asked to
        // apply.
        if (!apply_changes() && !closing()) return false;
    } else if (const std::shared_ptr<CDALIDevice> device = get_device()) {
        reset_edit_settings(*device);
        clear_modified_flags();
    }
    return true;
}

bool DALICorridorModule_DevicePage::store_all_subpages()
{
    DeviceSubpageInterface* panel = get_current_panel();
    return !panel || panel->store_to_settings(0);
}

void DALICorridorModule_DevicePage::on_read_skipped()
{
    CommonDeviceMainPage::on_read_skipped();
    const std::shared_ptr<CDALIDevice> device = get_device();
    S* s = device ? dynamic_cast<S*>(device->settings.get()) : nullptr;
    if (s && !s->validity.test(S::parameters_bit)) {
        s->parameters = S::default_parameters();
        s->validity.set(S::parameters_bit);
    }
}

void DALICorridorModule_DevicePage::read_device()
{
    CommonDeviceMainPage::read_device();
    if (closing()) return;
    // A failed read too: the picture follows the device; it is loaded again
    // only when it changed.
    if (CPictureCtrl* corner = device_picture()) set_device_or_network_picture(*corner, 0, 0);
}

void DALICorridorModule_DevicePage::write_device()
{
    CommonDeviceMainPage::write_device();
    // After a good write the apply that called it refreshes the page; a
    // failed one is refreshed here, so that the page follows every write.
    if (closing() || operation_result != 0) return;
    // The controls show the working copy as the store left it (a level of
    // 150 % as 100); the edits are still unwritten, so they stay marked as
    // changed and leaving the page still asks for them.
    const bool changed = is_modified();
    refresh_page();
    if (changed) modified = 1;
}

unsigned DALICorridorModule_DevicePage::write_message_icon() const { return MB_ICONINFORMATION; }

int DALICorridorModule_DevicePage::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    S& s = corridor_settings();
    // No short address: the module is not asked at all. Its frames would have
    // to go out as a broadcast, which every module on the line answers or
    // obeys; the user is told instead.
    if (device->short_address >= 64) {
        io_error_text = L"Das Gerät hat keine Kurzadresse und kann nicht ausgelesen werden.";
        return 0;
    }
    set_progress_steps(20);
    // Every frame of the table reads moves the page's progress.
    tracker_progress_page progress(*this);
    const bool version = read_korrel_firmware_version(*device);
    post_progress_message();
    // The result follows the table reads too: a module that did not give
    // its parameters has not been read.
    KorrelParameterTable t0(0);
    bool ok = read_korrel_parameter_table(*device, t0, 0, -1, &progress) && t0.entry_count >= 13;
    if (ok) {
        korrel_image_from_table(t0, s.parameters);
        s.validity.set(S::parameters_bit);
    }
    if (supports(*device, 100)) {
        KorrelParameterTable t1(1);
        if (read_korrel_parameter_table(*device, t1, 0, 2, &progress)) {
            std::vector<uint8_t> image;
            korrel_image_from_table(t1, image);
            image.resize(2, 0);
            s.power_up = image;
            s.validity.set(S::power_up_bit);
        } else {
            s.validity.reset(S::power_up_bit);
            ok = false;
        }
    }
    return version && ok ? 1 : 0;
}

int DALICorridorModule_DevicePage::do_write_device()
{
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    S* edit = dynamic_cast<S*>(device->settings_backup.get());
    if (!edit) throw std::runtime_error("missing device settings");
    // No short address: nothing is written, never as a broadcast, which
    // would set the parameters of every module on the line.
    if (device->short_address >= 64) {
        io_error_text = L"Das Gerät hat keine Kurzadresse und kann nicht geschrieben werden.";
        return 0;
    }
    set_progress_steps(8);
    // The framework's common write has nothing to send for this module; the
    // result is that of the tables. A parameter table the module did not
    // take is a failed write, so the settings are not taken as written.
    KorrelParameterTable t0(0);
    stage_korrel_image(t0, edit->parameters);
    bool ok = write_korrel_parameter_table(*device, t0, 0, static_cast<int32_t>(edit->parameters.size()));
    if (supports(*device, 100) && edit->power_up.size() > 1) {
        KorrelParameterTable t1(1);
        stage_korrel_image(t1, {edit->power_up[0], edit->power_up[1]});
        ok = write_korrel_parameter_table(*device, t1, 0, 2) && ok;
    }
    return ok ? 1 : 0;
}

void install_corridor_pages()
{
    register_subpage_factory(corridor_page::panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALICorridorModule_DevicePage*>(page);
        return host ? new corridor_module_panel(host) : nullptr;
    });
    add_device_page_kind({corridor_page::page_kind, corridor_page::template_id,
                          [](CDALIDevice& device) {
                              return device.device_class == 5 && (device.type == 12 || device.type == 14) &&
                                     dynamic_cast<S*>(device.settings.get()) != nullptr;
                          },
                          [] { return static_cast<BaseDevicePage*>(new DALICorridorModule_DevicePage); }, {}});
}
