// From the window to the gear, over the network interface kinds: the real
// program and a bus server the test starts, the interface chosen in the
// library's own selection dialog as a user chooses it, the network and its
// lines in the tree, the addressing wizard, and a gear's page read and
// written. Behind each interface a peer of that kind speaks its protocol on
// loopback and hands its DALI frames to gear written from IEC 62386-102;
// the tests compare the page with what those gear hold.
//
// The interface kinds listen on fixed ports (the gateway's Modbus port 502,
// the controller's web server on 80): the test program makes a network
// namespace of its own before anything else runs, so these ports and the
// loopback are the test's alone, whatever else runs on the machine. The bus
// server it starts inherits the namespace.

#include "configurator/app/tests/first_use_walk.h"

#include "access_library/cloud/tests/cloud_test_support.h"

#include <QCheckBox>
#include <QSlider>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "configurator/addressing/addressing_texts.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/pages/device_info/gear_levels_page.h"
#include "server/transports/network/tests/fake_gateway.h"
#include "server/transports/network/tests/fake_plc.h"
#include "server/transports/opcua/tests/opcua_peer.h"
#include "platform/registry/registry.h"
#include "server/transports/peers/iec_gear_bus.h"
#include "server/transports/websocket/tests/ws_test_peer.h"

namespace {

// Made before main, while the process has a single thread: every thread
// and every process started later shares the namespace. An empty text when
// it stands, else why not.
std::string enter_own_network_namespace()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("no network namespace of the test's own (needs CAP_SYS_ADMIN): ") + std::strerror(errno);
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return std::string("no socket in the new namespace: ") + std::strerror(errno);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string error;
    if (::ioctl(s, SIOCGIFFLAGS, &request) != 0) error = "the loopback of the namespace is missing";
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (error.empty() && ::ioctl(s, SIOCSIFFLAGS, &request) != 0)
        error = std::string("the loopback does not come up: ") + std::strerror(errno);
    ::close(s);
    return error;
}

const std::string namespace_error = enter_own_network_namespace();

// The GTIN of the gear behind the peers: the maker's DALI-2 LED driver, a
// product the program has its main page for (a gear of a product it does
// not know is recorded as unknown gear and gets the plain gear page).
constexpr uint64_t led_driver_gtin = 4260000071010ull;

// A few gear on one DALI line, none addressed, each with its random address.
std::vector<iec_gear::gear> unaddressed_gear(uint64_t first_serial, std::initializer_list<uint32_t> random)
{
    std::vector<iec_gear::gear> out;
    uint64_t serial = first_serial;
    for (uint32_t r : random) out.push_back(iec_gear::dali2_led_gear(led_driver_gtin, serial++, r));
    return out;
}

// The multi-line gateway's DALI lines: a DALI block (registers 100..105)
// carried out on the gear of the line its unit names, the answer block
// (registers 101..105) as the gateway gives it. Units 1, 2, 4 and 8 are the
// lines 0..3 (the line mask); unit 0 is the gateway itself.
class gateway_lines {
public:
    iec_gear::gear_bus line[4];

    test_peer::fake_gateway::dali_line handler()
    {
        return [this](const uint8_t* b, uint8_t unit) { return carry_out(b, unit); };
    }
    std::vector<uint8_t> units_seen()
    {
        std::lock_guard guard(lock_);
        return units_;
    }

private:
    std::array<uint8_t, 10> carry_out(const uint8_t* b, uint8_t unit)
    {
        {
            std::lock_guard guard(lock_);
            if (std::find(units_.begin(), units_.end(), unit) == units_.end()) units_.push_back(unit);
        }
        int index = -1;
        for (int n = 0; n < 4; ++n)
            if (unit == (1 << n)) index = n;
        // Block marker 0x12, then flags, frame kind, data, DTR byte and device type.
        if (b[0] != 0x12 || index < 0) return test_peer::answer_block(1, 0);
        const uint8_t flags = b[2], kind = b[3];
        const uint16_t frame = uint16_t(b[6] << 8 | b[7]);
        iec_gear::gear_bus& bus = line[index];
        // Kind 3 is a 16-bit forward frame; the gear on these lines hear no other.
        if (kind != 3) return test_peer::answer_block(1, 0);
        if (flags & 0x10) bus.forward(uint16_t(0xA300 | b[8]));               // DTR0 first
        if (flags & 0x04) bus.forward(uint16_t((frame & 0xFF00) | 0x21), true); // STORE ACTUAL LEVEL IN DTR0
        if (flags & 0x08) bus.forward(uint16_t(0xC100 | b[10]));              // ENABLE DEVICE TYPE
        const int answer = bus.forward(frame, (flags & 0x20) != 0);
        if (answer == iec_gear::gear_bus::no_answer) return test_peer::answer_block(1, 0);
        // Answer kind 7 carries a bus fault; its code 3 is no result code of its own: a framing error.
        if (answer == iec_gear::gear_bus::collision) return test_peer::answer_block(7, 3);
        return test_peer::answer_block(2, uint32_t(answer));
    }

    std::mutex lock_;
    std::vector<uint8_t> units_;
};

// The gateway's system information, registers 20..51 of unit 0: the name in
// data bytes 0..28, the serial number in 32..35, the firmware in 42 and 43.
void give_identity(test_peer::fake_gateway& gateway, const std::string& name, uint32_t serial)
{
    std::array<uint8_t, 64> info{};
    std::copy(name.begin(), name.end(), info.begin());
    for (int i = 0; i < 4; ++i) info[size_t(32 + i)] = uint8_t(serial >> (8 * (3 - i)));
    info[42] = 7;  // minor
    info[43] = 2;  // major
    for (int r = 0; r < 32; ++r) gateway.set_register(0, uint16_t(20 + r), uint16_t(info[size_t(2 * r)] << 8 | info[size_t(2 * r + 1)]));
}

