// The adapter layer's small pieces: errors, bit packing, dates, the DT8
// frame, number entry and the polling worker.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

#include "configurator/adapters/adapter_utilities.h"
#include "configurator/adapters/clock_dates.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/polling_adapters.h"
#include "configurator/adapters/settings_adapter.h"

namespace {

TEST(AdapterErrors, ConstraintErrorCarriesValueRangeAndText)
{
    using index_t = ConstrainedTypes::RangeConstrained<unsigned char, 0, 3>;
    // The bounds are inclusive, so the highest permitted value 3 is accepted.
    index_t ok = 3;
    EXPECT_EQ(ok.get(), 3);
    try {
        // The constructor has to throw here, so FAIL runs only if 7 was let through. 7 fits an
        // unsigned char, so the range alone rejects it.
        index_t bad = 7;
        FAIL() << int(bad);
    } catch (const constraint_error& e) {
        EXPECT_EQ(e.value, 7);
        EXPECT_EQ(e.minimum, 0);
        EXPECT_EQ(e.maximum, 3);
        EXPECT_STREQ(e.what(), "The value 7 is out of the range [0, 3]");
        // Reading the text through the base class keeps handlers that only catch std::out_of_range
        // working with the same message.
        const std::out_of_range& base = e;
        EXPECT_STREQ(base.what(), "The value 7 is out of the range [0, 3]");
    }
    // The arguments are value, minimum, maximum.
    EXPECT_STREQ(constraint_error(4, 0, 3).what(), "The value 4 is out of the range [0, 3]");
    const adapter_error e = adapter_error::non_valid_instance_or_value();
    EXPECT_EQ(e.code, 3);
    EXPECT_STREQ(e.what(), "non valid instance or value requested");
}

TEST(BitPacking, DepositAndExtractAreInverseOverTheMask)
{
    // Mask 0x3D has bits 0, 2, 3, 4 and 5 set. The value's bits 0, 1, 1, 0, 1, lowest first, go to
    // those places in turn, which gives 0b101100; bit 1 is skipped.
    EXPECT_EQ(deposit_bits(0b10110, 0x3D), 0b101100);
    EXPECT_EQ(extract_bits(0b101100, 0x3D), 0b10110);
    EXPECT_EQ(deposit_bits(0b00111, 0x3D), 0x0D);  // scenes, levels, fades of a packed reset mask
    // The masks cover one gap, no gap, two bits far apart and no bits at all.
    for (unsigned mask : {0x3Du, 0xFFu, 0x81u, 0x00u})
        for (unsigned v = 0; v < 256; ++v) {
            // Value bits beyond the number of mask bits are lost: under 0x81 only bits 0 and 1 of
            // v survive. The round trip therefore starts from packed, not from v.
            const uint8_t packed = deposit_bits(uint8_t(v), uint8_t(mask));
            EXPECT_EQ(packed & ~mask, 0u);
            EXPECT_EQ(deposit_bits(extract_bits(packed, uint8_t(mask)), uint8_t(mask)), packed);
        }
}

TEST(ClockDates, OleAutomationDatesAndCalendarChecks)
{
    // Day 0 is 30 December 1899, and the fraction is the time of day.
    EXPECT_DOUBLE_EQ(*ole_date_from_fields({2000, 1, 1, 0, 0, 0}), 36526.0);
    EXPECT_DOUBLE_EQ(*ole_date_from_fields({1899, 12, 30, 0, 0, 0}), 0.0);
    // Before day 0 the whole part carries the sign and the fraction still counts forward from
    // midnight: 06:00 on 29 December is day -1 with 0.25 appended, so -1.25 and not -0.75.
    EXPECT_DOUBLE_EQ(*ole_date_from_fields({1899, 12, 29, 6, 0, 0}), -1.25);
    EXPECT_DOUBLE_EQ(*ole_date_from_fields({1900, 1, 1, 18, 0, 0}), 2.75);
    EXPECT_EQ(*ole_date_to_fields(-1.25), (calendar_fields{1899, 12, 29, 6, 0, 0}));
    // A date that does not exist gives an empty optional, as NaN does in the other direction
    // below.
    EXPECT_FALSE(ole_date_from_fields({2023, 2, 29, 0, 0, 0}));
    EXPECT_TRUE(ole_date_from_fields({2024, 2, 29, 0, 0, 0}));
    EXPECT_FALSE(ole_date_to_fields(std::nan("")));

    // Every minute of four years goes there and back.
    const calendar_fields start{2023, 1, 1, 0, 0, 0};
    const double first = *ole_date_from_fields(start);
    // The step of 7 minutes shares no factor with the 1440 minutes of a day, so the times of day
    // shift from one day to the next. The span includes 29 February 2024.
    for (int m = 0; m < 4 * 366 * 24 * 60; m += 7) {
        const auto f = ole_date_to_fields(first + m / 1440.0);
        ASSERT_TRUE(f);
        // 1e-6 of a day is about 0.09 s, so a result that is off by a single second fails.
        ASSERT_NEAR(*ole_date_from_fields(*f), first + m / 1440.0, 1e-6) << m;
    }
    EXPECT_EQ(*unix_seconds_from_fields({1970, 1, 1, 0, 0, 1}), 1);
    // The fields count as UTC; a local time zone applied on the way would shift this number.
    EXPECT_EQ(*unix_seconds_from_fields({2024, 3, 5, 10, 20, 30}), 1709634030);

    // The year cell counts from 2000, so 23 is 2023, which has no 29 February. Status 1 marks the
    // invalid date, 0 a valid one.
    EXPECT_EQ(clock_value_from_cells(23, 2, 29, 0, 0, 0).status, 1);
    EXPECT_EQ(clock_value_from_cells(24, 2, 29, 0, 0, 0).status, 0);
}

// Dates from 1900 on, with the month lengths and the Gregorian leap rule.
TEST(ClockDates, CalendarDatesFrom1900)
{
    // The fields run month, day, year, the argument order of is_valid_calendar_date. 1900 and 2100
    // are no leap years, 2000 is one because 400 divides it.
    const struct {
        int month, day, year;
        bool valid;
    } dates[] = {{2, 29, 1900, false}, {2, 29, 2000, true},  {4, 31, 2023, false}, {1, 1, 1899, false},
                 {1, 1, 1900, true},   {2, 29, 2024, true},  {2, 28, 2023, true},  {2, 29, 2100, false},
                 {12, 31, 2023, true}, {13, 1, 2023, false}, {0, 1, 2023, false},  {1, 0, 2023, false},
                 {1, 32, 2023, false}, {6, 30, 2023, true},  {6, 31, 2023, false}};
    for (const auto& d : dates)
        EXPECT_EQ(is_valid_calendar_date(d.month, d.day, d.year), d.valid) << d.year << "-" << d.month << "-" << d.day;
}

TEST(ClockDates, DateTimeBankCellsAreWrittenOrAll255)
{
    base_memory_bank bank(4);
    datetime_bank_set_date(bank, make_clock_value({2024, 3, 5, 10, 20, 30}));
    const uint8_t expected[6] = {24, 3, 5, 10, 20, 30};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bank.cells[15 + i], optional_byte(expected[i])) << i;
    // Cells 14 and 21 border the six date cells and must stay absent.
    EXPECT_FALSE(bank.cells[14].has_value());
    EXPECT_FALSE(bank.cells[21].has_value());

