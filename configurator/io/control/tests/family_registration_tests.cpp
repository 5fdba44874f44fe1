// The new families through the library's install call: the catalogue's I/O
// factory builds their I/O classes, the settings factory their settings,
// and the network file's archive reads their settings back as themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "configurator/catalogue/catalogue_services.h"
#include "configurator/document/network_file.h"
#include "configurator/document/tests/sample_networks.h"
#include "configurator/catalogue/default_configuration.h"
#include "configurator/catalogue/names.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/settings/settings_archive_classes.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/control/qv2_io.h"
#include "configurator/io/control/qvswitch_io.h"
#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/io/control/rtc_gear_settings.h"
#include "configurator/io/control/sequencer_io.h"
#include "configurator/io/control/sequencer_tp2_settings.h"
#include "configurator/io/control/tp2_io.h"
#include "configurator/io/control/zr4l_io.h"
#include "configurator/io/control/zr_io.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/io/device_description_io.h"
#include "configurator/io/io_factory.h"
#include "configurator/model/device_persistence.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

namespace fs = std::filesystem;

namespace {

// Asks the I/O factory for a device known only by class and type number and checks what it built.
// It is also false if the factory returns nothing, since casting a null pointer gives null.
template <class T>
bool io_is(int32_t type)
{
    auto device = std::make_shared<CDALIDevice>();
    device->device_class = device_class::dali2_control_device;
    device->type = type;
    return dynamic_cast<T*>(create_device_io(device).get()) != nullptr;
}

TEST(FamilyRegistration, FactoryAndSettingsAndArchive)
{
    // The lookups below rely on this call: it enters the control families in the factories and in
    // the archive's class registry.
    install_control_device_io(platform::archive_classes());
    EXPECT_TRUE(io_is<DALI2_Sequencer_IO>(434));
    for (int32_t t : {413, 468}) EXPECT_TRUE(io_is<DALI_TP2_IO>(t)) << t;
    for (int32_t t : {383, 411, 433, 435, 456, 457, 478, 487}) EXPECT_TRUE(io_is<DALI2_ZR_IO>(t)) << t;
    for (int32_t t : {426, 477}) EXPECT_TRUE(io_is<DALI2_QVSwitch_IO>(t)) << t;
    for (int32_t t : {376, 380, 382}) EXPECT_TRUE(io_is<DALI2ZR4LIO>(t)) << t;
    for (int32_t t : {384, 408}) EXPECT_TRUE(io_is<DALIDrehGIO>(t)) << t;

    // Pairs a class name as stored in files with a check of the object's real type. The check is a
    // dynamic_cast, so it goes by the object made and not by the name it reports.
    const struct {
        const char* name;
        bool (*is)(const BaseDeviceSettings*);
    } classes[] = {
        {"DALI2Sequencer_DeviceSettings", [](const BaseDeviceSettings* s) { return dynamic_cast<const DALI2Sequencer_DeviceSettings*>(s) != nullptr; }},
        {"DALITP2_DeviceSettings", [](const BaseDeviceSettings* s) { return dynamic_cast<const DALITP2_DeviceSettings*>(s) != nullptr; }},
        {"DALIZR_NFCDeviceSettings", [](const BaseDeviceSettings* s) { return dynamic_cast<const DALIZR_NFCDeviceSettings*>(s) != nullptr; }},
        {"DALI2_QVW_DeviceSettings", [](const BaseDeviceSettings* s) { return dynamic_cast<const DALI2_QVW_DeviceSettings*>(s) != nullptr; }},
        {"DALI2ZR4LDeviceSettings_2", [](const BaseDeviceSettings* s) { return dynamic_cast<const DALI2ZR4LDeviceSettings_2*>(s) != nullptr; }},
        {"DALIROT_DeviceSettings", [](const BaseDeviceSettings* s) { return dynamic_cast<const DALIROT_DeviceSettings*>(s) != nullptr; }},
    };
    for (const auto& c : classes) {
        std::unique_ptr<BaseDeviceSettings> made = settings_classes().make(c.name);
        ASSERT_TRUE(c.is(made.get())) << c.name;
        auto& control = dynamic_cast<BaseDALI2ControlDeviceSettings&>(*made);
        // One bank cell and one parameter as markers: finding both again after the archive shows
        // that the contents came back along with the class.
        control.get_memory_bank(5)[40] = 0x40;
        control.set_parameter(6, 0x06);

        platform::CArchive out;
        // write_object stores the class name with the record, and read_object makes the object
        // from that name. This is why the read can ask for the base class and still get the
        // family's own.
        out.write_object(made.get());
        platform::CArchive in(out.buffer());
        const std::shared_ptr<BaseDeviceSettings> back = in.read_object<BaseDeviceSettings>();
        ASSERT_TRUE(c.is(back.get())) << c.name;
        const auto& read = dynamic_cast<const BaseDALI2ControlDeviceSettings&>(*back);
        EXPECT_EQ(read.find_bank(5)[40], 0x40) << c.name;
        EXPECT_EQ(read.get_parameter(6), 0x06) << c.name;
        // A clone made by a base class would lose the family's type, so the copy is put to the
        // same check.
        EXPECT_TRUE(c.is(made->clone().get())) << c.name;
    }
}

// The luminaire controller's record: written under the plain class name
// "Doviza_C31_controller_DeviceSettings", read back under it and, for files
// of earlier builds, under the name with its namespace as well; the
// controller is one of the maker's control devices, so its read and write
// carry the description-bank step.
TEST(FamilyRegistration, LuminaireControllerRecordAndDescriptionSteps)
{
    using c31 = doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings;
    install_control_device_io(platform::archive_classes());
    c31 made;
    made.get_memory_bank(5)[123] = 0x2A;
    platform::CArchive out;
    out.write_object(&made);
    const std::vector<uint8_t> bytes = out.buffer();
    const std::string plain = "Doviza_C31_controller_DeviceSettings";
    const std::string qualified = "doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings";
    // The plain name is the tail of the qualified one, so finding it proves nothing by itself. The
    // qualified name has to be shown absent as well.
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), qualified.begin(), qualified.end()), bytes.end());
    const auto at = std::search(bytes.begin(), bytes.end(), plain.begin(), plain.end());
    ASSERT_NE(at, bytes.end());
    const auto pos = static_cast<size_t>(at - bytes.begin());
    ASSERT_GE(pos, 2u);
    // The length word before the name counts exactly the plain name.
    EXPECT_EQ(bytes[pos - 2], plain.size());
    EXPECT_EQ(bytes[pos - 1], 0u);
    platform::CArchive in(bytes);
    const std::shared_ptr<BaseDeviceSettings> back = in.read_object<BaseDeviceSettings>();
    ASSERT_TRUE(dynamic_cast<c31*>(back.get()));
    EXPECT_EQ(dynamic_cast<const c31&>(*back).find_bank(5)[123], 0x2A);

    // The same record as earlier builds wrote it, under the qualified name.
    std::vector<uint8_t> renamed(bytes.begin(), bytes.begin() + static_cast<long>(pos) - 2);
    renamed.push_back(static_cast<uint8_t>(qualified.size()));
    renamed.push_back(0);
    renamed.insert(renamed.end(), qualified.begin(), qualified.end());
    renamed.insert(renamed.end(), at + static_cast<long>(plain.size()), bytes.end());
    platform::CArchive old_in(renamed);
    std::shared_ptr<BaseDeviceSettings> from_old;
    ASSERT_NO_THROW(from_old = old_in.read_object<BaseDeviceSettings>());
    ASSERT_TRUE(dynamic_cast<c31*>(from_old.get()));
    EXPECT_EQ(dynamic_cast<const c31&>(*from_old).find_bank(5)[123], 0x2A);
    // Nothing left over means that the reader took the longer name and the record behind it at
    // their right lengths.
    EXPECT_EQ(old_in.remaining(), 0u);
    // Stored again, it carries the plain name.
    platform::CArchive again;
    again.write_object(from_old.get());
    EXPECT_EQ(again.buffer(), bytes);

    // This service is a global hook, filled here for the description steps and set back to null at
    // the end so that later tests do not inherit it.
    tavrish_control_device_service() = is_tavrish_dali2_control_device_by_settings;
    auto device = std::make_shared<CDALIDevice>();
    device->device_class = device_class::dali2_control_device;
    device->type = 452;
    device->settings = std::make_shared<c31>();
    EXPECT_TRUE(is_tavrish_dali2_control_device(*device));
    const auto io = create_device_io(device);
    ASSERT_TRUE(io);
    // Looks for a step by name among those the I/O object offers for a read or a write; nothing is
    // run.
    const auto has_step = [&](io_actions kind, const std::string& name) {
        const auto steps = io->get_io_action_vector(kind, *device);
        return std::any_of(steps.begin(), steps.end(), [&](const io_action& a) { return a.name == name; });
    };
    EXPECT_TRUE(has_step(io_read, "Reading device description"));
    EXPECT_TRUE(has_step(io_write, "Writing device description"));
    tavrish_control_device_service() = nullptr;
}

