/*
 * Shows and edits the settings of one LED driver family on a page with five tabs, each filled from
 * an edit copy of the device's settings. A read asks the device for the base values, the groups
 * and the tab in question, stores them with validity bits, and the tab then loads what those bits
 * say is known. A write goes the other way: the shown tab stores its controls into the edit copy,
 * and the page sends that tab's part over the bus. Changing tabs first settles unsaved edits, then
 * reads the new tab, and only then shows it.
 */
#include "configurator/pages/multi_controller/nor/nor_page.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabBar>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <initializer_list>

#include "configurator/adapters/edit_settings.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/shared/item_ids.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/multi_controller/nor/nor_bus.h"
#include "configurator/pages/shared/username_password_dialog.h"
#include "configurator/settings/nor_settings.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

using S = DALINor_DeviceSettings;
using dali_utilities::DALI;

namespace nor_page {

// The length of the progress display for a read, which do_read_device sets before the first frame.
// The DT0 tab has the longest read, then the corridor; the other three tabs share one value.
int read_steps(int tab) { return tab == dt0 ? 36 : tab == corridor ? 20 : 10; }

namespace {

// The pattern must take exactly one double. The results stay far below the 64 characters of the
// buffer, as the callers pass percentages and fade times with at most three decimals.
std::wstring format(const wchar_t* pattern, double value)
{
    wchar_t buffer[64];
    std::swprintf(buffer, 64, pattern, value);
    return buffer;
}

// Small levels get a third decimal, because neighbouring dim levels differ by less than a
// hundredth of a percent: 0.1 gives "0.100", while 50 gives "50.00".
std::wstring percent_text(double percent) { return format(percent < 2 ? L"%.3f" : L"%.2f", percent); }

// The whole text as a decimal integer.
std::optional<long> whole_number(const std::wstring& text)
{
    // An empty text is refused here, as is one of more than 20 characters, the length the lifetime
    // field allows.
    if (text.empty() || text.size() > 20) return std::nullopt;
    wchar_t* end = nullptr;
    // wcstol skips leading blanks and takes a sign. A number too large for a long comes back as
    // the largest or smallest long, which both callers then clamp into their own range.
    const long v = std::wcstol(text.c_str(), &end, 10);
    // Refused when no digit was read or when something follows the number: "MASK", "12.5" and "12
    // " all give no value, so a fraction is never silently cut off.
    if (end == text.c_str() || *end != 0) return std::nullopt;
    return v;
}

}  // namespace

// Takes a slider position, so an int: 255 is shown as MASK, the DALI value for "no level", and a
// negative position counts as 0. The limit also keeps the cast to uint8_t from wrapping.
std::wstring level_text(int level)
{
    if (level > 254) return L"MASK";
    return percent_text(DALI::arc_power_to_percent(static_cast<uint8_t>(level < 0 ? 0 : level)));
}

// Code 0 has no time of its own and gets words instead of a number; the codes above it are turned
// into seconds with one decimal.
std::wstring fade_text(int code)
{
    if (code <= 0) return L"no fade";
    return format(L"%.1f", DALI::fade_time_seconds(static_cast<uint8_t>(code)));
}

// The CLO intensity is a fraction of 256, not a DALI arc power level, so it is linear: 128 gives
// "50.00" and the highest position, 255, gives "99.61". The scale therefore never reaches 100.
std::wstring intensity_text(int position) { return percent_text(position / 256.0 * 100.0); }

// Reads a scene's text back as a level. Anything that is not a whole number, the word MASK and an
// empty field included, gives 255, which takes the device out of the scene on the next write.
// Numbers are clamped to 0..100 before the conversion, so 150 counts as 100 percent.
uint8_t scene_entry_level(const std::wstring& text)
{
    const std::optional<long> v = whole_number(text);
    if (!v) return 255;
    return DALI::percent_to_arc_power(static_cast<double>(std::clamp(*v, 0L, 100L)));
}

// The device keeps the lifetime in one byte, in steps of 500 hours. The division rounds down:
// 50000 gives 100, 1234 gives 2 (shown as 1000 after the next load), and 200000 would give 400 and
// is held at 255, which is 127500 hours. A text that is no whole number gives no value, so that
// the caller can keep the old one.
std::optional<uint8_t> lifetime_units(const std::wstring& text)
{
    const std::optional<long> v = whole_number(text);
    if (!v) return std::nullopt;
    return static_cast<uint8_t>(std::clamp(*v / 500, 0L, 255L));
}

}  // namespace nor_page

namespace {

// A check box that looks and acts as a push button which stays pressed
// while checked: the whole button takes the click.
class push_like_check_box : public QCheckBox {
public:
    push_like_check_box(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}
    // The caption and the button's frame: without the style's wide minimum
    // for text buttons, so that the row of eight fits the property view.
    QSize sizeHint() const override
    {
        // The style and the font have to be settled before they are measured; a size hint can be
        // asked for before the widget was ever shown.
        ensurePolished();
        QStyleOptionButton option = button_option();
        QSize caption = fontMetrics().size(Qt::TextShowMnemonic, text());
        // One-digit captions are given the width of two digits, so that the buttons 0 to 9 are as
        // wide as 10 to 15.
        caption.setWidth(std::max(caption.width(), fontMetrics().horizontalAdvance(QStringLiteral("00"))));
        // Only the height of the style's answer is kept; the width is replaced below by the
        // caption plus margin and frame.
        QSize padded = style()->sizeFromContents(QStyle::CT_PushButton, &option, caption, this);
        const int frame = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) +
                          2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        padded.setWidth(caption.width() + frame);
        return padded;
    }
    // Keeps a layout from squeezing the button below its caption.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // A plain check box takes clicks only on its indicator and label, which are not what is
    // painted here.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        painter.drawControl(QStyle::CE_PushButton, button_option());
    }

private:
    // Builds the push button's drawing state from the check box. Checked and currently held down
    // look the same, so the button goes in at the press and stays in when the click has checked
    // it.
    QStyleOptionButton button_option() const
    {
        QStyleOptionButton option;
        option.initFrom(this);
        option.text = text();
        option.state |= (isChecked() || isDown()) ? QStyle::State_On | QStyle::State_Sunken : QStyle::State_Raised;
        return option;
    }
};


// The id becomes the object name, from which with_item_ids later derives the item id. The slider
// starts at 0 and no signal is connected yet, so setting the range marks nothing as changed.
QSlider* make_slider(QWidget* parent, const char* id, int max)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(id);
    s->setRange(0, max);
    return s;
}

// A display field for the value of a slider or for a value that is only read; it is read-only, so
// its text can change only through the code.
QLineEdit* make_text(QWidget* parent, const char* id)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(id);
    e->setReadOnly(true);
    e->setMaximumWidth(80);
    return e;
}

// A row of label, slider, text and unit in a grid; the row's widgets go
// into one container so that they are enabled together. The label and the
// unit carry their dialog ids as object names, where given.
QWidget* slider_row(QWidget* parent, const QString& label, QSlider* slider, QWidget* text, const QString& unit,
                    const char* label_id = nullptr, const char* unit_id = nullptr)
{
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(label, row);
    caption->setMinimumWidth(110);
    if (label_id) caption->setObjectName(label_id);
    l->addWidget(caption);
    // The slider and the text come in with another parent; moving them into the row lets the row's
    // enabled state govern them.
    slider->setParent(row);
    l->addWidget(slider, 1);
    text->setParent(row);
    l->addWidget(text);
    if (!unit.isEmpty()) {
        auto* u = new QLabel(unit, row);
        if (unit_id) u->setObjectName(unit_id);
        l->addWidget(u);
    }
    return row;
}

// The family names its controls by their dialog ids (object names); they
// carry the ids as the program's other pages' controls do, too.
template <class T> T* with_item_ids(T* window)
{
    // Works on the controls that exist at this moment, so it must be called after the window has
    // been fully built.
    carry_item_ids_from_names(window);
    return window;
}

