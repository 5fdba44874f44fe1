// The firmware batch check on the virtual bus: candidates, the version
// refresh, per-bus workers with their retries and reports, the unpacked
// image in its private file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <mutex>

#include "common/compression/container.h"
#include "common/crypto/ciphers.h"
#include "configurator/bus/sim_bus.h"
#include "common/text/text.h"
#include "configurator/catalogue/firmware_check.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/network_list.h"
#include "configurator/simulation/sim_dali2_gear.h"

namespace {

namespace fs = std::filesystem;

// Packs the bytes with brotli and takes the SHA-256 over the unpacked bytes, not over the
// container, so the digest can only be compared once the image is unpacked. The result is a
// consistent image; a test that wants a refusal damages one member of it afterwards.
configured_firmware_image make_image(const std::vector<uint8_t>& bytes)
{
    configured_firmware_image image;
    image.container = compression::pack_container(compression::codec::brotli, bytes);
    sha256_compute(image.digest.data(), bytes.data(), static_cast<int>(bytes.size()));
    return image;
}

unsigned mode_of(const fs::path& p)
{
    // Zeroed first, because the result of stat is not looked at: a path that cannot be read then
    // gives mode 0 and fails the comparison with 0600 or 0700.
    struct stat st{};
    ::stat(p.c_str(), &st);
    // The mask drops the file type bits, so a file and a folder are both compared by their
    // permissions alone.
    return st.st_mode & 0777;
}

// Gives each test an empty folder named after the process id, so that two test processes do not
// share one. The private folder below it is only named here, not created: the code under test has
// to create it, which is why its mode 0700 can be checked.
class FirmwareCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("catalogue_fw_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        private_folder = folder / "private";
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // Configured images are kept outside the fixture and would outlive the test. The test that
        // expects no candidates without an image depends on this reset.
        clear_embedded_firmware_images();
        fs::remove_all(folder);
    }
    fs::path folder, private_folder;
};

TEST_F(FirmwareCheck, TheImageIsUnpackedIntoAnOwnerOnlyFile)
{
    const std::vector<uint8_t> bytes(3000, 0x5A);
    const fs::path path = write_embedded_firmware_file(make_image(bytes), private_folder);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.parent_path(), private_folder);
    EXPECT_TRUE(path.filename().string().starts_with("qel_fw_upd_"));
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(mode_of(private_folder), 0700u);
    EXPECT_EQ(fs::file_size(path), bytes.size());
    // Removed before the refused cases, so that the empty folder checked below says something
    // about them.
    fs::remove(path);

    configured_firmware_image wrong = make_image(bytes);
    // One flipped bit is enough: the container still unpacks to the same 3000 bytes, but they no
    // longer match the digest.
    wrong.digest[0] ^= 1;
    EXPECT_TRUE(write_embedded_firmware_file(wrong, private_folder).empty());
    EXPECT_TRUE(fs::is_empty(private_folder)) << "nothing is left of a refused image";

    // A header that claims more than the bound is refused before unpacking.
    configured_firmware_image big = make_image(bytes);
    // Rebuilds the header in its stored order: magic, codec, unpacked size, packed size. Only the
    // unpacked size is changed, to one byte past the bound. The payload is copied from the old
    // header's end, since the new header may have another length.
    std::vector<uint8_t> forged{compression::container_magic, static_cast<uint8_t>(compression::codec::brotli)};
    compression::leb128_write(forged, max_image_bytes + 1);
    const compression::container_header h = compression::read_container_header(big.container);
    compression::leb128_write(forged, h.packed_size);
    forged.insert(forged.end(), big.container.begin() + static_cast<long>(h.header_size), big.container.end());
    big.container = forged;
    EXPECT_TRUE(write_embedded_firmware_file(big, private_folder).empty());
    EXPECT_TRUE(write_embedded_firmware_file({}, private_folder).empty());
}

// The DALI-2 presence detector row: type 438, product code 94, 5.0.0..5.0.2
// to 5.0.3 (family 161).
constexpr size_t pd2_row = 5;

// One network on a virtual bus, in the list that the batch check walks. The tree's node and the
// simulated twin are separate: the node holds what was known before the run, the twin what the bus
// answers during it.
struct bus_bench {
    bus_bench()
    {
        bus->slow_mode = false;
        network->set_bus_interface(bus);
        list.networks.push_back(network);
    }
    // Makes a node for a 5.0.1 device in any case, but a twin only on request. Without a twin
    // nothing answers at the address, which is how a test gets a device that misses the version
    // refresh.
    device_ptr add(uint8_t address, bool with_twin)
    {
        if (with_twin) {
            auto g = std::make_unique<SimDALI2Gear>();
            g->set_short_address(address);
            DALI2MemoryBank& b0 = g->get_bank(0);
            b0[0] = uint8_t{0xA4};
            // The twin's version lies in three bytes of bank 0: major at 0x09, minor at 0x0A,
            // build at 0x8D. With 5, 0 and 1 it is 5.0.1, inside the row's range; 0x8C holds the
            // product code that the row asks for.
            b0[0x09] = uint8_t{5};
            b0[0x0A] = uint8_t{0};
            b0[0x8C] = uint8_t{94};
            b0[0x8D] = uint8_t{1};
            // The raw pointer is taken before the move hands the twin to the bus. The bus owns it
            // from then on, so the pointer may be used only while the bench lives.
            twins[address] = g.get();
            bus->add_device(std::move(g));
        }
        device_ptr d = network->get_or_add_sub_device(438, address, 0);
        d->short_address = address;
        d->product_code = 94;
        d->version_number = 8;
        d->set_valid(device_valid::product_code | device_valid::version_number);
        d->set_firmware_version(0x050001);
        d->name = L"PD " + std::to_wstring(address);
        return d;
    }
    std::shared_ptr<DALISimBus> bus = std::make_shared<DALISimBus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    std::map<uint8_t, SimDALI2Gear*> twins;
};