void serialize_control_part(BaseDeviceSettings& s, platform::CArchive& ar)
{
    // The qualified call goes past the virtual function and writes the common control-device
    // record alone. Its length tells where the family's own part begins in the full record.
    dynamic_cast<BaseDALI2ControlDeviceSettings&>(s).BaseDALI2ControlDeviceSettings::Serialize(ar);
}

void serialize_gear_part(BaseDeviceSettings& s, platform::CArchive& ar)
{
    // The same for gear settings, whose common part is another class; the clock's row needs this
    // one.
    dynamic_cast<BaseDALI2Gear_DeviceSettings&>(s).BaseDALI2Gear_DeviceSettings::Serialize(ar);
}

// For each family this compares the end of a freshly made record byte for byte, then changes the
// version word in place to see which versions load. The class schema and the version word are
// separate numbers: the JT row has schema 4 and version 1.
TEST(FamilyRegistration, FamilyRecordsEndWithTheirVersionWords)
{
    // schema 0: no schema of the family's own to check.
    const struct {
        const char* name;
        uint16_t schema;
        // The bytes expected after the common record, low byte first. Where there are eight, a
        // second 32-bit word of 0 follows the version in a fresh object.
        std::vector<uint8_t> family_part;
        void (*base_part)(BaseDeviceSettings&, platform::CArchive&);
    } rows[] = {
        {"DALIZR_NFCDeviceSettings", 2, {2, 0, 0, 0, 0, 0, 0, 0}, serialize_control_part},
        {"DALIROT_DeviceSettings", 2, {2, 0, 0, 0, 0, 0, 0, 0}, serialize_control_part},
        {"DALIROTNFCBtn_DeviceSettings", 1, {1, 0, 0, 0}, serialize_control_part},
        {"DALI2ZR4LDeviceSettings_2", 1, {1, 0, 0, 0}, serialize_control_part},
        {"DALITP2_DeviceSettings", 3, {3, 0, 0, 0, 0, 0, 0, 0}, serialize_control_part},
        {"DALI2Sequencer_DeviceSettings", 0, {1, 0, 0, 0}, serialize_control_part},
        {"DALI2_QVW_DeviceSettings", 0, {1, 0, 0, 0}, serialize_control_part},
        {"DALI2_ROT_NFC_Nvt_DeviceSettings", 0, {1, 0, 0, 0}, serialize_control_part},
        {"ZephalBT5_Grp_Trm_DeviceSettings", 0, {1, 0, 0, 0}, serialize_control_part},
        {"ZephalBT5_Grp_Rcv_DeviceSettings", 0, {1, 0, 0, 0}, serialize_control_part},
        {"DALIQV2_DeviceSettings", 1, {1, 0, 0, 0}, serialize_control_part},
        {"DALI_JT_DeviceSettings", 4, {1, 0, 0, 0}, serialize_control_part},
        {"DALIRTC_DeviceSettings_2", 1, {1, 0, 0, 0}, serialize_gear_part},
    };
    install_control_device_io(platform::archive_classes());
    for (const auto& r : rows) {
        std::unique_ptr<BaseDeviceSettings> made = settings_classes().make(r.name);
        ASSERT_TRUE(made) << r.name;
        if (r.schema != 0) EXPECT_EQ(made->GetRuntimeClass()->stored_schema(), r.schema) << r.name;
        EXPECT_TRUE(made->GetRuntimeClass()->versionable()) << r.name;
        platform::CArchive out;
        made->Serialize(out);
        platform::CArchive base_only;
        r.base_part(*made, base_only);
        const std::vector<uint8_t>& all = out.buffer();
        // The sizes are settled first, because the slice below counts back from the end and needs
        // at least that many bytes.
        ASSERT_EQ(all.size(), base_only.buffer().size() + r.family_part.size()) << r.name;
        EXPECT_EQ(std::vector<uint8_t>(all.end() - static_cast<long>(r.family_part.size()), all.end()), r.family_part)
            << r.name;
        // A version word alone: an older one (0) loads, one newer than the
        // program's stops the load.
        if (r.family_part.size() == 4) {
            std::vector<uint8_t> older = all;
            older[base_only.buffer().size()] = 0;
            platform::CArchive older_in(older);
            std::unique_ptr<BaseDeviceSettings> loaded = settings_classes().make(r.name);
            EXPECT_NO_THROW(loaded->Serialize(older_in)) << r.name;
            EXPECT_EQ(older_in.remaining(), 0u) << r.name;
        }
        std::vector<uint8_t> newer = all;
        // 9 lies above the highest version in the table, 3, so one value serves as "newer" for all
        // the rows.
        newer[base_only.buffer().size()] = 9;
        platform::CArchive in(newer);
        std::unique_ptr<BaseDeviceSettings> refused = settings_classes().make(r.name);
        EXPECT_THROW(refused->Serialize(in), platform::CUserException) << r.name;
    }

    // The bridge's record is the common record alone.
    Zephal2Bridge_DeviceSettings bridge;
    platform::CArchive bridge_out;
    bridge.Serialize(bridge_out);
    platform::CArchive bridge_base;
    bridge.BaseDALI2ControlDeviceSettings::Serialize(bridge_base);
    // Equal buffers mean that the bridge adds not even a version word of its own.
    EXPECT_EQ(bridge_out.buffer(), bridge_base.buffer());

    // The class record in the network file carries the family's schema.
    DALIRTC_DeviceSettings_2 clock;
    platform::CArchive with_class;
    with_class.write_object(&clock);
    const std::vector<uint8_t>& bytes = with_class.buffer();
    const std::string name = "DALIRTC_DeviceSettings_2";
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    const auto pos = static_cast<size_t>(at - bytes.begin());
    ASSERT_GE(pos, 4u);
    // word schema, word name length, low bytes first
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(pos) - 4, at),
              (std::vector<uint8_t>{1, 0, static_cast<uint8_t>(name.size()), 0}));
    platform::CArchive with_class_in(bytes);
    EXPECT_TRUE(with_class_in.read_object<DALIRTC_DeviceSettings_2>());

    // The touch panel's button rectangles; a version-1 record's bank list.
    DALITP2_DeviceSettings panel;
    // One rectangle carries a negative coordinate, which must come back with its sign. The indices
    // 2 and 15 lie apart, so the position in the list is checked too.
    panel.geometry[2] = {10, 20, -5, 120};
    panel.geometry[15] = {0, 0, 100, 100};
    platform::CArchive panel_out;
    panel.Serialize(panel_out);
    platform::CArchive panel_in(panel_out.buffer());
    DALITP2_DeviceSettings panel_back;
    panel_back.Serialize(panel_in);
    EXPECT_EQ(panel_in.remaining(), 0u);
    EXPECT_EQ(panel_back.geometry, panel.geometry);
    // If no clone were made, the comparison would be against an empty geometry and fail as an
    // expectation instead of dereferencing a null pointer.
    EXPECT_EQ(panel.clone() ? static_cast<DALITP2_DeviceSettings&>(*panel.clone()).geometry : decltype(panel.geometry){},
              panel.geometry);
    platform::CArchive v1;
    panel.BaseDALI2ControlDeviceSettings::Serialize(v1);
    // A version-1 family part built by hand: version, number of banks, then the bank's number and
    // the bank. 0x104 must land in bank 4, as its low byte is 4.
    v1.write_u32(1);
    v1.write_u32(1);
    v1.write_u32(0x104);  // the low byte names the bank
    DALI2MemoryBank bank4(4);
    bank4[3] = 0x44;
    bank4.Serialize(v1);
    platform::CArchive v1_in(v1.buffer());
    DALITP2_DeviceSettings from_v1;
    from_v1.Serialize(v1_in);
    EXPECT_EQ(v1_in.remaining(), 0u);
    EXPECT_EQ(from_v1.find_bank(4)[3], 0x44);

    // An older ZR record: its banks in the family part's list, the flat
    // instance layout in the parameters.
    DALIZR_NFCDeviceSettings older;
    // In the flat layout a property has a run of cells with the instance number as offset: 60 + 1
    // = 61 is the primary group of instance 1.
    older.set_parameter(60 + 1, 0x07);  // instance 1 primary group
    platform::CArchive out;
    older.BaseDALI2ControlDeviceSettings::Serialize(out);
    out.write_u32(1);
    out.write_u32(1);
    out.write_u32(5);
    DALI2MemoryBank bank5(5);
    bank5[7] = 0x77;
    bank5.Serialize(out);
    platform::CArchive in(out.buffer());
    DALIZR_NFCDeviceSettings read;
    read.Serialize(in);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(read.find_bank(5)[7], 0x77);
    // Loading moves the value from parameter cell 61 into instance 1 and empties the cell, so it
    // does not exist in two places that could drift apart.
    EXPECT_EQ(read.get_instance_parameters(1).cells[instance_cell::primary_group], 0x07);
    EXPECT_FALSE(read.parameters.cells[61].has_value());
}