class WindowToBus : public FirstUseMainJob {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(namespace_error.empty()) << namespace_error;
        FirstUse::SetUp();
    }

    // "Bus Interface…", then in the library's dialog the "Netzwerk" radio,
    // the network kind, the address (and the second field, where the kind
    // has one) and OK. The time from OK to the network in the tree goes to
    // `ok_to_tree`.
    std::shared_ptr<CDALINetwork> choose_network(int kind, const QString& address, const QString& second,
                                                 std::chrono::milliseconds& ok_to_tree, const QString& third = {})
    {
        std::set<uint32_t> before;
        {
            std::lock_guard guard(doc().list.mutex);
            for (const auto& n : doc().list.networks) before.insert(n->id);
        }
        std::chrono::steady_clock::time_point ok_at;
        modal_driver<QDialog> driver("CSelectCOM", [&](QDialog& dialog) {
            auto* network = dialog.findChild<QRadioButton*>("radio_network");
            auto* kinds = dialog.findChild<QComboBox*>("kind_list");
            auto* field = dialog.findChild<QLineEdit*>("address");
            auto* second_field = dialog.findChild<QLineEdit*>("second");
            auto* third_field = dialog.findChild<QLineEdit*>("function");
            auto* ok = dialog.findChild<QPushButton*>("ok");
            if (!network || !kinds || !field || !ok || !second_field) {
                ADD_FAILURE() << "the selection dialog lacks its network controls";
                dialog.reject();
                return;
            }
            network->click();
            EXPECT_TRUE(kinds->isEnabled()) << "the network radio enables the kinds";
            const int row = kinds->findData(kind);
            EXPECT_GE(row, 0) << "the dialog offers network kind " << kind;
            kinds->setCurrentIndex(row);
            emit kinds->activated(row);
            EXPECT_TRUE(field->isVisible()) << "the kind shows its address field";
            field->setText(address);
            if (!second.isEmpty()) {
                EXPECT_TRUE(second_field->isVisible());
                second_field->setText(second);
            }
            if (!third.isEmpty()) {
                EXPECT_TRUE(third_field && third_field->isVisible());
                if (third_field) third_field->setText(third);
            }
            ok_at = std::chrono::steady_clock::now();
            ok->click();
        });
        QAction* command = window().action(251);
        EXPECT_TRUE(command && command->isEnabled()) << "the bus menu offers the interface choice";
        if (!command) return nullptr;
        command->trigger();
        EXPECT_TRUE(driver.ran) << "the command opens the library's selection dialog";
        std::shared_ptr<CDALINetwork> added;
        const bool shown = wait_for(
            [&] {
                {
                    std::lock_guard guard(doc().list.mutex);
                    for (const auto& n : doc().list.networks)
                        if (!before.count(n->id)) added = n;
                }
                return added && tree().tree_model().find_network_item(added->id).isValid();
            },
            20s);
        ok_to_tree = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ok_at);
        EXPECT_TRUE(shown) << "the chosen interface's network is in the tree";
        return shown ? added : nullptr;
    }

    // The gear of `line` by short address, once the wizard recorded them.
    std::map<uint8_t, device_ptr> gear_of(CDALINetwork& line)
    {
        std::map<uint8_t, device_ptr> out;
        for (const device_ptr& d : line.get_children())
            if (d->device_class == device_class::control_gear && d->short_address < 64) out[d->short_address] = d;
        return out;
    }

    // The page the property view shows for the gear once the tree click has
    // shown it and its read on selection has ended: the main device page
    // of gear the program knows, the plain gear page of others.
    BaseDevicePage* open_page(const device_ptr& gear)
    {
        click_device(gear->id);
        BaseDevicePage* page = nullptr;
        EXPECT_TRUE(wait_for([&] {
            page = shown_page() ? shown_device_page(shown_page()) : nullptr;
            return page && page->device_id == gear->id &&
                   (dynamic_cast<dali_gear_main_page*>(page) || dynamic_cast<gear_levels_page*>(page));
        })) << "the gear's page shows, not "
            << (shown_page() ? (shown_device_page(shown_page()) ? typeid(*shown_device_page(shown_page())).name()
                                                                : typeid(*shown_page()).name())
                             : "nothing")
            << " (type " << gear->type << ", class " << gear->device_class << ", settings "
            << (gear->settings ? typeid(*gear->settings).name() : "none") << ")";
        wait_for([] { return QApplication::activeModalWidget() == nullptr; });
        wait_for([] { return false; }, 200ms);
        return page;
    }

    struct timed {
        size_t frames = 0;
        std::chrono::milliseconds time{};
    };

    // Read or Write from the property view's bar, counted on the gear's bus.
    timed press(QAbstractButton* button, BaseDevicePage& page, iec_gear::gear_bus& bus, std::chrono::seconds limit = 60s)
    {
        timed out;
        EXPECT_TRUE(button->isEnabled());
        bus.reset_frame_count();
        const auto start = std::chrono::steady_clock::now();
        page.operation_result = -999;
        button->click();
        EXPECT_TRUE(wait_for([&] { return page.operation_result != -999 && QApplication::activeModalWidget() == nullptr; }, limit))
            << "the operation ends";
        out.time = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        out.frames = bus.frames_seen();
        return out;
    }

    // The level fields of the two page kinds: the main page shows levels as
    // numbers ("MASK" for 255), the plain gear page puts them on sliders.
    static bool is_main(BaseDevicePage& page) { return dynamic_cast<dali_gear_main_page*>(&page) != nullptr; }
    static QString level_text(uint8_t level) { return level == 255 ? QStringLiteral("MASK") : QString::number(level); }
    static QString shown_level(BaseDevicePage& page, const char* name)
    {
        if (is_main(page)) {
            auto* edit = page.findChild<QLineEdit*>(name);
            return edit ? edit->text() : QStringLiteral("(no field %1)").arg(name);
        }
        const QString slider_name = QString(name) + (QString(name).endsWith("level") ? "_slider" : "_level_slider");
        auto* slider = page.findChild<QSlider*>(slider_name);
        return slider ? level_text(uint8_t(slider->value())) : QStringLiteral("(no slider %1)").arg(slider_name);
    }
    static void set_level(BaseDevicePage& page, const char* name, int level)
    {
        if (is_main(page)) {
            auto* edit = page.findChild<QLineEdit*>(name);
            ASSERT_TRUE(edit) << name;
            edit->setText(QString::number(level));
            emit edit->textEdited(edit->text());
            emit edit->editingFinished();
            return;
        }
        auto* slider = page.findChild<QSlider*>(QString(name) + "_slider");
        ASSERT_TRUE(slider) << name;
        slider->setValue(level);
    }
    // A scene as the page shows it against the gear's level. The plain page
    // shows percent: IEC 62386-102's curve, X = 10^((n - 1) / (253/3) - 1) %.
    static void expect_scene(BaseDevicePage& page, int n, uint8_t level)
    {
        if (is_main(page)) {
            auto* edit = page.findChild<QLineEdit*>(QString("scene_%1").arg(n));
            ASSERT_TRUE(edit);
            EXPECT_EQ(edit->text(), level_text(level)) << "scene " << n;
            return;
        }
        auto* box = page.findChild<QCheckBox*>(QString("scene_box_%1").arg(n));
        auto* edit = page.findChild<QLineEdit*>(QString("scene_edit_%1").arg(n));
        ASSERT_TRUE(box && edit);
        if (level == 255) {
            EXPECT_TRUE(!box->isChecked() || edit->text() == "MASK") << "scene " << n << " is MASK";
            return;
        }
        EXPECT_TRUE(box->isChecked()) << "scene " << n;
        const double percent = level == 0 ? 0.0 : std::pow(10.0, (level - 1) / (253.0 / 3.0) - 1.0);
        bool number = false;
        const double shown = QString(edit->text()).replace(',', '.').remove('%').trimmed().toDouble(&number);
        EXPECT_TRUE(number) << edit->text().toStdString();
        EXPECT_NEAR(shown, percent, std::max(0.01, percent * 0.03)) << "scene " << n << " at level " << int(level);
    }
    // Scene 1 at full output: level 254 on either page (100 %).
    static void set_scene_full(BaseDevicePage& page, int n)
    {
        if (is_main(page)) {
            auto* edit = page.findChild<QLineEdit*>(QString("scene_%1").arg(n));
            ASSERT_TRUE(edit);
            edit->setText("254");
            emit edit->textEdited(edit->text());
            emit edit->editingFinished();
            return;
        }
        auto* box = page.findChild<QCheckBox*>(QString("scene_box_%1").arg(n));
        auto* edit = page.findChild<QLineEdit*>(QString("scene_edit_%1").arg(n));
        ASSERT_TRUE(box && edit);
        if (!box->isChecked()) box->click();
        edit->setText("100");
        emit edit->textEdited(edit->text());
        emit edit->editingFinished();
    }

    // The page's levels, scenes and groups against what the gear holds.
    void expect_page_shows(BaseDevicePage& page, const iec_gear::gear& g)
    {
        EXPECT_EQ(shown_level(page, "max_level"), level_text(g.max_level));
        EXPECT_EQ(shown_level(page, "min_level"), level_text(g.min_level));
        EXPECT_EQ(shown_level(page, is_main(page) ? "power_on" : "power_on_level"), level_text(g.power_on_level));
        EXPECT_EQ(shown_level(page, is_main(page) ? "system_failure" : "system_failure_level"),
                  level_text(g.system_failure_level));
        for (int n = 0; n < 16; ++n) expect_scene(page, n, g.scenes[size_t(n)]);
        for (int n = 0; n < 16; ++n) {
            auto* box = page.findChild<QCheckBox*>(QString("group_%1").arg(n));
            ASSERT_TRUE(box) << "group " << n;
            EXPECT_EQ(box->isChecked(), ((g.groups >> n) & 1) != 0) << "group " << n << (box->checkState() == Qt::PartiallyChecked ? " (shown as not read)" : "");
        }
    }

    // What the page said last, where it keeps it.
    static std::string told(BaseDevicePage& page)
    {
        if (auto* main = dynamic_cast<dali_gear_main_page*>(&page)) return QString::fromStdWString(main->last_message()).toStdString();
        return {};
    }

    static void report(const std::string& what, const std::string& text)
    {
        std::printf("[ figures  ] %s: %s\n", what.c_str(), text.c_str());
        std::fflush(stdout);
    }

    // The gear of `bus` as the bus node `node` holds them after a new
    // installation by the wizard; the first gear's page read, its group,
    // level and scene changed and written, and read again. Leaves that page
    // open and answers its gear's short address.
    struct worked_gear {
        BaseDevicePage* page = nullptr;
        uint8_t address = iec_gear::mask;
    };
    worked_gear address_and_work_a_gear(CDALINetwork& node, iec_gear::gear_bus& bus, const std::string& kind)
    {
        worked_gear out;
        const wizard_run run = run_addressing_wizard_once_free(node, &addressing_start_page::new_installation,
                                                               [](const std::wstring&) { return IDYES; });
        EXPECT_TRUE(run.finished);
        const auto held = bus.snapshot();
        std::set<uint8_t> given;
        for (const auto& g : held) {
            EXPECT_LT(g.short_address, 64) << "every gear on the bus got an address";
            given.insert(g.short_address);
        }
        EXPECT_EQ(given.size(), held.size()) << "no two gear share an address";
        const auto recorded = gear_of(node);
        EXPECT_EQ(recorded.size(), held.size()) << "the tree holds each gear below its bus";
        for (uint8_t a : given) EXPECT_TRUE(recorded.count(a)) << "address " << int(a);
        if (recorded.empty()) return out;

        // The gear changes on the bus; Read shows what it holds.
        const auto [address, gear] = *recorded.begin();
        out.address = address;
        bus.change([address = address](std::vector<iec_gear::gear>& all) {
            for (auto& g : all)
                if (g.short_address == address) {
                    g.max_level = 230;
                    g.min_level = 5;
                    g.scenes[3] = 77;
                    g.groups = 0x0009;
                    g.power_on_level = 128;
                }
        });
        BaseDevicePage* page = open_page(gear);
        if (!page) return out;
        out.page = page;
        const timed read = press(bar().read_button(), *page, bus);
        EXPECT_EQ(page->operation_result, 1) << told(*page);
        expect_page_shows(*page, gear_held(bus, address));
        report(kind + " Read", std::to_string(read.frames) + " frames, " + std::to_string(read.time.count()) + " ms");

        // A group box writes at once; then a level and a scene, and Write.
        auto* group5 = page->findChild<QCheckBox*>("group_5");
        EXPECT_TRUE(group5);
        if (!group5) return out;
        group5->click();
        EXPECT_TRUE(wait_for([&, address = address] { return (gear_held(bus, address).groups >> 5) & 1; }, 20s))
            << "the ticked group is in the gear";
        wait_for([] { return QApplication::activeModalWidget() == nullptr; });
        wait_for([] { return false; }, 300ms);
        set_level(*page, "max_level", 200);
        set_scene_full(*page, 1);
        EXPECT_TRUE(page->is_modified());
        const timed write = press(bar().write_button(), *page, bus);
        EXPECT_EQ(page->operation_result, 1) << told(*page);
        const iec_gear::gear written = gear_held(bus, address);
        EXPECT_EQ(written.max_level, 200);
        EXPECT_EQ(written.scenes[1], 254);
        EXPECT_EQ(written.scenes[3], 77) << "an unchanged scene stays";
        EXPECT_EQ(written.groups, 0x0029);
        report(kind + " Write", std::to_string(write.frames) + " frames, " + std::to_string(write.time.count()) + " ms");
        press(bar().read_button(), *page, bus);
        EXPECT_EQ(page->operation_result, 1) << told(*page);
        expect_page_shows(*page, gear_held(bus, address));
        return out;
    }

    static iec_gear::gear gear_held(iec_gear::gear_bus& bus, uint8_t address)
    {
        for (const auto& g : bus.snapshot())
            if (g.short_address == address) return g;
        ADD_FAILURE() << "no gear holds address " << int(address);
        return iec_gear::gear{};
    }

    // How many Reads after line_fault's restore succeeded without showing
    // every group the gear holds.
    int reads_without_every_group = 0;

    // The interface drops off in the middle of a Read (`drop`): the Read ends
    // with a message and the page keeps what it showed. Then it comes back
    // (`restore`) and the same program and server read again.
    void line_fault(const worked_gear& worked, iec_gear::gear_bus& bus, const std::string& kind,
                    const std::function<void()>& drop, const std::function<void()>& restore)
    {
        ASSERT_TRUE(worked.page);
        BaseDevicePage& page = *worked.page;
        const QString max_before = shown_level(page, "max_level");
        const iec_gear::gear before = gear_held(bus, worked.address);
        new_boxes();
        bus.reset_frame_count();
        page.operation_result = -999;
        const auto start = std::chrono::steady_clock::now();
        // The interface goes while the Read is on its fifth frame: a
        // watcher drops it, the event loop keeps the window going.
        std::atomic<bool> gone{false};
        std::chrono::steady_clock::time_point dropped{};
        std::thread watcher([&] {
            const auto limit = std::chrono::steady_clock::now() + 20s;
            while (bus.frames_seen() < 5 && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            drop();
            dropped = std::chrono::steady_clock::now();
            gone = true;
        });
        bar().read_button()->click();
        const bool ended =
            wait_for([&] { return gone && page.operation_result != -999 && QApplication::activeModalWidget() == nullptr; }, 120s);
        watcher.join();
        ASSERT_TRUE(ended) << "the Read ends once the interface is gone";
        EXPECT_LT(bus.frames_seen(), 10u) << "the interface went in the middle of the Read";
        const auto cost = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - dropped);
        report(kind + " gone mid-read", std::to_string(cost.count()) + " ms from the drop until the Read ended (" +
                                            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(dropped - start).count()) +
                                            " ms into it)");
        EXPECT_NE(page.operation_result, 1) << "a Read without the interface is no success";
        const auto boxes = new_boxes();
        EXPECT_FALSE(told(page).empty() && boxes.empty()) << "the user is told why the Read failed";
        for (const auto& b : boxes) report(kind + " message box", b);
        report(kind + " page message", told(page));
        EXPECT_EQ(shown_level(page, "max_level"), max_before) << "the page keeps its values";
        if (is_main(page)) {
            expect_page_shows(page, before);
        } else {
            // The plain gear page greys its rows after a failed read and
            // empties the scene rows; the levels stay on their sliders.
            auto* scene = page.findChild<QLineEdit*>("scene_edit_1");
            ASSERT_TRUE(scene);
            EXPECT_FALSE(scene->isEnabled()) << "the scenes are greyed, not shown as read";
            EXPECT_EQ(shown_level(page, "min_level"), level_text(before.min_level));
            EXPECT_EQ(shown_level(page, "power_on_level"), level_text(before.power_on_level));
        }

        restore();
        const auto back = std::chrono::steady_clock::now();
        bool read_back = false;
        int tries = 0;
        // A peer just started again can be slow to answer its first frames
        // (a controller's first cycles, a test peer's first calls): a frame
        // it answers too late leaves that part unread while the rest of the
        // Read succeeds. The interface is back when a Read shows every group
        // of the gear again; how many Reads that took is a figure.
        const auto groups_shown = [&] {
            const uint16_t held = gear_held(bus, worked.address).groups;
            for (int n = 0; n < 16; ++n) {
                auto* box = page.findChild<QCheckBox*>(QString("group_%1").arg(n));
                if (!box || box->checkState() == Qt::PartiallyChecked || box->isChecked() != (((held >> n) & 1) != 0))
                    return false;
            }
            return true;
        };
        int incomplete = 0;
        while (!read_back && std::chrono::steady_clock::now() - back < 90s) {
            ++tries;
            press(bar().read_button(), page, bus, 90s);
            read_back = page.operation_result == 1 && groups_shown();
            if (page.operation_result == 1 && !read_back) ++incomplete;
            if (!read_back) wait_for([] { return false; }, 1s);
        }
        report(kind + " back, Reads that succeeded without every group", std::to_string(incomplete));
        reads_without_every_group = incomplete;
        const auto back_cost = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - back);
        report(kind + " back", std::to_string(back_cost.count()) + " ms and " + std::to_string(tries) +
                                   " Read(s) until a Read succeeded again");
        ASSERT_TRUE(read_back) << "after the interface is back a Read succeeds without a restart: " << told(page);
        expect_page_shows(page, gear_held(bus, worked.address));
    }
};

}  // namespace

