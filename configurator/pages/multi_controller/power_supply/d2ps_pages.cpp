/*
 * Shows a DALI-2 power supply's statistics and lets the user edit its two stored command blocks,
 * each a send flag, a delay and a 16-bit DALI frame. The d2ps functions turn raw memory bank cells
 * into texts, delays and commands and back, and the panels move those values between widgets and
 * the device settings. A load reads a bank only if the settings hold it, while a store may have it
 * created. The command panel shares a loading flag and a kept-frame flag between loading, edit
 * notices and storing, so that filling the controls does not count as an edit and a frame the list
 * cannot show survives a store.
 */
#include "configurator/pages/multi_controller/power_supply/d2ps_pages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <charconv>
#include <cmath>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/tree/tree_utilities.h"

namespace d2ps {

namespace {

constexpr const wchar_t* not_available = L"N/A";

std::optional<uint32_t> u32_le(const DALI2MemoryBank& b, unsigned first)
{
    // The check covers all four cells because value() is read from each below; one cell not held
    // makes the whole number unknown rather than partly right.
    if (!b.has_values(first, 4)) return std::nullopt;
    uint32_t v = 0;
    // The lowest cell is the least significant byte: cells 0x10, 0x0E, 0x00, 0x00 give 0x00000E10,
    // which is 3600. The widening to uint32_t comes before the shift, so a top byte of 0x80 or
    // more does not shift into the sign bit of an int.
    for (unsigned i = 0; i < 4; ++i) v |= uint32_t{b[first + i].value()} << (8 * i);
    return v;
}

std::optional<uint16_t> u16_le(const DALI2MemoryBank& b, unsigned first)
{
    if (!b.has_values(first, 2)) return std::nullopt;
    // The shift binds tighter than the or, so cells 0x2C, 0x01 give 0x012C, which is 300.
    return static_cast<uint16_t>(b[first].value() | b[first + 1].value() << 8);
}

std::wstring counter_text(const DALI2MemoryBank& b, unsigned first)
{
    const std::optional<uint16_t> v = u16_le(b, first);
    // The two highest values, 0xFFFE and 0xFFFF, are not shown as counts; 65533 is the largest
    // number that appears.
    return v && *v < 0xFFFE ? std::to_wstring(*v) : not_available;
}

// A running time in words, at most two units; its years are mean calendar
// years (365.2425 days).
std::wstring time_text(const DALI2MemoryBank& b, unsigned first)
{
    const std::optional<uint32_t> v = u32_le(b, first);
    return v ? tree_util::format_duration_words(*v, 2, tree_util::seconds_per_mean_calendar_year) : not_available;
}

// The position in this array is the kind index that the destination panel and both conversion
// functions use. decode_command spells out the reverse mapping by hand, so a change of order here
// has to be made there too.
constexpr int kinds[] = {dali_address_kind::broadcast, dali_address_kind::broadcast_unaddressed, dali_address_kind::group,
                         dali_address_kind::short_address};

}  // namespace

// 254 stands for the full 100 percent, so a cell of 127 gives "50.0". The format has no locale
// flag, so the separator stays a point.
std::wstring bus_load_text(uint8_t cell) { return fmt::format(L"{:.1f}", cell * 100.0 / 254.0); }

statistics_texts statistics_of(const DALI2MemoryBank& b)
{
    statistics_texts t;
    t.total_time = time_text(b, 3);
    t.since_start = time_text(b, 7);
    t.restarts = counter_text(b, 11);
    t.bus_failures = counter_text(b, 13);
    t.test_sequences = counter_text(b, 15);
    const std::optional<uint16_t> current = u16_le(b, 32);
    t.bus_current = current ? std::to_wstring(*current) : not_available;
    // A single cell needs no has_values call; its own presence is tested before value() is read.
    t.bus_load = b[34] ? bus_load_text(b[34].value()) : not_available;
    return t;
}

// The cell is written only when the result is none. On an error the caller's value stays as it
// was, so the result has to be checked before the cell is used.
delay_error parse_delay(const std::wstring& text, uint8_t& cell)
{
    std::string narrow;
    for (const wchar_t c : text) {
        // Characters beyond ASCII are refused before the narrowing cast, which could otherwise
        // turn one into a digit. The test below zero matters where wchar_t is signed.
        if (c < 0 || c > 0x7F) return delay_error::not_a_number;
        narrow.push_back(static_cast<char>(c));
    }
    double seconds = 0;
    const char* end = narrow.data() + narrow.size();
    // from_chars reads in the C locale whatever the user's locale is.
    const auto [ptr, ec] = std::from_chars(narrow.data(), end, seconds);
    // The whole text has to be consumed: "2,5" stops at the comma and "1.5s" at the unit, and both
    // are refused, as is a leading space, which from_chars does not skip.
    if (narrow.empty() || ec != std::errc() || ptr != end) return delay_error::not_a_number;
    // Written as a negated range so that a NaN, which from_chars accepts as "nan", fails both
    // comparisons and is refused instead of reaching the integer cast.
    if (!(seconds >= 0.0 && seconds <= 25.5)) return delay_error::out_of_range;
    // Tenths, cut as the device counts them; the small margin keeps 2.55 at
    // 25 and 25.5 at 255 before the limit.
    const int tenths = static_cast<int>(std::floor(seconds * 10.0 + 1e-9));
    // Both ends of the accepted range are pulled in: 0 is stored as 1 and 25.5, which is 255
    // tenths, as 254. After a reload these read 0.1 and 25.4.
    cell = static_cast<uint8_t>(std::clamp(tenths, 1, 254));
    return delay_error::none;
}

int encode_command(int command, int kind_index, int address, uint8_t level)
{
    // A destination that was not chosen arrives as -1 and would index before the array. The caller
    // takes a negative result as "no frame".
    if (kind_index < 0 || kind_index > 3) return -1;
    return dali_utilities::DALI::encode_dali16_command(command, kinds[kind_index], address, level);
}

void decode_command(uint16_t frame, int& command, int& kind_index, int& address, uint8_t& level)
{
    int kind = 0;
    dali_utilities::DALI::decode_dali16_command(frame, command, kind, address);
    // The low byte is handed out whatever the command is; it is a light level only when the
    // command comes back as the direct level, 999.
    level = static_cast<uint8_t>(frame & 0xFF);
    // The decoder folds 0xFC/0xFD into broadcast; told apart here, a block
    // aimed at the unaddressed devices is stored back with its own byte.
    if (dali_utilities::DALI::is_unaddressed_broadcast_byte(static_cast<uint8_t>(frame >> 8)))
        kind = dali_address_kind::broadcast_unaddressed;
    // A kind that is not matched here falls to index 0, broadcast. An address byte of 0xFD
    // therefore gives 1, while 0xFF gives 0.
    kind_index = kind == dali_address_kind::group                   ? 2
                 : kind == dali_address_kind::broadcast_unaddressed ? 1
                 : kind == dali_address_kind::short_address         ? 3
                                                                    : 0;
}

}  // namespace d2ps

