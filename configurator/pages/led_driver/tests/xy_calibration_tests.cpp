// The primary calibration of xy colour gear: the matrix against numpy, and
// the dialog against the simulated colour gear on a recording bus.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <array>
#include <atomic>
#include <utility>
#include <cstdio>
#include <sstream>
#include <string>

#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/led_driver/xy_primary_calibration.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"

using namespace xy_calibration;

namespace {

const std::array<primary_values, 3> srgb = {{{0.64, 0.33, 100}, {0.30, 0.60, 200}, {0.15, 0.06, 50}}};

// numpy's inverse of the same matrix, x 16383, rounded half up.
std::vector<long> numpy_words(const std::array<primary_values, 3>& p)
{
    std::ostringstream script;
    script.precision(17);
    script << SYSTEM_PYTHON3 << " -c \"import numpy as n; m=n.array([";
    for (const auto& q : p) script << "[" << q.x << "," << q.y << "," << 1 - q.x - q.y << "],";
    script << "]); print(' '.join(str(int(n.floor(v*16383+0.5))) for v in n.linalg.inv(m).flatten()))\"";
    std::vector<long> out;
    FILE* pipe = popen(script.str().c_str(), "r");
    if (!pipe) return out;
    long v = 0;
    while (std::fscanf(pipe, "%ld", &v) == 1) out.push_back(v);
    pclose(pipe);
    return out;
}

// The maker's xy gear: the colour gear twin plus its primaries (the twin
// keeps none): QUERY COLOUR VALUE 82 and 64 + 3n .. 66 + 3n answer them,
// STORE XY-COORDINATE and STORE TY PRIMARY N (repeated) keep what came.
class primaries_gear : public SimMultiDT8Gear {
public:
    std::vector<std::array<uint16_t, 3>> primaries;
    std::map<int, std::array<uint16_t, 3>> stored;
    // The value selectors asked, and one that gets no answer (-1: none).
    std::vector<int> asked;
    int silent_selector = -1;
    // The number of primaries goes unanswered.
    bool silent_count = false;

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override
    {
        const bool dt8 = enabled_device_type == 8;
        const decoded d = decode_sim_command(message, data, flags, address);
        // The DTR presets come with the frame: read after it.
        const int base = SimMultiDT8Gear::process_frame(message, data, flags, address, extra);
        const uint8_t d0 = cell(gear_cell::dtr0), d1 = cell(gear_cell::dtr1), d2 = cell(gear_cell::dtr2);
        if (!dt8 || enabled_device_type != 255 || !d.ok) return base;
        if (d.command == 250 && d0 == 82) return silent_count ? -2 : static_cast<int>(primaries.size());
        if (d.command == 250 && d0 >= 64 && d0 < 82) {
            asked.push_back(d0);
            if (d0 == silent_selector) return -2;
            const size_t n = (d0 - 64) / 3, k = (d0 - 64) % 3;
            if (n >= primaries.size()) return -2;
            const uint16_t v = primaries[n][k];
            set_cell(gear_cell::dtr0, static_cast<uint8_t>(v));
            set_cell(gear_cell::dtr1, static_cast<uint8_t>(v >> 8));
            return v >> 8;
        }
        if (d.command == 241 && is_repeated_frame()) {
            stored[d2][0] = colour_value(colour_cell::x);
            stored[d2][1] = colour_value(colour_cell::y);
        }
        if (d.command == 240 && is_repeated_frame()) stored[d2][2] = static_cast<uint16_t>(d1 << 8 | d0);
        return base;
    }
};

// The page that opens the calibration: its device and its two bus
// operations, counted.
struct xy_test_page : BaseDevicePage, page_operations {
    int read_colour_value(uint8_t selector) override
    {
        ++queries;
        const std::shared_ptr<CDALIDevice> d = get_device();
        return d ? colour_value(*d, selector) : -1;
    }
    bool set_temporary_xy(uint16_t x, uint16_t y) override
    {
        temporaries.push_back({x, y});
        const std::shared_ptr<CDALIDevice> d = get_device();
        return d && xy_calibration::set_temporary_xy(*d, x, y);
    }
    std::atomic<int> queries{0};
    std::vector<std::pair<uint16_t, uint16_t>> temporaries;
};

struct xy_bench : page_bench {
    xy_bench() : page_bench(false)
    {
        auto g = std::make_unique<primaries_gear>();
        g->set_short_address(5);
        DALI2MemoryBank& zero = g->get_bank(0);
        zero[0] = 0x1A;
        zero[2] = 8;
        for (uint8_t b : {4, 8}) {
            DALI2MemoryBank& bank = g->get_bank(b);
            bank[0] = 21;
            bank[1] = 0;
            bank[2] = 0xFF;
            for (int c = 3; c <= 21; ++c) bank[static_cast<size_t>(c)] = 0;
        }
        gear = g.get();
        bus->add_device(std::move(g));
        page.activate(device->id, network);
    }
    primaries_gear* gear = nullptr;
    xy_test_page page;
    uint8_t bank_cell(uint8_t bank, size_t at) { return gear->get_bank(bank)[at].value_or(0xEE); }
};

// The calibration dialog over a gear of `primaries` primaries, read, with
// the messages it shows recorded.
struct calibration_bench : xy_bench {
    explicit calibration_bench(size_t primaries = 3) : dialog(with_primaries(primaries))
    {
        dialog.read_primaries();
        dialog.show_message = [this](const std::wstring& t, unsigned) { messages.push_back(t); };
    }
    BaseDevicePage* with_primaries(size_t n)
    {
        gear->primaries.assign(n, {1, 1, 1});
        return &page;
    }
    std::vector<std::wstring> messages;
    DALIXYCalibrationDialog dialog;
};

}  // namespace

