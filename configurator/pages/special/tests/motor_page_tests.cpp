// The motor-control interface's page against scripted motors on the virtual
// bus (no twin exists): the position and address codecs, Read, an edit,
// Write with its verification (the frame log), the address change with its
// swap through an address checked free on the bus, failures, a held bus.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <map>
#include <mutex>

#include "configurator/model/bus_message.h"

#include "configurator/bus/io_operation_lock.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/tree/device_tree_view.h"
#include "configurator/tree/tree_item_kinds.h"
#include "configurator/pages/framework/tests/numbered_texts.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/special/motor_page.h"
#include "configurator/firmware/firmware_download_dialog.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"

TEST(MotorCodec, PositionsLevelsAndAddresses)
{
    const struct {
        int position;
        int level;
    } levels[] = {{100, 0}, {0, 254}, {50, 229}, {-5, 254}, {120, 0}, {99, 85}};
    for (const auto& l : levels) EXPECT_EQ(somfy::position_to_level(l.position), l.level) << l.position;
    EXPECT_EQ(somfy::level_position_text(255), L"MASK");
    EXPECT_EQ(somfy::level_position_text(254), L"0");
    EXPECT_EQ(somfy::level_position_text(0), L"100");

    using e = somfy::address_entry;
    const struct {
        const wchar_t* text;
        e::kind what;
        int value;
    } entries[] = {{L"", e::delete_address, -1}, {L" 5", e::delete_address, -1}, {L"255", e::delete_address, -1},
                   {L"63", e::address, 63},      {L"0", e::address, 0},           {L"70", e::refused, -1},
                   {L"a", e::refused, -1},       {L"-1", e::refused, -1}};
    for (const auto& t : entries) {
        const e got = somfy::parse_address_entry(t.text);
        EXPECT_EQ(got.what, t.what) << std::wstring(t.text).size();
        EXPECT_EQ(got.value, t.value);
    }
    EXPECT_EQ(somfy::address_byte(5), 10);
    EXPECT_EQ(somfy::address_byte(255), 254);
}

namespace {

constexpr uint8_t motor_class = 0x20;

struct scripted_motor {
    int address = 5;
    int position = 40, angle = 120, ergonomy = 1;
    std::array<int, 16> levels{}, angles{};
    int last_scene = 0, pending_angle = 0, version = 0x23;
    bool takes_scenes = true;
};

// Motors as the page's frames reach them: 25-bit frames of the class byte,
// 16-bit scene and address commands (DTR0 from the preset frame).
class motor_bus : public recording_bus {
public:
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        recording_bus::send_bus_data(type, data, flags, address, dtr_dt, extra);
        const int dtr = (flags & bus_send_flags::dtr_supplied) ? dtr_dt & 0xFF : -1;
        {
            std::lock_guard guard(log_lock_);
            log_.push_back({type, data, dtr});
        }
        if (dtr >= 0) dtr0 = dtr;
        if (type == 951) return frame16(static_cast<uint16_t>(data));
        if (type == 952) return frame25(data, dtr_dt);
        return -2;
    }
    struct logged {
        int type;
        uint32_t data;
        int dtr;  // -1: none
        bool operator==(const logged&) const = default;
    };
    std::vector<logged> log() const
    {
        std::lock_guard guard(log_lock_);
        return log_;
    }
    void clear_log()
    {
        std::lock_guard guard(log_lock_);
        log_.clear();
        clear();
    }
    std::vector<scripted_motor> motors;
    int dtr0 = 0;
    int collides_at = -1;  // short address answering QUERY CONTROL GEAR PRESENT with a collision

private:
    mutable std::mutex log_lock_;
    std::vector<logged> log_;
    scripted_motor* at(uint8_t address_byte)
    {
        for (scripted_motor& m : motors)
            if (address_byte == 0xFF || (address_byte >> 1) == m.address) return &m;
        return nullptr;
    }
    int frame16(uint16_t word)
    {
        const uint8_t a = word >> 8, op = word & 0xFF;
        if (a == 0xA3) {
            dtr0 = op;
            return -1;
        }
        if (!(a & 1)) return -2;
        if (op == 128) {
            for (scripted_motor& m : motors)
                if (a == 0xFF || (a >> 1) == m.address) m.address = dtr0 == 255 ? 255 : dtr0 >> 1;
            return -1;
        }
        // Several devices answering at once at that address.
        if (op == 145 && collides_at >= 0 && a != 0xFF && (a >> 1) == collides_at) return -3;
        scripted_motor* m = at(a);
        if (!m) return -2;
        if (op == 145) return 255;
        if (op >= 176 && op < 192) {
            m->last_scene = op - 176;
            return m->levels[size_t(m->last_scene)];
        }
        if (op >= 64 && op < 80 && m->takes_scenes) {
            m->levels[size_t(op - 64)] = dtr0;
            m->angles[size_t(op - 64)] = m->pending_angle;
        }
        if (op >= 80 && op < 96) m->levels[size_t(op - 80)] = 255;
        return -1;
    }
    int frame25(uint32_t data, int dtr)
    {
        const uint8_t prefix = data >> 16, a = (data >> 8) & 0xFF, op = data & 0xFF;
        // The version query goes to the gear's own class of the 25-bit
        // scheme, class 0 (ordinary control gear), not to the motor's class.
        if (prefix == 0x00 && op == 0x02) {
            scripted_motor* m = at(static_cast<uint8_t>(a | 1));
            return m ? m->version : -2;
        }
        if (prefix != motor_class) return -2;
        scripted_motor* m = at(static_cast<uint8_t>(a | 1));
        if (!m) return -2;
        switch (op) {
        case somfy::query_position: return m->position;
        case somfy::query_angle: return m->angle;
        case somfy::query_ergonomy: return m->ergonomy;
        case somfy::query_scene_angle: return m->angles[size_t(m->last_scene)];
        case somfy::store_scene_angle: m->pending_angle = dtr; return -1;
        case somfy::store_ergonomy: m->ergonomy = dtr; return -1;
        default: return -2;
        }
    }
};