namespace {

// Bank n of power-supply settings, none for another class or without the bank.
DALI2MemoryBank* ps_bank(BaseDeviceSettings* settings, uint8_t bank, bool create)
{
    // The cast also yields null for null settings, so callers can pass the result of
    // get_device_settings() on without a check of their own.
    if (!dynamic_cast<DALI2PS_DeviceSettings*>(settings)) return nullptr;
    return memory_bank_adapter(bank, settings).get_settings_bank(create);
}

QString localized(uint16_t id) { return QString::fromStdWString(get_localized_text(id, settings().language_id)); }

std::vector<int> command_numbers()
{
    // The direct level comes first, then the numbered commands 5, 0 and 16 to 31, 19 entries in
    // all. Frames holding other commands can still be met when a block is loaded.
    std::vector<int> n{direct_level_command, 5, 0};
    for (int c = 16; c <= 31; ++c) n.push_back(c);
    return n;
}

}  // namespace

dali2_ps_page::dali2_ps_page(CommonDeviceMainPage* page, QWidget* parent) : base_modular_device_panel(page, parent)
{
    apply_dialog_template(this, {491, 414, 128});
    subpage_id = page_id;
}

// 117 and 118 are the same panel class in its two variants, bound to these ids in
// install_d2ps_pages; an id changed here has to change there as well.
void dali2_ps_page::get_panel_list(std::vector<panel_entry>& list) { list = {{116, 5}, {117, 6}, {118, 7}}; }