TEST(FamilyRegistration, TheQv2SensorAndTheClockSwitchOffTheirBasesSlots)
{
    CommonCSVData* row = nullptr;
    const uint32_t kind = 0;
    DALIQV2_DeviceSettings sensor;
    BaseDALI2ControlDeviceSettings control;
    EXPECT_FALSE(sensor.has_groups());
    EXPECT_TRUE(sensor.get_parameter_sections().empty());
    // The plain control settings do have sections, so the empty list above is the sensor's own
    // doing and not inherited.
    EXPECT_FALSE(control.get_parameter_sections().empty());
    EXPECT_FALSE(sensor.make_csv_data(row, kind));
    // The refused call must leave the caller's pointer untouched, so a caller finds null and not a
    // half-made row.
    EXPECT_EQ(row, nullptr);

    DALIRTC_DeviceSettings_2 clock;
    EXPECT_FALSE(clock.are_groups_editable());
    EXPECT_FALSE(clock.make_csv_data(row, kind));
    EXPECT_EQ(row, nullptr);
    // Not editable on its pages, but the clock is gear: its settings hold a
    // group mask as every DALI-2 gear's do, the previous one in cells 46..49.
    uint32_t groups = 0;
    EXPECT_FALSE(clock.get_groups(groups)) << "no mask before one is given";
    clock.set_groups(0x0024);
    // The second call moves the mask given before into cells 46 to 49, low byte first: 0x0024
    // leaves 0x24 in cell 46 and 0 in cell 47, while get_groups returns the new 0x8001.
    clock.set_groups(0x8001);
    ASSERT_TRUE(clock.get_groups(groups));
    EXPECT_EQ(groups, 0x8001u);
    EXPECT_EQ(clock.get_parameter(46), 0x24);
    EXPECT_EQ(clock.get_parameter(47), 0x00);
}

