// The clock adapter over two clock families, each a control-device settings
// class registered under its family's name as the family library does.

#include <gtest/gtest.h>

#include <set>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/typed_banks.h"
#include "configurator/adapters/rtc_coordinates_adapter.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/dali2_control_settings.h"

namespace {

// Tag keeps the two clock families apart as C++ types although they add no data. The registry
// names and the casts in assign rely on that difference.
template <int Tag>
class clock_settings : public BaseDALI2ControlDeviceSettings {
public:
    std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<clock_settings>(*this); }
    bool assign(const BaseDeviceSettings& other) override
    {
        // A clock of the other Tag fails this cast, so assign returns false and leaves the object
        // unchanged.
        auto* o = dynamic_cast<const clock_settings*>(&other);
        if (o && o != this) *this = *o;
        return o != nullptr;
    }
};
using work_bank_clock = clock_settings<1>;   // products 328 and 338
using bank_date_clock = clock_settings<2>;  // product 461

// Each test sets the features its device reports. The recompute and clock writer hooks are not
// cleared by this fixture, so tests that install them take them out themselves.
class RtcAdapter : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        register_adapter_families(settings_families());
        settings_families().add("DALIRTC_DeviceSettings_2", family_of<work_bank_clock>());
        settings_families().add("DALI2_PSRTC_DeviceSettings", family_of<bank_date_clock>());
    }
    void SetUp() override
    {
        // Reads the set on each call, so a feature added in mid-test reaches an adapter that
        // already exists.
        adapter_services().device_supports_feature = [this](const CDALIDevice&, int f) { return features.count(f) != 0; };
    }
    void TearDown() override { adapter_services().device_supports_feature = nullptr; }

    // The type number picks the product and S the settings class. They are independent, which lets
    // a test pair a clock class with a product that is no clock.
    template <class S>
    std::shared_ptr<CDALIDevice> make_device(int type)
    {
        auto d = std::make_shared<CDALIDevice>(type, 4, device_class::dali2_control_device);
        d->settings = std::make_shared<S>();
        return d;
    }
    std::set<int> features;
};

// Uses two sets of settings: a.settings is the working set that the setters change, d->settings
// the device's own. get_coordinates(1) reads the first and get_coordinates(0) the second.
TEST_F(RtcAdapter, CoordinatesAreRoundedMillionthsAndAllOnesMeansNotSet)
{
    auto d = make_device<bank_date_clock>(461);
    rtc_coordinates_adapter a(d);
    ASSERT_TRUE(a.is_valid());
    EXPECT_TRUE(a.supports_coordinates());
    auto* work = dynamic_cast<BaseDALI2ControlDeviceSettings*>(a.settings);
    ASSERT_NE(work, nullptr);
    a.set_coordinates({48.2, 16.37, false});
    EXPECT_FALSE(work->has_memory_bank(5));  // a bank that is not held is not made
    // Called for its side effect: get_memory_bank makes the bank when it is missing, after which
    // the same set_coordinates call takes effect.
    work->get_memory_bank(5);
    a.set_coordinates({48.2, 16.37, false});
    const DALI2MemoryBank& b = work->get_memory_bank(5);
    // Latitude takes cells 12 to 15 and longitude 16 to 19, each in millionths of a degree: 48.2
    // becomes 48200000.
    EXPECT_EQ(b.get_u32({5, 12, 4}, 0), 48200000u);
    EXPECT_EQ(b.get_u32({5, 16, 4}, 0), 16370000u);
    rtc_coordinates c = a.get_coordinates(1);
    ASSERT_TRUE(c.ok);
    EXPECT_DOUBLE_EQ(c.latitude, 48.2);
    EXPECT_DOUBLE_EQ(c.longitude, 16.37);
    EXPECT_FALSE(a.get_coordinates(0).ok);  // the own settings hold none
    // Southern and western values go through the same four cells as signed numbers, so -33.8688 is
    // held as -33868800.
    a.set_coordinates({-33.8688, -151.2093, false});
    c = a.get_coordinates(1);
    EXPECT_DOUBLE_EQ(c.latitude, -33.8688);
    a.clear_coordinates();
    // Clearing writes 0xFF to all eight cells and does not empty them. All ones is the marker that
    // makes get_coordinates report not ok.
    for (int cell = 12; cell < 20; ++cell) EXPECT_EQ(b.cells[cell], optional_byte(0xFF));
    EXPECT_FALSE(a.get_coordinates(1).ok);

    // 99 is no real time zone, so finding it unchanged proves that the hook was not called.
    int8_t recomputed_zone = 99;
    adapter_services().recompute_astro_table = [&](int32_t, base_memory_bank&, int8_t tz) { recomputed_zone = tz; };
    a.set_coordinates({1, 2, true});
    EXPECT_EQ(recomputed_zone, 99);  // no time zone known in the working settings
    // The zone of this family needs bank 4 in the working settings. Once the zone is stored there,
    // new coordinates pass it to the rebuild.
    work->get_memory_bank(4);
    a.set_time_zone(-2);
    EXPECT_EQ(a.get_time_zone().value, -2);
    a.set_coordinates({1, 2, true});
    EXPECT_EQ(recomputed_zone, -2);
    // The hook refers to a local of this test and must go before the test returns.
    adapter_services().recompute_astro_table = nullptr;
}

