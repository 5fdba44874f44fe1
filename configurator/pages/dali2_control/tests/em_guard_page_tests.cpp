// The emergency guard's settings class and its panels over an edit copy:
// the read check, the failure and state texts, the interval and report
// mask as the banks hold them, the found devices capped at 64, and
// nothing made up for cells never read.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractItemModel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <set>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/pages/dali2_control/tests/program_log.h"
#include "configurator/ui/user_action_waiting_dialog.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/pages/dali2_control/em_guard/em_guard_pages.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/control_helpers.h"
#include "platform/archive/archive.h"

#include <pugixml.hpp>
#include "configurator/pages/shared/time_selection_panes.h"

using namespace em_guard_pages;

TEST(EmGuardSettings, ReadRequiredFollowsTheBanks)
{
    DALI2_EM_Guard_DeviceSettings s;
    EXPECT_TRUE(s.is_read_required()) << "no banks";
    DALI2MemoryBank& b3 = s.get_memory_bank(3);
    for (size_t c = 3; c <= 9; ++c) b3[c] = 1;
    DALI2MemoryBank& b4 = s.get_memory_bank(4);
    b4[3] = 0;
    b4[4] = 0;
    EXPECT_FALSE(s.is_read_required()) << "no devices found: nothing more to read";
    b4[3] = 3;
    for (size_t c = 5; c <= 9; ++c) b4[c] = 1;
    EXPECT_TRUE(s.is_read_required()) << "cell 10 of the third device is missing";
    b4[10] = 1;
    EXPECT_FALSE(s.is_read_required());
    // A count past the guard's 64 devices tests 64 devices' cells only.
    b4[3] = 255;
    for (size_t c = 5; c < 5 + 128; ++c) b4[c] = 1;
    EXPECT_FALSE(s.is_read_required());
    std::vector<int32_t> sections;
    for (const parameter_section& p : s.get_parameter_sections()) sections.push_back(p.id);
    EXPECT_EQ(sections, (std::vector<int32_t>{0, 2, 3, 5, 15}));

    DALI2_ECOSensor_DeviceSettings eco;
    EXPECT_FALSE(eco.has_groups());
    EXPECT_TRUE(eco.get_parameter_sections().empty());
    EXPECT_TRUE(dynamic_cast<DALI2_ECOSensor_DeviceSettings*>(eco.clone().get()));
}

TEST(EmGuardPages, FailureAndStateTexts)
{
    page_test_app();
    EXPECT_EQ(failure_status_text(0x05, 0), L"Notlichtgerät Fehler, Batterie Fehler");
    EXPECT_EQ(failure_status_text(0, 1), L"OK - no errors");
    EXPECT_EQ(general_state_text(255, 1), L"Initial");
    EXPECT_EQ(general_state_text(7, 1), L"");
    EXPECT_EQ(general_state_text(std::nullopt, 1), L"");
}

namespace {

struct guard_bench {
    guard_bench()
    {
        device = b.network->get_or_add_sub_device(0, 4, device_class::dali2_control_device);
        device->short_address = 4;
        device->type = 472;
        device->settings = std::make_shared<DALI2_EM_Guard_DeviceSettings>();
        page_services().read_devices_on_select = [] { return false; };
        page.activate(device->id, b.network);
        reset_edit_settings(*device);
    }
    ~guard_bench() { page_services().read_devices_on_select = nullptr; }
    DALI2_EM_Guard_DeviceSettings& edit() { return dynamic_cast<DALI2_EM_Guard_DeviceSettings&>(*get_device_settings(*device)); }
    DALI2_EM_Guard_DeviceSettings& own() { return dynamic_cast<DALI2_EM_Guard_DeviceSettings&>(*device->settings); }
    page_bench b{false};
    device_ptr device;
    CommonDeviceMainPage page;
};

}  // namespace

