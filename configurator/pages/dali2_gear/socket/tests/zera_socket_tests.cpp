// The ZERA socket's tool against the socket twin on the simulated bus: the
// buttons' commands go out as bus actions and start the polling, the polling
// ends when two answers agree or a query fails, the firmware dialog stops
// it, and a socket without a short address is never reached by broadcast.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "configurator/ui/dialog_template.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/pages/dali2_gear/socket/zera_socket_pages.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/simulation/sim_zera_socket.h"
#include "configurator/ui/layout.h"

namespace {

constexpr uint8_t sa = 5;

void settle()
{
    finish_posted_bus_actions();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class ZeraSocketTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_zera_socket_pages();
            return true;
        }();
        (void)installed;
        auto twin = std::make_unique<SimZeraDALISocket>(0, 0x42);
        twin->set_short_address(sa);
        twin->set_cell(gear_cell::actual, 0);
        sim = twin.get();
        b.bus->add_device(std::move(twin));
        device = b.network->get_or_add_sub_device(0, sa, device_class::control_gear);
        device->short_address = sa;
        device->type = 427;
        device->settings = std::make_shared<ZeraDaliSocket_DeviceSettings>();
        page.activate(device->id, b.network);
        const subpage_factory* make = find_subpage_factory(zera_socket_panel_id::tool);
        ASSERT_TRUE(make);
        tool.reset(dynamic_cast<zera_dali_socket_tool_panel*>((*make)(&page)));
        ASSERT_TRUE(tool);
        page.show();
        tool->show(true);
        zera_dali_socket_tool_panel::last_level() = -1;
        b.bus->clear();
    }
    void TearDown() override { tool.reset(); }
    size_t sent(uint8_t opcode) const { return b.bus->count(uint8_t(sa * 2 + 1), opcode); }

    page_bench b{false};
    SimZeraDALISocket* sim = nullptr;
    device_ptr device;
    CommonDeviceMainPage page;
    std::unique_ptr<zera_dali_socket_tool_panel> tool;
};

TEST_F(ZeraSocketTool, OnPollsUntilTwoAnswersAgree)
{
    EXPECT_EQ(tool->state_edit()->text(), "") << "no level known yet";
    tool->on_button()->click();
    settle();
    EXPECT_EQ(sent(0x05), 1u) << "RECALL MAX LEVEL";
    EXPECT_TRUE(tool->polling());
    EXPECT_EQ(sent(0xA0), 0u) << "the first query waits for the timer";

    // Last value -1: the first 254 goes on, the second ends the polling.
    tool->poll_now();
    settle();
    EXPECT_EQ(sent(0xA0), 1u);
    EXPECT_EQ(tool->state_edit()->text(), "EIN");
    EXPECT_TRUE(device->is_valid(device_valid::actual_level));
    EXPECT_TRUE(tool->polling());
    tool->poll_now();
    settle();
    EXPECT_EQ(sent(0xA0), 2u);
    EXPECT_FALSE(tool->polling());

    // With the last value already 254, the first poll after Off... reads 0
    // and goes on; the next 0 ends it.
    tool->off_button()->click();
    settle();
    EXPECT_EQ(sent(0x00), 1u) << "OFF";
    tool->poll_now();
    settle();
    EXPECT_EQ(tool->state_edit()->text(), "AUS");
    EXPECT_TRUE(tool->polling());
    tool->poll_now();
    settle();
    EXPECT_FALSE(tool->polling());
}

TEST_F(ZeraSocketTool, ARepeatedLastValueEndsTheFirstPoll)
{
    sim->set_cell(gear_cell::actual, 254);
    zera_dali_socket_tool_panel::last_level() = 254;
    tool->on_button()->click();
    settle();
    tool->poll_now();
    settle();
    EXPECT_EQ(sent(0xA0), 1u);
    EXPECT_FALSE(tool->polling());
}

