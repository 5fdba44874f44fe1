// Records of the phase-dimmer, touch and expander settings in the network
// file: known bytes per record version, round trips through the archive's
// object form, and the faults a broken file must raise.

#include <gtest/gtest.h>

#include <functional>

#include "configurator/settings/expander_settings.h"
#include "configurator/settings/phase_dimmer_settings.h"
#include "configurator/settings/settings_archive_classes.h"
#include "configurator/settings/touch_device_settings.h"
#include "platform/archive/tests/hex.h"
#include "configurator/settings/tests/settings_bytes.h"

using archive_test::hex;
using archive_test::to_hex;
using platform::CArchive;

namespace {

using settings_bytes::fresh_root;

// The registry is one shared static, so an archive that holds a pointer to it can use it for the
// whole test run.
const platform::archive_class_registry& classes()
{
    static platform::archive_class_registry registry;
    // Registration runs inside the initialiser of a static, through the comma expression, so it
    // happens once, on the first call, and later calls add no class twice.
    static const bool filled = (register_settings_archive_classes(registry), true);
    (void)filled;
    return registry;
}

// Takes the object by value, so a test can hand in preset fields and see which of them the record
// left alone.
template <class T>
T load_into(T object, const std::string& bytes)
{
    CArchive ar(hex(bytes));
    object.Serialize(ar);
    // Bytes left over mean the reader knows fewer items than the record holds. A load that throws
    // never gets here.
    EXPECT_EQ(ar.remaining(), 0u) << bytes;
    return object;
}

// The parameter is a copy because Serialize is not const; this way const objects can be stored
// too.
template <class T>
std::string store(T object)
{
    CArchive ar;
    object.Serialize(ar);
    return to_hex(ar.buffer());
}

// Returns the text id of the CUserException that load raises, or 0 when it ends normally. An
// exception of another type passes through and fails the test.
unsigned user_error(const std::function<void()>& load)
{
    try {
        load();
    } catch (const platform::CUserException& e) {
        return e.string_id();
    }
    return 0;
}

// Phase-dimmer record bytes by version, each item with distinct values.
std::string pd_record(int version)
{
    // The version is a little-endian int32, so version 5 becomes 05 00 00 00.
    std::string r = fresh_root + to_hex({static_cast<uint8_t>(version), 0, 0, 0}) +
                     " 3412"                              // groups
                     " 0102030405060708090A0B0C0D0E0F10"  // scenes
                     " 404142"                            // min, max, power-on
                     " 43"                                // system failure level
                     " 505152535455"                      // fade time, rate, thresholds
                     " 02000000 AABB"                     // bank bytes
                     " 11000000";                         // dt7 capabilities
    // Fourteen more parameter bytes for cells 26 to 39, then the load power 0x0203 with its low
    // byte first and the load rating. Version 3 adds no bytes; it only changes whether the system
    // failure byte is taken over.
    if (version >= 2) r += " 606162636465666768696A6B6C6D 0302 07";
    // 123456 is 0x0001E240, stored low byte first.
    if (version >= 4) r += " 40E20100";  // 123456 mW
    if (version >= 5) r += " 09";
    return r;
}

// Each preset differs from what the record holds for that field, so a kept value and a loaded one
// can't be confused. The five bank bytes outnumber the record's two, which shows that loading
// replaces the list.
DALIPD_DeviceSettings pd_before_load()
{
    DALIPD_DeviceSettings s;
    s.parameters.fill(0xEE);
    s.real_load_power = 0x7777;
    s.load_rating = 0x77;
    s.power_100_pct = 1;
    s.phys_min_level = 2;
    s.bank_bytes = {1, 2, 3, 4, 5};
    return s;
}

}  // namespace

