#include "configurator/pages/shared/command_picker.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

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

CCmdPicker::CCmdPicker(QWidget* owner_page) : QDialog(owner_page, Qt::Tool), owner_(owner_page)
{
    setWindowTitle(u8("DALI Befehl"));
    setModal(false);
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    kind_ = new QComboBox(this);
    frame_ = new QLineEdit(this);
    frame_->setPlaceholderText(u8("FF05"));
    form->addRow(u8("Typ:"), kind_);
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

    set_accepted_kinds(7);
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { update_entries(); });
    for (QLineEdit* e : {frame_, dtr_[0], dtr_[1], dtr_[2], device_type_, delay_})
        connect(e, &QLineEdit::textChanged, this, [this] { update_entries(); });
    connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(close_, &QPushButton::clicked, this, &QWidget::hide);
    update_entries();
}

void CCmdPicker::create(QWidget* owner)
{
    owner_ = owner;
    set_insert_mode(true);
}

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

void CCmdPicker::show_delay(int delay_ms)
{
    delay_->setText(QString::number(seconds_ ? delay_ms / 1000 : delay_ms));
}

void CCmdPicker::edit_command_group(const std::vector<BusCommand>& group)
{
    set_insert_mode(false);
    if (group.empty()) return;
    for (QLineEdit* e : {dtr_[0], dtr_[1], dtr_[2], device_type_}) e->clear();
    for (size_t n = 0; n + 1 < group.size(); ++n) {
        const BusCommand& c = group[n];
        const uint32_t address = (c.frame >> 8) & 0xFF, data = c.frame & 0xFF;
        for (int d = 0; d < 3; ++d)
            if (address == dtr_address[d]) dtr_[d]->setText(QString::asprintf("%02X", data));
        if (address == enable_device_type_address) device_type_->setText(QString::number(data));
    }
    const BusCommand& last = group.back();
    if (const int at = kind_->findData(int{last.kind}); at >= 0) kind_->setCurrentIndex(at);
    frame_->setText(last.kind == bus_command_kind::dali16 ? QString::asprintf("%04X", last.frame & 0xFFFF)
                                                          : QString::asprintf("%06X", last.frame & 0xFFFFFF));
    show_delay(last.delay_ms);
    update_entries();
}

void CCmdPicker::edit_command(const BusCommand& command) { edit_command_group({command}); }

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
        const qlonglong limit = seconds_ ? 2147483 : 2147483647;
        if (!ok || v < 0 || v > limit) return std::nullopt;
        delay_ms = static_cast<int>(seconds_ ? v * 1000 : v);
    }
    std::vector<BusCommand> frames;
    const auto add = [&](uint32_t value) { frames.push_back(BusCommand{static_cast<uint16_t>(kind), value, -2, 0}); };
    if (kind == bus_command_kind::dali16) {
        for (int d = 0; d < 3; ++d) {
            if (dtr_[d]->text().trimmed().isEmpty()) continue;
            const std::optional<uint32_t> data = hex_value(dtr_[d], 0xFF);
            if (!data) return std::nullopt;
            add(dtr_address[d] << 8 | *data);
        }
        if (const QString t = device_type_->text().trimmed(); !t.isEmpty()) {
            bool ok = false;
            const uint32_t type = t.toUInt(&ok, 10);
            if (!ok || type > 254) return std::nullopt;
            add(enable_device_type_address << 8 | type);
        }
    }
    add(*frame);
    frames.back().delay_ms = delay_ms;
    return frames;
}

void CCmdPicker::update_entries()
{
    const bool sixteen = kind_->currentData().toInt() == bus_command_kind::dali16;
    for (QLineEdit* e : {dtr_[0], dtr_[1], dtr_[2], device_type_}) e->setEnabled(sixteen);
    const std::optional<std::vector<BusCommand>> frames = entered_commands();
    confirm_->setEnabled(frames.has_value());
    std::wstring line;
    if (frames) get_bus_command_text(line, frames->back());
    text_->setText(frames ? QString::fromStdWString(line) : u8("?"));
}

bool CCmdPicker::confirm()
{
    std::optional<std::vector<BusCommand>> frames = entered_commands();
    if (!frames || !owner_) return false;
    if (insert_mode_) {
        for (const BusCommand& c : *frames)
            QCoreApplication::postEvent(owner_, new bus_command_notice(picker_insert_message, {c}));
    } else {
        QCoreApplication::postEvent(owner_, new bus_command_notice(picker_change_message, std::move(*frames)));
    }
    return true;
}
