/*
 * Runs DALISimBus without hardware. Scripted devices are put on a bus, a frame is sent with
 * send_bus_data, and the test compares the combined answer with the expected one and, where it
 * matters, the frames the devices recorded. The saving tests write a bus or a whole network to an
 * archive and read it back through the class registry, which builds devices from the class names
 * in the data. Hand-made records check that a refused load leaves the devices already on the bus
 * in place.
 */
#include <gtest/gtest.h>

#include "configurator/bus/bus_services.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/model/dali_network.h"

namespace {

// A device that answers queries with a fixed byte (or stays silent) and
// remembers the frames it saw.
class test_device : public SimDeviceInterface {
    // Together with the implementing macro below, this gives the class the runtime_class that
    // classes() registers; loading finds it under the name "test_device".
    DALI_DECLARE_SERIAL(test_device)
public:
    test_device() = default;
    explicit test_device(int answer) : answer(answer) {}

    // The frame is recorded before the answer is chosen, so type 272 prefixes show up in frames
    // although they get -2, the value for silence.
    int process_frame(int message_type, uint32_t data, int flags, int address, int dtr_dt) override
    {
        frames.push_back({message_type, data, flags, address, dtr_dt});
        return message_type == 272 ? -2 : answer;
    }
    // The recorded frames are not saved: a loaded device has its answer back and an empty history.
    void Serialize(platform::CArchive& ar) override
    {
        if (ar.IsStoring())
            ar.write_i32(answer);
        else
            answer = ar.read_i32();
    }

    struct frame {
        int type;
        uint32_t data;
        int flags, address, dtr_dt;
        bool operator==(const frame&) const = default;
    };
    int answer = -2;
    std::vector<frame> frames;
};
DALI_IMPLEMENT_SERIAL(test_device, "test_device", 1)

platform::archive_class_registry& classes()
{
    static platform::archive_class_registry registry;
    // The initialiser of a static local runs once, so each class is registered a single time
    // however often classes() is called. DALISimBus is registered too, so that a record can name a
    // known class that is not a device.
    static const bool filled = [] {
        registry.add(test_device::runtime_class);
        registry.add(DALISimBus::runtime_class);
        return true;
    }();
    (void)filled;
    return registry;
}

void fill(DALISimBus& bus, std::initializer_list<int> answers)
{
    // A new bus waits before each frame; switching that off keeps the tests fast.
    bus.slow_mode = false;
    for (int a : answers) bus.add_device(std::make_unique<test_device>(a));
}

// The cast relies on the tests adding nothing but test_device objects; at() throws for an index
// past the end instead of reading beyond it.
test_device& device(DALISimBus& bus, size_t i) { return static_cast<test_device&>(*bus.devices.at(i)); }

}  // namespace

TEST(SimBus, AnswersCombineAsOnOneWire)
{
    struct row {
        std::vector<int> answers;
        int expected;
    };
    // No answer gives -2 and a single answer comes through unchanged. Two or more answers give -3
    // even when they are equal, as with 0x42 twice, so the bus counts the devices that answer and
    // does not compare their bytes.
    const std::vector<row> rows{
        {{}, -2},
        {{-2, -2}, -2},
        {{0x42, -2}, 0x42},
        {{-2, 0x17}, 0x17},
        {{0x42, 0x17}, -3},
        {{0x42, 0x42}, -3},
        {{0x00, 0xFF, -2}, -3},
    };
    for (const row& r : rows) {
        DALISimBus bus;
        bus.slow_mode = false;
        for (int a : r.answers) bus.add_device(std::make_unique<test_device>(a));
        EXPECT_EQ(bus.send_bus_data(951, 0xFFA0, 0, 0, 0, 0), r.expected) << "devices " << r.answers.size();
    }
}

TEST(SimBus, DeviceTypePrefixReachesEveryDeviceFirst)
{
    DALISimBus bus;
    fill(bus, {-2, 5});
    // Encoded frames carry the device type in bits 8..15, command numbers in the low byte.
    EXPECT_EQ(bus.send_bus_data(951, 0x03E2, 0x40000, 0, 0x0806, 7), 5);
    // The same 0x0806 gives another prefix here: the encoded frame 951 takes bits 8..15, which is
    // 8, while command number 224 takes the low byte, 6.
    EXPECT_EQ(bus.send_bus_data(224, 0, 0x40000, 3, 0x0806, 0), 5);
    for (size_t i = 0; i < 2; ++i) {
        // Each device sees four frames, a 272 prefix ahead of each of the two sends. The last
        // argument of the first send, 7, appears in none of them.
        const std::vector<test_device::frame> expected{{272, 8, 0, 0, 0},
                                                       {951, 0x03E2, 0x40000, 0, 0x0806},
                                                       {272, 6, 0, 0, 0},
                                                       {224, 0, 0x40000, 3, 0x0806}};
        EXPECT_EQ(device(bus, i).frames, expected) << "device " << i;
    }
}

TEST(SimBus, AbortThrowsOnceThenSendsGoOn)
{
    DALISimBus bus;
    fill(bus, {9});
    bus.abort_flag = true;
    EXPECT_THROW(bus.send_bus_data(951, 0xFFA0, 0, 0, 0, 0), DALIOperationAborted);
    // The abort has to strike before delivery, so no device has recorded the frame. The next send
    // works without the test resetting abort_flag, so the throw must use the request up.
    EXPECT_TRUE(device(bus, 0).frames.empty());
    EXPECT_EQ(bus.send_bus_data(951, 0xFFA0, 0, 0, 0, 0), 9);
}

