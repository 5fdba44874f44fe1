// The rotary unit with NFC and the rotary NFC push button on their
// simulated twins.

#include <gtest/gtest.h>

#include <algorithm>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/rotary_nfc_io.h"
#include "configurator/io/control/tests/input_sim_access.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/tests/io_test_bus.h"

namespace {

using texts = std::vector<std::string>;
using cells = std::vector<int>;

// Holds one simulated device and everything an IO class needs to talk to it. In these tests read
// steps fill device->settings, reached through settings(), while write steps take their values
// from device->settings_backup, reached through page(). The constructor also sets process-wide
// hooks that the destructor puts back, so two benches must not be alive at once.
template <class Settings, class IO>
struct rotary_bench {
    // The short address must be the one the twin was built with, 5 in these tests, or the twin
    // does not answer.
    explicit rotary_bench(std::unique_ptr<SimDeviceInterface> twin, uint8_t short_address = 5)
    {
        bus->slow_mode = false;
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty. The bus owns the twin from then on.
        sim = twin.get();
        bus->add_device(std::move(twin));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, short_address, device_class::dali2_control_device);
        device->settings = std::make_shared<Settings>();
        device->settings_backup = std::make_shared<Settings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
        // The pause is shared by the whole process. One millisecond keeps the store test quick,
        // and the destructor sets 1100 ms again for whatever runs next.
        rot_nfc_store_pause() = std::chrono::milliseconds(1);
    }
    ~rotary_bench()
    {
        // The registered list is a member of this bench, so the global pointer must be cleared
        // before the member is destroyed.
        set_io_document_networks(nullptr);
        adapter_services().device_supports_feature = nullptr;
        rot_nfc_store_pause() = std::chrono::milliseconds(1100);
    }
    // Builds the step list anew on each call, so a changed operating mode or feature shows up in
    // the next result.
    texts step_names(io_actions kind)
    {
        texts out;
        for (const io_action& a : io.get_io_action_vector(kind, *device)) out.push_back(a.name);
        return out;
    }
    // Gives back the step's own result. An abort thrown inside the step passes through to the
    // test.
    io_results_t run(io_actions kind, const std::string& name)
    {
        return run_named_step(io, kind, *device, name);
    }
    // The data cells written (DIRECT WRITE MEMORY, not the lock byte), in order.
    cells written() const
    {
        // The middle byte of a frame is the cell and the low byte its value: 0xC51858 gives 0x18,
        // so cell 24 is listed. The bank is not part of the result and the bus keeps recording, so
        // tests clear bus->sent between steps.
        cells out;
        for (const auto& f : bus->sent)
            if ((f.data >> 16) == 0xC5 && ((f.data >> 8) & 0xFF) != 2) out.push_back(static_cast<int>((f.data >> 8) & 0xFF));
        return out;
    }
    void with_feature(int feature)
    {
        // Exactly one feature number is reported as supported, and a second call replaces the
        // first. The number is captured by value because the hook outlives this call.
        adapter_services().device_supports_feature = [feature](const CDALIDevice&, int f) { return f == feature; };
    }
    void fill_page(uint8_t bank, std::initializer_list<int> list)
    {
        // Each cell gets a value of its own, cell 24 for example 0x58, so a value written to the
        // wrong cell would be noticed. Cells not listed stay without a value.
        for (int c : list) page().get_memory_bank(bank)[c] = static_cast<uint8_t>(c + 0x40);
    }
    DALI2MemoryBank& twin_bank(uint8_t bank) { return sim24_bank(*sim, bank); }
    // The cast is unchecked. A test that puts settings of another class on the device must not
    // call this, or page() for the backup, until the right class is back.
    Settings& settings() { return static_cast<Settings&>(*device->settings); }
    Settings& page() { return static_cast<Settings&>(*device->settings_backup); }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDeviceInterface* sim = nullptr;
    IO io;
};

using nvt_bench = rotary_bench<DALI2_ROT_NFC_Nvt_DeviceSettings, dali2_rot_nfc_n_io>;
using button_bench = rotary_bench<DALIROTNFCBtn_DeviceSettings, DALI_ROT_NFC_Btn_IO>;

bool has_step(const texts& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// An empty mode stands for one that was never read, which is different from any stored value.
void set_page_mode(BaseDALI2ControlDeviceSettings& page, std::optional<uint8_t> mode)
{
    auto& cell = page.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell];
    if (mode) cell = *mode;
    else cell.reset();
}

}  // namespace

