// The clock panels made through the registries, on a real-time clock gear
// (type 328) of the simulated bus: the schedule list and its editor on the
// edit copy's scheduler bank, the time zone and coordinates in the work and
// common banks, and the clock read through the page's background queue.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLayout>

#include <QApplication>
#include <QCursor>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimeEdit>
#include <QTimeZone>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "configurator/adapters/adapter_services.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/rtc_coordinates_adapter.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/rtc_gear_io.h"
#include "configurator/pages/framework/clock_panels.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/simulation/sim_dali1_clock_gear.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/tree/tests/https_loopback_server.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"

namespace {

using namespace std::chrono_literals;
using bytes6 = std::array<uint8_t, 6>;

class clock_page_panel : public base_modular_device_panel {
public:
    using base_modular_device_panel::base_modular_device_panel;
    void get_panel_list(std::vector<panel_entry>& list) override { list = {{60, 1}, {61, 2}, {62, 10}, {63, 11}}; }
};

constexpr uint8_t common_bank = 5;

struct clock_bench {
    explicit clock_bench(int type = 328)
    {
        page_test_app();
        static const bool families = [] {
            settings_families().add("DALIRTC_DeviceSettings_2", family_of<DALIRTC_DeviceSettings_2>());
            return true;
        }();
        (void)families;
        adapter_services().read_rtc_clock = [](CDALIDevice& d) -> std::optional<clock_reading> {
            clock_value time;
            int32_t offset = 0;
            if (!DALI_RTC_IO::read_clock(d, time, offset)) return std::nullopt;
            return clock_reading{offset, time.date, time.status, true};
        };
        adapter_services().write_rtc_clock = [](CDALIDevice& d, const clock_value& time, int32_t& offset) {
            return DALI_RTC_IO::set_clock(d, time, offset);
        };
        adapter_services().device_supports_feature = [this](const CDALIDevice&, int f) {
            return std::find(features.begin(), features.end(), f) != features.end();
        };
        bus->slow_mode = false;
        auto g = std::make_unique<SimDALIRTC>();
        g->short_address = 4;
        sim = g.get();
        bus->add_device(std::move(g));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(type, 4, device_class::control_gear);
        device->type = type;
        device->short_address = 4;
        device->settings = std::make_shared<DALIRTC_DeviceSettings_2>();
        device->settings_backup = std::make_shared<DALIRTC_DeviceSettings_2>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(device->id, network);
        modular = std::make_unique<clock_page_panel>(page.get(), page->panel_area());
    }
    ~clock_bench()
    {
        modular.reset();
        page.reset();
        set_io_document_networks(nullptr);
        adapter_services().read_rtc_clock = nullptr;
        adapter_services().write_rtc_clock = nullptr;
        adapter_services().device_supports_feature = nullptr;
    }
    DALIRTC_DeviceSettings_2& edit() { return dynamic_cast<DALIRTC_DeviceSettings_2&>(*get_device_settings(*device)); }
    DALI2MemoryBank& bank(uint8_t n) { return edit().get_memory_bank(n); }
    // A scheduler bank of `count` six-byte slots, all free.
    void scheduler(unsigned count)
    {
        DALI2MemoryBank& b = bank(4);
        b.cells[0] = static_cast<uint8_t>(3 + 6 * count);
        b.cells[3] = 6;
        for (unsigned i = 0; i < 6 * count; ++i) b.cells[4 + i] = 0;
    }
    void put(unsigned slot, bytes6 e)
    {
        for (unsigned i = 0; i < 6; ++i) bank(4).cells[4 + slot * 6 + i] = e[i];
    }
    bytes6 slot(unsigned n)
    {
        bytes6 out{};
        for (unsigned i = 0; i < 6; ++i) out[i] = bank(4).cells[4 + n * 6 + i].value_or(0xEE);
        return out;
    }
    template <class T>
    T* make(unsigned id)
    {
        std::string error;
        EXPECT_TRUE(modular->get_or_create_panel(static_cast<int>(id))) << id;
        auto it = modular->created().find(static_cast<int>(id));
        return it == modular->created().end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }
    template <class F>
    bool wait(F&& done)
    {
        for (int i = 0; i < 400 && !done(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }

    std::shared_ptr<recording_bus> bus = std::make_shared<recording_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDALIRTC* sim = nullptr;
    std::vector<int> features;
    std::unique_ptr<CommonDeviceMainPage> page;
    std::unique_ptr<clock_page_panel> modular;
};

QString cell(QStandardItemModel* t, int row, int column)
{
    QStandardItem* item = t->item(row, column);
    return item ? item->text() : QString();
}

}  // namespace

TEST(ClockPanels, EachIdMakesItsClassUnderItsParentWithItsIds)
{
    clock_bench b;
    const struct {
        unsigned id;
        const char* name;
    } cases[] = {{60, "dali_rtc_schedules_list_panel"},
                 {61, "dali_rtc_schedule_entry_panel"},
                 {62, "dali_rtc_utc_panel"},
                 {63, "dali_rtc_coordinates_panel"}};
    for (const auto& c : cases) {
        std::string error;
        DeviceSubpageInterface* p = create_panel(c.id, b.modular.get(), &error);
        ASSERT_TRUE(p) << c.id << " " << error;
        EXPECT_EQ(p->widget()->objectName(), c.name);
        EXPECT_EQ(p->registry_id, c.id);
        EXPECT_EQ(p->get_subpage_id(), 33) << "a simple panel answers 33";
        EXPECT_EQ(p->parent_page, b.page.get()) << "the modular panel's page is the panel's page";
        EXPECT_EQ(p->widget()->parentWidget(), b.modular.get()) << "its window is the modular panel's child";
        // Released through the interface as well as through the window.
        if (c.id % 2)
            delete p;
        else
            delete p->widget();
    }
    const subpage_factory* sync = find_subpage_factory(81);
    ASSERT_TRUE(sync && *sync);
    DeviceSubpageInterface* s = (*sync)(b.page.get());
    ASSERT_TRUE(dynamic_cast<dali_rtc_sync_panel*>(s));
    EXPECT_EQ(s->get_subpage_id(), 81);
    EXPECT_EQ(s->parent_page, b.page.get());
    EXPECT_TRUE(b.page->isAncestorOf(s->widget()));
    delete s;
}

// Each control of the entry editor, the time-zone panel, the clock panel and
// the clock setting dialog carries its dialog id.
TEST(ClockPanels, TheEditorTimeZoneAndClockControlsCarryTheirIds)
{
    clock_bench b;
    const auto ids_in = [](QWidget* in) {
        std::map<int, int> found;
        for (QWidget* w : in->findChildren<QWidget*>())
            if (const int id = w->property("dlg_item_id").toInt()) ++found[id];
        return found;
    };
    auto* editor = b.make<dali_rtc_schedule_entry_panel>(61);
    auto* utc = b.make<dali_rtc_utc_panel>(62);
    ASSERT_TRUE(editor && utc);
    dali_rtc_sync_panel sync(b.page.get(), b.page.get());
    dali_rtc_sync_dialog dialog(b.device, nullptr);
    const struct {
        QWidget* in;
        std::vector<int> ids;
    } cases[] = {
        {editor, {3313, 3057, 1660, 1661, 1662, 1663, 1664, 1665, 1666, 1580, 1581, 1582, 1583, 1584, 1585, 1586, 3054,
                  1671, 1667, 1614, 1405, 1674, 1264, 3053}},
        {utc, {1765, 1762, 1761}},
        {&sync, {2386, 1613, 1609, 1611, 1607, 1612, 1606, 2385}},
        {&dialog, {2, 1610, 1608, 1605, 1604, 1613}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in->objectName().toStdString());
        const std::map<int, int> found = ids_in(c.in);
        for (const int id : c.ids) EXPECT_EQ(found.count(id) ? found.at(id) : 0, 1) << id;
    }
}

TEST(ClockPanels, TheClockPageLaysTheListAndEditorOutFullWidthAndTheTwoSmallPanelsSideBySide)
{
    clock_bench b;
    b.page->resize(dialog_units_to_pixels_x(b.page.get(), 440), dialog_units_to_pixels_y(b.page.get(), 420));
    b.page->panel_area()->resize(dialog_units_to_pixels_x(b.page.get(), 420), dialog_units_to_pixels_y(b.page.get(), 400));
    b.modular->resize(dialog_units_to_pixels_x(b.modular.get(), 400), dialog_units_to_pixels_y(b.modular.get(), 400));
    b.modular->layout();
    std::map<int, QRect> at;
    for (const auto& [id, panel] : b.modular->created()) at[id] = panel->widget()->geometry();
    ASSERT_EQ(at.size(), 4u);
    EXPECT_GE(at[61].top(), at[60].bottom()) << "the editor under the list";
    EXPECT_GE(at[62].top(), at[61].bottom()) << "the time zone under the editor";
    EXPECT_EQ(at[63].top(), at[62].top()) << "time zone and coordinates side by side";
    EXPECT_GE(at[63].left(), at[62].right());
}

// The time zone and the coordinates are 60 dialog units high and half as
// wide as the host's room; each group fills its panel less 4 units on every
// side.
TEST(ClockPanels, TheTimeZoneAndTheCoordinatesAreSixtyUnitsHighAndHalfTheHostsRoom)
{
    for (const int units : {400, 520}) {
        SCOPED_TRACE(units);
        clock_bench b;
        b.modular->resize(dialog_units_to_pixels_x(b.modular.get(), units), dialog_units_to_pixels_y(b.modular.get(), 400));
        QWidget* half[] = {b.make<dali_rtc_utc_panel>(62), b.make<dali_rtc_coordinates_panel>(63)};
        ASSERT_TRUE(half[0] && half[1]);
        // The host's room: its width less its 12 units of margin.
        const int room = b.modular->width() - dialog_units_to_pixels_x(b.modular.get(), 12);
        for (QWidget* p : half) {
            SCOPED_TRACE(p->objectName().toStdString());
            EXPECT_EQ(p->height(), dialog_units_to_pixels_y(p, 60));
            EXPECT_NEAR(p->width() * 2, room, 4) << "half of the host's room";
            auto* box = p->findChild<QGroupBox*>();
            ASSERT_TRUE(box);
            p->layout()->activate();
            const int dx = dialog_units_to_pixels_x(p, 4), dy = dialog_units_to_pixels_y(p, 4);
            EXPECT_EQ(box->geometry(), p->rect().adjusted(dx, dy, -dx, -dy));
        }
        // The coordinates' two columns are centred in the left and the right
        // half of the box narrowed by 5 units.
        auto* coordinates = static_cast<dali_rtc_coordinates_panel*>(half[1]);
        QLayout* columns = coordinates->findChild<QGroupBox*>()->layout();
        columns->activate();
        const QRect inner = columns->contentsRect();
        EXPECT_NEAR(coordinates->latitude()->geometry().center().x(), inner.left() + inner.width() / 4, 3);
        EXPECT_NEAR(coordinates->longitude()->geometry().center().x(), inner.left() + inner.width() * 3 / 4, 3);
    }
}

// The entry editor takes the whole of the host's room (its width less the
// host's 12 units of margin), at any host width, its group 4 units inside.
TEST(ClockPanels, TheEntryEditorTakesTheHostsWholeRoom)
{
    for (const int units : {440, 600}) {
        SCOPED_TRACE(units);
        clock_bench b;
        b.modular->resize(dialog_units_to_pixels_x(b.modular.get(), units), dialog_units_to_pixels_y(b.modular.get(), 400));
        auto* p = b.make<dali_rtc_schedule_entry_panel>(61);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->width(), b.modular->width() - dialog_units_to_pixels_x(b.modular.get(), 12), 2);
        auto* box = p->findChild<QGroupBox*>();
        ASSERT_TRUE(box);
        p->layout()->activate();
        const int dx = dialog_units_to_pixels_x(p, 4);
        EXPECT_EQ(box->width(), p->width() - 2 * dx) << "the group stretched with it";
    }
}

// The entry editor in dialog units: the group 4 units inside the panel; the
// rows 8, 4, 0, 4 and 16 units apart from the box's inner top; the day boxes
// 4 units apart under their centred names; the offset edit 1 pixel after the
// time kind, "min" 2 units after it and 5 units before the box's inner right
// edge; command and destination half the inner width, 1 unit under their
// labels; the panel 8 units below the destination row.
TEST(ClockPanels, TheEntryEditorRowsKeepTheirDialogUnitGaps)
{
    clock_bench b;
    b.modular->resize(dialog_units_to_pixels_x(b.modular.get(), 440), dialog_units_to_pixels_y(b.modular.get(), 400));
    auto* p = b.make<dali_rtc_schedule_entry_panel>(61);
    ASSERT_TRUE(p);
    // An offset entry: the offset edit and "min" in place of the picker.
    p->offset_edit()->show();
    for (QLabel* l : p->findChildren<QLabel*>())
        if (l->text() == "min") l->show();
    p->time_edit()->hide();
    p->layout()->activate();
    if (QLayout* inner = p->findChild<QGroupBox*>()->layout()) inner->activate();
    const auto x = [&](int units) { return dialog_units_to_pixels_x(p, units); };
    const auto y = [&](int units) { return dialog_units_to_pixels_y(p, units); };
    const auto at = [&](const QWidget* w) { return QRect(w->mapTo(p, QPoint(0, 0)), w->size()); };
    const auto label = [&](const char* text) -> QLabel* {
        for (QLabel* l : p->findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8(text)) return l;
        return nullptr;
    };

    auto* box = p->findChild<QGroupBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->geometry(), p->rect().adjusted(x(4), y(4), -x(4), -y(4)));
    const QRect inner = QRect(box->mapTo(p, box->contentsRect().topLeft()), box->contentsRect().size());

