// The QVSwitch's pages offscreen on the multi-device page against the
// sensor's twin on the virtual bus, in both layouts of bank 3: Read fills
// the panels, an edit marks the page, Write sends the present cells of the
// layout, the operating mode is stored at once, a refused mode stores
// nothing, failures and aborts are told; and the general tab under Xvfb.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <atomic>
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QPixmap>
#include <QLayout>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>

#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <unistd.h>

#include "configurator/ui/layout.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/qvswitch_io.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/io_factory.h"
#include "configurator/pages/dali2_control/dali2_control_pages.h"
#include "configurator/pages/dali2_control/qvswitch/qv_activation_panels.h"
#include "configurator/pages/dali2_control/qvswitch/qv_bank_fields.h"
#include "configurator/pages/dali2_control/qvswitch/qv_calibration_dialog.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/destination_popups.h"
#include "configurator/pages/dali2_control/qvswitch/qv_measuring_popup.h"
#include "configurator/pages/dali2_control/qvswitch/qv_sensor_panels.h"
#include "configurator/pages/dali2_control/qvswitch/qv_threshold_panels.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/pages/dali2_control/tests/information_picture.h"
#include "configurator/pages/dali2_control/tests/program_log.h"
#include <QGroupBox>
#include <QLabel>
#include <mutex>
#include <thread>
#include "configurator/pages/dali2_control/qvswitch/qvswitch_panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/shared/time_selection_panes.h"
#include "configurator/products/features.h"
#include "configurator/simulation/sim_families.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"

using namespace qvswitch;

namespace {

constexpr uint8_t sensor_address = 7;
constexpr int general_tab = 1001;

void install_once()
{
    static const bool installed = [] {
        install_control_device_io(platform::archive_classes());
        install_multi_device_pages(platform::archive_classes());
        install_dali2_control_pages();
        return true;
    }();
    (void)installed;
}

// A QVSwitch twin of product 152 with the firmware, shown by the
// multi-device page whose I/O comes from the I/O factory.
struct qv_page_bench {
    explicit qv_page_bench(uint32_t firmware)
    {
        page_test_app();
        install_once();
        saved_io = page_services().device_io;
        page_services().device_io = [](CDALIDevice& d) { return create_device_io(d.weak_from_this().lock()); };
        page_services().read_devices_on_select = [] { return false; };
        std::unique_ptr<SimDeviceInterface> twin = make_simulated_family("SimDALI2_QVW_Device", 13, 0, firmware);
        sim = twin.get();
        set_sim24_short_address(*sim, sensor_address);
        b.bus->add_device(std::move(twin));
        device = b.network->get_or_add_sub_device(0, sensor_address, device_class::dali2_control_device);
        device->short_address = sensor_address;
        device->type = 426;
        device->set_firmware_version(firmware);
        device->product_code = 152;
        device->set_valid(device_valid::product_code);
        device->settings = std::make_shared<DALI2_QVW_DeviceSettings>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(900, 640);
        page->activate(device->id, b.network);
    }
    ~qv_page_bench()
    {
        page.reset();
        page_services().device_io = saved_io;
        page_services().read_devices_on_select = nullptr;
    }
    void read()
    {
        page->bus_command(page_command::read);
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    template <class Panel>
    Panel* panel(int page_id, int id)
    {
        auto* modular = dynamic_cast<base_modular_device_panel*>(page->get_panel(page_id));
        if (!modular) return nullptr;
        const auto it = modular->created().find(id);
        bool listed = false;
        for (const panel_entry& e : modular->listed()) listed = listed || e.id == id;
        return listed && it != modular->created().end() ? dynamic_cast<Panel*>(it->second.get()) : nullptr;
    }
    // The first of the panels with one of the ids on the modular page,
    // looked for on each tab the page shows in turn (each one selected), on
    // the tab that shows that page; null when no tab holds one.
    template <class Panel>
    Panel* panel_on_a_tab(int page_id, std::initializer_list<int> ids)
    {
        for (int tab : page->shown_tab_ids()) {
            if (!page->select_tab_by_id(tab)) return nullptr;
            settle();
            // Only the shown tab's panel is one the user can edit.
            if (page->get_current_panel_id() != page_id) continue;
            for (int id : ids)
                if (Panel* found = panel<Panel>(page_id, id)) return found;
        }
        return nullptr;
    }
    BaseDeviceSettings* edit() { return get_device_settings(*device); }
    DALI2MemoryBank& edit_bank3() { return dynamic_cast<DALI2_QVW_DeviceSettings&>(*edit()).get_memory_bank(3); }
    DALI2MemoryBank& twin_bank3() { return sim24_bank(*sim, 3); }
    // The bank-3 cells the write sent, in order.
    std::vector<int> written_bank3() const
    {
        std::vector<int> out;
        int bank = -1, pointer = -1;
        for (const recording_bus::frame& f : b.bus->sent()) {
            const unsigned b1 = f.data >> 16, b2 = (f.data >> 8) & 0xFF, b3 = f.data & 0xFF;
            if (f.type != 953) continue;
            if (b1 == 0xC1 && b2 == 0x31) bank = int(b3);
            if (b1 == 0xC1 && b2 == 0x30) pointer = int(b3);
            if (b1 == 0xC7) {
                bank = int(b2);
                pointer = int(b3);
            }
            if (b2 == 0xFE && b3 == 0x3C) ++pointer;
            if (b1 == 0xC1 && (b2 == 0x20 || b2 == 0x21)) {
                if (bank == 3 && pointer != 2) out.push_back(pointer);
                ++pointer;
            }
            if (b1 == 0xC5 && bank == 3 && b2 != 2) out.push_back(int(b2));
        }
        return out;
    }

    page_bench b{false};
    SimDeviceInterface* sim = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
    std::function<std::shared_ptr<BaseDeviceIO>(CDALIDevice&)> saved_io;
};

class QvSwitchOnTheBus : public ::testing::TestWithParam<uint32_t> {};

}  // namespace

TEST_P(QvSwitchOnTheBus, ReadFillsEditMarksWriteSendsTheLayout)
{
    const uint32_t firmware = GetParam();
    qv_page_bench t(firmware);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    ASSERT_TRUE(t.page->select_tab_by_id(general_tab));
    auto* general = t.panel<DALI2_QVSwitch_GeneralPanel>(16, DALI2_QVSwitch_GeneralPanel::panel_id);
    ASSERT_TRUE(general);
    const uint8_t flags = t.twin_bank3()[3].value();
    EXPECT_EQ(general->sync->checkState(), (flags & 0x04) ? Qt::Checked : Qt::Unchecked);
    EXPECT_EQ(general->red_led->checkState(), (flags & 0x08) ? Qt::Checked : Qt::Unchecked);
    EXPECT_FALSE(t.page->is_modified());

    general->red_led->click();
    EXPECT_TRUE(t.page->is_modified());
    t.b.bus->clear();
    t.page->bus_command(page_command::apply);
    t.settle();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    EXPECT_EQ(t.twin_bank3()[3].value(), static_cast<uint8_t>((flags ^ 0x08) | 0x03));
    // Every present cell of the firmware's layout, in order, and no other.
    const int last = firmware >= DALI2_QV_settings_bank_adapter::first_newer_version ? 171 : 165;
    std::vector<int> expected(static_cast<size_t>(last - 2));
    std::iota(expected.begin(), expected.end(), 3);
    EXPECT_EQ(t.written_bank3(), expected);
    EXPECT_FALSE(t.page->is_modified());
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, QvSwitchOnTheBus, ::testing::Values(0x050037u, 0x05003Bu));

// The motion and light-sensor pages are made over the empty template 491,
// 414 x 128 dialog units, and answer their page ids 30 and 31.
TEST(QvSwitchPage, TheMotionAndLightSensorPagesStartAtTheirTemplate)
{
    page_test_app();
    CommonDeviceMainPage host;
    dali2_qvswitch_motion_ctrl_page motion(&host, nullptr);
    dali2_qvswitch_light_sensor_page light(&host, nullptr);
    const struct {
        base_modular_device_panel* page;
        int id;
    } cases[] = {{&motion, 30}, {&light, 31}};
    for (const auto& c : cases) {
        EXPECT_EQ(get_dialog_template_id(c.page), 491) << c.id;
        EXPECT_EQ(c.page->size(),
                  QSize(dialog_units_to_pixels_x(c.page, 414), dialog_units_to_pixels_y(c.page, 128)))
            << c.id;
        EXPECT_EQ(c.page->get_subpage_id(), c.id);
    }
}

// The variant without a light sensor of its own (type 477): beside each
// light-dependent mode an information icon 5011, 5013, 5012 (motion CLC,
// thresholds, CLC), the information picture as a 5.5 mm square.
TEST(QvSwitchPage, TheLightDependentModesOfTheVariantWithoutSensorShowTheirIcons)
{
    information_picture_library pictures;
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    t.device->type = 477;
    DALI2_QVSwitch_OpModePanel panel(t.page.get(), t.page.get());
    auto* mode = &panel;
    panel.load_from_settings(0);
    panel.QWidget::show();
    t.settle();
    const int side = static_cast<int>(std::lround(5.5 / 25.4 * screen_dpi()));
    const int ids[3] = {5011, 5013, 5012};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(ids[i]);
        auto* icon = qobject_cast<info_hint_pic*>(mode->hints[i]);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->property("dlg_item_id").toInt(), ids[i]);
        EXPECT_TRUE(icon->isVisibleTo(mode));
        EXPECT_EQ(icon->size(), QSize(side, side));
        EXPECT_GT(icon->picture_count(), 0) << "the information picture";
    }
}

// The hints beside the light-dependent modes speak the program's language.
TEST(QvSwitchPage, TheLightDependentModesHintInTheProgramsLanguage)
{
    qv_page_bench t(0x05003B);
    const int saved_language = settings().language_id;
    const struct {
        int language;
        const wchar_t* title;
        const wchar_t* text;
    } languages[] = {
        {0, L"/s26/bBitte beachten////",
         L"Lichtabhängiges Verhalten erfordert die Angabe einer Lichtsensoradresse im Reiter \"Synchronisation\", das "
         L"Gerät selbst besitzt keinen Lichtsensor."},
        {1, L"/s26/bPlease Note////",
         L"Light dependent behavior (constant light control) requires selection of a light sensor address in section "
         L"\"Synchronization\", this device does not have a light sensor."},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        settings().language_id = l.language;
        DALI2_QVSwitch_OpModePanel panel(t.page.get(), t.page.get());
        for (QWidget* hint : panel.hints) {
            auto* text = qobject_cast<enh_text_hint_pic*>(hint);
            ASSERT_TRUE(text);
            EXPECT_EQ(text->title(), l.title);
            EXPECT_EQ(text->text(), l.text);
        }
    }
    settings().language_id = saved_language;
}

TEST(QvSwitchPage, OperatingModeStoresAtOnceAndAMissingChoiceRefusesTheWrite)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    ASSERT_TRUE(t.page->select_tab_by_id(general_tab));
    auto* mode = t.panel<DALI2_QVSwitch_OpModePanel>(16, DALI2_QVSwitch_OpModePanel::panel_id);
    ASSERT_TRUE(mode) << "a sensor whose application controller is on shows its operating mode";
    const uint8_t flags = t.edit_bank3()[3].value();
    const int shown = (flags & 0x10) ? ((flags & 0x20) ? 3 : 2) : ((flags & 0x20) ? 1 : 0);
    EXPECT_TRUE(mode->modes[static_cast<size_t>(shown)]->isChecked());

    // "Bewegungsmeldung": both mode bits cleared in the edit copy at once.
    mode->modes[0]->click();
    t.settle();
    EXPECT_EQ(t.edit_bank3()[3].value() & 0x30, 0);
    EXPECT_EQ(t.edit_bank3()[3].value() & 0x0F, flags & 0x0F);
    EXPECT_TRUE(t.page->is_modified());

    // No mode chosen (the panel is found again after the tabs' rebuild):
    // the write is refused and nothing goes out.
    mode = t.panel<DALI2_QVSwitch_OpModePanel>(16, DALI2_QVSwitch_OpModePanel::panel_id);
    ASSERT_TRUE(mode);
    for (QRadioButton* r : mode->modes) {
        r->setAutoExclusive(false);
        r->setChecked(false);
    }
    t.b.bus->clear();
    t.page->bus_command(page_command::apply);
    EXPECT_TRUE(t.written_bank3().empty());
    EXPECT_NE(t.page->last_message().find(L"Please select Operating Mode."), std::wstring::npos)
        << wstring_to_utf8(t.page->last_message());
}

TEST(QvSwitchPage, PowerUpCommandKeepsItsTriple)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    DALI2_QVW_DeviceSettings& s = dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.edit());
    qv_bank3 bank(s.get_memory_bank(3), *t.device);
    bank.set(entry::state_kind, state::power_up, 2);
    bank.set(entry::state_value, state::power_up, 128);
    bank.set(entry::state_extra, state::power_up, 0x10);
    DALI2_QVSwitch_PowerUpPanel panel(t.page.get(), t.page.get());
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(bank.get(entry::state_kind, state::power_up), 2);
    EXPECT_EQ(bank.get(entry::state_value, state::power_up), 128);
    EXPECT_EQ(bank.get(entry::state_extra, state::power_up), 0x10);
    EXPECT_EQ(bank.get(entry::general).value() & 0x03, 0x03) << "bits 0 and 1 always set";
}

namespace {

// Settings whose edit copy cannot be made (the copy runs out of memory).
class settings_without_copy : public DALI2_QVW_DeviceSettings {
public:
    using DALI2_QVW_DeviceSettings::DALI2_QVW_DeviceSettings;
    std::unique_ptr<BaseDeviceSettings> clone() const override { throw std::bad_alloc(); }
};

struct relayout_counter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::User + page_message::relayout) ++count;
        return false;
    }
};

}  // namespace

// A failure while the general panel loads leaves its boxes disabled, and a
// failure while it stores refuses the store; neither leaves the panel.
TEST(QvSwitchPage, GeneralPanelFailuresDisableTheBoxesAndRefuseTheStore)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    DALI2_QVSwitch_GeneralPanel panel(t.page.get(), t.page.get());
    panel.load_from_settings(0);
    ASSERT_TRUE(panel.red_led->isEnabled());
    ASSERT_TRUE(panel.sync->isEnabled());
    auto broken = std::make_shared<settings_without_copy>();
    broken->assign(*t.device->settings);
    t.device->settings = broken;
    t.device->settings_backup.reset();
    EXPECT_NO_THROW(panel.load_from_settings(0));
    EXPECT_FALSE(panel.red_led->isEnabled());
    EXPECT_FALSE(panel.sync->isEnabled());
    bool stored = true;
    EXPECT_NO_THROW(stored = panel.store_to_settings(0));
    EXPECT_FALSE(stored);
}

// The general panel is 60 dialog units high with both boxes, 49 with only
// the synchronisation box on a device with feature 123 (the variant 477);
// it takes the host's whole width, its group fills it less 4 units a side,
// the boxes stand 5 units in and 4 below the group's content top, 4 apart.
// A new height asks the host for a new layout, the same height does not;
// the sync-only panel leaves the red LED's bit as it was.
TEST(QvSwitchPage, GeneralPanelHeightFollowsFeature123AndTellsTheHost)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    t.page->show();
    auto panel = std::make_unique<DALI2_QVSwitch_GeneralPanel>(t.page.get(), t.page.get());
    panel->setVisible(true);
    const auto du_x = [&](int units) { return panel->dialog_units_to_pixels_x(units); };
    const auto du_y = [&](int units) { return panel->dialog_units_to_pixels_y(units); };
    EXPECT_EQ(panel->height(), du_y(60)) << "before the first load";
    panel->layout()->activate();
    EXPECT_EQ(panel->red_led->y(), panel->box->contentsRect().top() + du_y(8)) << "8 units down before the first load";
    relayout_counter counter;
    t.page->installEventFilter(&counter);
    const struct {
        int type;
        int height;
        bool red_led;
    } cases[] = {{426, 60, true}, {477, 49, false}, {426, 60, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        t.device->type = c.type;
        counter.count = 0;
        panel->load_from_settings(0);
        t.settle();
        EXPECT_EQ(counter.count, 1) << "the host lays its panels out again";
        panel->load_from_settings(0);
        t.settle();
        EXPECT_EQ(counter.count, 1) << "the same height asks nothing";
        panel->layout()->activate();
        EXPECT_EQ(panel->height(), du_y(c.height));
        EXPECT_EQ(panel->width(), t.page->panel_area_room() - du_x(12));
        EXPECT_EQ(panel->box->geometry(),
                  QRect(du_x(4), du_y(4), panel->width() - 2 * du_x(4), du_y(c.height) - 2 * du_y(4)));
        EXPECT_LE(panel->box->sizeHint().height(), panel->box->height()) << "every box whole";
        EXPECT_EQ(panel->red_led->isVisibleTo(panel.get()), c.red_led);
        EXPECT_TRUE(panel->sync->isVisibleTo(panel.get()));
        QCheckBox* first = c.red_led ? panel->red_led : panel->sync;
        const QRect content = panel->box->contentsRect();
        EXPECT_EQ(first->x(), content.left() + du_x(5));
        EXPECT_EQ(first->y(), content.top() + du_y(4));
        if (c.red_led) {
            EXPECT_EQ(panel->sync->x(), content.left() + du_x(5));
            EXPECT_EQ(panel->sync->y() - (panel->red_led->y() + panel->red_led->height()), du_y(4));
        }
    }
    t.page->removeEventFilter(&counter);

    // Sync only: storing leaves bit 3 (the red LED) as it was.
    t.device->type = 477;
    panel->load_from_settings(0);
    DALI2MemoryBank& bank = t.edit_bank3();
    for (const uint8_t led : {uint8_t{0x00}, uint8_t{0x08}}) {
        bank.cells[3] = static_cast<uint8_t>(led | 0x03);
        panel->load_from_settings(0);
        panel->sync->click();
        ASSERT_TRUE(panel->store_to_settings(0));
        EXPECT_EQ(bank.cells[3].value() & 0x08, led);
        EXPECT_EQ(bank.cells[3].value() & 0x04, panel->sync->isChecked() ? 0x04 : 0);
    }
}

// The operating modes: the first offered one 5 dialog units in from the
// group's content and twice 4 below its top, the offered ones 4 apart, the
// group ending 4 below the last and the panel 4 below the group; each hint
// 4 units right of its mode and centred on it. Offering other modes gives
// another height, and the host is asked once for a new layout.
TEST(QvSwitchPage, OperatingModesStandByDialogUnitsAndANewHeightTellsTheHost)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    const bool saved_view = extended_view();
    set_extended_view(false);
    t.page->show();
    auto panel = std::make_unique<DALI2_QVSwitch_OpModePanel>(t.page.get(), t.page.get());
    panel->setVisible(true);
    const auto du_x = [&](int units) { return panel->dialog_units_to_pixels_x(units); };
    const auto du_y = [&](int units) { return panel->dialog_units_to_pixels_y(units); };
    relayout_counter counter;
    t.page->installEventFilter(&counter);
    const struct {
        const char* what;
        int type;
        uint32_t firmware;
        std::array<bool, 4> shown;
        bool hints;
    } cases[] = {
        {"all four modes", 426, 0x05003B, {true, true, true, true}, false},
        {"feature 121, standard view", 426, 0x05003C, {true, false, true, false}, false},
        {"without a light sensor", 477, 0x05003C, {true, true, true, true}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t.device->type = c.type;
        t.device->set_firmware_version(c.firmware);
        counter.count = 0;
        panel->load_from_settings(0);
        t.settle();
        EXPECT_EQ(counter.count, 1) << "the host lays its panels out again";
        panel->load_from_settings(0);
        t.settle();
        EXPECT_EQ(counter.count, 1) << "the same height asks nothing";
        const QRect content = panel->box->contentsRect();
        std::vector<QRadioButton*> shown;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(panel->modes[i]->isVisibleTo(panel.get()), c.shown[i]) << i;
            if (c.shown[i]) shown.push_back(panel->modes[i]);
        }
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front()->x(), content.left() + du_x(5));
        EXPECT_EQ(panel->height(), panel->box->height() + du_y(4));
        EXPECT_LE(panel->box->sizeHint().height(), panel->box->height()) << "every mode whole";
        if (!c.hints) {
            EXPECT_EQ(shown.front()->y(), content.top() + 2 * du_y(4));
            for (size_t i = 1; i < shown.size(); ++i)
                EXPECT_EQ(shown[i]->y() - (shown[i - 1]->y() + shown[i - 1]->height()), du_y(4)) << i;
            EXPECT_EQ(content.bottom() + 1 - (shown.back()->y() + shown.back()->height()), du_y(4));
        } else {
            for (size_t i = 1; i < 4; ++i) {
                QWidget* hint = panel->hints[i - 1];
                ASSERT_TRUE(hint->isVisibleTo(panel.get()));
                const QRect radio = panel->modes[i]->geometry();
                EXPECT_EQ(hint->x(), radio.x() + radio.width() + du_x(4)) << i;
                EXPECT_LE(std::abs(hint->geometry().center().y() - radio.center().y()), 1) << i;
            }
        }
    }
    t.page->removeEventFilter(&counter);
    set_extended_view(saved_view);
}

