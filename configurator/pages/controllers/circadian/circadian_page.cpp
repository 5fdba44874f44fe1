/*
 * Shows and edits a DALI circadian controller: its clock, time zone, 24-hour colour and brightness
 * table and scene reactions. A read fills the device's own settings from memory banks and sets a
 * validity flag per part; the panel shows the page's edit copy, edits and store_to_settings change
 * that copy, and the write sends the parts of it that are flagged valid. The clock takes a
 * separate path: it is read by six queries, counted on by a timer and set by direct memory writes.
 * The panel's loading_ flag separates filling the controls from user edits and must be up while
 * code fills them. The firmware gate needs the device version before control_allowed is asked.
 */
#include "configurator/pages/controllers/circadian/circadian_page.h"

#include "configurator/ui/picture_control.h"

#include <QTimer>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QDateEdit>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

#include "configurator/adapters/clock_dates.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/controllers/circadian/circadian_settings.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"

using dali_utilities::DALI;

namespace {

constexpr uint8_t bank3 = 3;
// The first value is the id that control_allowed is asked for: 3 guards the brightness column and
// its cells, 4 the scene times, 2 the default scenes of a skipped read. Ids 3 and 4 share one
// minimum, so brightness and scene times appear from the same version on.
constexpr firmware_version_gate::min_version gate_table[] = {{2, 0x10500}, {3, 0x20000}, {4, 0x20000}, {-1, 0}};

QString percent_text(uint8_t level, bool sign)
{
    std::wstring text;
    DALI::arc_power_to_percent_text(level, text, sign);
    return QString::fromStdWString(text);
}

// A true result does not promise that each cell has a value: the callers still test has_value or
// fall back with value_or. do_read_device passes first 0 and count 0 for the banks whose extent it
// learns from cell 0.
bool read_range(CDALIDevice& device, DALI2MemoryBank& image, uint8_t bank, uint8_t first, uint8_t count)
{
    return read_device_memory_bank_ranges_clipped_status(device, image, {bank, first, count}).ok != 0;
}

// Nothing comes back from here, so a caller that wants to know the effect has to read the device
// again, as on_set_clock_clicked does after setting the clock.
void send16(CDALIDevice& device, uint8_t b1, uint8_t b2) { device.send_frame(dali16_bit_frame(b1, b2, false)); }

}  // namespace

// The time is checked before the date, and both must hold. Seconds end at 59, so a leap second of
// 60 counts as invalid. OnTimer, show_clock and the read all rely on this before they build Qt
// dates from the fields.
bool circadian_clock::valid() const
{
    if (second < 0 || second > 59 || minute < 0 || minute > 59 || hour < 0 || hour > 23) return false;
    return is_valid_calendar_date(month, day, year);
}

// Asks queries 176 to 181 for second, minute, hour, day, month and year, in that order. The year
// comes as one byte above 2000, so an answer of 24 gives 2024. Callers must check valid() before
// they use the result.
circadian_clock read_circadian_clock(CDALIDevice& device, ProgressTrackerInterface* progress)
{
    circadian_clock c;
    int* out[] = {&c.second, &c.minute, &c.hour, &c.day, &c.month, &c.year};
    for (int i = 0; i < 6; ++i) {
        uint8_t answer = 0;
        // The first query without an answer ends the read; the fields not yet asked keep their
        // initial values and the progress stands still for them.
        if (!DALI::query_device(device, 176 + i, answer)) break;
        *out[i] = i == 5 ? answer + 2000 : answer;
        if (progress) progress->advance();
    }
    return c;
}

// Writes the clock into bank 3 by plain frames: unlock the bank, write the cells, lock it again.
// True means that the frames were sent, not that the device took them; false means that nothing
// was sent at all.
bool set_circadian_clock(CDALIDevice& device, const circadian_clock& c)
{
    // The device keeps the year as year - 2000 in one byte.
    if (c.year < 2000 || c.year > 2255) return false;
    // Without a short address the unlock and the time would reach every
    // device on the line.
    if (device.short_address >= 64) return false;
    // The short address in command form: shifted left by one with the lowest bit set, so address 5
    // gives 11. Command 129 (ENABLE WRITE MEMORY) goes to this address alone, while the memory
    // writes that follow carry no address and are taken by the device enabled here.
    const auto enable_write = static_cast<uint8_t>(device.short_address << 1 | 1);
    // 0xC7 writes one byte to the cell that DTR1 (bank) and DTR0 (cell) point at, and the device
    // then moves DTR0 on by one. Consecutive calls therefore fill consecutive cells.
    const auto write_location = [&](uint8_t v) { send16(device, 0xC7, v); };
    send16(device, 0xC3, bank3);  // DTR1
    send16(device, 0xA3, 2);      // DTR0
    send16(device, enable_write, 129);
    // Cell 2 is the bank's lock byte: 0x55 opens the lockable cells for writing. It has to come
    // before the time, or the device would refuse the cells below.
    write_location(0x55);
    send16(device, 0xA3, 15);
    send16(device, enable_write, 129);
    // With DTR0 at 15 the six bytes land in cells 15 to 20: year, month, day, hour, minute,
    // second. This is the reverse of the order in which the queries return them. For 2024 the
    // first byte is 24.
    for (int v : {c.year - 2000, c.month, c.day, c.hour, c.minute, c.second}) write_location(static_cast<uint8_t>(v));
    // Goes to cell 21, since DTR0 has moved on past the seconds. A frame put between the loop and
    // this line that changes DTR0 would send it elsewhere.
    write_location(1);
    send16(device, 0xA3, 2);
    send16(device, enable_write, 129);
    // Back at cell 2, a value other than 0x55 locks the bank again. This must stay the last write,
    // because the time cells can't be written afterwards.
    write_location(0xFF);
    return true;
}

// ---- scenes ----