    const QRect active = at(p->active_box());
    EXPECT_EQ(active.left(), inner.left() + x(5));
    EXPECT_EQ(active.top(), inner.top() + y(8));
    QLabel* monday = label("Mo");
    ASSERT_TRUE(monday);
    EXPECT_EQ(at(monday).top(), active.bottom() + 1 + y(4)) << "the day names 4 units below";
    for (int d = 0; d < 7; ++d) {
        const QRect day = at(p->day_box(d));
        EXPECT_GE(day.top(), at(monday).bottom() + 1) << "the boxes right under their names";
        if (d > 0) EXPECT_GE(day.left() - (at(p->day_box(d - 1)).right() + 1), x(4)) << d;
    }
    EXPECT_NEAR(at(monday).center().x(), at(p->day_box(0)).center().x(), 1) << "the name centred above its box";
    const QRect kind = at(p->time_kind()), offset = at(p->offset_edit());
    QLabel* minutes = label("min");
    ASSERT_TRUE(minutes);
    EXPECT_EQ(offset.left(), kind.right() + 1 + 1) << "1 pixel after the time kind";
    EXPECT_EQ(at(minutes).left(), offset.right() + 1 + x(2));
    EXPECT_EQ(at(minutes).right() + 1, inner.right() + 1 - x(5)) << "5 units to the right edge";
    EXPECT_EQ(at(label("Zeitpunkt:")).left(), kind.left());
    EXPECT_EQ(at(label("Uhrzeit:")).left(), offset.left());

