/*
 * Builds the parameter panels and the main page of DALI gear and registers the factories that make
 * them. Tables of bindings tie named rows to settings fields; binding panels turn them into
 * controls, which other code here finds again by row name. The main page reads and writes the
 * device through an IO object made per call, then refreshes its tool panels from the result.
 * Panels load from and store to the page's settings, and only the main page's write sends those to
 * the gear. Factories must be registered before a page or panel that looks them up is constructed.
 */
#include "configurator/pages/framework/gear_panels.h"

#include "configurator/pages/framework/dt8_scenes_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/base_device_io.h"
#include "configurator/io/device_commands.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/settings/extension_settings.h"

namespace {

// One decimal and the unit, so 0.7 becomes "0.7 s"; used for the captions of the fade time list.
std::wstring seconds_text(double seconds)
{
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%.1f s", seconds);
    return buffer;
}

}  // namespace

// ---- tables ----

std::vector<control_binding> gear_group_rows()
{
    // Row names run from "group_0" to "group_15" and the captions are the bare numbers. Each row
    // is bound to the field of its own group, so ticking one box leaves the other groups alone.
    std::vector<control_binding> rows;
    for (unsigned g = 0; g < 16; ++g)
        rows.push_back(check_row("group_" + std::to_string(g), std::to_wstring(g), group_bit_field(g)));
    return rows;
}

// Serves two panels: GeneralDALIParamPanel shows all seven rows, while common_dali_rows picks two
// of them by name. The names are also the keys of gear_parameter_checks and of the control()
// lookups, so a renamed row must be renamed there too.
std::vector<control_binding> gear_parameter_rows()
{
    std::vector<std::pair<int, std::wstring>> fade_times, fade_rates;
    for (int f = 0; f <= 15; ++f) fade_times.push_back({f, std::to_wstring(f) + L" (" + seconds_text(dali_fade_time_seconds(static_cast<uint8_t>(f))) + L")"});
    // The list starts at 1, unlike the fade times, which start at 0. By the formula below rate 1
    // reads "1 (357.8 ...)" and rate 15 reads "15 (2.8 ...)": a higher number is a slower fade.
    for (int r = 1; r <= 15; ++r) {
        // IEC 62386-102: 506 / sqrt(2^r) steps per second.
        const double steps = 506.0 / std::sqrt(std::pow(2.0, r));
        wchar_t buffer[64];
        std::swprintf(buffer, 64, L"%d (%.1f %ls)", r, steps, page_text(5776, L"Schritte/s").c_str());
        fade_rates.push_back({r, buffer});
    }
    // The levels stop at 254 because 255 is the MASK value in DALI and no level. Operating mode
    // and physical minimum are text rows, without a number range or a choice list.
    return {
        text_row("operating_mode", page_text(5764, L"Betriebsart"), operating_mode_field()),
        text_row("physical_minimum", page_text(5765, L"Physikalisches Minimum"), parameter_field(gear_parameter::physical_minimum)),
        number_row("min_level", L"Min Level", parameter_field(gear_parameter::min_level), 1, 254),
        number_row("max_level", L"Max Level", parameter_field(gear_parameter::max_level), 1, 254),
        choice_row("fade_time", L"Fade Time", parameter_field(gear_parameter::fade_time), fade_times),
        choice_row("fade_rate", L"Fade Rate", parameter_field(gear_parameter::fade_rate), fade_rates),
        number_row("extended_fade_time", L"Extended Fade Time", parameter_field(gear_parameter::extended_fade_time), 0, 0x4F),
    };
}