DALICDCScenesPage::DALICDCScenesPage(QWidget* parent) : QWidget(parent)
{
    apply_dialog_template(this, {313, 0, 0, nullptr, 0});
    // The rows stand on the "Scenes settings" tab: with themes on they take
    // the tab's themed background.
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_tab);
    auto* grid = new QGridLayout(this);
    grid_ = grid;
    const QStringList captions{QStringLiteral("Broadcast"), QStringLiteral("Own address"),
                               QStringLiteral("Destination\naddress"), QStringLiteral("Time (min)\n1-240")};
    // Ids of dialog 313: the captions in pairs (left block, right block), the
    // row numbers 1910 + scene and per scene its four combos.
    static constexpr int broadcast_ids[16] = {1598, 1601, 1603, 1604, 1606, 1607, 1609, 1610,
                                              1612, 1613, 1615, 1616, 1618, 1619, 1621, 1645};
    static constexpr int own_ids[16] = {1599, 1602, 1605, 1608, 1611, 1614, 1617, 1620,
                                        1622, 1623, 1624, 1625, 1626, 1627, 1628, 1629};
    static constexpr int destination_ids[16] = {1600, 1630, 1631, 1632, 1633, 1634, 1635, 1636,
                                                1637, 1638, 1639, 1640, 1641, 1642, 1643, 1644};
    for (int block = 0; block < 2; ++block)
        for (int c = 0; c < 4; ++c) {
            // Column 0 of a block holds the scene numbers, so caption c stands in column c + 1 and
            // second_captions_ uses the indexes 1 to 4. The id of caption 2 in the right block is
            // 1926 + 4 + 1 = 1931.
            auto* caption = new QLabel(captions[c], this);
            caption->setProperty("dlg_item_id", 1926 + 2 * c + block);
            grid->addWidget(caption, 0, block * 5 + 1 + c);
            if (block == 1) second_captions_[static_cast<size_t>(c + 1)] = caption;
        }
    for (int s = 0; s < 16; ++s) {
        // Scenes 0 to 7 fill the left block and 8 to 15 the right one, below the caption row.
        // Scene 11 goes to row 1 + 3 = 4 and column 5.
        const int row = 1 + s % 8, column = s / 8 * 5;
        auto* number = new QLabel(QString::number(s), this);
        number->setProperty("dlg_item_id", 1910 + s);
        grid->addWidget(number, row, column);
        if (s >= 8) second_numbers_[static_cast<size_t>(s - 8)] = number;
        const auto reaction = [&]() {
            auto* combo = new QComboBox(this);
            // The item order is the stored code: 0 ignore, 1 enable, 2 disable. load_from_settings
            // and store_to_settings use the index directly as the two-bit value, so the items must
            // not be reordered.
            combo->addItems({QStringLiteral("ignore"), QStringLiteral("enable"), QStringLiteral("disable")});
            combo->setCurrentIndex(-1);
            // activated comes from a choice of the user and not from setCurrentIndex, so filling
            // the combo does not count as an edit.
            connect(combo, qOverload<int>(&QComboBox::activated), this, [this] {
                if (changed) changed();
            });
            return combo;
        };
        const auto at = static_cast<size_t>(s);
        broadcast[at] = reaction();
        own[at] = reaction();
        destination[at] = reaction();
        time[at] = new QComboBox(this);
        time[at]->setEditable(true);
        // Enter keeps the typed minutes as the box's text: the list holds
        // "forever" alone, and minutes added to it would be offered for
        // every later edit of the row.
        time[at]->setInsertPolicy(QComboBox::NoInsert);
        time[at]->addItem(QStringLiteral("forever"));
        // editTextChanged also fires when code sets the text. The panel's changed() drops those
        // calls while loading_ is up, so the rows have to be loaded with that flag set.
        connect(time[at], &QComboBox::editTextChanged, this, [this] {
            if (changed) changed();
        });
        broadcast[at]->setProperty("dlg_item_id", broadcast_ids[at]);
        own[at]->setProperty("dlg_item_id", own_ids[at]);
        destination[at]->setProperty("dlg_item_id", destination_ids[at]);
        time[at]->setProperty("dlg_item_id", 1657 + s);
        grid->addWidget(broadcast[at], row, column + 1);
        grid->addWidget(own[at], row, column + 2);
        grid->addWidget(destination[at], row, column + 3);
        grid->addWidget(time[at], row, column + 4);
    }
    // Taken while both blocks still stand side by side. Measured later, after stacking, it would
    // give the narrower width and the panel could no longer tell when there is room to go back.
    side_by_side_width_ = minimumSizeHint().width();
}

// Moves the right block only; scenes 0 to 7 keep their cells. Stacked, its captions go to row 9
// and scene 8 to row 10, column 0; side by side scene 8 returns to row 1, column 5. A call for the
// present arrangement does nothing.
void DALICDCScenesPage::set_blocks_side_by_side(bool side_by_side)
{
    if (side_by_side == side_by_side_) return;
    side_by_side_ = side_by_side;
    // Side by side the second block starts in column 5 of the caption row;
    // stacked it takes columns 0 to 4 below the first block, with its own
    // caption row.
    const int top = side_by_side ? 0 : 9, left = side_by_side ? 5 : 0;
    for (int c = 1; c < 5; ++c) {
        QWidget* caption = second_captions_[static_cast<size_t>(c)];
        grid_->removeWidget(caption);
        grid_->addWidget(caption, top, left + c);
    }
    for (int k = 0; k < 8; ++k) {
        const auto at = static_cast<size_t>(8 + k);
        const int row = top + 1 + k;
        QWidget* cells[] = {second_numbers_[static_cast<size_t>(k)], broadcast[at], own[at], destination[at], time[at]};
        for (int c = 0; c < 5; ++c) {
            // Each cell leaves its old place before it gets the new one, so that the grid holds a
            // single item per widget.
            grid_->removeWidget(cells[c]);
            grid_->addWidget(cells[c], row, left + c);
        }
    }
}

// Without the scenes flag the rows are left as they are. A flag byte holds own address in bits 0
// and 1, broadcast in bits 2 and 3 and destination in bits 4 and 5: 0x19 shows own "enable" (1),
// broadcast "disable" (2) and destination "enable" (1).
void DALICDCScenesPage::load_from_settings(const DALICircadian_DeviceSettings& s, bool times_supported)
{
    if (!s.valid(circadian_valid::scenes)) return;
    for (size_t i = 0; i < 16; ++i) {
        const uint8_t f = s.scene_flags[i];
        const auto field = [](QComboBox* combo, int value) {
            // The code 3 has no item in the list; such a field leaves the combo at its present
            // choice.
            if (value < 3) combo->setCurrentIndex(value);
        };
        field(broadcast[i], f >> 2 & 3);
        field(own[i], f & 3);
        field(destination[i], f >> 4 & 3);
        time[i]->setEnabled(times_supported);
        if (!times_supported) {
            time[i]->setCurrentIndex(-1);
            time[i]->setEditText(QString());
        } else if (s.scene_times[i] == 0) {
            // A stored 0 means no time limit and selects the "forever" item. Values of 241 to 255
            // lie outside the box's range and show as an empty field.
            time[i]->setCurrentIndex(0);
        } else if (s.scene_times[i] > 240) {
            time[i]->setCurrentIndex(-1);
            time[i]->setEditText(QString());
        } else {
            time[i]->setEditText(QString::number(s.scene_times[i]));
        }
    }
}

// Gathers all 16 rows whatever the validity flags say; write_to_device decides whether they are
// sent. Each flag byte is built anew, so bits 6 and 7 come out as 0.
void DALICDCScenesPage::store_to_settings(DALICircadian_DeviceSettings& s) const
{
    for (size_t i = 0; i < 16; ++i) {
        const auto field = [](const QComboBox* combo, int shift) {
            const int v = combo->currentIndex();
            // "ignore" and a combo without a choice both give 0. Broadcast "disable", own "enable"
            // and destination "enable" make 2 << 2 | 1 | 1 << 4 = 0x19, the byte that
            // load_from_settings takes apart again.
            return v == 1 || v == 2 ? v << shift : 0;
        };
        s.scene_flags[i] = static_cast<uint8_t>(field(broadcast[i], 2) | field(own[i], 0) | field(destination[i], 4));
        // The whole text is the number: blanks, signs and "forever" give 0.
        const std::optional<int32_t> minutes = parse_wstring_int(time[i]->currentText().toStdWString(), 10);
        // Numbers outside 0 to 240 are stored as 0 too, so a typed 300 comes back as "forever"
        // when the row is next loaded.
        s.scene_times[i] = minutes && *minutes >= 0 && *minutes <= 240 ? static_cast<uint8_t>(*minutes) : uint8_t{0};
    }
}