TEST(XyCalibration, TheInverseOfTheSrgbPrimariesMatchesNumpy)
{
    const std::optional<matrix3> inverse = inverse_of_primaries(srgb);
    ASSERT_TRUE(inverse);
    const std::optional<std::array<uint16_t, 9>> words = matrix_words(*inverse);
    ASSERT_TRUE(words);
    const std::vector<long> expected = numpy_words(srgb);
    ASSERT_EQ(expected.size(), 9u) << "python3-numpy (" SYSTEM_PYTHON3 ") must be installed";
    // Two elements pass 2.0: their rounded values go as 16-bit words.
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ((*words)[i], static_cast<uint16_t>(expected[i] & 0xFFFF)) << i;
    EXPECT_EQ((*words)[0], 34213);
    EXPECT_EQ((*words)[1], static_cast<uint16_t>(-18927));
    // Low byte first, row by row.
    const std::array<uint8_t, 18> bytes = matrix_bytes(*words);
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), (*words)[0]);
    EXPECT_EQ(bytes[16] | (bytes[17] << 8), (*words)[8]);
}

TEST(XyCalibration, EdgeCases)
{
    // Dependent rows and a zero first pivot are refused, not divided by.
    const std::array<primary_values, 3> singular[] = {
        {{{0.3, 0.3, 1}, {0.3, 0.3, 1}, {0.2, 0.5, 1}}},
        {{{0.2, 0.2, 1}, {0.4, 0.4, 1}, {0.3, 0.3, 1}}},
        {{{0.0, 0.5, 1}, {0.3, 0.6, 1}, {0.15, 0.06, 1}}},
    };
    for (const auto& s : singular) EXPECT_FALSE(inverse_of_primaries(s));
    // An element that no 16-bit word holds is refused.
    matrix3 large{};
    large[0][0] = 4.5;
    EXPECT_FALSE(matrix_words(large));
    large[0][0] = -4.5;
    EXPECT_FALSE(matrix_words(large));
    const struct {
        double element;
        uint16_t word;
    } rounding[] = {{-0.5 / 16383, 0}, {1.5 / 16383, 2}, {-1.5 / 16383, 0xFFFF}, {-1.0, 0xC001}, {3.9, 63894}};
    for (const auto& r : rounding) {
        large[0][0] = r.element;
        ASSERT_TRUE(matrix_words(large)) << r.element;
        EXPECT_EQ((*matrix_words(large))[0], r.word) << r.element;
    }
    const struct {
        double v;
        uint16_t word;
    } coordinates[] = {{0.0, 0}, {0.5, 32768}, {0.3127, 20493}, {0.33, 21627}, {0.7 / 65536, 1}, {1.0, 65535}};
    for (const auto& c : coordinates) EXPECT_EQ(coordinate_word(c.v), c.word) << c.v;
    // TY in half lumen: the nearest half.
    EXPECT_EQ(flux_word(1000.5), 2001);
    EXPECT_EQ(flux_word(1000.3), 2001);
    EXPECT_EQ(flux_word(1000.2), 2000);
}