struct motor_bench {
    motor_bench()
    {
        page_test_app();
        bus->slow_mode = false;
        scripted_motor m;
        for (size_t i = 0; i < 16; ++i) {
            m.levels[i] = i < 4 ? int(229 - i) : 255;
            m.angles[i] = int(10 * i);
        }
        bus->motors.push_back(m);
        network->set_bus_interface(bus);
        device = add_motor(5);
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    ~motor_bench() { set_io_document_networks(nullptr); }
    device_ptr add_motor(uint8_t address)
    {
        device_ptr d = network->get_or_add_sub_device(somfy::motor_device_type, address, device_class::control_gear, motor_class);
        d->short_address = address;
        return d;
    }
    scripted_motor& motor() { return bus->motors.front(); }
    // The page's 16- and 25-bit frames with the DTR each carried.
    std::vector<motor_bus::logged> frames() const
    {
        std::vector<motor_bus::logged> out;
        for (const motor_bus::logged& f : bus->log())
            if (f.type == 951 || f.type == 952) out.push_back(f);
        return out;
    }
    std::shared_ptr<motor_bus> bus = std::make_shared<motor_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
};

// Hands the outcomes of the page's posted actions over until done() holds
// (a bounded number of rounds).
template <class Done>
void settle(CSomfyDeviceDetails&, Done done)
{
    for (int round = 0; round < 50 && !done(); ++round) {
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
    }
}

// Activates the page and lets the firmware-version query it posts end, so
// that its frame never falls among the frames a test looks at (a loaded run
// could otherwise send it in the middle of a Write).
void activate_settled(CSomfyDeviceDetails& page, motor_bench& t)
{
    page.activate(t.device->id, t.network);
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
}

}  // namespace

TEST(MotorPage, TheHostOpensItForTheMotorOnly)
{
    motor_bench t;
    install_motor_page();
    EXPECT_EQ(CDtSubFormCollection::page_kind_for({tree_item_kind::device, t.network->id, t.device->id}), somfy::page_kind);
    device_ptr gear = t.network->get_or_add_sub_device(0, 9, device_class::control_gear);
    EXPECT_NE(CDtSubFormCollection::page_kind_for({tree_item_kind::device, t.network->id, gear->id}), somfy::page_kind);
    CDtSubFormCollection host;
    EXPECT_EQ(host.get_dialog_id(somfy::page_kind), somfy::template_id);
    std::unique_ptr<QWidget> made(host.create_sub_form(somfy::page_kind));
    EXPECT_NE(dynamic_cast<CSomfyDeviceDetails*>(made.get()), nullptr);
}

