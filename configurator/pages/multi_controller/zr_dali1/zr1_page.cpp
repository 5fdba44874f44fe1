/*
 * Lets the user view, edit and write the settings of one DALI-1 push-button coupler. A read fills
 * the device's settings object, copies it whole into page_copy and shows that copy in the
 * controls. An apply goes the other way: controls into page_copy, page_copy to the coupler, and
 * after a successful write page_copy back into the device's settings. The chosen function and the
 * coupler's kind decide which controls are shown or enabled, so those updates run after both are
 * known. modified marks edits not yet written, and loading_ keeps the page's own filling of the
 * controls from counting as one.
 */
#include "configurator/pages/multi_controller/zr_dali1/zr1_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_page.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/pages/multi_controller/zr_dali1/zr1_device.h"
#include "configurator/pages/sensor_input/shared/macro_settings.h"
#include "configurator/products/features.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"

namespace {

using DALI = dali_utilities::DALI;

// Takes the macro type (1, 3, 4 or 8 from get_zr_macro_type), not the function code. Form 0 alone
// is used here, and the result can be null, so callers test it before loading or storing
// parameters.
macro_step_page* macro_page(CMacroSettings& macros, int type)
{
    DALIQVMacroSettings* form = macros.get_form(0);
    return form ? form->page_for_kind(type) : nullptr;
}

}  // namespace

DALIZRPropertyPage::DALIZRPropertyPage(QWidget* parent) : DALIZRPropertyPage(template_id, parent) {}