namespace {

// A modular panel holding the power-up panel alone.
class power_up_host : public base_modular_device_panel {
public:
    using base_modular_device_panel::base_modular_device_panel;
    void get_panel_list(std::vector<panel_entry>& list) override { list = {{DALI2_QVSwitch_PowerUpPanel::panel_id, 1}}; }
};

}  // namespace

// The power-up panel: 73 dialog units high before its first load, the
// host's whole width, the group filling it less 4 units a side; the
// command selector 4 units right of the first radio, as wide as from that
// radio's right edge to the group's inner right edge less 9 units, twice a
// radio's height and 4 units high. A load makes the panel end 8 units below
// the last radio shown (2058 hidden in the brightness modes) and asks the
// modular panel holding it for a new layout when that changes the height.
TEST(QvSwitchPage, PowerUpPanelSizesByDialogUnitsAndTheLastRadioShown)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    t.page->show();
    auto host = std::make_unique<power_up_host>(t.page.get(), t.page.get());
    host->resize(t.page->panel_area_room(), 400);
    host->setVisible(true);
    auto* panel = dynamic_cast<DALI2_QVSwitch_PowerUpPanel*>(host->get_or_create_panel(DALI2_QVSwitch_PowerUpPanel::panel_id).get());
    ASSERT_TRUE(panel);
    panel->setVisible(true);
    t.settle();
    const auto du_x = [&](int units) { return panel->dialog_units_to_pixels_x(units); };
    const auto du_y = [&](int units) { return panel->dialog_units_to_pixels_y(units); };
    EXPECT_EQ(panel->height(), du_y(73)) << "before the first load";
    relayout_counter counter;
    host->installEventFilter(&counter);
    DALI2MemoryBank& bank = t.edit_bank3();
    const uint8_t flags = bank.cells[3].value();
    for (const bool brightness : {true, false, true}) {
        SCOPED_TRACE(brightness);
        bank.cells[3] = static_cast<uint8_t>((flags & ~0x10) | (brightness ? 0x10 : 0));
        counter.count = 0;
        panel->load_from_settings(0);
        t.settle();
        EXPECT_EQ(counter.count, 1) << "the modular panel lays its panels out again";
        panel->load_from_settings(0);
        t.settle();
        EXPECT_EQ(counter.count, 1) << "the same height asks nothing";
        EXPECT_EQ(panel->actions[2]->isVisibleTo(panel), !brightness);
        QRadioButton* last = brightness ? panel->actions[1] : panel->actions[2];
        // The selector never cut: when its controls need more than twice a
        // radio and 4 units it keeps their height and the panel ends 8 units
        // below it instead.
        QWidget* selector_widget = nullptr;
        for (QWidget* w : panel->box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!qobject_cast<QRadioButton*>(w)) selector_widget = w;
        ASSERT_TRUE(selector_widget);
        const int radio_bottom = last->mapTo(panel, QPoint(0, last->height())).y();
        const int selector_bottom = selector_widget->mapTo(panel, QPoint(0, selector_widget->height())).y();
        EXPECT_EQ(panel->height(), std::max(radio_bottom, selector_bottom) + du_y(8));
        EXPECT_EQ(panel->box->geometry(),
                  QRect(du_x(4), du_y(4), panel->width() - 2 * du_x(4), panel->height() - 2 * du_y(8) / 2));
        EXPECT_EQ(panel->width(), host->width() - du_x(12));
        // The selector: the group's one child besides the radios.
        QWidget* command = nullptr;
        for (QWidget* w : panel->box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!qobject_cast<QRadioButton*>(w)) command = w;
        ASSERT_TRUE(command);
        const QRect first = panel->actions[0]->geometry(), selector = command->geometry();
        EXPECT_EQ(selector.x(), first.x() + first.width() + du_x(4));
        EXPECT_EQ(selector.width(), panel->box->contentsRect().right() + 1 - du_x(9) - (first.x() + first.width()));
        EXPECT_EQ(selector.height(),
                  std::max(2 * panel->actions[0]->height() + du_y(4), command->minimumSizeHint().height()));
        EXPECT_LE(command->minimumSizeHint().height(), selector.height()) << "the selector whole";
        EXPECT_LE(selector.y() + selector.height(), panel->box->height());
    }
    host->removeEventFilter(&counter);
}

// The external-commands panel takes the host's whole width, its group
// filling it less 4 dialog units a side; the information icon stands at the
// top left of the group's content, the three rows 4 units right of it, 5
// before the content's right edge and from 8 below its top, and the panel
// ends 8 units below the last row. The host is asked for a new layout.
TEST(QvSwitchPage, ExternalCommandsPanelStandsByDialogUnits)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    t.page->show();
    relayout_counter counter;
    t.page->installEventFilter(&counter);
    auto panel = std::make_unique<DALI2_QVSwitch_ExtCommandsBehaviorPanel>(t.page.get(), t.page.get());
    panel->setVisible(true);
    t.settle();
    EXPECT_EQ(counter.count, 1);
    t.page->removeEventFilter(&counter);
    panel->load_from_settings(0);
    t.settle();
    const auto du_x = [&](int units) { return panel->dialog_units_to_pixels_x(units); };
    const auto du_y = [&](int units) { return panel->dialog_units_to_pixels_y(units); };
    EXPECT_EQ(panel->width(), t.page->panel_area_room() - du_x(12));
    EXPECT_EQ(panel->box->geometry(), QRect(du_x(4), du_y(4), panel->width() - 2 * du_x(4), panel->height() - 2 * du_y(4)));
    const QRect content = panel->box->contentsRect();
    QWidget* icon = nullptr;
    for (QWidget* w : panel->box->findChildren<QWidget*>())
        if (w->property("dlg_item_id").toInt() == 2944) icon = w;
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pos(), content.topLeft());
    const auto* form = panel->box->findChild<QFormLayout*>();
    ASSERT_TRUE(form);
    const int rows_left = icon->x() + icon->width() + du_x(4);
    int last_bottom = 0;
    for (QComboBox* list : {panel->on_list, panel->off_list, panel->dim_list}) {
        QWidget* label = form->labelForField(list);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->x(), rows_left);
        EXPECT_EQ(list->x() + list->width(), content.right() + 1 - du_x(5));
        last_bottom = std::max({last_bottom, list->y() + list->height(), label->y() + label->height()});
    }
    EXPECT_EQ(std::min(panel->on_list->y(), form->labelForField(panel->on_list)->y()), content.top() + du_y(8));
    EXPECT_EQ(panel->height(), panel->box->mapTo(panel.get(), QPoint(0, last_bottom)).y() + du_y(8));
}

// The external-commands panel stores into bank 3 of the settings: lists
// never filled leave the cells alone, and lists filled from a bank the
// settings no longer hold refuse the store with the adapter's message and
// make no bank.
TEST(QvSwitchPage, ExternalCommandsWithoutBankThreeStoreNothingAndRefuseAChoice)
{
    qv_page_bench t(0x05003B);
    auto& settings = dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.edit());
    DALI2_QVSwitch_ExtCommandsBehaviorPanel panel(t.page.get(), t.page.get());
    panel.load_from_settings(0);
    while (!t.page->pop_store_error().empty()) {
    }
    EXPECT_TRUE(panel.store_to_settings(0)) << "nothing read, nothing chosen";
    EXPECT_EQ(t.page->pop_store_error(), L"");
    EXPECT_FALSE(settings.has_memory_bank(3));

    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    auto& read = dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.edit());
    panel.load_from_settings(0);
    ASSERT_GT(panel.on_list->count(), 0);
    read.banks.erase(3);
    EXPECT_FALSE(panel.store_to_settings(0));
    EXPECT_EQ(t.page->pop_store_error(), L"memory bank adapter: bank not available");
    EXPECT_FALSE(read.has_memory_bank(3)) << "no bank made up";
}

TEST(QvSwitchPage, FailureAndAbortAreTold)
{
    qv_page_bench t(0x05003B);
    t.b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };  // nobody answers
    t.page->bus_command(page_command::read);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_FALSE(t.page->last_message().empty());

    t.b.bus->intercept = [&t](int, uint32_t) -> std::optional<int> {
        t.b.bus->abort_flag = true;
        return std::nullopt;
    };
    t.page->bus_command(page_command::read);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_NE(t.page->last_message().find(L"abgebrochen"), std::wstring::npos) << wstring_to_utf8(t.page->last_message());
}

TEST(QvSwitchPage, DISABLED_Screenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    qv_page_bench t(0x05003B);
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    ASSERT_TRUE(t.page->select_tab_by_id(general_tab));
    t.page->resize(900, 640);
    t.page->show();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = t.page->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "qvswitch_general_tab_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);

    // The motion parameters: the sequence with its drawing and the light
    // value's picture.
    install_picture_library({});
    DALI2_QVSwitch_MotionParametersPanel motion(t.page.get(), nullptr);
    motion.load_from_settings(0);
    motion.resize(700, motion.sizeHint().height());
    motion.QWidget::show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::filesystem::path second = std::filesystem::path(folder) / "qvswitch_motion_parameters_xvfb.png";
    EXPECT_TRUE(motion.grab().save(QString::fromStdString(second.string()), "PNG"));
    uninstall_picture_library();
}

TEST(QvSwitchPage, MotionParametersCheckTheSetPointBeforeStoring)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    DALI2MemoryBank& bank = t.edit_bank3();
    bank[3] = static_cast<uint8_t>(bank[3].value() | 0x20);  // a constant-light mode
    bank[164] = 62;
    DALI2_QVSwitch_MotionParametersPanel panel(t.page.get(), t.page.get());
    panel.load_from_settings(0);
    EXPECT_EQ(panel.setpoint->text(), "496");
    const optional_byte switch_on_kind = bank[25];
    for (const char* bad : {"2001", "-8", "12a", ""}) {
        bank[25] = 0x0E;  // changed here, so that a store would show
        panel.setpoint->setText(QString::fromUtf8(bad));
        while (!t.page->pop_store_error().empty()) {
        }
        EXPECT_FALSE(panel.store_to_settings(0)) << bad;
        EXPECT_FALSE(t.page->pop_store_error().empty()) << bad;
        EXPECT_EQ(bank[25].value(), 0x0E) << "nothing stored before every entry is checked: " << bad;
        EXPECT_EQ(bank[164].value(), 62) << bad;
    }
    bank[25] = switch_on_kind;
    panel.setpoint->setText("2000");
    EXPECT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(bank[164].value(), 250);
    EXPECT_EQ(bank[4].value() & 0x07, 0x05) << "bit 2 and bit 0 set, bit 1 cleared";
}

// The set point is a number edit: what is typed or pasted keeps its digits
// only, so that a sign, a blank, a comma or a letter never reaches the text.
TEST(QvSwitchPage, MotionParametersSetPointTakesDigitsOnly)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    DALI2MemoryBank& bank = t.edit_bank3();
    bank[3] = static_cast<uint8_t>(bank[3].value() | 0x20);  // a constant-light mode
    DALI2_QVSwitch_MotionParametersPanel panel(t.page.get(), t.page.get());
    panel.load_from_settings(0);
    panel.setpoint->clear();
    for (const QChar ch : QStringLiteral("1a2- ,5.+")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(panel.setpoint, &press);
    }
    EXPECT_EQ(panel.setpoint->text(), "125");
    panel.setpoint->insert(QStringLiteral("7x"));
    EXPECT_EQ(panel.setpoint->text(), "125") << "a pasted text with a letter is refused";
    panel.setpoint->insert(QStringLiteral("0"));
    EXPECT_EQ(panel.setpoint->text(), "1250");
    EXPECT_TRUE(panel.modified);
}

// The constant-light row (set point) stands only in the constant-light
// modes: when it comes or goes, the rows below it move and the panel's
// height changes, so the host is asked to lay its panels out again; a load
// that moves nothing asks nothing.
TEST(QvSwitchPage, MotionParametersTellTheHostWhenTheSetPointRowComesOrGoes)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    DALI2MemoryBank& bank = t.edit_bank3();
    DALI2_QVSwitch_MotionParametersPanel panel(t.page.get(), t.page.get());
    relayout_counter counter;
    t.page->installEventFilter(&counter);
    const struct {
        bool clc;
        int asked;
    } cases[] = {{false, 1}, {false, 0}, {true, 1}, {true, 0}, {false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clc);
        bank[3] = static_cast<uint8_t>(c.clc ? bank[3].value() | 0x20 : bank[3].value() & ~0x20);
        counter.count = 0;
        panel.load_from_settings(0);
        t.settle();
        EXPECT_EQ(panel.clc_row->isVisibleTo(&panel), c.clc);
        EXPECT_EQ(counter.count, c.asked);
    }
    t.page->removeEventFilter(&counter);
}

// A change of either hold time alone marks the page, and Write sends the
// new delay code: the hold time's cell 40 goes from code 5 to code 10
// (10 s: codes up to 10 are seconds), the second hold time's cell 42 from
// code 5 to code 20 (5 x 20 - 40 = 60 s).
TEST(QvSwitchPage, MotionParametersHoldTimeChangesMarkThePageAndAreWritten)
{
    const struct {
        size_t pane;
        int cell;
        int minutes, seconds;
        int code;
    } cases[] = {{0, 40, 0, 10, 10}, {1, 42, 1, 0, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        qv_page_bench t(0x05003B);
        t.twin_bank3()[40] = 5;
        t.twin_bank3()[42] = 5;
        t.twin_bank3()[3] = static_cast<uint8_t>(t.twin_bank3()[3].value() & ~0x10);  // a motion mode
        t.twin_bank3()[27] = 0;  // an intermediate command that keeps the second hold time enabled
        t.read();
        ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
        auto* panel = t.panel_on_a_tab<DALI2_QVSwitch_MotionParametersPanel>(30, {42});
        ASSERT_TRUE(panel);
        EXPECT_FALSE(t.page->is_modified());
        time_delay_selection_pane* pane = panel->delays[c.pane];
        pane->seconds()->setCurrentIndex(pane->seconds()->findData(0));
        pane->minutes()->setCurrentIndex(pane->minutes()->findData(c.minutes));
        pane->seconds()->setCurrentIndex(pane->seconds()->findData(c.seconds));
        t.settle();
        EXPECT_TRUE(panel->modified);
        EXPECT_TRUE(t.page->is_modified());
        t.page->bus_command(page_command::apply);
        t.settle();
        ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
        EXPECT_EQ(t.twin_bank3()[c.cell].value(), c.code);
        EXPECT_EQ(t.twin_bank3()[c.cell == 40 ? 42 : 40].value(), 5);
    }
}

namespace {

// The notices 1175 (wparam, lparam) an object gets, as an event filter on it.
struct notice_log : QObject {
    std::vector<std::pair<intptr_t, intptr_t>> seen;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::User + 1175)
            if (const auto* n = dynamic_cast<page_notice*>(e)) seen.emplace_back(n->wparam, n->lparam);
        return false;
    }
};

}  // namespace

// The "modified" helper of the QVSwitch panels: the flag always; with
// notify, notice 1175 with the given wparam and lparam to the multi-device
// page above the panel (past a plain frame and a panel between them); no
// notice without notify or without such a page.
TEST(QvSwitchPage, NotifyModifiedTellsTheMultiDevicePageAboveThePanel)
{
    qv_page_bench t(0x05003B);
    const struct {
        bool inside_page;
        bool notify;
        size_t notices;
    } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inside_page << c.notify);
        QWidget loose;
        QWidget* frame = new QWidget(c.inside_page ? static_cast<QWidget*>(t.page.get()) : &loose);
        auto* outer = new default_panel(t.page.get(), frame);
        auto* inner = new default_panel(t.page.get(), outer);
        notice_log log;
        t.page->installEventFilter(&log);
        qvswitch::notify_modified(*inner, c.notify, 7, 9);
        t.settle();
        t.page->removeEventFilter(&log);
        EXPECT_TRUE(inner->modified);
        ASSERT_EQ(log.seen.size(), c.notices);
        if (c.notices) {
            EXPECT_EQ(log.seen[0].first, 7);
            EXPECT_EQ(log.seen[0].second, 9);
        }
        delete frame;
    }
}

// The motion and light-control pages pass a listed panel's change on with
// that helper: the page is marked, a frame between it and the multi-device
// page is passed by, and the multi-device page gets one notice (0, 0).
TEST(QvSwitchPage, TheMotionAndLightPagesPassAChildsChangeToTheMultiDevicePage)
{
    qv_page_bench t(0x05003B);
    using make = std::function<panel_base*(QWidget*)>;
    const std::pair<const char*, make> pages[] = {
        {"motion", [&](QWidget* f) { return new qvswitch::dali2_qvswitch_motion_ctrl_page(t.page.get(), f); }},
        {"light", [&](QWidget* f) { return new qvswitch::dali2_qvswitch_light_sensor_page(t.page.get(), f); }},
    };
    for (const auto& [name, make_page] : pages) {
        SCOPED_TRACE(name);
        auto* frame = new default_panel(t.page.get(), t.page.get());
        panel_base* page = make_page(frame);
        notice_log log;
        t.page->installEventFilter(&log);
        page_notice notice(page_message::modified, 5, 6);
        QCoreApplication::sendEvent(page, &notice);
        t.settle();
        t.page->removeEventFilter(&log);
        EXPECT_TRUE(page->modified);
        EXPECT_FALSE(frame->modified) << "the notice goes past the frame to the page";
        EXPECT_EQ(log.seen, (std::vector<std::pair<intptr_t, intptr_t>>{{0, 0}}));
        delete frame;
    }
}

// The pages' text helper: "{}" fields take one integer or three values in
// turn; fields beyond the values stay.
TEST(QvSwitchPage, FormatTextFillsTheFieldsInTurn)
{
    EXPECT_EQ(qvswitch::format_text(L"Zeile {}", 4), L"Zeile 4");
    EXPECT_EQ(qvswitch::format_text(L"The Brightness value must be between 0 and {} Lux.", 2000),
              L"The Brightness value must be between 0 and 2000 Lux.");
    EXPECT_EQ(qvswitch::format_text(L"{}-{}-{}", 1, 2, 3), L"1-2-3");
    EXPECT_EQ(qvswitch::format_text(L"{}: {} .. {}", std::wstring(L"Schwelle"), -5, 254), L"Schwelle: -5 .. 254");
    EXPECT_EQ(qvswitch::format_text(L"{} {} {} {}", 1, 2, 3), L"1 2 3 {}");
    EXPECT_EQ(qvswitch::format_text(L"ohne Feld", 7), L"ohne Feld");
}

TEST(QvSwitchPage, MotionParametersWithoutTheSequenceBankRefuseTheStoreAndMakeNoBank)
{
    // A device never read: its settings hold no bank 3, so a typed motion
    // sequence has nowhere to go and the store says so; untouched, the page
    // stores nothing and can be left.
    for (const bool typed : {false, true}) {
        qv_page_bench t(0x05003B);
        auto& settings = dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.edit());
        ASSERT_FALSE(settings.has_memory_bank(3));
        DALI2_QVSwitch_MotionParametersPanel panel(t.page.get(), t.page.get());
        panel.load_from_settings(0);
        if (typed) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
            QApplication::sendEvent(panel.setpoint, &press);
            ASSERT_TRUE(panel.modified);
        }
        while (!t.page->pop_store_error().empty()) {
        }
        EXPECT_EQ(panel.store_to_settings(0), !typed) << typed;
        EXPECT_EQ(t.page->pop_store_error(), typed ? L"memory bank adapter: bank not available" : L"") << typed;
        EXPECT_FALSE(settings.has_memory_bank(3)) << "no bank made up: " << typed;
    }
}

// The same for both activation panels: a light mode chosen on a device whose
// settings hold no bank 3 is refused with the adapter's message, and no
// bank is made up.
TEST(QvSwitchActivationPanel, WithoutBankThreeAChoiceIsRefusedAndMakesNoBank)
{
    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer);
        qv_page_bench t(newer ? 0x05003Bu : 0x050037u);
        auto& settings = dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.edit());
        ASSERT_FALSE(settings.has_memory_bank(3));
        std::unique_ptr<default_panel> panel;
        std::array<QRadioButton*, 4> modes{};
        if (newer) {
            auto p = std::make_unique<DALI2_QVSwitch_ActivationPanel_v56>(t.page.get(), t.page.get());
            modes = p->modes;
            panel = std::move(p);
        } else {
            auto p = std::make_unique<DALI2_QVSwitch_ActivationPanel>(t.page.get(), t.page.get());
            modes = p->modes;
            panel = std::move(p);
        }
        panel->load_from_settings(0);
        modes[1]->setEnabled(true);
        modes[1]->click();
        ASSERT_TRUE(panel->modified);
        while (!t.page->pop_store_error().empty()) {
        }
        EXPECT_FALSE(panel->store_to_settings(0));
        EXPECT_EQ(t.page->pop_store_error(), L"memory bank adapter: bank not available");
        EXPECT_FALSE(settings.has_memory_bank(3)) << "no bank made up";
    }
}

TEST(QvSwitchCalibration, OffsetCellFollowsTheFirmware)
{
    struct row {
        uint32_t firmware;
        uint8_t cell;
    };
    for (const row r : {row{0x050032, 159}, row{0x050033, 161}, row{0x050038, 167}, row{0x040A01, 159}}) {
        qv_page_bench t(r.firmware);
        EXPECT_EQ(light_offset_cell(*t.device), r.cell) << std::hex << r.firmware;
    }
}

