// The blinds controller's page, offscreen, on a plain ballast: a doubled
// scene refuses the write, the travel-time entries, the drive buttons run
// as bus actions, and old firmware never reads the table.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>

#include <string>

#include <algorithm>
#include <vector>

#include "configurator/pages/colour_gear/blinds/jalousie_page.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/document/presdan_document.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/framework/tests/program_pictures.h"
#include "configurator/pages/framework/tests/property_view_bench.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/settings/dt1_settings.h"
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

// The gate of the table from the firmware the bench gives the device.
void open_gate(bench& t) { t.page->firmware_gate.set_min_version(0, 0, 0); }

class JalousiePage : public ::testing::Test {
protected:
    void SetUp() override { page_test_app(); }
    page_framework_services saved_ = page_services();
    void TearDown() override { page_services() = saved_; }
};

// The identity header heads the page at the left edge of the group box:
// after a read it lies over none of the group buttons, the table or the
// rule editors below it.
TEST_F(JalousiePage, IdentityHeaderLiesOverNoControlOfThePage)
{
    bench t = make_blinds();
    open_gate(t);
    t.read();
    t.page->refresh_page();
    t.page->resize(922, 700);
    t.page->show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    DeviceInfoPage* header = t.page->info_header;
    ASSERT_TRUE(header && header->isVisible());
    const QRect at(header->mapTo(t.page.get(), QPoint(0, 0)), header->size());
    EXPECT_EQ(at.left(), t.page->groups_box->mapTo(t.page.get(), QPoint(0, 0)).x());
    for (QWidget* w : t.page->findChildren<QWidget*>()) {
        if (!w->isVisible() || header->isAncestorOf(w) || w == header || w->isAncestorOf(header)) continue;
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QTableWidget*>(w) && !qobject_cast<QLineEdit*>(w)) continue;
        const QRect other(w->mapTo(t.page.get(), QPoint(0, 0)), w->size());
        EXPECT_FALSE(at.intersects(other)) << w->metaObject()->className() << " '" << w->objectName().toStdString()
                                           << "' lies under the identity header";
    }
}

// The identity header follows each read: a device replaced on the line
// since the page was shown, now with firmware 3.1 in bank 0 (cells 9 and 10,
// major and minor) and answering QUERY DEVICE TYPE with 6, shows these after
// the next read, not the values of the read before.
TEST_F(JalousiePage, TheHeaderShowsWhatTheLastReadFound)
{
    bench t = make_blinds(0x0200);
    open_gate(t);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    DeviceInfoPage* header = t.page->info_header;
    ASSERT_FALSE(header->firmware_label()->text().trimmed().startsWith(QStringLiteral("3.1")));
    t.twin->device_type_answer = 6;
    t.twin->bank_at(0).bytes[9] = 3;
    t.twin->bank_at(0).bytes[10] = 1;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_TRUE(header->firmware_label()->text().trimmed().startsWith(QStringLiteral("3.1")))
        << header->firmware_label()->text().toStdString();
    EXPECT_EQ(header->device_types_label()->text().trimmed(), QStringLiteral("6"));
}

// The page shows the blinds controller's picture 180 of the program's
// picture data until a read, after every read the device's own; the list's
// columns take 10, 15, 10, 40 and 20 % of its width.
TEST_F(JalousiePage, PictureAndColumnWidths)
{
    program_pictures pictures;
    shared_picture blinds;
    g_picture_registry->get_picture(blinds, 180);
    ASSERT_TRUE(blinds.has_image()) << "picture 180 is in the program's picture data";

    bench t = make_blinds();
    open_gate(t);
    ASSERT_TRUE(t.page->picture);
    EXPECT_TRUE(t.page->picture->has_picture_at(blinds, 0));
    t.read();
    shared_picture own;
    get_device_picture(own, *t.device, 0);
    ASSERT_TRUE(own.has_image());
    EXPECT_TRUE(t.page->picture->has_picture_at(own, 0)) << "the device's picture after the read";
    // A failed read shows it as well.
    t.page->picture->clear_pictures();
    t.bus->intercept = [](uint16_t) -> std::optional<int> { return -2; };
    t.read();
    t.bus->intercept = nullptr;
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_TRUE(t.page->picture->has_picture_at(own, 0));

    t.page->resize(922, 700);
    t.page->show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const int width = t.page->table->viewport()->width();
    ASSERT_GT(width, 100);
    const double fractions[] = {0.10, 0.15, 0.10, 0.40, 0.20};
    for (int c = 0; c < 5; ++c)
        EXPECT_NEAR(t.page->table->horizontalHeader()->sectionSize(c), width * fractions[c], 1.0) << "column " << c;
}