// The multi-line gateway over Modbus/TCP: chosen in the dialog by its IPv4
// address, its four lines in the tree, two gear on its first line addressed
// by the wizard, one of them read, edited and written from its page; then
// the gateway drops off in the middle of a Read and comes back.
TEST_F(WindowToBus, ModbusGateway)
{
    gateway_lines lines;
    for (const auto& g : unaddressed_gear(7001, {0x123456, 0x89ABCD})) lines.line[0].add(g);
    const auto start_gateway = [&] {
        // The gateway's Modbus port, on the namespace's own loopback.
        auto gateway = std::make_unique<test_peer::fake_gateway>(502);
        EXPECT_EQ(gateway->port(), 502) << "the gateway peer listens on 127.0.0.1:502";
        gateway->set_dali_line(lines.handler());
        give_identity(*gateway, "Hollin Flur 2", 0x00C0FFEE);
        return gateway;
    };
    auto gateway = start_gateway();
    ASSERT_EQ(gateway->port(), 502);

    std::chrono::milliseconds ok_to_tree{};
    const std::shared_ptr<CDALINetwork> network = choose_network(0, "127.0.0.1", {}, ok_to_tree);
    ASSERT_TRUE(network);
    report("ModbusGateway OK to tree", std::to_string(ok_to_tree.count()) + " ms");
    EXPECT_EQ(network->get_node_kind(), node_kind::multi_line_gateway);
    const QString label = tree().tree_model().find_network_item(network->id).data(Qt::DisplayRole).toString();
    EXPECT_TRUE(label.contains("Hollin Flur 2")) << "the tree names what the gateway reported: " << label.toStdString();
    auto* hollin = dynamic_cast<DALIHollin*>(network.get());
    ASSERT_TRUE(hollin);
    const std::vector<std::shared_ptr<CDALINetwork>> line_nodes = hollin->get_lines();
    ASSERT_EQ(line_nodes.size(), 4u) << "the gateway's four lines";
    for (const auto& l : line_nodes) EXPECT_TRUE(tree().tree_model().find_network_item(l->id).isValid());

    const worked_gear worked = address_and_work_a_gear(*line_nodes[0], lines.line[0], "ModbusGateway");
    EXPECT_TRUE(gear_of(*line_nodes[1]).empty()) << "the other lines stay empty";
    EXPECT_EQ(lines.units_seen(), std::vector<uint8_t>{1}) << "every frame went to the first line's unit";

    line_fault(worked, lines.line[0], "ModbusGateway", [&] { gateway.reset(); }, [&] { gateway = start_gateway(); });
}