TEST_F(RtcAdapter, TheOlderFamilyNeedsItsFeaturesAndTakesTheBankNumberFromItsOwnSettings)
{
    auto d = make_device<work_bank_clock>(328);
    rtc_coordinates_adapter a(d);
    auto* own = dynamic_cast<BaseDALI2ControlDeviceSettings*>(d->settings.get());
    auto* work = dynamic_cast<BaseDALI2ControlDeviceSettings*>(a.settings);
    // Cell 29 of bank 3 names the bank that holds the coordinates. It is set in the device's own
    // settings alone; the working bank 3 is made without it, so finding bank 6 proves where the
    // number was read.
    own->get_memory_bank(3).cells[29] = 6;
    work->get_memory_bank(3);
    work->get_memory_bank(6);
    EXPECT_FALSE(a.supports_coordinates());
    // Without the features the setters leave the settings as they are and the getters report not
    // ok, even though the banks exist.
    a.set_coordinates({48.2, 16.37, false});
    EXPECT_FALSE(work->get_memory_bank(6).cells[12].has_value());
    EXPECT_FALSE(a.get_coordinates(1).ok);
    a.set_time_zone(1);
    EXPECT_FALSE(a.get_time_zone().ok);

    features = {47, 45, 44};
    a.set_coordinates({48.2, 16.37, false});
    EXPECT_TRUE(a.get_coordinates(1).ok);
    a.set_time_zone(1);
    EXPECT_EQ(a.get_time_zone().value, 1);
    // Not ok means that no setting is stored yet, which differs from a stored off.
    EXPECT_FALSE(a.get_daylight_saving().ok);
    a.set_daylight_saving(true);
    EXPECT_TRUE(a.get_daylight_saving().on);
    // The daylight saving flag is the top bit of cell 22. Switching it off turns 0x85 into 0x05
    // and must keep the other seven bits.
    work->get_memory_bank(3).cells[22] = 0x85;
    a.set_daylight_saving(false);
    EXPECT_EQ(work->get_memory_bank(3).cells[22], optional_byte(0x05));
    EXPECT_FALSE(a.has_clock_valid_flag());
    // A device without the flag is not reported as having an invalid clock.
    EXPECT_FALSE(a.is_clock_invalid());

    // New coordinates rebuild the sun table with the own settings' time
    // zone, taken as UTC when that cell is not held (the newer families
    // above skip the rebuild instead).
    std::optional<int> recomputed_zone;
    // The optional tells a hook that was never called from one called with zone 0.
    adapter_services().recompute_astro_table = [&](int32_t, base_memory_bank&, int8_t tz) { recomputed_zone = tz; };
    a.set_coordinates({47.1, 9.5, true});
    // The working settings hold zone 1 from set_time_zone above, yet the rebuild gets 0. The zone
    // comes from the device's own settings, which have none yet.
    EXPECT_EQ(recomputed_zone, std::optional<int>(0));
    // The cell is a signed byte, so 0xFE is zone -2.
    own->get_memory_bank(3).cells[23] = 0xFE;
    a.set_coordinates({47.1, 9.5, true});
    EXPECT_EQ(recomputed_zone, std::optional<int>(-2));
    adapter_services().recompute_astro_table = nullptr;
}

