#include "configurator/pages/led_driver/reset_behavior_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "configurator/ui/dialog_template.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/reset_behavior_adapter.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"

namespace {

// The texts of the options, of the scope items and of the messages by their
// string ids; the built-in text stands in where the string table has none.
QString text_of(uint32_t id)
{
    static const std::map<uint32_t, const char*> texts = {
        {1257, "Reset Behavior parameters are written."},
        {1258, "Error writing Reset behavior parameters!"},
        {1259, "Current device parameters will be stored as default parameters (after Reset command)."},
        {1260, "Die Parameter werden erfolgreich gespeichert."},
        {1261, "Fehler beim Speichern der Parameter!"},
        {1247, "DALI Standard"},
        {1246, "Befehl ignorieren"},
        {1245, "Benutzer Einstellung"},
        {1391, "Werkeinstellungen"},
        {1393, "Szenen Levels"},
        {1394, "DT8 Szenen Farben"},
        {550, "DT7-Einstellungen"},
        {539, "DT5-Einstellungen"},
        {1395, "MIN Level, MAX Level, Actual Level"},
        {1396, "Fade Time / Fade Rate"},
        {1397, "Gruppen"},
        {1398, "PowerOnLevel, System Failure Level"},
    };
    const std::wstring loaded = load_resource_string(static_cast<int>(id));
    if (!loaded.empty()) return QString::fromStdWString(loaded);
    const auto it = texts.find(id);
    return it == texts.end() ? QString() : QString::fromUtf8(it->second);
}

std::wstring message_text(uint32_t id) { return text_of(id).toStdWString(); }

constexpr uint32_t written_message = 1257;
constexpr uint32_t not_written_message = 1258;
constexpr uint32_t store_question = 1259;
constexpr uint32_t stored_message = 1260;
constexpr uint32_t not_stored_message = 1261;

constexpr uint32_t all_unchecked = 63;
constexpr uint32_t user_default_mask = 64;

}  // namespace

DALI2LD_ResetBehavior_Dialog::DALI2LD_ResetBehavior_Dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent)
    : QDialog(parent), device_(std::move(device))
{
    setWindowTitle(QString::fromUtf8("Verhalten bei DALI Rücksetzbefehl"));
    // Template 487 in Tahoma 8, 335 x 197 dialog units; the height then
    // follows the scope and the user-defaults group.
    apply_dialog_template(this, {487, 335, 197, L"Tahoma", 8});
    auto* outer = new QVBoxLayout(this);
    // The scope group, the user-defaults group and the button row follow
    // one another 10 pixels apart (a hidden group takes no room), and the
    // dialog ends 20 pixels below the buttons.
    outer->setSpacing(10);
    const QMargins margins = outer->contentsMargins();
    outer->setContentsMargins(margins.left(), margins.top(), margins.right(), 20);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8("bei DALI Rücksetzbefehl:"), this));
    options_ = new QComboBox(this);
    options_->setObjectName("options");
    options_->setProperty("dlg_item_id", 2857);
    row->addWidget(options_, 1);
    outer->addLayout(row);
    scope_ = new QGroupBox(QString::fromUtf8("Gültigkeitsbereich"), this);
    scope_->setProperty("dlg_item_id", 3026);
    outer->addWidget(scope_);
    defaults_ = new QGroupBox(QString::fromUtf8("Benutzer definiertes Reset Verhalten"), this);
    defaults_->setProperty("dlg_item_id", 2989);
    auto* defaults_row = new QHBoxLayout(defaults_);
    auto* defaults_text =
        new QLabel(QString::fromUtf8("Aktuelle Geräte Einstellungen für Reset Verhalten übernehmen"), defaults_);
    defaults_text->setProperty("dlg_item_id", 2868);
    defaults_row->addWidget(defaults_text, 1);
    store_ = new QPushButton(QString::fromUtf8("Speichern"), defaults_);
    store_->setProperty("dlg_item_id", 2790);
    defaults_row->addWidget(store_);
    outer->addWidget(defaults_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString::fromUtf8("Übernehmen"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    ok->setProperty("dlg_item_id", 1);
    buttons->addButton(QString::fromUtf8("Abbrechen"), QDialogButtonBox::RejectRole)->setProperty("dlg_item_id", 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    connect(store_, &QPushButton::clicked, this, [this] { store_defaults(); });
    message = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };
    // At least as wide as the dialog's template (335 dialog units), so that
    // the scope boxes find their columns in it.
    setMinimumWidth(dialog_units_to_pixels_x(this, 335));
    OnInitDialog();
}

void DALI2LD_ResetBehavior_Dialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    if (!device_) return;
    reset_behavior_adapter adapter(device_);
    valid_ = adapter.is_valid();
    if (!valid_) return;
    const auto offered = adapter.get_options();
    const bool offers_user =
        std::any_of(offered.begin(), offered.end(), [](const auto& o) { return o.second == reset_mode::user_settings; });
    has_scope_ = adapter.has_scope();
    if (has_scope_) {
        const std::vector<uint32_t> ids = adapter.get_scope_texts();
        scope_grid_ = new QGridLayout(scope_);
        for (size_t i = 0; i < ids.size(); ++i) {
            auto* box = new QCheckBox(text_of(ids[i]), scope_);
            // The boxes made at run time speak in the program's shared font,
            // not the dialog's: their widths, and so the columns, follow it.
            box->setFont(picture_library_font_or(*this));
            box->setObjectName(QString("scope_%1").arg(5000 + static_cast<int>(i)));
            box->setProperty("dlg_item_id", 5000 + static_cast<int>(i));
            boxes_.push_back(box);
            connect(box, &QCheckBox::clicked, this, [this] { box_clicked(); });
        }
        // Until the group has its width: the width the dialog starts with.
        const QMargins outer_margins = layout()->contentsMargins();
        place_scope_boxes(minimumWidth() - outer_margins.left() - outer_margins.right());
        scope_->installEventFilter(this);
        // The group's height is its rows' (see place_scope_boxes).
        scope_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    } else {
        scope_->hide();
    }
    if (!offers_user) defaults_->hide();
    {
        const QSignalBlocker quiet(options_);
        for (const auto& [text_id, value] : offered) options_->addItem(text_of(text_id), value);
        options_->setCurrentIndex(options_->findData(adapter.get_option()));
    }
    if (has_scope_) {
        const uint32_t mask = adapter.get_scope_mask();
        switch (adapter.get_option()) {
        case reset_mode::standard: mask_standard_ = mask; mask_user_ = user_default_mask; break;
        case reset_mode::ignore: mask_user_ = user_default_mask; break;
        case reset_mode::user_settings: mask_user_ = mask; break;
        case reset_mode::factory_settings: mask_factory_ = mask; mask_user_ = user_default_mask; break;
        default: break;
        }
    }
    connect(options_, &QComboBox::currentIndexChanged, this, [this] { apply_option_rule(); });
    apply_option_rule();
    adjustSize();
}

