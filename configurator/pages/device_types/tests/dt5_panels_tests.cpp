// The converter panels of device type 5 on a DALI-2 gear page's edit copy:
// which panels the modular panel lists, and how the dimming curve, output
// range and physical minimum show, change and store their cells.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <memory>
#include <optional>

#include "configurator/adapters/dt_settings_access.h"
#include "configurator/pages/device_types/dt5_panels.h"
#include "configurator/pages/device_types/install.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/extension_settings.h"

namespace {

// A DALI-2 gear page whose device has a DT5 part with the given cells.
struct dt5_bench {
    // Each pair is a cell index and the byte to put there. A cell left out is never set, so a test
    // can tell an absent value from a stored 0.
    explicit dt5_bench(std::vector<std::pair<size_t, uint8_t>> cells) : b(false)
    {
        // The initializer of a static local runs once per process, so the pages are installed by
        // the first bench and not again by the later ones.
        static const bool installed = [] {
            install_device_type_pages();
            return true;
        }();
        (void)installed;
        auto settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        DT5_DeviceSettings* dt5 = get_dt5_settings(*settings);
        // The cells must be in place before the settings go to the device and the page is
        // activated, since the panels read what the page took over at activation.
        for (const auto& [cell, value] : cells) dt5->set_cell(cell, value);
        b.device->settings = settings;
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(b.device->id, b.network);
        host = std::make_unique<DT5_parameters_panel>(page.get(), page->panel_area());
    }
    // Looks the part up again on each call, so it reflects what a panel has just stored, and it is
    // null once the part has been erased.
    DT5_DeviceSettings* edit_dt5() { return dt5_part(host->get_device_settings()); }
    template <class Panel>
    Panel* panel(int id)
    {
        std::string error;
        // The cast gives null both when no panel was made and when the id belongs to another panel
        // class. The expectation only records the failure, so callers must check the pointer
        // before using it.
        auto* made = dynamic_cast<Panel*>(create_panel(static_cast<unsigned>(id), host.get(), &error));
        EXPECT_TRUE(made) << error;
        if (made) made->load_from_settings(0);
        return made;
    }
    std::vector<int> listed()
    {
        std::vector<panel_entry> list;
        host->get_panel_list(list);
        std::vector<int> ids;
        for (const panel_entry& e : list) ids.push_back(e.id);
        return ids;
    }