TEST(XyCalibration, ReadsThePrimariesFromTheGearAlone)
{
    xy_bench b;
    b.gear->primaries = {{41943, 21627, 200}, {19660, 39321, 0xFFFF}, {9830, 3932, 100}};
    DALIXYCalibrationDialog dialog(&b.page);
    b.bus->clear();
    dialog.read_primaries();
    ASSERT_EQ(dialog.grid()->rowCount(), 3);
    EXPECT_FALSE(dialog.empty_text()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.grid()->item(0, 1)->text(), "0.64000");
    EXPECT_EQ(dialog.grid()->item(0, 3)->text(), "100.0");
    EXPECT_EQ(dialog.grid()->item(1, 3)->text(), "") << "0xFFFF: no value";
    EXPECT_EQ(b.bus->count(0xA5, 0x00), 0u) << "no INITIALISE to all gear";
    EXPECT_EQ(b.bus->count(0xA5, 0x0B), 1u) << "INITIALISE to address 5 (one frame marked to go twice)";
    EXPECT_EQ(b.bus->count(0xA1, 0x00), 1u) << "TERMINATE once";

    for (size_t n : {size_t{0}, size_t{7}}) {
        b.gear->primaries.assign(n, {1, 1, 1});
        dialog.read_primaries();
        EXPECT_EQ(dialog.grid()->rowCount(), 0) << n;
        EXPECT_TRUE(dialog.empty_text()->isVisibleTo(&dialog));
    }
}

// The page that opens the dialog gives the device and its two bus
// operations: the primaries' x, y and TY are queried through it (three per
// primary), and SET TEMPORARY x/y of each stored primary goes through it
// with v x 65536 to the nearest step.
TEST(XyCalibration, ThePagesOperationsQueryAndSetThePrimaries)
{
    calibration_bench b;
    EXPECT_EQ(b.page.queries, 9);
    EXPECT_EQ(b.dialog.parentWidget(), &b.page);
    b.dialog.enter_primary = [&](int i, primary_values& v) {
        v = srgb[static_cast<size_t>(i)];
        return true;
    };
    b.dialog.calibrate();
    EXPECT_TRUE(b.messages.empty());
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {{41943, 21627}, {19661, 39322}, {9830, 3932}};
    EXPECT_EQ(b.page.temporaries, expected);
    EXPECT_EQ(b.gear->stored[1], (std::array<uint16_t, 3>{19661, 39322, 400}));

    // Without a device on the page: nothing is read, and the calibration
    // tells so.
    xy_bench none;
    none.page.activate(0, none.network);
    DALIXYCalibrationDialog dialog(&none.page);
    std::vector<std::wstring> messages;
    dialog.show_message = [&](const std::wstring& t, unsigned) { messages.push_back(t); };
    none.bus->clear();
    dialog.read_primaries();
    dialog.calibrate();
    EXPECT_TRUE(none.bus->sent().empty());
    EXPECT_EQ(messages, std::vector<std::wstring>{L"No device is selected!"});
}

TEST(XyCalibration, AValueWithoutAnswerStaysEmptyAndTheReadingGoesOn)
{
    xy_bench b;
    b.gear->primaries = {{41943, 21627, 200}, {19660, 39321, 150}, {9830, 3932, 100}};
    b.gear->silent_selector = 65 + 3 * 1;  // y of primary 1
    DALIXYCalibrationDialog dialog(&b.page);
    b.bus->clear();
    b.gear->asked.clear();
    dialog.read_primaries();
    ASSERT_EQ(dialog.grid()->rowCount(), 3) << "a row for every primary the gear reports";
    // x = 19660 / 65536, TY = 150 / 2 lumen; y of primary 1 is not answered.
    EXPECT_EQ(dialog.grid()->item(1, 1)->text(), "0.29999");
    EXPECT_EQ(dialog.grid()->item(1, 2)->text(), "");
    EXPECT_EQ(dialog.grid()->item(1, 3)->text(), "75.0");
    EXPECT_EQ(dialog.grid()->item(2, 3)->text(), "50.0") << "primary 2 read after the silent value";
    EXPECT_EQ(b.gear->asked.back(), 66 + 3 * 2) << "TY of primary 2 asked last";
    EXPECT_EQ(b.bus->count(0xA1, 0x00), 1u) << "TERMINATE once";
}