// Plays the user interface and keeps what it was told. The callbacks capture this object by
// pointer, so it must stay in place until the run is over.
struct recorded_ui {
    firmware_check_ui ui()
    {
        firmware_check_ui u;
        // Blocks like a modal dialog until the run calls the closing function it was given. The
        // promise lives in this frame, so the run must close exactly once: without the call the
        // test hangs, and a second set_value would throw.
        u.run_modal = [this](const std::wstring& text, const std::function<void(std::function<void()>)>& start) {
            modal_text = text;
            std::promise<void> closed;
            start([&closed] { closed.set_value(); });
            closed.get_future().wait();
        };
        // Answers 1 to go ahead and leaves the device list as it is, so every device asked about
        // is also chosen.
        u.confirm = [this](const std::wstring& q, std::vector<device_ptr>& devices) {
            question = q;
            asked = devices.size();
            return 1;
        };
        u.post_progress = [this](unsigned w, uint32_t l) {
            // Progress may be posted from the bus workers, hence the lock. The tests read the
            // posts without it, after the run has returned.
            std::lock_guard guard(lock);
            posts.emplace_back(w, l);
        };
        u.report = [this](const std::wstring& text, bool error) {
            report = text;
            report_error = error;
        };
        return u;
    }
    std::mutex lock;
    std::vector<std::pair<unsigned, uint32_t>> posts;
    std::wstring modal_text, question, report;
    size_t asked = 0;
    bool report_error = false;
};

// The device fits the row, but no image is configured for that row, so it is no candidate. The
// empty loader is therefore never called.
TEST_F(FirmwareCheck, NothingIsOfferedWithoutAConfiguredImage)
{
    bus_bench b;
    b.add(3, true);
    recorded_ui r;
    const firmware_check_result result = run_firmware_batch_check(b.list, r.ui(), {}, private_folder);
    EXPECT_EQ(result.candidates, 0);
    EXPECT_TRUE(r.modal_text.empty()) << "no dialog at all";
}

TEST_F(FirmwareCheck, UpdatesTheChosenDevicesBusByBus)
{
    const std::vector<uint8_t> image_bytes(2048, 0xA5);
    configure_embedded_firmware_image(pd2_row, make_image(image_bytes));
    bus_bench b;
    device_ptr good = b.add(3, true);
    device_ptr stubborn = b.add(4, true);
    device_ptr gone = b.add(5, false);   // no answer: left out of this run only
    device_ptr unaddressed = b.add(6, false);
    // Still counted as a candidate, but it cannot be reached without an address. Of the four
    // candidates only addresses 3 and 4 get as far as the question.
    unaddressed->short_address = no_short_address;

    recorded_ui r;
    std::vector<uint16_t> keys;
    int loads = 0;
    // The scripted bootloader: the image arrives in its private file, the
    // device at address 4 never takes it.
    const group_loader loader = [&](CDALINetwork&, const fs::path& image, uint32_t family, uint16_t key,
                                    const std::vector<device_ptr>& devices) {
        ++loads;
        keys.push_back(key);
        EXPECT_EQ(family, 161u);
        EXPECT_EQ(mode_of(image), 0600u);
        EXPECT_EQ(fs::file_size(image), image_bytes.size());
        for (const device_ptr& d : devices)
            if (d->short_address == 3) {
                // Taking the image is played by raising the twin's build byte from 1 to 3, so that
                // the next version read gives 5.0.3.
                DALI2MemoryBank& b0 = b.twins[3]->get_bank(0);
                b0[0x8D] = uint8_t{3};
            }
        // Reports success for the device at address 4 as well. That it is not counted as updated
        // shows that the count comes from the version read back, not from this result.
        return 0;
    };
    const firmware_check_result result = run_firmware_batch_check(b.list, r.ui(), loader, private_folder);
    EXPECT_EQ(result.candidates, 4);
    EXPECT_EQ(r.modal_text, L"Checking devices firmware version");
    EXPECT_EQ(r.asked, 2u);
    EXPECT_NE(r.question.find(L"2 Ger\u00E4te"), std::wstring::npos) << r.question;
    EXPECT_NE(r.question.find(L"PD 3 (A3)"), std::wstring::npos);
    EXPECT_EQ(result.chosen, 2);
    EXPECT_EQ(result.updated, 1);
    EXPECT_EQ(result.error_state, 0);
    // Three loads in all mean that the first one served both devices: loading them one by one
    // would have taken one for address 3 and three for address 4.
    EXPECT_EQ(loads, 3) << "the stubborn device is tried three times";
    // The version is split in the node: major and minor in one word, 5.0 as 0x0500, and the build
    // apart from it.
    EXPECT_EQ(good->firmware, 0x0500);
    EXPECT_EQ(good->build, 3);
    EXPECT_FALSE(gone->is_offline()) << "a missed answer leaves the device usable";
    EXPECT_EQ(r.report, L"1 devices successfully updated from 2.");
    EXPECT_FALSE(r.report_error);
    ASSERT_FALSE(r.posts.empty());
    EXPECT_EQ(r.posts.front(), (std::pair<unsigned, uint32_t>{0u | 2u << 16 | 1u << 24, 3u}));
    std::vector<unsigned> updated_counts;
    for (const auto& [w, l] : r.posts)
        if ((l & 0xFFFF) == 4) updated_counts.push_back(w);
    // One count for each load: the first brings device 3 up to date, the two retries nobody. Their
    // sum is the 1 in the result.
    EXPECT_EQ(updated_counts, (std::vector<unsigned>{1, 0, 0}));
    EXPECT_TRUE(fs::is_empty(private_folder)) << "the temporary file is removed";
}