    // Members are destroyed in reverse order: the host goes before the page it was built with, and
    // the page before the bench that holds its device and network. Keep this order.
    page_bench b;
    std::unique_ptr<CommonDeviceMainPage> page;
    std::unique_ptr<DT5_parameters_panel> host;
};

TEST(DT5Panels, TheOutputRangeIsListedOnlyWhenTheConverterCanSelectIt)
{
    struct list_case {
        std::vector<std::pair<size_t, uint8_t>> cells;
        bool range;
    };
    // Bit 0 of the features cell decides. A cell that was never read counts the same as a clear
    // bit, so the range is not offered.
    const list_case cases[] = {
        {{}, false},
        {{{DT5_DeviceSettings::converter_features, 0x00}}, false},
        {{{DT5_DeviceSettings::converter_features, 0x01}}, true},
    };
    for (const list_case& c : cases) {
        dt5_bench t(c.cells);
        const std::vector<int> ids = t.listed();
        EXPECT_NE(std::find(ids.begin(), ids.end(), 92), ids.end());
        EXPECT_EQ(std::find(ids.begin(), ids.end(), 93) != ids.end(), c.range);
        // No maker extension on a plain DALI-2 gear: no physical minimum.
        EXPECT_EQ(std::find(ids.begin(), ids.end(), 94), ids.end());
    }
}

TEST(DT5Panels, TheDimmingCurveShowsItsValueAndAClickMarksThePage)
{
    {
        // The value 2 matches neither of the two buttons, so both stay unchecked and the store
        // returns false.
        dt5_bench t({{DT5_DeviceSettings::dimming_curve, 2}});
        auto* curve = t.panel<dt5_curve_selection_panel>(92);
        ASSERT_TRUE(curve);
        EXPECT_FALSE(curve->buttons[0]->isChecked());
        EXPECT_FALSE(curve->buttons[1]->isChecked());
        EXPECT_FALSE(curve->store_to_settings(0)) << "nothing chosen, nothing stored";
    }
    dt5_bench t({{DT5_DeviceSettings::dimming_curve, 1}});
    auto* curve = t.panel<dt5_curve_selection_panel>(92);
    ASSERT_TRUE(curve);
    EXPECT_TRUE(curve->buttons[1]->isChecked());
    // Checking a button while loading must not count as an edit; only the click below does.
    EXPECT_FALSE(curve->modified);
    curve->buttons[0]->click();
    EXPECT_TRUE(curve->modified);
    EXPECT_TRUE(t.host->modified);
    ASSERT_TRUE(curve->store_to_settings(0));
    // The button's index is the stored value: the cell held 1, and clicking button 0 makes it 0.
    EXPECT_EQ(t.edit_dt5()->get_cell(DT5_DeviceSettings::dimming_curve), optional_byte(0));
}

TEST(DT5Panels, TheOutputRangeFollowsTheConverterStatusBit)
{
    // Feature bit 0 makes the range selectable, and status bit 0 picks it: 0x03 has the bit set,
    // which checks radio 1.
    dt5_bench t({{DT5_DeviceSettings::converter_features, 1}, {DT5_DeviceSettings::converter_status, 0x03}});
    auto* range = t.panel<dt5_out_range_panel>(dt5_out_range_panel::panel_id);
    ASSERT_TRUE(range);
    EXPECT_TRUE(range->radios[1]->isChecked());  // 0-10V
    EXPECT_TRUE(range->radios[0]->isEnabled());
    EXPECT_TRUE(range->radios[2]->isHidden()) << "no custom range without the maker's extension";
    range->radios[0]->click();
    EXPECT_TRUE(range->modified);
    ASSERT_TRUE(range->store_to_settings(0));
    // Only bit 0 changes: 0x03 with it cleared is 0x02, so the other status bit survives the
    // store.
    EXPECT_EQ(t.edit_dt5()->get_cell(DT5_DeviceSettings::converter_status), optional_byte(0x02));

    // With feature bit 0 clear the panel still shows the current range, but the radio is disabled
    // so it can't be changed.
    dt5_bench fixed({{DT5_DeviceSettings::converter_features, 0}, {DT5_DeviceSettings::converter_status, 0}});
    auto* fixed_range = fixed.panel<dt5_out_range_panel>(dt5_out_range_panel::panel_id);
    ASSERT_TRUE(fixed_range);
    EXPECT_TRUE(fixed_range->radios[0]->isChecked());  // 1-10V
    EXPECT_FALSE(fixed_range->radios[0]->isEnabled());
}

TEST(DT5Panels, ThePhysicalMinimumShowsTheCellOrOne)
{
    dt5_bench absent({});
    // Creating the panel by id works even though the panel list leaves it out for this gear.
    auto* none = absent.panel<dt5_physical_min_panel>(dt5_physical_min_panel::panel_id);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->slider->value(), 1);
    EXPECT_FALSE(none->modified);
    // The 1 shown for a minimum never read is not stored (the write would
    // send it to the gear); a minimum the user sets is.
    ASSERT_TRUE(none->store_to_settings(0));
    EXPECT_EQ(absent.edit_dt5()->get_cell(DT5_DeviceSettings::physical_minimum), std::nullopt);
    // The slider already stands at 1, and Qt signals no change when the value stays the same.
    // Going through 2 makes the final 1 count as set by the user.
    none->slider->setValue(2);
    none->slider->setValue(1);
    ASSERT_TRUE(none->store_to_settings(0));
    EXPECT_EQ(absent.edit_dt5()->get_cell(DT5_DeviceSettings::physical_minimum), optional_byte(1));

    dt5_bench t({{DT5_DeviceSettings::physical_minimum, 40}});
    auto* minimum = t.panel<dt5_physical_min_panel>(dt5_physical_min_panel::panel_id);
    ASSERT_TRUE(minimum);
    EXPECT_TRUE(minimum->slider->isEnabled());
    EXPECT_TRUE(minimum->value->isEnabled());
    EXPECT_EQ(minimum->slider->value(), 40);
    EXPECT_EQ(minimum->value->text(), "40");
    EXPECT_FALSE(minimum->modified);
    // Moving the slider must update the edit's text as well as mark the panel.
    minimum->slider->setValue(60);
    EXPECT_TRUE(minimum->modified);
    EXPECT_EQ(minimum->value->text(), "60");
    ASSERT_TRUE(minimum->store_to_settings(0));
    EXPECT_EQ(t.edit_dt5()->get_cell(DT5_DeviceSettings::physical_minimum), optional_byte(60));
}

// Settings without a DT5 part have no minimum to show or set: the slider and
// its edit are disabled and the store has nothing to store.
TEST(DT5Panels, WithoutADT5PartThePhysicalMinimumIsDisabled)
{
    dt5_bench t({{DT5_DeviceSettings::physical_minimum, 40}});
    auto* minimum = t.panel<dt5_physical_min_panel>(dt5_physical_min_panel::panel_id);
    ASSERT_TRUE(minimum);
    // The part is erased only after the panel has been created and loaded with 40, so the panel
    // has to cope with a part that disappears. The extensions are keyed by device type, hence 5.
    dynamic_cast<BaseDALI2Gear_DeviceSettings*>(t.host->get_device_settings())->extensions.erase(5);
    ASSERT_EQ(t.edit_dt5(), nullptr);
    // The controls still show the earlier load; loading again is what makes the panel notice the
    // missing part.
    minimum->load_from_settings(0);
    EXPECT_FALSE(minimum->slider->isEnabled());
    EXPECT_FALSE(minimum->value->isEnabled());
    // Enabling has to check for the part itself, or a general enable would undo what the load just
    // disabled.
    minimum->enable_controls();
    EXPECT_FALSE(minimum->slider->isEnabled()) << "still nothing to set";
    EXPECT_FALSE(minimum->store_to_settings(0));
}

}  // namespace