// The button panel's "Licht Sensor Kalibration…" is its item 3050, open
// for the light sensor variant (type 426) that may send.
TEST(QvSwitchCalibration, TheButtonPanelOpensTheDialogByItem3050)
{
    qv_page_bench t(0x05003B);
    QWidget host;
    button_panel panel(t.page.get(), &host);
    panel.load_from_settings(0);
    auto* button = qobject_cast<QPushButton*>(find_dlg_item(&panel, 3050));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Licht Sensor Kalibration…"));
    EXPECT_EQ(button->isEnabled(), t.device->can_send());
}

TEST(QvSwitchCalibration, OffsetIsWrittenAtOnceAndMirroredIntoBothSettings)
{
    qv_page_bench t(0x05003B);
    constexpr uint8_t cell = 167;
    {
        DALI2_QV_light_sensor_calibration_dialog dialog(nullptr, t.device);
        EXPECT_TRUE(dynamic_cast<CEdit_new*>(dialog.offset)) << "the edit that does not report the program's texts";
        EXPECT_TRUE(dialog.offset->text().isEmpty()) << "bank 3 never read: nothing shown";
        struct row {
            const char* typed;
            uint8_t stored;
        };
        for (const row r : {row{"-640", 0x80}, row{"635", 0x7F}, row{"-7", 0xFF}, row{"7", 0x01}}) {
            dialog.offset->setText(r.typed);
            ASSERT_TRUE(dialog.OnOK()) << r.typed;
            EXPECT_EQ(t.twin_bank3()[cell].value(), r.stored) << r.typed;
            EXPECT_EQ(t.edit_bank3()[cell].value(), r.stored) << r.typed;
            EXPECT_EQ(dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.device->settings).get_memory_bank(3)[cell].value(),
                      r.stored)
                << r.typed;
        }
        t.b.bus->clear();
        for (const char* refused : {"636", "-641", "12a", "", "+5", "1-", " 5", "5 ", "- 5", " "}) {
            dialog.offset->setText(refused);
            EXPECT_FALSE(dialog.OnOK()) << refused;
        }
        EXPECT_TRUE(t.b.bus->sent().empty()) << "a refused offset sends nothing";
        EXPECT_EQ(t.twin_bank3()[cell].value(), 0x01);

        // The device does not take the write: told, the settings keep 5 lux.
        t.b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return recording_bus::bus_error; };
        dialog.offset->setText("-20");
        EXPECT_FALSE(dialog.OnOK());
        t.b.bus->intercept = nullptr;
        EXPECT_EQ(t.edit_bank3()[cell].value(), 0x01);

        dialog.show_value(412);
        EXPECT_EQ(dialog.current->text(), "412");
        EXPECT_EQ(dialog.polled_instance(), 1) << "no light-sensor instance read: instance 1";
    }
    DALI2_QV_light_sensor_calibration_dialog again(nullptr, t.device);
    EXPECT_EQ(again.offset->text(), "5");
    t.edit_bank3()[cell] = 0xFF;
    DALI2_QV_light_sensor_calibration_dialog negative(nullptr, t.device);
    EXPECT_EQ(negative.offset->text(), "-5");
}

// While another operation holds the bus, the offset is not written: the log
// names the holder, the box says in the program's language that another
// bus operation is in progress, and nothing reaches the bus. A write the
// device does not take is told with the calibration's own message.
TEST(QvSwitchCalibration, AHeldBusAndAWriteNotTakenAreToldInTheProgramsTexts)
{
    qv_page_bench t(0x05003B);
    program_log log("qv_calibration_busy");
    ASSERT_TRUE(log.added);
    program_texts own;
    DALI2_QV_light_sensor_calibration_dialog dialog(nullptr, t.device);
    io_operation_lock other(t.b.network, "Reading the device");
    ASSERT_TRUE(other);
    t.b.bus->clear();
    dialog.offset->setText("10");
    EXPECT_FALSE(dialog.OnOK());
    EXPECT_TRUE(t.b.bus->sent().empty());
    const std::string text = log.text();
    EXPECT_NE(text.find("Unable to perform Light calibration, because active I/O operation (Reading the device)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("dali-2_qv_light_sensor_calibration_dialog: Unable to perform Light calibration"),
              std::string::npos)
        << "the line names its source: " << text;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("dali-2_qv_light_sensor_calibration_dialog"));
    EXPECT_NE(text.find("Another DALI Bus operation is in progress"), std::string::npos) << text;

    other = io_operation_lock();
    t.b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return recording_bus::bus_error; };
    EXPECT_FALSE(dialog.OnOK());
    t.b.bus->intercept = nullptr;
    const std::string after = log.text().substr(text.size());
    EXPECT_NE(after.find("message box: Error setting the lightsensor offset!"), std::string::npos) << after;
}

// Cancel of the progress window while the offset goes out ends the write
// quietly: no "Error setting the lightsensor offset!" box, and the settings
// keep the offset they held.
TEST(QvSwitchCalibration, ACancelledWriteIsNoFailure)
{
    qv_page_bench t(0x05003B);
    constexpr uint8_t cell = 167;
    program_log log("qv_calibration_cancel");
    ASSERT_TRUE(log.added);
    DALI2_QV_light_sensor_calibration_dialog dialog(nullptr, t.device);
    dialog.offset->setText("10");
    ASSERT_TRUE(dialog.OnOK());
    ASSERT_EQ(t.edit_bank3()[cell].value(), 0x02);
    const size_t before = log.text().size();
    // Cancel pressed as the first frame of the write goes out.
    t.b.bus->intercept = [&t](int, uint32_t) -> std::optional<int> {
        t.b.bus->abort_flag = true;
        return std::nullopt;
    };
    dialog.offset->setText("-20");
    EXPECT_FALSE(dialog.OnOK());
    t.b.bus->intercept = nullptr;
    const std::string after = log.text().substr(before);
    EXPECT_EQ(after.find("Error setting the lightsensor offset!"), std::string::npos) << after;
    EXPECT_EQ(t.edit_bank3()[cell].value(), 0x02) << "the settings keep 10 lux";
    EXPECT_EQ(t.twin_bank3()[cell].value(), 0x02);
    EXPECT_FALSE(t.b.bus->abort_flag);
}

// The refusal is a warning box with the busy text alone (string 1387); the
// holder's name goes to the log.
TEST(QvSwitchCalibration, AHeldBusIsAWarningWithTheBusyTextAlone)
{
    qv_page_bench t(0x05003B);
    program_texts own;
    std::vector<std::pair<std::wstring, unsigned>> told;
    struct restore_box {
        bus_busy_box previous;
        ~restore_box() { set_bus_busy_box(std::move(previous)); }
    } restore{set_bus_busy_box([&](QWidget*, const std::wstring& text, unsigned type) { told.emplace_back(text, type); })};
    DALI2_QV_light_sensor_calibration_dialog dialog(nullptr, t.device);
    io_operation_lock other(t.b.network, "Reading the device");
    ASSERT_TRUE(other);
    dialog.offset->setText("10");
    EXPECT_FALSE(dialog.OnOK());
    constexpr unsigned ok_warning = 0x00 | 0x30;  // MB_OK | MB_ICONWARNING
    EXPECT_EQ(told, (std::vector<std::pair<std::wstring, unsigned>>{
                        {L"Another DALI Bus operation is in progress", ok_warning}}));
}

TEST(QvSwitchSettings, XmlImportTakesBankThreeIntoTheTargetsLayout)
{
    page_test_app();
    install_once();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qvw_import_" + std::to_string(::getpid()) + ".xml");
    auto exported = std::make_shared<CDALIDevice>(426, 7, device_class::dali2_control_device);
    exported->set_firmware_version(0x040A10);
    exported->product_code = 152;
    exported->set_valid(device_valid::product_code);
    auto source = std::make_shared<DALI2_QVW_DeviceSettings>();
    DALI2MemoryBank& b3 = source->get_memory_bank(3);
    for (unsigned c = 0; c <= 165; ++c) b3[c] = static_cast<uint8_t>(c);
    for (uint8_t n = 5; n <= 8; ++n) source->get_memory_bank(n)[10] = n;
    source->get_memory_bank(2)[5] = 0x44;
    exported->settings = source;
    ASSERT_TRUE(exported->export_xml(file.wstring().c_str()));

    const auto import_into = [&](uint32_t firmware, uint8_t product, bool description) {
        auto target = std::make_shared<CDALIDevice>(426, 9, device_class::dali2_control_device);
        target->set_firmware_version(firmware);
        target->product_code = product;
        target->set_valid(device_valid::product_code);
        auto settings = std::make_shared<DALI2_QVW_DeviceSettings>();
        settings->get_memory_bank(3)[86] = 0xA1;
        target->settings = settings;
        std::vector<parameter_section> sections = settings->get_parameter_sections();
        for (parameter_section& s : sections) s.selected = s.default_state || (description && s.id == 5);
        settings->set_parameter_sections(sections);
        EXPECT_TRUE(target->import_xml(file.wstring().c_str()));
        return target;
    };

    const auto newer = import_into(0x05003B, 153, false);
    auto& got = dynamic_cast<DALI2_QVW_DeviceSettings&>(*newer->settings);
    const DALI2MemoryBank& n3 = got.get_memory_bank(3);
    for (unsigned c : {3u, 85u, 90u, 138u}) EXPECT_EQ(n3[c].value(), c) << c;
    for (unsigned c : {141u, 165u}) EXPECT_EQ(n3[c + 6].value(), c) << c;
    EXPECT_EQ(n3[86].value(), 0xA1) << "the older export has no time hysteresis";
    EXPECT_FALSE(n3[145].has_value()) << "entry 39 is not taken over";
    for (uint8_t n = 5; n <= 7; ++n) EXPECT_TRUE(got.has_memory_bank(n) && got.find_bank(n)[10].has_value()) << int(n);
    EXPECT_FALSE(got.has_memory_bank(8)) << "an export of product 152 brings no bank 8";
    EXPECT_FALSE(got.has_memory_bank(2)) << "the description is not chosen by default";

    const auto same = import_into(0x040A12, 167, true);
    auto& alike = dynamic_cast<DALI2_QVW_DeviceSettings&>(*same->settings);
    for (unsigned c : {3u, 90u, 141u, 165u}) EXPECT_EQ(alike.get_memory_bank(3)[c].value(), c) << c;
    EXPECT_EQ(alike.get_memory_bank(2)[5].value(), 0x44);

    std::vector<int32_t> ids;
    for (const parameter_section& s : got.get_parameter_sections()) ids.push_back(s.id);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1), 0) << "no operating mode section";
    EXPECT_EQ(ids.back(), 15);
    std::filesystem::remove(file);
}

TEST(QvSwitchPopups, AddressRowsAndSceneCommandGoToTheOwnersField)
{
    page_test_app();
    QWidget owner;
    QLabel field(&owner);
    DestinationAddressPopupDialog popup(&owner);
    std::array<uint8_t, 4> stored{};
    popup.set_value(stored.data());
    const auto choose = [&](size_t row, int kind, int value) {
        popup.kinds[row]->setCurrentIndex(popup.kinds[row]->findData(kind));
        emit popup.kinds[row]->activated(popup.kinds[row]->currentIndex());
        if (value < 0) return;
        popup.values[row]->setCurrentIndex(popup.values[row]->findData(value));
        emit popup.values[row]->activated(popup.values[row]->currentIndex());
    };
    choose(0, 2, 5);
    choose(2, 1, 2);
    EXPECT_EQ(popup.bytes, (std::array<uint8_t, 4>{11, 0, 0x85, 0}));
    EXPECT_EQ(stored, (std::array<uint8_t, 4>{})) << "without an owner the caller's bytes stay";
    popup.target = &field;
    popup.update();
    EXPECT_EQ(stored, (std::array<uint8_t, 4>{11, 0, 0x85, 0}));
    EXPECT_EQ(field.text(), "A5,G2");
    choose(1, 0, -1);
    EXPECT_EQ(stored[1], 255);
    EXPECT_EQ(field.text(), "A5,B,G2");

    std::array<uint8_t, 4> other{255, 0x81 + 2 * 3, 2 * 7 + 1, 0};
    popup.set_value(other.data());
    EXPECT_EQ(popup.bytes, (std::array<uint8_t, 4>{255, 0x87, 15, 0}));
    EXPECT_EQ(field.text(), "B,G3,A7");

    // The scene popup: a choice goes to the caller's byte only with the
    // owner's text control; taking a value leaves the owner's text alone.
    SceneSelectPopupDialog scene(&owner);
    EXPECT_EQ(scene.scene->count(), 16);
    uint8_t loose = 19;
    scene.set_value(&loose);
    EXPECT_EQ(scene.scene->currentData().toInt(), 19);
    scene.scene->setCurrentIndex(scene.scene->findData(22));
    emit scene.scene->activated(scene.scene->currentIndex());
    EXPECT_EQ(scene.value, 22);
    EXPECT_EQ(loose, 19) << "no owner's control: nothing is written back";

    QLabel scene_field("A5", &owner);
    scene.target = &scene_field;
    uint8_t command = 19;
    scene.set_value(&command);
    EXPECT_EQ(scene.scene->currentData().toInt(), 19);
    EXPECT_EQ(command, 19);
    EXPECT_EQ(scene_field.text(), "A5") << "taking a value does not touch the owner's text";
    scene.scene->setCurrentIndex(scene.scene->findData(22));
    emit scene.scene->activated(scene.scene->currentIndex());
    EXPECT_EQ(command, 22);
    EXPECT_EQ(scene_field.text(), "GOTO SCENE 6");
}

namespace {

template <class F>
bool wait_until(F done, int ms = 3000)
{
    for (int i = 0; i < ms / 5 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

size_t count_frames(const recording_bus& bus, uint32_t data)
{
    size_t n = 0;
    for (const recording_bus::frame& f : bus.sent())
        if (f.data == data) ++n;
    return n;
}

}  // namespace

TEST(QvSwitchMeasuringPopup, CaptionsSourcesAndEventsOfTheRightInstance)
{
    qv_page_bench t(0x05003B);
    d2_qv_sensor_value_measuring_popup popup(nullptr);
    EXPECT_EQ(popup.size(), QSize(dialog_units_to_pixels_x(&popup, 123), dialog_units_to_pixels_y(&popup, 46)));
    EXPECT_EQ(popup.objectName(), QStringLiteral("dali-2_qv_light_level_popup"));
    EXPECT_EQ(popup.box->property("dlg_item_id").toInt(), 1602);
    EXPECT_EQ(popup.value->property("dlg_item_id").toInt(), 2910);
    EXPECT_EQ(popup.unit->property("dlg_item_id").toInt(), 2911);
    popup.set_sensor(t.device->id, 4);
    EXPECT_EQ(popup.box->title(), QStringLiteral("aktueller Luftfeuchtigkeitswert"));
    EXPECT_EQ(popup.unit->text(), "%");
    EXPECT_EQ(popup.measuring_source(), d2_qv_sensor_value_measuring_popup::source::instance_polling);
    popup.set_sensor(t.device->id, 6);
    EXPECT_TRUE(popup.unit->text().isEmpty());
    popup.set_sensor(t.device->id, 1);
    EXPECT_EQ(popup.box->title(), QStringLiteral("aktueller Luftqualitätswert")) << "kinds 1 and 2 keep the texts";
    EXPECT_EQ(popup.measuring_source(), d2_qv_sensor_value_measuring_popup::source::report_requests);
    EXPECT_EQ(popup.short_address, 7);

    // Report requests to instance 30 while measuring, none after.
    popup.request_period = std::chrono::milliseconds(40);
    t.b.bus->clear();
    popup.start_measuring();
    const uint32_t request = (7u * 2 + 1) << 16 | 0x1E << 8 | 0x68;
    EXPECT_TRUE(wait_until([&] { return count_frames(*t.b.bus, request) >= 4; }));
    popup.stop_measuring();
    const size_t sent = count_frames(*t.b.bus, request);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(count_frames(*t.b.bus, request), sent);

    // Events: instance 30 of address 7 counts (information × 2); instance 31
    // and another address do not.
    const auto event = [&](uint32_t address, uint32_t instance, uint32_t info) {
        std::lock_guard guard(t.b.bus->lock);
        t.b.bus->events.push({6u << 24 | address << 17 | 1u << 15 | instance << 10 | info, std::chrono::system_clock::now()});
    };
    popup.QWidget::show();  // a hidden popup picks up nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    event(7, 30, 250);
    event(7, 31, 100);
    event(8, 30, 10);
    popup.pick_up_events();
    EXPECT_EQ(popup.value->text(), "500");
    popup.pick_up_events();
    EXPECT_EQ(popup.value->text(), "500") << "events are picked up once";

    // Hidden without losing the activation, a tick of the pick-up timer
    // stops the timer and changes no text.
    popup.start_measuring();
    QTimer* pick_up = nullptr;
    for (QTimer* timer : popup.findChildren<QTimer*>())
        if (timer->isActive() && timer->interval() == 500) pick_up = timer;
    ASSERT_TRUE(pick_up) << "measuring runs the pick-up every 500 ms";
    popup.QWidget::hide();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    event(7, 30, 100);
    popup.pick_up_events();
    EXPECT_FALSE(pick_up->isActive());
    EXPECT_EQ(popup.value->text(), "500");
    popup.stop_measuring();

    // A click on the close picture ends the requests and hides the popup.
    install_picture_library({});
    d2_qv_sensor_value_measuring_popup closing(nullptr);
    closing.set_sensor(t.device->id, 1);
    closing.request_period = std::chrono::milliseconds(40);
    closing.QWidget::show();
    closing.start_measuring();
    const QPointF middle = QRectF(closing.close_picture->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, middle, closing.close_picture->mapToGlobal(middle), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(closing.close_picture, &click);
    }
    EXPECT_FALSE(closing.isVisible());
    t.b.bus->clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(count_frames(*t.b.bus, request), 0u) << "no requests once closed";
    uninstall_picture_library();
}

TEST(QvSwitchMeasuringPopup, LegacyReportingSwitchesTheBitOfTheKindsCell)
{
    struct row {
        uint32_t firmware;
        int kind;
        uint8_t cell;
    };
    for (const row r : {row{0x05003A, 1, 138}, row{0x050039, 2, 163}, row{0x040A10, 2, 157}}) {
        qv_page_bench t(r.firmware);
        d2_qv_sensor_value_measuring_popup popup(nullptr);
        popup.set_sensor(t.device->id, r.kind);
        ASSERT_EQ(popup.measuring_source(), d2_qv_sensor_value_measuring_popup::source::legacy_reporting);
        t.twin_bank3()[r.cell] = 0x40;
        popup.start_measuring();
        EXPECT_TRUE(wait_until([&] { return t.twin_bank3()[r.cell].value() == 0x41; })) << std::hex << r.firmware;
        popup.stop_measuring();
        EXPECT_TRUE(wait_until([&] { return t.twin_bank3()[r.cell].value() == 0x40; })) << std::hex << r.firmware;
    }
}

// Reporting switched off while another operation holds the bus for longer
// than an action waits is not dropped: once the bus is free, bit 0 of the
// reporting cell is cleared on the device, whether the popup was only
// deactivated or has been destroyed meanwhile. Nothing is written while the
// other operation holds the bus.
TEST(QvSwitchMeasuringPopup, ReportingSwitchedOffWhileTheBusIsBusyIsClearedOnceItIsFree)
{
    for (const bool destroyed : {false, true}) {
        qv_page_bench t(0x05003A);
        auto popup = std::make_unique<d2_qv_sensor_value_measuring_popup>(nullptr);
        popup->set_sensor(t.device->id, 1);
        ASSERT_EQ(popup->measuring_source(), d2_qv_sensor_value_measuring_popup::source::legacy_reporting);
        t.twin_bank3()[138] = 0x40;
        popup->start_measuring();
        ASSERT_TRUE(wait_until([&] { return t.twin_bank3()[138].value() == 0x41; })) << destroyed;

        io_operation_lock other(t.b.network, "Reading the device");
        ASSERT_TRUE(other);
        t.b.bus->clear();
        if (destroyed)
            popup.reset();
        else
            popup->stop_measuring();
        wait_until([] { return false; }, 1800);
        EXPECT_TRUE(t.b.bus->sent().empty()) << destroyed;
        EXPECT_EQ(t.twin_bank3()[138].value(), 0x41) << destroyed;

        other = io_operation_lock();
        EXPECT_TRUE(wait_until([&] { return t.twin_bank3()[138].value() == 0x40; })) << destroyed;
    }
}

// A popup destroyed while its switching on still waits for the bus does not
// leave the device reporting: once the switching on has run (bit 0 of cell
// 138 set), reporting is switched off again.
TEST(QvSwitchMeasuringPopup, APopupDestroyedWhileSwitchingOnLeavesReportingOff)
{
    qv_page_bench t(0x05003A);
    auto popup = std::make_unique<d2_qv_sensor_value_measuring_popup>(nullptr);
    popup->set_sensor(t.device->id, 1);
    ASSERT_EQ(popup->measuring_source(), d2_qv_sensor_value_measuring_popup::source::legacy_reporting);
    t.twin_bank3()[138] = 0x40;
    io_operation_lock other(t.b.network, "Reading the device");
    ASSERT_TRUE(other);
    t.b.bus->clear();
    popup->start_measuring();
    popup.reset();
    wait_until([] { return false; }, 200);
    other = io_operation_lock();
    // Bit 0 set by the start (a write of 0x41), then cleared again.
    const auto wrote = [&](uint8_t v) {
        for (const recording_bus::frame& f : t.b.bus->sent())
            if ((f.data & 0xFF) == v && ((f.data >> 8) & 0xFF) != 0) return true;
        return false;
    };
    EXPECT_TRUE(wait_until([&] { return wrote(0x41) && t.twin_bank3()[138].value() == 0x40; }))
        << int(t.twin_bank3()[138].value());
}

// A start whose write of the reporting cell the bus refuses (the byte 0x41
// for cell 138, as WRITE MEMORY LOCATION C1 20/21 41 or DIRECT WRITE MEMORY
// C5 8A 41) is told, and no pick-up runs: an event of instance 30 that
// arrives afterwards is not shown.
TEST(QvSwitchMeasuringPopup, ARefusedReportingWriteIsToldAndMeasuresNothing)
{
    qv_page_bench t(0x05003A);
    std::vector<std::wstring> told;
    string_table_services boxes;
    boxes.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(boxes));
    batch_read_active = true;

    d2_qv_sensor_value_measuring_popup popup(nullptr);
    popup.set_sensor(t.device->id, 1);
    ASSERT_EQ(popup.measuring_source(), d2_qv_sensor_value_measuring_popup::source::legacy_reporting);
    t.twin_bank3()[138] = 0x40;
    t.b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if (data == 0xC12041 || data == 0xC12141 || data == 0xC58A41) return recording_bus::bus_error;
        return std::nullopt;
    };
    // Measuring starts as the popup becomes the active window.
    popup.QWidget::show();
    popup.activateWindow();
    EXPECT_TRUE(wait_until([&] { return !told.empty(); })) << "the refused write is told";
    t.b.bus->intercept = nullptr;
    EXPECT_EQ(told, (std::vector<std::wstring>{L"Error accesing the device!"}));
    EXPECT_EQ(t.twin_bank3()[138].value(), 0x40);
    {
        std::lock_guard guard(t.b.bus->lock);
        t.b.bus->events.push({6u << 24 | 7u << 17 | 1u << 15 | 30u << 10 | 250u, std::chrono::system_clock::now()});
    }
    wait_until([] { return false; }, 700);
    EXPECT_TRUE(popup.value->text().isEmpty()) << "no pick-up after a failed start";