TEST(PhaseDimmerRecord, LoadsEveryVersion)
{
    // Items a version lacks must keep their presets: after version 1, cell 39 is still 0xEE and
    // the load power still 0x7777, while version 2 brings 0x6D and 0x0203.
    for (int version = 1; version <= 5; ++version) {
        SCOPED_TRACE(version);
        const DALIPD_DeviceSettings s = load_into(pd_before_load(), pd_record(version));
        EXPECT_EQ(s.groups, 0x1234);
        EXPECT_EQ(s.parameters[0], 0x01);
        EXPECT_EQ(s.parameters[15], 0x10);
        EXPECT_EQ(s.parameters[DALIPD_DeviceSettings::power_on_level_index], 0x42);
        // The system failure byte counts from version 3 on.
        EXPECT_EQ(s.parameters[DALIPD_DeviceSettings::system_failure_level_index], version >= 3 ? 0x43 : 0xEE);
        // Sixteen scenes, four levels and six further bytes make 26, so cell 25 takes the last of
        // them, 0x55.
        EXPECT_EQ(s.parameters[25], 0x55);
        EXPECT_EQ(s.bank_bytes, (std::vector<uint8_t>{0xAA, 0xBB}));
        EXPECT_EQ(s.dt7_capabilities, 0x11);
        EXPECT_EQ(s.parameters[39], version >= 2 ? 0x6D : 0xEE);
        EXPECT_EQ(s.real_load_power, version >= 2 ? 0x0203 : 0x7777);
        EXPECT_EQ(s.load_rating, version >= 2 ? 7 : 0x77);
        EXPECT_EQ(s.power_100_pct, version >= 4 ? 123456u : 1u);
        EXPECT_EQ(s.phys_min_level, version >= 5 ? 9 : 2);
    }
    // Version 5 is what the writer writes.
    const DALIPD_DeviceSettings s = load_into(DALIPD_DeviceSettings(), pd_record(5));
    // The expected text goes through hex and to_hex to get the same spacing as the stored bytes.
    EXPECT_EQ(store(s), to_hex(hex(pd_record(5))));
}