// Builds the controls without any bus access. The signals connected below (activated, textEdited,
// clicked) are raised by the user's own input and not by setCurrentIndex, setText or setChecked,
// so filling the page from code does not run these handlers.
DALIZRPropertyPage::DALIZRPropertyPage(int dialog_id, QWidget* parent) : BaseDevicePage(parent), dialog_id_(dialog_id)
{
    setObjectName("zr1_page");
    auto* outer = new QVBoxLayout(this);
    // The information header and the device picture share the top row, the
    // header from the left edge of the settings group below (1429) and the
    // picture on its right where the dialog's placeholder sits.
    auto* top = new QHBoxLayout;
    outer->addLayout(top);
    if (info_header) top->addWidget(info_header, 1);
    picture = new CPictureCtrl(this);
    picture->setObjectName("zr1_picture");
    picture->setMinimumSize(200, 60);
    top->addWidget(picture);

    settings_box = new QGroupBox("Geräteeinstellungen", this);
    auto* settings_layout = new QVBoxLayout(settings_box);
    outer->addWidget(settings_box);

    auto* target = new QGroupBox("Zieladresse", settings_box);
    target->setObjectName("zr1_address_group");
    address_box = target;
    auto* target_row = new QHBoxLayout(target);
    address_kind = new QComboBox(target);
    address_number = new QComboBox(target);
    address_kind->setObjectName("zr1_address_kind");
    address_number->setObjectName("zr1_address_number");
    target_row->addWidget(address_kind);
    target_row->addWidget(address_number, 1);
    settings_layout->addWidget(target);

    auto* function_row = new QHBoxLayout;
    function = new QComboBox(settings_box);
    function->setObjectName("zr1_function");
    // The code travels as item data because it differs from the list index after BF10: index 11 is
    // function 16, index 12 is 18 and index 14 is 23. Look entries up with findData and
    // currentData, never by index.
    for (const zr1::function_entry& f : zr1::functions()) function->addItem(QString::fromWCharArray(f.text), f.code);
    function_row->addWidget(function, 1);
    delay_label = new QLabel("Verzögerung:", settings_box);
    minutes = new QComboBox(settings_box);
    seconds = new QComboBox(settings_box);
    minutes->setObjectName("zr1_minutes");
    seconds->setObjectName("zr1_seconds");
    // The indices of both combos go straight into zr1::delay_of, so entry m must be m minutes and
    // entry n must be n times 5 seconds. 16 min 40 sec is indices 16 and 8, stored as 16 * 12 + 8
    // = 200. The longest choice, 21 min 55 sec, would be 263 and is held at 255, which reads back
    // as 21 min 15 sec.
    for (int m = 0; m <= 21; ++m) minutes->addItem(QString("%1 min").arg(m), m);
    for (int s = 0; s <= 55; s += 5) seconds->addItem(QString("%1 sec").arg(s), s / 5);
    function_row->addWidget(delay_label);
    function_row->addWidget(minutes);
    function_row->addWidget(seconds);
    settings_layout->addLayout(function_row);

    auto* commands = new QHBoxLayout;
    settings_layout->addLayout(commands);
    // Both command groups must exist before the id table below, which copies their control
    // pointers.
    build_command(cmd_x, "Cmd X  (ON Cmd)");
    build_command(cmd_y, "Cmd Y  (OFF Cmd)");
    // The dialog ids of the controls.
    const struct {
        QWidget* control;
        int id;
    } ids[] = {{settings_box, 1429}, {address_box, 1424}, {address_kind, 1144}, {address_number, 1357},
               {function, 1103},     {minutes, 1232},     {seconds, 1123},      {delay_label, 1132},
               {cmd_x.box, 1141},    {cmd_x.command, 1104}, {cmd_x.level_label, 1125}, {cmd_x.level, 1106},
               {cmd_x.level_unit, 1129}, {cmd_x.fade, 1107}, {cmd_x.fade_rate, 1109}, {cmd_x.fade_time, 1111},
               {cmd_y.box, 1142},    {cmd_y.command, 1105}, {cmd_y.level_label, 1130}, {cmd_y.level, 1122},
               {cmd_y.level_unit, 1131}, {cmd_y.fade, 1108}, {cmd_y.fade_rate, 1121}, {cmd_y.fade_time, 1124}};
    for (const auto& i : ids) i.control->setProperty("dlg_item_id", i.id);
    // Adding the boxes to this layout also makes them children of settings_box, although
    // build_command created them on the page. Disabling settings_box therefore greys them too.
    commands->addWidget(cmd_x.box);
    commands->addWidget(cmd_y.box);

    power_up_box = new QGroupBox("Power up", settings_box);
    auto* power_row = new QHBoxLayout(power_up_box);
    power_up = new QComboBox(power_up_box);
    power_up->setObjectName("zr1_power_up");
    // The order of the entries is the index that power_up_byte and power_up_index work with: 0 no
    // change, 1 off, 2 + n scene n. Scene 5 is index 7, giving 16 * 7 - 24 = 88, and a delay of 3
    // makes the byte 91.
    power_up->addItem(QString::fromWCharArray(L"keine Änderung"));
    power_up->addItem("AUS");
    for (int n = 0; n < 16; ++n) power_up->addItem(QString("Szene %1").arg(n));
    power_up_delay = new QLineEdit(power_up_box);
    power_up_delay->setObjectName("zr1_power_up_delay");
    power_up_delay->setMaximumWidth(50);
    power_row->addWidget(power_up, 1);
    power_row->addWidget(power_up_delay);
    auto* delay_unit = new QLabel(QString::fromWCharArray(L"sec[0…7sec]"), power_up_box);
    power_row->addWidget(delay_unit);
    power_up_box->setProperty("dlg_item_id", 1425);
    power_up->setProperty("dlg_item_id", 1110);
    power_up_delay->setProperty("dlg_item_id", 1231);
    delay_unit->setProperty("dlg_item_id", 1134);
    settings_layout->addWidget(power_up_box);

    macro_tabs = new QTabWidget(this);
    macro_tabs->setObjectName("zr1_macro_tabs");
    macro_tabs->setProperty("dlg_item_id", 1193);
    auto* macro_host = new QWidget(macro_tabs);
    new QVBoxLayout(macro_host);
    macro_tabs->addTab(macro_host, "Macro Settings");
    macros = std::make_unique<CMacroSettings>();
    macros->create_in(macro_host);
    for (int form = 0; form < CMacroSettings::form_count; ++form)
        if (DALIQVMacroSettings* f = macros->get_form(form)) {
            // The command page's "wiederholen" box starts disabled and hidden
            // on this form; its two file buttons ("Öffnen…", "Speichern…")
            // are disabled here, the commands being entered with the list's
            // own buttons ("Einfügen…", "Ändern…").
            if (auto* user = dynamic_cast<MacroCustomCommandsPage*>(f->page_for_kind(8))) {
                // The same limit as zr1::max_macro_bytes, which store_controls checks again before
                // anything is written; the two have to change together.
                user->set_memory_size(64);
                user->commands()->open_button()->setEnabled(false);
                user->commands()->save_button()->setEnabled(false);
            }
            // The page works with form 0 only, so any further form is kept out of sight.
            if (form > 0) f->hide();
        }
    outer->addWidget(macro_tabs, 1);
    // Room the hidden macro tab leaves goes below the settings, not into
    // the frames above (update_function_controls).
    outer->addStretch(0);

    // Choosing another function changes both the command groups and the delay and macro parts, so
    // both updates run before the edit is marked.
    connect(function, qOverload<int>(&QComboBox::activated), this, [this] {
        update_command_controls();
        update_function_controls();
        changed();
    });
    for (QComboBox* c : {minutes, seconds, power_up})
        connect(c, qOverload<int>(&QComboBox::activated), this, [this] {
            update_command_controls();
            changed();
        });
    connect(power_up_delay, &QLineEdit::textEdited, this, [this] { changed(); });
    // Re-choosing what the selector already holds is no edit.
    const auto address_chosen = [this] {
        const uint8_t before = address_.address;
        address_.read_value();
        if (address_.address != before) changed();
    };
    // The number list is refilled for the new address kind first, so that address_chosen reads a
    // number that belongs to that kind.
    connect(address_kind, qOverload<int>(&QComboBox::activated), this, [this, address_chosen] {
        address_.fill_number_list();
        address_chosen();
    });
    connect(address_number, qOverload<int>(&QComboBox::activated), this, address_chosen);
    // No handler has run yet, so the first function's visible controls are set up by hand here.
    update_command_controls();
    update_function_controls();
}

