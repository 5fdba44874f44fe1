// The maker's extension on the 0-10 V LED interface's page, offscreen,
// against a plain ballast given the maker's banks: Read shows the
// customised range, the calibration and the PWM option where the product
// and its firmware have them; Write sends cells 3 and 4 and the changed
// run between the unlock and the lock; the calibration button and the
// output test send their sequences. The simulated gear keeps no cell from
// 3 on, so the tests check the frames sent.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <algorithm>
#include <functional>
#include <mutex>
#include <memory>
#include <vector>

#include "configurator/pages/colour_gear/zero_ten_led_page.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/simulation/sim_dali1_gear.h"

namespace {

using frame = logging_bus::frame;
constexpr uint8_t own_arc = 0x0A;  // short address 5, arc power form

// The output test moves the slider to 1000, lets it go to the device and
// is cancelled.
struct test_page : DALI0_10LEProperties {
    int tests = 0;
    // Called at each progress step of the page's work (worker thread).
    std::function<void()> on_step;
    void advance() override
    {
        if (on_step) on_step();
        DALI0_10LEProperties::advance();
    }
    // The dialog's "Close" button answers to dialog item id 1.
    bool close_has_id = false;
    int exec_output_test(DALI0_10LE_OutputTestDialog& dialog) override
    {
        ++tests;
        auto* close = qobject_cast<QPushButton*>(find_dlg_item(&dialog, 1));
        close_has_id = close && QString(close->text()).remove(QChar('&')) == "Close";
        dialog.slider->setValue(1000);
        dialog.send_value();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        dialog.done(0);
        return 0;
    }
};
using bench = gear_page_bench<test_page, SimDALIBallast>;

// Read (the general tab, which makes the firmware known), then the
// extension tab, which reads its own values.
void read_extension(bench& t)
{
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    ASSERT_TRUE(t.page->tabs->isTabVisible(DALI0_10LEProperties::extension_tab));
    t.page->tabs->setCurrentIndex(DALI0_10LEProperties::extension_tab);
}

// Bank 3 with the feature word in cells 7 and 8 and the calibration status
// in cell 11; bank 4 with cells 3..12 as given.
void maker_banks(SimDALIBallast& d, uint16_t features, uint8_t status, std::vector<uint8_t> bank4_cells)
{
    std::vector<uint8_t> bank3(13, 0), bank4(3, 0);
    bank3[0] = 12;
    bank3[2] = 0xFF;
    bank3[7] = static_cast<uint8_t>(features);
    bank3[8] = static_cast<uint8_t>(features >> 8);
    bank3[11] = status;
    bank4.insert(bank4.end(), bank4_cells.begin(), bank4_cells.end());
    bank4[0] = static_cast<uint8_t>(bank4.size() - 1);
    bank4[2] = 0xFF;
    d.bank_at(3).bytes = bank3;
    d.bank_at(4).bytes = bank4;
}

// The frames of bank writes: DTR1, DTR0, ENABLE WRITE MEMORY, WRITE MEMORY
// LOCATION, and the device's own commands among them; TERMINATE (which
// also ends every write session's quiet mode) only when asked.
std::vector<uint16_t> bank_writes(const logging_bus& bus, std::initializer_list<uint8_t> own_commands = {},
                                  bool with_terminate = false)
{
    std::vector<uint16_t> out;
    for (const frame& f : bus.distinct()) {
        const int high = f.word >> 8;
        bool keep = high == 0xC3 || high == 0xA3 || high == 0xC7 || (with_terminate && high == 0xA1) ||
                    f.word == word(own, 129);
        for (uint8_t c : own_commands) keep = keep || f.word == word(own, c);
        if (keep) out.push_back(f.word);
    }
    return out;
}

class LedExtension : public ::testing::Test {
protected:
    void SetUp() override { page_test_app(); }
    page_framework_services saved_ = page_services();
    void TearDown() override { page_services() = saved_; }
};

TEST_F(LedExtension, ReadShowsTheCustomisedRangeAndWriteSendsTheChangedCells)
{
    // Cells 3..12: range on, cell 4, 5..8, minimum 256, maximum 65280.
    const std::vector<uint8_t> cells{0x20, 0x00, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0xFF};
    {
        SCOPED_TRACE("firmware without the extension");
        bench t(266, 5, [&](SimDALIBallast& d) { maker_banks(d, 0x0020, 0, cells); }, 0x0109);
        t.read();
        ASSERT_NE(t.page->operation_result, 0);
        EXPECT_FALSE(t.page->tabs->isTabVisible(DALI0_10LEProperties::extension_tab));
    }
    bench t(266, 5, [&](SimDALIBallast& d) { maker_banks(d, 0x0020, 0, cells); }, 0x0200);
    read_extension(t);
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_TRUE(t.page->extension_box->isVisibleTo(t.page.get()));
    EXPECT_EQ(t.page->tabs->tabText(DALI0_10LEProperties::extension_tab), "Tavrish erweiterte Einstellungen");
    EXPECT_TRUE(t.page->custom_range_box->isEnabled());
    EXPECT_TRUE(t.page->custom_range_enable->isChecked());
    EXPECT_EQ(t.page->custom_min_slider->value(), 256);
    EXPECT_EQ(t.page->custom_max_slider->value(), 65280);
    EXPECT_EQ(t.page->custom_min_edit->text(), "0.391");
    EXPECT_FALSE(t.page->calibration_box->isEnabled()) << "not a calibrating product";
    EXPECT_FALSE(t.page->invert_pwm->isEnabled());
    EXPECT_FALSE(t.page->is_modified());

    t.page->custom_max_slider->setValue(65535);
    EXPECT_TRUE(t.page->is_modified());
    t.bus->clear();
    // The number of frames sent at each progress step.
    std::mutex steps_lock;
    std::vector<size_t> frames_at_step;
    t.page->on_step = [&] {
        const size_t sent = t.bus->log().size();
        const std::lock_guard guard(steps_lock);
        frames_at_step.push_back(sent);
    };
    t.write();
    t.page->on_step = nullptr;
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    // Unlock; cells 3 and 4; the run of changed cells (11 alone); lock.
    EXPECT_EQ(bank_writes(*t.bus), (std::vector<uint16_t>{0xC304, 0xA302, word(own, 129), 0xC755, 0xA303,
                                                          word(own, 129), 0xC720, 0xC700, 0xA30B, word(own, 129),
                                                          0xC7FF, 0xA302, word(own, 129), 0xC7FF}));
    // A progress step follows each frame of the extension's write (each
    // send steps the progress of the page that runs it).
    const std::vector<frame> sent = t.bus->log();
    int bank_frames = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        const int high = sent[i].word >> 8;
        if (high != 0xC3 && high != 0xA3 && high != 0xC7 && sent[i].word != word(own, 129)) continue;
        ++bank_frames;
        EXPECT_NE(std::find(frames_at_step.begin(), frames_at_step.end(), i + 1), frames_at_step.end())
            << "no step after frame " << i + 1 << " (" << std::hex << sent[i].word << ")";
    }
    EXPECT_EQ(bank_frames, 14);
    EXPECT_EQ(t.held().ext_bank[11], 0xFF);
}

