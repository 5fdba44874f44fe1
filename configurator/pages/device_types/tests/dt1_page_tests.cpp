// The emergency tab of the 0-10 V LED interface against a scripted
// emergency gear (device type 1) on the simulated bus: what a read fills,
// what the tab shows, what a write sends, and the part's record.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>

#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"

#include <map>
#include <memory>
#include <optional>

#include "configurator/pages/device_types/dt1_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/dt1_settings.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/ui/control_helpers.h"
#include "platform/archive/archive.h"

namespace {

// Emergency gear as a script: the answer of each DT1 query (none: the gear
// stays silent), and STORE DTR AS EMERGENCY LEVEL, sent twice, sets the
// emergency level within the gear's limits.
class scripted_emergency_gear : public SimDALI2Gear {
public:
    // The base class handles the frame before the script looks at it, and its answer stands for
    // any frame that is not a device type 1 command. For those commands the script's answer
    // replaces it.
    int process_frame(int message, uint32_t data, int flags, int address, int extra) override
    {
        const int base = SimDALI2Gear::process_frame(message, data, flags, address, extra);
        const auto frame = take_extension_frame(message, data, flags, address);
        if (!frame || frame->device_type != 1) return base;
        const int command = frame->command.command;
        if (command == 233) {
            // The first of the two frames changes nothing, so a store sent a single time leaves
            // the level as it was.
            if (is_repeated_frame()) {
                const int wanted = cell(gear_cell::dtr0);
                // The wanted level comes from DTR0, since the store command carries no value of
                // its own. A limit missing from the script falls back to 0 or 254, which leaves
                // that side open.
                const int low = answers.count(247) ? answers[247] : 0, high = answers.count(248) ? answers[248] : 254;
                // With limits 100 and 254, a DTR0 of 50 is stored as 100 and 150 stays 150. The
                // result goes into the entry for opcode 246, so a later level query answers with
                // it.
                answers[246] = wanted < low ? low : wanted > high ? high : wanted;
            }
            // -2 stands for no answer, the same value that a query without a script entry gets
            // below.
            return -2;
        }
        const auto answer = answers.find(static_cast<uint8_t>(command));
        return answer == answers.end() ? -2 : answer->second;
    }
    // Keyed by query opcode. It is both the script and the gear's state: a store rewrites entry
    // 246, and a test can read the kept level here.
    std::map<uint8_t, int> answers;
};

// Puts one scripted gear on the bench's bus. The bus takes over the gear, so the pointer kept here
// is good for as long as the bench lives.
struct dt1_bench {
    explicit dt1_bench(std::map<uint8_t, int> script) : b(false)
    {
        auto g = std::make_unique<scripted_emergency_gear>();
        // Short address 5 gives the address byte 5 * 2 + 1 = 0x0B for commands, the high byte of
        // the frames the tests count and compare.
        g->set_short_address(5);
        g->answers = std::move(script);
        // Taken before the move below, which leaves g empty.
        gear = g.get();
        b.bus->add_device(std::move(g));
    }
    page_bench b;
    scripted_emergency_gear* gear = nullptr;
};

// 246 is the emergency level, 247 and 248 its minimum and maximum, 250 the emergency mode and 252
// the failure status.
const std::map<uint8_t, int> full_script = {{246, 200}, {247, 100}, {248, 254}, {250, 0x81}, {252, 0x08}};

TEST(DT1Page, AReadFillsThePartAndTheTabShowsIt)
{
    dt1_bench t(full_script);
    DALIDT1_DeviceSettings dt1;
    EXPECT_EQ(DALI0_10LE_DT1Page::read_from_device(*t.b.device, dt1), 1);
    EXPECT_TRUE(dt1.has(DALIDT1_DeviceSettings::levels_valid | DALIDT1_DeviceSettings::mode_valid |
                        DALIDT1_DeviceSettings::failure_status_valid));
    EXPECT_EQ(dt1.emergency_min_level, 100);
    EXPECT_EQ(dt1.emergency_max_level, 254);
    EXPECT_EQ(dt1.emergency_level, 200);
    EXPECT_EQ(dt1.emergency_mode, 0x81);
    // Each query went once to the gear's own address (the scripted gear
    // answers only after ENABLE DEVICE TYPE 1).
    for (uint8_t opcode : {246, 247, 248, 250, 252}) EXPECT_EQ(t.b.bus->count(0x0B, opcode), 1u) << int(opcode);

    DALI0_10LE_DT1Page page;
    page.show_settings(dt1);
    EXPECT_EQ(page.level_slider->minimum(), 100);
    EXPECT_EQ(page.level_slider->maximum(), 254);
    EXPECT_EQ(page.level_slider->value(), 200);
    EXPECT_TRUE(page.level_group->isEnabled());
    // Compared with the page's own formatter, so this checks which level is shown and not the
    // percentage itself.
    EXPECT_EQ(page.level_text->text(), DALI0_10LE_DT1Page::level_percent_text(200));
    // Mode 0x81: rest mode and hardwired switch on only.
    for (int bit = 0; bit < 8; ++bit)
        EXPECT_EQ(page.mode_bits[static_cast<size_t>(bit)]->isChecked(), bit == 0 || bit == 7) << bit;
    // Failure status bit 3 is the emergency lamp failure.
    EXPECT_EQ(page.lamp_failure->text(), "YES");
}

TEST(DT1Page, EdgeCasesOfReadAndShow)
{
    // The three flags say which parts of the tab must be enabled. The result is 1 as soon as the
    // gear has answered something and 0 in the case where it stays silent throughout.
    struct show_case {
        const char* what;
        std::map<uint8_t, int> script;
        int result;
        bool levels, mode, failure;
        // "-" means the failure status is unknown, as opposed to "NO", where it was read and bit 3
        // is clear, as in 0x04.
        const char* lamp_text;
    };
    const show_case cases[] = {
        {"no answer to QUERY FAILURE STATUS", {{246, 200}, {247, 100}, {248, 254}, {250, 2}}, 1, true, true, false, "-"},
        {"levels but no emergency mode", {{246, 200}, {247, 100}, {248, 254}, {252, 0}}, 1, true, false, true, "NO"},
        {"battery failure is no lamp failure", {{246, 1}, {247, 1}, {248, 1}, {250, 2}, {252, 0x04}}, 1, true, true, true,
         "NO"},
        {"a missing limit disables the level", {{246, 200}, {248, 254}, {250, 2}, {252, 0x08}}, 1, false, true, true,
         "YES"},
        {"a silent gear", {}, 0, false, false, false, "-"},
    };
    for (const show_case& c : cases) {
        dt1_bench t(c.script);
        DALIDT1_DeviceSettings dt1;
        EXPECT_EQ(DALI0_10LE_DT1Page::read_from_device(*t.b.device, dt1), c.result) << c.what;
        DALI0_10LE_DT1Page page;
        page.show_settings(dt1);
        EXPECT_EQ(page.level_group->isEnabled(), c.levels) << c.what;
        EXPECT_EQ(page.mode_group->isEnabled(), c.mode) << c.what;
        EXPECT_EQ(page.lamp_failure->isEnabled(), c.failure) << c.what;
        EXPECT_EQ(page.lamp_failure->text(), c.lamp_text) << c.what;
        if (!c.levels) EXPECT_TRUE(page.level_text->text().isEmpty()) << c.what;
    }
}

TEST(DT1Page, ABusErrorThatPersistsEndsTheReadAtOnce)
{
    dt1_bench t(full_script);
    // A returned value takes the place of the bus's own result; nullopt lets the frame through.
    t.b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0x0BF7) return recording_bus::bus_error;  // QUERY EMERGENCY MIN LEVEL
        return std::nullopt;
    };
    DALIDT1_DeviceSettings dt1;
    // Unlike an unanswered query, which costs just its own part of the settings, a bus error makes
    // the whole read fail.
    EXPECT_EQ(DALI0_10LE_DT1Page::read_from_device(*t.b.device, dt1), 0);
    EXPECT_EQ(t.b.bus->count(0x0B, 0xF7), 3u) << "three attempts";
    // The level is asked after its minimum, so a read that went on would show up in this count.
    EXPECT_EQ(t.b.bus->count(0x0B, 246), 0u) << "nothing after the failed query";
}

