// The level sliders of multi-part gear against simulated gear on the
// simulated bus: each part is a node of its own with its short address,
// its part number and the family's settings; the frames go out through the
// page's background queue.

#include <gtest/gtest.h>
#include <QLabel>
#include <QLayout>
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/profile/profile_settings.h"
#include <QPushButton>
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>

#include <set>

#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/slider_panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"

namespace {

using namespace std::chrono_literals;

// A host for the panels under test. It hands out a copy of entries as its list of panels; the
// tests leave entries empty and make their panels one by one through create_panel.
class listing_panel : public base_modular_device_panel {
public:
    using base_modular_device_panel::base_modular_device_panel;
    void get_panel_list(std::vector<panel_entry>& list) override { list = entries; }
    std::vector<panel_entry> entries;
};

// The family decides which settings class the parts get. The balance slider is enabled for a
// dimmer and disabled for a relay module, while the level slider can be used on a relay module
// too.
enum class family { relay_module, dimmer };

// A physical device of `parts` parts; part n (1-based) has short address
// 4 + n unless it is listed as unaddressed. Part 1 is a colour gear.
struct multi_part_bench {
    // Builds the gear on the bus, the parts in the network and then the page with its host panel.
    // Parts count from 1, so the default unaddressed_part of 0 matches none of them.
    multi_part_bench(family kind, int parts, int unaddressed_part = 0)
    {
        page_test_app();
        // The dimmer family names its colour part to the adapters.
        static const bool dimmers = (install_dali2_dimmer_services(), true);
        (void)dimmers;
        bus->slow_mode = false;
        network->set_bus_interface(bus);
        for (int n = 1; n <= parts; ++n) {
            // With two parts and part 2 unaddressed this gives 5 and 255; 255 is MASK, which in
            // DALI means that no short address is set.
            const uint8_t address = n == unaddressed_part ? 255 : static_cast<uint8_t>(4 + n);
            // Short addresses run from 0 to 63. An unaddressed part gets no simulated gear but
            // still becomes a part of the network below, so an index into sims equals the index
            // into parts only as long as no earlier part lacks its address.
            if (address < 64) {
                std::unique_ptr<SimDALI2Gear> g;
                if (n == 1) {
                    auto colour = std::make_unique<SimMultiDT8Gear>();
                    // Part 1 starts as a tunable white gear; a test that needs RGB replaces this
                    // image.
                    colour->colour_image = sim_colour::tunable_white_image();
                    g = std::move(colour);
                } else {
                    g = std::make_unique<SimDALI2Gear>();
                }
                g->set_short_address(address);
                // The plain pointer is taken before the move, after which g is empty. The bus owns
                // the gear, so the pointers in sims must not be deleted.
                sims.push_back(g.get());
                bus->add_device(std::move(g));
            }
            // The parts are entered under 101, 102 and so on, apart from their short addresses, so
            // a part with address 255 has a number of its own as well.
            device_ptr part = network->get_or_add_sub_device(0, 100 + n, device_class::control_gear);
            part->short_address = address;
            part->type = 300;
            part->ident_low = 0x1234;
            // The part's number goes into features and the device's number of parts into the info
            // block's first byte. The two valid flags below mark both as known, and a slider finds
            // the part of its channel by them: channel 1 is part 2.
            part->features = static_cast<uint8_t>(n);
            part->info_block[0] = static_cast<uint8_t>(parts);
            part->set_valid(device_valid::part_index | device_valid::part_count);
            if (kind == family::dimmer) {
                // The dimmer settings need a dt8 object of their own, because the colour
                // temperature test writes limits and actual values straight into it.
                auto s = std::make_shared<DALI2DimmerDeviceSettings>();
                s->dt8 = std::make_shared<DALIDT8_DeviceSettings>();
                part->settings = s;
            } else {
                part->settings = std::make_shared<DALI2_RM_DeviceSettings>();
            }
            // The constructor's parameter hides the member of the same name, hence this->.
            this->parts.push_back(part);
        }
        list.networks.push_back(network);
        // A plain pointer to the member list is handed out here, so the destructor has to withdraw
        // it before the list goes.
        set_io_document_networks(&list);
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(this->parts[0]->id, network);
        modular = std::make_unique<listing_panel>(page.get(), page->panel_area());
    }
    // The host panel stands in the page's panel area, so it goes first: a Qt parent deletes its
    // children, and the unique_ptr would then delete the panel a second time. The network list is
    // withdrawn after both are gone.
    ~multi_part_bench()
    {
        modular.reset();
        page.reset();
        set_io_document_networks(nullptr);
    }
    // Makes the panel with this registry id on the host. The result is null when the id gives no
    // panel, which is also reported as a failure, or when the panel is of another class than T, so
    // callers assert on it before use.
    template <class T>
    T* make(unsigned id)
    {
        std::string error;
        DeviceSubpageInterface* p = create_panel(id, modular.get(), &error);
        EXPECT_TRUE(p) << error;
        return dynamic_cast<T*>(p);
    }
    // Waits (bounded) until a frame with this 16-bit word went out.
    bool wait_for(uint16_t word)
    {
        // The frames leave through a background queue, so the record is polled: 400 rounds of 5 ms
        // give up after about two seconds. The mask compares a frame's last two bytes, the address
        // byte and the level or command.
        for (int i = 0; i < 400; ++i) {
            for (const auto& f : bus->sent())
                if ((f.data & 0xFFFF) == word) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // The network and the bench share the bus, so the tests can read its record of sent frames
    // while the panels send.
    std::shared_ptr<recording_bus> bus = std::make_shared<recording_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    // Index 0 is part 1, at address A5 unless it is the unaddressed one.
    std::vector<device_ptr> parts;
    std::vector<SimDALI2Gear*> sims;
    // Declared before the host panel that stands in it, so the page would also be destroyed after
    // it.
    std::unique_ptr<CommonDeviceMainPage> page;
    std::unique_ptr<listing_panel> modular;
};

}  // namespace

TEST(SliderPanels, EachIdMakesItsClassWithItsChannelAndKind)
{
    multi_part_bench b(family::relay_module, 2);
    // Channels count from 0: ids 10 to 13 are one kind of slider on channels 0 to 3. The balance
    // ids 20 and 21 carry channels 1 and 3, the second of each pair. Their kind of 0 is a filler
    // that is not compared.
    const struct {
        unsigned id;
        bool balance;
        uint8_t channel;
        unsigned kind;
    } cases[] = {{10, false, 0, 1}, {11, false, 1, 1}, {12, false, 2, 1}, {13, false, 3, 1}, {14, false, 0, 2},
                 {15, false, 1, 2}, {16, false, 0, 3}, {17, false, 0, 4}, {18, false, 0, 5}, {19, false, 1, 5},
                 {20, true, 1, 0},  {21, true, 3, 0},  {22, false, 1, 6}};
    for (const auto& c : cases) {
        std::string error;
        DeviceSubpageInterface* p = create_panel(c.id, b.modular.get(), &error);
        ASSERT_TRUE(p) << c.id << " " << error;
        EXPECT_EQ(p->registry_id, c.id) << "a panel carries the id it was made under";
        // The level and the balance sliders share one subpage id and differ in their dialog
        // template, 505 or 508.
        EXPECT_EQ(p->get_subpage_id(), 33);
        EXPECT_EQ(get_dialog_template_id(p->widget()), c.balance ? 508 : 505) << c.id;
        if (c.balance) {
            auto* balance = dynamic_cast<BalanceSliderPanel*>(p);
            ASSERT_TRUE(balance) << c.id;
            EXPECT_EQ(balance->channel, c.channel);
        } else {
            auto* slider = dynamic_cast<ActSliderPanel*>(p);
            ASSERT_TRUE(slider) << c.id;
            EXPECT_EQ(slider->channel, c.channel) << c.id;
            EXPECT_EQ(slider->kind, c.kind) << c.id;
        }
        // The panel's widget is removed before the next id is tried, so the panels do not pile up
        // on the host.
        delete p->widget();
    }
}

TEST(SliderPanels, ALevelSliderShowsItsPartAndSendsTheLevelToIt)
{
    multi_part_bench b(family::relay_module, 3);
    b.parts[1]->actual_level = 200;
    // The level is marked valid along with being set; without a known level a slider has no actual
    // value to show.
    b.parts[1]->set_valid(device_valid::actual_level);
    auto* p = b.make<ActSliderPanel>(11);
    ASSERT_TRUE(p);
    // Id 11 stands for channel 1, which is part 2 at address 4 + 2 = 6. That is why the title
    // below says both "Channel 2" and "A6".
    EXPECT_EQ(p->channel_part(), b.parts[1]);
    EXPECT_TRUE(p->slider()->isEnabled()) << "relay modules may be set";
    p->load_from_settings(0);
    EXPECT_EQ(p->box()->title(), "Channel 2 Control (A6)");
    EXPECT_EQ(p->slider()->value(), 200) << "the part's actual level";
    EXPECT_EQ(p->edit()->text().toStdWString(), dali_utilities::DALI::arc_power_percent_string(200, false));

    // What the user types goes out as DIRECT ARC POWER to the part alone;
    // a text that is no number is refused with a message and sends nothing.
    const struct {
        const char* text;
        std::optional<uint8_t> level;
    } cases[] = {{"100", 254}, {"0", 0}, {"dim", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        // The record is emptied for each text, so a frame found later belongs to this entry and
        // not to the one before.
        b.bus->clear();
        p->edit()->setText(c.text);
        if (!c.level) {
            EXPECT_FALSE(p->apply()) << c.text;
            EXPECT_FALSE(p->last_error().isEmpty()) << c.text;
            // Sending happens in the background. The pause gives a wrongly queued frame time to
            // show up; without it the check for an empty record could pass too early.
            std::this_thread::sleep_for(50ms);
            EXPECT_TRUE(b.bus->sent().empty()) << c.text;
            continue;
        }
        ASSERT_TRUE(p->apply()) << c.text;
        // The address byte is twice the short address, with the lowest bit 0 for a level: 6 * 2 =
        // 12, so "100" goes out as 0x0CFE and "0" as 0x0C00.
        EXPECT_TRUE(b.wait_for(static_cast<uint16_t>(6 * 2 << 8 | *c.level))) << c.text;
        EXPECT_EQ(b.bus->sent().size(), 1u) << c.text;
    }
    // A part number the device does not have: the panel does nothing.
    auto* missing = b.make<ActSliderPanel>(13);
    // Id 13 is channel 3 and so asks for part 4, while this device has three.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->channel_part());
    EXPECT_FALSE(missing->apply());
}

// A dimmer part's level slider is titled by the driver's maker operating
// mode, bank 2 location 4 (144 when the driver's bank 2 holds none); the
// mode still to be written offline (the gear parameter) does not count.
TEST(SliderPanels, ADimmersLevelSliderIsTitledByTheDriversOperatingMode)
{
    // Modes 146 to 148 share the title "Intensity Control", and the unlisted mode 151 leaves the
    // title empty. With -1 the cell is left as the settings were created, and the title is the one
    // of mode 144.
    const struct {
        int mode;  // -1: bank 2 holds no mode
        const char* title;
    } cases[] = {{144, "Channel 1 Control (A5)"}, {145, "Channel 1 Control (A5)"}, {146, "Intensity Control (A5)"},
                 {147, "Intensity Control (A5)"}, {148, "Intensity Control (A5)"}, {149, "Vor2Ezir Control (A5)"},
                 {150, "Channel 1 Control (A5)"}, {-1, "Channel 1 Control (A5)"}, {151, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // A new bench for each mode keeps the settings and the panel of one case out of the next.
        multi_part_bench b(family::dimmer, 1);
        // The cast to a reference throws if the part has other settings than a dimmer's, so a
        // wrong bench cannot go unnoticed.
        auto& settings = dynamic_cast<DALI2DimmerDeviceSettings&>(*b.parts[0]->settings);
        if (c.mode >= 0) settings.bank2->cells[DALI2LedDevsetBank::mode_cell] = static_cast<uint8_t>(c.mode);
        settings.set_parameter(4, 0);  // nothing pending
        auto* p = b.make<ActSliderPanel>(10);
        ASSERT_TRUE(p);
        p->load_from_settings(0);
        EXPECT_EQ(p->box()->title().toStdString(), c.title);
    }
}

TEST(SliderPanels, AnUnaddressedPartIsRefusedInsteadOfBroadcast)
{
    // Part 2 has address 255. Put into a frame like any other address, 255 * 2 = 510 would be cut
    // to the byte 0xFE, which is the broadcast address for levels, and all gear on the line would
    // change.
    multi_part_bench b(family::relay_module, 2, 2);
    auto* p = b.make<ActSliderPanel>(11);
    ASSERT_TRUE(p);
    b.bus->clear();
    p->edit()->setText("50");
    EXPECT_FALSE(p->apply());
    EXPECT_FALSE(p->last_error().isEmpty()) << "the user is told why";
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(b.bus->sent().empty()) << "no broadcast in the part's stead";

    // "Übernehmen" tells the refusal in a message box, in the program's
    // language, and still sends nothing.
    std::vector<std::wstring> told;
    string_table_services boxes;
    // The callback writes into the local told, so the string tables are reset further down, before
    // told goes out of scope.
    boxes.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(boxes));
    // While this flag is set the message text goes to log_suppressed; an open message box would
    // hold the test up waiting for an answer.
    batch_read_active = true;
    // The language belongs to the program-wide settings, so it is kept and put back after the
    // click. Language 1 gives the English text compared below.
    const int language = settings().language_id;
    settings().language_id = 1;
    // click() runs the connected slots before it returns, so the message is already in told when
    // the flag and the language are put back.
    p->findChild<QPushButton*>("apply")->click();
    settings().language_id = language;
    batch_read_active = false;
    install_string_tables({});
    EXPECT_EQ(told, std::vector<std::wstring>{L"The device has no short address; nothing is sent."});
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(b.bus->sent().empty());
}

TEST(SliderPanels, TheColourLevelTakesPercentOrMask)
{
    multi_part_bench b(family::relay_module, 2);
    auto* p = b.make<ActSliderPanel>(22);
    ASSERT_TRUE(p);
    p->load_from_settings(0);
    EXPECT_EQ(p->box()->title(), "Colour Control (A6)");
    // This slider is linear: 127 of 254 is 50.00 percent. On the arc power curve of the level
    // sliders the same 127 would be only about 3 percent.
    p->slider()->setValue(127);
    EXPECT_EQ(p->edit()->text(), "50.00");
    // A number outside 0..100 goes out as MASK; a text that is no number
    // is refused and sends nothing.
    const struct {
        const char* text;
        std::optional<uint8_t> level;
    } cases[] = {{"150", 255}, {"50", 127}, {"100", 254}, {"-1", 255}, {"x", std::nullopt}};
    for (const auto& c : cases) {
        b.bus->clear();
        p->edit()->setText(c.text);
        if (!c.level) {
            EXPECT_FALSE(p->apply()) << c.text;
            EXPECT_FALSE(p->last_error().isEmpty()) << c.text;
            std::this_thread::sleep_for(50ms);
            EXPECT_TRUE(b.bus->sent().empty()) << c.text;
            continue;
        }
        ASSERT_TRUE(p->apply());
        // The address byte is 6 * 2 = 12. "50" gives 254 * 50 / 100 = 127 and so the word 0x0C7F,
        // "150" gives 0x0CFF.
        EXPECT_TRUE(b.wait_for(static_cast<uint16_t>(12 << 8 | *c.level))) << c.text;
    }
}

TEST(SliderPanels, TheBalanceSliderSplitsTheTwoChannels)
{
    multi_part_bench b(family::dimmer, 2);
    auto* p = b.make<BalanceSliderPanel>(20);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->slider()->isEnabled());
    p->load_from_settings(0);
    EXPECT_EQ(p->box()->title(), "Balance Control (A6)");
    // The slider holds the second channel's share of 254, and the first channel has the rest; 127
    // gives both 50 percent.
    EXPECT_EQ(p->slider()->value(), 127) << "no actual level: the middle";
    EXPECT_EQ(p->first_edit()->text(), "50.00");

    // 25 percent for the first channel leaves 75 for the second, 190.5 of 254. The slider takes
    // the whole step 190, and the second edit shows what that step really is: 190 / 254 = 74.80
    // percent.
    p->first_edited("25");
    EXPECT_EQ(p->slider()->value(), 190);
    EXPECT_EQ(p->second_edit()->text(), "74.80");
    // Now the second channel leads: 10 percent of 254 is 25.4, so the slider goes to 25, and the
    // first channel gets (254 - 25) / 254 = 90.16 percent.
    p->second_edited("10");
    EXPECT_EQ(p->slider()->value(), 25);
    EXPECT_EQ(p->first_edit()->text(), "90.16");
    p->second_edited("120");
    EXPECT_EQ(p->slider()->value(), 25) << "out of range changes nothing";

    b.bus->clear();
    // 74.80 percent of 254 is 189.99 and goes out as 190 to A6, the second channel's part. The
    // slider stood at 25 before this entry, so the frame shows that apply takes the text and not
    // the old position.
    p->second_edit()->setText("74.80");
    ASSERT_TRUE(p->apply());
    EXPECT_TRUE(b.wait_for(static_cast<uint16_t>(12 << 8 | 190)));
    b.bus->clear();
    p->second_edit()->setText("half");
    EXPECT_FALSE(p->apply()) << "no number: refused";
    EXPECT_FALSE(p->last_error().isEmpty());
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(b.bus->sent().empty());

    // The second bench puts its own network list in place of the first one's, so b is not used
    // from here on.
    multi_part_bench relay(family::relay_module, 2);
    auto* disabled = relay.make<BalanceSliderPanel>(20);
    ASSERT_TRUE(disabled);
    EXPECT_FALSE(disabled->slider()->isEnabled()) << "only dimmers balance their channels";
}

// A slider panel is 41 dialog units high, the balance panel 57; each
// channel's caption sits over its own edit.
TEST(SliderPanels, PanelHeightsAndTheChannelCaptions)
{
    multi_part_bench b(family::dimmer, 2);
    auto* level = b.make<ActSliderPanel>(10);
    auto* balance = b.make<BalanceSliderPanel>(20);
    ASSERT_TRUE(level && balance);
    // Dialog units depend on the font, so each height is converted with the panel it belongs to.
    EXPECT_EQ(level->height(), dialog_units_to_pixels_y(level, 41));
    EXPECT_EQ(balance->height(), dialog_units_to_pixels_y(balance, 57));

    b.page->resize(800, 600);
    // The qualified call names QWidget's own show, whatever a page or panel class declares under
    // that name. The widgets are shown because their layouts must have placed the controls before
    // positions can be compared.
    b.page->QWidget::show();
    balance->resize(600, balance->height());
    balance->QWidget::show();
    QCoreApplication::processEvents();
    // The panel's layout runs first, as it gives the group box its size; the box's layout then
    // divides that size among the captions and edits.
    balance->layout()->activate();
    balance->box()->layout()->activate();
    const struct {
        QLabel* label;
        QLineEdit* edit;
        const char* text;
    } captions[] = {{balance->channel_label(0), balance->first_edit(), "Channel 1"},
                    {balance->channel_label(1), balance->second_edit(), "Channel 2"}};
    for (const auto& c : captions) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.label->text().toStdString(), c.text);
        // Qt gives a widget's geometry relative to its parent, so caption and edit can be compared
        // directly as long as they are siblings.
        EXPECT_EQ(c.label->geometry().left(), c.edit->geometry().left());
        EXPECT_LE(c.label->geometry().bottom(), c.edit->geometry().top());
    }
    b.page->QWidget::hide();
}