// The group box follows its buttons: enabled while the groups are known,
// disabled when they did not come or the read failed. A read of a
// controller that identified itself marks validity bit 0 of the settings.
TEST_F(JalousiePage, GroupBoxAndReadMarks)
{
    bench t = make_blinds();
    open_gate(t);
    const struct {
        bool groups_answer;
        bool whole_read_fails;
        bool box_enabled;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groups_answer << c.whole_read_fails);
        t.bus->intercept = [&](uint16_t w) -> std::optional<int> {
            if (c.whole_read_fails) return -2;
            if (!c.groups_answer && (w == word(own, 0xC0) || w == word(own, 0xC1))) return -2;
            return std::nullopt;
        };
        t.read();
        t.bus->intercept = nullptr;
        EXPECT_EQ(t.page->groups_box->isEnabled(), c.box_enabled);
        EXPECT_EQ(t.page->group_boxes[0]->isEnabled(), c.box_enabled);
    }
    EXPECT_FALSE(t.held().validity.test(0)) << "not identified";
    t.twin->device_type_answer = 0;  // the base read needs QUERY DEVICE TYPE answered
    // Bit 0 says the controller identified itself (bit 0 or 1 of the
    // identification marks), not that the tree fixed its name.
    const struct {
        uint32_t node_flags;
        uint32_t identified;
        bool bit0;
    } marks[] = {{0, 0, false}, {node_flag::name_fixed | node_flag::highlight, 0, false}, {0, 1, true}, {0, 2, true}};
    for (const auto& m : marks) {
        SCOPED_TRACE(testing::Message() << m.node_flags << "/" << m.identified);
        t.device->node_flags = m.node_flags;
        t.device->variant_word = m.identified;
        t.read();
        EXPECT_EQ(t.held().validity.test(0), m.bit0);
    }
}

// Read fills the table from bank 5, a travel-time edit marks the page, and
// Write sends the rules of the page copy to bank 5 from cell 3 (unlocked
// first and locked again) and nothing else.
TEST_F(JalousiePage, ReadFillsTheTableAndWriteSendsTheRulesToBankFive)
{
    bench t = make_blinds();
    open_gate(t);
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    ASSERT_TRUE(t.held().validity.test(DALIJalousie_DeviceSettings::commands_bit));
    EXPECT_EQ(t.held().commands,
              (std::vector<jalousie_command_entry>{{0xC0, 0, 16, 100}, {0x80, 0, 17, 300}, {0x20, 0, 18, 5}}));
    ASSERT_EQ(t.page->table->rowCount(), 3);
    EXPECT_TRUE(t.page->table->isEnabled());
    EXPECT_EQ(t.page->table->item(0, 1)->text(), "Up");
    EXPECT_EQ(t.page->table->item(1, 1)->text(), "Down");
    EXPECT_EQ(t.page->table->item(2, 0)->text(), "") << "a disabled rule";
    EXPECT_EQ(t.page->table->item(2, 2)->text(), QString::fromUtf8("•")) << "broadcast";
    EXPECT_EQ(t.page->table->item(1, 4)->text(), "30.0");
    EXPECT_FALSE(t.page->is_modified());

    t.page->table->selectRow(1);
    t.page->travel_slider->setValue(1234);
    EXPECT_TRUE(t.page->is_modified());
    EXPECT_EQ(t.page->travel_edit->text(), "123.4");
    EXPECT_EQ(t.page->table->item(1, 4)->text(), "123.4");

    t.bus->clear();
    t.write();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    const std::vector<uint8_t> rules = {0xC0, 0, 16, 100, 0, 0x80, 0, 17, 0xD2, 0x04, 0x20, 0, 18, 5, 0};
    // The simulated controller keeps cells 4 on (its cell 3 is not stored).
    const std::vector<uint8_t>& bank = t.twin->bank_at(5).bytes;
    ASSERT_GE(bank.size(), 18u);
    EXPECT_EQ(std::vector<uint8_t>(bank.begin() + 4, bank.begin() + 18), std::vector<uint8_t>(rules.begin() + 1, rules.end()));
    EXPECT_EQ(bank[2], 0xFF) << "locked again";
    EXPECT_EQ(t.held().commands[1].travel_time, 1234) << "the device's settings take the page copy";
    EXPECT_FALSE(t.page->is_modified());

    // The cell writes in order: the unlock, the 15 cells of the three rules
    // from cell 3, the lock; bank 5 selected; no gear parameter, scene or
    // group stored.
    std::vector<uint8_t> written;
    bool bank_selected = false;
    for (const logging_bus::frame& f : t.bus->distinct()) {
        if ((f.word >> 8) == 0xC7) written.push_back(static_cast<uint8_t>(f.word));
        if (f.word == 0xC305) bank_selected = true;
        if (f.word == 0xA303) {
            EXPECT_EQ(written, std::vector<uint8_t>{0x55}) << "the table from cell 3";
        }
        if ((f.word >> 8) == own) {
            EXPECT_FALSE((f.word & 0xFF) >= 42 && (f.word & 0xFF) <= 127) << std::hex << f.word;
        }
    }
    EXPECT_TRUE(bank_selected);
    std::vector<uint8_t> expected = {0x55};
    expected.insert(expected.end(), rules.begin(), rules.end());
    expected.push_back(0xFF);
    EXPECT_EQ(written, expected);
}

