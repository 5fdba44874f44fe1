// The BT40 page offscreen against the simulated panel: Read fills the
// general panel, an edit marks the page, Write sends the edit and only the
// General tab's frames, a refused PIN sends nothing, and a panel that does
// not answer shows the failure; a screenshot under Xvfb.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/text/text.h"
#include "configurator/pages/bt40_touch/bt40_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/sending/frame_log_mask.h"
#include "configurator/settings/settings_features.h"
#include "configurator/simulation/sim_korrel_touch.h"

namespace {

using S = DALITouchBT40DeviceSettings;
constexpr uint8_t panel_class = 5;
constexpr uint8_t address = 3;

class Bt40Page : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_bt40_pages();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        // Features 50 (BT version), 51 (proximity) and 54 (pairs).
        settings_features().device_supports_feature = [](const CDALIDevice&, int f) { return f == 50 || f == 51 || f == 54; };
        auto owned = std::make_unique<SimDALITouchBT40New>();
        twin = owned.get();
        twin->short_address = address;
        twin->table_store[7] = 0b101;
        twin->table_store[9] = 2;
        twin->table_store[12] = S::pin_enabled | S::led_on;
        twin->table_store[10] = 0x00;
        twin->table_store[11] = 0x2A;  // PIN 42
        twin->table_store[13] = 0x28;  // "Szene 2", no delay
        twin->table_store[14] = 7;
        const uint8_t first[] = {6, 11, 1, 0, 0xAA, 0xBB};
        for (size_t i = 0; i < sizeof first; ++i) twin->table_byte(0, i) = first[i];
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(9, address, panel_class);
        device->type = 9;
        device->short_address = address;
        device->name = L"BT40";
        device->settings = std::make_shared<S>();
        page = std::make_unique<DALITouchBT40Properties>();
        page->resize(900, 700);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        settings_features().device_supports_feature = nullptr;
    }
    void read() { page->bus_command(page_command::read); }
    void write() { page->bus_command(page_command::apply); }
    S& held() { return static_cast<S&>(*device->settings); }

    page_bench b{false};
    SimDALITouchBT40New* twin = nullptr;
    device_ptr device;
    std::unique_ptr<DALITouchBT40Properties> page;
};

}  // namespace

TEST_F(Bt40Page, ReadFillsEditMarksAndWriteSendsTheEdit)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    DALITouchBT40GeneralPanel* g = page->general();
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->led->isChecked());
    EXPECT_FALSE(g->beep->isChecked());
    EXPECT_TRUE(g->pin_enabled->isChecked());
    EXPECT_EQ(g->pin->text(), "0042");
    EXPECT_EQ(g->pin->echoMode(), QLineEdit::Password) << "the PIN is masked on screen";
    EXPECT_EQ(g->power_up->currentText(), "Szene 2");
    EXPECT_EQ(g->delay->text(), "0");
    EXPECT_EQ(g->bt_version->text(), "1.2");
    EXPECT_EQ(g->power_up_number->currentText(), "(A3)");
    EXPECT_FALSE(g->proximity->isChecked());
    EXPECT_EQ(g->destination_kind[0]->currentIndex(), g->destination_kind[0]->count() - 1) << "no destination: none";
    EXPECT_FALSE(page->is_modified());

    g->beep->click();
    EXPECT_TRUE(page->is_modified());
    g->power_up->setCurrentIndex(17);  // "Szene 15"
    g->delay->setText("9");
    b.bus->clear();
    std::atomic<int> pin_frames{0}, masked_pin_frames{0};
    b.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0xA32A) {  // DTR0 with the PIN's low byte
            ++pin_frames;
            if (frame_log_masked()) ++masked_pin_frames;
        }
        return std::nullopt;
    };
    write();
    b.bus->intercept = nullptr;
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(pin_frames, 1);
    EXPECT_EQ(masked_pin_frames, 1) << "the PIN's frames are logged masked";
    EXPECT_EQ(twin->table_store[12], S::pin_enabled | S::led_on | S::beep_on);
    EXPECT_EQ(twin->table_store[13], 0xFF) << "scene 15, the delay clamped to 7";
    EXPECT_EQ(twin->table_store[11], 42);
    EXPECT_EQ(held().feature_flags, S::pin_enabled | S::led_on | S::beep_on) << "the device takes the edit copy";
    EXPECT_EQ(twin->table_byte(0, 4), 0xAA) << "the General tab writes no layout";

    // The features, power-up, destination and PIN frames, and no list.
    const size_t general_frames = b.bus->sent().size();
    EXPECT_GT(general_frames, 0u);
    g->pin_enabled->click();
    b.bus->clear();
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_store[12], S::led_on | S::beep_on);
    EXPECT_LT(b.bus->sent().size(), general_frames) << "without the PIN its frames are left out";
}