DALIZRPropertyPage::~DALIZRPropertyPage() = default;

// Creates one command group and leaves its pointers in c. The fade rate and fade time combos both
// exist from the start; update_command_controls shows the one that suits the chosen command. The
// handlers capture only the page, not c, and so do not depend on the reference after this returns.
void DALIZRPropertyPage::build_command(command_controls& c, const QString& title)
{
    c.box = new QGroupBox(title, this);
    auto* grid = new QGridLayout(c.box);
    c.command = new QComboBox(c.box);
    fill_switch_command_combo(c.command, false);
    c.level_label = new QLabel("Lichtpegel:", c.box);
    c.level = new QLineEdit(c.box);
    c.level->setMaximumWidth(50);
    c.level_unit = new QLabel("%", c.box);
    c.fade = new QCheckBox("Fade Time", c.box);
    c.fade_rate = new QComboBox(c.box);
    c.fade_time = new QComboBox(c.box);
    fill_fade_rate_combo(c.fade_rate);
    fill_fade_time_combo(c.fade_time);
    grid->addWidget(c.command, 0, 0, 1, 3);
    grid->addWidget(c.level_label, 1, 0);
    grid->addWidget(c.level, 1, 1);
    grid->addWidget(c.level_unit, 1, 2);
    grid->addWidget(c.fade, 2, 0);
    grid->addWidget(c.fade_rate, 2, 1, 1, 2);
    grid->addWidget(c.fade_time, 3, 1, 1, 2);
    connect(c.command, qOverload<int>(&QComboBox::activated), this, [this] {
        update_command_controls();
        changed();
    });
    connect(c.fade, &QCheckBox::clicked, this, [this] {
        update_command_controls();
        changed();
    });
    // These values do not affect which controls are shown, so marking the edit is enough.
    for (QComboBox* f : {c.fade_rate, c.fade_time}) connect(f, qOverload<int>(&QComboBox::activated), this, [this] { changed(); });
    connect(c.level, &QLineEdit::textEdited, this, [this] { changed(); });
}

// Every entry that changes what Write sends marks the page (the delay,
// fade and level entries too), so that leaving the page asks instead of
// dropping the edit.
void DALIZRPropertyPage::changed()
{
    if (!loading_) modified = 1;
}

// Returns the device's own settings object, not a copy, so changes made through it reach the
// device model at once. The reference is good only while the device lives; do_read_device holds a
// shared_ptr for that time. A missing device or settings of another type throws runtime_error,
// which read_device and write_device catch around their copying.
DALIZR_DeviceSettings& DALIZRPropertyPage::get_zr_dali1_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    auto* s = device ? dynamic_cast<DALIZR_DeviceSettings*>(device->settings.get()) : nullptr;
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