// A click on the travel-time channel puts the thumb there: at the right end
// the rule takes the longest travel time, 300.0 s, and the device gets it.
TEST_F(JalousiePage, AClickOnTheTravelChannelPutsTheThumbThere)
{
    bench t = make_blinds();
    open_gate(t);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->show();
    t.page->table->selectRow(0);
    QCoreApplication::processEvents();
    auto* slider = qobject_cast<CEnhancedSliderCtrl*>(t.page->travel_slider);
    ASSERT_TRUE(slider);
    ASSERT_EQ(slider->value(), 100);
    const QPoint end(slider->channel_rect().right(), slider->channel_rect().center().y());
    QMouseEvent press(QEvent::MouseButtonPress, end, slider->mapToGlobal(end), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, end, slider->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &press);
    QCoreApplication::sendEvent(slider, &release);
    QCoreApplication::processEvents();
    EXPECT_EQ(slider->value(), 3000);
    EXPECT_EQ(t.page->travel_edit->text(), "300.0");
    EXPECT_EQ(t.page->table->item(0, 4)->text(), "300.0");
    EXPECT_TRUE(t.page->is_modified());
    t.write();
    ASSERT_NE(t.page->operation_result, 0);
    // Rule 0's travel time, 3000 tenths, low byte first in cells 6 and 7.
    const std::vector<uint8_t>& bank = t.twin->bank_at(5).bytes;
    ASSERT_GE(bank.size(), 8u);
    EXPECT_EQ(bank[6], 0xB8);
    EXPECT_EQ(bank[7], 0x0B);
}

// The rule editors, their captions and the direction box are on only while
// a rule is selected. The travel-time edit follows its slider also while it
// has the focus (the wheel turned over the slider after typing a time).
TEST_F(JalousiePage, TheRuleEditorsFollowTheSelectionAndTheEditItsSlider)
{
    bench t = make_blinds();
    open_gate(t);
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->show();
    QApplication::setActiveWindow(t.page.get());
    const auto editors_enabled = [&](bool on) {
        for (int id : {1580, 1581, 1430, 1598, 1949, 1564, 1950, 1951, 1952, 1565, 1953}) {
            QWidget* w = find_dlg_item(t.page.get(), id);
            ASSERT_TRUE(w) << id;
            EXPECT_EQ(w->isEnabled(), on) << id;
        }
    };
    t.page->table->clearSelection();
    editors_enabled(false);
    t.page->table->selectRow(1);
    editors_enabled(true);

    t.page->travel_edit->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(t.page->travel_edit->hasFocus());
    t.page->travel_slider->setValue(1234);
    EXPECT_EQ(t.page->travel_edit->text(), "123.4");
    EXPECT_EQ(t.page->table->item(1, 4)->text(), "123.4");
}

TEST_F(JalousiePage, TwoEnabledRulesForOneSceneRefuseTheWrite)
{
    bench t = make_blinds();
    open_gate(t);
    t.read();
    t.page->page_copy.commands = {{0xC0, 0, 16, 100}, {0x80, 0, 17, 300}, {0x80, 0, 16, 5}};
    t.page->page_copy.validity.set(DALIJalousie_DeviceSettings::commands_bit);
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
    open_gate(t);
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

    // A drive command the interface reports lost is still followed by
    // QUERY ACTUAL LEVEL (160): the blinds may have moved all the same.
    t.bus->intercept = [](uint16_t w) -> std::optional<int> {
        if (w == word(own, 6)) return -4;
        return std::nullopt;
    };
    t.bus->clear();
    t.page->drive_down->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    const std::vector<logging_bus::frame> lost = t.bus->distinct();
    ASSERT_FALSE(lost.empty());
    EXPECT_EQ(lost.front().word, word(own, 6));
    EXPECT_EQ(lost.back().word, word(own, 160)) << "the state is asked after a lost drive command";
    t.bus->intercept = nullptr;

    bench old = make_blinds(0x100);
    old.read();
    ASSERT_NE(old.page->operation_result, 0);
    EXPECT_FALSE(old.page->table->isEnabled());
    for (const logging_bus::frame& f : old.bus->log()) EXPECT_NE(f.word, 0xC305) << "bank 5 is never asked";
}

}  // namespace

