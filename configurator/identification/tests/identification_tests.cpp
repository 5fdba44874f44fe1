/*
 * Runs the identification reads of CDALIDevice against a scripted bus and compares the identity
 * fields, the validity bits and the frames on the wire with known bytes. A bus test fills memory
 * bank cells or sets the Korrel table hook, adds a device through the network and then starts the
 * read. The maker code has to be set before the read where production data is expected, because it
 * decides whether those cells are fetched. The hooks are shared by the whole program, so the
 * fixture resets them after each test. Tests of pure derivations build a CDALIDevice directly and
 * use no bus.
 */
#include "configurator/identification/identification.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "configurator/identification/tests/scripted_bus.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/progress_tracker.h"

namespace {

std::vector<uint8_t> text_bytes(const std::string& s) { return {s.begin(), s.end()}; }

class Identification : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The hooks outlive the fixture, and some tests install lambdas that capture their local
        // variables. Left in place, these would refer to dead objects in the next test.
        identification_hooks() = {};
        tree_services() = {};
    }

    // Moves the bus to the address of the new device, so that device is the one that gets answers.
    // A test that wants silence has to change bus->short_address after this call.
    device_ptr add(int type, int cls, uint8_t address = 5)
    {
        bus->short_address = address;
        return network->get_or_add_sub_device(type, address, cls);
    }

    // A DALI-1 gear of the maker: banks 0 and 2 as such devices fill them.
    void fill_gear_banks()
    {
        bus->version = 0x04;
        // From cell 3 on: six bytes of GTIN (cells 3 to 8), two of firmware (9 and 10) and four of
        // identification number (11 to 14). The last byte lands in cell 14, which is 0x0E.
        bus->fill(0, 3, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0x02, 0x10, 0x00, 0x12, 0x34, 0x56}, 0x0E);
        // The vector starts at cell 11, so an index is the cell number minus 11. Its 23 zero bytes
        // cover cells 11 to 33, and the suffix appended later begins at cell 34.
        std::vector<uint8_t> bank2(34 - 11, 0);
        const std::vector<uint8_t> production{7, 3, 12, 24, 9, 'c', 0, 0, 0, 0x77};
        std::copy(production.begin(), production.end(), bank2.begin());
        const std::vector<uint8_t> article{0x00, 0x01, 0x88, 0x94};  // 100500
        // The article number takes cells 30 to 33, high byte first: 0x00018894 is 100500.
        std::copy(article.begin(), article.end(), bank2.begin() + (30 - 11));
        auto suffix = text_bytes("-HS");
        // The zero byte ends the suffix text in the bank.
        suffix.push_back(0);
        bank2.insert(bank2.end(), suffix.begin(), suffix.end());
        bus->fill(2, 11, bank2);
    }

    // A DALI-2 device: bank 0 cells 3..27 and the maker cells 140..164.
    void fill_dali2_bank0(uint8_t part_count_cell_24, uint8_t part_count_cell_25, uint8_t index_cell_26)
    {
        // The assembly is stored as an index here, not as a letter: 2 stands for 'a' + 2, which is
        // 'c'. The 25 bytes fill cells 3 to 27 without a gap, so inserting one would shift all
        // that follow.
        std::vector<uint8_t> cells{0x04, 0x01, 0x02, 0x03, 0x04, 0x05,  // GTIN
                                   0x01, 0x07,                          // firmware
                                   0, 0, 0, 1, 0xDE, 0xAD, 0xBE, 0xEF,  // identification number
                                   0x21, 2,                             // pcb, assembly 'c'
                                   0, 0, 0, part_count_cell_24, part_count_cell_25, index_cell_26, 0};
        bus->fill(0, 3, cells);
        std::vector<uint8_t> maker{13, 4, 0, 0x00, 0x01, 0x86, 0xA0};  // product 13, build 4, article 100000
        for (char c : std::string("ABCDE")) maker.push_back(static_cast<uint8_t>(c));
        // Pads up to cell 162 so that the production year lands in cell 163 and the week in 164.
        // The first padding byte also ends the suffix, which starts at cell 147.
        maker.resize(163 - 140, 0);
        maker.push_back(25);  // production year
        maker.push_back(7);   // production week
        bus->fill(0, 140, maker);
    }

    std::shared_ptr<scripted_bus> bus = std::make_shared<scripted_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>(bus);
};

