// The PLC controller networks: their buses, records and captions.

#include <gtest/gtest.h>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_services.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/document/network_file.h"
#include "configurator/gateways/gateway_services.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/gateways/tests/gateway_file_test.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/settings_archive_classes.h"
#include "platform/archive/archive_object.h"

namespace {

// Builds controller networks in memory, checks what they derive from their fields and bus records,
// then writes them out and reads them back. The first test takes one controller through its buses,
// fixed names, offline state, device lookup and file round trip, and ends by patching single bytes
// of a written body to provoke refusals. The second does the round trip for the multi-module
// network and for the controller settings. Each round trip must also bring back a working bus
// interface or the validity state, not just the stored fields.
class PlcNetwork : public gateway_file_test {};

// Lays a record out as version and number, low byte first, then the id and a closing zero. Version
// 0x0102 with number 7 starts 02 01 07 00; the zero counts in the size handed on.
std::vector<uint8_t> bus_record(uint16_t version, uint16_t number, const std::string& id)
{
    std::vector<uint8_t> r{uint8_t(version), uint8_t(version >> 8), uint8_t(number), uint8_t(number >> 8)};
    r.insert(r.end(), id.begin(), id.end());
    r.push_back(0);
    return r;
}

}  // namespace

TEST_F(PlcNetwork, ControllerBusesRecordsAndCaptions)
{
    auto node = std::make_shared<PhoenixContactPLCNext>();
    node->host = "127.0.0.1";
    node->port = 4840;
    EXPECT_EQ(node->get_address_text(), "127.0.0.1:4840");
    EXPECT_EQ(node->type, 421);
    EXPECT_EQ(node->oem_code, 2818);
    // Three buses reported, the second did not answer: indexes 0 and 1.
    const auto first = bus_record(0x0102, 7, "ns=5;s=DALI1");
    const auto third = bus_record(0x0103, 9, "ns=5;s=DALI3");
    node->add_bus_from_record(first.data(), first.size());
    node->add_bus_from_record(third.data(), third.size());
    ASSERT_EQ(node->buses.size(), 2u);
    EXPECT_EQ(node->buses[1]->name, L"DALI-Bus 1");
    EXPECT_EQ(node->buses[1]->line, 1);
    EXPECT_EQ(node->buses[1]->bus_number, 9);
    EXPECT_EQ(node->buses[1]->node_id, "ns=5;s=DALI3");
    EXPECT_EQ(node->buses[0]->firmware, 0x0102);
    EXPECT_EQ(get_network_caption(*node->buses[0]), L"PLCNext - DALI-Bus 0");
    node->buses[0]->name = L"Halle";
    // With this flag set, the name passed to set_bus_identity must not replace the user's.
    node->buses[0]->node_flags |= node_flag::name_fixed;
    node->buses[0]->set_bus_identity("x", 1, L"DALI-Bus 0");
    EXPECT_EQ(node->buses[0]->name, L"Halle");

    // Offline is the controller's.
    node->set_offline(true);
    EXPECT_TRUE(node->buses[1]->is_offline());
    node->set_offline(false);
    // A bus without a controller has nobody to take the state from and must still answer.
    PhoenixContactPLCNextBus orphan;
    EXPECT_FALSE(orphan.is_offline());

    auto device = std::make_shared<CDALIDevice>(0, uint8_t(4), 0, 0, node->buses[1]);
    device->name = L"Leuchte";
    node->buses[1]->add_child(device);
    // The lookup starts at the controller, so it has to descend into the buses.
    EXPECT_EQ(node->getDevice(device->id), device);

    const auto loaded = read(write_network_file({node}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* back = dynamic_cast<PhoenixContactPLCNext*>(loaded[0].get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get_address_text(), "127.0.0.1:4840");
    ASSERT_EQ(back->buses.size(), 2u);
    EXPECT_EQ(back->buses[0]->name, L"Halle");
    EXPECT_EQ(back->buses[1]->node_id, "ns=5;s=DALI3");
    ASSERT_EQ(back->buses[1]->get_children().size(), 1u);
    EXPECT_EQ(back->buses[1]->get_children()[0]->name, L"Leuchte");
    // The link to the controller must point at the loaded object, not at the one that was written.
    EXPECT_EQ(back->buses[1]->get_controller(), back);
    const auto* server = dynamic_cast<Braxmoor*>(back->bus_interface.get());
    ASSERT_TRUE(server);
    EXPECT_EQ(server->host(), "127.0.0.1");
    EXPECT_EQ(server->opc_ua_port(), 4840);

    const auto body = write_network_body({node});
    const std::vector<uint8_t> magic{0x77, 0x62, 0x14, 0x00};  // 1335927
    const auto at = size_t(std::search(body.begin(), body.end(), magic.begin(), magic.end()) - body.begin());
    // A failed search gives body.size(), so this check guards the writes at this offset below.
    ASSERT_LT(at, body.size());
    auto wrong = body;
    wrong[at] = 0x78;
    EXPECT_EQ(refusal(stored_network_file(wrong, 1)), 1172u);
    auto newer = body;
    // The first byte after the four-byte number; changing it must give another refusal than
    // changing the number itself.
    newer[at + 4] = 2;
    EXPECT_EQ(refusal(stored_network_file(newer, 1)), 922u);
}

TEST_F(PlcNetwork, MultiModuleGatewayAndControllerSettings)
{
    auto mm = std::make_shared<PhoenixContactMMNetwork>();
    mm->ip_address = "10.0.0.9";
    mm->task_name = "Task1";
    mm->function_block = "FB_DALI";
    EXPECT_EQ(mm->name, L"Phoenix Contact MM");
    const auto loaded = read(write_network_file({mm}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* back = dynamic_cast<PhoenixContactMMNetwork*>(loaded[0].get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->function_block, "FB_DALI");
    EXPECT_EQ(get_network_caption(*back), L"Phoenix Contact MM: 10.0.0.9.Task1.FB_DALI");
    const auto* server = dynamic_cast<Braxmoor*>(back->bus_interface.get());
    ASSERT_TRUE(server);
    EXPECT_EQ(server->plc_text3(), "FB_DALI");

    PLCnextSettings s;
    s.model = L"AXC F 2152";
    // The model was assigned directly, so its validity bit is set by hand.
    s.validity.set(0);
    EXPECT_TRUE(s.is_complete());
    platform::CArchive out;
    s.Serialize(out);
    platform::CArchive in(out.buffer(), &gateway_archive_classes());
    PLCnextSettings r;
    r.Serialize(in);
    EXPECT_EQ(r.model, L"AXC F 2152");
    DALIBusSettings other;
    // Settings of another class are turned down and leave the present values untouched.
    EXPECT_FALSE(r.assign(other));
    EXPECT_EQ(r.model, L"AXC F 2152");
}
