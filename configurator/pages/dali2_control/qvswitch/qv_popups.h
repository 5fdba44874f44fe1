#pragma once
// Two small popups that edit a value in place of a text field: up to four
// DALI destination addresses, and one GO TO SCENE command. Every change is
// written at once into the owner's field (its "text") and the caller's
// storage; the popup hides itself when it loses activation.

#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>

#include "configurator/pages/framework/popup_dialog.h"

class CDALINetwork;
class QComboBox;

namespace qvswitch {

class DestinationAddressPopupDialog : public base_popup_dialog {
public:
    static constexpr int dialog_id = 404;
    explicit DestinationAddressPopupDialog(QWidget* parent);
    // value: the caller's four address bytes (kept and written on changes).
    void set_value(const void* value) override;
    void get_value(void* value) override;
    // The rows into the bytes (0 none, 255 broadcast, 0x81 + 2g, 2a + 1) and
    // the field's text ("A5,G2"); the caller's bytes only with an owner.
    void refresh_field();

    std::array<QComboBox*, 4> kinds{};
    std::array<QComboBox*, 4> values{};
    std::shared_ptr<CDALINetwork> network;
    QPointer<QWidget> owner_window;
    QPointer<QWidget> owner_field;
    uint8_t* storage = nullptr;
    std::array<uint8_t, 4> bytes{};
    std::array<int, 4> last_group{};
    std::array<int, 4> last_address{};
};

class SceneSelectPopupDialog : public base_popup_dialog {
public:
    static constexpr int dialog_id = 405;
    explicit SceneSelectPopupDialog(QWidget* parent);
    // value: the caller's command byte (16..31).
    void set_value(const void* value) override;
    void get_value(void* value) override;
    void take_selection();

    QComboBox* scenes = nullptr;  // 2436
    QPointer<QWidget> owner_window;
    QPointer<QWidget> owner_field;
    uint8_t* storage = nullptr;
    uint8_t command = 16;
};

// The field text of four stored address bytes.
std::wstring destination_field_text(const std::array<uint8_t, 4>& bytes);

}  // namespace qvswitch
