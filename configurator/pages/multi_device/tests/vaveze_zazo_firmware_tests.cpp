// The PSU firmware update against a scripted bootloader on the virtual bus,
// with HEX images written by python3-intelhex: the records the device gets,
// the reset-vector patch, refused files, an unaddressed device, a refused
// page, cancellation, and the banks locked again on every way out.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/tests/hex_files.h"
#include "configurator/pages/multi_device/tests/mailbox_device.h"
#include "configurator/pages/multi_device/vaveze_zazo_firmware.h"
#include "configurator/sending/progress_tracker.h"

namespace fw = vaveze_zazo_firmware;

namespace {

constexpr uint8_t sa = 9;

struct mailbox_bench {
    explicit mailbox_bench(uint8_t address = sa) : bench(false)
    {
        auto owned = std::make_unique<scripted_mailbox_device>(sa);
        device = owned.get();
        bench.bus->add_device(std::move(owned));
        bench.device->short_address = address;
    }
    fw::vavezezazo_firmware_updater make(const std::filesystem::path& file, int address = sa)
    {
        fw::vavezezazo_firmware_updater u(bench.network, address, file);
        u.pause = [](std::chrono::milliseconds) {};
        return u;
    }
    bool banks_locked() { return device->get_bank(4)[2] == 0xFF && device->get_bank(5)[2] == 0xFF; }
    page_bench bench;
    scripted_mailbox_device* device;
};

// An application image: its own reset vector in words 0..3, code in pages 0, 1 and 7.
std::map<int, uint16_t> application()
{
    std::map<int, uint16_t> w{{0, 0x1234}, {1, 0x0000}, {2, 0xFFFF}, {3, 0x2800}};
    for (int i = 4; i < 40; ++i) w[i] = static_cast<uint16_t>(0x3000 + i);
    w[7 * 32 + 5] = 0xFFFF;  // set to the erased value: still part of the file
    return w;
}

}  // namespace

TEST(HorticultureFirmware, RecordsOfTheWireFormat)
{
    EXPECT_EQ(fw::vector_erase_record.size(), 12u);
    uint8_t sum = 0;
    for (uint8_t b : fw::vector_erase_record) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0) << "the vector-erase record is a page record of word 8092";

    fw::firmware_image image;
    image.words.assign(fw::image_words, 0xFFFF);
    image.defined.assign(fw::image_words, 0);
    image.words[64] = 0x0102;
    image.words[65] = 0xA0B0;
    const std::vector<uint8_t> page = fw::build_page_record(image, 64, 32);
    ASSERT_EQ(page.size(), 68u);
    EXPECT_EQ(page[0], 0x00);
    EXPECT_EQ(page[1], 0x40);
    EXPECT_EQ(page[2], 64);
    EXPECT_EQ(page[3], 0x02) << "lower image address first";
    EXPECT_EQ(page[4], 0x01);
    EXPECT_EQ(page[5], 0xB0);
    sum = 0;
    for (uint8_t b : page) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0);
    // The last page stops at word 8095.
    EXPECT_EQ(fw::build_page_record(image, 8080, 32).size(), 3u + 2 * 16 + 1);

    const dali16_bit_frame mode = fw::make_set_operating_mode_frame(0x81, 2 * 5);
    EXPECT_EQ(mode.frame_word, 0x0B23);
    EXPECT_EQ(mode.dtr, uint8_t(0x81));
    EXPECT_TRUE(mode.send_twice);
    EXPECT_FALSE(fw::make_set_operating_mode_frame(0x81, 0xA3).valid) << "a special command is no device address";
}

