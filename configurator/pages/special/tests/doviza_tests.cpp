// The Doviza C31 luminaire controller: the bank-5 view and the settings class,
// the page's panel list, and the page offscreen on the multi-device page
// against the controller's twin on the virtual bus (Read fills the panels, an
// edit marks the page, Write sends the present cells, a refused entry stores
// nothing, failures and aborts are told as such).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QPalette>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <pugixml.hpp>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/io_factory.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/special/doviza_panels.h"
#include "configurator/pages/special/special_pages.h"
#include "configurator/pages/special/tests/twins.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/simulation/sim_device.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"

using doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings;
using doviza_c31_ctrl::FactoryReset_bank;

namespace {

constexpr uint8_t controller_address = 9;
constexpr int application_tab = 1047;

// Cells not named here stay without a value, which the bank's readers treat differently from a
// stored 0.
FactoryReset_bank bank_with(std::initializer_list<std::pair<int, int>> cells)
{
    FactoryReset_bank b;
    for (const auto& [c, v] : cells) b[static_cast<size_t>(c)] = static_cast<uint8_t>(v);
    return b;
}

}  // namespace

TEST(DovizaBank, OperatingModeSetPointAndOffset)
{
    // A mode needs both cells. Cell 11 = 0 gives manual for either value of cell 124 tried here,
    // while with cell 11 = 1 the lowest bit of cell 124 decides: 15 is automatic, 14 is
    // semi-automatic. With one of the two cells empty the mode is unknown.
    const struct {
        std::initializer_list<std::pair<int, int>> cells;
        uint8_t mode;
    } modes[] = {
        {{}, doviza_c31_ctrl::unknown},
        {{{124, 15}}, doviza_c31_ctrl::unknown},
        {{{11, 1}}, doviza_c31_ctrl::unknown},
        {{{11, 0}, {124, 15}}, doviza_c31_ctrl::manual},
        {{{11, 0}, {124, 0}}, doviza_c31_ctrl::manual},
        {{{11, 1}, {124, 15}}, doviza_c31_ctrl::automatic},
        {{{11, 1}, {124, 14}}, doviza_c31_ctrl::semi_automatic},
    };
    for (const auto& m : modes) EXPECT_EQ(bank_with(m.cells).get_operating_mode(), m.mode);

    // An empty bank still answers: the two levels have defaults of their own, while the set-point
    // reads 0 and the constant-light bit reads as off.
    FactoryReset_bank b;
    EXPECT_EQ(b.get_presence_level(), 254);
    EXPECT_EQ(b.get_intermediate_level(), 170);
    EXPECT_EQ(b.get_setpoint_lux(), 0u);
    EXPECT_FALSE(b.is_constant_light_control());
    b.set_constant_light_control(true);
    EXPECT_EQ(b[124], 0x02) << "a writer starts from 0";
    // Sets bit 3 beside bit 1, so cell 124 goes from 0x02 to 0x0A. Clearing bit 1 then leaves
    // 0x08, which shows that the writers keep each other's bits.
    b.set_intermediate_level_enabled(true);
    b.set_constant_light_control(false);
    EXPECT_EQ(b[124], 0x08);

    // The cell counts steps of 10 lux, rounded half up: 1234 gives 123 and 1235 gives 124. 3000
    // would need 300 steps, so it is held at 255 and reads back as 2550.
    const struct {
        unsigned lux;
        int stored, read_back;
    } setpoints[] = {{3000, 255, 2550}, {1234, 123, 1230}, {1235, 124, 1240}, {1239, 124, 1240},
                     {2550, 255, 2550}, {4, 0, 0},         {0, 0, 0}};
    for (const auto& s : setpoints) {
        b.set_setpoint_lux(s.lux);
        EXPECT_EQ(b[123], s.stored) << s.lux;
        EXPECT_EQ(b.get_setpoint_lux(), unsigned(s.read_back)) << s.lux;
    }
    // The limit of 100 works both ways: a cell already above it reads as 100, and the writer
    // stores 100 for 150.
    b[128] = 150;
    EXPECT_EQ(b.get_light_sensor_offset(), 100);
    b.set_light_sensor_offset(150);
    EXPECT_EQ(b[128], 100);

    // Setting a mode on an empty bank fills both cells, so the mode can be read back.
    // Semi-automatic and manual store the same flags, 14, and differ only in cell 11.
    const struct {
        doviza_c31_ctrl::operating_mode mode;
        int flags, automatic;
    } stored[] = {{doviza_c31_ctrl::automatic, 15, 1}, {doviza_c31_ctrl::semi_automatic, 14, 1}, {doviza_c31_ctrl::manual, 14, 0}};
    for (const auto& s : stored) {
        FactoryReset_bank m;
        m.set_operating_mode(s.mode);
        EXPECT_EQ(m[124], s.flags);
        EXPECT_EQ(m[11], s.automatic);
        EXPECT_EQ(m.get_operating_mode(), s.mode);
    }
}

