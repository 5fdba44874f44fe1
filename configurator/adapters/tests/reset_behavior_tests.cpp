// The reset-behaviour adapter over families registered as their libraries
// do: a DALI-2 dimmer keeping its banks as members, gear families with a
// bank map, and control-device families.

#include <gtest/gtest.h>

#include <set>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/reset_behavior_adapter.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_gear_settings.h"

namespace {

// A dimmer family that keeps bank 2 as a member.
class member_bank_dimmer : public BaseDALI2DeviceSettings {
public:
    // The copy constructor takes bank2 along with the base's part, so a clone holds its own bank 2
    // and edits to it stay out of the source.
    std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<member_bank_dimmer>(*this); }
    bool assign(const BaseDeviceSettings& other) override
    {
        // The pointer form of dynamic_cast gives null for another family, which turns into a false
        // result. Assigning an object to itself copies nothing and still reports true.
        auto* o = dynamic_cast<const member_bank_dimmer*>(&other);
        if (o && o != this) *this = *o;
        return o != nullptr;
    }
    // This bank is a plain member, so code that works through the base class reaches it only
    // through the member_bank function registered in SetUpTestSuite.
    DALI2MemoryBank bank2{2};
};

// Tag is not used in the body. It makes two families over the same base distinct C++ types, so
// radio_gear and rm_gear can be registered under different names and assign refuses one for the
// other.
template <class Base, int Tag>
class family_settings : public Base {
public:
    std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<family_settings>(*this); }
    bool assign(const BaseDeviceSettings& other) override
    {
        auto* o = dynamic_cast<const family_settings*>(&other);
        if (o && o != this) *this = *o;
        return o != nullptr;
    }
};
using radio_gear = family_settings<BaseDALI2Gear_DeviceSettings, 1>;
using rm_gear = family_settings<BaseDALI2Gear_DeviceSettings, 2>;
using rotary_button = family_settings<BaseDALI2ControlDeviceSettings, 3>;
using qv_air = family_settings<BaseDALI2ControlDeviceSettings, 4>;

// Registers the families once for the suite and gives each test its own feature set. The service
// hooks are shared between tests, so a hook that captures the fixture or a test's locals must be
// cleared before those go away.
class ResetBehavior : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        register_adapter_families(settings_families());
        settings_family dimmer = family_of<member_bank_dimmer>();
        // Maps a bank number to where this family keeps the bank: 0 and 1 behind the base's
        // pointers, 2 in the member, null for other numbers. The reference cast throws
        // std::bad_cast if settings of another class come in.
        dimmer.member_bank = [](BaseDeviceSettings& s, uint8_t bank) -> DALI2MemoryBank* {
            auto& d = dynamic_cast<member_bank_dimmer&>(s);
            return bank == 0 ? d.bank0.get() : bank == 1 ? d.bank1.get() : bank == 2 ? &d.bank2 : nullptr;
        };
        // The name given here is the family's identity towards the services: store_reset_defaults
        // later receives exactly such a string.
        settings_families().add("DALI2DimmerDeviceSettings", dimmer);
        settings_families().add("DALI2_Radio_DeviceSettings", family_of<radio_gear>());
        settings_families().add("DALI2_RM_DeviceSettings", family_of<rm_gear>());
        settings_families().add("DALIROTNFCBtn_DeviceSettings", family_of<rotary_button>());
        settings_families().add("DALIQV_Air_DeviceSettings", family_of<qv_air>());
    }
    void SetUp() override
    {
        // The set is looked up at the time of the call, so a test may change features after it has
        // built its adapter.
        adapter_services().device_supports_feature = [this](const CDALIDevice&, int f) { return features.count(f) != 0; };
    }
    void TearDown() override
    {
        // The feature hook captured this fixture object, which is destroyed after the test.
        // store_reset_defaults is not cleared here, so a test that sets it has to clear it itself.
        adapter_services().device_supports_feature = nullptr;
        adapter_services().write_bank_cell = nullptr;
    }
    template <class S>
    std::shared_ptr<CDALIDevice> make_device(int type, int device_class = device_class::control_gear)
    {
        auto d = std::make_shared<CDALIDevice>(type, 4, device_class);
        d->settings = std::make_shared<S>();
        return d;
    }
    // Returns a reference that outlives the temporary adapter because the bank belongs to the
    // settings. The pointer is dereferenced unchecked, so the family must be able to supply the
    // bank asked for.
    static DALI2MemoryBank& bank(BaseDeviceSettings* s, uint8_t number)
    {
        return *memory_bank_adapter(number, s).get_settings_bank(true);
    }
    std::set<int> features;
};