// Sends the flags to cells 3 to 18 and the times to cells 19 to 34 of the scenes bank, the same
// cells do_read_device takes them from. With nothing known of the scenes it returns true, so a
// device without them does not turn the whole write into a failure.
bool DALICDCScenesPage::write_to_device(CDALIDevice& device, const DALICircadian_DeviceSettings& s, bool times_supported)
{
    if (!s.valid(circadian_valid::scenes)) return true;
    DALI2MemoryBank image(s.scenes_bank);
    for (unsigned i = 0; i < 16; ++i) {
        image[3 + i] = s.scene_flags[i];
        image[19 + i] = s.scene_times[i];
    }
    // 16 cells end at cell 18, just after the flags; 32 cells end at cell 34 and take the times
    // along.
    return DALI::write_memory_bank_range(device, image, 3, times_supported ? 32 : 16, true);
}

// findChildren searches recursively, so the line edits inside the time boxes are switched as well.
void DALICDCScenesPage::disable_controls()
{
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(false);
}

// Also enables the time boxes, whether or not the firmware supports times; it is
// load_from_settings that turns them off where it does not.
void DALICDCScenesPage::enable_controls()
{
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(true);
}

// ---- the page's controls ----

namespace {

// The hours' list: its columns keep their shares of the list's width, "Color
// temp" 45 % and "Brightness" 42 %, or "Color temp" alone 85 % where the
// firmware has no brightness.
class hour_table : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // Hiding the column changes the share of the first one from 45 to 85 %, so the widths are
    // worked out again at once instead of at the next resize.
    void set_brightness_column(bool on)
    {
        brightness_ = on;
        setColumnHidden(1, !on);
        size_columns();
    }
    // The list is at least as wide as its shares of the width need to show
    // each column's header and rows whole.
    void fit_to_texts()
    {
        const QFontMetrics header_metrics(header()->font()), row_metrics(font());
        const int header_margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
        // A cell keeps the focus frame's margin and a pixel on either side.
        const int cell_margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 2);
        const auto needed = [&](int column) {
            int width = std::max(header_metrics.horizontalAdvance(headerItem()->text(column)) + header_margin + 4,
                                 sizeHintForColumn(column));
            for (int row = 0; row < topLevelItemCount(); ++row)
                width = std::max(width, row_metrics.horizontalAdvance(topLevelItem(row)->text(column)) + cell_margin);
            return width;
        };
        // Turns a needed column width back into a list width. The added pixel makes up for the two
        // integer divisions: 91 pixels at 45 % give 202, of which 45 % is only 90, while 203 gives
        // 91 again.
        int width = needed(0) * 100 / (brightness_ ? 45 : 85) + 1;
        if (brightness_) width = std::max(width, needed(1) * 100 / 42 + 1);
        setMinimumWidth(width);
    }

protected:
    // Column widths are stored in pixels, so the shares have to be recomputed whenever the list
    // changes its size.
    void resizeEvent(QResizeEvent* e) override
    {
        QTreeWidget::resizeEvent(e);
        size_columns();
    }

private:
    void size_columns()
    {
        setColumnWidth(0, width() * (brightness_ ? 45 : 85) / 100);
        if (brightness_) setColumnWidth(1, width() * 42 / 100);
    }
    bool brightness_ = true;
};

}  // namespace

QDateTime circadian_panel::shown_device_clock() const { return QDateTime(device_date->date(), device_time->time()); }

QDateTime circadian_panel::clock_to_set() const { return QDateTime(date_to_set->date(), time_to_set->time()); }

void circadian_panel::set_clock_to_set(const QDateTime& when)
{
    date_to_set->setDate(when.date());
    time_to_set->setTime(when.time());
}