std::vector<control_binding> common_dali_rows()
{
    // The order here is the order on the panel: 16 groups, 16 scenes, the two levels, then the two
    // fades. With four columns the groups and the scenes fill four grid rows each; CommonDALIPanel
    // afterwards moves the last four entries elsewhere.
    std::vector<control_binding> rows = gear_group_rows();
    // A level row accepts 0 to 254 as numbers and shows 255 as the word MASK. The special value
    // lies outside the number range, so the two cannot be confused.
    const auto level = [](std::string name, std::wstring label, settings_field field) {
        control_binding row = number_row(std::move(name), std::move(label), std::move(field), 0, 254);
        row.special_value = 255;
        row.special_text = L"MASK";
        return row;
    };
    // Scene levels lie in consecutive cells from 30 on: scene 0 is cell 30, scene 3 is cell 33 and
    // scene 15 is cell 45.
    for (unsigned n = 0; n < 16; ++n)
        rows.push_back(level("scene_" + std::to_string(n), L"Szene " + std::to_wstring(n), cell_field(30 + n)));
    rows.push_back(level("power_on", L"Power On Level", parameter_field(gear_parameter::power_on_level)));
    rows.push_back(level("system_failure", L"System Failure Level", parameter_field(gear_parameter::system_failure_level)));
    const std::vector<control_binding> parameters = gear_parameter_rows();
    // Taken from the parameter table instead of being built anew, so both panels offer the same
    // fade lists.
    for (const control_binding& row : parameters)
        if (row.name == "fade_time" || row.name == "fade_rate") rows.push_back(row);
    return rows;
}

// Each check gets the values by row name and returns the message to show, or an empty text when
// the rule holds. A rule is skipped when one of its two values is missing from the map. Equal
// values pass: minimum 170 with maximum 170 is accepted, minimum 171 with maximum 170 is not.
std::vector<binding_check> gear_parameter_checks()
{
    return {
        [](const std::map<std::string, int>& v) -> std::wstring {
            const auto min = v.find("min_level"), max = v.find("max_level");
            if (min != v.end() && max != v.end() && min->second > max->second)
                return L"Min Level darf nicht über Max Level liegen.";
            return {};
        },
        [](const std::map<std::string, int>& v) -> std::wstring {
            const auto min = v.find("min_level"), physical = v.find("physical_minimum");
            if (min != v.end() && physical != v.end() && min->second < physical->second)
                return L"Min Level darf nicht unter dem physikalischen Minimum liegen.";
            return {};
        },
    };
}

// ---- common gear parameters ----

common_gear_parameters_panel::common_gear_parameters_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    setObjectName("common_gear_parameters_panel");
    subpage_id = page_panel_id::common_gear_parameters;
    resize(720, 260);
}

void common_gear_parameters_panel::get_panel_list(std::vector<panel_entry>& list)
{
    list.push_back({page_panel_id::groups, 1});
    list.push_back({page_panel_id::dt8_scenes, 2});
    list.push_back({page_panel_id::general_parameters, 4});
    // The colour-temperature limits only for colour gear that holds all four.
    BaseDeviceSettings* settings = get_device_settings();
    // The three entries above are already in the list, so a page without settings still gets them
    // and lacks only the limits panel.
    if (!settings) return;
    dt8_settings_adapter dt8(settings);
    // The adapter is asked for its settings only once it is valid, and the cast gives null for
    // settings of another class. Either case leaves the limits panel out.
    const auto* colour = dt8.is_valid() ? dynamic_cast<const DALIDT8_DeviceSettings*>(dt8.get_settings(false)) : nullptr;
    if (colour && colour->has_all_tc_limits()) list.push_back({page_panel_id::tc_limits, 5});
}

// ---- button panel ----

button_panel::button_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    auto* row = new QHBoxLayout(this);
    button_ = new QPushButton(QString::fromStdWString(page_text(1425, L"Licht Sensor Kalibration…")), this);
    button_->setObjectName("light_sensor_calibration");
    button_->setProperty("dlg_item_id", 3050);
    row->addWidget(button_);
    QObject::connect(button_, &QPushButton::clicked, this, [this] {
        // The condition is tested again at the click, since the device may have changed since the
        // button was last enabled. The service itself may also be unset; the click then does
        // nothing.
        const auto& calibrate = adapter_services().calibrate_light_sensor;
        if (calibration_available() && calibrate) calibrate(get_device());
    });
    adjustSize();
}

// Needs a device, control-device settings of the QVW class, device type 426 and a device that can
// send at this moment. The result can therefore change while the panel is open, and callers ask
// again instead of keeping it.
bool button_panel::calibration_available() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return false;
    BaseDeviceSettings* settings = get_device_settings();
    return classify_device_settings(settings) == settings_class::dali2_control_device &&
           settings_is_of(settings, "DALI2_QVW_DeviceSettings") && device->type == 426 && device->can_send();
}