TEST(ExpanderRecord, LoadsEveryVersionWithDefaults)
{
    // The defaults show as record bytes: no groups, scenes 0, min 1, max 0xFE, power-on and system
    // failure 0xFF, fade time 0, fade rate 1, no bank bytes, physical minimum 1.
    const Expander_DeviceSettings fresh;
    EXPECT_EQ(store(fresh), to_hex(hex(fresh_root + "02000000 0000 00000000000000000000000000000000"
                                                    " 01 FE FF FF 00 01 00000000 01")));

    // A version 1 record ends with the bank bytes, here a count of 3 and then 01 02 03; the
    // physical minimum comes only with version 2.
    const std::string v1 = fresh_root + "01000000 0300 000102030405060708090A0B0C0D0E0F 0A F0 C8 C9 05 06 03000000 010203";
    const Expander_DeviceSettings s1 = load_into(Expander_DeviceSettings(), v1);
    EXPECT_EQ(s1.groups, 3);
    EXPECT_EQ(s1.scene_levels[15], 15);
    EXPECT_EQ(s1.min_level, 0x0A);
    EXPECT_EQ(s1.max_level, 0xF0);
    EXPECT_EQ(s1.power_on_level, 0xC8);
    EXPECT_EQ(s1.system_failure_level, 0xC9);
    EXPECT_EQ(s1.fade_time, 5);
    EXPECT_EQ(s1.fade_rate, 6);
    EXPECT_EQ(s1.bank_bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(s1.phys_min_level, 1);  // the new object's default stays

    std::string v2 = v1 + " 55";
    // The low byte of the version comes first, so its second digit turns 01000000 into 02000000.
    v2[fresh_root.size() + 1] = '2';  // record version 2
    const Expander_DeviceSettings s2 = load_into(Expander_DeviceSettings(), v2);
    EXPECT_EQ(s2.phys_min_level, 0x55);
    EXPECT_EQ(store(s2), to_hex(hex(v2)));
}

TEST(TouchRecord, KnownBytes)
{
    DALITouchDeviceSettings s;
    s.layout = 3;
    s.option_byte = 2;
    // Channel 6 is the last one, so its bytes must come after six untouched button records.
    s.button_at(6).data = {1, 2, 3, 4, 5, 6};
    s.button_at(6).flag = true;
    std::string expected = fresh_root + "01000000 03 02";
    for (int i = 0; i < 6; ++i) expected += " 01000000 000000000000 00";
    expected += " 01000000 010203040506 01";
    EXPECT_EQ(store(s), to_hex(hex(expected)));
    EXPECT_EQ(load_into(DALITouchDeviceSettings(), expected), s);
    // Seven channels have the indices 0 to 6, so 7 is the first one refused.
    EXPECT_THROW(s.button_at(7), std::runtime_error);
}

TEST(SettingsRecords, RoundTripAsObjects)
{
    DALIPD_DeviceSettings pd = load_into(DALIPD_DeviceSettings(), pd_record(5));
    pd.validity.set(27);
    pd.time_stamp = 1700000000;
    Expander_DeviceSettings ex;
    ex.set_groups(0x8001);
    ex.set_bank_byte(Expander_DeviceSettings::disable_broadcast_arc_index, 1);
    DALITouchDeviceSettings touch;
    touch.layout = 9;
    touch.buttons[3].flag = true;
    // The touch class doesn't write this inherited field itself, so the comparison at the end also
    // covers the base's part of the record.
    touch.pending_write = true;

    CArchive out;
    // Storing through CObject pointers puts class information ahead of the object. In the first
    // eight bytes, 15 00 is the name length 21 of "DALIPD_DeviceSettings" and 44 41 are its
    // letters "DA".
    out << static_cast<const platform::CObject*>(&pd) << static_cast<const platform::CObject*>(&ex)
        << static_cast<const platform::CObject*>(&touch);
    // The first object's class record: new-class tag, schema 5, the name.
    EXPECT_EQ(to_hex(out.buffer(), 0, 8), "FF FF 05 00 15 00 44 41");

    // The reader gets the registry so that it can make each object from the class name in the
    // file.
    CArchive in(out.buffer(), &classes());
    const auto pd_back = in.read_object<BaseDeviceSettings>();
    const auto ex_back = in.read_object<BaseDeviceSettings>();
    const auto touch_back = in.read_object<BaseDeviceSettings>();
    EXPECT_EQ(in.remaining(), 0u);
    // This has to be an ASSERT, as the lines below dereference all three pointers.
    ASSERT_TRUE(pd_back && ex_back && touch_back);
    // The cast to a reference throws std::bad_cast for an object of another class, so the class is
    // checked along with the values.
    EXPECT_EQ(dynamic_cast<const DALIPD_DeviceSettings&>(*pd_back), pd);
    EXPECT_EQ(dynamic_cast<const Expander_DeviceSettings&>(*ex_back), ex);
    EXPECT_EQ(dynamic_cast<const DALITouchDeviceSettings&>(*touch_back), touch);
}

TEST(SettingsRecords, RefuseNewerVersions)
{
    std::string pd6 = pd_record(5);
    pd6[fresh_root.size() + 1] = '6';
    const std::string touch_buttons = " 01000000 000000000000 00";
    // Each version word is raised by one in turn: the three classes' own, that of a button inside
    // a valid touch record, and the root's. Some records stop right after that word, so a reader
    // that went on would run out of data and raise a different exception.
    const std::function<void()> loads[] = {
        [&] { load_into(DALIPD_DeviceSettings(), pd6); },
        [&] { load_into(DALITouchDeviceSettings(), fresh_root + "02000000 00 00"); },
        [&] { load_into(DALITouchDeviceSettings(), fresh_root + "01000000 00 00 02000000 000000000000 00"); },
        [&] { load_into(Expander_DeviceSettings(), fresh_root + "03000000"); },
        [&] { load_into(Expander_DeviceSettings(), "05000000"); },  // the root's part
    };
    for (const auto& load : loads) EXPECT_EQ(user_error(load), 922u);
}

// A bank count from the file is bounded by what remains of it: a huge count
// must not allocate, and a count beyond the bytes present is the data ending
// early, as reading its banks would end.
TEST(SettingsRecords, BankCountBeyondTheFileIsTheDataEndingEarly)
{
    // Ends just before the bank count, so each case can add a count of its own.
    const std::string expander_head = fresh_root + "02000000 0000 00000000000000000000000000000000 01 FE FF FF 00 01 ";
    std::string pd_huge = pd_record(5);
    // The search text includes the bank bytes AABB to hit the count and no other 02000000; only
    // its eight digits are replaced.
    pd_huge.replace(pd_huge.find("02000000 AABB"), 8, "FFFFFFFF");
    // The last case claims four bank bytes where three remain, a small count that is still too
    // large.
    const std::function<void()> loads[] = {
        [&] { load_into(DALIPD_DeviceSettings(), pd_huge); },
        [&] { load_into(Expander_DeviceSettings(), expander_head + "FFFFFFFF"); },
        [&] { load_into(Expander_DeviceSettings(), expander_head + "04000000 010203"); },
    };
    for (const auto& load : loads) EXPECT_THROW(load(), platform::CArchiveException);

    // A record that breaks off leaves the object as it was.
    Expander_DeviceSettings s;
    // The record below breaks off after its bank byte 05 has been read, so a reader filling the
    // members directly would leave 5 here instead of 7.
    s.bank_bytes = {7};
    CArchive ar(hex(expander_head + "01000000 05"));  // the physical minimum is missing
    EXPECT_THROW(s.Serialize(ar), platform::CArchiveException);
    EXPECT_EQ(s.bank_bytes, std::vector<uint8_t>{7});
}

TEST(SettingsClasses, GroupsAssignAndClone)
{
    DALIPD_DeviceSettings pd;
    Expander_DeviceSettings ex;
    DALITouchDeviceSettings touch;
    BaseDeviceSettings* all[] = {&pd, &ex, &touch};
    // Touch settings keep no groups: set_groups has no effect on them and get_groups leaves the
    // mask at 0.
    const bool keeps_groups[] = {true, true, false};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        uint32_t mask = 0;
        EXPECT_FALSE(all[i]->get_groups(mask));
        // The value is wider than the 16 group bits, so 0x12345 is kept as 0x2345.
        all[i]->set_groups(0x12345);
        EXPECT_EQ(all[i]->get_groups(mask), keeps_groups[i]);
        EXPECT_EQ(mask, keeps_groups[i] ? 0x2345u : 0u);
        EXPECT_EQ(all[i]->has_groups(), keeps_groups[i]);
        EXPECT_EQ(all[i]->are_groups_editable(), keeps_groups[i]);
        EXPECT_TRUE(all[i]->is_complete());
        CommonCSVData* record = nullptr;
        if (i == 2) {
            EXPECT_FALSE(all[i]->make_csv_data(record, 0));
        }
        // Another class is refused and changes nothing; itself is fine.
        EXPECT_FALSE(all[i]->assign(*all[(i + 1) % 3]));
        EXPECT_TRUE(all[i]->assign(*all[i]));
    }
    // Bit 1 comes from set_groups; the refused assignments added no other.
    EXPECT_EQ(pd.validity.get_set_bit_indices(), std::vector<unsigned>{1});

    touch.layout = 4;
    touch.option_byte = 1;
    touch.buttons[5].data[4] = 0x21;
    const auto copy = touch.clone();
    EXPECT_EQ(dynamic_cast<const DALITouchDeviceSettings&>(*copy), touch);

    Expander_DeviceSettings other;
    other.bank_bytes = {9, 9};
    other.phys_min_level = 40;
    other.validity.set(10);
    // ex still holds groups 0x2345 from the loop, so equality shows that assign replaces the whole
    // content, validity included, and doesn't merge.
    EXPECT_TRUE(ex.assign(other));
    EXPECT_EQ(ex, other);
}