// In this family one byte, cell 7 of bank 2, holds both values: the mode in the top two bits and
// the mask in the low six. Each setter must leave the other's bits alone.
TEST_F(ResetBehavior, DimmerModeBitsAndPlainMask)
{
    auto d = make_device<member_bank_dimmer>(300);
    reset_behavior_adapter a(d);
    EXPECT_EQ(a.settings_class, settings_class::dali2_dimmer);
    ASSERT_TRUE(a.is_valid());
    EXPECT_TRUE(a.supports_mask());
    EXPECT_EQ(a.get_mode(), reset_mode::none);  // cell absent
    int32_t mask = -1;
    EXPECT_FALSE(a.get_mask(mask));
    // 0x85 is 10 000101 in binary: top bits 10 read as ignore, and the low six bits give the mask
    // 0x05.
    bank(a.settings, 2).cells[7] = 0x85;
    EXPECT_EQ(a.get_mode(), reset_mode::ignore);
    ASSERT_TRUE(a.get_mask(mask));
    EXPECT_EQ(mask, 0x05);
    // Mode 3 is stored as 01 in the top bits, so 0x85 becomes 0x40 | 0x05 = 0x45 with the mask
    // kept.
    a.set_mode(3);
    EXPECT_EQ(bank(a.settings, 2).cells[7], optional_byte(0x45));
    a.set_mode(4);  // not a mode of this family
    EXPECT_EQ(bank(a.settings, 2).cells[7], optional_byte(0x45));
    // All six mask bits are set beside the kept mode bits: 0x40 | 0x3F = 0x7F.
    a.set_mask(0x3F);
    EXPECT_EQ(bank(a.settings, 2).cells[7], optional_byte(0x7F));
    EXPECT_FALSE(bank(d->settings.get(), 2).cells[7].has_value());  // only the working settings changed

    EXPECT_TRUE(a.get_modes().empty());  // product code not known
    d->product_code = 12;
    // The code counts as known once its valid flag is set. The adapter was built before that, so
    // it asks the device afresh for the list.
    d->set_valid(device_valid::product_code);
    EXPECT_EQ(a.get_modes().size(), 3u);
    d->product_code = 40;
    EXPECT_EQ(a.get_modes(), (std::vector<std::pair<uint32_t, uint32_t>>{{1247, 1}, {1246, 2}}));
}

// The LED drivers' choices by hardware type: the user setting (1245/3) only
// for the types 11..16 and 250..252; every other known type offers DALI
// standard (1247/1) and ignore (1246/2); an unknown type offers nothing.
TEST_F(ResetBehavior, LedDriverChoicesFollowTheHardwareType)
{
    using list = std::vector<std::pair<uint32_t, uint32_t>>;
    // Each pair is a text id and the mode it selects. Vectors compare in order, so the sequence of
    // the choices is checked as well.
    const list with_user{{1245, 3}, {1247, 1}, {1246, 2}}, standard{{1247, 1}, {1246, 2}};
    auto d = make_device<member_bank_dimmer>(300);
    reset_behavior_adapter a(d);
    // The codes sit on both sides of each range edge: 10 and 11, 16 and 17, 249 and 250, 252 and
    // 253. Code 0 with its valid flag set is a known type, not an unknown one.
    const struct {
        int code;
        const list* modes;
    } cases[] = {{10, &standard}, {11, &with_user}, {16, &with_user}, {17, &standard}, {249, &standard},
                 {250, &with_user}, {252, &with_user}, {253, &standard}, {0, &standard}};
    for (const auto& c : cases) {
        d->product_code = c.code;
        d->set_valid(device_valid::product_code);
        EXPECT_EQ(a.get_modes(), *c.modes) << c.code;
    }
}