TEST(RotaryNfc, ReadFillsTheSettingsAndSkipsKnownDeviceCells)
{
    nvt_bench b(make_sim_rot_nfc_nvt(5));
    const texts names = b.step_names(io_read);
    // Guards the iterator arithmetic below, which needs at least three names.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ((texts(names.end() - 3, names.end())),
              (texts{"Reading device specific settings", "Reading reset settings", "Reading button settings"}));
    EXPECT_TRUE(b.io.supports_io_action(io_write_alternative));
    EXPECT_FALSE(b.io.supports_io_action(io_read_extended));

    ASSERT_EQ(b.run(io_read, "Reading reset settings"), io_success);
    ASSERT_EQ(b.run(io_read, "Reading button settings"), io_success);
    const DALI2MemoryBank& bank3 = b.settings().get_memory_bank(3);
    EXPECT_EQ(bank3[22], 0x0A);
    EXPECT_EQ(bank3[28], 0x01);
    EXPECT_FALSE(bank3[21].has_value());
    const DALI2MemoryBank& bank4 = b.settings().get_memory_bank(4);
    EXPECT_EQ(bank4[4], 0x7F);
    EXPECT_EQ(bank4[19], 0x00);
    EXPECT_FALSE(bank4[20].has_value());

    // Bank 0 cells already held: no frame.
    DALI2MemoryBank& bank0 = b.settings().get_memory_bank(0);
    // Cell 0 of a DALI memory bank names its last accessible cell, and 0xA9 is 169, the last cell
    // the loop fills.
    bank0[0] = 0xA9;
    for (int c = 165; c <= 169; ++c) bank0[c] = 1;
    b.bus->sent.clear();
    EXPECT_EQ(b.run(io_read, "Reading device specific settings"), io_success);
    EXPECT_TRUE(b.bus->sent.empty());
    // One missing cell is enough to send the step back to the bus. The value must then be the
    // twin's.
    bank0[167].reset();
    EXPECT_EQ(b.run(io_read, "Reading device specific settings"), io_success);
    EXPECT_FALSE(b.bus->sent.empty());
    EXPECT_EQ(bank0[167], b.twin_bank(0)[167]);
}

TEST(RotaryNfc, WriteSendsTheKindsCellsAndOnlyCellsWithAValue)
{
    nvt_bench b(make_sim_rot_nfc_nvt(5));
    b.fill_page(3, {24, 28});
    // Cells 16 to 19 hold values from the start, so their absence from the first button write is
    // due to the missing feature and not to empty cells.
    b.fill_page(4, {4, 5, 6, 7, 10, 11, 12, 13, 14, 16, 17, 18, 19});

    // The button step only with an operating mode other than 0xA4.
    set_page_mode(b.page(), std::nullopt);
    EXPECT_FALSE(has_step(b.step_names(io_write), "Writing button settings"));
    set_page_mode(b.page(), 0xA4);
    EXPECT_FALSE(has_step(b.step_names(io_write), "Writing button settings"));
    set_page_mode(b.page(), 0xA0);
    EXPECT_TRUE(has_step(b.step_names(io_write), "Writing button settings"));

    ASSERT_EQ(b.run(io_write, "Writing DALI Reset settings"), io_success);
    EXPECT_EQ(b.written(), (cells{24, 28}));
    EXPECT_EQ(b.twin_bank(3)[24], 24 + 0x40);
    EXPECT_EQ(b.twin_bank(3)[2], 0xFF);
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io_write_alternative, "Writing DALI Reset settings"), io_success);
    // Cell 24 still holds a value here; it is the alternative kind of write that leaves it out.
    EXPECT_EQ(b.written(), (cells{28}));

    b.bus->sent.clear();
    ASSERT_EQ(b.run(io_write, "Writing button settings"), io_success);
    EXPECT_EQ(b.written(), (cells{4, 5, 6, 7, 10, 11, 12, 13, 14}));
    b.bus->sent.clear();
    b.with_feature(rotary_nfc::all_button_cells_feature);
    ASSERT_EQ(b.run(io_write, "Writing button settings"), io_success);
    EXPECT_EQ(b.written(), (cells{4, 5, 6, 7, 10, 11, 12, 13, 14, 16, 17, 18, 19}));
    EXPECT_EQ(b.twin_bank(4)[19], 19 + 0x40);

    // Cells never read are not sent; nothing at all sends no frame.
    b.page().get_memory_bank(4)[10].reset();
    b.page().get_memory_bank(4)[17].reset();
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io_write, "Writing button settings"), io_success);
    // Cell 10 belongs to the cells sent without the feature and cell 17 to those it adds, so the
    // skipping is checked in both groups.
    EXPECT_EQ(b.written(), (cells{4, 5, 6, 7, 11, 12, 13, 14, 16, 18, 19}));
    // The bank is present but has no values, so even the unlock and relock frames are left out.
    b.page().get_memory_bank(3) = DALI2MemoryBank(3);
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io_write, "Writing DALI Reset settings"), io_success);
    EXPECT_TRUE(b.bus->sent.empty());
}

