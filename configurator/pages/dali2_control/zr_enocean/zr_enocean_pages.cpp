#include "configurator/pages/dali2_control/zr_enocean/zr_enocean_pages.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/typed_banks.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/sending/device_send.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/user_action_waiting_dialog.h"
#include "platform/logging/logger.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"

namespace zr_enocean {

std::wstring id_text(uint32_t id) { return fmt::format(L"{:08X}", id); }

std::optional<uint32_t> parse_id(const std::wstring& text) { return parse_wstring_uint(text, 16); }

namespace {

// A text with one number in it: the text's own placeholder ("{}" of the
// built-in table, "%d" or "%u" of the string table) takes the number.
std::wstring with_number(std::wstring text, int n)
{
    for (const wchar_t* placeholder : {L"{}", L"%d", L"%u", L"%i"})
        if (const size_t at = text.find(placeholder); at != std::wstring::npos)
            return text.replace(at, 2, std::to_wstring(n));
    return text;
}

}  // namespace

std::wstring input_caption(int input) { return with_number(page_text(372, L"Eingang %d"), input); }

std::wstring invalid_id_text(int input) { return with_number(get_localized_text(154, settings().language_id), input); }

// ---- one input row ----

enocean_input_cfg_panel::enocean_input_cfg_panel(int n, QWidget* parent) : QWidget(parent), input(n)
{
    apply_dialog_template(this, {row_dialog_id, 264, 15});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    enabled = new QCheckBox(QString::fromStdWString(input_caption(n)), this);
    id_edit = new QLineEdit(this);
    buttons = new QComboBox(this);
    for (const auto& [text, data] : {std::pair{"A0", 2}, std::pair{"A1", 1}, std::pair{"B0", 8}, std::pair{"B1", 4}})
        buttons->addItem(QString::fromLatin1(text), data);
    id_label = new QLabel(QStringLiteral("ID"), this);
    button_label = new QLabel(QStringLiteral("Button"), this);
    for (QLabel* l : {id_label, button_label}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (const auto& [w, item] : {std::pair<QWidget*, int>{enabled, 2052}, {id_label, 3096}, {id_edit, 3098},
                                  {button_label, 3097}, {buttons, 3099}})
        w->setProperty("dlg_item_id", item);
    row->addWidget(enabled);
    row->addWidget(id_label);
    row->addWidget(id_edit, 1);
    row->addWidget(button_label);
    row->addWidget(buttons);
    const auto changed = [this] {
        modified = true;
        // The row's notice (its dialog id) goes to the panel that holds it,
        // past the plain widget the rows stand on; the panel marks itself
        // and tells the page with (0, 0).
        for (QWidget* p = parentWidget(); p; p = p->parentWidget())
            if (dynamic_cast<panel_base*>(p)) {
                page_notice notice(page_message::modified, row_dialog_id, 0);
                QCoreApplication::sendEvent(p, &notice);
                break;
            }
    };
    connect(enabled, &QCheckBox::clicked, this, [this, changed] {
        refresh();
        changed();
    });
    connect(id_edit, &QLineEdit::textEdited, this, changed);
    connect(buttons, QOverload<int>::of(&QComboBox::activated), this, changed);
}

void enocean_input_cfg_panel::set_values(uint32_t new_id, uint8_t new_button)
{
    id = new_id;
    button = new_button;
    enabled->setChecked(id != 0);
    refresh();
    modified = false;
}

bool enocean_input_cfg_panel::get_values(uint32_t& out_id, uint8_t& out_button) const
{
    if (!enabled->isChecked()) {
        out_id = 0;
        out_button = 0;
        return true;
    }
    const std::optional<uint32_t> parsed = parse_id(id_edit->text().toStdWString());
    if (!parsed) return false;
    out_id = *parsed;
    out_button = static_cast<uint8_t>(buttons->currentIndex() < 0 ? 2 : buttons->currentData().toInt());
    return true;
}

void enocean_input_cfg_panel::refresh()
{
    const bool on = enabled->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{id_label, id_edit, button_label, buttons}) w->setEnabled(on);
    if (!on) {
        const QSignalBlocker quiet(id_edit);
        id_edit->clear();
        buttons->setCurrentIndex(-1);
    } else if (id != 0) {
        const QSignalBlocker quiet(id_edit);
        id_edit->setText(QString::fromStdWString(id_text(id)));
        buttons->setCurrentIndex(buttons->findData(button));
    } else {
        id_edit->setFocus();
    }
}

void enocean_input_cfg_panel::set_enabled_all(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{enabled, id_label, id_edit, button_label, buttons})
        w->setEnabled(on);
}