TEST(DovizaSettings, ReadRequiredCloneGroupsAndImport)
{
    Doviza_C31_controller_DeviceSettings s;
    EXPECT_TRUE(s.is_read_required()) << "no bank 5";
    DALI2MemoryBank& b5 = s.get_memory_bank(5);
    // Cell 11 is left empty here as well as cell 125, so neither of them makes a read required.
    for (const int c : {7, 8, 9, 123, 124, 126, 127, 128, 129, 130, 131, 132}) b5[size_t(c)] = uint8_t(c);
    EXPECT_FALSE(s.is_read_required()) << "cell 125 is not asked";
    // One missing cell among those asked for is enough to require a read again.
    b5[9].reset();
    EXPECT_TRUE(s.is_read_required());
    b5[9] = 3;

    EXPECT_FALSE(s.has_groups());
    EXPECT_TRUE(s.get_parameter_sections().empty());
    const std::unique_ptr<BaseDeviceSettings> copy = s.clone();
    // clone returns the base type. The cast checks that the copy is still of the controller's own
    // class, and the cell checks that follow show that it took the bank's values along.
    auto* c = dynamic_cast<Doviza_C31_controller_DeviceSettings*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->find_bank(5)[9], 3);
    EXPECT_FALSE(c->is_read_required());

    pugi::xml_document doc;
    s.export_xml(doc.append_child("device-settings"));
    Doviza_C31_controller_DeviceSettings imported;
    // Bank 5 doesn't come back through the XML: the import reports false and leaves the new
    // settings without the bank, although the exported ones held it.
    EXPECT_FALSE(imported.import_xml(doc.child("device-settings")));
    EXPECT_FALSE(imported.has_memory_bank(5));
}

TEST(DovizaPage, PanelListFollowsTheMode)
{
    using doviza_c31_ctrl::app_page_panels;
    // Reduces each entry to its id and flags, so a whole list, order included, can be compared
    // with one written in braces.
    const auto ids = [](const std::vector<panel_entry>& list) {
        std::vector<std::pair<int, uint32_t>> out;
        for (const panel_entry& e : list) out.emplace_back(e.id, e.flags);
        return out;
    };
    using list = std::vector<std::pair<int, uint32_t>>;
    // Panel 130 is listed in all four cases. Panel 131 needs a first argument of true and a mode
    // other than manual, and an unknown mode keeps it.
    EXPECT_EQ(ids(app_page_panels(true, doviza_c31_ctrl::manual)), (list{{130, 10}}));
    EXPECT_EQ(ids(app_page_panels(true, doviza_c31_ctrl::automatic)), (list{{130, 10}, {131, 11}}));
    EXPECT_EQ(ids(app_page_panels(true, doviza_c31_ctrl::unknown)), (list{{130, 10}, {131, 11}})) << "bank 5 empty";
    EXPECT_EQ(ids(app_page_panels(false, doviza_c31_ctrl::automatic)), (list{{130, 10}}));
}

TEST(DovizaPage, DaliParameterPanelListsTheGenericPanels)
{
    page_test_app();
    CommonDeviceMainPage page;
    doviza_connect31ctrl_dali_par_panel panel(&page, &page);
    std::vector<panel_entry> list;
    panel.get_panel_list(list);
    // Stops the test on a wrong length, because the loop indexes expected by the list's size.
    ASSERT_EQ(list.size(), 3u);
    const std::pair<int, uint32_t> expected[] = {{145, 5}, {141, 10}, {142, 12}};
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].id, expected[i].first);
        EXPECT_EQ(list[i].flags, expected[i].second);
    }
}

TEST(DovizaPage, TimePaneHoursAndMinutes)
{
    page_test_app();
    time_panel pane(nullptr);
    // 135 minutes are 2 * 60 + 15, so the pane shows 2 hours and 15 minutes.
    pane.set_duration(135);
    EXPECT_EQ(pane.hours->currentData().toInt(), 2);
    EXPECT_EQ(pane.minutes->currentData().toInt(), 15);
    EXPECT_EQ(pane.hours->currentText(), "2 Std.");
    EXPECT_EQ(pane.get_duration(), 135);
    // Index -1 has no item data, which converts to 0, so the sum is 0 * 60 + 15.
    pane.hours->setCurrentIndex(-1);
    EXPECT_EQ(pane.get_duration(), 15) << "an unselected combo counts 0";
}

