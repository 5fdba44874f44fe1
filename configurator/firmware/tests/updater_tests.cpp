/*
 * Drives the whole device update over a simulated bus on which a scripted bootloader answers. The
 * fixture installs target rows, puts the device on the bus and writes a hex image; update() runs
 * one updater with simulated time and keeps the image it sent. Tests then compare device flash,
 * result codes and posted messages, often after a scripted fault and a second run. No test waits
 * in real time, since each sleep just moves the clock. The later tests cover jobs, which add
 * waiting for the bus and several networks.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>

#include "common/firmware/firmware_package.h"
#include "common/firmware/tests/file_peer.h"
#include "common/firmware/tests/test_secrets.h"
#include "configurator/firmware/firmware_updater.h"
#include "configurator/firmware/tests/test_bootloader.h"
#include "configurator/firmware/update_jobs.h"
#include "configurator/model/dali_network.h"

namespace {

using namespace test_peer;

constexpr int test_kind = 100;        // gear, class 5, 0..0x1000, pages of 128, command-20 entry
constexpr int split_page_kind = 101;  // DALI-2 gear, variant 3 (bank entry), pages of 256 in halves

// The simulated bus, with an interface fault from a given frame on.
class test_bus : public DALISimBus {
public:
    // The order counts: the hook runs before the loss check, so it can set lost_from to the
    // current number and lose that very frame. Quiescent mode is noted even for a frame that is
    // then lost.
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        ++sent;
        if (type == test_bootloader::frame24 && (data == 0xFFFE1D || data == 0xFFFE1E)) quiescent = data == 0xFFFE1D;
        if (before) before(sent);
        if (lost_from > 0 && sent >= lost_from) return -20;
        return DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    long sent = 0;
    // First frame number that fails with -20, as do the frames after it; 0 means the link works.
    long lost_from = 0;
    bool quiescent = false;  // START QUIESCENT MODE sent and not stopped
    std::function<void(long)> before;
};

struct posted {
    unsigned value;
    // The low 16 bits hold the message kind, the high 16 bits an index.
    uint32_t lparam;
};

class Updater : public ::testing::Test {
protected:
    void SetUp() override
    {
        firmware_secrets s = test_firmware_secrets();
        s.target_rows[test_kind] = "0x0042,0x21,5,0,0x1000,0x0FFA,0x01,128,1,0,0,1,0";
        s.target_rows[split_page_kind] = "0x8042,0,0,0,0,0,0x01,256,1,0,1,1,3";
        // Must equal the code_byte given to the device in the split-page test, or the device would
        // ignore the code frame.
        s.code_bytes["variant3"] = 0x33;
        // The row equals that of test_kind, so what differs for 163 comes from the kind number
        // itself.
        s.target_rows[163] = "0x0042,0x21,5,0,0x1000,0x0FFA,0x01,128,1,0,0,1,0";
        install_firmware_secrets(s);

        bus->slow_mode = false;
        auto owned = std::make_unique<test_bootloader>(test_bootloader::config{});
        // The bus owns the device; this pointer is just for looking inside and must be replaced
        // when the bus gets a new one.
        device = owned.get();
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        // Address 5 matches the default short_address of the scripted device.
        node = network->get_or_add_sub_device(1, 5, device_class::control_gear);
        write_image(dir / "fw.hex", 0x42, 0x1000);
    }

    // A firmware image for [0, end): data, erased pages, the trailer.
    static C_MemoryBlock make_image(uint8_t type, uint32_t end, uint32_t version = 0x010203)
    {
        C_MemoryBlock image(static_cast<int>(end));
        // Data fills the range up to end - 0x400: for an end of 0x1000 that is 0xC00 bytes, or 24
        // pages of 128. The i / 256 term keeps blocks of 256 bytes from being alike.
        for (uint32_t i = 0; i < end - 0x400; ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 256);
        image.fillBytes(0xFF, 0x200, 0x2FF);  // erased pages are not sent
        // The trailer starts 6 bytes before the end. With an end of 0x1000, the type is at 0xFFA
        // and version 0x010203 follows as 03 02 01.
        image[end - 6] = type;
        image[end - 5] = static_cast<uint8_t>(version);
        image[end - 4] = static_cast<uint8_t>(version >> 8);
        image[end - 3] = static_cast<uint8_t>(version >> 16);
        return image;
    }
    static void write_image(const std::filesystem::path& p, uint8_t type, uint32_t end, uint32_t version = 0x010203)
    {
        C_MemoryBlock image = make_image(type, end, version);
        ASSERT_TRUE(image.exportFile(p, 0, 0, -1, 0));
    }

    updater_environment environment()
    {
        updater_environment env;
        env.ticks = [this] { return now; };
        env.sleep = [this](unsigned ms) {
            // Sleeps are counted only while a throw is scripted, and the exception comes before
            // the clock moves. Tests reset sleeps to 0 for each run.
            if (throw_at_sleep > 0 && ++sleeps == throw_at_sleep) throw std::runtime_error("scripted failure");
            now += int64_t(ms) * 10000;
            // Called after the clock has moved, so a hook sees the new time.
            if (on_sleep) on_sleep();
        };
        env.post = [this](unsigned v, uint32_t l) { messages.push_back({v, l}); };
        env.private_temp_folder = dir / "private";
        return env;
    }

    int update(int kind = test_kind, const std::filesystem::path& file = {})
    {
        firmware_updater u(node, environment(), file.empty() ? dir / "fw.hex" : file, 5, kind);
        const int r = u.run();
        // Kept because the updater ends with this call and its image, with the stamped checksum,
        // is what the device should hold.
        last_image = u.image;
        return r;
    }

    // The programmed flash holds the image of [0, end) as it was sent.
    void expect_flash_is_image(uint32_t end)
    {
        // ASSERT stops at the first differing address instead of printing thousands of lines.
        for (uint32_t a = 0; a < end; ++a) ASSERT_EQ(device->flash[a], last_image[a]) << a;
    }

    // Picks the phase messages out of the posted ones, in the order they came.
    std::vector<int> phases() const
    {
        std::vector<int> out;
        for (const auto& m : messages)
            if ((m.lparam & 0xFFFF) == update_message::phase) out.push_back(static_cast<int>(m.value));
        return out;
    }

    scratch_folder dir;
    std::shared_ptr<test_bus> bus = std::make_shared<test_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    device_ptr node;
    test_bootloader* device = nullptr;
    int64_t now = 1;
    int throw_at_sleep = 0;
    int sleeps = 0;
    std::function<void()> on_sleep;
    std::vector<posted> messages;
    C_MemoryBlock last_image{16};
};

TEST_F(Updater, ProgramsTheDeviceAndReportsEveryPhase)
{
    ASSERT_EQ(update(), update_result::ok);
    EXPECT_FALSE(device->in_bootloader);
    // One entry and one exit show that the device was neither restarted nor told to leave twice.
    EXPECT_EQ(device->entries, 1);
    EXPECT_EQ(device->exits, 1);
    EXPECT_FALSE(bus->quiescent);
    EXPECT_EQ(device->pages_written, 24 - 2 + 1);  // erased pages are skipped, the trailer page sent
    // The stamped checksum went out with the last page.
    EXPECT_EQ(last_image[0xFFF], 0xA5 ^ [&] {
        uint8_t x = 0;
        // The checksum covers 0 to 0xFFD, the byte at 0xFFE is left out, and the result XORed with
        // 0xA5 stands at 0xFFF.
        for (uint32_t a = 0; a < 0xFFE; ++a) x ^= last_image[a];
        return x;
    }());
    expect_flash_is_image(0x1000);
    // Phase 0 marks the end and is posted twice in a normal run.
    EXPECT_EQ(phases(), (std::vector<int>{1, 2, 3, 4, 5, 0, 0}));
    int last_progress = -1;
    for (const auto& m : messages)
        if ((m.lparam & 0xFFFF) == update_message::progress) {
            // Progress may stay the same between messages but must not fall.
            EXPECT_GE(static_cast<int>(m.value), last_progress);
            last_progress = static_cast<int>(m.value);
        }
    EXPECT_EQ(last_progress, 100);
    EXPECT_FALSE(update_in_progress());
}

TEST_F(Updater, SplitPagesAfterTheMemoryBankEntry)
{
    // The fixture's device goes away here, so device must point to the new one before anything
    // reads it.
    bus->clear_devices();
    test_bootloader::config c;
    c.class_byte = 0;
    c.code_byte = 0x33;
    c.page_size = 256;
    c.variant_entry = true;
    // A nonzero mode makes the device check DTR2 before entry and join each 256-byte page from two
    // packets.
    c.protocol_mode = 1;
    c.code_value = 0x3C;  // code value A of the test values
    auto owned = std::make_unique<test_bootloader>(c);
    device = owned.get();
    bus->add_device(std::move(owned));
    // 0x4000 bytes are 64 pages of 256, so page indexes run well past those of the small image.
    write_image(dir / "v3.hex", 0x42, 0x4000);
    ASSERT_EQ(update(split_page_kind, dir / "v3.hex"), update_result::ok);
    expect_flash_is_image(0x4000);
    EXPECT_EQ(device->exits, 1);
}

struct fault_case {
    // Becomes part of the test name, so it may hold only letters and digits.
    const char* name;
    std::function<void(test_bootloader&)> script;
    int expected;
};

class UpdaterFaults : public Updater, public ::testing::WithParamInterface<fault_case> {};

// Each fault must give its own code and still end the phases, quiescent mode and the exclusive
// claim. The second run shows that the fault left the device in a state from which an update
// works.
TEST_P(UpdaterFaults, EachEndsWithItsCodeAndASecondRunSucceeds)
{
    GetParam().script(*device);
    EXPECT_EQ(update(), GetParam().expected);
    EXPECT_EQ(phases().back(), 0);
    EXPECT_FALSE(bus->quiescent) << "quiescent mode left on";
    EXPECT_FALSE(update_in_progress());

    // dropped is device state and not part of the script, so it needs its own reset. Flash and the
    // bootloader flag stay as the failed run left them.
    device->script = {};
    device->dropped = false;
    messages.clear();
    EXPECT_EQ(update(), update_result::ok);
    expect_flash_is_image(0x1000);
    EXPECT_FALSE(device->in_bootloader);
}

// The faults follow the course of an update: code frame, presence, erase, page writes and exit
// each have a failure.
const fault_case fault_cases[] = {
    {"Silence", [](test_bootloader& d) { d.script.silent = true; }, update_result::security_code},
    {"NoPresence", [](test_bootloader& d) { d.script.no_presence = true; }, update_result::enter_failed},
    {"AnsweredLengthFrame", [](test_bootloader& d) { d.script.answers_length = true; }, update_result::erase_failed},
    {"UnconfirmedErase", [](test_bootloader& d) { d.script.never_erases = true; }, update_result::erase_failed},
    {"LeavesDuringErase", [](test_bootloader& d) { d.script.leaves_on_erase = true; }, update_result::left_during_erase},
    {"StillInBootloader", [](test_bootloader& d) { d.script.ignores_exit = true; }, update_result::still_in_bootloader},
    {"DropsOutAtPage7", [](test_bootloader& d) { d.script.drop_after_pages = 7; }, update_result::block_failed},
};

INSTANTIATE_TEST_SUITE_P(Scripts, UpdaterFaults, ::testing::ValuesIn(fault_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Updater, LinkLostAtABlockFailsAndTheNextRunReentersTheBootloader)
{
    bus->before = [&](long n) {
        // After ten pages the current frame and those after it are lost. The check for 0 keeps the
        // first number.
        if (device->pages_written == 10 && bus->lost_from == 0) bus->lost_from = n;
    };
    EXPECT_EQ(update(), update_result::block_failed);
    EXPECT_TRUE(device->in_bootloader);  // left as it was: recoverable
    bus->before = nullptr;
    bus->lost_from = 0;
    // Clears the offline marks a lost link can leave, so the second run may send again.
    network->set_offline(false);
    node->set_offline(false);
    EXPECT_EQ(update(), update_result::ok);
    expect_flash_is_image(0x1000);
    // The device never left the bootloader, so the second code frame was confirmed without
    // counting as an entry.
    EXPECT_EQ(device->entries, 1);  // entered once, found running the second time
}

TEST_F(Updater, AnExceptionAtAnyStepIsAFailureAndLeavesNothingOn)
{
    // The numbers are counts of sleeps, spread so that the exception strikes at different points
    // of the run. Every run starts with the device as the one before left it.
    for (int k : {1, 3, 10, 40, 60, 80}) {
        throw_at_sleep = k;
        sleeps = 0;
        messages.clear();
        EXPECT_EQ(update(), update_result::unexpected) << k;
        EXPECT_EQ(phases().back(), 0) << k;
        EXPECT_FALSE(bus->quiescent) << k;
        EXPECT_FALSE(update_in_progress()) << k;
    }
    // 0 turns the throwing off for the final run.
    throw_at_sleep = 0;
    EXPECT_EQ(update(), update_result::ok);
    expect_flash_is_image(0x1000);
}

TEST_F(Updater, AbortIsAFailure)
{
    bus->before = [&](long) {
        // pages_written is not reset between runs, so the hook acts on the third page of the first
        // run and is removed before the second.
        if (device->pages_written == 3) bus->abort_flag = true;
    };
    EXPECT_EQ(update(), update_result::unexpected);
    bus->before = nullptr;
    EXPECT_EQ(update(), update_result::ok);
}

TEST_F(Updater, OtherSendersDuringTheBusCheck)
{
    // Three foreign frames during the check are tolerated; the fourth makes the update stop.
    for (int frames : {3, 4}) {
        int pushed = 0;
        on_sleep = [&] {
            // 10 * 10000000 units of 100 ns are 10 seconds, so in the first round a frame comes
            // about every 10 seconds. The clock is not reset, so in the second round the time is
            // already past and one comes at each sleep.
            if (pushed < frames && now > 10 * 10000000LL * (pushed + 1)) {
                std::lock_guard guard(bus->lock);
                // The low bits carry the running number, so no two events are equal. The queue is
                // shared, hence the lock.
                bus->events.push({0x01000000u | static_cast<uint32_t>(pushed), {}});
                ++pushed;
            }
        };
        const int64_t started = now;
        EXPECT_EQ(update(), frames > 3 ? update_result::bus_activity : update_result::ok) << frames;
        if (frames == 3) {
            // 600000000 units of 100 ns are 60 seconds.
            EXPECT_GE(now - started, 600000000);  // the whole minute was watched
        }
        on_sleep = nullptr;
    }
    updater_switches off;
    // Turning the check off counts as one active expert switch.
    off.no_bus_check = 1;
    EXPECT_EQ(active_expert_switches(off).size(), 1u);
}

TEST_F(Updater, FileChecksComeBeforeAnyFrame)
{
    struct file_case {
        const char* name;
        // A function and not a path, so each file is made just before its own case runs.
        std::function<std::filesystem::path()> make;
        int kind;
        int expected;
    };
    const std::vector<file_case> cases = {
        {"missing", [&] { return dir / "none.hex"; }, test_kind, update_result::file_not_opened},
        {"wrong type byte",
         [&] {
             // The target row expects type 0x42. In a plain hex file 0x43 gives wrong_device_type,
             // while a package with 0x43 gives not_compatible.
             write_image(dir / "t.hex", 0x43, 0x1000);
             return dir / "t.hex";
         },
         test_kind, update_result::wrong_device_type},
        {"kind without target", [&] { return dir / "fw.hex"; }, 222, update_result::unexpected},
        {"package of another device type",
         [&] {
             firmware_package p(package_kind::device, dir / "fw.hex", 1, 0, 0, 0, 0x43, L"Dimmer", L"basic");
             EXPECT_EQ(p.build(dir / "other.vrk"), 0);
             return dir / "other.vrk";
         },
         test_kind, update_result::not_compatible},
        {"tampered package",
         [&] {
             firmware_package p(package_kind::device, dir / "fw.hex", 1, 0, 0, 0, 0x42, L"Dimmer", L"basic");
             EXPECT_EQ(p.build(dir / "bad.vrk"), 0);
             auto bytes = read_bytes(dir / "bad.vrk");
             // A single flipped bit must be found before the content is used.
             bytes[130] ^= 1;
             write_bytes(dir / "bad.vrk", bytes);
             return dir / "bad.vrk";
         },
         test_kind, update_result::file_format},
        {"interface package for a device",
         [&] {
             // Its type byte does match; it is refused for the kind of package alone.
             firmware_package p(package_kind::interface, dir / "fw.hex", 1, 0, 0, 0, 0x42, L"USB", L"basic");
             EXPECT_EQ(p.build(dir / "if.vrk"), 0);
             return dir / "if.vrk";
         },
         test_kind, update_result::file_format},
    };
    for (const auto& c : cases) {
        const auto file = c.make();
        // The device counts each frame that reaches it, so an equal count after the run proves
        // that nothing was sent.
        const long before = device->frames;
        EXPECT_EQ(update(c.kind, file), c.expected) << c.name;
        EXPECT_EQ(device->frames, before) << c.name << ": frames were sent";
    }

    // A good package is unpacked into the private folder and leaves nothing there.
    firmware_package good(package_kind::device, dir / "fw.hex", 1, 2, 3, 0, 0x42, L"Dimmer", L"basic");
    ASSERT_EQ(good.build(dir / "good.vrk"), 0);
    EXPECT_EQ(describe_firmware_file(dir / "good.vrk"), L"Tavrish, Dimmer, 1.2.3");
    EXPECT_EQ(update(test_kind, dir / "good.vrk"), update_result::ok);
    expect_flash_is_image(0x1000);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "private"));
    // The folder must give its owner full access and nobody else any.
    EXPECT_EQ(std::filesystem::status(dir / "private").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(Updater, VersionRuleAndLegacyChecksum)
{
    // Kind 163: a file up to 1.0.39 only onto devices up to that version.
    write_image(dir / "v1039.hex", 0x42, 0x1000, 0x010027);
    // Versions hold one byte a part: 0x010027 is 1.0.39, 0x010100 is 1.1.0 and 0x01001E is 1.0.30.
    // The old file is refused on 1.1.0 and accepted on 1.0.30.
    node->set_firmware_version(0x010100);
    EXPECT_EQ(update(163, dir / "v1039.hex"), update_result::not_compatible);
    node->set_firmware_version(0x01001E);
    EXPECT_EQ(update(163, dir / "v1039.hex"), update_result::ok);
    write_image(dir / "v110.hex", 0x42, 0x1000, 0x010100);
    // A file newer than 1.0.39 is outside the rule, so the same device takes it.
    node->set_firmware_version(0x010100);
    EXPECT_EQ(update(163, dir / "v110.hex"), update_result::ok);

    // A legacy image (low nibble 0) with a wrong word checksum is refused.
    firmware_secrets s = installed_firmware_secrets();
    // Differs from the row of the fixture only in the seventh value, 0x00 in place of 0x01, which
    // selects the legacy check.
    s.target_rows[test_kind] = "0x0042,0x21,5,0,0x1000,0x0FFA,0x00,128,1,0,0,1,0";
    install_firmware_secrets(s);
    EXPECT_EQ(update(), update_result::file_format);
    // The same file passes once no_type_check is set. The lambda is called on the spot, to change
    // one switch in a fresh environment.
    firmware_updater expert(node, [&] {
        auto env = environment();
        env.switches.no_type_check = 1;
        return env;
    }(), dir / "fw.hex", 5, test_kind);
    EXPECT_EQ(expert.run(), update_result::ok);
}

// Entry is addressed to each device, but the packets after it carry only the shared class byte.
// Both devices therefore take the same pages from a single pass.
TEST_F(Updater, SeveralDevicesOfOneKindAreProgrammedTogether)
{
    test_bootloader::config c;
    c.short_address = 6;
    auto owned = std::make_unique<test_bootloader>(c);
    test_bootloader* second = owned.get();
    bus->add_device(std::move(owned));
    // The node's address 6 must match the second device's config.
    const device_ptr other = network->get_or_add_sub_device(1, 6, device_class::control_gear);
    firmware_updater u(network, environment(), dir / "fw.hex", 255, test_kind);
    EXPECT_EQ(u.run_for_devices({node, other}), update_result::ok);
    last_image = u.image;
    expect_flash_is_image(0x1000);
    // The second flash is compared here, as expect_flash_is_image() looks at the first device
    // alone.
    for (uint32_t a = 0; a < 0x1000; ++a) ASSERT_EQ(second->flash[a], last_image[a]) << a;
    EXPECT_EQ(device->exits, 1);
    EXPECT_EQ(second->exits, 1);
    EXPECT_FALSE(bus->quiescent);

    // None enters: nothing is erased.
    device->script.silent = second->script.silent = true;
    firmware_updater none(network, environment(), dir / "fw.hex", 255, test_kind);
    // A group with no device entering gives enter_failed, where a single silent device gives
    // security_code.
    EXPECT_EQ(none.run_for_devices({node, other}), update_result::enter_failed);
}

TEST_F(Updater, OneUpdateAtATime)
{
    // The test takes the exclusive claim itself, so the update must give up before sending a
    // frame; once it is released, an update runs again.
    ASSERT_TRUE(try_begin_exclusive_update());
    EXPECT_EQ(update(), update_result::already_running);
    EXPECT_EQ(device->frames, 0);
    end_exclusive_update();
    EXPECT_EQ(update(), update_result::ok);
}

TEST_F(Updater, JobWaitsForAStoppingLocalizeButNotForOthers)
{
    update_job job;
    job.nodes = {node};
    job.path = dir / "fw.hex";
    job.short_address = 5;
    job.kind = test_kind;
    // The environment reads on_sleep through the fixture when it sleeps, so hooks set later still
    // apply to this job.
    job.environment = environment();

    ASSERT_TRUE(bus->set_io_operation(true, "Read memory banks"));
    // Another operation holds the bus, and the job gives up instead of waiting for it.
    EXPECT_EQ(run_update_job(job, nullptr), update_result::bus_busy);
    bus->set_io_operation(false, "");

    ASSERT_TRUE(bus->set_io_operation(true, "Localize"));
    int waits = 0;
    on_sleep = [&] {
        // Ends the localize operation at the third sleep, so the job has to wait and then go on.
        if (++waits == 3) bus->set_io_operation(false, "");
    };
    messages.clear();
    EXPECT_EQ(run_update_job(job, nullptr), update_result::ok);
    EXPECT_EQ(messages.back().value, 0u);
    // Comparing the whole value also shows that the index in the high bits is 0 for a single
    // target.
    EXPECT_EQ(messages.back().lparam, uint32_t(update_message::finished));
    on_sleep = nullptr;

    // A localize operation that never stops: bounded.
    ASSERT_TRUE(bus->set_io_operation(true, "Localize"));
    // With no hook to end the operation, the job must stop waiting by itself. Simulated time makes
    // that quick.
    EXPECT_EQ(run_update_job(job, nullptr), update_result::bus_busy);
    bus->set_io_operation(false, "");
}

TEST_F(Updater, SeveralNetworksOneAfterAnother)
{
    auto second_bus = std::make_shared<test_bus>();
    second_bus->slow_mode = false;
    auto owned = std::make_unique<test_bootloader>(test_bootloader::config{});
    test_bootloader* second = owned.get();
    second_bus->add_device(std::move(owned));
    auto second_network = std::make_shared<CDALINetwork>();
    second_network->set_bus_interface(second_bus);
    // Both devices have address 5; they do not clash because each network has its own bus.
    second_network->get_or_add_sub_device(1, 5, device_class::control_gear);
    network->name = L"Hall";
    second_network->name = L"Office";

    update_job job;
    // The nodes are whole networks here, so the short address picks the device in each.
    job.nodes = {network, second_network};
    job.path = dir / "fw.hex";
    job.short_address = 5;
    job.kind = test_kind;
    job.environment = environment();
    std::wstring summary;
    // Several networks give this code even when all went well; the outcome of each one is in the
    // summary.
    EXPECT_EQ(run_update_job(job, &summary), update_result::multiple_networks);
    EXPECT_EQ(summary, L"Multiple networks Update results:\n\nHall : Data loaded OK.\nOffice : Data loaded OK.");
    EXPECT_EQ(device->exits, 1);
    EXPECT_EQ(second->exits, 1);
    // Every message carries the combined index, those of the single updates included.
    for (const auto& m : messages) EXPECT_EQ(m.lparam >> 16, update_message::combined_index);
    EXPECT_EQ(messages.back().value, unsigned(update_result::multiple_networks));
    EXPECT_EQ(messages.back().lparam & 0xFFFF, uint32_t(update_message::finished));
}

}  // namespace