// ---- 73 ----

namespace {

// The settings class whose bank 8 the EnOcean panels edit.
constexpr const char* zr_settings_class = "DALIZR_NFCDeviceSettings";

}  // namespace

d2zr_enocean_panel::d2zr_enocean_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    OnInitDialog();
}

bool d2zr_enocean_panel::OnInitDialog()
{
    apply_dialog_template(this, {526, 256, 13});
    // The group box fills the panel 4 dialog units in; the rows stand one
    // below the other from (5, 13) dialog units, 4 apart, all as wide as
    // the widest, and the panel ends 8 dialog units below the last. The rows
    // lie over the box (as its caption is no part of their distances).
    const auto du_x = [this](int units) { return ::dialog_units_to_pixels_x(this, units); };
    const auto du_y = [this](int units) { return ::dialog_units_to_pixels_y(this, units); };
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(du_x(4), du_y(4), du_x(4), du_y(4));
    auto* box = new QGroupBox(QString::fromStdWString(page_text(1526, L"Manuelle ID Eingabe")), this);
    box->setProperty("dlg_item_id", 1602);
    grid->addWidget(box, 0, 0);
    auto* over = new QWidget(this);
    grid->addWidget(over, 0, 0);
    auto* column = new QVBoxLayout(over);
    column->setContentsMargins(du_x(1), du_y(9), du_x(1), du_y(4));
    column->setSpacing(du_y(4));
    for (int i = 0; i < 4; ++i) rows[static_cast<size_t>(i)] = new enocean_input_cfg_panel(i + 1, over);
    // Each row keeps the size of its dialog, only widened to the widest
    // row: a wide host widens the group box, not the rows in it.
    std::vector<layout_rect> rects;
    collect_window_rects(rows.begin(), rows.end(), rects);
    int widest = 0;
    for (const layout_rect& r : rects) widest = std::max(widest, r.width());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rects.size() == rows.size()) rows[i]->setFixedSize(widest, rects[i].height());
        column->addWidget(rows[i], 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    // The host's whole width, the group box across it.
    if (parentWidget()) keep_panel_fitted_to_host(*this, 12, 1602);
    return true;
}

void d2zr_enocean_panel::load_from_settings(int)
{
    loaded = false;
    typed_memory_bank_adapter<EnOcean_Bank> adapter(enocean_bank, get_device_settings(), zr_settings_class);
    if (!adapter.is_valid() || !adapter.get_existing_settings_bank()) {
        disable_controls();
        return;
    }
    // Throws "memory bank adapter: bank not available" for a bank gone
    // since the check; a load never makes a bank.
    const EnOcean_Bank& b = adapter.existing_edit_bank();
    bool any = false;
    for (size_t c = 0; c < memory_bank_cells && !any; ++c) any = b[c].has_value();
    if (!any) {
        disable_controls();
        return;
    }
    enable_controls();
    for (uint8_t i = 0; i < EnOcean_Bank::records; ++i)
        if (b.is_record_complete(i)) rows[i]->set_values(b.get_transmitter_id(i), b.get_button(i).value());
    loaded = true;
}

bool d2zr_enocean_panel::store_to_settings(int)
{
    if (!loaded) return true;
    // The changed cells go into the settings when the adapter closes.
    typed_memory_bank_adapter<EnOcean_Bank> adapter(enocean_bank, get_device_settings(), zr_settings_class);
    if (!adapter.is_valid()) {
        if (parent_page) parent_page->add_store_error(L"Unexpected error when handling Inputs data!");
        return false;
    }
    // Rows are stored in order; a refused ID stops there, and the rows above
    // it, each a whole input, are kept in the settings.
    EnOcean_Bank& b = adapter.edit_bank();
    for (uint8_t i = 0; i < EnOcean_Bank::records; ++i) {
        uint32_t id = 0;
        uint8_t button = 0;
        if (!rows[i]->get_values(id, button)) {
            if (parent_page) parent_page->add_store_error(invalid_id_text(static_cast<int>(i) + 1));
            return false;
        }
        b.set_transmitter_id(i, id);
        b.set_button(i, button);
    }
    return true;
}