namespace {

// The controller's twin at address 9 on the virtual bus, its device of type
// 452 with the controller's settings, shown by the multi-device page whose
// I/O comes from the I/O factory.
class DovizaOnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        // The initialiser of a static runs once in the process, so the installers, which register
        // with the shared archive classes, aren't run again for the next test of the fixture.
        static const bool installed = [] {
            install_control_device_io(platform::archive_classes());
            install_multi_device_pages(platform::archive_classes());
            install_special_pages();
            return true;
        }();
        (void)installed;
        // page_services is shared beyond this test, so the hook is saved here and TearDown puts it
        // back.
        saved_io = page_services().device_io;
        page_services().device_io = [](CDALIDevice& d) { return create_device_io(d.weak_from_this().lock()); };
        // Selecting a device starts no read, so the traffic on the bus comes from the commands a
        // test gives.
        page_services().read_devices_on_select = [] { return false; };

        std::unique_ptr<SimDeviceInterface> twin = make_doviza_twin();
        // Taken before the move below gives the twin to the bus. From then on sim is a plain
        // pointer that doesn't own the twin.
        sim = twin.get();
        set_sim24_short_address(*sim, controller_address);
        b.bus->add_device(std::move(twin));
        device = b.network->get_or_add_sub_device(0, controller_address, device_class::dali2_control_device);
        device->short_address = controller_address;
        device->type = 452;
        // Empty settings: bank 5 has no values until a test reads the twin.
        device->settings = std::make_shared<Doviza_C31_controller_DeviceSettings>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(900, 600);
        // Comes last, when the device already has its address, type and settings for the page to
        // work with.
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        // The page goes first, while the services, the device and the bus it uses are still there.
        page.reset();
        page_services().device_io = saved_io;
        page_services().read_devices_on_select = nullptr;
    }
    void read()
    {
        page->bus_command(page_command::read);
        // A failed ASSERT leaves only this helper, not the test that called it. The tests
        // therefore check operation_result and the panel pointers themselves.
        ASSERT_TRUE(page->select_tab_by_id(application_tab));
    }
    // The panels of tab page 84 as its panel list made them.
    template <class Panel>
    Panel* panel(int id)
    {
        // The result is null when the tab page isn't modular, when the panel was not created or
        // the current list doesn't name it, or when it is of another class. Looking in created()
        // alone would not show whether the panel is listed now.
        auto* modular = dynamic_cast<base_modular_device_panel*>(page->get_panel(doviza_connect31ctrl_app_page::page_id));
        if (!modular) return nullptr;
        const auto it = modular->created().find(id);
        bool listed = false;
        for (const panel_entry& e : modular->listed()) listed = listed || e.id == id;
        return listed && it != modular->created().end() ? dynamic_cast<Panel*>(it->second.get()) : nullptr;
    }
    doviza_app_panel* app() { return panel<doviza_app_panel>(doviza_app_panel::panel_id); }
    doviza_manual_control_panel* manual() { return panel<doviza_manual_control_panel>(doviza_manual_control_panel::panel_id); }
    // The twin's own memory: a value set here before read() is what the page gets from the bus,
    // and after a write it shows what arrived.
    DALI2MemoryBank& twin_bank5() { return sim24_bank(*sim, 5); }
    // The bank-5 cells the write sent, in order: the bank and pointer set by
    // the DTR frames, then WRITE MEMORY LOCATION frames at the pointer or at
    // the location they name.
    std::vector<int> written_bank5() const
    {
        std::vector<int> out;
        // -1 means that no frame has set the bank or the pointer yet, so a write before that isn't
        // taken for one to bank 5.
        int bank = -1, pointer = -1;
        for (const recording_bus::frame& f : b.bus->sent()) {
            // Splits a 24-bit frame into its three bytes: 0xC13105 gives C1, 31 and 05, which
            // selects bank 5.
            const unsigned b1 = f.data >> 16, b2 = (f.data >> 8) & 0xFF, b3 = f.data & 0xFF;
            if (f.type != 953) continue;
            if (b1 == 0xC1 && b2 == 0x31) bank = int(b3);
            if (b1 == 0xC1 && b2 == 0x30) pointer = int(b3);
            if (b1 == 0xC7) {
                bank = int(b2);
                pointer = int(b3);
            }
            // This frame moves the pointer on without writing, so it has to be followed to name
            // the cells of later writes correctly.
            if (b2 == 0xFE && b3 == 0x3C) ++pointer;
            if (b1 == 0xC1 && (b2 == 0x20 || b2 == 0x21)) {
                // Cell 2 is the lock byte of a DALI memory bank, written to unlock and relock it,
                // so it isn't counted as data. The pointer moves on after each write frame,
                // counted or not: with bank 5 and pointer 7, two write frames record cells 7 and
                // 8.
                if (bank == 5 && pointer != 2) out.push_back(pointer);
                ++pointer;
            }
            // Here the frame names the cell in its middle byte, so the pointer isn't used, but the
            // bank is still the one set earlier.
            if (b1 == 0xC5 && bank == 5 && b2 != 2) out.push_back(int(b2));
        }
        return out;
    }

    // Declared first and so destroyed last: the device and the page go before the bench that holds
    // the network and the bus.
    page_bench b{false};
    SimDeviceInterface* sim = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
    std::function<std::shared_ptr<BaseDeviceIO>(CDALIDevice&)> saved_io;
};

}  // namespace

