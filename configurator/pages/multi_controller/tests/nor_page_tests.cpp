// The "Dad" LED driver's page offscreen against a scripted driver on the
// simulated bus: each tab reads its own values, an edit marks the page, Write
// sends the tab's sequence and nothing more, the bank is locked again on
// every way out, and the device password is asked only for the DC settings,
// used once and never logged.

#include <gtest/gtest.h>

#include "configurator/ui/control_helpers.h"

#include <algorithm>
#include <atomic>

#include <QCheckBox>
#include <QGroupBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTime>
#include <QTimeEdit>

#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <sstream>
#include <tuple>

#include "configurator/adapters/edit_settings.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/document/presdan_document.h"
#include "configurator/io/base_device_io.h"
#include "configurator/model/bus_message.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/multi_controller/nor/nor_bus.h"
#include "configurator/pages/multi_controller/nor/nor_page.h"
#include "configurator/pages/multi_controller/tests/twins.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/sending/device_send.h"
#include "configurator/sending/network_list.h"
#include "configurator/settings/nor_settings.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "common/text/text.h"
#include "platform/logging/logger.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"

TEST(NorPage, TextsAndEntries)
{
    EXPECT_EQ(nor_page::level_text(254), L"100.00");
    EXPECT_EQ(nor_page::level_text(1), L"0.100");
    EXPECT_EQ(nor_page::level_text(255), L"MASK");
    EXPECT_EQ(nor_page::fade_text(0), L"no fade");
    EXPECT_EQ(nor_page::intensity_text(128), L"50.00");
    EXPECT_EQ(nor_page::intensity_text(255), L"99.61");

    const std::pair<const wchar_t*, int> scenes[] = {{L"100", 254}, {L"1", 85}, {L"0", 0}, {L"150", 254},
                                                     {L"12x", 255}, {L"", 255},  {L"-3", 0}};
    for (const auto& [text, level] : scenes) EXPECT_EQ(nor_page::scene_entry_level(text), level) << wstring_to_utf8(text);

    EXPECT_EQ(nor_page::lifetime_units(L"128000"), uint8_t{255});
    EXPECT_EQ(nor_page::lifetime_units(L"499"), uint8_t{0});
    EXPECT_EQ(nor_page::lifetime_units(L"1000"), uint8_t{2});
    EXPECT_EQ(nor_page::lifetime_units(L"-700"), uint8_t{0});
    EXPECT_FALSE(nor_page::lifetime_units(L"12h"));
}

namespace {

constexpr uint8_t dad_address = 7;
constexpr uint8_t own_command = dad_address * 2 + 1;  // 0x0F: commands to the driver

// The frames with their DTR presets.
struct dad_frame {
    uint16_t word;
    int dtr = -1;
    bool operator==(const dad_frame&) const = default;
};
dad_frame fr(int word, int dtr = -1) { return {static_cast<uint16_t>(word), dtr}; }

class dad_bus : public DALISimBus {
public:
    using frame = dad_frame;
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        {
            std::lock_guard guard(lock_);
            const frame f{static_cast<uint16_t>(data & 0xFFFF),
                          (flags & bus_send_flags::dtr_supplied) ? (dtr_dt & 0xFF) : -1};
            if (refused && f.word == *refused) {
                log_.push_back(f);
                return -5;  // not delivered
            }
            if (silent && silent(f.word)) {
                log_.push_back(f);
                return -2;  // no answer
            }
            // A configuration command's second copy is the same frame.
            if (twice_pending_ && !log_.empty() && log_.back() == f) {
                twice_pending_ = false;
            } else {
                log_.push_back(f);
                twice_pending_ = (flags & bus_send_flags::send_twice) != 0;
            }
        }
        return DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    std::vector<frame> log() const
    {
        std::lock_guard guard(lock_);
        return log_;
    }
    void clear()
    {
        std::lock_guard guard(lock_);
        log_.clear();
    }
    // What a tab sent: the frames of the framework's device session around
    // every write (quiet mode of the other devices, the persistent-variable
    // store, TERMINATE) left out.
    std::vector<frame> tab_log(uint8_t own) const
    {
        std::vector<frame> out;
        for (const frame& f : log())
            if (f.word != 0xA500 && f.word != 0xFE1D && f.word != 0xFE1E && f.word != 0xA100 &&
                f.word != (own << 8 | 0x22))
                out.push_back(f);
        return out;
    }
    size_t count_address(uint8_t address_byte) const
    {
        size_t n = 0;
        for (const frame& f : log())
            if (f.word >> 8 == address_byte) ++n;
        return n;
    }