    batch_read_active = false;
    install_string_tables({});
}

// The deactivation switches reporting off however the start ended: a start
// refused because another operation held the bus, one on a failing bus, one
// whose reads no one answered, and one whose write of the reporting cell
// (0x41 to cell 138, as WRITE MEMORY LOCATION C1 20/21 41 or DIRECT WRITE
// MEMORY C5 8A 41) the bus refused. Cell 138 left reporting (0x41) by an earlier start reads 0x40 after
// the deactivation.
TEST(QvSwitchMeasuringPopup, DeactivationSwitchesReportingOffHoweverTheStartEnded)
{
    const struct {
        const char* name;
        bool bus_held;
        std::function<std::optional<int>(int, uint32_t)> refuse;
        std::vector<std::wstring> told;
    } cases[] = {
        {"bus held", true, nullptr, {L"Another DALI Bus operation is in progress"}},
        {"bus fails", false, [](int, uint32_t) -> std::optional<int> { return recording_bus::bus_error; },
         {L"Error accesing the device!"}},
        {"reads unanswered", false,
         [](int, uint32_t data) -> std::optional<int> {
             if ((data & 0xFFFF) == 0xFE3C) return -2;  // READ MEMORY LOCATION: no answer
             return std::nullopt;
         },
         {}},
        {"write refused", false,
         [](int, uint32_t data) -> std::optional<int> {
             if (data == 0xC12041 || data == 0xC12141 || data == 0xC58A41) return recording_bus::bus_error;
             return std::nullopt;
         },
         {L"Error accesing the device!"}},
    };
    for (const auto& c : cases) {
        qv_page_bench t(0x05003A);
        std::vector<std::wstring> told;
        string_table_services boxes;
        boxes.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
        install_string_tables(std::move(boxes));
        batch_read_active = true;
        d2_qv_sensor_value_measuring_popup popup(nullptr);
        popup.set_sensor(t.device->id, 1);
        ASSERT_EQ(popup.measuring_source(), d2_qv_sensor_value_measuring_popup::source::legacy_reporting);
        t.twin_bank3()[138] = 0x41;
        std::optional<io_operation_lock> other;
        if (c.bus_held) other.emplace(t.b.network, "Reading the device");
        std::atomic<int> refused{0};
        if (c.refuse)
            t.b.bus->intercept = [&](int kind, uint32_t data) {
                std::optional<int> r = c.refuse(kind, data);
                if (r) ++refused;
                return r;
            };
        popup.start_measuring();
        if (c.told.empty())
            ASSERT_TRUE(wait_until([&] { return refused > 0; })) << c.name;
        else
            ASSERT_TRUE(wait_until([&] { return !told.empty(); })) << c.name;
        wait_until([] { return false; }, 300);
        EXPECT_EQ(told, c.told) << c.name;
        t.b.bus->intercept = nullptr;
        other.reset();
        EXPECT_EQ(t.twin_bank3()[138].value(), 0x41) << c.name;
        popup.stop_measuring();
        EXPECT_TRUE(wait_until([&] { return t.twin_bank3()[138].value() == 0x40; })) << c.name;
        wait_until([] { return false; }, 100);
        batch_read_active = false;
        install_string_tables({});
    }
}

TEST(QvSwitchMeasuringPopup, PolledTemperatureInDegrees)
{
    qv_page_bench t(0x05003B);
    for (BaseDeviceSettings* s : {t.device->settings.get(), t.edit()}) {
        auto& c = dynamic_cast<DALI2_QVW_DeviceSettings&>(*s);
        c.parameters.cells[25] = 1;
        instance_parameters& i = c.get_instance_parameters(0);
        i.cells[0] = 0;
        i.cells[65] = 0;
        for (unsigned cell : {59u, 60u, 63u, 64u}) i.cells[cell] = 1;
        i.cells[61] = 0;
        i.cells[62] = 0;
    }
    d2_qv_sensor_value_measuring_popup popup(nullptr);
    popup.set_sensor(t.device->id, 3);
    popup.show_polled_value(296);
    EXPECT_TRUE(popup.value->text().isEmpty()) << "not measuring: nothing shown";
    popup.start_measuring();
    // A device that may not send shows no polled value.
    t.device->set_offline(true);
    popup.show_polled_value(296);
    EXPECT_TRUE(popup.value->text().isEmpty()) << "offline: nothing shown";
    t.device->set_offline(false);
    popup.show_polled_value(296);
    EXPECT_EQ(popup.value->text(), "22.85");
    popup.stop_measuring();

    d2_qv_sensor_value_measuring_popup humidity(nullptr);
    humidity.set_sensor(t.device->id, 4);
    humidity.start_measuring();
    humidity.show_polled_value(50);
    EXPECT_TRUE(humidity.value->text().isEmpty()) << "no instance of that quantity: no poll";
}

TEST(QvSwitchPage, MotionParametersMeasureTheLightLevelOfTheMode)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    DALI2MemoryBank& bank = t.edit_bank3();
    bank[3] = static_cast<uint8_t>(bank[3].value() & ~0x20);  // light regulation
    DALI2_QVSwitch_MotionParametersPanel panel(t.page.get(), t.page.get());
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.value_caption->isVisibleTo(&panel));
    ASSERT_TRUE(panel.picture->isVisibleTo(&panel));
    ASSERT_TRUE(panel.picture->get_popup());
    EXPECT_EQ(panel.picture->get_popup()->window(), panel.popup) << "the picture opens the panel's popup";
    EXPECT_EQ(panel.popup->device_id, t.device->id);
    EXPECT_EQ(panel.popup->kind, 1);

    // Measuring asks the twin for the regulation level (instance 30) and
    // stops with the popup.
    panel.popup->request_period = std::chrono::milliseconds(40);
    t.b.bus->clear();
    panel.popup->start_measuring();
    const uint32_t request = (7u * 2 + 1) << 16 | 0x1E << 8 | 0x68;
    EXPECT_TRUE(wait_until([&] { return count_frames(*t.b.bus, request) >= 2; }));
    panel.popup->stop_measuring();

    bank[3] = static_cast<uint8_t>(bank[3].value() | 0x20);  // constant light control
    panel.load_from_settings(0);
    EXPECT_EQ(panel.popup->kind, 2);

    // The variant without a light sensor: no value, the popup left as it is.
    t.device->type = 477;
    bank[3] = static_cast<uint8_t>(bank[3].value() & ~0x20);
    panel.load_from_settings(0);
    EXPECT_FALSE(panel.value_caption->isVisibleTo(&panel));
    EXPECT_FALSE(panel.picture->isVisibleTo(&panel));
    EXPECT_EQ(panel.popup->kind, 2);
}

TEST(QvSwitchPage, TheSynchronisationPageExplainsItsSlavesInItsCorner)
{
    qv_page_bench t(0x05003B);
    dali2_qv_synchronization_page page(t.page.get(), nullptr);
    page.resize(600, 300);
    page.QWidget::show();
    qv_page_bench::settle();
    ASSERT_TRUE(qobject_cast<enh_text_hint_pic*>(page.hint));
    EXPECT_EQ(page.hint->geometry().right(), 600 - 4 - 1);
    EXPECT_EQ(page.hint->y(), 2);
}

TEST(QvSwitchSensorsPanel, SlaveSensorEntriesAndEvaluationMode)
{
    qv_page_bench t(0x05003B);
    DALI2MemoryBank& b3 = t.edit_bank3();
    const uint8_t motion[8] = {0x41, 0x00, 0x45, 0x03, 0x00, 0x00, 0x00, 0x00};
    for (size_t e = 0; e < 8; ++e) b3[5 + e] = motion[e];
    DALI2_QVSwitch_SensorsPanel panel(t.page.get(), t.page.get(), 1);
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.entries[0]->isChecked());
    EXPECT_FALSE(panel.entries[1]->isChecked());
    EXPECT_EQ(panel.addresses[0]->currentData().toInt(), 0);
    EXPECT_TRUE(panel.entries[2]->isChecked());
    EXPECT_EQ(panel.addresses[1]->currentData().toInt(), 5);
    EXPECT_FALSE(panel.addresses[0]->isEnabled()) << "an unchecked entry's list is disabled";
    EXPECT_FALSE(panel.evaluation->isEnabled()) << "motion has no evaluation mode";
    panel.addresses[2]->setCurrentIndex(-1);
    panel.entries[3]->setChecked(true);
    ASSERT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(b3[5].value(), 0x47) << "the own short address 7, taking part";
    EXPECT_EQ(b3[8].value(), 0x40 | 63) << "no selection stores 63";

    // Constant light control: the mode in bits 1-2 of cell 163.
    for (size_t e = 0; e < 8; ++e) b3[147 + e] = e < 2 ? 0x40 : 0x00;
    b3[163] = 0x87;  // bits 1-2 = 3: no mode of the list
    DALI2_QVSwitch_SensorsPanel light(t.page.get(), t.page.get(), 2);
    light.load_from_settings(0);
    EXPECT_EQ(light.evaluation->currentIndex(), -1);
    EXPECT_TRUE(light.evaluation->isEnabled()) << "two entries take part";
    EXPECT_TRUE(light.picture->isVisibleTo(&light)) << "the measuring popup's picture";
    EXPECT_EQ(light.popup->kind, 2);
    ASSERT_TRUE(light.store_to_settings(0));
    EXPECT_EQ(b3[163].value(), 0x87) << "no choice sets both bits, the others kept";
    light.evaluation->setCurrentIndex(light.evaluation->findData(1));
    ASSERT_TRUE(light.store_to_settings(0));
    EXPECT_EQ(b3[163].value(), 0x83);
    light.entries[1]->click();
    EXPECT_FALSE(light.evaluation->isEnabled()) << "one entry: no evaluation";

    // The variant without a light sensor: its own entry does not count.
    t.device->type = 477;
    light.load_from_settings(0);
    EXPECT_FALSE(light.entries[0]->isChecked());
    EXPECT_FALSE(light.entries[0]->isEnabled());
    EXPECT_FALSE(light.picture->isVisibleTo(&light));
    ASSERT_TRUE(light.store_to_settings(0));
    EXPECT_EQ(b3[147].value() & 0x3F, 0);
}

// The slave sensor panels are 105 dialog units high in every mode, and the
// aggregation panel too; a list that loses its enable while it has the
// focus hands the focus on.
TEST(QvSwitchSensorsPanel, PanelsAre105DialogUnitsHighAndADisabledListGivesUpTheFocus)
{
    qv_page_bench t(0x05003B);
    for (int mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        DALI2_QVSwitch_SensorsPanel panel(t.page.get(), t.page.get(), mode);
        EXPECT_EQ(panel.height(), DeviceSubpageInterface::dialog_units_to_pixels_y(&panel, 105));
    }
    dali2_qv_gpi_sensor_agregation_panel aggregation(t.page.get(), t.page.get());
    EXPECT_EQ(aggregation.height(), DeviceSubpageInterface::dialog_units_to_pixels_y(&aggregation, 105));
    {
        DALI2_QVSwitch_SensorsPanel slave(t.page.get(), t.page.get(), 2);
        std::vector<int> ids{2905, 3051, 2908, 2906, 2907, 2909};
        for (int id = 2056; id <= 2063; ++id) ids.push_back(id);
        for (int id = 2867; id <= 2873; ++id) ids.push_back(id);
        for (int id : ids) EXPECT_TRUE(find_dlg_item(&slave, id)) << "slave panel control " << id;
        ids.erase(std::find(ids.begin(), ids.end(), 2909));
        ids.push_back(3052);
        for (int id = 2874; id <= 2880; ++id) ids.push_back(id);
        for (int id : ids) EXPECT_TRUE(find_dlg_item(&aggregation, id)) << "aggregation panel control " << id;
        // The evaluation label is right-aligned text on both dialogs.
        for (QWidget* p : {static_cast<QWidget*>(&slave), static_cast<QWidget*>(&aggregation)}) {
            const auto* label = qobject_cast<QLabel*>(find_dlg_item(p, 2908));
            ASSERT_TRUE(label);
            EXPECT_TRUE(label->alignment() & Qt::AlignRight) << p->metaObject()->className();
        }
    }

    DALI2MemoryBank& b3 = t.edit_bank3();
    for (size_t e = 0; e < 8; ++e) b3[5 + e] = e < 3 ? 0x40 | uint8_t(e) : 0x00;
    DALI2_QVSwitch_SensorsPanel panel(t.page.get(), t.page.get(), 1);
    t.page->show();
    panel.load_from_settings(0);
    QApplication::setActiveWindow(t.page.get());
    panel.addresses[0]->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(panel.addresses[0]->hasFocus());
    panel.entries[1]->click();
    EXPECT_FALSE(panel.addresses[0]->isEnabled());
    EXPECT_FALSE(panel.addresses[0]->hasFocus()) << "the focus moved on";
}

// Text 3051 of the own entry: the string table's text with "%u" filled by
// the own short address (7), for a translation in another form as well;
// a text with a stray brace is shown as it stands and fails nothing.
TEST(QvSwitchSensorsPanel, TheOwnEntryTextTakesTheShortAddressWhateverTheTranslation)
{
    qv_page_bench t(0x05003B);
    DALI2MemoryBank& b3 = t.edit_bank3();
    // The entries of motion (from cell 5) and of constant light control
    // (from cell 147), the own one taking part.
    for (size_t e = 0; e < 8; ++e) b3[5 + e] = b3[147 + e] = 0x40;
    struct text_case {
        const wchar_t* table_text;  // none: no strings file
        const char* shown;
    };
    const text_case cases[] = {
        {nullptr, "Eigene (DALI Adresse A7²)"},
        {L"Eigene (DALI Adresse A%u²)", "Eigene (DALI Adresse A7²)"},
        {L"Own (DALI address A%u²)", "Own (DALI address A7²)"},
        {L"Own {sensor} A%u", "Own {sensor} A7"},
        {L"Own (A{}) }{", "Own (A7) }{"},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.shown);
        string_table_services strings;
        if (c.table_text)
            strings.language_module = [text = std::wstring(c.table_text)](int id) -> std::optional<std::wstring> {
                if (id == 1426) return text;
                return std::nullopt;
            };
        install_string_tables(std::move(strings));
        for (int mode : {1, 2}) {
            DALI2_QVSwitch_SensorsPanel panel(t.page.get(), t.page.get(), mode);
            EXPECT_NO_THROW(panel.load_from_settings(0));
            EXPECT_EQ(panel.own->text(), QString::fromUtf8(c.shown)) << "mode " << mode;
        }
    }
    install_string_tables({});
}

// While the page talks to the device the nineteen controls are disabled,
// the evaluation row's label and information picture too, and the focus
// leaves them; enabling again brings all nineteen back, the list of an
// entry that does not take part too, until a click runs the enabling rule.
TEST(QvSwitchSensorsPanel, DisableAndEnableTakeTheNineteenControls)
{
    qv_page_bench t(0x05003B);
    DALI2MemoryBank& b3 = t.edit_bank3();
    for (size_t e = 0; e < 8; ++e) b3[147 + e] = e < 3 ? 0x40 : 0x00;
    QWidget host;
    DALI2_QVSwitch_SensorsPanel panel(t.page.get(), &host, 2);
    host.show();
    panel.load_from_settings(0);
    panel.addresses[0]->setFocus();
    QCoreApplication::processEvents();
    panel.disable_controls();
    std::vector<QWidget*> all{panel.entries.begin(), panel.entries.end()};
    all.insert(all.end(), panel.addresses.begin(), panel.addresses.end());
    all.insert(all.end(), {panel.own, panel.evaluation_label, panel.evaluation, panel.info});
    ASSERT_EQ(all.size(), 19u);
    for (QWidget* w : all) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_FALSE(panel.addresses[0]->hasFocus()) << "the focus moved on";

    panel.enable_controls();
    for (QWidget* w : all) EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    panel.entries[3]->click();
    panel.entries[3]->click();
    EXPECT_TRUE(panel.addresses[1]->isEnabled()) << "entry 2 takes part";
    EXPECT_FALSE(panel.addresses[2]->isEnabled()) << "entry 3 does not";

    // The quantity panel shares the nineteen; its instance lists keep what
    // the enabling rule gave them.
    dali2_qv_gpi_sensor_agregation_panel quantity(t.page.get(), &host);
    quantity.load_from_settings(1021);
    std::vector<QWidget*> shared{quantity.entries.begin(), quantity.entries.end()};
    shared.insert(shared.end(), quantity.addresses.begin(), quantity.addresses.end());
    shared.insert(shared.end(), {quantity.own, quantity.evaluation_label, quantity.evaluation, quantity.info});
    ASSERT_EQ(shared.size(), 19u);
    quantity.entries[1]->click();
    ASSERT_TRUE(quantity.instances[0]->isEnabled());
    ASSERT_FALSE(quantity.instances[1]->isEnabled());
    quantity.disable_controls();
    for (QWidget* w : shared) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_TRUE(quantity.instances[0]->isEnabled());
    quantity.enable_controls();
    for (QWidget* w : shared) EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_FALSE(quantity.instances[1]->isEnabled());

    // A device that is the variant without a light sensor by the time of
    // the store: its own entry is out of use at once.
    t.device->type = 477;
    ASSERT_TRUE(panel.store_to_settings(0));
    EXPECT_FALSE(panel.entries[0]->isEnabled());
    EXPECT_TRUE(panel.own->text().isEmpty());
    panel.enable_controls();
    EXPECT_FALSE(panel.entries[0]->isEnabled()) << "and stays so";
}

// In mode 1 the evaluation row is hidden and the group box ends below the
// last row of entries (3 and 7), lower than the box of modes 2 and 3; the
// panel keeps its 105 dialog units.
TEST(QvSwitchSensorsPanel, TheMasterPanelsBoxEndsBelowItsLastRow)
{
    qv_page_bench t(0x05003B);
    QWidget host;
    host.resize(800, 400);
    DALI2_QVSwitch_SensorsPanel master(t.page.get(), &host, 1);
    DALI2_QVSwitch_SensorsPanel slave(t.page.get(), &host, 2);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(slave.height(), DeviceSubpageInterface::dialog_units_to_pixels_y(&slave, 105));
    EXPECT_EQ(master.height(), slave.height());
    EXPECT_LT(master.box->height(), slave.box->height());
    const QRect box = master.box->geometry();
    const int last_row = master.entries[3]->mapTo(&master, QPoint(0, master.entries[3]->height())).y();
    EXPECT_GE(box.bottom(), last_row);
    EXPECT_LE(box.bottom() - last_row, DeviceSubpageInterface::dialog_units_to_pixels_y(&master, 12))
        << "the box ends below entry 3, not 105 dialog units down";
}