// The controls of dialog 505 (the level slider) and 508 (the balance)
// carry their dialog item ids.
TEST(SliderPanels, TheControlsCarryTheirDialogIds)
{
    multi_part_bench b(family::dimmer, 2);
    auto* level = b.make<ActSliderPanel>(10);
    auto* balance = b.make<BalanceSliderPanel>(20);
    ASSERT_TRUE(level && balance);
    // Both dialogs use the ids 1963, 2870, 2872 and 2873, so a search by id has to start at the
    // panel and not at the host they share.
    const std::pair<int, QWidget*> level_items[] = {{1963, level->box()},  {2870, level->picture_slider()},
                                                    {2871, level->edit()}, {2872, level->unit()},
                                                    {2873, level->apply_button()}};
    for (const auto& [id, widget] : level_items) EXPECT_EQ(find_dlg_item(level, id), widget) << id;
    const std::pair<int, QWidget*> balance_items[] = {
        {1963, balance->box()},          {1974, balance->channel_label(0)}, {2884, balance->first_edit()},
        {2870, balance->slider()},       {1975, balance->channel_label(1)}, {2885, balance->second_edit()},
        {2873, balance->apply_button()}};
    for (const auto& [id, widget] : balance_items) EXPECT_EQ(find_dlg_item(balance, id), widget) << id;
    // The balance dialog has two "%" labels, one for each edit. The cast gives null if the id is
    // missing or belongs to another kind of control.
    for (int id : {2155, 2872}) {
        auto* unit = qobject_cast<QLabel*>(find_dlg_item(balance, id));
        ASSERT_TRUE(unit) << id;
        EXPECT_EQ(unit->text(), "%") << id;
    }
}