namespace {

// The PLC's DALI program behind the out-array: bytes 4 and 5 the frame,
// byte 6 bit 7 "send twice", bit 5 a 24-bit frame. It answers in the
// in-array's byte 1 (0 no answer, 1 an answer in byte 6, 2 an error).
test_peer::fake_plc::dali_program plc_program(iec_gear::gear_bus& bus)
{
    return [&bus](const uint8_t* out) -> std::pair<uint8_t, uint8_t> {
        if (out[6] & 0x20) return {0, 0};  // the gear hear no 24-bit frames
        const int answer = bus.forward(uint16_t(out[4] << 8 | out[5]), (out[6] & 0x80) != 0);
        if (answer == iec_gear::gear_bus::no_answer) return {0, 0};
        if (answer == iec_gear::gear_bus::collision) return {2, 0};
        return {1, uint8_t(answer)};
    };
}

}  // namespace

// The PLC's DALI program behind the controller's web server (HTTP CGI on
// port 80): chosen in the dialog by address, task and function, its bus in
// the tree, two gear addressed, one read, edited and written; then the web
// server drops off in the middle of a Read and comes back.
TEST_F(WindowToBus, HttpCgiPlc)
{
    iec_gear::gear_bus bus;
    for (const auto& g : unaddressed_gear(8001, {0x2468AC, 0x13579B})) bus.add(g);
    const auto start_plc = [&] {
        auto plc = std::make_unique<test_peer::fake_plc>("DALI1.DaliServer", 80);
        EXPECT_EQ(plc->port(), 80) << "the controller's web server listens on 127.0.0.1:80";
        plc->set_program(plc_program(bus));
        return plc;
    };
    auto plc = start_plc();
    ASSERT_EQ(plc->port(), 80);

    std::chrono::milliseconds ok_to_tree{};
    std::shared_ptr<CDALINetwork> network =
        choose_network(1, "127.0.0.1", "DALI1", ok_to_tree, QStringLiteral("DaliServer"));
    ASSERT_TRUE(network);
    report("HttpCgiPlc OK to tree", std::to_string(ok_to_tree.count()) + " ms");
    EXPECT_EQ(network->get_node_kind(), node_kind::plc_multi_module_network);
    const QString label = tree().tree_model().find_network_item(network->id).data(Qt::DisplayRole).toString();
    EXPECT_TRUE(label.contains("Phoenix Contact MM")) << "the tree names the gateway by its kind: " << label.toStdString();
    EXPECT_GT(plc->variable(".xEnableConfigurationMode"), 0u) << "the server put the program into configuration mode";

    const worked_gear worked = address_and_work_a_gear(*network, bus, "HttpCgiPlc");
    line_fault(worked, bus, "HttpCgiPlc", [&] { plc.reset(); }, [&] { plc = start_plc(); });
}