// Builds the side-by-side arrangement: clock and zone boxes in row 0, the table in row 1, the
// scenes tab in row 2. The signals are connected last, after ranges and start values are set, so
// that no slot runs against controls that don't exist yet.
circadian_panel::circadian_panel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    auto* outer = new QGridLayout(this);
    clock_box = new QWidget(this);
    auto* clock_column = new QVBoxLayout(clock_box);
    clock_column->setContentsMargins(0, 0, 0, 0);
    device_clock_box = new QGroupBox(QStringLiteral("Uhrzeit Gerät"), clock_box);
    device_clock_box->setProperty("dlg_item_id", 1609);
    auto* clock_grid = new QGridLayout(device_clock_box);
    device_date = new QDateEdit(device_clock_box);
    device_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    device_date->setReadOnly(true);
    device_time = new QTimeEdit(device_clock_box);
    device_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    device_time->setReadOnly(true);
    device_date->setProperty("dlg_item_id", 1607);
    device_time->setProperty("dlg_item_id", 1606);
    auto* date_label = new QLabel(QStringLiteral("Datum:"), device_clock_box);
    date_label->setProperty("dlg_item_id", 1611);
    auto* time_label = new QLabel(QStringLiteral("Uhrzeit:"), device_clock_box);
    time_label->setProperty("dlg_item_id", 1612);
    clock_grid->addWidget(date_label, 0, 0);
    clock_grid->addWidget(device_date, 0, 1);
    clock_grid->addWidget(time_label, 1, 0);
    clock_grid->addWidget(device_time, 1, 1);
    clock_column->addWidget(device_clock_box);
    sync_box = new QGroupBox(QStringLiteral("Geräte-Uhrzeit Synchronisieren"), clock_box);
    auto* sync_grid = new QGridLayout(sync_box);
    use_computer_time = new QCheckBox(QStringLiteral("Benutze Computerzeit"), sync_box);
    const QDateTime now = QDateTime::currentDateTime();
    date_to_set = new QDateEdit(now.date(), sync_box);
    date_to_set->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    time_to_set = new QTimeEdit(now.time(), sync_box);
    time_to_set->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    set_clock = new QPushButton(QStringLiteral("Set"), sync_box);
    sync_box->setProperty("dlg_item_id", 1610);
    use_computer_time->setProperty("dlg_item_id", 1608);
    date_to_set->setProperty("dlg_item_id", 1605);
    time_to_set->setProperty("dlg_item_id", 1604);
    set_clock->setProperty("dlg_item_id", 1613);
    sync_grid->addWidget(use_computer_time, 0, 0, 1, 3);
    sync_grid->addWidget(date_to_set, 1, 0);
    sync_grid->addWidget(time_to_set, 1, 1);
    sync_grid->addWidget(set_clock, 1, 2);
    clock_column->addWidget(sync_box);
    outer->addWidget(clock_box, 0, 0);

    zone_box = new QGroupBox(QStringLiteral("Time zone settings"), this);
    auto* zone_row = new QVBoxLayout(zone_box);
    time_zone = new QComboBox(zone_box);
    // The item index is the offset plus 23: UTC stands at 23 and UTC+02:00 at 25.
    // load_from_settings and store_to_settings convert with this same 23, so the range here and
    // both conversions have to change together.
    for (int offset = -23; offset <= 23; ++offset)
        time_zone->addItem(offset < 0   ? QStringLiteral("UTC-%1:00").arg(-offset, 2, 10, QChar('0'))
                           : offset == 0 ? QStringLiteral("UTC")
                                         : QStringLiteral("UTC+%1:00").arg(offset, 2, 10, QChar('0')));
    daylight_saving = new QCheckBox(QStringLiteral("Enable Daylight Saving Time Mode"), zone_box);
    zone_box->setProperty("dlg_item_id", 1765);
    time_zone->setProperty("dlg_item_id", 1762);
    daylight_saving->setProperty("dlg_item_id", 1761);
    zone_row->addWidget(time_zone);
    zone_row->addWidget(daylight_saving);
    outer->addWidget(zone_box, 0, 1);

    table_box = new QGroupBox(QStringLiteral("Circadian settings"), this);
    auto* table_grid = new QGridLayout(table_box);
    table = new hour_table(table_box);
    table->setObjectName(QStringLiteral("circadian_table"));
    table_box->setProperty("dlg_item_id", 1770);
    table->setProperty("dlg_item_id", 1768);
    table->setRootIsDecorated(false);
    table->setItemsExpandable(false);
    table->setHeaderLabels({QStringLiteral("Color temp"), QStringLiteral("Brightness")});
    // Qt would otherwise stretch the last visible column to the edge and override the share that
    // size_columns gives it.
    table->header()->setStretchLastSection(false);
    table_grid->addWidget(table, 0, 0, 6, 1);
    enable = new QCheckBox(QStringLiteral("Enable"), table_box);
    enable->setProperty("dlg_item_id", 1772);
    table_grid->addWidget(enable, 0, 1, 1, 3);
    // The picture sliders: warm to cool along the colour channel, dark to
    // bright along the brightness channel.
    auto* colour = new CMySliderControl(Qt::Horizontal, table_box);
    colour->set_thumb_picture(186);
    colour_slider = colour;
    // The lowest position, 99, stands for "off" and is shown and stored as 0; 100 to 20000 are
    // kelvins. The edit, the row text and update_table_row all rest on this convention.
    colour_slider->setRange(99, 20000);
    colour_slider->setPageStep(100);
    colour_slider->setSingleStep(0);
    colour_slider->setProperty("dlg_item_id", 1237);
    colour_edit = new QLineEdit(table_box);
    colour_edit->setProperty("dlg_item_id", 1110);
    auto* kelvin = new QLabel(QStringLiteral("K"), table_box);
    kelvin->setProperty("dlg_item_id", 1771);
    table_grid->addWidget(colour_slider, 1, 1);
    table_grid->addWidget(colour_edit, 1, 2);
    table_grid->addWidget(kelvin, 1, 3);
    auto* brightness = new CMySliderControl(Qt::Horizontal, table_box);
    brightness->set_thumb_picture(187);
    brightness_slider = brightness;
    brightness_slider->setRange(0, 255);
    brightness_slider->setProperty("dlg_item_id", 1238);
    brightness_edit = new QLineEdit(table_box);
    brightness_edit->setProperty("dlg_item_id", 1111);
    auto* percent = new QLabel(QStringLiteral("%"), table_box);
    percent->setProperty("dlg_item_id", 1775);
    table_grid->addWidget(brightness_slider, 2, 1);
    table_grid->addWidget(brightness_edit, 2, 2);
    table_grid->addWidget(percent, 2, 3);
    // Kept together so that load_from_settings can hide the whole brightness row where the
    // firmware has none.
    brightness_controls = {brightness_slider, brightness_edit, percent};
    auto* destination_label = new QLabel(QStringLiteral("Zieladresse"), table_box);
    destination_label->setProperty("dlg_item_id", 1769);
    table_grid->addWidget(destination_label, 3, 1);
    auto* kinds = new QComboBox(table_box);
    kinds->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* numbers = new QComboBox(table_box);
    kinds->setProperty("dlg_item_id", 1773);
    numbers->setProperty("dlg_item_id", 1774);
    table_grid->addWidget(kinds, 4, 1);
    table_grid->addWidget(numbers, 4, 2, 1, 2);
    destination.kind_combo = kinds;
    destination.number_combo = numbers;
    outer->addWidget(table_box, 1, 0, 1, 2);

    tabs = new QTabWidget(this);
    tabs->setProperty("dlg_item_id", 1909);
    scenes = new DALICDCScenesPage(tabs);
    tabs->addTab(scenes, QStringLiteral("Scenes settings"));
    // The scene rows sit 5 pixels in from the tab control's left edge and
    // two text heights below its top.
    keep_tab_pages_at(tabs, [this] { return text_height_place(font(), 5, 2.0); });
    outer->addWidget(tabs, 2, 0, 1, 2);
    // Like the width of the scenes page, this is taken before anything is stacked, and
    // load_from_settings compares it with the room there is.
    side_by_side_width = minimumSizeHint().width();
    scenes->changed = [this] { changed(); };

    connect(table, &QTreeWidget::currentItemChanged, this, &circadian_panel::on_table_item_changed);
    connect(colour_slider, &QSlider::valueChanged, this, [this] { update_edit_from_slider(colour_slider); });
    connect(brightness_slider, &QSlider::valueChanged, this, [this] { update_edit_from_slider(brightness_slider); });
    connect(colour_edit, &QLineEdit::textChanged, this, &circadian_panel::on_colour_edit_changed);
    connect(brightness_edit, &QLineEdit::textChanged, this, &circadian_panel::on_brightness_edit_changed);
    connect(use_computer_time, &QCheckBox::toggled, this, &circadian_panel::on_use_computer_time_clicked);
    // The page does the work because it holds the device and the shown clock. Under a page of
    // another type the button does nothing.
    connect(set_clock, &QPushButton::clicked, this, [this] {
        if (auto* p = dynamic_cast<DALICircadianProperties*>(parent_page)) p->on_set_clock_clicked();
    });
    // clicked is sent for the user's click but not for setChecked, so loading these boxes raises
    // no edit.
    for (QCheckBox* box : {daylight_saving, enable}) connect(box, &QCheckBox::clicked, this, [this] { changed(); });
    connect(time_zone, qOverload<int>(&QComboBox::activated), this, [this] { changed(); });
    connect(kinds, qOverload<int>(&QComboBox::activated), this, &circadian_panel::on_destination_changed);
    connect(numbers, qOverload<int>(&QComboBox::activated), this, &circadian_panel::on_destination_changed);
}

// When no row is current the index is -1; select_hour refuses it and hour_ keeps the last hour.
void circadian_panel::on_table_item_changed(QTreeWidgetItem* item)
{
    select_hour(item ? table->indexOfTopLevelItem(item) : -1);
}

// Carries a moved slider into its edit field. While loading it does nothing, because select_hour
// fills both controls itself.
void circadian_panel::update_edit_from_slider(QSlider* slider)
{
    if (loading_) return;
    // The colour edit's change updates the row.
    if (slider == colour_slider) {
        const int v = colour_slider->value();
        colour_edit->setText(QString::number(v == 99 ? 0 : v));
    } else if (slider == brightness_slider) {
        brightness_edit->setText(percent_text(static_cast<uint8_t>(brightness_slider->value()), false));
        // The new text already runs on_brightness_edit_changed, but an unchanged text sends no
        // signal. The direct call makes sure that the row follows the slider in that case too.
        update_table_row();
    }
}

// Carries typed text into the slider, from which update_table_row takes the value. Numbers from 1
// to 99 don't move the slider: while 2700 is typed, "2" and "27" leave it alone, "270" sets 270
// and "2700" sets 2700.
void circadian_panel::on_colour_edit_changed(const QString& text)
{
    if (loading_) return;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok && v > 20000) {
        // Setting the text runs this slot again with 20000, and that inner call moves the slider
        // and updates the row; hence the return.
        colour_edit->setText(QStringLiteral("20000"));
        return;
    }
    if (ok && (v == 0 || v >= 100)) {
        // Without the blocker the slider's signal would write its value back into the field the
        // user is typing in.
        const QSignalBlocker block(colour_slider);
        colour_slider->setValue(v == 0 ? 99 : v);
    }
    update_table_row();
}

