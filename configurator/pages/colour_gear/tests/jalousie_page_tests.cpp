// The blinds controller's page, offscreen, on a plain ballast that holds
// the controller's bank 5: Read fills the groups and the rule table, every
// rule edit marks the page, Write sends the table (unlocked, then locked
// again) and nothing more, a doubled scene refuses the write, the drive
// buttons run as bus actions, and old firmware never reads the table.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>

#include <algorithm>
#include <vector>

#include "configurator/pages/colour_gear/blinds/jalousie_page.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/simulation/sim_dali1_gear.h"

namespace {

using bench = gear_page_bench<DALIJalousiePage, SimDALIBallast>;
constexpr int blinds_type = 348;

// Bank 5: last location 17 (three rules), rules from cell 3.
bench make_blinds(int32_t firmware = 0x200)
{
    return bench(blinds_type, 0, [](SimDALIBallast& d) {
        std::vector<uint8_t> bank(18, 0);
        bank[0] = 17;
        bank[2] = 0xFF;
        const uint8_t rules[] = {0xC0, 0, 16, 100, 0,  // enabled, up, scene 0, 10.0 s
                                 0x80, 0, 17, 0x2C, 1,  // enabled, down, scene 1, 30.0 s
                                 0x20, 0, 18, 5, 0};   // disabled, broadcast, scene 2
        std::copy(std::begin(rules), std::end(rules), bank.begin() + 3);
        d.bank_at(5).bytes = bank;
    }, firmware);
}

class JalousiePage : public ::testing::Test {
protected:
    void SetUp() override { page_test_app(); }
    page_framework_services saved_ = page_services();
    void TearDown() override { page_services() = saved_; }
};

TEST_F(JalousiePage, AReadFillsGroupsAndTheRuleTable)
{
    bench t = make_blinds();
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_TRUE(t.page->group_boxes[0]->isChecked());
    EXPECT_TRUE(t.page->group_boxes[3]->isChecked());
    ASSERT_EQ(t.page->table->rowCount(), 3);
    EXPECT_EQ(t.page->table->item(0, 1)->text(), "Up");
    EXPECT_EQ(t.page->table->item(1, 1)->text(), "Down");
    EXPECT_EQ(t.page->table->item(1, 4)->text(), "30.0");
    EXPECT_EQ(t.page->table->item(2, 0)->text(), "");
    EXPECT_EQ(t.page->table->item(2, 2)->text(), QString::fromUtf8("•"));
    EXPECT_EQ(t.held().commands[1].travel_time, 300);
    EXPECT_FALSE(t.page->is_modified());
}

TEST_F(JalousiePage, EveryRuleEditMarksThePageModified)
{
    const std::vector<std::pair<const char*, std::function<void(DALIJalousiePage&)>>> edits = {
        {"enable", [](DALIJalousiePage& p) { p.enabled_box->click(); }},
        {"broadcast", [](DALIJalousiePage& p) { p.broadcast_box->click(); }},
        {"direction", [](DALIJalousiePage& p) { p.down_radio->click(); }},
        {"travel time", [](DALIJalousiePage& p) { p.travel_slider->setValue(1234); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        bench t = make_blinds();
        t.read();
        t.page->table->selectRow(0);
        ASSERT_FALSE(t.page->is_modified());
        edit(*t.page);
        EXPECT_TRUE(t.page->is_modified());
    }
    bench t = make_blinds();
    t.read();
    t.page->table->selectRow(0);
    t.page->travel_slider->setValue(1234);
    EXPECT_EQ(t.page->travel_edit->text(), "123.4");
}

TEST_F(JalousiePage, AWriteSendsTheTableBetweenUnlockAndLock)
{
    bench t = make_blinds();
    t.read();
    t.page->table->selectRow(1);
    t.page->up_radio->click();
    t.bus->clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_EQ(t.twin->bank_at(5).bytes[8], 0xC0) << "rule 1 now runs up";
    EXPECT_EQ(t.twin->bank_at(5).bytes[2], 0xFF) << "the bank is locked again";
    std::vector<uint16_t> writes;
    for (const logging_bus::frame& f : t.bus->distinct())
        if ((f.word >> 8) == 0xC7) writes.push_back(f.word);
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes.front(), 0xC755) << "unlock";
    EXPECT_EQ(writes.back(), 0xC7FF) << "relock";
    EXPECT_EQ(writes.size(), 2u + 15u) << "the 15 table cells and nothing more";
    EXPECT_EQ(t.held().commands[1].flags, 0xC0);
}

TEST_F(JalousiePage, TwoEnabledRulesForOneSceneRefuseTheWrite)
{
    bench t = make_blinds();
    t.read();
    t.page->page_copy.commands[2].flags = 0x80;
    t.page->page_copy.commands[2].command = 16;
    EXPECT_EQ(DALIJalousiePage::doubled_scene(t.page->page_copy), 0);
    t.bus->clear();
    t.page->bus_command(155);
    EXPECT_TRUE(t.bus->log().empty());
    t.page->page_copy.commands[2].flags = 0x00;
    EXPECT_EQ(DALIJalousiePage::doubled_scene(t.page->page_copy), std::nullopt) << "a disabled rule does not count";
}

TEST_F(JalousiePage, TravelTimeEntries)
{
    const std::pair<const wchar_t*, std::optional<uint16_t>> cases[] = {
        {L"300", 3000}, {L"12.3", 123}, {L"0", 0}, {L"300.1", std::nullopt}, {L"-1", std::nullopt}, {L"1,5", std::nullopt}};
    for (const auto& [text, tenths] : cases) EXPECT_EQ(DALIJalousiePage::travel_time_of(text), tenths) << text;
}

TEST_F(JalousiePage, DriveButtonsRunAsBusActionsAndOldFirmwareKeepsTheTableAlone)
{
    bench t = make_blinds();
    t.read();
    t.bus->clear();
    t.page->drive_up->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    const std::vector<logging_bus::frame> sent = t.bus->log();
    const std::vector<std::string> holders = t.bus->holders();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].word, word(own, 5));
    EXPECT_EQ(holders[0], "Driving the blinds");

    bench old = make_blinds(0x100);
    old.read();
    ASSERT_NE(old.page->operation_result, 0);
    EXPECT_FALSE(old.page->table->isEnabled());
    for (const logging_bus::frame& f : old.bus->log()) EXPECT_NE(f.word, 0xC305) << "bank 5 is never asked";
}

}  // namespace