TEST_F(ZeraSocketTool, AFailedQueryOrTheFirmwareDialogEndsThePolling)
{
    tool->on_button()->click();
    settle();
    ASSERT_TRUE(tool->polling());
    b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFF) == 0xA0) return -2;  // no answer
        return std::nullopt;
    };
    tool->poll_now();
    settle();
    EXPECT_EQ(sent(0xA0), 1u) << "QUERY ACTUAL LEVEL goes out once, also unanswered";
    EXPECT_FALSE(tool->polling());
    EXPECT_EQ(tool->state_edit()->text(), "") << "nothing read";
    b.bus->intercept = nullptr;

    // The firmware dialog is open: the button still sends, no query follows.
    firmware_download_model dialog(0);
    b.bus->clear();
    tool->off_button()->click();
    settle();
    EXPECT_EQ(sent(0x00), 1u);
    tool->poll_now();
    settle();
    EXPECT_EQ(sent(0xA0), 0u);
    EXPECT_FALSE(tool->polling());
}

// A command the interface reports as not sent (result -4, generic error)
// goes out once and is still followed by the polling: the socket's level
// is asked and shown.
TEST_F(ZeraSocketTool, AFailedCommandIsStillFollowedByThePolling)
{
    b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFF) == 0x05) return -4;
        return std::nullopt;
    };
    tool->on_button()->click();
    settle();
    b.bus->intercept = nullptr;
    EXPECT_EQ(sent(0x05), 1u) << "RECALL MAX LEVEL goes out once";
    EXPECT_TRUE(tool->polling());
    tool->poll_now();
    settle();
    EXPECT_EQ(sent(0xA0), 1u) << "QUERY ACTUAL LEVEL";
    EXPECT_EQ(tool->state_edit()->text(), "AUS") << "the socket answered 0";
}

// A socket without a short address is never reached by broadcast: the
// buttons send nothing and say so, and a poll left running from before the
// address went asks nothing.
TEST_F(ZeraSocketTool, NoShortAddressNoFrame)
{
    std::vector<std::wstring> messages;
    tool->message = [&](const std::wstring& text) { messages.push_back(text); };
    device->short_address = 255;
    tool->on_button()->click();
    tool->off_button()->click();
    settle();
    EXPECT_TRUE(b.bus->sent().empty());
    EXPECT_FALSE(tool->polling());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_FALSE(messages.front().empty());

    device->short_address = sa;
    ASSERT_TRUE(tool->switch_socket(true));
    settle();
    ASSERT_TRUE(tool->polling());
    b.bus->clear();
    device->short_address = 255;
    tool->poll_now();
    settle();
    EXPECT_TRUE(b.bus->sent().empty()) << "no QUERY ACTUAL LEVEL by broadcast";
    EXPECT_FALSE(tool->polling());
}

namespace {

// The socket family's sub-page of that id, made on the page as the
// framework makes it (the family's pages installed); empty when none.
// The application object must be there before the page.
std::unique_ptr<DeviceSubpageInterface> make_socket_subpage(CommonDeviceMainPage& page, int id)
{
    install_zera_socket_pages();
    const subpage_factory* make = find_subpage_factory(id);
    return make ? std::unique_ptr<DeviceSubpageInterface>((*make)(&page)) : nullptr;
}

}  // namespace

TEST(ZeraSocketPage, TheParametersTabHostsTheCommonParameters)
{
    page_test_app();
    CommonDeviceMainPage page;
    std::unique_ptr<DeviceSubpageInterface> tab = make_socket_subpage(page, zera_socket_panel_id::parameters);
    ASSERT_TRUE(tab);
    auto* modular = dynamic_cast<zera_dali_socket_device_panel*>(tab.get());
    ASSERT_TRUE(modular);
    EXPECT_EQ(modular->size(), QSize(dialog_units_to_pixels_x(modular, 414), dialog_units_to_pixels_y(modular, 128)))
        << "its empty form";
    std::vector<panel_entry> list;
    modular->get_panel_list(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, 6);
    EXPECT_EQ(list[0].flags, 1u);
    EXPECT_EQ(tab->get_subpage_id(), zera_socket_panel_id::parameters);
}