TEST(MotorPage, ServesTheMotorAndReadsItsScenes)
{
    motor_bench t;
    CSomfyDeviceDetails page;
    page.activate(t.device->id, t.network);
    settle(page, [&] { return page.version->text() != "V?.?"; });
    EXPECT_EQ(page.version->text(), "V2.3");
    page.bus_command(page_command::read);
    EXPECT_TRUE(page.eu->isChecked());
    EXPECT_TRUE(page.scene_boxes[0]->isChecked());
    EXPECT_EQ(page.positions[0]->text().toStdWString(), somfy::level_position_text(229));
    EXPECT_EQ(page.angles[2]->text(), "20");
    EXPECT_FALSE(page.scene_boxes[5]->isChecked());
    EXPECT_EQ(page.positions[5]->text(), "MASK");
    EXPECT_FALSE(page.positions[5]->isEnabled());

    // Unchecking scene 3 shows MASK at once.
    page.scene_boxes[3]->click();
    EXPECT_EQ(page.positions[3]->text(), "MASK");
    EXPECT_FALSE(page.angles[3]->isEnabled());

    // Two ticks of the poll timer, each after the last one's query ended (a
    // poll that finds the bus held lets its tick go).
    t.bus->clear_log();
    page.poll_tick();
    settle(page, [&] { return page.position->text() != "Pos"; });
    page.poll_tick();
    settle(page, [&] { return page.angle->text() != "Winkel"; });
    EXPECT_EQ(page.position->text(), "40%");
    EXPECT_EQ(page.angle->text(), "120%");
}

// The firmware-version query on the bus: a 25-bit frame of class byte 0x00
// (the class of ordinary control gear, which the interface is), the address
// byte 2 x 5 + 1 = 0x0B of the motor at short address 5, opcode 0x02; never the
// motor's own class byte nor the placeholder 0xFB.
TEST(MotorPage, TheVersionQueryGoesToTheGearClassAtTheMotorsAddress)
{
    motor_bench t;
    t.bus->clear_log();
    CSomfyDeviceDetails page;
    page.timer->stop();
    page.activate(t.device->id, t.network);
    page.timer->stop();
    settle(page, [&] { return page.version->text() != "V?.?"; });
    EXPECT_EQ(page.version->text(), "V2.3");
    std::vector<uint32_t> version_frames;
    for (const motor_bus::logged& f : t.frames())
        if (f.type == 952 && (f.data & 0xFF) == 0x02) version_frames.push_back(f.data);
    EXPECT_EQ(version_frames, std::vector<uint32_t>{0x000B02});
}

TEST(MotorPage, WithoutADocumentActivationFailsAndNothingPolls)
{
    motor_bench t;
    set_io_document_networks(nullptr);
    CSomfyDeviceDetails page;
    page.timer->stop();
    t.bus->clear_log();
    page.activate(t.device->id, t.network);
    EXPECT_FALSE(page.OnSetActive());
    EXPECT_FALSE(page.timer->isActive());
    finish_posted_bus_actions();
    EXPECT_TRUE(t.frames().empty());
    EXPECT_EQ(page.version->text(), "V?.?");
}

TEST(MotorPage, ASceneRowsUnitsFollowItsBox)
{
    motor_bench t;
    CSomfyDeviceDetails page;
    activate_settled(page, t);
    page.bus_command(page_command::read);
    // Scene 0 is stored, scene 5 is not (MASK).
    struct row {
        int scene;
        bool enabled;
    };
    const auto check = [&](const row& r) {
        const auto n = static_cast<size_t>(r.scene);
        EXPECT_EQ(page.position_units[n]->isEnabled(), r.enabled) << "scene " << r.scene;
        EXPECT_EQ(page.angle_units[n]->isEnabled(), r.enabled) << "scene " << r.scene;
        EXPECT_EQ(page.position_units[n]->text(), "%");
        EXPECT_EQ(page.angle_units[n]->text(), "%");
    };
    for (const row& r : {row{0, true}, row{5, false}}) check(r);
    page.scene_boxes[0]->click();
    page.scene_boxes[5]->click();
    for (const row& r : {row{0, false}, row{5, true}}) check(r);
}