// The level of a fast right turn while off (bank 4 cell 15, 0xFE = 100 %)
// goes out with the other command cells, next to the configuration cell 11
// whose bits 6-7 switch it on, with and without the scene-mask feature.
TEST(RotaryNfc, FastTurnLevelReachesTheDevice)
{
    struct feature_case {
        bool scene_masks;
        cells sent;
    };
    for (const feature_case& c : {feature_case{false, {4, 5, 6, 7, 10, 11, 12, 13, 14, 15}},
                                  feature_case{true, {4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}}}) {
        SCOPED_TRACE(c.scene_masks ? "feature 40" : "no feature 40");
        // A new bench for each case, so neither the feature hook nor the twin's cells carry over.
        nvt_bench b(make_sim_rot_nfc_nvt(5));
        set_page_mode(b.page(), 0xA0);
        b.fill_page(4, {4, 5, 6, 7, 10, 12, 13, 14, 16, 17, 18, 19});
        b.page().get_memory_bank(4)[11] = 0x65;  // bits 6-7 = 1: full level on a fast right turn
        b.page().get_memory_bank(4)[15] = 0xFE;
        b.twin_bank(4)[15] = 0x00;
        // 0x25 and 0x65 differ only in bit 6, so bits 6-7 go from 0 to 1 while the lower six stay
        // the same.
        b.twin_bank(4)[11] = 0x25;
        if (c.scene_masks) b.with_feature(rotary_nfc::all_button_cells_feature);
        ASSERT_EQ(b.run(io_write, "Writing button settings"), io_success);
        EXPECT_EQ(b.written(), c.sent);
        EXPECT_EQ(b.twin_bank(4)[11], 0x65);
        EXPECT_EQ(b.twin_bank(4)[15], 0xFE);
    }
}

TEST(RotaryNfc, FailuresAndAbortsRelockAndAnUnaddressedDeviceGetsNoFrame)
{
    nvt_bench b(make_sim_rot_nfc_nvt(5));
    set_page_mode(b.page(), 0xA0);
    b.fill_page(4, {4, 5, 6, 7, 10, 11, 12, 13, 14});

    // The twin refuses a cell it does not hold: 5, and the bank is locked again.
    b.twin_bank(4)[11].reset();
    EXPECT_EQ(b.run(io_write, "Writing button settings"), io_command_failed);
    EXPECT_EQ(b.twin_bank(4)[2], 0xFF);
    // The cell is given back so that the next write gets past it and ends by the abort instead.
    b.twin_bank(4)[11] = 0;

    // A user abort mid-write passes out after the relock.
    b.bus->sent.clear();
    b.bus->before = [&](size_t index) {
        // The abort has to fall between unlock and relock. Before the unlock, the lock byte would
        // still be 0xFF from the previous run and the check below would prove nothing.
        if (index == 6) b.bus->abort_flag = true;
    };
    EXPECT_THROW(b.run(io_write, "Writing button settings"), DALIOperationAborted);
    b.bus->before = {};
    EXPECT_EQ(b.twin_bank(4)[2], 0xFF);

    // Another class of settings: 4; no short address: no frame.
    b.device->settings_backup = std::make_shared<DALIROTNFCBtn_DeviceSettings>();
    EXPECT_EQ(b.run(io_write, "Writing DALI Reset settings"), io_wrong_settings);
    b.device->settings_backup = std::make_shared<DALI2_ROT_NFC_Nvt_DeviceSettings>();
    // With values present, the missing frames below can only come from the missing short address,
    // since an empty bank sends nothing either.
    b.fill_page(3, {24, 28});
    b.device->short_address = 255;
    b.bus->sent.clear();
    EXPECT_EQ(b.run(io_write, "Writing DALI Reset settings"), io_not_supported);
    EXPECT_EQ(b.run(io_read, "Reading reset settings"), io_not_supported);
    EXPECT_FALSE(rot_nfc_store_reset_behaviour(*b.device));
    EXPECT_FALSE(read_rotary_reset_bank(*b.device));
    EXPECT_TRUE(b.bus->sent.empty());
}