    // The invalid date goes over the valid one just written, so no part of the old date may
    // remain.
    datetime_bank_set_date(bank, clock_value_from_cells(23, 2, 29, 0, 0, 0));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bank.cells[15 + i], optional_byte(255)) << i;
}

TEST(AdapterUtilities, Dt8ActivateFrame)
{
    const dali16_bit_frame f = make_dt8_activate_frame(0x0A);
    EXPECT_TRUE(f.valid);
    // The high byte is the address with its lowest bit set, which marks a command in DALI (0x0A
    // becomes 0x0B); the low byte 0xE2 is the DT8 command Activate.
    EXPECT_EQ(f.frame_word, 0x0BE2);
    EXPECT_EQ(f.device_type, std::optional<uint8_t>(8));
    EXPECT_FALSE(f.send_twice);
    for (uint8_t a : {uint8_t(0x81), uint8_t(0xFF), uint8_t(0xFB), uint8_t(0xFA), uint8_t(0xFD)})
        EXPECT_TRUE(make_dt8_activate_frame(a).valid) << int(a);
    // 0xA3 and 0xC1 are first bytes of DALI special commands, not addresses of gear, so the frame
    // is marked invalid.
    EXPECT_FALSE(make_dt8_activate_frame(0xA3).valid);
    EXPECT_FALSE(make_dt8_activate_frame(0xC1).valid);
    const slider_panel_variant* v = find_slider_panel_variant(21);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->class_name, "BalanceSliderPanel");
    EXPECT_EQ(v->first_value, 3);
    EXPECT_EQ(v->dialog_template, 508);
    // An unknown number gives a null pointer, so callers must test the result before using it.
    EXPECT_FALSE(find_slider_panel_variant(23));
}

// A dialog with one control, number 7, holding a fixed text; other numbers answer as if the
// control had no text.
class text_dialog : public dialog_item_reader {
public:
    explicit text_dialog(std::wstring t) : text(std::move(t)) {}
    std::optional<std::wstring> item_text(int id) const override
    {
        return id == 7 ? std::optional<std::wstring>(text) : std::nullopt;
    }
    std::wstring text;
};