// Holds for less than a day, after which QTime starts again at 0. The longest corridor time, 65535
// seconds, gives 18:12:15.
QTime seconds_to_time(int seconds) { return QTime(0, 0).addSecs(seconds); }

// Null for null and for the settings of another device family; the callers test for that before
// they touch a value.
DALINor_DeviceSettings* nor_of(BaseDeviceSettings* s) { return dynamic_cast<DALINor_DeviceSettings*>(s); }

}  // namespace

// ---- password dialog ----

DALINorPasswordDialog::DALINorPasswordDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("285");
    apply_dialog_template(this, {template_id, 0, 0, nullptr, 0});
    setWindowTitle(QStringLiteral("Please enter the password"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Password:"), this));
    edit = new QLineEdit(this);
    edit->setObjectName("1698");
    edit->setEchoMode(QLineEdit::Password);
    row->addWidget(edit, 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // QDialog::accept is virtual, so this connection ends in the override below and with it in
    // OnOK, where the password is taken from the field.
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Has to follow the creation of the edit field and the buttons, which it looks up by name.
    with_item_ids(this);
    OnInitDialog();
}

void DALINorPasswordDialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
}

void DALINorPasswordDialog::accept() { OnOK(); }

// Covers the dialog that is cancelled or whose password was never taken: neither the string nor
// the field keeps the characters.
DALINorPasswordDialog::~DALINorPasswordDialog()
{
    wipe_secret(password_);
    if (edit) edit->clear();
}

void DALINorPasswordDialog::OnOK()
{
    // The device compares bytes: the characters go out as Latin-1, at most 49.
    const QString typed = edit->text().left(static_cast<int>(nor_bus::password_limit));
    // Latin-1 has one byte per character, so the limit of 49 characters is a limit of 49 bytes as
    // well.
    QByteArray bytes = typed.toLatin1();
    password_.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    // The string now has its own copy, so the temporary bytes can be overwritten before they are
    // freed.
    bytes.fill('\0');
    edit->clear();
    // Calls the base version by name: a plain accept() would come back here through the override
    // and never end.
    QDialog::accept();
}

// Hands the password over once; a second call returns an empty string. From here on the caller
// owns the characters and has to wipe them.
std::string DALINorPasswordDialog::take_password()
{
    std::string out = std::move(password_);
    password_.clear();
    return out;
}

// On Cancel the answer is false and the caller's string is left as it was. True means only that OK
// was pressed: the password may be empty and nothing has been compared with the device yet.
bool ask_nor_password(QWidget* parent, std::string& password)
{
    DALINorPasswordDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    password = dialog.take_password();
    return true;
}

// ---- tab base ----

nor_tab::nor_tab(CommonDeviceMainPage* page, QWidget* parent, int i) : panel_base(page, parent), index(i) {}

// The page's edit copy, not the values held by the device object. It is null when there are no
// settings or they belong to another family.
DALINor_DeviceSettings* nor_tab::edit() const { return nor_of(get_device_settings()); }

// Called by the handlers of the controls. Sliders report a value set by the program just as one
// set by the user, so the loads raise loading_ to keep their own changes from marking the page as
// modified.
void nor_tab::changed()
{
    if (!loading_) notify_modified();
}

// ---- DALI DT0 ----

DALINorDT0Page::DALINorDT0Page(CommonDeviceMainPage* page, QWidget* parent) : nor_tab(page, parent, nor_page::dt0)
{
    apply_dialog_template(this, {283, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    auto* gbox = new QGroupBox(QString::fromWCharArray(L" Gruppenzugehörigkeit "), this);
    gbox->setObjectName("1000");
    group_box_ = gbox;
    auto* grid = new QGridLayout(gbox);
    // Two rows of eight: group 10 has the id 2050 and sits in row 1, column 2.
    for (int n = 0; n < 16; ++n) {
        QCheckBox* b = new push_like_check_box(QString::number(n), gbox);
        b->setObjectName(QString::number(2040 + n));
        groups[n] = b;
        grid->addWidget(b, n / 8, n % 8);
        // The clicked signal comes only from the user, not from setChecked, so loading the groups
        // cannot send them to the device.
        QObject::connect(b, &QCheckBox::clicked, this, [this] { group_clicked(); });
    }
    layout->addWidget(gbox);

    auto* sbox = new QGroupBox(QStringLiteral(" Szenen- Lichtpegel [0..100%], MASK "), this);
    sbox->setObjectName("1017");
    scene_box_ = sbox;
    auto* sgrid = new QGridLayout(sbox);
    // Two blocks of eight rows, each three columns wide, with three consecutive ids per scene.
    // Scene 9 is in row 1 from column 3 on, with 1045 for the box, 1046 for the level and 1047 for
    // the unit.
    for (int n = 0; n < 16; ++n) {
        auto* b = new QCheckBox(QString::number(n), sbox);
        b->setObjectName(QString::number(1018 + 3 * n));
        auto* e = new QLineEdit(sbox);
        e->setObjectName(QString::number(1019 + 3 * n));
        e->setMaximumWidth(60);
        scene_boxes[n] = b;
        scene_edits[n] = e;
        const int column = (n / 8) * 3;
        sgrid->addWidget(b, n % 8, column);
        sgrid->addWidget(e, n % 8, column + 1);
        auto* unit = new QLabel(QStringLiteral("%"), sbox);
        unit->setObjectName(QString::number(1020 + 3 * n));
        scene_units[n] = unit;
        sgrid->addWidget(unit, n % 8, column + 2);
        QObject::connect(b, &QCheckBox::clicked, this, [this, n] { scene_clicked(n); });
        // A typed level marks the page as well: unmarked, it would be lost
        // without a question when the user leaves the page.
        QObject::connect(e, &QLineEdit::textEdited, this, [this] { changed(); });
    }
    layout->addWidget(sbox);

    auto* pbox = new QGroupBox(QStringLiteral(" DALI Parameter "), this);
    pbox->setObjectName("2056");
    parameter_box_ = pbox;
    auto* plist = new QVBoxLayout(pbox);
    // MIN and MAX end at 254, the highest real level. The power-on level goes one further, as MASK
    // is a choice there. The fade codes are four bits wide.
    min_level = make_slider(pbox, "2070", 254);
    max_level = make_slider(pbox, "2071", 254);
    power_on = make_slider(pbox, "2072", 255);
    fade_time = make_slider(pbox, "2074", 15);
    fade_rate = make_slider(pbox, "2075", 15);
    const char* text_ids[] = {"1212", "1069", "1075", "1080", "1083"};
    for (size_t i = 0; i < 5; ++i) slider_texts[i] = make_text(pbox, text_ids[i]);
    rows_[0] = slider_row(pbox, QStringLiteral("MIN Level"), min_level, slider_texts[0], QStringLiteral("%"), "1074", "1492");
    rows_[1] = slider_row(pbox, QStringLiteral("MAX Level"), max_level, slider_texts[1], QStringLiteral("%"), "1071", "1493");
    rows_[2] = slider_row(pbox, QStringLiteral("Power On Level"), power_on, slider_texts[2], QStringLiteral("%"), "1077", "1494");
    rows_[3] = slider_row(pbox, QStringLiteral("Fade Time"), fade_time, slider_texts[3], QStringLiteral("s"), "1084", "1490");
    rows_[4] = slider_row(pbox, QStringLiteral("Fade Rate"), fade_rate, slider_texts[4], QStringLiteral("step/s"), "1086", "1491");
    for (QWidget* r : rows_) plist->addWidget(r);
    // One handler serves all five sliders, since update_texts rewrites all the texts anyway. It is
    // connected after the rows exist, so it finds each text it writes.
    for (QSlider* s : {min_level, max_level, power_on, fade_time, fade_rate})
        QObject::connect(s, &QSlider::valueChanged, this, [this] {
            update_texts();
            changed();
        });
    layout->addWidget(pbox);
    layout->addStretch(1);
}

void DALINorDT0Page::update_texts()
{
    slider_texts[0]->setText(QString::fromStdWString(nor_page::level_text(min_level->value())));
    slider_texts[1]->setText(QString::fromStdWString(nor_page::level_text(max_level->value())));
    slider_texts[2]->setText(QString::fromStdWString(nor_page::level_text(power_on->value())));
    slider_texts[3]->setText(QString::fromStdWString(nor_page::fade_text(fade_time->value())));
    const int rate = fade_rate->value();
    // Code 0 is no usable fade rate: write_dt0 accepts 1 to 15 only.
    slider_texts[4]->setText(rate <= 0 ? QStringLiteral("not app")
                                       : QString::asprintf("%.1f", DALI::fade_rate_steps(static_cast<uint8_t>(rate))));
}

// Brings one scene's box, text and unit in line with the edit copy, where 255 stands for "not in
// this scene". Without settings the scene is shown as not a member. The text is a whole
// percentage, the form scene_entry_level reads back.
void DALINorDT0Page::show_scene(int n)
{
    const S* s = edit();
    const uint8_t level = s ? s->scene_levels[static_cast<size_t>(n)] : 255;
    const bool member = level != 255;
    scene_boxes[n]->setChecked(member);
    scene_edits[n]->setEnabled(member);
    scene_units[n]->setEnabled(member);
    scene_edits[n]->setText(member ? QString::asprintf("%.0f", DALI::arc_power_to_percent(level)) : QStringLiteral("MASK"));
}

// Changes the edit copy first and then shows it, so that box and text cannot disagree. The former
// level is not remembered: clearing the box of a scene and setting it again gives 254.
void DALINorDT0Page::scene_clicked(int n)
{
    S* s = edit();
    if (!s) return;
    uint8_t& level = s->scene_levels[static_cast<size_t>(n)];
    if (scene_boxes[n]->isChecked()) {
        // A member needs a real level, because 255 would mean removal from the scene; it starts at
        // full output.
        if (level == 255) level = 254;
    } else {
        level = 255;
    }
    show_scene(n);
    changed();
}

// Groups do not wait for the tab's write: a click hands the check boxes to the page at once, so
// the tab is not marked as changed. Afterwards the edit copy takes over the groups the device
// object then holds.
void DALINorDT0Page::group_clicked()
{
    if (loading_ || !parent_page) return;
    parent_page->write_groups_from_checkboxes(groups);
    if (const std::shared_ptr<CDALIDevice> device = get_device())
        if (S* s = edit()) s->set_groups(device->groups);
}

// Every row shows the edit copy, the groups and levels too: it is the
// device's settings after each read, and it keeps what the user moved on
// this tab when another tab was shown in between. Loaded from the device's
// settings, a slider moved and not yet written would go back to the read
// value when the page is shown again, and the next write would send that.
void DALINorDT0Page::load_from_settings(int)
{
    const S* s = edit();
    if (!s) return;
    // From here to the reset at the end, slider signals still refresh the texts but do not mark
    // the page.
    loading_ = true;
    const bool groups_known = s->validity.test(S::groups_bit);
    group_box_->setEnabled(groups_known);
    // Bit n of the mask is group n: with 0x0005 the buttons 0 and 2 are pressed. With unknown
    // groups none is, so a leftover mask is not shown as the device's.
    for (int n = 0; n < 16; ++n) groups[n]->setChecked(groups_known && (s->groups >> n & 1));
    const bool scenes = s->validity.test(S::scenes_bit);
    scene_box_->setEnabled(scenes);
    for (int n = 0; n < 16; ++n) {
        if (scenes) {
            show_scene(n);
        } else {
            // The levels in the edit copy stay untouched here; only the display is emptied.
            scene_boxes[n]->setChecked(false);
            scene_edits[n]->clear();
        }
    }
    // The order must match rows_ and slider_texts (MIN, MAX, power-on, fade time, fade rate), as
    // the loop below uses one index for all three. The fade codes are cut to four bits to fit the
    // sliders.
    const struct {
        QSlider* slider;
        unsigned bit;
        int value;
    } rows[] = {{min_level, S::min_level_bit, s->min_level},
                {max_level, S::max_level_bit, s->max_level},
                {power_on, S::power_on_level_bit, s->power_on_level},
                {fade_time, S::fade_time_bit, s->fade_time & 0x0F},
                {fade_rate, S::fade_rate_bit, s->fade_rate & 0x0F}};
    for (size_t i = 0; i < 5; ++i) {
        const bool known = s->validity.test(rows[i].bit);
        rows_[i]->setEnabled(known);
        // A slider has no position outside its range: an unknown value puts
        // it at its lowest end (0), out of use, with its text emptied.
        rows[i].slider->setValue(known ? rows[i].value : 0);
    }
    // Needed although the sliders call it as well: a slider set to the position it already has
    // sends no signal. The clearing comes afterwards, because this call fills the texts of unknown
    // values too.
    update_texts();
    for (size_t i = 0; i < 5; ++i)
        if (!rows_[i]->isEnabled()) slider_texts[i]->clear();
    loading_ = false;
    // What is on screen now equals the edit copy, so nothing is left to store.
    modified = false;
}

// Copies every control, those out of use included. An unknown slider thus stores its 0 and an
// unknown scene 255; that stays harmless because write_dt0 sends a group of values only when its
// validity bit is set.
bool DALINorDT0Page::store_to_settings(int)
{
    S* s = edit();
    if (!s) return true;
    for (int n = 0; n < 16; ++n)
        s->scene_levels[static_cast<size_t>(n)] =
            scene_boxes[n]->isChecked() ? nor_page::scene_entry_level(scene_edits[n]->text().toStdWString()) : 255;
    s->max_level = static_cast<uint8_t>(max_level->value());
    s->min_level = static_cast<uint8_t>(min_level->value());
    s->power_on_level = static_cast<uint8_t>(power_on->value());
    s->fade_time = static_cast<uint8_t>(fade_time->value() & 0x0F);
    s->fade_rate = static_cast<uint8_t>(fade_rate->value() & 0x0F);
    return true;
}

// Takes the tab out of use without touching the settings. Unchecking and clearing by program raise
// neither clicked nor textEdited, so the page is not marked by it.
void DALINorDT0Page::disable_controls()
{
    group_box_->setEnabled(false);
    scene_box_->setEnabled(false);
    for (int n = 0; n < 16; ++n) {
        scene_boxes[n]->setChecked(false);
        scene_edits[n]->clear();
    }
    parameter_box_->setEnabled(false);
    for (QWidget* r : rows_) r->setEnabled(false);
}

// Enables everything without looking at the validity bits; load_from_settings is what takes
// unknown values out of use again.
void DALINorDT0Page::enable_controls()
{
    group_box_->setEnabled(true);
    scene_box_->setEnabled(true);
    parameter_box_->setEnabled(true);
    for (QWidget* r : rows_) r->setEnabled(true);
}

// ---- CLO and OTL ----

DALICLO_OTLPage::DALICLO_OTLPage(CommonDeviceMainPage* page, QWidget* parent) : nor_tab(page, parent, nor_page::clo)
{
    apply_dialog_template(this, {284, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    // Two containers, because the tab's values come from two memory banks with a validity bit
    // each: the operating hours can be known while the CLO values are not, and the other way
    // round.
    clo_box_ = new QWidget(this);
    auto* clo = new QVBoxLayout(clo_box_);
    clo->setContentsMargins(0, 0, 0, 0);
    constant_light = new QCheckBox(QString::fromWCharArray(L"Konstante Intensität"), clo_box_);
    constant_light->setObjectName("1580");
    optical_feedback = new QCheckBox(QString::fromWCharArray(L"Optische Rückmeldung "), clo_box_);
    optical_feedback->setObjectName("1581");
    clo->addWidget(constant_light);
    clo->addWidget(optical_feedback);
    auto* ibox = new QGroupBox(QStringLiteral("Gefordere Intensität"), clo_box_);
    ibox->setObjectName("1691");
    auto* irow = new QHBoxLayout(ibox);
    intensity = make_slider(ibox, "1689", 255);
    // The usable range is 128 to 255, which intensity_text shows as 50.00 to 99.61 percent.
    intensity->setMinimum(128);
    intensity_text = make_text(ibox, "1690");
    irow->addWidget(intensity, 1);
    irow->addWidget(intensity_text);
    auto* intensity_unit = new QLabel(QStringLiteral("%"), ibox);
    intensity_unit->setObjectName("1692");
    irow->addWidget(intensity_unit);
    clo->addWidget(ibox);
    auto* lrow = new QHBoxLayout;
    auto* lifetime_label = new QLabel(QStringLiteral("Erwartete LED Lebensdauer:"), clo_box_);
    lifetime_label->setObjectName("1697");
    lrow->addWidget(lifetime_label);
    lifetime = new QLineEdit(clo_box_);
    lifetime->setObjectName("1567");
    // The same length as whole_number accepts.
    lifetime->setMaxLength(20);
    lrow->addWidget(lifetime);
    auto* lifetime_unit = new QLabel(QStringLiteral("h"), clo_box_);
    lifetime_unit->setObjectName("1696");
    lrow->addWidget(lifetime_unit);
    clo->addLayout(lrow);
    layout->addWidget(clo_box_);

    hours_box_ = new QWidget(this);
    auto* hrow = new QHBoxLayout(hours_box_);
    hrow->setContentsMargins(0, 0, 0, 0);
    auto* hours_label = new QLabel(QStringLiteral("LED Brenndauer:"), hours_box_);
    hours_label->setObjectName("1693");
    hrow->addWidget(hours_label);
    operating_hours = make_text(hours_box_, "1565");
    hrow->addWidget(operating_hours);
    auto* hours_unit = new QLabel(QStringLiteral("h"), hours_box_);
    hours_unit->setObjectName("1694");
    hrow->addWidget(hours_unit);
    reset = new QPushButton(QString::fromWCharArray(L"LED-Brenndauer zurücksetzen"), hours_box_);
    reset->setObjectName("1695");
    hrow->addWidget(reset);
    layout->addWidget(hours_box_);
    layout->addStretch(1);

    QObject::connect(constant_light, &QCheckBox::clicked, this, [this] { changed(); });
    QObject::connect(optical_feedback, &QCheckBox::clicked, this, [this] { changed(); });
    QObject::connect(lifetime, &QLineEdit::textEdited, this, [this] { changed(); });
    QObject::connect(intensity, &QSlider::valueChanged, this, [this](int v) {
        intensity_text->setText(QString::fromStdWString(nor_page::intensity_text(v)));
        changed();
    });
    QObject::connect(reset, &QPushButton::clicked, this, [this] { reset_operating_time(); });
}

void DALICLO_OTLPage::load_from_settings(int)
{
    const S* s = edit();
    if (!s) return;
    loading_ = true;
    const bool clo = s->validity.test(S::clo_bit);
    clo_box_->setEnabled(clo);
    if (clo) {
        constant_light->setChecked(s->options & S::constant_light);
        optical_feedback->setChecked(s->options & S::optical_feedback);
        // A value below the slider's range is shown at its lower end, 128, and the next store puts
        // that 128 into the edit copy.
        intensity->setValue(s->clo_intensity < 128 ? 128 : s->clo_intensity);
        // The reverse of lifetime_units: 100 is shown as 50000 and is read back as 100.
        lifetime->setText(QString::number(unsigned{s->led_lifetime} * 500));
        // Set directly as well, because the slider sends no signal when the loaded value is where
        // it already stands, as with 128 on the first load.
        intensity_text->setText(QString::fromStdWString(nor_page::intensity_text(intensity->value())));
    }
    const bool hours = s->validity.test(S::operating_hours_bit);
    hours_box_->setEnabled(hours);
    operating_hours->setText(hours ? QString::number(s->led_operating_hours) : QString());
    loading_ = false;
    modified = false;
}

bool DALICLO_OTLPage::store_to_settings(int)
{
    S* s = edit();
    if (!s) return true;
    // The options byte, bank 4 location 3, is shared with the corridor, emergency and
    // further-settings tabs. Only this tab's two bits are cleared and set again; writing a fresh
    // byte would switch off the other tabs' functions.
    uint8_t options = s->options & ~(S::constant_light | S::optical_feedback);
    if (constant_light->isChecked()) options |= S::constant_light;
    if (optical_feedback->isChecked()) options |= S::optical_feedback;
    s->options = options;
    s->clo_intensity = static_cast<uint8_t>(intensity->value());
    // A text that is no whole number leaves the lifetime as it was, without stopping the store.
    if (const std::optional<uint8_t> units = nor_page::lifetime_units(lifetime->text().toStdWString()))
        s->led_lifetime = *units;
    return true;
}

void DALICLO_OTLPage::disable_controls()
{
    clo_box_->setEnabled(false);
    hours_box_->setEnabled(false);
}

void DALICLO_OTLPage::enable_controls()
{
    clo_box_->setEnabled(true);
    hours_box_->setEnabled(true);
}

// Asks for the password, runs the reset on a worker and reports how it ended. It acts on the
// device at once and takes no part in the tab's store and write.
void DALICLO_OTLPage::reset_operating_time()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !parent_page) return;
    std::string password;
    // A callback set in ask_password takes the place of the dialog.
    const bool given = ask_password ? ask_password(password) : ask_nor_password(this, password);
    if (!given) return;
    // Starts as failed and is set only by the worker, so an action that never gets to the reset
    // cannot be taken for a success.
    nor_bus::reset_result result = nor_bus::reset_result::failed;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"LED-Brenndauer wird zurückgesetzt…", bus_action::on(*device, "Resetting the LED operating time"),
        [&](bus_action_progress&) {
            // On a worker holding the bus's I/O token, so that no other
            // sequence's frames fall between the unlock and the relock.
            // The other devices stay quiet (and a bridge in its I/O mode)
            // from the password check to the last relock.
            const device_io_session session(device, true);
            result = nor_bus::reset_lamp_time(*device, password);
        });
    // Before the returns below, so that the password is gone whichever way the action ended.
    wipe_secret(password);
    // The result counts only when the action ran to its end; otherwise no further message is shown
    // here.
    if (end != bus_action_end::done) return;
    if (result == nor_bus::reset_result::refused) {
        app_message_box(page_text(665, L"Password not accepted!"), MB_OK | MB_ICONWARNING, 0, this);
        return;
    }
    if (result == nor_bus::reset_result::failed) {
        app_message_box(L"Lamp time reset failed!", MB_OK | MB_ICONWARNING, 0, this);
        return;
    }
    // The hours on screen are still the old ones, so the page is told to read the device again
    // instead of simply showing 0.
    post_read_command(parent_page);
}

// ---- corridor ----

DALI_Nor_CorridorPage::DALI_Nor_CorridorPage(CommonDeviceMainPage* page, QWidget* parent)
    : nor_tab(page, parent, nor_page::corridor)
{
    apply_dialog_template(this, {286, 0, 0, nullptr, 0});
    auto* outer = new QHBoxLayout(this);
    auto* layout = new QVBoxLayout;
    outer->addLayout(layout, 1);
    // The corridor function's picture beside the steps.
    picture = new CPictureCtrl(this);
    picture->setObjectName("1983");
    picture->set_picture_and_fit(nor_page::corridor_picture, true);
    outer->addWidget(picture, 0, Qt::AlignTop | Qt::AlignHCenter);
    active = new QCheckBox(QStringLiteral("Aktiviere Korridorfunktion"), this);
    active->setObjectName("1723");
    layout->addWidget(active);
    const char* fade_ids[] = {"1699", "1709", "1718"};
    const char* fade_text_ids[] = {"1701", "1710", "1724"};
    const char* level_ids[] = {"1703", "1712", "1721"};
    const char* level_text_ids[] = {"1704", "1713", "1722"};
    const char* time_ids[] = {"1706", "1715"};
    const char* picker_ids[] = {"1735", "1736"};
    // The captions and units of the rows.
    const char* fade_label_ids[] = {"1700", "1708", "1717"};
    const char* fade_unit_ids[] = {"1490", "1493", "1496"};
    const char* level_label_ids[] = {"1702", "1711", "1720"};
    const char* level_unit_ids[] = {"1491", "1494", "1497"};
    const char* time_label_ids[] = {"1705", "1714"};
    // Three steps with a fade time and a level each; only the first two have a duration, as
    // nothing follows the third. The texts alternate: texts[2n] belongs to the fade of step n and
    // texts[2n + 1] to its level.
    for (int n = 0; n < 3; ++n) {
        fades[n] = make_slider(this, fade_ids[n], 15);
        texts[2 * n] = make_text(this, fade_text_ids[n]);
        layout->addWidget(slider_row(this, QStringLiteral("f%1  ").arg(n + 1), fades[n], texts[2 * n], QStringLiteral("s"),
                                     fade_label_ids[n], fade_unit_ids[n]));
        levels[n] = make_slider(this, level_ids[n], 254);
        texts[2 * n + 1] = make_text(this, level_text_ids[n]);
        layout->addWidget(slider_row(this, QStringLiteral("L%1  ").arg(n + 1), levels[n], texts[2 * n + 1],
                                     QStringLiteral("%"), level_label_ids[n], level_unit_ids[n]));
        if (n < 2) {
            // The duration is 16 bits of seconds. The picker's upper limit, 18:12:15, is the same
            // 65535 seconds, so each position of the one can be shown by the other.
            times[n] = make_slider(this, time_ids[n], 65535);
            pickers[n] = new QTimeEdit(this);
            pickers[n]->setObjectName(picker_ids[n]);
            pickers[n]->setDisplayFormat(QStringLiteral("HH:mm:ss"));
            pickers[n]->setTimeRange(QTime(0, 0), QTime(18, 12, 15));
            pickers[n]->setTime(QTime(0, 0));
            layout->addWidget(
                slider_row(this, QStringLiteral("t%1  ").arg(n + 1), times[n], pickers[n], QString(), time_label_ids[n]));
            // Connected after the first setTime, so building the tab does not run the handler.
            QObject::connect(pickers[n], &QTimeEdit::timeChanged, this, [this, n] { picker_changed(n); });
        }
    }
    layout->addStretch(1);
    QObject::connect(active, &QCheckBox::clicked, this, [this] { changed(); });
    for (QSlider* s : {fades[0], fades[1], fades[2], levels[0], levels[1], levels[2], times[0], times[1]})
        QObject::connect(s, &QSlider::valueChanged, this, [this] {
            update_texts();
            changed();
        });
}

// Derives all texts and both pickers from the sliders, which hold the values that are stored.
void DALI_Nor_CorridorPage::update_texts()
{
    for (int n = 0; n < 3; ++n) {
        texts[2 * n]->setText(QString::fromStdWString(nor_page::fade_text(fades[n]->value())));
        texts[2 * n + 1]->setText(QString::fromStdWString(nor_page::level_text(levels[n]->value())));
    }
    for (int n = 0; n < 2; ++n) {
        const QTime t = seconds_to_time(times[n]->value());
        // A picker that already shows the time is left alone. That is the case when the change
        // came from the picker itself: 00:01:30 sets the slider to 90, whose signal leads here and
        // finds the same time, so the user's typing is not disturbed.
        if (pickers[n]->time() != t) {
            // Without the blocker the picker would report the new time and picker_changed would
            // set the slider again.
            const QSignalBlocker block(pickers[n]);
            pickers[n]->setTime(t);
        }
    }
}

// The picker does not store anything itself: it moves the slider, and the slider's handler does
// the rest.
void DALI_Nor_CorridorPage::picker_changed(int n)
{
    const QTime t = pickers[n]->time();
    times[n]->setValue(t.hour() * 3600 + t.minute() * 60 + t.second());
    changed();
}

void DALI_Nor_CorridorPage::load_from_settings(int)
{
    // Shown from the page's edit copy, the values Write sends: after a
    // read it equals the device's settings, and an edit not yet written
    // stays on screen instead of being hidden behind values Write would
    // not send.
    const S* s = edit();
    if (!s) return;
    loading_ = true;
    const bool known = s->validity.test(S::corridor_bit);
    // All values of this tab come with one validity bit, so the whole tab goes in or out of use.
    // When they are unknown, the controls keep their last positions.
    setEnabled(known);
    if (known) {
        active->setChecked(s->options & S::corridor_function);
        const uint8_t f[] = {s->corridor_fade_1, s->corridor_fade_2, s->corridor_fade_3};
        const uint8_t l[] = {s->corridor_level_1, s->corridor_level_2, s->corridor_level_3};
        for (int n = 0; n < 3; ++n) {
            // The device may hold bytes beyond the sliders' ranges; they are shown at the upper
            // end, and that is also what a later store puts into the edit copy.
            fades[n]->setValue(f[n] > 15 ? 15 : f[n]);
            levels[n]->setValue(l[n] > 254 ? 254 : l[n]);
        }
        times[0]->setValue(s->corridor_time_1);
        times[1]->setValue(s->corridor_time_2);
        // Also brings back pickers that disable_controls set to zero: if the slider's value did
        // not change, no signal would do it.
        update_texts();
    }
    loading_ = false;
    modified = false;
}

bool DALI_Nor_CorridorPage::store_to_settings(int)
{
    S* s = edit();
    if (!s) return true;
    // Replaces only the corridor bit of the shared options byte.
    s->options = static_cast<uint8_t>((s->options & ~S::corridor_function) | (active->isChecked() ? S::corridor_function : 0));
    s->corridor_fade_1 = static_cast<uint8_t>(fades[0]->value());
    s->corridor_level_1 = static_cast<uint8_t>(levels[0]->value());
    s->corridor_time_1 = static_cast<uint16_t>(times[0]->value());
    s->corridor_fade_2 = static_cast<uint8_t>(fades[1]->value());
    s->corridor_level_2 = static_cast<uint8_t>(levels[1]->value());
    s->corridor_time_2 = static_cast<uint16_t>(times[1]->value());
    s->corridor_fade_3 = static_cast<uint8_t>(fades[2]->value());
    s->corridor_level_3 = static_cast<uint8_t>(levels[2]->value());
    return true;
}

void DALI_Nor_CorridorPage::disable_controls()
{
    for (QTimeEdit* p : pickers) {
        // A reported time would move the slider to 0 and mark the page as changed. Blocked, only
        // the picker's display goes to zero, while the slider keeps its value.
        const QSignalBlocker block(p);
        p->setTime(QTime(0, 0));
    }
    setEnabled(false);
}

void DALI_Nor_CorridorPage::enable_controls() { setEnabled(true); }

// ---- emergency ----

DALI_Nor_EmergencyPage::DALI_Nor_EmergencyPage(CommonDeviceMainPage* page, QWidget* parent)
    : nor_tab(page, parent, nor_page::emergency)
{
    apply_dialog_template(this, {287, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    dc_detection = new QRadioButton(QStringLiteral("DC-Erkennung"), this);
    dc_detection->setObjectName("1727");
    bus_failure = new QRadioButton(QStringLiteral("Busfehler"), this);
    bus_failure->setObjectName("1728");
    layout->addWidget(dc_detection);
    layout->addWidget(bus_failure);
    dc_level = make_slider(this, "1730", 255);
    dc_text = make_text(this, "1731");
    // The object names given to the captions are needed again: set_controls_enabled finds the
    // labels by them.
    dc_row_ = slider_row(this, QStringLiteral("DC Level  "), dc_level, dc_text, QStringLiteral("%"), "1729", "1492");
    failure_level = make_slider(this, "1732", 255);
    failure_text = make_text(this, "1704");
    failure_row_ = slider_row(this, QStringLiteral("System fail  "), failure_level, failure_text, QStringLiteral("%"), "1702", "1491");
    layout->addWidget(dc_row_);
    layout->addWidget(failure_row_);
    layout->addStretch(1);
    for (QRadioButton* r : {dc_detection, bus_failure})
        QObject::connect(r, &QRadioButton::clicked, this, [this] {
            update_groups();
            changed();
        });
    for (QSlider* s : {dc_level, failure_level})
        QObject::connect(s, &QSlider::valueChanged, this, [this] {
            update_texts();
            changed();
        });
}

// The two modes exclude each other, so only the level belonging to the chosen one can be edited.
void DALI_Nor_EmergencyPage::update_groups()
{
    const bool dc = dc_detection->isChecked();
    dc_row_->setEnabled(dc);
    failure_row_->setEnabled(!dc);
}

void DALI_Nor_EmergencyPage::update_texts()
{
    dc_text->setText(QString::fromStdWString(nor_page::level_text(dc_level->value())));
    failure_text->setText(QString::fromStdWString(nor_page::level_text(failure_level->value())));
}

void DALI_Nor_EmergencyPage::load_from_settings(int)
{
    const S* s = edit();
    if (!s) return;
    loading_ = true;
    const bool known = s->validity.test(S::emergency_bit);
    set_controls_enabled(known);
    if (known) {
        const bool dc = s->options & S::emergency_by_dc;
        // Both calls are needed. The checked radio of an exclusive group cannot be unchecked
        // directly, so for bus failure the first call may do nothing, and it is the second that
        // switches the mode.
        dc_detection->setChecked(dc);
        bus_failure->setChecked(!dc);
        dc_level->setValue(s->dc_level);
        failure_level->setValue(s->system_failure_level);
        update_texts();
        // Must come before the check below: in bus-failure mode it enables the failure row, which
        // would undo the disabling for an unknown level.
        update_groups();
        // A level the device did not give cannot be edited (nor written).
        if (!s->validity.test(nor_bus::system_failure_level_bit)) {
            failure_row_->setEnabled(false);
            failure_text->clear();
        }
    }
    loading_ = false;
    modified = false;
}

// The DC level is stored in either mode. The system failure level is taken from its slider only
// when the device gave one; otherwise the slider's position is just a leftover and must not become
// a level.
bool DALI_Nor_EmergencyPage::store_to_settings(int)
{
    S* s = edit();
    if (!s) return true;
    s->options = static_cast<uint8_t>((s->options & ~S::emergency_by_dc) | (dc_detection->isChecked() ? S::emergency_by_dc : 0));
    s->dc_level = static_cast<uint8_t>(dc_level->value());
    if (s->validity.test(nor_bus::system_failure_level_bit))
        s->system_failure_level = static_cast<uint8_t>(failure_level->value());
    return true;
}

void DALI_Nor_EmergencyPage::set_controls_enabled(bool enabled)
{
    // Enabling brings back both groups; the load's mode decides which one
    // is in use.
    if (enabled)
        for (QWidget* row : {dc_row_, failure_row_}) row->setEnabled(true);
    // Each widget is named in both directions, because one that was disabled by its own call does
    // not come back when its row is enabled. The captions are looked up by name and may be
    // missing, hence the test.
    for (QWidget* w : std::initializer_list<QWidget*>{dc_detection, bus_failure, findChild<QLabel*>("1729"), dc_level,
                                                      dc_text, findChild<QLabel*>("1702"), failure_level, failure_text,
                                                      findChild<QLabel*>("1491")})
        if (w) w->setEnabled(enabled);
}

void DALI_Nor_EmergencyPage::disable_controls() { set_controls_enabled(false); }
void DALI_Nor_EmergencyPage::enable_controls() { set_controls_enabled(true); }

// ---- further settings ----

DALI_Nor_AdditionalSettingsPage::DALI_Nor_AdditionalSettingsPage(CommonDeviceMainPage* page, QWidget* parent)
    : nor_tab(page, parent, nor_page::further)
{
    apply_dialog_template(this, {288, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    push_button_dimming = new QCheckBox(QStringLiteral("Tasterdimmung enable"), this);
    push_button_dimming->setObjectName("1580");
    layout->addWidget(push_button_dimming);
    // The template's two radios for the physical minimum: hidden, without a
    // function.
    for (const auto& [id, caption] : {std::pair{"1734", "PhysicalMin=10%"}, std::pair{"1733", "PhysicalMin=15%"}}) {
        auto* radio = new QRadioButton(QString::fromUtf8(caption), this);
        radio->setObjectName(id);
        radio->hide();
        layout->addWidget(radio);
    }
    layout->addStretch(1);
    QObject::connect(push_button_dimming, &QCheckBox::clicked, this, [this] { changed(); });
}

void DALI_Nor_AdditionalSettingsPage::load_from_settings(int)
{
    const S* s = edit();
    if (!s) return;
    loading_ = true;
    const bool known = s->validity.test(S::further_settings_bit);
    push_button_dimming->setEnabled(known);
    if (known) push_button_dimming->setChecked(s->options & S::push_button_dimming);
    loading_ = false;
    modified = false;
}

bool DALI_Nor_AdditionalSettingsPage::store_to_settings(int)
{
    S* s = edit();
    if (!s) return true;
    // The same rule as on the other tabs: only this tab's bit of the shared options byte changes.
    s->options = static_cast<uint8_t>((s->options & ~S::push_button_dimming) |
                                      (push_button_dimming->isChecked() ? S::push_button_dimming : 0));
    return true;
}

void DALI_Nor_AdditionalSettingsPage::disable_controls() { push_button_dimming->setEnabled(false); }
void DALI_Nor_AdditionalSettingsPage::enable_controls() { push_button_dimming->setEnabled(true); }

// ---- the page ----

DALI_NorMainPage::DALI_NorMainPage(QWidget* parent) : CommonDeviceMainPage(parent)
{
    apply_dialog_template(this, {template_id, 0, 0, nullptr, 0});
    // The page's tabs hold all the device's settings; no level tools stand
    // beside them.
    leave_tools_area_empty();
}

// A last wipe for the case that the page goes away while a write still held the password.
DALI_NorMainPage::~DALI_NorMainPage() { wipe_secret(password_); }

namespace {

// The five tabs in order, with their string-table texts.
struct nor_tab_caption {
    int text_id;
    const wchar_t* fallback;
};
// The position in this table is the tab's index and, added to first_panel_id, its panel id, so the
// order must agree with the panels registered in install_nor_pages. The doubled ampersand is shown
// as a single one, as Qt takes a lone one for a shortcut mark.
constexpr nor_tab_caption nor_tab_captions[] = {{647, L"DALI DT0"},
                                                {648, L"CLO&&OTL"},
                                                {649, L"Bewegungssensor"},
                                                {662, L"Notlichtbetrieb"},
                                                {663, L"Weitere Geräteeinstellung "}};

}  // namespace

bool DALI_NorMainPage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    // The tabs are built on the first activation only; later ones find them in place. Meanwhile
    // switching_ tells create_tab_subpages that a change of the current tab comes from the
    // program, so it neither asks about edits nor starts a read.
    if (tab_bar()->count() == 0) {
        switching_ = true;
        std::vector<tab_entry> tabs;
        for (int index = 0; index < static_cast<int>(std::size(nor_tab_captions)); ++index) {
            const nor_tab_caption& c = nor_tab_captions[index];
            tabs.push_back({page_text(c.text_id, c.fallback), nor_page::first_panel_id + index});
        }
        set_tabs(tabs);
        tab_bar()->setProperty("dlg_item_id", 1175);
        switching_ = false;
    }
    return CommonDeviceMainPage::activate(id, std::move(held));
}

void DALI_NorMainPage::refresh_page()
{
    // Fetches the captions again at each refresh. The second bound matters before the first
    // activation, when the bar has no tabs yet.
    for (int index = 0; index < static_cast<int>(std::size(nor_tab_captions)) && index < tab_bar()->count(); ++index) {
        const nor_tab_caption& c = nor_tab_captions[index];
        tab_bar()->setTabText(index, QString::fromStdWString(page_text(c.text_id, c.fallback)));
    }
    CommonDeviceMainPage::refresh_page();
}

bool DALI_NorMainPage::check_device_password(const std::string& password) const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return false;
    // The bank is locked again on every way out, an accepted password too:
    // a bank unlocked for a memory write is relocked on every path out of
    // that write, so that no later frame of any tool (a WRITE MEMORY
    // LOCATION on a stale DTR1/DTR0) can change the password bank. The work
    // the password opens (the DC settings' write) runs in a session of its
    // own, which checks the password again and relocks in the same way.
    const nor_bus::password_session session(*device, password);
    return session.accepted();
}

// The values held by the device object, which a read fills and a write compares against, not the
// edit copy. The reference points into the device, so the caller has to hold the device while
// using it. Throws when no device is selected or it belongs to another family.
DALINor_DeviceSettings& DALI_NorMainPage::get_nor_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<DALINor_DeviceSettings*>(device->settings.get());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

// Goes by the panel on screen, not by the tab bar. The two differ during a tab change, when the
// bar is already on the new tab, and create_tab_subpages relies on that to learn which tab is
// being left. Without a panel, or with a foreign one, the answer is 0.
int DALI_NorMainPage::shown_tab() const
{
    const DeviceSubpageInterface* panel = shown_panel();
    const int index = panel ? panel->get_subpage_id() - nor_page::first_panel_id : 0;
    return index >= 0 && index < nor_page::tab_count ? index : 0;
}

nor_tab* DALI_NorMainPage::tab_panel(int index) const
{
    return dynamic_cast<nor_tab*>(get_panel(nor_page::first_panel_id + index));
}

void DALI_NorMainPage::select_tab(int index) { tab_bar()->setCurrentIndex(index); }

// Only the read is treated differently from the base page: it takes the same path as the read on a
// tab change, so that the page is refreshed and its modified flags are cleared afterwards.
void DALI_NorMainPage::bus_command(int command)
{
    if (command != page_command::read) {
        CommonDeviceMainPage::bus_command(command);
        return;
    }
    force_device_read = 1;
    reread();
}

void DALI_NorMainPage::read_device()
{
    // Decided before the read starts, since do_read_device works from tab_to_read_. While a tab is
    // being opened the old panel still counts as the shown one, so the tab to come takes
    // precedence; -1 means that none is being opened.
    tab_to_read_ = tab_being_opened_ >= 0 ? tab_being_opened_ : shown_tab();
    CommonDeviceMainPage::read_device();
}

// Reads in a fixed order: base values, groups, then the tab. It returns 1 only when all of them
// were read. A failure on the way keeps what was read before it, with the validity bits telling
// which values those are.
int DALI_NorMainPage::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    S& s = get_nor_settings();
    set_progress_steps(nor_page::read_steps(tab_to_read_));
    post_progress_message();
    const int base = BaseDevicePage::do_read_device();
    // The result is noted but does not end the read yet: the groups are asked for even when the
    // base values did not arrive.
    if (base)
        s.validity.set(S::base_read_bit);
    else
        s.validity.reset(S::base_read_bit);
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), 0);
    s.groups = 0;
    const std::optional<uint32_t> groups = DALI::read_device_groups(*device);
    // No answer is different from an answer of 0, which is a device in no group. Without an answer
    // the groups count as unknown and no tab is read.
    if (!groups) {
        s.validity.reset(S::groups_bit);
        return 0;
    }
    s.set_groups(*groups);
    if (!base) return 0;
    const nor_bus::progress_step step = [this] { post_progress_message(); };
    const auto read_tab = [&](int tab) {
        switch (tab) {
        case nor_page::dt0: return nor_bus::read_dt0(*device, s, step);
        case nor_page::clo: return nor_bus::read_clo(*device, s, step);
        case nor_page::corridor: return nor_bus::read_corridor(*device, s, step);
        case nor_page::emergency: return nor_bus::read_emergency(*device, s, step);
        default: return nor_bus::read_further(*device, s, step);
        }
    };
    // A batch read takes all five tabs and stops at the first that fails; an ordinary read takes
    // one.
    if (batch_read_active) {
        for (int tab = 0; tab < nor_page::tab_count; ++tab)
            if (!read_tab(tab)) return 0;
        return 1;
    }
    return read_tab(tab_to_read_) ? 1 : 0;
}

void DALI_NorMainPage::on_read_finished()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const S* s = device ? dynamic_cast<const S*>(device->settings.get()) : nullptr;
    // The tree is rebuilt only when a successful read brought known groups that differ from those
    // the tree was built with; an unchanged device costs no rebuild.
    if (operation_result != 0 && s && s->validity.test(S::groups_bit) && s->groups != get_tree_group_mask())
        rebuild_device_tree(0);
}

