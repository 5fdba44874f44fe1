/*
 * Lets the user edit the pairing numbers that a receiver keeps in a memory bank. Loading reads the
 * slots into a list widget, which is the only working state while the panel is open; adding and
 * deleting change just that list and report a modification. Storing writes the list back in row
 * order from slot 0 and clears what lies behind it. The dialog turns typed text into a number and
 * hands it over through its id member. One validity rule, is_pairing_id, serves both typed and
 * stored numbers.
 */
#include "configurator/pages/zephal/zephal_remote_pairing.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

#include "configurator/io/control/zr_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"

namespace zephal_remote {

// Slots are four cells apart. The last one, slot 59, starts at cell 241 on type 478 and at 242 on
// type 487, so the cell numbers fit the uint8_t casts used by load and store.
std::optional<unsigned> slot_cell(int device_type, unsigned slot)
{
    if (slot >= slot_count) return std::nullopt;
    if (device_type == 478) return 5 + 4 * slot;
    if (device_type == 487) return 6 + 4 * slot;
    return std::nullopt;
}

bool is_pairing_id(uint32_t id) { return id != 0 && id != cleared_slot; }

// Leading zeros are accepted, so "007" gives 7; signs, blanks and an empty text give nullopt.
// "4294967295" passes, "4294967296" is too large, and "4294967294" is refused as the cleared mark.
std::optional<uint32_t> parse_pairing_id(const std::wstring& text)
{
    if (text.empty() || text.size() > 99) return std::nullopt;
    uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - L'0');
        // Testing after each digit keeps value below 2^32 before the next multiplication, so even
        // 99 digits cannot overflow the 64-bit variable.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    const auto id = static_cast<uint32_t>(value);
    return is_pairing_id(id) ? std::optional<uint32_t>(id) : std::nullopt;
}

}  // namespace zephal_remote

using namespace zephal_remote;

namespace {

std::wstring localized(uint16_t id) { return get_localized_text(id, settings().language_id); }

// Only the two receiver types keep pairing numbers in bank 8.
DALIZR_NFCDeviceSettings* receiver_settings(const zr_nfc_settings_view& view)
{
    // The result can still be null when the view has no settings, so callers test it. A non-null
    // result also means that view.device is set and slot_cell knows its type.
    if (!view.device || (view.device->type != 478 && view.device->type != 487)) return nullptr;
    return view.settings;
}

}  // namespace