// The time panes' items (strings 1419 "%u Std." and 1420 "%u Min." with the
// number) and the fixed step texts (276 "Lichtpegel  (DAP)" for steps 1 and
// 3, 283 "OFF" for step 5) and the offset hint's text (1749) come from the
// string table; the hint has no title of its own.
TEST_F(DovizaOnTheBus, TheTimeAndStepTextsComeFromTheStringTable)
{
    // These texts differ from the usual captions, so a panel that took its text from anywhere but
    // the table would fail. They are set before the panels are built.
    const table_texts texts({{1419, "%u h"},
                             {1420, "%u min"},
                             {276, "Light level (DAP)"},
                             {283, "Off (en)"},
                             {1749, "The offset in 0-100 % of the direct share."}});
    doviza_light_sensor_panel light(page.get(), nullptr);
    ASSERT_TRUE(light.hint);
    EXPECT_EQ(light.hint->text(), L"The offset in 0-100 % of the direct share.");
    EXPECT_TRUE(light.hint->title().empty());
    doviza_app_panel panel(page.get(), nullptr);
    for (time_panel* pane : {panel.hold_time, panel.second_hold_time}) {
        ASSERT_TRUE(pane);
        // The hours run from 0 to 3 and the minutes from 0 to 59, so the longest time a pane can
        // show is 3 * 60 + 59 = 239 minutes.
        ASSERT_EQ(pane->hours->count(), 4);
        ASSERT_EQ(pane->minutes->count(), 60);
        EXPECT_EQ(pane->hours->itemText(0), "0 h");
        EXPECT_EQ(pane->hours->itemText(3), "3 h");
        EXPECT_EQ(pane->minutes->itemText(7), "7 min");
        EXPECT_EQ(pane->minutes->itemText(59), "59 min");
        // The item's data is the bare number whatever the language of its text, so a duration
        // never has to be read out of the caption.
        EXPECT_EQ(pane->minutes->itemData(59).toInt(), 59);
    }
    const struct {
        const char* name;
        const char* text;
    } steps[] = {{"step1_text", "Light level (DAP)"}, {"step3_text", "Light level (DAP)"}, {"step5_text", "Off (en)"}};
    for (const auto& s : steps) {
        auto* edit = panel.findChild<QLineEdit*>(s.name);
        ASSERT_TRUE(edit) << s.name;
        EXPECT_EQ(edit->text(), s.text) << s.name;
        EXPECT_TRUE(edit->isReadOnly()) << s.name;
    }
}

