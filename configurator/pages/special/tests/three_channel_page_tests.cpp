// The three-channel 0-10 V converter's page offscreen against a scripted
// converter on the virtual bus (two inputs, firmware with modes, the custom
// level and the 3 % curve): the tabs by mode, Read, edits, the "*" markers,
// Write with the frames it sends, and a failed and an aborted read.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <pugixml.hpp>

#include "configurator/adapters/adapter_services.h"
#include "common/text/text.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/io/gear/three_channel_0_10v_settings.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/tests/page_fit.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/special/tests/three_channel_twin.h"
#include "configurator/pages/special/three_channel_page.h"
#include "configurator/pages/special/three_channel_panels.h"
#include "configurator/tree/device_tree_view.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/dialog_template.h"

namespace {

using settings_t = _3x0_10v_DALI_DeviceSettings;

std::set<int>& features()
{
    static std::set<int> f;
    return f;
}

std::vector<uint8_t> table_of(std::initializer_list<uint8_t> bytes) { return bytes; }

class ThreeChannelPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool installed = [] {
            page_test_app();
            install_three_channel_pages();
            return true;
        }();
        (void)installed;
        features() = {83, 84, 85};
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return features().count(f) > 0; };
        page_services().read_devices_on_select = [] { return true; };
        auto made = std::make_unique<three_channel_twin>();
        twin = made.get();
        twin->tables[0] = table_of({0x81, 0x07, 0x00, 0x00, 1, 0, 0x83, 0x56, 0x00, 0x58, 0x1B});
        twin->tables[1] = table_of({0x83, 0x00, 0x00, 0x00, 2, 1, 0x01, 0x91, 0x0A, 0x64, 0x19});
        b.bus->add_device(std::move(made));
        device = b.network->get_or_add_sub_device(11, 3, 5);
        device->short_address = 3;
        device->article_suffix = "DA-2-HS";
        device->settings = std::make_shared<settings_t>();
        page = std::make_unique<_3x0_10VDALI_DevicePage>();
        page->resize(900, 600);
    }
    void TearDown() override
    {
        page.reset();
        adapter_services().device_supports_feature = nullptr;
        page_services().read_devices_on_select = nullptr;
    }
    void open_and_read()
    {
        page->activate(device->id, b.network);
        page->bus_command(page_command::read);
    }
    settings_t& held() { return static_cast<settings_t&>(*device->settings); }
    settings_t& copy() { return static_cast<settings_t&>(*get_device_settings(*device)); }
    template <class T>
    T* find(const char* name, QWidget* in = nullptr)
    {
        T* w = (in ? in : page.get())->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    // The destinations a panel shows, and a user's choice in one of its rows.
    std::array<uint8_t, 4> destinations(QWidget* panel)
    {
        std::array<uint8_t, 4> bytes{};
        auto* rows = dynamic_cast<DALIDestinationAddressPanel*>(panel->findChild<QWidget*>("DALIDestinationAddressPanel"));
        EXPECT_TRUE(rows);
        if (rows) rows->get_address_bytes(bytes);
        return bytes;
    }
    void choose_destination(QWidget* panel, int row, uint8_t byte)
    {
        auto* rows = dynamic_cast<DALIDestinationAddressPanel*>(panel->findChild<QWidget*>("DALIDestinationAddressPanel"));
        ASSERT_TRUE(rows);
        prim_secodary_data_panel* r = rows->rows()->row(row);
        const destination_row_value v = DALIDestinationAddressPanel::row_of_byte(byte);
        r->set_choice(v.kind, v.number);
        emit r->primary()->activated(r->primary()->currentIndex());
        r->set_choice(v.kind, v.number);
        if (r->secondary()->currentIndex() >= 0) emit r->secondary()->activated(r->secondary()->currentIndex());
    }
    // A user's choice in a combo of the panel shown.
    void choose(QWidget* panel, const char* name, int value)
    {
        auto* combo = find<QComboBox>(name, panel);
        ASSERT_TRUE(combo);
        const int index = combo->findData(value);
        ASSERT_GE(index, 0) << name << " " << value;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    QWidget* current_panel() { return page->get_current_panel()->widget(); }

    page_bench b{false};
    three_channel_twin* twin = nullptr;
    device_ptr device;
    std::unique_ptr<_3x0_10VDALI_DevicePage> page;
};

}  // namespace

TEST(ThreeChannelTabs, FollowTheModeAndTheFirmware)
{
    using v = std::vector<std::wstring>;
    const struct {
        bool modes;
        int mode;
        int channels;
        v captions;
    } cases[] = {
        {false, 1, 2, {L"Channel 1", L"Channel 2"}},
        {false, 1, 3, {L"Channel 1", L"Channel 2", L"Channel 3"}},
        {true, 1, 1, {L"Allgemein", L"Channel 1"}},
        {true, 17, 2, {L"Allgemein", L"Balance&&Dim"}},
        {true, 33, 2, {L"Allgemein", L"Colour&&Dim"}},
        {true, 5, 2, {L"Allgemein"}},
    };
    for (const auto& c : cases) {
        v captions;
        for (const three_channel_tab& t : three_channel_tabs(c.modes, c.mode, c.channels)) captions.push_back(t.caption);
        EXPECT_EQ(captions, c.captions) << c.mode << " " << c.channels;
    }
    const auto tabs = three_channel_tabs(false, 1, 3);
    EXPECT_EQ(tabs[2].kind, 1);
    EXPECT_EQ(tabs[2].index, 2);
}

// The captions are the string table's 371 "Allgemein", 707 "Channel %d",
// 883 "Balance&&Dim" and 887 "Colour&&Dim", in the program's language.
TEST(ThreeChannelTabs, CaptionsComeFromTheStringTable)
{
    const table_texts texts({{371, "General"}, {707, "Output %d"}, {883, "Balance && dimming"}, {887, "Colour && dimming"}});
    using v = std::vector<std::wstring>;
    const struct {
        int mode;
        v captions;
    } cases[] = {
        {1, {L"General", L"Output 1", L"Output 2", L"Output 3"}},
        {17, {L"General", L"Balance && dimming"}},
        {33, {L"General", L"Colour && dimming"}},
    };
    for (const auto& c : cases) {
        v captions;
        for (const three_channel_tab& t : three_channel_tabs(true, c.mode, 3)) captions.push_back(t.caption);
        EXPECT_EQ(captions, c.captions) << c.mode;
    }
}