// The families store the same clock differently. The older one keeps parameters 30 to 35 from
// seconds up to year, the newer one cells 15 to 20 of bank 4 from year down to seconds, both with
// a two-digit year.
TEST_F(RtcAdapter, StoredClockOfBothFamilies)
{
    auto older = make_device<work_bank_clock>(338);
    rtc_coordinates_adapter a(older);
    a.store_clock(make_clock_value({2024, 3, 5, 10, 20, 30}), 1709634030);
    auto* own = dynamic_cast<BaseDALI2ControlDeviceSettings*>(older->settings.get());
    EXPECT_EQ(own->parameters_to_bytes(30, 6), (std::vector<uint8_t>{30, 20, 10, 5, 3, 24}));
    // The second argument, the time of reading in Unix seconds, is kept apart from the date fields
    // as a 32-bit parameter.
    EXPECT_EQ(own->get_parameter_u32(36), 1709634030u);
    clock_value v = a.get_stored_clock();
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.status, 0);
    EXPECT_DOUBLE_EQ(v.date, *ole_date_from_fields({2024, 3, 5, 10, 20, 30}));
    // Ticks are ten-millionths of a second. The 64-bit factor matters because the product, about
    // 1.7e16, does not fit in 32 bits.
    EXPECT_EQ(a.get_stored_clock_ticks().ticks, int64_t{1709634030} * 10'000'000);
    EXPECT_EQ(a.get_read_time().value, 1709634030);
    // The time of reading stays as it was, so the refusal comes from checking the date fields
    // against the calendar.
    own->set_parameter(33, 29);  // 29 February 2023
    own->set_parameter(34, 2);
    own->set_parameter(35, 23);
    EXPECT_FALSE(a.get_stored_clock().ok);

    auto newer = make_device<bank_date_clock>(461);
    rtc_coordinates_adapter b(newer);
    auto* own2 = dynamic_cast<BaseDALI2ControlDeviceSettings*>(newer->settings.get());
    EXPECT_FALSE(b.get_stored_clock().ok);
    // The date cells live in bank 4, so without that bank there is no stored clock to report.
    own2->get_memory_bank(4);
    b.store_clock(make_clock_value({2025, 12, 31, 23, 59, 58}), 77);
    std::vector<uint8_t> cells;
    own2->get_memory_bank(4).get_bytes(cells, 15, 6);
    EXPECT_EQ(cells, (std::vector<uint8_t>{25, 12, 31, 23, 59, 58}));
    // 77 does not match the date stored beside it, and the clock still counts as ok: the two are
    // not compared.
    EXPECT_EQ(own2->get_parameter_u32(41), 77u);
    EXPECT_TRUE(b.get_stored_clock().ok);

    EXPECT_FALSE(b.has_clock_valid_flag());
    EXPECT_FALSE(b.is_clock_invalid());
    // With the feature the flag exists, and 0 in cell 12 means that the clock is not valid. Before
    // this line the same device reported neither a flag nor an invalid clock.
    features = {145};
    own2->get_memory_bank(4).cells[12] = 0;
    EXPECT_TRUE(b.has_clock_valid_flag());
    EXPECT_TRUE(b.is_clock_invalid());
}

