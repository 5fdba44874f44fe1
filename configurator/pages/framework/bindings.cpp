/*
 * Connects device settings to edit controls through pairs of get and set functions. The field
 * makers build such pairs over an adapter that is created anew for each call, the row makers wrap
 * a pair in a description of one control, and the panel builds the controls from these rows.
 * Loading runs the getters and clears each row's changed flag, a user's edit sets it, and storing
 * validates the whole panel before it runs the setters of the changed rows. Throughout, an empty
 * optional means "not known", which is kept apart from the value 0.
 */
#include "configurator/pages/framework/bindings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/ui/text_widths.h"

// ---- fields ----

settings_field parameter_field(unsigned id)
{
    // The lambdas hold only the id, no settings pointer, so one field can serve whichever settings
    // object the panel is bound to at the time. A parameter without a value yields nullopt, and
    // its control is then shown empty instead of as 0.
    return {[id](BaseDeviceSettings& s) -> std::optional<int> {
                const dali_parameters_adapter a(&s);
                if (!a.is_valid() || !a.has_parameter(id)) return std::nullopt;
                return a.get_parameter(id);
            },
            [id](BaseDeviceSettings& s, int v) {
                dali_parameters_adapter a(&s);
                if (!a.is_valid()) return false;
                // A negative value would wrap to a huge unsigned number here; the minimum of the
                // row is what keeps it out.
                a.set_parameter(id, static_cast<unsigned>(v));
                return true;
            }};
}

// Each group is one bit of a shared 16-bit mask, so 16 fields (groups 0 to 15) can work on the
// same value. The setter reads the mask anew each time, which lets several changed rows be stored
// one after another without undoing each other.
settings_field group_bit_field(unsigned group)
{
    return {[group](BaseDeviceSettings& s) -> std::optional<int> {
                const dali_groups_adapter a(&s);
                if (!a.is_valid() || !a.has_groups()) return std::nullopt;
                return (a.get_groups() >> group) & 1;
            },
            [group](BaseDeviceSettings& s, int v) {
                dali_groups_adapter a(&s);
                if (!a.is_valid()) return false;
                // A mask never read starts empty: only the bits set here count.
                uint16_t mask = a.has_groups() ? a.get_groups() : 0;
                // With mask 0x0005, setting group 1 gives 0x0007, and clearing group 0 gives
                // 0x0004.
                mask = static_cast<uint16_t>(v ? mask | (1u << group) : mask & ~(1u << group));
                a.set_groups(mask);
                return true;
            }};
}

settings_field operating_mode_field()
{
    return {[](BaseDeviceSettings& s) -> std::optional<int> {
                const dali_operating_mode_adapter a(&s);
                if (!a.is_valid() || !a.has_operating_mode()) return std::nullopt;
                return a.get_operating_mode();
            },
            [](BaseDeviceSettings& s, int v) {
                dali_operating_mode_adapter a(&s);
                if (!a.is_valid()) return false;
                a.set_operating_mode(static_cast<uint8_t>(v));
                return true;
            }};
}

namespace {
// Null when the settings have no part of this kind; both lambdas of a cell field test for it and
// then report "unknown" or a failed store.
BaseDALI2DeviceSettings* cells_of(BaseDeviceSettings& s)
{
    const device_settings_adapter a(&s);
    return dali2_part(&s, a.settings_class);
}

// Number of zero bits below the lowest set bit: 0x30 gives 4, 0x01 gives 0. The test of mask in
// the loop condition makes 0 return 0; without it the loop would never end.
int low_bit(uint8_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}
}  // namespace

// With the full mask there are no other bits to keep, so such a cell can be written even if it was
// never read.
settings_field cell_field(unsigned cell) { return cell_bits_field(cell, 0xFF); }

// Several fields can share one cell, each owning the bits of its mask. The value seen by the
// control is shifted down to start at bit 0: with mask 0x30 a cell of 0xA5 reads as 2, and storing
// 3 turns the cell into 0xB5. The caller may pass unread_rest, the content to assume for the other
// bits while the cell has not been read.
settings_field cell_bits_field(unsigned cell, uint8_t mask, std::optional<uint8_t> unread_rest)
{
    const int shift = low_bit(mask);
    return {[cell, mask, shift](BaseDeviceSettings& s) -> std::optional<int> {
                BaseDALI2DeviceSettings* d = cells_of(s);
                if (!d || !d->has_parameters(cell, 1)) return std::nullopt;
                return (d->get_parameter(cell) & mask) >> shift;
            },
            [cell, mask, shift, unread_rest](BaseDeviceSettings& s, int v) {
                BaseDALI2DeviceSettings* d = cells_of(s);
                if (!d) return false;
                // Bits of a cell never read: the other bits are unknown, so the
                // cell cannot be formed without what they are to hold.
                const bool read = mask == 0xFF || d->has_parameters(cell, 1);
                // Refusing here makes store_to_settings report that the value cannot be stored,
                // instead of writing invented neighbour bits to the cell.
                if (!read && !unread_rest) return false;
                const uint8_t old = mask == 0xFF ? 0 : read ? d->get_parameter(cell) : *unread_rest;
                // The last mask cuts off what does not fit: with mask 0x30 a value of 5 would be
                // stored as 1. The limits or choices of the row must therefore match the width of
                // the mask.
                d->set_parameter(cell, static_cast<uint8_t>((old & ~mask) | ((v << shift) & mask)));
                return true;
            }};
}