// Fills the settings without bus traffic. Values already read are kept; missing ones come from the
// device object where it has them, and the bank values it does not have become 0. The tests
// therefore have to come before the bits are set at the end.
void DALI_NorMainPage::on_read_skipped()
{
    CommonDeviceMainPage::on_read_skipped();
    const std::shared_ptr<CDALIDevice> device = get_device();
    S* s = device ? dynamic_cast<S*>(device->settings.get()) : nullptr;
    if (!s) return;
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), 0);
    if (!s->validity.test(S::groups_bit)) s->set_groups(device->groups);
    if (!s->validity.test(S::scenes_bit)) s->scene_levels = device->scene_levels;
    if (!s->validity.test(S::max_level_bit)) s->max_level = device->max_level;
    if (!s->validity.test(S::min_level_bit)) s->min_level = device->min_level;
    if (!s->validity.test(S::power_on_level_bit)) s->power_on_level = device->level3;
    if (!s->validity.test(S::fade_time_bit)) s->fade_time = device->fade_time;
    if (!s->validity.test(S::fade_rate_bit)) s->fade_rate = device->fade_rate;
    if (!s->validity.test(S::clo_bit)) {
        s->options = 0;
        s->clo_intensity = 0;
        s->led_lifetime = 0;
    }
    if (!s->validity.test(S::operating_hours_bit)) s->led_operating_hours = 0;
    if (!s->validity.test(S::corridor_bit)) {
        s->corridor_fade_1 = s->corridor_level_1 = s->corridor_fade_2 = s->corridor_level_2 = 0;
        s->corridor_fade_3 = s->corridor_level_3 = 0;
        s->corridor_time_1 = s->corridor_time_2 = 0;
    }
    if (!s->validity.test(S::emergency_bit)) s->dc_level = 0;
    // From now on the values count as known, so the tabs show them and allow edits. Bit 16, the
    // system failure level, is in neither range: nothing was filled in for it, so it keeps the
    // state it had.
    for (unsigned bit = 0; bit <= 7; ++bit) s->validity.set(bit);
    for (unsigned bit = 11; bit <= 15; ++bit) s->validity.set(bit);
}