namespace {

// The gear behind the OPC UA controller's DALI server instances: the peer
// hands each out value to this loopback server (the instance's index, then
// the value, most significant byte first: bits 0..23 the frame, bits 24..25
// how often it goes out) and sets its in value from the 2-byte answer.
class plc_instances {
public:
    iec_gear::gear_bus bus[2];

    plc_instances() : server_(std::make_unique<test_peer::loopback_server>([this](int fd) { serve(fd); })) {}
    ~plc_instances() { server_->stop(); }
    uint16_t port() const { return server_->port(); }

private:
    void serve(int fd)
    {
        uint8_t q[5];
        while (test_peer::read_exact(fd, q, sizeof q)) {
            const uint32_t out = uint32_t(q[1]) << 24 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 8 | q[4];
            uint8_t answer[2] = {0, 0};
            // A 16-bit forward frame leaves bits 16..23 clear; the gear hear no other.
            if (q[0] < 2 && (out & 0xFF0000) == 0) {
                const int a = bus[q[0]].forward(uint16_t(out), ((out >> 24) & 3) == 2);
                if (a == iec_gear::gear_bus::collision) answer[0] = 2;
                else if (a != iec_gear::gear_bus::no_answer) {
                    answer[0] = 1;
                    answer[1] = uint8_t(a);
                }
            }
            if (!test_peer::write_all(fd, answer, sizeof answer)) return;
        }
    }
    std::unique_ptr<test_peer::loopback_server> server_;
};

}  // namespace