// The option and scope names are a second way to the same mode and mask. Unlike get_mask,
// get_scope_mask has no failure result: an absent cell reads as 0.
TEST_F(ResetBehavior, DialogNamesAndStoringTheDefaultsThroughTheFamilysService)
{
    auto d = make_device<radio_gear>(442);
    reset_behavior_adapter a(d);
    EXPECT_TRUE(a.has_scope());
    EXPECT_EQ(a.get_option(), reset_mode::none);
    EXPECT_EQ(a.get_scope_mask(), 0);  // nothing stored yet
    a.set_option(3);
    a.set_scope_mask(0b00111);
    EXPECT_EQ(a.get_option(), reset_mode::user_settings);
    EXPECT_EQ(a.get_scope_mask(), 0b00111);
    EXPECT_EQ(a.get_options(), a.get_modes());
    EXPECT_EQ(a.get_scope_texts(), a.get_mask_caption_ids());

    // A class without banks gives 0, never an error.
    auto plain = make_device<BaseDALI2ControlDeviceSettings>(400, device_class::dali2_control_device);
    EXPECT_EQ(reset_behavior_adapter(plain).get_scope_mask(), 0);

    EXPECT_FALSE(a.store_current_as_defaults()) << "no service";
    std::vector<std::string> asked;
    // The hook captures d and asked by reference, so it is removed below while both still exist.
    adapter_services().store_reset_defaults = [&](CDALIDevice& device, const std::string& family) {
        EXPECT_EQ(&device, d.get());
        asked.push_back(family);
        return true;
    };
    EXPECT_TRUE(a.store_current_as_defaults());
    EXPECT_FALSE(reset_behavior_adapter(plain).store_current_as_defaults()) << "no reset family";
    adapter_services().store_reset_defaults = nullptr;
    // One entry shows that the call for the plain settings was turned down before it reached the
    // service.
    EXPECT_EQ(asked, (std::vector<std::string>{"DALI2_Radio_DeviceSettings"}));
}

// These families store the mask with a gap: the choices 0b00111 become 0b001101 (0x0D), leaving
// bit 1 clear. The caption ids have the matching gap, 1394 being left out.
TEST_F(ResetBehavior, PackedMasksOfGearFamilies)
{
    auto d = make_device<radio_gear>(442);
    reset_behavior_adapter a(d);
    ASSERT_TRUE(a.is_valid());
    a.set_mode(3);
    a.set_mask(0b00111);
    // Mode 3 gives 0x40 and the packed mask 0x0D, together 0x4D. Reading must undo the packing to
    // give 0b00111 again.
    EXPECT_EQ(bank(a.settings, 2).cells[5], optional_byte(0x40 | 0x0D));
    int32_t mask = 0;
    ASSERT_TRUE(a.get_mask(mask));
    EXPECT_EQ(mask, 0b00111);
    EXPECT_EQ(a.get_mask_caption_ids(), (std::vector<uint32_t>{1393, 1395, 1396, 1397, 1398}));

    // The RM family packs its mask only on device type 455, and reads an absent cell as standard.
    auto rm = make_device<rm_gear>(415);
    reset_behavior_adapter r(rm);
    EXPECT_EQ(r.get_mode(), reset_mode::standard);
    r.set_mask(0b00111);
    // This family uses cell 4 where the radio family uses cell 5. On type 415 the mask goes in
    // unpacked, 0x07.
    EXPECT_EQ(bank(r.settings, 2).cells[4], optional_byte(0x07));
    rm->type = 455;
    // A second adapter has working settings of its own, so the 0x07 written through r does not
    // show up in it.
    reset_behavior_adapter r455(rm);
    r455.set_mask(0b00111);
    EXPECT_EQ(bank(r455.settings, 2).cells[4], optional_byte(0x0D));

    BaseDALI2Gear_DeviceSettings plain;
    auto other = make_device<BaseDALI2Gear_DeviceSettings>(1);
    // The bare gear class is not one of the registered reset families, so there is no cell to read
    // and the mode is none, not standard.
    EXPECT_FALSE(reset_behavior_adapter(other).is_valid());
    EXPECT_EQ(reset_behavior_adapter(other).get_mode(), reset_mode::none);
}