void DALI2LD_ResetBehavior_Dialog::place_scope_boxes(int group_width)
{
    if (!scope_grid_ || boxes_.empty()) return;
    int widest = 1, tallest = 1;
    for (QCheckBox* b : boxes_) {
        widest = std::max(widest, b->sizeHint().width());
        tallest = std::max(tallest, b->sizeHint().height());
    }
    // As many columns as fit the group with 10 pixels beside each box and 10
    // on either side; the width left over goes to the columns in equal shares.
    const int columns = std::max(1, (group_width - 20) / (widest + 10));
    if (columns == scope_columns_) return;
    scope_columns_ = columns;
    const int count = static_cast<int>(boxes_.size());
    const int rows = (count + columns - 1) / columns;
    for (QCheckBox* b : boxes_) scope_grid_->removeWidget(b);
    for (int c = 0; c < scope_grid_->columnCount(); ++c) scope_grid_->setColumnStretch(c, 0);
    for (int r = 0; r < scope_grid_->rowCount(); ++r) scope_grid_->setRowMinimumHeight(r, 0);
    // Filled column by column from the top left.
    for (int i = 0; i < count; ++i)
        scope_grid_->addWidget(boxes_[static_cast<size_t>(i)], i % rows, i / rows, Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < columns; ++c) scope_grid_->setColumnStretch(c, 1);
    for (int r = 0; r < rows; ++r) scope_grid_->setRowMinimumHeight(r, tallest);
    // 10 pixels left of the first column and 20 above the first row, from
    // the group's edge (no less than its frame and title take); a row pitch
    // of the tallest box and 10; the group ends 25 pixels below the last
    // row's pitch.
    const QMargins frame = scope_->contentsMargins();
    scope_grid_->setContentsMargins(std::max(0, 10 - frame.left()), std::max(0, 20 - frame.top()),
                                    std::max(0, 10 - frame.right()), std::max(0, 15 - frame.bottom()));
    scope_grid_->setHorizontalSpacing(0);
    scope_grid_->setVerticalSpacing(10);
}