// The mark is dropped on the way in, not on the way out: the loaded object lacks it, while the
// stored one keeps it and so stays usable after saving. Parameter 34 is there to show that the
// other cells survive.
TEST(FamilyRegistration, QvSwitchForgetsTheUncheckedActivationMarkOnLoading)
{
    DALI2_QVW_DeviceSettings s;
    s.set_parameter(DALI2_QVW_DeviceSettings::unchecked_activation_cell, 1);
    s.set_parameter(34, 0x22);
    platform::CArchive out;
    s.Serialize(out);
    platform::CArchive in(out.buffer());
    DALI2_QVW_DeviceSettings back;
    back.Serialize(in);
    EXPECT_FALSE(back.parameters.cells[DALI2_QVW_DeviceSettings::unchecked_activation_cell].has_value());
    EXPECT_EQ(back.get_parameter(34), 0x22);
    // The object being stored keeps it.
    EXPECT_EQ(s.get_parameter(DALI2_QVW_DeviceSettings::unchecked_activation_cell), 1);
}

}  // namespace

namespace {

// A device record as the network file holds it, read back into a new node.
std::shared_ptr<CDALIDevice> loaded_again(const CDALIDevice& saved)
{
    platform::CArchive out;
    // Serialize serves storing and loading alike and is therefore not const; the cast lets a const
    // device be stored.
    const_cast<CDALIDevice&>(saved).Serialize(out);
    platform::CArchive in(out.buffer());
    auto loaded = std::make_shared<CDALIDevice>();
    loaded->Serialize(in);
    return loaded;
}

}  // namespace

// Stores devices that hold older settings classes and loads them again through loaded_again. The
// exchange happens during loading, through the conversion hook, so the saved objects themselves
// keep their old class.
TEST(FamilyRegistration, OlderClassesOfALoadedFileBecomeTheCurrentOnes)
{
    install_control_device_io(platform::archive_classes());
    // Sets the global conversion hook that device loading calls. It is cleared at the end of the
    // test, so that tests which do not expect a conversion are not affected.
    install_settings_conversion();

    // The rotary encoder's two mode banks move into its bank map.
    for (int32_t type : {384, 408}) {
        SCOPED_TRACE(type);
        auto saved = std::make_shared<CDALIDevice>(type, 5, device_class::dali2_control_device);
        auto old = std::make_shared<DALIDrehgeberDeviceSettings>();
        old->first_mode[3] = 0xFE;
        old->second_mode[3] = 0x81;
        old->set_parameter(6, 0xA1);
        saved->settings = old;
        const auto loaded = loaded_again(*saved);
        const auto* now = dynamic_cast<const DALIROT_DeviceSettings*>(loaded->settings.get());
        ASSERT_NE(now, nullptr) << loaded->settings->GetRuntimeClass()->m_lpszClassName;
        // first_mode becomes bank 2 and second_mode bank 3, with cell numbers unchanged: index 3
        // is found again in cell 3 of its bank.
        EXPECT_EQ(now->find_bank(2)[3], 0xFE);
        EXPECT_EQ(now->find_bank(3)[3], 0x81);
        EXPECT_EQ(now->get_parameter(6), 0xA1);
    }

    // The ZR module's flat instance cells become its instance images.
    for (int32_t type : {376, 380, 382}) {
        SCOPED_TRACE(type);
        auto saved = std::make_shared<CDALIDevice>(type, 5, device_class::dali2_control_device);
        auto old = std::make_shared<DALI2ZR4LDeviceSettings>();
        old->set_parameter(25, 4);
        // The enabled marks start at parameter 56, so instance 2 sits in cell 58. Instance 1 was
        // given no mark and must come back inactive, which would expose a shift by one.
        old->set_parameter(56 + 2, 0xFF);  // instance 2 enabled
        saved->settings = old;
        const auto loaded = loaded_again(*saved);
        auto* now = dynamic_cast<DALI2ZR4LDeviceSettings_2*>(loaded->settings.get());
        ASSERT_NE(now, nullptr) << loaded->settings->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(now->get_parameter(25), 4);
        EXPECT_TRUE(now->is_instance_active(2));
        EXPECT_FALSE(now->is_instance_active(1));
    }

    // The JT device of an older file holds the plain control-device
    // settings: it comes back as JT settings with every part of them.
    {
        // The plain control settings are stored under their own class name here, so that class has
        // to be known to the archive before the record can be read back.
        register_settings_archive_classes(platform::archive_classes());
        auto saved = std::make_shared<CDALIDevice>(417, 5, device_class::dali2_control_device);
        auto old = std::make_shared<BaseDALI2ControlDeviceSettings>();
        old->set_parameter(6, 0x42);
        old->get_memory_bank(3)[0] = 0x60;
        old->get_memory_bank(3)[94] = 0x01;  // the colour temperature inverted
        saved->settings = old;
        const auto loaded = loaded_again(*saved);
        const auto* now = dynamic_cast<const DALI_JT_DeviceSettings*>(loaded->settings.get());
        ASSERT_NE(now, nullptr) << loaded->settings->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(now->get_parameter(6), 0x42);
        EXPECT_EQ(now->find_bank(3)[94], 0x01);
        EXPECT_EQ(now->find_bank(3)[0], 0x60);
        // Another control device keeps the plain settings.
        auto plain = std::make_shared<CDALIDevice>(420, 5, device_class::dali2_control_device);
        plain->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
        // Compares the exact type. A dynamic_cast would accept a derived class as well and so miss
        // a device that was wrongly given JT settings.
        EXPECT_EQ(typeid(*loaded_again(*plain)->settings), typeid(BaseDALI2ControlDeviceSettings));
    }

    // Held by a device of another type, the older classes move on just the
    // same: saved again, the file holds the current class.
    {
        // Type 413 is none of the rotary encoder types, so the older class itself must trigger the
        // exchange. For the JT device above it is the other way round: its plain class is shared,
        // and the type 417 decides.
        auto other = std::make_shared<CDALIDevice>(413, 5, device_class::dali2_control_device);
        auto old = std::make_shared<DALIDrehgeberDeviceSettings>();
        old->first_mode[3] = 0x5A;
        other->settings = old;
        const auto loaded = loaded_again(*other);
        const auto* now = dynamic_cast<const DALIROT_DeviceSettings*>(loaded->settings.get());
        ASSERT_NE(now, nullptr) << loaded->settings->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(now->find_bank(2)[3], 0x5A);
        // A second pass through the archive starts from the converted object and shows that the
        // current class is stored and read under its own name.
        const auto again = loaded_again(*loaded);
        EXPECT_NE(dynamic_cast<const DALIROT_DeviceSettings*>(again->settings.get()), nullptr);
    }
    for (const auto& [type, cls] : {std::pair{384, device_class::dali2_control_device}, std::pair{380, 0}}) {
        SCOPED_TRACE(type);
        auto other = std::make_shared<CDALIDevice>(type, 5, cls);
        auto old = std::make_shared<DALI2ZR4LDeviceSettings>();
        old->set_parameter(25, 4);
        other->settings = old;
        const auto loaded = loaded_again(*other);
        const auto* now = dynamic_cast<const DALI2ZR4LDeviceSettings_2*>(loaded->settings.get());
        ASSERT_NE(now, nullptr) << loaded->settings->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(now->get_parameter(25), 4);
    }

    // Back to no conversion, as the hook outlives this test.
    persistence_hooks().convert_settings = nullptr;
}

