#include "configurator/pages/clock_radio_bus/radio/radio_pages.h"

#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>

#include <algorithm>
#include <QTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/addressing/dialog_helpers.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/gear/radio_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/clock_radio_bus/radio/radio_banks.h"
#include "configurator/pages/clock_radio_bus/radio/radio_melody.h"
#include "configurator/pages/clock_radio_bus/radio/radio_panels.h"
#include "configurator/pages/clock_radio_bus/radio/radio_sound.h"
#include "configurator/pages/clock_radio_bus/radio/radio_wifi.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/radio_settings.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/embedded_pictures.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "platform/keyboard/control_keys.h"
#include "platform/logging/logger.h"

namespace rb = radio_bank;

namespace {

// A string-table text with one printf field ("%s" or "%d") filled in.
std::wstring fill_printf_field(std::wstring text, const std::wstring& value)
{
    for (const wchar_t* field : {L"%s", L"%d"})
        if (const size_t at = text.find(field); at != std::wstring::npos) return text.replace(at, 2, value);
    return text;
}

constexpr uint8_t set_scene = 64, remove_from_scene = 80;
constexpr int text_busy = 1387, text_save_error = 439, text_bus_error = 797;

std::wstring percent_text(uint8_t level)
{
    std::wstring out;
    dali_utilities::DALI::arc_power_to_percent_text(level, out, false);
    return out;
}

DALI2_Radio_DeviceSettings* radio_settings(BaseDeviceSettings* s) { return dynamic_cast<DALI2_Radio_DeviceSettings*>(s); }

// A copy of the scene's station bank; none without one.
std::optional<DALI2_Radio_StationBank> station_of(BaseDeviceSettings* s, uint8_t scene)
{
    if (!radio_settings(s)) return std::nullopt;
    typed_memory_bank_adapter<DALI2_Radio_StationBank> adapter(static_cast<uint8_t>(rb::first_station + scene), s);
    const DALI2_Radio_StationBank* bank = adapter.get_edit_bank(false);
    if (!bank) return std::nullopt;
    return DALI2_Radio_StationBank(*bank);
}

}  // namespace

// ---- the save ----

int save_radio_scene(CDALIDevice& device, uint8_t scene, uint8_t level, const base_memory_bank& station)
{
    const std::shared_ptr<CDALINetwork> network = device.get_network();
    if (!network) return text_save_error;
    const quiet_mode_guard quiet(network, 255);
    if (!dali2_radio_io::write_station_bank(device, station)) return text_save_error;
    const uint8_t address = static_cast<uint8_t>(device.short_address << 1 | 1);
    dali16_bit_frame frame(address, static_cast<uint8_t>((level == 255 ? remove_from_scene : set_scene) + scene), false);
    if (level != 255) frame.dtr = level;
    device.send_frame_with_retries(frame, 3);
    return 0;
}

// ---- layout helpers ----

QRect stack_windows_vertically(const std::vector<QWidget*>& windows, const QPoint& origin, int gap)
{
    int widest = 0;
    for (const QWidget* w : windows)
        if (w) widest = std::max(widest, w->width());
    int y = origin.y();
    for (QWidget* w : windows) {
        if (w) {
            w->setGeometry(origin.x(), y, widest, w->height());
            y += w->height();
        }
        y += gap;
    }
    return QRect(QPoint(origin.x(), origin.y()), QPoint(origin.x() + widest - 1, y - 1));
}

// ---- editor ----

namespace {

// Keeps a small picture beside its list, centred on the list's height and
// outside the layout (the row keeps room for it): a picture a little higher
// than the list leaves the list's gaps to the rows above and below as given.
class beside_list : public QObject {
public:
    beside_list(QWidget* list, QWidget* picture, int gap) : QObject(list), list_(list), picture_(picture), gap_(gap)
    {
        list->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show) {
            const QRect r = list_->geometry();
            picture_->move(r.x() + r.width() + gap_, r.y() + (r.height() - picture_->height()) / 2);
        }
        return false;
    }

private:
    QWidget* list_;
    QWidget* picture_;
    int gap_;
};

// A label as wide as its text, at the column's left edge.
QLabel* fitted_label(const QString& text, int id, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("dlg_item_id", id);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

}  // namespace