TEST(SimBus, SlowModeWaitsBeforeEachFrame)
{
    DALISimBus bus;
    const auto t0 = std::chrono::steady_clock::now();
    // slow_mode is left at its default and the bus has no devices: the wait belongs to the frame,
    // not to an answering device.
    EXPECT_EQ(bus.send_bus_data(951, 0xFFA0, 0, 0, 0, 0), -2);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(22));
}

TEST(SimBus, SavedBusLoadsWithItsDevicesInOrder)
{
    DALISimBus saved;
    fill(saved, {0x11, -2, 0x33});
    platform::CArchive out;
    saved.Serialize(out);
    // Little-endian header of 13 bytes: 0x58 0x22 is 0x2258, or 8792, then version 1, one zero
    // byte and the device count 3.
    const std::vector<uint8_t> head(out.buffer().begin(), out.buffer().begin() + 13);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x58, 0x22, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0, 0}));

    DALISimBus loaded;
    platform::CArchive in(out.buffer(), &classes());
    loaded.Serialize(in);
    EXPECT_EQ(in.remaining(), 0u);
    // A new bus starts in slow mode, so false here must have come from the archive.
    EXPECT_FALSE(loaded.slow_mode);
    ASSERT_EQ(loaded.devices.size(), 3u);
    EXPECT_EQ(device(loaded, 0).answer, 0x11);
    EXPECT_EQ(device(loaded, 1).answer, -2);
    EXPECT_EQ(device(loaded, 2).answer, 0x33);
    // The back pointer is not part of the saved answer; loading has to tie each device to the bus
    // that now owns it.
    EXPECT_EQ(loaded.devices[2]->bus(), &loaded);
}

TEST(SimBus, RefusedRecordsLeaveTheDevicesAlone)
{
    // Writes the header by hand and then one device: a 16-bit 1, the length of the class name, the
    // name itself and a zero answer. Each row below spoils one part of it.
    auto record = [](uint32_t magic, uint32_t version, const char* class_name) {
        platform::CArchive out;
        out.write_u32(magic);
        out.write_u32(version);
        out.write_u8(0);
        out.write_u32(1);
        const std::string name = class_name;
        out.write_u16(1);
        out.write_u16(static_cast<uint16_t>(name.size()));
        out.Write(name.data(), name.size());
        out.write_i32(0);
        for (int i = 0; i < 64; ++i) out.write_u8(0);  // room for whatever the wrong class reads
        return out.buffer();
    };
    struct row {
        std::vector<uint8_t> bytes;
        unsigned text_id;
    };
    const std::vector<row> rows{
        {record(8793, 1, "test_device"), platform::file_structure_text_id},
        {record(8792, 2, "test_device"), platform::file_newer_version_text_id},
        {record(8792, 1, "no_such_device"), platform::file_structure_text_id},
        {record(8792, 1, "DALISimBus"), platform::file_structure_text_id},  // a class of another kind
    };
    for (const row& r : rows) {
        DALISimBus bus;
    // The bus already holds a device, so a load that cleared or replaced the list before failing
    // would be noticed.
    fill(bus, {0x44});
        platform::CArchive in(r.bytes, &classes());
        try {
            bus.Serialize(in);
            ADD_FAILURE() << "loaded";
        } catch (const platform::CUserException& e) {
            EXPECT_EQ(e.string_id(), r.text_id);
        }
        ASSERT_EQ(bus.devices.size(), 1u);
        EXPECT_EQ(device(bus, 0).answer, 0x44);
    }
    // A count the input cannot hold is refused before anything is built:
    // the data ends early.
    platform::CArchive out;
    out.write_u32(8792);
    out.write_u32(1);
    out.write_u8(0);
    out.write_u32(0x7FFFFFFF);
    DALISimBus bus;
    platform::CArchive in(out.buffer(), &classes());
    try {
        bus.Serialize(in);
        ADD_FAILURE() << "loaded";
    } catch (const platform::CArchiveException& e) {
        EXPECT_EQ(e.m_cause, platform::CArchiveException::endOfFile);
    }
}

TEST(SimBus, NetworkFileKeepsTheSimulatedBusWithItsDevices)
{
    install_bus_services();
    auto bus = std::make_shared<DALISimBus>();
    fill(*bus, {0x11, 0x22});
    auto saved = std::make_shared<CDALINetwork>(bus);
    saved->update_name_from_interface();
    EXPECT_EQ(saved->get_node_kind(), node_kind::virtual_bus_network);
    EXPECT_EQ(saved->name, L"Virtueller DALI-Bus");
    saved->set_group_name(3, L"Flur");
    platform::CArchive out;
    saved->Serialize(out);

    // The network is given an empty bus of its own; loading must fill this very object, because
    // the checks below look at loaded_bus and not at a bus the network might have created.
    auto loaded_bus = std::make_shared<DALISimBus>();
    auto loaded = std::make_shared<CDALINetwork>(loaded_bus);
    platform::CArchive in(out.buffer(), &classes());
    loaded->Serialize(in);
    EXPECT_EQ(in.remaining(), 0u);
    std::wstring group;
    loaded->get_group_name(3, group, 0);
    EXPECT_EQ(group, L"Flur");
    ASSERT_EQ(loaded_bus->devices.size(), 2u);
    EXPECT_EQ(device(*loaded_bus, 1).answer, 0x22);
    EXPECT_EQ(loaded->bridge_present, 1);
}