d2ps_logs_panel::d2ps_logs_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {606, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Statistik"), this);
    outer->addWidget(box);
    auto* form = new QFormLayout(box);
    // ids: the label, the text control and the unit.
    const auto row = [&](const char* label, QLabel*& value, const char* unit, int label_id, int value_id, int unit_id) {
        // The parameter is a reference to the member pointer, so the label made here is the one
        // load_from_settings later fills.
        value = new QLabel(box);
        value->setProperty("dlg_item_id", value_id);
        auto* line = new QHBoxLayout;
        line->addWidget(value);
        if (unit) {
            auto* u = new QLabel(QString::fromUtf8(unit), box);
            u->setProperty("dlg_item_id", unit_id);
            line->addWidget(u);
        }
        line->addStretch(1);
        auto* caption = new QLabel(QString::fromUtf8(label), box);
        caption->setProperty("dlg_item_id", label_id);
        form->addRow(caption, line);
    };
    row("Gesamtlaufzeit:", total_time, nullptr, 2106, 2105, 0);
    row("Seit letztem Gerätestart:", since_start, nullptr, 2107, 2108, 0);
    row("Anzahl Neustarts:", restarts, nullptr, 2109, 2110, 0);
    row("Busausfälle:", bus_failures, nullptr, 2111, 2112, 0);
    row("Testsequenzen ausgeführt:", test_sequences, nullptr, 2113, 2114, 0);
    row("Durchschnittlicher Busstrom (1min):", bus_current, "mA", 2118, 2119, 1138);
    row("Durchschnittliche Busauslastung (1min):", bus_load, "%", 2120, 2121, 1137);
    // The host's whole width, the group box across it less 4 dialog units
    // on each side (the layout keeps the same margins).
    const int x = dialog_units_to_pixels_x(this, 4), y = dialog_units_to_pixels_y(this, 4);
    outer->setContentsMargins(x, y, x, y);
    box->setProperty("dlg_item_id", 3219);
    keep_panel_fitted_to_host(*this, 12, 3219);
}

void d2ps_logs_panel::load_from_settings(int)
{
    // Viewing the page passes false for create, so it does not ask for a statistics bank the
    // settings lack.
    const DALI2MemoryBank* bank = ps_bank(get_device_settings(), d2ps::statistics_bank, false);
    if (!bank) return;
    const d2ps::statistics_texts t = d2ps::statistics_of(*bank);
    const auto show = [](QLabel* l, const std::wstring& s) { l->setText(QString::fromStdWString(s)); };
    show(total_time, t.total_time);
    show(since_start, t.since_start);
    show(restarts, t.restarts);
    show(bus_failures, t.bus_failures);
    show(test_sequences, t.test_sequences);
    show(bus_current, t.bus_current);
    show(bus_load, t.bus_load);
}