TEST(XyCalibration, TheNumberOfPrimariesIsAskedOnce)
{
    // QUERY COLOUR VALUE (opcode 250) with DTR0 = 82 goes once to short
    // address 5 (command form 0x0B); a gear that keeps silent gets no second
    // question and the grid stays empty.
    xy_bench b;
    b.gear->primaries = {{41943, 21627, 200}, {19660, 39321, 150}, {9830, 3932, 100}};
    b.gear->silent_count = true;
    DALIXYCalibrationDialog dialog(&b.page);
    b.bus->clear();
    dialog.read_primaries();
    EXPECT_EQ(b.bus->count(0x0B, 250), 1u);
    EXPECT_EQ(dialog.grid()->rowCount(), 0);
    EXPECT_EQ(b.bus->count(0xA1, 0x00), 1u) << "TERMINATE once";
}

TEST(XyCalibration, CalibratesTheGearAndWritesTheMatrix)
{
    calibration_bench b;
    auto& dialog = b.dialog;
    auto& messages = b.messages;
    std::vector<int> shown;
    dialog.enter_primary = [&](int i, primary_values& v) {
        shown.push_back(b.bank_cell(4, 10));
        EXPECT_EQ(b.bank_cell(4, 2), 0x55) << "bank 4 open while the user measures";
        v = srgb[static_cast<size_t>(i)];
        return true;
    };
    dialog.calibrate();
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : QString::fromStdWString(messages[0]).toStdString());
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(b.gear->stored.size(), 3u);
    EXPECT_EQ(b.gear->stored[0], (std::array<uint16_t, 3>{41943, 21627, 200}));
    EXPECT_EQ(b.gear->stored[2][2], 100);
    const std::array<uint8_t, 18> expected = matrix_bytes(*matrix_words(*inverse_of_primaries(srgb)));
    for (size_t i = 0; i < 18; ++i) EXPECT_EQ(b.bank_cell(8, 4 + i), expected[i]) << i;
    EXPECT_EQ(b.bank_cell(8, 2), 0xFF) << "bank 8 locked again";
    EXPECT_EQ(b.bank_cell(4, 10), 0xFF);
    EXPECT_EQ(b.bank_cell(4, 2), 0xFF);
    EXPECT_EQ(dialog.grid()->item(1, 2)->text(), "0.60000");
}

TEST(XyCalibration, CancelFailureAndSingularPrimariesWriteNoMatrix)
{
    const auto untouched_matrix = [](xy_bench& b) {
        for (size_t i = 4; i <= 21; ++i)
            if (b.bank_cell(8, i) != 0) return false;
        return true;
    };
    {
        calibration_bench b;
        auto& dialog = b.dialog;
        dialog.enter_primary = [&](int i, primary_values& v) {
            v = srgb[static_cast<size_t>(i)];
            return i == 0;
        };
        dialog.calibrate();
        EXPECT_EQ(b.gear->stored.size(), 1u) << "the first primary stays stored";
        EXPECT_TRUE(untouched_matrix(b));
        EXPECT_EQ(b.bank_cell(4, 2), 0xFF) << "locked again";
    }
    {
        calibration_bench b;
        auto& dialog = b.dialog;
        auto& messages = b.messages;
        int asked = 0;
        dialog.enter_primary = [&](int i, primary_values& v) {
            ++asked;
            v = srgb[static_cast<size_t>(i)];
            return true;
        };
        // The gear stops answering after the first primary: STORE XY of
        // primary 1 and everything after it get no answer.
        bool gone = false;
        b.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
            if (b.gear->stored.size() == 1 && (data & 0xFFFF) == 0xC501) gone = true;
            if (gone) return recording_bus::bus_error;
            return std::nullopt;
        };
        dialog.calibrate();
        EXPECT_EQ(asked, 2) << "stops at the first failure";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(untouched_matrix(b));
    }
    {
        calibration_bench b;
        auto& dialog = b.dialog;
        auto& messages = b.messages;
        dialog.enter_primary = [&](int, primary_values& v) {
            v = {0.3, 0.3, 10};
            return true;
        };
        dialog.calibrate();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], L"The primaries do not span a colour space; no matrix was written.");
        EXPECT_TRUE(untouched_matrix(b));
        EXPECT_EQ(b.bank_cell(4, 2), 0xFF);
        EXPECT_EQ(b.bank_cell(4, 10), 0xFF);
    }
    {
        calibration_bench b(2);
        auto& dialog = b.dialog;
        auto& messages = b.messages;
        dialog.calibrate();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], L"Calibration is not yet supported!");
    }
}