TEST_F(Identification, Dali1GearReadsBank0AndTheMakersProductionBank)
{
    struct Case {
        int32_t oem;
        bool production;
    };
    // The maker code decides about bank 2: codes 1 and 2 lead to the production data, code 0
    // leaves it unread although the bank is filled in all three cases.
    for (const Case c : {Case{1, true}, Case{2, true}, Case{0, false}}) {
        // Each case needs a fresh node, because a read does not clear fields and production data
        // from the case before would still count as valid.
        network->clear_children();
        bus->wire.clear();
        fill_gear_banks();
        const device_ptr d = add(17, 0);
        d->set_oem_code(c.oem, true);
        counting_progress progress;
        ASSERT_TRUE(d->read_identification(&progress)) << c.oem;

        EXPECT_EQ(bus->wire.front().data, 0x0B97u);  // QUERY VERSION NUMBER to address 5
        // One progress step is expected for each message on the wire, the version query included.
        EXPECT_EQ(progress.steps, static_cast<int>(bus->wire.size()));
        // The progress object lives only for this loop pass, so the device must have dropped its
        // pointer to it when the read returns.
        EXPECT_EQ(d->progress_tracker, nullptr);
        EXPECT_EQ(d->version_number, 0x04);
        EXPECT_EQ(d->gtin, 0x0123456789AB);
        EXPECT_EQ(d->firmware, 0x0210);
        EXPECT_EQ(d->ident_low, 0x00123456u);
        EXPECT_TRUE(d->is_valid(device_valid::gtin | device_valid::firmware | device_valid::ident));
        const uint32_t production = device_valid::product_code | device_valid::build | device_valid::prod_week |
                                    device_valid::prod_year | device_valid::pcb | device_valid::assembly |
                                    device_valid::article_number | device_valid::article_suffix;
        EXPECT_EQ(d->is_valid(production), c.production) << c.oem;
        // Basic bank 0 data alone does not set ident_read for this gear; the production data has
        // to be read as well.
        EXPECT_EQ(d->ident_read, c.production);
        if (!c.production) continue;
        EXPECT_EQ(d->product_code, 7);
        EXPECT_EQ(d->build, 3);
        EXPECT_EQ(d->prod_week, 12);
        EXPECT_EQ(d->prod_year, 24);
        EXPECT_EQ(d->pcb, 9);
        EXPECT_EQ(d->assembly, 'c');
        EXPECT_EQ(d->article_number, 100500);
        EXPECT_EQ(d->article_suffix, "-HS");
        EXPECT_TRUE(d->is_production_data_complete());
    }
}

TEST_F(Identification, ReadsNeverClearWhatTheDeviceDidNotGive)
{
    const device_ptr d = add(17, 0);
    d->gtin = 42;
    d->version_number = 0x04;
    // With the version preset as valid, the node already has its DALI-1 layout before the read.
    // The GTIN of 42 is a value that the bank does not hold, so it can only survive by being left
    // alone.
    d->set_valid(device_valid::gtin | device_valid::version_number);
    bus->fill(0, 9, {0x03, 0x01}, 0x0E);  // firmware only; GTIN cells absent
    EXPECT_TRUE(d->read_gear_identification());
    EXPECT_EQ(d->gtin, 42);
    EXPECT_EQ(d->firmware, 0x0301);
    EXPECT_FALSE(d->is_valid(device_valid::ident));

    // A device that never answers: nothing changes and the read says so.
    const device_ptr silent = add(17, 0, 9);
    silent->set_oem_code(1, true);
    const uint32_t before = silent->validity.to_ulong() & 0xFFFFFFFF;
    // Moves the bus away from address 9 after add() had set it there, so that no query to the
    // device is answered.
    bus->short_address = 20;
    EXPECT_FALSE(silent->read_identification());
    EXPECT_EQ(silent->validity.to_ulong() & 0xFFFFFFFF, before);
}

TEST_F(Identification, DevicesWithoutShortAddressAreNotReadByBroadcast)
{
    // One class for each way of reading: 0 is control gear, 257 a DALI-2 control device and 5 a
    // Korrel device. The wire has to stay empty, since answers to a broadcast would come from
    // other devices and end up in this node.
    for (const int cls : {0, 257, 5}) {
        const device_ptr d = add(17, cls, 255);
        bus->wire.clear();
        EXPECT_FALSE(d->read_identification()) << cls;
        EXPECT_TRUE(bus->wire.empty()) << cls;
    }
}

