// The HID bootloader update against a peer process that plays the
// interface's HID bootloader over a report-preserving socket (the same
// report interface a hidraw node gives), and the checks of the interface
// package before anything is sent.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "common/firmware/firmware_package.h"
#include "common/firmware/tests/file_peer.h"
#include "common/firmware/tests/test_secrets.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/firmware/firmware_updater.h"
#include "configurator/model/dali_network.h"

namespace {

using namespace test_peer;

// The end is exclusive: 0x0800 gives 2048 bytes, the last at 0x07FF.
constexpr uint32_t peer_start = 0x0000, peer_end = 0x0800;
const std::filesystem::path peer_script = std::filesystem::path(FIRMWARE_UPDATE_TEST_DIR) / "hid_peer.py";

// The peer process and its end of the link.
class hid_peer {
public:
    // Starts the Python peer with its link on descriptor 3 and its standard output on a pipe, then
    // waits for its ready message. SOCK_SEQPACKET keeps message borders, so one send is one
    // receive, as with HID reports.
    explicit hid_peer(const std::string& mode)
    {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        const std::string fd_text = std::to_string(3), script = peer_script.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            // dup2 clears the close-on-exec flag on the new descriptor, but does nothing when both
            // numbers are the same. If the link is already 3, the flag must be cleared by hand or
            // exec would close it.
            if (sv[1] == 3)
                ::fcntl(3, F_SETFD, 0);
            else
                ::dup2(sv[1], 3);
            ::dup2(out[1], 1);
            ::execlp("python3", "python3", script.c_str(), fd_text.c_str(), mode.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(sv[1]);
        ::close(out[1]);
        fd_ = sv[0];
        output_ = out[0];
        // A loaded machine can take seconds to start the interpreter.
        pollfd p{fd_, POLLIN, 0};
        char ready[8];
        // The ready message is exactly 5 bytes; a timeout, a closed link or another length is
        // reported as a failed start.
        if (::poll(&p, 1, 30000) != 1 || ::recv(fd_, ready, sizeof ready, 0) != 5)
            ADD_FAILURE() << "the HID peer (python3 " << peer_script << ") did not start";
    }
    ~hid_peer()
    {
        // Closing our end first lets a peer that still reads see the end of the link; otherwise
        // finish() could wait forever. After take() the updater owns the descriptor and nothing is
        // closed here.
        if (fd_ >= 0) ::close(fd_);
        finish();
        ::close(output_);
    }
    // The updater takes this end.
    int take() { return std::exchange(fd_, -1); }
    // What the peer printed at its end; waits for it.
    std::string finish()
    {
        // The output is read to its end before waitpid, since a peer blocked on a full pipe would
        // never exit. pid_ becomes -1 afterwards, so a second call, such as the destructor's, just
        // returns the stored text.
        if (pid_ > 0) {
            char buf[8192];
            ssize_t n;
            while ((n = ::read(output_, buf, sizeof buf)) > 0) text_.append(buf, size_t(n));
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                ADD_FAILURE() << "the HID peer (python3 " << peer_script << ") failed: status " << status;
        }
        return text_;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int output_ = -1;
    std::string text_;
};

bool has(const std::string& json, const std::string& piece) { return json.find(piece) != std::string::npos; }

// Runs the whole updater with a scripted environment: simulated time, a made-up list of bootloader
// devices and the peer's socket in place of a real device.
class HidBootloader : public ::testing::Test {
protected:
    void SetUp() override
    {
        firmware_secrets s = test_firmware_secrets();
        // These ids must equal the ones list_hid_bootloaders compares in update(), or no
        // bootloader would be listed.
        s.usb_vendor_id = 0x1209;
        s.hid_bootloader_product_id = 0x7A02;
        install_firmware_secrets(s);
        bus->slow_mode = false;
        network->set_bus_interface(bus);
        // Without a / 256 the pattern would repeat every 256 bytes. With it, address 0 holds 0 and
        // address 0x100 holds 1, so misplaced pages are noticed.
        for (uint32_t a = peer_start; a < peer_end; ++a) image[a] = static_cast<uint8_t>(a * 29 + a / 256);
        ASSERT_TRUE(image.exportFile(dir / "interface.hex", 0, peer_start, peer_end - 1, 0));
        write_package(L"DALI USB mini");
    }

    // Overwrites the same package file, so a test can change the product name between runs.
    void write_package(const std::wstring& product)
    {
        firmware_package p(package_kind::interface, dir / "interface.hex", 1, 2, 3, 0, 0, product, L"interface");
        ASSERT_EQ(p.build(dir / "interface.vrk"), 0);
    }

    // Gives the updater's result code. present is how many bootloaders are listed; with a null
    // peer, opening one fails but is still counted.
    int update(hid_peer* peer, int present = 1)
    {
        updater_environment env;
        env.ticks = [this] { return now; };
        // The clock counts units of 100 ns, so 1 ms is 10000. Sleeping just moves it on.
        env.sleep = [this](unsigned ms) { now += int64_t(ms) * 10000; };
        env.post = [this](unsigned v, uint32_t l) {
            // The low 16 bits of the second value tell the kind of message; other kinds are
            // ignored here.
            if ((l & 0xFFFF) == update_message::progress) progress.push_back(static_cast<int>(v));
        };
        env.private_temp_folder = dir / "private";
        env.switches.enable_usb_update = usb_switch;
        env.list_hid_bootloaders = [present](uint16_t vendor, uint16_t product) {
            std::vector<std::string> out;
            if (vendor == 0x1209 && product == 0x7A02)
                for (int i = 0; i < present; ++i) out.push_back("/dev/hidraw-peer" + std::to_string(i));
            return out;
        };
        env.open_hid_bootloader = [this, peer](const std::string&, std::string*) -> std::unique_ptr<hid_report_port> {
            ++opened;
            if (!peer) return nullptr;
            return hid_report_port_on_fd(peer->take());
        };
        // Counts the request and reports 0 to the updater.
        env.generic_data = [this](uint8_t*, int) { return ++generic_calls, 0; };
        env.interface_identity = [this](CDALINetwork&) { return identity; };
        firmware_updater u(network, env, dir / "interface.vrk", 255, target_kind::usb_hid);
        return u.run();
    }

    scratch_folder dir;
    C_MemoryBlock image{0x10000};
    std::shared_ptr<DALISimBus> bus = std::make_shared<DALISimBus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    std::optional<std::pair<std::wstring, int>> identity = std::pair{std::wstring(L"DALI USB mini"), 3};
    int usb_switch = 0;
    // Neither counter is reset by update(), so a test that checks a single run sets it to 0 first.
    int opened = 0;
    int generic_calls = 0;
    int64_t now = 1;
    std::vector<int> progress;
};

TEST_F(HidBootloader, WritesVerifiesAndLeaves)
{
    hid_peer peer("ok");
    EXPECT_EQ(update(&peer), 0);
    const std::string out = peer.finish();
    EXPECT_TRUE(has(out, "\"leave\": true")) << out;
    // The peer prints its memory as lower-case hex, so all 2048 bytes must appear as one run of
    // 4096 characters.
    std::string expected;
    for (uint32_t a = peer_start; a < peer_end; ++a) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", image[a]);
        expected += hex;
    }
    EXPECT_TRUE(has(out, expected)) << out;
    // 64 reads for 2048 bytes is 32 bytes a read, with the range read once.
    EXPECT_TRUE(has(out, "\"reads\": 64")) << out;
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Progress ends between 50 and 99, and the check below wants values inside the first half too,
    // so one jump at the end would not pass.
    EXPECT_LT(progress.back(), 100);
    EXPECT_GE(progress.back(), 50);
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](int p) { return p > 0 && p < 50; }));
    // Nothing unpacked stays behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "private"));
}

