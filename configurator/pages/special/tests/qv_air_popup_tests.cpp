// The QV Air offset popups: the entry and display codec, and the write
// against the sensor's twin on the virtual bus (the two cells and nothing
// else, the settings changed only after the device took the value, a busy
// bus and a failed write told, the settings left as they were).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/special/qv_air_offset_popups.h"
#include "configurator/pages/special/tests/twins.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/control_helpers.h"

// Checks how offset texts become tenths and back, then drives the two popups against a simulated
// sensor. The conversion is tested alone; the other tests use a bench in which the simulated
// device and its network entry share short address 5. A write test sets the device key, types a
// text and calls write_value, then looks at the popup's last_message, the recorded frames, the
// simulator's memory and both settings copies. The bus recording accumulates, so clearing it just
// before a write leaves that write's frames alone.
TEST(QvAirOffset, EntriesAndTexts)
{
    using qv_air::entry_error;
    // Tenths are rounded half away from zero: -1.25 is -12.5 tenths and becomes -13, 0.05 becomes
    // 1 and 0.04 becomes 0. The range is tested before rounding, so 100.01 is refused although it
    // would round to 1000. One leading sign is accepted, two are not.
    const struct {
        const wchar_t* text;
        entry_error error;
        int tenths;
    } entries[] = {
        {L"2.5", entry_error::none, 25},       {L"2,5", entry_error::not_a_number, 0},
        {L"-1.25", entry_error::none, -13},    {L"100", entry_error::none, 1000},
        {L"-100", entry_error::none, -1000},   {L"100.01", entry_error::out_of_range, 0},
        {L"-100.5", entry_error::out_of_range, 0}, {L"", entry_error::not_a_number, 0},
        {L"12x", entry_error::not_a_number, 0}, {L"0.04", entry_error::none, 0},
        {L"0.05", entry_error::none, 1},       {L"nan", entry_error::not_a_number, 0},
        {L"+5", entry_error::none, 50},        {L"+2.5", entry_error::none, 25},
        {L"+-5", entry_error::not_a_number, 0}, {L"++5", entry_error::not_a_number, 0},
        {L"+", entry_error::not_a_number, 0},  {L"+100.01", entry_error::out_of_range, 0},
    };
    for (const auto& e : entries) {
        const qv_air::parsed_offset p = qv_air::parse_offset(e.text);
        EXPECT_EQ(p.error, e.error) << std::wstring(e.text).size();
        // The 0 in the refused rows is a filler, so tenths are compared for accepted texts alone.
        if (e.error == entry_error::none) {
            EXPECT_EQ(int(p.tenths), e.tenths);
        }
    }
    // The stored number is signed 16-bit: 0xFF9C is -100 tenths, hence -10. A zero fraction is
    // dropped, while -13 keeps its digit.
    EXPECT_EQ(qv_air::offset_text(static_cast<int16_t>(0xFF9C)), L"-10");
    EXPECT_EQ(qv_air::offset_text(25), L"2.5");
    EXPECT_EQ(qv_air::offset_text(0), L"0");
    EXPECT_EQ(qv_air::offset_text(-13), L"-1.3");
}