// The converter tab reads the extension byte (bank 4, cell 3) with DTR1 :=
// 4, DTR0 := 3 and READ MEMORY LOCATION to the gear's own address, and with
// nothing more: a gear that answers the read but not QUERY CONTENT DTR0
// shows the customised range when bit 5 of the byte is set.
// Without a known feature word the extension is not asked: nothing goes to
// the bus, the step fails and what was read of bank 4 before stays known.
TEST_F(LedExtension, WithoutTheFeatureWordTheExtensionReadAsksNothingAndKeepsWhatItHad)
{
    const std::vector<uint8_t> cells{0x20, 0x00, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0xFF};
    bench t(266, 5, [&](SimDALIBallast& d) { maker_banks(d, 0x0020, 0, cells); }, 0x0200);
    read_extension(t);
    DALI0_10LEDeviceSettings& s = t.held();
    ASSERT_TRUE(s.validity.test(11)) << "bank 4 was read";
    s.validity.reset(10);
    t.bus->clear();
    EXPECT_FALSE(led_extension::read(*t.device, s, 0));
    EXPECT_TRUE(t.bus->log().empty());
    EXPECT_TRUE(s.validity.test(11));
    EXPECT_EQ(s.ext_bank[3], 0x20);
}

TEST_F(LedExtension, TheConverterTabReadsTheExtensionByteWithThreeFrames)
{
    bench t(266, 5, [](SimDALIBallast& d) { maker_banks(d, 0x0020, 0, {0x20, 0x00, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0xFF}); },
            0x0200);
    int dtr1 = -1, dtr0 = -1;
    t.bus->intercept_with_dtr = [&](uint16_t w, int preset) -> std::optional<int> {
        if ((w >> 8) == 0xC3) dtr1 = w & 0xFF;
        if ((w >> 8) == 0xA3) dtr0 = w & 0xFF;
        if (preset >= 0) dtr0 = preset;
        if (w == word(own, 152) && dtr1 == 4) return -2;  // QUERY CONTENT DTR0 left unanswered in bank 4
        if (w == word(own, 197) && dtr1 == 4 && dtr0 == 3) return 0x20;
        if ((w >> 8) == own && (w & 0xFF) == 242) return 0x01;  // converter status: 0-10 V
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    t.bus->clear();
    t.page->tabs->setCurrentIndex(DALI0_10LEProperties::dt5_tab);
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_TRUE(t.page->range_customised->isChecked());
    std::vector<uint16_t> memory;
    for (const frame& f : t.bus->log()) {
        const int high = f.word >> 8;
        if (high == 0xC3 || high == 0xA3 || f.word == word(own, 197) || f.word == word(own, 152)) memory.push_back(f.word);
    }
    EXPECT_EQ(memory, (std::vector<uint16_t>{0xC304, 0xA303, 0x0BC5}));
    // One progress step for each of the three frames, and one for each of
    // the five queries (242, 238, 240, 241, 154).
    int steps = 0;
    DALI0_10LEDeviceSettings s = t.held();
    led_0_10_traits::read_dt5(*t.device, s, [&] { ++steps; });
    EXPECT_EQ(steps, 3 + 5);
}

// Choosing 0-10 V on the converter leaves the customised range: the
// extension's cell 3 is written with its bit 5 off, never on again.
TEST_F(LedExtension, LeavingTheCustomisedRangeKeepsItsBitOffInTheExtension)
{
    bench t(266, 5, [](SimDALIBallast& d) {
        maker_banks(d, 0x0020, 0, {0x21, 0x00, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0xFF});
    }, 0x0200);
    // Cell 3 as the gear would keep it: written while the bank is open,
    // put in place before each read of it.
    int dtr1 = -1, dtr0 = -1;
    uint8_t cell3 = 0x21;
    t.bus->intercept_with_dtr = [&](uint16_t w, int) -> std::optional<int> {
        if ((w >> 8) == 0xC3) dtr1 = w & 0xFF;
        if ((w >> 8) == 0xA3) dtr0 = w & 0xFF;
        const bool at_cell3 = dtr1 == 4 && dtr0 == 3;
        if ((w >> 8) == 0xC7) {
            if (at_cell3 && t.twin->bank_at(4).bytes[2] == 0x55) cell3 = static_cast<uint8_t>(w);
            ++dtr0;
            return std::nullopt;
        }
        if (w == word(own, 0xC5)) {
            if (at_cell3) t.twin->bank_at(4).bytes[3] = cell3;
            ++dtr0;
            return std::nullopt;
        }
        if ((w >> 8) == own && (w & 0xFF) == 242) return 0x01;  // converter status: 0-10 V
        return std::nullopt;
    };
    read_extension(t);
    ASSERT_TRUE(t.page->custom_range_enable->isChecked());
    t.page->tabs->setCurrentIndex(DALI0_10LEProperties::dt5_tab);
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    ASSERT_TRUE(t.page->range_customised->isChecked());
    t.page->range_0_10->click();
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    const std::vector<uint16_t> sent = bank_writes(*t.bus);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0xC721), 0) << "bit 5 not switched on again";
    EXPECT_GE(std::count(sent.begin(), sent.end(), 0xC701), 1);
    EXPECT_EQ(t.held().ext_bank[3], 0x01);
    EXPECT_EQ(cell3, 0x01);
    // Back on the extension tab the customised range shows off.
    t.page->tabs->setCurrentIndex(DALI0_10LEProperties::extension_tab);
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_FALSE(t.page->custom_range_enable->isChecked());
    EXPECT_EQ(t.held().ext_bank[3], 0x01);
}