// The base class activates first, because the address selector is then attached to the network
// get_network returns. held is moved into that call and must not be used after it.
bool DALIZRPropertyPage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    const bool ok = BaseDevicePage::activate(id, std::move(held));
    address_.attach(get_network(), address_kind, address_number, false);
    post_repaint();
    return ok;
}

// Handles the read and apply commands. After each bus operation closing() is tested before any
// control is touched, since the page may be on its way out by then.
void DALIZRPropertyPage::bus_command(int command)
{
    if (command == page_command::read) {
        force_read_request = 1;
        // While the tree is being rebuilt nothing is read; the request set above stays set.
        if (tree_rebuild_active) return;
        read_device();
        if (closing()) return;
        if (operation_result != 0) refresh_page();
        post_repaint();
    } else if (command == page_command::apply) {
        // A macro list that is too long stops the apply before the bus is used, and modified stays
        // set so the edits still count as unsaved.
        if (!store_controls()) return;
        write_device();
        if (closing()) return;
        // The controls show the page's copy again after every write (what
        // was stored into it from them; a failed write leaves the device's
        // settings as they were), as long as the last read filled it.
        if (last_read_ok_) refresh_page();
        modified = 0;
        post_repaint();
    }
}

// Runs the base class read and then judges it by operation_result. Only a successful read replaces
// page_copy, so after a failed one the copy still holds the values from before. Showing the copy
// is left to refresh_page, which bus_command calls afterwards.
void DALIZRPropertyPage::read_device()
{
    // For a coupler of kind 4 the kind, the version, seven settings bytes and the power-up byte
    // make these ten steps; reading a macro list reports further ones.
    set_progress_steps(10);
    last_message.clear();
    BaseDevicePage::read_device();
    if (closing()) return;
    last_read_ok_ = operation_result != 0;
    update_firmware_gate();
    show_device_picture();
    if (operation_result != 0) {
        // Settings that are missing or of another type turn the read into a failure here. That is
        // why the result is tested again below instead of in an else branch, and why
        // last_read_ok_, already set above, is reset there.
        try {
            page_copy = get_zr_dali1_settings();
        } catch (const std::runtime_error&) {
            operation_result = 0;
        }
    }
    if (operation_result != 0) {
        // A successful read can still leave a text, which is shown as information and not as an
        // error.
        if (!status_text.empty()) {
            last_message = status_text;
            app_message_box(status_text, MB_OK | MB_ICONINFORMATION, 0, this);
        }
        enable_controls();
        offer_bus_write(this, true);
    } else {
        last_read_ok_ = false;
        disable_controls();
        offer_bus_write(this, false);
        last_message = !status_text.empty() ? status_text : page_text(448, L"Read device failed!");
        app_message_box(last_message, MB_OK | MB_ICONERROR, 0, this);
    }
    status_text.clear();
    modified = 0;
}

// Passes the device's version to the gate only when the firmware field is marked valid; otherwise
// the gate keeps what it was last given.
void DALIZRPropertyPage::update_firmware_gate()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (device && device->is_valid(device_valid::firmware))
        firmware_gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
}

void DALIZRPropertyPage::on_read_skipped() { update_firmware_gate(); }

// Closing is allowed whichever answer is given; the answer only decides whether an apply runs
// first or the edit mark is dropped.
bool DALIZRPropertyPage::query_close()
{
    if (!modified) return true;
    if (app_message_box(L"Do you want to apply your changes?", MB_YESNO | MB_ICONQUESTION, 0, this) == IDYES)
        bus_command(page_command::apply);
    else
        modified = 0;
    return true;
}

// Reads straight into the device's settings object, so a read that breaks off can leave some of
// its fields new and others old. The kind has to be known before zr1::read, which asks for the
// power-up byte only when the variant is 4.
int DALIZRPropertyPage::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    DALIZR_DeviceSettings& s = get_zr_dali1_settings();
    // The device kind comes first: a coupler that does not say which it is
    // is read no further.
    std::wstring what;
    const bool kind = zr1::read_kind(*device, s);
    post_progress_message();
    if (!kind) return 0;
    if (BaseDevicePage::do_read_device() == 0) return 0;
    if (!zr1::read(*device, s, [this] { post_progress_message(); }, what)) return 0;
    // Reached only after every required answer has come in, so a partial read leaves the settings
    // marked as still to be read.
    s.clear_read_required();
    return 1;
}