    QLabel* command_label = label("Dalibefehl:");
    QLabel* destination_label = label("Zieladresse:");
    ASSERT_TRUE(command_label && destination_label);
    const int day_row_bottom = std::max({kind.bottom(), offset.bottom(), at(p->day_box(0)).bottom()});
    EXPECT_EQ(at(command_label).top(), day_row_bottom + 1 + y(4));
    QWidget* command_panel = p->command_panel();
    EXPECT_EQ(at(command_panel).top(), at(command_label).bottom() + 1 + y(1));
    EXPECT_EQ(at(command_panel).left(), at(command_label).left());
    EXPECT_NEAR(command_panel->height(), 1.1 * p->command()->sizeHint().height(), 1);
    EXPECT_EQ(at(destination_label).top(),
              std::max(at(command_label).bottom() + 1 + y(16), at(command_panel).bottom() + 1));
    const QRect destination = at(p->destination());
    EXPECT_EQ(destination.top(), at(destination_label).bottom() + 1 + y(1));
    const int half = (inner.width() - x(5)) / 2;
    EXPECT_NEAR(command_panel->width(), half, 1) << "half the inner width";
    EXPECT_NEAR(destination.width(), half, 1);
    EXPECT_NEAR(p->height(), destination.bottom() + 1 + y(8), 3) << "8 units below the destination row";
}