d2_radio_scenes_config_dialog::d2_radio_scenes_config_dialog(DALI2_Radio_scenes_block* owner)
    : QDialog(owner), owner_(owner)
{
    auto* layout = new QVBoxLayout(this);
    // The close picture at the top right: a click closes the editor as
    // Cancel does, nothing is written.
    close_ = new CPictureCtrl(this);
    close_->setProperty("dlg_item_id", 2975);
    close_->control_id = 2975;
    const int close_side = mm_to_pixels(4.8);
    close_->setFixedSize(close_side, close_side);
    for (int number : {34, 35}) {
        shared_picture picture;
        close_->set_shared_picture(draw_builtin_picture(picture, number, false, QSize(close_side, close_side)),
                                   number - 34);
    }
    close_->show_picture(0);
    close_->hover_swap = true;
    close_->click_notify = true;
    close_->setCursor(Qt::PointingHandCursor);
    connect(close_, &CPictureCtrl::notify, this, [this](std::uint32_t, std::uint32_t code) {
        if (code == 2975) reject();
    });
    layout->addWidget(close_, 0, Qt::AlignRight);

    auto* group = new QGroupBox(QStringLiteral("Szenenwerte"), this);
    group->setProperty("dlg_item_id", 3174);
    layout->addWidget(group);
    // One column 10 px in from the box's left edge: "Lautstärke:" 25 px
    // below the box's top, each control 1 px below its label, 7 px between
    // the rows, the box ending 7 px below the melody list. The box's own
    // frame and title are part of those distances.
    group->ensurePolished();
    const QMargins frame = group->contentsMargins();
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(std::max(0, 10 - frame.left()), std::max(0, 25 - frame.top()),
                               std::max(0, 10 - frame.right()), std::max(0, 7 - frame.bottom()));
    column->setSpacing(0);
    column->addWidget(fitted_label(QStringLiteral("Lautstärke:"), 3173, group));
    column->addSpacing(1);
    // Slider, the level's percent and "%", 1 px apart.
    volume_ = new CEnhancedSliderCtrl(Qt::Horizontal, group);
    volume_->setProperty("dlg_item_id", 2870);
    volume_->setRange(0, 255);
    volume_text_ = new CEdit_new(group);
    volume_text_->setProperty("dlg_item_id", 2871);
    volume_text_->setReadOnly(true);
    volume_text_->setAlignment(Qt::AlignRight);
    // Room for the widest level text ("100.0", "MASK").
    volume_text_->setFixedWidth(volume_text_->fontMetrics().horizontalAdvance(QStringLiteral("100.0")) +
                                volume_text_->fontMetrics().averageCharWidth() * 2 + 8);
    auto* volume_row = new QHBoxLayout;
    volume_row->setSpacing(1);
    volume_row->addWidget(volume_, 1);
    volume_row->addWidget(volume_text_);
    volume_row->addWidget(fitted_label(QStringLiteral("%"), 2872, group));
    column->addLayout(volume_row);
    column->addSpacing(7);
    column->addWidget(fitted_label(QStringLiteral("Modus:"), 3167, group));
    column->addSpacing(1);
    mode_ = new QComboBox(group);
    mode_->setProperty("dlg_item_id", 3168);
    for (int m = 0; m <= 4; ++m) mode_->addItem(QString::fromStdWString(output_mode_text(m)), m);
    mode_hint_ = new enh_text_hint_pic(
        page_text(1679, L"Der Ausgabemodus kann entweder ein Internetradiosender (MP3, AAC) sein, der \u00fcber den "
                        L"eingegebenen /bWeb-Link// abgerufen wird, oder einer von vier verf\u00fcgbaren "
                        L"Klingelt\u00f6nen. Modus /b\u201eT\u00fcrglocke\u201c// unterbricht eine gerade laufende "
                        L"Webradio-Szene kurzzeitig. Modus /b\u201eT\u00fcrglocke und AUS\u201c// schaltet das "
                        L"Ger\u00e4t nach dem Klingeln aus."),
        page_text(1678, L"/s26/bSzene Ausgabemodus////"), 21, 1.618034f, group);
    // A square as high as the mode list and three pixels more.
    mode_hint_->setProperty("dlg_item_id", 2977);
    show_information_icon(*mode_hint_, mode_->sizeHint().height() + 3);
    constexpr int beside_gap = 4;
    auto* mode_row = new QHBoxLayout;
    mode_row->setSpacing(0);
    mode_row->addWidget(mode_, 1);
    mode_row->addSpacing(beside_gap + mode_hint_->width());
    new beside_list(mode_, mode_hint_, beside_gap);
    column->addLayout(mode_row);
    column->addSpacing(7);
    // The link row and the melody row share one place (only one pair is
    // shown, by the mode); the place stays when both are hidden, so that the
    // editor keeps its size whatever the mode.
    link_label_ = fitted_label(QStringLiteral("Link:"), 3169, group);
    link_ = new CEdit_new(group);
    link_->setProperty("dlg_item_id", 3170);
    melody_label_ = fitted_label(QStringLiteral("Melodie:"), 3171, group);
    melody_ = new QComboBox(group);
    melody_->setProperty("dlg_item_id", 3172);
    for (int i = 0; i < 4; ++i)
        melody_->addItem(QString::fromStdWString(fmt::format(L"{0} {1}", output_mode_text(rb::bell), i + 1)), i);
    melody_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The melody label and list stacked a pixel apart, both as wide as the
    // wider of the two.
    melody_label_->resize(melody_label_->sizeHint());
    melody_->resize(melody_->sizeHint());
    stack_windows_vertically({melody_label_, melody_}, QPoint(0, 0), 1);
    for (QWidget* w : {static_cast<QWidget*>(melody_label_), static_cast<QWidget*>(melody_)}) w->setFixedWidth(w->width());
    // The play picture beside the melody list, a square of 5.5 mm.
    play_ = new CPictureCtrl(group);
    play_->setProperty("dlg_item_id", 2976);
    play_->control_id = 2976;
    const int play_side = mm_to_pixels(5.5);
    play_->setFixedSize(play_side, play_side);
    for (int number : {29, 30, 31}) {
        shared_picture picture;
        play_->set_shared_picture(load_embedded_picture(picture, number, false), number - 29);
    }
    play_->show_picture(0);
    play_->hover_swap = true;
    play_->click_notify = true;
    play_->setCursor(Qt::PointingHandCursor);
    play_->setToolTip(QStringLiteral("Melodie abspielen"));
    connect(play_, &CPictureCtrl::notify, this, [this](std::uint32_t, std::uint32_t code) {
        if (code == 2976) play_selected_melody();
    });
    for (QWidget* w : std::initializer_list<QWidget*>{link_label_, link_, melody_label_, melody_}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    auto* melody_row = new QHBoxLayout;
    melody_row->setSpacing(0);
    melody_row->addWidget(melody_, 0, Qt::AlignTop);
    melody_row->addSpacing(beside_gap + play_side);
    melody_row->addStretch(1);
    new beside_list(melody_, play_, beside_gap);
    auto* shared_place = new QGridLayout;
    shared_place->setContentsMargins(0, 0, 0, 0);
    shared_place->setHorizontalSpacing(0);
    shared_place->setVerticalSpacing(1);
    shared_place->addWidget(link_label_, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    shared_place->addWidget(melody_label_, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    shared_place->addWidget(link_, 1, 0, Qt::AlignTop);
    shared_place->addLayout(melody_row, 1, 0, Qt::AlignTop);
    column->addLayout(shared_place);

    auto* buttons = new QHBoxLayout;
    apply_ = new QPushButton(QStringLiteral("Übernehmen"), this);
    apply_->setProperty("dlg_item_id", 3175);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setProperty("dlg_item_id", 2);
    buttons->addStretch(1);
    buttons->addWidget(apply_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(volume_, &QSlider::valueChanged, this,
            [this](int v) { volume_text_->setText(QString::fromStdWString(percent_text(uint8_t(v)))); });
    connect(mode_, &QComboBox::currentIndexChanged, this, [this] { show_mode_controls(); });
    connect(apply_, &QPushButton::clicked, this, [this] { O_change_scene(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    show_mode_controls();
    // 284 dialog units wide; as high as its controls, ending below the buttons.
    setFixedWidth(dialog_units_to_pixels_x(this, 284));
    setFixedHeight(layout->sizeHint().height());
}

void d2_radio_scenes_config_dialog::play_selected_melody()
{
    const int index = melody_->currentIndex() < 0 ? -1 : melody_->currentData().toInt();
    const melody_preview result = play_melody(index);
    if (result == melody_preview::played || result == melody_preview::no_such_melody) return;
    app_message_box(L"Die Melodie kann auf diesem PC nicht abgespielt werden.", MB_OK | MB_ICONINFORMATION, 0, this);
}

void d2_radio_scenes_config_dialog::set_scene(uint8_t scene, std::shared_ptr<CDALIDevice> device)
{
    scene_ = scene;
    device_ = std::move(device);
    if (device_) {
        const dali_scenes_adapter levels(get_device_settings(*device_));
        const std::optional<DALI2_Radio_StationBank> station = station_of(device_->settings.get(), scene);
        if (levels.is_valid() && station) {
            volume_->setValue(levels.has_scene_level(scene) ? levels.get_scene_level(scene) : 255);
            volume_text_->setText(QString::fromStdWString(percent_text(uint8_t(volume_->value()))));
            const int mode = (*station)[rb::mode_cell].value_or(0);
            mode_->setCurrentIndex(mode_->findData(mode));
            if (rb::is_web_mode(mode)) link_->set_text_silently(QString::fromStdString(station->read_text()).toStdWString().c_str());
            if (rb::is_bell_mode(mode)) melody_->setCurrentIndex(station->bell_index());
        }
    }
    show_mode_controls();
}

void d2_radio_scenes_config_dialog::show_mode_controls()
{
    const int mode = mode_->currentIndex() < 0 ? -1 : mode_->currentData().toInt();
    link_label_->setVisible(rb::is_web_mode(mode));
    link_->setVisible(rb::is_web_mode(mode));
    melody_label_->setVisible(rb::is_bell_mode(mode));
    melody_->setVisible(rb::is_bell_mode(mode));
    play_->setVisible(rb::is_bell_mode(mode));
}

void d2_radio_scenes_config_dialog::get_header_texts(std::wstring& title, std::wstring& hint)
{
    title = L"/s26/bInterpretation&nbsp;of&nbsp;scene&nbsp;commands////";
    hint += L"\n\n/s20/cc00000ff/i/bClick to edit\u2026////////";
}

void d2_radio_scenes_config_dialog::show_at(QWidget*, const QPoint& point)
{
    place_popup_at(this, point);
    show();
    raise();
}

void d2_radio_scenes_config_dialog::fail(const std::wstring& message, unsigned help_id)
{
    last_error_ = message;
    app_message_box(message, MB_OK | MB_ICONERROR, help_id, this);
}

bool d2_radio_scenes_config_dialog::O_change_scene()
{
    last_error_.clear();
    if (!device_) return false;
    const uint8_t bank = static_cast<uint8_t>(rb::first_station + scene_);
    DALI2_Radio_StationBank image(scene_);
    const uint8_t level = static_cast<uint8_t>(volume_->value());
    const int mode = mode_->currentIndex() < 0 ? -1 : mode_->currentData().toInt();
    if (rb::is_web_mode(mode)) {
        // The link goes to the gear as UTF-8, the form the editor reads it
        // back in: a link written in another code page would come back
        // changed wherever it holds a character beyond ASCII.
        const std::string link = link_->text().toStdString();
        if (link.empty()) {
            fail(L"Please enter a Radio Stream link.");
            return false;
        }
        // A link of the field's whole 250 bytes needs no terminating zero.
        if (link.size() > rb::text_cells) {
            fail(fmt::format(L"The Radio Stream link is too long ({} bytes, at most {}).", link.size(),
                             rb::text_cells));
            return false;
        }
        image.cells[rb::mode_cell] = static_cast<uint8_t>(mode);
        write_field_text(image, rb::text_cell, rb::text_cells, link);
    } else if (rb::is_bell_mode(mode)) {
        image.cells[rb::mode_cell] = static_cast<uint8_t>(mode);
        image.set_bell(static_cast<uint8_t>(melody_->currentIndex() < 0 ? 0 : melody_->currentData().toInt()));
    } else {
        image.cells[rb::mode_cell] = uint8_t(0);
    }

    const std::shared_ptr<CDALIDevice> device = device_;
    const uint8_t scene = scene_;
    int result = 0;
    // The editor waits for the write as for any blocking bus work: a worker
    // under the device's token (retried up to a second), with the progress
    // window in place of a bare wait cursor so that a line that hangs can be
    // given up on; the runner's own start-up replaces a pause before the take.
    bus_action_run run(bus_action::on(*device, "Saving Audio scene"));
    if (!run.started()) {
        // The holder goes to the log; the box tells the busy bus alone.
        logging::warning("DALIDeviceProperties\\dali2_radio_ui: Unable to save Audio scene, because active I/O operation ({})",
                         run.holder_name());
        fail(page_text(text_busy, L"Another DALI Bus operation is in progress"), text_busy);
        return false;
    }
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Szene wird gespeichert…", run,
        [&](bus_action_progress&) { result = save_radio_scene(*device, scene, level, image); });
    if (end == bus_action_end::cancelled) {
        // The user stopped the save: no failure to tell. The settings stay as
        // they were and the editor stays open for another try.
        logging::info("Saving Audio scene cancelled");
        return false;
    }
    if (end != bus_action_end::done) result = text_bus_error;
    if (result != 0) {
        fail(result == text_save_error ? save_failed_text() : page_text(result, L"DALI Bus Error!"),
             static_cast<unsigned>(result));
        return false;
    }
    // Written: both settings objects take the scene. Each must hold the
    // scene's station bank; where one cannot, neither is changed (else the
    // stored and the page settings would tell two different scenes) and the
    // editor stays open with the error.
    std::vector<BaseDeviceSettings*> targets;
    for (BaseDeviceSettings* s : {device->settings.get(), get_device_settings(*device)}) {
        if (!s) continue;
        if (!memory_bank_adapter(bank, s).is_valid()) {
            logging::error("Saving Audio scene: memory bank adapter: bank missing");
            fail(L"memory bank adapter: bank missing");
            return false;
        }
        targets.push_back(s);
    }
    for (BaseDeviceSettings* s : targets) {
        dali_scenes_adapter levels(s);
        if (levels.is_valid()) levels.set_scene_level(scene, level);
        if (DALI2MemoryBank* target = memory_bank_adapter(bank, s).get_settings_bank(true))
            target->merge_present_cells(image);
    }
    // The row shows the saved scene once the editor is closed.
    if (owner_)
        QCoreApplication::postEvent(owner_, new window_notice(DALI2_Radio_scenes_block::rows_message, 2, scene));
    accept();
    return true;
}

// ---- rows ----

namespace {

// The edit icon's popup is the block's scene editor, which the first click
// creates; while it is open the icon shows no hint. window() is asked on
// every mouse move over the icon as well, so it only answers an editor
// already made: making it there would make it on the first hover.
class scene_editor_link : public hint_popup {
public:
    explicit scene_editor_link(DALI2_Radio_scene_panel* row) : row_(row) {}
    QWidget* window() override
    {
        DALI2_Radio_scenes_block* b = row_->block();
        return b ? b->existing_config_dialog() : nullptr;
    }
    void show_next_to(QWidget*, const QRect& anchor) override
    {
        if (DALI2_Radio_scenes_block* b = row_->block()) b->edit_scene(row_->scene(), anchor);
    }
    std::pair<std::wstring, std::wstring> hint_texts() override { return {row_->hint_title(), row_->hint_text()}; }

private:
    DALI2_Radio_scene_panel* row_;
};

// The row's edit icon: its hint tells the scene's audio, a click opens the
// scene editor beside it for the row's scene.
class shared_click_hint_pic : public click_hint_pic {
public:
    shared_click_hint_pic(DALI2_Radio_scene_panel* row, QWidget* parent) : click_hint_pic(parent), row_(row)
    {
        set_popup_dialog(std::make_shared<scene_editor_link>(row));
    }
    void show_hint() override
    {
        title_ = row_->hint_title();
        text_ = row_->hint_text();
        find_size();
        text_hint_pic::show_hint();
    }
    void show_popup() override
    {
        if (DALI2_Radio_scenes_block* b = row_->block()) b->edit_scene(row_->scene(), anchor());
    }

private:
    DALI2_Radio_scene_panel* row_;
};

}  // namespace

DALI2_Radio_scene_panel::DALI2_Radio_scene_panel(CommonDeviceMainPage* page, QWidget* parent, uint8_t scene)
    : panel_base(page, parent), scene_(scene)
{
    // Its template, a strip 212 x 17 dialog units; the block gives the row
    // its width, the strip's height stays.
    apply_dialog_template(this, {589, 212, 17});
    setFixedHeight(height());
    // The six controls side by side over the row's width less 3 pixels,
    // centred on the row's height: one pixel in from the left, so that the
    // row's frame shows beside the number as it does above and below it.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 0, 2, 0);
    layout->setSpacing(0);
    // A row past the sixteen scenes is an empty row: no number, no frame.
    number_ = new QPushButton(scene > 15 ? QString() : QString::number(scene), this);
    number_->setFlat(true);
    // The number stands on a light grey field (0xA0D0D0D0).
    number_->setStyleSheet(QStringLiteral("QPushButton { background-color: rgba(208, 208, 208, 160); border: none; }"));
    number_->setProperty("dlg_item_id", 2880);
    active_ = new QCheckBox(this);
    active_->setProperty("dlg_item_id", 3068);
    level_ = new CEdit_new(this);
    level_->setProperty("dlg_item_id", 2878);
    unit_ = new QPushButton(QStringLiteral("%"), this);
    unit_->setFlat(true);
    unit_->setProperty("dlg_item_id", 1692);
    mode_text_ = new QLabel(this);
    mode_text_->setProperty("dlg_item_id", 3161);
    mode_text_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit_ = new shared_click_hint_pic(this, this);
    edit_->setProperty("dlg_item_id", 2353);
    edit_->setCursor(Qt::PointingHandCursor);
    edit_->set_hint_layout(edit_->placement, 0.82);
    // A square as high as the mode text.
    const int side = mode_text_->sizeHint().height();
    edit_->setFixedSize(side, side);
    // The list picture is drawn larger than the square: scaled into it, it
    // shows whole.
    edit_->rescale_current_picture(true);
    // The number field two pixels lower than the row, so that the row's
    // frame shows above and below it.
    number_->setFixedHeight(height() - 2);
    // The pixel gaps before each control: none before the number, 2 before
    // the check box, 7 before the level, 1 before its unit, 7 before the
    // mode text and 1 before the icon; level and mode text share the rest
    // one to three.
    const struct {
        QWidget* control;
        int gap, weight;
    } items[] = {{number_, 0, 0}, {active_, 2, 0}, {level_, 7, 1}, {unit_, 1, 0}, {mode_text_, 7, 3}, {edit_, 1, 0}};
    for (const auto& item : items) {
        if (item.gap) layout->addSpacing(item.gap);
        layout->addWidget(item.control, item.weight, Qt::AlignVCenter);
    }
    // A click with the left Ctrl key held acts on all rows; the right Ctrl
    // key leaves the click to its own row. The block is the row's ancestor,
    // so its all-rows calls are made at once; its all-rows message is there
    // for senders outside it.
    // (Watched from the row's making on, so that a key pressed before the
    // first click is known.)
    platform_keys::watch_control_keys();
    const auto all_rows = [] { return platform_keys::left_control_key_may_be_held(); };
    connect(number_, &QPushButton::clicked, this, [this, all_rows] {
        if (all_rows() && block()) return block()->set_all_active(!active_->isChecked());
        active_->setChecked(!active_->isChecked());
        apply_activation();
        notify_modified();
    });
    connect(active_, &QCheckBox::clicked, this, [this, all_rows] {
        if (all_rows() && block()) return block()->set_all_active(active_->isChecked());
        apply_activation();
        notify_modified();
    });
    connect(unit_, &QPushButton::clicked, this, [this, all_rows] {
        const bool raw = !raw_;
        if (all_rows() && block()) return block()->set_all_raw(raw);
        set_raw_display(raw);
    });
    connect(level_, &QLineEdit::textEdited, this, [this] { notify_modified(); });
    connect(level_, &QLineEdit::editingFinished, this, [this] { show_level(read_level().value_or(255)); });
}

void DALI2_Radio_scene_panel::paintEvent(QPaintEvent* e)
{
    panel_base::paintEvent(e);
    if (scene_ > 15) return;
    QPainter painter(this);
    painter.setPen(QColor(0x7F, 0x7F, 0x7F, 0x6F));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

DALI2_Radio_scenes_block* DALI2_Radio_scene_panel::block() const
{
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* b = dynamic_cast<DALI2_Radio_scenes_block*>(p)) return b;
    return nullptr;
}

std::optional<uint8_t> DALI2_Radio_scene_panel::read_level() const
{
    const QString text = level_->text().trimmed();
    if (raw_) {
        bool ok = false;
        const int v = text.toInt(&ok);
        return ok && v >= 0 && v <= 255 ? uint8_t(v) : uint8_t(255);
    }
    return dali_utilities::read_dlg_item_arc_power(this, 2878);
}

void DALI2_Radio_scene_panel::show_level(uint8_t level)
{
    const QSignalBlocker quiet(level_);
    level_->setText(raw_ ? QString::number(level) : QString::fromStdWString(percent_text(level)));
}

void DALI2_Radio_scene_panel::set_raw_display(bool raw)
{
    const uint8_t level = read_level().value_or(255);
    raw_ = raw;
    unit_->setText(raw ? QStringLiteral("[ ]") : QStringLiteral("%"));
    show_level(level);
}

void DALI2_Radio_scene_panel::load_from_settings(int)
{
    dali_scenes_adapter levels(get_device_settings());
    const bool valid = levels.is_valid();
    for (QWidget* w : std::initializer_list<QWidget*>{number_, active_, level_, unit_, mode_text_, edit_})
        w->setVisible(valid);
    if (!valid) return;
    const uint8_t level = levels.has_scene_level(scene_) ? levels.get_scene_level(scene_) : 255;
    remembered_ = level;
    bool active = false;
    bool without_audio = false;
    if (radio_settings(get_device_settings())) {
        const std::optional<DALI2_Radio_StationBank> station = station_of(get_device_settings(), scene_);
        if (station && (*station)[rb::mode_cell] && station->has_valid_text()) {
            mode_text_->setText(QString::fromStdWString(station->output_mode_text()));
            active = level != 255;
        } else if (station) {
            mode_text_->clear();
            without_audio = true;
        }
    }
    // The activation is applied as the row loads: a scene whose station bank
    // holds no audio is taken out of the scene (level 255) in the settings.
    // A station bank never read tells nothing of the audio: the row shows
    // the scene inactive, and the level read stays in the settings until the
    // user stores the row (taking it out would drop the level unseen).
    active_->setChecked(active);
    const uint8_t applied = active ? level : 255;
    show_level(applied);
    if (active || without_audio) levels.set_scene_level(scene_, applied);
}

void DALI2_Radio_scene_panel::apply_activation()
{
    // In: the level the row loaded (254 when it loaded none); out: 255.
    const uint8_t level = !active_->isChecked() ? uint8_t(255) : remembered_ == 255 ? uint8_t(254) : remembered_;
    show_level(level);
    // Taken into or out of the scene at once: a reload of the row (the
    // scene editor closing) shows what the user chose.
    dali_scenes_adapter levels(get_device_settings());
    if (levels.is_valid()) levels.set_scene_level(scene_, level);
}

bool DALI2_Radio_scene_panel::store_to_settings(int)
{
    dali_scenes_adapter levels(get_device_settings());
    if (!levels.is_valid()) return false;
    if (scene_ > 15) return true;
    levels.set_scene_level(scene_, read_level().value_or(255));
    return true;
}

std::wstring DALI2_Radio_scene_panel::hint_title() const { return page_text(1680, L"/s26/bSzene Einstellungen////"); }

std::wstring DALI2_Radio_scene_panel::hint_text() const
{
    std::wstring text;
    const std::optional<DALI2_Radio_StationBank> station = station_of(get_device_settings(), scene_);
    if (station && (*station)[rb::mode_cell]) {
        const int mode = (*station)[rb::mode_cell].value();
        std::wstring name = station->output_mode_text();
        for (size_t p = name.find(L' '); p != std::wstring::npos; p = name.find(L' ', p))
            name.replace(p, 1, L"&nbsp;");
        text += fill_printf_field(page_text(1681, L"Ausgabemodus: %s"), name);
        if (rb::is_web_mode(mode)) {
            if (station->has_valid_text()) {
                std::wstring link = QString::fromStdString(station->read_text()).toStdWString();
                for (size_t p = link.find(L'/'); p != std::wstring::npos; p = link.find(L'/', p + 2))
                    link.replace(p, 1, L"~/");
                text += L"/s18/b" + link + L"////";
            } else {
                text += L"none";
            }
        } else if (rb::is_bell_mode(mode)) {
            if (station->is_bell())
                text += L"\n/s22/b" +
                        fill_printf_field(page_text(1682, L"Türglocke&nbsp;%d"), std::to_wstring(station->bell_index() + 1)) +
                        L"////";
        }
    } else {
        text += page_text(1547, L"Nicht konfiguriert");
    }
    return text + L"\n\n/s20/cc00000ff/i/bClick to edit…////////";
}

// ---- block ----

std::wstring scene_store_error_text(int scene)
{
    const wchar_t* text = settings().language_id == 0 ? L"Fehler in Szenen {} Einstellungen." : L"Error in scene {} settings.";
    return fmt::format(fmt::runtime(text), scene);
}

DALI2_Radio_scenes_block::DALI2_Radio_scenes_block(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    // Its template, 391 x 142 dialog units; the height follows the rows below.
    apply_dialog_template(this, {590, 391, 142});
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral(" Szenen"), this);
    group->setProperty("dlg_item_id", 1017);
    outer->addWidget(group);
    grid_ = new QGridLayout(group);
    // Inside the box: 5 dialog units at the sides, the first row 8 below the
    // box's top, 10 between the columns, 4 between the rows and below the last;
    // with the 4 around the box that is nine row gaps in the block's height.
    // The rows sit in the box's grid (hence its children), which places them
    // in one pass before anything is painted: no wait cursor or frozen
    // redraw is needed for it.
    const int row_gap = dialog_units_to_pixels_y(this, 4);
    grid_->setContentsMargins(dialog_units_to_pixels_x(this, 5), dialog_units_to_pixels_y(this, 8),
                              dialog_units_to_pixels_x(this, 5), row_gap);
    grid_->setHorizontalSpacing(dialog_units_to_pixels_x(this, 10));
    grid_->setVerticalSpacing(row_gap);
    for (uint8_t n = 0; n < 16; ++n) {
        rows_[n] = new DALI2_Radio_scene_panel(page, group, n);
        grid_->addWidget(rows_[n], n % 8, n / 8);
    }
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
    // The group box 4 dialog units in from the block's sides.
    outer->setContentsMargins(dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4),
                              dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4));
    // The whole width of the host, also after the host is resized, and
    // never narrower than its rows need (arrange_rows, again after each
    // resize of the host), so that no scene's mode text is cut.
    keep_panel_fitted_to_host(*this, 12, 1017);
    if (QWidget* host = parentWidget()) host->installEventFilter(this);
    menu_ = new QMenu(this);
    QMenu* all = menu_->addMenu(QString::fromStdWString(L"Alle Szenen"));
    // The items carry their command ids: 32834 clears the levels, 32836
    // activates and 32837 deactivates every scene.
    const auto item = [this, all](const wchar_t* text, int command) {
        QAction* a = all->addAction(QString::fromStdWString(text));
        a->setData(command);
        connect(a, &QAction::triggered, this, [this, command] { on_all_scenes_command(command); });
    };
    item(L"Lichtpegel löschen", clear_levels_command);
    item(L"&Aktivieren", activate_all_command);
    item(L"&Deaktivieren", deactivate_all_command);
}

void DALI2_Radio_scenes_block::contextMenuEvent(QContextMenuEvent* e)
{
    menu_->popup(e->globalPos());
    e->accept();
}

bool DALI2_Radio_scenes_block::event(QEvent* e)
{
    if (e->type() == QEvent::User + rows_message) {
        if (const auto* n = dynamic_cast<const window_notice*>(e)) {
            if (n->wparam == 0) set_all_raw(n->lparam != 0);
            else if (n->wparam == 1) set_all_active(n->lparam != 0);
            else if (n->wparam == 2 && n->lparam >= 0 && n->lparam < 16) reload_row(static_cast<uint8_t>(n->lparam));
        }
        return true;
    }
    return default_panel::event(e);
}

bool DALI2_Radio_scenes_block::eventFilter(QObject* watched, QEvent* e)
{
    // The host resized, or asked to place its panels again on a new room
    // (the view widened while the host kept its width).
    if (watched == parentWidget() && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest))
        arrange_rows_later();
    return default_panel::eventFilter(watched, e);
}

void DALI2_Radio_scenes_block::arrange_rows_later()
{
    if (arrange_pending_) return;
    arrange_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        arrange_pending_ = false;
        arrange_rows();
    });
}

