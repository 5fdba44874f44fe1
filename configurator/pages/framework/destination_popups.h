#pragma once
// Two popups that fill a byte field of their owner and show its readable
// form in one of the owner's text controls, written through at every
// change: up to four destination addresses (broadcast, a group, a short
// address or none) and one GO TO SCENE command. The DALI-1 QV sensor pages
// and the QVSwitch panels share them. Without the owner's text control
// (target) neither popup writes back to the caller's bytes. Setting a value
// of the scene popup shows it in the popup only: the owner's text is the
// owner's until the user changes it.
//
// The owner's text control is held as a guarded pointer rather than as the
// owner window and a control id: it names the same control, and a closed
// owner leaves it null instead of a dangling id lookup.

#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "configurator/pages/framework/popup_dialog.h"

class CDALINetwork;
class QComboBox;
class QLabel;

class DestinationAddressPopupDialog : public base_popup_dialog {
public:
    static constexpr int dialog_id = 404;
    explicit DestinationAddressPopupDialog(QWidget* parent);
    // Prepares each row's kind combo with all four kinds; false.
    bool OnInitDialog();
    // value: the caller's four address bytes (kept and written to).
    void set_value(const void* value) override;
    void update();
    void on_kind_changed(int row);
    void on_value_changed(int row);

    std::shared_ptr<CDALINetwork> network;
    QPointer<QLabel> target;
    std::array<QComboBox*, 4> kinds{};
    std::array<QComboBox*, 4> values{};
    std::array<uint8_t, 4> bytes{};

private:
    uint8_t* field_ = nullptr;
    std::array<int, 4> last_group_{};
    std::array<int, 4> last_address_{};
    bool loading_ = false;
};

class SceneSelectPopupDialog : public base_popup_dialog {
public:
    static constexpr int dialog_id = 405;
    explicit SceneSelectPopupDialog(QWidget* parent);
    // Fills the combo with the sixteen scene commands; false.
    bool OnInitDialog();
    // value: the caller's command byte (16..31).
    void set_value(const void* value) override;
    void update();

    QPointer<QLabel> target;
    QComboBox* scene = nullptr;
    uint8_t value = 16;

private:
    uint8_t* field_ = nullptr;
};

// The texts of an address byte list ("B", "G%d", "A%d"; none left out),
// joined by ",".
std::wstring address_list_text(const uint8_t* bytes, size_t count);