TEST(HorticultureFirmware, AnUpdateSendsThePatchedImageAndLocksTheBanks)
{
    temp_folder dir;
    const auto file = write_hex(dir, "app.hex", application());
    mailbox_bench b;
    fw::vavezezazo_firmware_updater u = b.make(file);
    // Every page, sent or skipped, moves the bar on.
    struct positions : ProgressTrackerInterface {
        std::vector<int> seen;
        void advance() override {}
        void set_position(int p) override { seen.push_back(p); }
        void set_range(int) override {}
        int get_range() override { return 100; }
        void set_text(const std::wstring&) override {}
    } progress;
    u.progress = &progress;
    ASSERT_EQ(u.run(), fw::updated);
    ASSERT_EQ(progress.seen.size(), 256u);
    EXPECT_EQ(progress.seen[128], 50);
    EXPECT_EQ(progress.seen.back(), 99);

    scripted_mailbox_device& d = *b.device;
    ASSERT_GE(d.records.size(), 3u);
    EXPECT_EQ(d.records[0], fw::hello_record);
    EXPECT_EQ(d.records[1], fw::vector_erase_record);
    EXPECT_TRUE(d.vector_erased_first);
    // Pages 0, 1, 7 and the page that carries the moved vector; nothing else.
    std::vector<int> sent;
    for (const auto& [word, words] : d.pages) sent.push_back(word);
    EXPECT_EQ(sent, (std::vector<int>{0, 32, 224, 8064, 8092}));
    const std::vector<uint16_t>& first = d.pages[0];
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(first[0], 0x0000);
    EXPECT_EQ(first[1], 0x158A);
    EXPECT_EQ(first[2], 0x160A);
    EXPECT_EQ(first[3], 0x2FA0);
    EXPECT_EQ(first[4], 0x3004);
    const std::vector<uint16_t>& last = d.pages[8064];
    ASSERT_EQ(last.size(), 32u);
    EXPECT_EQ(last[28], 0x1234) << "the file's own words 0..3 moved to 8092..8095";
    EXPECT_EQ(last[31], 0x2800);
    EXPECT_TRUE(b.banks_locked());
    EXPECT_FALSE(d.in_bootloader) << "the application was started again";
    EXPECT_EQ(d.get_bank(4)[4], uint8_t(255));
    // Every addressed frame went to the device's own address.
    for (const recording_bus::frame& f : b.bench.bus->sent()) {
        const uint8_t a = static_cast<uint8_t>(f.data >> 8);
        if (!(a & 0x80)) EXPECT_EQ(a >> 1, sa) << std::hex << f.data;
        EXPECT_NE(a, 0xFF) << "no broadcast";
    }
}