namespace {

// The rotary families' mode lists come from their settings' bank-0 cells
// once the library is installed; anything short of them keeps the named
// modes.
TEST(FamilyRegistration, RotaryModeListsFromTheSettingsCells)
{
    install_control_device_io(platform::archive_classes());
    using entries = std::vector<operating_mode_entry>;
    // Builds a rotary device with a valid firmware number and the given cells in bank 0 of its
    // settings. The settings class is passed in separately from the type, so the cases can also
    // pair a type with a class that does not belong to it.
    const auto rotary = [](int32_t type, std::shared_ptr<BaseDALI2ControlDeviceSettings> settings,
                           std::initializer_list<std::pair<uint8_t, uint8_t>> cells) {
        auto d = std::make_shared<CDALIDevice>(type, 5, device_class::dali2_control_device);
        d->firmware = 0x0200;
        d->set_valid(device_valid::firmware);
        for (const auto& [cell, value] : cells) settings->get_memory_bank(0)[cell] = value;
        d->settings = std::move(settings);
        return d;
    };
    const auto rot = [] { return std::make_shared<DALIROT_DeviceSettings>(); };
    const auto nvt = [] { return std::make_shared<DALI2_ROT_NFC_Nvt_DeviceSettings>(); };
    // Makes the expected list from a device without settings, which yields the six named modes,
    // and picks entries by bit number. Bit n stands for mode 160 + n. The default -1 matches no
    // mode, so no entry is marked as current.
    const auto named = [](std::initializer_list<unsigned> bits, int current = -1) {
        entries all, out;
        std::vector<operating_mode_entry> six;
        auto plain = std::make_shared<CDALIDevice>(473, 5, device_class::dali2_control_device);
        get_device_operating_modes(*plain, six);
        for (unsigned b : bits) {
            operating_mode_entry e = six.at(b);
            e.current = e.mode == current;
            out.push_back(e);
        }
        return out;
    };
    // For the encoder, cell 0xA5 is the high byte of the mode mask, 0xA6 the low byte and 0xA7 the
    // current mode. With 0x00, 0b10101 and 162, the bits 0, 2 and 4 give modes 160, 162 and 164,
    // with 162 marked.
    const struct {
        const char* what;
        std::shared_ptr<CDALIDevice> device;
        entries modes;
    } cases[] = {
        {"rotary encoder: the mask's modes in bit order, the current one marked",
         rotary(408, rot(), {{0xA5, 0x00}, {0xA6, 0b10101}, {0xA7, 162}}), named({0, 2, 4}, 162)},
        {"a bit past the named modes: 'Mode n', first when current",
         rotary(408, rot(), {{0xA5, 0x01}, {0xA6, 0b11}, {0xA7, 168}}),
         [&] {
             entries e = named({0, 1});
             // Cell 0xA5 = 0x01 sets bit 8 of the mask, mode 160 + 8 = 168. It has no name of its
             // own, and as the current mode it moves ahead of modes 160 and 161.
             e.insert(e.begin(), {168, L"Mode 168", true});
             return e;
         }()},
        {"a bit past the named modes, not current: in its place",
         rotary(408, rot(), {{0xA5, 0x80}, {0xA6, 0b1}, {0xA7, 160}}),
         [&] {
             entries e = named({0}, 160);
             // Cell 0xA5 = 0x80 sets bit 15, mode 175. Since it is not the current mode, it stays
             // behind mode 160 in bit order.
             e.push_back({175, L"Mode 175", false});
             return e;
         }()},
        {"one mode cell absent: the six named modes", rotary(408, rot(), {{0xA5, 0x00}, {0xA6, 0b1}}),
         named({0, 1, 2, 3, 4, 5})},
        {"settings of another class: the six named modes",
         rotary(408, nvt(), {{0xA5, 0x00}, {0xA6, 0b1}, {0xA7, 160}}), named({0, 1, 2, 3, 4, 5})},
        {"rotary NFC unit: the bits of its mask byte", rotary(473, nvt(), {{165, 0b100110}}), named({1, 2, 5})},
        {"rotary NFC unit without the byte: all six", rotary(473, nvt(), {}), named({0, 1, 2, 3, 4, 5})},
        {"rotary NFC unit with other settings: all six", rotary(473, rot(), {{165, 0b1}}), named({0, 1, 2, 3, 4, 5})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list starts with a leftover entry, so the function has to replace the content and
        // not append to it.
        entries out{{1, L"stale", true}};
        get_device_operating_modes(*c.device, out);
        EXPECT_EQ(out, c.modes);
    }
}

}  // namespace

namespace {

// Restore Delivery State on the ZR NFC family: offered for the NFC article
// only; an offline device takes the factory content without a frame.
TEST(FamilyRegistration, ZrNfcDeliveryStateForTheNfcArticleOnly)
{
    install_control_device_io(platform::archive_classes());
    // Article number and suffix count only together with their validity bits, so the helper sets
    // both. Offline lets a restore finish on the settings alone, without a bus.
    const auto zr = [](int32_t type, int32_t article, const char* suffix) {
        auto d = std::make_shared<CDALIDevice>(type, 5, device_class::dali2_control_device);
        d->article_number = article;
        d->set_valid(device_valid::article_number);
        d->article_suffix = suffix;
        d->set_valid(device_valid::article_suffix);
        d->settings = std::make_shared<DALIZR_NFCDeviceSettings>();
        d->set_offline(true);
        return d;
    };
    const struct {
        const char* what;
        std::shared_ptr<CDALIDevice> device;
        bool offered;
    } offers[] = {
        {"the NFC article with '-NFC'", zr(411, catalogue_article::zr_nfc, "-NFC"), true},
        {"the NFC article without a suffix", zr(456, catalogue_article::zr_nfc, ""), true},
        {"another suffix", zr(411, catalogue_article::zr_nfc, "-2-int"), false},
        {"another article", zr(411, catalogue_article::Z(3), ""), false},
    };
    for (const auto& c : offers) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(can_restore_delivery_state(c.device), c.offered);
        // The restore itself must refuse the same devices as the query does, so a caller that
        // skips the query cannot put factory content on an article it is not meant for.
        EXPECT_EQ(restore_delivery_state(c.device), c.offered);
    }
    auto unknown_suffix = zr(411, catalogue_article::zr_nfc, "");
    // The suffix text is empty here too, but its validity bit is gone. Unknown is not the same as
    // empty: an empty suffix known to be valid is accepted above, this one is not.
    unknown_suffix->validity.clear_bits_from_mask(device_valid::article_suffix);
    EXPECT_FALSE(can_restore_delivery_state(unknown_suffix));
    EXPECT_FALSE(can_restore_delivery_state(nullptr));
    auto other_family = zr(411, catalogue_article::zr_nfc, "-NFC");
    // Type, article and suffix all fit; the settings class alone is wrong, and that is enough to
    // refuse.
    other_family->settings = std::make_shared<DALI2_ROT_NFC_Nvt_DeviceSettings>();
    EXPECT_FALSE(can_restore_delivery_state(other_family));