// Both slave-sensor panels take the whole room their host gives (less the
// 12 dialog units the panels keep from its edges), also after a resize;
// their group box fills them.
TEST(QvSwitchSensorsPanel, ThePanelsTakeTheHostsWholeWidth)
{
    qv_page_bench t(0x05003B);
    t.page->show();
    auto sensors = std::make_unique<DALI2_QVSwitch_SensorsPanel>(t.page.get(), t.page.get(), 2);
    auto quantity = std::make_unique<dali2_qv_gpi_sensor_agregation_panel>(t.page.get(), t.page.get());
    struct panel_case {
        const char* what;
        default_panel* panel;
        QGroupBox* box;
    };
    const panel_case panels[] = {{"slave sensors", sensors.get(), sensors->box}, {"environment", quantity.get(), quantity->box}};
    for (const panel_case& c : panels) c.panel->setVisible(true);
    for (const QSize size : {QSize(900, 640), QSize(1300, 640)}) {
        SCOPED_TRACE(size.width());
        t.page->resize(size);
        t.settle();
        for (const panel_case& c : panels) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.panel->width(), t.page->panel_area_room() - c.panel->dialog_units_to_pixels_x(12));
            EXPECT_EQ(c.box->width(), c.panel->width());
        }
    }
}

// The sensor mode panel is 60 dialog units high over the host's whole
// width, its group filling it less 4 units a side; the view panel takes the
// whole width too, holds its two equally wide buttons 4 units apart with
// 4-unit margins, and both follow the host's resizes.
TEST(QvSwitchSensorModeAndViewPanels, TheyTakeTheHostsWholeWidth)
{
    qv_page_bench t(0x05003B);
    t.page->show();
    auto mode = std::make_unique<dali2_qv_sensor_mode_panel>(t.page.get(), t.page.get());
    auto view = std::make_unique<dali2_qv_settings_visualization_type_panel>(t.page.get(), t.page.get());
    mode->setVisible(true);
    view->setVisible(true);
    const auto du_x = [&](int units) { return mode->dialog_units_to_pixels_x(units); };
    const auto du_y = [&](int units) { return mode->dialog_units_to_pixels_y(units); };
    for (const QSize size : {QSize(900, 640), QSize(1300, 640)}) {
        SCOPED_TRACE(size.width());
        t.page->resize(size);
        t.settle();
        const int room = t.page->panel_area_room() - du_x(12);
        EXPECT_EQ(mode->width(), room);
        EXPECT_EQ(mode->height(), du_y(60));
        EXPECT_EQ(mode->box->geometry(), QRect(du_x(4), du_y(4), room - 2 * du_x(4), du_y(60) - 2 * du_y(4)));
        EXPECT_LE(mode->box->sizeHint().height(), mode->box->height()) << "both rows fit in the group";
        EXPECT_EQ(view->width(), room);
        EXPECT_EQ(view->standard->width(), view->extended->width());
        EXPECT_GE(view->standard->width(), view->standard->sizeHint().width());
        EXPECT_GE(view->standard->width(), view->extended->sizeHint().width());
        EXPECT_EQ(view->standard->y(), du_y(4));
        EXPECT_EQ(view->extended->y() - (view->standard->y() + view->standard->height()), du_y(4));
        EXPECT_EQ(view->height(), 3 * du_y(4) + view->standard->height() + view->extended->height());
    }
}

// The hint pictures of the sensor mode panel (3057, 3058), the view panel
// (5002) and the sensor settings panel (3045, the repetition) are
// information icons: picture 843, 5.5 mm square; pointing at one pops its
// balloon up, also for 3045 whose title the texts lack.
TEST(QvSwitchSensorModeAndViewPanels, TheirHintsAreInformationIconsThatPopUp)
{
    qv_page_bench t(0x05003B);
    t.page->show();
    information_picture_library pictures;
    dali2_qv_sensor_mode_panel mode(t.page.get(), t.page.get());
    dali2_qv_settings_visualization_type_panel view(t.page.get(), t.page.get());
    DALI2_QV_LS_SettingsPanel sensor(t.page.get(), t.page.get());
    const int saved_mode = hint_mode();
    set_hint_mode(1);
    const int side = static_cast<int>(std::lround(5.5 / 25.4 * screen_dpi()));
    const std::pair<QWidget*, int> icons[] = {{&mode, 3057}, {&mode, 3058}, {&view, 5002}, {&sensor, 3045}};
    for (const auto& [panel, id] : icons) {
        SCOPED_TRACE(id);
        info_hint_pic* icon = nullptr;
        for (auto* w : panel->findChildren<info_hint_pic*>())
            if (w->property("dlg_item_id").toInt() == id) icon = w;
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->size(), QSize(side, side));
        EXPECT_GT(icon->picture_count(), 0) << "the information picture";
        show_window_no_activate(&BalloonHintDialog::instance(), false);
        const auto move_to = [&](QPointF p) {
            QMouseEvent move(QEvent::MouseMove, p, icon->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(icon, &move);
        };
        move_to({2, 2});
        EXPECT_TRUE(BalloonHintDialog::instance().isVisible()) << "the hint pops up";
        move_to({-5, -5});  // away again: the icon lets the mouse go
    }
    show_window_no_activate(&BalloonHintDialog::instance(), false);
    set_hint_mode(saved_mode);
}

// The motion parameters (its group 2909), the newer activation panel
// (group 3217) and the operating modes (group 2902) take the host's whole
// width, the group 4 dialog units in from either side.
TEST(QvSwitchMotionPanels, TheyTakeTheHostsWholeWidth)
{
    qv_page_bench t(0x05003B);
    t.page->show();
    auto motion = std::make_unique<DALI2_QVSwitch_MotionParametersPanel>(t.page.get(), t.page.get());
    auto activation = std::make_unique<DALI2_QVSwitch_ActivationPanel_v56>(t.page.get(), t.page.get());
    auto modes = std::make_unique<DALI2_QVSwitch_OpModePanel>(t.page.get(), t.page.get());
    const std::pair<QWidget*, int> panels[] = {{motion.get(), 2909}, {activation.get(), 3217}, {modes.get(), 2902}};
    for (const auto& [panel, box_id] : panels) panel->setVisible(true);
    const auto du_x = [&](int units) { return motion->dialog_units_to_pixels_x(units); };
    for (const QSize size : {QSize(900, 640), QSize(1300, 640)}) {
        SCOPED_TRACE(size.width());
        t.page->resize(size);
        t.settle();
        const int room = t.page->panel_area_room() - du_x(12);
        for (const auto& [panel, box_id] : panels) {
            SCOPED_TRACE(box_id);
            EXPECT_EQ(panel->width(), room);
            QWidget* box = nullptr;
            for (QWidget* w : panel->findChildren<QWidget*>())
                if (w->property("dlg_item_id").toInt() == box_id) box = w;
            ASSERT_TRUE(box);
            EXPECT_EQ(box->x(), du_x(4));
            EXPECT_EQ(box->width(), room - 2 * du_x(4));
        }
    }
}

// The controls of the motion, activation, sensor mode and view panels carry
// their dialog ids.
TEST(QvSwitchMotionPanels, ControlsCarryTheirIds)
{
    qv_page_bench t(0x05003B);
    auto motion = std::make_unique<DALI2_QVSwitch_MotionParametersPanel>(t.page.get(), t.page.get());
    auto older = std::make_unique<DALI2_QVSwitch_ActivationPanel>(t.page.get(), t.page.get());
    auto mode = std::make_unique<dali2_qv_sensor_mode_panel>(t.page.get(), t.page.get());
    auto view = std::make_unique<dali2_qv_settings_visualization_type_panel>(t.page.get(), t.page.get());
    auto external = std::make_unique<DALI2_QVSwitch_ExtCommandsBehaviorPanel>(t.page.get(), t.page.get());
    const std::pair<QWidget*, std::vector<int>> panels[] = {
        {external.get(), {2942, 2944, 2926, 2943, 2927, 2573, 2925, 2574}},
        {motion.get(), {2909, 2929, 2910, 2916, 2912, 2914, 2915, 2925, 2926, 2928, 2927, 2917, 2919, 2920, 2921, 2923, 2924}},
        {older.get(), {2941, 2900, 2929, 2930, 2934, 2932, 2933, 2937, 2935, 2936, 2931, 2940, 2938, 2939, 2942, 2943, 2944,
                       2945, 2946, 2947, 2948, 2952, 2953, 2955, 2949, 2950, 2951, 2956, 2957, 2958, 3163}},
        {mode.get(), {1507, 1497, 1499, 3057, 3058}},
        {view.get(), {5000, 5001, 5002}}};
    for (const auto& [panel, ids] : panels)
        for (const int id : ids) {
            bool found = false;
            for (QWidget* w : panel->findChildren<QWidget*>())
                if (w->property("dlg_item_id").toInt() == id) found = true;
            EXPECT_TRUE(found) << id;
        }
}

TEST(QvSwitchSensorsPanel, EnvironmentQuantityEntriesWithInstanceNumbers)
{
    qv_page_bench t(0x05003B);
    auto& s = dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.edit());
    DALI2MemoryBank& b5 = s.get_memory_bank(5);
    for (size_t e = 0; e < 8; ++e) {
        b5[3 + e] = e == 0 ? 0x47 : e == 1 ? 0x49 : 0x00;
        b5[11 + e] = e == 1 ? 4 : 0;
    }
    b5[25] = 0x45;  // evaluation mode 1 (Min), bits 0-5 of other settings
    dali2_qv_gpi_sensor_agregation_panel panel(t.page.get(), t.page.get());
    panel.load_from_settings(1021);
    EXPECT_EQ(panel.box->title(), QStringLiteral("Temperatur Regelung - Slave Sensor Input – Auswahl der Adressen"));
    EXPECT_TRUE(panel.entries[1]->isChecked());
    EXPECT_EQ(panel.addresses[0]->currentData().toInt(), 9);
    EXPECT_EQ(panel.instances[0]->currentData().toInt(), 4);
    EXPECT_EQ(panel.evaluation->currentData().toInt(), 1);
    EXPECT_TRUE(panel.evaluation->isEnabled());
    // A refused store changes no cell, not even the evaluation (now Max) or
    // the own entry's address.
    panel.evaluation->setCurrentIndex(panel.evaluation->findData(2));
    panel.entries[1]->click();
    std::vector<uint16_t> before;
    for (size_t c = 0; c < 32; ++c) before.push_back(b5[c].word());
    EXPECT_FALSE(panel.store_to_settings(1021)) << "no temperature instance of its own";
    EXPECT_EQ(t.page->pop_store_error(), L"Unknown instance number for own sensor!");
    for (size_t c = 0; c < 32; ++c) EXPECT_EQ(b5[c].word(), before[c]) << "cell " << c;
    EXPECT_EQ(b5[25].value_or(0), 0x45);
    EXPECT_EQ(b5[3].value_or(0), 0x47);
    panel.load_from_settings(1021);

    // With its own temperature instance 2 the entries are stored.
    s.parameters.cells[25] = 3;
    for (uint8_t n = 0; n < 3; ++n) s.get_instance_parameters(n).cells[0] = n == 2 ? 0 : 1;
    s.get_instance_parameters(2).cells[65] = 0;
    panel.load_from_settings(1021);
    EXPECT_EQ(panel.own_instance->text(), "Instance Nr. 2");
    panel.addresses[1]->setCurrentIndex(-1);
    panel.instances[1]->setCurrentIndex(-1);
    ASSERT_TRUE(panel.store_to_settings(1021));
    EXPECT_EQ(b5[11].value(), 2) << "the own sensor's instance";
    EXPECT_EQ(b5[5].value(), 63) << "no address chosen";
    EXPECT_EQ(b5[13].value(), 31) << "no instance chosen";
    EXPECT_EQ(b5[25].value(), 0x45);
}

TEST(QvSwitchActivationPanel, ChecksEveryEntryBeforeStoringAndServesTheBacklightInBasicLighting)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    DALI2MemoryBank& image = t.edit_bank3();
    qv_bank3 bank(image, *t.device);
    bank.set_light_mode(1);
    bank.set_bright_out_enabled(false);
    ASSERT_TRUE(bank.set_threshold_lux(400));
    ASSERT_TRUE(bank.set_hysteresis_lux(40));
    ASSERT_TRUE(bank.set_bright_out_threshold_lux(800));
    bank.set(entry::time_hysteresis, 0, 20);
    DALI2_QVSwitch_ActivationPanel_v56 panel(t.page.get(), t.page.get());
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.modes[1]->isChecked());
    EXPECT_EQ(panel.threshold->text(), "400");
    EXPECT_EQ(panel.hysteresis->text(), "40");
    EXPECT_EQ(panel.bright_out_threshold->text(), "800");
    EXPECT_FALSE(panel.bright_out->isEnabled()) << "bright out only in modes 2 and 3";
    const auto errors = [&] {
        std::vector<std::wstring> out;
        for (std::wstring e = t.page->pop_store_error(); !e.empty(); e = t.page->pop_store_error()) out.push_back(e);
        return out;
    };
    errors();
    const auto snapshot = [&] {
        std::vector<optional_byte> out;
        for (size_t i = 0; i < memory_bank_cells; ++i) out.push_back(image[i]);
        return out;
    };
    const std::vector<optional_byte> before = snapshot();
    const auto unchanged = [&] { return snapshot() == before; };

    struct refusal {
        int mode;
        const char* threshold;
        const char* hysteresis;
        bool bright;
        const char* bright_threshold;
        const wchar_t* error;
    };
    const refusal refusals[] = {
        {-1, "400", "40", false, "800", L"Please select light mode."},
        {1, "4oo", "40", false, "800", L"Ungültiger Nummerwert für 'Threshold'"},
        {1, "1021", "40", false, "800", L"Der 'Threshold' Wert muss zwischen 0 und 1020 sein"},
        {1, "-5", "40", false, "800", L"Der 'Threshold' Wert muss zwischen 0 und 1020 sein"},
        {1, "400", "12345678901", false, "800", L"Der 'Hysteresis' Wert muss zwischen 0 und 255 sein"},
        {3, "400", "1100", false, "800", L"Der 'Hysteresis' Wert muss zwischen 0 und 1020 sein"},
        {1, "400", "256", false, "800", L"Der 'Hysteresis' Wert muss zwischen 0 und 255 sein"},
        {2, "400", "40", true, "x", L"Ungültiger Nummerwert für 'Bright-Out-Threshold'"},
        {2, "800", "40", true, "600", L"Bright-out-Schwellenwert muss größer oder gleich dem Schwellenwert sein."},
    };
    for (const refusal& r : refusals) {
        for (QRadioButton* b : panel.modes) b->setAutoExclusive(false), b->setChecked(false), b->setAutoExclusive(true);
        if (r.mode >= 0) panel.modes[r.mode]->setChecked(true);
        panel.threshold->setText(r.threshold);
        panel.hysteresis->setText(r.hysteresis);
        panel.bright_out->setChecked(r.bright);
        panel.bright_out_threshold->setText(r.bright_threshold);
        EXPECT_FALSE(panel.store_to_settings(0)) << r.threshold;
        const std::vector<std::wstring> e = errors();
        ASSERT_EQ(e.size(), 1u) << r.threshold;
        EXPECT_EQ(e[0], r.error);
        EXPECT_TRUE(unchanged()) << "a refused store changes no cell: " << r.threshold;
    }

    // The bright-out refusal is the program's string 1677 in the user's language.
    {
        string_table_services english;
        english.language_module = [](int id) -> std::optional<std::wstring> {
            if (id == 1677) return L"Bright-out threshold must be greater than or equal to the threshold.";
            return std::nullopt;
        };
        install_string_tables(std::move(english));
        panel.modes[2]->setChecked(true);
        panel.threshold->setText("800");
        panel.hysteresis->setText("40");
        panel.bright_out->setChecked(true);
        panel.bright_out_threshold->setText("600");
        EXPECT_FALSE(panel.store_to_settings(0));
        EXPECT_EQ(errors(), (std::vector<std::wstring>{L"Bright-out threshold must be greater than or equal to the threshold."}));
        install_string_tables({});
    }

    // Without bright out its threshold is neither checked nor kept apart.
    panel.modes[2]->setChecked(true);
    panel.bright_out->setChecked(false);
    panel.threshold->setText("800");
    panel.bright_out_threshold->setText("600");
    // Outside basic lighting the hysteresis is one byte of lux: 300 is
    // refused with the range of the byte, and nothing is stored.
    panel.hysteresis->setText("300");
    EXPECT_FALSE(panel.store_to_settings(0));
    EXPECT_EQ(errors(), (std::vector<std::wstring>{L"Der 'Hysteresis' Wert muss zwischen 0 und 255 sein"}));
    EXPECT_TRUE(unchanged()) << "a refused hysteresis changes no cell";
    panel.hysteresis->setText("255");
    EXPECT_TRUE(panel.store_to_settings(0));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(bank.get_light_mode(), 2);
    EXPECT_FALSE(bank.get_bright_out_enabled());
    EXPECT_EQ(bank.get_threshold_lux(0), 800u);
    EXPECT_EQ(bank.get_hysteresis_lux(0), 255u);
    EXPECT_EQ(bank.get_bright_out_threshold_lux(0), 600u);
    panel.hysteresis->setText("300");

    // Basic lighting: the same row serves the backlight and the ON state.
    panel.modes[3]->setChecked(true);
    panel.time_hysteresis->set_delay_code(7);
    EXPECT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(bank.get_backlight_threshold_lux(), 800u);
    EXPECT_EQ(bank.get_on_state_threshold_lux(), 800u);
    EXPECT_EQ(bank.get_backlight_hysteresis_lux(), 300u);
    EXPECT_EQ(bank.get(entry::backlight_hysteresis).value(), 75);
    EXPECT_EQ(bank.get(entry::backlight_time).value(), 7);
    EXPECT_EQ(bank.get(entry::time_hysteresis).value(), 20) << "the light mode's time hysteresis stays";
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.modes[3]->isChecked());
    EXPECT_EQ(panel.hysteresis->text(), "300");
    EXPECT_TRUE(panel.bright_out->isEnabled());
}

TEST(QvSwitchActivationPanel, SensorlessVariantWithoutAForeignLightSensorIsDisabledInModeZero)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    t.device->type = 477;
    qv_bank3 bank(t.edit_bank3(), *t.device);
    bank.set_light_mode(2);
    for (unsigned i = 0; i < 8; ++i) bank.set(entry::light_slaves, i, 0);
    bank.set(entry::light_slaves, 0, static_cast<uint8_t>(0x40 | sensor_address));  // itself only
    DALI2_QVSwitch_ActivationPanel_v56 panel(t.page.get(), t.page.get());
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.modes[0]->isChecked());
    EXPECT_FALSE(panel.modes[2]->isEnabled());
    EXPECT_FALSE(panel.threshold->isEnabled());
    EXPECT_FALSE(panel.hint->isHidden());
    // A light sensor of another address brings the device's mode back.
    bank.set(entry::light_slaves, 1, static_cast<uint8_t>(0x40 | 12));
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.modes[2]->isChecked());
    EXPECT_TRUE(panel.modes[2]->isEnabled());
    EXPECT_TRUE(panel.threshold->isEnabled());
}

TEST(QvSwitchOperBehaviorPanel, RowsByModeSetPointRangeAndTheExternalAddressMark)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    auto& settings = dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.edit());
    DALI2MemoryBank& image = t.edit_bank3();
    qv_bank3 bank(image, *t.device);
    bank.set_brightness_mode(true);
    bank.set_clc_mode(false);  // brightness thresholds
    bank.set_row_behavior(0, 7);  // not offered in this mode
    bank.set_var_behavior_ext_address(false);
    DALI2_QVSwitch_OperBehaviorPanel panel(t.page.get(), t.page.get());
    panel.load_from_settings(0);
    EXPECT_EQ(panel.behaviors[0]->count(), 4);
    EXPECT_EQ(panel.behaviors[0]->currentData().toInt(), 0) << "an unoffered code reads as no action";
    EXPECT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(bank.get_row_behavior(0), 0);

    // Choosing a behaviour turns the external address on, unless the user
    // turned it off since the load.
    const auto choose = [&](size_t row, int item) {
        panel.behaviors[row]->setCurrentIndex(panel.behaviors[row]->findData(item));
        emit panel.behaviors[row]->activated(panel.behaviors[row]->currentIndex());
    };
    settings.parameters[DALI2_QVW_DeviceSettings::unchecked_activation_cell].reset();
    choose(1, 20);
    EXPECT_TRUE(panel.ext_address->isChecked());
    EXPECT_TRUE(panel.icons[1]->isVisibleTo(&panel)) << "an effective range is edited in its popup";
    panel.ext_address->click();
    EXPECT_FALSE(panel.ext_address->isChecked());
    choose(2, 21);
    EXPECT_FALSE(panel.ext_address->isChecked());

    // Motion-triggered constant light: set point and level rows.
    bank.set_brightness_mode(false);
    bank.set_clc_mode(true);
    bank.set_row_command_scene(2, 6);
    panel.load_from_settings(0);
    EXPECT_EQ(panel.behaviors[0]->count(), 9);
    // A scene row shows its GO TO SCENE command beside the popup's picture.
    const int scene_item = panel.behaviors[2]->findData(4) >= 0 ? 4 : 12;
    ASSERT_GE(panel.behaviors[2]->findData(scene_item), 0);
    choose(2, scene_item);
    EXPECT_EQ(panel.texts[2]->text(), "GOTO SCENE 6");
    choose(0, 5);
    choose(3, 3);
    panel.values[3]->setText("abc");
    const auto errors = [&] {
        std::vector<std::wstring> out;
        for (std::wstring e = t.page->pop_store_error(); !e.empty(); e = t.page->pop_store_error()) out.push_back(e);
        return out;
    };
    errors();
    panel.values[0]->setText("2001");
    bank.set_row_behavior(3, 1);
    EXPECT_FALSE(panel.store_to_settings(0));
    EXPECT_EQ(errors(), (std::vector<std::wstring>{L"Der CLC Ref Lichtwert muss zwischen 0 und 2000 Lux sein."}));
    EXPECT_EQ(bank.get_row_behavior(3), 1) << "nothing stored before every row is checked";
    panel.values[0]->setText("2000");
    // A level that is no number is refused, named by its behaviour.
    EXPECT_FALSE(panel.store_to_settings(0));
    EXPECT_EQ(errors(), (std::vector<std::wstring>{
                            L"Ungültiger Nummerwert für 'Alternativer Einschalt Befehl (1) Lichtwert DAP'"}));
    EXPECT_EQ(bank.get_row_behavior(3), 1);
    panel.values[3]->setText("MASK");
    EXPECT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(bank.get(entry::row_clc, 0).value(), 250);
    EXPECT_EQ(bank.get_row_behavior(0), 5);
    EXPECT_EQ(bank.get(entry::row_option, 3).value(), 255) << "MASK as the row shows level 255";
    EXPECT_EQ(bank.get_row_behavior(3), 3);
}

