// The page of devices without details: a read that got no answer is a failed
// read, a network node reads nothing, Write is never offered.

#include <gtest/gtest.h>

#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/no_details_page.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"

namespace {

struct NoDetailsPage : ::testing::Test {
    void SetUp() override
    {
        page_test_app();
        page_services().read_devices_on_select = [] { return true; };
    }
};

TEST_F(NoDetailsPage, AReadOfASilentDeviceFailsAndKeepsTheControlsDisabled)
{
    page_bench b(false);  // nobody answers at address 5
    CNoDetails page;
    page.activate(b.device->id, b.network);
    EXPECT_EQ(page.operation_result, 0) << "the failed bus traffic is a failed read";
    EXPECT_FALSE(page.controls_enabled());
    EXPECT_EQ(page.last_message(), L"Read device failed!") << "no message of the read's own";
    EXPECT_EQ(page.button_mask(), 2) << "Read only";
}

TEST_F(NoDetailsPage, AnAnsweringDeviceIsReadAndEnabled)
{
    page_bench b;
    CNoDetails page;
    page.activate(b.device->id, b.network);
    EXPECT_EQ(page.operation_result, 1) << std::string(page.last_message().begin(), page.last_message().end());
    EXPECT_TRUE(page.controls_enabled());
    EXPECT_TRUE(page.picture()->isVisibleTo(&page));
    b.bus->clear();
    page.bus_command(page_command::apply);
    EXPECT_TRUE(b.bus->sent().empty()) << "nothing is written";
}

TEST_F(NoDetailsPage, ANetworkNodeHidesThePictureAndReadsNothing)
{
    page_bench b;
    CNoDetails page;
    page.activate(0, b.network);
    EXPECT_FALSE(page.picture()->isVisibleTo(&page));
    EXPECT_TRUE(b.bus->sent().empty());
    EXPECT_EQ(page.button_mask(), 0);
}

// Template 185 in "Tahoma" 8, 473 x 169 dialog units of that font, the
// picture 509 over the placeholder 1205.
TEST_F(NoDetailsPage, TemplateSizeAndPicture)
{
    CNoDetails page;
    EXPECT_EQ(get_dialog_template_id(&page), 185);
    EXPECT_EQ(page.font().pointSize(), 8);
    EXPECT_EQ(page.size(), QSize(dialog_units_to_pixels_x(&page, 473), dialog_units_to_pixels_y(&page, 169)));
    EXPECT_EQ(find_dlg_item(&page, 1205), page.picture());
    EXPECT_EQ(CNoDetails::picture_id, 509);
}

// While the device tree is rebuilt the page is bound anew to a device just
// read: neither the activation nor the Read command reads it again; once the
// rebuild is over, Read reads.
TEST_F(NoDetailsPage, NoReadWhileTheTreeIsRebuilt)
{
    page_bench b;
    CNoDetails page;
    page.tree_rebuild_active = true;
    page.activate(b.device->id, b.network);
    EXPECT_TRUE(b.bus->sent().empty()) << "activation reads nothing";
    EXPECT_TRUE(page.picture()->isVisibleTo(&page)) << "the picture is shown all the same";
    page.bus_command(page_command::read);
    EXPECT_TRUE(b.bus->sent().empty()) << "Read reads nothing";
    page.tree_rebuild_active = false;
    page.bus_command(page_command::read);
    EXPECT_FALSE(b.bus->sent().empty());
    EXPECT_EQ(page.operation_result, 1);
}

}  // namespace