// A PLCnext controller over OPC UA (security policy None): chosen in the
// dialog by address and port, the controller and its DALI buses in the
// tree, two gear on its first bus addressed, one read, edited and written;
// then the controller drops off in the middle of a Read and comes back.
TEST_F(WindowToBus, OpcUaPlc)
{
    const std::string problem = opcua_test::peer_problem();
    ASSERT_TRUE(problem.empty()) << problem;
    plc_instances instances;
    for (const auto& g : unaddressed_gear(9001, {0x0A0B0C, 0x7F0E1D})) instances.bus[0].add(g);
    opcua_test::temp_folder folder;
    const std::string options = "{\"policies\":\"none\",\"nodes\":[\"Arp.Plc.Eclr/Dali1.DaliSvr1\",\"Arp.Plc.Eclr/Dali2.DaliSvr1\"],\"gear\":" +
                                std::to_string(instances.port());
    opcua_test::node_opcua_server controller(options + "}", folder.path);
    ASSERT_TRUE(controller.start()) << "the OPC UA peer starts (its log: " << (folder.path / "peer.log").string() << ")";

    std::chrono::milliseconds ok_to_tree{};
    const std::shared_ptr<CDALINetwork> network =
        choose_network(2, "127.0.0.1", QString::number(controller.port()), ok_to_tree);
    ASSERT_TRUE(network);
    report("OpcUaPlc OK to tree", std::to_string(ok_to_tree.count()) + " ms");
    auto* plc = dynamic_cast<PhoenixContactPLCNext*>(network.get());
    ASSERT_TRUE(plc) << "the tree holds a PLC controller";
    const QString label = tree().tree_model().find_network_item(network->id).data(Qt::DisplayRole).toString();
    EXPECT_TRUE(label.contains("AXC F 2152")) << "the tree names what the controller reported: " << label.toStdString();
    ASSERT_EQ(plc->buses.size(), 2u) << "one bus per DALI server instance of the controller";
    for (const auto& b : plc->buses) EXPECT_TRUE(tree().tree_model().find_network_item(b->id).isValid());

    const worked_gear worked = address_and_work_a_gear(*plc->buses[0], instances.bus[0], "OpcUaPlc");
    EXPECT_EQ(instances.bus[1].frames_seen(), 0u) << "the second instance's bus heard nothing";

    line_fault(worked, instances.bus[0], "OpcUaPlc", [&] { controller.stop(); },
               [&] {
                   // Back, the controller is slow at first: its echoes of the
                   // first three QUERY GROUPS 0-7 come a second late, so every
                   // attempt of that query runs out. A Read the interface
                   // failed in is no reading of the gear.
                   controller.set_options(options + ",\"slowFirst\":{\"frames\":3,\"ms\":1000,\"command\":192}}");
                   ASSERT_TRUE(controller.start());
               });
    EXPECT_EQ(reads_without_every_group, 0)
        << "a Read in which the controller's echoes came too late fails; none succeeds showing the gear in no group";
}

namespace {

// The gear behind the websocket gateway's lines: the peer hands each
// 16-bit frame to this loopback server (line, "send twice", the two frame
// bytes) and answers its "daliAnswer" from the 2-byte reply (0 no answer,
// 1 the answer byte, 2 a framing error).
class websocket_lines {
public:
    iec_gear::gear_bus line[2];