// The operating-behaviour panel over a read QVSwitch in constant-light
// motion mode, one row set to a behaviour.
struct oper_behavior_row_bench {
    oper_behavior_row_bench(size_t row, int behavior)
    {
        t.read();
        if (t.page->operation_result != 1) return;
        bank.emplace(t.edit_bank3(), *t.device);
        bank->set_brightness_mode(false);
        bank->set_clc_mode(true);
        panel = std::make_unique<DALI2_QVSwitch_OperBehaviorPanel>(t.page.get(), t.page.get());
        panel->load_from_settings(0);
        panel->behaviors[row]->setCurrentIndex(panel->behaviors[row]->findData(behavior));
        emit panel->behaviors[row]->activated(panel->behaviors[row]->currentIndex());
    }
    // Each text typed into the row's value and stored gives its cell.
    struct typed {
        const char* text;
        int cell;
    };
    void expect_stored(size_t row, size_t cell, std::initializer_list<typed> cases)
    {
        for (const typed& c : cases) {
            panel->values[row]->setText(c.text);
            ASSERT_TRUE(panel->store_to_settings(0)) << c.text;
            EXPECT_EQ(bank->get(cell, static_cast<unsigned>(row)).value(), c.cell) << c.text;
        }
    }

    qv_page_bench t{0x05003B};
    std::optional<qv_bank3> bank;
    std::unique_ptr<DALI2_QVSwitch_OperBehaviorPanel> panel;
};

// A row's alternative switch-on level is typed in percent of the DALI
// dimming curve (IEC 62386-102): 100 % is level 254, 50 % level 229, 0.1 %
// level 1; "MASK" is 255. Text that is no number is refused and leaves the
// cell as it was.
TEST(QvSwitchOperBehaviorPanel, TheSwitchOnLevelIsThePercentOfTheDimmingCurve)
{
    oper_behavior_row_bench b(1, 3);
    ASSERT_TRUE(b.panel) << "the read failed";
    b.expect_stored(1, entry::row_option, {{"100", 254}, {"50", 229}, {"0.1", 1}, {"mask", 255}, {"0.1", 1}});
    for (const char* text : {"x", "", "12a", "nan"}) {
        b.panel->values[1]->setText(text);
        while (!b.t.page->pop_store_error().empty()) {
        }
        EXPECT_FALSE(b.panel->store_to_settings(0)) << text;
        EXPECT_EQ(b.t.page->pop_store_error(),
                  L"Ungültiger Nummerwert für 'Alternativer Einschalt Befehl (1) Lichtwert DAP'")
            << text;
        EXPECT_EQ(b.bank->get(entry::row_option, 1).value(), 1) << text;
    }
    // Typing goes into the row's value at once: a refresh shows it again.
    b.panel->values[1]->setText("50");
    emit b.panel->values[1]->textEdited(b.panel->values[1]->text());
    emit b.panel->scenes[0]->activated(b.panel->scenes[0]->currentIndex());
    ASSERT_TRUE(b.panel->store_to_settings(0));
    EXPECT_EQ(b.bank->get(entry::row_option, 1).value(), 229);
    // A text that is no number does not become MASK when the rows are
    // shown again (a click on the external address box): the row keeps
    // the last level typed.
    b.panel->values[1]->setText("x");
    emit b.panel->values[1]->textEdited(b.panel->values[1]->text());
    b.panel->ext_address->click();
    EXPECT_NE(b.panel->values[1]->text().toUpper(), QStringLiteral("MASK"));
    ASSERT_TRUE(b.panel->store_to_settings(0));
    EXPECT_EQ(b.bank->get(entry::row_option, 1).value(), 229);
}

// A row's constant-light set point is kept in steps of 8 lux, rounded to
// the nearest step.
TEST(QvSwitchOperBehaviorPanel, TheSetPointRoundsToTheNearestEightLux)
{
    oper_behavior_row_bench b(0, 5);
    ASSERT_TRUE(b.panel) << "the read failed";
    b.expect_stored(0, entry::row_clc,
                    {{"100", 13}, {"99", 12}, {"3", 0}, {"4", 1}, {"1996", 250}, {"2000", 250}, {"0", 0}});
}

TEST(QvSwitchOperBehaviorPanel, AnEnvironmentContextEditsItsSensorBankOnly)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    auto& settings = dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.edit());
    DALI2MemoryBank& humidity = settings.get_memory_bank(6);
    humidity[78] = 0x81;
    humidity[83] = 3;  // external control
    humidity[79] = 9;
    DALI2_QVSwitch_OperBehaviorPanel panel(t.page.get(), t.page.get());
    panel.load_from_settings(1022);
    EXPECT_TRUE(panel.ext_address->isChecked());
    EXPECT_FALSE(panel.same_address->isChecked());
    EXPECT_EQ(panel.behaviors[0]->currentData().toInt(), 21);
    EXPECT_EQ(panel.scenes[0]->currentData().toInt(), 9);
    std::vector<optional_byte> bank3;
    for (size_t i = 0; i < memory_bank_cells; ++i) bank3.push_back(t.edit_bank3()[i]);
    panel.same_address->setChecked(true);
    EXPECT_TRUE(panel.store_to_settings(1022));
    EXPECT_EQ(humidity[78].value(), 0x83) << "other bits kept";
    EXPECT_EQ(humidity[83].value(), 3);
    EXPECT_EQ(humidity[79].value(), 9);
    EXPECT_EQ(humidity[62].value(), 0);
    for (size_t i = 0; i < memory_bank_cells; ++i) EXPECT_EQ(t.edit_bank3()[i], bank3[i]) << i;
}

// Settings that do not hold the panel's bank load as cells never read (no
// behaviour, scene 0, the device shown before forgotten) and add no bank; a
// store without an edit makes none, an edit makes the bank with the rows.
TEST(QvSwitchOperBehaviorPanel, ABankTheSettingsLackIsMadeOnlyForAnEdit)
{
    const struct {
        int context;
        uint8_t bank;
        int item;  // row 1's choice
        size_t code_cell;
        uint8_t code;
    } cases[] = {
        {0, 3, 13, 0, 8},       // motion detection: "Warte auf Bewegung", code 8 in entry 18
        {1022, 6, 21, 84, 3},   // humidity bank: external control, code 3 in cell 83 + 1
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.context);
        qv_page_bench t(0x05003B);
        t.read();
        ASSERT_EQ(t.page->operation_result, 1);
        auto& settings = dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.edit());
        DALI2_QVSwitch_OperBehaviorPanel panel(t.page.get(), t.page.get());
        panel.load_from_settings(k.context);
        panel.scenes[0]->setCurrentIndex(panel.scenes[0]->findData(9));
        panel.behaviors[0]->setCurrentIndex(panel.behaviors[0]->count() - 1);
        settings.banks.erase(k.bank);
        panel.load_from_settings(k.context);
        EXPECT_EQ(panel.scenes[0]->currentData().toInt(), 0);
        EXPECT_EQ(panel.behaviors[0]->currentData().toInt(), 0) << "keine Aktion";
        EXPECT_FALSE(settings.has_memory_bank(k.bank)) << "a load adds no bank";
        EXPECT_TRUE(panel.store_to_settings(k.context));
        EXPECT_FALSE(settings.has_memory_bank(k.bank)) << "nothing edited, nothing made up";

        panel.behaviors[1]->setCurrentIndex(panel.behaviors[1]->findData(k.item));
        emit panel.behaviors[1]->activated(panel.behaviors[1]->currentIndex());
        ASSERT_TRUE(panel.store_to_settings(k.context));
        ASSERT_TRUE(settings.has_memory_bank(k.bank));
        if (k.bank == 3)
            EXPECT_EQ(qv_bank3(settings.get_memory_bank(3), *t.device).get_row_behavior(1), k.code);
        else
            EXPECT_EQ(settings.get_memory_bank(k.bank)[k.code_cell].value_or(0xEE), k.code);
    }
}

// The hints, radio texts, scene and behaviour lists of the external-commands,
// variable-behaviour, external control address, sensor-mode and view panels are the program's strings
// by id: with the program's own table they read as below, and a translation
// that holds an id replaces the text it shows.
TEST(QvSwitchPanels, HintsRadiosAndListsAreTheProgramsStrings)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    qv_bank3 bank(t.edit_bank3(), *t.device);

    std::map<int, std::wstring> german = {
        {1302, L"/s26/bVerhalten bei externen Befehlen////"},
        {1303, L"Die folgenden Befehle an die Externe Kontroll-Adresse werden als /bEin-Befehl// interpretiert:\n"
               L"/b/cc00000ffRECALL MAX////\n/b/cc00000ffRECALL MIN////\n/b/cc00000ffON AND STEP UP////\n"
               L"/b/cc00000ffDAP&nbsp;>&nbsp;0%////\n/b/cc00000ffGOTO&nbsp;SCENE&nbsp;X////&nbsp;(wenn der Befehl als "
               L"Einschaltbefehl beim Bewegungsmelder definiert wurde)\n\nDie folgenden Befehle an die Externe "
               L"Kontroll-Adresse werden als /bAus-Befehl// interpretiert:\n/b/cc00000ffOFF////\n"
               L"/b/cc00000ffDAP&nbsp;=&nbsp;0////\n/b/cc00000ffGOTO&nbsp;SCENE&nbsp;X////&nbsp;(wenn der Befehl als "
               L"Ausschaltbefehl oder Befehl für Aufruf des 2ten Lichtwerts beim Bewegungsmelder definiert wurde)"},
        {1611, L"Zusätzliche Einstellungen, die über Szenenbefehle an die Zieladresse oder die eingestellte externe "
               L"Kontroll-Adresse aufgerufen werden können."},
        {1612, L"/s26/bVariables Betriebsverhalten////"},
        {1458, L"/s26/bExterne Kontroll-Adressen////"},
        {1459, L"Das Verhalten des QV auf externe Steuerbefehle (z.B. von einem Schalter oder einem anderen DALI "
               L"Steuergerät) and die einzustellende \"externe Kontroll-Adresse\" kann definiert werden"},
        {1322, L"keine Aktion"},
        {1323, L"Zurück zur Grundeinstellung"},
        {1324, L"Alternativer Wirkbereich"},
        {1325, L"Alternativer Einschalt Befehl (1) Lichtwert DAP"},
        {1326, L"Alternativer Einschalt Befehl (1) Szene"},
        {1327, L"Alternativer CLC Sollwert"},
        {1328, L"CLC inaktiv bis Ende der Sequenz"},
        {1329, L"externe Steuerung \u2013 (Sensor Steuerung deaktiviert)"},
        {1330, L"Warte auf Bewegung (Sensor Steuerung aktiv)"},
        {1342, L"aktiviere Konstantlichtregelung (CLC)"},
        {1339, L"externe Steuerung \u2013 (Sensor Steuerung deaktiviert)"},
        {1316, L"externe Steuerung \u2013 (Sensor Steuerung deaktiviert)"},
        {1452, L"/s26/bMaster Modus////"},
        {1453, L"Im /bMaster&nbsp;Modus// wertet der QV seine Sensorwerte und die angegebener \"Slaves\" aus, und "
               L"sendet die eingestellten DALI Steuerbefehle auf den Bus."},
        {1454, L"/s26/bSlave Modus////"},
        {1455, L"Im /bSlave&nbsp;Modus// sendet der Sensor DALI-2 events entsprechend der Instanzeinstellungen auf den "
               L"Bus diese können von einem Master verarbeitet werden. (Im /bSlave&nbsp;Modus// sendet der Sensor "
               L"selbst keine DALI Steuerbefehle auf den Bus)"},
        {1785, L"Standard Einstellungen"},
        {1786, L"Erweiterte Einstellungen"},
        {1805, L"Mit Anwahl /b„Standard&nbsp;Einstellungen“// wird die Ansicht auf die wesentlichen "
               L"Geräteeinstellungen reduziert.\nMit Anwahl /b„Erweiterte&nbsp;Einstellungen“// werden alle möglichen "
               L"Geräteeinstellungen angezeigt."},
        {1806, L"/s26/bDarstellungsmodi////"},
    };
    for (int n = 0; n < 16; ++n) german[380 + n] = L"Szene " + std::to_wstring(n);
    // The caption of each behaviour by its item data, in the four modes'
    // lists (brightness bit, constant-light bit).
    const std::map<int, int> caption_of_item = {
        {0, 1322},  {1, 1323},  {2, 1324},  {3, 1325},  {4, 1326},  {5, 1327},  {6, 1328},  {7, 1329},
        {8, 1330},  {9, 1323},  {10, 1324}, {11, 1325}, {12, 1326}, {13, 1330}, {14, 1323}, {15, 1324},
        {16, 1327}, {17, 1342}, {18, 1339}, {19, 1323}, {20, 1324}, {21, 1316}};

    // Every (string id, text shown) pair of the four panels.
    const auto shown = [&] {
        std::vector<std::pair<int, std::wstring>> out;
        const auto hints_of = [&](QWidget& panel, std::initializer_list<std::pair<int, int>> ids) {
            const QList<enh_text_hint_pic*> hints = panel.findChildren<enh_text_hint_pic*>();
            EXPECT_EQ(static_cast<size_t>(hints.size()), ids.size());
            size_t k = 0;
            for (const auto& [text, title] : ids) {
                if (k >= static_cast<size_t>(hints.size())) break;
                out.emplace_back(text, hints[static_cast<qsizetype>(k)]->text());
                out.emplace_back(title, hints[static_cast<qsizetype>(k)]->title());
                ++k;
            }
        };
        DALI2_QVSwitch_ExtCommandsBehaviorPanel ext(t.page.get(), t.page.get());
        hints_of(ext, {{1303, 1302}});
        DALI2_QVSwitch_OperBehaviorPanel oper(t.page.get(), t.page.get());
        hints_of(oper, {{1611, 1612}});
        dali2_qv_dest_address_panel external(t.page.get(), t.page.get(), 1);
        hints_of(external, {{1459, 1458}});
        for (int n = 0; n < oper.scenes[0]->count(); ++n)
            out.emplace_back(380 + oper.scenes[0]->itemData(n).toInt(), oper.scenes[0]->itemText(n).toStdWString());
        EXPECT_EQ(oper.scenes[0]->count(), 16);
        for (const auto& [brightness, clc] : {std::pair{false, true}, {false, false}, {true, true}, {true, false}}) {
            bank.set_brightness_mode(brightness);
            bank.set_clc_mode(clc);
            oper.load_from_settings(0);
            QComboBox* list = oper.behaviors[0];
            for (int i = 0; i < list->count(); ++i)
                out.emplace_back(caption_of_item.at(list->itemData(i).toInt()), list->itemText(i).toStdWString());
        }
        dali2_qv_sensor_mode_panel mode(t.page.get(), t.page.get());
        hints_of(mode, {{1453, 1452}, {1455, 1454}});
        dali2_qv_settings_visualization_type_panel view(t.page.get(), t.page.get());
        out.emplace_back(1785, view.standard->text().toStdWString());
        out.emplace_back(1786, view.extended->text().toStdWString());
        hints_of(view, {{1805, 1806}});
        return out;
    };

    // The program's own table, as the program installs it.
    program_texts own;
    std::set<int> ids;
    for (const auto& [id, text] : shown()) {
        ids.insert(id);
        EXPECT_EQ(text, german.at(id)) << id;
    }
    EXPECT_EQ(ids.size(), german.size()) << "every string shown";

    // A translation of every one of them.
    string_table_services english = program_string_table();
    english.language_module = [&german](int id) -> std::optional<std::wstring> {
        if (!german.count(id)) return std::nullopt;
        return L"translated " + std::to_wstring(id);
    };
    install_string_tables(english);
    for (const auto& [id, text] : shown()) EXPECT_EQ(text, L"translated " + std::to_wstring(id)) << id;
}

// The older activation panel ends 8 dialog units below its lowest row shown
// (the basic lighting's bright-out threshold 2957 with feature 115, else
// the light modes' bright-out threshold 2938), its group box 4 units in from
// top and bottom; a new height asks the host for one new layout.
TEST(QvSwitchActivationPanel, OlderPanelHeightFollowsTheRowsShownAndTellsTheHost)
{
    qv_page_bench t(0x050037);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    t.page->show();
    auto panel = std::make_unique<DALI2_QVSwitch_ActivationPanel>(t.page.get(), t.page.get());
    panel->setVisible(true);
    relayout_counter counter;
    t.page->installEventFilter(&counter);
    const struct {
        uint32_t firmware;
        bool basic;
    } cases[] = {{0x050038, true}, {0x050037, false}, {0x050038, true}};
    int earlier = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        t.device->set_firmware_version(c.firmware);
        ASSERT_EQ(::device_supports_feature(*t.device, 115), c.basic);
        counter.count = 0;
        panel->load_from_settings(0);
        t.settle();
        EXPECT_EQ(counter.count, 1) << "the host lays its panels out again";
        panel->load_from_settings(0);
        t.settle();
        EXPECT_EQ(counter.count, 1) << "the same height asks nothing";
        panel->layout()->activate();
        const QWidget* last = find_dlg_item(panel.get(), c.basic ? 2957 : 2938);
        ASSERT_NE(last, nullptr);
        const int bottom = last->mapTo(panel.get(), QPoint(0, last->height())).y();
        EXPECT_EQ(panel->height(), bottom + dialog_units_to_pixels_y(panel.get(), 8));
        const QWidget* box = find_dlg_item(panel.get(), 2941);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->y(), dialog_units_to_pixels_y(panel.get(), 4));
        EXPECT_EQ(box->height(), panel->height() - 2 * dialog_units_to_pixels_y(panel.get(), 4));
        if (earlier >= 0) EXPECT_EQ(panel->height() < earlier, !c.basic);
        earlier = panel->height();
    }
}

// The time hysteresis pane stands at the left edge of its caption 2952,
// level with the top of edit 2947 (older panel) or 2935 (newer panel).
TEST(QvSwitchActivationPanel, TimeHysteresisPaneStandsBelowItsCaptionLevelWithTheEdit)
{
    qv_page_bench t(0x050038);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    DALI2_QVSwitch_ActivationPanel older(t.page.get(), t.page.get());
    DALI2_QVSwitch_ActivationPanel_v56 newer(t.page.get(), t.page.get());
    const struct {
        QWidget* panel;
        time_delay_selection_pane* pane;
        int edit;
    } cases[] = {{&older, older.time_hysteresis, 2947}, {&newer, newer.time_hysteresis, 2935}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        dynamic_cast<DeviceSubpageInterface*>(c.panel)->load_from_settings(0);
        c.panel->resize(800, std::max(c.panel->height(), c.panel->sizeHint().height()));
        c.panel->layout()->activate();
        for (QLayout* l : c.panel->findChildren<QLayout*>()) l->activate();
        const QWidget* caption = find_dlg_item(c.panel, 2952);
        const QWidget* edit = find_dlg_item(c.panel, c.edit);
        ASSERT_TRUE(caption && edit && c.pane);
        ASSERT_TRUE(c.pane->isVisibleTo(c.panel));
        EXPECT_EQ(c.pane->mapTo(c.panel, QPoint(0, 0)).x(), caption->mapTo(c.panel, QPoint(0, 0)).x());
        EXPECT_EQ(c.pane->mapTo(c.panel, QPoint(0, 0)).y(), edit->mapTo(c.panel, QPoint(0, 0)).y());
    }
}