void d2zr_enocean_panel::disable_controls()
{
    for (enocean_input_cfg_panel* r : rows) r->set_enabled_all(false);
}

void d2zr_enocean_panel::enable_controls()
{
    for (enocean_input_cfg_panel* r : rows) r->set_enabled_all(true);
}


// ---- 74 manual learn ----

namespace {

constexpr uint8_t learn_cells[4] = {8, 14, 20, 26};
constexpr int none_radio = 4;
constexpr const char* learn_operation = "EnOcean manual learn";

using learn_state = d2zr_enocean_manual_learn_panel::learn_state;

// The input last seen learning, one for the whole program as every panel
// of manual learn shares it, so that a panel made anew while a learn runs
// (the page left and opened again) still reads the ID the learn ends with.
// It is kept with the id of the device it was seen on: another device's
// panel polling meanwhile neither takes it for its own input (and reads an
// ID nobody learnt) nor forgets it for the device still learning.
// Bits 8..39 the device id, bits 0..7 the input; none_seen when none.
constexpr uint64_t none_seen = ~uint64_t{0};
std::atomic<uint64_t> learning_seen{none_seen};

int last_learning(const CDALIDevice& device)
{
    const uint64_t seen = learning_seen.load();
    if (seen == none_seen || (seen >> 8) != device.id) return -1;
    return static_cast<int>(seen & 0xFF);
}

void set_last_learning(const CDALIDevice& device, int input)
{
    if (input >= 0) {
        learning_seen = uint64_t{device.id} << 8 | static_cast<uint8_t>(input);
        return;
    }
    // Forgotten only for this device.
    uint64_t seen = learning_seen.load();
    while (seen != none_seen && (seen >> 8) == device.id && !learning_seen.compare_exchange_weak(seen, none_seen)) {
    }
}

struct poll_answer {
    int learning = 255;
    std::vector<std::pair<int, uint32_t>> learnt;
};

// The command form of the device's short address in 24-bit frames; none
// without a short address (no broadcast in its place).
std::optional<uint8_t> own_address24(const CDALIDevice& device)
{
    if (device.short_address > 63) return std::nullopt;
    return static_cast<uint8_t>(device.short_address * 2 + 1);
}

// One learn cell, asked with 24-bit frames whatever the device's class
// (DTR1:DTR0 = 8:cell, READ MEMORY LOCATION), with up to three tries; none
// when the device did not answer. READ MEMORY LOCATION moves the device's
// pointer on, so each try sets it to the learn cell again: a read whose
// answer was lost would otherwise ask the cell after it.
std::optional<uint8_t> read_learn_cell(CDALIDevice& device, int input)
{
    constexpr int read_memory_location = 0x3C;
    const std::optional<uint8_t> address = own_address24(device);
    if (!address) return std::nullopt;
    try {
        for (int attempt = 0; attempt < 3; ++attempt) {
            device.send_frame_with_retries(dali24_bit_frame(0xC7, enocean_bank, learn_cells[input], false, false), 3);
            const int answer = device.send_frame(dali24_bit_frame(read_memory_location, *address, true));
            if (answer >= 0) return static_cast<uint8_t>(answer);
        }
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        // A pointer the bus did not take: the cell is not known.
    }
    return std::nullopt;
}

// The learnt ID of the input, highest byte first, read in the frames of the
// device's class: a control device with 24-bit frames, control gear with
// 16-bit frames; none for any other class or a failed read.
std::optional<uint32_t> read_learnt_id(CDALIDevice& device, int input)
{
    if (device.device_class != device_class::dali2_control_device && device.device_class != device_class::control_gear)
        return std::nullopt;
    DALI2MemoryBank id(enocean_bank);
    std::vector<bank_cell_address> cells;
    for (unsigned k = 0; k < 4; ++k)
        cells.push_back({enocean_bank, static_cast<uint8_t>(input_block(static_cast<unsigned>(input)) + k)});
    // The program's one bank-cell reader (cell 0 first, DTR pointer, next-cell
    // skip, merge into the image) serves every page, this one included.
    if (!read_device_bank_cell_list(device, id, cells)) return std::nullopt;
    uint32_t value = 0;
    // The ID is taken only when all four bytes answered: a byte left out
    // would put a wrong ID into both settings.
    for (const bank_cell_address& c : cells) {
        if (!id[c.offset].has_value()) return std::nullopt;
        value = value << 8 | id[c.offset].value();
    }
    return value;
}

// Whether the input is (still) learning; a finished learn of the input seen
// learning before reads its ID into the answer. A learn cell that gave no
// answer tells nothing: the input seen learning is still taken as learning,
// so one lost answer neither ends the learn nor reads an ID the device has
// not learnt yet.
bool poll_input(CDALIDevice& device, int input, poll_answer& answer)
{
    const std::optional<uint8_t> cell = read_learn_cell(device, input);
    if (input != last_learning(device)) {
        const bool learning = cell && *cell == 0;
        if (learning) set_last_learning(device, input);
        return learning;
    }
    if (!cell || *cell == 0) return true;
    // The learn has ended.
    set_last_learning(device, -1);
    if (const std::optional<uint32_t> id = read_learnt_id(device, input)) answer.learnt.emplace_back(input, *id);
    return false;
}

poll_answer poll_learn_state(const std::shared_ptr<CDALIDevice>& device)
{
    poll_answer answer;
    // The device I/O session lasts one cycle, not the whole polling time:
    // opening and closing it ask the bridge of the network into and out of
    // its I/O mode (and may bring the wireless bridges' filters up to date),
    // which belongs under the bus token with the cycle's frames; between the
    // cycles the token is free for other sequences, and a session held open
    // across them would leave the network without bridge retries while they
    // run (and their own sessions' ends take the bridge out of I/O mode).
    device_io_session session(device, false);
    std::array<int, 4> order{0, 1, 2, 3};
    // The input seen learning is asked first.
    if (const int last = last_learning(*device); last > 0 && last < 4) std::swap(order[0], order[static_cast<size_t>(last)]);
    for (const int input : order)
        if (poll_input(*device, input, answer)) break;
    const int last = last_learning(*device);
    answer.learning = last >= 0 ? last : 255;
    return answer;
}

// The relock of a DALI-2 memory bank after a write: its lock byte (cell 2)
// set to 0xFF again, without waiting for an answer.
struct bank_unlock_guard {
    static void relock_dali24(CDALIDevice& device, int address, uint8_t bank)
    {
        dali_utilities::DALI::relock_memory_bank(device, 4, address, bank, 0xFF);
    }
};

// Writes the four learn cells in this order (1, and 0 for the input to
// learn, written last so that the learn starts once the others are set);
// 0 written, 21 unlock refused, 22 a cell not written. The bank is relocked
// in every case after the unlock; a user abort is passed on after it.
int write_learn_cells(CDALIDevice& device, const std::array<uint8_t, 4>& order, int learn_input)
{
    // Without a short address the bank is not unlocked by broadcast in its
    // place (that would open bank 8 of every device on the line): the start
    // is refused as an unlock failure, with no frame sent.
    if (device.short_address > 63) return 21;
    const int address = device.short_address;
    // Three tries per frame from the unlock to the relock, whatever the
    // device's own setting.
    const bus_retries_guard retries(device, 3);
    if (!dali_utilities::DALI::write_dali24_bank_lock_byte_checked(device, 4, address, enocean_bank, 0x55)) return 21;
    int code = 0;
    try {
        for (const uint8_t c : order) {
            const uint8_t value = learn_input >= 0 && c == learn_cells[learn_input] ? 0 : 1;
            // DIRECT WRITE MEMORY into bank DTR1 (8 since the unlock). The
            // device answers a cell it has written; a cell left without an
            // answer after three tries was not written, so the learn is not
            // started on the cells after it and the write is told as failed.
            // The frame names its cell itself, so a try again writes the
            // same value into the same cell (unlike WRITE MEMORY LOCATION,
            // which writes where the pointer has moved to).
            const dali24_bit_frame write = addressing_frames::frame24(0xC5, c, value, true);
            bool answered = false;
            for (int attempt = 0; attempt < 3 && !answered; ++attempt) answered = device.send_frame(write) >= 0;
            if (!answered) {
                code = 22;
                break;
            }
        }
    } catch (const DALIOperationAborted&) {
        // The abort flag is spent by the send it stopped, so the relock
        // still goes out; a relock the bus does not deliver is logged, and
        // the abort stays what the runner hears.
        try {
            bank_unlock_guard::relock_dali24(device, address, enocean_bank);
        } catch (const std::exception& e) {
            logging::error("EnOcean manual learn: relock after the abort: {}", e.what());
        }
        throw;
    } catch (const std::exception& e) {
        logging::error("EnOcean manual learn: {}", e.what());
        code = 22;
    }
    bank_unlock_guard::relock_dali24(device, address, enocean_bank);
    return code;
}

}  // namespace