// The page as the property view shows it beside the device tree of a
// window 1160 pixels wide: after Read every tab's controls are whole, apart
// from each other and within the view; the converter is an input device, so
// no gear control (level, on and off) is offered.
TEST_F(ThreeChannelPage, EveryTabFitsThePropertyViewAndShowsNoGearControls)
{
    for (const uint8_t mode : {uint8_t{17}, uint8_t{1}, uint8_t{33}}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        twin->mode = mode;
        QScrollArea view;
        view.setWidgetResizable(true);
        view.resize(920, 640);
        view.setWidget(page.release());
        auto* shown = static_cast<_3x0_10VDALI_DevicePage*>(view.widget());
        view.show();
        shown->activate(device->id, b.network);
        shown->bus_command(page_command::read);
        ASSERT_EQ(shown->operation_result, 1);
        for (int tab = 0; tab < shown->tab_bar()->count(); ++tab) {
            shown->tab_bar()->setCurrentIndex(tab);
            for (const std::string& fault : page_fit::page_fit_faults(view))
                ADD_FAILURE() << wstring_to_utf8(shown->tab_captions()[static_cast<size_t>(tab)]) << ": " << fault;
        }
        const QStringList texts = [&] {
            QStringList all;
            for (QWidget* w : shown->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(shown)) continue;
                if (auto* l = qobject_cast<QLabel*>(w)) all << l->text();
                if (auto* button = qobject_cast<QAbstractButton*>(w)) all << button->text();
            }
            return all;
        }();
        for (const char* gear : {"Actual Level:", "EIN (MAX)", "AUS", "MIN", "Set Act Level"})
            EXPECT_FALSE(texts.contains(QString::fromUtf8(gear))) << gear;
        page.reset(static_cast<_3x0_10VDALI_DevicePage*>(view.takeWidget()));
    }
}

TEST_F(ThreeChannelPage, ReadFillsThePanelsAndAModeChangeBringsItsTabs)
{
    open_and_read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_TRUE(same_korrel_table(held().channels.at(1), copy().channels.at(1)));
    EXPECT_EQ(held().operating_mode, 17);
    EXPECT_EQ(page->tab_captions(), (std::vector<std::wstring>{L"Allgemein", L"Balance&&Dim"})) << "no marker after a read";
    EXPECT_TRUE(find<QRadioButton>("mode_17", current_panel())->isChecked());
    EXPECT_FALSE(find<QRadioButton>("mode_1", current_panel())->isChecked());

    page->select_tab(2, 0);
    QWidget* balance = current_panel();
    EXPECT_EQ(destinations(balance), (std::array<uint8_t, 4>{0x81, 0x07, 0x00, 0x00}));
    EXPECT_EQ(find<QLineEdit>("tc_min", balance)->text(), QStringLiteral("2705"));
    EXPECT_EQ(find<QLineEdit>("tc_max", balance)->text(), QStringLiteral("6500"));
    EXPECT_EQ(find<QComboBox>("input_function", balance)->count(), 5) << "features 83 and 84 offer all five";
    EXPECT_FALSE(find<QLineEdit>("custom_min_level", balance)->isVisibleTo(balance)) << "function 1";
    auto* fade = find<QCheckBox>("fade_enabled", balance);
    EXPECT_EQ(fade->checkState(), Qt::Checked);
    EXPECT_EQ(find<QComboBox>("fade_time", balance)->currentData().toInt(), 3);
    EXPECT_FALSE(page->is_modified());

    // Back to independent channels: the mode tab goes, one tab per input comes.
    page->select_tab(0, 0);
    find<QRadioButton>("mode_1", current_panel())->click();
    // Leaving the balance tab made input 2 follow input 1, which Write sends too.
    EXPECT_EQ(page->tab_captions(), (std::vector<std::wstring>{L"*Allgemein", L"Channel 1", L"*Channel 2"}));
    EXPECT_TRUE(page->is_modified());
    EXPECT_EQ(copy().operating_mode, 1);
    EXPECT_EQ(held().operating_mode, 17) << "the device's settings wait for Write";
}

TEST_F(ThreeChannelPage, AnEditMarksItsTabAndChangesOnlyTheEditCopy)
{
    twin->mode = 1;
    open_and_read();
    ASSERT_EQ(page->operation_result, 1);
    ASSERT_EQ(page->tab_captions(), (std::vector<std::wstring>{L"Allgemein", L"Channel 1", L"Channel 2"}));
    page->select_tab(1, 1);
    QWidget* second = current_panel();
    EXPECT_EQ(find<QComboBox>("input_function", second)->currentData().toInt(), 2);
    EXPECT_EQ(find<QComboBox>("low_voltage", second)->currentData().toInt(), 1);
    EXPECT_EQ(find<QCheckBox>("fade_enabled", second)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(find<QComboBox>("fade_time", second)->isEnabled()) << "the list follows the fade flag";

    choose_destination(second, 2, 0x85);  // group 2
    EXPECT_TRUE(page->is_modified());
    EXPECT_EQ(page->tab_captions(), (std::vector<std::wstring>{L"Allgemein", L"Channel 1", L"*Channel 2"}));
    EXPECT_EQ(copy().channels.at(1)[2], optional_byte(0x85));
    EXPECT_EQ(held().channels.at(1)[2], optional_byte(0x00));

    // The custom level appears with its function, is entered in percent and
    // stored as an arc power; a text that is no number stores 255.
    choose(second, "input_function", custom_level_function);
    auto* level = find<QLineEdit>("custom_min_level", second);
    EXPECT_TRUE(level->isVisibleTo(second));
    EXPECT_TRUE(find<QLabel>("custom_min_level_unit", second)->isVisibleTo(second));
    struct entry { const char* text; uint8_t level; };
    for (const entry& e : {entry{"1", 85}, entry{"33.33", 214}, entry{"89.999", 250}, entry{"100", 254},
                           entry{"abc", 255}}) {
        level->setText(QString::fromLatin1(e.text));
        emit level->textEdited(level->text());
        auto* input = dynamic_cast<_3x0_10VDALI_ChannelPanel*>(page->get_current_panel());
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(input->store_to_settings(0)) << e.text;
        EXPECT_EQ(copy().channels.at(1)[7], optional_byte(e.level)) << e.text;
    }
    EXPECT_EQ(copy().channels.at(1)[4], optional_byte(4));
    EXPECT_EQ(copy().channels.at(1)[5], optional_byte(1)) << "rows not touched keep their cells";
}

TEST_F(ThreeChannelPage, WriteSendsEveryPresentValueByTheWriteSequenceAndNothingMore)
{
    twin->mode = 1;
    open_and_read();
    ASSERT_EQ(page->operation_result, 1);
    page->select_tab(1, 0);
    choose_destination(current_panel(), 3, 0xFF);
    twin->log.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());

    // Mode first (feature 85, known), then each input's table as one block of its present cells.
    std::vector<std::pair<uint8_t, std::optional<uint8_t>>> expected = {{0xE1, 1}};
    for (uint8_t channel = 0; channel < 2; ++channel) {
        expected.push_back({0x50, channel});
        expected.push_back({0x51, 0});
        expected.push_back({0x00, std::nullopt});  // the class-wide block announcement
        expected.push_back({0x53, std::nullopt});
        expected.push_back({0x54, std::nullopt});
    }
    EXPECT_EQ(twin->own_frames(), expected);
    // Between the first and the last Korrel frame only the blocks' DTR0 frames;
    // around them the write session's own frames (quiet mode, save).
    size_t first = twin->log.size(), last = 0;
    for (size_t i = 0; i < twin->log.size(); ++i)
        if (twin->log[i].type == 952) {
            first = std::min(first, i);
            last = i;
        }
    ASSERT_LT(first, last);
    size_t dtr_frames = 0;
    for (size_t i = first; i <= last; ++i) {
        const auto& f = twin->log[i];
        if (f.type == 952) continue;
        EXPECT_EQ(f.type, 951);
        EXPECT_EQ(f.data >> 8 & 0xFF, 0xA3u) << std::hex << f.data << ": only the blocks' DTR0 frames";
        ++dtr_frames;
    }
    EXPECT_EQ(dtr_frames, 22u) << "eleven cells of each table";
    EXPECT_EQ(twin->tables[0][3], 0xFF);
    EXPECT_EQ(twin->tables[1], table_of({0x83, 0x00, 0x00, 0x00, 2, 1, 0x01, 0x91, 0x0A, 0x64, 0x19}));
    EXPECT_TRUE(same_korrel_table(held().channels.at(0), copy().channels.at(0))) << "the copy became the settings";
    EXPECT_FALSE(page->is_modified());
    EXPECT_EQ(page->tab_captions(), (std::vector<std::wstring>{L"Allgemein", L"Channel 1", L"Channel 2"}));
}