// Text that gives no level leaves the slider where it was, and the row keeps the slider's level.
// When select_hour sets the text this slot runs as well, but update_table_row then stops at
// loading_.
void circadian_panel::on_brightness_edit_changed(const QString& text)
{
    if (const std::optional<uint8_t> level = brightness_level(text)) {
        const QSignalBlocker block(brightness_slider);
        brightness_slider->setValue(*level);
    }
    update_table_row();
}

void circadian_panel::on_use_computer_time_clicked(bool on)
{
    date_to_set->setEnabled(!on);
    time_to_set->setEnabled(!on);
    // The pickers take the computer's time at once, not only at the next
    // tick: a Set straight after ticking the box sends it, not the time
    // typed before.
    if (on) set_clock_to_set(QDateTime::currentDateTime());
}

void circadian_panel::on_destination_changed()
{
    // The selector reads its combos back (a new kind refills the numbers);
    // only a changed address byte is an edit.
    const uint8_t before = destination.address;
    destination.read_value();
    if (destination.address != before) changed();
}

circadian_panel::~circadian_panel() = default;

// Rearranges the zone box, the table and the tabs; the clock box stays in row 0. Stacked, the zone
// box takes row 1, the table row 2 and the tabs row 3. It needs the grid layout that the
// constructor set.
void circadian_panel::set_boxes_side_by_side(bool side_by_side)
{
    auto* outer = static_cast<QGridLayout*>(layout());
    int row = 0, column = 0, span = 0, spans = 0;
    // The present arrangement is read from the layout itself: the zone box stands in column 1 only
    // when side by side. No separate flag has to be kept in step.
    outer->getItemPosition(outer->indexOf(zone_box), &row, &column, &span, &spans);
    if ((column == 1) == side_by_side) return;
    for (QWidget* w : {static_cast<QWidget*>(zone_box), static_cast<QWidget*>(table_box), static_cast<QWidget*>(tabs)})
        outer->removeWidget(w);
    const int below = side_by_side ? 0 : 1;
    if (side_by_side) outer->addWidget(zone_box, 0, 1);
    else outer->addWidget(zone_box, 1, 0, 1, 2);
    outer->addWidget(table_box, 1 + below, 0, 1, 2);
    outer->addWidget(tabs, 2 + below, 0, 1, 2);
}

// The page's edit copy, or null when there is none or it is of another settings type. The callers
// have to check for null before using it.
DALICircadian_DeviceSettings* circadian_panel::copy() const
{
    return dynamic_cast<DALICircadian_DeviceSettings*>(get_device_settings());
}

// Decides whether brightness is shown, edited and taken over into the copy. Without a circadian
// page as parent the answer is no.
bool circadian_panel::brightness_supported() const
{
    auto* p = dynamic_cast<DALICircadianProperties*>(parent_page);
    return p && p->control_allowed(3);
}

// Hour 7 with 2700 gives "07:00 - 2700K"; values up to 99 give "07:00 - OFF". Larger stored values
// are shown as 20000, the end of the slider's range.
QString circadian_panel::row_text(int hour, uint16_t kelvin)
{
    if (kelvin <= 99) return QStringLiteral("%1:00 - OFF").arg(hour, 2, 10, QChar('0'));
    return QStringLiteral("%1:00 - %2K").arg(hour, 2, 10, QChar('0')).arg(std::min<int>(kelvin, 20000));
}