// Once disabled (settings it could not show), the older panel is in use
// again with its next load of settings it can show: the radios, the group
// box and the icon, and the rows the enabling rules open, the time
// hysteresis pane's own controls among them.
TEST(QvSwitchActivationPanel, TheOlderPanelComesBackIntoUseWithItsNextLoad)
{
    qv_page_bench t(0x050038);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    qv_bank3 bank(t.edit_bank3(), *t.device);
    bank.set_light_mode(3);
    DALI2_QVSwitch_ActivationPanel panel(t.page.get(), t.page.get());
    panel.disable_controls();
    panel.load_from_settings(0);
    ASSERT_TRUE(panel.modes[3]->isChecked());
    for (int id : {2941, 2900, 2929, 2930, 2942, 3163, 2944, 2947, 2953})
        EXPECT_TRUE(find_dlg_item(&panel, id)->isEnabled()) << id;
    for (int id : {2932, 2935, 2931, 2938}) EXPECT_FALSE(find_dlg_item(&panel, id)->isEnabled()) << id;
    ASSERT_TRUE(panel.time_hysteresis->isVisibleTo(&panel));
    for (QWidget* w : panel.time_hysteresis->findChildren<QWidget*>()) EXPECT_TRUE(w->isEnabled());
}

// The basic lighting's information icon stands inside its radio at the
// radio's right edge, centred on it, and leaves the caption uncovered.
TEST(QvSwitchActivationPanel, TheBasicLightingIconStandsAtTheRightEdgeOfItsRadio)
{
    qv_page_bench t(0x050038);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    DALI2_QVSwitch_ActivationPanel panel(t.page.get(), t.page.get());
    panel.load_from_settings(0);
    panel.resize(800, panel.height());
    panel.QWidget::show();
    for (QLayout* l : panel.findChildren<QLayout*>()) l->activate();
    const QRadioButton* radio = panel.modes[3];
    const QRect r(radio->mapTo(&panel, QPoint(0, 0)), radio->size());
    const QRect icon(panel.basic_hint->mapTo(&panel, QPoint(0, 0)), panel.basic_hint->size());
    EXPECT_EQ(icon.right(), r.right());
    EXPECT_LE(std::abs(icon.center().y() - r.center().y()), 1);
    const int caption = radio->fontMetrics().horizontalAdvance(radio->text());
    EXPECT_GT(icon.left(), r.left() + caption) << "the caption is not covered";
}

TEST(QvSwitchActivationPanel, OlderFirmwareRangesAndRememberedValues)
{
    qv_page_bench t(0x050037);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    auto& settings = dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.edit());
    qv_bank3 bank(t.edit_bank3(), *t.device);
    bank.set_light_mode(2);
    DALI2_QVSwitch_ActivationPanel panel(t.page.get(), t.page.get());
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.modes[2]->isChecked());
    EXPECT_EQ(qobject_cast<text_hint_pic*>(find_dlg_item(&panel, 3163)), panel.basic_hint)
        << "the basic-lighting mode explains itself";
    const auto errors = [&] {
        std::vector<std::wstring> out;
        for (std::wstring e = t.page->pop_store_error(); !e.empty(); e = t.page->pop_store_error()) out.push_back(e);
        return out;
    };
    errors();
    panel.threshold->setText("400");
    panel.bright_out_threshold->setText("800");
    panel.hysteresis->setText("256");
    const uint8_t mode_cell_before = bank.get(entry::light_mode).value();
    panel.modes[1]->setChecked(true);
    EXPECT_FALSE(panel.store_to_settings(0));
    EXPECT_EQ(errors(), (std::vector<std::wstring>{L"Der 'Hysteresis' Wert muss zwischen 0 und 255 sein"}));
    EXPECT_EQ(bank.get(entry::light_mode).value(), mode_cell_before);
    panel.hysteresis->setText("255");
    if (::device_supports_feature(*t.device, 115)) {
        panel.backlight->setText("100");
        panel.backlight_hysteresis->setText("20");
        panel.on_state->setChecked(true);
        panel.on_state_threshold->setText("3");
        EXPECT_FALSE(panel.store_to_settings(0));
        EXPECT_EQ(errors(), (std::vector<std::wstring>{L"Der 'ON-State threshold' Wert muss zwischen 4 und 1020 sein"}));
        // Unchecking keeps the value, checking brings it back.
        panel.on_state_threshold->setText("320");
        panel.on_state->click();
        EXPECT_EQ(settings.parameters.get_u32(44), 320u);
        panel.on_state_threshold->clear();
        panel.on_state->click();
        EXPECT_EQ(panel.on_state_threshold->text(), "320");
    } else {
        EXPECT_TRUE(panel.basic->isHidden());
    }
    EXPECT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(bank.get_light_mode(), 1);
    EXPECT_EQ(bank.get_hysteresis_lux(0), 255u);
    EXPECT_EQ(bank.get_threshold_lux(0), 400u);
}

namespace {

std::vector<std::wstring> store_errors(MultiDeviceMainPage& page)
{
    std::vector<std::wstring> out;
    for (std::wstring e = page.pop_store_error(); !e.empty(); e = page.pop_store_error()) out.push_back(e);
    return out;
}

std::vector<optional_byte> cells_of(const DALI2MemoryBank& bank)
{
    std::vector<optional_byte> out;
    for (size_t i = 0; i < memory_bank_cells; ++i) out.push_back(bank[i]);
    return out;
}

}  // namespace

TEST(QvSwitchThresholdPanels, LevelTextsAndEntries)
{
    EXPECT_EQ(threshold_level_text(1.0), L"1");
    EXPECT_EQ(threshold_level_text(0.5), L"0.5");
    EXPECT_EQ(threshold_level_text(10.25), L"10.25");
    EXPECT_EQ(threshold_level_text(12.05), L"12.05");
    EXPECT_EQ(threshold_level_text(-5), L"-5");
    for (const char* bad : {"12,5", " 12", "+12", "", "abc", "12x"})
        EXPECT_FALSE(parse_threshold_level(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(parse_threshold_level("-5.5"), -5.5);
}

// Group 1 of the light sensor: thresholds 2 and 3, hysteresis bit 2 of
// cell 138, the 0..2000 lux range checked before any cell changes.
TEST(QvSwitchThresholdPanels, ALightGroupWithoutBankThreeRefusesTheStoreAndMakesNoBank)
{
    // A device never read: its settings hold no bank 3. Untouched, the group
    // stores nothing and can be left; a typed threshold has nowhere to go.
    for (const bool typed : {false, true}) {
        qv_page_bench t(0x05003B);
        auto& settings = dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.edit());
        ASSERT_FALSE(settings.has_memory_bank(3));
        DALI2_QV_threshold_group_panel group(t.page.get(), t.page.get(), 0);
        group.load_from_settings(light_context);
        EXPECT_FALSE(group.as_hysteresis->isChecked());
        EXPECT_EQ(group.rows[0]->level->text(), "0");
        if (typed) {
            group.rows[0]->active->click();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
            QApplication::sendEvent(group.rows[0]->level, &press);
            ASSERT_TRUE(group.modified);
        }
        EXPECT_EQ(group.store_to_settings(light_context), !typed) << typed;
        EXPECT_FALSE(settings.has_memory_bank(3)) << "no bank made up: " << typed;
    }
}

TEST(QvSwitchThresholdPanels, LightGroupChecksBeforeStoringAndFormsAHysteresis)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    qv_bank3 bank(t.edit_bank3(), *t.device);
    bank.set_threshold_level(2, 800);
    bank.set_threshold_level(3, 1992);
    bank.set(entry::threshold_active, 0, 0x04);
    bank.set(entry::threshold_up, 0, 0x00);
    bank.set(entry::hysteresis_switch, 0, 0x00);
    DALI2_QV_threshold_group_panel group(t.page.get(), t.page.get(), 1);
    group.load_from_settings(light_context);
    EXPECT_EQ(group.rows[0]->level->text(), "800");
    EXPECT_EQ(group.rows[1]->level->text(), "1992");
    EXPECT_TRUE(group.rows[0]->active->isChecked());
    EXPECT_FALSE(group.rows[1]->active->isChecked());
    EXPECT_FALSE(group.rows[1]->level->isEnabled()) << "an inactive row's controls wait for its box";
    const bool delays = ::device_supports_feature(*t.device, 117);
    EXPECT_EQ(group.rows[0]->delay->isVisibleTo(&group), delays);
    EXPECT_EQ(group.rows[0]->delay_label->isVisibleTo(&group), delays);
    EXPECT_FALSE(t.page->is_modified());

    group.as_hysteresis->click();
    EXPECT_TRUE(t.page->is_modified() || group.modified);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(group.rows[i]->direction->count(), 1);
        EXPECT_EQ(group.rows[i]->direction->currentData().toInt(), i == 0 ? 1 : 0);
        EXPECT_TRUE(group.rows[i]->active->isChecked());
        group.rows[i]->active->click();
        EXPECT_TRUE(group.rows[i]->active->isChecked()) << "a hysteresis keeps both thresholds";
    }
    EXPECT_EQ(group.rows[0]->direction->itemText(0), QString::fromWCharArray(L"größer"));

    store_errors(*t.page);
    const std::vector<optional_byte> before = cells_of(t.edit_bank3());
    group.rows[0]->level->setText("2001");
    EXPECT_FALSE(group.store_to_settings(light_context));
    EXPECT_EQ(store_errors(*t.page), (std::vector<std::wstring>{L"Schwellwert muss zwischen 0 und 2000 sein"}));
    group.rows[0]->level->setText("2000");
    group.rows[1]->level->setText("12,5");
    EXPECT_FALSE(group.store_to_settings(light_context));
    EXPECT_TRUE(store_errors(*t.page).empty()) << "a level that is no number fails without a text of its own";
    EXPECT_EQ(cells_of(t.edit_bank3()), before) << "a refused store changes no cell";

    // Levels go to the nearest step of 8 lux: 1995 is kept as 1992.
    group.rows[1]->level->setText("1995");
    ASSERT_TRUE(group.store_to_settings(light_context));
    EXPECT_EQ(bank.get(entry::thresholds, 2).value(), 250);
    EXPECT_EQ(bank.get(entry::thresholds, 3).value(), 249);
    EXPECT_EQ(bank.get(entry::threshold_active).value() & 0x0C, 0x0C);
    EXPECT_EQ(bank.get(entry::threshold_up).value() & 0x0C, 0x04) << "threshold 2 above, 3 below";
    EXPECT_EQ(bank.get(entry::hysteresis_switch).value(), 0x04);
    group.load_from_settings(light_context);
    EXPECT_EQ(group.rows[0]->level->text(), "2000");
    EXPECT_EQ(group.rows[1]->level->text(), "1992");
    EXPECT_TRUE(group.as_hysteresis->isChecked());
}

// The direction items are the string table's texts (an English strings
// file replaces them), "kleiner" and "größer" without one.
TEST(QvSwitchThresholdPanels, DirectionItemsComeFromTheStringTable)
{
    const struct {
        bool english;
        const wchar_t *below, *above;
    } cases[] = {{false, L"kleiner", L"größer"}, {true, L"below", L"above"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        string_table_services strings;
        if (c.english)
            strings.language_module = [](int id) -> std::optional<std::wstring> {
                if (id == 1435) return L"below";
                if (id == 1436) return L"above";
                return std::nullopt;
            };
        install_string_tables(std::move(strings));
        {
            qv_page_bench t(0x050037);
            t.read();
            ASSERT_EQ(t.page->operation_result, 1);
            DALI2_QV_threshold_group_panel group(t.page.get(), t.page.get(), 0);
            group.load_from_settings(light_context);
            QComboBox* direction = group.rows[0]->direction;
            ASSERT_EQ(direction->count(), 2);
            EXPECT_EQ(direction->itemText(direction->findData(0)), QString::fromWCharArray(c.below));
            EXPECT_EQ(direction->itemText(direction->findData(1)), QString::fromWCharArray(c.above));
        }
        install_string_tables({});
    }
}

// The group's rows: 14 pixels in from the check box's left edge, the first
// 2 x 4 dialog units below the check box, the second 4 below the first.
TEST(QvSwitchThresholdPanels, TheRowsStandBelowTheCheckBoxByDialogUnits)
{
    qv_page_bench t(0x050037);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    DALI2_QV_threshold_group_panel group(t.page.get(), t.page.get(), 0);
    group.load_from_settings(light_context);
    group.resize(700, 400);
    group.layout()->activate();
    const QRect box = group.as_hysteresis->geometry();
    const QRect first = group.rows[0]->geometry(), second = group.rows[1]->geometry();
    EXPECT_EQ(first.left(), box.left() + 14);
    EXPECT_EQ(second.left(), box.left() + 14);
    EXPECT_EQ(first.top(), box.bottom() + 1 + dialog_units_to_pixels_y(&group, 8));
    EXPECT_EQ(second.top(), first.bottom() + 1 + dialog_units_to_pixels_y(&group, 4));
    EXPECT_EQ(first.width(), group.width() - 2 * dialog_units_to_pixels_x(&group, 5)) << "the group's width less 5 a side";
    EXPECT_EQ(second.width(), first.width());
    group.resize(700, group.sizeHint().height());
    t.page->show();
    group.setVisible(true);
    t.settle();
    EXPECT_EQ(group.height(), group.rows[1]->geometry().bottom() + 1 + dialog_units_to_pixels_y(&group, 4))
        << "the group ends 4 below its second row";

    // One line per row: unit, delay caption (its text and 5 pixels wide),
    // delay, command caption and command, 4 dialog units apart, the command
    // ending 4 before the row's right edge.
    group.load_from_settings(1021);
    t.settle();
    const DALI2_QVSwitch_ThresholdCfgPanel& row = *group.rows[0];
    ASSERT_TRUE(row.delay->isVisibleTo(&group));
    const int gap = dialog_units_to_pixels_x(&group, 4);
    const QWidget* line[] = {row.active, row.direction, row.level, row.unit, row.delay_label, row.delay,
                             row.command_label, row.command};
    for (size_t i = 1; i < std::size(line); ++i) {
        EXPECT_EQ(line[i]->x(), line[i - 1]->geometry().right() + 1 + gap) << i;
        EXPECT_LE(std::abs(line[i]->geometry().center().y() - line[0]->geometry().center().y()), 1)
            << "one line: " << i;
    }
    EXPECT_EQ(row.delay_label->width(), row.delay_label->fontMetrics().horizontalAdvance(row.delay_label->text()) + 5);
    EXPECT_EQ(row.command->geometry().right() + 1, row.width() - gap);
}

TEST(QvSwitchThresholdPanels, OlderLayoutHasNoDelayAndLeavesTheDelayCellsAlone)
{
    qv_page_bench t(0x050037);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    DALI2_QV_threshold_group_panel group(t.page.get(), t.page.get(), 0);
    group.load_from_settings(light_context);
    for (DALI2_QVSwitch_ThresholdCfgPanel* row : group.rows) {
        EXPECT_FALSE(row->delay->isVisibleTo(&group));
        EXPECT_FALSE(row->delay_label->isVisibleTo(&group));
    }
    group.rows[0]->active->click();
    group.rows[0]->level->setText("400");
    const std::vector<optional_byte> before = cells_of(t.edit_bank3());
    ASSERT_TRUE(group.store_to_settings(light_context));
    qv_bank3 bank(t.edit_bank3(), *t.device);
    EXPECT_EQ(bank.get(entry::thresholds, 0).value(), 50);
    const std::vector<optional_byte> after = cells_of(t.edit_bank3());
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) EXPECT_LT(i, 136u) << "only cells of the older layout, cell " << i;
}

// Light rows whose delay cells (139..144) were never read: with the newer
// layout and the delay feature (from 5.0.58) the rows show the delay at
// code 0; a delay the user picks is stored, the untouched row leaves its
// unread cell alone. The newer layout without the feature shows no delay.
TEST(QvSwitchThresholdPanels, UnreadDelayCellsShowCodeZeroAndOnlyAPickedDelayIsStored)
{
    const struct {
        uint32_t firmware;
        bool delays;
    } cases[] = {{0x05003B, true}, {0x050038, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        qv_page_bench t(c.firmware);
        t.read();
        ASSERT_EQ(t.page->operation_result, 1);
        for (size_t cell = 139; cell <= 144; ++cell) t.edit_bank3()[cell].reset();
        DALI2_QV_threshold_group_panel group(t.page.get(), t.page.get(), 0);
        group.load_from_settings(light_context);
        for (DALI2_QVSwitch_ThresholdCfgPanel* row : group.rows) {
            EXPECT_EQ(row->delay->isVisibleTo(&group), c.delays);
            EXPECT_EQ(row->delay_label->isVisibleTo(&group), c.delays);
            uint8_t code = 99;
            if (c.delays) {
                ASSERT_TRUE(row->delay->get_delay_code(code));
                EXPECT_EQ(code, 0);
            }
        }
        if (c.delays) {
            // 20 seconds: delay code 12 (code x 5 - 40 for codes 11..20).
            QComboBox* seconds = group.rows[1]->delay->seconds();
            seconds->setCurrentIndex(seconds->findData(20));
            t.settle();
            EXPECT_TRUE(group.modified);
        }
        group.rows[1]->active->click();
        ASSERT_TRUE(group.store_to_settings(light_context));
        if (c.delays) {
            ASSERT_TRUE(t.edit_bank3()[140].has_value());
            EXPECT_EQ(t.edit_bank3()[140].value(), 12);
        } else {
            EXPECT_FALSE(t.edit_bank3()[140].has_value());
        }
        EXPECT_FALSE(t.edit_bank3()[139].has_value()) << "no delay made up over the device's unread cell";
        for (size_t cell = 141; cell <= 144; ++cell) EXPECT_FALSE(t.edit_bank3()[cell].has_value()) << cell;
    }
}

// The environment sensors' levels in their units, big-endian in cells 87..;
// a level the two cells cannot hold is refused and nothing changes.
TEST(QvSwitchThresholdPanels, EnvironmentLevelsInTheirUnits)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    auto& settings = dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.edit());
    DALI2MemoryBank& temperature = settings.get_memory_bank(5);
    temperature[87] = 0x01;
    temperature[88] = 0xA9;  // 425: 22.5 °C
    temperature[25] = 0x01;
    DALI2_QV_threshold_group_panel group(t.page.get(), t.page.get(), 0);
    group.load_from_settings(1021);
    EXPECT_EQ(group.rows[0]->level->text(), "22.5");
    EXPECT_EQ(group.rows[0]->unit->text(), QString::fromWCharArray(L"°C"));
    EXPECT_TRUE(group.rows[0]->delay->isVisibleTo(&group)) << "environment rows always have a delay";

    store_errors(*t.page);
    const std::vector<optional_byte> bank3 = cells_of(t.edit_bank3());
    const std::vector<optional_byte> before = cells_of(temperature);
    group.rows[1]->level->setText("-40");
    EXPECT_FALSE(group.store_to_settings(1021));
    EXPECT_EQ(store_errors(*t.page).size(), 1u);
    EXPECT_EQ(cells_of(temperature), before);
    group.rows[0]->level->setText("-5");
    group.rows[1]->level->setText("30");
    {
        // The row gives its level as the cells' raw value in its unit.
        bool active = false;
        int direction = 0, delay = 0;
        int64_t raw = 0;
        uint8_t kind = 0, extra = 0, value = 0;
        ASSERT_TRUE(group.rows[0]->get_values(active, direction, raw, kind, extra, value, delay));
        EXPECT_EQ(raw, 150) << "(-5 + 20) x 10";
        group.rows[1]->level->setText("12,5");
        EXPECT_FALSE(group.rows[1]->get_values(active, direction, raw, kind, extra, value, delay)) << "decimal comma";
        group.rows[1]->level->setText("30");
    }
    ASSERT_TRUE(group.store_to_settings(1021));
    EXPECT_EQ(temperature[87].value(), 0x00);
    EXPECT_EQ(temperature[88].value(), 0x96);
    EXPECT_EQ((temperature[89].value() << 8) | temperature[90].value(), 500);
    EXPECT_EQ(temperature[52].value_or(0xEE), temperature[52].value_or(0xEE));
    EXPECT_TRUE(temperature[52].has_value() && temperature[53].has_value());
    EXPECT_EQ(cells_of(t.edit_bank3()), bank3) << "bank 3 untouched";

    // A sensor bank the settings do not hold loads as unread cells: each row
    // shows delay 0, and a store after an edit writes the rows with it.
    settings.banks.erase(6);
    DALI2_QV_threshold_group_panel humidity(t.page.get(), t.page.get(), 0);
    humidity.load_from_settings(1022);
    EXPECT_FALSE(settings.has_memory_bank(6)) << "a load adds no bank";
    for (DALI2_QVSwitch_ThresholdCfgPanel* row : humidity.rows) {
        bool active = true;
        int direction = 0, delay = -1;
        int64_t raw = 0;
        uint8_t kind = 0, extra = 0, value = 0;
        ASSERT_TRUE(row->get_values(active, direction, raw, kind, extra, value, delay));
        EXPECT_EQ(delay, 0);
    }
    humidity.rows[0]->level->setText("40");
    humidity.modified = true;
    ASSERT_TRUE(humidity.store_to_settings(1022));
    EXPECT_EQ(settings.get_memory_bank(6)[52].value_or(0xEE), 0);
    EXPECT_EQ(settings.get_memory_bank(6)[53].value_or(0xEE), 0);

    DALI2MemoryBank& pressure = settings.get_memory_bank(7);
    DALI2_QV_threshold_group_panel air(t.page.get(), t.page.get(), 1);
    air.load_from_settings(1023);
    EXPECT_EQ(air.rows[0]->unit->text(), "hPa");
    air.rows[0]->level->setText("700");
    air.rows[1]->level->setText("1013.5");
    air.modified = true;
    ASSERT_TRUE(air.store_to_settings(1023));
    EXPECT_EQ((pressure[91].value() << 8) | pressure[92].value(), 200) << "threshold 2";
    EXPECT_EQ((pressure[93].value() << 8) | pressure[94].value(), 827) << "threshold 3";

    // The same group shown for the light sensor names lux again and stores
    // the level as lux.
    air.load_from_settings(light_context);
    EXPECT_EQ(air.rows[0]->unit->text(), "Lux");
    air.rows[0]->level->setText("800");
    air.modified = true;
    ASSERT_TRUE(air.store_to_settings(light_context));
    EXPECT_EQ(qv_bank3(t.edit_bank3(), *t.device).get_threshold_level(2), 800u);
}