Zephal2_RemoteReceiver_id_dialog::Zephal2_RemoteReceiver_id_dialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Device Pairing"));
    // Messages go through this replaceable function, so take() can run with another handler than
    // the message box.
    ask = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };
    auto* outer = new QVBoxLayout(this);
    apply_dialog_template(this, {652, 0, 0, nullptr, 0});
    auto* box = new QGroupBox(this);
    auto* row = new QHBoxLayout(box);
    row->addWidget(new QLabel(QStringLiteral("Pairing Number:"), box));
    edit = new QLineEdit(box);
    edit->setProperty("dlg_item_id", 1565);
    // The same limit as in parse_pairing_id.
    edit->setMaxLength(99);
    row->addWidget(edit, 1);
    outer->addWidget(box);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setProperty("dlg_item_id", 1);  // IDOK
    add->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setProperty("dlg_item_id", 2);  // IDCANCEL
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] {
        // The dialog closes as accepted only after take() has stored a number, so id is valid
        // whenever exec() returns Accepted.
        if (take()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool Zephal2_RemoteReceiver_id_dialog::take()
{
    const std::optional<uint32_t> parsed = parse_pairing_id(edit->text().toStdWString());
    // On bad input id keeps its former value.
    if (!parsed) {
        ask(L"Invalid ID!", MB_OK);
        return false;
    }
    id = *parsed;
    return true;
}

zephal2_remote_receiver_pairing_panel::zephal2_remote_receiver_pairing_panel(CommonDeviceMainPage* page,
                                                                             QWidget* parent)
    : default_panel(page, parent)
{
    ask = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };
    apply_dialog_template(this, {651, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QStringLiteral("Pairing"), this);
    box->setProperty("dlg_item_id", 3218);
    outer->addWidget(box);
    auto* row = new QHBoxLayout(box);
    // The list and the button column 4 dialog units below the caption and
    // above the frame.
    const QMargins frame = row->contentsMargins();
    row->setContentsMargins(frame.left(), dialog_units_to_pixels_y(this, 4), frame.right(), dialog_units_to_pixels_y(this, 4));
    list = new QTreeWidget(box);
    list->setProperty("dlg_item_id", 1659);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHeaderLabels({QString::fromStdWString(localized(18)), QString::fromStdWString(localized(197))});
    // "N" takes a fifth of the list's width and "ID" three quarters, again
    // whenever the list changes its width.
    list->header()->setStretchLastSection(false);
    // Otherwise the style's minimum section width could keep the "N" column wider than its fifth
    // in a narrow list.
    list->header()->setMinimumSectionSize(1);
    // The filter watches the viewport, not the list, because a vertical scroll bar that appears
    // narrows the viewport while the list keeps its size.
    list->viewport()->installEventFilter(this);
    row->addWidget(list, 1);
    auto* buttons = new QVBoxLayout;
    add_button = new QPushButton(QStringLiteral("Add…"), box);
    delete_button = new QPushButton(QStringLiteral("Delete"), box);
    add_button->setProperty("dlg_item_id", 1669);
    delete_button->setProperty("dlg_item_id", 1670);
    buttons->addWidget(add_button);
    buttons->addWidget(delete_button);
    buttons->addStretch(1);
    row->addLayout(buttons);
    connect(add_button, &QPushButton::clicked, this, [this] {
        Zephal2_RemoteReceiver_id_dialog dialog(this);
        if (dialog.exec() == QDialog::Accepted) add_entered(dialog.id);
    });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_selected(); });
    setFixedHeight(dialog_units_to_pixels_y(this, 2 * 60));
    fit_panel_width(6);
    // Sets the first widths without waiting for a resize event.
    size_columns();
}

// The event is only observed: it always goes on to the base class, so the list still handles its
// own resize.
bool zephal2_remote_receiver_pairing_panel::eventFilter(QObject* watched, QEvent* event)
{
    if (list && watched == list->viewport() && event->type() == QEvent::Resize) size_columns();
    return default_panel::eventFilter(watched, event);
}

// Example: a viewport 200 pixels wide gives columns of 40 and 150 and leaves 10 free.
void zephal2_remote_receiver_pairing_panel::size_columns()
{
    const int width = list->viewport()->width();
    list->setColumnWidth(0, static_cast<int>(std::lround(0.20 * width)));
    list->setColumnWidth(1, static_cast<int>(std::lround(0.75 * width)));
}

// Rebuilds the list from the bank; without a receiver or without the bank it stays empty. Rows are
// numbered by position, not by slot: numbers in slots 0 and 3 appear as rows 1 and 2, and a later
// store puts them in slots 0 and 1.
void zephal2_remote_receiver_pairing_panel::load_from_settings(int)
{
    list->setUpdatesEnabled(false);
    list->clear();
    const zr_nfc_settings_view view = get_zr_nfc_settings();
    const std::shared_ptr<CDALIDevice>& device = view.device;
    DALIZR_NFCDeviceSettings* s = receiver_settings(view);
    if (s && s->has_memory_bank(bank)) {
        const DALI2MemoryBank& image = s->find_bank(bank);
        for (unsigned k = 0; k < slot_count; ++k) {
            // The dereference relies on receiver_settings having admitted only types 478 and 487
            // and on k staying below slot_count.
            const unsigned cell = *slot_cell(device->type, k);
            // A slot whose four cells are not all present is skipped instead of being read as a
            // number.
            if (!image.has_values(cell, 4)) continue;
            const uint32_t id = image.get_u32_le({bank, static_cast<uint8_t>(cell), 4}, 0);
            // Empty and cleared slot_count hold no pairing number.
            if (is_pairing_id(id)) add_id(id);
        }
    }
    list->setUpdatesEnabled(true);
}