TEST_F(RtcAdapter, ClockPageNamesGiveOptionalValuesAndAValidDateToTheWriter)
{
    auto d = make_device<bank_date_clock>(461);
    rtc_coordinates_adapter a(d);
    EXPECT_FALSE(a.stored_clock_time());
    EXPECT_FALSE(a.stored_clock_offset());
    EXPECT_FALSE(a.get_utc_offset());
    EXPECT_FALSE(a.get_coordinates());
    // This answers whether the product can hold coordinates, so it is true while the optional
    // above is still empty.
    EXPECT_TRUE(a.has_coordinates());

    auto* own = dynamic_cast<BaseDALI2ControlDeviceSettings*>(d->settings.get());
    own->get_memory_bank(4);
    const double date = *ole_date_from_fields({2026, 1, 2, 3, 4, 5});
    // The date and the offset in the clock reading are stored separately: the time read back below
    // is the date itself, not shifted by the -3600.
    a.store_clock_reading(date, -3600);
    ASSERT_TRUE(a.stored_clock_offset());
    EXPECT_EQ(*a.stored_clock_offset(), -3600);
    ASSERT_TRUE(a.stored_clock_time());
    EXPECT_EQ(*a.stored_clock_time(), *unix_seconds_from_fields({2026, 1, 2, 3, 4, 5}) * 10'000'000);

    auto* work = dynamic_cast<BaseDALI2ControlDeviceSettings*>(a.settings);
    ASSERT_NE(work, nullptr);
    // Bank 4 was made in the device's own settings above. The working settings are another object
    // and need theirs before the offset can be set.
    work->get_memory_bank(4).cells[23] = uint8_t(0xFE);
    a.set_utc_offset(3);
    ASSERT_TRUE(a.get_utc_offset());
    EXPECT_EQ(*a.get_utc_offset(), 3);
    work->get_memory_bank(5);  // the adapter never makes the coordinates bank
    a.set_coordinates({48.2, 16.37, false});
    ASSERT_TRUE(a.get_coordinates());
    // Coordinates are stored in millionths, so a value can come back with a rounding difference
    // below that step.
    EXPECT_NEAR(a.get_coordinates()->latitude, 48.2, 1e-6);

    clock_value written;
    // The writer hands its offset back through the reference, and write_clock must pass it on to
    // its caller.
    adapter_services().write_rtc_clock = [&](CDALIDevice&, const clock_value& v, int32_t& offset) {
        written = v;
        offset = 12;
        return true;
    };
    int32_t offset = 0;
    EXPECT_TRUE(a.write_clock(date, offset));
    adapter_services().write_rtc_clock = nullptr;
    EXPECT_EQ(offset, 12);
    // The caller gave a bare date. write_clock wraps it in a clock value marked ok with status 0
    // before the writer sees it.
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.status, 0);
    EXPECT_DOUBLE_EQ(written.date, date);
    EXPECT_FALSE(a.write_clock(date, offset)) << "no clock writer";
}

// Settings count as the clock's in two ways: their class is the registered clock family, or the
// caller has put that very object in typed_settings.
TEST_F(RtcAdapter, ClockSettingsAreTheClockFamilysOrTheOnesTheCallerGave)
{
    work_bank_clock clock;
    typed_memory_bank_adapter<DALIRTC_CommonBank> of_clock(5, &clock);
    EXPECT_TRUE(of_clock.is_clock_settings());

    bank_date_clock other_family;
    typed_memory_bank_adapter<DALIRTC_CommonBank> of_other(5, &other_family);
    EXPECT_TRUE(of_other.is_valid());  // it keeps banks, but is not the clock
    EXPECT_FALSE(of_other.is_clock_settings());
    // Naming the object explicitly overrides the family check, so the same adapter changes its
    // answer.
    of_other.typed_settings = &other_family;
    EXPECT_TRUE(of_other.is_clock_settings());

    typed_memory_bank_adapter<DALIRTC_CommonBank> none(5, nullptr);
    EXPECT_FALSE(none.is_clock_settings());
}

TEST_F(RtcAdapter, OtherProductsAndNoDeviceGiveNoValues)
{
    // The settings class is that of a clock, but type 400 is not a clock product. The class alone
    // does not make the adapter valid.
    auto other = make_device<bank_date_clock>(400);
    rtc_coordinates_adapter a(other);
    EXPECT_FALSE(a.is_valid());
    EXPECT_FALSE(a.get_stored_clock().ok);
    EXPECT_FALSE(a.read_device_clock().ok);
    rtc_coordinates_adapter none(nullptr);
    EXPECT_FALSE(none.is_valid());
    // With no device the clock is reported as invalid, in contrast to a real device that merely
    // lacks the flag.
    EXPECT_TRUE(none.is_clock_invalid());
    EXPECT_FALSE(none.get_coordinates(0).ok);
}

}  // namespace