// Reading goes through the existing bank only, and both a missing bank and a cell without a value
// count as unknown. Writing asks for the bank in a different way, with true, and fails only if
// there is still none.
settings_field bank_field(uint8_t bank, uint8_t cell)
{
    return {[bank, cell](BaseDeviceSettings& s) -> std::optional<int> {
                const memory_bank_adapter a(bank, &s);
                const DALI2MemoryBank* b = a.is_valid() ? a.get_existing_settings_bank() : nullptr;
                if (!b || !(*b)[cell].has_value()) return std::nullopt;
                return (*b)[cell].value();
            },
            [bank, cell](BaseDeviceSettings& s, int v) {
                const memory_bank_adapter a(bank, &s);
                DALI2MemoryBank* b = a.is_valid() ? a.get_settings_bank(true) : nullptr;
                if (!b) return false;
                (*b)[cell] = static_cast<uint8_t>(v);
                return true;
            }};
}

// ---- rows ----

control_binding number_row(std::string name, std::wstring label, settings_field field, int minimum, int maximum)
{
    // The other row makers start from this one and change the kind afterwards, so a default set
    // here reaches them all.
    control_binding b;
    b.name = std::move(name);
    b.label = std::move(label);
    b.kind = control_kind::number;
    b.field = std::move(field);
    b.minimum = minimum;
    b.maximum = maximum;
    return b;
}

control_binding choice_row(std::string name, std::wstring label, settings_field field,
                           std::vector<std::pair<int, std::wstring>> choices)
{
    // The limits 0 and 255 have no effect on a choice: validate() compares limits for number rows
    // only, and the list itself restricts what can be picked.
    control_binding b = number_row(std::move(name), std::move(label), std::move(field), 0, 255);
    b.kind = control_kind::choice;
    b.choices = std::move(choices);
    return b;
}

control_binding check_row(std::string name, std::wstring label, settings_field field)
{
    control_binding b = number_row(std::move(name), std::move(label), std::move(field), 0, 1);
    b.kind = control_kind::check;
    return b;
}

control_binding text_row(std::string name, std::wstring label, settings_field field)
{
    control_binding b = number_row(std::move(name), std::move(label), std::move(field), 0, 255);
    b.kind = control_kind::text;
    // A text row is output only: control_value() gives nothing for it and store_to_settings()
    // skips read-only rows.
    b.read_only = true;
    return b;
}

// The field holds the arc power level while the edit shows and takes percent. The limits apply to
// the level after parsing, not to the typed percent. Level 255 lies above the maximum and passes
// validation only because it is the special value.
control_binding percent_level_row(std::string name, std::wstring label, settings_field field)
{
    control_binding b = number_row(std::move(name), std::move(label), std::move(field), 0, 254);
    b.special_value = 255;
    b.format = [](int v) { return dali_utilities::DALI::arc_power_percent_string(static_cast<uint8_t>(v), false); };
    b.parse = [](const std::wstring& text) -> std::optional<int> { return dali_utilities::DALI::percent_text_to_arc_power(text); };
    b.unit = L"%";
    return b;
}

// ---- the panel ----

namespace {
constexpr int minimum_choice_characters = 10;
}  // namespace