    // The factory content: four inputs, bank 27 of type 435, four push buttons.
    auto d = zr(435, catalogue_article::zr_nfc, "-NFC");
    auto& s = static_cast<DALIZR_NFCDeviceSettings&>(*d->settings);
    s.get_memory_bank(9)[3] = 0x55;  // another bank stays as it was
    // Given a value beforehand, so the 0 found after the restore must have been written by it.
    // Bank 9 is the counterpart: not part of the factory content, it must keep its 0x55.
    s.set_parameter(0, 0x0F);
    ASSERT_TRUE(restore_delivery_state(d));
    EXPECT_EQ(s.get_parameter_u32(0), 0u);
    EXPECT_EQ(s.get_parameter(5), 0xFF);
    EXPECT_EQ(s.get_parameter(7), 3);
    EXPECT_EQ(s.get_parameter(25), 4);
    EXPECT_EQ(s.find_bank(2)[0], 0x1F);
    EXPECT_FALSE(s.find_bank(2)[1].has_value()) << "the lock byte stays absent";
    EXPECT_EQ(s.find_bank(2)[31], 0x00);
    EXPECT_TRUE(s.find_bank(3).has_values(2, 253));
    EXPECT_EQ(s.find_bank(3)[254], 0x00);
    // The function code of each input, in cell 13 of its bank. Input i has bank 4 + i, so banks 4
    // to 7 hold 0x06, 0x0A, 0x0A and 0x0D.
    const uint8_t functions[] = {0x06, 0x0A, 0x0A, 0x0D};
    for (uint8_t input = 0; input < 4; ++input) {
        SCOPED_TRACE(input);
        const DALI2MemoryBank& bank = s.find_bank(static_cast<uint8_t>(4 + input));
        EXPECT_EQ(bank[0], 0x26);
        EXPECT_EQ(bank[13], functions[input]);
        EXPECT_EQ(bank[34], 0x00);
        EXPECT_EQ(bank[35], 0xFF);
        EXPECT_FALSE(bank[39].has_value());
    }
    // Four inputs use banks 4 to 7, so a bank 8 would mean one input too many.
    EXPECT_FALSE(s.has_memory_bank(8));
    EXPECT_EQ(s.find_bank(27)[0], 0x1A);
    EXPECT_EQ(s.find_bank(27)[26], 0x01);
    EXPECT_EQ(s.find_bank(9)[3], 0x55);
    for (uint8_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(int(i));
        EXPECT_TRUE(s.is_instance_active(i));
        EXPECT_EQ(s.get_instance_parameters(i)[instance_cell::type], 1);
        EXPECT_EQ(s.get_instance_parameters(i)[instance_cell::event_filter], 0xF4);
        EXPECT_EQ(s.get_instance_parameters(i)[instance_cell::variables + 5], 20) << "stuck timer";
    }
    // A device of two inputs gets two input banks, one of another type no
    // bank 27.
    auto two = zr(457, catalogue_article::zr_nfc, "-2L-PS");
    // Called directly here, below restore_delivery_state, since the content is of interest and not
    // whether it is offered. Two inputs fill banks 4 and 5, so bank 6 must not exist.
    ASSERT_TRUE(set_zr_nfc_default_configuration(*two));
    const auto& t = static_cast<DALIZR_NFCDeviceSettings&>(*two->settings);
    EXPECT_TRUE(t.has_memory_bank(5));
    EXPECT_FALSE(t.has_memory_bank(6));
    EXPECT_FALSE(t.has_memory_bank(27));
}

}  // namespace