TEST(ClockPanels, TheListShowsTheEntriesInUsePackedAndFollowsAddAndDelete)
{
    clock_bench b;
    b.scheduler(6);
    // Slots 0, 2 and 5 in use: Mon+Wed 07:30 broadcast DAP 254 (inactive);
    // sunset -90 min to group 5 GOTO SCENE 3; 23:00 OFF to A3.
    b.put(0, {0x40, 0x05, 7, 30, 0xFE, 0xFE});
    b.put(1, {0x80, 0x7F, 1, 1, 0x07, 0x00});  // active but not in use: dropped
    b.put(2, {0xC2, 0x60, 0x81, 30, 0x8B, 0x13});
    b.put(5, {0xC0, 0x7F, 23, 0, 0x07, 0x00});
    auto* list = b.make<dali_rtc_schedules_list_panel>(60);
    ASSERT_TRUE(list);
    list->load_from_settings(0);
    QStandardItemModel* t = list->rows();
    ASSERT_EQ(t->rowCount(), 3);
    const struct {
        int row;
        const wchar_t* number;
        const wchar_t* active;
        const wchar_t* days;
        const wchar_t* time;
        const wchar_t* address;
    } rows[] = {{0, L"1", L"", L"Mo,Mi", L"07:30", L"Alle"},
                {1, L"2", L"\u25CF", L"Sa,So", L"90 min Vor Sonnenuntergang", L"G5"},
                {2, L"3", L"\u25CF", L"Mo,Di,Mi,Do,Fr,Sa,So", L"23:00", L"A3"}};
    for (const auto& r : rows) {
        EXPECT_EQ(cell(t, r.row, 0).toStdWString(), r.number);
        EXPECT_EQ(cell(t, r.row, 1).toStdWString(), r.active);
        EXPECT_EQ(cell(t, r.row, 2).toStdWString(), r.days);
        EXPECT_EQ(cell(t, r.row, 3).toStdWString(), r.time);
        EXPECT_EQ(cell(t, r.row, 5).toStdWString(), r.address);
    }
    EXPECT_TRUE(cell(t, 0, 4).startsWith("DAP ")) << cell(t, 0, 4).toStdString();
    EXPECT_FALSE(cell(t, 2, 4).isEmpty());
    // The bank is packed from slot 0, the rest zero.
    EXPECT_EQ(b.slot(0), (bytes6{0x40, 0x05, 7, 30, 0xFE, 0xFE}));
    EXPECT_EQ(b.slot(1), (bytes6{0xC2, 0x60, 0x81, 30, 0x8B, 0x13}));
    EXPECT_EQ(b.slot(2), (bytes6{0xC0, 0x7F, 23, 0, 0x07, 0x00}));
    for (unsigned s = 3; s < 6; ++s) EXPECT_EQ(b.slot(s), bytes6{}) << s;
    EXPECT_TRUE(list->add_button()->isEnabled());
    EXPECT_FALSE(list->delete_button()->isEnabled());

    // Adding fills the free slots, then the button goes off.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(list->add_entry());
    EXPECT_FALSE(list->add_entry()) << "a full bank takes no more";
    EXPECT_FALSE(list->add_button()->isEnabled());
    EXPECT_EQ(b.slot(5), (bytes6{0xC0, 0x00, 0x00, 0x00, 0xFE, 0xFE}));
    EXPECT_NE(b.page->modified, 0u) << "an add marks the page modified";

    // Deleting rows 1 and 3 of the first three: the rest close up in the
    // bank; the list keeps its numbers until the next load.
    list->list()->clearSelection();
    list->list()->selectionModel()->select(t->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->list()->selectionModel()->select(t->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(list->delete_button()->isEnabled());
    EXPECT_TRUE(list->delete_selected());
    ASSERT_EQ(t->rowCount(), 4);
    EXPECT_EQ(cell(t, 0, 0), "2");
    EXPECT_EQ(b.slot(0), (bytes6{0xC2, 0x60, 0x81, 30, 0x8B, 0x13}));
    EXPECT_EQ(b.slot(4), bytes6{});
    EXPECT_EQ(b.slot(5), bytes6{});
    EXPECT_FALSE(list->delete_button()->isEnabled()) << "nothing is selected after a delete";
    EXPECT_FALSE(list->add_button()->isEnabled()) << "a delete leaves \"Hinzufügen…\" as it was";
    list->load_from_settings(0);
    EXPECT_EQ(cell(t, 0, 0), "1");
    EXPECT_TRUE(list->add_button()->isEnabled());
}

TEST(ClockPanels, ABankWithoutSlotsOrOtherSettingsGivesAnEmptyList)
{
    clock_bench b;
    b.bank(4).cells[0] = 51;  // no entry size
    auto* list = b.make<dali_rtc_schedules_list_panel>(60);
    ASSERT_TRUE(list);
    list->load_from_settings(0);
    EXPECT_EQ(list->rows()->rowCount(), 0);
    EXPECT_FALSE(list->add_button()->isEnabled());
    EXPECT_FALSE(list->add_entry());

    b.device->settings_backup = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    list->load_from_settings(0);
    EXPECT_EQ(list->rows()->rowCount(), 0);
    EXPECT_FALSE(list->add_entry()) << "settings of another class are left alone";
}

TEST(ClockPanels, TheEditorChangesTheSelectedEntryInPlace)
{
    clock_bench b;
    b.features = {47};
    b.scheduler(4);
    b.put(0, {0xC0, 0x01, 8, 15, 0x07, 0x00});
    b.put(1, {0xC0, 0x02, 9, 0, 0xFC, 200});
    auto* list = b.make<dali_rtc_schedules_list_panel>(60);
    auto* editor = b.make<dali_rtc_schedule_entry_panel>(61);
    ASSERT_TRUE(list && editor);
    editor->load_from_settings(0);
    EXPECT_EQ(editor->time_kind()->count(), 5) << "feature 47 offers the sun kinds";
    list->load_from_settings(0);
    EXPECT_FALSE(editor->active_box()->isEnabled()) << "nothing selected, nothing to edit";

    list->select_row(1);
    ASSERT_EQ(editor->edited_index(), std::optional<uint8_t>(1));
    EXPECT_TRUE(editor->active_box()->isEnabled());
    EXPECT_TRUE(editor->day_box(1)->isChecked());
    EXPECT_EQ(editor->time_edit()->time(), QTime(9, 0));
    dali_command_record shown;
    ASSERT_TRUE(editor->command_panel()->get_command(shown));
    EXPECT_EQ(shown.flags, 0) << "0xFC with an even byte is direct arc power";
    EXPECT_EQ(shown.code, 200);
    int kind = -1, number = -1;
    editor->destination()->get_choice(kind, number);
    EXPECT_EQ(kind, 1) << "broadcast to unaddressed gear";

    b.page->modified = 0;
    editor->active_box()->click();
    EXPECT_EQ(b.slot(1)[0], 0x40);
    EXPECT_EQ(cell(list->rows(), 1, 1), "") << "the list row follows the bank";
    EXPECT_NE(b.page->modified, 0u);

    // Group 5, GOTO SCENE 3.
    editor->command_panel()->set_command(dali_command_record{19, 0x40, {}, -1});
    prim_secodary_data_panel* row = editor->destination();
    row->set_choice(2, 5);
    emit row->secondary()->activated(row->secondary()->currentIndex());
    EXPECT_EQ(b.slot(1)[4], 0x8B);
    EXPECT_EQ(b.slot(1)[5], 0x13);
    EXPECT_EQ(cell(list->rows(), 1, 5), "G5");
    // A short address with no number chosen is no destination: the entry
    // keeps group 5 rather than take short address 0.
    row->set_choice(3, -1);
    emit row->secondary()->activated(row->secondary()->currentIndex());
    EXPECT_EQ(b.slot(1)[4], 0x8B);
    EXPECT_EQ(b.slot(1)[5], 0x13);
    row->set_choice(2, 5);
    emit row->secondary()->activated(row->secondary()->currentIndex());

    // Offsets before sunrise: 1438 minutes is 23:58 and 1439 is 23:59; 1440
    // and a text that is no number are refused and the entry keeps the
    // offset it had.
    editor->time_kind()->setCurrentIndex(editor->time_kind()->findData(1));
    EXPECT_TRUE(editor->offset_edit()->isVisibleTo(editor));
    EXPECT_FALSE(editor->time_edit()->isVisibleTo(editor));
    const struct {
        const char* text;
        uint8_t hour_byte, minute;
        bool refused;
    } offsets[] = {{"1438", 0x80 | 23, 58, false}, {"1439", 0x80 | 23, 59, false}, {"1440", 0x80 | 23, 59, true},
                   {"12a", 0x80 | 23, 59, true},   {"0", 0x80, 0, false},          {"-5", 0x80, 0, true},
                   {"75", 0x81, 15, false}};
    for (const auto& o : offsets) {
        editor->offset_edit()->setText(o.text);
        EXPECT_EQ(b.slot(1)[0] & 3, 1) << o.text;
        EXPECT_EQ(b.slot(1)[2], o.hour_byte) << o.text;
        EXPECT_EQ(b.slot(1)[3], o.minute) << o.text;
        EXPECT_EQ(editor->offset_refused(), o.refused) << o.text;
    }
    EXPECT_EQ(cell(list->rows(), 1, 3).toStdWString(), L"75 min Vor Sonnenaufgang");

    // Two rows selected: the editor is off and edits nothing.
    list->list()->selectAll();
    EXPECT_FALSE(editor->edited_index());
    EXPECT_FALSE(editor->active_box()->isEnabled());
    EXPECT_TRUE(list->delete_button()->isEnabled());
    // One of the two rows loses its selection: "Löschen" goes off and the
    // editor stays empty although one row is still selected.
    list->list()->selectionModel()->select(list->rows()->index(0, 0),
                                           QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    ASSERT_EQ(list->selected_rows(), std::vector<int>{1});
    EXPECT_FALSE(list->delete_button()->isEnabled());
    EXPECT_FALSE(editor->edited_index());
    // Clicking another row moves the selection: the gain decides.
    list->select_row(0);
    EXPECT_TRUE(list->delete_button()->isEnabled());
    EXPECT_EQ(editor->edited_index(), std::optional<uint8_t>(0));
}

// A time of day turned into a time before or after sunrise or sunset while
// the offset edit holds no offset: the offset is 0 minutes, in the entry and
// in the edit, not the time of day's hour and minute.
TEST(ClockPanels, ASunKindChosenAfterATimeOfDayStartsAtNoOffset)
{
    const struct {
        int kind;
        uint8_t reference, hour_byte;
    } cases[] = {{1, 1, 0x80}, {2, 1, 0x00}, {3, 2, 0x80}, {4, 2, 0x00}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        clock_bench b;
        b.features = {47};
        b.scheduler(1);
        b.put(0, {0xC0, 0x01, 9, 30, 0xFE, 0xFE});
        auto* list = b.make<dali_rtc_schedules_list_panel>(60);
        auto* editor = b.make<dali_rtc_schedule_entry_panel>(61);
        ASSERT_TRUE(list && editor);
        editor->load_from_settings(0);
        list->load_from_settings(0);
        list->select_row(0);
        ASSERT_EQ(editor->time_edit()->time(), QTime(9, 30));
        editor->time_kind()->setCurrentIndex(editor->time_kind()->findData(c.kind));
        EXPECT_EQ(b.slot(0)[0] & 3, c.reference);
        EXPECT_EQ(b.slot(0)[2], c.hour_byte);
        EXPECT_EQ(b.slot(0)[3], 0);
        EXPECT_EQ(editor->offset_edit()->text(), "0");
        EXPECT_FALSE(editor->offset_refused());
    }
}

TEST(ClockPanels, TheCommandStartsEmptyAndAMaskLevelSurvivesAnEdit)
{
    clock_bench b;
    b.scheduler(2);
    // Broadcast direct arc power 255 (MASK: no change of level).
    b.put(0, {0xC0, 0x01, 8, 0, 0xFE, 0xFF});
    auto* list = b.make<dali_rtc_schedules_list_panel>(60);
    auto* editor = b.make<dali_rtc_schedule_entry_panel>(61);
    ASSERT_TRUE(list && editor);
    // The 21 commands alone: direct arc power, OFF, RECALL MAX LEVEL,
    // RECALL MIN LEVEL, GOTO LAST ACTIVE LEVEL and the 16 scenes, no "Keiner".
    ASSERT_EQ(editor->command()->count(), 21);
    const char* first[] = {"Lichtpegel  (DAP)", "OFF", "RECALL MAX LEVEL", "RECALL MIN LEVEL"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(editor->command()->itemText(i).toStdString(), first[i]);
    EXPECT_EQ(editor->command()->findText("Keiner"), -1);
    EXPECT_EQ(editor->command()->currentIndex(), -1) << "no command before an entry is loaded";
    dali_command_record none;
    EXPECT_FALSE(editor->command_panel()->get_command(none));

    editor->load_from_settings(0);
    list->load_from_settings(0);
    list->select_row(0);
    ASSERT_EQ(editor->edited_index(), std::optional<uint8_t>(0));
    dali_command_record loaded;
    ASSERT_TRUE(editor->command_panel()->get_command(loaded));
    EXPECT_EQ(loaded.flags, 0) << "direct arc power";
    EXPECT_EQ(editor->level()->value(), 255);

    // Another destination: the frame keeps its MASK level (group 3 DAP: 0x86, 0xFF).
    prim_secodary_data_panel* row = editor->destination();
    row->set_choice(2, 3);
    emit row->secondary()->activated(row->secondary()->currentIndex());
    EXPECT_EQ(b.slot(0)[4], 0x86);
    EXPECT_EQ(b.slot(0)[5], 0xFF);
    editor->level()->setValue(254);
    EXPECT_EQ(b.slot(0)[5], 0xFE);
}

// The frame's command: an address byte with the selector bit (or of the
// special commands) carries a command number, an even address byte a
// direct arc power level. A command the list does not offer selects
// nothing, and a new destination then leaves the frame as it is.
TEST(ClockPanels, AnEntrysCommandIsShownWhenTheListOffersIt)
{
    const struct {
        uint8_t address, data;
        bool offered;
        uint8_t code, flags;
        // Switched to "Gruppe": the group preselected (-1: none) and the
        // address byte the entry then holds.
        int group;
        uint8_t address_as_group;
    } cases[] = {{0xFD, 200, false, 0, 0, -1, 0xFD}, {0xFC, 200, true, 200, 0x00, -1, 0xFC},
                 {0x0B, 5, true, 5, 0x40, 5, 0x8B},  {0xFF, 8, false, 0, 0, -1, 0xFF},
                 {0x0A, 0, true, 0, 0x00, 5, 0x8A}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        clock_bench b;
        b.scheduler(1);
        b.put(0, {0xC0, 0x01, 8, 0, c.address, c.data});
        auto* list = b.make<dali_rtc_schedules_list_panel>(60);
        auto* editor = b.make<dali_rtc_schedule_entry_panel>(61);
        ASSERT_TRUE(list && editor);
        editor->load_from_settings(0);
        list->load_from_settings(0);
        list->select_row(0);
        ASSERT_EQ(editor->edited_index(), std::optional<uint8_t>(0));
        dali_command_record shown;
        ASSERT_EQ(editor->command_panel()->get_command(shown), c.offered);
        if (c.offered) {
            EXPECT_EQ(shown.code, c.code);
            EXPECT_EQ(shown.flags, c.flags);
        }
        EXPECT_EQ(b.slot(0)[4], c.address) << "loading changes nothing";
        EXPECT_EQ(b.slot(0)[5], c.data);
        prim_secodary_data_panel* row = editor->destination();
        // A broadcast or a destination without a number preselects no group,
        // and the entry keeps its destination until one is picked.
        row->primary()->setCurrentIndex(row->primary()->findData(2));
        emit row->primary()->activated(row->primary()->currentIndex());
        EXPECT_EQ(row->secondary()->currentIndex() < 0 ? -1 : row->secondary()->currentData().toInt(), c.group);
        EXPECT_EQ(b.slot(0)[4], c.address_as_group);
        row->set_choice(2, 3);
        emit row->secondary()->activated(row->secondary()->currentIndex());
        // Group 3: 0x86 for a level, 0x87 for a command.
        EXPECT_EQ(b.slot(0)[4], c.offered ? (c.flags ? 0x87 : 0x86) : c.address);
        EXPECT_EQ(b.slot(0)[5], c.offered ? c.code : c.data);
    }
}

TEST(ClockPanels, AnEntryOfTheSunOnAClockWithoutFeature47SelectsNoKind)
{
    clock_bench b;
    b.scheduler(2);
    b.put(0, {0xC1, 0x01, 0x81, 0, 0xFF, 5});
    auto* list = b.make<dali_rtc_schedules_list_panel>(60);
    auto* editor = b.make<dali_rtc_schedule_entry_panel>(61);
    editor->load_from_settings(0);
    EXPECT_EQ(editor->time_kind()->count(), 1) << "no feature 47, no sun times";
    list->load_from_settings(0);
    list->select_row(0);
    EXPECT_EQ(editor->time_kind()->currentIndex(), -1);
    EXPECT_TRUE(editor->offset_edit()->isVisibleTo(editor)) << "no selection reads -1, which shows the offset";
    EXPECT_EQ(editor->offset_edit()->text(), "60");
}

TEST(ClockPanels, TheTimeZoneIsTheWorkBanksCells22And23)
{
    clock_bench b;
    auto* p = b.make<dali_rtc_utc_panel>(62);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->zone()->count(), 27);
    const struct {
        uint8_t zone;
        const char* shown;
        uint8_t stored;
    } cases[] = {{0xFB, "UTC-05:00", 0xFB}, {0x00, "UTC", 0x00}, {0x0E, "UTC+14:00", 0x0E}, {0x20, "", 0x00}};
    for (const auto& c : cases) {
        b.bank(3).cells[23] = c.zone;
        b.bank(3).cells[22] = 0x05;
        p->zone()->setCurrentIndex(-1);
        p->load_from_settings(0);
        EXPECT_EQ(p->zone()->currentText(), c.shown);
        EXPECT_FALSE(p->daylight_saving()->isChecked());
        p->daylight_saving()->setChecked(true);
        ASSERT_TRUE(p->store_to_settings(0));
        EXPECT_EQ(b.bank(3).cells[23], optional_byte(c.stored)) << c.shown;
        EXPECT_EQ(b.bank(3).cells[22], optional_byte(0x85));
        p->daylight_saving()->setChecked(false);
        ASSERT_TRUE(p->store_to_settings(0));
        EXPECT_EQ(b.bank(3).cells[22], optional_byte(0x05));
    }
    p->apply_location(-5, true);
    EXPECT_EQ(p->zone()->currentText(), "UTC-05:00");
    EXPECT_TRUE(p->daylight_saving()->isChecked());
    p->apply_location(15, false);
    EXPECT_EQ(p->zone()->currentIndex(), -1);

    b.device->settings_backup = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    EXPECT_FALSE(p->store_to_settings(0)) << "settings of another class refuse";
}

TEST(ClockPanels, CoordinatesAreCheckedAndStoredAsMillionths)
{
    clock_bench b;
    b.bank(3).cells[29] = common_bank;
    b.bank(3).cells[23] = 0x01;
    b.scheduler(2);
    int8_t recomputed = -99;
    adapter_services().recompute_astro_table = [&](int32_t, base_memory_bank&, int8_t zone) { recomputed = zone; };
    auto* p = b.make<dali_rtc_coordinates_panel>(63);
    ASSERT_TRUE(p);
    const auto cells = [&] {
        std::vector<int> out;
        for (unsigned c = 12; c < 20; ++c) {
            const optional_byte v = b.bank(common_bank).cells[c];
            out.push_back(v ? v.value() : 0x100);
        }
        return out;
    };
    const struct {
        const char* latitude;
        const char* longitude;
        std::vector<int> stored;
    } good[] = {{"48.2", "16.37", {0x02, 0xDF, 0x79, 0x40, 0x00, 0xF9, 0xC9, 0x50}},
                {"-90", "0", {0xFA, 0xA2, 0xB5, 0x80, 0, 0, 0, 0}}};
    for (const auto& g : good) {
        p->latitude()->setText(g.latitude);
        p->longitude()->setText(g.longitude);
        ASSERT_TRUE(p->store_to_settings(0)) << g.latitude;
        EXPECT_EQ(cells(), g.stored) << g.latitude;
        EXPECT_EQ(recomputed, 1) << "the sun table is made with the work bank's zone";
    }
    p->latitude()->clear();
    p->load_from_settings(0);
    EXPECT_EQ(p->latitude()->text(), "-90");
    EXPECT_EQ(p->longitude()->text(), "0");

    const struct {
        const char* latitude;
        const char* longitude;
        const wchar_t* error;
    } bad[] = {{"", "16", L"Invalid value of latitude"},
               {"48", "east", L"Invalid value of longitude"},
               {"90", "16", L"Invalid value of latitude (-90°÷90°)"},
               {"48", "180", L"Invalid value of longitude (-180°÷180°)"}};
    for (const auto& c : bad) {
        p->latitude()->setText(c.latitude);
        p->longitude()->setText(c.longitude);
        while (!b.page->pop_store_error().empty()) {
        }
        // Without entries of the sun: stored as not set, the store goes on.
        ASSERT_TRUE(p->store_to_settings(0)) << c.latitude;
        EXPECT_EQ(cells(), std::vector<int>(8, 0xFF));
        EXPECT_EQ(b.page->pop_store_error(), c.error);
    }
    p->load_from_settings(0);
    EXPECT_TRUE(p->latitude()->text().isEmpty()) << "all ones reads as not set";

    // With a sunrise entry a bad value refuses the store and keeps the bank.
    b.put(1, {0xC1, 0x01, 0, 30, 0xFE, 0xFE});
    p->latitude()->setText("48.2");
    p->longitude()->setText("16.37");
    ASSERT_TRUE(p->store_to_settings(0));
    p->latitude()->setText("north");
    EXPECT_FALSE(p->store_to_settings(0));
    EXPECT_EQ(cells(), good[0].stored);
    adapter_services().recompute_astro_table = nullptr;
}

TEST(ClockPanels, TheSyncPanelReadsTheClockOnTheBackgroundQueue)
{
    clock_bench b;
    auto* p = new dali_rtc_sync_panel(b.page.get(), b.page->tools_area());
    b.page->show();
    p->show(true);
    EXPECT_EQ(p->status()->text().toStdWString(), L"not yet read") << "the template's text";
    p->load_from_settings(0);
    EXPECT_EQ(p->status()->text().toStdWString(), L"not yet read") << "no clock time stored, none marked invalid";
    EXPECT_FALSE(p->clock_running());

    ASSERT_TRUE(p->read_clock());
    EXPECT_FALSE(p->read_button()->isEnabled()) << "no second read while one runs";
    ASSERT_TRUE(b.wait([&] { return p->read_button()->isEnabled(); }));
    EXPECT_TRUE(p->status()->text().startsWith(QString::fromUtf8("zuletzt gelesen ")));
    EXPECT_TRUE(p->clock_running());
    // The twin's clock stands at 1 January 2026; the pickers show it going on.
    EXPECT_EQ(p->date()->date(), QDate(2026, 1, 1));
    const QTime before = p->time()->time();
    p->tick();
    EXPECT_EQ(before.secsTo(p->time()->time()), 1);
    EXPECT_GT(b.bus->sent().size(), 0u);

    // Hidden, the clock stops at its next tick.
    p->show(false);
    p->tick();
    EXPECT_FALSE(p->clock_running());
    delete p;
}

// A clock left running from a device shown before does not bring a time
// back into the empty pickers of a device whose clock cannot be shown.
TEST(ClockPanels, EmptyPickersStayEmptyWhileAnEarlierClockRuns)
{
    clock_bench b;
    auto* p = new dali_rtc_sync_panel(b.page.get(), b.page->tools_area());
    b.page->show();
    p->show(true);
    ASSERT_TRUE(p->read_clock());
    ASSERT_TRUE(b.wait([&] { return p->read_button()->isEnabled(); }));
    ASSERT_TRUE(p->clock_running());
    ASSERT_FALSE(p->time()->text().trimmed().isEmpty());

    b.device->type = 300;
    p->load_from_settings(0);
    EXPECT_EQ(p->status()->text().toStdWString(), L"noch nicht gelesen");
    for (int i = 0; i < 3; ++i) {
        p->tick();
        EXPECT_TRUE(p->date()->text().trimmed().isEmpty()) << "tick " << i << ": " << p->date()->text().toStdString();
        EXPECT_TRUE(p->time()->text().trimmed().isEmpty()) << "tick " << i << ": " << p->time()->text().toStdString();
    }

    // The clock shown again: its time is back and runs on.
    b.device->type = 328;
    p->load_from_settings(0);
    const QTime shown = p->time()->time();
    EXPECT_FALSE(p->time()->text().trimmed().isEmpty());
    p->tick();
    EXPECT_EQ(shown.secsTo(p->time()->time()), 1);
    delete p;
}

TEST(ClockPanels, TheSettingDialogWritesTheChosenTimeAndReadsItBack)
{
    clock_bench b;
    dali_rtc_sync_dialog dialog(b.device, nullptr);
    dialog.date()->setDate(QDate(2027, 3, 4));
    dialog.time()->setTime(QTime(5, 6, 7));
    ASSERT_TRUE(dialog.apply());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::vector<uint8_t>& clock = b.sim->fixed_banks[3];
    EXPECT_EQ((std::vector<uint8_t>(clock.begin() + 15, clock.begin() + 21)), (std::vector<uint8_t>{27, 3, 4, 5, 6, 7}));
    rtc_coordinates_adapter read(b.device);
    EXPECT_TRUE(read.stored_clock_time()) << "the clock read back is kept";

    // While another sequence holds the bus, the clock is not set: nothing is
    // sent between that sequence's frames, and the refusal is told.
    {
        std::vector<std::wstring> told;
        struct restore_box {
            bus_busy_box previous;
            ~restore_box() { set_bus_busy_box(std::move(previous)); }
        } restore{set_bus_busy_box([&](QWidget*, const std::wstring& text, unsigned) { told.push_back(text); })};
        io_operation_lock other_sequence(b.network, "another sequence");
        ASSERT_TRUE(other_sequence.acquired());
        b.bus->clear();
        dali_rtc_sync_dialog held(b.device, nullptr);
        EXPECT_FALSE(held.apply());
        EXPECT_TRUE(b.bus->sent().empty());
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(L"another sequence"), std::wstring::npos);
        EXPECT_NE(held.result(), QDialog::Accepted);
    }

    // Another product: nothing is sent.
    clock_bench other(300);
    dali_rtc_sync_dialog refused(other.device, nullptr);
    other.bus->clear();
    EXPECT_FALSE(refused.apply());
    EXPECT_TRUE(other.bus->sent().empty());
}

// The clock panel's and the setting dialog's sizes in dialog units (103 x 137
// and 205 x 73), the panel's status text 3 pixels smaller than its font, and
// the themed dialog's wizard page background.
TEST(ClockPanels, TheClockPanelAndTheSettingDialogKeepTheirSizes)
{
    clock_bench b;
    dali_rtc_sync_panel panel(b.page.get(), b.page.get());
    EXPECT_EQ(panel.width(), dialog_units_to_pixels_x(&panel, 103));
    EXPECT_EQ(panel.height(), dialog_units_to_pixels_y(&panel, 137));
    const QFontInfo own(panel.font()), status(panel.status()->font());
    EXPECT_EQ(status.pixelSize(), own.pixelSize() - 3);

    dali_rtc_sync_dialog dialog(b.device, nullptr);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_NEAR(dialog.width(), dialog_units_to_pixels_x(&dialog, 205), 1);
    EXPECT_NEAR(dialog.height(), dialog_units_to_pixels_y(&dialog, 73), 1);
    ASSERT_TRUE(is_app_themed());
    EXPECT_EQ(get_theme_dialog_texture(&dialog), 10u) << "enable with the aero wizard tab texture";
    EXPECT_TRUE(dialog.autoFillBackground());
    EXPECT_EQ(dialog.backgroundRole(), QPalette::Base);
    dialog.hide();
}

// Every frame of the write and of the read-back goes out under the wait cursor.
TEST(ClockPanels, TheWaitCursorCoversTheWriteAndTheReadBack)
{
    clock_bench b;
    std::vector<bool> waiting;
    b.bus->intercept = [&](int, uint32_t) -> std::optional<int> {
        const QCursor* c = QApplication::overrideCursor();
        waiting.push_back(c && c->shape() == Qt::WaitCursor);
        return std::nullopt;
    };
    dali_rtc_sync_dialog dialog(b.device, nullptr);
    dialog.date()->setDate(QDate(2027, 3, 4));
    dialog.time()->setTime(QTime(5, 6, 7));
    ASSERT_TRUE(dialog.apply());
    b.bus->intercept = nullptr;
    ASSERT_FALSE(waiting.empty());
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), false), 0) << "of " << waiting.size() << " frames";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back";
    EXPECT_TRUE(rtc_coordinates_adapter(b.device).stored_clock_time()) << "the clock was read back";
}