// The device's settings take over page_copy only once the write has succeeded, so after a failure
// they still describe the state before it.
void DALIZRPropertyPage::write_device()
{
    set_progress_steps(22);
    last_message.clear();
    BaseDevicePage::write_device();
    if (closing()) return;
    if (operation_result != 0) {
        try {
            // If the device no longer has settings of this type there is nothing to update, and
            // the write itself still counts as done.
            get_zr_dali1_settings() = page_copy;
        } catch (const std::runtime_error&) {
        }
        if (!status_text.empty()) app_message_box(status_text, MB_OK | MB_ICONINFORMATION, 0, this);
    } else {
        // A failed write always says so: without a text of its own it
        // would pass unseen, as if the coupler had taken the settings.
        last_message = !status_text.empty() ? status_text : save_failed_text();
        app_message_box(last_message, MB_OK | MB_ICONERROR, 0, this);
    }
    status_text.clear();
}

int DALIZRPropertyPage::do_write_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    // Offline nothing is sent, yet the result is success, so write_device still stores page_copy
    // in the device's settings.
    if (is_offline()) return 1;
    return zr1::write(*device, page_copy, [this] { post_progress_message(); }) ? 1 : 0;
}

// Shows one stored byte pair, the reverse of store_command. Value 5 with flags 0xC7 has the
// command bit, so choice 5 is selected; the fade bit checks the box and the low four bits put both
// fade combos at index 7. The level text stays empty unless the pair is a level.
void DALIZRPropertyPage::show_command(command_controls& c, uint8_t value, uint8_t flags)
{
    const int choice = zr1::choice_of(value, flags);
    select_switch_command_code(c.command, choice, false);
    c.level->setText(choice == zr1::level_choice ? QString::number(DALI::arc_power_to_percent(value), 'f', 0) : QString());
    c.fade->setChecked(flags & zr1::fade_bit);
    c.fade_rate->setCurrentIndex(flags & 0x0F);
    c.fade_time->setCurrentIndex(flags & 0x0F);
}

// Turns a command group into its byte pair. The flags have one four-bit index for both fade rate
// and fade time, so it is taken from the combo that applies to the chosen command.
void DALIZRPropertyPage::store_command(const command_controls& c, uint8_t& value, uint8_t& flags) const
{
    const int choice = get_selected_switch_command_code(c.command);
    // With nothing selected the combo gives a negative code, which is treated as a level.
    const int code = choice < 0 ? zr1::level_choice : choice;
    const bool rate = command_code_uses_fade_rate(code);
    const int index = (rate ? c.fade_rate : c.fade_time)->currentIndex();
    // An unselected combo has index -1, which masked to four bits would become 15, so it is raised
    // to 0. Level text that is no whole number counts as 0, and encode_command limits the rest to
    // 0..100.
    zr1::encode_command(code, c.level->text().trimmed().toInt(), c.fade->isChecked(), std::max(0, index), value, flags);
}

// Fills the controls from page_copy, not from the device, so the copy must be up to date before
// the call. It ends with modified cleared, as controls and copy then agree.
void DALIZRPropertyPage::refresh_page()
{
    BaseDevicePage::refresh_page();
    if (info_header) info_header->update_from_device();
    loading_ = true;
    address_.address = page_copy.destination_address;
    address_.show_value();
    // A code without an entry in the list, such as 17, shows the first entry.
    const int at = function->findData(page_copy.input_function);
    function->setCurrentIndex(at >= 0 ? at : 0);
    int m = 0, sec = 0;
    zr1::delay_parts(page_copy.staircase_delay, m, sec);
    minutes->setCurrentIndex(std::min(m, 21));
    seconds->setCurrentIndex(sec);
    show_command(cmd_x, page_copy.cmd_x_value, page_copy.cmd_x_flags);
    show_command(cmd_y, page_copy.cmd_y_value, page_copy.cmd_y_flags);
    power_up->setCurrentIndex(zr1::power_up_index(page_copy.power_up));
    power_up_delay->setText(QString::number(page_copy.power_up & 0x07));
    show_macro();
    // The pictures may not have been built yet when the page is refreshed without a read before
    // it.
    if (picture->picture_count() == 0) show_device_picture();
    // Picture n belongs to kind n: 0 is the plain one and 1 to 4 carry a mark. The count is
    // checked because the list is empty when there is no device or picture registry.
    if (page_copy.variant < picture->picture_count()) picture->select_and_fit(page_copy.variant, true);
    // Both updates read the function combo and the first also page_copy.variant, so they come
    // after those are set.
    update_command_controls();
    update_function_controls();
    loading_ = false;
    modified = 0;
}