// An input stores what its choices use: the custom level only with the
// custom function (a level typed for it, or emptied, and then another
// function chosen leaves cell 7 as read and holds up nothing), and the
// low-voltage cell as the behaviour alone (bit 0), whatever other bits the
// converter held there.
TEST_F(ThreeChannelPage, AnInputStoresOnlyWhatItsChoicesUse)
{
    const struct {
        const char* change;
        uint8_t low_voltage_cell;
        const char* level_text;  // typed with the custom function, then function 1; null: none
        int low_voltage;         // chosen; -1: none
        uint8_t function_after, low_voltage_after, level_after;
    } cases[] = {
        {"a level, then function 1", 0x01, "50", -1, 1, 0x01, 0x91},
        {"an emptied level, then function 1", 0x01, "", -1, 1, 0x01, 0x91},
        {"Min below 1V over bits 1-2", 0x06, nullptr, 1, 2, 0x01, 0x91},
        {"OFF below 1V over 0xFF", 0xFF, nullptr, 0, 2, 0x00, 0x91},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        twin->mode = 1;
        twin->tables[1] = table_of({0x83, 0x00, 0x00, 0x00, 2, c.low_voltage_cell, 0x01, 0x91, 0x0A, 0x64, 0x19});
        open_and_read();
        ASSERT_EQ(page->operation_result, 1);
        page->select_tab(1, 1);
        QWidget* second = current_panel();
        if (c.level_text) {
            choose(second, "input_function", custom_level_function);
            auto* level = find<QLineEdit>("custom_min_level", second);
            level->setText(QString::fromUtf8(c.level_text));
            emit level->textEdited(level->text());
            choose(second, "input_function", 1);
            EXPECT_FALSE(level->isVisibleTo(second));
        }
        if (c.low_voltage >= 0) choose(second, "low_voltage", c.low_voltage);
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        EXPECT_EQ(twin->tables[1][4], c.function_after);
        EXPECT_EQ(twin->tables[1][5], c.low_voltage_after);
        EXPECT_EQ(twin->tables[1][7], c.level_after);
    }
}

// The fade cell is the fade flag (bit 7) and the fade time index (bits 0-3)
// alone: storing either clears bits 4-6, whatever the converter held there.
TEST_F(ThreeChannelPage, TheFadeCellIsTheFlagAndTheIndexAlone)
{
    twin->mode = 1;
    twin->tables[0][6] = 0xF3;  // flag, bits 4-6, index 3
    open_and_read();
    ASSERT_EQ(page->operation_result, 1);
    page->select_tab(1, 0);
    QWidget* first = current_panel();
    ASSERT_EQ(find<QComboBox>("fade_time", first)->currentIndex(), 3);
    ASSERT_EQ(find<QCheckBox>("fade_enabled", first)->checkState(), Qt::Checked);
    const struct {
        const char* change;
        uint8_t on_device;
    } cases[] = {{"index 5", 0x85}, {"flag off", 0x05}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        if (std::string(c.change) == "index 5") choose(current_panel(), "fade_time", 5);
        else find<QCheckBox>("fade_enabled", current_panel())->click();
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        EXPECT_EQ(twin->tables[0][6], c.on_device);
    }
}

TEST_F(ThreeChannelPage, TheBalancePanelMakesTheSecondInputFollowTheFirst)
{
    open_and_read();
    page->select_tab(2, 0);
    QWidget* balance = current_panel();
    choose_destination(balance, 0, 0x8B);  // group 5
    auto* min = find<QLineEdit>("tc_min", balance);
    min->setText("3000");
    emit min->textEdited(min->text());
    const KorrelParameterTable& second = copy().channels.at(1);
    EXPECT_EQ(second[0], optional_byte(0x8B)) << "channel 1 takes channel 0's table";
    EXPECT_EQ(second[4], optional_byte(1));
    EXPECT_EQ(second.table_number, 1);
    EXPECT_EQ(second[7], optional_byte(0xB8)) << "3000 K, low byte first";
    EXPECT_EQ(second[8], optional_byte(0x0B));
    EXPECT_EQ(second[9], optional_byte(0x64)) << "the range is channel 1's own";
    EXPECT_EQ(page->tab_captions()[1], L"*Balance&&Dim");

    // A range outside 1000..10000 K is refused at Write: nothing is sent.
    min->setText("65600");
    emit min->textEdited(min->text());
    twin->log.clear();
    page->bus_command(page_command::apply);
    EXPECT_TRUE(twin->log.empty());
    EXPECT_EQ(copy().channels.at(1)[7], optional_byte(0xB8));
}

// The mode's buttons: a mode never read shows independent channels and
// stores nothing until the user picks one; a value of no button checks none.
TEST_F(ThreeChannelPage, TheModeButtonsShowTheKnownModeOnly)
{
    _3x0_10VDALI_GeneralPanel panel(nullptr, nullptr);
    EXPECT_EQ(panel.mode_button(17)->text(), QStringLiteral("2. Balance && Dim Mode"));
    settings_t s;
    const struct {
        bool known;
        uint8_t mode;
        std::vector<int> checked;
    } cases[] = {{false, 17, {1}}, {true, 17, {17}}, {true, 33, {33}}, {true, 5, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.known << " " << int(c.mode));
        s.validity.set(settings_t::mode_bit, c.known);
        s.operating_mode = c.mode;
        device->settings = std::make_shared<settings_t>(s);
        page->activate(device->id, b.network);
        page->select_tab(0, 0);
        auto* general = dynamic_cast<_3x0_10VDALI_GeneralPanel*>(page->get_current_panel());
        ASSERT_NE(general, nullptr);
        general->load_from_settings(0);
        for (int mode : {1, 17, 33})
            EXPECT_EQ(general->mode_button(mode)->isChecked(),
                      std::find(c.checked.begin(), c.checked.end(), mode) != c.checked.end())
                << mode;
        ASSERT_TRUE(general->store_to_settings(0));
        EXPECT_EQ(copy().validity.test(settings_t::mode_bit), c.known) << "nothing chosen, nothing stored";
    }
}