TEST_F(Identification, Dali2ControlDeviceReadsBank0AndMakerCellsWith24BitFrames)
{
    fill_dali2_bank0(1, 0, 0);
    const device_ptr d = add(20, 257);
    // Without the maker code the cells from 140 on would not be expected in the node.
    d->set_oem_code(1, true);
    ASSERT_TRUE(d->read_identification());
    for (const wire_message& m : bus->wire) EXPECT_EQ(m.message_type, protocol::bus_message::ready_24);
    EXPECT_EQ(bus->wire.front().data, 0x0BFE34u);  // version query to control device 5
    EXPECT_EQ(d->gtin, 0x040102030405);
    EXPECT_EQ(d->firmware, 0x0107);
    // The eight bytes of the number are split into two halves: 0, 0, 0, 1 gives the high word and
    // DE AD BE EF the low word.
    EXPECT_EQ(d->ident_high, 1u);
    EXPECT_EQ(d->ident_low, 0xDEADBEEFu);
    EXPECT_EQ(d->pcb, 0x21);
    EXPECT_EQ(d->assembly, 'c');
    EXPECT_EQ(d->part_count(), 1);
    EXPECT_EQ(d->part_index(), 1);
    EXPECT_EQ(d->product_code, 13);
    EXPECT_EQ(d->build, 4);
    EXPECT_EQ(d->article_number, 100000);
    EXPECT_EQ(d->article_suffix, "ABCDE");  // ends at the 0 after five characters
    EXPECT_EQ(d->prod_year, 25);
    EXPECT_EQ(d->prod_week, 7);
    EXPECT_TRUE(d->ident_read);
    EXPECT_TRUE(d->is_identity_complete());
    EXPECT_TRUE(d->is_identification_complete());
    EXPECT_TRUE(d->is_production_data_complete());
    // Both forms carry the board number 0x21 in the high byte. The code has the letter 'c' below
    // it, the index has the letter's distance from 'a', which is 2.
    EXPECT_EQ(d->get_assembly_code(), 0x2100 | 'c');
    EXPECT_EQ(d->get_assembly_index(), 0x2102);
}

TEST_F(Identification, Dali2DimmerPartTakesItsPartCountFromTheProductCode)
{
    // Both part count cells are 0, so the count of 3 can only come from product code 13, which the
    // node is given below. The index cell 1 becomes part 2.
    fill_dali2_bank0(0, 0, 1);
    bus->version = 0x08;
    const device_ptr d = add(360, 0);
    d->product_code = 13;
    d->set_valid(device_valid::product_code);
    // The version is not known yet: the read asks it first and so reads the
    // DALI-2 layout of bank 0.
    ASSERT_TRUE(d->read_identification());
    EXPECT_EQ(d->ident_high, 1u);
    EXPECT_EQ(d->ident_low, 0xDEADBEEFu);
    EXPECT_EQ(d->part_count(), 3);
    EXPECT_EQ(d->part_index(), 2);
    // The bank layout follows the DALI version, but the frame width follows the kind of device:
    // control gear is read with 16-bit frames in DALI-2 too.
    for (const wire_message& m : bus->wire) EXPECT_EQ(m.message_type, protocol::bus_message::ready_16);
}

TEST_F(Identification, Bank0IdentityReadsTheLayoutOfTheDevicesGeneration)
{
    // DALI-1 gear: version first, then cells 3..14 with 16-bit frames.
    fill_gear_banks();
    const device_ptr gear = add(17, 0);
    gear->set_oem_code(1, true);
    ASSERT_TRUE(gear->read_bank0_identity());
    EXPECT_EQ(bus->wire.front().data, 0x0B97u);
    EXPECT_EQ(gear->gtin, 0x0123456789AB);
    EXPECT_EQ(gear->ident_low, 0x00123456u);
    EXPECT_FALSE(gear->is_valid(device_valid::product_code));  // bank 2 is not read

    // A control device whose version is not known yet still has the DALI-2
    // layout: the 64-bit number, 24-bit frames only.
    bus->banks.clear();
    fill_dali2_bank0(1, 0, 0);
    bus->wire.clear();
    const device_ptr control = add(20, 257, 6);
    ASSERT_TRUE(control->read_bank0_identity());
    EXPECT_EQ(control->ident_high, 1u);
    EXPECT_EQ(control->ident_low, 0xDEADBEEFu);
    EXPECT_EQ(control->pcb, 0x21);
    for (const wire_message& m : bus->wire) EXPECT_EQ(m.message_type, protocol::bus_message::ready_24);
}

