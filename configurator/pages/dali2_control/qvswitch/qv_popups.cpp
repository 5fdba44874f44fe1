/*
 * Turns combo box choices into DALI bytes and shows them as text in the field that opened the
 * popup. Both dialogs keep a working copy of the value plus the raw pointer handed to set_value,
 * so that buffer must stay alive and writable while choices can still be made. User choices arrive
 * through the activated signal, which Qt does not emit for selections made by code, so loading a
 * value does not run those handlers. The address popup needs its network and owner set before
 * set_value, because that call already uses them.
 */
#include "configurator/pages/dali2_control/qvswitch/qv_popups.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "configurator/addressing/address_combos.h"
#include "configurator/dali/dali_utilities.h"

namespace qvswitch {

// Zero bytes and bytes without a text leave no gap, so the result does not tell which row held an
// address: {0, 11, 0, 133} and {11, 133, 0, 0} both give "A5,G2".
std::wstring destination_field_text(const std::array<uint8_t, 4>& bytes)
{
    std::wstring out;
    for (const uint8_t b : bytes) {
        if (b == 0) continue;
        std::wstring text;
        dali_utilities::DALI::address_byte_text(b, text);
        if (text.empty()) continue;
        if (!out.empty()) out += L",";
        out += text;
    }
    return out;
}

DestinationAddressPopupDialog::DestinationAddressPopupDialog(QWidget* parent) : base_popup_dialog(parent, dialog_id)
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Zieladressen"), this);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    for (int r = 0; r < 4; ++r) {
        grid->addWidget(new QLabel(QStringLiteral("%1:").arg(r + 1), box), r, 0);
        kinds[size_t(r)] = new QComboBox(box);
        values[size_t(r)] = new QComboBox(box);
        grid->addWidget(kinds[size_t(r)], r, 1);
        grid->addWidget(values[size_t(r)], r, 2);
        dali_utilities::init_address_selection(*kinds[size_t(r)], *values[size_t(r)],
                                               allowed_address_kinds::broadcast | allowed_address_kinds::group |
                                                   allowed_address_kinds::short_address | allowed_address_kinds::none);
        connect(kinds[size_t(r)], QOverload<int>::of(&QComboBox::activated), this, [this, r] {
            dali_utilities::on_address_kind_changed(network, *kinds[size_t(r)], *values[size_t(r)], last_group[size_t(r)],
                                                    last_address[size_t(r)]);
            refresh_field();
        });
        connect(values[size_t(r)], QOverload<int>::of(&QComboBox::activated), this, [this, r](int index) {
            const int kind = kinds[size_t(r)]->currentIndex();
            // Each row remembers its last group and last short address index separately; the kind
            // handler above passes both on when the kind changes.
            if (kind == 1) last_group[size_t(r)] = index;
            if (kind == 2) last_address[size_t(r)] = index;
            refresh_field();
        });
    }
    hide();
}

void DestinationAddressPopupDialog::set_value(const void* value)
{
    storage = static_cast<uint8_t*>(const_cast<void*>(value));
    if (storage)
        for (size_t i = 0; i < 4; ++i) bytes[i] = storage[i];
    // All four rows must be selected before refresh_field, which rebuilds every byte from the
    // rows. With a null value the bytes already held are shown again.
    for (size_t r = 0; r < 4; ++r) dali_utilities::select_address(bytes[r], network, *kinds[r], *values[r]);
    refresh_field();
}

void DestinationAddressPopupDialog::get_value(void* value)
{
    if (!value) return;
    auto* out = static_cast<uint8_t*>(value);
    for (size_t i = 0; i < 4; ++i) out[i] = bytes[i];
}

void DestinationAddressPopupDialog::refresh_field()
{
    for (size_t r = 0; r < 4; ++r) {
        const int selected = dali_utilities::get_selected_address_byte(*kinds[r], *values[r]);
        // A negative result means no address and becomes 0. Otherwise the lowest bit is forced on,
        // so 10 is stored as 11.
        bytes[r] = selected < 0 ? uint8_t{0} : static_cast<uint8_t>(selected | 1);
    }
    // The QPointers turn null when their widgets are destroyed; from then on only the dialog's own
    // bytes follow the rows.
    if (!owner_window || !owner_field) return;
    owner_field->setProperty("text", QString::fromStdWString(destination_field_text(bytes)));
    if (storage)
        for (size_t i = 0; i < 4; ++i) storage[i] = bytes[i];
}

SceneSelectPopupDialog::SceneSelectPopupDialog(QWidget* parent) : base_popup_dialog(parent, dialog_id)
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Szene"), this);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    scenes = new QComboBox(box);
    column->addWidget(scenes);
    static constexpr int commands[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, -1};
    dali_utilities::fill_command_combo(*scenes, commands, false);
    connect(scenes, QOverload<int>::of(&QComboBox::activated), this, [this] { take_selection(); });
    hide();
}

void SceneSelectPopupDialog::set_value(const void* value)
{
    storage = static_cast<uint8_t*>(const_cast<void*>(value));
    if (storage) command = *storage;
    // findData gives -1 for a command outside the list, which clears the selection but keeps the
    // byte for get_value.
    scenes->setCurrentIndex(scenes->findData(command));
}

void SceneSelectPopupDialog::get_value(void* value)
{
    if (value) *static_cast<uint8_t*>(value) = command;
}

void SceneSelectPopupDialog::take_selection()
{
    // Without a selection, currentData would convert to 0 and overwrite the command.
    if (scenes->currentIndex() < 0) return;
    command = static_cast<uint8_t>(scenes->currentData().toInt());
    if (owner_field) owner_field->setProperty("text", scenes->currentText());
    // Unlike the address popup, this writes to the caller's byte even without an owner field.
    if (storage) *storage = command;
}

}  // namespace qvswitch