std::optional<uint8_t> circadian_panel::brightness_level(const QString& text)
{
    // The whole text a decimal number: digits with one optional point, no
    // blanks, sign or exponent ("0,1", " 50", "+5", "1e2" are none).
    static const QRegularExpression number(QStringLiteral("^(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!number.match(text).hasMatch()) return std::nullopt;
    const uint8_t level = DALI::percent_text_to_arc_power(text.toStdWString());
    // 255 is DALI's mask value and not a light level, so it is refused like text that is no
    // number.
    if (level == 255) return std::nullopt;
    return level;
}

void circadian_panel::changed()
{
    // The page reports its edits as changes, so leaving it asks whether to
    // apply them: otherwise edited hours, zone or destination would be lost
    // without a word when the user moves on before writing.
    if (!loading_) mark_modified(true);
}

// An invalid clock leaves the pickers at the last good time.
void circadian_panel::show_clock(const circadian_clock& c)
{
    if (!c.valid()) return;
    device_date->setDate(QDate(c.year, c.month, c.day));
    device_time->setTime(QTime(c.hour, c.minute, c.second));
}

// Loads one hour of the edit copy into the sliders and fields. An hour outside 0 to 23, or a
// missing copy, changes nothing, so hour_ never gets an index outside the table here.
void circadian_panel::select_hour(int hour)
{
    DALICircadian_DeviceSettings* s = copy();
    if (!s || hour < 0 || hour > 23) return;
    hour_ = hour;
    // The earlier state is restored instead of false: a row change signalled while
    // load_from_settings rebuilds the table must not end the loading phase too early.
    const bool was = loading_;
    loading_ = true;
    // A stored 0 puts the slider on 99 and the field on "0"; a stored 30000 shows as 20000 in
    // both. The copy itself is not changed by this.
    colour_slider->setValue(std::clamp<int>(s->colour_temperature[static_cast<size_t>(hour)], 99, 20000));
    colour_edit->setText(QString::number(s->colour_temperature[static_cast<size_t>(hour)] <= 99 ? 0 : colour_slider->value()));
    if (brightness_supported()) {
        brightness_slider->setValue(s->brightness[static_cast<size_t>(hour)]);
        brightness_edit->setText(percent_text(s->brightness[static_cast<size_t>(hour)], false));
    }
    loading_ = was;
}

// Takes the sliders' values into the edit copy for the selected hour, then refreshes the row and
// reports the edit. The sliders count and not the fields' text, so half-typed text never reaches
// the copy. The loading_ check keeps select_hour from writing back what it has just shown.
void circadian_panel::update_table_row()
{
    DALICircadian_DeviceSettings* s = copy();
    if (loading_ || !s || hour_ < 0 || hour_ > 23) return;
    const auto h = static_cast<size_t>(hour_);
    const int kelvin = colour_slider->value();
    s->colour_temperature[h] = static_cast<uint16_t>(kelvin < 100 ? 0 : kelvin);
    QTreeWidgetItem* item = table->topLevelItem(hour_);
    if (item) item->setText(0, row_text(hour_, s->colour_temperature[h]));
    // Without brightness support the copy keeps the level it had for this hour.
    if (brightness_supported()) {
        s->brightness[h] = static_cast<uint8_t>(brightness_slider->value());
        if (item) item->setText(1, percent_text(s->brightness[h], true));
    }
    changed();
}

void circadian_panel::load_from_settings(int)
{
    // The panel shows the page's edit copy, which a read resets from the
    // device's own settings. After a failed write the copy still holds the
    // user's edits: shown from the device's settings instead, the next store
    // would put the device's values back into the copy and the edits would
    // be lost without a word.
    DALICircadian_DeviceSettings* s = copy();
    if (!s) {
        disable_controls();
        return;
    }
    loading_ = true;
    auto* page = dynamic_cast<DALICircadianProperties*>(parent_page);
    // Boxes and the scenes' two blocks stand side by side where the page has
    // the room for them (the tab's frame and the panel's margins beside them)
    // right of where the panel stands; where it has not, the second stands
    // below the first, so that the page never scrolls sideways.
    if (parent_page) {
        const int room = parent_page->panel_area_room() - std::max(0, x());
        set_boxes_side_by_side(side_by_side_width + 4 <= room);
        scenes->set_blocks_side_by_side(scenes->side_by_side_width() + 60 <= room);
        // Stacked, the panel needs less than the width it was given side by
        // side: the page gives it the room again.
        parent_page->relayout_page();
    }
    clock_box->setEnabled(s->valid(circadian_valid::clock));
    if (s->valid(circadian_valid::clock)) {
        if (page) show_clock(page->shown_clock);
        // The device's clock is shown, never edited here: its two pickers
        // stay disabled while the rest of the clock group is usable.
        device_date->setEnabled(false);
        device_time->setEnabled(false);
    }
    zone_box->setEnabled(s->valid(circadian_valid::time_zone));
    if (s->valid(circadian_valid::time_zone)) {
        // Offsets outside the list are shown as UTC. An offset of -5 selects index 18,
        // "UTC-05:00".
        const int offset = s->utc_offset >= -23 && s->utc_offset <= 23 ? s->utc_offset : 0;
        time_zone->setCurrentIndex(offset + 23);
        // Only the top bit is the switch; store_to_settings keeps the other seven bits as they
        // were read. The mode byte of the table works the same way.
        daylight_saving->setChecked(s->daylight_saving_mode & 0x80);
    }
    const bool table_known = s->valid(circadian_valid::table);
    table_box->setEnabled(table_known);
    const bool with_brightness = brightness_supported();
    for (QWidget* w : brightness_controls) w->setVisible(with_brightness);
    static_cast<hour_table*>(table)->set_brightness_column(with_brightness);
    if (table_known) {
        enable->setChecked(s->mode & 0x80);
        // The selector holds the command form of the address byte.
        destination.last_kind = -1;
        destination.attach(get_network(), destination.kind_combo, destination.number_combo, false);
        // The lowest bit is set for the selector and cleared again on storing: a stored 0x82
        // (group 1) is shown from 0x83.
        destination.address = static_cast<uint8_t>(s->destination_address | 1);
        destination.show_value();
        // The kind list shows its longest kind ("Einzeladresse") whole.
        destination.kind_combo->setMinimumWidth(destination.kind_combo->sizeHint().width());
        table->clear();
        for (int h = 0; h < 24; ++h) {
            auto* item = new QTreeWidgetItem(table);
            item->setText(0, row_text(h, s->colour_temperature[static_cast<size_t>(h)]));
            if (with_brightness) item->setText(1, percent_text(s->brightness[static_cast<size_t>(h)], true));
        }
        static_cast<hour_table*>(table)->fit_to_texts();
        // select_hour raises the flag itself while it fills the controls. The explicit call sets
        // up hour 0 even when row 0 was already current and setCurrentItem therefore signalled
        // nothing. The flag goes up again because the scene rows are loaded next.
        loading_ = false;
        table->setCurrentItem(table->topLevelItem(0));
        select_hour(0);
        loading_ = true;
    }
    const bool scenes_known = s->valid(circadian_valid::scenes);
    tabs->setVisible(scenes_known);
    if (scenes_known) scenes->load_from_settings(*s, page && page->control_allowed(4));
    date_to_set->setEnabled(!use_computer_time->isChecked());
    time_to_set->setEnabled(!use_computer_time->isChecked());
    loading_ = false;
    // Cleared at the very end, so that nothing done while filling the controls leaves the panel
    // marked as edited.
    modified = false;
}

// Collects the controls that don't write to the copy themselves: zone, switches, destination and
// scenes. The hours' colours and levels are missing here because update_table_row has already
// stored them at each edit. A missing copy is no error.
bool circadian_panel::store_to_settings(int)
{
    DALICircadian_DeviceSettings* s = copy();
    if (!s) return true;
    s->daylight_saving_mode = static_cast<uint8_t>((s->daylight_saving_mode & 0x7F) | (daylight_saving->isChecked() ? 0x80 : 0));
    // The reverse of the index rule in the constructor: index 25 gives 2, and a list without a
    // choice gives 0.
    s->utc_offset = static_cast<int8_t>(time_zone->currentIndex() < 0 ? 0 : time_zone->currentIndex() - 23);
    s->mode = static_cast<uint8_t>((s->mode & 0x7F) | (enable->isChecked() ? 0x80 : 0));
    // A selector never shown (the table was not read, so nothing of it is
    // written) leaves the byte as it is; a shown one gives its byte with the
    // command bit cleared (broadcast 0xFE, group g 0x80 + 2g, address a 2a).
    if (destination.kind_combo->currentIndex() >= 0) {
        destination.read_value();
        s->destination_address = static_cast<uint8_t>(destination.address & 0xFE);
    }
    scenes->store_to_settings(*s);
    return true;
}

// The scene rows are enabled and disabled with the other groups and stay in
// view while they are: whether the device has a scenes bank is for showing
// the settings to decide (load_from_settings), which hides them where a read
// found none. A read that fails tells nothing of the bank, so the rows stay
// in view, disabled, until a read that succeeds.
void circadian_panel::disable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(clock_box), static_cast<QWidget*>(zone_box), static_cast<QWidget*>(table_box)})
        w->setEnabled(false);
    tabs->show();
    scenes->disable_controls();
}

void circadian_panel::enable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(clock_box), static_cast<QWidget*>(zone_box), static_cast<QWidget*>(table_box)})
        w->setEnabled(true);
    tabs->show();
    scenes->enable_controls();
}

// ---- the page ----

DALICircadianProperties::DALICircadianProperties(QWidget* parent) : CommonDeviceMainPage(parent)
{
    apply_dialog_template(this, {template_id, 0, 0, nullptr, 0});
    setObjectName(QStringLiteral("circadian_page"));
    firmware_gate.add_min_versions(gate_table, 0);
    // The timer is only prepared here; activate starts it once the page is shown for a device.
    clock_timer = new QTimer(this);
    clock_timer->setInterval(clock_period_ms);
    connect(clock_timer, &QTimer::timeout, this, &DALICircadianProperties::OnTimer);
    device_picture()->setProperty("dlg_item_id", 1205);
}

void DALICircadianProperties::refresh_page()
{
    CommonDeviceMainPage::refresh_page();
    set_device_or_network_picture(*device_picture(), 0, 0);
}

DALICircadianProperties::~DALICircadianProperties() { OnDestroy(); }

void DALICircadianProperties::OnDestroy()
{
    if (clock_timer) clock_timer->stop();
}