// The destinations are the framework's kind-and-address rows, shown as a
// set: with one of the four cells missing all four rows are empty, and
// nothing is stored for them until the user changes one.
TEST_F(ThreeChannelPage, DestinationsAreShownAsASetOnTheDestinationPanel)
{
    settings_t s;
    s.validity.set(settings_t::mode_bit);
    s.operating_mode = 1;
    KorrelParameterTable& table = s.get_channel_table(0);
    table[0] = uint8_t{0x81};
    table[1] = uint8_t{0x07};
    table[2] = uint8_t{0xFF};
    device->settings = std::make_shared<settings_t>(s);
    page->activate(device->id, b.network);
    page->select_tab(1, 0);
    auto* input = dynamic_cast<_3x0_10VDALI_ChannelPanel*>(page->get_current_panel());
    ASSERT_NE(input, nullptr);
    input->load_from_settings(0);
    EXPECT_EQ(input->destinations()->row_count(), 4);
    EXPECT_EQ(destinations(input), (std::array<uint8_t, 4>{0, 0, 0, 0})) << "cell 3 missing";
    ASSERT_TRUE(input->store_to_settings(0));
    EXPECT_FALSE(copy().get_channel_table(0)[3].has_value()) << "no destination stored without a change";
    EXPECT_EQ(copy().get_channel_table(0)[0], optional_byte(0x81));

    copy().get_channel_table(0)[3] = uint8_t{0x0B};
    input->load_from_settings(0);
    EXPECT_EQ(destinations(input), (std::array<uint8_t, 4>{0x81, 0x07, 0xFF, 0x0B}));
    choose_destination(input, 1, 0x9F);  // group 15
    EXPECT_TRUE(input->modified);
    ASSERT_TRUE(input->store_to_settings(0));
    EXPECT_EQ(copy().get_channel_table(0)[1], optional_byte(0x9F));
    EXPECT_EQ(copy().get_channel_table(0)[3], optional_byte(0x0B));
}

TEST_F(ThreeChannelPage, FailureAndAbortAreShownAsSuch)
{
    twin->silent = true;
    open_and_read();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty());
    EXPECT_FALSE(held().validity.test(0));
    EXPECT_FALSE(find<QRadioButton>("mode_1", current_panel())->isEnabled()) << "a failed read leaves nothing to edit";

    twin->silent = false;
    b.bus->intercept = [this](int, uint32_t) -> std::optional<int> {
        b.bus->abort_flag = true;
        return std::nullopt;
    };
    page->bus_command(page_command::read);
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_NE(page->last_message().find(L"abgebrochen"), std::wstring::npos) << wstring_to_utf8(page->last_message());
    b.bus->intercept = nullptr;

    // A write that the converter does not take is told as a failure.
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1);
    b.bus->intercept = [](int type, uint32_t data) -> std::optional<int> {
        if (type == 952 && (data & 0xFF) == 0x50) return recording_bus::bus_error;
        return std::nullopt;
    };
    page->select_tab(0, 0);
    find<QRadioButton>("mode_33", current_panel())->click();
    page->bus_command(page_command::apply);
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty());
    EXPECT_TRUE(page->is_modified()) << "the edits stay for another try";
    b.bus->intercept = nullptr;
}

// A read that fails leaves the edit copy as it was: the edit stays shown
// (disabled), its tab keeps its "*" and the page stays modified; only a read
// that succeeds replaces it.
TEST_F(ThreeChannelPage, AFailedReadKeepsTheEdits)
{
    twin->mode = 1;
    open_and_read();
    ASSERT_EQ(page->operation_result, 1);
    page->select_tab(1, 1);
    choose_destination(current_panel(), 2, 0x85);  // group 2
    ASSERT_EQ(copy().channels.at(1)[2], optional_byte(0x85));

    twin->silent = true;
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 0);
    EXPECT_EQ(copy().channels.at(1)[2], optional_byte(0x85));
    EXPECT_EQ(held().channels.at(1)[2], optional_byte(0x00));
    EXPECT_EQ(destinations(current_panel())[2], 0x85);
    EXPECT_EQ(page->tab_captions(), (std::vector<std::wstring>{L"Allgemein", L"Channel 1", L"*Channel 2"}));
    EXPECT_TRUE(page->is_modified()) << "leaving the page still asks before the edit is dropped";

    twin->silent = false;
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1);
    EXPECT_EQ(copy().channels.at(1)[2], optional_byte(0x00));
    EXPECT_EQ(destinations(current_panel())[2], 0x00);
    EXPECT_EQ(page->tab_captions(), (std::vector<std::wstring>{L"Allgemein", L"Channel 1", L"Channel 2"}));
}