TEST_F(Identification, SettingsBankImageReceivesTheCellsRead)
{
    fill_dali2_bank0(1, 0, 0);
    DALI2MemoryBank settings_image(0);
    settings_image[200] = 0x55;  // not read: kept
    bool adapter_without_bank = false;
    // The lambda holds the flag by reference, so setting it later changes what the installed hook
    // does without installing it again.
    identification_hooks().settings_bank0 = [&](CDALIDevice&) -> base_memory_bank* {
        if (adapter_without_bank) throw std::runtime_error("memory bank adapter: bank not available");
        return &settings_image;
    };
    const device_ptr d = add(20, 257);
    d->set_oem_code(1, true);
    ASSERT_TRUE(d->read_identification());
    EXPECT_EQ(settings_image[3].value_or(0), 0x04);
    EXPECT_EQ(settings_image[140].value_or(0), 13);
    EXPECT_EQ(settings_image[200].value_or(0), 0x55);

    adapter_without_bank = true;
    // The exception of the hook has to reach the caller; it is not turned into a false result.
    EXPECT_THROW(d->read_identification(), std::runtime_error);
}

TEST_F(Identification, KorrelIdentificationTableFillsTheIdentity)
{
    // Entries 2 to 5 hold the serial number, 6 and 7 week and year, 8 the board, 9 the assembly as
    // a letter, 10 to 13 the article number, 14 to 16 the suffix with its ending zero, 20 the
    // build, and 21 and 22 the pairing number. The article bytes 0x000186A0 make 100000.
    std::vector<std::pair<size_t, uint8_t>> entries{{2, 0x00}, {3, 0x01}, {4, 0x02}, {5, 0x03}, {6, 14},
                                                    {7, 23},   {8, 5},    {9, 'b'},  {10, 0},   {11, 1},
                                                    {12, 0x86}, {13, 0xA0}, {14, '-'}, {15, 'Z'}, {16, 0},
                                                    {20, 9},   {21, 0x12}, {22, 0x34}};
    // 0x13F is the success bit 0x100 with the six groups from serial (0x1) to pairing_number
    // (0x20). Only suffix_tail is missing.
    int groups = 0x13F;
    int reads = 0;
    identification_hooks().read_korrel_identification_table = [&](CDALIDevice&, KorrelParameterTable& t) {
        ++reads;
        for (const auto& [n, v] : entries) t[n] = v;
        return groups;
    };
    // The row has an empty suffix and so fits the "-Z" read from the table. It supplies the
    // extended type and also the maker code checked below.
    identification_hooks().korrel_extype_rows = {{5, 6, 100000, "", 1018, 0x602}};
    const device_ptr d = add(6, 5);
    ASSERT_TRUE(d->read_identification());
    EXPECT_EQ(d->ident_low, 0x00010203u);
    EXPECT_EQ(d->prod_week, 14);
    EXPECT_EQ(d->prod_year, 23);
    EXPECT_EQ(d->pcb, 5);
    EXPECT_EQ(d->assembly, 'b');
    EXPECT_EQ(d->article_number, 100000);
    EXPECT_EQ(d->article_suffix, "-Z");
    EXPECT_EQ(d->build, 9);
    EXPECT_EQ(d->pairing_number(), 0x1234);
    EXPECT_EQ(d->extype(), 1018);
    EXPECT_EQ(d->oem_code, 0x602);
    EXPECT_TRUE(d->ident_read);

    // Every Korrel class keeps the table, not only the sensor and switch classes.
    for (const int cls : {1, 9, 200}) {
        const device_ptr other = add(1, cls, 20);
        EXPECT_TRUE(other->read_identification()) << cls;
        EXPECT_EQ(other->ident_low, 0x00010203u) << cls;
    }

    // A failed table read is a failed identification.
    groups = 0x1F;
    const device_ptr failed = add(6, 5, 6);
    EXPECT_FALSE(failed->read_identification());
    EXPECT_FALSE(failed->ident_read);

    // These devices keep no table: only the extended type is derived.
    reads = 0;
    // The hook would report success again, so a false result below shows that the table was not
    // asked for. The read counter confirms it.
    groups = 0x13F;
    for (const auto& [type, firmware] : {std::pair{4, 2000}, std::pair{2, 1023}}) {
        const device_ptr skipped = add(type, 5, 7);
        skipped->firmware = firmware;
        EXPECT_FALSE(skipped->read_identification());
    }
    EXPECT_EQ(reads, 0);
}