d2ps_commands_panel::d2ps_commands_panel(CommonDeviceMainPage* page, QWidget* parent, int variant)
    : default_panel(page, parent), variant_(variant)
{
    apply_dialog_template(this, {607, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(localized(variant == 1 ? 289 : 288), this);
    box->setProperty("dlg_item_id", 3218);
    outer->addWidget(box);
    auto* rows = new QVBoxLayout(box);
    auto* first = new QHBoxLayout;
    send = new QCheckBox(QStringLiteral("Sende Befehl"), box);
    send->setObjectName(QStringLiteral("send"));
    send->setProperty("dlg_item_id", 2060);
    first->addWidget(send);
    delay_label = new QLabel(QStringLiteral("Verzögerung:"), box);
    delay_label->setObjectName(QStringLiteral("delay_label"));
    delay_label->setProperty("dlg_item_id", 1972);
    first->addWidget(delay_label);
    delay = new QLineEdit(box);
    delay->setObjectName(QStringLiteral("delay"));
    delay->setProperty("dlg_item_id", 1565);
    first->addWidget(delay);
    delay_unit = new QLabel(QStringLiteral("s"), box);
    delay_unit->setObjectName(QStringLiteral("delay_unit"));
    delay_unit->setProperty("dlg_item_id", 1969);
    first->addWidget(delay_unit);
    first->addStretch(1);
    rows->addLayout(first);
    destination = new prim_secodary_data_panel(box);
    rows->addWidget(destination);
    command = new DALICommandSelectionPanel(command_numbers(), 0, box);
    rows->addWidget(command);
    // clicked comes only from the user, not from setChecked, so this handler needs no loading
    // guard.
    connect(send, &QCheckBox::clicked, this, [this] {
        update_controls();
        notify_modified();
    });
    connect(delay, &QLineEdit::textChanged, this, [this] {
        // textChanged also fires when load_from_settings sets or clears the text; without the
        // guard each load could mark the page as edited.
        if (!loading_) notify_modified();
    });
}

void d2ps_commands_panel::on_child_modified(intptr_t, intptr_t)
{
    if (loading_) return;
    // A new choice of command or destination replaces the frame that was being preserved, so the
    // next store encodes the controls again. Changing only the tick or the delay leaves the flag
    // set and the frame bytes alone.
    kept_frame_ = false;
    notify_modified();
}

void d2ps_commands_panel::update_controls()
{
    // The tick decides only while the panel is enabled: a load during the
    // page's bus work (the panel disabled) must not open the delay, the
    // command and the destination for edits that the write under way would
    // not take.
    const bool on = send->isChecked() && send->isEnabled();
    delay_label->setEnabled(on);
    delay->setEnabled(on);
    delay_unit->setEnabled(on);
    if (on) {
        destination->enable_controls();
        command->enable_controls();
    } else {
        destination->disable_controls();
        command->disable_controls();
    }
}

void d2ps_commands_panel::disable_controls()
{
    // The tick box has to change first, because update_controls reads its enabled state to decide
    // about the others. Its checked state is untouched, so enable_controls brings back the same
    // picture.
    send->setEnabled(false);
    update_controls();
}

void d2ps_commands_panel::enable_controls()
{
    send->setEnabled(true);
    update_controls();
}

void d2ps_commands_panel::load_from_settings(int)
{
    // Held until the last control is filled: setting the delay text, the command or the
    // destination can report a change, which would otherwise count as a user's edit.
    loading_ = true;
    const auto& list = destination_choices(destination_list_id::power_supply);
    destination->set_items(list, get_device());
    if (const std::shared_ptr<CDALINetwork> network = get_network()) destination->set_network(network);
    const DALI2MemoryBank* bank = ps_bank(get_device_settings(), d2ps::command_bank, false);
    // A block is four consecutive cells from this offset: the send flag, the delay in tenths of a
    // second, then the high and the low byte of the frame.
    const unsigned o = block();
    kept_frame_ = false;
    if (!bank) {
        send->setChecked(false);
        delay->clear();
        command->set_command(make_empty_command());
        destination->set_choice(0, 0);
    } else if (bank->has_values(o, 4)) {
        // Only the value 1 counts as ticked; any other content of the cell shows as off.
        send->setChecked((*bank)[o].value() == 1);
        // A cell of 15 shows as "1.5", always with a point, which is the form parse_delay reads
        // back.
        delay->setText(QString::fromStdString(fmt::format("{:.1f}", (*bank)[o + 1].value() * 0.1)));
        int number = 0, kind_index = 0, address = 0;
        uint8_t level = 0;
        // The address byte comes first: cells 0xFF and 0x05 make the frame 0xFF05, a broadcast of
        // command 5.
        d2ps::decode_command(static_cast<uint16_t>((*bank)[o + 2].value() << 8 | (*bank)[o + 3].value()), number,
                             kind_index, address, level);
        dali_command_record r = make_empty_command();
        // For a direct level the record's code carries the level itself. Its cleared flags lack
        // the dali_command bit, which is how store_to_settings knows to encode it as 999 again.
        if (number == 999) {
            r.code = level;
            r.flags = 0;
        } else if (number >= 0 && number <= 255) {
            r.code = static_cast<uint8_t>(number);
        } else {
            // A special command (256..287) or an address byte of none: no
            // byte-sized command to show, and none to store in its place.
            kept_frame_ = true;
        }
        command->set_command(r);
        destination->set_choice(kind_index, address);
    }
    loading_ = false;
    update_controls();
}

bool d2ps_commands_panel::store_to_settings(int)
{
    DALI2MemoryBank* bank = ps_bank(get_device_settings(), d2ps::command_bank, true);
    if (!bank) return false;
    const unsigned o = block();
    const bool on = send->isChecked();
    uint8_t delay_cell = 0;
    const d2ps::delay_error error = d2ps::parse_delay(delay->text().toStdWString(), delay_cell);
    const int language = settings().language_id;
    // A bad delay blocks the store only when the command is to be sent. With the tick off the
    // store goes on and the delay cell keeps its old value.
    if (error != d2ps::delay_error::none && on) {
        if (parent_page) {
            // Text 170 has a place for the limit and 169 one for what the user typed. The patterns
            // are known only at run time, hence fmt::runtime.
            const std::wstring pattern = get_localized_text(error == d2ps::delay_error::out_of_range ? 170 : 169, language);
            parent_page->add_store_error(error == d2ps::delay_error::out_of_range
                                             ? fmt::format(fmt::runtime(pattern), 25.5)
                                             : fmt::format(fmt::runtime(pattern), delay->text().toStdWString()));
        }
        // No cell of the block has been changed at this point, so a refused store leaves its
        // contents as they were.
        return false;
    }
    // A command to be sent needs a command and a destination; the page then
    // shows its general store error. Without one the block keeps the frame
    // it holds rather than refuse the store: a block holding a special
    // command (which the list cannot show) or a block whose "Sende Befehl"
    // is off with no command chosen would otherwise make every Write of the
    // device fail, for a choice the user cannot or need not make.
    if (kept_frame_) {
        (*bank)[o] = static_cast<uint8_t>(on ? 1 : 0);
        // The flag and the delay are still taken from the controls here; only the two frame bytes
        // are left untouched.
        if (error == d2ps::delay_error::none) (*bank)[o + 1] = delay_cell;
        return true;
    }
    dali_command_record record = make_empty_command();
    // get_command stands before the test of the tick so that it runs in either case: the record is
    // also needed below to keep a valid command while sending is off.
    if ((!command->get_command(record) || is_empty_command(record)) && on) return false;
    // Starting at -1 makes encode_command refuse the destination if get_choice sets no kind.
    int kind_index = -1, address = -1;
    destination->get_choice(kind_index, address);
    const bool direct = !(record.flags & command_data::dali_command);
    // For a direct level, code is the level and the command number becomes 999; otherwise code is
    // the command number and is passed as the level too. A destination without an address is
    // encoded with 255.
    const int frame = is_empty_command(record) ? -1
                                               : d2ps::encode_command(direct ? 999 : record.code, kind_index,
                                                                      address < 0 ? 255 : address, record.code);
    // The last check comes before the first write, so the block is not left half changed by a
    // failed store.
    if (frame < 0 && on) return false;
    (*bank)[o] = static_cast<uint8_t>(on ? 1 : 0);
    if (error == d2ps::delay_error::none) (*bank)[o + 1] = delay_cell;
    // Without a frame, possible here only with the tick off, the old frame bytes stay. Otherwise
    // they are split high byte first, as load_from_settings joins them: 0xFF05 becomes 0xFF and
    // 0x05.
    if (frame >= 0) {
        (*bank)[o + 2] = static_cast<uint8_t>(frame >> 8 & 0xFF);
        (*bank)[o + 3] = static_cast<uint8_t>(frame & 0xFF);
    }
    return true;
}

void install_d2ps_pages()
{
    modular_subpage_interface<dali2_ps_page, dali2_ps_page::page_id>::register_factory();
    panel_variant<d2ps_logs_panel, d2ps_logs_panel::panel_id>::register_factory();
    // One class serves both ids; the last argument is the variant, which selects the group box
    // title in the constructor.
    panel_variant<d2ps_commands_panel, 117, 1>::register_factory();
    panel_variant<d2ps_commands_panel, 118, 2>::register_factory();
}