void DALI_NorMainPage::write_device()
{
    // A password is good for one write only, so one left from before must not reach this one.
    wipe_secret(password_);
    if (shown_tab() == nor_page::emergency && !is_offline()) {
        const std::shared_ptr<CDALIDevice> device = get_device();
        // held is what the device is known to have, edit what the user wants. Only a difference in
        // the DC settings calls for the password, so changing just the failure level asks nothing.
        const S* held = device ? dynamic_cast<const S*>(device->settings.get()) : nullptr;
        const S* edit = device ? dynamic_cast<const S*>(get_device_settings(*device)) : nullptr;
        // The DC settings need the device password: asked now, for this
        // write only, right after the emergency tab's store (the store runs
        // only as part of a write). Cancel leaves none, and the write then
        // fails. The page holds it, as the page runs the write. An offline
        // device is not asked: its write sends nothing, so a password typed
        // would go nowhere.
        if (held && edit && nor_bus::emergency_needs_password(*edit, *held)) {
            std::string typed;
            const bool given = ask_password ? ask_password(typed) : ask_nor_password(this, typed);
            if (given) password_ = std::move(typed);
            // Clears what the dialog or callback may have left behind on Cancel, and any remains
            // after the move.
            wipe_secret(typed);
        }
    }
    CommonDeviceMainPage::write_device();
    // do_write_device reads password_, so the write must be over when the base call returns.
    wipe_secret(password_);
}