TEST_F(DovizaOnTheBus, ReadFillsThePanels)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const std::vector<int> tabs = page->shown_tab_ids();
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), application_tab), tabs.end());
    doviza_app_panel* p = app();
    ASSERT_TRUE(p);
    // Twin: cell 11 = 0 (manual), 123 = 0x32, 124 = 0x0F, 126 = 0xDC, 127 = 0x64, 7 = 0x0F, 8 = 0x05.
    EXPECT_FALSE(p->sequence_editable);
    // The sequence group's caption greys; the set-point inside stays usable.
    auto* sequence = qobject_cast<QGroupBox*>(find_dlg_item(p, 2916));
    ASSERT_TRUE(sequence);
    // Disabling a QGroupBox disables its children too, the set-point among them. The greyed state
    // is therefore looked for in the colour of the caption, which must equal the panel's disabled
    // text colour.
    EXPECT_EQ(sequence->palette().color(QPalette::Active, QPalette::WindowText),
              p->palette().color(QPalette::Disabled, QPalette::WindowText));
    EXPECT_EQ(p->setpoint->palette().color(QPalette::Active, QPalette::WindowText),
              p->palette().color(QPalette::Active, QPalette::WindowText));
    EXPECT_FALSE(p->presence_level->isEnabled());
    EXPECT_FALSE(p->hold_time->isEnabled());
    // 0x32 is 50 steps of 10 lux.
    EXPECT_EQ(p->setpoint->text(), "500");
    EXPECT_TRUE(p->setpoint->isEnabled()) << "the set-point follows the constant-light box";
    // Compared with the shared percent function and not with a fixed text, so the test doesn't
    // depend on how 0xDC is rounded.
    EXPECT_EQ(p->presence_level->text().toStdWString(), dali_utilities::DALI::arc_power_percent_string(0xDC, false));
    EXPECT_EQ(p->hold_time->get_duration(), 15);
    EXPECT_EQ(p->second_hold_time->get_duration(), 5);
    // Cell 124 = 0x0F has bit 1 (constant light) and bit 3 (intermediate step) set, so both boxes
    // are checked. The second is greyed because a manual controller's sequence can't be edited.
    EXPECT_TRUE(p->constant_light->isChecked());
    EXPECT_TRUE(p->intermediate_step->isChecked());
    EXPECT_FALSE(p->intermediate_step->isEnabled());
    EXPECT_EQ(manual(), nullptr) << "a manual controller has no manual-control panel";
    // Filling the controls from a read must not count as an edit.
    EXPECT_FALSE(page->is_modified());
}

TEST_F(DovizaOnTheBus, AnEditMarksThePageAndWriteSendsThePresentCells)
{
    // Together with the twin's flags of 0x0F, cell 11 = 1 gives automatic, not the semi-automatic
    // mode that 14 would give.
    twin_bank5()[11] = 1;  // automatic: the sequence is editable
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    doviza_app_panel* p = app();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->sequence_editable);
    EXPECT_EQ(qobject_cast<QGroupBox*>(find_dlg_item(p, 2916))->palette().color(QPalette::Active, QPalette::WindowText),
              p->palette().color(QPalette::Active, QPalette::WindowText));
    // The counterpart of the manual case: outside manual mode the page lists the manual-control
    // panel.
    ASSERT_TRUE(manual());
    p->setpoint->setText("1230");
    // QLineEdit sends textEdited only for typing, not for setText, so the test sends it by hand to
    // act as the user.
    emit p->setpoint->textEdited("1230");
    EXPECT_TRUE(page->is_modified());

    // Drops the frames of the read, so that written_bank5 sees those of the write alone.
    b.bus->clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin_bank5()[123], 123);
    // Every cell of the family's list that holds a value, and nothing else.
    EXPECT_EQ(written_bank5(), (std::vector<int>{7, 8, 9, 11, 123, 124, 126, 127, 128, 129, 130, 131, 132}));
    // A successful write ends the modified state that the edit began.
    EXPECT_FALSE(page->is_modified());

    // A set-point between two steps goes to the nearer one.
    p->setpoint->setText("1236");
    emit p->setpoint->textEdited("1236");
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    // 1236 lux lies between 123 and 124 steps and is nearer to 1240, so 124 is stored.
    EXPECT_EQ(twin_bank5()[123], 124);
}