// A loader result of 2 ends the run at once: one load instead of three tries, and the 2 is handed
// on as the error state. The report still opens with the count, followed by a blank line and the
// explanation.
TEST_F(FirmwareCheck, DevicesWithoutSoftwareStopTheRun)
{
    configure_embedded_firmware_image(pd2_row, make_image(std::vector<uint8_t>(100, 1)));
    bus_bench b;
    b.add(3, true);
    recorded_ui r;
    int loads = 0;
    const firmware_check_result result = run_firmware_batch_check(
        b.list, r.ui(), [&](CDALINetwork&, const fs::path&, uint32_t, uint16_t, const std::vector<device_ptr>&) {
            ++loads;
            return 2;
        },
        private_folder);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(result.error_state, 2);
    EXPECT_TRUE(r.report_error);
    EXPECT_NE(r.report.find(L"0 devices successfully updated from 1.\n\n"), std::wstring::npos);
    EXPECT_EQ(r.report.find(L"kontaktieren"), std::wstring::npos) << "no support address: no contact sentence";
}

TEST_F(FirmwareCheck, TheReportOfDevicesWithoutSoftwareNamesTheSupport)
{
    configure_embedded_firmware_image(pd2_row, make_image(std::vector<uint8_t>(100, 1)));
    bus_bench b;
    b.add(3, true);
    recorded_ui r;
    // A copy that gets a support address added; its other callbacks still write into r.
    firmware_check_ui ui = r.ui();
    ui.support_address = [] { return std::wstring(L"help@example.org"); };
    run_firmware_batch_check(
        b.list, ui, [](CDALINetwork&, const fs::path&, uint32_t, uint16_t, const std::vector<device_ptr>&) { return 2; },
        private_folder);
    EXPECT_TRUE(r.report.ends_with(L"kontaktieren Sie bitte help@example.org.")) << wstring_to_utf8(r.report);
}

// The accepted form needs a name before the @ and a dot inside the domain, not at its end. Spaces,
// quotes, angle brackets and an underscore in the domain are refused.
TEST(FirmwareSupport, OnlyPlainMailAddressesAreShown)
{
    struct entry {
        const wchar_t* text;
        bool plain;
    };
    const entry cases[] = {
        {L"help@example.org", true},        {L"first.last+fw@mail.example.de", true},
        {L"", false},                       {L"@example.org", false},
        {L"help@localhost", false},         {L"help@example.org.", false},
        {L"a b@example.org", false},        {L"help@example.org\" onclick=\"x", false},
        {L"<script>@example.org", false},   {L"help@exa_mple.org", false},
        {L"javascript:alert(1)//@x.org", false},
    };
    for (const entry& c : cases) EXPECT_EQ(is_plain_mail_address(c.text), c.plain) << wstring_to_utf8(c.text);
    EXPECT_TRUE(support_contact_sentence(L"").empty());
}

// Six devices at addresses 0 to 5: the question names A0 to A4 and counts the sixth as "1
// weitere".
TEST(FirmwareQuestion, FiveLinesThenTheRest)
{
    std::vector<device_ptr> devices;
    for (uint8_t a = 0; a < 6; ++a) {
        devices.push_back(std::make_shared<CDALIDevice>(438, a, 0));
        devices.back()->name = L"D";
    }
    const std::wstring q = firmware_update_question(devices);
    EXPECT_NE(q.find(L"D (A4)"), std::wstring::npos);
    EXPECT_EQ(q.find(L"D (A5)"), std::wstring::npos);
    EXPECT_NE(q.find(L"... und 1 weitere"), std::wstring::npos);
    // A single device checks the singular wording.
    devices.resize(1);
    EXPECT_NE(firmware_update_question(devices).find(L"1 Ger\u00E4t mit"), std::wstring::npos);
}

}  // namespace