TEST(MotorPage, WriteSendsTheScenesVerifiesAndKeepsThemInTheTree)
{
    motor_bench t;
    CSomfyDeviceDetails page;
    activate_settled(page, t);
    // No poll tick between the frames this test counts (a slow run would
    // otherwise reach the 500 ms tick).
    page.timer->stop();
    page.bus_command(page_command::read);
    page.us->setChecked(true);
    page.positions[1]->setText("100");
    page.angles[1]->setText("250");
    page.scene_boxes[3]->click();  // out of scene 3
    t.bus->clear_log();
    page.bus_command(page_command::apply);
    EXPECT_TRUE(page.messages.empty()) << page.messages.size();
    EXPECT_EQ(t.motor().ergonomy, 0);
    EXPECT_EQ(t.motor().levels[1], 0);
    EXPECT_EQ(t.motor().angles[1], 200);
    EXPECT_EQ(t.motor().levels[3], 255);

    // Ergonomy, then per scene the angle and the level, or the removal; then
    // the sixteen level queries.
    using f = motor_bus::logged;
    const uint32_t motor25 = uint32_t{motor_class} << 16 | 10 << 8;
    std::vector<f> expected{{952, motor25 | somfy::store_ergonomy, 0}};
    for (uint32_t i = 0; i < 16; ++i) {
        if (i < 3) {
            expected.push_back({952, motor25 | somfy::store_scene_angle, i == 1 ? 200 : int(10 * i)});
            expected.push_back({951, 0x0B00 | (64 + i), i == 1 ? 0 : int(229 - i)});
        } else {
            expected.push_back({951, 0x0B00 | (80 + i), -1});
        }
    }
    for (uint32_t i = 0; i < 16; ++i) expected.push_back({951, 0x0B00 | (176 + i), -1});
    EXPECT_EQ(t.frames(), expected);

    // The tree's device holds the written scenes: the page shows them again.
    EXPECT_EQ(t.device->scene_levels[1], 0);
    EXPECT_EQ(t.device->scene_levels[3], 255);
    EXPECT_EQ(t.device->info_block[1], 200);
    EXPECT_EQ(page.positions[1]->text(), "100");
    EXPECT_EQ(page.positions[3]->text(), "MASK");
}

TEST(MotorPage, AFailedVerificationIsToldAndTheTreeKeepsItsScenes)
{
    motor_bench t;
    CSomfyDeviceDetails page;
    activate_settled(page, t);
    page.bus_command(page_command::read);
    const auto before = t.device->scene_levels;
    t.motor().takes_scenes = false;
    page.positions[0]->setText("0");
    page.bus_command(page_command::apply);
    ASSERT_EQ(page.messages.size(), 1u);
    EXPECT_NE(page.messages.front().find(L"Szenen- Programmierung fehlgeschlagen!"), std::wstring::npos);
    EXPECT_EQ(t.device->scene_levels, before);
    // The page shows the tree's scene 0 again, not the "0" typed: the tree's
    // device holds no level there (not in the scene).
    ASSERT_EQ(before[0], 255);
    EXPECT_EQ(page.positions[0]->text(), "MASK");

    // Another operation holds the bus: nothing is sent.
    io_operation_lock scan(*t.device, "USB scan");
    ASSERT_TRUE(scan);
    t.bus->clear_log();
    page.bus_command(page_command::apply);
    EXPECT_TRUE(t.frames().empty());
}

TEST(MotorPage, TextsAndMessagesComeFromTheStringTable)
{
    // With a language module the page shows its own texts: 134 for a motor
    // in no group, 135 as the version button's tip, 205 for an unchanged
    // address, 203 for a failed scene verification.
    numbered_texts texts({134, 135, 203, 205});
    motor_bench t;
    CSomfyDeviceDetails page;
    activate_settled(page, t);
    EXPECT_EQ(page.version->toolTip(), numbered_texts::of(135));
    EXPECT_EQ(page.group_text->text(), numbered_texts::of(134));

    page.address_edit->setText("5");
    page.change_address();
    ASSERT_EQ(page.messages.size(), 1u);
    EXPECT_EQ(page.messages.front(), numbered_texts::of(205).toStdWString());

    page.bus_command(page_command::read);
    t.motor().takes_scenes = false;
    page.positions[0]->setText("0");
    page.messages.clear();
    page.bus_command(page_command::apply);
    ASSERT_EQ(page.messages.size(), 1u);
    EXPECT_EQ(page.messages.front(), numbered_texts::of(203).toStdWString());
}

