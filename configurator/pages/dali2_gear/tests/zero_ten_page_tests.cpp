// A 0-10 V LED interface found on the bus: the addressing engine finds a
// DALI-1 gear that its GTIN makes one, the node gets the settings its I/O
// reads, the main device page shows its parameters tab, Read fills it from
// the twin and Write sends the edit.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>

#include <chrono>
#include <memory>
#include <thread>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/addressing/addressing_events.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/io/io_factory.h"
#include "configurator/pages/dali2_gear/analogue/dali2_010v_pages.h"
#include "configurator/pages/dali2_gear/dali2_gear_pages.h"
#include "configurator/pages/framework/bindings.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/ui/layout.h"
#include "configurator/simulation/sim_dali1_gear.h"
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

// A bank of locations 0..last, each cell after the header holding `value`.
void fill_bank(DeviceMemoryBank& bank, uint8_t last, uint8_t value)
{
    bank.bytes.assign(last + 1u, value);
    bank.bytes[0] = last;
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

        // A DALI-1 gear with the converter part (device type 5), the GTIN of
        // the 0-10 V LED interface in bank 0 and the maker's banks 3 and 4.
        auto twin = std::make_unique<SimDALIBallast>();
        twin->short_address = sa;
        twin->min_level = 20;
        twin->max_level = 230;
        twin->device_type_answer = 5;
        const uint64_t gtin = catalogue_gtin_dali1(2);
        twin->bank0.bytes.assign(0x1B, 0);
        twin->bank0.bytes[0] = 0x1A;
        for (unsigned i = 0; i < 6; ++i) twin->bank0.bytes[3 + i] = static_cast<uint8_t>(gtin >> (40 - 8 * i));
        fill_bank(twin->bank_at(3), 12, 0);  // no maker extensions
        fill_bank(twin->bank_at(4), 12, 7);
        sim = twin.get();
        b.bus->add_device(std::move(twin));
        // What the plain twin leaves unanswered: its status, and the
        // converter's own queries (device type 5 enabled before each). It
        // tells no version, as a DALI-1 gear may not.
        b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
            if ((data >> 8 & 0xFF) != address_byte) return std::nullopt;
            switch (data & 0xFF) {
            case 144: return 0;
            case 240: return 1;
            case 238: return 0;
            case 242: return 0;
            case 239: return 0x80;
            default: return std::nullopt;
            }
        };
    }
    void TearDown() override
    {
        page.reset();
        page_services().device_io = saved_io_;
        page_services().read_devices_on_select = nullptr;
    }

    // The addressing engine's run over the devices at their addresses, as
    // the wizard starts it; the node it records gets the factory's settings.
    void find_on_the_bus()
    {
        addressing_hooks().create_settings = [](CDALIDevice& d) {
            d.settings = create_device_settings_shared(d.shared_from_this());
        };
        CDALIAddressing engine;
        engine.pause_percent = 0;
        engine.options.invisible_search = true;
        engine.options.input_devices = false;
        engine.options.control_devices = false;
        engine.options.mode = addressing_mode::current_device_list;
        engine.events.notify = [] {};
        engine.start(b.network, engine.options);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            engine.events.drain([&](addressing_event& e) {
                if (is_question_event(e.kind)) engine.answer.answer(1);
                if (e.kind == addressing_event_kind::physical_selection_begins) engine.physical_selection_done = true;
            });
            if (!engine.is_running() && engine.events.pending() == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        engine.wait();
        addressing_hooks().create_settings = nullptr;
        device = b.network->get_immediate_sub_device_at_address(sa, device_class::control_gear);
        if (!device) return;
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
    SimDALIBallast* sim = nullptr;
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

    find_on_the_bus();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->type, 266);
    ASSERT_TRUE(dynamic_cast<DALI2_0_10V_DeviceSettings*>(device->settings.get()));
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
    EXPECT_EQ(sim->min_level, 30);
    EXPECT_GE(b.bus->count(address_byte, set_min_level), 1u);
    EXPECT_EQ(sim->max_level, 230);
    EXPECT_FALSE(page->is_modified());
}

// A child's change marks the parameters tab; the notice is posted on only to
// an enclosing multi-device page, and a tab on another page keeps it.
TEST(ZeroTenParametersTab, AChildsChangeReachesOnlyAMultiDevicePage)
{
    page_test_app();
    install_dali2_gear_pages();
    for (const bool multi_device : {false, true}) {
        std::unique_ptr<CommonDeviceMainPage> page =
            multi_device ? std::make_unique<MultiDeviceMainPage>() : std::make_unique<CommonDeviceMainPage>();
        const subpage_factory* make = find_subpage_factory(dali2_010v_panel_id::parameters);
        ASSERT_TRUE(make);
        std::unique_ptr<DeviceSubpageInterface> tab((*make)(page.get()));
        ASSERT_TRUE(tab && tab->widget());
        default_panel child(page.get(), tab->widget());
        child.notify_modified();
        EXPECT_TRUE(tab->modified) << multi_device;
        // The notice is posted: the page has it only once events are handled.
        EXPECT_FALSE(page->is_modified()) << multi_device;
        QCoreApplication::processEvents();
        EXPECT_EQ(page->is_modified(), multi_device) << multi_device;
    }
}

// The modular tabs come up on their empty 414 x 128 dialog-unit form.
TEST(Dali2GearModularTabs, AFreshTabIsItsTemplatesSize)
{
    page_test_app();
    install_dali2_gear_pages();
    CommonDeviceMainPage page;
    for (const int id : {69, 85}) {
        const subpage_factory* make = find_subpage_factory(id);
        ASSERT_TRUE(make) << id;
        std::unique_ptr<DeviceSubpageInterface> tab((*make)(&page));
        QWidget* w = tab->widget();
        EXPECT_EQ(w->size(), QSize(dialog_units_to_pixels_x(w, 414), dialog_units_to_pixels_y(w, 128))) << id;
    }
}