TEST(EmGuardPages, PanelsStoreWhatTheyShowAndNothingUnread)
{
    guard_bench t;
    dali2_emg_interval_panel interval(&t.page, &t.page);
    dali2_emg_reported_errors_panel report(&t.page, &t.page);
    dali2_emg_status_panel status(&t.page, &t.page);
    for (DeviceSubpageInterface* p : std::initializer_list<DeviceSubpageInterface*>{&interval, &report, &status}) {
        p->load_from_settings(0);
        EXPECT_TRUE(p->store_to_settings(0));
    }
    EXPECT_FALSE(t.edit().has_memory_bank(3)) << "nothing read, nothing chosen: no bank made up";

    DALI2MemoryBank& b3 = t.edit().get_memory_bank(3);
    for (size_t c = 3; c <= 9; ++c) b3[c] = 0;
    b3[5] = 0xDC;  // 1500 minutes
    b3[6] = 0x05;
    interval.load_from_settings(0);
    unsigned shown = 0;
    interval.pane->get_minutes(shown);
    EXPECT_EQ(shown, 23u * 60) << "beyond a day: 23 h 0 min";
    interval.pane->set_minutes(90);
    EXPECT_TRUE(interval.store_to_settings(0));
    EXPECT_EQ(b3[5].value(), 90);
    EXPECT_EQ(b3[6].value(), 0);
    EXPECT_EQ(b3[8].value(), 0);

    report.load_from_settings(0);
    for (QCheckBox* box : report.boxes) EXPECT_TRUE(box->isChecked());
    report.boxes[3]->setChecked(false);  // "Lampenfehler"
    EXPECT_TRUE(report.store_to_settings(0));
    EXPECT_EQ(b3[9].value(), 0x08);

    DALI2MemoryBank& b4 = t.own().get_memory_bank(4);
    b4[3] = 70;
    b4[4] = 255;
    for (size_t i = 0; i < 70 && 6 + 2 * i < 255; ++i) {
        b4[5 + 2 * i] = static_cast<uint8_t>(i);
        b4[6 + 2 * i] = i == 1 ? 0x05 : 0;
    }
    status.load_from_settings(0);
    EXPECT_EQ(status.found->text(), "64");
    EXPECT_EQ(status.list->model()->rowCount(), 64);
    EXPECT_EQ(status.list->model()->index(1, 0).data().toString(), "A1");
    EXPECT_EQ(status.observed->currentData().toInt(), 0);
    status.observed->setCurrentIndex(status.observed->findData(12));
    EXPECT_TRUE(status.store_to_settings(0));
    EXPECT_EQ(b3[3].value(), 12);
}

// The interval panel switches its label with its pane: both off while no
// interval was read, both on once cells 5..8 are there.
TEST(EmGuardPages, TheIntervalLabelIsSwitchedWithItsPane)
{
    guard_bench t;
    dali2_emg_interval_panel interval(&t.page, &t.page);
    ASSERT_TRUE(interval.label);
    EXPECT_EQ(interval.label->text().toStdWString(), L"Überprüfe Notlicht Geräte Status jede:");
    interval.load_from_settings(0);
    EXPECT_FALSE(interval.label->isEnabled()) << "nothing read";
    EXPECT_FALSE(interval.pane->isEnabled());
    DALI2MemoryBank& b3 = t.edit().get_memory_bank(3);
    for (size_t c = 5; c <= 8; ++c) b3[c] = 0;
    interval.load_from_settings(0);
    EXPECT_TRUE(interval.label->isEnabled());
    EXPECT_TRUE(interval.pane->isEnabled());
    interval.disable_controls();
    EXPECT_FALSE(interval.label->isEnabled());
    EXPECT_FALSE(interval.pane->isEnabled());
}