void DALI2_Radio_scenes_block::arrange_rows()
{
    if (!parent_page || !parent_page->panel_area()) return;
    // The rows stay in their two columns. The block narrower than its rows
    // need (as its share of the host may make it): the host lays its panels
    // out again, and each of them, this one and the broadcast option below
    // it too, takes at least the width its controls need; a view narrower
    // than that scrolls sideways to every row.
    if (QWidget* host = parentWidget(); host && width() < minimumSizeHint().width())
        QCoreApplication::postEvent(host, new page_notice(page_message::relayout, 0, 0));
}

void DALI2_Radio_scenes_block::load_from_settings(int context)
{
    for (DALI2_Radio_scene_panel* r : rows_) r->load_from_settings(context);
    arrange_rows();
    // Before the page is shown the view's room is not known yet: once laid
    // out, the rows are arranged again on it.
    arrange_rows_later();
    modified = false;
}

bool DALI2_Radio_scenes_block::store_to_settings(int context)
{
    for (uint8_t n = 0; n < 16; ++n)
        if (!rows_[n]->store_to_settings(context)) {
            if (parent_page) parent_page->add_store_error(scene_store_error_text(n));
            return false;
        }
    return true;
}

void DALI2_Radio_scenes_block::set_all_active(bool on)
{
    for (DALI2_Radio_scene_panel* r : rows_) {
        r->active()->setChecked(on);
        r->apply_activation();
        r->notify_modified();
    }
}