namespace {

// The properties bar keeps one page for all blinds controllers: selecting a
// second one that does not answer leaves the page as the failed read left
// it (no rules, no group buttons), not with the first controller's table
// ready to be written to the second.
TEST_F(JalousiePage, AFailedReadOnSelectionDoesNotOfferTheControllerShownBefore)
{
    bench t = make_blinds();
    t.page.reset();
    const device_ptr silent = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    silent->short_address = 6;  // no controller answers at address 6
    silent->type = blinds_type;
    silent->firmware = t.device->firmware;
    silent->set_device_type_list({0});
    silent->settings = std::make_shared<DALIJalousie_DeviceSettings>();
    CDALIPresdanDoc doc;
    CDALIPresdanPropView view(doc, nullptr);
    view.resize(1100, 800);
    view.show();
    const tree_item_record first = device_item(*t.network, *t.device);
    view.show_item(&first);
    auto* page = dynamic_cast<DALIJalousiePage*>(shown_device_page(view.properties_bar()->current_page()));
    ASSERT_TRUE(page);
    page->firmware_gate.set_min_version(0, 0, 0);
    for (int i = 0; i < 20 && page->operation_result == 0; ++i) QCoreApplication::processEvents();
    ASSERT_NE(page->operation_result, 0);
    ASSERT_EQ(page->table->rowCount(), 3);
    ASSERT_TRUE(page->group_boxes[0]->isEnabled());

    tree_item_record second = first;
    second.device_id = silent->id;
    view.show_item(&second);
    ASSERT_EQ(shown_device_page(view.properties_bar()->current_page()), page) << "the kept page serves the second";
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(page->device_id, silent->id);
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_EQ(page->table->rowCount(), 0);
    EXPECT_FALSE(page->table->isEnabled());
    EXPECT_FALSE(page->groups_box->isEnabled());
    for (size_t g = 0; g < 16; ++g) EXPECT_FALSE(page->group_boxes[g]->isEnabled()) << "group " << g;
    EXPECT_TRUE(page->state_edit->text().isEmpty()) << "no state of the first controller";
}

// In the property view: a Read of the blinds controller that fails takes
// the bar's Write away, the next Read that succeeds offers it again.
TEST_F(JalousiePage, AFailedReadTakesTheBarsWriteAway)
{
    bench t = make_blinds();
    t.page.reset();
    property_view_bench v(*t.network, *t.device);
    ASSERT_TRUE(dynamic_cast<DALIJalousiePage*>(v.page));
    // The controller answers at its address 5, or no more at 9.
    v.expect_write_follows_read([&](bool answers) { t.twin->short_address = answers ? 5 : 9; });
    // Settings of another kind are not read, and end the same way: no
    // Write, and nothing left modified to be asked about on leaving.
    v.expect_write_follows_read([&](bool blinds) {
        v.page->modified = 1;
        t.device->settings = blinds ? std::shared_ptr<BaseDeviceSettings>(std::make_shared<DALIJalousie_DeviceSettings>())
                                    : std::make_shared<DALIDT1_DeviceSettings>();
    });
    EXPECT_FALSE(v.page->is_modified());
}

}  // namespace

// The controls of dialog 323 carry their dialog item ids.
TEST_F(JalousiePage, ThePageControlsCarryTheirIds)
{
    DALIJalousiePage page;
    std::vector<std::pair<int, QWidget*>> items = {
        {1205, page.picture},       {1000, page.groups_box},     {1659, page.table},
        {1580, page.enabled_box},   {1581, page.broadcast_box},  {1598, page.command_combo},
        {1564, page.travel_slider}, {1951, page.up_radio},       {1952, page.down_radio},
        {1565, page.travel_edit},   {1014, page.drive_up},       {1007, page.drive_down},
        {1005, page.drive_off},     {1066, page.state_edit}};
    for (int g = 0; g < 16; ++g) items.push_back({2040 + g, page.group_boxes[static_cast<size_t>(g)]});
    for (const auto& [id, widget] : items) {
        SCOPED_TRACE(id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(find_dlg_item(&page, id), widget);
    }
    const std::pair<int, const char*> captions[] = {
        {1430, "DALI Befehl:"}, {1949, "Verfahrdauer:"}, {1953, "Sec"}, {1068, "Actual Level:"}};
    for (const auto& [id, text] : captions) {
        SCOPED_TRACE(id);
        auto* label = qobject_cast<QLabel*>(find_dlg_item(&page, id));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(text));
    }
    auto* direction = qobject_cast<QGroupBox*>(find_dlg_item(&page, 1950));
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(direction->title(), "Richtung");
}