TEST(SliderPanels, ColourTemperatureGoesToTheGearAndIsActivated)
{
    multi_part_bench b(family::dimmer, 2);
    auto* p = b.make<ActSliderPanel>(14);
    ASSERT_TRUE(p);
    // As mirek the default range runs from 400 (2500 K) to 142 (1000000 / 142 = 7042.25, cut to
    // 7042).
    EXPECT_EQ(p->slider()->minimum(), 2500) << "without physical limits";
    EXPECT_EQ(p->slider()->maximum(), 7042);
    auto* dt8 = static_cast<DALI2DimmerDeviceSettings*>(b.parts[0]->settings.get())->dt8.get();
    // The range and the actual value in whole kelvin, 1000000 / mirek with
    // the fraction dropped.
    const struct {
        uint16_t coolest, warmest, actual;  // mirek
        int low, high, shown;               // kelvin
    } limits[] = {{125, 500, 400, 2000, 8000, 2500}, {153, 370, 295, 2702, 6535, 3389}};
    // Mirek runs against kelvin, so the coolest limit sets the slider's maximum and the warmest
    // its minimum: 153 gives 6535.9, cut to 6535, and 370 gives 2702.7, cut to 2702.
    for (const auto& l : limits) {
        SCOPED_TRACE(l.coolest);
        dt8->set_tc_physical_coolest(l.coolest);
        dt8->set_tc_physical_warmest(l.warmest);
        // 32 (0x20) is device type 8's mark for colour temperature as the active colour type.
        dt8->set_actual_colour_type(32);
        DALIDT8_DeviceSettings::colour_value value{};
        value.fill(0xFF);
        // The value lies low byte first: 400 mirek is 0x0190, stored as 0x90 and 0x01. The
        // remaining bytes stay 0xFF, that is MASK.
        value[0] = static_cast<uint8_t>(l.actual & 0xFF);
        value[1] = static_cast<uint8_t>(l.actual >> 8);
        dt8->set_actual_colour_value(value);
        p->load_from_settings(0);
        EXPECT_EQ(p->slider()->minimum(), l.low);
        EXPECT_EQ(p->slider()->maximum(), l.high);
        EXPECT_EQ(p->slider()->value(), l.shown) << "the actual colour temperature";
        EXPECT_EQ(p->edit()->text(), QString::number(l.shown));
    }
    EXPECT_EQ(p->box()->title(), "Colour Temp Control (A5)");

    p->edit()->setText("warm");
    EXPECT_FALSE(p->apply()) << "no whole number, nothing sent";
    p->edit()->setText("4000");
    ASSERT_TRUE(p->apply());
    // 0x0B is the address byte for a command to A5, 5 * 2 + 1, and 0xE2 is command 226.
    ASSERT_TRUE(b.wait_for(0x0BE2)) << "ACTIVATE";
    auto* gear = static_cast<SimMultiDT8Gear*>(b.sims[0]);
    // ACTIVATE in the record does not yet mean that the gear has dealt with it, so its cell is
    // polled for up to half a second. 4000 K is 1000000 / 4000 = 250 mirek.
    for (int i = 0; i < 100 && gear->colour_value(colour_cell::tc + 2 * colour_cell::slot_actual) != 250; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(gear->colour_value(colour_cell::tc + 2 * colour_cell::slot_actual), 250);

    // A few kelvin give the largest mirek value 0xFFFE in DTR1:DTR0, never
    // MASK (0xFFFF), which would leave the colour temperature as it was.
    b.bus->clear();
    p->edit()->setText("10");
    // 10 K would be 100000 mirek, more than 16 bits hold. Cut off instead of limited, it would
    // become 34464, an ordinary colour temperature.
    ASSERT_TRUE(p->apply());
    // The record was cleared after the 4000 K entry, so this wait cannot be met by the earlier
    // ACTIVATE.
    ASSERT_TRUE(b.wait_for(0x0BE2));
    std::set<uint16_t> words;
    for (const auto& f : b.bus->sent()) words.insert(static_cast<uint16_t>(f.data & 0xFFFF));
    EXPECT_TRUE(words.count(0xC3FF)) << "DTR1 := 0xFF";
    EXPECT_EQ(gear->colour_value(colour_cell::tc), 0xFFFE) << "the temporary colour temperature the gear took";
}

// The channel of each slider shows what its position means: picture 186
// over the colour temperatures of the range, warm to cool, 500 x 50; the
// hue bar, 800 x 40; picture 221 for white; a level slider shows none.
TEST(SliderPanels, EachSliderShowsItsPictureAlongTheChannel)
{
    // The registry is needed both for the panels' pictures and for the expected bar built below.
    // It is installed only when no earlier test has done so, and it is left in place.
    if (!g_picture_registry) install_picture_library();
    multi_part_bench b(family::dimmer, 1);
    auto* tc = b.make<ActSliderPanel>(14);
    auto* rgb = b.make<ActSliderPanel>(16);
    auto* white = b.make<ActSliderPanel>(17);
    auto* level = b.make<ActSliderPanel>(10);
    ASSERT_TRUE(tc && rgb && white && level);

    EXPECT_EQ(tc->picture_slider()->channel_picture().key, picture_registry::resource_key(186));
    const shared_picture& bar = tc->picture_slider()->background_picture();
    ASSERT_TRUE(bar.image);
    EXPECT_EQ(bar.image->size(), QSize(500, 50));
    shared_picture expected;
    // The bar is built a second time with the same size and range. The keys are compared, not the
    // pixels, so the range must be exactly the slider's.
    g_picture_registry->make_colour_temperature_bar(expected, 500, 50, 2500, 7042);
    EXPECT_EQ(bar.key, expected.key) << "from 2500 K (warm) to 7042 K (cool), the range without limits";

    const shared_picture& hues = rgb->picture_slider()->channel_picture();
    ASSERT_TRUE(hues.image);
    EXPECT_EQ(hues.image->size(), QSize(800, 40));

    EXPECT_EQ(white->picture_slider()->channel_picture().key, picture_registry::resource_key(221));
    EXPECT_FALSE(level->picture_slider()->channel_picture().image);
}

TEST(SliderPanels, RgbAndWhiteEntriesAreCheckedBeforeAnyFrame)
{
    // parse_rgb_entry wants exactly three numbers from 0 to 255 or a hex colour, with commas or
    // blanks between the numbers: "#FF8000" is 0xFF, 0x80, 0x00, that is 255, 128, 0. The RGB
    // slider's own edit is more lenient and also takes "MASK" and two numbers.
    const struct {
        const char* text;
        std::optional<std::array<uint8_t, 3>> rgb;
    } cases[] = {{"255,128,0", std::array<uint8_t, 3>{255, 128, 0}},
                 {" 1 2 3", std::array<uint8_t, 3>{1, 2, 3}},
                 {"#FF8000", std::array<uint8_t, 3>{255, 128, 0}},
                 {"256,0,0", std::nullopt},
                 {"1,2", std::nullopt},
                 {"MASK", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(parse_rgb_entry(c.text), c.rgb) << c.text;

    multi_part_bench b(family::dimmer, 1);
    auto* rgb = b.make<ActSliderPanel>(16);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->target(), b.parts[0]) << "the RGB panel works on the page's device";
    rgb->slider()->setValue(0);
    EXPECT_EQ(rgb->edit()->text().count(','), 2) << "the hue at the slider as an RGB text";
    b.bus->clear();
    rgb->edit()->setText("red");
    EXPECT_FALSE(rgb->apply());
    rgb->edit()->setText("10,20,30");
    ASSERT_TRUE(rgb->apply());
    // "red" was refused after the record was cleared, and the wait ends with the ACTIVATE that
    // follows "10,20,30".
    EXPECT_TRUE(b.wait_for(0x0BE2));
    auto* white = b.make<ActSliderPanel>(17);
    ASSERT_TRUE(white);
    white->edit()->setText("1.5");
    EXPECT_FALSE(white->apply());
}

// The RGB slider reads its text like every colour text: "MASK", "#rrggbb"
// or up to three numbers (a channel left out stays MASK). Each goes out to
// the part at A5 as DTR1 green (with DTR0 red), DTR2 blue, SET TEMPORARY RGB
// DIMLEVEL (device type 8 command 235) and ACTIVATE (226); the simulated
// RGB gear then shows the colour as its actual one.
TEST(SliderPanels, TheRgbSliderTakesMaskHexAndShortNumberLists)
{
    const struct {
        const char* text;
        uint8_t r, g, b;
    } cases[] = {{"MASK", 255, 255, 255}, {"#FF8000", 255, 128, 0}, {"10 20", 10, 20, 255}, {"1-2-3", 1, 2, 3}};
    multi_part_bench b(family::dimmer, 1);
    auto* gear = dynamic_cast<SimMultiDT8Gear*>(b.sims[0]);
    ASSERT_TRUE(gear);
    // The bench gives part 1 a tunable white image; the RGB commands need a gear that has red,
    // green and blue cells.
    gear->colour_image = sim_colour::rgb_image(false);
    auto* rgb = b.make<ActSliderPanel>(16);
    ASSERT_TRUE(rgb);
    // The actual colour's red, green and blue cells; MASK (255) leaves a
    // channel as it was.
    auto actual = [gear](size_t k) { return sim_colour::byte(gear->colour_image, 98 + 3 * k + 2); };
    // Starts from what the gear shows now, since a channel sent as MASK keeps its value and want
    // has to carry it from case to case.
    std::array<uint8_t, 3> want{actual(0), actual(1), actual(2)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        b.bus->clear();
        rgb->edit()->setText(c.text);
        ASSERT_TRUE(rgb->apply());
        // ACTIVATE is the last of the four frames, so once it is in the record the other three are
        // there as well.
        ASSERT_TRUE(b.wait_for(0x0BE2));
        std::vector<uint16_t> words;
        for (const auto& f : b.bus->sent()) words.push_back(static_cast<uint16_t>(f.data & 0xFFFF));
        // For "#FF8000" the words are 0xC380, 0xC500, 0x0BEB and 0x0BE2, in this order, since the
        // colour must be loaded before it is set and activated. Red does not appear in these
        // words; the gear's cells below check it.
        const std::vector<uint16_t> expected = {static_cast<uint16_t>(0xC300 | c.g), static_cast<uint16_t>(0xC500 | c.b),
                                                0x0BEB, 0x0BE2};
        EXPECT_EQ(words, expected);
        const uint8_t sent[3] = {c.r, c.g, c.b};
        // 255 is MASK even when it was meant as full colour: "#FF8000" changes green to 128 and
        // blue to 0 but leaves red. "10 20" then gives 10, 20 and the blue 0 kept from before.
        for (size_t k = 0; k < 3; ++k)
            if (sent[k] != 255) want[k] = sent[k];
        std::array<uint8_t, 3> shown{};
        // The gear takes the colour a little after the frame is recorded, so its cells are polled
        // for up to a second.
        for (int i = 0; i < 200; ++i) {
            shown = {actual(0), actual(1), actual(2)};
            if (shown == want) break;
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(shown, want);
    }
}

// The level slider's row: 5 dialog units into the group box, the slider,
// then edit, "%" and "Übernehmen" a pixel apart, 5 dialog units before the
// box's edge, all on one middle line. The balance row stands in the same
// margins, its caption 5 dialog units down, its items a pixel apart.
TEST(SliderPanels, SliderRowsKeepTheirMarginsAndPixelGaps)
{
    multi_part_bench b(family::dimmer, 2);
    auto* level = b.make<ActSliderPanel>(10);
    auto* balance = b.make<BalanceSliderPanel>(20);
    ASSERT_TRUE(level && balance);
    b.page->resize(1000, 700);
    b.page->QWidget::show();
    b.modular->resize(900, 500);
    b.modular->QWidget::show();
    QCoreApplication::processEvents();
    const int du5 = dialog_units_to_pixels_x(level, 5);
    // Finds the controls by object name. A missing one is reported and replaced by an empty
    // rectangle, so the indices used below stay valid.
    const auto row_of = [](QWidget* panel, std::initializer_list<const char*> names) {
        std::vector<QRect> out;
        for (const char* n : names) {
            QWidget* w = panel->findChild<QWidget*>(n);
            EXPECT_TRUE(w) << n;
            out.push_back(w ? w->geometry() : QRect());
        }
        return out;
    };
    {
        const QRect content = level->box()->contentsRect();
        const std::vector<QRect> r = {level->slider()->geometry(), level->edit()->geometry(),
                                      level->findChild<QLabel*>()->geometry(), row_of(level, {"apply"})[0]};
        EXPECT_EQ(r[0].left(), content.left() + du5);
        // QRect::right() is the last pixel inside the rectangle, so the free pixels between two
        // neighbours are left - right - 1: an edit ending at pixel 99 is followed by an item
        // starting at 101.
        for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i].left() - r[i - 1].right() - 1, 1) << i;
        EXPECT_EQ(content.right() - r.back().right(), du5);
        // One pixel is allowed because the centre of an even height falls between two pixels and
        // is rounded.
        for (const QRect& q : r) EXPECT_NEAR(q.center().y(), content.center().y(), 1);
    }
    {
        QGroupBox* box = balance->box();
        const QRect content = box->contentsRect();
        const std::vector<QRect> r = row_of(balance, {"channel1", "slider", "channel2", "apply"});
        EXPECT_EQ(r[0].left(), content.left() + du5);
        EXPECT_EQ(content.right() - r.back().right(), du5);
        QLabel* first_caption = nullptr;
        for (QLabel* l : balance->findChildren<QLabel*>())
            if (l->text() == "Channel 1") first_caption = l;
        ASSERT_TRUE(first_caption);
        EXPECT_EQ(first_caption->y(), content.top() + dialog_units_to_pixels_y(balance, 5));
        // Edit, "%", slider, edit, "%", button: each a pixel after the one
        // before, all on the edits' middle line.
        std::vector<QWidget*> items;
        // The row is picked out by height: the box's direct children whose middle lies within 2
        // pixels of the first edit's. The channel captions stand higher and drop out.
        for (QWidget* w : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (std::abs(w->geometry().center().y() - r[0].center().y()) <= 2) items.push_back(w);
        // findChildren follows the order of the child list, not the position on the screen, so the
        // items are sorted from left to right before the gaps are measured.
        std::sort(items.begin(), items.end(), [](QWidget* a, QWidget* c) { return a->x() < c->x(); });
        ASSERT_EQ(items.size(), 6u);
        for (size_t i = 1; i < items.size(); ++i)
            EXPECT_EQ(items[i]->x() - items[i - 1]->geometry().right() - 1, 1) << i;
    }
    b.page->QWidget::hide();
}

// The level and balance sliders take the host's whole width (less the 12
// dialog units of the margin), their group box 1963 stretched across it.
TEST(SliderPanels, LevelAndBalanceSlidersTakeTheHostsWidth)
{
    multi_part_bench b(family::dimmer, 2);
    auto* level = b.make<ActSliderPanel>(10);
    auto* balance = b.make<BalanceSliderPanel>(20);
    ASSERT_TRUE(level && balance);
    b.page->resize(1000, 700);
    b.page->QWidget::show();
    b.modular->resize(900, 500);
    b.modular->QWidget::show();
    QCoreApplication::processEvents();
    // The width is read back from the host after the events have run, as a layout may have changed
    // the 900 asked for.
    const int room = b.modular->width() - dialog_units_to_pixels_x(level, 12);
    // The two panels are of different classes, so both are cast to QWidget* to stand in one list.
    for (QWidget* panel : {static_cast<QWidget*>(level), static_cast<QWidget*>(balance)}) {
        SCOPED_TRACE(panel->objectName().toStdString());
        EXPECT_NEAR(panel->width(), room, 1);
        QWidget* box = nullptr;
        for (QWidget* w : panel->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == 1963) box = w;
        ASSERT_TRUE(box);
        // The group box may lose up to 8 dialog units to the panel's own margins; a box left at
        // its natural width would fall below this.
        EXPECT_GE(box->width(), room - dialog_units_to_pixels_x(level, 8));
    }
    b.page->QWidget::hide();
}