TEST(HorticultureFirmware, RefusedBeforeAnyFrame)
{
    temp_folder dir;
    const auto good = write_hex(dir, "good.hex", application());
    // A HEX file with one checksum broken.
    std::string text;
    {
        std::ifstream in(good);
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    const size_t eol = text.find('\n');
    ASSERT_NE(eol, std::string::npos);
    const size_t at = text[eol - 1] == '\r' ? eol - 2 : eol - 1;
    text[at] = text[at] == '0' ? '1' : '0';
    const auto broken = dir.path / "broken.hex";
    std::ofstream(broken, std::ios::binary) << text;
    // Bytes past 64 KiB (word 32768 and up) fit no image of the device.
    std::map<int, uint16_t> beyond = application();
    beyond[40000] = 0x1111;
    // Nothing in the window of words 0..8095.
    const std::map<int, uint16_t> above_only{{8199, 0x3F72}, {9000, 0x1111}};
    std::map<int, uint16_t> zero_vector = application();
    zero_vector[2] = 0x2FA0;
    for (int w = 8092; w < 8096; ++w) zero_vector[w] = 0;

    const struct {
        const char* name;
        std::filesystem::path file;
        int address;
        int code;
    } cases[] = {
        {"no short address", good, 255, fw::no_short_address},
        {"address above 63", good, 64, fw::no_short_address},
        {"checksum", broken, sa, fw::file_unreadable},
        {"beyond 64 KiB", write_hex(dir, "beyond.hex", beyond), sa, fw::file_unreadable},
        {"only data above the window", write_hex(dir, "above.hex", above_only), sa, fw::file_unreadable},
        {"missing file", dir.path / "none.hex", sa, fw::file_unreadable},
        {"bootloader entry, zero vector", write_hex(dir, "zero.hex", zero_vector), sa, fw::bad_reset_vector},
    };
    for (const auto& c : cases) {
        mailbox_bench b;
        fw::vavezezazo_firmware_updater u = b.make(c.file, c.address);
        EXPECT_EQ(u.run(), c.code) << c.name;
        EXPECT_TRUE(b.bench.bus->sent().empty()) << c.name << ": no frame on the bus";
    }
    EXPECT_EQ(fw::result_text(fw::bad_reset_vector), L"Hex file have invalid reset vector");
}

// Configuration words and data above the window (here word 8199 and word
// 9000, both inside the 64 KiB image) come with the application's file: the
// file is taken, its window sent, and no record carries a word above 8095.
TEST(HorticultureFirmware, DataAboveTheWindowIsLeftOut)
{
    temp_folder dir;
    std::map<int, uint16_t> words = application();
    words[8199] = 0x3F72;
    words[9000] = 0x1111;
    const auto file = write_hex(dir, "config.hex", words);
    mailbox_bench b;
    fw::vavezezazo_firmware_updater u = b.make(file);
    ASSERT_EQ(u.run(), fw::updated);
    std::vector<int> sent;
    for (const auto& [word, page] : b.device->pages) {
        sent.push_back(word);
        EXPECT_LE(word + int(page.size()), 8096) << "page " << word;
    }
    EXPECT_EQ(sent, (std::vector<int>{0, 32, 224, 8064, 8092}));
    EXPECT_TRUE(b.banks_locked());
}

TEST(HorticultureFirmware, FailuresEndWithTheirCodeAndLockedBanks)
{
    temp_folder dir;
    const auto file = write_hex(dir, "app.hex", application());
    {
        mailbox_bench b;
        b.device->other_mcu = true;
        fw::vavezezazo_firmware_updater u = b.make(file);
        EXPECT_EQ(u.run(), fw::wrong_mcu);
        EXPECT_TRUE(b.device->pages.empty()) << "nothing written to another MCU";
        EXPECT_TRUE(b.banks_locked());
        EXPECT_FALSE(b.device->in_bootloader);
    }
    {
        // Page 1 refused five times: a recovery, then the page is sent again.
        mailbox_bench b;
        b.device->refuse[32] = 5;
        fw::vavezezazo_firmware_updater u = b.make(file);
        EXPECT_EQ(u.run(), fw::updated);
        EXPECT_EQ(b.device->pages.count(32), 1u);
        EXPECT_TRUE(b.banks_locked());
    }
    {
        // Refused for good: every pass fails.
        mailbox_bench b;
        b.device->refuse[224] = 1000;
        fw::vavezezazo_firmware_updater u = b.make(file);
        EXPECT_EQ(u.run(), fw::data_failed);
        EXPECT_EQ(b.device->pages.count(224), 0u);
        EXPECT_TRUE(b.banks_locked()) << "banks 4 and 5 locked after a failure";
        EXPECT_EQ(b.device->status_writes, 0) << "the recoveries clear bank 5's flag, never bank 4's";
        // 25 passes of five tries each, a recovery after each.
        size_t tries = 0;
        for (const auto& r : b.device->records) tries += r.size() == 68 && r[0] == 0 && r[1] == 224 ? 1 : 0;
        EXPECT_EQ(tries, 25u * 5u);
    }
}

TEST(HorticultureFirmware, BusErrorsDuringTheTransferAreRecovered)
{
    temp_folder dir;
    const auto file = write_hex(dir, "app.hex", application());
    mailbox_bench b;
    fw::vavezezazo_firmware_updater u = b.make(file);
    // After pages 0 and 32, ENABLE WRITE MEMORY fails for all its attempts once each.
    std::set<int> struck;
    int failing = 0;
    constexpr uint16_t enable_write = (sa * 2 + 1) << 8 | 0x81;
    b.bench.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        for (int page : {0, 32})
            if (b.device->pages.count(page) && !struck.count(page)) {
                struck.insert(page);
                failing = 3;
            }
        if ((data & 0xFFFF) == enable_write && failing > 0) {
            --failing;
            return recording_bus::bus_error;
        }
        return std::nullopt;
    };
    EXPECT_EQ(u.run(), fw::updated);
    EXPECT_EQ(struck.size(), 2u);
    EXPECT_EQ(b.device->pages.count(224), 1u);
    EXPECT_EQ(b.device->status_writes, 0) << "each recovery clears bank 5's answer flag, never bank 4's ready flag";
    EXPECT_TRUE(b.banks_locked());
}

