// The default configuration run: the settings take the defaults, an offline
// device is left alone on the bus, an online one is written on a worker
// while the progress dialog shows.

#include <gtest/gtest.h>

#include <future>

#include "configurator/bus/io_operation_lock.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/catalogue/default_configuration.h"
#include "configurator/io/control_device_io.h"
#include "configurator/io/io_factory.h"
#include "configurator/model/dali_network.h"
#include "configurator/settings/dali2_control_settings.h"

namespace {

// The fill hook finds these settings by dynamic_cast, so settings of another class fail there even
// when they also claim support. The flag records that the hook reached this object.
struct zr_settings : BaseDALI2ControlDeviceSettings {
    bool supports_default_configuration(const CDALIDevice&) const override { return true; }
    bool defaults = false;
};

// Announces two steps and advances the tracker twice within its one write, which is why the posted
// percentages are 1/2 = 50 and 2/2 = 100.
struct counting_write_io : GenericDALI2_ControlDeviceIO {
    int get_write_specific_step_count(CDALIDevice&, BaseDeviceSettings&) override { return 2; }
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override
    {
        ++writes;
        if (progress_tracker) {
            progress_tracker->advance();
            progress_tracker->advance();
        }
        return result;
    }
    // Static, because the factory lambda makes a fresh object per call and the tests hold no
    // pointer to it. SetUp resets the count but not the result, so a test that changes the result
    // has to put it back.
    static inline int writes = 0;
    static inline io_results_t result = io_success;
};

class DefaultConfiguration : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus->slow_mode = false;
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(411, 3, 257);
        device->settings = settings;
        counting_write_io::writes = 0;
        auto& h = default_configuration_hooks();
        h.fill_zr_nfc_defaults = [](CDALIDevice& d) {
            auto* zr = dynamic_cast<zr_settings*>(d.settings.get());
            if (zr) zr->defaults = true;
            return zr != nullptr;
        };
        // Takes the place of the dialog: it keeps the text, starts the work and blocks on the
        // future until the completion callback delivers a result. A run that did not call the
        // callback would hang here, and a second call would throw, since a promise takes one
        // value.
        h.run_modal = [this](const std::wstring& text, const std::function<void(std::function<void(int)>)>& start) {
            shown = text;
            std::promise<int> closed;
            start([&closed](int r) { closed.set_value(r); });
            return closed.get_future().get();
        };
        // The vector has no lock; the test reads it after the run has returned.
        h.post_progress = [this](int percent) { posted.push_back(percent); };
        register_control_device_io_families([](std::string_view name) -> std::shared_ptr<BaseDeviceIO> {
            if (name == "DALI2_ZR_IO") return std::make_shared<counting_write_io>();
            return nullptr;
        });
    }
    void TearDown() override
    {
        // The hooks capture the fixture's address, so they have to go before it is destroyed.
        default_configuration_hooks() = {};
        clear_io_families();
    }
    std::shared_ptr<DALISimBus> bus = std::make_shared<DALISimBus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    std::shared_ptr<zr_settings> settings = std::make_shared<zr_settings>();
    device_ptr device;
    std::wstring shown;
    std::vector<int> posted;
};

TEST_F(DefaultConfiguration, AnOfflineDeviceTakesTheDefaultsWithoutBusOrDialog)
{
    device->set_offline(true);
    EXPECT_TRUE(set_default_configuration(device));
    EXPECT_TRUE(settings->defaults);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(counting_write_io::writes, 0);
}

TEST_F(DefaultConfiguration, AnotherFamilyIsRefusedUntouched)
{
    // Claims support just as zr_settings does but is a different class, so the cast in the fill
    // hook would give null and the hook would return false.
    struct other : BaseDALI2ControlDeviceSettings {
        bool supports_default_configuration(const CDALIDevice&) const override { return true; }
    };
    device->settings = std::make_shared<other>();
    EXPECT_FALSE(set_default_configuration(device));
    EXPECT_FALSE(set_default_configuration(nullptr));
    EXPECT_TRUE(shown.empty());
}

TEST_F(DefaultConfiguration, AnOnlineDeviceIsWrittenOnAWorker)
{
    EXPECT_TRUE(set_default_configuration(device));
    EXPECT_EQ(shown, L"Setting Default Configuration");
    EXPECT_EQ(counting_write_io::writes, 1);
    EXPECT_EQ(posted, (std::vector<int>{50, 100}));
    EXPECT_EQ(device->progress_tracker, nullptr) << "the tracker is restored";
    counting_write_io::result = io_failed;
    EXPECT_FALSE(set_default_configuration(device));
    counting_write_io::result = io_success;
}

TEST_F(DefaultConfiguration, ABusHeldElsewhereOrAMissingAddressSendsNothing)
{
    {
        // A page's read holds the bus: the run gives up without a frame.
        io_operation_lock other(device, "Reading device parameters");
        // Unless the lock is really held, the refusal below would prove nothing, so the test stops
        // here.
        ASSERT_TRUE(other);
        EXPECT_FALSE(set_default_configuration(device));
        EXPECT_EQ(counting_write_io::writes, 0);
    }
    // The inner scope has ended and released the lock, so the same call now succeeds.
    EXPECT_TRUE(set_default_configuration(device)) << "the token is free again";
    EXPECT_EQ(counting_write_io::writes, 1);

    auto unaddressed = network->get_or_add_sub_device(411, no_short_address, 257);
    unaddressed->settings = settings;
    EXPECT_FALSE(set_default_configuration(unaddressed));
    // Still the one write from the addressed device above; the counter is not reset within a test.
    EXPECT_EQ(counting_write_io::writes, 1);
}

}  // namespace
