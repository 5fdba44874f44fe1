// The network settings and instance number dialogs' checks, and their
// writes refused while another operation holds the bus.

#include <gtest/gtest.h>

#include "configurator/bus/sim_bus.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/pages/hollin_dialogs_logic.h"

// Each row gives either a configuration with an empty message or no configuration with the
// expected refusal, so a result that carries both, or neither, fails.
TEST(HollinDialogs, NetworkSettingsAreCheckedBeforeAnythingIsSent)
{
    using c = hollin_address_choice;
    const hollin_address_fields full{0xC0A80117, 0xFFFFFF80, 0xC0A80101};
    struct check_case {
        const char* name;
        c choice;
        hollin_address_fields fields;
        std::optional<hollin_network_config> config;
        const wchar_t* message;
    };
    const check_case cases[] = {
        {"automatic sends zeros", c::automatic, full, hollin_network_config{1, 0, 0, 0}, L""},
        {"a fixed address", c::fixed, full, hollin_network_config{0, 0xC0A80117, 0xFFFFFF80, 0xC0A80101}, L""},
        {"mask 0.0.0.0", c::fixed, {1, 0, 2}, hollin_network_config{0, 1, 0, 2}, L""},
        {"mask 255.255.255.255", c::fixed, {1, 0xFFFFFFFF, 2}, hollin_network_config{0, 1, 0xFFFFFFFF, 2}, L""},
        {"mask 255.255.0.255", c::fixed, {1, 0xFFFF00FF, 2}, std::nullopt, L"Invalid subnet mask!"},
        {"mask 255.0.255.0", c::fixed, {1, 0xFF00FF00, 2}, std::nullopt, L"Invalid subnet mask!"},
        {"an incomplete address before a bad mask", c::fixed, {std::nullopt, 0xFF00FF00, 2}, std::nullopt,
         L"Invalid network configuration!"},
        {"no choice", c::none, full, std::nullopt, L"Invalid network configuration!"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto r = hollin_check_network_settings(k.choice, k.fields);
        EXPECT_EQ(r.config, k.config);
        EXPECT_EQ(r.message, k.message);
    }
}

TEST(HollinDialogs, InstanceNumbersAreParsedAndTheTokenIsHeld)
{
    auto bus = std::make_shared<DALISimBus>();
    auto node = make_hollin_network(bus);
    struct instance_case {
        const wchar_t* text;
        const wchar_t* message_start;
    };
    // 256 is a readable number outside the range and gets its own message. 4294967296 is 2^32,
    // which would wrap to 0 in 32 bits; it has to be refused as unreadable instead of being stored
    // as 0.
    const instance_case refused[] = {
        {L"256", L"The Instance number should be in [0..255]!"},
        {L"4294967296", L"Inavlid Instance number!"},
        {L"12a", L"Inavlid Instance number!"},
        {L"", L"Inavlid Instance number!"},
        {L"-1", L"Inavlid Instance number!"},
    };
    for (const auto& k : refused) {
        const auto r = hollin_set_instance_number(*node, k.text);
        EXPECT_FALSE(r.ok) << k.text;
        // rfind from position 0 is a prefix test, so the message may go on after the expected
        // start.
        EXPECT_EQ(r.message.rfind(k.message_start, 0), 0u) << k.text;
    }
    // Another operation holds the bus: nothing is written and that is told.
    ASSERT_TRUE(bus->set_io_operation(true, "another"));
    // The message has to be the one about the bus, so "0255" with its leading zero must not be
    // reported as a bad number.
    const auto busy = hollin_set_instance_number(*node, L"0255");
    EXPECT_FALSE(busy.ok);
    EXPECT_EQ(busy.message, L"Another DALI Bus operation is in progress");
    const auto network = hollin_change_network_settings(*node, {1, 0, 0, 0});
    EXPECT_FALSE(network.ok);
    EXPECT_EQ(network.message.find(L"saved"), std::wstring::npos);
    // Given back first, so that the failures below come from the missing gateway and not from the
    // held bus.
    bus->set_io_operation(false, {});
    // No gateway answers on the simulated bus: the failure is told, not "saved".
    const auto failed = hollin_change_network_settings(*node, {1, 0, 0, 0});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message.find(L"saved"), std::wstring::npos);
    EXPECT_FALSE(hollin_set_instance_number(*node, L"7").ok);
}