std::array<uint8_t, 4> d2zr_enocean_manual_learn_panel::learn_write_order(int input)
{
    std::array<uint8_t, 4> order{8, 14, 20, 26};
    if (input >= 0 && input < 4) std::swap(order[static_cast<size_t>(input)], order[3]);
    return order;
}

namespace {

// The device put into learn mode for the input (its learn cell 0, the
// others 1, the chosen one written last), and out of it again (all four 1);
// codes as write_learn_cells.
int start_learn(CDALIDevice& device, int input)
{
    return write_learn_cells(device, d2zr_enocean_manual_learn_panel::learn_write_order(input), input);
}

int cancel_learn(CDALIDevice& device)
{
    return write_learn_cells(device, d2zr_enocean_manual_learn_panel::learn_write_order(-1), -1);
}

}  // namespace

namespace {

// A group box whose own frame and title can be drawn greyed while the
// controls in it keep their own state: a disabled QGroupBox would disable
// every child, the caption and the information picture too.
class title_greying_group_box : public QGroupBox {
public:
    using QGroupBox::QGroupBox;
    void set_greyed(bool on)
    {
        greyed_ = on;
        update();
    }
    bool greyed() const { return greyed_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        if (greyed_) {
            option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        }
        painter.drawComplexControl(QStyle::CC_GroupBox, option);
    }

private:
    bool greyed_ = false;
};

}  // namespace