TEST(DT1Page, AnEditMarksTheHostAndTheWriteSendsTheLevelOnly)
{
    dt1_bench t(full_script);
    DALIDT1_DeviceSettings device_part;
    ASSERT_EQ(DALI0_10LE_DT1Page::read_from_device(*t.b.device, device_part), 1);
    DALI0_10LE_DT1Page page;
    int marked = 0;
    // Set before the settings are shown, so that a call made while showing would be counted.
    page.on_modified = [&] { ++marked; };
    page.show_settings(device_part);
    EXPECT_EQ(marked, 0) << "showing is no edit";
    page.level_slider->setValue(150);
    EXPECT_EQ(marked, 1);

    DALIDT1_DeviceSettings copy;
    page.store_to_page_copy(device_part, true, copy);
    EXPECT_EQ(copy.emergency_level, 150);
    EXPECT_EQ(copy.emergency_mode, 0x81);
    // Drops the frames of the read, leaving those of the write for the comparison below.
    t.b.bus->clear();
    EXPECT_EQ(DALI0_10LE_DT1Page::write_to_device(t.b.device.get(), copy), 1);
    // STORE DTR AS EMERGENCY LEVEL (its DTR0 and device-type presets travel
    // with the frame; the gear takes it only when sent twice); nothing else,
    // no query after it.
    const std::vector<uint16_t> expected = {0x0BE9};
    std::vector<uint16_t> sent;
    // The cast keeps the low 16 bits, address byte and opcode, and drops whatever the bus carries
    // above them.
    for (const auto& f : t.b.bus->sent()) sent.push_back(static_cast<uint16_t>(f.data));
    EXPECT_EQ(sent, expected);
    // The scripted gear stores on the repeated frame alone, so the new value also proves the store
    // went out twice.
    EXPECT_EQ(t.gear->answers[246], 150);

    // Without the identification the slider is not taken.
    DALIDT1_DeviceSettings untouched;
    // The slider still stands at 150, yet the copy gets the 200 of the device's part.
    page.store_to_page_copy(device_part, false, untouched);
    EXPECT_EQ(untouched.emergency_level, 200);
}