// During the calibration each frame goes out once: a frame of the first
// primary's store that fails (DTR2 = 0, DTR1 = high byte of x with DTR0,
// SET TEMPORARY x-COORDINATE 224, STORE XY-COORDINATE PRIMARY N 241 to
// short address 5, command form 0x0B) is not sent again; the calibration
// then stops with bank 4 locked.
TEST(XyCalibration, EachCalibrationFrameGoesOutOnce)
{
    const uint16_t x_word = 41943;  // 0.64 x 65536 to the nearest step
    const uint16_t words[] = {0xC500, static_cast<uint16_t>(0xC300 | (x_word >> 8)), 0x0BE0, 0x0BF1};
    for (const uint16_t word : words) {
        calibration_bench b;
        b.dialog.enter_primary = [&](int i, primary_values& v) {
            v = srgb[static_cast<size_t>(i)];
            return true;
        };
        b.bus->clear();
        b.bus->fail_frames(word, 1);
        b.dialog.calibrate();
        size_t sent = 0;
        for (const auto& f : b.bus->sent()) sent += (f.data & 0xFFFF) == word ? 1 : 0;
        EXPECT_EQ(sent, 1u) << std::hex << word;
        EXPECT_TRUE(b.gear->stored.empty()) << std::hex << word;
        EXPECT_EQ(b.bank_cell(4, 2), 0xFF) << std::hex << word;
        EXPECT_EQ(b.messages.size(), 1u) << std::hex << word;
    }
}

TEST(XyCalibration, TheEntryDialogChecksEachFieldInTurn)
{
    page_test_app();
    DALIXYPrimaryEnterDialog entry(1, 0.3, 2.0, 1000.5);
    EXPECT_EQ(entry.x_edit()->text(), "0.3000");
    EXPECT_EQ(entry.y_edit()->text(), "") << "the marker shows empty";
    EXPECT_EQ(entry.ty_edit()->text(), "1000.5");
    std::vector<std::wstring> errors;
    entry.show_error = [&](const std::wstring& t) { errors.push_back(t); };
    const struct {
        const char *x, *y, *ty;
        const wchar_t* error;
    } cases[] = {
        {"a", "0.3", "10", L"Primary X is not valid!"},     {"1.1", "0.3", "10", L"Invalid value for Primary X!"},
        {"0.3", "", "10", L"Primary Y is not valid!"},      {"0.3", "-0.1", "10", L"Invalid value for Primary Y!"},
        {"0.3", "0.3", "x", L"Primary Ty is not valid!"},   {"0.3", "0.3", "0.5", L"Invalid value for Primary Ty!"},
        {"0.3", "0.3", "32768", L"Invalid value for Primary Ty!"},
    };
    for (const auto& c : cases) {
        errors.clear();
        entry.x_edit()->setText(c.x);
        entry.y_edit()->setText(c.y);
        entry.ty_edit()->setText(c.ty);
        entry.accept();
        ASSERT_EQ(errors.size(), 1u) << c.x << " " << c.y << " " << c.ty;
        EXPECT_EQ(errors[0], c.error);
        EXPECT_NE(entry.result(), QDialog::Accepted);
    }
    // The whole text must be a number: a decimal comma or a space around it
    // is no number.
    for (const char* y : {"0,329", " 0.329", "0.329 "}) {
        errors.clear();
        entry.x_edit()->setText("0.3127");
        entry.y_edit()->setText(y);
        entry.ty_edit()->setText("1000.5");
        entry.accept();
        ASSERT_EQ(errors.size(), 1u) << y;
        EXPECT_EQ(errors[0], L"Primary Y is not valid!") << y;
        EXPECT_NE(entry.result(), QDialog::Accepted);
    }
    entry.x_edit()->setText("0.3127");
    entry.y_edit()->setText("0.329");
    entry.ty_edit()->setText("1000.5");
    errors.clear();
    entry.accept();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(entry.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(entry.y, 0.329);
}

// A grid text that is not wholly a number reaches the entry as the marker
// (x, y 2.0; TY 32768.0), so its edit stays empty.
TEST(XyCalibration, AGridTextThatIsNotWhollyANumberIsNoValue)
{
    calibration_bench b;
    auto& dialog = b.dialog;
    ASSERT_GE(dialog.grid()->rowCount(), 1);
    dialog.grid()->item(0, 1)->setText("0,3");
    dialog.grid()->item(0, 2)->setText(" 0.3");
    dialog.grid()->item(0, 3)->setText("100.0");
    std::vector<primary_values> asked;
    dialog.enter_primary = [&](int, primary_values& v) {
        asked.push_back(v);
        return false;
    };
    dialog.calibrate();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_DOUBLE_EQ(asked[0].x, 2.0);
    EXPECT_DOUBLE_EQ(asked[0].y, 2.0);
    EXPECT_DOUBLE_EQ(asked[0].ty, 100.0);
}

// The dialog opens at its template's size (200 x 155 dialog units) and the
// grid's columns follow the list's width: "No" w / 3, the three values w
// each, w = width x 3 / 10 - 1, also after the dialog is resized.
TEST(XyCalibration, GridColumnsFollowTheListWidth)
{
    xy_bench b;
    DALIXYCalibrationDialog dialog(&b.page);
    EXPECT_EQ(dialog.width(), dialog_units_to_pixels_x(&dialog, 200));
    EXPECT_EQ(dialog.height(), dialog_units_to_pixels_y(&dialog, 155));
    for (const QSize size : {dialog.size(), QSize(700, 400)}) {
        dialog.resize(size);
        dialog.show();
        QCoreApplication::processEvents();
        QTableWidget* grid = dialog.grid();
        const int width = grid->viewport()->width();
        ASSERT_GT(width, 100);
        const int w = width * 3 / 10 - 1;
        EXPECT_EQ(grid->columnWidth(0), w / 3) << width;
        for (int c = 1; c < 4; ++c) EXPECT_EQ(grid->columnWidth(c), w) << width << " column " << c;
    }
    EXPECT_EQ(xy_calibration_column_widths(400), (std::vector<int>{39, 119, 119, 119}));
}

// The primaries' grid: whole rows selected, grid lines, a cell margin of
// 1.2, the number column read-only and the three value columns editable.
TEST(XyCalibration, TheGridSelectsRowsAndEditsOnlyTheValues)
{
    calibration_bench b;
    CGridListCtrlEx* grid = b.dialog.grid();
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(grid->showGrid());
    EXPECT_DOUBLE_EQ(grid->cell_margin(), 1.2);
    ASSERT_GE(grid->rowCount(), 1);
    EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsEditable) << "No";
    for (int c = 1; c <= 3; ++c) EXPECT_TRUE(grid->item(0, c)->flags() & Qt::ItemIsEditable) << c;
}