    // A frame the bus does not deliver.
    std::optional<uint16_t> refused;
    // Frames the driver leaves unanswered.
    std::function<bool(uint16_t)> silent;

private:
    mutable std::mutex lock_;
    std::vector<frame> log_;
    bool twice_pending_ = false;
};

class DadOnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_nor_pages();
            return true;
        }();
        (void)installed;
        bus->slow_mode = false;
        std::unique_ptr<SimDeviceInterface> owned = make_dad_twin(dad_address, "secret");
        twin = &dad_twin_ballast(*owned);
        twin->groups = 0x0009;
        twin->max_level = 240;
        twin->min_level = 20;
        twin->power_on_level = 200;
        twin->system_failure_level = 150;
        twin->fade = 0x37;
        twin->scenes.fill(255);
        twin->scenes[0] = 254;
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(0, dad_address, device_class::control_gear);
        device->short_address = dad_address;
        device->type = 335;
        device->set_device_type_list({6});
        device->settings = std::make_shared<DALINor_DeviceSettings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
        page_services().read_devices_on_select = [] { return false; };
        page = std::make_unique<DALI_NorMainPage>();
        page->resize(1000, 760);
        page->activate(device->id, network);
        page->ask_password = [this](std::string& out) {
            ++password_asked;
            if (!password) return false;
            out = *password;
            return true;
        };
    }
    void TearDown() override
    {
        page.reset();
        set_io_document_networks(nullptr);
        page_services().read_devices_on_select = nullptr;
    }
    uint8_t& cell(uint8_t bank, uint8_t location) { return twin->bank_at(bank).cell(location); }
    void read()
    {
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    }
    // Selecting a tab reads it.
    void show_tab(int index)
    {
        page->select_tab(index);
        ASSERT_EQ(page->shown_tab(), index);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    }
    int write()
    {
        bus->clear();
        page->bus_command(page_command::apply);
        return page->operation_result;
    }
    template <class Tab>
    Tab* tab(int index)
    {
        return dynamic_cast<Tab*>(page->tab_panel(index));
    }
    // The frames of a bank 4 write: unlock, each run, relock.
    static std::vector<dad_bus::frame> bank_write(uint8_t bank, std::vector<std::pair<uint8_t, std::vector<uint8_t>>> runs)
    {
        const auto open_close = [&](uint8_t value) {
            return std::vector<dad_frame>{fr(0xC300 | bank), fr(0xA302), fr(own_command << 8 | 0x81), fr(0xC700 | value)};
        };
        std::vector<dad_bus::frame> out = open_close(0x55);
        for (const auto& [first, bytes] : runs) {
            out.push_back(fr(0xA300 | first));
            out.push_back(fr(own_command << 8 | 0x81));
            for (uint8_t b : bytes) out.push_back(fr(0xC700 | b));
        }
        for (const dad_bus::frame& f : open_close(0xFF)) out.push_back(f);
        return out;
    }

    std::shared_ptr<dad_bus> bus = std::make_shared<dad_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDALIBallast* twin = nullptr;
    std::unique_ptr<DALI_NorMainPage> page;
    std::optional<std::string> password = std::string("secret");
    int password_asked = 0;
};

}  // namespace

TEST_F(DadOnTheBus, TheDt0TabReadsEditsAndWritesItsSequence)
{
    read();
    auto* dt0 = tab<DALINorDT0Page>(nor_page::dt0);
    ASSERT_TRUE(dt0);
    EXPECT_TRUE(dt0->groups[0]->isChecked());
    EXPECT_TRUE(dt0->groups[3]->isChecked());
    EXPECT_FALSE(dt0->groups[1]->isChecked());
    EXPECT_TRUE(dt0->scene_boxes[0]->isChecked());
    EXPECT_EQ(dt0->scene_edits[0]->text(), "100");
    EXPECT_EQ(dt0->scene_edits[1]->text(), "MASK");
    EXPECT_EQ(dt0->max_level->value(), 240);
    EXPECT_EQ(dt0->fade_time->value(), 3);
    EXPECT_EQ(dt0->fade_rate->value(), 7);
    EXPECT_FALSE(page->is_modified());

    dt0->max_level->setValue(230);
    EXPECT_TRUE(page->is_modified());
    dt0->scene_boxes[2]->click();  // an empty scene checked is full on
    EXPECT_EQ(dt0->scene_edits[2]->text(), "100");
    dt0->scene_edits[2]->setText("1");
    ASSERT_EQ(write(), 1) << wstring_to_utf8(page->last_message());

    std::vector<dad_bus::frame> expected;
    for (uint8_t n = 0; n < 16; ++n)
        expected.push_back(n == 0   ? fr(own_command << 8 | 0x40, 254)
                           : n == 2 ? fr(own_command << 8 | 0x42, 85)
                                    : fr(own_command << 8 | (80 + n)));
    for (auto [opcode, value] : std::vector<std::pair<int, int>>{{42, 230}, {43, 20}, {45, 200}, {46, 3}, {47, 7}})
        expected.push_back(fr(own_command << 8 | opcode, value));
    EXPECT_EQ(bus->tab_log(own_command), expected);
    EXPECT_EQ(twin->max_level, 230);
    EXPECT_EQ(twin->scenes[2], 85);
    EXPECT_FALSE(page->is_modified());
}

// A driver that answers its group query but none of the level queries
// (QUERY SCENE LEVEL 0xB0..0xBF, MAX 0xA1, MIN 0xA2, POWER ON 0xA3, FADE 0xA5)
// still reads: the groups are shown, the levels are left out of use.
TEST_F(DadOnTheBus, GroupsAloneReadTheDt0Tab)
{
    bus->silent = [](uint16_t word) {
        if (word >> 8 != own_command) return false;
        const uint8_t opcode = word & 0xFF;
        return (opcode >= 0xB0 && opcode <= 0xBF) || opcode == 0xA1 || opcode == 0xA2 || opcode == 0xA3 ||
               opcode == 0xA5;
    };
    page->bus_command(page_command::read);
    EXPECT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    auto* dt0 = tab<DALINorDT0Page>(nor_page::dt0);
    ASSERT_TRUE(dt0);
    EXPECT_TRUE(dt0->groups[0]->isEnabled());
    EXPECT_TRUE(dt0->groups[0]->isChecked());
    EXPECT_TRUE(dt0->groups[3]->isChecked());
    EXPECT_FALSE(dt0->scene_boxes[0]->isEnabled());
    EXPECT_FALSE(dt0->max_level->isEnabled());
    EXPECT_FALSE(dt0->fade_rate->isEnabled());
}

