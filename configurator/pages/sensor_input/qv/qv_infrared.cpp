/*
 * Lets the user set up the infrared receiver of a QV sensor: which remote it listens to, and what
 * each of the remote's keys does. The page shows one key at a time: show_key unpacks that key's
 * parameter table from the settings into the controls, and store_key packs the controls back into
 * the same table. Receiver mode, learning and deleting are not part of that table; they go to the
 * sensor as bus commands as soon as the user confirms them. A timer polls the receiver and passes
 * its answer to show_status, which also decides what the learn button does next. Two guards run
 * through the code: loading keeps programmatic changes from counting as edits, and current_key has
 * to match host->ir_key.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "configurator/adapters/edit_settings.h"
#include "configurator/catalogue/names.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/io/control/qv_sensor_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/pages/sensor_input/qv/qv_page.h"
#include "configurator/pages/sensor_input/shared/korrel_rows.h"
#include "configurator/pages/sensor_input/shared/sensor_command.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/features.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/message_boxes.h"

namespace {

using S = DALIQV_DeviceSettings;

// These values are sent as 25-bit frames with send_twice set, except for the status query, which
// goes out once and asks for an answer. The DTR carries the key number plus one, or the new mode
// for mode_command; stopping the learning sends none.
constexpr uint32_t mode_command = 0xFBFB80;
constexpr uint32_t learn_command = 0xFBFB81;
constexpr uint32_t stop_learning_command = 0xFBFB82;
constexpr uint32_t delete_command = 0xFBFB83;
constexpr uint32_t status_query = 0xFBFBC0;
// Offset for the item data of macro entries, which keeps them apart from the command codes 0 to 31
// in the same list: kind 8 becomes 100008.
constexpr int macro_item = 100000;

// One entry of the function list. The code is stored in the key table and serves as the item's
// data, so the entry can be found again whatever its position or language.
struct function_entry {
    int code;
    int string_id;
    const wchar_t* text;  // when the string table lacks the id
};
// Codes 11 and 12 only on sensors with feature 17.
constexpr function_entry functions[] = {
    {0, 330, L"BF0 - keine Funktion"},
    {1, 331, L"BF1 - Taster:  sendet CmdX"},
    {2, 332, L"BF2 - Taster:   CmdX, dann CmdY bei langem Tastendruck"},
    {3, 333, L"BF3 - Taster:  CmdX, dann CmdY mit Wiederh. bei langem Tastendruck"},
    {4, 335, L"BF4 - Toggletaster:  CmdX/CmdY wechselt bei jedem Tastendruck"},
    {5, 336, L"BF5 - Wechseltaster:  CmdX/CmdY in Abh. von Beleuchtungszustand"},
    {6, 337, L"BF6 - Dimmtaster:  CmdX/CmdY/UP/DOWN in Abh. von Beleuchtungszustand"},
    {7, 338, L"BF7 - Schalter:  CmdX beim Einschalten, CmdY beim Ausschalten"},
    {8, 339, L"BF8 - Wechselschalter: CmdX/CmdY in Abh. von Beleuchtungszustand"},
    {9, 340, L"BF9 - Treppenhausautomat:  CmdX und nach Verzögerungszeit CmdY"},
    {10, 334, L"BF10 - Taster:  CmdX für kurzen, CmdY mit Wiederh. bei langem Tastendruck"},
    {11, 341, L"BF11 - Taster mit Wiederholung: sendet CmdX, wiederholt CmdY"},
    {12, 431, L"BF12 - Taster:   CmdX, CmdY nach kurzer druck, wiederholt CmdX"},
};

// Codes 9 to 15 are not offered. A key that already holds one still appears, because the command
// groups are told to add missing codes.
std::vector<int> ir_codes()
{
    std::vector<int> c{sensor_command::dap_level, sensor_command::dap_mask};
    for (int k = 0; k <= 8; ++k) c.push_back(k);
    for (int k = 16; k <= 31; ++k) c.push_back(k);
    c.push_back(-1);
    return c;
}

// The receiver's state: picture 561 while its flag is set, else 560, from
// the picture data; drawn here when the program runs without pictures.
QPixmap receiver_picture(bool flag)
{
    if (g_picture_registry) {
        shared_picture picture;
        g_picture_registry->get_picture(picture, flag ? 561 : 560);
        // A registry that has no such picture falls through to the drawn circle, just as a missing
        // registry does.
        if (picture.has_image()) return QPixmap::fromImage(*picture.image);
    }
    QImage image(18, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(flag ? QColor(220, 40, 30) : QColor(200, 200, 200));
    p.drawEllipse(QRectF(2, 2, 14, 14));
    // Painting has to end before the image is converted, since the painter still holds it until
    // then.
    p.end();
    return QPixmap::fromImage(image);
}

}  // namespace

// Mode 3: the eleven-key remote's bitmap 523 with marker 562 on the key.
constexpr int eleven_key_remote = 523, eleven_key_marker = 562;
// Offsets from the picture's top left corner, indexed by key. The first ten keys form five rows of
// two; key 10 sits apart near the top.
constexpr QPoint eleven_key_points[11] = {{15, 50}, {26, 50}, {15, 56}, {26, 56}, {15, 68}, {26, 68},
                                          {15, 78}, {26, 78}, {15, 89}, {26, 89}, {25, 9}};

// Centres the picture in the widget: a width of 100 and a picture of 60 give x = 20. Painting and
// key_rect both start from this point, so clicks land where the picture is drawn. Without a
// picture it is (0, 0).
QPoint ir_remote_picture::picture_origin() const
{
    if (picture_.isNull()) return {};
    return {(width() - picture_.width()) / 2, (height() - picture_.height()) / 2};
}

// Gives a key's rectangle in widget coordinates. With a picture loaded it follows the keys in that
// picture, otherwise a drawn grid of two columns; paintEvent uses it for that grid and
// mousePressEvent for the clicks.
QRect ir_remote_picture::key_rect(int key) const
{
    if (!picture_.isNull() && (mode_ & 3) == 3 && key >= 0 && key < 11) {
        // The marker's place of the key, as its click region.
        const QPoint c = picture_origin() + eleven_key_points[key];
        // With the origin at (0, 0), key 0 covers x 13 to 22 and y 48 to 53. The key below starts
        // at y 54 and the one beside it at x 24, so neighbours do not overlap.
        return QRect(c.x() - 2, c.y() - 2, 10, 6);
    }
    if (!picture_.isNull() && key >= 0 && key < 7) {
        // The keys of the remote's picture, a little larger than drawn.
        const QPoint c = picture_origin() + QPoint(ir_remote_key_centres[key].x, ir_remote_key_centres[key].y);
        // Seven pixels to each side of the centre pixel make 15.
        return QRect(c.x() - 7, c.y() - 7, 15, 15);
    }
    // Seven keys make four rows. At a widget height of 110 a row gets (110 - 30) / 4 - 4 = 16
    // pixels, so key 3 (row 1, column 1) starts at x 47, y 38. The height stays between 14 and 26,
    // and the lower bound of one row avoids dividing by zero when there are no keys.
    const int row = key / 2, column = key % 2;
    const int rows = (count_ + 1) / 2;
    const int h = std::max(14, std::min(26, (height() - 30) / std::max(rows, 1) - 4));
    return QRect(15 + column * 32, 18 + row * (h + 4), 28, h);
}

// The picture depends on both the mode and the selected key, so this setter and set_keys each
// fetch it again before repainting.
void ir_remote_picture::set_mode(int mode)
{
    mode_ = mode;
    take_picture();
    update();
}

// A count of 0 leaves no key to draw or click; a negative selection gives no picture.
void ir_remote_picture::set_keys(int count, int selected)
{
    count_ = count;
    selected_ = selected;
    take_picture();
    update();
}

// Mode 1: key 0 is picture 181, keys 1 to 6 pictures 207 to 212. Mode 3:
// bitmap 523 marked at the key (a program without that picture draws).
void ir_remote_picture::take_picture()
{
    // Cleared first, so that a return without an image leaves paintEvent to draw the keys itself
    // instead of showing the picture of an earlier key.
    picture_ = QImage();
    if (!g_picture_registry || selected_ < 0) return;
    shared_picture shown;
    if ((mode_ & 3) == 1 && selected_ < 7) {
        g_picture_registry->get_picture(shown, selected_ == 0 ? 181 : 206 + selected_);
    } else if ((mode_ & 3) == 3 && selected_ < 11) {
        const QPoint at = eleven_key_points[selected_];
        g_picture_registry->get_marked_bitmap(shown, eleven_key_remote, eleven_key_marker, at.x(), at.y());
    }
    if (shown.has_image()) picture_ = *shown.image;
}

void ir_remote_picture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The picture already shows the selected key, so nothing is drawn on top of it.
    if (!picture_.isNull()) {
        p.drawImage(picture_origin(), picture_);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 70, 70), 1.5));
    p.setBrush(QColor(235, 235, 238));
    p.drawRoundedRect(QRectF(5, 5, width() - 10, height() - 10), 12, 12);
    for (int k = 0; k < count_; ++k) {
        const QRect r = key_rect(k);
        p.setBrush(k == selected_ ? QColor(255, 190, 60) : QColor(120, 120, 130));
        p.drawRoundedRect(r, 4, 4);
        p.setPen(k == selected_ ? Qt::black : Qt::white);
        p.drawText(r, Qt::AlignCenter, QString::number(k + 1));
        // The label changed the pen to black or white; without this the next key's outline would
        // take that colour.
        p.setPen(QPen(QColor(70, 70, 70), 1.5));
    }
}

// The first key whose rectangle holds the point is reported, and a click beside the keys does
// nothing. The widget does not change its own selection: that comes back through set_keys once the
// page has accepted the key.
void ir_remote_picture::mousePressEvent(QMouseEvent* event)
{
    for (int k = 0; k < count_; ++k)
        if (key_rect(k).contains(event->position().toPoint())) {
            if (clicked) clicked(k);
            return;
        }
}

// Number of keys the page offers for a mode byte: 0x83 gives 11, and 0x80 gives 0, the receiver
// being off.
int DALIIRProperties::keys_of_mode(int m)
{
    // The settings' IR mode carries the button count in its low two bits
    // (the bits above are the receiver's own), so a mode byte with those
    // bits set still counts by its low two.
    switch (m & 3) {
    case 1: return 7;
    case 2: return 4;
    case 3: return 11;
    default: return 0;
    }
}

// Builds the controls and connects them, but loads no settings; the lists that depend on the
// device are filled in on_show and fill_combos. Widgets and layouts belong to their Qt parents, so
// nothing here is deleted by hand.
DALIIRProperties::DALIIRProperties(DALIQVProperties* h) : qv_sensor_subpage(h, qv_page::infrared, -1)
{
    setObjectName("DALIIRProperties");
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    receiver_icon = new QLabel(this);
    receiver_icon->setPixmap(receiver_picture(false));
    top->addWidget(receiver_icon);
    mode = new QComboBox(this);
    top->addWidget(mode, 1);
    status = new QLabel("-", this);
    top->addWidget(status);
    learn = new QPushButton("IR- Code anlernen...", this);
    top->addWidget(learn);
    column->addLayout(top);

    auto* middle = new QHBoxLayout;
    remote = new ir_remote_picture(this);
    // Hidden until update_mode_view finds a mode that has a remote to show.
    remote->setVisible(false);
    middle->addWidget(remote, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    keys = new QTabBar(this);
    keys->setExpanding(false);
    right->addWidget(keys);
    key_settings = new QWidget(this);
    auto* grid = new QGridLayout(key_settings);
    destinations = new korrel_destination_rows(key_settings);
    // The rows' own label ids 1150..1152 are this page's receiver icon,
    // status text and remote picture.
    destinations->set_label_ids(1153, 1154, 1155);
    destinations->changed = [this] { changed(); };
    grid->addWidget(destinations, 0, 0, 2, 1);
    auto* power = new QGroupBox("Power up", key_settings);
    auto* pg = new QGridLayout(power);
    // The item order is part of the encoding: index 0 is no change, 1 is off, and 2 to 17 are
    // scenes 0 to 15. show_key and store_key calculate with these positions, so an item inserted
    // here would shift the stored scenes.
    power_up = new QComboBox(power);
    power_up->addItem(QString::fromStdWString(page_text(482, L"keine Änderung")));
    power_up->addItem(QString::fromStdWString(page_text(483, L"AUS")));
    for (int s = 0; s < 16; ++s) {
        const std::wstring fallback = L"Szene " + std::to_wstring(s);
        power_up->addItem(QString::fromStdWString(page_text(380 + s, fallback.c_str())));
    }
    pg->addWidget(power_up, 0, 0, 1, 3);
    auto* delay_label = new QLabel("Verzögerung:", power);
    pg->addWidget(delay_label, 1, 0);
    power_up_delay = new QLineEdit(power);
    pg->addWidget(power_up_delay, 1, 1);
    auto* delay_range = new QLabel("[0…7sec]", power);
    pg->addWidget(delay_range, 1, 2);
    grid->addWidget(power, 2, 0);
    stair_group = new staircase_delay_group(key_settings);
    stair_minutes = stair_group->minutes;
    stair_seconds = stair_group->seconds;
    grid->addWidget(stair_group, 3, 0);
    auto* fr = new QHBoxLayout;
    auto* function_label = new QLabel("Funktion:", key_settings);
    fr->addWidget(function_label);
    function = new QComboBox(key_settings);
    fr->addWidget(function, 1);
    grid->addLayout(fr, 0, 1);
    start_command = new QCheckBox("sending ON AND STEP UP as Start-Cmd", key_settings);
    dim_up = new QCheckBox("Dimming Up", key_settings);
    dim_down = new QCheckBox("Dimming Down", key_settings);
    auto* options = new QHBoxLayout;
    options->addWidget(start_command);
    options->addWidget(dim_up);
    options->addWidget(dim_down);
    options->addStretch(1);
    grid->addLayout(options, 1, 1);
    cmd_x = new korrel_command_group("Cmd X  (ON Cmd)", ir_codes(), key_settings);
    cmd_y = new korrel_command_group("Cmd Y  (OFF Cmd)", ir_codes(), key_settings);
    // A key's level is any percent the user types, "12.5" as well as "12";
    // only a text that is no number is refused.
    cmd_x->fraction_level = cmd_y->fraction_level = true;
    // Choosing a command can bring a macro form in or take it away, so the visibility is brought
    // up to date before the edit is reported. The loading check keeps show_key from marking the
    // key as changed.
    cmd_x->changed = [this] {
        if (loading) return;
        update_visibility();
        changed();
    };
    cmd_y->changed = cmd_x->changed;
    // A key may hold a command the lists do not offer (taught by another
    // tool): it is shown and kept rather than overwritten on the next store.
    cmd_x->add_missing_codes = true;
    cmd_y->add_missing_codes = true;
    grid->addWidget(cmd_x, 2, 1);
    grid->addWidget(cmd_y, 3, 1);
    macro_tabs = new QTabWidget(key_settings);
    macros.create_in(macro_tabs);
    macro_tabs->addTab(macros.get_form(0), "CmdX Macro Settings");
    macro_tabs->addTab(macros.get_form(1), "CmdY Macro Settings");
    macro_tabs->setVisible(false);
    grid->addWidget(macro_tabs, 4, 0, 1, 2);
    right->addWidget(key_settings);
    right->addStretch(1);
    middle->addLayout(right, 1);
    column->addLayout(middle, 1);

    const std::pair<int, QWidget*> dialog_ids[] = {
        {1150, receiver_icon},      {1177, mode},                {1151, status},            {1176, learn},
        {1152, remote},             {1175, keys},                {1425, power},             {1110, power_up},
        {1126, delay_label},        {1231, power_up_delay},      {1134, delay_range},       {1133, function_label},
        {1103, function},           {1371, start_command},       {1580, dim_up},            {1581, dim_down},
        {1132, stair_group},        {1232, stair_minutes},       {1123, stair_seconds},     {1141, cmd_x},
        {1104, cmd_x->command},     {1125, cmd_x->level_label},  {1106, cmd_x->level},      {1129, cmd_x->percent_label},
        {1107, cmd_x->fade},        {1109, cmd_x->fade_rate},    {1111, cmd_x->fade_time},  {1142, cmd_y},
        {1105, cmd_y->command},     {1130, cmd_y->level_label},  {1122, cmd_y->level},      {1131, cmd_y->percent_label},
        {1108, cmd_y->fade},        {1121, cmd_y->fade_rate},    {1124, cmd_y->fade_time},  {1193, macro_tabs}};
    for (const auto& [id, w] : dialog_ids)
        if (w) w->setProperty("dlg_item_id", id);

    timer = new QTimer(this);
    // Two ticks a second; poll_countdown counts these ticks, so a countdown of 40 means a poll
    // about every 20 seconds.
    timer->setInterval(500);
    connect(timer, &QTimer::timeout, this, [this] { poll_tick(); });

    // This signal also fires when code sets the index, hence the loading check, which the handlers
    // for textEdited, activated and clicked can do without.
    connect(function, &QComboBox::currentIndexChanged, this, [this](int) {
        if (loading) return;
        function_code = selected_function();
        update_function_controls();
        update_visibility();
        changed();
    });
    connect(power_up, &QComboBox::currentIndexChanged, this, [this](int) {
        if (loading) return;
        update_visibility();
        changed();
    });
    connect(power_up_delay, &QLineEdit::textEdited, this, [this] { changed(); });
    for (QComboBox* c : {stair_minutes, stair_seconds}) connect(c, &QComboBox::activated, this, [this] { changed(); });
    for (QCheckBox* c : {start_command, dim_up, dim_down}) connect(c, &QCheckBox::clicked, this, [this] { changed(); });
    // Tabs also change while update_mode_view rebuilds them; that must not be taken for the user
    // choosing a key.
    connect(keys, &QTabBar::currentChanged, this, [this](int tab) {
        if (!loading) select_key(tab);
    });
    remote->clicked = [this](int key) { select_key(key); };
    connect(learn, &QPushButton::clicked, this, [this] { on_learn(); });
    connect(mode, &QComboBox::activated, this, [this] { on_mode_chosen(); });
}

// Prefers the working copy that is being edited and falls back to the device's QV settings.
// Returns null without a device or when neither can be had, so callers have to test the result.
// store_key does not use this, because it must write to the working copy and nowhere else.
DALIQV_DeviceSettings* DALIIRProperties::shown_settings() const
{
    if (!host->get_device()) return nullptr;
    if (auto* e = dynamic_cast<S*>(get_device_settings())) return e;
    try {
        return &get_qv_device_settings();
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

// Fills the function list and the macro entries for the current device. The function list is
// rebuilt just when feature 17 changes it, while the macro entries are renewed on each call.
// macro_kinds_ and macro_numbers_ run in parallel with the entries: entry n of a command group,
// counted from 1, is at index n - 1 in both.
void DALIIRProperties::fill_combos()
{
    // Saved and restored rather than set to false at the end, because show_key calls this with
    // loading already set and still has controls to fill.
    const bool was = loading;
    loading = true;
    function_table = feature(17) ? 1 : 0;
    const int table = function_table;
    if (table != filled_function_table_) {
        const QSignalBlocker b(function);
        const QVariant kept = function->currentData();
        function->clear();
        for (const function_entry& f : functions)
            if (f.code <= 10 || table == 1)
                function->addItem(QString::fromStdWString(page_text(f.string_id, f.text)), f.code);
        // The old choice is kept by its code. If the new list no longer has it, such as code 11
        // without feature 17, the first entry is taken.
        function->setCurrentIndex(kept.isValid() ? std::max(function->findData(kept), 0) : 0);
        filled_function_table_ = table;
    }
    std::vector<std::wstring> texts;
    macro_kinds_.clear();
    macro_numbers_.clear();
    // The host's macro table pairs the macro number a key table holds (the
    // sensor's own macro code) with the macro editor's kind: an entry shows
    // the number followed by the kind's name.
    for (const qv_macro_pair& pair : qv_macro_table(host->get_device())) {
        const int number = pair.device_code, kind = pair.number;
        // Skipped before any of the lists grows, so text, kind and number keep the same index.
        if (kind > 30) continue;
        texts.push_back(L"Makro M" + std::to_wstring(number) + L": " + get_macro_type_text(kind));
        macro_kinds_.push_back(kind);
        macro_numbers_.push_back(number);
    }
    std::vector<int> data;
    for (int kind : macro_kinds_) data.push_back(macro_item + kind);
    for (korrel_command_group* g : {cmd_x, cmd_y}) g->set_macro_entries(texts, data);
    loading = was;
}

// Renews the macro entries without losing what the user has chosen in the two command lists. The
// choices are noted before the refill, since the refill replaces entries in the lists they point
// into.
void DALIIRProperties::refresh_macro_list()
{
    std::vector<std::pair<QString, QVariant>> chosen;
    for (const korrel_command_group* g : {cmd_x, cmd_y})
        chosen.emplace_back(g->command->currentText(), g->command->currentData());
    fill_combos();
    size_t i = 0;
    for (korrel_command_group* g : {cmd_x, cmd_y}) {
        const auto& [text, data] = chosen[i++];
        int at = g->command->findText(text);
        // The text is tried first and the item data second, which finds an entry whose wording has
        // changed. With neither found the list is left without a choice.
        if (at < 0 && data.isValid()) at = g->command->findData(data);
        const QSignalBlocker block(g->command);
        g->command->setCurrentIndex(at);
    }
}

// Prepares the page for the device now in the host, then starts polling and loads the current key.
// The network is attached to the destination rows before show_key loads them.
void DALIIRProperties::on_show()
{
    destinations->attach(host->get_network());
    {
        const QSignalBlocker b(mode);
        mode->clear();
        mode->addItem(QString::fromStdWString(page_text(516, L"Infrarotempfang deaktiviert")), 0);
        mode->addItem(QString::fromStdWString(page_text(517, L"Apple Fernbedienung")), 1);
        // The item data is the mode number that goes to the sensor, so the order of the list does
        // not matter. The third entry depends on the device: mode 3 for sub id 1000, mode 2 for
        // the others. If a sensor reports a mode that is not in its list, the box stays empty.
        const std::shared_ptr<CDALIDevice> device = host->get_device();
        if (device && korrel_sub_id(*device) == 1000)
            mode->addItem(QString::fromStdWString(page_text(519, L"Loytec Fernbedienung")), 3);
        else
            mode->addItem(QString::fromStdWString(page_text(518, L"Universeller IR- Empfänger")), 2);
    }
    // Zero makes the first tick ask the receiver at once.
    poll_countdown = 0;
    timer->start();
    show_key();
}

void DALIIRProperties::show(bool on)
{
    qv_sensor_subpage::show(on);
    if (!on) timer->stop();
}

// Returns the function code held in the item data, or 0 (no function) when nothing is chosen.
int DALIIRProperties::selected_function() const
{
    const QVariant code = function->currentData();
    return function->currentIndex() >= 0 && code.isValid() ? code.toInt() : 0;
}

// Turns the group's chosen entry, counted from 1, into the macro editor's kind; 0 means that no
// macro is chosen. The upper bound catches an entry number that does not fit the present macro
// list.
int DALIIRProperties::chosen_macro_kind(const korrel_command_group* group) const
{
    int entry = 0;
    group->selected_code(&entry);
    if (entry <= 0 || entry > static_cast<int>(macro_kinds_.size())) return 0;
    return macro_kinds_[static_cast<size_t>(entry - 1)];
}

// Returns the entry counted from 1, or 0 when unknown. A table holding number 6 and an older file
// holding kind 10 lead to the same entry. Numbers are searched first because they are what
// store_key writes.
int DALIIRProperties::macro_entry_of_number(int number) const
{
    const auto it = std::find(macro_numbers_.begin(), macro_numbers_.end(), number);
    if (it != macro_numbers_.end()) return static_cast<int>(it - macro_numbers_.begin()) + 1;
    // Network files and XML exports of earlier versions of this program hold
    // the macro's kind (10 and 11 for the sensor's macros 6 and 7) where the
    // key table now holds the macro number; such a file must still open with
    // its macros. A kind never collides with another entry's number: the
    // numbers and kinds that differ (6, 7 against 10, 11) are disjoint.
    const auto old = std::find(macro_kinds_.begin(), macro_kinds_.end(), number);
    return old == macro_kinds_.end() ? 0 : static_cast<int>(old - macro_kinds_.begin()) + 1;
}

// The argument is not needed, since the key to load is held in current_key.
void DALIIRProperties::load_from_settings(int) { show_key(); }

// Loads the current key's table into the controls. Values 0 to 3 are the destinations, 4 and 5 the
// two commands, 6 and 7 their flags, 8 the function, 9 its options, and 10 the power-up behaviour.
// The lists must be filled before anything is selected in them, and the commands loaded before the
// visibility is worked out from them.
void DALIIRProperties::show_key()
{
    S* s = shown_settings();
    if (!s) return;
    loading = true;
    fill_combos();
    // A key the receiver's mode does not have shows the first one.
    if (current_key >= keys_of_mode(s->ir_mode)) {
        current_key = 0;
        // The host keeps its own note of the key, so both are reset together.
        host->ir_key = 0;
    }
    const int key = current_key;
    korrel_parameter_block b;
    b.table = key_table(key);
    // A key without a table is shown with the block's initial values.
    if (const auto it = s->tables.find(static_cast<uint32_t>(b.table)); it != s->tables.end()) b.assign_bytes(it->second);
    // A set bit means the key has no code: with button_status 0x05, keys 0 and 2 are not
    // programmed. The range check comes first because shifting a 32-bit value by 32 or more is
    // undefined in C++.
    const bool not_programmed = key < 32 && ((s->button_status >> key) & 1);
    // The command-list editor's room for this key.
    const int memory = qv_macro_data_size(s->ir_mode, key);
    for (int form = 0; form < 2; ++form)
        if (auto* list = dynamic_cast<MacroCustomCommandsPage*>(macros.get_form(form)->page_for_kind(8))) {
            list->set_memory_size(memory);
            list->set_entry_format(false);
        }
    destinations->load({static_cast<uint8_t>(b.values[0]), static_cast<uint8_t>(b.values[1]),
                        static_cast<uint8_t>(b.values[2]), static_cast<uint8_t>(b.values[3])});
    {
        const QSignalBlocker b1(function), b2(stair_minutes), b3(stair_seconds), b4(power_up), b5(start_command),
            b6(dim_up), b7(dim_down);
        function_code = b.values[8];
        function->setCurrentIndex(std::max(function->findData(function_code), 0));
        // Value 9 has two meanings: for function 9 it is the staircase delay, otherwise a set of
        // option bits. Reading a delay as options would tick the start command at random, so the
        // function decides first.
        if (b.values[8] == 9) {
            stair_group->load(b.values[9]);
        } else if (feature(20)) {
            start_command->setChecked(b.values[9] & 0x80);
        }
        // The two low bits switch a direction off, so a box is ticked when its bit is clear: 0x02
        // means no dimming up, but dimming down.
        dim_up->setChecked(!(b.values[9] & 0x02));
        dim_down->setChecked(!(b.values[9] & 0x01));
        const int p = b.values[10];
        // Bit 3 marks a scene, the high half holds its number and the low three bits the delay.
        // 0x3D is scene 3 (index 5) with 5 seconds, and 0x10 is off (index 1). Without bit 3, a
        // high half above 1 is shown as no change.
        power_up->setCurrentIndex((p & 0x08) ? ((p >> 4) & 0x0F) + 2 : ((p >> 4) <= 1 ? (p >> 4) : 0));
        power_up_delay->setText(QString::number(p & 0x07));
    }
    const auto entry = [this](int number) { return macro_entry_of_number(number); };
    // Bit 5 marks a macro number whether bit 6 is set or not: the receiver
    // read takes a key table with bit 5 as a macro and reads its parameters
    // (and the file export writes it as one). Showing such a key as a level
    // would write it back with flags 0 and drop the macro and its data.
    for (int form = 0; form < 2; ++form) {
        // The command in value 4 has its flags in value 6, the one in value 5 has them in value 7.
        const size_t value = form == 0 ? 4 : 5, flags = form == 0 ? 6 : 7;
        if (!(b.values[flags] & sensor_command::macro_bit)) continue;
        const int e = macro_entry_of_number(b.values[value]);
        // A number without an entry in the macro table is itself used as the kind.
        const int kind = e > 0 ? macro_kinds_[static_cast<size_t>(e - 1)] : b.values[value];
        macros.show_controls_for_kind(form, kind);
        macros.show_macro_at_base(form, b, kind);
    }
    // The callback lets the group turn a stored macro number into its list entry, so the macro
    // lists must be up to date by now.
    cmd_x->load(static_cast<uint8_t>(b.values[4]), static_cast<uint8_t>(b.values[6]), entry);
    cmd_y->load(static_cast<uint8_t>(b.values[5]), static_cast<uint8_t>(b.values[7]), entry);
    update_function_controls();
    update_visibility();
    update_mode_view(s->ir_mode);
    key_settings->setVisible((s->ir_mode & 3) != 0);
    key_settings->setEnabled(!not_programmed && (s->ir_mode & 3) != 0);
    // Builds the same bits the receiver answers with: 4 for a programmed key, 0x80 for the
    // receiver's own flag. It has to follow update_mode_view, because show_status chooses its
    // wording by the mode shown in the box.
    show_status((not_programmed ? 0 : 4) | (s->ir_mode & 0x80));
    fit_to_content();
    loading = false;
    // Comes last, so that filling the controls leaves no key marked as edited.
    host->clear_modified_flags();
}

// Grows the page when its content needs more room, but does not shrink it again. The host lays out
// its page just when the size has really changed.
void DALIIRProperties::fit_to_content()
{
    // The key settings, the remote and the macro forms come and go with the
    // mode and the commands: the tab grows to what they need.
    if (QLayout* l = layout()) {
        // Drops the cached size hints; otherwise widgets shown or hidden a moment ago would not be
        // counted.
        l->invalidate();
        l->activate();
    }
    const QSize needed = sizeHint().expandedTo(minimumSizeHint());
    if (needed.width() > width() || needed.height() > height()) {
        resize(size().expandedTo(needed));
        host->relayout_page();
    }
}

bool DALIIRProperties::store_to_settings(int) { return store_key(); }

// Checks the controls and writes them to the key's table, the reverse of show_key. The block is
// built in a local copy and reaches the settings in the last step, so a refused store leaves the
// old table as it was. Apart from the first test, a refusal gives the host a text to show.
bool DALIIRProperties::store_key()
{
    // Without a device or QV settings the host shows no infrared tab; a
    // store that still comes is refused, and the page tells that the Write
    // did not happen.
    S* edit = dynamic_cast<S*>(get_device_settings());
    if (!edit || !host->get_device()) return false;
    const int key = current_key;
    // Uses current_key rather than the selected tab, since the tab can already have moved on when
    // the user is asked about unsaved changes.
    korrel_parameter_block b = korrel_parameter_block::for_store(key_table(key));
    const auto bytes = destinations->bytes();
    for (size_t i = 0; i < 4; ++i) b.values[i] = bytes[i];
    const int fn = selected_function();
    b.values[8] = fn;
    if (fn == 9) {
        b.values[9] = stair_group->steps();
    } else {
        // With function 6 and feature 22, up unticked and down ticked give 0x02, and 0x82 if the
        // start command is ticked as well. Options the sensor does not support are written as 0.
        int data = feature(20) && start_command->isChecked() ? 0x80 : 0;
        if (fn == 6 && feature(22)) data |= (dim_down->isChecked() ? 0 : 0x01) | (dim_up->isChecked() ? 0 : 0x02);
        b.values[9] = data;
    }
    // A command slot: a macro entry, a level or a command.
    const auto store_command = [&](korrel_command_group* g, size_t value, size_t flags, int& kind) {
        // Stays 0 unless a macro is chosen; the caller uses it to decide whether macro parameters
        // have to be read.
        kind = 0;
        std::wstring error;
        const auto r = g->store(error);
        if (!r) {
            host->add_store_error(error);
            return false;
        }
        if (r->selected && r->macro > 0 && r->macro <= static_cast<int>(macro_kinds_.size()) &&
            macro_kinds_[static_cast<size_t>(r->macro - 1)] >= 1 &&
            macro_numbers_[static_cast<size_t>(r->macro - 1)] >= 1) {
            // The editor works with the kind, while the table holds the sensor's own macro number.
            // Swapping the two would start a different macro wherever they differ.
            kind = macro_kinds_[static_cast<size_t>(r->macro - 1)];
            b.values[value] = macro_numbers_[static_cast<size_t>(r->macro - 1)];
            b.values[flags] = 0x60;
        } else if (!r->selected || r->macro > 0) {
            // Nothing chosen, or a macro entry without a usable kind and number, is stored as a
            // command that does nothing.
            b.values[value] = sensor_command::no_action;
            b.values[flags] = sensor_command::command_bit;
        } else {
            b.values[value] = r->command.value;
            b.values[flags] = r->command.flags;
        }
        return true;
    };
    int x_kind = 0, y_kind = 0;
    // The second command is not tried after the first has failed, so the user is told of one error
    // at a time.
    if (!store_command(cmd_x, 4, 6, x_kind) || !store_command(cmd_y, 5, 7, y_kind)) return false;
    // Text that is no whole number is refused, while a number outside the range is brought into it
    // below: 9 becomes 7.
    const std::optional<long> delay = sensor_command::parse_integer(power_up_delay->text().toStdWString());
    if (!delay) {
        // Told, not refused silently: a Write that does nothing without a
        // word reads as if it had been done.
        host->add_store_error(L"Ungültige Verzögerung \"" + power_up_delay->text().toStdWString() +
                              L"\": bitte eine Zahl von 0 bis 7 eingeben.");
        return false;
    }
    const int p = power_up->currentIndex();
    // The reverse of the decoding in show_key: index 5 is scene 3 and gives 0x38, and a delay of 5
    // makes it 0x3D.
    const int behaviour = p <= 0 ? 0 : p == 1 ? 0x10 : ((p - 2) << 4) | 0x08;
    b.values[10] = behaviour | static_cast<int>(std::clamp<long>(*delay, 0, 7));
    // Twelve fixed values come first; the macros read below raise the count as they need.
    b.count = 12;
    b.values[11] = 0;
    // Both forms are checked before either is read. The second command counts from function 2 on,
    // because its group is hidden below that.
    for (const auto& [form, kind] : {std::pair{0, x_kind}, std::pair{1, fn >= 2 ? y_kind : 0}})
        if (kind >= 1)
            if (const std::wstring error = macros.input_error(form, kind); !error.empty()) {
                host->add_store_error(error);
                return false;
            }
    // A macro that does not fit the block is not written; it counts as too
    // big, or the key would get the macro's number without its parameters.
    bool x_fitted = true, y_fitted = true;
    if (x_kind >= 1) {
        // The form has to show this kind before its controls are read.
        macros.show_controls_for_kind(0, x_kind);
        macros.read_macro_at_base(0, b, x_kind, &x_fitted);
        // Records how far the first macro reaches beyond 16 values: a count of 20 gives 4, and 16
        // or fewer gives 0. It is set before the second macro is read and the count changes again.
        b.values[11] = b.count > 16 ? b.count - 16 : 0;
    }
    if (fn >= 2 && y_kind >= 1) {
        const int before = b.count;
        macros.show_controls_for_kind(1, y_kind);
        // The larger count wins, so a short second macro cannot cut off values the first one has
        // used.
        b.count = std::max(before, macros.read_macro_at_base(1, b, y_kind, &y_fitted));
    }
    // Keys 0 to 8 have room for 80 values, keys 9 and 10 for 32. The test runs after both macros
    // are read, when the final count is known.
    if ((chosen_macro_kind(cmd_x) > 0 || chosen_macro_kind(cmd_y) > 0) &&
        !macros_fit(b.count, key <= 8 ? 80 : 32, {x_fitted, y_fitted})) {
        host->add_store_error(macro_too_big_text);
        return false;
    }
    // The index operator creates the table if this key had none, so a key can be stored for the
    // first time.
    parameter_block_to_bytes(b, edit->tables[static_cast<uint32_t>(b.table)], 0, -1);
    return true;
}

// Shows the options that belong to the chosen function. Those tied to features 20 and 22 stay
// hidden on sensors without them, matching what store_key writes.
void DALIIRProperties::update_function_controls()
{
    const int fn = selected_function();
    stair_group->setVisible(fn == 9);
    start_command->setVisible(fn != 0 && fn != 9 && feature(20));
    const bool dimming = fn == 6 && feature(22);
    dim_up->setVisible(dimming);
    dim_down->setVisible(dimming);
}

// Shows the command groups the function uses and the macro forms their commands need. Function 1
// sends one command, so the second group appears from function 2 on; function 0 shows neither.
void DALIIRProperties::update_visibility()
{
    const int fn = selected_function();
    cmd_x->setVisible(fn != 0);
    cmd_y->setVisible(fn >= 2);
    cmd_x->update_controls();
    cmd_y->update_controls();
    const int x = fn != 0 ? chosen_macro_kind(cmd_x) : 0;
    const int y = fn >= 2 ? chosen_macro_kind(cmd_y) : 0;
    macros.show_controls_for_kind(0, x);
    macros.show_controls_for_kind(1, y);
    macro_tabs->setVisible(fn != 0 && (chosen_macro_kind(cmd_x) > 0 || chosen_macro_kind(cmd_y) > 0));
    // While loading, show_key fits the page itself once everything is in place.
    if (!loading) fit_to_content();
}

// Brings the mode box, remote and key tabs in line with a mode byte. It is also the way back after
// a refused mode change, because it puts the box on the mode that still holds.
void DALIIRProperties::update_mode_view(uint8_t mode_byte)
{
    const int m = mode_byte & 3;
    {
        const QSignalBlocker b(mode);
        mode->setCurrentIndex(mode->findData(m));
    }
    status->setVisible(m != 0);
    learn->setVisible(m != 0);
    key_count = keys_of_mode(m);
    // Going from 11 keys to 7 would leave key 9 selected without a tab, so the first key is taken.
    if (current_key >= key_count) {
        current_key = 0;
        host->ir_key = 0;
    }
    const bool picture = m == 1 || m == 3;
    remote->setVisible(picture);
    remote->set_mode(m);
    // Mode 2 has keys but no picture of a remote, so the picture widget gets a count of 0.
    remote->set_keys(picture ? key_count : 0, current_key);
    const bool was = loading;
    loading = true;
    {
        const QSignalBlocker b(keys);
        while (keys->count() > 0) keys->removeTab(0);
        // The label counts from 1 and the tab index from 0, so the index is the key number used in
        // the rest of the page.
        for (int k = 1; k <= key_count; ++k)
            keys->addTab(QString::fromStdWString(page_text(237, L"Taste %d")).replace("%d", QString::number(k)));
        keys->setCurrentIndex(key_count > 0 ? current_key : -1);
    }
    loading = was;
}

// Shows the receiver's status and sets learn_state to match: 0 lets the button start learning, 1
// delete the code, 2 stop learning. Text and state change together, as on_learn acts on the state
// and not on the label. Bit 0x02 means learning and is tested before 0x04, programmed. A negative
// value leaves the display as it is.
void DALIIRProperties::show_status(int flags)
{
    if (flags < 0) return;
    std::wstring text, button;
    if (flags & 0x02) {
        text = page_text(238, L"Lerne IR- Code...") + L"1" + ((flags & 1) ? L"1" : L"0");
        button = page_text(243, L"Anlernen stoppen");
        learn_state = 2;
    } else if (const int m = mode->currentData().toInt(); m == 1 || m == 3) {
        // With a known remote there is no code to learn, so the same two states are worded as key
        // activated and deactivated.
        if (flags & 0x04) {
            text = page_text(245, L"IR- Taste aktiviert");
            button = page_text(246, L"IR- Taste deaktivieren...");
            learn_state = 1;
        } else {
            text = page_text(247, L"IR- Taste deaktiviert");
            button = page_text(248, L"IR- Taste aktivieren...");
            learn_state = 0;
        }
    } else if (flags & 0x04) {
        text = page_text(240, L"Programmiert");
        button = page_text(242, L"angelernten IR- Code löschen...");
        learn_state = 1;
    } else {
        text = page_text(239, L"-");
        button = page_text(241, L"IR- Code anlernen...");
        learn_state = 0;
    }
    status->setText(QString::fromStdWString(text));
    learn->setText(QString::fromStdWString(button));
    // The icon follows bit 0x80 alone, whatever the key's own state.
    receiver_icon->setPixmap(receiver_picture(flags & 0x80));
}

// Changes the key in view, from a tab or from a click on the remote. A key already shown or
// outside the present mode is ignored.
void DALIIRProperties::select_key(int key)
{
    if (key == current_key || key < 0 || key >= key_count) return;
    // Leaving a key with changes asks as leaving a tab does: the new key is
    // read from the sensor, and that read renews the whole working copy, so
    // the edits of the key left would be dropped without a word if they were
    // only put into the copy. Yes writes them, No drops them knowingly,
    // Cancel stays on the key.
    if (!host->on_tab_changing()) {
        // The tab bar has already moved when this is called, so it is put back without sending its
        // signal again.
        const QSignalBlocker b(keys);
        keys->setCurrentIndex(current_key);
        return;
    }
    // Both are set before the read, so that it fetches the new key. show_key then rebuilds the
    // tabs, which also moves the tab after a click on the remote.
    current_key = key;
    host->ir_key = key;
    remote->set_keys(remote->isVisible() ? key_count : 0, key);
    host->reread();
    show_key();
}

// Sends one receiver command with the frame's send_twice set, and the DTR if one is given. The
// result is true just when the bus action was carried out, and callers change the settings on that
// condition alone.
bool DALIIRProperties::send_twice(uint32_t value, std::optional<uint8_t> dtr)
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    if (!device) return false;
    if (device->short_address >= 64) {
        // Without an own address the frame would reach every sensor.
        app_message_box(L"Der Sensor hat keine Kurzadresse.", MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    bus_action_run run(bus_action::on(*device, "QV infrared receiver"));
    const bus_action_end end = run.run([&](bus_action_progress&) {
        dali25_bit_frame frame;
        frame.set_frame(value);
        frame.dtr = dtr;
        frame.send_twice = 1;
        device->send_frame(frame);
    });
    if (end == bus_action_end::busy)
        app_message_box(L"Der Bus ist belegt: der Befehl wurde nicht gesendet.", MB_OK | MB_ICONWARNING, 0, this);
    return end == bus_action_end::done;
}

// Marks the current key in button_status, where a set bit means not programmed; learning therefore
// clears it and deleting sets it. For key 2 the bit is 0x04.
void DALIIRProperties::set_key_mask_bit(bool set)
{
    if (current_key >= 32) return;
    const uint32_t bit = 1u << current_key;
    const auto apply = [&](S* s) {
        if (s) s->button_status = set ? (s->button_status | bit) : (s->button_status & ~bit);
    };
    // The device's own settings and the edit copy alike.
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    // Both are needed: the offline poll reads the device's own settings, while show_key prefers
    // the working copy. With one left out, the status would change back at the next tick.
    apply(device ? dynamic_cast<S*>(device->settings.get()) : nullptr);
    apply(dynamic_cast<S*>(get_device_settings()));
}

// Starts, deletes or stops according to learn_state. Offline nothing is sent, but starting and
// deleting still change the settings. When sending fails, the method returns before it touches
// them.
void DALIIRProperties::on_learn()
{
    if (!host->get_device()) return;
    // The receiver counts keys from 1, so key 0 is sent as 1.
    const uint8_t dtr = static_cast<uint8_t>(current_key + 1);
    const bool offline = host->is_offline();
    if (learn_state == 0) {
        if (!offline && !send_twice(learn_command, dtr)) return;
        learn_state = 2;
        set_key_mask_bit(false);
        // show_key enables the key's settings again, now that the bit is clear. The status it
        // shows comes from the settings, until the next poll brings the receiver's own answer.
        if (S* e = dynamic_cast<S*>(get_device_settings()); e && e->has_table(static_cast<uint32_t>(key_table(current_key))))
            show_key();
    } else if (learn_state == 1) {
        const std::wstring warning =
            page_text(244, L"Wenn Sie fortfahren, wird der momentan für diese Taste programmierte IR- code gelöscht!\n"
                           L"Möchten Sie fortfahren?");
        // Any answer but Yes, closing the box included, keeps the code.
        if (app_message_box(warning, MB_YESNO | MB_ICONWARNING, 0, this) != IDYES) return;
        if (!offline && !send_twice(delete_command, dtr)) return;
        set_key_mask_bit(true);
        // erase returns the number of tables removed, so the key is loaded again just when it had
        // one.
        if (S* e = dynamic_cast<S*>(get_device_settings()); e && e->tables.erase(static_cast<uint32_t>(key_table(current_key))))
            show_key();
    } else {
        // The state is not changed here; the poll on the next tick shows how the learning ended.
        if (!offline && !send_twice(stop_learning_command, std::nullopt)) return;
    }
    poll_countdown = 0;
}

// Sends a newly chosen mode to the sensor. The box already shows the new choice, so every way out
// after this point that sends nothing calls update_mode_view to put the old mode back.
void DALIIRProperties::on_mode_chosen()
{
    S* s = shown_settings();
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    if (!s || !device) return;
    const int chosen = mode->currentData().toInt();
    if (chosen == (s->ir_mode & 3)) {
        update_mode_view(s->ir_mode);
        return;
    }
    if (host->is_offline()) {
        // The receiver mode is a command to the sensor, not a setting: no
        // write carries it, and the sensor answers it on the next read. Kept
        // in the network file it would be a mode the sensor never had, and
        // choosing it online would then send nothing.
        app_message_box(L"Der IR-Modus kann nur online am Sensor umgeschaltet werden.", MB_OK | MB_ICONWARNING, 0,
                        this);
        update_mode_view(s->ir_mode);
        return;
    }
    std::wstring question = page_text(556, L"Do You want to change IR mode to \"%s\" ?");
    if (const size_t at = question.find(L"%s"); at != std::wstring::npos)
        question.replace(at, 2, mode->currentText().toStdWString());
    if (app_message_box(question, MB_YESNO | MB_ICONERROR, 0, this) != IDYES) {
        update_mode_view(s->ir_mode);
        return;
    }
    if (device->short_address >= 64) {
        app_message_box(L"Der Sensor hat keine Kurzadresse.", MB_OK | MB_ICONERROR, 0, this);
        update_mode_view(s->ir_mode);
        return;
    }
    // The token goes back before the page reads again.
    bus_action_end end = bus_action_end::busy;
    {
        bus_action_run run(bus_action::on(*device, "QV infrared mode"));
        end = run.run([&](bus_action_progress&) {
            // The order matters: the mode frame goes out between the initialise frame and 0xA1,
            // the DALI command TERMINATE, which ends the initialisation. All three share one bus
            // action.
            dali16_bit_frame initialise(0xA5, 0x00, false);
            initialise.send_twice = 1;
            device->send_frame(initialise);
            dali25_bit_frame frame;
            frame.set_frame(mode_command);
            // Here the DTR carries the mode itself, 0 to 3, and not a key number.
            frame.dtr = static_cast<uint8_t>(chosen);
            frame.send_twice = 1;
            device->send_frame(frame);
            device->send_frame(dali16_bit_frame(0xA1, 0x00, false));
        });
    }
    if (end != bus_action_end::done) {
        if (end == bus_action_end::busy)
            app_message_box(L"Der Bus ist belegt: der Modus wurde nicht gesendet.", MB_OK | MB_ICONWARNING, 0, this);
        update_mode_view(s->ir_mode);
        return;
    }
    host->bus_command(156);
    // The settings are fetched anew instead of through s, since a read renews the working copy.
    // The box then shows the mode the settings hold now, not the one that was asked for.
    if (S* now = shown_settings()) update_mode_view(now->ir_mode);
}

// Runs on each timer tick and asks the receiver about the current key when the countdown has run
// out. Offline, the status comes from the settings instead.
void DALIIRProperties::poll_tick()
{
    if (!isVisible()) {
        timer->stop();
        return;
    }
    // The countdown stands still while other traffic runs or a poll is unanswered, so a poll that
    // is due is put off and not lost.
    if (firmware_dialog_open() || host->io_running.load() || device_io_running.load() || poll_in_flight_) return;
    if (poll_countdown > 0) {
        --poll_countdown;
        return;
    }
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    S* s = shown_settings();
    if (!device || !s) return;
    const int key = current_key;
    if (host->is_offline()) {
        // The device's own settings come first, and what the page shows is the fallback.
        const S* held = dynamic_cast<const S*>(device->settings.get());
        const bool set = key < 32 && (((held ? held : s)->button_status >> key) & 1);
        show_status(set ? 0 : 4);
        poll_countdown = learn_state == 2 ? 0 : 40;
        return;
    }
    // Without a short address the query would not be meant for this sensor alone.
    if (device->short_address >= 64) return;
    // Set before posting, so that the next tick cannot queue a second query behind a slow one.
    poll_in_flight_ = true;
    // The query holds its own reference to the device and its own copy of the key, because the
    // user can change either before the answer arrives.
    post_bus_action<int>(
        this, bus_action::on(*device, "QV infrared status").poll(),
        [device, key](bus_action_progress&) {
            dali25_bit_frame query;
            query.set_frame(status_query);
            query.dtr = static_cast<uint8_t>(key + 1);
            query.answer_required = 1;
            return device->send_frame(query);
        },
        [this, key](bus_action_outcome<int> outcome) {
            poll_in_flight_ = false;
            // The countdown stays at 0, so a failed query is repeated on the next tick.
            if (outcome.end != bus_action_end::done || !outcome.value) return;
            // An answer for a key the user has left is dropped, as is a value that does not fit
            // one byte.
            if (key == current_key && *outcome.value >= 0 && *outcome.value <= 0xFF) show_status(*outcome.value);
            // While learning, the receiver is asked on each free tick, so the end shows quickly;
            // otherwise 40 ticks pass first.
            poll_countdown = learn_state == 2 ? 0 : 40;
        });
}

void DALIIRProperties::disable_controls()
{
    // No status polls while the tab is off: the learn state they show
    // belongs to a key whose settings are not known.
    timer->stop();
    for (QWidget* w : {static_cast<QWidget*>(receiver_icon), static_cast<QWidget*>(mode), static_cast<QWidget*>(status),
                       static_cast<QWidget*>(learn), static_cast<QWidget*>(remote), static_cast<QWidget*>(keys),
                       key_settings})
        w->setEnabled(false);
}

void DALIIRProperties::enable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(receiver_icon), static_cast<QWidget*>(mode), static_cast<QWidget*>(status),
                       static_cast<QWidget*>(learn), static_cast<QWidget*>(remote), static_cast<QWidget*>(keys),
                       key_settings})
        w->setEnabled(true);
    // Showing the key again puts its own rules back: a key not programmed
    // keeps its settings off, mode 0 hides them.
    show_key();
    // On a hidden page the first tick would stop the timer again; on_show starts it when the page
    // comes back.
    if (isVisible()) timer->start();
}
