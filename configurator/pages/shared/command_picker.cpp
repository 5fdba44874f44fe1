/*
 * Turns the entries of a modeless dialog into bus frames and posts them to an owner widget. The
 * frame entry is what the result is built from: the command and address boxes write into it or
 * follow it, with writing_frame_ keeping one direction from setting off the other. Changes to the
 * entries lead to update_entries, which has entered_commands parse them and sets the confirm
 * button and the preview line from the outcome. confirm parses once more and posts what it gets.
 */
#include "configurator/pages/shared/command_picker.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/dali/dali_utilities.h"

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// Empty text, a non-hex character or a value past the limit gives nothing: with limit 0xFF, "100"
// is 256 and is refused.
std::optional<uint32_t> hex_value(const QLineEdit* edit, uint32_t limit)
{
    bool ok = false;
    const QString text = edit->text().trimmed();
    const uint32_t v = text.toUInt(&ok, 16);
    if (!ok || v > limit) return std::nullopt;
    return v;
}

// The special commands' address bytes of the 16-bit prefix frames.
constexpr uint32_t dtr_address[3] = {0xA3, 0xC3, 0xC5};
constexpr uint32_t enable_device_type_address = 0xC1;

}  // namespace

// The page is the Qt parent and so deletes the dialog. owner_ starts as the same widget, but
// create can point it elsewhere without changing the parent.
CCmdPicker::CCmdPicker(QWidget* owner_page) : QDialog(owner_page, Qt::Tool), owner_(owner_page)
{
    setWindowTitle(u8("DALI Befehl"));
    setModal(false);
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    kind_ = new QComboBox(this);
    frame_ = new QLineEdit(this);
    frame_->setPlaceholderText(u8("FF05"));
    command_ = new QComboBox(this);
    address_ = new QComboBox(this);
    // Reserved and unnamed opcodes get no item, so an item's index is not its opcode; the opcode
    // is kept as item data.
    for (int opcode = 0; opcode < 256; ++opcode)
        if (const dali16_command_row* row = dali_utilities::DALI::find_command_row(opcode);
            row && !(row->flags & dali_command_flag::reserved) && row->name && *row->name)
            command_->addItem(QString::fromUtf8(row->name), opcode);
    address_->addItem(u8("Broadcast"), 0xFE);
    for (int a = 0; a < 64; ++a) address_->addItem(QString::asprintf("A%d", a), a << 1);
    // The shift binds tighter than the OR: G2 is 0x80 | 4 = 0x84.
    for (int g = 0; g < 16; ++g) address_->addItem(QString::asprintf("G%d", g), 0x80 | g << 1);
    form->addRow(u8("Typ:"), kind_);
    form->addRow(u8("Befehl:"), command_);
    form->addRow(u8("Adresse:"), address_);
    form->addRow(u8("Rahmen (hex):"), frame_);
    const char* dtr_names[3] = {"DTR0 (hex):", "DTR1 (hex):", "DTR2 (hex):"};
    for (int n = 0; n < 3; ++n) {
        dtr_[n] = new QLineEdit(this);
        form->addRow(u8(dtr_names[n]), dtr_[n]);
    }
    device_type_ = new QLineEdit(this);
    form->addRow(u8("Gerätetyp:"), device_type_);
    auto* delay_row = new QHBoxLayout;
    delay_ = new QLineEdit(this);
    unit_ = new QLabel(u8("ms"), this);
    delay_row->addWidget(delay_, 1);
    delay_row->addWidget(unit_);
    form->addRow(u8("Verzögerung:"), delay_row);
    outer->addLayout(form);
    text_ = new QLabel(this);
    outer->addWidget(text_);
    auto* buttons = new QHBoxLayout;
    confirm_ = new QPushButton(u8("Einfügen"), this);
    close_ = new QPushButton(u8("Schließen"), this);
    buttons->addStretch(1);
    buttons->addWidget(confirm_);
    buttons->addWidget(close_);
    outer->addLayout(buttons);

    // Has to come after the widgets are made, since it ends in update_entries, which reads them.
    set_accepted_kinds(7);
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { update_entries(); });
    // activated comes from a choice by the user and not from setCurrentIndex, so
    // choices_from_frame can move these two boxes without the frame being written back.
    connect(command_, &QComboBox::activated, this, [this] { frame_from_choices(); });
    connect(address_, &QComboBox::activated, this, [this] { frame_from_choices(); });
    connect(frame_, &QLineEdit::textChanged, this, [this] { choices_from_frame(); });
    for (QLineEdit* e : {frame_, dtr_[0], dtr_[1], dtr_[2], device_type_, delay_})
        connect(e, &QLineEdit::textChanged, this, [this] { update_entries(); });
    connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(close_, &QPushButton::clicked, this, &QWidget::hide);
    update_entries();
}

