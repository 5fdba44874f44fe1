// The internal flash through the interface's generic data: the request
// bytes of the block device, and the file operations end to end on a
// scripted interface whose flash image the file system must be able to read
// again on its own.

#include <gtest/gtest.h>

#include <chrono>

#include "configurator/bus_io/bus_io.h"
#include "configurator/bus_io/interface_flash.h"
#include "configurator/bus_io/interface_requests.h"
#include "configurator/bus_io/tests/scripted_interface.h"
#include "configurator/model/dali_network.h"

using namespace littlefs;
namespace req = interface_requests;

namespace {

// Each value is the single bit a flash_peer reports in byte 8 of its description for the erase
// size it supports, so it has to match the block size given beside it.
constexpr uint8_t kinds_4k = 0x10, kinds_32k = 0x20, kinds_64k = 0x40;

std::chrono::system_clock::time_point unix_epoch() { return std::chrono::system_clock::time_point{}; }

TEST(FlashRequests, FileTimeKnownAnswers)
{
    // The expected number is the count of 100 ns ticks between 1601, where Windows file times
    // start, and the Unix epoch.
    EXPECT_EQ(req::windows_file_time(unix_epoch()), 116444736000000000ull);
    // One second adds 10,000,000 ticks and seven microseconds add 70, so the last digits become
    // 010000070. A conversion that rounded to seconds or milliseconds would lose the 70.
    const auto later = unix_epoch() + std::chrono::seconds(1) + std::chrono::microseconds(7);
    EXPECT_EQ(req::windows_file_time(later), 116444736010000070ull);
    // The low byte comes first: these eight bytes are 0x019DB1DED53E8000, the epoch value above.
    const std::array<uint8_t, 8> le{0x00, 0x80, 0x3E, 0xD5, 0xDE, 0xB1, 0x9D, 0x01};
    EXPECT_EQ(req::file_time_bytes(116444736000000000ull), le);
}

// Each transfer of the block device, as the bytes that go out.
TEST(FlashRequests, BlockDeviceFrames)
{
    struct row {
        uint32_t block_size;
        uint8_t kinds;
        std::function<int(interface_flash_device&)> call;
        std::vector<bytes> frames;
        int result;
    };
    const bytes data(64, 0xA5);
    // Builds a whole program request: the six header bytes (opcode, four address bytes with the
    // high one first, length 0x20) and 32 data bytes, together the 38 bytes the scripted flash
    // insists on.
    auto program_frame = [&](std::initializer_list<uint8_t> head) {
        bytes f(head);
        f.insert(f.end(), 32, 0xA5);
        return f;
    };
    // An address is block * block_size + offset, and transfers are cut into 32-byte pieces.
    // Reading 64 bytes at block 2, offset 32 gives 0x2020 and then 0x2040; programming block 1 at
    // 0x7E0 gives 0x17E0 and 0x1800. An erase ends in a size code instead of a length: 3 for 4096,
    // 2 for 32768, 1 for 65536. In the last row the first piece would still fit (4064 + 32 =
    // 4096), so the empty frame list shows that the full length is checked before anything goes
    // out.
    const std::vector<row> rows = {
        {4096, kinds_4k, [](auto& d) { uint8_t b[64]; return d.read_flash(2, 32, b, 64); },
         {{0x51, 0x00, 0x00, 0x20, 0x20, 0x20}, {0x51, 0x00, 0x00, 0x20, 0x40, 0x20}}, 0},
        {4096, kinds_4k, [&](auto& d) { return d.program_flash(1, 0x7E0, data.data(), 64); },
         {program_frame({0x53, 0x00, 0x00, 0x17, 0xE0, 0x20}), program_frame({0x53, 0x00, 0x00, 0x18, 0x00, 0x20})}, 0},
        {4096, kinds_4k, [](auto& d) { return d.erase_flash(3); }, {{0x52, 0x00, 0x00, 0x30, 0x00, 0x03}}, 0},
        {32768, kinds_32k, [](auto& d) { return d.erase_flash(3); }, {{0x52, 0x00, 0x01, 0x80, 0x00, 0x02}}, 0},
        {65536, kinds_64k, [](auto& d) { return d.erase_flash(5); }, {{0x52, 0x00, 0x05, 0x00, 0x00, 0x01}}, 0},
        // Outside the flash: refused before anything is sent.
        {4096, kinds_4k, [](auto& d) { return d.erase_flash(16); }, {}, -1},
        {4096, kinds_4k, [](auto& d) { uint8_t b[64]; return d.read_flash(15, 4064, b, 64); }, {}, -1},
    };
    for (const row& r : rows) {
        flash_peer flash(r.block_size, 16, r.kinds);
        scripted_interface bus(11, 2000);
        bus.flash = &flash;
        const auto g = read_flash_geometry(bus);
        ASSERT_TRUE(g);
        // Reading the geometry already went over the bus; dropping its request leaves only the
        // frames of the call under test.
        bus.requests.clear();
        interface_flash_device device(&bus, *g);
        EXPECT_EQ(r.call(device), r.result);
        EXPECT_EQ(bus.requests, r.frames);
    }
}

TEST(FlashRequests, ShortAnswersAndNoInterface)
{
    flash_peer flash(4096, 16, kinds_4k);
    scripted_interface bus(11, 2000);
    bus.flash = &flash;
    const auto g = read_flash_geometry(bus);
    ASSERT_TRUE(g);
    // A 37-byte answer to a read is one byte short of header and data.
    bus.answers[{0x51, 0x00, 0x00, 0x00, 0x00, 0x20}] = bytes(37, 0);
    interface_flash_device device(&bus, *g);
    uint8_t buffer[32];
    // The two failures have different codes: -2 for an answer of the wrong length, -1 when the
    // request could not be made at all, as with the null interface below.
    EXPECT_EQ(device.read_flash(0, 0, buffer, 32), -2);
    // The entry point that littlefs calls must return one of its own error codes, so the -2
    // becomes LFS_ERR_IO here.
    EXPECT_EQ(device.read(0, 0, buffer, 32), LFS_ERR_IO);
    interface_flash_device none(nullptr, *g);
    EXPECT_EQ(none.read_flash(0, 0, buffer, 32), -1);
    EXPECT_EQ(none.erase_flash(0), -1);
}

// Joins a simulated flash to an interface. The bus keeps a plain pointer to the flash member, so a
// fixture must not be copied, and whoever shares the bus must let go of it before the fixture is
// destroyed. The bus is a shared_ptr so that a network can hold it too.
struct flash_fixture {
    flash_fixture(uint32_t block_size, uint32_t blocks, uint8_t kinds) : flash(block_size, blocks, kinds)
    {
        bus->flash = &flash;
        // File operations send a great many 32-byte requests; a test that wants to look at them
        // has to switch the log on again.
        bus->log_requests = false;
    }
    flash_peer flash;
    std::shared_ptr<scripted_interface> bus = std::make_shared<scripted_interface>(11, 2000);
};

// The flash image mounted on its own, without the interface.
std::string read_image_file(const flash_peer& flash, const char* path)
{
    // The device works on a copy of the image, so nothing done while mounted reaches the scripted
    // flash. Its configuration comes from the same description bytes the interface would send,
    // which must therefore be parseable.
    ram_block_device dev(flash.block_size, static_cast<lfs_size_t>(flash.image.size() / flash.block_size));
    dev.image() = flash.image;
    const auto g = littlefs::parse_flash_description(flash.description());
    lfs_config cfg = interface_flash_config(*g, &dev);
    lfs_t fs;
    // The marker keeps a failed mount apart from a file that could not be opened, which yields an
    // empty string.
    if (lfs_mount(&fs, &cfg) != 0) return "<no mount>";
    lfs_file_t f;
    std::string out;
    if (lfs_file_open(&fs, &f, path, LFS_O_RDONLY) == 0) {
        out.resize(static_cast<size_t>(lfs_file_size(&fs, &f)));
        lfs_file_read(&fs, &f, out.data(), static_cast<lfs_size_t>(out.size()));
        lfs_file_close(&fs, &f);
    }
    lfs_unmount(&fs);
    return out;
}

TEST(FlashFiles, FormatWriteListReadStatAndSize)
{
    struct geometry {
        uint32_t block_size, blocks;
        uint8_t kinds;
    };
    // Among them flashes of fewer than 16 blocks, whose largest file would
    // otherwise be computed below zero.
    for (const geometry g : {geometry{4096, 64, kinds_4k}, geometry{4096, 8, kinds_4k}, geometry{4096, 16, kinds_4k},
                             geometry{32768, 4, kinds_32k}, geometry{65536, 3, kinds_64k}}) {
        SCOPED_TRACE(testing::Message() << g.block_size << " x " << g.blocks);
        flash_fixture f(g.block_size, g.blocks, g.kinds);
        scripted_interface& bus = *f.bus;
        // A new image is all 0xFF, the erased state, and holds no file system yet.
        EXPECT_FALSE(is_flash_usable(bus));
        bool mounted = false;
        ASSERT_TRUE(format_flash_file_system(bus, mounted));
        EXPECT_TRUE(mounted);
        EXPECT_TRUE(is_flash_usable(bus));

        const std::string content(3000, 'n');
        const auto stamp = unix_epoch() + std::chrono::hours(24);
        ASSERT_TRUE(write_flash_file(bus, "/default.dnc", reinterpret_cast<const uint8_t*>(content.data()),
                                     content.size(), stamp));
        const std::string shorter = "second";
        ASSERT_TRUE(write_flash_file(bus, "/notes.txt", reinterpret_cast<const uint8_t*>(shorter.data()),
                                     shorter.size(), unix_epoch()));

        std::vector<std::string> files, folders;
        ASSERT_TRUE(list_flash_files(bus, files, "/"));
        EXPECT_EQ(files, (std::vector<std::string>{"default.dnc", "notes.txt"}));
        ASSERT_TRUE(list_flash_directories(bus, folders, "/"));
        // littlefs lists the two dot entries in every directory, and they are passed on rather
        // than filtered out.
        EXPECT_EQ(folders, (std::vector<std::string>{".", ".."}));

        std::string back;
        ASSERT_TRUE(read_flash_file(bus, "/default.dnc", back));
        EXPECT_EQ(back, content);
        // Compared against the raw image as well, since a fault shared by the write and read paths
        // of the interface could cancel itself out in the check above.
        EXPECT_EQ(read_image_file(f.flash, "/default.dnc"), content);

        int size = 0;
        std::map<uint8_t, std::string> attributes;
        ASSERT_TRUE(get_flash_file_info(bus, "/notes.txt", size, attributes));
        EXPECT_EQ(size, 6);
        const auto epoch_time = req::file_time_bytes(116444736000000000ull);
        // Attribute 1 holds the time stamp as the eight raw bytes of a Windows file time.
        EXPECT_EQ(attributes[1], std::string(epoch_time.begin(), epoch_time.end()));
        // Without this, the stamp of the first file could stand in for a missing one.
        attributes.clear();
        ASSERT_TRUE(get_flash_file_info(bus, "/default.dnc", size, attributes));
        // 24 hours are 86,400 s * 10,000,000 ticks = 864,000,000,000.
        const auto day = req::file_time_bytes(116444736000000000ull + 864000000000ull);
        EXPECT_EQ(attributes[1], std::string(day.begin(), day.end()));

        int used = 0, total = 0;
        ASSERT_TRUE(get_flash_usage(bus, used, total));
        EXPECT_EQ(total, static_cast<int>(g.block_size * g.blocks));
        // Usage is in bytes, and the root directory's metadata pair alone takes two blocks.
        EXPECT_GE(used, static_cast<int>(2 * g.block_size));
        EXPECT_LE(used, total);
    }
}

TEST(FlashFiles, RewriteTruncatesAndEmptyFileReadsFalse)
{
    flash_fixture f(4096, 32, kinds_4k);
    scripted_interface& bus = *f.bus;
    bool mounted = false;
    ASSERT_TRUE(format_flash_file_system(bus, mounted));
    const std::string first(500, 'a'), second = "bb";
    ASSERT_TRUE(write_flash_file(bus, "/f", reinterpret_cast<const uint8_t*>(first.data()), first.size()));
    // Without truncation the file would read back as "bb" followed by 498 old letters.
    ASSERT_TRUE(write_flash_file(bus, "/f", reinterpret_cast<const uint8_t*>(second.data()), second.size()));
    std::string back;
    ASSERT_TRUE(read_flash_file(bus, "/f", back));
    EXPECT_EQ(back, second);

    ASSERT_TRUE(write_flash_file(bus, "/empty", nullptr, 0));
    back = "kept";
    // An empty file gives false just like a missing one and leaves the output string untouched, so
    // callers cannot tell the two apart by the result.
    EXPECT_FALSE(read_flash_file(bus, "/empty", back));
    EXPECT_EQ(back, "kept");
    EXPECT_FALSE(read_flash_file(bus, "/missing", back));
}

TEST(FlashFiles, FailedWriteKeepsTheStoredFile)
{
    flash_fixture f(4096, 32, kinds_4k);
    scripted_interface& bus = *f.bus;
    bool mounted = false;
    ASSERT_TRUE(format_flash_file_system(bus, mounted));
    const std::string old_content(1000, 'o'), new_content(9000, 'N');
    ASSERT_TRUE(write_flash_file(bus, "/default.dnc", reinterpret_cast<const uint8_t*>(old_content.data()),
                                 old_content.size()));
    // One program in the middle of the new data is lost; the interface
    // takes the later ones again.
    for (uint64_t at : {2u, 40u, 200u}) {
        // The countdown covers programs and erases alike. 9000 bytes need at least 282 programs of
        // 32 bytes, so even the largest value, 200, runs out before the new data is complete.
        f.flash.fail_writes_after = at;
        // Has to be set in each round, because the failure uses it up; left at -1, all later
        // writes would fail too.
        f.flash.failures_left = 1;
        EXPECT_FALSE(write_flash_file(bus, "/default.dnc", reinterpret_cast<const uint8_t*>(new_content.data()),
                                      new_content.size()));
        // Zero proves that the planned failure really happened and that the false result has no
        // other cause.
        EXPECT_EQ(f.flash.failures_left, 0);
        std::string back;
        ASSERT_TRUE(read_flash_file(bus, "/default.dnc", back));
        EXPECT_EQ(back, old_content);
    }
}

TEST(FlashFiles, UnusableDescriptionFailsEveryOperation)
{
    // Byte 8 names none of the known erase sizes.
    flash_fixture f(4096, 16, 0x08);
    scripted_interface& bus = *f.bus;
    bus.log_requests = true;
    // Starts as true so that the check below shows format_flash_file_system clearing it.
    bool mounted = true;
    EXPECT_FALSE(format_flash_file_system(bus, mounted));
    EXPECT_FALSE(mounted);
    EXPECT_FALSE(is_flash_usable(bus));
    std::vector<std::string> names;
    EXPECT_FALSE(list_flash_files(bus, names, "/"));
    std::string out;
    EXPECT_FALSE(read_flash_file(bus, "/x", out));
    const uint8_t b = 1;
    EXPECT_FALSE(write_flash_file(bus, "/x", &b, 1));
    int used = 0, total = 0;
    EXPECT_FALSE(get_flash_usage(bus, used, total));
    // Only the description may be asked for; no read, program or erase may be sent to a flash
    // whose layout is unknown.
    for (const bytes& r : bus.requests) EXPECT_EQ(r, bytes{0x50});
}

TEST(FlashFiles, FormatFlashAsksAndReports)
{
    flash_fixture f(4096, 16, kinds_4k);
    auto network = std::make_shared<CDALINetwork>(std::static_pointer_cast<BaseDALIBusInterface>(f.bus));
    std::vector<unsigned> shown;
    bool answer = false;
    // The hooks are shared by the whole program, and the lambdas below capture locals of this test
    // by reference. They must be reset before the test returns, or a later caller would reach dead
    // variables.
    auto& hooks = bus_io_hooks();
    hooks.ask_yes_no = [&](unsigned id, const std::wstring& text) {
        shown.push_back(id);
        EXPECT_EQ(text, bus_io_text::format_question_text);
        return answer;
    };
    hooks.show_message = [&](unsigned id, const std::wstring&) { shown.push_back(id); };
    // Declining the question ends the call with false: no result message appears and no block is
    // erased. The flag selects the question, 1268 for true and 1178 for false.
    EXPECT_FALSE(format_flash(*network, true));
    EXPECT_EQ(shown, std::vector<unsigned>{1268});
    EXPECT_EQ(f.flash.erases, 0);

    shown.clear();
    answer = true;
    EXPECT_TRUE(format_flash(*network, false));
    EXPECT_EQ(shown, (std::vector<unsigned>{1178, 1269}));
    // A successful format also updates the flash state kept in the network's bus settings.
    EXPECT_EQ(get_or_create_bus_settings(*network)->flash_usable, 1);
    EXPECT_TRUE(is_flash_usable(*f.bus));

    shown.clear();
    // With failures_left still at -1, every program and erase fails from here on, so the confirmed
    // format ends with message 1270 instead of 1269.
    f.flash.fail_writes_after = 0;
    EXPECT_FALSE(format_flash(*network, true));
    EXPECT_EQ(shown, (std::vector<unsigned>{1268, 1270}));
    hooks = {};
}

}  // namespace