d2zr_enocean_manual_learn_panel::d2zr_enocean_manual_learn_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {561});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new title_greying_group_box(QStringLiteral("Anlernen mittels Tastendruck"), this);
    box->setProperty("dlg_item_id", 3101);
    group = box;
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Manuelles Einlernen aktiv für:"), box);
    caption->setProperty("dlg_item_id", 3102);
    top->addWidget(caption);
    top->addStretch(1);
    // A 5.5 mm square in the top right corner of the box's inner area.
    auto* hint = new enh_text_hint_pic(1527, 1528, 21, 1.618034f, box);
    hint->setProperty("dlg_item_id", 5000);
    show_information_icon(*hint, mm_to_pixels(5.5));
    top->addWidget(hint, 0, Qt::AlignTop | Qt::AlignRight);
    column->addLayout(top);
    auto* row = new QHBoxLayout;
    const char* texts[5] = {"Input 1", "Input 2", "Input 3", "Input 4", "Keinen"};
    for (int i = 0; i < 5; ++i) {
        radios[static_cast<size_t>(i)] = new QRadioButton(QString::fromUtf8(texts[i]), box);
        radios[static_cast<size_t>(i)]->setProperty("dlg_item_id", 3103 + i);
        row->addWidget(radios[static_cast<size_t>(i)]);
        connect(radios[static_cast<size_t>(i)], &QRadioButton::clicked, this, [this] { O_manual_learn(); });
    }
    row->addStretch(1);
    column->addLayout(row);
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { poll_once(); });
}

d2zr_enocean_manual_learn_panel::~d2zr_enocean_manual_learn_panel() { stop_polling(); }