// A bus that cannot carry the record bytes any more (every WRITE MEMORY
// LOCATION fails with a bus error once page 0 is in) ends the update with
// "DALI bus error", not with refused data.
TEST(HorticultureFirmware, ABusErrorThatPersistsIsReportedAsSuch)
{
    temp_folder dir;
    const auto file = write_hex(dir, "app.hex", application());
    mailbox_bench b;
    fw::vavezezazo_firmware_updater u = b.make(file);
    b.bench.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFF00) == 0xC700 && b.device->pages.count(0) && b.device->in_bootloader)
            return recording_bus::bus_error;
        return std::nullopt;
    };
    const int code = u.run();
    EXPECT_EQ(code, fw::bus_failure);
    EXPECT_EQ(L"Update failed. " + fw::result_text(code), L"Update failed. DALI bus error");
    EXPECT_EQ(b.device->pages.count(32), 0u);
    EXPECT_FALSE(b.device->in_bootloader) << "the bootloader was left after the failed recovery";
}

// A bus error outside the page transfer (on the quiet-mode frame, the ready
// poll or a byte of the hello record) ends the update at once: the
// bootloader is left and the result is "Unknown error", with no further
// entry attempt.
TEST(HorticultureFirmware, ABusErrorOutsideTheTransferLeavesTheBootloader)
{
    temp_folder dir;
    const auto file = write_hex(dir, "app.hex", application());
    constexpr uint16_t initialise = 0xA500, ready_poll = (sa * 2 + 1) << 8 | 197, hello_byte = 0xC700 | 0xC1;
    const struct {
        const char* name;
        uint16_t word;        // the frame that meets the bus error
        bool in_bootloader;   // only while the bootloader runs
        std::vector<uint8_t> modes;
    } rows[] = {
        {"INITIALISE of the quiet mode", initialise, false, {0x80}},
        {"READ MEMORY LOCATION of the ready poll", ready_poll, true, {0x81, 0x80}},
        {"WRITE MEMORY LOCATION of the hello record", hello_byte, true, {0x81, 0x80}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        mailbox_bench b;
        b.bench.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
            if ((data & 0xFFFF) == r.word && (!r.in_bootloader || b.device->in_bootloader)) return recording_bus::bus_error;
            return std::nullopt;
        };
        fw::vavezezazo_firmware_updater u = b.make(file);
        const int code = u.run();
        EXPECT_EQ(L"Update failed. " + fw::result_text(code), L"Update failed. Unknown error");
        EXPECT_EQ(b.device->modes, r.modes);
        EXPECT_FALSE(b.device->in_bootloader);
        EXPECT_TRUE(b.device->pages.empty());
        EXPECT_TRUE(b.banks_locked());
    }
}

TEST(HorticultureFirmware, CancelStopsAndLocksTheBanks)
{
    temp_folder dir;
    const auto file = write_hex(dir, "app.hex", application());
    mailbox_bench b;
    std::stop_source stop;
    fw::vavezezazo_firmware_updater u = b.make(file);
    u.stop = stop.get_token();
    // Cancel once the first page has been accepted.
    b.bench.bus->intercept = [&](int, uint32_t) -> std::optional<int> {
        if (!b.device->pages.empty() && b.device->pages.count(0)) stop.request_stop();
        return std::nullopt;
    };
    EXPECT_EQ(u.run(), fw::cancelled);
    EXPECT_EQ(b.device->pages.count(224), 0u);
    EXPECT_TRUE(b.banks_locked());
}

TEST(HorticultureFirmware, AnAbortPassesOnAfterTheBanksAreLocked)
{
    temp_folder dir;
    const auto file = write_hex(dir, "app.hex", application());
    mailbox_bench b;
    fw::vavezezazo_firmware_updater u = b.make(file);
    bool raised = false;
    // The interface's abort flag, as Cancel of the progress dialog sets it.
    b.bench.bus->intercept = [&](int, uint32_t) -> std::optional<int> {
        if (!raised && b.device->pages.count(32)) {
            raised = true;
            b.bench.bus->abort_flag = true;
        }
        return std::nullopt;
    };
    EXPECT_THROW(u.run(), DALIOperationAborted);
    EXPECT_EQ(b.device->pages.count(224), 0u);
    EXPECT_TRUE(b.banks_locked());
}