TEST(QvSwitchSensorSettingsPanel, SetPointChecksAndTheRepeatTime)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    qv_bank3 bank(t.edit_bank3(), *t.device);
    bank.set_clc_mode(true);
    DALI2_QV_LS_SettingsPanel panel(t.page.get(), t.page.get());
    panel.load_from_settings(light_context);
    EXPECT_EQ(panel.layout_mode(), 2);
    EXPECT_TRUE(panel.setpoint->isVisibleTo(&panel));
    EXPECT_FALSE(panel.groups[0]->isVisibleTo(&panel));
    EXPECT_EQ(panel.thresholds->title(), "Konstantlichtregelung (CLC)");
    store_errors(*t.page);
    const struct {
        const char* text;
        bool ok;
        std::wstring error;
    } cases[] = {{"2001", false, L"Die Helligkeit Sollwert muss zwischen 0 und 2000 Lux sein."},
                 {"-8", false, L"Die Helligkeit Sollwert muss zwischen 0 und 2000 Lux sein."},
                 {"abc", false, L"Ungültiger Nummerwert für Helligkeit Sollwert"},
                 {"", false, L"Ungültiger Nummerwert für Helligkeit Sollwert"},
                 {"2000", true, L""}};
    const uint8_t setpoint_before = bank.get(entry::clc_setpoint).value_or(0);
    for (const auto& c : cases) {
        panel.setpoint->setText(c.text);
        EXPECT_EQ(panel.store_to_settings(light_context), c.ok) << c.text;
        const std::vector<std::wstring> errors = store_errors(*t.page);
        if (!c.ok) {
            EXPECT_EQ(errors, std::vector<std::wstring>{c.error}) << c.text;
            EXPECT_EQ(bank.get(entry::clc_setpoint).value_or(0), setpoint_before) << c.text;
        }
    }
    EXPECT_EQ(bank.get(entry::clc_setpoint).value(), 250);
    // The cell keeps the set point in steps of 8 lux, the nearest step.
    const struct { const char* text; int cell; } steps[] = {
        {"100", 13}, {"99", 12}, {"3", 0}, {"4", 1}, {"1996", 250}, {"1995", 249}, {"0", 0},
    };
    for (const auto& c : steps) {
        panel.setpoint->setText(c.text);
        ASSERT_TRUE(panel.store_to_settings(light_context)) << c.text;
        EXPECT_EQ(bank.get(entry::clc_setpoint).value(), c.cell) << c.text;
    }

    // Threshold mode: the repeat time comes from element 2, else 3, and is
    // stored into both.
    bank.set_clc_mode(false);
    bank.set(entry::repeat_codes, 2, 0);
    bank.set(entry::repeat_codes, 3, 30);
    bank.set(entry::repeat_codes, 0, 7);
    const bool view_before = extended_view();
    set_extended_view(true);
    panel.load_from_settings(light_context);
    EXPECT_EQ(panel.layout_mode(), 0);
    EXPECT_EQ(panel.thresholds->title(), QString::fromWCharArray(L"Licht Regelung – Schwellenwerte"));
    {
        // On a window of its own: the thresholds take more room than the set
        // point, and group 0 lies 10 units inside the thresholds frame (its
        // border counted), above the repeat frame that holds group 1.
        DALI2_QV_LS_SettingsPanel alone(t.page.get(), nullptr);
        alone.resize(700, 10);
        alone.QWidget::show();
        bank.set_clc_mode(true);
        alone.load_from_settings(light_context);
        qv_page_bench::settle();
        const int clc_height = alone.sizeHint().height();
        bank.set_clc_mode(false);
        alone.load_from_settings(light_context);
        qv_page_bench::settle();
        EXPECT_GT(alone.sizeHint().height(), clc_height);
        EXPECT_NEAR(alone.groups[0]->x(), dialog_units_to_pixels_x(&alone, 10), 4);
        EXPECT_LT(alone.groups[0]->geometry().bottom(), alone.repeated->y());
    }
    EXPECT_EQ(panel.groups[1]->parentWidget(), panel.repeated);
    EXPECT_FALSE(panel.setpoint->isVisibleTo(&panel));
    EXPECT_EQ(panel.repeat->last_code(), 30);
    EXPECT_TRUE(panel.groups[1]->isVisibleTo(&panel));
    ASSERT_TRUE(panel.store_to_settings(light_context));
    EXPECT_EQ(bank.get(entry::repeat_codes, 2).value(), 30);
    EXPECT_EQ(bank.get(entry::repeat_codes, 3).value(), 30);
    EXPECT_EQ(bank.get(entry::repeat_codes, 0).value(), 0);

    // A bad level in the second group stores nothing of the first.
    panel.groups[0]->rows[0]->level->setText("100");
    const std::vector<optional_byte> before = cells_of(t.edit_bank3());
    panel.groups[1]->rows[1]->level->setText("5000");
    EXPECT_FALSE(panel.store_to_settings(light_context));
    EXPECT_EQ(cells_of(t.edit_bank3()), before);
    panel.groups[1]->rows[1]->level->setText("50");

    // The reduced light layout of devices with feature 121 in the standard
    // view: group 0 alone, thresholds 2 and 3 switched off.
    set_extended_view(false);
    if (::device_supports_feature(*t.device, 121)) {
        bank.set(entry::threshold_active, 0, 0x0F);
        panel.load_from_settings(light_context);
        EXPECT_EQ(panel.layout_mode(), 1);
        EXPECT_FALSE(panel.groups[1]->isVisibleTo(&panel));
        EXPECT_FALSE(panel.repeated->isVisibleTo(&panel));
        ASSERT_TRUE(panel.store_to_settings(light_context));
        EXPECT_EQ(bank.get(entry::threshold_active).value(), 0x03);
    }
    set_extended_view(view_before);
}

// The panel's height by what it shows: 12 units below the CLC set point,
// 20 below group 0 when it stands alone; the thresholds frame ends 8 units
// above the panel's bottom and the sensor frame 4. A new height asks the
// host once for a new layout.
TEST(QvSwitchSensorSettingsPanel, TheHeightFollowsTheModeAndTellsTheHost)
{
    qv_page_bench t(0x05003C);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    ASSERT_TRUE(::device_supports_feature(*t.device, 121));
    qv_bank3 bank(t.edit_bank3(), *t.device);
    DALI2_QV_LS_SettingsPanel panel(t.page.get(), t.page.get());
    panel.resize(700, panel.height());
    t.page->show();
    panel.QWidget::show();
    const auto du_y = [&](int units) { return dialog_units_to_pixels_y(&panel, units); };
    const auto bottom = [&](QWidget* w) { return w->mapTo(&panel, QPoint(0, w->height())).y(); };
    relayout_counter counter;
    t.page->installEventFilter(&counter);
    const bool view_before = extended_view();
    const struct {
        bool clc, extended;
        int mode;
        QWidget* last;
        int below;
    } cases[] = {{true, false, 2, panel.setpoint, 12},
                 {false, false, 1, panel.groups[0], 20},
                 {false, true, 0, panel.repeated, -1},
                 {true, true, 2, panel.setpoint, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        bank.set_clc_mode(c.clc);
        set_extended_view(c.extended);
        counter.count = 0;
        panel.load_from_settings(light_context);
        t.settle();
        EXPECT_EQ(panel.layout_mode(), c.mode);
        EXPECT_EQ(counter.count, 1) << "the host lays its panels out again";
        panel.load_from_settings(light_context);
        t.settle();
        EXPECT_EQ(counter.count, 1) << "the same mode asks nothing";
        if (c.below >= 0) EXPECT_EQ(panel.height(), bottom(c.last) + du_y(c.below));
        EXPECT_GE(panel.height(), bottom(c.last)) << "the last row whole";
        EXPECT_EQ(panel.height() - bottom(panel.thresholds), du_y(8));
        EXPECT_EQ(panel.height() - bottom(panel.box), du_y(4));
    }
    t.page->removeEventFilter(&counter);
    set_extended_view(view_before);
}

TEST(QvSwitchSensorSettingsPanel, EnvironmentCaptionsAndRepeatCells)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    auto& settings = dynamic_cast<DALI2_QVW_DeviceSettings&>(*t.edit());
    DALI2MemoryBank& humidity = settings.get_memory_bank(6);
    humidity[47] = 0;
    humidity[48] = 20;
    humidity[45] = 9;
    DALI2_QV_LS_SettingsPanel panel(t.page.get(), t.page.get());
    panel.load_from_settings(1022);
    EXPECT_EQ(panel.box->title(), "Luftfeuchtigkeit");
    EXPECT_EQ(panel.thresholds->title(), "Luftfeuchtigkeit Regelung - Schwellenwerte");
    EXPECT_EQ(panel.value_caption->text(), "aktueller Luftfeuchtigkeitswert");
    EXPECT_EQ(panel.repeat->last_code(), 20);
    EXPECT_TRUE(panel.groups[1]->isVisibleTo(&panel));
    EXPECT_EQ(panel.groups[0]->rows[0]->unit->text(), "%");
    const std::vector<optional_byte> bank3 = cells_of(t.edit_bank3());
    ASSERT_TRUE(panel.store_to_settings(1022));
    EXPECT_EQ(humidity[45].value(), 0);
    EXPECT_EQ(humidity[46].value(), 0);
    EXPECT_EQ(humidity[47].value(), 20);
    EXPECT_EQ(humidity[48].value(), 20);
    EXPECT_EQ(cells_of(t.edit_bank3()), bank3);
}

// The environment sensors' three captions are the string table's texts of
// their context: 1828..1831 the frame, 1832..1835 the current value's
// caption, 1836..1839 the thresholds' frame.
TEST(QvSwitchSensorSettingsPanel, EnvironmentCaptionsComeFromTheStringTable)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    const table_texts texts({{1828, "Temperature"}, {1829, "Humidity"}, {1830, "Air pressure"},
                             {1831, "Air quality"}, {1832, "current temperature"}, {1833, "current humidity"},
                             {1834, "current air pressure"}, {1835, "current air quality"},
                             {1836, "Temperature control - thresholds"}, {1837, "Humidity control - thresholds"},
                             {1838, "Air pressure control - thresholds"},
                             {1839, "Air quality control - thresholds"}});
    const struct {
        int context;
        const char* frame;
        const char* value;
        const char* thresholds;
    } cases[] = {
        {1021, "Temperature", "current temperature", "Temperature control - thresholds"},
        {1022, "Humidity", "current humidity", "Humidity control - thresholds"},
        {1023, "Air pressure", "current air pressure", "Air pressure control - thresholds"},
        {1024, "Air quality", "current air quality", "Air quality control - thresholds"},
    };
    DALI2_QV_LS_SettingsPanel panel(t.page.get(), t.page.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        panel.load_from_settings(c.context);
        EXPECT_EQ(panel.box->title(), c.frame);
        EXPECT_EQ(panel.value_caption->text(), c.value);
        EXPECT_EQ(panel.thresholds->title(), c.thresholds);
    }
}

// The light control tab holds panel 47 once it is registered: Read fills
// it, an edit marks the page, Write sends the threshold cells.
TEST(QvSwitchSensorSettingsPanel, TheLightTabShowsItAndWritesTheEdit)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    auto* panel = t.panel_on_a_tab<DALI2_QV_LS_SettingsPanel>(31, {DALI2_QV_LS_SettingsPanel::panel_id});
    ASSERT_TRUE(panel) << "the light control tab lists panel 47";
    EXPECT_FALSE(t.page->is_modified());
    qv_bank3 twin(t.twin_bank3(), *t.device);
    const bool clc = twin.get_clc_mode();
    QLineEdit* edit = panel->setpoint;
    if (clc) {
        EXPECT_EQ(edit->text().toStdString(), std::to_string(twin.get_clc_setpoint_lux(496)));
    } else {
        edit = panel->groups[0]->rows[0]->level;
        EXPECT_EQ(edit->text().toStdString(), std::to_string(twin.get_threshold_level(0)));
    }
    edit->setText("1000");
    emit edit->textEdited("1000");
    t.settle();
    EXPECT_TRUE(t.page->is_modified());
    t.b.bus->clear();
    t.page->bus_command(page_command::apply);
    t.settle();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    EXPECT_EQ(twin.get(clc ? entry::clc_setpoint : entry::thresholds, 0).value(), 125);
    EXPECT_FALSE(t.page->is_modified());
}

// A click on a slave sensor's box on the synchronization tab marks the page
// that edits the device modified, through the modular tab that holds the
// panel.
TEST(QvSwitchSensorsPanel, AClickOnAnEntryMarksThePageModified)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    auto* panel = t.panel_on_a_tab<DALI2_QVSwitch_SensorsPanel>(29, {39, 40, 41});
    ASSERT_TRUE(panel) << "the synchronization tab lists a slave sensors panel";
    EXPECT_FALSE(t.page->is_modified());
    panel->entries[1]->setEnabled(true);
    panel->entries[1]->click();
    t.settle();
    EXPECT_TRUE(panel->modified);
    EXPECT_TRUE(t.page->is_modified());
}

// The labels and "Lux" units of the rows are enabled with their edits; the
// basic bright-out threshold only in basic lighting with its box ticked.
TEST(QvSwitchActivationPanel, LabelsAndUnitsFollowTheirEdits)
{
    qv_page_bench t(0x050037);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    qv_bank3 bank(t.edit_bank3(), *t.device);
    bank.set_light_mode(0);
    DALI2_QVSwitch_ActivationPanel panel(t.page.get(), t.page.get());
    panel.load_from_settings(0);
    const auto row_labels = [&](QLineEdit* edit) {
        std::vector<QLabel*> out;
        for (QLabel* l : panel.findChildren<QLabel*>())
            if (l->buddy() == edit) out.push_back(l);
        return out;
    };
    const auto labels_enabled = [&](QLineEdit* edit) {
        const std::vector<QLabel*> labels = row_labels(edit);
        EXPECT_EQ(labels.size(), 2u);
        bool all = true, none = true;
        for (QLabel* l : labels) (l->isEnabled() ? none : all) = false;
        EXPECT_TRUE(all || none);
        return all && !labels.empty();
    };
    ASSERT_EQ(row_labels(panel.threshold).size(), 2u);
    EXPECT_EQ(row_labels(panel.threshold)[1]->text(), "Lux");
    panel.modes[0]->click();
    EXPECT_FALSE(panel.threshold->isEnabled());
    EXPECT_FALSE(labels_enabled(panel.threshold));
    EXPECT_FALSE(labels_enabled(panel.hysteresis));
    panel.modes[1]->click();
    EXPECT_TRUE(labels_enabled(panel.threshold));
    EXPECT_TRUE(labels_enabled(panel.hysteresis));
    EXPECT_FALSE(labels_enabled(panel.bright_out_threshold));
    panel.modes[2]->click();
    panel.bright_out->click();
    EXPECT_TRUE(panel.bright_out_threshold->isEnabled());
    EXPECT_TRUE(labels_enabled(panel.bright_out_threshold));
}

// The dialog is template 540 in 9-point "Segoe UI" (or the face that stands
// in for it), 237 x 101 dialog units, on the themed wizard background
// (flags 10); its items carry their ids. Without a device it looks the same.
TEST(QvSwitchCalibration, TemplateItemIdsSizeAndBackground)
{
    qv_page_bench t(0x05003B);
    QWidget segoe;
    set_dialog_font(&segoe, L"Segoe UI", 9);
    for (const bool with_device : {true, false}) {
        SCOPED_TRACE(with_device);
        DALI2_QV_light_sensor_calibration_dialog dialog(nullptr, with_device ? t.device : nullptr);
        EXPECT_EQ(get_dialog_template_id(&dialog), 540);
        EXPECT_EQ(dialog.font().family(), segoe.font().family());
        EXPECT_EQ(dialog.font().pointSize(), 9);
        EXPECT_EQ(get_theme_dialog_texture(&dialog), 10u);
        const std::pair<int, QWidget*> items[] = {{3046, dialog.live}, {3049, dialog.current}, {3048, dialog.offset},
                                                  {1, dialog.apply}};
        for (const auto& [id, widget] : items) EXPECT_EQ(find_dlg_item(&dialog, id), widget) << id;
        for (const int id : {2975, 3047, 2974, 2}) EXPECT_TRUE(find_dlg_item(&dialog, id)) << id;
        EXPECT_GE(dialog.width(), dialog_units_to_pixels_x(&dialog, 237));
        EXPECT_GE(dialog.height(), dialog_units_to_pixels_y(&dialog, 101));
    }
}

// The destination address panels (36, 37, 38), the variable operating
// behaviour panel (46) and the sensor settings panel (47) take the full
// width of their tab's host (width code 12): the host's width less the
// panel margin of 12 dialog units, also after the host is resized.
TEST(QvSwitchSensorSettingsPanel, ThePanelsTakeTheFullWidthOfTheirHost)
{
    qv_page_bench t(0x05003B);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1);
    t.page->show();
    std::set<int> seen;
    for (int tab : t.page->shown_tab_ids()) {
        ASSERT_TRUE(t.page->select_tab_by_id(tab));
        t.settle();
        for (int page_id : {28, 31, 32}) {
            auto* host = dynamic_cast<base_modular_device_panel*>(t.page->get_panel(page_id));
            if (!host || !host->isVisible()) continue;
            for (int id : {36, 37, 38, 46, 47}) {
                const auto it = host->created().find(id);
                if (it == host->created().end() || !it->second) continue;
                QWidget* panel = it->second->widget();
                for (const int width : {1000, 1400}) {
                    host->resize(width, 600);
                    t.settle();
                    EXPECT_EQ(panel->width(), host->width() - dialog_units_to_pixels_x(panel, 12))
                        << "page " << page_id << ", panel " << id << ", host width " << width;
                }
                seen.insert(id);
            }
        }
    }
    EXPECT_EQ(seen, (std::set<int>{36, 37, 38, 46, 47}));
}

// A sensor of type 477 without synchronisation shows its settings with the
// light-control and constant-light modes (bits 4 and 5 of bank-3 cell 3) off
// and its application controller enabled. That alone is no edit of the
// user's: the page stays unmodified (leaving it asks nothing) and nothing is
// marked for the write (a Write takes the kind for unchanged settings).
TEST(QvSwitchPage, TheSettledSensorModeIsNoEditOfTheUser)
{
    qv_page_bench t(0x05003B);
    t.device->type = 477;
    DALI2MemoryBank& twin = t.twin_bank3();
    const uint8_t mode = static_cast<uint8_t>(twin[3].value_or(0) | 0x30);
    twin[3] = optional_byte(mode);
    t.read();
    ASSERT_EQ(t.page->operation_result, 1) << wstring_to_utf8(t.page->last_message());
    ASSERT_TRUE(t.edit_bank3()[3].has_value());
    EXPECT_EQ(t.edit_bank3()[3].value(), mode & ~0x30) << "shown without bits 4 and 5";
    EXPECT_FALSE(t.page->is_modified());
    EXPECT_FALSE(t.edit()->pending_write);
}

// The sequence's command editors stand at their caption's top, at least
// twice its height and 10 pixels high; the operating-behaviour panel ends 8
// dialog units below its last row.
TEST(QvSwitchMotionPanels, CommandEditorsAndTheBehaviourRowsStandByTheirSizes)
{
    qv_page_bench t(0x05003B);
    t.page->show();
    auto motion = std::make_unique<DALI2_QVSwitch_MotionParametersPanel>(t.page.get(), t.page.get());
    auto behaviour = std::make_unique<DALI2_QVSwitch_OperBehaviorPanel>(t.page.get(), t.page.get());
    motion->setVisible(true);
    behaviour->setVisible(true);
    t.page->resize(900, 640);
    t.settle();
    const int captions[3] = {2915, 2920, 2924};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(captions[i]);
        QWidget* caption = nullptr;
        for (QWidget* w : motion->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == captions[i]) caption = w;
        ASSERT_TRUE(caption);
        EXPECT_GE(motion->commands[i]->height(), 2 * caption->sizeHint().height() + 10);
        EXPECT_EQ(motion->commands[i]->mapTo(motion.get(), QPoint()).y(), caption->mapTo(motion.get(), QPoint()).y());
    }
    const QWidget* last = behaviour->behaviors[3];
    EXPECT_EQ(behaviour->height(),
              last->mapTo(behaviour.get(), QPoint(0, last->height())).y() + behaviour->dialog_units_to_pixels_y(8));
}