// Adds silently, without a message or a modified notice, which is why loading can use it; a number
// stored twice in the bank is listed once.
bool zephal2_remote_receiver_pairing_panel::add_id(uint32_t id)
{
    const std::vector<uint32_t> listed = ids();
    if (std::find(listed.begin(), listed.end(), id) != listed.end()) return false;
    if (listed.size() >= slot_count) return false;
    // Constructing the item with the list as parent appends it and gives the list ownership. The
    // count on the next line therefore includes it, and the first row gets number 1.
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, QString::number(list->topLevelItemCount()));
    item->setText(1, QString::number(id));
    // The number is kept as data beside the text, so ids() reads it back without parsing.
    item->setData(0, Qt::UserRole, QVariant::fromValue<quint32>(id));
    return true;
}

// Makes the same two checks as add_id beforehand, because here the user must be told the reason.
// The duplicate check comes first, so a listed number entered into a full list is reported as a
// duplicate.
void zephal2_remote_receiver_pairing_panel::add_entered(uint32_t id)
{
    const std::vector<uint32_t> listed = ids();
    if (std::find(listed.begin(), listed.end(), id) != listed.end()) {
        ask(localized(205), MB_OK);
        return;
    }
    // Bank 8 has 60 slots: a 61st number would be listed but never stored.
    if (listed.size() >= slot_count) {
        ask(settings().language_id == 0 ? L"Es können höchstens 60 Fernbedienungen gekoppelt werden."
                                        : L"At most 60 remote controls can be paired.",
            MB_OK);
        return;
    }
    add_id(id);
    list->scrollToItem(list->topLevelItem(list->topLevelItemCount() - 1));
    notify_modified();
}

void zephal2_remote_receiver_pairing_panel::delete_selected()
{
    const QList<QTreeWidgetItem*> chosen = list->selectedItems();
    if (chosen.isEmpty()) return;
    // Deleting the item also takes it out of the list; the rows behind it move up and are
    // renumbered from 1.
    delete chosen.front();
    for (int i = 0; i < list->topLevelItemCount(); ++i) list->topLevelItem(i)->setText(0, QString::number(i + 1));
    notify_modified();
}

// Row order is the order in which store_to_settings fills the slots.
std::vector<uint32_t> zephal2_remote_receiver_pairing_panel::ids() const
{
    std::vector<uint32_t> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out.push_back(list->topLevelItem(i)->data(0, Qt::UserRole).value<quint32>());
    return out;
}

bool zephal2_remote_receiver_pairing_panel::store_to_settings(int)
{
    const zr_nfc_settings_view view = get_zr_nfc_settings();
    const std::shared_ptr<CDALIDevice>& device = view.device;
    DALIZR_NFCDeviceSettings* s = receiver_settings(view);
    // Without a receiver there is nothing to store, which counts as success.
    if (!s) return true;
    const std::vector<uint32_t> listed = ids();
    DALI2MemoryBank& image = s->get_memory_bank(bank);
    // Example: three numbers listed where the bank held five. Slots 0 to 2 are written from the
    // list, slots 3 and 4 get the cleared mark, and later slots that hold 0 or have no values stay
    // untouched.
    for (unsigned k = 0; k < slot_count; ++k) {
        const auto cell = static_cast<uint8_t>(*slot_cell(device->type, k));
        if (k < listed.size()) {
            image.put_u32_le({bank, cell, 4}, listed[k]);
        } else if (image.has_values(cell, 4) && image.get_u32_le({bank, cell, 4}, 0) != 0) {
            // The receiver takes every non-zero slot as a paired remote: every
            // slot past the list is cleared, so a remote deleted from the list
            // does not stay paired.
            image.put_u32_le({bank, cell, 4}, cleared_slot);
        }
    }
    return true;
}