TEST(MotorPage, AddressChangeSwapsThroughAnAddressFreeOnTheBus)
{
    motor_bench t;
    scripted_motor other;
    other.address = 7;
    t.bus->motors.push_back(other);
    device_ptr occupant = t.add_motor(7);
    // Address 0 is free in the tree, but a device the tree does not know
    // answers there; 1 is free on the bus too.
    scripted_motor stranger;
    stranger.address = 0;
    t.bus->motors.push_back(stranger);

    CSomfyDeviceDetails page;
    activate_settled(page, t);
    page.address_edit->setText("7");
    t.bus->clear_log();
    page.change_address();
    EXPECT_TRUE(page.messages.empty()) << page.messages.size();
    EXPECT_EQ(t.bus->motors[0].address, 7);
    EXPECT_EQ(t.bus->motors[1].address, 5);
    EXPECT_EQ(t.bus->motors[2].address, 0) << "the stranger at 0 is left alone";
    EXPECT_EQ(t.device->short_address, 7);
    EXPECT_EQ(occupant->short_address, 5);
    // 7 -> 1 (0 answered), 5 -> 7, 1 -> 5: each step checked at its target.
    size_t stores = 0;
    for (const motor_bus::logged& f : t.frames())
        if (f.type == 951 && (f.data & 0xFF) == 128) ++stores;
    EXPECT_EQ(stores, 3u);
    EXPECT_EQ(t.bus->count(0x01, 145), 1u) << "0 asked first";
    EXPECT_EQ(t.bus->count(0x03, 145), 2u) << "1 asked free, then as the occupant's new place";

    // 70 and letters give the old address back; the entry 255 deletes.
    page.address_edit->setText("70");
    page.change_address();
    EXPECT_EQ(page.address_edit->text(), "7");
    page.address_edit->setText("255");
    t.bus->clear_log();
    page.change_address();
    EXPECT_EQ(t.bus->motors[0].address, 255);
    EXPECT_EQ(t.bus->count(0x0F, 128), 1u) << "STORE THE DTR AS SHORT ADDRESS to 7, once, sent twice by the interface";
    EXPECT_EQ(t.bus->count(0xFF, 145), 0u) << "no presence check by broadcast";
    EXPECT_EQ(t.network->get_immediate_sub_device_at_address(7, -1), nullptr) << "the device left the tree";
}

TEST(MotorPage, ACollisionAtACandidateAddressIsNotFree)
{
    motor_bench t;
    scripted_motor other;
    other.address = 7;
    t.bus->motors.push_back(other);
    device_ptr occupant = t.add_motor(7);
    t.bus->collides_at = 0;  // free in the tree, but answered by a collision
    CSomfyDeviceDetails page;
    activate_settled(page, t);
    page.address_edit->setText("7");
    t.bus->clear_log();
    page.change_address();
    EXPECT_TRUE(page.messages.empty()) << page.messages.size();
    EXPECT_EQ(t.bus->motors[0].address, 7);
    EXPECT_EQ(t.bus->motors[1].address, 5);
    EXPECT_EQ(t.device->short_address, 7);
    EXPECT_EQ(occupant->short_address, 5);
    EXPECT_EQ(t.bus->count(0x01, 145), 1u) << "0 asked once, not used";
    EXPECT_EQ(t.bus->count(0x03, 145), 2u) << "the swap goes through 1";
}

TEST(MotorPage, TypingNoAddressForADeviceWithoutOneChangesNothing)
{
    // Address 255 shown, "255" typed: message 205, no frame, and the two
    // addressed devices of the line keep their addresses.
    motor_bench t;
    scripted_motor other;
    other.address = 7;
    t.bus->motors.push_back(other);
    t.add_motor(7);
    t.device->short_address = 255;
    CSomfyDeviceDetails page;
    int rebuilt = 0;
    const auto keep = page_services().rebuild_tree;
    page_services().rebuild_tree = [&](int, int) { ++rebuilt; };
    activate_settled(page, t);
    page.address_edit->setText("255");
    page.change->setEnabled(true);
    t.bus->clear_log();
    page.change_address();
    ASSERT_EQ(page.messages.size(), 1u);
    EXPECT_EQ(page.messages.front(), L"Adressänderung nicht notwendig!\nDie neue und die momentane Adresse sind identisch.");
    EXPECT_TRUE(t.frames().empty()) << t.frames().size();
    EXPECT_EQ(t.bus->motors[0].address, 5);
    EXPECT_EQ(t.bus->motors[1].address, 7);
    EXPECT_EQ(rebuilt, 1) << "the tree is built again";
    EXPECT_FALSE(page.change->isEnabled());
    // An empty entry still asks before deleting every address of the line.
    page.address_edit->setText("");
    page.change_address();
    ASSERT_FALSE(page.messages.empty());
    EXPECT_EQ(page.messages.front(), L"Damit löschen Sie alle DALI Adressen am DALI Bus!\nMöchten Sie das wirklich tun?");
    page_services().rebuild_tree = keep;
}

