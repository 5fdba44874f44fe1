// A 0-10 V LED interface found on the bus: it gets the settings its I/O
// reads, the main device page shows its parameters tab, Read fills it from
// the twin and Write sends the edit.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>

#include <memory>

#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/io/io_factory.h"
#include "configurator/pages/dali2_gear/analogue/dali2_010v_pages.h"
#include "configurator/pages/dali2_gear/dali2_gear_pages.h"
#include "configurator/pages/framework/bindings.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "platform/archive/archive_object.h"

namespace {

constexpr uint8_t sa = 5;
constexpr uint8_t address_byte = sa << 1 | 1;
constexpr uint8_t set_min_level = 43;
constexpr int parameters_tab = 1037;
constexpr int general_panel = 8;

void settle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Bank list of locations 0, 2, 3, ... up to `last`, each cell holding `value`.
void fill_bank(DALI2MemoryBank& bank, uint8_t last, uint8_t value)
{
    std::vector<uint8_t> list{last};
    for (unsigned c = 2; c <= last; ++c) list.push_back(value);
    fill_bank_list(bank, list);
}

class ZeroTenInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            register_settings_classes(settings_classes());
            install_gear_io_services();
            install_multi_device_pages(platform::archive_classes());
            install_dali2_gear_pages();
            return true;
        }();
        (void)installed;
        saved_io_ = page_services().device_io;
        page_services().device_io = [](CDALIDevice& d) { return create_device_io(d.weak_from_this().lock()); };
        page_services().read_devices_on_select = [] { return false; };

        auto twin = std::make_unique<SimDALI2_0_10V>();
        twin->set_short_address(sa);
        twin->set_cell(gear_cell::minimum, 20);
        twin->set_cell(gear_cell::maximum, 230);
        twin->get_bank(0)[2] = 4;  // banks up to 4
        fill_bank(twin->get_bank(3), 12, 0);  // no maker extensions
        fill_bank(twin->get_bank(4), 12, 7);
        sim = twin.get();
        b.bus->add_device(std::move(twin));
    }
    void TearDown() override
    {
        page.reset();
        page_services().device_io = saved_io_;
        page_services().read_devices_on_select = nullptr;
    }

    // The node the addressing makes for a gear of this type.
    void find(int32_t type)
    {
        device = b.network->get_or_add_sub_device(0, sa, device_class::control_gear);
        device->short_address = sa;
        device->type = type;
        device->settings = create_device_settings_shared(device);
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 700);
        page->activate(device->id, b.network);
    }
    binding_panel* general() const
    {
        auto* tab = dynamic_cast<base_modular_device_panel*>(page->get_panel(dali2_010v_panel_id::parameters));
        return tab ? dynamic_cast<binding_panel*>(tab->get_or_create_panel(general_panel).get()) : nullptr;
    }

    page_bench b{false};
    SimDALI2_0_10V* sim = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;

private:
    std::function<std::shared_ptr<BaseDeviceIO>(CDALIDevice&)> saved_io_;
};

}  // namespace

TEST_F(ZeroTenInterface, FoundOnTheBusItIsReadEditedAndWrittenOnItsParametersTab)
{
    for (int32_t type : {266, 275, 301, 324, 403}) {
        CDALIDevice d(type, 1, device_class::control_gear);
        d.firmware = type == 275 ? 0x100 : -1;  // below the old firmware bound of this type
        EXPECT_TRUE(dynamic_cast<DALI2_0_10V_DeviceSettings*>(create_device_settings(d).get())) << type;
    }

    find(266);
    ASSERT_TRUE(page->select_tab_by_id(parameters_tab));
    page->bus_command(page_command::read);
    settle();
    ASSERT_EQ(page->operation_result, 1) << std::string(page->last_message().begin(), page->last_message().end());
    binding_panel* panel = general();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->control_value("min_level"), 20);
    EXPECT_EQ(panel->control_value("max_level"), 230);
    EXPECT_FALSE(page->is_modified());

    auto* min_level = qobject_cast<QLineEdit*>(panel->control("min_level"));
    ASSERT_TRUE(min_level);
    min_level->setText("30");
    emit min_level->textEdited("30");
    settle();
    EXPECT_TRUE(page->is_modified());

    b.bus->clear();
    page->bus_command(page_command::apply);
    settle();
    ASSERT_EQ(page->operation_result, 1) << std::string(page->last_message().begin(), page->last_message().end());
    EXPECT_EQ(sim->cell(gear_cell::minimum), 30);
    EXPECT_GE(b.bus->count(address_byte, set_min_level), 1u);
    EXPECT_EQ(sim->cell(gear_cell::maximum), 230);
    EXPECT_FALSE(page->is_modified());
}