int DALI_NorMainPage::do_write_device()
{
    // An offline device gets no frames, and the write counts as successful.
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    const S& held = get_nor_settings();
    // The edit copy supplies the values to send; held serves only the emergency write, which
    // compares the two.
    const S* edit = dynamic_cast<const S*>(get_device_settings(*device));
    if (!edit) throw std::runtime_error("missing device settings");
    set_progress_steps(22);
    const nor_bus::progress_step step = [this] { post_progress_message(); };
    // Only the tab on screen is written, the same one that store_current_tab has stored.
    switch (shown_tab()) {
    case nor_page::dt0: return nor_bus::write_dt0(*device, *edit, step) ? 1 : 0;
    case nor_page::clo: return nor_bus::write_clo(*device, *edit, step) ? 1 : 0;
    case nor_page::corridor: return nor_bus::write_corridor(*device, *edit, step) ? 1 : 0;
    case nor_page::emergency:
        switch (nor_bus::write_emergency(*device, *edit, held, password_, step)) {
        case nor_bus::emergency_result::written: return 1;
        // The one failure with a text of its own, so that the user can tell a wrong password from
        // a bus fault.
        case nor_bus::emergency_result::refused: set_status_text_id(665, L"Password not accepted!"); return 0;
        // No password typed: the write fails with the page's own failure text.
        case nor_bus::emergency_result::no_password: return 0;
        default: return 0;
        }
    default: return nor_bus::write_further(*device, *edit, step) ? 1 : 0;
    }
}

