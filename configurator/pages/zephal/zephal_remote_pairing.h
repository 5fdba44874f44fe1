#pragma once
// The remote-control pairing of the multi-controllers with a Zephal-2
// receiver (types 478 and 487): panel 179 lists the pairing numbers kept in
// bank 8 (60 slot_count of four cells, little-endian) and adds and deletes them
// in the page's edit copy; the device's settings write sends the bank.

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/framework/panel_templates.h"

class BaseDeviceSettings;
class CDALIDevice;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace zephal_remote {
inline constexpr uint8_t bank = 8;
inline constexpr unsigned slot_count = 60;
inline constexpr uint32_t cleared_slot = 0xFFFFFFFE;
// The first cell of slot k on the device type; nothing for another type.
std::optional<unsigned> slot_cell(int device_type, unsigned slot);
// 0 and the cleared-slot mark are no pairing numbers: the receiver takes a
// slot of 0 as empty (an id 0 would be gone after the next read), and
// 0xFFFFFFFE is what a store writes into a slot whose id was deleted
// (listing it would bring every deleted id back as 4294967294 and write it
// back as a pairing; entering it would be gone after the next read). So
// they are neither listed nor accepted. Every other 32-bit value is an id.
bool is_pairing_id(uint32_t id);
// A decimal pairing number of digits only that fits 32 bits and is one.
std::optional<uint32_t> parse_pairing_id(const std::wstring& text);
}  // namespace zephal_remote

// "Device Pairing": one pairing number.
class Zephal2_RemoteReceiver_id_dialog : public QDialog {
public:
    explicit Zephal2_RemoteReceiver_id_dialog(QWidget* parent = nullptr);
    // "Add": true with a valid number (the dialog is then accepted); else
    // "Invalid ID!" and the dialog stays open.
    bool take();
    std::function<int(const std::wstring& text, unsigned type)> ask;
    QLineEdit* edit = nullptr;
    uint32_t id = 0;
};

class zephal2_remote_receiver_pairing_panel : public default_panel,
                                              public panel_variant<zephal2_remote_receiver_pairing_panel, 179> {
public:
    static constexpr int panel_id = 179;
    zephal2_remote_receiver_pairing_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    // A row for the id; false when it is listed already or the list is full.
    bool add_id(uint32_t id);
    // "Add…" with the id the dialog gave (the dialog's part is take()).
    void add_entered(uint32_t id);
    // "Delete": the selected row.
    void delete_selected();
    std::vector<uint32_t> ids() const;

    std::function<int(const std::wstring& text, unsigned type)> ask;
    QTreeWidget* list = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* delete_button = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void size_columns();
};