    websocket_lines() : server_(std::make_unique<test_peer::loopback_server>([this](int fd) { serve(fd); })) {}
    ~websocket_lines() { server_->stop(); }
    uint16_t port() const { return server_->port(); }

private:
    void serve(int fd)
    {
        uint8_t q[4];
        while (test_peer::read_exact(fd, q, sizeof q)) {
            uint8_t answer[2] = {0, 0};
            if (q[0] < 2) {
                const int a = line[q[0]].forward(uint16_t(q[2] << 8 | q[3]), q[1] != 0);
                if (a == iec_gear::gear_bus::collision) answer[0] = 2;
                else if (a != iec_gear::gear_bus::no_answer) {
                    answer[0] = 1;
                    answer[1] = uint8_t(a);
                }
            }
            if (!test_peer::write_all(fd, answer, sizeof answer)) return;
        }
    }
    std::unique_ptr<test_peer::loopback_server> server_;
};

// A gateway product the server is set to accept, and the firmware from
// which it authenticates.
constexpr uint64_t display_gtin = 4000000000017ull;

// What the display gateway tells about itself on connecting: two lines, a
// version text without the part after "/" (no authentication asked).
std::string display_info()
{
    return R"({"type":"info","data":{"name":"Display Foyer","version":"1.14.0","tier":"basic",)"
           R"("device":{"serial":55001,"gtin":)" +
           std::to_string(display_gtin) +
           R"(,"articleNumber":28002,"articleInfo":"DISPLAY","pcb":"A1","productionYear":2025,"productionWeek":12},)"
           R"("descriptor":{"lines":2,"bufferSize":16,"tickResolution":1000,"maxYnFrameSize":1,"deviceListSpecifier":false}}})";
}

void accept_gateway_product(uint64_t gtin)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, L"Software\\Tavrish\\Braxmoor\\Build", 0, nullptr, 0,
                                        platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    const std::wstring value = std::to_wstring(gtin) + L":0x010103";
    ASSERT_EQ(platform::RegSetValueExW(key, L"GatewayAcceptedGtins", 0, platform::REG_SZ,
                                       reinterpret_cast<const platform::BYTE*>(value.c_str()),
                                       platform::DWORD((value.size() + 1) * sizeof(wchar_t))),
              platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
}

}  // namespace

// The display gateway over a plain websocket: chosen in the dialog by its
// address and port, its lines in the tree, two gear on its first line
// addressed, one read, edited and written; then the gateway drops off in
// the middle of a Read and comes back on the same port.
TEST_F(WindowToBus, DisplayGateway)
{
    accept_gateway_product(display_gtin);
    websocket_lines lines;
    for (const auto& g : unaddressed_gear(9501, {0x3C3C3C, 0xC3C3C3})) lines.line[0].add(g);
    const auto start_gateway = [&](int port) {
        std::vector<std::string> args = {"--info", display_info(), "--gear", std::to_string(lines.port())};
        if (port) args.insert(args.end(), {"--port", std::to_string(port)});
        return std::make_unique<ws_test::peer>(args);
    };
    std::unique_ptr<ws_test::peer> gateway;
    ASSERT_NO_THROW(gateway = start_gateway(0)) << "the websocket peer starts (Debian's python3-websockets)";
    const int port = gateway->port();

    std::chrono::milliseconds ok_to_tree{};
    const std::shared_ptr<CDALINetwork> network =
        choose_network(3, QString("127.0.0.1:%1").arg(port), {}, ok_to_tree);
    ASSERT_TRUE(network);
    report("DisplayGateway OK to tree", std::to_string(ok_to_tree.count()) + " ms");
    auto* display = dynamic_cast<KIRT_Websocket_DALI_Network*>(network.get());
    ASSERT_TRUE(display) << "the tree holds a websocket gateway";
    const QString label = tree().tree_model().find_network_item(network->id).data(Qt::DisplayRole).toString();
    EXPECT_TRUE(label.contains("Display Foyer")) << "the tree names what the gateway reported: " << label.toStdString();
    ASSERT_EQ(display->get_lines().size(), 2u) << "the two lines the gateway reported";
    for (const auto& l : display->get_lines()) EXPECT_TRUE(tree().tree_model().find_network_item(l->id).isValid());

    const worked_gear worked = address_and_work_a_gear(*display->get_lines()[0], lines.line[0], "DisplayGateway");
    EXPECT_EQ(lines.line[1].frames_seen(), 0u) << "the second line heard nothing";

    line_fault(worked, lines.line[0], "DisplayGateway", [&] { gateway.reset(); },
               [&] { ASSERT_NO_THROW(gateway = start_gateway(port)); });
}

namespace {

// The cloud's settings for both sides: the library's login and device list
// (HTTPS on `api_port`) and the bus server's websocket to the device
// (`device_port`), both on 127.0.0.1 with the test's CA.
void point_at_the_cloud(uint16_t api_port, uint16_t device_port, const std::string& ca)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, L"Software\\Tavrish\\Braxmoor\\TavrishCloudIOT", 0,
                                        nullptr, 0, platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    const auto text = [&](const wchar_t* name, const std::wstring& value) {
        EXPECT_EQ(platform::RegSetValueExW(key, name, 0, platform::REG_SZ, reinterpret_cast<const platform::BYTE*>(value.c_str()),
                                           platform::DWORD((value.size() + 1) * sizeof(wchar_t))),
                  platform::ERROR_SUCCESS);
    };
    const auto number = [&](const wchar_t* name, platform::DWORD value) {
        EXPECT_EQ(platform::RegSetValueExW(key, name, 0, platform::REG_DWORD, reinterpret_cast<const platform::BYTE*>(&value),
                                           sizeof value),
                  platform::ERROR_SUCCESS);
    };
    text(L"Host", L"127.0.0.1");
    number(L"Port", api_port);
    number(L"DevicePort", device_port);
    text(L"CAFile", std::wstring(ca.begin(), ca.end()));
    platform::RegCloseKey(key);
}

// Acts on whichever modal dialog comes up that `matches`, from its own loop.
class modal_watch {
public:
    modal_watch(std::function<bool(QWidget&)> matches, std::function<void(QWidget&)> act)
        : matches_(std::move(matches)), act_(std::move(act))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != last_ && matches_(*modal)) {
                last_ = modal;
                act_(*modal);
                ++runs;
            }
        });
        timer_.start();
    }
    int runs = 0;