// The shown tab is enough: on_tab_changing has the edits of a tab written or dropped before
// another one appears.
bool DALI_NorMainPage::store_all_subpages() { return store_current_tab(); }

bool DALI_NorMainPage::store_current_tab()
{
    DeviceSubpageInterface* panel = shown_panel();
    return !panel || panel->store_to_settings(0);
}

// False means that the tab must not change. Yes writes while the old panel is still shown, so the
// tab being left is the one that is sent. No throws the edits away, and Cancel changes nothing.
bool DALI_NorMainPage::on_tab_changing()
{
    if (switching_ || !is_modified()) return true;
    const int answer = app_message_box(page_text(618, L"Wollen Sie Ihre Änderungen zu speichern?"),
                                       MB_YESNOCANCEL | MB_ICONQUESTION, 0, this);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
        apply_changes();
        // The write can take a while, and the page may have been told to close in the meantime;
        // then no other tab is opened.
        return !closing();
    }
    // Resetting the edit copy comes along with clearing the flags: otherwise the dropped edits
    // would still be in it and could go out with a later write.
    if (const std::shared_ptr<CDALIDevice> device = get_device()) reset_edit_settings(*device);
    clear_modified_flags();
    return true;
}

void DALI_NorMainPage::create_tab_subpages()
{
    if (switching_) {
        CommonDeviceMainPage::create_tab_subpages();
        return;
    }
    // The tab bar has already moved, but the panel on screen is still the old one. Going from the
    // first tab to the third gives 0 here and 2 for next below.
    const int before = shown_tab();
    if (!on_tab_changing()) {
        // Cancel: the tab left stays, with its edits.
        const QSignalBlocker block(tab_bar());
        tab_bar()->setCurrentIndex(before);
        return;
    }
    const int next = tab_bar()->currentIndex();
    // No valid tab, or the one already shown: the panels are only brought in line, without a read.
    if (next < 0 || next >= nor_page::tab_count || next == before) {
        switching_ = true;
        CommonDeviceMainPage::create_tab_subpages();
        switching_ = false;
        return;
    }
    // The new tab is read before it is shown: no tab is seen meanwhile, so
    // that none shows values the read is about to replace.
    for (int index = 0; index < nor_page::tab_count; ++index)
        if (DeviceSubpageInterface* panel = tab_panel(index)) panel->show(false);
    // Set around the read alone. It makes read_device choose the new tab while shown_tab still
    // names the old one; left set, it would steer every later read to this tab.
    tab_being_opened_ = next;
    reread();
    tab_being_opened_ = -1;
    // A page that is closing gets no new panel.
    if (closing()) return;
    switching_ = true;
    // Also reached when the read failed: the new tab is shown then too, and the validity bits
    // decide what is in use on it.
    CommonDeviceMainPage::create_tab_subpages();
    switching_ = false;
}

