#pragma once
// Calibration of the primaries of xy colour gear: the primaries the gear
// reports are read, the user enters the measured chromaticity (x, y) and
// flux (TY) of each while the gear shows it, the values are stored with the
// device-type-8 commands, and the inverse of the 3 x 3 matrix of the first
// three primaries goes into bank 8 (nine 16-bit words, low byte first, row
// by row, each element x 16383 in two's complement).
//
// Bank 4 location 2 is its lock byte and location 10 names the primary the
// gear shows (0xFF when the calibration ends); bank 8 location 2 is its lock
// byte and locations 4..21 hold the matrix.

#include <QDialog>
#include <QPointer>
#include <QTableWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BaseDevicePage;
class CDALIDevice;
class QLabel;
class QLineEdit;
class QPushButton;

// A grid list: whole rows selected, grid lines, rows as tall as a line of
// text times the cell margin, and per column whether its cells take text
// edits (the others are read-only).
class CGridListCtrlEx : public QTableWidget {
public:
    CGridListCtrlEx(int rows, int columns, QWidget* parent = nullptr);
    void set_cell_margin(double margin);
    double cell_margin() const { return margin_; }
    void set_text_edit_column(int column, bool editable);
    bool is_text_edit_column(int column) const;
    // A cell's text, editable as its column says.
    void set_cell_text(int row, int column, const QString& text);

private:
    double margin_ = 1.0;
    std::vector<bool> editable_;
};

namespace xy_calibration {

// A primary's values; x or y of 2.0 or more and TY of 32768.0 or more stand
// for no value.
struct primary_values {
    double x = 2.0;
    double y = 2.0;
    double ty = 32768.0;
};
inline constexpr double no_coordinate = 2.0;
inline constexpr double no_flux = 32768.0;

using matrix3 = std::array<std::array<double, 3>, 3>;

// The inverse of the matrix whose rows are (x, y, 1 - x - y) of the three
// primaries, by Gauss-Jordan elimination without row exchanges; nothing
// when a pivot is zero (the primaries do not span a colour space).
std::optional<matrix3> inverse_of_primaries(const std::array<primary_values, 3>& primaries);
// Each element x 16383, rounded half up, row by row, as the 16-bit word the
// gear takes (the low 16 bits of the two's complement: an element past 2.0,
// as the inverse of common primaries has, keeps its bits); nothing when a
// value lies beyond what 16 bits hold (|v| >= 65536).
std::optional<std::array<uint16_t, 9>> matrix_words(const matrix3& inverse);
// The 18 bytes of bank 8 locations 4..21.
std::array<uint8_t, 18> matrix_bytes(const std::array<uint16_t, 9>& words);
// x and y in 1/65536 (1.0 gives the largest word), TY in half lumen.
uint16_t coordinate_word(double v);
uint16_t flux_word(double ty);

// ---- bus work: each runs on a worker with the bus's token held ----

// The two bus operations of the page that opens the calibration (the xy
// colour page), on the page's device.
class page_operations {
public:
    virtual ~page_operations() = default;
    // QUERY COLOUR VALUE with the selector in DTR0: the high byte, and the
    // low byte from DTR0; the 16-bit value, or -1 without an answer.
    virtual int read_colour_value(uint8_t selector) = 0;
    // SET TEMPORARY x- and y-COORDINATE (DTR1 the high byte, DTR0 the low
    // one); false when the gear did not take a frame.
    virtual bool set_temporary_xy(uint16_t x, uint16_t y) = 0;
};
// The same on a device, for a page that does not offer them; the frames
// of SET TEMPORARY x/y go out once each unless more attempts are asked
// (the xy colour page gives every frame three).
int colour_value(CDALIDevice& device, uint8_t selector);
bool set_temporary_xy(CDALIDevice& device, uint16_t x, uint16_t y, unsigned attempts = 1);

// The primaries the gear reports (1 to 6 of them; none for any other
// answer), between an INITIALISE to the gear alone and a TERMINATE. A value
// the gear does not know (0xFFFF) or does not answer stays empty.
struct reported_primary {
    std::optional<uint16_t> x, y, ty;
};
// The primary values are asked through the page when it is given.
std::vector<reported_primary> read_primaries(CDALIDevice& device, page_operations* page = nullptr);

// The steps of a calibration; each false when the gear did not take it.
bool unlock_calibration(CDALIDevice& device);
bool show_primary(CDALIDevice& device, int primary);
// SET TEMPORARY x/y goes through the page when it is given.
bool store_primary(CDALIDevice& device, int primary, const primary_values& values, page_operations* page = nullptr);
bool write_matrix(CDALIDevice& device, const std::array<uint16_t, 9>& words);
// Location 10 := 0xFF and bank 4 locked again.
bool end_calibration(CDALIDevice& device);
// Only the lock of bank 4 (after a cancel or a failure).
bool lock_calibration(CDALIDevice& device);

}  // namespace xy_calibration

// One primary's measured values; OK only with all three valid.
class DALIXYPrimaryEnterDialog : public QDialog {
public:
    DALIXYPrimaryEnterDialog(int primary, double x, double y, double ty, QWidget* parent = nullptr);

    // The header with the primary's number; the edits from the values given
    // (empty for the no-value markers).
    void OnInitDialog();
    // The three edits checked in order; all valid: the values taken, closed
    // with OK.
    void OnOK();
    void accept() override;

    int primary = 0;
    double x = 0, y = 0, ty = 0;

    QLineEdit* x_edit() const { return x_; }
    QLineEdit* y_edit() const { return y_; }
    QLineEdit* ty_edit() const { return ty_; }
    // Shows a refusal (replaceable so that a test sees it).
    std::function<void(const std::wstring&)> show_error;

private:
    QLabel* header_ = nullptr;
    QLineEdit* x_ = nullptr;
    QLineEdit* y_ = nullptr;
    QLineEdit* ty_ = nullptr;
};

// The grid's column widths for a list of that width: "No" w / 3, then
// "Primary X", "Primary Y" and "Primary TY" w each, w = width x 3 / 10 - 1.
std::vector<int> xy_calibration_column_widths(int list_width);

class DALIXYCalibrationDialog : public QDialog {
public:
    // The page gives the device and the bus operations; the dialog stands
    // over the page unless another parent is given.
    explicit DALIXYCalibrationDialog(BaseDevicePage* page, QWidget* parent = nullptr);
    // The empty grid; the primaries are read once the dialog is shown.
    void OnInitDialog();

    // Reads the primaries into the grid (also posted once when shown).
    void read_primaries();
    void calibrate();

    CGridListCtrlEx* grid() const { return grid_; }
    QLabel* empty_text() const { return empty_; }
    QPushButton* calibrate_button() const { return calibrate_; }

    // Asks the values of one primary (the entry dialog); false on cancel.
    // Replaceable so that a test enters the measurements.
    std::function<bool(int primary, xy_calibration::primary_values& values)> enter_primary;
    std::function<void(const std::wstring& text, unsigned type)> show_message;

protected:
    void showEvent(class QShowEvent* event) override;

private:
    void fill_rows(const std::vector<xy_calibration::primary_values>& rows);
    std::vector<xy_calibration::primary_values> rows_from_grid() const;
    bool run_step(const std::wstring& text, const std::function<bool(CDALIDevice&)>& step);

    // The page's device (none without a page or device), and the page's
    // bus operations when it offers them.
    std::shared_ptr<CDALIDevice> device() const;
    xy_calibration::page_operations* operations() const;

    QPointer<BaseDevicePage> page_;
    CGridListCtrlEx* grid_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* calibrate_ = nullptr;
    bool read_once_ = false;
};