TEST_F(Identification, KorrelExtypeFromTheArticleRows)
{
    CDALIDevice d(6, 1, 5);
    // Starts from a type other than 0, so that the 0 below proves the derivation wrote it.
    d.set_extype(1024);
    d.derive_korrel_extype();
    EXPECT_EQ(d.extype(), 0);  // no row names the device

    // Both rows fit the suffix "-X", since an empty suffix fits any. The row that names it is
    // expected to win with 1001, while "-Y" is left with the general row and 1006.
    identification_hooks().korrel_extype_rows = {{5, 6, 100000, "-X", 1001, std::nullopt},
                                                 {5, 6, 100000, "", 1006, 0x402}};
    d.article_number = 100000;
    d.article_suffix = "-X";
    d.set_valid(device_valid::article_number | device_valid::article_suffix);
    const bool oem_known = d.is_valid(device_valid::oem_code);
    const int32_t oem = d.oem_code;
    d.derive_korrel_extype();
    EXPECT_EQ(d.extype(), 1001);
    EXPECT_EQ(d.is_valid(device_valid::oem_code), oem_known);  // the row has no maker code
    EXPECT_EQ(d.oem_code, oem);
    d.article_suffix = "-Y";
    d.derive_korrel_extype();
    EXPECT_EQ(d.extype(), 1006);
    EXPECT_EQ(d.oem_code, 0x402);
    d.article_number = 1;
    d.derive_korrel_extype();
    EXPECT_EQ(d.extype(), 0);

    // For class 0 the derivation must not write at all. Storing an extended type of 0 here would
    // wipe the part count of 3.
    CDALIDevice gear(336, 1, 0);  // the same bytes hold a gear's part count
    gear.info_block[0] = 3;
    gear.derive_korrel_extype();
    EXPECT_EQ(gear.part_count(), 3);
}

TEST_F(Identification, CompletenessAndProductionAccessors)
{
    CDALIDevice d(17, 1, 0);
    EXPECT_FALSE(d.is_identification_complete());
    // Only the validity bits are set and the values keep their defaults: completeness depends on
    // what was read, not on what it says.
    d.set_valid(device_valid::gtin | device_valid::firmware | device_valid::ident);
    EXPECT_TRUE(d.is_identification_complete());  // DALI-1: the number is enough
    EXPECT_FALSE(d.is_identity_complete());
    d.version_number = 0x08;
    d.set_valid(device_valid::version_number);
    EXPECT_FALSE(d.is_identification_complete());  // DALI-2 needs board and parts too
    d.set_valid(device_valid::pcb | device_valid::assembly | device_valid::part_count | device_valid::part_index);
    EXPECT_TRUE(d.is_identification_complete());
    EXPECT_TRUE(d.is_identity_complete());

    EXPECT_EQ(d.get_assembly_index(), 0xFF - 97);  // assembly 255 read as a letter
    d.firmware = 0x0203;
    d.build = 4;
    d.set_valid(device_valid::build);
    // The build is appended to the firmware as the lowest byte: 0x0203 with build 4 compares as
    // 0x020304.
    EXPECT_TRUE(d.is_firmware_at_least(0x020304));
    EXPECT_FALSE(d.is_firmware_at_least(0x020305));
    d.product_code = 9;
    // An equal value is not enough; the product code has to be marked as read.
    EXPECT_FALSE(d.is_product_code(9));
    d.set_valid(device_valid::product_code);
    EXPECT_TRUE(d.is_product_code(9));
    d.article_number = 100322;
    d.article_suffix = "-HS";
    d.set_valid(device_valid::article_number);
    // A null suffix leaves the suffix out of the comparison, so the article number alone has to be
    // valid.
    EXPECT_TRUE(d.is_article(100322, nullptr));
    EXPECT_FALSE(d.is_article(100322, "-HS"));  // suffix not read
    d.set_valid(device_valid::article_suffix);
    EXPECT_TRUE(d.is_article(100322, "-HS"));

    CDALIDevice none(17, 1, 0);
    // With board and assembly unread the two accessors differ: the code reports -1, the index 0.
    EXPECT_EQ(none.get_assembly_code(), -1);
    EXPECT_EQ(none.get_assembly_index(), 0);
}

}  // namespace
