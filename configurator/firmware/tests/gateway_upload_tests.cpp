/*
 * Runs the gateway uploader against a loopback peer and compares what arrived with what the
 * package holds. The fixture writes a hex image and builds a package from it; each test then
 * points an uploader at a peer's port, replaces its hooks where needed and checks the result code.
 * The last test has no peer: it covers the choice of host and the bytes of the request that starts
 * the bootloader.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "common/firmware/firmware_package.h"
#include "common/firmware/tests/file_peer.h"
#include "common/firmware/tests/test_secrets.h"
#include "configurator/firmware/gateway_upload.h"
#include "configurator/firmware/tests/gateway_peer.h"

namespace {

using namespace test_peer;

class GatewayUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_firmware_secrets(test_firmware_secrets());
        C_MemoryBlock hex(0x420000 + 512 * 200);
        // 251 is prime and does not divide 512, so each block starts 10 values further on than the
        // one before (512 - 2 * 251 = 10). No two of the 200 blocks are equal, and a swapped or
        // repeated block would show.
        for (int i = 0; i < 512 * 200; ++i) hex[0x420000 + i] = static_cast<uint8_t>(i % 251);
        ASSERT_TRUE(hex.exportFile(dir / "gw.hex", 0, 0x420000, -1, 0));
        firmware_package p(package_kind::image, dir / "gw.hex", 1, 2, 3, 0, 0x5A, L"GW", L"basic");
        ASSERT_EQ(p.build(dir / "gw.vrk"), 0);
    }
    scratch_folder dir;
    std::vector<unsigned> progress;
};

TEST_F(GatewayUpload, SendsEveryBlockUnchangedWithProgress)
{
    gateway_peer peer;
    gateway_uploader u(dir / "gw.vrk", "127.0.0.1", peer.port);
    // The uploader's pauses do nothing here, so the test does not wait in real time.
    u.sleep = [](unsigned) {};
    u.post = [this](unsigned v, uint32_t) { progress.push_back(v); };
    ASSERT_EQ(u.upload(), 0);
    firmware_package p;
    ASSERT_TRUE(p.load(dir / "gw.vrk"));
    std::vector<std::vector<uint8_t>> expected;
    // The expected blocks come from loading the package again, so the test compares whole 520-byte
    // payloads, headers included.
    for (const auto& s : p.sections())
        if (s.type == package_record::image_block) expected.push_back(s.payload);
    ASSERT_EQ(expected.size(), 201u);  // 200 data blocks and the trailer block
    EXPECT_EQ(peer.blocks, expected);
    // The peer keeps block packets out of this list, so it holds the four commands sent around the
    // blocks, in order.
    EXPECT_EQ(peer.commands, (std::vector<uint8_t>{0x04, 0x01, 0x03, 0x05}));
    ASSERT_EQ(progress.size(), 201u);
    EXPECT_EQ(progress[0], 0u);
    // The values fit index * 100 / 201 rounded down: 200 / 201 is 0, 300 / 201 is 1 and 20000 /
    // 201 is 99. The upload itself does not report 100.
    EXPECT_EQ(progress[2], 0u);
    EXPECT_EQ(progress[3], 1u);
    EXPECT_EQ(progress.back(), 99u);
}

TEST_F(GatewayUpload, RefusalsAndBadFilesGiveTheirCodes)
{
    {
        gateway_peer peer;
        // Blocks 0 to 4 are accepted; the peer would refuse block 5 on a repeat too.
        peer.refuse_block = 5;
        gateway_uploader u(dir / "gw.vrk", "127.0.0.1", peer.port);
        u.sleep = [](unsigned) {};
        EXPECT_EQ(u.upload(), update_result::write_block_failed);
    }
    {
        gateway_peer peer;
        peer.refuse_erase = true;
        gateway_uploader u(dir / "gw.vrk", "127.0.0.1", peer.port);
        EXPECT_EQ(u.upload(), update_result::erase_command_failed);
    }
    {
        // Checked before any connection.
        gateway_peer peer;
        firmware_package device(package_kind::device, dir / "gw.hex", 1, 0, 0, 0, 0x5A, L"Dimmer", L"basic");
        ASSERT_EQ(device.build(dir / "dev.vrk"), 0);
        gateway_uploader a(dir / "dev.vrk", "127.0.0.1", peer.port);
        EXPECT_EQ(a.upload(), update_result::not_compatible);
        auto bytes = read_bytes(dir / "gw.vrk");
        // One changed bit is enough for the package to be refused as a bad file.
        bytes[700] ^= 1;
        write_bytes(dir / "bad.vrk", bytes);
        gateway_uploader b(dir / "bad.vrk", "127.0.0.1", peer.port);
        EXPECT_EQ(b.upload(), update_result::file_format);
        EXPECT_EQ(peer.connections.load(), 0);
        // Let the peer's accept end.
        gateway_uploader c(dir / "gw.vrk", "127.0.0.1", peer.port);
        c.sleep = [](unsigned) {};
        EXPECT_EQ(c.upload(), 0);
    }
    {
        // Nobody listens: attempts end after the total time.
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 makes the system choose a free port. The socket is closed again before the
        // upload, so the number is valid but has no listener.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        gateway_uploader u(dir / "gw.vrk", "127.0.0.1", ntohs(a.sin_port));
        // The sleep hook is not replaced here, so time is real: 300 ms in total, with 3 seconds as
        // a generous limit for a loaded machine.
        u.timing.connect_total_ms = 300;
        u.timing.connect_attempt_ms = 100;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(u.upload(), update_result::no_connection);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    }
}

TEST(GatewayHost, AReportedHostIsUsedOnlyWhenEqualOrConfirmed)
{
    int asked = 0;
    // The comma operator counts the question and then gives the answer.
    auto yes = [&](const std::string&) { return ++asked, true; };
    auto no = [&](const std::string&) { return ++asked, false; };
    EXPECT_EQ(choose_gateway_host("10.0.0.5", std::nullopt, yes), "10.0.0.5");
    EXPECT_EQ(choose_gateway_host("10.0.0.5", std::string("10.0.0.5"), yes), "10.0.0.5");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(choose_gateway_host("10.0.0.5", std::string("10.0.0.9"), no), "10.0.0.5");
    EXPECT_EQ(choose_gateway_host("10.0.0.5", std::string("10.0.0.9"), yes), "10.0.0.9");
    // With no way to ask, the configured host stays.
    EXPECT_EQ(choose_gateway_host("10.0.0.5", std::string("10.0.0.9"), nullptr), "10.0.0.5");
    // A malformed host is dropped without a question: asked stays at 2, from the two calls above
    // that had a different, well-formed address.
    EXPECT_EQ(choose_gateway_host("10.0.0.5", std::string("evil;rm -rf"), yes), "10.0.0.5");
    EXPECT_EQ(asked, 2);
    const auto r = gateway_bootloader_request();
    // The text is 16 characters long and starts at byte 8 of the request.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 8), 16), "Enter Bootloader");
    EXPECT_EQ(r[2], 0x10);
    EXPECT_EQ(r[4], 0xFE);
}

}  // namespace
