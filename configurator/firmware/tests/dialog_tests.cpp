/*
 * Runs the firmware dialogs against simulated interfaces and devices, and checks the picture
 * helpers and the digest directly. The dialog tests put data on a simulated flash or bus, operate
 * the real widgets, and then compare both the texts shown and the bytes that arrived at the
 * device. Pauses in the updates run on a counter instead of real time. Hooks and firmware secrets
 * are global to the process, so a test that installs callbacks capturing its own variables has to
 * replace them before those variables go. An answer to a message box must be scheduled before the
 * click that opens the box.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include "common/firmware/tests/file_peer.h"
#include "common/firmware/tests/test_secrets.h"
#include "configurator/bus_io/interface_flash.h"
#include "configurator/bus_io/tests/scripted_interface.h"
#include "configurator/firmware/bootloader_target.h"
#include "configurator/firmware/device_selection_dialog.h"
#include "configurator/firmware/firmware_download_dialog.h"
#include "configurator/settings/bus_settings.h"
#include "common/crypto/ciphers.h"
#include "configurator/firmware/firmware_services.h"
#include "configurator/firmware/flash_browser_dialog.h"
#include "configurator/firmware/picture_resources.h"
#include "configurator/firmware/tests/test_bootloader.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/network_list.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/sha1_digest.h"

namespace {

using namespace test_peer;

// QApplication keeps references to argc and argv, so these are static like the object itself. It
// is created on the first call and shared by the later ones, as Qt allows one instance at a time.
// The platform has to be chosen before construction; a value already in the environment wins over
// offscreen.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "configurator_firmware_dialog_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Presses a button of the next message box that opens, as the user would.
void answer_next_message_box(QMessageBox::StandardButton button, std::wstring* text = nullptr)
{
    // The timer fires inside the event loop that the modal box runs, so this must be called before
    // the action that opens the box. The string behind text is written only then and has to live
    // that long.
    QTimer::singleShot(20, [button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // No box is up yet, so try again in another 20 ms; this repeats until one opens.
            answer_next_message_box(button, text);
            return;
        }
        if (text) *text = box->text().toStdWString();
        // A box without the wanted button is accepted instead, so that the test does not hang in
        // it.
        box->button(button) ? box->button(button)->click() : box->accept();
    });
}

bool wait_until(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition that came true during the last event round
    // still counts as success.
    return done();
}

TEST(FlashBrowser, ListsFilesSizesTimesAndUsageOfTheInterfaceFlash)
{
    app();
    flash_peer flash(4096, 256, 0x10);
    auto bus = std::make_shared<scripted_interface>(11, 2000);
    bus->flash = &flash;
    bus->log_requests = false;
    bool mounted = false;
    // The file system has to exist before the two files can be written.
    ASSERT_TRUE(format_flash_file_system(*bus, mounted));
    const std::string a(5000, 'a'), b = "hello";
    const auto stamp = std::chrono::system_clock::from_time_t(1700000000);
    ASSERT_TRUE(write_flash_file(*bus, "/config.bin", reinterpret_cast<const uint8_t*>(a.data()), a.size(), stamp));
    ASSERT_TRUE(write_flash_file(*bus, "/notes.txt", reinterpret_cast<const uint8_t*>(b.data()), b.size(), stamp));

    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    auto settings = std::make_shared<DALIBusSettings>();
    network->settings = settings;

    {
        // The flash already holds two files, but the settings do not yet report a flash, so the
        // dialog must stay empty.
        InternalFlashFileBrowserDialog no_flash(network);
        EXPECT_EQ(no_flash.file_list()->topLevelItemCount(), 0);
        EXPECT_TRUE(no_flash.usage_label()->text().isEmpty());
    }
    settings->has_flash = 1;
    settings->set_valid(bus_settings_valid::flash);
    // A new dialog is built after the settings changed, over the same bus and files.
    InternalFlashFileBrowserDialog dialog(network);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.path_box()->text(), QStringLiteral("/"));
    QStringList names;
    for (int i = 0; i < dialog.file_list()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = dialog.file_list()->topLevelItem(i);
        names << item->text(0);
        EXPECT_NE(item->text(0), QStringLiteral("."));
        EXPECT_NE(item->text(0), QStringLiteral(".."));
        if (item->text(0) == QStringLiteral("config.bin")) {
            EXPECT_EQ(item->text(1).toStdWString(), default_byte_size_text(5000));
            // File times count 100 ns steps from 1601: 1700000000 s is 17000000000000000 steps,
            // plus 116444736000000000 for the years up to 1970, together 133444736000000000.
            EXPECT_EQ(item->text(2).toStdWString(), default_file_time_text(1700000000ull * 10000000 + 116444736000000000ull));
        }
    }
    // Sorted so that the check does not depend on the order in which the flash lists its files.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("config.bin"), QStringLiteral("notes.txt")}));
    int used = 0, total = 0;
    // The expected usage is read from the flash itself, because the space taken includes more than
    // the 5005 bytes of content.
    ASSERT_TRUE(get_flash_usage(*bus, used, total));
    EXPECT_EQ(total, 4096 * 256);
    EXPECT_EQ(dialog.usage_label()->text().toStdWString(),
              default_byte_size_text(used) + L"/" + default_byte_size_text(total));
    // The bar takes a fraction from 0 to 1, not a percentage.
    EXPECT_DOUBLE_EQ(dialog.usage_bar()->level, double(used) / total);

    // A flash that stops answering: the list empties, the usage says so.
    bus->flash = nullptr;
    dialog.refresh();
    EXPECT_EQ(dialog.file_list()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.usage_label()->text(), QStringLiteral("no information"));
    // 49152 / 1024 is 48 and has no decimal; 1048576 is 1024 * 1024 and is shown with one.
    EXPECT_EQ(default_byte_size_text(49152) + L"/" + default_byte_size_text(1048576), L"48 KB/1.0 MB");
}

// Gives each test a simulated bus with one bootloader device at address 5, a matching network
// node, a HEX file and an updater environment with a simulated clock. The table row, the image and
// the kind chosen in a test have to agree, otherwise the update does not fit the device.
class UpdateDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        firmware_secrets s = test_firmware_secrets();
        // The row for kind 100: type 0x42, range 0 to 0x1000, type byte at 0x0FFA. The image below
        // is therefore 0x1000 long and carries 0x42 at 0xFFA.
        s.target_rows[100] = "0x0042,0x21,5,0,0x1000,0x0FFA,0x01,128,1,0,0,1,0";
        install_firmware_secrets(s);
        bus->slow_mode = false;
        auto owned = std::make_unique<test_bootloader>(test_bootloader::config{});
        // Taken before the move; the bus owns the device from then on, and the pointer is good
        // only as long as the bus keeps it.
        device = owned.get();
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        node = network->get_or_add_sub_device(1, 5, device_class::control_gear);
        C_MemoryBlock image(0x1000);
        // A pattern that can be recomputed from the address alone, so a test can check any byte of
        // the device's flash.
        for (int i = 0; i < 0xC00; ++i) image[i] = static_cast<uint8_t>(i * 5);
        image[0xFFA] = 0x42;
        ASSERT_TRUE(image.exportFile(dir / "fw.hex", 0, 0, -1, 0));
        // The callbacks capture the fixture, so the hook must not outlive it; TearDown puts the
        // default back.
        firmware_dialog_hooks().make_environment = [this] {
            updater_environment env;
            env.ticks = [this] { return now.load(); };
            // One tick is 100 ns, so a pause of 20 ms moves the clock on by 200000 and returns at
            // once.
            env.sleep = [this](unsigned ms) { now += int64_t(ms) * 10000; };
            env.private_temp_folder = dir / "private";
            return env;
        };
    }
    void TearDown() override { firmware_dialog_hooks().make_environment = [] { return default_updater_environment(); }; }

    scratch_folder dir;
    std::shared_ptr<DALISimBus> bus = std::make_shared<DALISimBus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    device_ptr node;
    test_bootloader* device = nullptr;
    // Atomic because the callbacks that read and advance it may run on another thread than the
    // test.
    std::atomic<int64_t> now{1};
};

TEST_F(UpdateDialog, AUserUpdatesADeviceFromItsPage)
{
    CFirmwareDownload dialog(nullptr, 5);
    dialog.model().add_device(node);
    // Selects the table row that SetUp installed under 100.
    dialog.model().kind = 100;
    dialog.init();
    dialog.show();
    EXPECT_EQ(dialog.address_label()->text(), QStringLiteral("A5"));
    EXPECT_FALSE(dialog.device_combo()->isEnabled());  // preset by the page
    EXPECT_FALSE(dialog.progress_bar()->isVisible());
    dialog.set_file_name((dir / "fw.hex").wstring());

    std::wstring asked;
    // Armed first, because the click returns only after the question has been answered.
    answer_next_message_box(QMessageBox::Yes, &asked);
    dialog.start_button()->click();
    EXPECT_NE(asked.find(L"Möchten Sie wirklich fortfahren?"), std::wstring::npos);
    // The update goes on after the click has returned, and the dialog cannot be closed meanwhile.
    EXPECT_FALSE(dialog.close_button()->isEnabled());
    // Events have to be processed while waiting, since the end of the update reaches the widgets
    // through the event loop.
    ASSERT_TRUE(wait_until([&] { return !dialog.model().running; })) << dialog.status_label()->text().toStdString();
    EXPECT_EQ(dialog.status_label()->text(), QStringLiteral("Data loaded OK."));
    EXPECT_TRUE(dialog.start_button()->isEnabled());
    EXPECT_TRUE(dialog.close_button()->isEnabled());
    EXPECT_FALSE(dialog.progress_bar()->isVisible());
    EXPECT_EQ(device->exits, 1);
    // 0x123 * 5 is 0x5AF, of which the byte 0xAF is stored.
    EXPECT_EQ(device->flash[0x123], static_cast<uint8_t>(0x123 * 5));
    // Holds although the update has ended, as the dialog object lives to the end of the test.
    EXPECT_TRUE(firmware_dialog_open());
}

TEST_F(UpdateDialog, StartRefusesWithoutADeviceOrATypeNumber)
{
    // Address 255 stands for all devices and is shown as Broadcast, where 5 was shown as A5.
    CFirmwareDownload dialog(nullptr, 255);
    dialog.model().nodes = {network};
    dialog.init();
    EXPECT_EQ(dialog.address_label()->text(), QStringLiteral("Broadcast"));
    // These five kinds must not be offered for choice; a failure prints the one that was found.
    for (int i = 0; i < dialog.device_combo()->count(); ++i) {
        const int k = dialog.device_combo()->itemData(i).toInt();
        EXPECT_TRUE(k != 86 && k != 87 && k != 223 && k != 230 && k != 231) << k;
    }
    std::wstring shown;
    answer_next_message_box(QMessageBox::Ok, &shown);
    dialog.start_button()->click();
    EXPECT_EQ(shown, L"Please choose a device");
    // The refusal comes before any worker is started, so nothing has been sent to a device.
    EXPECT_FALSE(dialog.model().worker_started);

    // The universal group: an empty type number starts nothing.
    firmware_dialog_hooks().make_environment = [] {
        updater_environment env = default_updater_environment();
        // Set before the next dialog is built, which then offers the additional group. TearDown
        // undoes the replaced hook.
        env.switches.universal_bootloaders_enable = 1;
        return env;
    };
    CFirmwareDownload universal(nullptr, 5);
    universal.init();
    // An assertion rather than an expectation, since index 7 below exists only with eight groups.
    ASSERT_EQ(universal.group_combo()->count(), 8);
    universal.group_combo()->setCurrentIndex(7);
    EXPECT_FALSE(universal.type_edit()->isHidden());
    // With a device chosen, the refusal tested above no longer applies and the empty type number
    // is the only obstacle left.
    universal.device_combo()->setCurrentIndex(1);
    universal.start_button()->click();
    // This error appears in the status line and not in a message box, so no answer was scheduled.
    EXPECT_EQ(universal.status_label()->text(), QStringLiteral("Error: Tavrish Device Type not specified."));
    EXPECT_FALSE(universal.model().worker_started);
}

TEST(DeviceSelection, TabsFollowTheirNetworksAndTicksSurviveTabChanges)
{
    app();
    DALINetworkList list;
    auto hall = std::make_shared<CDALINetwork>();
    // Exactly 20 characters; the tab keeps the first 16 and adds an ellipsis.
    hall->name = L"Hall of twenty chars";
    auto office = std::make_shared<CDALINetwork>();
    office->name = L"Office";
    list.networks = {hall, office};
    const device_ptr lamp = hall->get_or_add_sub_device(1, 3, device_class::control_gear);
    // One byte for each part of the version: 0x010203 is shown as 1.2.3, and 0x010400 below as
    // 1.4.0.
    lamp->set_firmware_version(0x010203);
    const device_ptr unread = office->get_or_add_sub_device(1, 4, device_class::control_gear);
    const device_ptr other = office->get_or_add_sub_device(1, 9, device_class::control_gear);
    // Only the lamp has a known latest version. The callback refers to local variables and is
    // replaced at the end of the test.
    device_selection_hooks().latest_firmware_for_device = [&](const CDALIDevice& d) {
        return d.id == lamp->id ? std::optional<uint32_t>(0x010400) : std::nullopt;
    };

    // A network that no longer exists sits between the two in id order.
    const int gone = static_cast<int>(std::max(hall->id, office->id) + 1000);
    fw_selection_map selection;
    // The entries do not state whether they are selected; those left alone come back as 1.
    selection[static_cast<int>(hall->id)] = {{1, static_cast<int>(lamp->id)}};
    selection[gone] = {{1, 77}};
    selection[static_cast<int>(office->id)] = {{1, static_cast<int>(unread->id)}, {1, static_cast<int>(other->id)}};

    fw_update_device_selection_dialog dialog(list, selection);
    // Three networks are in the selection but only two in the list, and the unknown one gets no
    // tab.
    ASSERT_EQ(dialog.tabs()->count(), 2);
    // The tab order is not assumed: the tab data holds the network id, which tells the two apart.
    const int office_tab = dialog.tabs()->tabData(0).toInt() == static_cast<int>(office->id) ? 0 : 1;
    const int hall_tab = 1 - office_tab;
    EXPECT_EQ(dialog.tabs()->tabText(hall_tab), QString::fromStdWString(L"Hall of twenty c…"));
    // Visiting the hall first makes the step to the office a real tab change, whichever tab was
    // current at the start.
    dialog.tabs()->setCurrentIndex(hall_tab);
    dialog.tabs()->setCurrentIndex(office_tab);
    ASSERT_EQ(dialog.device_list()->topLevelItemCount(), 2);
    // This device has neither a version read from it nor a known latest one, so both columns show
    // their placeholders.
    EXPECT_EQ(dialog.device_list()->topLevelItem(0)->text(1), QStringLiteral("n/a"));
    EXPECT_EQ(dialog.device_list()->topLevelItem(0)->text(2), QStringLiteral("???"));
    // The second row is the device at address 9, in the order of the selection entries; the result
    // is checked at index 1 accordingly.
    dialog.device_list()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    dialog.tabs()->setCurrentIndex(hall_tab);
    EXPECT_EQ(dialog.device_list()->topLevelItem(0)->text(1), QStringLiteral("1.2.3"));
    EXPECT_EQ(dialog.device_list()->topLevelItem(0)->text(2), QStringLiteral("1.4.0"));
    dialog.tabs()->setCurrentIndex(office_tab);
    // The list shows one network at a time and is filled anew on a tab change, so the unticked
    // state must have been stored in the selection.
    EXPECT_EQ(dialog.device_list()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(dialog.device_list()->topLevelItem(0)->checkState(0), Qt::Checked);

    const auto& result = dialog.selection();
    EXPECT_EQ(result.at(static_cast<int>(office->id))[1].selected, 0);
    EXPECT_EQ(result.at(static_cast<int>(office->id))[0].selected, 1);
    EXPECT_EQ(result.at(static_cast<int>(hall->id))[0].selected, 1);
    // The entry of the network without a tab is passed through unchanged instead of being dropped.
    EXPECT_EQ(result.at(gone)[0].selected, 1);
    device_selection_hooks().latest_firmware_for_device = [](const CDALIDevice&) { return std::optional<uint32_t>(); };
}

TEST(PictureResources, GreyCopyEncodersAndRoundedCorners)
{
    app();
    QImage red(2, 2, QImage::Format_ARGB32);
    red.fill(qRgba(255, 0, 0, 200));
    const QImage grey = greyscale_copy(red);
    // 0.3 * 255 is 76.5, so the tolerance of 1 admits either way of rounding.
    EXPECT_NEAR(qRed(grey.pixel(0, 0)), 76, 1);
    EXPECT_EQ(qRed(grey.pixel(0, 0)), qBlue(grey.pixel(0, 0)));
    EXPECT_EQ(qAlpha(grey.pixel(1, 1)), 200);
    EXPECT_GE(get_encoder_clsid(L"image/png"), 0);
    // The lookup compares exactly, so capitals do not match.
    EXPECT_EQ(get_encoder_clsid(L"IMAGE/PNG"), -1);
    EXPECT_FALSE(load_bitmap_from_pictdata_resource(12345));  // no registry, no resource

    QImage canvas(40, 30, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    const QBrush blue(Qt::blue);
    draw_rounded_rect(p, &blue, 0, 0, 40, 30, 0xFF000000, 50);  // diameter limited to the height
    // The painter has to let go of the image before its pixels are read.
    p.end();
    // The corner circle has its centre near (15, 15) and a radius of 15, while this pixel is about
    // 20 away.
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 255));  // the corner stays outside
    EXPECT_EQ(canvas.pixel(20, 15), qRgb(0, 0, 255));
    EXPECT_NE(describe_font(QFont(QStringLiteral("Liberation Sans"), 9)).find(L", 9, Regular, Point"), std::wstring::npos);
}

// Each added value replaces the digest by SHA1(digest) xor SHA1(value), starting from SHA1 of the
// first string. The script computes the same chain independently, with the number as four
// little-endian bytes and the text as UTF-16 little-endian without a terminator.
TEST(Sha1Digest, ThePicturesFingerprintChainsAsHashlibComputesIt)
{
    ASSERT_TRUE(have_program("python3"));
    sha1_digest d = sha1_digest::construct_from_cstring("first");
    d.add_value(int32_t(1));
    d.add_wstring(L"Grün");
    const std::string expected = run(
        "python3 -c \"import hashlib,struct\n"
        "h=lambda b: hashlib.sha1(b).digest()\n"
        "d=h(b'first')\n"
        "for p in [struct.pack('<i',1), 'Grün'.encode('utf-16-le')]:\n"
        "  d=bytes(a^b for a,b in zip(h(d),h(p)))\n"
        "print(d.hex())\"");
    // The script's print ends with a line break, which is added here to match.
    EXPECT_EQ(d.to_hex() + "\n", expected);
    sha1_digest empty;
    // Adding zero bytes must not start a digest: it stays absent and does not become the SHA1 of
    // nothing.
    empty.add_bytes("x", 0);
    EXPECT_FALSE(empty.present());
}

// A simulated DALI-2 gear on the virtual bus, updated through the dialog
// with nothing but the simulation hooks the firmware side installs.
TEST(SimulatedGearUpdate, ADali2GearTakesItsFirmwareThroughTheDialog)
{
    app();
    scratch_folder dir;
    firmware_secrets s = test_firmware_secrets();
    // DALI-2 gear of type 0x42 with the bank entry of variant 3 (0 .. 0x4000,
    // pages of 256 sent in halves).
    s.target_rows[101] = "0x8042,0,0,0,0,0,0x01,256,1,0,1,1,3";
    // The code byte of variant 3 is the presence id given to the gear below; the two must be equal
    // for the gear to be found.
    s.code_bytes["variant3"] = 0x33;
    install_firmware_secrets(s);
    install_firmware_simulation_hooks();

    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = false;
    auto owned = std::make_unique<SimDALI2Gear>();
    // The reference is taken before ownership moves to the bus and is used after the update to
    // inspect the gear.
    SimDALI2Gear& gear = *owned;
    gear.set_short_address(5);
    gear.descriptor.identification = 0x4242;
    gear.descriptor.kind = 3;
    gear.descriptor.entry_word = 0x42;
    gear.descriptor.presence_id = 0x33;
    gear.descriptor.frame_class = 0;
    // The range 0 to 0x4000 and the block size of 256 match the variant and the row, and the image
    // built below has the same length.
    gear.descriptor.image_start = 0;
    gear.descriptor.image_end = 0x4000;
    gear.descriptor.block_size = 256;
    gear.descriptor.bootloader_mode = 1;
    gear.get_bank(0)[0] = 0x20;     // last cell of bank 0
    gear.get_bank(0)[2] = 0xC5;     // up to the bank of the bootloader entry
    gear.get_bank(0)[0x11] = 3;     // the bootloader variant the gear reports
    bus->add_device(std::move(owned));
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    device_ptr node = network->get_or_add_sub_device(1, 5, device_class::control_gear);

    C_MemoryBlock image(0x4000);
    // i * 11 alone repeats every 256 bytes, so all pages would look alike and a page written to
    // the wrong place would go unnoticed. Adding i / 256 shifts each page by one: page 0 starts
    // with 0, page 1 with 1.
    for (int i = 0; i < 0x3000; ++i) image[i] = static_cast<uint8_t>(i * 11 + i / 256);
    image[0x3FFA] = 0x42;  // type, then version 1.2.3
    image[0x3FFB] = 3;
    image[0x3FFC] = 2;
    image[0x3FFD] = 1;
    ASSERT_TRUE(image.exportFile(dir / "gear.hex", 0, 0, -1, 0));

    std::atomic<int64_t> now{1};
    // The callbacks refer to local variables of this test, so the default is put back once the
    // dialog is gone.
    firmware_dialog_hooks().make_environment = [&] {
        updater_environment env;
        env.ticks = [&] { return now.load(); };
        env.sleep = [&](unsigned ms) { now += int64_t(ms) * 10000; };
        env.private_temp_folder = dir / "private";
        return env;
    };
    {
        CFirmwareDownload dialog(nullptr, 5);
        dialog.model().add_device(node);
        dialog.model().kind = 101;
        dialog.init();
        dialog.show();
        dialog.set_file_name((dir / "gear.hex").wstring());
        answer_next_message_box(QMessageBox::Yes);
        dialog.start_button()->click();
        // The limit of 30 s is real time; the updater's own pauses only advance the simulated
        // clock.
        ASSERT_TRUE(wait_until([&] { return !dialog.model().running; }, 30000));
        EXPECT_EQ(dialog.status_label()->text().toStdString(), "Data loaded OK.");
    }
    firmware_dialog_hooks().make_environment = [] { return default_updater_environment(); };
    EXPECT_FALSE(gear.active);
    // Compares the patterned part byte by byte and stops at the first difference, printing its
    // address.
    for (int i = 0; i < 0x3000; ++i) ASSERT_EQ(gear.image[i], image[i]) << i;

    // The enciphered images of other kinds: the hook undoes the updater's
    // cipher block by block and leaves erased blocks alone.
    std::vector<uint8_t> plain(0x1000, 0xFF);
    // The first eight blocks of 256 carry data and the other eight stay 0xFF, so both the
    // enciphered and the erased case occur.
    for (int i = 0; i < 0x800; ++i) plain[i] = static_cast<uint8_t>(i * 3);
    std::vector<uint8_t> sent = plain;
    // The range is given here by its last address 0xFFF, for the hook below by its end 0x1000;
    // both cover the whole buffer.
    ASSERT_TRUE(encrypt_image_range(sent.data(), sent.size(), 0, 0xFFF, 256, image_cipher::xtea, true));
    // Makes sure the cipher changed something, as otherwise the round trip would prove nothing.
    EXPECT_NE(sent, plain);
    ASSERT_TRUE(simulation_hooks().decipher_image_blocks(sent, 0, 0x1000, 256));
    EXPECT_EQ(sent, plain);
    // A range of 0x2000 reaches past the 0x1000 bytes of the buffer and is refused.
    EXPECT_FALSE(simulation_hooks().decipher_image_blocks(sent, 0, 0x2000, 256));
}


// The simulated phase dimmer finds its bootloader in the loader's row of its
// bootloader kind, with the range and code byte of the row's variant, as
// the updater would use them; without the row it has none.
TEST(SimulatedGearUpdate, APhaseDimmerTakesItsBootloaderFromTheLoadersRow)
{
    firmware_secrets s = test_firmware_secrets();
    install_firmware_secrets(s);
    install_firmware_simulation_hooks();
    // The dimmer looks for its row when it is constructed, so each check builds a new one after
    // the secrets have been installed.
    EXPECT_EQ(SimDALI_PD2().descriptor.identification, 0) << "no row: no bootloader";
    EXPECT_EQ(SimDALI_PD2().image.size(), dali_bootloader_interface::image_size);

    // The last field names variant 21. The row's own code and range fields do not count then: 0x11
    // gives way to the variant's 0x33, and the zero range to 0 .. 0xF000.
    s.target_rows[SimDALI_PD2::bootloader_identification] = "0x8042,0x11,0,0,0,0,0x21,256,1,0,1,0,21";
    s.code_bytes["variant21"] = 0x33;
    install_firmware_secrets(s);
    const SimDALI_PD2 dimmer(0x5100000001ull);
    const bootloader_descriptor& d = dimmer.descriptor;
    EXPECT_EQ(d.identification, SimDALI_PD2::bootloader_identification);
    EXPECT_EQ(d.entry_word, 0x8042);
    EXPECT_EQ(d.presence_id, 0x33) << "the variant's code byte";
    EXPECT_EQ(d.frame_class, 0);
    EXPECT_EQ(d.image_start, 0u);
    EXPECT_EQ(d.image_end, 0xF000u) << "the variant's range";
    // Six bytes before the end of the range: 0xF000 - 6.
    EXPECT_EQ(d.loader_offset, 0xEFFAu);
    EXPECT_EQ(d.loader_format, 0x21);
    // This and the next four checks follow the last five fields of the row in order: 1, 0, 1, 0,
    // 21.
    EXPECT_EQ(d.block_size, 256u);
    EXPECT_TRUE(d.loader_flag_a);
    EXPECT_FALSE(d.loader_flag_b);
    EXPECT_EQ(d.bootloader_mode, 1);
    EXPECT_FALSE(d.loader_flag_c);
    EXPECT_EQ(d.kind, 21);
    EXPECT_EQ(dimmer.image.size(), 0xF000u);

    // A row of no variant keeps its own range; an unreadable row is none.
    s.target_rows[SimDALI_PD2::bootloader_identification] = "0x0042,0x21,5,0x100,0x1000,0x0FFA,0x01,128,1,0,0,1,0";
    install_firmware_secrets(s);
    // The last field is 0, so code and range come from the row: 0x21 and 0x100 .. 0x1000. The
    // image is sized by the end address, 0x1000, and not by the 0xF00 bytes between start and end.
    EXPECT_EQ(SimDALI_PD2().descriptor.image_start, 0x100u);
    EXPECT_EQ(SimDALI_PD2().descriptor.presence_id, 0x21);
    EXPECT_EQ(SimDALI_PD2().image.size(), 0x1000u);
    // Two fields instead of thirteen; such a row counts as missing.
    s.target_rows[SimDALI_PD2::bootloader_identification] = "0x0042,0x21";
    install_firmware_secrets(s);
    EXPECT_EQ(SimDALI_PD2().descriptor.identification, 0);
    EXPECT_FALSE(simulation_hooks().find_bootloader_descriptor(target_kind::usb_hid)) << "no bus device's loader";
    // The secrets are global, so the plain test set is put back for whatever runs next in this
    // process.
    install_firmware_secrets(test_firmware_secrets());
}
}  // namespace