private:
    std::function<bool(QWidget&)> matches_;
    std::function<void(QWidget&)> act_;
    QWidget* last_ = nullptr;
    QTimer timer_;
};

}  // namespace

// The cloud device: the "Cloud Device" radio, the cloud login and device
// list of the "…" button against an HTTPS stand-in of the cloud, OK; the
// bus server reaches the gateway over a TLS websocket with the token; the
// lines in the tree, two gear addressed, one read, edited and written; then
// the gateway drops off in the middle of a Read and comes back.
TEST_F(WindowToBus, CloudDevice)
{
    accept_gateway_product(display_gtin);
    cloud_test::scratch_folder folder;
    const cloud_test::test_certificates certificates = cloud_test::make_certificates(folder.path());
    cloud_test::https_server cloud(folder.path(), certificates.server_certificate, certificates.server_key,
                                   R"({"users":{"anna":"s3cret"},"links":[)"
                                   R"({"deviceId":"gw-0042","deviceName":"Hall","linkKey":"k","created":"2026","online":true}]})");
    ASSERT_GT(cloud.port(), 0) << "the cloud stand-in starts";
    websocket_lines lines;
    for (const auto& g : unaddressed_gear(9701, {0x5A5A5A, 0xA5A5A5})) lines.line[0].add(g);
    const auto start_gateway = [&](int port) {
        std::vector<std::string> args = {"--info", display_info(), "--gear", std::to_string(lines.port()),
                                         "--cert", certificates.server_certificate, "--key", certificates.server_key};
        if (port) args.insert(args.end(), {"--port", std::to_string(port)});
        return std::make_unique<ws_test::peer>(args);
    };
    std::unique_ptr<ws_test::peer> gateway;
    ASSERT_NO_THROW(gateway = start_gateway(0)) << "the websocket peer starts (Debian's python3-websockets)";
    const int port = gateway->port();
    point_at_the_cloud(uint16_t(cloud.port()), uint16_t(port), certificates.ca);

    // The login the "…" button asks for, and the device chosen from the list.
    modal_watch login([](QWidget& w) { return w.findChild<QLineEdit*>("cloud_user_name", Qt::FindDirectChildrenOnly) != nullptr; },
                      [](QWidget& w) {
                          w.findChild<QLineEdit*>("cloud_user_name")->setText("anna");
                          w.findChild<QLineEdit*>("cloud_password")->setText("s3cret");
                          if (auto* d = qobject_cast<QDialog*>(&w)) d->accept();
                      });
    bool listed = false;
    modal_watch devices(
        [](QWidget& w) {
            auto* list = w.findChild<QTreeWidget*>(QString(), Qt::FindDirectChildrenOnly);
            return list && list->topLevelItemCount() > 0 && qobject_cast<QDialog*>(&w);
        },
        [&](QWidget& w) {
            auto* list = w.findChild<QTreeWidget*>(QString(), Qt::FindDirectChildrenOnly);
            for (int row = 0; row < list->topLevelItemCount(); ++row)
                if (list->topLevelItem(row)->text(1) == "gw-0042") {
                    list->topLevelItem(row)->setSelected(true);
                    listed = true;
                }
            static_cast<QDialog&>(w).accept();
        });
    std::set<uint32_t> before;
    {
        std::lock_guard guard(doc().list.mutex);
        for (const auto& n : doc().list.networks) before.insert(n->id);
    }
    std::chrono::steady_clock::time_point ok_at;
    modal_driver<QDialog> driver("CSelectCOM", [&](QDialog& dialog) {
        auto* radio = dialog.findChild<QRadioButton*>("radio_cloud");
        auto* search = dialog.findChild<QPushButton*>("device_search");
        auto* device = dialog.findChild<QLineEdit*>("device");
        auto* ok = dialog.findChild<QPushButton*>("ok");
        ASSERT_TRUE(radio && search && device && ok);
        radio->click();
        EXPECT_TRUE(search->isVisible()) << "the cloud radio offers the device search";
        search->click();
        EXPECT_EQ(device->text(), "gw-0042") << "the chosen cloud device is in the device field";
        ok_at = std::chrono::steady_clock::now();
        ok->click();
    });
    window().action(251)->trigger();
    ASSERT_TRUE(driver.ran);
    EXPECT_EQ(login.runs, 1) << "the device search asks for the cloud login";
    EXPECT_TRUE(listed) << "the cloud's device list is shown";
    for (const std::string& r : cloud.requests()) report("CloudDevice cloud request", r);
    std::shared_ptr<CDALINetwork> network;
    const bool shown = wait_for(
        [&] {
            {
                std::lock_guard guard(doc().list.mutex);
                for (const auto& n : doc().list.networks)
                    if (!before.count(n->id)) network = n;
            }
            return network && tree().tree_model().find_network_item(network->id).isValid();
        },
        20s);
    ASSERT_TRUE(shown) << "the cloud device's network is in the tree";
    report("CloudDevice OK to tree",
           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ok_at).count()) +
               " ms");
    auto* cloud_network = dynamic_cast<KIRT_Tavrish_Cloud_DALI_Network*>(network.get());
    ASSERT_TRUE(cloud_network) << "the tree holds a cloud network";
    ASSERT_EQ(cloud_network->get_lines().size(), 2u) << "the two lines the gateway reported";
    bool bearer = false;
    for (const std::string& l : gateway->lines_with("CONNECT")) bearer |= l.find("/websockets/device/gw-0042 Bearer jwt-") != std::string::npos;
    EXPECT_TRUE(bearer) << "the server reached the device's path with the cloud token";

    const worked_gear worked = address_and_work_a_gear(*cloud_network->get_lines()[0], lines.line[0], "CloudDevice");
    line_fault(worked, lines.line[0], "CloudDevice", [&] { gateway.reset(); },
               [&] { ASSERT_NO_THROW(gateway = start_gateway(port)); });
}