// A clock saved by an older program holds its settings in the older class:
// the file loads, the clock gets the current class with the banks' cells,
// and saving writes the current class.
TEST(FamilyRegistration, OlderClockSettingsLoadAsTheCurrentClass)
{
    install_control_device_io(platform::archive_classes());
    install_settings_conversion();

    auto saved = std::make_shared<CDALIDevice>(328, 5, device_class::control_gear);
    auto old = std::make_shared<DALIRTC_DeviceSettings>();
    // Schedule, jobs and latitude come before the banks in the old record, as the hand-written one
    // in OlderClockRecordVersions shows. Giving the lists content makes the reader step over
    // entries of real length before it reaches the banks checked below.
    old->schedule.push_back({0x41, 0x7F, 6, 30, 0xFF, 0xFE});
    old->delayed_jobs.push_back({1, 600, 0x81, 0xFE, 0x81, 0});
    old->latitude = 48'137'000;
    DALIMemoryBank work(3);
    work.cells[22] = 0x12;
    work.cells[23] = 0x34;
    old->banks.emplace(3, work);
    DALIMemoryBank scheduler(4);
    scheduler.cells[0] = 9;
    old->banks.emplace(4, scheduler);
    saved->settings = old;

    const auto loaded = loaded_again(*saved);
    ASSERT_NE(loaded->settings, nullptr);
    const auto* now = dynamic_cast<const DALIRTC_DeviceSettings_2*>(loaded->settings.get());
    ASSERT_NE(now, nullptr) << loaded->settings->GetRuntimeClass()->m_lpszClassName;
    EXPECT_EQ(now->get_memory_bank(3).cells[22], 0x12);
    EXPECT_EQ(now->get_memory_bank(3).cells[23], 0x34);
    // A cell absent from the old bank stays absent after the exchange and does not turn into a 0,
    // which would look like a value read from the device.
    EXPECT_FALSE(now->get_memory_bank(3).cells[24].has_value());
    EXPECT_EQ(now->get_memory_bank(4).cells[0], 9);

    const auto again = loaded_again(*loaded);
    // The class name is compared as text, because that name is what the next program to open the
    // file goes by.
    EXPECT_STREQ(again->settings->GetRuntimeClass()->m_lpszClassName, "DALIRTC_DeviceSettings_2");
    EXPECT_EQ(again->settings_as<DALIRTC_DeviceSettings_2>()->get_memory_bank(3).cells[22], 0x12);

    persistence_hooks().convert_settings = nullptr;
}

// The older record's versions: each reads the fields it has and no more; a
// newer one is refused.
TEST(FamilyRegistration, OlderClockRecordVersions)
{
    // Which groups of fields a record version brings with it. Versions 3 and 4 have equal flags,
    // since version 4 adds just a single byte that is not checked here.
    struct record_case {
        uint32_t version;
        bool has_jobs, has_coordinates, has_banks;
    };
    const record_case cases[] = {{1, false, false, false}, {2, true, false, false}, {3, true, true, false},
                                 {4, true, true, false}, {5, true, true, true}};
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.version);
        // The record is written field by field instead of by the class, so it can take the shape
        // of each older version. The blocks below add up: a version has everything of the versions
        // before it plus its own fields.
        platform::CArchive out;
        DALIRTC_DeviceSettings root;
        root.BaseDeviceSettings::Serialize(out);
        out.write_u32(c.version);
        out.write_u32(0xA5A5A5A5);
        for (uint8_t b : {1, 2, 3, 4}) out.write_u8(b);
        out.write_u32(1);
        out.write_u32(1);
        for (uint8_t b : {0x41, 0x7F, 6, 30, 0xFF, 0xFE}) out.write_u8(b);
        if (c.version >= 2) {
            // From version 2 on there is one byte and then the list of delayed jobs, here one with
            // a delay of 600. In a version-1 record the list must stay empty after loading.
            out.write_u8(7);
            out.write_u32(1);
            out.write_u32(1);
            out.write_u8(1);
            out.write_u32(600);
            for (uint8_t b : {0x81, 0xFE, 0x81, 0}) out.write_u8(b);
        }
        if (c.version >= 3) {
            // The longitude is the second of the two words. With -1 in the first, reading them in
            // the wrong order would give a longitude of -1 instead of 11500000.
            out.write_i32(-1);
            out.write_i32(11'500'000);
        }
        if (c.version >= 4) out.write_u8(9);
        if (c.version >= 5) {
            // The bank list closes the record: one entry, its number 3 and then the bank. Any
            // field before it read at the wrong length would spoil the count or the cell value
            // checked below.
            out.write_u32(1);
            out.write_i32(3);
            DALIMemoryBank bank(3);
            bank.cells[22] = 0x12;
            bank.Serialize(out);
        }
        platform::CArchive in(out.buffer());
        DALIRTC_DeviceSettings read;
        read.Serialize(in);
        EXPECT_EQ(read.header, 0xA5A5A5A5u);
        EXPECT_EQ(read.bytes, (std::array<uint8_t, 4>{1, 2, 3, 4}));
        ASSERT_EQ(read.schedule.size(), 1u);
        EXPECT_EQ(read.schedule[0][5], 0xFE);
        EXPECT_EQ(read.delayed_jobs.size(), c.has_jobs ? 1u : 0u);
        if (c.has_jobs) EXPECT_EQ(read.delayed_jobs[0].delay, 600u);
        EXPECT_EQ(read.longitude, c.has_coordinates ? 11'500'000 : 0);
        ASSERT_EQ(read.banks.size(), c.has_banks ? 1u : 0u);
        if (c.has_banks) EXPECT_EQ(read.banks.at(3).cells[22], 0x12);
    }

    platform::CArchive newer;
    DALIRTC_DeviceSettings root;
    root.BaseDeviceSettings::Serialize(newer);
    // Nothing follows the version word 6, so the refusal has to come from the word itself and
    // before any field is read.
    newer.write_u32(6);
    platform::CArchive in(newer.buffer());
    DALIRTC_DeviceSettings read;
    EXPECT_THROW(read.Serialize(in), platform::CUserException);
}