// Disabling a panel (a failed read) disables every control of its list,
// the captions and the sliders and picture of input 2 included; enabling
// gives them back.
TEST_F(ThreeChannelPage, DisablingAPanelDisablesAllItsControls)
{
    const auto find_dlg_item = [](QWidget* in, int id) -> QWidget* {
        for (QWidget* w : in->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    const std::vector<int> channel = {1864, 1866, 1865, 1516, 1528, 1879, 1868, 2101, 2102};
    std::vector<int> balance = {1779, 1261, 2532, 2533, 1780, 1262, 2080, 1568};
    balance.insert(balance.end(), channel.begin(), channel.end());
    std::vector<int> colour = {2531, 1674, 2534};
    colour.insert(colour.end(), channel.begin(), channel.end());
    _3x0_10VDALI_ChannelPanel input(page.get(), nullptr, 0);
    _3x0_10VDALI_BalanceDimPanel balance_panel(page.get(), nullptr, 0);
    _3x0_10VDALI_ColorDimPanel colour_panel(page.get(), nullptr, 0);
    const struct {
        DeviceSubpageInterface* panel;
        QWidget* widget;
        std::vector<int> ids;
    } cases[] = {{&input, &input, channel}, {&balance_panel, &balance_panel, balance}, {&colour_panel, &colour_panel, colour}};
    for (const auto& c : cases) {
        c.panel->disable_controls();
        for (int id : c.ids) {
            QWidget* w = find_dlg_item(c.widget, id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_FALSE(w->isEnabled()) << id;
        }
        c.panel->enable_controls();
        for (int id : c.ids)
            if (id != 1879) EXPECT_TRUE(find_dlg_item(c.widget, id)->isEnabled()) << id;
    }
}

// set_modified sets a panel's flag (a paired panel's and its channel
// panel's together) and, with notify, tells the page.
TEST_F(ThreeChannelPage, SetModifiedMarksThePanelAndTellsThePage)
{
    open_and_read();
    ASSERT_EQ(page->operation_result, 1);
    page->select_tab(2, 0);
    auto* balance = dynamic_cast<_3x0_10VDALI_BalanceDimPanel*>(page->get_current_panel());
    ASSERT_NE(balance, nullptr);
    ASSERT_FALSE(page->is_modified());
    balance->set_modified(true, false);
    EXPECT_TRUE(balance->modified);
    EXPECT_TRUE(balance->channel_panel()->modified);
    balance->set_modified(false, false);
    EXPECT_FALSE(balance->modified);
    EXPECT_FALSE(balance->channel_panel()->modified);
    EXPECT_FALSE(page->is_modified());
    balance->channel_panel()->set_modified(true, true);
    EXPECT_TRUE(balance->channel_panel()->modified);
    EXPECT_TRUE(page->is_modified()) << "the page was told";
    // A kelvin typed for input 2 marks the pair and its channel panel.
    balance->set_modified(false, false);
    auto* min = find<QLineEdit>("tc_min", balance);
    min->setText(QStringLiteral("3000"));
    emit min->textEdited(min->text());
    EXPECT_TRUE(balance->modified);
    EXPECT_TRUE(balance->channel_panel()->modified);
}

TEST_F(ThreeChannelPage, ADeviceOfAnotherClassIsRefusedByTheStrictGetter)
{
    page->activate(device->id, b.network);
    EXPECT_NO_THROW(page->strict_settings());
    device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    EXPECT_THROW(page->strict_settings(), std::runtime_error);
    _3x0_10VDALI_DevicePage unbound;
    EXPECT_THROW(unbound.strict_settings(), std::runtime_error);
}

TEST_F(ThreeChannelPage, AClickOnAnInputOfThePictureShowsItsTab)
{
    twin->mode = 1;
    open_and_read();
    ASSERT_EQ(page->tab_captions().size(), 3u);
    emit page->device_picture()->notify(0, 1);
    EXPECT_EQ(page->tab_bar()->currentIndex(), 2) << "Channel 2";
    emit page->device_picture()->notify(0, picture_notify_down);
    EXPECT_EQ(page->tab_bar()->currentIndex(), 2) << "a press is no click on a region";

    // In the balance mode no tab belongs to an input: the first tab is shown.
    twin->mode = 17;
    page->bus_command(page_command::read);
    page->select_tab(2, 0);
    emit page->device_picture()->notify(0, 1);
    EXPECT_EQ(page->tab_bar()->currentIndex(), 0);
}

// Showing a tab renews the identity header from the device model: firmware
// 3.1 that reached the model after the read is shown with the next tab.
TEST_F(ThreeChannelPage, ShowingATabRenewsTheIdentityHeader)
{
    twin->mode = 1;
    open_and_read();
    ASSERT_EQ(page->operation_result, 1);
    QLabel* firmware = page->info_header->firmware_label();
    ASSERT_FALSE(firmware->text().trimmed().startsWith(QStringLiteral("3.1"))) << firmware->text().toStdString();
    device->set_firmware_version(0x030100);
    page->select_tab(1, 1);
    EXPECT_TRUE(firmware->text().trimmed().startsWith(QStringLiteral("3.1"))) << firmware->text().toStdString();
}

TEST(ThreeChannelRangeSliders, FollowEachOtherAndTheTypedKelvin)
{
    using namespace std::chrono;
    tc_range_sliders s;
    steady_clock::time_point clock{};
    s.now = [&] { return clock; };
    s.load(2705, 6500);
    EXPECT_EQ(s.min_position, 270);
    EXPECT_EQ(s.max_position, 650);

    // 9000 K typed into Min pushes Max along; corrected within the typing, Max goes back.
    auto out = s.edit_typed(true, L"9000");
    EXPECT_EQ(s.max_position, 900);
    EXPECT_EQ(out.max_kelvin, 9000);
    EXPECT_FALSE(out.min_kelvin) << "the edit typed into keeps its text";
    clock += seconds(2);
    out = s.edit_typed(true, L"5000");
    EXPECT_EQ(s.min_position, 500);
    EXPECT_EQ(s.max_position, 650);
    EXPECT_EQ(out.max_kelvin, 6500);

    // After a pause of a minute and five seconds a new typing begins (the whole
    // time counts, not its seconds): Max stays where the last typing left it.
    s.edit_typed(true, L"9000");
    clock += seconds(65);
    out = s.edit_typed(true, L"5000");
    EXPECT_EQ(s.max_position, 900);
    EXPECT_FALSE(out.max_kelvin);

    // Entries that are no kelvin of the range move nothing.
    for (const wchar_t* text : {L"", L"abc", L"999", L"10001", L"65600", L"5000K"}) {
        out = s.edit_typed(false, text);
        EXPECT_FALSE(out.min_kelvin || out.max_kelvin) << wstring_to_utf8(text);
        EXPECT_EQ(s.max_position, 900);
    }

    // A slider moved past the other pushes it; ends are kept.
    out = s.slider_moved(false, 200);
    EXPECT_EQ(s.min_position, 200);
    EXPECT_EQ(out.min_kelvin, 2000);
    EXPECT_EQ(out.max_kelvin, 2000);
    out = s.slider_moved(true, 5000);
    EXPECT_EQ(s.min_position, 1000);
    EXPECT_EQ(s.max_position, 1000);
    s.load(std::nullopt, 6500);
    EXPECT_EQ(s.min_position, 100);
    EXPECT_EQ(s.max_position, 1000);
}

TEST_F(ThreeChannelPage, TheBalanceSlidersShowAndChangeTheRange)
{
    open_and_read();
    page->select_tab(2, 0);
    auto* balance = dynamic_cast<_3x0_10VDALI_BalanceDimPanel*>(page->get_current_panel());
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(balance->min_slider()->value(), 270);
    EXPECT_EQ(balance->max_slider()->value(), 650);
    EXPECT_FALSE(page->is_modified()) << "showing the range is no edit";

    // Max dragged below Min pulls Min down and both edits follow; a slider
    // marks nothing modified, and the range reaches the settings with the
    // panel's next store.
    balance->max_slider()->setValue(200);
    EXPECT_EQ(balance->min_slider()->value(), 200);
    EXPECT_EQ(find<QLineEdit>("tc_min", balance)->text(), QStringLiteral("2000"));
    EXPECT_EQ(find<QLineEdit>("tc_max", balance)->text(), QStringLiteral("2000"));
    EXPECT_FALSE(page->is_modified()) << "moving a slider is no edit of the page";
    EXPECT_FALSE(balance->modified);
    const auto kelvin = [&](size_t low) {
        const KorrelParameterTable& second = copy().channels.at(1);
        return second[low].value() | second[low + 1].value() << 8;
    };
    EXPECT_EQ(kelvin(7), 2705) << "not stored yet";
    ASSERT_TRUE(balance->store_to_settings(0));
    EXPECT_EQ(kelvin(7), 2000);
    EXPECT_EQ(kelvin(9), 2000);

    // Typing 9000 into Min moves both sliders.
    auto* min = find<QLineEdit>("tc_min", balance);
    min->setText("9000");
    emit min->textEdited(min->text());
    EXPECT_EQ(balance->min_slider()->value(), 900);
    EXPECT_EQ(balance->max_slider()->value(), 900);
    EXPECT_EQ(find<QLineEdit>("tc_max", balance)->text(), QStringLiteral("9000"));
}

// A range the sliders can show (a multiple of 10 K within 1000..10000 K)
// is shown as the sliders stand; a range the device does not hold puts the
// sliders at their ends (1000 K and 10000 K) and the edits with them, and a
// stored range below what the slider reaches (500 K) shows where its slider
// stands. Storing writes what is shown, low byte first in cells 7-10.
TEST_F(ThreeChannelPage, TheBalanceEditsShowWhereTheirSlidersStand)
{
    const struct {
        std::vector<uint8_t> second;
        const char *min_text, *max_text;
        int min_position, max_position;
        int min_stored, max_stored;
    } cases[] = {
        {{0x83, 0x00, 0x00, 0x00, 2, 1, 0x01}, "1000", "10000", 100, 1000, 1000, 10000},
        {{0x83, 0x00, 0x00, 0x00, 2, 1, 0x01, 0xF4, 0x01, 0x10, 0x27}, "1000", "10000", 100, 1000, 1000, 10000},
        {{0x83, 0x00, 0x00, 0x00, 2, 1, 0x01, 0x91, 0x0A, 0x64, 0x19}, "2705", "6500", 270, 650, 2705, 6500},
    };
    for (const auto& c : cases) {
        twin->tables[1] = c.second;
        open_and_read();
        page->select_tab(2, 0);
        auto* balance = dynamic_cast<_3x0_10VDALI_BalanceDimPanel*>(page->get_current_panel());
        ASSERT_NE(balance, nullptr);
        EXPECT_EQ(find<QLineEdit>("tc_min", balance)->text(), QString::fromUtf8(c.min_text)) << c.min_text;
        EXPECT_EQ(find<QLineEdit>("tc_max", balance)->text(), QString::fromUtf8(c.max_text)) << c.max_text;
        EXPECT_EQ(balance->min_slider()->value(), c.min_position);
        EXPECT_EQ(balance->max_slider()->value(), c.max_position);
        ASSERT_TRUE(balance->store_to_settings(0));
        const KorrelParameterTable& second = copy().channels.at(1);
        ASSERT_TRUE(second.has_values(7, 4));
        EXPECT_EQ(second[7].value() | second[8].value() << 8, c.min_stored);
        EXPECT_EQ(second[9].value() | second[10].value() << 8, c.max_stored);
    }
}

TEST_F(ThreeChannelPage, LeavingAChangedPageWritesWhenTheUserSaysYes)
{
    twin->mode = 1;
    open_and_read();
    page->select_tab(1, 0);
    choose(current_panel(), "low_voltage", 1);
    ASSERT_TRUE(page->is_modified());
    // The question offers Yes and No; Yes writes the device.
    std::vector<std::pair<std::wstring, unsigned>> asked;
    page->ask = [&](const std::wstring& text, unsigned type) {
        asked.emplace_back(text, type);
        return IDYES;
    };
    EXPECT_TRUE(page->query_close());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, L"Do you want to apply your changes ?");
    EXPECT_EQ(asked[0].second, unsigned(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(twin->tables[0][5], 1);
    EXPECT_FALSE(page->is_modified());

    // No leaves the page without writing; the edits are dropped.
    choose(current_panel(), "low_voltage", 0);
    ASSERT_TRUE(page->is_modified());
    page->ask = [](const std::wstring&, unsigned) { return IDNO; };
    twin->log.clear();
    EXPECT_TRUE(page->query_close());
    EXPECT_TRUE(twin->log.empty());
    EXPECT_EQ(twin->tables[0][5], 1);
    EXPECT_FALSE(page->is_modified());

    // Yes with an edit the store refuses (a colour temperature below
    // 1000 K): the page stays, with its edits, and nothing is written.
    twin->mode = 17;  // balance and dim
    twin->tables[1] = {0x83, 0x00, 0x00, 0x00, 2, 1, 0x01, 0x91, 0x0A, 0x64, 0x19};
    open_and_read();
    page->select_tab(2, 0);
    auto* balance = dynamic_cast<_3x0_10VDALI_BalanceDimPanel*>(page->get_current_panel());
    ASSERT_NE(balance, nullptr);
    auto* min = find<QLineEdit>("tc_min", balance);
    ASSERT_NE(min, nullptr);
    min->setText("500");
    emit min->textEdited(min->text());
    ASSERT_TRUE(page->is_modified());
    page->ask = [](const std::wstring&, unsigned) { return IDYES; };
    twin->log.clear();
    EXPECT_FALSE(page->query_close()) << "the refused edits are not left behind";
    EXPECT_TRUE(page->is_modified());
    EXPECT_TRUE(twin->log.empty());
}

TEST_F(ThreeChannelPage, TheTreeOpensTheConverterWithThisPage)
{
    const tree_item_record record = device_item(*b.network, *device);
    EXPECT_EQ(CDtSubFormCollection::page_kind_for(record), _3x0_10VDALI_DevicePage::page_kind);
    CDtSubFormCollection host;
    EXPECT_EQ(host.get_dialog_id(_3x0_10VDALI_DevicePage::page_kind), _3x0_10VDALI_DevicePage::template_id);
    BaseDevicePage* shown = host.show_page_for_item(record, b.network);
    ASSERT_NE(dynamic_cast<_3x0_10VDALI_DevicePage*>(shown), nullptr);
    EXPECT_EQ(shown->device_id, device->id);
    device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    EXPECT_NE(CDtSubFormCollection::page_kind_for(record), _3x0_10VDALI_DevicePage::page_kind);
}

TEST_F(ThreeChannelPage, TheInputFunctionsAreThoseTheFirmwareOffers)
{
    features() = {};
    open_and_read();
    ASSERT_EQ(page->operation_result, 1);
    ASSERT_EQ(page->tab_captions(), (std::vector<std::wstring>{L"Channel 1", L"Channel 2"})) << "no modes: no general tab";
    auto* functions = find<QComboBox>("input_function", current_panel());
    std::vector<int> offered;
    for (int i = 0; i < functions->count(); ++i) offered.push_back(functions->itemData(i).toInt());
    EXPECT_EQ(offered, (std::vector<int>{0, 1, 2}));
    features() = {83, 84};
    page->bus_command(page_command::read);
    offered.clear();
    for (int i = 0; i < functions->count(); ++i) offered.push_back(functions->itemData(i).toInt());
    EXPECT_EQ(offered, (std::vector<int>{0, 1, 3, 2, 4}));
    EXPECT_EQ(functions->currentData().toInt(), 1) << "the value shown stays";
}

// A function shown that the firmware read next no longer offers gives way to
// the first one, which Write then sends; a function offered stays, and one
// never read stays unknown.
TEST_F(ThreeChannelPage, AFunctionTheFirmwareNoLongerOffersGivesWayToTheFirst)
{
    twin->mode = 1;
    twin->tables[0][4] = 3;  // the 3 % curve (feature 83)
    open_and_read();
    ASSERT_EQ(page->operation_result, 1);
    page->select_tab(1, 0);
    auto* functions = find<QComboBox>("input_function", current_panel());
    ASSERT_TRUE(functions);
    EXPECT_EQ(functions->currentData().toInt(), 3);
    EXPECT_FALSE(page->is_modified());

    features() = {84, 85};  // a firmware without the 3 % curve
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1);
    std::vector<int> offered;
    for (int i = 0; i < functions->count(); ++i) offered.push_back(functions->itemData(i).toInt());
    ASSERT_EQ(offered, (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(functions->currentIndex(), 0);
    EXPECT_EQ(functions->currentText(), QStringLiteral("0.1%-100% conversion"));
    EXPECT_EQ(page->tab_captions(), (std::vector<std::wstring>{L"Allgemein", L"*Channel 1", L"Channel 2"}))
        << "the device holds a function its firmware does not offer";
    EXPECT_EQ(copy().channels.at(0)[4], optional_byte(0));
    EXPECT_EQ(held().channels.at(0)[4], optional_byte(3));
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin->tables[0][4], 0) << "what the list showed went to the converter";

    // Unknown stays unknown.
    device->settings = std::make_shared<settings_t>();
    page_services().read_devices_on_select = [] { return false; };
    page = std::make_unique<_3x0_10VDALI_DevicePage>();
    page->resize(900, 600);
    page->activate(device->id, b.network);
    for (QComboBox* list : page->findChildren<QComboBox*>("input_function")) EXPECT_EQ(list->currentIndex(), -1);
}

// The balance tab's colour-temperature edits read "Min:" and "Max:" with
// the unit "K" after them.
TEST_F(ThreeChannelPage, TheKelvinEditsCarryTheirUnit)
{
    open_and_read();
    ASSERT_EQ(page->operation_result, 1);
    page->select_tab(2, 0);
    page->show();
    QApplication::processEvents();
    QWidget* balance = current_panel();
    for (const char* name : {"tc_min", "tc_max"}) {
        SCOPED_TRACE(name);
        auto* unit = find<QLabel>((std::string(name) + "_unit").c_str(), balance);
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->text(), QStringLiteral("K"));
        EXPECT_TRUE(unit->isVisibleTo(balance));
        auto* edit = find<QLineEdit>(name, balance);
        ASSERT_TRUE(edit);
        EXPECT_GE(unit->mapTo(balance, QPoint()).x(), edit->mapTo(balance, QPoint()).x() + edit->width() - 1)
            << "after the edit";
    }
    std::vector<QString> captions;
    for (QLabel* l : balance->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("Min")) || l->text().startsWith(QStringLiteral("Max")))
            captions.push_back(l->text());
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("Max:"), QStringLiteral("Min:")}))
        << "one caption per end, for its slider and its edit";
}

