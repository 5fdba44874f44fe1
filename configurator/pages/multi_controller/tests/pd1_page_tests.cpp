// The DALI-1 phase dimmer's page offscreen against a simulated DALI-1 gear
// on the virtual bus (the device-type 4 and 7 answers scripted): Read fills
// the general tab, the thresholds and the maker's mode; an edit marks the
// page; Write sends the thresholds and only the mode byte that changed;
// devices without the system-failure level neither show nor write it.

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>

#include "common/text/text.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/pages/multi_controller/phase_dimmer/pd1_page.h"

namespace {

using frame = logging_bus::frame;
using pd1_bench = gear_page_bench<DALI_PDMainPage, SimDALIBallast>;
using S = DALIPD_DeviceSettings;
constexpr int phase_dimmer_type = 260;

// Bank 3 with the maker's bytes at locations 3 and 4.
void maker_bank(SimDALIBallast& d, uint8_t mode)
{
    std::vector<uint8_t> bank3(5, 0);
    bank3[0] = 4;
    bank3[2] = 0xFF;
    bank3[3] = 0xC0;
    bank3[4] = mode;
    d.bank_at(3).bytes = bank3;
}

struct Pd1Page : ::testing::Test {
    static void SetUpTestSuite()
    {
        page_test_app();
        install_pd1_page();
    }
};

}  // namespace

TEST_F(Pd1Page, ReadFillsTheTabsAndWriteSendsThresholdsAndTheChangedMode)
{
    pd1_bench t(phase_dimmer_type, 4, [](SimDALIBallast& d) { maker_bank(d, 0x00); });
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    int features_asked = 0;
    t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
        if ((w >> 8) != own) return std::nullopt;
        const int op = w & 0xFF;
        if (op == 240) {
            ++features_asked;
            return 0x08;  // device type 7: thresholds offered
        }
        if (op >= 242 && op <= 245) return thresholds[static_cast<size_t>(op - 242)];
        if (op == 238 || op == 239 || op == 241 || op == 246 || op == 247 || op == 248) return 1;
        if (op >= 225 && op <= 228) return -2;
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    const S& held = t.held();
    EXPECT_TRUE(held.validity.test(S::groups_bit));
    EXPECT_TRUE(held.validity.test(S::dt7_thresholds_bit));
    EXPECT_TRUE(held.validity.test(S::load_rating_bit));
    EXPECT_EQ(held.parameters[S::max_level_index], 240);
    EXPECT_TRUE(pd1::thresholds_offered(held));
    ASSERT_TRUE(pd1::mode_byte(held));
    EXPECT_EQ(*pd1::mode_byte(held), 0x00);
    EXPECT_TRUE(t.page->tabs->isTabVisible(DALI_PDMainPage::thresholds_tab));
    EXPECT_TRUE(t.page->tabs->isTabVisible(DALI_PDMainPage::extension_tab));
    EXPECT_EQ(t.page->tabs->tabText(DALI_PDMainPage::extension_tab), "Tavrish extensions");
    EXPECT_TRUE(t.page->mode_dt4->isChecked());
    EXPECT_EQ(t.page->threshold_sliders[2]->value(), 0x60);
    EXPECT_TRUE(t.page->thresholds_box->isEnabled());
    EXPECT_FALSE(t.page->rows[DALI_PDMainPage::system_failure_row].slider->isVisibleTo(t.page.get()))
        << "hardware without the system-failure level";
    EXPECT_FALSE(held.validity.test(S::system_failure_level_bit));
    EXPECT_FALSE(t.page->is_modified());

    // The device-type 7 features answered once are not asked again.
    const int asked = features_asked;
    t.read();
    EXPECT_EQ(features_asked, asked + 1) << "only the device-type 4 features are asked again";

    // Edits: a threshold and the mode (device type 4, broadcast disabled).
    t.page->threshold_sliders[0]->setValue(0x44);
    EXPECT_TRUE(t.page->is_modified());
    t.page->broadcast_disable->click();
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    std::vector<frame> stores;
    bool failure_level = false;
    for (const frame& f : t.own_frames()) {
        if ((f.word & 0xFF) >= 225 && (f.word & 0xFF) <= 228) stores.push_back(f);
        if ((f.word & 0xFF) == 44) failure_level = true;
    }
    EXPECT_EQ(stores, (std::vector<frame>{{word(own, 225), 0x44, 7}, {word(own, 226), 0x30, 7},
                                          {word(own, 227), 0x60, 7}, {word(own, 228), 0x50, 7}}));
    EXPECT_FALSE(failure_level) << "no system-failure level written";
    EXPECT_EQ(t.twin->bank_at(3).bytes.at(4), 0x40) << "device type 4 with broadcast disabled";
    EXPECT_EQ(t.twin->bank_at(3).bytes.at(2), 0xFF) << "locked again";

    // An unchanged mode is not written again.
    t.page->threshold_sliders[1]->setValue(0x31);
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0);
    for (const frame& f : t.bus->log()) EXPECT_NE(f.word >> 8, 0xC7) << "no bank write";
}