// Reads and refreshes. While the device tree is being rebuilt it does nothing, flags included. The
// page is refreshed only after a successful read, but the modified flags are cleared after a
// failed one as well.
void DALI_NorMainPage::reread()
{
    if (tree_rebuild_active) return;
    read_device();
    if (closing()) return;
    if (operation_result != 0) refresh_page();
    clear_modified_flags();
}

// Both tests are needed: the device class alone covers all control gear, and only the settings'
// type tells this family apart.
bool is_nor_device(CDALIDevice& device)
{
    return device.device_class == device_class::control_gear &&
           dynamic_cast<DALINor_DeviceSettings*>(device.settings.get()) != nullptr;
}

void install_nor_pages()
{
    // Each factory is registered under the id that activate gives the tab of the same index. The
    // panel gets the page's panel area as its Qt parent, which deletes it, and its item ids are
    // set once its constructor has created all the controls.
    register_subpage_factory(nor_page::first_panel_id + nor_page::dt0, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return with_item_ids(new DALINorDT0Page(page, page->panel_area()));
    });
    register_subpage_factory(nor_page::first_panel_id + nor_page::clo, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return with_item_ids(new DALICLO_OTLPage(page, page->panel_area()));
    });
    register_subpage_factory(nor_page::first_panel_id + nor_page::corridor,
                             [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
                                 return with_item_ids(new DALI_Nor_CorridorPage(page, page->panel_area()));
                             });
    register_subpage_factory(nor_page::first_panel_id + nor_page::emergency,
                             [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
                                 return with_item_ids(new DALI_Nor_EmergencyPage(page, page->panel_area()));
                             });
    register_subpage_factory(nor_page::first_panel_id + nor_page::further,
                             [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
                                 return with_item_ids(new DALI_Nor_AdditionalSettingsPage(page, page->panel_area()));
                             });
    device_page_kind_entry entry;
    entry.kind = DALI_NorMainPage::page_kind;
    entry.template_id = DALI_NorMainPage::template_id;
    // Decides for a given device whether this page is used, by its class and settings and not by a
    // product name.
    entry.serves = [](CDALIDevice& device) { return is_nor_device(device); };
    entry.make = [] { return static_cast<BaseDevicePage*>(new DALI_NorMainPage); };
    add_device_page_kind(std::move(entry));
}