TEST_F(ThreeChannelPage, EachInputTabShowsItsPicture)
{
    twin->mode = 1;
    page->input_picture = [](CDALIDevice&, int k) {
        shared_picture p;
        p.image = share_image(QImage(40, 30, QImage::Format_ARGB32));
        p.key = sha1_digest(("converter input " + std::to_string(k)).c_str());
        return p;
    };
    open_and_read();
    CPictureCtrl* picture = page->device_picture();
    ASSERT_EQ(picture->picture_count(), 3) << "the device and one picture per input";
    EXPECT_EQ(picture->current_index(), 0);
    page->select_tab(1, 1);
    EXPECT_EQ(picture->current_index(), 2);
    page->select_tab(0, 0);
    EXPECT_EQ(picture->current_index(), 0);
}

// The input pictures are asked for by the input's number; the device keeps
// its own image index, the item of the tree's picture strip that the tree
// shows and the device's record stores, whatever tab or input is shown.
TEST_F(ThreeChannelPage, TheInputPicturesLeaveTheDevicesTreePictureAlone)
{
    twin->mode = 1;
    constexpr int tree_picture = 26;
    device->image_index = tree_picture;
    std::vector<int> asked;
    page->input_picture = [&asked](CDALIDevice&, int k) {
        asked.push_back(k);
        shared_picture p;
        p.image = share_image(QImage(40, 30, QImage::Format_ARGB32));
        p.key = sha1_digest(("converter input " + std::to_string(k)).c_str());
        return p;
    };
    open_and_read();
    ASSERT_EQ(page->device_picture()->picture_count(), 3);
    EXPECT_NE(std::find(asked.begin(), asked.end(), 2), asked.end()) << "the last input's picture by its number";
    page->select_tab(1, 1);
    emit page->device_picture()->notify(0, 0);
    EXPECT_EQ(device->image_index, tree_picture);

    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("three_channel_record_" + std::to_string(::getpid()) + ".xml");
    ASSERT_TRUE(device->export_xml(file.wstring().c_str()));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str()));
    std::filesystem::remove(file);
    EXPECT_EQ(doc.child("device").child("properties").child("image").text().as_int(-1), tree_picture);
}