TEST(AdapterUtilities, NumbersTypedIntoDialogControls)
{
    std::vector<std::wstring> shown;
    // The error box is shared state, and the lambda set below refers to the local vector. It must
    // be put back before the test returns, or later errors would call into a destroyed vector.
    auto saved = adapter_error_box();
    adapter_error_box() = [&](const std::wstring& t) { shown.push_back(t); };

    double d = -1;
    text_dialog sci(L"1.5e3");
    EXPECT_TRUE(dialog_item_to_double(&sci, 7, d));
    EXPECT_DOUBLE_EQ(d, 1500);
    // The marker -1 shows that a failed conversion leaves the caller's variable alone.
    d = -1;
    text_dialog bad(L"1.5x");
    EXPECT_FALSE(dialog_item_to_double(&bad, 7, d));
    EXPECT_EQ(d, -1);
    EXPECT_FALSE(dialog_item_to_double(nullptr, 7, d));

    int i = 0;
    text_dialog minus(L"-12");
    EXPECT_TRUE(dialog_item_to_int(&minus, 7, i, L"wrong"));
    EXPECT_EQ(i, -12);
    text_dialog letters(L"12a");
    // A null message means failure without an error box; with a text, as below, the box appears
    // once.
    EXPECT_FALSE(dialog_item_to_int(&letters, 7, i, nullptr));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(dialog_item_to_int(&letters, 7, i, L"Enter a number"));
    EXPECT_EQ(shown, std::vector<std::wstring>{L"Enter a number"});
    EXPECT_EQ(i, -12);
    // Only the low byte of each character counts: U+0131 narrows to '1'.
    text_dialog wide(std::wstring(1, wchar_t(0x0131)));
    EXPECT_TRUE(dialog_item_to_int(&wide, 7, i, nullptr));
    EXPECT_EQ(i, 1);
    adapter_error_box() = saved;
}

TEST(PollingAdapters, StartStopAndRestartRunOnStopOncePerWorker)
{
    std::atomic<int> ticks{0}, stops{0};
    generic_polling_adapter p(250, [&] { ++ticks; }, [&] { ++stops; });
    // Stopping a poller that never started does nothing and does not run the stop callback.
    p.stop();
    EXPECT_FALSE(p.is_running());
    EXPECT_EQ(stops, 0);

    ASSERT_TRUE(p.start());
    for (int i = 0; i < 100 && ticks == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ticks, 1);  // the first tick comes at once, the next only after the period
    // Starting again while running ends the first worker, which accounts for the one stop counted
    // here.
    ASSERT_TRUE(p.start());
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(p.is_running());
    const auto t0 = std::chrono::steady_clock::now();
    p.stop();
    // The limit lies below the 250 ms period, so stop must wake the waiting worker and not sit out
    // the period.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    EXPECT_EQ(stops, 2);
    EXPECT_FALSE(p.is_running());
}

TEST(PollingAdapters, AnEmptyOrThrowingTickKeepsPollingAndStopFromTheWorkerIsRefused)
{
    std::atomic<int> stops{0};
    generic_polling_adapter empty(20, {}, [&] { ++stops; });
    ASSERT_TRUE(empty.start());
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_TRUE(empty.is_running());
    empty.stop();
    EXPECT_EQ(stops, 1);

    std::atomic<int> ticks{0};
    std::atomic<bool> refused{false};
    // The tick needs the poller's address before the poller exists, so it goes through this
    // pointer, which is set before start.
    generic_polling_adapter* self = nullptr;
    generic_polling_adapter throwing(
        20,
        [&] {
            if (++ticks == 2 && self) {
                try {
                    // A worker cannot join itself, so stop called from its own tick throws
                    // system_error.
                    self->stop();
                } catch (const std::system_error& e) {
                    refused = e.code() == std::errc::resource_deadlock_would_occur;
                }
            }
            // Each tick ends in an exception; reaching four ticks shows that polling goes on after
            // it.
            throw std::runtime_error("tick failed");
        },
        {});
    self = &throwing;
    ASSERT_TRUE(throwing.start());
    for (int i = 0; i < 200 && ticks < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(ticks, 4);
    EXPECT_TRUE(refused);
    throwing.stop();
}

TEST(PollingAdapters, TheSensorMessageIsNoneOfTheUserRangeMessages)
{
    // Windows gives messages registered by name numbers from 0xC000 up, above the WM_USER and
    // WM_APP ranges.
    EXPECT_GE(sensor_value_message(), 0xC000u);
    EXPECT_EQ(sensor_value_message(), sensor_value_message());
}

}  // namespace