// Builds five pictures: the plain coupler at index 0, then one per entry of inputs_x with the
// marker at that position. The old ones are cleared before the device is checked, so a page
// without a device shows none.
void DALIZRPropertyPage::show_device_picture()
{
    // Firmware 1.2 is the newest of these couplers.
    static const uint32_t latest = 0x0102;
    if (info_header) info_header->set_latest_firmware_version(&latest);
    picture->clear_pictures();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !g_picture_registry) return;
    // The coupler of product sub-id 1006 has its own picture.
    const int base = korrel_sub_id(*device) == 1006 ? 654 : 709;
    constexpr int marker = 688;
    static constexpr int inputs_x[4] = {78, 105, 131, 159};
    picture->add_picture(base);
    // A copy that cannot be drawn shows the plain picture, so that each
    // kind keeps its index.
    for (const int x : inputs_x)
        if (!picture->add_shared_picture(get_cached_marked_bitmap(*g_picture_registry, base, marker, x, 12)))
            picture->add_picture(base);
    picture->select_and_fit(0, true);
}

// A function without a macro leaves the macro page's contents untouched, as its tab is hidden
// then.
void DALIZRPropertyPage::show_macro()
{
    const int type = zr1::get_zr_macro_type(page_copy.input_function);
    if (type < 0) return;
    if (macro_step_page* p = macro_page(*macros, type)) p->load_parameters(page_copy.macro_bytes);
}

// Collects the controls into page_copy and returns false only for a macro list over the limit. By
// that point the other fields of the copy are already replaced, while macro_bytes keeps its
// earlier contents.
bool DALIZRPropertyPage::store_controls()
{
    address_.read_value();
    page_copy.destination_address = address_.address;
    const int f = function->currentIndex() < 0 ? 0 : function->currentData().toInt();
    page_copy.input_function = static_cast<uint8_t>(f);
    // Stored only for the function that uses it, matching zr1::write, which sends the delay for
    // function 9 alone. For other functions the value last read stays in the copy.
    if (f == 9) page_copy.staircase_delay = zr1::delay_of(minutes->currentIndex(), seconds->currentIndex());
    store_command(cmd_x, page_copy.cmd_x_value, page_copy.cmd_x_flags);
    store_command(cmd_y, page_copy.cmd_y_value, page_copy.cmd_y_flags);
    // Other kinds have no power-up byte read or written. power_up_byte limits the delay to 0..7,
    // so an entry of 12 becomes 7 and text that is no number becomes 0.
    if (page_copy.variant == 4)
        page_copy.power_up = zr1::power_up_byte(power_up->currentIndex(), power_up_delay->text().trimmed().toInt());
    const int type = zr1::get_zr_macro_type(f);
    if (type >= 0) {
        std::vector<uint8_t> bytes;
        if (macro_step_page* p = macro_page(*macros, type)) p->store_parameters(bytes);
        // The coupler's command memory holds 64 bytes and its read stops
        // there; the list's end byte must fit in it too, or the list read
        // back would lose its last command.
        if (bytes.size() > zr1::max_macro_bytes) {
            app_message_box(L"Macro commands list is too big!", MB_OK | MB_ICONERROR, 0, this);
            return false;
        }
        page_copy.macro_bytes = std::move(bytes);
    }
    return true;
}