// Starting the bootloader is one SET OPERATING MODE 0x81 (a configuration
// command, so one frame sent twice); a bus error on it is retried, up to
// three attempts in all.
TEST(HorticultureFirmware, TheBootloaderIsStartedByOneModeCommand)
{
    temp_folder dir;
    const auto file = write_hex(dir, "app.hex", application());
    constexpr uint16_t set_mode = (sa * 2 + 1) << 8 | 0x23;
    struct row {
        int failures;        // the first mode frames lost to bus errors
        size_t mode_frames;  // SET OPERATING MODE frames on the wire, 0x80 at the end included
    };
    for (const row& r : {row{0, 2}, row{1, 3}, row{2, 4}}) {
        SCOPED_TRACE(r.failures);
        mailbox_bench b;
        b.bench.bus->fail_frames(set_mode, r.failures);
        fw::vavezezazo_firmware_updater u = b.make(file);
        ASSERT_EQ(u.run(), fw::updated);
        size_t sent = 0;
        for (const recording_bus::frame& f : b.bench.bus->sent()) sent += (f.data & 0xFFFF) == set_mode ? 1 : 0;
        EXPECT_EQ(sent, r.mode_frames);
        EXPECT_EQ(b.device->modes, (std::vector<uint8_t>{0x81, 0x80}));
    }
}

// Each mailbox bank is unlocked once per update (DTR1 := bank, ENABLE WRITE
// MEMORY with DTR0 2, WRITE MEMORY LOCATION 0x55), whatever the outcome; the
// records are written after it all the same, and a bank whose unlock was
// tried is locked again at the end.
TEST(HorticultureFirmware, EachBankIsUnlockedOncePerUpdate)
{
    temp_folder dir;
    const auto file = write_hex(dir, "app.hex", application());
    constexpr uint16_t enable_write = (sa * 2 + 1) << 8 | 0x81;
    struct row {
        const char* name;
        uint8_t bank;     // the bank whose unlock gives no echo
        bool taken;       // the device takes the unlock, only its answer is lost
        int lost;         // unlock frames without echo (all of them: 1000)
        int refuse_page;  // page refused five times (a recovery), -1 none
        int code;
    };
    const row rows[] = {
        {"bank 4, the answer of the first unlock lost", 4, true, 3, -1, fw::updated},
        {"bank 4 refuses its unlock", 4, false, 1000, -1, fw::send_failed},
        {"bank 5 refuses its unlock in the recovery", 5, false, 1000, 32, fw::updated},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        mailbox_bench b;
        if (r.refuse_page >= 0) b.device->refuse[r.refuse_page] = 5;
        int dtr1 = -1, lost = r.lost;
        b.bench.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
            const uint16_t word = data & 0xFFFF;
            if ((word & 0xFF00) == 0xC300) dtr1 = word & 0xFF;
            if (word == 0xC755 && dtr1 == r.bank && lost > 0) {
                --lost;
                if (r.taken) b.device->get_bank(r.bank)[2] = 0x55;
                return -2;
            }
            return std::nullopt;
        };
        fw::vavezezazo_firmware_updater u = b.make(file);
        EXPECT_EQ(u.run(), r.code);

        // Unlock groups per bank: an ENABLE WRITE MEMORY whose next write is 0x55.
        std::map<int, int> unlocks;
        int bank = -1;
        bool after_enable = false;
        bool record_after_unlock = false;
        for (const recording_bus::frame& f : b.bench.bus->sent()) {
            const uint16_t word = f.data & 0xFFFF;
            if ((word & 0xFF00) == 0xC300) bank = word & 0xFF;
            if (word == enable_write) after_enable = true;
            if ((word & 0xFF00) == 0xC700) {
                if (after_enable && word == 0xC755) ++unlocks[bank];
                if (!unlocks.empty() && bank == 4 && word == 0xC7C1) record_after_unlock = true;
                after_enable = false;
            }
        }
        EXPECT_EQ(unlocks[4], 1) << "bank 4";
        EXPECT_EQ(unlocks[5], r.refuse_page >= 0 ? 1 : 0) << "bank 5";
        EXPECT_TRUE(record_after_unlock) << "the hello record C1 goes into bank 4 after the unlock";
        EXPECT_TRUE(b.banks_locked());
        if (r.code == fw::updated) {
            EXPECT_EQ(b.device->pages.count(224), 1u);
        }
    }
}