TEST(RotaryNfc, StoreResetBehaviourSendsItsFramesAndRelocksOnEveryPath)
{
    nvt_bench b(make_sim_rot_nfc_nvt(5));
    ASSERT_TRUE(rot_nfc_store_reset_behaviour(*b.device));
    // C70502 selects bank 5, cell 2, and 0BFE15 enables memory writes for short address 5 (5 * 2 +
    // 1 = 0x0B). C12055 unlocks, C13001 and C12001 write 1 to cell 1, and C13002 and C120FF lock
    // the bank again.
    const texts store{"D24 C70502", "D24x2 0BFE15", "D24 C12055", "D24 C13001",
                      "D24 C12001", "D24 C13002", "D24 C120FF"};
    EXPECT_EQ(b.bus->texts(), store);

    // An abort after the unlock: the bank is locked again, then the abort passes.
    b.bus->sent.clear();
    b.bus->before = [&](size_t index) {
        if (index == 4) b.bus->abort_flag = true;
    };
    EXPECT_THROW(rot_nfc_store_reset_behaviour(*b.device), DALIOperationAborted);
    b.bus->before = {};
    const texts s = b.bus->texts();
    ASSERT_GE(s.size(), 2u);
    // The relock after an abort selects bank and cell anew, where the normal path sets only the
    // cell.
    EXPECT_EQ((texts(s.end() - 2, s.end())), (texts{"D24 C70502", "D24 C120FF"}));

    // The reset-behaviour dialog's read of the reset cells.
    EXPECT_TRUE(read_rotary_reset_bank(*b.device));
    EXPECT_EQ(b.settings().get_memory_bank(3)[22], 0x0A);
    // The function stores into device->settings, so settings of another class are refused before
    // any frame goes out.
    b.device->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    b.bus->sent.clear();
    EXPECT_FALSE(read_rotary_reset_bank(*b.device));
    EXPECT_TRUE(b.bus->sent.empty());
}

TEST(RotaryNfcButton, ButtonsAtTheirStrideAndTheKindsResetCells)
{
    button_bench b(make_sim_rot_nfc_button(5, 3));
    EXPECT_EQ(b.step_names(io_read).back(), "Reading buttons settings");
    EXPECT_EQ(b.step_names(io_write).back(), "Writing buttons settings");

    ASSERT_EQ(b.run(io_read, "Reading reset settings"), io_success);
    EXPECT_EQ(b.settings().get_memory_bank(3)[23], 0x0A);
    EXPECT_EQ(b.settings().get_memory_bank(3)[3], 0x00);

    // The count of buttons first, then 17 cells per button.
    ASSERT_EQ(b.run(io_read, "Reading buttons settings"), io_success);
    EXPECT_EQ(b.settings().get_memory_bank(0)[169], 3);
    const DALI2MemoryBank& bank4 = b.settings().get_memory_bank(4);
    // Button n starts at cell 3 + 32 * n and takes 17 cells: 3 to 19, 35 to 51 and 67 to 83 for
    // the three buttons.
    for (int c : {3, 19, 35, 51, 67, 83}) EXPECT_TRUE(bank4[c].has_value()) << c;
    // These are the cells just outside each range; 99 would be the first cell of a fourth button.
    for (int c : {20, 34, 52, 66, 84, 99}) EXPECT_FALSE(bank4[c].has_value()) << c;
    EXPECT_EQ(bank4[36], 0x7F);

    // Without a count the settings assume 5 buttons.
    EXPECT_EQ(rot_btn_button_cells(5).size(), 85u);
    EXPECT_EQ(rot_btn_button_cells(5).back().offset, 3 + 4 * 32 + 16);
    // A count of 200 is held to 8 buttons, whose last cell is 3 + 224 + 16 = 243. A ninth would
    // end at 275, beyond what a one-byte cell number can reach.
    EXPECT_EQ(rot_btn_button_cells(200).back().offset, 3 + 7 * 32 + 16);

    b.fill_page(3, {3, 24});
    ASSERT_EQ(b.run(io_write_alternative, "Writing DALI Reset settings"), io_success);
    EXPECT_EQ(b.written(), (cells{3}));
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io_write, "Writing DALI Reset settings"), io_success);
    EXPECT_EQ(b.written(), (cells{3, 24}));

    // Page settings without bank 4: success without traffic.
    b.bus->sent.clear();
    // A missing bank means nothing to send for this step, while the reset step at the end of the
    // test treats it as an error.
    EXPECT_EQ(b.run(io_write, "Writing buttons settings"), io_success);
    EXPECT_TRUE(b.bus->sent.empty());

    // The page says 2 buttons although the twin has 3, so the limit is seen to come from the page.
    b.page().get_memory_bank(0)[169] = 2;
    b.fill_page(4, {3, 4, 19, 35, 51, 67});
    ASSERT_EQ(b.run(io_write, "Writing buttons settings"), io_success);
    EXPECT_EQ(b.written(), (cells{3, 4, 19, 35, 51}));  // button 3 lies beyond the count
    EXPECT_EQ(b.twin_bank(4)[51], 51 + 0x40);
    EXPECT_EQ(b.twin_bank(4)[2], 0xFF);

    // A page without bank 3 is the wrong settings for the reset step.
    b.device->settings_backup = std::make_shared<DALIROTNFCBtn_DeviceSettings>();
    EXPECT_EQ(b.run(io_write, "Writing DALI Reset settings"), io_wrong_settings);
}