void d2zr_enocean_manual_learn_panel::load_from_settings(int)
{
    typed_memory_bank_adapter<DALI2MemoryBank> adapter(enocean_bank, get_device_settings(), zr_settings_class);
    bool filled = false;
    if (adapter.is_valid() && adapter.get_existing_settings_bank()) {
        // Throws "memory bank adapter: bank not available" for a bank gone
        // since the check.
        const DALI2MemoryBank& bank = adapter.edit_bank();
        for (size_t c = 0; c < memory_bank_cells && !filled; ++c) filled = bank[c].has_value();
    }
    if (!filled) {
        disable_controls();
        return;
    }
    enable_controls();
    // One cycle tells whether an input is learning now.
    start_polling();
}

// The box (its title greyed) and the radios; the caption and the
// information picture stay as they are.
void d2zr_enocean_manual_learn_panel::disable_controls()
{
    static_cast<title_greying_group_box*>(group)->set_greyed(true);
    for (QRadioButton* r : radios) r->setEnabled(false);
}

void d2zr_enocean_manual_learn_panel::enable_controls()
{
    static_cast<title_greying_group_box*>(group)->set_greyed(false);
    for (QRadioButton* r : radios) r->setEnabled(true);
}

void d2zr_enocean_manual_learn_panel::show(bool on)
{
    DeviceSubpageInterface::show(on);
    state_->shown = on;
}

bool d2zr_enocean_manual_learn_panel::polling() const { return timer_->isActive(); }

void d2zr_enocean_manual_learn_panel::start_polling()
{
    if (!get_device()) return;
    timer_->start(static_cast<int>(poll_period.count()));
    poll_once();
}

// The cycles are timed by a timer of this thread instead of a periodic
// worker thread: stopping them (which happens inside the handling of a
// cycle's result) then never blocks this thread on joining a worker that
// sleeps out its slice, and the reload a result posts is handled at once.
// Each poll cycle is a bus action posted from this timer: it holds the bus's
// I/O token for its frames only, and its results come back to this panel on
// the user-interface thread. Stopping ends the cycles; one already running
// still delivers what it read (a learnt ID is not lost), as the results a
// joined worker posted before it ended would still arrive.
void d2zr_enocean_manual_learn_panel::stop_polling() { timer_->stop(); }

void d2zr_enocean_manual_learn_panel::poll_once()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || poll_pending_) return;
    // A hidden panel polls one last cycle, then stops.
    if (!isVisible() && !state_->shown.exchange(false)) {
        stop_polling();
        state_->running = false;
        return;
    }
    poll_pending_ = true;
    post_bus_action<poll_answer>(
        this, bus_action::on(*device, learn_operation),
        [device](bus_action_progress&) { return poll_learn_state(device); },
        [this](bus_action_outcome<poll_answer> outcome) {
            poll_pending_ = false;
            if (outcome.end == bus_action_end::busy) {
                logging::warning("d2zr_enocean_page: Unable to start EnOcean manual learn, because active I/O operation ({})",
                                 outcome.holder);
                return;
            }
            if (!outcome.value) {
                take_poll(255, {}, true);
                return;
            }
            take_poll(outcome.value->learning, outcome.value->learnt, false);
        });
}

void d2zr_enocean_manual_learn_panel::take_poll(int learning, const std::vector<std::pair<int, uint32_t>>& learnt,
                                                bool failed)
{
    for (const auto& [input, id] : learnt) store_learnt_id(input, id);
    if (!failed && learning >= 0 && learning < 4) {
        select_radio(learning);
        return;
    }
    stop_polling();
    state_->running = false;
    select_radio(none_radio);
}

void d2zr_enocean_manual_learn_panel::store_learnt_id(int input, uint32_t id)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    {
        // Both the settings the page shows and the device's own, through the
        // bank-8 adapters the input rows use; they commit when they close.
        typed_memory_bank_adapter<EnOcean_Bank> edit(enocean_bank, get_device_settings(), zr_settings_class);
        typed_memory_bank_adapter<EnOcean_Bank> own(enocean_bank, device->settings.get(), zr_settings_class);
        if (!edit.is_valid() || !own.is_valid()) return;
        for (typed_memory_bank_adapter<EnOcean_Bank>* adapter : {&edit, &own})
            adapter->edit_bank().set_transmitter_id(static_cast<uint8_t>(input), id);
    }
    for (QObject* o = parent(); o; o = o->parent())
        if (auto* page = dynamic_cast<d2zr_enocean_page*>(o)) {
            QCoreApplication::postEvent(page, new page_notice(d2zr_enocean_page::reload_panel_message,
                                                              d2zr_enocean_panel::panel_id, 0));
            break;
        }
}