void button_panel::load_from_settings(int) { button_->setEnabled(calibration_available()); }
void button_panel::disable_controls() { button_->setEnabled(false); }
// Enabling the page's controls must not enable the button for a device without calibration, so the
// condition decides here as it does on load.
void button_panel::enable_controls() { button_->setEnabled(calibration_available()); }

// ---- the gear main page ----

dali_gear_main_page::dali_gear_main_page(QWidget* parent) : CommonDeviceMainPage(parent)
{
    setObjectName("dali_gear_main_page");
    // Both tools are looked up once, here. Without a registered factory, or when it makes a panel
    // of another class, the pointer stays null, which is why every later use tests it.
    if (const subpage_factory* tools = find_subpage_factory(page_panel_id::common_gear_tool))
        tools_ = dynamic_cast<common_gear_tool_panel*>((*tools)(this));
    if (const subpage_factory* colour = find_subpage_factory(page_panel_id::dt8_colour_tool))
        colour_ = dynamic_cast<dt8_rgbwaf_set_tool_panel*>((*colour)(this));
    for (DeviceSubpageInterface* p : {static_cast<DeviceSubpageInterface*>(tools_), static_cast<DeviceSubpageInterface*>(colour_)}) {
        if (!p) continue;
        // The tool becomes a child of the tools area, which then owns and lays it out; tools_ and
        // colour_ are only borrowed pointers.
        p->widget()->setParent(tools_area());
        tools_area()->layout()->addWidget(p->widget());
    }
    if (colour_) {
        // Stays hidden until on_read_finished has found colour gear with a usable colour mode.
        colour_->hide();
        // A colour sent: the tool asks the gear for its level again.
        if (tools_) colour_->colour_sent = [this] { tools_->refresh_level(); };
    }
    set_tabs({{L"Parameter", page_panel_id::common_gear_parameters}});
}

bool dali_gear_main_page::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    CommonDeviceMainPage::activate(id, std::move(held));
    // The tools are brought up to date at once from what is already known of the device, without
    // waiting for a read.
    on_read_finished();
    return true;
}

void dali_gear_main_page::on_read_finished()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (colour_) {
        // Type 8 counts only when the device has a type list at all; an unknown list keeps the
        // colour tool hidden.
        colour_->setVisible(device && device->has_device_type_list() && device->supports_device_type(8));
        // isVisibleTo ignores whether the page itself is on screen. With isVisible the load would
        // be skipped while the page is not shown yet. The load has to come before the mode test
        // below, which looks at what was loaded.
        if (colour_->isVisibleTo(this)) colour_->load_from_settings(0);
        // Until the gear tells a colour type it supports there is nothing
        // to set: no empty box.
        if (colour_->current_mode() == colour_mode::none) colour_->hide();
    }
    if (tools_) tools_->update_device_view();
}

// Returns 1 on success and 0 on failure with the reason in io_error_text; a device that no longer
// exists throws instead.
int dali_gear_main_page::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("the device is gone");
    // DALI short addresses run from 0 to 63, so 64 and above mean that the device cannot be
    // addressed singly.
    if (device->short_address >= 64) {
        io_error_text = L"Das Gerät hat keine Kurzadresse und kann nicht ausgelesen werden.";
        return 0;
    }
    // Both an unset maker and a maker that returns null end in the same "no read routine" message.
    const auto& make = page_services().device_io;
    std::shared_ptr<BaseDeviceIO> io = make ? make(*device) : nullptr;
    if (!io) {
        io_error_text = L"Für dieses Gerät gibt es keine Leseroutine.";
        return 0;
    }
    progress_tracker_scope scope(*device, this);
    io->progress_tracker = this;
    io->option_flag = last_read_forced;
    const io_results_t r = io->run_io_actions(io_read, *device);
    // The last message of the run is kept whatever the result, so a successful read can leave a
    // text as well.
    if (!io->messages.empty()) io_error_text = io->messages.back();
    return is_io_success(r) ? 1 : 0;
}