namespace {

// Fills bank 3 alike in both settings copies. Cells 4 and 5 hold the temperature offset, cells 6
// and 7 the humidity offset, high byte first: 0xFF9C is -10.0 and 0x0032 is 5.0.
struct qv_air_bench {
    qv_air_bench()
    {
        page_test_app();
        b.bus->slow_mode = false;
        std::unique_ptr<SimDeviceInterface> twin = make_qv_air_twin();
        // The bus takes ownership below, so the raw pointer has to be taken before the move.
        sim = twin.get();
        set_sim24_short_address(*sim, 5);
        b.bus->add_device(std::move(twin));
        device = b.network->get_or_add_sub_device(1, 5, device_class::dali2_control_device);
        device->short_address = 5;
        device->type = 431;
        device->settings = std::make_shared<DALIQV_Air_DeviceSettings>();
        device->settings_backup = std::make_shared<DALIQV_Air_DeviceSettings>();
        // Both copies start equal, so a test can tell whether a write reached one, both or
        // neither.
        for (BaseDeviceSettings* s : {device->settings.get(), device->settings_backup.get()}) {
            DALI2MemoryBank& bank = memory_bank_adapter(3, s).settings_bank_or_throw();
            bank[0] = 7;
            bank[4] = 0xFF;
            bank[5] = 0x9C;
            bank[6] = 0x00;
            bank[7] = 0x32;
        }
    }
    // Gives -1 for a cell without a value, which no byte can equal. The bank is dereferenced
    // without a test, so it must exist in that copy.
    int cell(BaseDeviceSettings* s, int c) const
    {
        const DALI2MemoryBank& bank = *memory_bank_adapter(3, s).get_existing_settings_bank();
        return bank[size_t(c)].has_value() ? bank[size_t(c)].value() : -1;
    }
    // The bank-3 cells written, as {location, value}: the pointer set by the
    // bank-and-location frame, then WRITE MEMORY LOCATION frames at it.
    std::vector<std::pair<int, int>> writes() const
    {
        std::vector<std::pair<int, int>> out;
        // Until a pointer frame is seen the bank is -1, so a write frame before it is not
        // reported.
        int bank = -1, pointer = -1;
        for (const recording_bus::frame& f : b.bus->sent()) {
            if (f.type != 953) continue;
            // Three bytes, highest first: 0xC70304 splits into 0xC7, bank 3 and location 4.
            const unsigned b1 = f.data >> 16, b2 = (f.data >> 8) & 0xFF, b3 = f.data & 0xFF;
            if (b1 == 0xC7) {
                bank = int(b2);
                pointer = int(b3);
            }
            if (b1 == 0xC1 && (b2 == 0x20 || b2 == 0x21)) {
                if (bank == 3) out.emplace_back(pointer, int(b3));
                // The pointer moves on after a write, as in the device, so one pointer frame can
                // serve several cells. It also advances for other banks, to stay in step.
                ++pointer;
            }
        }
        return out;
    }
    page_bench b{false};
    SimDeviceInterface* sim = nullptr;
    device_ptr device;
};

}  // namespace

// Follows a value from the typed text to the frames, the device, the settings copies and back to
// the field. The steps build on one another, as they share the bench and the temperature popup.
TEST(QvAirOffsetPopup, ShowsAndWritesTheTemperatureOffset)
{
    qv_air_bench t;
    dali_qv_air_temp_offset_popup popup(nullptr);
    popup.set_device_key(t.device->id);
    popup.refresh();
    EXPECT_EQ(popup.value_edit->text(), "-10");

    // Rounds to -13 tenths, which is 0xFFF3: 0xFF for cell 4 and 0xF3 for cell 5.
    popup.value_edit->setText("-1.25");
    t.b.bus->clear();
    popup.write_value();
    EXPECT_TRUE(popup.last_message.empty()) << popup.last_message.size();
    EXPECT_EQ(sim24_bank(*t.sim, 3)[4], 0xFF);
    EXPECT_EQ(sim24_bank(*t.sim, 3)[5], 0xF3);
    // The lock byte opened and closed around the two cells; nothing else.
    EXPECT_EQ(t.writes(), (std::vector<std::pair<int, int>>{{2, 0x55}, {4, 0xFF}, {5, 0xF3}, {2, 0xFF}}));
    for (BaseDeviceSettings* s : {t.device->settings.get(), t.device->settings_backup.get()}) {
        EXPECT_EQ(t.cell(s, 4), 0xFF);
        EXPECT_EQ(t.cell(s, 5), 0xF3);
        EXPECT_EQ(t.cell(s, 7), 0x32) << "the humidity offset is not touched";
    }
    // The field shows the stored tenths and not the typed text, so the rounding becomes visible.
    EXPECT_EQ(popup.value_edit->text(), "-1.3");

    // An edit copy without bank 3 (it is the copy the network file saves
    // while edits are pending) takes the two cells written as well.
    t.device->settings_backup = std::make_shared<DALIQV_Air_DeviceSettings>();
    popup.value_edit->setText("-1");
    popup.write_value();
    // Has to stop the test if the bank was not created, because cell() dereferences it.
    ASSERT_NE(memory_bank_adapter(3, t.device->settings_backup.get()).get_existing_settings_bank(), nullptr);
    EXPECT_EQ(t.cell(t.device->settings_backup.get(), 4), 0xFF);
    EXPECT_EQ(t.cell(t.device->settings_backup.get(), 5), 0xF6);

    dali_qv_air_rel_hum_offset_popup humidity(nullptr);
    humidity.set_device_key(t.device->id);
    humidity.refresh();
    EXPECT_EQ(humidity.value_edit->text(), "5");
    // The limit itself is allowed: 100 is 1000 tenths, 0x03E8, so 0x03 goes to cell 6 and 0xE8 to
    // cell 7.
    humidity.value_edit->setText("100");
    t.b.bus->clear();
    humidity.write_value();
    EXPECT_EQ(t.writes(), (std::vector<std::pair<int, int>>{{2, 0x55}, {6, 0x03}, {7, 0xE8}, {2, 0xFF}}));

    // A plus sign is a sign: +5 writes 50 tenths.
    popup.value_edit->setText("+5");
    t.b.bus->clear();
    popup.write_value();
    EXPECT_TRUE(popup.last_message.empty()) << popup.last_message.size();
    EXPECT_EQ(t.writes(), (std::vector<std::pair<int, int>>{{2, 0x55}, {4, 0x00}, {5, 0x32}, {2, 0xFF}}));
}