// Disabling and enabling the interval, report and relay panels switches
// their own controls through disable_controls / enable_controls: a label
// that a load left disabled comes back with the panel.
TEST(EmGuardPages, PanelsFollowTheirWindowsEnabling)
{
    guard_bench t;
    dali2_emg_interval_panel interval(&t.page, &t.page);
    dali2_emg_reported_errors_panel report(&t.page, &t.page);
    dali2_emg_relay_settings_panel relay(&t.page, &t.page);
    interval.load_from_settings(0);
    ASSERT_FALSE(interval.label->isEnabled()) << "nothing read";
    report.disable_controls();
    relay.disable_controls();
    for (QWidget* w : std::initializer_list<QWidget*>{&interval, &report, &relay}) {
        w->setEnabled(false);
        w->setEnabled(true);
    }
    EXPECT_TRUE(interval.label->isEnabled());
    EXPECT_TRUE(interval.pane->isEnabled());
    for (QCheckBox* box : report.boxes) EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(relay.closed_on_failure->isEnabled());
    EXPECT_TRUE(relay.open_on_failure->isEnabled());
    interval.setEnabled(false);
    EXPECT_FALSE(interval.label->isEnabled());
}

// The status list gives "Gerät" a tenth and "Status" 85 % of its width, and
// keeps those shares when the list is resized.
TEST(EmGuardPages, TheStatusColumnsKeepTheirSharesOfTheListsWidth)
{
    guard_bench t;
    QWidget host;
    dali2_emg_status_panel status(&t.page, &host);
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(&status);
    for (int width : {500, 820}) {
        SCOPED_TRACE(width);
        host.resize(width, 400);
        host.show();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        const int inner = status.list->viewport()->width();
        ASSERT_GT(inner, 100);
        EXPECT_EQ(status.list->columnWidth(0), inner * 10 / 100);
        EXPECT_EQ(status.list->columnWidth(1), inner * 85 / 100);
    }
}

TEST(EmGuardSettings, RecordVersionAndBankImport)
{
    DALI2_EM_Guard_DeviceSettings s;
    s.get_memory_bank(3)[5] = 0x2A;
    platform::CArchive out;
    s.Serialize(out);
    DALI2_EM_Guard_DeviceSettings back;
    platform::CArchive in(out.buffer());
    back.Serialize(in);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(back.find_bank(3)[5].value(), 0x2A);
    // A record of a later version up to 3 is read; 4 is refused.
    for (uint32_t version : {3u, 4u}) {
        platform::CArchive ar;
        static_cast<BaseDALI2ControlDeviceSettings&>(s).BaseDALI2ControlDeviceSettings::Serialize(ar);
        ar.write_u32(version);
        DALI2_EM_Guard_DeviceSettings later;
        platform::CArchive read(ar.buffer());
        if (version == 3) {
            EXPECT_NO_THROW(later.Serialize(read));
        } else {
            EXPECT_THROW(later.Serialize(read), platform::CUserException);
        }
    }

    // Bank 3 comes with section 15 only.
    pugi::xml_document doc;
    pugi::xml_node settings = doc.append_child("device-settings");
    s.export_xml(settings);
    for (bool application : {true, false}) {
        DALI2_EM_Guard_DeviceSettings target;
        std::vector<parameter_section> sections = target.get_parameter_sections();
        for (parameter_section& p : sections) p.selected = p.id == 15 ? application : p.default_state;
        target.set_parameter_sections(sections);
        ASSERT_TRUE(target.import_xml(settings));
        EXPECT_EQ(target.has_memory_bank(3) && target.find_bank(3)[5].has_value(), application) << application;
    }
}