// Sets what depends on the function, the kind and the chosen commands. Among the listed functions
// CmdX is shown for 1 to 10 and CmdY for 2 to 10; function 0 and the macros show neither. It also
// enables controls, so a caller that wants them greyed must do that afterwards.
void DALIZRPropertyPage::update_command_controls()
{
    const int f = function->currentIndex() < 0 ? 0 : function->currentData().toInt();
    power_up_box->setEnabled(page_copy.variant == 4);
    address_box->setEnabled(f != 23);
    address_kind->setEnabled(f != 23);
    address_number->setEnabled(f != 23);
    if (f != 23) address_.show_value();
    cmd_x.box->setVisible(f != 0 && f != 23 && f <= 15);
    cmd_y.box->setVisible(f >= 2 && f <= 15);
    for (command_controls* c : {&cmd_x, &cmd_y}) {
        const int code = get_selected_switch_command_code(c->command);
        const bool level = code == zr1::level_choice;
        c->level_label->setVisible(level);
        c->level->setVisible(level);
        c->level_unit->setVisible(level);
        const bool sets_level = command_code_sets_level(code);
        const bool rate = command_code_uses_fade_rate(code);
        c->fade->setVisible(sets_level || rate);
        // One check box serves both meanings because the flag byte has a single fade bit; its
        // label follows the chosen command.
        c->fade->setText(QString::fromStdWString(rate ? page_text(181, L"Fade Rate") : page_text(182, L"Fade Time")));
        c->fade_time->setVisible(sets_level);
        c->fade_rate->setVisible(rate);
        // Unchecking the box greys the combo but does not drop its index, which store_command
        // still writes into the low bits.
        c->fade_time->setEnabled(c->fade->isChecked());
        c->fade_rate->setEnabled(c->fade->isChecked());
    }
}

// Shows the staircase delay for function 9 and the macro tab for the macro functions.
void DALIZRPropertyPage::update_function_controls()
{
    const int f = function->currentIndex() < 0 ? 0 : function->currentData().toInt();
    for (QWidget* w : {static_cast<QWidget*>(delay_label), static_cast<QWidget*>(minutes),
                       static_cast<QWidget*>(seconds)})
        w->setVisible(f == 9);
    // The macro tab is hidden below function 16 and for 17, shown for the
    // macro functions with the form of the function's macro type.
    const int type = zr1::get_zr_macro_type(f);
    macro_tabs->setVisible(f >= 16 && f != 17);
    // The stretch is found as the layout's last item, so new widgets must be added before it.
    // isHidden tells whether the tab itself was hidden; isVisible would also be false while the
    // page is not yet on screen, as in the constructor.
    if (auto* outer = qobject_cast<QBoxLayout*>(layout())) outer->setStretch(outer->count() - 1, macro_tabs->isHidden() ? 1 : 0);
    if (type >= 0) macros->show_controls_for_kind(0, type);
}

void DALIZRPropertyPage::disable_controls()
{
    BaseDevicePage::disable_controls();
    // Without a device read the page shows the first function and only
    // what that function uses; a read refreshes the controls again.
    loading_ = true;
    function->setCurrentIndex(0);
    loading_ = false;
    update_command_controls();
    update_function_controls();
    // Greying comes last, because update_command_controls enables the address controls again for
    // the first function.
    for (QWidget* w : settings_controls()) w->setEnabled(false);
}

// Enables the whole set, including the power-up group that only kind 4 uses. The refresh_page that
// follows a successful read narrows this through update_command_controls.
void DALIZRPropertyPage::enable_controls()
{
    BaseDevicePage::enable_controls();
    for (QWidget* w : settings_controls()) w->setEnabled(true);
}

// The settings group (1429), the target address and power-up groups and the
// function combo. The groups hold the labels, combos and edits of their
// rows, which follow them; CmdX and CmdY stay as they are (the refresh, or
// the first function on a disable, shows or hides them). Greying group 1429
// greys the CmdX and CmdY groups inside it too, but only while the first
// function hides them, and enabling it gives them back their own state.
std::vector<QWidget*> DALIZRPropertyPage::settings_controls() const
{
    return {settings_box, address_box, address_kind, address_number, power_up_box, function};
}

// Registers the page for devices whose settings are exactly DALIZR_DeviceSettings. The typeid
// comparison leaves out classes derived from it, which the dynamic_cast in get_zr_dali1_settings
// would accept. The page is created without a parent, so whoever calls make has to give it an
// owner.
void install_zr1_page()
{
    device_page_kind_entry entry;
    entry.kind = DALIZRPropertyPage::page_kind;
    entry.template_id = DALIZRPropertyPage::template_id;
    entry.serves = [](CDALIDevice& device) {
        return device.settings && typeid(*device.settings) == typeid(DALIZR_DeviceSettings);
    };
    entry.make = [] { return static_cast<BaseDevicePage*>(new DALIZRPropertyPage); };
    add_device_page_kind(std::move(entry));
}