// Goes through four ways a write can end without a stored value: a refused text, a busy bus, a
// failing frame and a missing device.
TEST(QvAirOffsetPopup, RefusedEntriesBusyBusAndFailuresLeaveTheSettings)
{
    qv_air_bench t;
    dali_qv_air_temp_offset_popup popup(nullptr);
    popup.set_device_key(t.device->id);
    const struct {
        const char* text;
        const wchar_t* message;
    } refused[] = {{"2,5", L"Please enter a valid offset value"},
                   {" 2.5 ", L"Please enter a valid offset value"},
                   {"100.01", L"The offset value must be between -100°C and 100°C"}};
    for (const auto& r : refused) {
        popup.value_edit->setText(QString::fromUtf8(r.text));
        t.b.bus->clear();
        popup.write_value();
        EXPECT_EQ(popup.last_message, r.message) << r.text;
        EXPECT_TRUE(t.writes().empty()) << r.text;
    }

    popup.value_edit->setText("2.5");
    {
        // Held until the block ends. The later write needs it released, or it would stop at the
        // busy message and never reach the failing frame.
        io_operation_lock scan(*t.device, "USB scan");
        ASSERT_TRUE(scan);
        t.b.bus->clear();
        popup.write_value();
    }
    EXPECT_EQ(popup.last_message, L"Another DALI Bus operation is in progress");
    // The whole recording must be empty, not just the cell writes: a busy bus may not even see the
    // lock byte opened.
    EXPECT_TRUE(t.b.bus->sent().empty());
    EXPECT_EQ(t.cell(t.device->settings.get(), 5), 0x9C);

    // The device does not take the cells: the message, and the settings stay.
    t.b.bus->intercept = [](int type, uint32_t data) -> std::optional<int> {
        // Other frames pass through std::nullopt, so the lock byte at location 2 is already open
        // when this one fails.
        if (type == 953 && data == 0xC70304) return -5;  // the pointer to cell 4
        return std::nullopt;
    };
    popup.write_value();
    EXPECT_EQ(popup.last_message, L"Error writing offset value");
    for (BaseDeviceSettings* s : {t.device->settings.get(), t.device->settings_backup.get()}) {
        EXPECT_EQ(t.cell(s, 4), 0xFF);
        EXPECT_EQ(t.cell(s, 5), 0x9C);
    }
    // Failed half way: the lock byte is closed again.
    ASSERT_FALSE(t.writes().empty());
    // The busy attempt sent nothing, so the recording holds the failed write alone.
    EXPECT_EQ(t.writes().back(), (std::pair<int, int>{2, 0xFF}));

    // A device that has gone: nothing is sent, nothing is told.
    t.b.bus->intercept = nullptr;
    // No device has this key. The popup still held the write error, so an empty last_message also
    // shows that the old text is dropped.
    popup.set_device_key(t.device->id + 1000);
    t.b.bus->clear();
    popup.write_value();
    EXPECT_TRUE(popup.last_message.empty());
    EXPECT_TRUE(t.b.bus->sent().empty());
}