// The group buttons 2040..2055 are push-like: a press anywhere on the button,
// not only on a box and its caption, toggles the group, which goes to the
// driver at once (QUERY GROUPS 0-7 answers with bit 1 then set).
TEST_F(DadOnTheBus, TheGroupButtonsArePushLike)
{
    read();
    auto* dt0 = tab<DALINorDT0Page>(nor_page::dt0);
    ASSERT_TRUE(dt0);
    page->show();
    QCheckBox* button = dt0->findChild<QCheckBox*>(QStringLiteral("2041"));
    ASSERT_TRUE(button);
    ASSERT_FALSE(button->isChecked());
    const QPointF corner(button->width() - 2, button->height() - 2);
    QMouseEvent press(QEvent::MouseButtonPress, corner, button->mapToGlobal(corner), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, corner, button->mapToGlobal(corner), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QCoreApplication::sendEvent(button, &release);
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(twin->groups & 0x0002, 0x0002);
}

// A bus error (a frame the interface does not deliver, not a silent driver)
// on QUERY SCENE LEVEL 1 (0xB1) ends the read's queries: neither the later
// scenes nor QUERY MAX LEVEL 0xA1, MIN 0xA2, POWER ON 0xA3 or FADE 0xA5 go out,
// the scene rows stay out of use and the Read fails.
TEST_F(DadOnTheBus, ABusErrorEndsTheDt0Queries)
{
    bus->refused = static_cast<uint16_t>(own_command << 8 | 0xB1);
    page->bus_command(page_command::read);
    size_t b0 = 0;
    for (const dad_bus::frame& f : bus->log()) {
        if (f.word >> 8 != own_command) continue;
        const uint8_t opcode = f.word & 0xFF;
        if (opcode == 0xB0) ++b0;
        EXPECT_FALSE(opcode > 0xB1 && opcode <= 0xBF) << std::hex << f.word;
        EXPECT_FALSE(opcode == 0xA1 || opcode == 0xA2 || opcode == 0xA3 || opcode == 0xA5) << std::hex << f.word;
    }
    EXPECT_EQ(b0, 1u);
    EXPECT_NE(page->operation_result, 1) << "a read the interface failed in is no success";
    auto* dt0 = tab<DALINorDT0Page>(nor_page::dt0);
    ASSERT_TRUE(dt0);
    EXPECT_FALSE(dt0->scene_boxes[0]->isEnabled());
}

// A scene row's edit and its "%" go out of use together while the scene is
// MASK, and come back when its box is checked.
TEST_F(DadOnTheBus, AMaskSceneRowDisablesItsEditAndUnit)
{
    read();
    auto* dt0 = tab<DALINorDT0Page>(nor_page::dt0);
    ASSERT_TRUE(dt0);
    const auto row = [dt0](int n) {
        auto* box = dt0->findChild<QCheckBox*>(QString::number(1018 + 3 * n));
        auto* edit = dt0->findChild<QLineEdit*>(QString::number(1019 + 3 * n));
        auto* unit = dt0->findChild<QLabel*>(QString::number(1020 + 3 * n));
        EXPECT_TRUE(box && edit && unit) << n;
        EXPECT_EQ(unit ? unit->text() : QString(), "%");
        return std::tuple{box, edit, unit};
    };
    struct step {
        const char* what;
        int scene;
        bool click;
        bool in_use;
        const char* text;
    };
    const step steps[] = {
        {"scene 0 read as 254", 0, false, true, "100"},
        {"scene 1 read as MASK", 1, false, false, "MASK"},
        {"scene 1 checked", 1, true, true, "100"},
        {"scene 0 cleared", 0, true, false, "MASK"},
    };
    for (const step& st : steps) {
        SCOPED_TRACE(st.what);
        auto [box, edit, unit] = row(st.scene);
        ASSERT_TRUE(box && edit && unit);
        if (st.click) box->click();
        EXPECT_EQ(box->isChecked(), st.in_use);
        EXPECT_TRUE(box->isEnabled());
        EXPECT_EQ(edit->text(), st.text);
        EXPECT_EQ(edit->isEnabled(), st.in_use);
        EXPECT_EQ(unit->isEnabled(), st.in_use);
    }
}

// Disabling the DT0 tab disables its three group boxes; enabling brings
// them back.
TEST_F(DadOnTheBus, TheDt0TabDisablesAndEnablesItsGroupBoxes)
{
    read();
    auto* dt0 = tab<DALINorDT0Page>(nor_page::dt0);
    ASSERT_TRUE(dt0);
    for (const bool enabled : {false, true}) {
        if (enabled)
            dt0->enable_controls();
        else
            dt0->disable_controls();
        for (const char* id : {"1000", "1017", "2056"}) {
            auto* box = dt0->findChild<QGroupBox*>(id);
            ASSERT_TRUE(box) << id;
            EXPECT_EQ(box->isEnabled(), enabled) << id;
        }
    }
}

TEST_F(DadOnTheBus, TheCloTabReadsBothBanksAndWritesBank4Only)
{
    cell(4, 3) = 0x05;
    cell(4, 6) = 200;
    cell(4, 7) = 10;
    cell(3, 18) = 0x01;
    cell(3, 19) = 0x02;
    cell(3, 20) = 0x03;
    read();
    show_tab(nor_page::clo);
    auto* clo = tab<DALICLO_OTLPage>(nor_page::clo);
    ASSERT_TRUE(clo);
    EXPECT_TRUE(clo->constant_light->isChecked());
    EXPECT_FALSE(clo->optical_feedback->isChecked());
    EXPECT_EQ(clo->intensity->value(), 200);
    EXPECT_EQ(clo->lifetime->text(), "5000");
    EXPECT_EQ(clo->operating_hours->text(), "66051");
    EXPECT_TRUE(clo->reset->isEnabled());

    clo->lifetime->setText("1000");
    emit clo->lifetime->textEdited("1000");
    EXPECT_TRUE(page->is_modified());
    ASSERT_EQ(write(), 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(bus->tab_log(own_command), bank_write(4, {{3, {0x05}}, {6, {200, 2}}}));
    EXPECT_EQ(cell(4, 7), 2);
    EXPECT_EQ(cell(4, 2), 0xFF) << "bank 4 is locked again";
}

TEST_F(DadOnTheBus, TheLampTimeResetNeedsThePasswordAndLocksBothBanks)
{
    cell(4, 3) = 0x05;
    read();
    show_tab(nor_page::clo);
    auto* clo = tab<DALICLO_OTLPage>(nor_page::clo);
    ASSERT_TRUE(clo);
    clo->ask_password = [](std::string& out) {
        out = "wrong";
        return true;
    };
    clo->reset_operating_time();
    EXPECT_EQ(cell(4, 3), 0x05) << "a refused password leaves bank 4 untouched";
    EXPECT_EQ(cell(5, 2), 0xFF) << "bank 5 is locked again after a refused password";

    clo->ask_password = [](std::string& out) {
        out = "secret";
        return true;
    };
    clo->reset_operating_time();
    EXPECT_EQ(cell(4, 3), 0x85);
    EXPECT_EQ(cell(4, 2), 0xFF);
    EXPECT_EQ(cell(5, 2), 0xFF) << "bank 5 is locked again after an accepted password";
}

// The page's own password check: the device takes only its password, an
// empty one fails, and bank 5 is locked again whatever the answer.
TEST_F(DadOnTheBus, ThePagesPasswordCheckAsksTheDevice)
{
    read();
    EXPECT_TRUE(page->check_device_password("secret"));
    EXPECT_EQ(cell(5, 2), 0xFF);
    EXPECT_FALSE(page->check_device_password("wrong"));
    EXPECT_EQ(cell(5, 2), 0xFF);
    EXPECT_FALSE(page->check_device_password(""));
    EXPECT_EQ(cell(5, 2), 0xFF);
}

// The other devices are held quiet for the whole reset: INITIALISE (0xA5 00,
// all gear) and START QUIESCENT MODE (0xFF FE 1D, all control devices) go
// out before the password reaches bank 5 (DTR1 := 5), TERMINATE (0xA1 00) and
// STOP QUIESCENT MODE (0xFF FE 1E) after the last relock (WRITE MEMORY
// LOCATION 0xFF).
TEST_F(DadOnTheBus, TheLampTimeResetHoldsTheOtherDevicesQuiet)
{
    cell(4, 3) = 0x05;
    read();
    show_tab(nor_page::clo);
    auto* clo = tab<DALICLO_OTLPage>(nor_page::clo);
    ASSERT_TRUE(clo);
    clo->ask_password = [](std::string& out) {
        out = "secret";
        return true;
    };
    bus->clear();
    clo->reset_operating_time();
    ASSERT_EQ(cell(4, 3), 0x85);
    const std::vector<dad_frame> log = bus->log();
    const auto first = [&](uint16_t word) {
        return std::find_if(log.begin(), log.end(), [&](const dad_frame& f) { return f.word == word; }) - log.begin();
    };
    const auto last = [&](uint16_t word) {
        const auto it = std::find_if(log.rbegin(), log.rend(), [&](const dad_frame& f) { return f.word == word; });
        return it == log.rend() ? -1L : static_cast<long>(log.rend() - it) - 1;
    };
    const long bank5 = first(0xC305), relock = last(0xC7FF), size = static_cast<long>(log.size());
    ASSERT_LT(bank5, size);
    ASSERT_GE(relock, 0);
    for (const uint16_t start : {uint16_t{0xA500}, uint16_t{0xFE1D}}) {
        SCOPED_TRACE(start);
        EXPECT_LT(first(start), bank5) << "quiet before the first frame of the reset";
    }
    for (const uint16_t end : {uint16_t{0xA100}, uint16_t{0xFE1E}}) {
        SCOPED_TRACE(end);
        EXPECT_GT(last(end), relock) << "and until after its last frame";
    }
}

TEST_F(DadOnTheBus, TheCorridorPickerMovesItsSliderAndTheStepsGoToBank4)
{
    cell(4, 8) = 20;   // a fade code the slider cannot show
    cell(4, 9) = 255;  // a level the slider cannot show
    read();
    show_tab(nor_page::corridor);
    auto* corridor = tab<DALI_Nor_CorridorPage>(nor_page::corridor);
    ASSERT_TRUE(corridor);
    EXPECT_EQ(corridor->fades[0]->value(), 15);
    EXPECT_EQ(corridor->levels[0]->value(), 254);
    corridor->times[1]->setValue(65535);
    EXPECT_EQ(corridor->pickers[1]->time(), QTime(18, 12, 15));
    corridor->pickers[0]->setTime(QTime(1, 0, 0));
    EXPECT_EQ(corridor->times[0]->value(), 3600);
    EXPECT_TRUE(page->is_modified());
    corridor->active->click();
    ASSERT_EQ(write(), 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(bus->tab_log(own_command), bank_write(4, {{3, {0x08}}, {8, {15, 254, 0x10, 0x0E, 0, 0, 0xFF, 0xFF, 0, 0}}}));
}

// Each step row's slider carries the row's second id: f1 1699, f2 1709,
// f3 1718 (1708 and 1717 are the f2 and f3 labels).
TEST_F(DadOnTheBus, TheCorridorSlidersCarryTheirRowsSliderIds)
{
    read();
    show_tab(nor_page::corridor);
    auto* corridor = tab<DALI_Nor_CorridorPage>(nor_page::corridor);
    ASSERT_TRUE(corridor);
    const struct {
        const char* id;
        int fade;
    } rows[] = {{"1699", 0}, {"1709", 1}, {"1718", 2}};
    for (const auto& r : rows) EXPECT_EQ(corridor->findChild<QSlider*>(r.id), corridor->fades[r.fade]) << r.id;
    for (const char* label : {"1708", "1717"}) EXPECT_EQ(corridor->findChild<QSlider*>(label), nullptr) << label;
}

// The corridor tab shows picture 678 of the picture registry in its
// placeholder 1983 (the program's picture library in place before the
// page is made, as at the program's start).
class DadWithPictures : public DadOnTheBus {
protected:
    void SetUp() override
    {
        picture_library_services services;
        services.load_pictdata = [](int id) { return catalogue_pictdata(id); };
        install_picture_library(services);
        DadOnTheBus::SetUp();
    }
    void TearDown() override
    {
        DadOnTheBus::TearDown();
        uninstall_picture_library();
    }
};

TEST_F(DadWithPictures, TheCorridorTabShowsItsPicture)
{
    read();
    show_tab(nor_page::corridor);
    auto* corridor = tab<DALI_Nor_CorridorPage>(nor_page::corridor);
    ASSERT_TRUE(corridor);
    auto* picture = corridor->findChild<CPictureCtrl*>("1983");
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->isVisibleTo(corridor));
    const shared_picture* shown = picture->picture_at(0);
    ASSERT_TRUE(shown);
    shared_picture expected;
    g_picture_registry->get_picture(expected, 678, true);
    EXPECT_EQ(shown->key, expected.key);
    ASSERT_TRUE(shown->has_image());
    EXPECT_GT(shown->image->width(), 0);
}

TEST_F(DadOnTheBus, DcSettingsNeedThePasswordWhichIsAskedOnceAndNeverLogged)
{
    cell(4, 3) = 0x10;  // DC detection
    cell(4, 4) = 100;
    read();
    show_tab(nor_page::emergency);
    auto* emergency = tab<DALI_Nor_EmergencyPage>(nor_page::emergency);
    ASSERT_TRUE(emergency);
    EXPECT_TRUE(emergency->dc_detection->isChecked());
    EXPECT_EQ(emergency->dc_level->value(), 100);
    EXPECT_EQ(emergency->failure_level->value(), 150);

    // Cancel: the write fails before any frame reaches bank 4.
    emergency->dc_level->setValue(120);
    password.reset();
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(password_asked, 1);
    EXPECT_EQ(bus->count_address(0xC7), 0u);
    // The page's usual failure text, no message of the password's own.
    EXPECT_FALSE(page->last_message().empty());
    EXPECT_EQ(page->last_message().find(L"Passwort"), std::wstring::npos) << wstring_to_utf8(page->last_message());

    // A wrong password: refused, bank 4 untouched, bank 5 locked again.
    password = "wrong";
    EXPECT_EQ(write(), 0);
    EXPECT_NE(page->last_message().find(L"Password not accepted!"), std::wstring::npos);
    EXPECT_EQ(cell(4, 4), 100);
    EXPECT_EQ(cell(5, 2), 0xFF);

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "dad_password_log";
    std::filesystem::create_directories(dir);
    const std::filesystem::path log = dir / "presdan.log";
    ASSERT_TRUE(logging::add_log_file(log, false, logging::verbosity_max));
    send_settings().frame_logging = true;
    password = "secret";
    const int written = write();
    send_settings().frame_logging = false;
    logging::flush();
    logging::remove_log_files();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string lines = text.str();
    std::filesystem::remove_all(dir);

    ASSERT_EQ(written, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(cell(4, 4), 120);
    EXPECT_EQ(cell(4, 3), 0x10);
    EXPECT_EQ(cell(4, 2), 0xFF);
    EXPECT_EQ(cell(5, 2), 0xFF);
    EXPECT_EQ(twin->system_failure_level, 150) << "in DC mode the system failure level is not written";
    EXPECT_NE(lines.find("C7**"), std::string::npos) << "the password's frames are logged, masked";
    for (const char* secret : {"C773", "C765", "C763", "C772", "C774"}) EXPECT_EQ(lines.find(secret), std::string::npos) << secret;
}

TEST_F(DadOnTheBus, BusFailureModeWritesOnlyTheSystemFailureLevel)
{
    cell(4, 3) = 0x00;
    read();
    show_tab(nor_page::emergency);
    auto* emergency = tab<DALI_Nor_EmergencyPage>(nor_page::emergency);
    ASSERT_TRUE(emergency);
    EXPECT_TRUE(emergency->bus_failure->isChecked());
    emergency->failure_level->setValue(160);
    ASSERT_EQ(write(), 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(password_asked, 0);
    EXPECT_EQ(bus->tab_log(own_command), (std::vector<dad_frame>{fr(own_command << 8 | 44, 160)}));
    EXPECT_EQ(twin->system_failure_level, 160);
}

// The emergency read counts one progress step, for the system failure level
// query; the bank read before it counts none.
TEST_F(DadOnTheBus, TheEmergencyReadStepsOnce)
{
    DALINor_DeviceSettings s;
    int steps = 0;
    ASSERT_TRUE(nor_bus::read_emergency(*device, s, [&] { ++steps; }));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(s.system_failure_level, 150);
}

// A driver that leaves QUERY SYSTEM FAILURE LEVEL unanswered gives level 0,
// not what the settings held before; the level then stays out of use.
TEST_F(DadOnTheBus, AnUnansweredSystemFailureLevelReadsAsZero)
{
    DALINor_DeviceSettings s;
    s.system_failure_level = 77;
    bus->silent = [](uint16_t word) { return word == (own_command << 8 | 0xA4); };
    ASSERT_TRUE(nor_bus::read_emergency(*device, s, {}));
    EXPECT_EQ(s.system_failure_level, 0);
    EXPECT_FALSE(s.validity.test(nor_bus::system_failure_level_bit));
}

TEST_F(DadOnTheBus, FurtherSettingsAndAFailedReadShowAsSuch)
{
    cell(4, 3) = 0x04;
    read();
    show_tab(nor_page::further);
    auto* further = tab<DALI_Nor_AdditionalSettingsPage>(nor_page::further);
    ASSERT_TRUE(further);
    EXPECT_TRUE(further->push_button_dimming->isChecked());
    further->push_button_dimming->click();
    ASSERT_EQ(write(), 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(bus->tab_log(own_command), bank_write(4, {{3, {0x00}}}));
    EXPECT_EQ(cell(4, 3), 0x00);

    // A driver that does not answer the group query fails the read.
    twin->short_address = 9;
    page->bus_command(page_command::read);
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty()) << "the failure is told";
    EXPECT_FALSE(further->push_button_dimming->isEnabled());
}

// Every frame of the corridor and the CLO writes is followed by a progress
// step: unlocking (DTR1, DTR0, ENABLE WRITE MEMORY, WRITE), location 3
// (DTR0, ENABLE, one WRITE), then for the corridor locations 8..17 (DTR0,
// ENABLE, ten WRITEs) or for CLO locations 6 and 7 (DTR0, ENABLE, two
// WRITEs), and locking again (four frames).
TEST_F(DadOnTheBus, TheCorridorAndCloWritesStepAfterEveryFrame)
{
    DALINor_DeviceSettings s;
    s.options = 0x08;
    s.corridor_time_1 = 3600;
    s.clo_intensity = 200;
    s.led_lifetime = 2;
    s.validity.set(DALINor_DeviceSettings::clo_bit);
    using write_fn = bool (*)(CDALIDevice&, const DALINor_DeviceSettings&, const nor_bus::progress_step&);
    const struct {
        const char* tab;
        write_fn write;
        size_t frames;
    } cases[] = {{"corridor", &nor_bus::write_corridor, 23}, {"CLO", &nor_bus::write_clo, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        bus->clear();
        int steps = 0;
        ASSERT_TRUE(c.write(*device, s, [&] { ++steps; }));
        EXPECT_EQ(bus->tab_log(own_command).size(), c.frames);
        EXPECT_EQ(steps, static_cast<int>(c.frames));
    }
}

// Each frame of the corridor write goes out once: a DTR0 := 3 before the
// options, a DTR1 := 4 or an ENABLE WRITE MEMORY the bus does not deliver
// is not sent again, and the write fails. The last two are sent once more
// by the relock that ends every bank write.
TEST_F(DadOnTheBus, EachFrameOfTheCorridorWriteGoesOutOnce)
{
    DALINor_DeviceSettings s;
    s.options = 0x08;
    const struct {
        uint16_t refused;
        long sent;
    } cases[] = {{0xA303, 1}, {0xC304, 2}, {own_command << 8 | 0x81, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        bus->clear();
        bus->refused = c.refused;
        EXPECT_FALSE(nor_bus::write_corridor(*device, s, {}));
        bus->refused.reset();
        const std::vector<dad_frame> log = bus->log();
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const dad_frame& f) { return f.word == c.refused; }), c.sent);
    }
}

TEST(NorBus, OnlyTheDcSettingsNeedThePassword)
{
    DALINor_DeviceSettings held, edit;
    edit.dc_level = 5;
    EXPECT_TRUE(nor_bus::emergency_needs_password(edit, held));
    edit = held;
    edit.system_failure_level = 7;
    EXPECT_FALSE(nor_bus::emergency_needs_password(edit, held));
    edit.options = DALINor_DeviceSettings::emergency_by_dc;
    EXPECT_TRUE(nor_bus::emergency_needs_password(edit, held));
}

TEST_F(DadOnTheBus, LeavingATabWithEditsWritesThemWhenTheAnswerIsYes)
{
    // Offscreen the question takes its default button, Yes.
    read();
    auto* dt0 = tab<DALINorDT0Page>(nor_page::dt0);
    ASSERT_TRUE(dt0);
    dt0->max_level->setValue(222);
    ASSERT_TRUE(page->is_modified());
    show_tab(nor_page::further);
    EXPECT_EQ(twin->max_level, 222) << "Yes writes the tab left";
    EXPECT_FALSE(page->is_modified());
    EXPECT_EQ(page->shown_tab(), nor_page::further);
}

// A read leaves the driver's POWER ON level in the device object; a page
// shown later without reading (here: settings waiting to be written) takes
// it from there, so its Write stores the driver's own level again instead of
// a level nobody read.
TEST_F(DadOnTheBus, AShowWithoutReadingWritesThePowerOnLevelTheDriverGave)
{
    read();
    EXPECT_EQ(device->level3, 200) << "QUERY POWER ON LEVEL's answer is cached";

    auto fresh = std::make_shared<DALINor_DeviceSettings>();
    fresh->pending_write = true;
    device->settings = fresh;
    bus->clear();
    page->read_device();
    ASSERT_EQ(page->operation_result, 1);
    EXPECT_TRUE(bus->log().empty()) << "shown without reading";
    page->refresh_page();
    auto* dt0 = tab<DALINorDT0Page>(nor_page::dt0);
    ASSERT_TRUE(dt0);
    EXPECT_EQ(dt0->power_on->value(), 200);

    dt0->max_level->setValue(230);
    ASSERT_EQ(write(), 1) << wstring_to_utf8(page->last_message());
    const std::vector<dad_bus::frame> sent = bus->tab_log(own_command);
    const auto power_on = std::find_if(sent.begin(), sent.end(),
                                       [](const dad_bus::frame& f) { return (f.word & 0xFF) == 45; });
    ASSERT_NE(power_on, sent.end()) << "STORE THE DTR AS POWER ON LEVEL";
    EXPECT_EQ(power_on->dtr, 200);
    EXPECT_EQ(twin->power_on_level, 200);
}

// The five tab captions are the string table's 647, 648, 649, 662 and 663,
// taken again whenever the page is refreshed (here: after a read), so they
// follow the program's language.
TEST_F(DadOnTheBus, TheTabsAreCaptionedFromTheStringTable)
{
    ASSERT_EQ(page->tab_bar()->count(), 5);
    EXPECT_EQ(page->tab_bar()->tabText(4), QString::fromStdWString(L"Weitere Geräteeinstellung "))
        << "the built-in text, with its trailing space";
    const table_texts texts({{647, "DALI DT0 (en)"},
                             {648, "CLO && OTL"},
                             {649, "Motion sensor"},
                             {662, "Emergency operation"},
                             {663, "Further settings"}});
    read();
    const char* expected[] = {"DALI DT0 (en)", "CLO && OTL", "Motion sensor", "Emergency operation", "Further settings"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(page->tab_bar()->tabText(i), expected[i]) << i;
}

// The emergency tab's rows carry the ids of dialog 287: label, slider, text
// and unit of the DC level and of the system failure level.
TEST_F(DadOnTheBus, TheEmergencyRowsCarryTheirItemIds)
{
    read();
    show_tab(nor_page::emergency);
    auto* emergency = tab<DALI_Nor_EmergencyPage>(nor_page::emergency);
    ASSERT_TRUE(emergency);
    const struct {
        const char* id;
        const char* text;
    } captions[] = {{"1729", "DC Level  "}, {"1492", "%"}, {"1702", "System fail  "}, {"1491", "%"}};
    for (const auto& c : captions) {
        const QLabel* label = emergency->findChild<QLabel*>(c.id);
        ASSERT_TRUE(label) << c.id;
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text)) << c.id;
    }
    EXPECT_EQ(emergency->findChild<QSlider*>("1730"), emergency->dc_level);
    EXPECT_EQ(emergency->findChild<QSlider*>("1732"), emergency->failure_level);
}

// The tabs' controls carry their dialog ids as the program's other pages do.
TEST_F(DadOnTheBus, TheTabsControlsCarryTheirDialogIds)
{
    read();
    show_tab(nor_page::corridor);
    auto* corridor = tab<DALI_Nor_CorridorPage>(nor_page::corridor);
    ASSERT_TRUE(corridor);
    EXPECT_EQ(corridor->active->property("dlg_item_id").toInt(), 1723);
    EXPECT_EQ(corridor->fades[0]->property("dlg_item_id").toInt(), 1699);
    EXPECT_EQ(corridor->pickers[1]->property("dlg_item_id").toInt(), 1736);
    show_tab(nor_page::emergency);
    auto* emergency = tab<DALI_Nor_EmergencyPage>(nor_page::emergency);
    ASSERT_TRUE(emergency);
    EXPECT_EQ(emergency->dc_detection->property("dlg_item_id").toInt(), 1727);
    EXPECT_EQ(emergency->failure_level->property("dlg_item_id").toInt(), 1732);
    // The CLO and OTL tab's labels and units.
    show_tab(nor_page::clo);
    auto* clo = tab<DALICLO_OTLPage>(nor_page::clo);
    ASSERT_TRUE(clo);
    const struct {
        int id;
        const char* text;
    } clo_labels[] = {{1692, "%"}, {1697, "Erwartete LED Lebensdauer:"}, {1696, "h"}, {1693, "LED Brenndauer:"}, {1694, "h"}};
    for (const auto& c : clo_labels) {
        auto* label = qobject_cast<QLabel*>(find_dlg_item(clo, c.id));
        ASSERT_TRUE(label) << c.id;
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text)) << c.id;
    }
    DALINorPasswordDialog dialog;
    EXPECT_EQ(dialog.edit->property("dlg_item_id").toInt(), 1698);
    // Template 285 on the themed dialog background.
    EXPECT_EQ(get_dialog_template_id(&dialog), 285);
    EXPECT_EQ(get_theme_dialog_texture(&dialog), 10u);
}