TEST_F(Bt40Page, ARefusedPinSendsNothingAndKeepsTheEditCopy)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    DALITouchBT40GeneralPanel* g = page->general();
    g->pin->setText("12345");
    emit g->pin->textEdited(g->pin->text());
    b.bus->clear();
    write();
    EXPECT_TRUE(b.bus->sent().empty());
    EXPECT_EQ(twin->table_store[11], 42);
    EXPECT_EQ(held().pin_code, 42);
    EXPECT_NE(wstring_to_utf8(page->last_message()).find("Invalid length of the PIN code!"), std::string::npos)
        << wstring_to_utf8(page->last_message());
}

TEST_F(Bt40Page, APanelThatDoesNotAnswerShowsTheFailure)
{
    device->short_address = 9;  // nothing answers there
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(held().validity.test(S::features_read));
    DALITouchBT40GeneralPanel* g = page->general();
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->led->isEnabled());
    EXPECT_FALSE(g->power_up->isEnabled());
    EXPECT_TRUE(g->bt_version->text().isEmpty());
    EXPECT_FALSE(page->last_message().empty());

    // A panel telling another type id.
    device->short_address = address;
    device->type = 4;
    read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_NE(wstring_to_utf8(page->last_message()).find("Wrong device type detected!"), std::string::npos)
        << wstring_to_utf8(page->last_message());
    EXPECT_FALSE(g->led->isEnabled());
}

TEST_F(Bt40Page, TheProximityEventIsReadShownAndWrittenAsALevel)
{
    twin->table_store[12] |= S::proximity_enabled;
    // One button: destination 1 is short address 4, GOTO SCENE 3 with fade time 5.
    const uint8_t record[] = {20, 0, 1, 0, 0, 0, 0, 0, 0, 0x08, 0xFF, 0xFF, 19, 0xFF, 0x40 | 0x80 | 5, 0xFF, 1};
    for (size_t i = 0; i < sizeof record; ++i) twin->table_byte(32, i) = record[i];
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    DALITouchBT40GeneralPanel* g = page->general();
    ASSERT_TRUE(held().validity.test(S::proximity_read));
    EXPECT_TRUE(g->proximity->isChecked());
    EXPECT_TRUE(g->proximity_box->isVisibleTo(page.get()));
    EXPECT_TRUE(g->fade->isChecked());
    EXPECT_EQ(g->fade->text(), "Fade Time");
    EXPECT_EQ(g->fade_time->currentIndex(), 5);
    EXPECT_FALSE(g->level->isVisibleTo(page.get())) << "a scene carries no level entry";
    EXPECT_EQ(g->destination_number[0]->currentText(), "(A4)");

    // "Lichtpegel  (DAP)" at 100 %: level 254, no command flag, no fade bit;
    // the fade time's selection stays in the low bits.
    const int level_index = 1;  // after "keine Aktion"
    g->command->setCurrentIndex(level_index);
    emit g->command->activated(level_index);
    EXPECT_TRUE(g->level->isVisibleTo(page.get()));
    g->level->setText("100");
    emit g->level->textEdited(g->level->text());
    g->fade->setChecked(false);
    EXPECT_TRUE(page->is_modified());
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(32, 12), 254);
    EXPECT_EQ(twin->table_byte(32, 14), 5);
    EXPECT_EQ(twin->table_byte(32, 9), 0x08) << "the destination kept";
}

TEST_F(Bt40Page, DISABLED_Screenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    twin->table_store[12] |= S::proximity_enabled;
    const uint8_t record[] = {20, 0, 1, 0, 0, 0, 0, 0, 0, 0x08, 0xFF, 0xFF, 19, 0xFF, 0x40 | 0x80 | 5, 0xFF, 1};
    for (size_t i = 0; i < sizeof record; ++i) twin->table_byte(32, i) = record[i];
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    page->show();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = page->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "bt40_page_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

TEST_F(Bt40Page, AFullWriteAfterAReadErasesNoUnreadLayout)
{
    const auto before = page_services().full_write_pending;
    page_services().full_write_pending = [](CDALIDevice&) { return true; };
    const uint8_t third[] = {5, 12, 0, 0, 0xCC};
    for (size_t i = 0; i < sizeof third; ++i) twin->table_byte(2, i) = third[i];
    twin->table_byte(1, 0) = 9;  // a free slot with stale bytes
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_FALSE(held().layouts[0].loaded) << "the General tab reads no layout";
    page->general()->beep->click();
    write();
    page_services().full_write_pending = before;
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->table_byte(0, 5), 0xBB);
    EXPECT_EQ(twin->table_byte(0, 0), 6);
    EXPECT_EQ(twin->table_byte(2, 4), 0xCC);
    EXPECT_EQ(twin->table_byte(1, 0), 0) << "a free slot goes as an empty layout";
    EXPECT_EQ(twin->table_store[12], S::pin_enabled | S::led_on | S::beep_on);

    // A used layout that cannot be read stops the full write before any frame.
    page_services().full_write_pending = [](CDALIDevice&) { return true; };
    page->general()->beep->click();
    b.bus->clear();
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return recording_bus::bus_error; };
    write();
    b.bus->intercept = nullptr;
    page_services().full_write_pending = before;
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_EQ(twin->table_store[12], S::pin_enabled | S::led_on | S::beep_on) << "nothing written";
}