TEST_F(Pd1Page, DeviceType7WithoutThresholdsWritesNoMaxMinAndSwitchingTheModeAsksForARead)
{
    pd1_bench t(phase_dimmer_type, 7, [](SimDALIBallast& d) { maker_bank(d, 0x80); });
    t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
        if ((w >> 8) != own) return std::nullopt;
        const int op = w & 0xFF;
        if (op == 240) return 0x00;  // no thresholds
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_FALSE(t.page->tabs->isTabVisible(DALI_PDMainPage::thresholds_tab));
    EXPECT_TRUE(t.page->mode_dt7->isChecked());
    t.page->rows[DALI_PDMainPage::max_row].slider->setValue(200);
    t.page->mode_dt4->click();
    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0);
    for (const frame& f : t.own_frames()) {
        EXPECT_NE(f.word & 0xFF, 42) << "no MAX in device type 7 without thresholds";
        EXPECT_NE(f.word & 0xFF, 43) << "no MIN";
    }
    EXPECT_EQ(t.twin->bank_at(3).bytes.at(4), 0x00);
    EXPECT_TRUE(t.device->device_types.test(4)) << "the device answers as device type 4 now";
    EXPECT_TRUE(t.held().is_read_required());
}

TEST_F(Pd1Page, ASkippedReadTakesTheFactoryValuesFromFirmware350On)
{
    for (const uint32_t version : {0x030500u, 0x030400u}) {
        pd1_bench t(phase_dimmer_type, 7);
        t.device->set_firmware_version(version);
        t.page->on_read_skipped();
        const S& s = t.held();
        const bool factory = version >= 0x030500u;
        EXPECT_EQ(s.validity.test(S::dt7_thresholds_bit), factory) << std::hex << version;
        EXPECT_EQ(s.validity.test(S::bank_bytes_bit), factory);
        EXPECT_EQ(pd1::thresholds_offered(s), factory);
        EXPECT_TRUE(t.device->device_types.test(4)) << "mode byte 0 (or older firmware): device type 4";
        EXPECT_FALSE(t.device->device_types.test(7));
        EXPECT_TRUE(s.validity.test(S::groups_bit)) << "the gear values from the device object";
    }
}

TEST(Pd1SceneEntry, WholePercentsOnTheCurveAndMaskForTheRest)
{
    const struct {
        const wchar_t* text;
        int level;
    } cases[] = {{L"", 0}, {L"0", 0}, {L"1", 85}, {L"100", 254}, {L"150", 254}, {L"0.5", 255}, {L"abc", 255},
                 {L"-5", 0}, {L" 50", 229}};
    for (const auto& c : cases) EXPECT_EQ(pd1::scene_level_of_text(c.text), c.level) << wstring_to_utf8(c.text);
}