// The corridor rows' captions and units, and the page's tab control, carry
// the dialog's item ids.
TEST_F(DadOnTheBus, TheCorridorCaptionsAndTheTabControlCarryTheirItemIds)
{
    read();
    show_tab(nor_page::corridor);
    auto* corridor = tab<DALI_Nor_CorridorPage>(nor_page::corridor);
    ASSERT_TRUE(corridor);
    const struct {
        int id;
        const char* text;
    } captions[] = {{1700, "f1  "}, {1490, "s"}, {1702, "L1  "}, {1491, "%"}, {1705, "t1  "},
                    {1708, "f2  "}, {1493, "s"}, {1711, "L2  "}, {1494, "%"}, {1714, "t2  "},
                    {1717, "f3  "}, {1496, "s"}, {1720, "L3  "}, {1497, "%"}};
    for (const auto& c : captions) {
        auto* label = qobject_cast<QLabel*>(find_dlg_item(corridor, c.id));
        ASSERT_TRUE(label) << c.id;
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text)) << c.id;
    }
    EXPECT_TRUE(qobject_cast<QTabBar*>(find_dlg_item(page.get(), 1175)));
}

// A tab change reads the new tab before the tab is shown: while its frames
// are on the bus neither the tab left nor the tab opened is seen.
TEST_F(DadOnTheBus, ATabChangeReadsTheNewTabBeforeShowingIt)
{
    read();
    auto* dt0 = tab<DALINorDT0Page>(nor_page::dt0);
    auto* corridor = tab<DALI_Nor_CorridorPage>(nor_page::corridor);
    ASSERT_TRUE(dt0 && corridor);
    ASSERT_TRUE(dt0->shown);
    std::atomic<int> frames{0}, seen{0};
    bus->silent = [&](uint16_t) {
        ++frames;
        if (dt0->shown || corridor->shown) ++seen;
        return false;
    };
    show_tab(nor_page::corridor);
    bus->silent = nullptr;
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(seen.load(), 0);
    EXPECT_TRUE(corridor->shown);
    EXPECT_TRUE(corridor->isEnabled());
    EXPECT_FALSE(dt0->shown);
}