TEST_F(DovizaOnTheBus, ARefusedSetPointStoresTheLevelsButNotTheSetPointAndTimes)
{
    twin_bank5()[11] = 1;
    read();
    ASSERT_EQ(page->operation_result, 1);
    doviza_app_panel* p = app();
    ASSERT_TRUE(p);
    // The settings that store_to_settings fills, so the effect of a refused store can be checked
    // without any bus traffic.
    BaseDeviceSettings* edit = get_device_settings(*device);
    // The levels and the two bits are stored before the set-point is
    // checked; a refused set-point leaves cell 123 and the hold times
    // (cells 7 and 8) as they were.
    for (const char* bad : {"2551", "12a", "", "-5"}) {
        p->presence_level->setText("x");  // not a number: 255
        p->intermediate_level->setText("100");  // 100 %: level 254
        p->constant_light->setChecked(false);
        p->hold_time->set_duration(135);
        p->setpoint->setText(QString::fromUtf8(bad));
        EXPECT_FALSE(p->store_to_settings(0)) << bad;
        // The adapter is a temporary that ends with this line. The reference leads to the bank in
        // the settings, which stays.
        const DALI2MemoryBank& bank = *memory_bank_adapter(5, edit).get_existing_settings_bank();
        EXPECT_EQ(bank[126], 255) << bad;
        EXPECT_EQ(bank[127], 254) << bad;
        // 0x0F without bit 1 (0x02) is 0x0D, so the other flags are kept.
        EXPECT_EQ(bank[124], 0x0D) << "constant-light bit (bit 1) cleared: " << bad;
        EXPECT_EQ(bank[123], 0x32) << bad;
        EXPECT_EQ(bank[7], 0x0F) << bad;
        EXPECT_EQ(bank[8], 0x05) << bad;
    }
    // Undoes the last pass's constant-light change and leaves the presence level without a number,
    // which the accepted store at the end must still turn into 255.
    p->constant_light->setChecked(true);
    p->presence_level->setText("x");
    // On the page: Write is refused, the user is told, nothing goes out.
    p->setpoint->setText("2551");
    emit p->setpoint->textEdited("2551");
    b.bus->clear();
    page->bus_command(page_command::apply);
    // The refusal comes before the bus is used: not one data cell of bank 5 is sent, not even
    // those of the levels that were accepted.
    EXPECT_TRUE(written_bank5().empty());
    EXPECT_NE(page->last_message().find(L"Fehler"), std::wstring::npos) << wstring_to_utf8(page->last_message());

    // The highest accepted value: 2550 / 10 = 255 fills the byte exactly.
    p->setpoint->setText("2550");
    EXPECT_TRUE(p->store_to_settings(0));
    const DALI2MemoryBank& bank = *memory_bank_adapter(5, edit).get_existing_settings_bank();
    EXPECT_EQ(bank[126], 255) << "no number: MASK";
    EXPECT_EQ(bank[123], 255);
}

TEST_F(DovizaOnTheBus, ModeAndLightSensorPanels)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    BaseDeviceSettings* edit = get_device_settings(*device);
    // Built directly and not taken from the page's panel list, so the test itself calls load and
    // store on it.
    doviza_op_mode_panel mode(page.get(), page.get());
    mode.load_from_settings(0);
    EXPECT_TRUE(mode.manual->isChecked());
    // The panel was loaded as manual, so storing has to change cell 11 from 0 to 1, while the
    // flags keep the 15 that the twin already had.
    mode.automatic->setChecked(true);
    EXPECT_TRUE(mode.store_to_settings(0));
    // A reference into the edited settings. It is read again after the light-sensor panel's stores
    // below, so it shows their results as well.
    const DALI2MemoryBank& bank = *memory_bank_adapter(5, edit).get_existing_settings_bank();
    EXPECT_EQ(bank[124], 15);
    EXPECT_EQ(bank[11], 1);

    doviza_light_sensor_panel sensor(page.get(), page.get());
    sensor.load_from_settings(0);
    // Bit 2 of the flags is set in 15, so the box starts checked.
    EXPECT_TRUE(sensor.indirect->isChecked());
    // 0x82 is 130, above the limit, so the panel shows 100 while the cell keeps 130 until a store
    // is accepted.
    EXPECT_EQ(sensor.offset->text(), "100") << "cell 128 = 0x82 reads as 100";
    EXPECT_FALSE(sensor.indirect->isEnabled());
    // Beside the offset: the information picture, its balloon telling how
    // the offset counts; enabled with the offset.
    ASSERT_TRUE(sensor.hint);
    EXPECT_EQ(sensor.hint->text(), L"Eingabe des Offsets in 0-100% des Direkt-Anteils.");
    EXPECT_EQ(sensor.hint->width(), sensor.hint->height()) << "a square icon";
    EXPECT_TRUE(sensor.hint->isEnabled());
    // The rows run in order, and the refused entries come first so that the cell can be seen to
    // keep its 0x82. A negative number is refused, but one that is too high is accepted and stored
    // as 100.
    const struct {
        const char* text;
        bool stored;
        int cell;
        bool indirect;
    } offsets[] = {{"12x", false, 0x82, false}, {"-1", false, 0x82, true}, {"150", true, 100, false}, {"42", true, 42, true}};
    for (const auto& o : offsets) {
        sensor.offset->setText(QString::fromUtf8(o.text));
        sensor.indirect->setChecked(o.indirect);
        // Empties the page's list of store errors, so the message checked below belongs to this
        // row.
        while (!page->pop_store_error().empty()) {
        }
        EXPECT_EQ(sensor.store_to_settings(0), o.stored) << o.text;
        // For the first row the flags go from 0x0F to 0x0B, because the box is off, while cell 128
        // stays 0x82.
        EXPECT_EQ(bank[128], o.cell) << o.text;
        // The indirect-light bit (bit 2 of cell 124) is stored before the
        // offset is checked, a refused offset too.
        EXPECT_EQ((bank[124].value() >> 2) & 1, o.indirect ? 1 : 0) << o.text;
        if (!o.stored) {
            EXPECT_EQ(page->pop_store_error(), L"Offset must be a number between 0 and 100") << o.text;
        }
    }
}