// Address A3 (data 0x06) with opcode 0x05 gives 0x07 << 8 | 0x05, shown as "0705".
void CCmdPicker::frame_from_choices()
{
    if (command_->currentIndex() < 0 || address_->currentIndex() < 0) return;
    // A command frame: address byte with the selector bit set, then the opcode.
    const uint32_t frame = (address_->currentData().toUInt() | 1) << 8 | command_->currentData().toUInt();
    // setText emits textChanged before it returns; without the flag choices_from_frame would run
    // in the middle of this write.
    writing_frame_ = true;
    frame_->setText(QString::asprintf("%04X", frame));
    writing_frame_ = false;
}

void CCmdPicker::choices_from_frame()
{
    if (writing_frame_) return;
    const std::optional<uint32_t> frame = hex_value(frame_, 0xFFFF);
    // Bit 8 is the selector bit of the address byte. When it is clear the low byte is an arc power
    // level and no opcode, so the boxes stay as they are.
    if (!frame || !(*frame & 0x100)) return;
    const uint32_t address = (*frame >> 8) & 0xFE;
    // Special commands (0xA1..0xCB) have no address.
    if (address >= 0xA0 && address <= 0xFB) return;
    if (const int at = address_->findData(address); at >= 0) address_->setCurrentIndex(at);
    if (const int at = command_->findData(int(*frame & 0xFF)); at >= 0) command_->setCurrentIndex(at);
}

// Builds no window; it redirects the notices and returns to insert mode, leaving the entries as
// they stand.
void CCmdPicker::create(QWidget* owner)
{
    owner_ = owner;
    set_insert_mode(true);
}

// Refills the kind box and keeps the chosen kind if it is still accepted. With none of the three
// bits set the box stays empty and entered_commands gives nothing.
void CCmdPicker::set_accepted_kinds(const uint32_t& mask)
{
    const int kind = kind_->currentData().isValid() ? kind_->currentData().toInt() : -1;
    kind_->clear();
    if (mask & 1) kind_->addItem(u8("DALI 16 bit"), bus_command_kind::dali16);
    if (mask & 4) kind_->addItem(u8("DALI-2 24 bit"), bus_command_kind::dali24);
    if (mask & 2) kind_->addItem(u8("Korrel 25 bit"), bus_command_kind::korrel25);
    if (const int at = kind_->findData(kind); at >= 0) kind_->setCurrentIndex(at);
    update_entries();
}

void CCmdPicker::set_seconds_mode(bool on)
{
    if (seconds_ == on) return;
    // Must be read before seconds_ changes, because entered_commands interprets the digits in the
    // current unit.
    const std::optional<std::vector<BusCommand>> before = entered_commands();
    seconds_ = on;
    unit_->setText(on ? u8("s") : u8("ms"));
    if (before && !before->empty()) show_delay(before->back().delay_ms);
}

void CCmdPicker::set_insert_mode(bool on)
{
    insert_mode_ = on;
    confirm_->setText(on ? u8("Einfügen") : u8("Ändern"));
}

// Whole seconds, cut off by the integer division: 95000 ms shows 95, 2500 ms shows 2.
void CCmdPicker::show_delay(int delay_ms)
{
    delay_->setText(QString::number(seconds_ ? delay_ms / 1000 : delay_ms));
}

// The last element is the command itself; those before it are sorted into the DTR and device type
// entries by their address byte.
void CCmdPicker::edit_command_group(const std::vector<BusCommand>& group)
{
    set_insert_mode(false);
    if (group.empty()) return;
    // Values left from an earlier group would otherwise become prefix frames of this one.
    for (QLineEdit* e : {dtr_[0], dtr_[1], dtr_[2], device_type_}) e->clear();
    for (size_t n = 0; n + 1 < group.size(); ++n) {
        const BusCommand& c = group[n];
        const uint32_t address = (c.frame >> 8) & 0xFF, data = c.frame & 0xFF;
        for (int d = 0; d < 3; ++d)
            if (address == dtr_address[d]) dtr_[d]->setText(QString::asprintf("%02X", data));
        // Decimal, unlike the DTR entries, because entered_commands reads the device type in base
        // 10: frame C106 shows "6".
        if (address == enable_device_type_address) device_type_->setText(QString::number(data));
    }
    const BusCommand& last = group.back();
    if (const int at = kind_->findData(int{last.kind}); at >= 0) kind_->setCurrentIndex(at);
    frame_->setText(last.kind == bus_command_kind::dali16 ? QString::asprintf("%04X", last.frame & 0xFFFF)
                                                          : QString::asprintf("%06X", last.frame & 0xFFFFFF));
    show_delay(last.delay_ms);
    // setText emits nothing when the text is unchanged, so the button and preview are brought up
    // to date here in any case.
    update_entries();
}

