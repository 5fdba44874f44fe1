#pragma once
// The dim-to-warm table of the two-channel LED dimmer: the editor opened
// from its page, with one row per master level (10 % steps) and the cold
// and warm white shares of each. The table lives in the shared settings of
// the dimmer as the image of its table bank from location 0 on:
//   0..2 bank header | 3 n, the number of rows | 4 + 4i CW share of row i,
//   6 + 4i WW share (uint16, low byte first, 65535 = 100 %).
// The image is usable when it is longer than 3 bytes and 4n + 3 is less
// than its length; a row is used only when its four bytes lie inside.
//
// "Save to device" writes the rows to the device behind the progress
// dialog, on a worker that holds the bus's token for the whole sequence;
// the settings take the new table only when the device took it.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CDALIDevice;
class QLineEdit;
class QPushButton;
class QSlider;
class HighlightedListCtrl;
class QStandardItemModel;

namespace dim_to_warm_table {
// The validity bit of the table image in the dimmer's image flags.
inline constexpr uint32_t image_flag = 0x4000;
// Where the table bank's number sits in the image of bank 3.
inline constexpr size_t bank_number_cell = 14;

bool usable(const std::vector<uint8_t>& image);
int row_count(const std::vector<uint8_t>& image);
bool row_inside(const std::vector<uint8_t>& image, int row);
// {CW, WW} of a row inside the image.
std::optional<std::pair<uint16_t, uint16_t>> row(const std::vector<uint8_t>& image, int row);
void set_row(std::vector<uint8_t>& image, int row, uint16_t cw, uint16_t ww);
// A share as a percentage, and a percentage 0..100 as the nearest share.
double percent_of(uint16_t share);
uint16_t share_of(double percent);

// Bus work (worker, token held): rows 0..n-1 into the bank, from location 4
// on, the bank unlocked before and locked again on every way out, inside a
// device session that saves the persistent variables at its end; the rows
// are read back. False when the device did not take them.
bool write_rows(const std::shared_ptr<CDALIDevice>& device, uint8_t bank, const std::vector<uint8_t>& image);
}  // namespace dim_to_warm_table

class Vor2EzirTableEditDialog : public QDialog {
public:
    // Copies the table from the device's settings when they are the
    // dimmer's shared settings and hold it; otherwise the table is empty.
    explicit Vor2EzirTableEditDialog(std::shared_ptr<CDALIDevice> device, QWidget* parent = nullptr);
    // The tab-page background when themed, the slider ranges, the rows of a
    // usable table and the first row selected.
    void OnInitDialog();

    // "Save to device": nothing with an unusable table; the settings take
    // the table once the device has it, and the modified flag is cleared.
    // False when the device did not take it (shown to the user).
    bool save_to_device();
    // "Close": a modified table asks first (Yes saves, Cancel stays).
    void close_dialog();

    const std::vector<uint8_t>& image() const { return image_; }
    bool modified() const { return modified_; }

    HighlightedListCtrl* list() const { return list_; }
    // The list's rows: the master level and the two shares in percent.
    QStandardItemModel* rows() const { return rows_; }
    // Makes row r the list's current row, as a click on it does.
    void select_list_row(int r);
    QLineEdit* cold_edit() const { return cold_; }
    QLineEdit* warm_edit() const { return warm_; }
    QSlider* cold_slider() const { return cold_slider_; }
    QSlider* warm_slider() const { return warm_slider_; }
    QPushButton* save_button() const { return save_; }

    // The close question and the failure message (replaceable so that a
    // test answers them).
    std::function<int(const std::wstring& text, unsigned type)> ask;

protected:
    void reject() override;
    // Each of the three columns takes 3/10 of the list's width, less one pixel.
    void showEvent(QShowEvent* event) override;

private:
    void select_row(int row);
    void edit_changed(bool cold);
    void slider_moved(bool cold);
    void show_row(int row);

    std::shared_ptr<CDALIDevice> device_;
    std::vector<uint8_t> image_;
    bool modified_ = false;
    bool in_slider_ = false;
    bool showing_ = false;
    HighlightedListCtrl* list_ = nullptr;
    QStandardItemModel* rows_ = nullptr;
    QLineEdit* cold_ = nullptr;
    QLineEdit* warm_ = nullptr;
    QSlider* cold_slider_ = nullptr;
    QSlider* warm_slider_ = nullptr;
    QPushButton* save_ = nullptr;
};