// Switching the customised range on in the extension changes bank 4 and
// nothing else: the converter's range stays as the converter tab read it,
// in the page and, after the write, in the device's settings.
TEST_F(LedExtension, SwitchingTheCustomisedRangeOnChangesOnlyTheExtension)
{
    bench t(266, 5, [](SimDALIBallast& d) {
        maker_banks(d, 0x0020, 0, {0x00, 0x00, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0xFF});
    }, 0x0200);
    t.bus->intercept_with_dtr = [&](uint16_t w, int) -> std::optional<int> {
        if ((w >> 8) == own && (w & 0xFF) == 242) return 0x01;  // converter status: 0-10 V
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->tabs->setCurrentIndex(DALI0_10LEProperties::dt5_tab);
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    ASSERT_EQ(t.held().output_range, 1);
    t.page->tabs->setCurrentIndex(DALI0_10LEProperties::extension_tab);
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_FALSE(t.page->custom_range_enable->isChecked());
    t.page->custom_range_enable->click();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.held().ext_bank[3], 0x20);
    EXPECT_EQ(t.held().output_range, 1);
    EXPECT_EQ(t.page->working_settings().output_range, 1);
}

// Leaving the customised range for 0-10 V: the extension cell is read,
// written with bit 5 off and read back while the bank is still open, then
// the bank is locked; SET OUTPUT RANGE TO 0 V - 10 V, SELECT DIMMING CURVE
// and STORE DTR AS PHYSICAL MINIMUM follow whether or not the cell took
// the value, and a cell that did not take it fails the write.
TEST_F(LedExtension, LeavingTheCustomisedRangeSendsTheRangeCurveAndMinimumWhateverTheCell)
{
    enum class cell_kind { keeps, unreadable, not_taken };
    struct case_t {
        const char* name;
        cell_kind cell;
        bool ok;
    };
    const case_t cases[] = {
        {"the cell takes the value", cell_kind::keeps, true},
        {"the cell does not answer its read", cell_kind::unreadable, false},
        {"the cell does not take the value", cell_kind::not_taken, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        bench t(266, 5, [](SimDALIBallast& d) {
            maker_banks(d, 0x0020, 0, {0x21, 0x00, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0xFF});
        }, 0x0200);
        int dtr1 = -1, dtr0 = -1;
        uint8_t cell3 = 0x21;
        bool writing = false;
        t.bus->intercept_with_dtr = [&](uint16_t w, int preset) -> std::optional<int> {
            if ((w >> 8) == 0xC3) dtr1 = w & 0xFF;
            if ((w >> 8) == 0xA3) dtr0 = w & 0xFF;
            if (preset >= 0) dtr0 = preset;
            const bool at_cell3 = dtr1 == 4 && dtr0 == 3;
            if ((w >> 8) == 0xC7) {
                if (at_cell3 && t.twin->bank_at(4).bytes[2] == 0x55 && !(writing && c.cell == cell_kind::not_taken))
                    cell3 = static_cast<uint8_t>(w);
                ++dtr0;
                return std::nullopt;
            }
            if (w == word(own, 0xC5)) {
                if (at_cell3 && writing && c.cell == cell_kind::unreadable) return -2;
                if (at_cell3) t.twin->bank_at(4).bytes[3] = cell3;
                ++dtr0;
                return std::nullopt;
            }
            if ((w >> 8) == own && (w & 0xFF) == 242) return 0x01;  // converter status: 0-10 V
            if ((w >> 8) == own && (w & 0xFF) == 238) return 0x01;  // dimming curve: linear
            if ((w >> 8) == own && (w & 0xFF) == 154) return 0x28;  // physical minimum 40
            return std::nullopt;
        };
        read_extension(t);
        t.page->tabs->setCurrentIndex(DALI0_10LEProperties::dt5_tab);
        ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
        ASSERT_TRUE(t.page->range_customised->isChecked());
        ASSERT_TRUE(t.page->curve_linear->isEnabled());
        ASSERT_TRUE(t.page->physical_min_slider->isEnabled());
        t.page->range_0_10->click();
        t.bus->clear();
        writing = true;
        t.write();
        EXPECT_EQ(t.page->operation_result != 0, c.ok)
            << std::string(t.page->status_text.begin(), t.page->status_text.end());

        // Memory frames and the converter's commands (each with ENABLE
        // DEVICE TYPE 5 before it).
        std::vector<uint16_t> sent;
        for (const frame& f : t.bus->distinct()) {
            const int high = f.word >> 8, low = f.word & 0xFF;
            const bool converter = high == own && (low == 224 || low == 225 || low == 228 || low == 229);
            if (converter) EXPECT_EQ(f.dt, 5) << f.word;
            if (high == 0xC3 || high == 0xA3 || high == 0xC7 || converter || f.word == word(own, 129) ||
                f.word == word(own, 197))
                sent.push_back(f.word);
        }
        // After the cell's read (DTR0 3, READ MEMORY LOCATION):
        const std::vector<uint16_t> read_cell{0xA303, word(own, 197)};
        const auto at = std::search(sent.begin(), sent.end(), read_cell.begin(), read_cell.end());
        ASSERT_NE(at, sent.end());
        const std::vector<uint16_t> after(at + 2, sent.end());
        std::vector<uint16_t> expected;
        if (c.cell != cell_kind::unreadable)
            expected = {
                0xC304, 0xA302, word(own, 129), 0xC755,  // unlock
                0xA303, word(own, 129), 0xC701,          // the cell with bit 5 off
                0xA303, word(own, 197),                  // read back, the bank still open
                0xA302, word(own, 129), 0xC7FF,          // lock
            };
        for (uint8_t command : {225, 229, 228}) expected.push_back(word(own, command));
        EXPECT_EQ(after, expected);
        // Once more, counting: one progress step for each frame of the
        // cell's read (3) and write (12), and one for each of the three
        // commands.
        if (c.cell == cell_kind::keeps) {
            int steps = 0;
            DALI0_10LEDeviceSettings known = t.held(), values = t.held();
            known.output_range = 2;
            values.output_range = 1;
            EXPECT_TRUE(led_0_10_traits::write_dt5(*t.device, values, known, true, [&] { ++steps; }));
            EXPECT_EQ(steps, 3 + 12 + 3);
        }
        EXPECT_EQ(t.twin->bank_at(4).bytes[2], 0xFF) << "the bank is locked again";
        EXPECT_EQ(cell3, c.cell == cell_kind::keeps ? 0x01 : 0x21);
    }
}

TEST_F(LedExtension, TheOutputTestSwitchesTheRangeOnForItsTimeAndRestoresTheLevel)
{
    // The range is off; minimum 256.
    bench t(266, 5, [](SimDALIBallast& d) {
        maker_banks(d, 0x0020, 0, {0x00, 0x00, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0xFF});
        d.actual_level = 120;
    }, 0x0200);
    read_extension(t);
    ASSERT_NE(t.page->operation_result, 0);
    t.bus->clear();
    t.page->test_min->click();
    EXPECT_EQ(t.page->tests, 1);
    EXPECT_TRUE(t.page->close_has_id);
    const std::vector<uint16_t> expected{
        word(own, 160),                                            // the level to come back to
        0xC304, 0xA302, word(own, 129), 0xC755,                    // the bank opened
        0xA303, word(own, 129), 0xC720,                            // the range on
        0xC304, 0xA309, word(own, 129), 0xC7E8, 0xC703, word(own, 6),  // 1000, RECALL MIN LEVEL
        0xC304, 0xA303, word(own, 129), 0xC700,                    // the range off again
        0xA302, word(own, 129), 0xC7FF,                            // the bank locked
        static_cast<uint16_t>(own_arc << 8 | 120),                 // the level back
    };
    std::vector<uint16_t> sent;
    for (uint16_t w : bank_writes(*t.bus, {160, 6})) sent.push_back(w);
    for (const frame& f : t.bus->distinct())
        if ((f.word >> 8) == own_arc) sent.push_back(f.word);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(t.page->custom_min_slider->value(), 1000) << "the tested value is kept";
    EXPECT_EQ(led_extension::word_at(t.held(), led_extension::minimum_cell), 1000);
}

TEST_F(LedExtension, TheCalibrationShowsItsStatusAndWaitingStops)
{
    // A calibrating product (type 301, feature bit 9), status "Waiting".
    bench t(301, 5, [](SimDALIBallast& d) { maker_banks(d, 0x0220, 1, {0x00, 0x02}); }, 0x0100);
    read_extension(t);
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_TRUE(t.page->calibration_box->isEnabled());
    EXPECT_TRUE(t.page->calibration_enable->isChecked());
    EXPECT_EQ(t.page->calibration_status_text->text(), "Waiting");
    EXPECT_EQ(t.page->calibration_button->text(), "Stop Calibration");
    t.page->calibration_enable->click();
    EXPECT_TRUE(t.page->is_modified());

    t.bus->clear();
    t.page->calibration_button->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    std::vector<uint16_t> sent = bank_writes(*t.bus, {}, true);
    // Quiet mode and the status read after the command are not the command.
    const std::vector<uint16_t> command{0xC304, 0xA302, word(own, 129), 0xC755, 0xA305, word(own, 129),
                                        0xC703, 0xA302, word(own, 129), 0xC7FF, 0xA100};
    ASSERT_GE(sent.size(), command.size());
    const auto at = std::search(sent.begin(), sent.end(), command.begin(), command.end());
    EXPECT_NE(at, sent.end()) << "stop, as the status was Waiting";
}

// The extension tab shown, read, with "poll" ticked.
void poll_on_the_extension_tab(bench& t)
{
    read_extension(t);
    t.page->show();
    t.page->tabs->setCurrentIndex(DALI0_10LEProperties::extension_tab);
    t.page->calibration_poll->click();
    ASSERT_TRUE(t.page->calibration_timer->isActive());
}

// A checked "poll" outlives the page's own read (the controls are greyed
// while it runs), and the next tick reads the status again.
TEST_F(LedExtension, APageReadKeepsThePollRunning)
{
    bench t(301, 5, [](SimDALIBallast& d) { maker_banks(d, 0x0220, 0, {0x00, 0x02}); }, 0x0100);
    ASSERT_NO_FATAL_FAILURE(poll_on_the_extension_tab(t));
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_TRUE(t.page->calibration_poll->isChecked());
    EXPECT_TRUE(t.page->calibration_timer->isActive());
    t.bus->clear();
    t.page->poll_calibration_status();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    const std::vector<uint16_t> sent = bank_writes(*t.bus, {197});
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), 0xC303) << "bank 3";
    const std::vector<uint16_t> status{0xA30B, word(own, 197)};
    EXPECT_NE(std::search(sent.begin(), sent.end(), status.begin(), status.end()), sent.end())
        << "bank 3 cell 11 asked";
}

