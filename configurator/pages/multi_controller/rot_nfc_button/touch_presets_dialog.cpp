/*
 * Shows ready-made setups for a device with a fixed number of buttons and copies the chosen one
 * into the device's edit settings. Constant tables hold, for each configuration and button, the
 * bytes to store and, separately, the picture and captions to show. The dialog reads the button
 * count first, builds one panel per button, then fills the list and draws the preview from the
 * description table. OK hands the selected index to apply, which writes the records through an
 * adapter and commits them. With any other button count the list stays empty and OK ends like
 * Cancel.
 */
#include "configurator/pages/multi_controller/rot_nfc_button/touch_presets_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/multi_controller/rot_nfc_button/rot_nfc_key_bank.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_registry.h"

#include <algorithm>

namespace touch_presets {

namespace {

// Texts of the string table, with the German ones for a program without it.
struct table_text {
    int id;
    const wchar_t* german;
};

// The position here is the configuration number. The same number indexes records and descriptions
// and is the data of the list entry, so a reordering must be made in all three tables.
constexpr table_text names[configuration_count] = {
    {1408, L"3 scenes with 2 destinations"}, {1409, L"Tunable white with 3 scenes"}, {1410, L"RGBW with 2 scenes"}};

// One row per button, written to the bank byte for byte. The preview is not derived from these
// bytes: a change here needs the matching change in descriptions, or the dialog shows something
// other than what it stores.
constexpr record records[configuration_count][button_count] = {
    {{0xA2, 0x7F, 0x80, 0x80, 0x80, 0x11, 0x00, 0x02, 0x69, 0xFE, 0x00, 0x08, 0xFE, 0x00, 0x00, 0x00, 0x00},
     {0x52, 0x80, 0x80, 0x80, 0x80, 0x12, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
     {0x52, 0x80, 0x80, 0x80, 0x80, 0x13, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
     {0x90, 0x40, 0x80, 0x80, 0x80, 0xFF, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
     {0x90, 0x41, 0x80, 0x80, 0x80, 0xFF, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {{0xA0, 0x7F, 0x80, 0x80, 0x80, 0xFF, 0x00, 0x03, 0x69, 0xFE, 0x00, 0x08, 0xFE, 0x00, 0x00, 0x00, 0x00},
     {0x60, 0x80, 0x80, 0x80, 0x80, 0xFF, 0x00, 0x02, 0x69, 0xFE, 0x00, 0x08, 0xFE, 0x00, 0x00, 0x00, 0x00},
     {0x62, 0x80, 0x80, 0x80, 0x80, 0x11, 0x00, 0x02, 0x09, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
     {0x62, 0x80, 0x80, 0x80, 0x80, 0x12, 0x00, 0x02, 0x69, 0xFE, 0x00, 0x08, 0xFE, 0x00, 0x00, 0x00, 0x00},
     {0x62, 0x80, 0x80, 0x80, 0x80, 0x13, 0x00, 0x02, 0x69, 0xFE, 0x00, 0x08, 0xFE, 0x00, 0x00, 0x00, 0x00}},
    {{0xA0, 0x7F, 0x80, 0x80, 0x80, 0xFF, 0x00, 0x04, 0x69, 0xFE, 0x00, 0x08, 0xFE, 0x00, 0x00, 0x00, 0x00},
     {0x60, 0x80, 0x80, 0x80, 0x80, 0xFF, 0x00, 0x02, 0x69, 0xFE, 0x00, 0x08, 0xFE, 0x00, 0x00, 0x00, 0x00},
     {0x60, 0x80, 0x80, 0x80, 0x80, 0xFF, 0x00, 0x05, 0x69, 0xFE, 0x00, 0x08, 0xFE, 0x00, 0x00, 0x00, 0x00},
     {0x62, 0x80, 0x80, 0x80, 0x80, 0x11, 0x00, 0x02, 0x69, 0xFE, 0x00, 0x08, 0xFE, 0x00, 0x00, 0x00, 0x00},
     {0x62, 0x80, 0x80, 0x80, 0x80, 0x12, 0x00, 0x02, 0x69, 0xFE, 0x00, 0x08, 0xFE, 0x00, 0x00, 0x00, 0x00}},
};

constexpr table_text scene1{381, L"Szene 1"}, scene2{382, L"Szene 2"}, scene3{383, L"Szene 3"};
constexpr table_text broadcast{254, L"Alle (DALI Broadcast)"}, group0{1413, L"Gruppe 0"}, group1{1414, L"Gruppe 1"};
constexpr table_text none{1412, L"-"}, brightness{1411, L"Helligkeit"}, max{1297, L"Max"}, off{483, L"AUS"};
constexpr table_text tunable_white{816, L"Tunable White"}, rgb_colour{1415, L"RGB-Farbe"},
    rgb_brightness{1416, L"RGB-Helligkeit"}, white_colour{1417, L"Weiße Farbe"};

struct description_row {
    int picture;
    // Top to bottom in the order of the dialog's row labels: DALI Befehl, Wirkbereich, Rotary -
    // Mode, Rotary - On Cmd, Rotary - Off Cmd.
    std::array<table_text, 5> lines;
};

// Indexed like records. Configuration 1, button 3, for example, shows picture 1 with the lines
// Szene 2, Gruppe 0, Helligkeit, Max, AUS.
constexpr description_row descriptions[configuration_count][button_count] = {
    {{0, {scene1, broadcast, brightness, max, off}},
     {1, {scene2, broadcast, brightness, max, off}},
     {2, {scene3, broadcast, brightness, max, off}},
     {7, {none, group0, brightness, max, off}},
     {8, {none, group1, brightness, max, off}}},
    {{4, {none, broadcast, tunable_white, max, off}},
     {3, {none, broadcast, brightness, max, off}},
     {0, {scene1, broadcast, brightness, max, off}},
     {1, {scene2, group0, brightness, max, off}},
     {2, {scene3, group1, brightness, max, off}}},
    {{5, {none, broadcast, rgb_colour, max, off}},
     {3, {none, broadcast, rgb_brightness, max, off}},
     {6, {none, broadcast, white_colour, max, off}},
     {0, {scene1, group0, brightness, max, off}},
     {1, {scene2, group1, brightness, max, off}}},
};

// Looked up on each call, so the tables can stay constexpr and hold just the id and the fallback
// text.
std::wstring text_of(const table_text& t) { return page_text(t.id, t.german); }

constexpr unsigned button_count_cell = 0xA9;

// Also turns away the -1 that selected_configuration returns for an empty list.
bool valid(int configuration) { return configuration >= 0 && configuration < configuration_count; }

}  // namespace

std::wstring configuration_name(int configuration) { return valid(configuration) ? text_of(names[configuration]) : L""; }

// Neither index is checked; the caller must keep both in range. The reference points into the
// constant table and stays valid for the whole run.
const record& button_record(int configuration, int button) { return records[configuration][button]; }

// Indexes the table unchecked, like button_record, and resolves the five captions to text.
button_description describe(int configuration, int button)
{
    const description_row& row = descriptions[configuration][button];
    button_description d{row.picture, {}};
    for (size_t r = 0; r < row.lines.size(); ++r) d.lines[r] = text_of(row.lines[r]);
    return d;
}

// Falls back to button_count for settings of another type, without a bank, or without a count in
// the cell, so an unknown count is treated as the standard one. A count of 4 comes back as 4,
// which keeps the list empty and makes apply refuse.
int button_count_of(const BaseDeviceSettings& settings)
{
    const auto* s = dynamic_cast<const DALIROTNFCBtn_DeviceSettings*>(&settings);
    if (!s) return button_count;
    if (!s->bank0) return button_count;
    const optional_byte count = (*s->bank0)[button_count_cell];
    return count ? count.value() : button_count;
}

int open_button_bank(BaseDeviceSettings& edit)
{
    auto* s = dynamic_cast<DALIROTNFCBtn_DeviceSettings*>(&edit);
    if (!s) return button_count;
    // Ends without a change: the bank is only made, and an empty bank holds
    // no cell that a Write would send.
    typed_memory_bank_adapter<DRNB_DSet_MemBank> adapter(settings_bank, s, "DALIROTNFCBtn_DeviceSettings");
    // If the bank can't be had, the dialog still opens with the standard number of panels; apply
    // asks for the bank again and then returns false.
    if (!adapter.get_edit_bank_via_copy(true)) return button_count;
    return button_count_of(edit);
}

// Every check comes before the first set_bytes, so false means that no record was written. Changes
// go to settings; stored is just read.
bool apply(BaseDeviceSettings& settings, int configuration, const BaseDeviceSettings& stored)
{
    auto* s = dynamic_cast<DALIROTNFCBtn_DeviceSettings*>(&settings);
    if (!s || !valid(configuration) || button_count_of(settings) != button_count) return false;
    // Only a device whose settings hold the bank (it was read, or built
    // from a file) takes a configuration.
    const auto* held = dynamic_cast<const DALIROTNFCBtn_DeviceSettings*>(&stored);
    // The test looks at the stored settings and not at the edit copy, because open_button_bank may
    // already have made an empty bank in the edit copy.
    if (!held || !held->has_memory_bank(settings_bank)) return false;
    // Through the change-tracking adapter of the button bank: only the cells
    // the records change go back into the settings.
    typed_memory_bank_adapter<DRNB_DSet_MemBank> adapter(settings_bank, s, "DALIROTNFCBtn_DeviceSettings");
    // A bank that cannot be had ends the dialog as Cancel: an exception
    // thrown here would leave the dialog's slot and end the program.
    DRNB_DSet_MemBank* bank = adapter.get_edit_bank_via_copy(true);
    if (!bank) return false;
    for (int button = 0; button < button_count; ++button) {
        const record& r = records[configuration][button];
        // Button 0 starts at first_record_cell, button 3 at first_record_cell + 3 * record_stride.
        // The stride must not be smaller than a record, or each button would overwrite the end of
        // the one before.
        bank->set_bytes(r.data(), r.size(), first_record_cell + record_stride * static_cast<unsigned>(button));
    }
    // The records reach the settings here. open_button_bank leaves this call out, which is why
    // opening the dialog changes nothing.
    adapter.commit();
    return true;
}

}  // namespace touch_presets

namespace {

// A dialog item: named by its id and carrying it as its dialog id.
void set_item_id(QWidget* item, int id)
{
    item->setObjectName(QString::number(id));
    item->setProperty("dlg_item_id", id);
}

}  // namespace


// Both heights come from the dialog, which uses them for its label column too. With no margins or
// spacing, line r of a panel sits level with row label r.
dali_rot_nfc_preset_panel::dali_rot_nfc_preset_panel(QWidget* parent, int picture_height, int line_height)
    : QWidget(parent)
{
    apply_dialog_template(this, {dialog_id});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A plain label holds the picture: the preset pictures are shown at
    // their own size, without the picture control's clicks, hover or
    // scaling, and the column places it where the dialog item 2586 was.
    picture = new QLabel(this);
    set_item_id(picture, 2586);
    picture->setAlignment(Qt::AlignCenter);
    // Fixed even for a smaller or missing picture, so the lines below start at the same height in
    // every panel.
    picture->setFixedHeight(picture_height);
    column->addWidget(picture);
    // The lines 3039, 3037, 3038, 3040, 3041 beside the dialog's row labels.
    constexpr int line_ids[] = {3039, 3037, 3038, 3040, 3041};
    // line_ids must have an entry for each element of lines.
    for (size_t r = 0; r < lines.size(); ++r) {
        // A reference to the array slot, so the assignment below stores the label in the member.
        QLabel*& line = lines[r];
        // The dash stays visible when update_presets has no configuration to show.
        line = new QLabel(QStringLiteral("-"), this);
        set_item_id(line, line_ids[r]);
        line->setAlignment(Qt::AlignCenter);
        line->setFixedHeight(line_height);
        column->addWidget(line);
    }
}

namespace {

// The panels' width: the widest of their pictures and lines in every
// configuration, with 2 dialog units either side.
int preset_panel_width(const QWidget& dialog)
{
    // Measured with the dialog's font, so the font must be set before this is called.
    const QFontMetrics metrics(dialog.font());
    int widest = 0;
    for (int c = 0; c < touch_presets::configuration_count; ++c)
        for (int i = 0; i < touch_presets::button_count; ++i) {
            const touch_presets::button_description d = touch_presets::describe(c, i);
            const shared_picture picture = picture_registry::make_preset_picture(d.picture);
            if (picture.has_image()) widest = std::max(widest, picture.image->width());
            for (const std::wstring& line : d.lines)
                widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdWString(line)));
        }
    // With a widest item of 60 pixels and 2 units equal to 4 pixels, the width is 68. Since it
    // covers all configurations, a new selection doesn't move the panels.
    return widest + 2 * dialog_units_to_pixels_x(&dialog, 2);
}

int preset_picture_height(const QWidget& dialog)
{
    int highest = 0;
    // Covers picture numbers 0 to 8, the ones used in descriptions; a higher number there needs a
    // higher limit here.
    for (int n = 0; n <= 8; ++n) {
        const shared_picture picture = picture_registry::make_preset_picture(n);
        if (picture.has_image()) highest = std::max(highest, picture.image->height());
    }
    // Without a single loadable picture, 40 dialog units keep the space.
    return highest > 0 ? highest : dialog_units_to_pixels_y(&dialog, 40);
}

}  // namespace

// The device is stored before OnInitDialog runs, because that reads device_. It may be null.
dali_rot_touch_presets_dialog::dali_rot_touch_presets_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent)
    : QDialog(parent), device_(std::move(device))
{
    OnInitDialog();
}

void dali_rot_touch_presets_dialog::OnInitDialog()
{
    apply_dialog_template(this, {dialog_id});
    enable_theme_dialog_texture_when_themed(this);
    setWindowTitle(QStringLiteral("Standard Konfigurationen"));
    const auto du_x = [this](int units) { return dialog_units_to_pixels_x(this, units); };
    const auto du_y = [this](int units) { return dialog_units_to_pixels_y(this, units); };
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    auto* choice = new QHBoxLayout;
    auto* choice_label = new QLabel(QStringLiteral("Standard Konfigurationen:"), this);
    set_item_id(choice_label, 3033);
    choice->addWidget(choice_label);
    configurations = new QComboBox(this);
    set_item_id(configurations, 3034);
    choice->addWidget(configurations, 1);
    outer->addLayout(choice);
    outer->addSpacing(du_y(4));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    set_item_id(line, 3042);
    separator = line;
    outer->addWidget(line);
    // The panels 4 dialog units below the separator, the first 1 unit right
    // of the row labels, each directly right of the one before, 25 units of
    // margin after the last.
    outer->addSpacing(du_y(4));
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    outer->addLayout(body);
    const int picture_height = preset_picture_height(*this), line_height = du_y(10);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    // Blank space as high as a picture, so the first label lines up with the first line of the
    // panels.
    labels->addSpacing(picture_height);
    const wchar_t* row_texts[] = {L"DALI Befehl", L"Wirkbereich", L"Rotary - Mode", L"Rotary - On Cmd",
                                  L"Rotary - Off Cmd"};
    constexpr int row_ids[] = {1264, 3031, 3032, 3035, 3036};
    for (int r = 0; r < 5; ++r) {
        row_labels[static_cast<size_t>(r)] = new QLabel(QString::fromWCharArray(row_texts[r]), this);
        set_item_id(row_labels[static_cast<size_t>(r)], row_ids[r]);
        row_labels[static_cast<size_t>(r)]->setFixedHeight(line_height);
        labels->addWidget(row_labels[static_cast<size_t>(r)]);
    }
    body->addLayout(labels);
    body->addSpacing(du_x(1));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Goes to OnOK and not straight to accept, because the result depends on whether the records
    // were written.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(configurations, &QComboBox::currentIndexChanged, this, [this] { O_preset_change(); });

    // Closes the layout on both paths below. It must run after the last panel is added, since the
    // margin and stretch belong to its right.
    const auto finish = [&] {
        body->addSpacing(du_x(25));
        body->addStretch(1);
        outer->addSpacing(du_y(4));
        outer->addWidget(buttons);
    };
    // Without a device there are no panels and no list entries, and OnOK ends in reject.
    if (!device_) {
        finish();
        return;
    }
    BaseDeviceSettings* edit = get_device_settings(*device_);
    buttons_ = edit ? touch_presets::open_button_bank(*edit) : touch_presets::button_count;
    const int panel_width = preset_panel_width(*this);
    // One panel for each button the device reports, even when the count rules out a configuration;
    // the panels then keep their dashes.
    for (int i = 0; i < buttons_; ++i) {
        auto* panel = new dali_rot_nfc_preset_panel(this, picture_height, line_height);
        panel->setFixedWidth(panel_width);
        body->addWidget(panel, 0, Qt::AlignTop);
        // The dialog owns the panels as their Qt parent; the vector just points to them.
        panels.push_back(panel);
    }
    finish();
    if (buttons_ == touch_presets::button_count) {
        // Adding the first entry to an empty combo box already changes its index. Blocking the
        // signal keeps the slot from running while the list is half filled; the call after this
        // block draws the preview once.
        const QSignalBlocker quiet(configurations);
        for (int c = 0; c < touch_presets::configuration_count; ++c)
            configurations->addItem(QString::fromStdWString(touch_presets::configuration_name(c)), c);
        configurations->setCurrentIndex(0);
    }
    update_presets();
}

// Returns the configuration number stored with the entry, or -1 while the list is empty.
int dali_rot_touch_presets_dialog::selected_configuration() const
{
    return configurations->currentIndex() < 0 ? -1 : configurations->currentData().toInt();
}

void dali_rot_touch_presets_dialog::update_presets()
{
    const int configuration = selected_configuration();
    // Past this test there are exactly button_count panels and a configuration from the list, so
    // describe gets indices within its table.
    if (buttons_ != touch_presets::button_count || configuration < 0) return;
    for (int i = 0; i < static_cast<int>(panels.size()); ++i) {
        const touch_presets::button_description d = touch_presets::describe(configuration, i);
        const shared_picture picture = picture_registry::make_preset_picture(d.picture);
        // An empty pixmap clears the label, so a missing picture doesn't leave the previous
        // configuration's one on show.
        panels[static_cast<size_t>(i)]->picture->setPixmap(picture.has_image() ? QPixmap::fromImage(*picture.image)
                                                                              : QPixmap());
        for (size_t r = 0; r < 5; ++r) {
            QLabel* line = panels[static_cast<size_t>(i)]->lines[r];
            const QString text = QString::fromStdWString(d.lines[r]);
            if (line->text() != text) line->setText(text);
        }
    }
}

void dali_rot_touch_presets_dialog::OnOK()
{
    // The page's edit copy takes the records, so that edits not yet written
    // stay. When nothing was written (not five buttons, or settings that
    // hold no button bank) the dialog ends as Cancel would: ending with OK
    // would have the page mark the device changed and due for a Write, as if
    // the chosen configuration had been applied when it was not.
    BaseDeviceSettings* edit = device_ ? get_device_settings(*device_) : nullptr;
    // A non-null edit implies a non-null device_, so the order of these tests keeps
    // device_->settings from being read through a null pointer.
    if (edit && device_->settings && touch_presets::apply(*edit, selected_configuration(), *device_->settings))
        accept();
    else
        reject();
}

// Blocks until the dialog closes. Returns 1 only when OK was pressed and the records were written,
// otherwise 0.
int open_touch_presets_dialog(QWidget& parent, const std::shared_ptr<CDALIDevice>& device)
{
    dali_rot_touch_presets_dialog dialog(device, &parent);
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}