TEST(DT1Page, AWriteWhoseStoreIsNotSentFails)
{
    struct write_case {
        const char* what;
        int level;
        bool bus_error;
        int result;
    };
    // IEC 62386-202: the gear keeps a stored emergency level within its
    // emergency minimum and maximum; the write reports whether the store
    // went out, and asks nothing afterwards.
    const write_case cases[] = {
        {"a bus error on every attempt of the store", 150, true, 0},
        {"a level within the limits", 120, false, 1},
        {"a level below the gear's minimum is sent as it is", 50, false, 1},
    };
    // The level of 50 lies below the script's minimum of 100, so the gear would keep 100. The
    // write still returns 1 because it neither clamps the value nor reads it back.
    for (const write_case& c : cases) {
        dt1_bench t(full_script);
        if (c.bus_error)
            t.b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
                if ((data & 0xFFFF) == 0x0BE9) return recording_bus::bus_error;  // STORE DTR AS EMERGENCY LEVEL
                return std::nullopt;
            };
        DALIDT1_DeviceSettings copy;
        copy.emergency_level = static_cast<uint8_t>(c.level);
        // The part is filled by hand without a read, so the flag has to be set here; without it
        // the write would send nothing and still return 1.
        copy.set_valid_flags(DALIDT1_DeviceSettings::levels_valid);
        EXPECT_EQ(DALI0_10LE_DT1Page::write_to_device(t.b.device.get(), copy), c.result) << c.what;
        EXPECT_EQ(t.b.bus->count(0x0B, 246), 0u) << c.what << ": no QUERY EMERGENCY LEVEL";
    }
    // Nothing to write without a valid level, and nothing sent.
    dt1_bench t(full_script);
    DALIDT1_DeviceSettings unknown;
    // Having nothing to write counts as success.
    EXPECT_EQ(DALI0_10LE_DT1Page::write_to_device(t.b.device.get(), unknown), 1);
    EXPECT_TRUE(t.b.bus->sent().empty());
    // A null device gives 0 even for a part with nothing to write.
    EXPECT_EQ(DALI0_10LE_DT1Page::write_to_device(nullptr, unknown), 0);
}