TEST_F(HidBootloader, FailuresGiveTheirCodesAndStillLeaveTheBootloader)
{
    {
        hid_peer peer("no_pages");
        // The run stops before the first write, yet the peer must still be told to leave.
        EXPECT_EQ(update(&peer), 26);
        const std::string out = peer.finish();
        EXPECT_TRUE(has(out, "\"leave\": true")) << out;
        EXPECT_TRUE(has(out, "\"writes\": 0")) << out;
    }
    {
        hid_peer peer("bad_echo");
        EXPECT_EQ(update(&peer), 4);
        const std::string out = peer.finish();
        EXPECT_TRUE(has(out, "\"leave\": true")) << out;
        EXPECT_TRUE(has(out, "\"writes\": 3")) << out;
        EXPECT_TRUE(has(out, "\"reads\": 0")) << out;  // no verification after a bad block
    }
    // Two bootloaders: neither is opened.
    opened = 0;
    EXPECT_EQ(update(nullptr, 2), 22);
    EXPECT_EQ(opened, 0);
    // None appears after the request through the generic data.
    EXPECT_EQ(update(nullptr, 0), 23);
    // The count covers all four runs of this test: where a bootloader was already listed, no
    // request to start one was sent.
    EXPECT_EQ(generic_calls, 1);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "private"));
}

TEST_F(HidBootloader, ThePackageMustFitTheInterface)
{
    struct package_case {
        const wchar_t* product;
        int interface_kind;
        int usb_switch;
        bool accepted;
    };
    // The interface reports the name DALI USB mini in every case, so rows with another product
    // pass only through the interface kind (5 does, 4 does not) or the switch value 9.
    const package_case cases[] = {
        {L"DALI USB mini", 3, 0, true},
        {L"DALI USB other", 3, 0, false},
        {L"ZOZU VOD aziz", 5, 0, true},
        {L"ZOZU VOD aziz", 4, 0, false},
        {L"DALI USB other", 3, 9, true},
    };
    for (const auto& c : cases) {
        // Copying wide characters one by one into a narrow string works because these names are
        // plain ASCII.
        SCOPED_TRACE(std::string(c.product, c.product + wcslen(c.product)) + " kind " + std::to_string(c.interface_kind));
        write_package(c.product);
        identity = std::pair{std::wstring(L"DALI USB mini"), c.interface_kind};
        usb_switch = c.usb_switch;
        generic_calls = 0;
        // No bootloader appears, so an accepted package ends with 23 after
        // the request to start it; a refused one before anything is sent.
        const int r = update(nullptr, 0);
        EXPECT_EQ(r, c.accepted ? 23 : 17);
        EXPECT_EQ(generic_calls, c.accepted ? 1 : 0);
    }
    // Files that are no package are refused first.
    std::ofstream(dir / "interface.vrk", std::ios::binary) << "not a package";
    generic_calls = 0;
    // usb_switch is still 9 from the last case, so even that switch does not let a broken file
    // through.
    EXPECT_EQ(update(nullptr, 0), 16);
    EXPECT_EQ(generic_calls, 0);
}

}  // namespace