void DALI2_Radio_scenes_block::on_all_scenes_command(int command)
{
    if (command == clear_levels_command) clear_levels();
    else if (command == activate_all_command) set_all_active(true);
    else if (command == deactivate_all_command) set_all_active(false);
}

void DALI2_Radio_scenes_block::set_all_raw(bool raw)
{
    for (DALI2_Radio_scene_panel* r : rows_) r->set_raw_display(raw);
}

void DALI2_Radio_scenes_block::clear_levels()
{
    store_to_settings(0);
    dali_scenes_adapter(get_device_settings()).set_all_scene_levels(255);
    for (DALI2_Radio_scene_panel* r : rows_) r->load_from_settings(0);
    notify_modified();
}

void DALI2_Radio_scenes_block::reload_row(uint8_t scene)
{
    if (scene < 16) rows_[scene]->load_from_settings(0);
    arrange_rows();
}

std::shared_ptr<d2_radio_scenes_config_dialog> DALI2_Radio_scenes_block::get_config_dialog()
{
    if (!editor_) {
        editor_ = std::make_shared<d2_radio_scenes_config_dialog>(this);
        // However the editor closes (saved, cancelled, closed), the row of
        // its scene shows the settings again.
        connect(editor_.get(), &QDialog::finished, this, [this] {
            if (editing_ >= 0) reload_row(static_cast<uint8_t>(editing_));
        });
    }
    return editor_;
}