// Keeps the shown clock running between bus reads. Each tick adds a second locally and refreshes
// the pickers of "Benutze Computerzeit"; after ticks_per_read ticks the device is asked again.
// Adding one second per tick requires clock_period_ms to stay at one second.
void DALICircadianProperties::OnTimer()
{
    if (!isVisible()) {
        // A hidden page stops its own timer and causes no more bus traffic; activate starts it
        // again. With the count at 0, a full interval passes before the next read.
        clock_timer->stop();
        clock_ticks = 0;
        return;
    }
    // The firmware update owns the bus while its dialog is open; the page's
    // own read or write is running.
    if (firmware_dialog_open() || operation_running()) return;
    circadian_panel* b = body();
    // The clock runs on only after an operation that succeeded and from a valid time. Going
    // through QDateTime carries over all fields: 31.12.2024 23:59:59 becomes 01.01.2025 00:00:00.
    if (operation_result != 0 && shown_clock.valid()) {
        const QDateTime next =
            QDateTime(QDate(shown_clock.year, shown_clock.month, shown_clock.day),
                      QTime(shown_clock.hour, shown_clock.minute, shown_clock.second))
                .addSecs(1);
        shown_clock = {next.date().year(), next.date().month(), next.date().day(),
                       next.time().hour(), next.time().minute(), next.time().second()};
        if (b) b->show_clock(shown_clock);
    }
    if (b && b->use_computer_time->isChecked()) b->set_clock_to_set(QDateTime::currentDateTime());
    if (++clock_ticks < ticks_per_read) return;
    clock_ticks = 0;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || is_offline()) return;
    // Asked whatever capabilities the read found; only a valid answer
    // replaces the clock shown.
    post_bus_action<circadian_clock>(
        this, bus_action::on(*device, "Reading the device clock").poll(),
        [device](bus_action_progress&) { return read_device_clock(device); },
        [this](bus_action_outcome<circadian_clock> outcome) {
            if (!outcome.value || !outcome.value->valid()) return;
            shown_clock = *outcome.value;
            if (circadian_panel* p = body()) p->show_clock(shown_clock);
        });
}

// Puts the page on a device or network. The panel is looked for only after the base class has run,
// and the tabs are set just once, so that a second activation does not build them again.
bool DALICircadianProperties::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    // The page's controls stand in one panel of the main page, which brings
    // the read, the write, the working copy and the enable rules every page
    // shares; with a single panel there is nothing to choose, so no tab bar.
    if (tab_bar()->count() == 0) set_tabs({{L"Circadian", circadian_panel::panel_id}});
    tab_bar()->hide();
    const bool bound = CommonDeviceMainPage::activate(id, std::move(held));
    // The device-information header starts at the left edge of the clock
    // setting group.
    if (circadian_panel* b = body()) move_device_info_header_to_left_edge_of(b->sync_box);
    // Starting a running timer restarts its interval, so repeated activation leaves one timer at
    // work.
    clock_timer->start();
    return bound;
}

// Null while the panel doesn't exist or is of another type, which is why the callers test the
// result.
circadian_panel* DALICircadianProperties::body() const
{
    return dynamic_cast<circadian_panel*>(get_panel(circadian_panel::panel_id));
}

circadian_clock DALICircadianProperties::read_device_clock(const std::shared_ptr<CDALIDevice>& device,
                                                           ProgressTrackerInterface* progress)
{
    if (!device) return {};
    // The session lasts until the function returns and so covers all six queries. do_read_device
    // calls read_circadian_clock directly instead, since it already works under such protection.
    const device_io_session session(device, true);
    return read_circadian_clock(*device, progress);
}

// Gives the device's own settings, which a read fills, and not the edit copy the panel works on.
// It throws where there is no device or the settings are of another type, so callers get a usable
// reference or none.
DALICircadian_DeviceSettings& DALICircadianProperties::get_circadian_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<DALICircadian_DeviceSettings*>(device->settings.get());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

// Reads in the order base data, capabilities, clock, time zone, scenes, table; the capability word
// decides which of these are asked for. A part that fails loses its flag while the others go on,
// so the page can show what did arrive.
int DALICircadianProperties::do_read_device()
{
    DALICircadian_DeviceSettings& s = get_circadian_settings();
    const std::shared_ptr<CDALIDevice> device = get_device();
    set_progress_steps(10);
    // The new clock is handed to on_read_finished through this member; emptying it first keeps the
    // clock of an earlier read from being shown as a new one.
    read_clock_.reset();
    post_progress_message();
    int result = BaseDevicePage::do_read_device();
    if (result) s.set_valid_flags(circadian_valid::base);
    else s.clear_valid_flags(circadian_valid::base);
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), 0);
    // The word is read once and kept as long as its flag holds. Cell 7 is the low and cell 8 the
    // high byte: 0x00 and 0xA8 give 0xA800.
    if (!s.valid(circadian_valid::capabilities)) {
        DALI2MemoryBank image(bank3);
        if (read_range(*device, image, bank3, 7, 2)) {
            s.capabilities = static_cast<uint32_t>(image[7].value_or(0) | image[8].value_or(0) << 8);
            s.set_valid_flags(circadian_valid::capabilities);
        } else {
            s.capabilities = 0;
            s.clear_valid_flags(circadian_valid::capabilities);
        }
        if (!s.valid(circadian_valid::capabilities)) result = 0;
    }
    if (s.capabilities & DALICircadian_DeviceSettings::clock_capability) {
        // The read already holds the other devices quiet around its work.
        const circadian_clock c = read_circadian_clock(*device, this);
        if (c.valid()) {
            read_clock_ = c;
            s.set_valid_flags(circadian_valid::clock);
        } else {
            s.clear_valid_flags(circadian_valid::clock);
            result = 0;
        }
    }
    // Cleared before the banks are read, so that a failed bank read leaves these parts invalid
    // instead of keeping flags from an earlier read.
    s.clear_valid_flags(circadian_valid::table | circadian_valid::time_zone | circadian_valid::scenes);
    // The bank reads move the page's progress frame by frame.
    progress_tracker_scope progress(*device, this);
    const bool banks = s.capabilities & DALICircadian_DeviceSettings::banks_capability;
    DALI2MemoryBank head(bank3);
    // Cells 22 and 23 hold the daylight saving byte and the signed offset. Cells 24 and 25, the
    // numbers of two further banks, are asked for only when the capability word announces them.
    if (read_range(*device, head, bank3, 22, banks ? 4 : 2)) {
        s.daylight_saving_mode = head[22].value_or(0);
        s.utc_offset = static_cast<int8_t>(head[23].value_or(0));
        s.set_valid_flags(circadian_valid::time_zone);
        if (banks) {
            s.data_bank = head[24].value_or(0);
            s.macro_bank = head[25].value_or(0);
            send16(*device, 0xA3, 26);  // DTR0
            DALI2MemoryBank number(bank3);
            if (read_range(*device, number, bank3, 26, 1) && number[26].has_value()) {
                s.scenes_bank = number[26].value();
                DALI2MemoryBank scenes(s.scenes_bank);
                if (read_range(*device, scenes, s.scenes_bank, 0, 0)) {
                    // Cell 0 of a DALI bank names its last cell, and -1 stands for no answer. The
                    // flags need cells up to 18 (3 + 15) and the times up to 34 (19 + 15), so a
                    // bank ending at 18 gives flags without times.
                    const int last = scenes[0].has_value() ? scenes[0].value() : -1;
                    if (last >= 18) {
                        for (unsigned i = 0; i < 16; ++i) s.scene_flags[i] = scenes[3 + i].value_or(0);
                        s.set_valid_flags(circadian_valid::scenes);
                    }
                    if (last >= 34) {
                        for (unsigned i = 0; i < 16; ++i) s.scene_times[i] = scenes[19 + i].value_or(0);
                        s.set_valid_flags(circadian_valid::scene_times);
                    }
                }
            }
            DALI2MemoryBank data(s.data_bank);
            if (read_range(*device, data, s.data_bank, 0, 0)) {
                const int last = data[0].has_value() ? data[0].value() : -1;
                s.mode = data[3].value_or(0);
                s.destination_address = data[4].value_or(0);
                // Each hour has two colour cells from cell 8 on, low byte first, and one
                // brightness cell from 56 on. Hour 5 uses cells 18 and 19: 0x8C and 0x0A give
                // 0x0A8C = 2700 K. Cells beyond the bank's end count as colour 0 (off) and
                // brightness 255.
                for (unsigned k = 0; k < 24; ++k) {
                    s.colour_temperature[k] = last >= static_cast<int>(9 + 2 * k)
                                                  ? static_cast<uint16_t>(data[8 + 2 * k].value_or(0) | data[9 + 2 * k].value_or(0) << 8)
                                                  : uint16_t{0};
                    s.brightness[k] = last >= static_cast<int>(56 + k) ? data[56 + k].value_or(0) : uint8_t{255};
                }
                s.set_valid_flags(circadian_valid::table);
            }
        }
    }
    // One part read is enough for success, even if another failed and set result to 0; the
    // validity flags then tell the panel which groups to enable.
    if (s.valid(circadian_valid::clock) || s.valid(circadian_valid::time_zone) || s.valid(circadian_valid::table) ||
        s.valid(circadian_valid::scenes))
        return 1;
    return result;
}

