#pragma once
// The dim-to-warm table of the maker's two-channel LED dimmers and its
// editor. The table says, for 16 levels of the master channel, how much of
// the cold-white and of the warm-white channel is on. It lives in bank 5 of
// the dimmer settings (and, with the same layout, in bank 3 of DT6
// dim-to-warm gear):
//    3 + 4i, 4 + 4i   cold-white share of point i (uint16, low byte first)
//    5 + 4i, 6 + 4i   warm-white share of point i
// with 65535 = 100 %; the table is complete when all 64 cells 3..66 are
// present. In memory a point is {warm, cold}, each a fraction 0..1.

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "configurator/settings/dali2_dimmer_settings.h"

class CDALIDevice;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableWidget;

// {warm share, cold share} per point, in point order.
using vor2ezir_table = std::vector<std::pair<double, double>>;

// The 16 points of a complete table; false and the table untouched otherwise.
bool vor2ezir_bank_to_table(const DALI2MemoryBank& bank, vor2ezir_table& table);
// The factory curve (its 16 points).
void make_default_vor2ezir_curve(vor2ezir_table& table);
// Bank 5 as the device takes it: cells 3..66 from exactly 16 points, each
// share as (int)(share x 65535) (truncated); false for another count.
bool vor2ezir_table_to_bank(const vor2ezir_table& table, DALI2Vor2EzirBank& bank);
// The master channel's level of point i: (i x 253) / 15 + 1.
uint8_t vor2ezir_master_level(int point);
// The value with that many digits after the point ("%0.<n>f").
void format_double_with_decimals(std::wstring& out, double value, int decimals);

class DALI2Vor2EzirTableEditDialog : public QDialog {
public:
    DALI2Vor2EzirTableEditDialog(std::shared_ptr<CDALIDevice> device, const vor2ezir_table& table,
                                 QWidget* parent = nullptr);

    // The dialog's opening: themed background, the list's look, the slider
    // ranges 0..1000, the points listed, "Read from device" shown and "Save
    // to device" only when writing is enabled.
    void OnInitDialog();
    // "Save to device" is offered only when writing is enabled.
    void set_write_enabled(bool enabled);
    // The opener's preview: every changed point is posted to it (point
    // index, cold share << 16 | warm share, each 0..65535) while the
    // receiver lives.
    void set_notify(QObject* receiver, std::function<void(int point, intptr_t shares)> changed);

    // "Save to device": the table into bank 5 of the device (offline: of its
    // settings only). False when nothing was written.
    bool save_to_device();
    // "Read from device": the table from the device; refused offline.
    void read_from_device();
    // "Close": a modified table asks first when it may be written.
    void close_dialog();

    // The edited table (taken back by the opener once the dialog is closed).
    const vor2ezir_table& table() const { return table_; }
    bool modified() const { return modified_; }

    QTableWidget* list() const { return list_; }
    QLineEdit* cold_edit() const { return cold_; }
    QLineEdit* warm_edit() const { return warm_; }
    QSlider* cold_slider() const { return cold_slider_; }
    QSlider* warm_slider() const { return warm_slider_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* read_button() const { return read_; }

    // The message boxes (replaceable so that a test answers them).
    std::function<int(const std::wstring& text, unsigned type)> message;

protected:
    void reject() override;

private:
    void fill_list();
    void show_row(int row);
    void select_row(int row);
    void edit_changed(bool cold);
    void slider_moved(bool cold);
    void set_share(bool cold, double fraction);
    void post_point(int point);

    std::shared_ptr<CDALIDevice> device_;
    vor2ezir_table table_;
    bool modified_ = false;
    bool write_enabled_ = false;
    bool silent_ = false;
    bool in_cold_slider_ = false, in_warm_slider_ = false;
    QPointer<QObject> receiver_;
    std::function<void(int, intptr_t)> changed_;
    QTableWidget* list_ = nullptr;
    QLineEdit* cold_ = nullptr;
    QLineEdit* warm_ = nullptr;
    QSlider* cold_slider_ = nullptr;
    QSlider* warm_slider_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* read_ = nullptr;
};

// Gives the dim-to-warm curve panel of the device-type pages its editor.
void install_vor2ezir_table_editor();