// An input has no caption of its own: its tab shows the destinations' box
// ("Zieladressen") and the input's rows on the tab itself, or inside the
// "Kanal 1: Lichtpegel" box beside the second input's box; no box frames
// the input's rows.
TEST_F(ThreeChannelPage, AnInputTabShowsNoCaptionOfItsOwn)
{
    const struct {
        uint8_t mode;
        std::multiset<std::string> captions;
    } modes[] = {
        {1, {"Zieladressen"}},
        {17, {"Kanal 1: Lichtpegel", "Zieladressen", "Kanal 2: Farbtemperatur"}},
        {33, {"Kanal 1: Lichtpegel", "Zieladressen", "Kanal 2: RGB-Farbe"}},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE("mode " + std::to_string(m.mode));
        twin->mode = m.mode;
        page = std::make_unique<_3x0_10VDALI_DevicePage>();
        page->resize(900, 600);
        page->show();
        open_and_read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_GE(page->tab_bar()->count(), 2);
        for (int tab = 1; tab < page->tab_bar()->count(); ++tab) {
            SCOPED_TRACE(wstring_to_utf8(page->tab_captions()[static_cast<size_t>(tab)]));
            page->tab_bar()->setCurrentIndex(tab);
            QApplication::processEvents();
            QWidget* panel = current_panel();
            std::multiset<std::string> shown;
            for (QGroupBox* box : panel->findChildren<QGroupBox*>())
                if (box->isVisibleTo(panel) && !box->title().isEmpty()) shown.insert(box->title().toStdString());
            EXPECT_EQ(shown, m.captions);

            // Whatever holds the input's rows paints nothing of its own.
            auto* function = find<QComboBox>("input_function", panel);
            ASSERT_TRUE(function);
            for (QWidget* up = function->parentWidget(); up && up != panel; up = up->parentWidget()) {
                auto* box = qobject_cast<QGroupBox*>(up);
                if (!box || box->title() == "Kanal 1: Lichtpegel") continue;
                QImage drawn(box->size(), QImage::Format_ARGB32);
                const QRgb unpainted = qRgba(1, 2, 3, 4);
                drawn.fill(unpainted);
                box->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
                int painted = 0;
                for (int y = 0; y < drawn.height(); ++y)
                    for (int x = 0; x < drawn.width(); ++x) painted += drawn.pixel(x, y) != unpainted;
                EXPECT_EQ(painted, 0) << "a frame or caption around the input's rows";
            }
        }
        page.reset();
    }
}

