// The modular tabs of the DALI-2 gear families, each made by its sub-page
// factory on the main device page as the framework makes it: every one
// stands on the empty dialog 491, 414 x 128 dialog units in 9-point
// "Segoe UI".

#include <gtest/gtest.h>

#include <memory>

#include "configurator/pages/dali2_gear/blinds/blinds_pages.h"
#include "configurator/pages/dali2_gear/dali2_gear_pages.h"
#include "configurator/pages/dali2_gear/socket/zera_socket_pages.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

TEST(ModularGearPages, EachStandsOnTheEmptyModularForm)
{
    page_test_app();
    install_dali2_gear_pages();
    install_zera_socket_pages();
    install_blinds_pages();
    CommonDeviceMainPage page;
    // 0-10 V parameters, ZERA socket, blinds parameters, USB interface.
    for (const unsigned id : {69u, 39u, 68u, 85u}) {
        SCOPED_TRACE(id);
        const subpage_factory* make = find_subpage_factory(id);
        ASSERT_TRUE(make);
        std::unique_ptr<DeviceSubpageInterface> tab((*make)(&page));
        ASSERT_TRUE(tab && tab->widget());
        QWidget* w = tab->widget();
        EXPECT_EQ(get_dialog_template_id(w), 491);
        EXPECT_EQ(w->font().family(), "Segoe UI");
        EXPECT_EQ(w->font().pointSize(), 9);
        EXPECT_EQ(w->size(), QSize(dialog_units_to_pixels_x(w, 414), dialog_units_to_pixels_y(w, 128)));
        EXPECT_EQ(tab->get_subpage_id(), static_cast<int>(id));
    }
}