TEST(ClockPanels, APanelClosedDuringAClockReadIsNotTouched)
{
    clock_bench b;
    b.bus->delay = 5ms;
    auto* p = new dali_rtc_sync_panel(b.page.get(), b.page->tools_area());
    p->load_from_settings(0);
    ASSERT_TRUE(p->read_clock());
    delete p;
    // The read runs to its end; its reload finds no panel.
    ASSERT_TRUE(b.wait([&] { return rtc_coordinates_adapter(b.device).stored_clock_time().has_value(); }));
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(2ms);
    }
}

TEST(ClockPanels, AnAcceptedLocationFillsTheCoordinatesAndTheTimeZone)
{
    clock_bench b;
    auto* coordinates = b.make<dali_rtc_coordinates_panel>(63);
    ASSERT_TRUE(coordinates);
    EXPECT_FALSE(b.modular->created().count(62)) << "the time-zone panel is made on demand";
    coordinates->take_location("Asia/Tokyo", 35.6895, 139.6917, 9 * 3600);
    EXPECT_EQ(coordinates->latitude()->text(), "35.6895");
    EXPECT_EQ(coordinates->longitude()->text(), "139.6917");
    auto* utc = dynamic_cast<dali_rtc_utc_panel*>(b.modular->created().at(62).get());
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->zone()->currentText(), "UTC+09:00");
    EXPECT_FALSE(utc->daylight_saving()->isChecked()) << "Tokyo keeps no daylight saving";

    // Half hours go towards zero; the zone's state comes from the platform.
    coordinates->take_location("America/St_Johns", 47.56, -52.71, -12600);
    EXPECT_EQ(utc->zone()->currentText(), "UTC-03:00");
    EXPECT_TRUE(utc->daylight_saving()->isChecked()) << "St. John's switches in summer, whenever it is looked up";
    // A summer lookup in Berlin proposes the standard offset: the clock adds
    // its summer hour itself.
    coordinates->take_location("Europe/Berlin", 52.52, 13.405,
                               QTimeZone("Europe/Berlin").offsetFromUtc(QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(utc->zone()->currentText(), "UTC+01:00");
    EXPECT_TRUE(utc->daylight_saving()->isChecked());
    coordinates->take_location("No/Such_Zone", 0, 0, 15 * 3600);
    EXPECT_EQ(utc->zone()->currentIndex(), -1) << "an offset the list lacks selects none";
    EXPECT_FALSE(utc->daylight_saving()->isChecked());
}

TEST(ClockPanels, AFailedLookupChangesNothing)
{
    clock_bench b;
    auto* coordinates = b.make<dali_rtc_coordinates_panel>(63);
    ASSERT_TRUE(coordinates);
    // The globe is the panel's hint picture: its balloon's title and text,
    // with the hint window's markup (size 26 bold; blue italic).
    const auto* hint = dynamic_cast<const text_hint_pic*>(coordinates->globe());
    ASSERT_TRUE(hint) << "the globe is a text hint picture";
    EXPECT_EQ(hint->title(), L"/s26/bGeographic coordinates////");
    EXPECT_EQ(hint->text(), L"The geographical coordinates of your location are needed to calculate sunrise and "
                            L"sunset times.\n\n/cc00000ff/iClick here to automatic coordinates discovery.////");
    coordinates->latitude()->setText("48.2");
    // No geolocation service is set: the lookup fails and says so.
    EXPECT_FALSE(coordinates->lookup_location());
    EXPECT_EQ(coordinates->latitude()->text(), "48.2");
    EXPECT_FALSE(b.modular->created().count(62));
}

// A lookup answered by a geolocation service (a real HTTPS server on the
// loopback interface) asks the user in the question box with the place, the
// coordinates to four places and the offset in whole hours towards zero:
// St. John's (UTC-3:30) shows -3, and the question says that the clock,
// keeping whole hours, will be off by the rest.
TEST(ClockPanels, AnsweredLookupAsksWithThePlaceAndTheWholeHourOffset)
{
    test_https::loopback_server server;
    ASSERT_TRUE(server.start("clock_lookup"));
    const int offset = QTimeZone("America/St_Johns").offsetFromUtc(QDateTime::currentDateTimeUtc());
    server.serve("xml", "<query><status>success</status><country>Canada</country><regionName>Newfoundland and "
                        "Labrador</regionName><city>St. John's</city><lat>47.56149</lat><lon>-52.71257</lon>"
                        "<timezone>America/St_Johns</timezone><offset>" +
                            std::to_string(offset) + "</offset><query>127.0.0.1</query></query>");
    clock_bench b;
    auto* coordinates = b.make<dali_rtc_coordinates_panel>(63);
    ASSERT_TRUE(coordinates);
    std::vector<std::wstring> said;
    // The wait cursor stands until the lookup's end, over its question too.
    std::vector<int> cursor_while_asked;
    string_table_services s;
    s.log_suppressed = [&](const std::wstring& text) {
        said.push_back(text);
        cursor_while_asked.push_back(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : -1);
    };
    install_string_tables(std::move(s));
    batch_read_active = true;
    coordinates->lookup_location();
    batch_read_active = false;
    install_string_tables({});
    EXPECT_EQ(cursor_while_asked, std::vector<int>(said.size(), Qt::WaitCursor));
    EXPECT_FALSE(QApplication::overrideCursor()) << "restored at the end";
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), L"The retrieved data for your current location:\n\n Country:\t\tCanada\n Region:\t\tNewfoundland "
                            L"and Labrador\n City:\t\tSt. John's\n Coordinates:\t47.5615 , -52.7126\n UTC offset:\t-3\n\n "
                            L"Do You want to use these coordinates and offset?"
                            L"\n\nThe UTC offset of this location is " +
                                std::wstring(offset < 0 ? L"-" : L"+") + std::to_wstring(std::abs(offset) / 3600) + L":" +
                                std::to_wstring(std::abs(offset) / 60 % 60) +
                                L"; the clock keeps whole hours and uses -3: its times are off by the rest.");
}