TEST(SettingsClasses, DerivedValues)
{
    // Features bits 0, 3, 4, 6 and 7 give capability bits 0..4.
    const std::pair<uint8_t, int32_t> rows[] = {{0x01, 0x01}, {0x08, 0x02}, {0x10, 0x04}, {0x40, 0x08},
                                                {0x80, 0x10}, {0x26, 0x00}, {0xFF, 0x1F}};
    // 0x26 sets only bits 1, 2 and 5, which have no capability, and so gives 0; 0xFF gives all
    // five, 0x1F.
    for (const auto& [features, capabilities] : rows)
        EXPECT_EQ(DALIPD_DeviceSettings::dt7_capabilities_from_features(features), capabilities) << int(features);

    Expander_DeviceSettings ex;
    // A new object has no bank bytes, so a cell beyond the end reads as absent, not as 0.
    EXPECT_FALSE(ex.bank_byte(4));
    // Writing past the end grows the list up to that cell and fills the gap with zeros, seven
    // bytes for cell 6.
    ex.set_bank_byte(6, 3);
    EXPECT_EQ(ex.bank_bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 3}));
    EXPECT_EQ(ex.bank_byte(6).value_or(0), 3);

    // Storing a bank-3 option cell marks it known: fail mode 4 (bit 9),
    // repetition 6 (bit 11), broadcast blocking 7 (bit 12); cell 5 has no bit.
    const std::pair<size_t, std::optional<unsigned>> cells[] = {{4, 9}, {6, 11}, {7, 12}, {5, std::nullopt}};
    for (const auto& [cell, bit] : cells) {
        // A new object for each row, so no validity bit carries over from the row before.
        Expander_DeviceSettings fresh;
        fresh.set_bank_byte(cell, 1);
        EXPECT_EQ(fresh.bank_bytes.size(), cell + 1) << cell;
        // An empty optional equals no number, so for cell 5 all three bits are expected to be
        // clear.
        for (unsigned b : {9u, 11u, 12u}) EXPECT_EQ(fresh.validity.test(b), bit == b) << cell << " bit " << b;
    }
}