TEST(MotorPage, NoFreeAddressRefusesTheSwap)
{
    motor_bench t;
    for (uint8_t a = 0; a < 64; ++a)
        if (a != 5) {
            scripted_motor m;
            m.address = a;
            t.bus->motors.push_back(m);
            t.add_motor(a);
        }
    CSomfyDeviceDetails page;
    activate_settled(page, t);
    page.address_edit->setText("7");
    t.bus->clear_log();
    page.change_address();
    ASSERT_EQ(page.messages.size(), 1u);
    EXPECT_NE(page.messages.front().find(L"Ändern der Adresse nicht möglich!"), std::wstring::npos);
    for (const motor_bus::logged& f : t.frames()) EXPECT_FALSE(f.type == 951 && (f.data & 0xFF) == 128) << "nothing programmed";
}

TEST(MotorPage, WithoutShortAddressNothingIsBroadcast)
{
    motor_bench t;
    t.device->short_address = 255;
    CSomfyDeviceDetails page;
    page.activate(t.device->id, t.network);
    settle(page, [] { return false; });
    t.bus->clear_log();
    page.bus_command(page_command::read);
    EXPECT_EQ(page.messages.size(), 1u);
    page.bus_command(page_command::apply);
    EXPECT_EQ(page.messages.size(), 1u);
    page.move(true);
    page.poll_tick();
    settle(page, [] { return false; });
    EXPECT_TRUE(t.frames().empty());
}

namespace {

// A multi-line gateway and its lines as the tree holds them: one interface
// carries every line's frames, each marked with the line's bit; the gateway
// node itself sends with no bit, which the gateway puts on every line.
class kind_network : public CDALINetwork {
public:
    explicit kind_network(int kind) : kind_(kind) {}
    int get_node_kind() const override { return kind_; }

private:
    int kind_;
};

class line_bus : public motor_bus {
public:
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        {
            std::lock_guard guard(lines_lock_);
            lines_.push_back(extra);
        }
        return motor_bus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    // How many frames reached the line of this bit.
    size_t frames_on(int bit) const
    {
        std::lock_guard guard(lines_lock_);
        return size_t(std::count_if(lines_.begin(), lines_.end(), [&](int l) { return l == 0 || (l & bit); }));
    }
    void clear_lines()
    {
        std::lock_guard guard(lines_lock_);
        lines_.clear();
    }

private:
    mutable std::mutex lines_lock_;
    std::vector<int> lines_;
};

}  // namespace