// A child's change marks the parameters tab; outside a multi-device page
// the notice stops there.
TEST(ZeraSocketPage, AChildsChangeStopsAtTheTabOutsideAMultiDevicePage)
{
    page_test_app();
    CommonDeviceMainPage page;
    std::unique_ptr<DeviceSubpageInterface> tab = make_socket_subpage(page, zera_socket_panel_id::parameters);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab && tab->widget());
    default_panel child(&page, tab->widget());
    child.notify_modified();
    EXPECT_TRUE(tab->modified);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.is_modified());
}

// Sub-page 2 is the device information, made on the host page.
TEST(ZeraSocketPage, SubPageTwoIsTheDeviceInformationOnTheHostPage)
{
    page_test_app();
    CommonDeviceMainPage page;
    std::unique_ptr<DeviceSubpageInterface> tab = make_socket_subpage(page, 2);
    ASSERT_TRUE(tab);
    auto* info = dynamic_cast<DeviceInfoPanel*>(tab.get());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->parent_page, &page);
    EXPECT_EQ(tab->get_subpage_id(), 2);
    // On its dialog template 450: 388 x 66 dialog units.
    EXPECT_EQ(get_dialog_template_id(info), 450);
    EXPECT_EQ(info->size(), QSize(dialog_units_to_pixels_x(info, 388), dialog_units_to_pixels_y(info, 66)));
}

// The modular tab itself is neither greyed nor refreshed while the page
// reads or writes: its panels keep their own state.
TEST(ZeraSocketPage, TheParametersTabStaysEnabledWhileThePageTalksToTheDevice)
{
    page_test_app();
    CommonDeviceMainPage page;
    std::unique_ptr<DeviceSubpageInterface> tab = make_socket_subpage(page, zera_socket_panel_id::parameters);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab && tab->widget());
    tab->disable_controls();
    EXPECT_TRUE(tab->widget()->isEnabled());
    tab->enable_controls();
    EXPECT_TRUE(tab->widget()->isEnabled());
}

}  // namespace

// The tool is 71 x 71 dialog units (across a quarter of the average letter
// width, down an eighth of the character height), and each of its controls
// stands whole inside it at no less than the height it asks for.
TEST_F(ZeraSocketTool, TheToolIs71By71DialogUnitsWithEveryControlWhole)
{
    const QFontMetrics m(tool->font());
    const int average = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    const QSize expected((71 * average + 2) / 4, (71 * m.height() + 4) / 8);
    tool->adjustSize();
    QApplication::processEvents();
    EXPECT_EQ(tool->size(), expected);
    EXPECT_EQ(get_dialog_template_id(tool.get()), 500);
    const QRect room = tool->rect();
    QWidget* label = nullptr;
    for (QLabel* l : tool->findChildren<QLabel*>())
        if (l->text() == "Ein/Aus-Status:") label = l;
    ASSERT_TRUE(label);
    for (QWidget* w : std::initializer_list<QWidget*>{tool->findChild<QPushButton*>("socket_on"),
                                                      tool->findChild<QPushButton*>("socket_off"), label,
                                                      tool->findChild<QLineEdit*>("socket_state")}) {
        ASSERT_TRUE(w);
        EXPECT_TRUE(room.contains(w->geometry())) << w->objectName().toStdString();
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
    }
}

// The tool's controls carry the dialog item ids of its template: 1014
// "EIN (MAX)", 1005 "AUS", 1068 "Ein/Aus-Status:" and the state edit 1066.
TEST_F(ZeraSocketTool, TheToolsControlsCarryTheirDialogIds)
{
    EXPECT_EQ(find_dlg_item(tool.get(), 1014), tool->on_button());
    EXPECT_EQ(find_dlg_item(tool.get(), 1005), tool->off_button());
    EXPECT_EQ(find_dlg_item(tool.get(), 1066), tool->state_edit());
    auto* label = dynamic_cast<QLabel*>(find_dlg_item(tool.get(), 1068));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Ein/Aus-Status:");
}