bool DALI2LD_ResetBehavior_Dialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scope_ && event->type() == QEvent::Resize) {
        const int before = scope_columns_;
        place_scope_boxes(scope_->width());
        // Other columns, other rows: the dialog takes the height they need.
        if (scope_columns_ != before) QMetaObject::invokeMethod(this, [this] { fit_height(); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void DALI2LD_ResetBehavior_Dialog::fit_height()
{
    if (QLayout* l = layout()) l->activate();
    resize(width(), std::max(minimumSizeHint().height(), sizeHint().height()));
}

uint32_t DALI2LD_ResetBehavior_Dialog::selected_option() const
{
    return options_->currentIndex() < 0 ? 0 : options_->currentData().toUInt();
}

void DALI2LD_ResetBehavior_Dialog::choose_option(uint32_t option) { options_->setCurrentIndex(options_->findData(option)); }

uint32_t DALI2LD_ResetBehavior_Dialog::boxes_mask() const
{
    uint32_t mask = 0;
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (!boxes_[i]->isChecked()) mask |= 1u << i;
    return mask;
}

void DALI2LD_ResetBehavior_Dialog::show_mask(uint32_t mask)
{
    for (size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked(!((mask >> i) & 1));
}

void DALI2LD_ResetBehavior_Dialog::apply_option_rule()
{
    const uint32_t option = selected_option();
    const uint32_t mask = option == reset_mode::standard      ? mask_standard_
                          : option == reset_mode::user_settings ? mask_user_
                          : option == reset_mode::factory_settings ? mask_factory_
                                                                   : all_unchecked;
    show_mask(mask);
    const bool boxes_on = option == reset_mode::standard || option == reset_mode::user_settings ||
                          option == reset_mode::factory_settings;
    for (QCheckBox* b : boxes_) b->setEnabled(boxes_on);
    store_->setEnabled(option == reset_mode::user_settings);
}

void DALI2LD_ResetBehavior_Dialog::box_clicked()
{
    const uint32_t mask = boxes_mask();
    switch (selected_option()) {
    case reset_mode::standard: mask_standard_ = mask; break;
    case reset_mode::user_settings: mask_user_ = mask; break;
    case reset_mode::factory_settings: mask_factory_ = mask; break;
    default: break;
    }
}

void DALI2LD_ResetBehavior_Dialog::accept() { OnOK(); }

void DALI2LD_ResetBehavior_Dialog::OnOK()
{
    bool written = false;
    if (valid_ && device_) {
        reset_behavior_adapter adapter(device_);
        // A choice the settings cannot take (their bank gone) is a failed
        // write like one the device refuses: told, and nothing sent.
        try {
            adapter.set_option(static_cast<int32_t>(selected_option()));
            if (has_scope_) adapter.set_scope_mask(static_cast<uint8_t>(boxes_mask()));
        } catch (const std::exception&) {
            message(message_text(not_written_message), MB_OK | MB_ICONERROR);
            return;
        }
        const std::shared_ptr<CDALIDevice> device = device_;
        const bus_action_end end = run_bus_action_with_progress(
            this, L"Verhalten bei DALI Rücksetzbefehl", bus_action::on(*device, "Writing the reset behaviour"),
            [&](bus_action_progress&) {
                device_io_session session(device, true);
                written = adapter.write_to_device();
            });
        written = written && end == bus_action_end::done;
        if (written) {
            // The device now holds the written cell, and only that one: the
            // user's other edits stay unwritten edits.
            if (const auto cell = adapter.written_cell(); cell && device->settings) {
                const DALI2MemoryBank* edited = memory_bank_adapter(cell->first, adapter.settings).get_existing_settings_bank();
                DALI2MemoryBank* held = memory_bank_adapter(cell->first, device->settings.get()).get_settings_bank(true);
                if (edited && held) held->cells[cell->second] = edited->cells[cell->second];
            }
        }
    }
    if (!written) {
        message(message_text(not_written_message), MB_OK | MB_ICONERROR);
        return;
    }
    message(message_text(written_message), MB_OK | MB_ICONINFORMATION);
    QDialog::accept();
}

void DALI2LD_ResetBehavior_Dialog::store_defaults()
{
    if (message(message_text(store_question), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    bool stored = false;
    if (valid_ && device_) {
        const std::shared_ptr<CDALIDevice> device = device_;
        // The sequence (with its 1.1 s wait for the device) runs on a worker
        // under the bus's token; a progress window in place of the wait
        // cursor keeps the window painting meanwhile.
        const bus_action_end end = run_bus_action_with_progress(
            this, L"Verhalten bei DALI Rücksetzbefehl", bus_action::on(*device, "Storing the reset defaults"),
            [&](bus_action_progress&) {
                device_io_session session(device, true);
                stored = reset_behavior_adapter(device).store_current_as_defaults();
            });
        stored = stored && end == bus_action_end::done;
    }
    message(message_text(stored ? stored_message : not_stored_message),
            MB_OK | (stored ? MB_ICONINFORMATION : MB_ICONERROR));
}