// The two dialogs' items by their ids.
TEST(XyCalibration, ControlsCarryTheirDialogIds)
{
    xy_bench b;
    DALIXYCalibrationDialog dialog(&b.page);
    EXPECT_EQ(find_dlg_item(&dialog, 1659), dialog.grid());
    EXPECT_EQ(find_dlg_item(&dialog, 1862), static_cast<QWidget*>(dialog.calibrate_button()));
    EXPECT_NE(find_dlg_item(&dialog, 2), nullptr);
    DALIXYPrimaryEnterDialog entry(0, 0.3, 0.3, 10);
    EXPECT_EQ(find_dlg_item(&entry, 1565), entry.x_edit());
    EXPECT_EQ(find_dlg_item(&entry, 1567), entry.y_edit());
    EXPECT_EQ(find_dlg_item(&entry, 1568), entry.ty_edit());
    EXPECT_NE(find_dlg_item(&entry, 1863), nullptr);
    EXPECT_NE(find_dlg_item(&entry, 1), nullptr);
    // Templates 301 and 302, both in Tahoma 8, at their sizes.
    EXPECT_EQ(get_dialog_template_id(&dialog), 301);
    EXPECT_EQ(get_dialog_template_id(&entry), 302);
    EXPECT_EQ(dialog.font().pointSize(), 8);
    EXPECT_EQ(entry.font().pointSize(), 8);
    EXPECT_EQ(entry.size(), QSize(dialog_units_to_pixels_x(&entry, 177), dialog_units_to_pixels_y(&entry, 86)));
    EXPECT_EQ(qobject_cast<QLabel*>(find_dlg_item(&entry, 1863))->text(), "Please enter the Primary 0 values:");
    EXPECT_EQ(entry.ty_edit()->text(), "10.0");
}