// The 20 x 20 picture holds the built-in "globe_icon" (36), shown, and
// "left_arrow_icon" (37) beside it.
TEST(QvAirOffsetPopup, ThePictureHoldsTheGlobeShownAndTheLeftArrow)
{
    qv_air_bench t;
    // The picture library, as at the program's start.
    if (!g_picture_registry) install_picture_library();
    dali_qv_air_temp_offset_popup popup(nullptr);
    ASSERT_TRUE(popup.picture);
    EXPECT_EQ(popup.picture->size(), QSize(20, 20));
    // The count is settled first, because the checks below use indexes 0 and 1.
    ASSERT_EQ(popup.picture->picture_count(), 2);
    shared_picture globe, arrow;
    draw_builtin_picture(globe, 36, true, QSize(20, 20));
    draw_builtin_picture(arrow, 37, true, QSize(20, 20));
    EXPECT_TRUE(popup.picture->has_picture_at(globe, 0));
    EXPECT_TRUE(popup.picture->has_picture_at(arrow, 1));
    EXPECT_EQ(popup.picture->current_index(), 0) << "the globe is shown";
}

// Shown twice with the same point, the popup must appear at (430, 410) the second time, where the
// move left it, and not at (400, 400).
TEST(QvAirOffsetPopup, ComesBackWhereTheUserLeftIt)
{
    qv_air_bench t;
    QWidget owner;
    dali_qv_air_temp_offset_popup popup(&owner);
    popup.set_device_key(t.device->id);
    popup.show_at(&owner, QPoint(400, 400));
    const QPoint first = popup.pos();
    EXPECT_EQ(first, QPoint(400, 400)) << "first shown with its top-left corner at the point";
    // The test never calls refresh, so show_at itself has to load the value.
    EXPECT_EQ(popup.value_edit->text(), "-10") << "shown with the stored value";
    popup.move(first + QPoint(30, 10));
    popup.hide();
    popup.show_at(&owner, QPoint(400, 400));
    EXPECT_EQ(popup.pos(), first + QPoint(30, 10));
    popup.hide();
}

// A click on the picture gives the activation back to the owner's window
// and hides the popup, which comes back where it was left.
TEST(QvAirOffsetPopup, APictureClickActivatesTheOwnerAndHides)
{
    qv_air_bench t;
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    dali_qv_air_temp_offset_popup popup(&owner);
    popup.set_device_key(t.device->id);
    popup.show_at(&owner, QPoint(400, 400));
    // The popup is activated first, so that the check on the owner below sees the activation move
    // back.
    popup.activateWindow();
    QCoreApplication::processEvents();
    const QPoint moved = popup.pos() + QPoint(20, 5);
    popup.move(moved);
    ASSERT_TRUE(popup.picture);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(popup.picture, &release);
    // Activation changes can arrive through the event queue, so it is emptied before the window
    // state is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &owner);
    popup.show_at(&owner, QPoint(400, 400));
    EXPECT_EQ(popup.pos(), moved) << "the offset is remembered";
    popup.hide();
}

// Each popup's dialog items by their ids.
TEST(QvAirOffsetPopup, ControlsCarryTheirDialogIds)
{
    // The bench sets up the application that widgets need. No device key is given, so the ids must
    // be there from construction.
    qv_air_bench t;
    dali_qv_air_temp_offset_popup temperature(nullptr);
    dali_qv_air_rel_hum_offset_popup humidity(nullptr);
    EXPECT_EQ(find_dlg_item(&temperature, 3017), temperature.value_edit);
    EXPECT_EQ(find_dlg_item(&temperature, 3020), static_cast<QWidget*>(temperature.change));
    EXPECT_EQ(find_dlg_item(&humidity, 3021), humidity.value_edit);
    EXPECT_EQ(find_dlg_item(&humidity, 3023), static_cast<QWidget*>(humidity.change));
    for (int id : {3018, 3019, 2975}) EXPECT_NE(find_dlg_item(&temperature, id), nullptr) << id;
    for (int id : {3024, 3022, 2975}) EXPECT_NE(find_dlg_item(&humidity, id), nullptr) << id;
}