// The rotary button keeps three two-bit fields in one cell, and the other family keeps a small
// number in cell 3. Neither layout matches the top-bit encoding of the dimmer and gear families.
TEST_F(ResetBehavior, ControlDeviceFamilies)
{
    auto button = make_device<rotary_button>(430, device_class::dali2_control_device);
    reset_behavior_adapter b(button);
    ASSERT_TRUE(b.is_valid());
    EXPECT_FALSE(b.supports_mask());
    // 0x15 is 01 01 01, ignore in all three fields. Here 01 means ignore, whereas in the top-bit
    // encoding 01 means user settings.
    bank(b.settings, 3).cells[24] = 0x15;
    EXPECT_EQ(b.get_mode(), reset_mode::ignore);
    bank(b.settings, 3).cells[24] = 0x3F;
    EXPECT_EQ(b.get_mode(), reset_mode::user_settings);
    bank(b.settings, 3).cells[24] = 0x10;  // standard, standard, ignore
    EXPECT_EQ(b.get_mode(), reset_mode::standard);
    b.set_mode(3);
    // Setting a mode fills all three fields alike: 10 10 10 is 0x2A, which replaces the mixed
    // 0x10.
    EXPECT_EQ(bank(b.settings, 3).cells[24], optional_byte(0x2A));
    EXPECT_EQ(b.get_modes().front(), (std::pair<uint32_t, uint32_t>{1245, 3}));

    auto air = make_device<qv_air>(426, device_class::dali2_control_device);
    reset_behavior_adapter q(air);
    EXPECT_FALSE(q.is_valid());
    // The same adapter becomes valid once the feature is reported, so validity is worked out at
    // the call and not fixed at construction.
    features = {126};
    EXPECT_TRUE(q.is_valid());
    bank(q.settings, 3).cells[3] = 0x02;
    EXPECT_EQ(q.get_mode(), reset_mode::factory_settings);
    q.set_mode(1);
    EXPECT_EQ(bank(q.settings, 3).cells[3], optional_byte(0x01));
    EXPECT_EQ(q.get_modes().front(), (std::pair<uint32_t, uint32_t>{1391, 4}));

    // A control-device write that fails shows what the device still holds.
    bank(air->settings.get(), 3).cells[3] = 0x00;
    adapter_services().write_bank_cell = [](CDALIDevice&, uint8_t, uint8_t, uint8_t) { return false; };
    // The working cell held 0x01 from set_mode(1), and after the failed write it holds the 0x00 of
    // the device's own settings. The unsent choice is dropped.
    EXPECT_FALSE(q.write_to_device());
    EXPECT_EQ(bank(q.settings, 3).cells[3], optional_byte(0x00));
    uint8_t written = 0;
    // The result is true for bank 3, cell 3 alone, so the successful write below also proves the
    // address.
    adapter_services().write_bank_cell = [&](CDALIDevice&, uint8_t bank_number, uint8_t cell, uint8_t value) {
        written = value;
        return bank_number == 3 && cell == 3;
    };
    q.set_mode(4);
    EXPECT_TRUE(q.write_to_device());
    // Mode numbers are not the stored numbers here: mode 4, factory settings, goes out as 2.
    EXPECT_EQ(written, 0x02);
    EXPECT_FALSE(q.read_from_device());
}

// The encodings are free functions, so this test needs neither the registered families nor the
// service hooks.
TEST(ResetEncodings, ModeBitsAndRotaryFields)
{
    EXPECT_EQ(reset_mode_from_byte(0x00), 1u);
    EXPECT_EQ(reset_mode_from_byte(0x40), 3u);
    // 0xC0 has top bits 11 and reads as ignore, just like the 10 in 0x85 above.
    EXPECT_EQ(reset_mode_from_byte(0xC0), 2u);
    // Tries each byte with each of the three modes, 768 pairs. The low six bits must survive and
    // the mode must read back as written.
    for (unsigned b = 0; b < 256; ++b)
        for (int m : {1, 2, 3}) {
            const uint8_t s = reset_byte_with_mode(uint8_t(b), m);
            ASSERT_EQ(s & 0x3F, b & 0x3F);
            ASSERT_EQ(reset_mode_from_byte(s), uint32_t(m));
        }
    EXPECT_EQ(reset_mode_from_rotary_fields(0x00), 1u);
    EXPECT_EQ(reset_mode_from_rotary_fields(0x15), 2u);
    EXPECT_EQ(reset_mode_from_rotary_fields(0x2A), 3u);
    // Field value 3 reads as user settings just as 2 does, though setting that mode writes 2.
    EXPECT_EQ(reset_mode_from_rotary_fields(0x3F), 3u);
}

}  // namespace