void d2zr_enocean_manual_learn_panel::select_radio(int index)
{
    for (int i = 0; i < 5; ++i) radios[static_cast<size_t>(i)]->setChecked(i == index);
}

void d2zr_enocean_manual_learn_panel::O_manual_learn()
{
    int index = -1;
    for (int i = 0; i < 5 && index < 0; ++i)
        if (radios[static_cast<size_t>(i)]->isChecked()) index = i;
    if (index < 0 || index == none_radio || !parent_page || !get_device()) return;
    state_->running = true;
    QPointer<d2zr_enocean_manual_learn_panel> self(this);
    const auto told = [self](int code) {
        post_to_page(self, [self, code] {
            if (code == 0) {
                self->start_polling();
                return;
            }
            self->state_->running = false;
            app_message_box(code == 21 ? L"Unable to start manual learn. Bank unlocking error."
                                       : L"Unable to start manual learn. Bank writing error.",
                            MB_OK | MB_ICONERROR, 0, self);
            self->select_radio(none_radio);
        });
    };
    parent_page->queue_background_command([self, told, index](std::shared_ptr<CDALIDevice> device) {
        int code = 22;
        try {
            code = device ? start_learn(*device, index) : 22;
        } catch (const DALIOperationAborted&) {
            // Aborted by the user: no error box; the learn has not started.
            post_to_page(self, [self] {
                self->state_->running = false;
                self->select_radio(none_radio);
            });
            throw;
        } catch (const std::exception& e) {
            logging::error("EnOcean manual learn: {}", e.what());
        }
        told(code);
    });
    // Waits until the learn has ended (the polls clear the flag) or the user
    // cancels; no bus token is held for the wait. The dialog stands above the
    // clicked radio, its left edge at the radio's, 30 pixels clear of it.
    const std::shared_ptr<learn_state> state = state_;
    const QPoint radio = radios[static_cast<size_t>(index)]->mapToGlobal(QPoint(0, 0));
    user_action_waiting_dialog waiting(get_localized_text(77, settings().language_id), 1, this);
    const int end = waiting.run_modal({radio.x(), radio.y() - 30}, [state](std::stop_token stop) {
        while (!stop.stop_requested() && state->running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    if (!self || end != 2) return;
    stop_polling();
    state_->running = false;
    // The input seen learning stays known: the poll that follows the cancel
    // finds its learn cell no longer 0 and reads the ID cells back, so both
    // settings hold what the device keeps for that input (a button it took
    // before the cancel, or its former ID).
    parent_page->queue_background_command([told](std::shared_ptr<CDALIDevice> device) {
        int code = 22;
        try {
            code = device ? cancel_learn(*device) : 22;
        } catch (const DALIOperationAborted&) {
            throw;
        } catch (const std::exception& e) {
            logging::error("EnOcean manual learn: {}", e.what());
        }
        told(code);
    });
}

bool d2zr_enocean_page::event(QEvent* e)
{
    if (e->type() == QEvent::User + reload_panel_message) {
        const intptr_t id = static_cast<page_notice*>(e)->wparam;
        if (const auto panel = get_or_create_panel(static_cast<int>(id))) panel->load_from_settings(0);
        return true;
    }
    return base_modular_device_panel::event(e);
}

void d2zr_enocean_page::load_from_settings(int context)
{
    base_modular_device_panel::load_from_settings(context);
    post_to_multi_device_main_page(this, MultiDeviceMainPage::picture_notice);
}

void install_zr_enocean_pages()
{
    modular_subpage_interface<d2zr_enocean_page, d2zr_enocean_page::page_id>::register_factory();
    panel_variant<d2zr_enocean_panel, d2zr_enocean_panel::panel_id>::register_factory();
    panel_variant<d2zr_enocean_manual_learn_panel, d2zr_enocean_manual_learn_panel::panel_id>::register_factory();
}

}  // namespace zr_enocean