int dali_gear_main_page::do_write_device()
{
    // Offline there is nothing to send, and the write counts as done.
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("the device is gone");
    if (device->short_address >= 64) {
        io_error_text = L"Das Gerät hat keine Kurzadresse und kann nicht geschrieben werden.";
        return 0;
    }
    const auto& make = page_services().device_io;
    std::shared_ptr<BaseDeviceIO> io = make ? make(*device) : nullptr;
    // The values to send come from settings_backup, the page's edit. device->settings is used
    // further down only as the state last known of the gear.
    const std::shared_ptr<BaseDeviceSettings> edit = device->settings_backup;
    if (!io || !edit) {
        io_error_text = L"Für dieses Gerät gibt es keine Schreibroutine.";
        return 0;
    }
    progress_tracker_scope scope(*device, this);
    io->progress_tracker = this;
    auto* edit_cells = dynamic_cast<BaseDALI2DeviceSettings*>(edit.get());
    // Settings that are not made of parameter cells have no separate group step and go out whole.
    if (!edit_cells) return io->write_device(*device, *edit) == io_success ? 1 : 0;

    // Every value the page holds goes out, whatever the last read said: the
    // gear may have been reset or changed by another tool since. The groups
    // go through their own write, which asks the gear first and sends only
    // the groups it lacks or has too many.
    std::unique_ptr<BaseDeviceSettings> sent_owner = edit->clone();
    auto* sent = dynamic_cast<BaseDALI2DeviceSettings*>(sent_owner.get());
    if (!sent) return 0;
    // Cleared in the clone only: the edit stays as the user left it, and the group cells are still
    // read from it below.
    sent->clear_parameter_cells_4(0);
    if (edit_cells->has_parameters(0, 2)) {
        // Cell 0 holds groups 0 to 7 and cell 1 groups 8 to 15. Cells 0x05 and 0x80 give 0x8005,
        // which is groups 0, 2 and 15. If either cell is missing, no groups are written.
        const uint32_t mask = edit_cells->get_parameter(0) | static_cast<uint32_t>(edit_cells->get_parameter(1)) << 8;
        // A gear that answers no group query (the clock) cannot confirm a
        // membership: groups the page left as the device was last read or
        // written are then not sent; changed ones still are, and fail.
        uint32_t held = 0;
        const std::shared_ptr<BaseDeviceSettings> last = device->settings;
        // Only the low 16 bits are compared, because the mask has no bits above group 15.
        const bool unchanged = last && last->get_groups(held) && (held & 0xFFFF) == mask;
        // What the gear answers here is what the group write would ask first.
        const std::optional<uint32_t> current =
            unchanged ? io_bus::read_device_groups(*device) : std::optional<uint32_t>{};
        const bool unconfirmable = unchanged && !current;
        // Three cases: unchanged groups without an answer are skipped; unchanged groups with an
        // answer are written against that answer, so the gear is not asked twice; changed groups
        // are always written. A failure returns before the other values are sent.
        if (!unconfirmable && !(unchanged ? io_bus::write_device_groups(*device, mask, current)
                                          : io_bus::write_device_groups(*device, mask, true))) {
            io_error_text = L"Unable to set groups!";
            return 0;
        }
    }
    return io->write_device(*device, *sent) == io_success ? 1 : 0;
}

// ---- general DALI parameters ----