// The page is kept for every driver of its kind: bound to another driver
// it drops the last one's poll and status, and the button offers no stop
// meant for the driver before.
TEST_F(LedExtension, AnotherDriverStartsWithoutTheLastOnesPoll)
{
    bench t(301, 5, [](SimDALIBallast& d) { maker_banks(d, 0x0220, 1, {0x00, 0x02}); }, 0x0100);
    ASSERT_NO_FATAL_FAILURE(poll_on_the_extension_tab(t));
    ASSERT_EQ(t.page->calibration_status_text->text(), "Waiting");
    const device_ptr other = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    other->short_address = 6;
    other->type = 301;
    // A tick of the first driver still on its way when the page is bound to
    // the other one: its answer does not become the other's status.
    t.page->poll_calibration_status();
    t.page->activate(other->id, t.network);
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.page->calibration_poll->isChecked());
    EXPECT_FALSE(t.page->calibration_timer->isActive());
    EXPECT_EQ(t.page->calibration_status_text->text(), "-");
    // Bound again to the same driver, a ticked poll stays.
    t.page->activate(t.device->id, t.network);
    t.page->calibration_poll->click();
    t.page->activate(t.device->id, t.network);
    EXPECT_TRUE(t.page->calibration_poll->isChecked());
}

// A status read that does not answer, in the page's read or in the poll,
// leaves no status: the page shows "-" and "Stop Calibration", and the next
// press writes 3 (stop) into bank 4 cell 5, not 2 (start) after an earlier
// "Not running".
TEST_F(LedExtension, AStatusThatDoesNotAnswerMakesTheNextPressStop)
{
    for (const bool by_poll : {false, true}) {
        SCOPED_TRACE(by_poll ? "the poll" : "the page's read");
        bench t(301, 5, [](SimDALIBallast& d) { maker_banks(d, 0x0220, 0, {0x00, 0x02}); }, 0x0100);
        read_extension(t);
        ASSERT_EQ(t.page->calibration_status_text->text(), "Not running");
        ASSERT_EQ(t.page->calibration_button->text(), "Start Calibration");
        // From now on bank 3 cell 11 (the status) does not answer.
        auto dtr1 = std::make_shared<int>(-1), dtr0 = std::make_shared<int>(-1);
        t.bus->intercept = [dtr1, dtr0](uint16_t w) -> std::optional<int> {
            if ((w >> 8) == 0xC3) *dtr1 = w & 0xFF;
            if ((w >> 8) == 0xA3) *dtr0 = w & 0xFF;
            if (w == word(own, 197) && *dtr1 == 3 && *dtr0 == 11) return -2;
            return std::nullopt;
        };
        if (by_poll) {
            t.page->show();
            t.page->tabs->setCurrentIndex(DALI0_10LEProperties::extension_tab);
            t.page->calibration_poll->setChecked(true);
            t.page->poll_calibration_status();
            finish_posted_bus_actions();
            QCoreApplication::processEvents();
        } else {
            t.read();
            ASSERT_NE(t.page->operation_result, 0);
        }
        EXPECT_EQ(t.page->calibration_status_text->text(), "-");
        EXPECT_EQ(t.page->calibration_button->text(), "Stop Calibration");

        t.bus->clear();
        t.page->calibration_button->click();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        const std::vector<uint16_t> sent = bank_writes(*t.bus);
        const std::vector<uint16_t> stop{0xA305, word(own, 129), 0xC703};
        EXPECT_NE(std::search(sent.begin(), sent.end(), stop.begin(), stop.end()), sent.end()) << "cell 5 := 3";
        const std::vector<uint16_t> start{0xA305, word(own, 129), 0xC702};
        EXPECT_EQ(std::search(sent.begin(), sent.end(), start.begin(), start.end()), sent.end());
    }
}

// The calibration's texts come from the string table, the step number
// filled into its text.
TEST_F(LedExtension, TheCalibrationTextsComeFromTheStringTable)
{
    const table_texts texts({{557, "Schritt %d"},
                             {558, "Läuft nicht"},
                             {559, "Kalibrierung starten"},
                             {560, "Kalibrierung beenden"},
                             {578, "Wartet"}});
    struct status_case {
        uint8_t status;
        const char* shown;
        const char* button;
    };
    for (const status_case c : {status_case{0, "Läuft nicht", "Kalibrierung starten"},
                                status_case{1, "Wartet", "Kalibrierung beenden"},
                                status_case{4, "Schritt 4", "Kalibrierung beenden"}}) {
        SCOPED_TRACE(c.shown);
        const uint8_t status = c.status;
        bench t(301, 5, [status](SimDALIBallast& d) { maker_banks(d, 0x0220, status, {0x00, 0x02}); }, 0x0100);
        read_extension(t);
        EXPECT_EQ(t.page->calibration_status_text->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(t.page->calibration_button->text(), QString::fromUtf8(c.button));
    }
}

}  // namespace