TEST(MotorPage, FirmwareUpdateOfAGatewayLineReachesThatLineOnly)
{
    page_test_app();
    auto bus = std::make_shared<line_bus>();
    bus->slow_mode = false;
    bus->motors.push_back(scripted_motor{});
    auto gateway = std::make_shared<kind_network>(node_kind::multi_line_gateway);
    auto motor_line = std::make_shared<kind_network>(node_kind::gateway_line);
    auto other_line = std::make_shared<kind_network>(node_kind::gateway_line);
    gateway->set_bus_interface(bus);
    for (auto [line, bit] : {std::pair{motor_line, 1}, std::pair{other_line, 2}}) {
        line->set_bus_interface(bus);
        line->line = static_cast<uint8_t>(bit);
        line->line_index = bit;
        line->set_parent(gateway);
    }
    device_ptr motor = motor_line->get_or_add_sub_device(somfy::motor_device_type, 5, device_class::control_gear, motor_class);
    motor->short_address = 5;
    other_line->get_or_add_sub_device(1, 5, device_class::control_gear)->short_address = 5;
    DALINetworkList list;
    list.networks = {motor_line, other_line};
    set_io_document_networks(&list);

    ASSERT_TRUE(page_services().open_firmware_update) << "the framework gives the program's dialog";
    CSomfyDeviceDetails page;
    page.activate(motor->id, motor_line);
    bus->clear_lines();
    device_ptr updated;
    int address = -1;
    // The dialog runs modally: the node it updates sends the image's
    // broadcast (the motor class's bootloader entry), then it closes.
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CFirmwareDownload*>(QApplication::activeModalWidget());
        if (!dialog) return;
        probe.stop();
        address = dialog->model().short_address;
        if (!dialog->model().nodes.empty()) {
            updated = dialog->model().nodes.front();
            dali25_bit_frame entry;
            dali25_bit_frame::make_command(entry, motor_class, 20, 0xFF, false);
            updated->send_frame_on_line(entry, 1);
        }
        static_cast<QDialog*>(dialog)->reject();
    });
    probe.start();
    page.update_firmware();  // offscreen the question takes its default, Yes
    probe.stop();
    set_io_document_networks(nullptr);

    ASSERT_FALSE(page.messages.empty());
    EXPECT_NE(page.messages.front().find(L"ALLE DALI- Somfy MoCo Interfaces"), std::wstring::npos);
    EXPECT_EQ(address, 255);
    EXPECT_TRUE(updated.get() == motor_line.get()) << "the motor's line, not its gateway";
    EXPECT_GT(bus->frames_on(1), 0u) << "the motor's line takes the broadcast";
    EXPECT_EQ(bus->frames_on(2), 0u) << "the gear of the other line sees no frame";
}

TEST(MotorPage, FirmwareDialogIsPresetToTheMotorInterfacesKindAndQuestion)
{
    motor_bench t;
    ASSERT_TRUE(page_services().open_firmware_update) << "the framework gives the program's dialog";
    CSomfyDeviceDetails page;
    page.activate(t.device->id, t.network);
    int kind = -1, confirm = -1, address = -1;
    std::wstring question;
    // The dialog runs modally: read what it was given, then close it.
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CFirmwareDownload*>(QApplication::activeModalWidget());
        if (!dialog) return;
        kind = dialog->model().kind;
        confirm = dialog->model().confirm_text_id;
        address = dialog->model().short_address;
        static_cast<QDialog*>(dialog)->reject();
    });
    probe.start();
    page.update_firmware();
    probe.stop();
    EXPECT_EQ(kind, 13);
    EXPECT_EQ(confirm, 215);
    EXPECT_EQ(address, 255);
}

TEST(MotorPage, AnAbortedReadKeepsWhatThePageShows)
{
    motor_bench t;
    CSomfyDeviceDetails page;
    page.activate(t.device->id, t.network);
    page.bus_command(page_command::read);
    ASSERT_EQ(page.positions[5]->text(), "MASK");
    t.motor().levels[5] = 254;
    int frames = 0;
    t.bus->intercept = [&](int, uint32_t) -> std::optional<int> {
        if (++frames == 3) t.bus->abort_flag = true;
        return std::nullopt;
    };
    page.bus_command(page_command::read);
    t.bus->intercept = nullptr;
    EXPECT_EQ(page.messages, std::vector<std::wstring>{L"cancelled"});
    EXPECT_EQ(page.positions[5]->text(), "MASK") << "nothing of the aborted read is shown";
    EXPECT_FALSE(t.bus->abort_flag);
}

// The page's dialog items by their ids.
TEST(MotorPage, ControlsCarryTheirDialogIds)
{
    motor_bench b;
    CSomfyDeviceDetails page;
    EXPECT_EQ(get_dialog_template_id(&page), 143);
    std::vector<int> ids = {1078, 1088, 1206, 1014, 1005, 1016, 1066, 1101, 1102, 1103, 1000, 1003, 1017};
    for (int i = 0; i < 16; ++i)
        for (int id : {1018 + 3 * i, 1019 + 3 * i, 1020 + 3 * i, 1316 + i, 1300 + i}) ids.push_back(id);
    for (int id : ids) EXPECT_NE(find_dlg_item(&page, id), nullptr) << id;
    EXPECT_EQ(find_dlg_item(&page, 1018 + 3 * 5), page.scene_boxes[5]);
    EXPECT_EQ(find_dlg_item(&page, 1316 + 5), page.angles[5]);
    for (int id : {1006, 1007}) {
        ASSERT_NE(find_dlg_item(&page, id), nullptr) << id;
        EXPECT_FALSE(find_dlg_item(&page, id)->isVisibleTo(&page)) << id;
    }
}
