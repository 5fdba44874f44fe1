#pragma once
// The two offset popups of the QV Air ambient sensor's view panel: each shows
// one correction value of bank 3 (a signed 16-bit number in tenths, high byte
// first) and writes a new one straight to the device under the bus's I/O
// token, outside the page's Read and Write. The device's settings take the
// value only after the device took it.
//
//   temperature        bank 3 cells 4-5, -100..100 °C
//   relative humidity  bank 3 cells 6-7, -100..100 %

#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/popup_dialog.h"

class CPictureCtrl;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv_air {

struct offset_kind {
    int template_id;
    const wchar_t* caption;
    const wchar_t* unit;
    bank_location at;
    const char* operation;
    const wchar_t* range_message;
};
extern const offset_kind temperature_offset;
extern const offset_kind humidity_offset;

// The entry as the tenths the device stores: a whole text that is a number
// (C locale) within -100..100, rounded half away from zero.
enum class entry_error { none, not_a_number, out_of_range };
struct parsed_offset {
    entry_error error = entry_error::none;
    int16_t tenths = 0;
};
parsed_offset parse_offset(const std::wstring& text);
// The stored tenths as the popup shows them ("-10", "2.5").
std::wstring offset_text(int16_t tenths);

}  // namespace qv_air

class qv_air_offset_popup : public base_popup_dialog {
public:
    qv_air_offset_popup(QWidget* owner, const qv_air::offset_kind& kind);

    void set_device_key(uint32_t key) { device_key_ = key; }
    uint32_t device_key() const { return device_key_; }
    // Unlike the base, the popup's top-left corner goes to the point (or
    // where the user last moved it from there).
    void show_at(QWidget* notify_window, const QPoint& point) override;

    // Shows the value the device's settings hold (nothing changes without
    // a device or without both cells).
    void refresh();
    // "Wert ändern": checks the entry, writes it to the device and, when the
    // device took it, into the settings.
    void write_value();

    const qv_air::offset_kind& kind;
    QLineEdit* value_edit = nullptr;
    QPushButton* change = nullptr;
    CPictureCtrl* picture = nullptr;
    // The last message shown (empty when none).
    std::wstring last_message;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tell(const std::wstring& text, unsigned type);
    uint32_t device_key_ = 0;
    QPoint asked_place_;
    // Where the popup stood, from the point it was asked at, when it was
    // last hidden.
    std::optional<QPoint> shown_offset_;
};

class dali_qv_air_temp_offset_popup : public qv_air_offset_popup {
public:
    explicit dali_qv_air_temp_offset_popup(QWidget* owner) : qv_air_offset_popup(owner, qv_air::temperature_offset) {}
};

class dali_qv_air_rel_hum_offset_popup : public qv_air_offset_popup {
public:
    explicit dali_qv_air_rel_hum_offset_popup(QWidget* owner) : qv_air_offset_popup(owner, qv_air::humidity_offset) {}
};