TEST(DT1Page, ControlsCarryTheirDialogIds)
{
    const dt1_bench t(full_script);  // the application the page needs
    DALI0_10LE_DT1Page page;
    const std::pair<int, const char*> texts[] = {
        {1656, "Notfallstufe"}, {1655, "%"}, {1642, "Notbeleuchtungslampe defekt:"}, {1640, "-"}, {1643, "Emergency Mode"},
        {1644, "Ruhebetrieb"}, {1645, "Normalbetrieb"}, {1646, "Notlichtbetrieb"}, {1647, "Erweiteter  Notlichtbetrieb"},
        {1648, "Funktionsprüfung läuft"}, {1649, "Dauerprüfung läuft"}, {1650, "Sperreingang aktiv"},
        {1651, "Schalteingang ein"}};
    for (const auto& [id, text] : texts) {
        QWidget* w = find_dlg_item(&page, id);
        ASSERT_TRUE(w) << id;
        // A group box keeps its caption in the title property, the other controls in text. A
        // control lacking the property yields an empty string and fails the comparison.
        const QString shown = w->property(qobject_cast<QGroupBox*>(w) ? "title" : "text").toString();
        EXPECT_EQ(shown, QString::fromUtf8(text)) << id;
    }
    EXPECT_TRUE(qobject_cast<CEnhancedSliderCtrl*>(find_dlg_item(&page, 1641)));
    EXPECT_EQ(get_dialog_template_id(&page), 280);
    EXPECT_TRUE(qobject_cast<QLabel*>(find_dlg_item(&page, 1654)));
    for (int bit = 0; bit < 8; ++bit) {
        // The boxes have consecutive ids, 1580 for bit 0 up to 1587 for bit 7.
        auto* box = qobject_cast<QCheckBox*>(find_dlg_item(&page, 1580 + bit));
        ASSERT_TRUE(box) << bit;
        EXPECT_FALSE(box->isEnabled()) << "the mode boxes only show the gear's state";
    }
}

TEST(DT1Settings, RecordCopyAndNewerVersion)
{
    DALIDT1_DeviceSettings dt1;
    // A negative value shows the sign surviving: -2 is stored as FE FF FF FF, low byte first.
    dt1.reserved = -2;
    dt1.emergency_min_level = 1;
    dt1.emergency_max_level = 254;
    dt1.emergency_level = 170;
    dt1.emergency_mode = 0x81;
    dt1.failure_status = 0x08;
    platform::CArchive out;
    dt1.Serialize(out);
    // Thirteen bytes: the version 1 and the reserved value in four bytes each, then minimum,
    // maximum, level, mode and failure status in one byte each.
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 254, 170, 0x81, 0x08};
    EXPECT_EQ(out.buffer(), expected);
    DALIDT1_DeviceSettings back;
    platform::CArchive in(out.buffer());
    back.Serialize(in);
    EXPECT_TRUE(back.equals(dt1));

    std::vector<uint8_t> newer = expected;
    // Raises the version's low byte from 1 to 2 and leaves the rest of the record valid, so the
    // version alone causes the refusal.
    newer[0] = 2;
    platform::CArchive newer_in(newer);
    DALIDT1_DeviceSettings untouched;
    EXPECT_THROW(untouched.Serialize(newer_in), platform::CUserException);
    // A refused record must leave the settings at their defaults, so the version has to be checked
    // before a field is taken over.
    EXPECT_TRUE(untouched.equals(DALIDT1_DeviceSettings()));

    DALIDT1_DeviceSettings assigned;
    EXPECT_TRUE(assigned.assign(dt1));
    EXPECT_TRUE(assigned.equals(dt1));
    auto cloned = dt1.clone();
    // Stops the test on a clone of the wrong type, before the reference cast below would throw.
    ASSERT_TRUE(dynamic_cast<DALIDT1_DeviceSettings*>(cloned.get()));
    EXPECT_TRUE(dynamic_cast<DALIDT1_DeviceSettings&>(*cloned).equals(dt1));
}

}  // namespace