// An import takes the description bank (2) with section 5 and the
// application settings (3) with section 15, each cell as the file holds
// it, and leaves a bank whose section is not chosen as the guard held it.
TEST(EmGuardSettings, ImportTakesEachBankWithItsSectionOnly)
{
    DALI2_EM_Guard_DeviceSettings file;
    for (unsigned c = 3; c <= 9; ++c) file.get_memory_bank(3)[c] = static_cast<uint8_t>(0x30 + c);
    for (unsigned c = 3; c <= 6; ++c) file.get_memory_bank(2)[c] = static_cast<uint8_t>(0x20 + c);
    pugi::xml_document doc;
    pugi::xml_node settings = doc.append_child("device-settings");
    file.export_xml(settings);

    const struct {
        bool description, application;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        DALI2_EM_Guard_DeviceSettings target;
        for (unsigned cell = 3; cell <= 9; ++cell) target.get_memory_bank(3)[cell] = 0x11;
        for (unsigned cell = 3; cell <= 6; ++cell) target.get_memory_bank(2)[cell] = 0x12;
        std::vector<parameter_section> sections = target.get_parameter_sections();
        for (parameter_section& p : sections) {
            if (p.id == 5) p.selected = c.description;
            else if (p.id == 15) p.selected = c.application;
            else p.selected = false;
        }
        target.set_parameter_sections(sections);
        ASSERT_TRUE(target.import_xml(settings)) << c.description << c.application;
        for (unsigned cell = 3; cell <= 9; ++cell)
            EXPECT_EQ(target.find_bank(3)[cell].value(), c.application ? 0x30 + cell : 0x11)
                << "bank 3 cell " << cell << (c.application ? " with" : " without") << " section 15";
        for (unsigned cell = 3; cell <= 6; ++cell)
            EXPECT_EQ(target.find_bank(2)[cell].value(), c.description ? 0x20 + cell : 0x12)
                << "bank 2 cell " << cell << (c.description ? " with" : " without") << " section 5";
    }
}

// The controls carry the ids of their dialogs; the interval panel is 49
// dialog units high; the relay radios are switched on by a load.
TEST(EmGuardPages, DialogIdsHeightAndTheRelayRadios)
{
    guard_bench t;
    dali2_emg_interval_panel interval(&t.page, &t.page);
    dali2_emg_reported_errors_panel report(&t.page, &t.page);
    dali2_emg_relay_settings_panel relay(&t.page, &t.page);
    dali2_emg_status_panel status(&t.page, &t.page);
    const auto ids_of = [](QWidget& panel) {
        std::set<int> out;
        for (QWidget* w : panel.findChildren<QWidget*>()) {
            const QVariant v = w->property("dlg_item_id");
            if (v.isValid()) out.insert(v.toInt());
        }
        return out;
    };
    const struct {
        QWidget* panel;
        std::set<int> ids;
    } cases[] = {
        {&interval, {1602, 5000}},
        {&report, {1602, 5000, 5001, 5002, 5003, 5004, 5005, 5006, 5007}},
        {&relay, {1602, 5000, 5001}},
        {&status, {1602, 3340, 3379, 3341, 3346, 3342, 3344, 3343, 2576}},
    };
    for (const auto& c : cases) {
        const std::set<int> found = ids_of(*c.panel);
        for (int id : c.ids) EXPECT_TRUE(found.count(id)) << c.panel->metaObject()->className() << " " << id;
    }
    EXPECT_EQ(interval.height(), dialog_units_to_pixels_y(&interval, 49));

    relay.disable_controls();
    EXPECT_FALSE(relay.open_on_failure->isEnabled());
    t.edit().get_memory_bank(3)[4] = 0x01;
    relay.load_from_settings(0);
    EXPECT_TRUE(relay.closed_on_failure->isEnabled());
    EXPECT_TRUE(relay.open_on_failure->isEnabled());
    EXPECT_TRUE(relay.open_on_failure->isChecked());
}

namespace {

// Notes the first waiting dialog shown: its text and where it stands.
struct waiting_dialog_watch : QObject {
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && !seen)
            if (auto* d = dynamic_cast<user_action_waiting_dialog*>(o)) {
                seen = true;
                if (auto* label = d->findChild<QLabel*>("waiting_text")) text = label->text();
                position = d->pos();
                height = d->height();
                cancel_shown = d->cancel_button()->isVisibleTo(d);
            }
        return false;
    }
    bool seen = false, cancel_shown = true;
    QString text;
    QPoint position;
    int height = 0;
};

}  // namespace