TEST_F(DovizaOnTheBus, FailureAndAbortAreTold)
{
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };  // nobody answers
    page->bus_command(page_command::read);
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty());

    // Raises the bus's abort flag when the first frame passes and gives no answer of its own. The
    // result is 0 as in the first case, so it is the message that tells an abort from a failure.
    b.bus->intercept = [this](int, uint32_t) -> std::optional<int> {
        b.bus->abort_flag = true;
        return std::nullopt;
    };
    page->bus_command(page_command::read);
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_NE(page->last_message().find(L"abgebrochen"), std::wstring::npos) << wstring_to_utf8(page->last_message());
}

// Every control of the controller's panels carries the id of its dialog,
// with the caption the dialog gives it (the time pane's combos: 2980 hours,
// 2981 minutes).
TEST_F(DovizaOnTheBus, TheControlsCarryTheirDialogIds)
{
    doviza_op_mode_panel mode(page.get(), nullptr);
    doviza_app_panel app(page.get(), nullptr);
    doviza_manual_control_panel manual(page.get(), nullptr);
    doviza_light_sensor_panel light(page.get(), nullptr);
    // Ids are unique only within one dialog: 2929 and 3279 appear in more than one panel with
    // different captions, so each row names the panel to search.
    const struct {
        QWidget* panel;
        int id;
        const char* text;  // null: no fixed caption
    } rows[] = {
        {&mode, 2902, "Betriebsmodus"},
        {&mode, 3273, "Automatik"},
        {&mode, 3274, "Semiautomatik"},
        {&mode, 3275, "Manuell"},
        {&app, 2909, "Verhalten bei Bewegung"},
        {&app, 2916, "Sequenzablauf"},
        {&app, 2912, nullptr},
        {&app, 2914, " Movement state"},
        {&app, 2915, "1. Einschalt Befehl"},
        {&app, 2929, nullptr},
        {&app, 2979, "Lichtpegel:"},
        {&app, 2931, nullptr},
        {&app, 2932, "%"},
        {&app, 3278, "Konstantlichtregelung (CLC)"},
        {&app, 2926, "Helligkeit Sollwert:"},
        {&app, 2928, nullptr},
        {&app, 2927, "Lux"},
        {&app, 2917, "2. Haltezeit"},
        {&app, 2919, " Transition state"},
        {&app, 3279, "3. Zwischenwert"},
        {&app, 2933, nullptr},
        {&app, 2980, "Lichtpegel:"},
        {&app, 2934, nullptr},
        {&app, 2935, "%"},
        {&app, 2921, "4. zweite Haltezeit"},
        {&app, 2923, " Vacant State"},
        {&app, 2924, "5. Ausschalt Befehl"},
        {&app, 2936, nullptr},
        {app.hold_time, 2980, nullptr},
        {app.hold_time, 2981, nullptr},
        {&manual, 3278, "Manuelle Steuerung"},
        {&manual, 2929, "Nachlaufzeit nach Manuellem Aus"},
        {&light, 2514, "Lichtsensor"},
        {&light, 3279, "Indirekte Lichtregelung"},
        {&light, 2929, "Offset:"},
        {&light, 3280, nullptr},
        {&light, 2910, nullptr},
        {&light, 3281, "Licht Sensor Kalibration…"},
    };
    for (const auto& r : rows) {
        // A panel's own controls: those of a time pane inside it are the pane's.
        QWidget* found = nullptr;
        // findChildren goes down through all levels and so reaches the time panes inside the
        // application panel too. Their hours combo has id 2980, like that panel's second
        // "Lichtpegel:" label. Without the check of the parent the search could end on the combo,
        // since a later match replaces an earlier one.
        for (QWidget* w : r.panel->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == r.id &&
                (dynamic_cast<time_panel*>(r.panel) || !dynamic_cast<time_panel*>(w->parentWidget())))
                found = w;
        ASSERT_NE(found, nullptr) << r.id;
        // For these rows it is enough that the control exists.
        if (!r.text) continue;
        QString shown;
        // qobject_cast gives null for a control of another class, so the text comes from the one
        // cast that fits.
        if (auto* b = qobject_cast<QAbstractButton*>(found)) shown = b->text();
        if (auto* l = qobject_cast<QLabel*>(found)) shown = l->text();
        if (auto* g = qobject_cast<QGroupBox*>(found)) shown = g->title();
        EXPECT_EQ(shown, QString::fromUtf8(r.text)) << r.id;
    }
    // Each panel and pane by its template.
    doviza_connect31ctrl_dali_par_panel parameters(page.get(), nullptr);
    // The time pane has a template of its own, apart from that of the application panel that holds
    // it.
    const std::pair<QWidget*, int> templates[] = {{&mode, 620},   {&app, 621},        {&manual, 622},
                                                  {&light, 623},  {app.hold_time, 525}, {&parameters, 491}};
    for (const auto& [w, id] : templates) EXPECT_EQ(get_dialog_template_id(w), id);
}