// Showing the page reads the device. When that read fails the tabs stay out
// of use: they are not loaded from what an earlier read of the device left
// in its settings.
TEST_F(DadOnTheBus, AFailedReadOnShowingThePageLeavesTheTabsDisabled)
{
    read();
    show_tab(nor_page::emergency);
    show_tab(nor_page::further);
    twin->short_address = 9;  // the driver no longer answers its address
    page_services().read_devices_on_select = [] { return true; };
    CDALIPresdanDoc doc;
    CDALIPresdanPropView view(doc, nullptr);
    std::unique_ptr<property_page> frame(
        make_device_page({tree_item_kind::device, network->id, device->id}, doc, view, nullptr));
    QCoreApplication::processEvents();
    auto* shown = frame ? dynamic_cast<DALI_NorMainPage*>(shown_device_page(frame.get())) : nullptr;
    ASSERT_TRUE(shown);
    ASSERT_NE(shown, page.get());
    ASSERT_EQ(shown->operation_result, 0);
    auto* emergency = dynamic_cast<DALI_Nor_EmergencyPage*>(shown->tab_panel(nor_page::emergency));
    auto* further = dynamic_cast<DALI_Nor_AdditionalSettingsPage*>(shown->tab_panel(nor_page::further));
    ASSERT_TRUE(emergency && further);
    EXPECT_FALSE(emergency->dc_detection->isEnabled());
    EXPECT_FALSE(emergency->dc_level->isEnabled());
    EXPECT_FALSE(further->push_button_dimming->isEnabled());
}