// The schedule list: the list as wide as the panel, its columns 0.05, 0.06, 0.25, 0.14, 0.30 and
// 0.19 of the list's width; "Hinzufügen…" 5 units from the left and 4 from
// the top, "Löschen" 4 units after it; the controls carry their ids and
// "Bearbeiten…" (2134) is there, hidden.
TEST(ClockPanels, TheScheduleListIsAsWideAsItsPanelWithItsColumnShares)
{
    const auto find_dlg_item = [](QWidget* in, int id) -> QWidget* {
        for (QWidget* w : in->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    for (const int units : {440, 600}) {
        SCOPED_TRACE(units);
        clock_bench b;
        b.modular->resize(dialog_units_to_pixels_x(b.modular.get(), units), dialog_units_to_pixels_y(b.modular.get(), 400));
        auto* p = b.make<dali_rtc_schedules_list_panel>(60);
        ASSERT_TRUE(p);
        b.page->show();
        static_cast<QWidget*>(b.modular.get())->show();
        QCoreApplication::processEvents();
        p->layout()->activate();
        // The host's whole room: its width less its 12 units of margin.
        EXPECT_NEAR(p->width(), b.modular->width() - dialog_units_to_pixels_x(b.modular.get(), 12), 2);
        HighlightedListCtrl* t = p->list();
        EXPECT_EQ(t->width(), p->width());
        const double shares[] = {0.05, 0.06, 0.25, 0.14, 0.30, 0.19};
        for (int c = 0; c < 6; ++c) EXPECT_EQ(t->columnWidth(c), std::lround(shares[c] * t->width())) << c;
        const QRect add = p->add_button()->geometry(), del = p->delete_button()->geometry();
        EXPECT_EQ(add.left(), dialog_units_to_pixels_x(p, 5));
        EXPECT_EQ(add.top(), dialog_units_to_pixels_y(p, 4));
        EXPECT_EQ(del.left(), add.right() + 1 + dialog_units_to_pixels_x(p, 4));
        EXPECT_EQ(find_dlg_item(p, 1669), p->add_button());
        EXPECT_EQ(find_dlg_item(p, 1670), p->delete_button());
        // The program's list control, which keeps the selected rows drawn in
        // the highlight colour while another control has the focus.
        EXPECT_EQ(find_dlg_item(p, 1659), t);
        EXPECT_TRUE(qobject_cast<HighlightedListCtrl*>(find_dlg_item(p, 1659)));
        QWidget* edit = find_dlg_item(p, 2134);
        ASSERT_NE(edit, nullptr);
        EXPECT_FALSE(edit->isVisibleTo(p));
    }
}

// The list's number and active-mark columns stand centred, header and rows;
// the texts of the other columns stand left.
TEST(ClockPanels, TheNumberAndActiveColumnsAreCentred)
{
    clock_bench b;
    b.scheduler(2);
    b.put(0, {0xC0, 0x7F, 23, 0, 0x07, 0x00});
    auto* list = b.make<dali_rtc_schedules_list_panel>(60);
    ASSERT_TRUE(list);
    list->load_from_settings(0);
    QStandardItemModel* t = list->rows();
    ASSERT_EQ(t->rowCount(), 1);
    ASSERT_TRUE(list->add_entry()) << "a row made by Add";
    ASSERT_EQ(t->rowCount(), 2);
    const auto horizontal = [](int alignment) { return alignment & Qt::AlignHorizontal_Mask; };
    for (int c = 0; c < 6; ++c) {
        const int wanted = c < 2 ? Qt::AlignHCenter : Qt::AlignLeft;
        ASSERT_TRUE(t->horizontalHeaderItem(c));
        EXPECT_EQ(horizontal(t->horizontalHeaderItem(c)->textAlignment()), wanted) << "header " << c;
        for (int r = 0; r < 2; ++r) {
            ASSERT_TRUE(t->item(r, c)) << r << "/" << c;
            const int shown = horizontal(t->item(r, c)->textAlignment());
            EXPECT_EQ(shown == 0 ? int(Qt::AlignLeft) : shown, wanted) << "row " << r << ", column " << c;
        }
    }
}

// Disabled, the coordinates panel greys its labels with their edits.
TEST(ClockPanels, TheCoordinatesLabelsFollowTheirEdits)
{
    clock_bench b;
    auto* p = b.make<dali_rtc_coordinates_panel>(63);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->latitude_label() && p->longitude_label());
    EXPECT_EQ(p->latitude_label()->text(), "Breitengrad:");
    EXPECT_EQ(p->longitude_label()->text(), QString::fromUtf8("Längengrad:"));
    for (const bool enabled : {false, true}) {
        if (enabled)
            p->enable_controls();
        else
            p->disable_controls();
        for (QWidget* w : std::initializer_list<QWidget*>{p->latitude_label(), p->latitude(), p->longitude_label(),
                                                          p->longitude()})
            EXPECT_EQ(w->isEnabled(), enabled) << w->metaObject()->className();
    }
}

// The globe is the built-in picture "globe_icon" at 5.5 mm square on the
// screen, with the hand cursor, and a click runs the lookup.
TEST(ClockPanels, TheGlobeIsTheGlobePictureAndAClickLooksUp)
{
    clock_bench b;
    // The picture library, as at the program's start.
    if (!g_picture_registry) install_picture_library();
    auto* p = b.make<dali_rtc_coordinates_panel>(63);
    ASSERT_TRUE(p);
    CPictureCtrl* globe = p->globe();
    ASSERT_TRUE(globe);
    const int side = static_cast<int>(std::lround(5.5 / 25.4 * globe->logicalDpiX()));
    EXPECT_EQ(globe->size(), QSize(side, side));
    shared_picture expected;
    draw_builtin_picture(expected, 36, true, QSize(side, side));
    EXPECT_TRUE(globe->has_picture_at(expected, 0)) << "built-in picture 36";
    EXPECT_EQ(globe->cursor().shape(), Qt::PointingHandCursor);
    const auto* hint = dynamic_cast<const text_hint_pic*>(globe);
    ASSERT_TRUE(hint);

    // No geolocation service is set: the click's lookup fails and says so.
    std::vector<std::wstring> said;
    string_table_services s;
    s.log_suppressed = [&](const std::wstring& text) { said.push_back(text); };
    install_string_tables(std::move(s));
    batch_read_active = true;
    const QPointF centre(side / 2.0, side / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, globe->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, globe->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(globe, &press);
    QApplication::sendEvent(globe, &release);
    batch_read_active = false;
    install_string_tables({});
    EXPECT_EQ(said, std::vector<std::wstring>{L"Unable to retrieve current location coordinates."});
}