// The sequence group is 10 dialog units narrower than the motion group
// around it, and ends 4 dialog units below the step-5 text.
TEST_F(DovizaOnTheBus, TheSequenceGroupSitsInsideTheMotionGroup)
{
    doviza_app_panel panel(page.get(), nullptr);
    // Converted through the panel, because the size of a dialog unit depends on its font. The
    // expected distances below are converted the same way.
    panel.resize(dialog_units_to_pixels_x(&panel, 400), panel.sizeHint().height());
    panel.QWidget::show();
    // Lets the layout and resize events run, so the sizes measured below are the final ones.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QWidget* motion = find_dlg_item(&panel, 2909);
    QWidget* sequence = find_dlg_item(&panel, 2916);
    QWidget* step5 = find_dlg_item(&panel, 2936);
    ASSERT_TRUE(motion && sequence && step5);
    EXPECT_EQ(motion->width(), panel.width()) << "the page width";
    EXPECT_EQ(sequence->width(), motion->width() - dialog_units_to_pixels_x(&panel, 10));
    // The two bottom edges lie in different parents, so both are mapped to the panel before they
    // are subtracted.
    const int step5_bottom = step5->mapTo(&panel, QPoint(0, step5->height())).y();
    const int sequence_bottom = sequence->mapTo(&panel, QPoint(0, sequence->height())).y();
    EXPECT_EQ(sequence_bottom - step5_bottom, dialog_units_to_pixels_y(&panel, 4));
    const int motion_bottom = motion->mapTo(&panel, QPoint(0, motion->height())).y();
    // No more than the motion group's own bottom margin may lie below the sequence group.
    EXPECT_LE(motion_bottom - sequence_bottom, motion->contentsMargins().bottom()) << "both end there";
}

// The mode, application and light-sensor panels take the width their host
// gives (all of it, less the host's 12 units of margin), their outer group
// across them, and follow the host when the page is resized.
TEST_F(DovizaOnTheBus, ThePanelsTakeTheHostsWholeWidth)
{
    // These panels have the page's panel area as parent, because it is the host's width that they
    // have to follow.
    doviza_op_mode_panel mode(page.get(), page->panel_area());
    doviza_app_panel app(page.get(), page->panel_area());
    doviza_light_sensor_panel light(page.get(), page->panel_area());
    const std::pair<QWidget*, int> panels[] = {{&mode, 2902}, {&app, 2909}, {&light, 2514}};
    // The second width shows that the panels follow a later resize and don't just keep the width
    // they first got.
    for (const int width : {1000, 1300}) {
        page->resize(width, 700);
        page->show();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        // Worked out again for each width, since the room changes with the page.
        const int room = page->panel_area_room() - page->dialog_units_to_pixels_x(12);
        for (const auto& [panel, group] : panels) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", group " << group);
            // One pixel of difference is allowed for rounding between dialog units and pixels. The
            // group inside must match its panel exactly.
            EXPECT_NEAR(panel->width(), room, 1);
            QWidget* box = find_dlg_item(panel, group);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->width(), panel->width());
        }
    }
}