// "Status aktualisieren" on a guard on the bus: the waiting dialog with
// "Refreshing Emergency devices..." and no Cancel button stands at the
// list's top-left corner (its left edge at the list's, its bottom at the
// list's top), the worker logs as "DALI I/O", and the list shows what the
// guard's bank 4 holds.
TEST(EmGuardPages, RefreshWaitsBehindTheWaitingDialogAtTheList)
{
    guard_bench t;
    auto owned = make_sim24_device(4);
    SimDeviceInterface* sim = owned.get();
    sim24_bank(*sim, 0)[2] = 10;
    DALI2MemoryBank& state = sim24_bank(*sim, 4);
    state[0] = 134;
    state[1] = 0;
    state[2] = 0xFF;
    for (unsigned c = 3; c <= 134; ++c) state[c] = 0;
    state[3] = 2;     // two devices found
    state[4] = 0;     // general state OK
    state[5] = 12;    // A12: no errors
    state[7] = 13;    // A13: bits 0 and 2
    state[8] = 0x05;
    state[133] = 0;   // the guard is idle
    t.b.bus->add_device(std::move(owned));

    program_log log("em_guard_refresh");
    ASSERT_TRUE(log.added);
    const int saved_language = settings().language_id;
    settings().language_id = 1;
    dali2_emg_status_panel status(&t.page, &t.page);
    status.resize(600, 400);
    waiting_dialog_watch watch;
    qApp->installEventFilter(&watch);
    EXPECT_TRUE(status.refresh());
    qApp->removeEventFilter(&watch);
    settings().language_id = saved_language;

    ASSERT_TRUE(watch.seen) << "the refresh waits behind the waiting dialog";
    EXPECT_EQ(watch.text, "Refreshing Emergency devices...");
    EXPECT_FALSE(watch.cancel_shown);
    const QPoint corner = status.list->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(watch.position, QPoint(corner.x(), corner.y() - watch.height));
    const std::string text = log.text();
    const size_t start = text.find("Starting EM Guard device refresh.");
    ASSERT_NE(start, std::string::npos);
    const size_t line = text.rfind('\n', start) == std::string::npos ? 0 : text.rfind('\n', start) + 1;
    EXPECT_NE(text.substr(line, start - line).find("[DALI I/O"), std::string::npos)
        << "the worker's line names its thread: " << text.substr(line, start - line);

    ASSERT_EQ(status.list->model()->rowCount(), 2);
    EXPECT_EQ(status.list->model()->index(0, 0).data().toString(), "A12");
    EXPECT_EQ(status.list->model()->index(0, 1).data().toString(), "OK - no errors");
    EXPECT_EQ(status.list->model()->index(1, 0).data().toString(), "A13");
    EXPECT_EQ(status.found->text(), "2");

    // A Cancel that came after the last frame of some earlier sequence left
    // the bus's abort request standing: it belongs to no sequence now, so
    // the next refresh runs (and the program goes on).
    t.b.bus->abort_flag = true;
    state[3] = 1;
    EXPECT_TRUE(status.refresh());
    EXPECT_EQ(status.found->text(), "1");
}

// The report, relay and status panels' group box fills its panel 4 dialog
// units in on every side.
TEST(EmGuardPages, TheGroupBoxFillsThePanelFourDialogUnitsIn)
{
    guard_bench t;
    dali2_emg_reported_errors_panel report(&t.page, nullptr);
    dali2_emg_relay_settings_panel relay(&t.page, nullptr);
    dali2_emg_status_panel status(&t.page, nullptr);
    for (QWidget* panel : std::initializer_list<QWidget*>{&report, &relay, &status}) {
        SCOPED_TRACE(panel->metaObject()->className());
        panel->resize(600, 420);
        panel->show();
        QCoreApplication::processEvents();
        QWidget* group = find_dlg_item(panel, 1602);
        ASSERT_TRUE(group);
        const int x = dialog_units_to_pixels_x(panel, 4), y = dialog_units_to_pixels_y(panel, 4);
        EXPECT_EQ(group->geometry(), panel->rect().adjusted(x, y, -x, -y));
        panel->hide();
    }
}