void CCmdPicker::edit_command(const BusCommand& command) { edit_command_group({command}); }

// Gives either the whole sequence or nothing. A returned vector is never empty and its last
// element is the command, which update_entries and confirm rely on.
std::optional<std::vector<BusCommand>> CCmdPicker::entered_commands() const
{
    if (!kind_->currentData().isValid()) return std::nullopt;
    const int kind = kind_->currentData().toInt();
    const std::optional<uint32_t> frame = hex_value(frame_, kind == bus_command_kind::dali16 ? 0xFFFF : 0xFFFFFF);
    if (!frame) return std::nullopt;
    int delay_ms = 0;
    if (const QString d = delay_->text().trimmed(); !d.isEmpty()) {
        bool ok = false;
        const qlonglong v = d.toLongLong(&ok, 10);
        // The limit in seconds keeps the product within an int: 2147483 * 1000 is 2147483000,
        // while one second more would overflow.
        const qlonglong limit = seconds_ ? 2147483 : 2147483647;
        if (!ok || v < 0 || v > limit) return std::nullopt;
        delay_ms = static_cast<int>(seconds_ ? v * 1000 : v);
    }
    std::vector<BusCommand> frames;
    const auto add = [&](uint32_t value) { frames.push_back(BusCommand{static_cast<uint16_t>(kind), value, -2, 0}); };
    // For the other kinds the DTR and device type entries are disabled and their text is ignored.
    if (kind == bus_command_kind::dali16) {
        for (int d = 0; d < 3; ++d) {
            // A blank entry writes no frame, whereas "00" writes a zero.
            if (dtr_[d]->text().trimmed().isEmpty()) continue;
            const std::optional<uint32_t> data = hex_value(dtr_[d], 0xFF);
            if (!data) return std::nullopt;
            add(dtr_address[d] << 8 | *data);
        }
        // Comes after the DTR writes because ENABLE DEVICE TYPE applies to the command that
        // directly follows it.
        if (const QString t = device_type_->text().trimmed(); !t.isEmpty()) {
            bool ok = false;
            const uint32_t type = t.toUInt(&ok, 10);
            if (!ok || type > 254) return std::nullopt;
            add(enable_device_type_address << 8 | type);
        }
    }
    add(*frame);
    // The prefix frames keep delay 0, so the wait comes after the command and not inside the
    // group.
    frames.back().delay_ms = delay_ms;
    return frames;
}

void CCmdPicker::update_entries()
{
    const bool sixteen = kind_->currentData().toInt() == bus_command_kind::dali16;
    for (QLineEdit* e : {dtr_[0], dtr_[1], dtr_[2], device_type_}) e->setEnabled(sixteen);
    command_->setEnabled(sixteen);
    address_->setEnabled(sixteen);
    const std::optional<std::vector<BusCommand>> frames = entered_commands();
    confirm_->setEnabled(frames.has_value());
    std::wstring line;
    // The preview describes the command alone, without its prefix frames.
    if (frames) get_bus_command_text(line, frames->back());
    text_->setText(frames ? QString::fromStdWString(line) : u8("?"));
}

// Parses again and does not rely on the button's state, as it can be called directly. The dialog
// stays open afterwards.
bool CCmdPicker::confirm()
{
    std::optional<std::vector<BusCommand>> frames = entered_commands();
    if (!frames || !owner_) return false;
    if (insert_mode_) {
        // The event queue takes ownership of each notice and delivers them in posting order, which
        // keeps the bus order.
        for (const BusCommand& c : *frames)
            QCoreApplication::postEvent(owner_, new bus_command_notice(picker_insert_message, {c}));
    } else {
        QCoreApplication::postEvent(owner_, new bus_command_notice(picker_change_message, std::move(*frames)));
    }
    return true;
}