binding_panel::binding_panel(CommonDeviceMainPage* page, QWidget* parent, std::wstring title,
                             std::vector<control_binding> rows, std::vector<binding_check> checks, int columns)
    : default_panel(page, parent), checks_(std::move(checks))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QString::fromStdWString(title), this);
    box_ = box;
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    // The signal handlers below capture references to elements of rows_. Reserving the full size
    // keeps the vector from reallocating while it is filled; without it those references would
    // dangle. For the same reason no row may be added or removed later.
    rows_.reserve(rows.size());
    int index = 0;
    for (control_binding& b : rows) {
        rows_.push_back({std::move(b), nullptr, false});
        row_state& row = rows_.back();
        const control_binding& r = row.binding;
        // Each binding takes three grid columns: caption, control and unit. With columns = 2,
        // index 3 lands in grid row 1, starting at grid column 3.
        const int grid_row = index / columns, grid_column = (index % columns) * 3;
        ++index;
        switch (r.kind) {
        case control_kind::number: {
            auto* edit = new QLineEdit(box);
            edit->setMaximumWidth(80);
            // A special value's word ("MASK") shows whole, however many
            // columns share the row.
            if (!r.special_text.empty())
                edit->setMinimumWidth(std::min(80, line_edit_width_for_text(edit, QString::fromStdWString(r.special_text))));
            edit->setReadOnly(r.read_only);
            // textEdited, activated and clicked are emitted for user actions only, not when
            // load_from_settings() sets the controls by code.
            QObject::connect(edit, &QLineEdit::textEdited, this, [this, &row] { on_edited(row); });
            row.control = edit;
            break;
        }
        case control_kind::choice: {
            auto* combo = new QComboBox(box);
            for (const auto& [value, text] : r.choices) combo->addItem(QString::fromStdWString(text), value);
            // A long choice (a command, a macro) may be cut in the closed
            // list where the page is narrow; the open list shows it whole.
            combo->setMinimumContentsLength(minimum_choice_characters);
            combo->setEnabled(!r.read_only);
            QObject::connect(combo, &QComboBox::activated, this, [this, &row] { on_edited(row); });
            row.control = combo;
            break;
        }
        case control_kind::check: {
            auto* check = new QCheckBox(QString::fromStdWString(r.label), box);
            check->setEnabled(!r.read_only);
            QObject::connect(check, &QCheckBox::clicked, this, [this, &row] {
                // A click on an unknown (partial) box makes it a plain state.
                auto* c = static_cast<QCheckBox*>(row.control);
                // A click on a partial box moves it to checked. Ending tristate here makes later
                // clicks switch between checked and unchecked, so the user cannot get back to
                // "unknown".
                c->setTristate(false);
                on_edited(row);
            });
            row.control = check;
            break;
        }
        case control_kind::text: row.control = new QLabel(box); break;
        }
        // The row name becomes the object name, and caption and unit add "_label" and "_unit" to
        // it. put_check_on_caption() finds the caption by that name.
        row.control->setObjectName(QString::fromStdString(r.name));
        if (r.kind == control_kind::check) {
            // A check box carries its own label, so it spans the caption and control columns and
            // gets no separate caption.
            grid->addWidget(row.control, grid_row, grid_column, 1, 2);
        } else {
            auto* caption = new QLabel(QString::fromStdWString(r.label), box);
            caption->setObjectName(QString::fromStdString(r.name + "_label"));
            grid->addWidget(caption, grid_row, grid_column);
            grid->addWidget(row.control, grid_row, grid_column + 1);
            if (!r.unit.empty()) {
                auto* unit = new QLabel(QString::fromStdWString(r.unit), box);
                unit->setObjectName(QString::fromStdString(r.name + "_unit"));
                grid->addWidget(unit, grid_row, grid_column + 2);
            }
        }
    }
    error_ = new QLabel(this);
    error_->setObjectName("entry_error");
    error_->setStyleSheet("color: #b00020");
    error_->setWordWrap(true);
    // The line takes room only while it tells something.
    error_->setVisible(false);
    outer->addWidget(error_);
    adjustSize();
}

void binding_panel::show_rows_unframed()
{
    box_->setTitle({});
    // The name must equal the one in the style sheet selector below, or the frame stays.
    box_->setObjectName(QStringLiteral("binding_rows"));
    // Only the box itself: boxes inside keep their frames.
    box_->setStyleSheet(QStringLiteral("QGroupBox#binding_rows { border: none; margin: 0px; padding: 0px; }"));
    adjustSize();
}

QWidget* binding_panel::control(const std::string& name) const
{
    for (const row_state& r : rows_)
        if (r.binding.name == name) return r.control;
    return nullptr;
}