void DALI2_Radio_scenes_block::edit_scene(uint8_t scene, const QRect& anchor)
{
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = get_config_dialog();
    editing_ = scene;
    editor->set_scene(scene, get_device());
    // Beside the icon as every popup, wholly on the screen where it fits.
    if (anchor.isValid()) place_popup_near(editor.get(), anchor);
    editor->show();
    editor->raise();
}

// ---- page ----

dali2_radio_main_parameters_panel::dali2_radio_main_parameters_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    subpage_id = page_id;
    // The size of its template: the room the modular layout places the panels in.
    resize(dialog_units_to_pixels_x(this, 414), dialog_units_to_pixels_y(this, 128));
}

void dali2_radio_main_parameters_panel::get_panel_list(std::vector<panel_entry>& list) { list = {{7, 1}, {8, 2}, {109, 3}, {110, 4}, {111, 5}, {114, 6}, {9, 7}}; }

void dali2_radio_main_parameters_panel::set_active(bool on)
{
    if (on) return;
    // A WiFi panel not made yet polls nothing, so none is made here just to be
    // stopped: a panel made while the page goes would be a child the page never
    // lays out, and the making throws where no library registered the panel.
    const auto it = created().find(d2radio_wifi_settings_panel::panel_id);
    if (it == created().end()) return;
    if (auto* wifi = dynamic_cast<d2radio_wifi_settings_panel*>(it->second.get())) wifi->stop_polling();
}

void install_radio_pages()
{
    // The radio pages and panels are made only through these id registries
    // (nothing makes one from its class name, so they carry no run-time
    // class of their own), and each answers the id it names here: the id a
    // registration returns is that same id and is not kept.
    modular_subpage_interface<dali2_radio_main_parameters_panel, dali2_radio_main_parameters_panel::page_id>::register_factory();
    register_page_factory(DALI2_Radio_scene_panel::page_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return page ? new DALI2_Radio_scene_panel(page, page->panel_area(), 0) : nullptr;
    });
    panel_variant<DALI2_Radio_scenes_block, DALI2_Radio_scenes_block::panel_id>::register_factory();
    panel_variant<d2radio_wifi_settings_panel, d2radio_wifi_settings_panel::panel_id>::register_factory();
    panel_variant<common_broadcast_disable_panel, common_broadcast_disable_panel::panel_id>::register_factory();
    panel_variant<d2radio_default_station_panel, d2radio_default_station_panel::panel_id>::register_factory();
    install_radio_sound_page();
}