// A write that fails without a text of its own is still reported, with the
// framework's "An Error occured during saving!": a failure that says nothing
// would look like a good write.
int DALICircadianProperties::do_write_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    // Offline there is no bus to write to, and that counts as success so that no error is
    // reported.
    if (is_offline()) return 1;
    auto* copy = dynamic_cast<DALICircadian_DeviceSettings*>(get_device_settings(*device));
    if (!copy) return 0;
    set_progress_steps(10);
    post_progress_message();
    bool ok = true;
    // Only parts with their flag are sent: values that were never read must not overwrite what the
    // device holds.
    if (copy->valid(circadian_valid::time_zone)) {
        DALI2MemoryBank image(bank3);
        image[22] = copy->daylight_saving_mode;
        image[23] = static_cast<uint8_t>(copy->utc_offset);
        // The write stands left of && so that it runs even after an earlier part has failed;
        // turned round, one failure would skip all later parts.
        ok = DALI::write_memory_bank_range(*device, image, 22, 2, true) && ok;
    }
    if (copy->valid(circadian_valid::table)) {
        DALI2MemoryBank image(copy->data_bank);
        image[3] = copy->mode;
        image[4] = copy->destination_address;
        for (unsigned k = 0; k < 24; ++k) {
            // The same cell layout as in the read, low byte first: 2700 goes out as 0x8C and 0x0A.
            image[8 + 2 * k] = static_cast<uint8_t>(copy->colour_temperature[k]);
            image[9 + 2 * k] = static_cast<uint8_t>(copy->colour_temperature[k] >> 8);
            if (control_allowed(3)) image[56 + k] = copy->brightness[k];
        }
        // The range covers cells 3 to 80 (3 + 78 - 1), which takes in the last brightness cell, 56
        // + 23 = 79.
        ok = DALI::write_memory_bank_range(*device, image, 3, 78, true) && ok;
    }
    ok = DALICDCScenesPage::write_to_device(*device, *copy, control_allowed(4)) && ok;
    post_progress_message();
    return ok ? 1 : 0;
}

// Shows the clock that do_read_device put aside. Without a valid one the clock shown before stays
// and goes on counting.
void DALICircadianProperties::on_read_finished()
{
    if (!read_clock_) return;
    shown_clock = *read_clock_;
    read_clock_.reset();
    if (circadian_panel* b = body()) b->show_clock(shown_clock);
}

// Fills in default values when the page opens without a read. Parts that are already valid, from
// an earlier read or a loaded file, keep their values.
void DALICircadianProperties::on_read_skipped()
{
    CommonDeviceMainPage::on_read_skipped();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    DALICircadian_DeviceSettings& s = get_circadian_settings();
    // Has to come before the control_allowed calls below, which judge by this version.
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), 0);
    if (!s.valid(circadian_valid::capabilities)) s.capabilities = 0xA800;
    if (!s.valid(circadian_valid::time_zone)) {
        s.daylight_saving_mode = 0;
        s.utc_offset = 0;
    }
    if (!s.valid(circadian_valid::table)) {
        s.colour_temperature.fill(0);
        // 255 is also what a read stores for brightness cells the bank doesn't have.
        if (control_allowed(3)) s.brightness.fill(255);
    }
    if (!s.valid(circadian_valid::scenes) && control_allowed(2)) {
        s.scenes_bank = 6;
        s.scene_flags.fill(0);
        s.scene_times.fill(0);
        s.set_valid_flags(circadian_valid::scenes);
    }
    s.set_valid_flags(0x33);
}

// Checks the time and the address before any bus traffic, because set_circadian_clock refuses the
// same cases without a message. Then it sets the clock and reads it back, so that the page shows
// the device's answer and not the time that was asked for.
void DALICircadianProperties::on_set_clock_clicked()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    circadian_panel* b = body();
    if (!device || !b) return;
    // The pickers hold what is sent: with "Benutze Computerzeit" the timer
    // keeps them on the computer's time.
    const QDateTime when = b->clock_to_set();
    const circadian_clock c{when.date().year(), when.date().month(), when.date().day(),
                            when.time().hour(), when.time().minute(), when.time().second()};
    if (c.year < 2000) {
        app_message_box(L"The Year must be greater than 2000!", MB_OK | MB_ICONWARNING);
        return;
    }
    if (c.year > 2255) {
        app_message_box(L"The Year must not be later than 2255!", MB_OK | MB_ICONWARNING);
        return;
    }
    if (device->short_address >= 64) {
        app_message_box(L"Das Ger\u00e4t hat keine Kurzadresse; die Uhrzeit wird nicht gesetzt.", MB_OK | MB_ICONERROR);
        return;
    }
    circadian_clock back;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Uhrzeit wird gesetzt…", bus_action::on(*device, "Setting the device clock"), [&](bus_action_progress&) {
            {
                // The other devices stay quiet while the time goes in.
                const device_io_session session(device, true);
                set_circadian_clock(*device, c);
            }
            back = read_device_clock(device);
        });
    // If the action was broken off or the answer is invalid, the clock shown before stays.
    if (end == bus_action_end::done && back.valid()) {
        shown_clock = back;
        b->show_clock(back);
    }
}

// Makes the panel and the page known to the framework, so it has to run before such a page is
// opened. The page is chosen by the type of the device's settings object, not by a device type
// number.
void install_circadian_pages()
{
    register_subpage_factory(circadian_panel::panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return page ? new circadian_panel(page, page->panel_area()) : nullptr;
    });
    add_device_page_kind({DALICircadianProperties::page_kind, DALICircadianProperties::template_id,
                          [](CDALIDevice& device) { return dynamic_cast<DALICircadian_DeviceSettings*>(device.settings.get()) != nullptr; },
                          []() -> BaseDevicePage* { return new DALICircadianProperties(); }, nullptr});
}