GeneralDALIParamPanel::GeneralDALIParamPanel(CommonDeviceMainPage* page, QWidget* parent, unsigned flags)
    : binding_panel(page, parent, L"DALI Parameter", gear_parameter_rows(), gear_parameter_checks()), flags(flags)
{
    setObjectName("GeneralDALIParamPanel");
    // The colour rows follow the parameters, each on a grid row of its own
    // under its caption; the row's own size decides the room it takes.
    QWidget* first = control("min_level");
    // The grid is reached through the min_level row, since the base class has built it. Without it
    // both colour rows stay null, and the methods below allow for that.
    auto* grid = first ? qobject_cast<QGridLayout*>(first->parentWidget()->layout()) : nullptr;
    const auto place = [&](int caption_id, const wchar_t* caption_text, unsigned slot) -> DT8ScenePanel* {
        if (!grid) return nullptr;
        // Read before anything is added, so each call opens a new row under the last one. The
        // power-on colour thus stands above the failure colour.
        const int row = grid->rowCount();
        auto* caption = new QLabel(QString::fromStdWString(page_text(caption_id, caption_text)), first->parentWidget());
        caption->setObjectName(slot == dt8_slot::power_on ? "power_on_colour_label" : "system_failure_colour_label");
        auto* colour = new DT8ScenePanel(parent_page, first->parentWidget(), slot);
        grid->addWidget(caption, row, 0);
        grid->addWidget(colour, row, 1, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
        // Hidden until a load finds colour gear.
        caption->hide();
        colour->hide();
        colour_captions_.push_back(caption);
        return colour;
    };
    power_on_colour_ = place(279, L"Power On Farbe", dt8_slot::power_on);
    system_failure_colour_ = place(280, L"System Fail Farbe", dt8_slot::system_failure);
    adjustSize();
}

void GeneralDALIParamPanel::load_from_settings(int context)
{
    // The binding rows load for every gear; the colour rows are loaded only when they are shown.
    binding_panel::load_from_settings(context);
    // The panel serves every gear; only colour gear (device type 8, or
    // settings that hold a colour part) has a power-on and a failure colour.
    BaseDeviceSettings* settings = get_device_settings();
    const std::shared_ptr<CDALIDevice> device = get_device();
    const dt8_settings_adapter dt8(settings);
    const bool colour_gear = (device && device->has_device_type_list() && device->supports_device_type(8)) ||
                             (settings && dt8.is_valid() && dt8.get_settings(false));
    for (QLabel* caption : colour_captions_) caption->setVisible(colour_gear);
    for (DT8ScenePanel* colour : {power_on_colour_, system_failure_colour_}) {
        if (!colour) continue;
        colour->setVisible(colour_gear);
        if (colour_gear) colour->load_from_settings(context);
    }
}

bool GeneralDALIParamPanel::store_to_settings(int context)
{
    // The levels are stored before the colours. When a colour row fails, the levels above it are
    // already in the settings.
    if (!binding_panel::store_to_settings(context)) return false;
    // Settings without scene levels (no DALI gear settings) hold no colour
    // either: the rows then show nothing and have nothing to store, and
    // must not fail the store of the levels above them.
    BaseDeviceSettings* settings = get_device_settings();
    if (!settings || !dali_scenes_adapter(settings).is_valid()) return true;
    for (DT8ScenePanel* colour : {power_on_colour_, system_failure_colour_})
        if (colour && !colour->isHidden() && !colour->store_to_settings(context)) return false;
    return true;
}

void GeneralDALIParamPanel::disable_controls()
{
    // The colour rows are no bindings, so the base class does not know them and they have to be
    // switched here and in enable_controls separately.
    binding_panel::disable_controls();
    for (DT8ScenePanel* colour : {power_on_colour_, system_failure_colour_})
        if (colour) colour->disable_controls();
}

void GeneralDALIParamPanel::enable_controls()
{
    binding_panel::enable_controls();
    for (DT8ScenePanel* colour : {power_on_colour_, system_failure_colour_})
        if (colour) colour->enable_controls();
}

CommonDALIPanel::CommonDALIPanel(CommonDeviceMainPage* page, QWidget* parent, unsigned flags)
    : binding_panel(page, parent, L"DALI Parameter", common_dali_rows(), {}, 4), flags(flags)
{
    setObjectName("CommonDALIPanel");
    // The groups and the scenes take four columns of short captions; the
    // four levels and fades after them have long captions ("System Failure
    // Level") and a wide fade list, which in the same four columns would
    // widen the captions' columns and squeeze the scenes' edits. They stand
    // in two columns of their own under the scenes.
    QWidget* first = control("power_on");
    auto* grid = first ? qobject_cast<QGridLayout*>(first->parentWidget()->layout()) : nullptr;
    if (!grid) return;
    auto* tail = new QGridLayout;
    tail->setContentsMargins(0, 0, 0, 0);
    int place = 0;
    for (const char* name : {"power_on", "fade_time", "system_failure", "fade_rate"}) {
        QWidget* edit = control(name);
        auto* caption = findChild<QLabel*>(QString::fromLatin1(name) + "_label");
        // An entry without its control or caption is passed over before the place is counted, so
        // the rest move up without a gap.
        if (!edit || !caption) continue;
        // This takes the two widgets out of the layout only; they remain children of the same
        // parent and stay reachable through control() and findChild.
        grid->removeWidget(caption);
        grid->removeWidget(edit);
        // Fills row by row, two pairs to a row: place 0 goes to row 0, column 0; place 1 to row 0,
        // column 2; place 2 to row 1, column 0; place 3 to row 1, column 2. Levels therefore stand
        // on the left and fades on the right.
        const int row = place / 2, column = (place % 2) * 2;
        ++place;
        tail->addWidget(caption, row, column);
        tail->addWidget(edit, row, column + 1);
    }
    // The space between the two columns is the grid's own.
    tail->setHorizontalSpacing(grid->horizontalSpacing() >= 0 ? grid->horizontalSpacing() : 6);
    // Columns 1 and 3 hold the edits, so they take the spare width and the captions keep theirs.
    tail->setColumnStretch(1, 1);
    tail->setColumnStretch(3, 1);
    grid->addLayout(tail, grid->rowCount(), 0, 1, grid->columnCount());
    adjustSize();
}

void GeneralDALIParamPanel::enable_min_level_controls(bool on)
{
    // Both widgets are found by name at each call, and a panel without them is left as it is.
    if (QWidget* entry = control("min_level")) entry->setEnabled(on);
    if (auto* caption = findChild<QLabel*>("min_level_label")) caption->setEnabled(on);
}

// ---- registrations ----

clock_panel_makers& clock_panel_hooks()
{
    // One set of makers for the whole program, made at the first call and handed out by reference
    // so that callers can fill it in.
    static clock_panel_makers makers;
    return makers;
}

void register_gear_panels()
{
    // The factory runs each time a panel is built: m becomes the parent and so the owner of the
    // new panel, and m->parent_page ties it to the page's settings.
    register_panel_factory(page_panel_id::groups, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        auto* p = new binding_panel(m->parent_page, m, L"Gruppen", gear_group_rows(), {}, 4);
        p->setObjectName("DALIGroupsPanel");
        return p;
    });
    register_panel_factory(page_panel_id::common_dali, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new CommonDALIPanel(m->parent_page, m, 0xE03);
    });
    register_panel_factory(page_panel_id::general_parameters, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new GeneralDALIParamPanel(m->parent_page, m, 0x697);
    });
    // The same class as for general_parameters; the two registrations differ only in id and flags.
    register_panel_factory(page_panel_id::general_parameters_standby,
                           [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
                               return new GeneralDALIParamPanel(m->parent_page, m, 0x6A7);
                           });
    register_panel_factory(page_panel_id::button_panel, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new button_panel(m->parent_page, m);
    });
    register_subpage_factory(page_panel_id::common_gear_parameters, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new common_gear_parameters_panel(page, page->panel_area());
    });
    register_gear_tool_panel();
    register_dt8_colour_set_panel();
}

void register_clock_panels()
{
    // The pointer to member names which maker to use, and the maker itself is fetched only when a
    // panel is built. Makers may therefore be set after this registration. An unset maker gives a
    // null panel.
    const auto sub_panel = [](unsigned id, std::function<DeviceSubpageInterface*(base_modular_device_panel*)> clock_panel_makers::*maker) {
        register_panel_factory(id, [id, maker](base_modular_device_panel* m) -> DeviceSubpageInterface* {
            const auto& make = clock_panel_hooks().*maker;
            DeviceSubpageInterface* p = make ? make(m) : nullptr;
            // The panel comes from a maker that is not told the id, so the id it was registered
            // under is noted here.
            if (p) p->registry_id = id;
            return p;
        });
    };
    sub_panel(60, &clock_panel_makers::schedules_list);
    sub_panel(61, &clock_panel_makers::schedule_entry);
    sub_panel(62, &clock_panel_makers::utc);
    sub_panel(63, &clock_panel_makers::coordinates);
    // The sync maker takes the page itself and not a modular panel, so it is registered as a
    // subpage and cannot go through sub_panel.
    register_subpage_factory(81, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        const auto& make = clock_panel_hooks().sync;
        return make ? make(page) : nullptr;
    });
}