namespace {

// A network on the virtual bus with the JT device (bank 3 reaching cell 94,
// the colour temperature inverted) and a light behind it in the file.
std::shared_ptr<CDALINetwork> network_with_jt()
{
    auto network = doc_test::sim_network(L"Halle", 0);
    auto jt = std::make_shared<CDALIDevice>(417, 4, device_class::dali2_control_device, 0, network);
    jt->name = L"JT";
    auto s = std::make_shared<DALI_JT_DeviceSettings>();
    s->set_parameter(6, 0x42);
    // Cell 0 gives the bank's last cell, 0x60 = 96, so cell 94 lies within the bank.
    s->get_memory_bank(3)[0] = 0x60;
    s->get_memory_bank(3)[94] = 0x01;
    jt->settings = s;
    network->add_child(jt);
    // The light comes after the JT device in the file. If the JT record were read four bytes too
    // long or too short, this device's name, address and groups would come out wrong or the file
    // would not open.
    auto light = std::make_shared<CDALIDevice>(0, 9, 0, 0, network);
    light->name = L"Leuchte danach";
    light->groups = 0x0204;
    network->add_child(light);
    return network;
}

}  // namespace

// The JT record in a network file is the control-device record and then the
// version word 1 under class schema 4; files of earlier builds (schema 3,
// no word) open with every device; a newer word refuses the file.
TEST(FamilyRegistration, JtRecordsOfBothLayoutsOpen)
{
    doc_test::install_services();
    install_control_device_io(platform::archive_classes());
    // The classes a file names: those of the program's start-up with the
    // control families.
    static const platform::archive_class_registry* classes = [] {
        // Built once and kept for the rest of the program, as the read options hold just a pointer
        // to it.
        auto* r = doc_test::new_class_registry();
        install_control_device_io(*r);
        return r;
    }();
    network_read_options options;
    options.classes = classes;

    std::vector<uint8_t> body = write_network_body({network_with_jt()});
    const std::string name = "DALI_JT_DeviceSettings";
    const auto at = std::search(body.begin(), body.end(), name.begin(), name.end());
    ASSERT_NE(at, body.end());
    const auto name_at = static_cast<size_t>(at - body.begin());
    // word schema, word name length
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + static_cast<long>(name_at) - 4, at),
              (std::vector<uint8_t>{4, 0, static_cast<uint8_t>(name.size()), 0}));
    // Must hold the same cells as the settings in network_with_jt, because the length of its
    // common record is used to find the version word in the file.
    DALI_JT_DeviceSettings alone;
    alone.set_parameter(6, 0x42);
    alone.get_memory_bank(3)[0] = 0x60;
    alone.get_memory_bank(3)[94] = 0x01;
    platform::CArchive base;
    alone.BaseDALI2ControlDeviceSettings::Serialize(base);
    // The record starts right after the class name, so the version word lies at the end of the
    // name plus the length of the common record.
    const size_t word_at = name_at + name.size() + base.buffer().size();
    ASSERT_LE(word_at + 4, body.size());
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + static_cast<long>(word_at), body.begin() + static_cast<long>(word_at) + 4),
              (std::vector<uint8_t>{1, 0, 0, 0}));

    std::vector<uint8_t> earlier = body;
    earlier[name_at - 4] = 3;
    // An earlier file is the same body with schema 3 and without the four bytes of the version
    // word. The schema is what tells the reader whether to expect the word, so the two changes
    // belong together.
    earlier.erase(earlier.begin() + static_cast<long>(word_at), earlier.begin() + static_cast<long>(word_at) + 4);
    std::vector<uint8_t> newer = body;
    // The low byte of the version word goes from 1 to 2, one above the version written here; the
    // schema stays at 4.
    newer[word_at] = 2;

    const struct {
        const char* what;
        const std::vector<uint8_t>* body;
    } layouts[] = {{"this build's file", &body}, {"an earlier build's file, no version word", &earlier}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        const fs::path path = fs::path(testing::TempDir()) / "jt_layout.dnc";
        save_network_file(path, stored_network_file(*l.body, 1));
        const network_list loaded = open_network_file(path, {}, options);
        fs::remove(path);
        ASSERT_EQ(loaded.size(), 1u);
        const auto& children = loaded[0]->get_children();
        // Two children in their old order: the JT device first, then the light whose values show
        // that reading went on at the right byte.
        ASSERT_EQ(children.size(), 2u);
        const auto* jt = dynamic_cast<const DALI_JT_DeviceSettings*>(children[0]->settings.get());
        ASSERT_NE(jt, nullptr);
        EXPECT_EQ(jt->get_parameter(6), 0x42);
        EXPECT_EQ(jt->find_bank(3)[0], 0x60);
        EXPECT_EQ(jt->find_bank(3)[94], 0x01);
        EXPECT_EQ(children[1]->name, L"Leuchte danach");
        EXPECT_EQ(children[1]->short_address, 9);
        EXPECT_EQ(children[1]->groups, 0x0204);
    }
    // The whole file is refused with message 922 and not just the one record. Reaching the line
    // after the call counts as a failure.
    try {
        read_network_file(stored_network_file(newer, 1), {}, options);
        ADD_FAILURE() << "a file with a newer JT record opened";
    } catch (const network_file_error& e) {
        EXPECT_EQ(e.message_id(), 922u) << "The network file is created with newer version!";
    }
}