// Three outcomes must be told apart: a value, nullopt for "nothing entered or unknown", and
// INT32_MIN for text that is not a number. validate() turns the last into a message. An unknown
// name also gives nullopt.
std::optional<int> binding_panel::control_value(const std::string& name) const
{
    for (const row_state& r : rows_) {
        if (r.binding.name != name) continue;
        switch (r.binding.kind) {
        case control_kind::number: {
            const QString text = static_cast<QLineEdit*>(r.control)->text().trimmed();
            // An empty edit the user has not touched stands for an unknown setting. Only after an
            // edit does emptiness mean the row's empty_value, if it has one.
            if (text.isEmpty()) return r.changed ? r.binding.empty_value : std::nullopt;
            // The special word is compared before parsing, since the parser or toInt() need not
            // understand it.
            if (r.binding.special_value >= 0 && text == QString::fromStdWString(r.binding.special_text))
                return r.binding.special_value;
            if (r.binding.parse) {
                const std::optional<int> v = r.binding.parse(text.toStdWString());
                return v ? v : std::optional<int>(INT32_MIN);
            }
            bool ok = false;
            const int v = text.toInt(&ok);
            return ok ? std::optional<int>(v) : std::optional<int>(INT32_MIN);
        }
        case control_kind::choice: {
            auto* combo = static_cast<QComboBox*>(r.control);
            if (combo->currentIndex() < 0) return r.changed ? r.binding.empty_value : std::nullopt;
            return combo->currentData().toInt();
        }
        case control_kind::check: {
            auto* check = static_cast<QCheckBox*>(r.control);
            if (check->checkState() == Qt::PartiallyChecked) return std::nullopt;
            return check->isChecked() ? 1 : 0;
        }
        case control_kind::text: return std::nullopt;
        }
    }
    return std::nullopt;
}

// A row without a condition counts. The condition gets the panel itself, so it can look at the
// current content of other controls; a row that does not count is neither validated nor stored.
bool binding_panel::counts(const row_state& row) const { return !row.binding.applies || row.binding.applies(*this); }

// Returns the first error found, or an empty string. Number rows are checked even if unchanged, so
// a loaded value outside its limits is reported too. The cross-row checks run last and see only
// values that are known and count, so a check must expect a name to be absent from the map.
std::wstring binding_panel::validate() const
{
    std::map<std::string, int> values;
    for (const row_state& r : rows_) {
        if (!counts(r)) continue;
        if (r.binding.read_only || r.binding.kind != control_kind::number) {
            if (const auto v = control_value(r.binding.name)) values[r.binding.name] = *v;
            continue;
        }
        const std::optional<int> v = control_value(r.binding.name);
        // A changed entry that is not a number is refused with a message and
        // nothing is stored: taking it as 0 or as the unset value would send
        // a typo to the device as a value nobody chose.
        if (!v) {
            if (r.changed)
                return r.binding.invalid_text.empty() ? r.binding.label + L": Bitte einen Wert eingeben." : r.binding.invalid_text;
            continue;
        }
        const bool special = r.binding.special_value >= 0 && *v == r.binding.special_value;
        // Without an invalid_text the marker falls through to the range test, where it lies below
        // the minimum and gives the range message.
        if (*v == INT32_MIN && !r.binding.invalid_text.empty()) return r.binding.invalid_text;  // no number
        if (!special && (*v < r.binding.minimum || *v > r.binding.maximum)) {
            if (!r.binding.range_text.empty()) return r.binding.range_text;
            return r.binding.label + L": Der Wert muss zwischen " + std::to_wstring(r.binding.minimum) + L" und " +
                   std::to_wstring(r.binding.maximum) + L" liegen.";
        }
        values[r.binding.name] = *v;
    }
    for (const binding_check& check : checks_)
        if (std::wstring error = check(values); !error.empty()) return error;
    return {};
}

void binding_panel::show_validity()
{
    const QString text = QString::fromStdWString(validate());
    error_->setText(text);
    // isVisibleTo() tells whether the label would show once the panel does, so the comparison also
    // works before the panel is on screen. Returning early avoids a new layout on each keystroke
    // that leaves the line's visibility as it was.
    if (error_->isVisibleTo(this) == !text.isEmpty()) return;
    error_->setVisible(!text.isEmpty());
    // The panel grows or shrinks by the line: its host lays it out again.
    updateGeometry();
    // The event is posted, not sent: the host lays out after the current handler has returned.
    // Qt's event queue takes ownership of the notice and deletes it.
    if (QWidget* host = parentWidget()) QCoreApplication::postEvent(host, new page_notice(page_message::relayout, 0, 0));
}

void binding_panel::on_edited(row_state& row)
{
    if (loading_) return;
    row.changed = true;
    show_validity();
    notify_modified();
}

// Lets code that filled a control itself have the row stored as if the user had edited it. Unlike
// on_edited(), it does not call notify_modified().
void binding_panel::take_as_changed(const std::string& name)
{
    for (row_state& r : rows_)
        if (r.binding.name == name) r.changed = true;
    show_validity();
}