// Disabling the emergency tab takes both radios and both level rows out of
// use, all but the DC row's "%" (1492); enabling brings every one of them
// back, and the load after a read takes the group not in use out again.
TEST_F(DadOnTheBus, TheEmergencyTabSwitchesItsListedControls)
{
    cell(4, 3) = 0x10;  // DC detection
    read();
    show_tab(nor_page::emergency);
    auto* emergency = tab<DALI_Nor_EmergencyPage>(nor_page::emergency);
    ASSERT_TRUE(emergency);
    const auto item = [&](const char* id) {
        QWidget* w = emergency->findChild<QWidget*>(id);
        EXPECT_TRUE(w) << id;
        return w;
    };
    const char* listed[] = {"1727", "1728", "1729", "1730", "1731", "1702", "1732", "1704", "1491"};
    EXPECT_FALSE(item("1732")->isEnabled()) << "the system-failure row is not in use with DC detection";
    emergency->disable_controls();
    for (const char* id : listed) EXPECT_FALSE(item(id)->isEnabled()) << id;
    EXPECT_TRUE(item("1492")->isEnabled());
    emergency->enable_controls();
    for (const char* id : listed) EXPECT_TRUE(item(id)->isEnabled()) << id;
    page->refresh_page();
    EXPECT_TRUE(item("1730")->isEnabled());
    EXPECT_FALSE(item("1732")->isEnabled());
}

// The page is its five tabs and the picture: no level tools stand beside
// them, and nothing in the tools column sends a frame.
TEST_F(DadOnTheBus, ThePageHasNoToolsBesideItsTabs)
{
    EXPECT_EQ(page->tools_panel(), nullptr);
    EXPECT_TRUE(page->tools_area()->findChildren<QPushButton*>().empty());
    EXPECT_TRUE(page->tools_area()->findChildren<QSlider*>().empty());
}