TEST(ThreeChannelFields, ReadAndWriteTheCellsTheyName)
{
    settings_t s;
    KorrelParameterTable& t = s.get_channel_table(0);
    t[0] = 0x81;
    t[1] = 0x0B;
    t[2] = 0xFF;  // cell 3 never read
    t[6] = 0x83;
    // Destinations are a set: with one missing all four show none.
    for (unsigned row = 0; row < 4; ++row) EXPECT_EQ(three_channel_destination_field(0, row).get(s), 0) << row;
    t[3] = 0x00;
    EXPECT_EQ(three_channel_destination_field(0, 1).get(s), 0x0B);
    EXPECT_FALSE(three_channel_destination_field(2, 0).get(s).value_or(1)) << "an input without a table shows none";

    const struct {
        settings_field field;
        std::optional<int> shown;
        int stored;
        int cell;
        int cell_after;
    } cases[] = {
        {three_channel_cell_field(0, 6, 0x80), 1, 0, 6, 0x03},
        {three_channel_cell_field(0, 6, 0x0F), 3, 9, 6, 0x09},
        {three_channel_cell_field(0, 5, 0x01), std::nullopt, 1, 5, 0x01},
        {three_channel_cell_field(0, 4), std::nullopt, 4, 4, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.field.get(s), c.shown) << c.cell;
        ASSERT_TRUE(c.field.set(s, c.stored));
        EXPECT_EQ(s.channels.at(0)[static_cast<size_t>(c.cell)], optional_byte(static_cast<uint8_t>(c.cell_after))) << c.cell;
    }

    // The range of input 2 in kelvin, low byte first; known only with both cells.
    const settings_field min = three_channel_kelvin_field(7);
    EXPECT_FALSE(min.get(s));
    ASSERT_TRUE(min.set(s, 2705));
    EXPECT_EQ(s.channels.at(1)[7], optional_byte(0x91));
    EXPECT_EQ(s.channels.at(1)[8], optional_byte(0x0A));
    EXPECT_EQ(min.get(s), 2705);

    // The mode counts as 1 until it is known; storing one makes it known.
    const settings_field mode = three_channel_mode_field();
    s.operating_mode = 33;
    EXPECT_EQ(mode.get(s), 1);
    ASSERT_TRUE(mode.set(s, 17));
    EXPECT_TRUE(s.validity.test(settings_t::mode_bit));
    EXPECT_EQ(mode.get(s), 17);

    BaseDALI2Gear_DeviceSettings other;
    EXPECT_FALSE(mode.get(other));
    EXPECT_FALSE(three_channel_cell_field(0, 4).set(other, 1));
}

// The panels' dialog items by their ids: the general tab, the balance tab
// (with the channel panel of input 1) and the colour tab.
TEST_F(ThreeChannelPage, ControlsCarryTheirDialogIds)
{
    const auto find_dlg_item = [](QWidget* in, int id) -> QWidget* {
        for (QWidget* w : in->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    open_and_read();
    const struct {
        int kind;
        std::vector<int> ids;
    } tabs[] = {
        {0, {1943, 2528, 2529, 2530}},
        {2, {1424, 1864, 1866, 1868, 2101, 2102, 1865, 1516, 1528, 1879, 1425, 1779, 2532, 2533, 1261, 1780, 2080, 1568,
             1262}},
    };
    for (const auto& tab : tabs) {
        page->select_tab(tab.kind, 0);
        QWidget* panel = current_panel();
        for (int id : tab.ids) EXPECT_NE(find_dlg_item(panel, id), nullptr) << tab.kind << " " << id;
    }
    _3x0_10VDALI_ColorDimPanel colour(page.get(), nullptr, 0);
    for (int id : {1424, 1425, 2531, 1674, 2534}) EXPECT_NE(find_dlg_item(&colour, id), nullptr) << id;
    EXPECT_EQ(get_dialog_template_id(page.get()), 426);
    // The panels' templates, all in Tahoma 8.
    _3x0_10VDALI_GeneralPanel general(page.get(), nullptr);
    _3x0_10VDALI_ChannelPanel input(page.get(), nullptr, 0);
    _3x0_10VDALI_BalanceDimPanel balance(page.get(), nullptr, 0);
    const std::pair<QWidget*, int> templates[] = {{&general, 422}, {&input, 423}, {&balance, 424}, {&colour, 425}};
    for (const auto& [w, id] : templates) {
        EXPECT_EQ(get_dialog_template_id(w), id);
        EXPECT_EQ(w->font().pointSize(), 8) << id;
    }
    // The page's own: the tab control 1175 and the device picture 1867.
    EXPECT_EQ(find_dlg_item(page.get(), 1175), page->tab_bar());
    EXPECT_EQ(find_dlg_item(page.get(), 1867), page->device_picture());
}

// Box 1425 of the balance panel holds both ends of the range, each one row
// left to right: caption, slider, kelvin edit, unit; no caption stands
// twice.
TEST_F(ThreeChannelPage, EachEndOfTheRangeIsOneRowOfTheColourTemperatureBox)
{
    _3x0_10VDALI_BalanceDimPanel balance(page.get(), nullptr, 0);
    balance.resize(600, 500);
    static_cast<QWidget&>(balance).show();
    QApplication::processEvents();
    QGroupBox* box = nullptr;
    for (auto* b : balance.findChildren<QGroupBox*>())
        if (b->title() == QStringLiteral("Kanal 2: Farbtemperatur")) box = b;
    ASSERT_NE(box, nullptr);
    const struct {
        const char* caption;
        QSlider* slider;
        const char* edit;
    } rows[] = {{"Min:", balance.min_slider(), "tc_min"}, {"Max:", balance.max_slider(), "tc_max"}};
    for (const auto& r : rows) {
        std::vector<QLabel*> captions;
        for (QLabel* l : balance.findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8(r.caption)) captions.push_back(l);
        ASSERT_EQ(captions.size(), 1u) << r.caption;
        QWidget* edit = find<QLineEdit>(r.edit, &balance);
        QWidget* unit = balance.findChild<QLabel*>(QString::fromUtf8(r.edit) + QStringLiteral("_unit"));
        ASSERT_NE(unit, nullptr);
        const std::vector<QWidget*> in_order = {captions[0], r.slider, edit, unit};
        for (size_t i = 0; i < in_order.size(); ++i) {
            EXPECT_TRUE(box->isAncestorOf(in_order[i])) << r.caption << " " << i;
            const QRect at(in_order[i]->mapTo(&balance, QPoint(0, 0)), in_order[i]->size());
            if (i == 0) continue;
            const QRect before(in_order[i - 1]->mapTo(&balance, QPoint(0, 0)), in_order[i - 1]->size());
            EXPECT_LE(before.right(), at.left()) << r.caption << " " << i;
            EXPECT_TRUE(at.top() <= before.center().y() && before.center().y() <= at.bottom()) << r.caption << " " << i;
        }
    }
}