// Clears the changed flags, so a load discards entries not yet stored. Without bound settings each
// row is shown as unknown.
void binding_panel::load_from_settings(int)
{
    BaseDeviceSettings* settings = bound_settings();
    loading_ = true;
    for (row_state& r : rows_) {
        r.changed = false;
        const std::optional<int> v = settings && r.binding.field.get ? r.binding.field.get(*settings) : std::nullopt;
        switch (r.binding.kind) {
        case control_kind::number: {
            auto* edit = static_cast<QLineEdit*>(r.control);
            if (!v)
                edit->clear();
            else if (r.binding.special_value >= 0 && *v == r.binding.special_value && !r.binding.special_text.empty())
                edit->setText(QString::fromStdWString(r.binding.special_text));
            else if (r.binding.format)
                edit->setText(QString::fromStdWString(r.binding.format(*v)));
            else
                edit->setText(QString::number(*v));
            break;
        }
        case control_kind::choice: {
            auto* combo = static_cast<QComboBox*>(r.control);
            // findData() gives -1 for a value that is not among the choices. The list then shows
            // no selection, and as the row is unchanged, the value in the settings stays as it is.
            combo->setCurrentIndex(v ? combo->findData(*v) : -1);
            break;
        }
        case control_kind::check: {
            auto* check = static_cast<QCheckBox*>(r.control);
            // Only an unknown value makes the box tristate; a known one leaves the user just
            // checked and unchecked.
            check->setTristate(!v);
            check->setCheckState(!v ? Qt::PartiallyChecked : *v ? Qt::Checked : Qt::Unchecked);
            break;
        }
        case control_kind::text:
            static_cast<QLabel*>(r.control)->setText(v ? QString::number(*v) : QString::fromUtf8("–"));
            break;
        }
    }
    loading_ = false;
    modified = false;
    show_validity();
}

// Validation comes before the first setter, so a refused entry leaves the settings untouched.
// Without bound settings there is nothing to write, which counts as success.
bool binding_panel::store_to_settings(int)
{
    const std::wstring error = validate();
    if (!error.empty()) {
        if (parent_page) parent_page->add_store_error(error);
        return false;
    }
    BaseDeviceSettings* settings = bound_settings();
    if (!settings) return true;
    for (row_state& r : rows_) {
        // Writing only changed rows keeps unknown settings unknown and leaves values alone that
        // the user did not touch.
        if (!r.changed || r.binding.read_only || !r.binding.field.set || !counts(r)) continue;
        const std::optional<int> v = control_value(r.binding.name);
        // A changed choice with neither a selection nor an empty_value passes validation and is
        // left out here.
        if (!v) continue;
        if (!r.binding.field.set(*settings, *v)) {
            if (parent_page) parent_page->add_store_error(r.binding.label + L": Der Wert kann nicht gespeichert werden.");
            return false;
        }
    }
    return true;
}

void binding_panel::disable_controls()
{
    for (row_state& r : rows_) r.control->setEnabled(false);
}

void binding_panel::enable_controls()
{
    // Text rows are read-only too, but their labels are enabled again, as a disabled label would
    // stay greyed out.
    for (row_state& r : rows_) r.control->setEnabled(!r.binding.read_only || r.binding.kind == control_kind::text);
}

// Places an extra check box at the caption of a row. Rows of kind check have no caption label, so
// for them, as for an unknown name, nothing happens.
void put_check_on_caption(binding_panel& panel, const std::string& row, QCheckBox* check, check_place where)
{
    auto* caption = panel.findChild<QLabel*>(QString::fromStdString(row + "_label"));
    auto* grid = caption ? qobject_cast<QGridLayout*>(caption->parentWidget()->layout()) : nullptr;
    const int at = grid ? grid->indexOf(caption) : -1;
    if (at < 0) return;
    int at_row = 0, at_column = 0, rows = 0, columns = 0;
    // The position must be read before the caption is removed from the grid, because its index is
    // no longer valid afterwards.
    grid->getItemPosition(at, &at_row, &at_column, &rows, &columns);
    if (where == check_place::instead_of_caption) {
        caption->hide();
        grid->addWidget(check, at_row, at_column);
        return;
    }
    grid->removeWidget(caption);
    // A grid cell is to hold two widgets side by side, so both move into a small container that
    // takes the caption's old place. The stretch at the end keeps them together at the left.
    auto* cell = new QWidget(caption->parentWidget());
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 0, 0, 0);
    check->setParent(cell);
    caption->setParent(cell);
    if (where == check_place::before_caption) line->addWidget(check);
    line->addWidget(caption);
    if (where == check_place::after_caption) line->addWidget(check);
    line->addStretch(1);
    grid->addWidget(cell, at_row, at_column);
}
