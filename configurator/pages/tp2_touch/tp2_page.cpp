#include "configurator/pages/tp2_touch/tp2_page.h"

#include "configurator/io/gear_bank_transfer.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/control_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <system_error>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/tp2_io.h"
#include "configurator/io/control/tp2_layout_pictures.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/shared/time_selection_panes.h"
#include "configurator/pages/shared/touch_slider_panels.h"
#include "configurator/pages/tp2_touch/tp2_buttons.h"
#include "configurator/pages/tp2_touch/tp2_scope_panel.h"
#include "configurator/pages/tp2_touch/tp2_tables.h"
#include "configurator/ui/picture_helpers.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/touch_pictures.h"
#include "configurator/model/memory_bank.h"
#include "platform/logging/logger.h"

namespace fs = std::filesystem;

namespace {

constexpr int frame_picture = 18;
// The palm entry's hand, an image stored inside the program.
constexpr int palm_picture = first_embedded_id + 0x30;
constexpr QSize layout_picture_size{720, 720};
constexpr int feature_leds = 104, feature_palm = 105, feature_powerup = 110;

// Button bank cells.
constexpr uint8_t top_cell = 3, left_cell = 4, width_cell = 5, height_cell = 6, address_cell = 7;
constexpr uint8_t command_x_cell = 11, command_y_cell = 12, flags_x_cell = 14, flags_y_cell = 15;
constexpr uint8_t function_cell = 17, options_cell = 18, offset_x_cell = 20, offset_y_cell = 21;
// A command byte 0x20 with the DALI-command flag is "no command".
constexpr uint8_t stored_no_command = 0x20;

QString text(int id, const wchar_t* fallback) { return QString::fromStdWString(page_text(id, fallback)); }

// The catalogue's feature table as the adapters ask it: the program fills
// the adapters' answer with the catalogue's device_supports_feature, and the
// pages' tests give their devices features there.
bool supports(const CDALIDevice* device, int feature) { return device && device_supports_feature(device, feature); }

// ---- the preview's drawing

void add_int(sha1_digest& key, int32_t v) { key.add_value(v); }
void add_float(sha1_digest& key, float v) { key.add_value(v); }

QPainterPath rounded_path(float x, float y, float w, float h, float d)
{
    const float r = d / 2;
    QPainterPath p;
    p.setFillRule(Qt::OddEvenFill);
    p.moveTo(x + r, y);
    p.lineTo(x + w - d, y);
    p.arcTo(QRectF(x + w - d, y, d, d), 90, -90);
    p.lineTo(x + w, y + h - d);
    p.arcTo(QRectF(x + w - d, y + h - d, d, d), 0, -90);
    p.lineTo(x + r, y + h);
    p.arcTo(QRectF(x, y + h - d, d, d), 270, -90);
    p.lineTo(x, y + r);
    p.arcTo(QRectF(x, y, d, d), 180, -90);
    p.closeSubpath();
    return p;
}

QPolygonF slider_arrow(float x, float y, float w, float h, bool vertical)
{
    if (!vertical) {
        if (h > 100) {
            y += (h - 100) / 2;
            h = 100;
        }
        return QPolygonF({{x, y + h / 2}, {x + w / 8, y}, {x + w / 8, y + h / 5}, {x + 7 * w / 8, y + h / 5},
                          {x + 7 * w / 8, y}, {x + w, y + h / 2}, {x + 7 * w / 8, y + h}, {x + 7 * w / 8, y + 4 * h / 5},
                          {x + w / 8, y + 4 * h / 5}, {x + w / 8, y + h}});
    }
    if (w > 100) {
        x += (w - 100) / 2;
        w = 100;
    }
    return QPolygonF({{x + w / 2, y}, {x + w, y + h / 8}, {x + 4 * w / 5, y + h / 8}, {x + 4 * w / 5, y + 7 * h / 8},
                      {x + w, y + 7 * h / 8}, {x + w / 2, y + h}, {x, y + 7 * h / 8}, {x + w / 5, y + 7 * h / 8},
                      {x + w / 5, y + h / 8}, {x, y + h / 8}});
}

QColor argb(uint32_t v) { return QColor::fromRgba(v); }

bool run_is_free(const base_memory_bank& bank, unsigned first, size_t count)
{
    for (size_t i = first; i < first + count; ++i)
        if (bank.cells[i]) return false;
    return true;
}

}  // namespace

DALITP2_DeviceSettings* tp2_settings_of(const DeviceSubpageInterface& panel)
{
    // The device holds the edit copy the context shares.
    return panel.get_tp2_context().settings.get();
}

// The handlers (function change, slider options, delete) run from Qt's event
// loop: an exception thrown out of them would end the program. Missing
// settings are logged and the handler changes nothing.
DALITP2_DeviceSettings* tp2_page_settings(const DeviceSubpageInterface& panel, const char* what)
{
    if (!panel.parent_page) return nullptr;
    try {
        return &panel.parent_page->get_tp2_settings();
    } catch (const std::exception& e) {
        logging::warning("touch panel {}: {}", what, e.what());
        return nullptr;
    }
}

namespace {

// Posts the notice to the nearest window above `from` of the panel type.
template <class Panel>
bool post_to_ancestor(QWidget* from, int message, intptr_t wparam, intptr_t lparam)
{
    for (QWidget* p = from ? from->parentWidget() : nullptr; p; p = p->parentWidget())
        if (dynamic_cast<Panel*>(p)) {
            QCoreApplication::postEvent(p, new page_notice(message, wparam, lparam));
            return true;
        }
    return false;
}

}  // namespace

bool post_to_tp2_app_panel(QWidget* from, int message, intptr_t wparam, intptr_t lparam)
{
    return post_to_ancestor<DALI_TP2_AppPanel>(from, message, wparam, lparam);
}

bool post_to_tp2_buttons_panel(QWidget* from, int message, intptr_t wparam, intptr_t lparam)
{
    return post_to_ancestor<dali2_tp_buttons_panel>(from, message, wparam, lparam);
}

fs::path tp2_preview_picture_path(const CDALIDevice& device, const BaseDeviceSettings& settings)
{
    return settings.pending_write ? get_tp2_imported_layout_path() : get_tp2_layout_picture_path(device);
}

QImage tp2_circle_picture(int function, int rotation, int size)
{
    if (!tp2_tables::is_circle_function(function) || size <= 0) return {};
    // The circles 16..19 are the code-drawn wheels 28..31, turned by the
    // button's rotation.
    shared_picture wheel;
    draw_builtin_picture(wheel, 28 + (function - 16), false, QSize(-1, -1));
    if (!wheel.has_image()) return {};
    const QImage turned = wheel.image->transformed(QTransform().rotate(90.0 * (rotation & 3)), Qt::SmoothTransformation);
    return turned.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage tp2_palm_picture(int size)
{
    if (size <= 0 || !g_picture_registry) return {};
    shared_picture hand;
    g_picture_registry->get_picture(hand, palm_picture, false);
    if (!hand.has_image()) return {};
    return hand.image->scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

shared_picture tp2_frame_picture()
{
    shared_picture frame;
    draw_builtin_picture(frame, frame_picture, false, QSize(-1, -1));
    return frame;
}

shared_picture draw_tp2_layout_preview(DALITP2_DeviceSettings& settings, const fs::path& picture_file,
                                       const tp2_preview_options& options)
{
    return draw_tp2_layout_preview(settings, picture_file, options, tp2_frame_picture());
}

shared_picture draw_tp2_layout_preview(DALITP2_DeviceSettings& settings, const fs::path& picture_file,
                                       const tp2_preview_options& options, const shared_picture& frame)
{
    if (!frame.has_image()) throw std::runtime_error("touch panel frame picture missing");
    QImage image(frame.image->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    shared_picture out;
    out.key = sha1_digest("DALI-2 Touch Layout");
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);

    const QPen outline(argb(0x7F000000), 1);
    const QBrush button(argb(0x9F62A9FF)), selected_button(argb(0xDF0579F8));
    const QBrush number(argb(0xFFDFDF00)), selected_number(argb(0xFFFF3030));
    const QRectF touch_area(109, 134, 502, 502);

    add_int(out.key, 0);
    bool picture_drawn = false;
    std::error_code error;
    if (!picture_file.empty() && fs::exists(picture_file, error)) {
        QImageReader reader(QString::fromStdString(picture_file.string()));
        reader.setAutoTransform(false);
        const QImage picture = colour_corrected(reader.read());
        if (!picture.isNull() && picture.size() == layout_picture_size) {
            g.drawImage(0, 0, *frame.image);
            QPainterPath clip;
            clip.moveTo(46, 2);
            clip.lineTo(658, 2);
            clip.arcTo(QRectF(658, 2, 72, 72), 90, -90);
            clip.lineTo(730, 650);
            clip.arcTo(QRectF(658, 650, 72, 72), 0, -90);
            clip.lineTo(46, 722);
            clip.arcTo(QRectF(10, 650, 72, 72), 270, -90);
            clip.lineTo(10, 38);
            clip.arcTo(QRectF(10, 2, 72, 72), 180, -90);
            clip.closeSubpath();
            g.setClipPath(clip);
            g.drawImage(QRectF(10, 2, 720, 720), picture);
            g.setClipping(false);
            picture_drawn = true;
            add_int(out.key, 1);
            // A new picture of the same size must replace the shown preview.
            const QImage bits = picture.convertToFormat(QImage::Format_ARGB32);
            out.key.add_bytes(bits.constBits(), static_cast<size_t>(bits.sizeInBytes()));
        }
    }
    if (options.show_touch_area) {
        add_int(out.key, 2);
        g.fillRect(touch_area, QBrush(argb(0x7FFFFFFF)));
        g.setPen(QPen(argb(0xFF8A8A8A), 2));
        g.drawRect(touch_area);
    }
    if (!picture_drawn) {
        g.drawImage(0, 0, *frame.image);
        add_int(out.key, 3);
    }

    std::vector<int> order;
    for (int i = 0; i < 16; ++i)
        if (i != options.selected_button) order.push_back(i);
    if (options.selected_button && *options.selected_button >= 0 && *options.selected_button < 16)
        order.push_back(*options.selected_button);

    QFont font("Arial");
    // Where Arial cannot be had, a sans-serif face rather than whatever the
    // font matching falls back to.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(62);
    for (const int i : order) {
        const uint8_t bank_number = static_cast<uint8_t>(tp2_buttons::first_button_bank + i);
        if (!settings.has_memory_bank(bank_number)) continue;
        const DALI2MemoryBank bank = settings.find_bank(bank_number);
        if (!bank.has_values(top_cell, 4) || bank.cells[top_cell].value() == 0xFF || bank.cells[left_cell].value() == 0xFF)
            continue;
        const bool selected = options.selected_button == i;
        float x = bank.cells[left_cell].value(), y = bank.cells[top_cell].value();
        float w = bank.cells[width_cell].value(), h = bank.cells[height_cell].value();
        if (settings.geometry.count(static_cast<uint8_t>(i))) {
            const tp2_button_geometry& e = settings.geometry.at(static_cast<uint8_t>(i));
            x = static_cast<float>(e.left);
            y = static_cast<float>(e.top);
            w = static_cast<float>(e.right - e.left);
            h = static_cast<float>(e.bottom - e.top);
        }
        const int function = bank.cells[function_cell].value_or(0);
        const uint8_t function_options = bank.cells[options_cell].value_or(0);
        add_int(out.key, i);
        add_int(out.key, function);
        out.key.add_value(function_options);
        const float X = x * 502 / 100 + 109, Y = y * 502 / 100 + 134, W = w * 502 / 100, H = h * 502 / 100;
        if (!options.show_buttons) continue;
        QPainterPath shape;
        if (tp2_tables::is_circle_function(function)) {
            const float d = std::min(W, H);
            shape.addEllipse(QRectF(X + (W - d) / 2, Y + (H - d) / 2, d, d));
            g.setPen(outline);
            g.setBrush(Qt::NoBrush);
            g.drawRect(QRectF(X, Y, W, H));
            for (float v : {X, Y, W, H}) add_float(out.key, v);
        } else if (tp2_tables::is_slider_function(function)) {
            shape.addRect(QRectF(X, Y, W, H));
            const bool vertical = function_options & 1;
            const QPolygonF arrow = slider_arrow(X, Y, W, H, vertical);
            const QRectF box = arrow.boundingRect();
            for (float v : {float(box.x()), float(box.y()), float(box.width()), float(box.height())}) add_float(out.key, v);
            g.setPen(Qt::NoPen);
            g.setBrush(argb(selected ? 0x8F202020 : 0x3F202020));
            g.drawPolygon(arrow, Qt::OddEvenFill);
        } else {
            shape = rounded_path(X, Y, W, H, std::min(W, H) / 10);
            for (float v : {X, Y, W, H}) add_float(out.key, v);
        }
        g.setPen(Qt::NoPen);
        g.fillPath(shape, selected ? selected_button : button);
        add_int(out.key, selected ? 1234 : 4321);
        g.setPen(outline);
        g.setBrush(Qt::NoBrush);
        g.drawPath(shape);
        const QString label = QString::number(i + 1);
        out.key.add_value(static_cast<uint8_t>(selected));
        g.setFont(font);
        const QRectF box = QFontMetricsF(font, &image).boundingRect(label);
        g.setPen(QPen((selected ? selected_number : number).color()));
        g.drawText(QRectF(X + W / 2 - box.width() / 2, Y + H / 2 - box.height() / 2, box.width(), box.height()),
                   Qt::AlignCenter, label);
    }
    g.end();
    out.image = share_image(std::move(image));
    return out;
}

// ---- 20: the application page

DALI_TP2_AppPanel::DALI_TP2_AppPanel(CommonDeviceMainPage* page, QWidget* parent) : base_modular_device_panel(page, parent)
{
    OnInitDialog();
}

void DALI_TP2_AppPanel::OnInitDialog()
{
    setObjectName("DALI_TP2_AppPanel");
    subpage_id = tp2_page_id::app;
    // The empty modular template 491 in Segoe UI 9: its size until the host
    // lays the page out.
    apply_dialog_template(this, {491, 414, 128, L"Segoe UI", 9});
    // Taken once: it fixes the size of every preview.
    frame_ = tp2_frame_picture();
}

void DALI_TP2_AppPanel::get_panel_list(std::vector<panel_entry>& list)
{
    if (supports(get_device().get(), feature_leds)) list.push_back({tp2_page_id::led, 1});
    list.push_back({tp2_page_id::buttons, 10});
}

void DALI_TP2_AppPanel::load_from_settings(int context)
{
    base_modular_device_panel::load_from_settings(context);
    render_layout_preview();
}

bool DALI_TP2_AppPanel::event(QEvent* e)
{
    if (e->type() == QEvent::User + tp2_message::redraw_preview) {
        render_layout_preview();
        return true;
    }
    if (e->type() == QEvent::User + tp2_message::result) return true;
    return base_modular_device_panel::event(e);
}

void DALI_TP2_AppPanel::render_layout_preview()
{
    if (!parent_page) return;
    try {
        DALITP2_DeviceSettings& settings = parent_page->get_tp2_settings();
        const std::shared_ptr<CDALIDevice> device = selected_device();
        tp2_preview_options options;
        dali2_tp_buttons_panel* buttons = nullptr;
        if (const auto it = created().find(tp2_page_id::buttons); it != created().end())
            buttons = dynamic_cast<dali2_tp_buttons_panel*>(it->second.get());
        if (buttons) {
            options.show_buttons = buttons->show_buttons();
            options.show_touch_area = buttons->show_touch_area();
            if (is_on_current_tab())
                if (const std::optional<int> entry = buttons->selected_entry(); entry && *entry >= 0 && *entry < 16)
                    options.selected_button = *entry;
        }
        shared_picture picture = draw_tp2_layout_preview(settings, tp2_preview_picture_path(*device, settings), options, frame_);
        ++renders_;
        preview_ = picture;
        if (CPictureCtrl* control = parent_page->device_picture(); control && !control->has_picture_at(picture, 0))
            control->set_shared_picture_and_fit(picture, false, 0);
    } catch (const std::exception& e) {
        logging::warning("touch panel preview: {}", e.what());
    }
}

// ---- 133: the device LEDs

dali2_tp_led_panel::dali2_tp_led_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    OnInitDialog();
}

void dali2_tp_led_panel::OnInitDialog()
{
    setObjectName("dali2_tp_led_panel");
    apply_dialog_template(this, {625, 460, 94, L"Segoe UI", 9});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new QGroupBox(QString::fromUtf8("Geräte LEDs"), this);
    group_->setObjectName("tp2_led_group");
    QGroupBox* group = group_;
    outer->addWidget(group);
    // One grid places the radio column, the labels beside their combos and
    // the icon; it keeps those places when the host changes the width.
    auto* grid = new QGridLayout(group);
    // The information icon in the group's top right corner.
    hint_ = new enh_text_hint_pic(page_text(1780, L"Die vier LEDs zeigen Informationen zum Busstatus (aktive Gruppen "
                                                  L"oder Szenen) oder dienen als Bedienhilfe der Wirkbereich-Taste."),
                                  page_text(1781, L"Geräte LEDs"), 21, 1.618034f, group);
    hint_->setObjectName("tp2_led_hint");
    show_information_icon(*hint_);
    grid->addWidget(hint_, 0, 3, Qt::AlignTop | Qt::AlignRight);
    const std::array<QString, 3> captions{QString::fromUtf8("Busstatus Anzeige – Szene"),
                                          QString::fromUtf8("Busstatus Anzeige – Gruppe"),
                                          QString::fromUtf8("Wirkbereich-Taste KW71")};
    for (int m = 0; m < 3; ++m) {
        modes_[m] = new QRadioButton(captions[m], group);
        modes_[m]->setObjectName(QString("tp2_led_mode_%1").arg(m));
        grid->addWidget(modes_[m], m, 0);
        connect(modes_[m], &QRadioButton::clicked, this, [this] {
            rebuild_lists();
            user_changed();
        });
    }
    for (int k = 0; k < 4; ++k) {
        labels_[k] = new QLabel(QString("LED %1:").arg(k + 1), group);
        labels_[k]->setObjectName(QString("tp2_led_label_%1").arg(k + 1));
        grid->addWidget(labels_[k], k, 1);
        leds_[k] = new QComboBox(group);
        leds_[k]->setObjectName(QString("tp2_led_%1").arg(k + 1));
        grid->addWidget(leds_[k], k, 2);
        connect(leds_[k], &QComboBox::currentIndexChanged, this, [this] { user_changed(); });
    }
    group_->setProperty("dlg_item_id", 3295);
    for (int m = 0; m < 3; ++m) modes_[m]->setProperty("dlg_item_id", 3284 + m);
    for (int k = 0; k < 4; ++k) {
        labels_[k]->setProperty("dlg_item_id", 3287 + 2 * k);
        leds_[k]->setProperty("dlg_item_id", 3288 + 2 * k);
    }
    hint_->setProperty("dlg_item_id", 5000);
    // The host's whole width with the group box across it; as high as the
    // laid-out rows plus 8 dialog units.
    setFixedHeight(group_->sizeHint().height() + dialog_units_to_pixels_y(this, 8));
    if (parentWidget()) keep_panel_fitted_to_host(*this, 12, 3295);
}

void dali2_tp_led_panel::user_changed()
{
    if (!loading_) mark_modified(true, 625, 0);
}

int dali2_tp_led_panel::checked_mode() const
{
    for (int m = 0; m < 3; ++m)
        if (modes_[m]->isChecked()) return m;
    return -1;
}

void dali2_tp_led_panel::set_controls_enabled(bool on)
{
    group_->setEnabled(on);
    for (QRadioButton* r : modes_) r->setEnabled(on);
    for (QLabel* l : labels_) l->setEnabled(on);
    for (QComboBox* c : leds_) c->setEnabled(on);
}

void dali2_tp_led_panel::rebuild_lists()
{
    const bool was_loading = loading_;
    loading_ = true;
    const int mode = checked_mode();
    std::vector<std::pair<QString, int>> items;
    if (mode >= 0) {
        items.push_back({text(257, L"keine"), 255});
        int n = 16;
        if (mode == 2)
            if (const DALITP2_DeviceSettings* s = tp2_settings_of(*this)) n = tp2_buttons::count_buttons(*s);
        for (int k = 0; k < (mode == 2 ? n : 16); ++k) {
            const QString pattern = mode == 0 ? text(165, L"Szene %d") : mode == 1 ? text(164, L"Gruppe %d") : text(237, L"Taste %d");
            QString caption = pattern;
            caption.replace("%d", QString::number(mode == 2 ? k + 1 : k));
            items.push_back({caption, k});
        }
    }
    for (QComboBox* c : leds_) {
        const int kept = c->currentIndex() >= 0 ? c->currentData().toInt() : -1;
        c->clear();
        c->setEnabled(mode >= 0);
        for (const auto& [caption, data] : items) c->addItem(caption, data);
        c->setCurrentIndex(kept == -1 ? -1 : c->findData(kept));
    }
    loading_ = was_loading;
}

void dali2_tp_led_panel::load_from_settings(int)
{
    DALITP2_DeviceSettings* s = tp2_settings_of(*this);
    // The bank is read through its adapter, which makes none when missing.
    std::optional<typed_memory_bank_adapter<DALI2MemoryBank>> adapter;
    if (s) adapter.emplace(bank, s);
    const DALI2MemoryBank* edit = adapter ? adapter->get_edit_bank(false) : nullptr;
    if (!edit) {
        set_controls_enabled(false);
        return;
    }
    loading_ = true;
    // Enabled first: the lists' rebuild then disables them while no mode is
    // chosen.
    set_controls_enabled(true);
    const DALI2MemoryBank& b = *edit;
    const int mode = b.cells[3].value_or(0);
    for (int m = 0; m < 3; ++m) {
        const QSignalBlocker quiet(modes_[m]);
        modes_[m]->setAutoExclusive(false);
        modes_[m]->setChecked(m == mode);
        modes_[m]->setAutoExclusive(true);
    }
    rebuild_lists();
    for (int k = 0; k < 4; ++k)
        if (const optional_byte v = b.cells[4 + k]) leds_[k]->setCurrentIndex(leds_[k]->findData(int(v.value())));
    loading_ = false;
}

bool dali2_tp_led_panel::store_to_settings(int)
{
    DALITP2_DeviceSettings* s = tp2_settings_of(*this);
    if (!s) return false;
    // Settings without the LED bank cannot take the panel's values and none
    // is made for them: the panel, disabled, has nothing to store. A refusal
    // here would stop every Write of the page, so a device that answers
    // nothing for bank 21 could never be written from it at all, with no
    // message saying why; no cell is written either way.
    if (!s->has_memory_bank(bank)) return true;
    const int mode = checked_mode();
    if (mode < 0) return true;
    // Only the cells that changed go back into the settings' bank.
    typed_memory_bank_adapter<DALI2MemoryBank> adapter(bank, s);
    DALI2MemoryBank* b = adapter.get_edit_bank(false);
    if (!b) return false;
    b->cells[3] = static_cast<uint8_t>(mode);
    for (int k = 0; k < 4; ++k)
        b->cells[4 + k] = static_cast<uint8_t>(leds_[k]->currentIndex() >= 0 ? leds_[k]->currentData().toInt() : 255);
    adapter.commit();
    return true;
}

// ---- 135: the power-up action

namespace {
constexpr uint8_t powerup_command_cell = 13, powerup_flags_cell = 19;
constexpr uint8_t powerup_set = 0x10;
}  // namespace

d2t_adv_powerup_panel::d2t_adv_powerup_panel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    OnInitDialog();
}

void d2t_adv_powerup_panel::OnInitDialog()
{
    setObjectName("d2t_adv_powerup_panel");
    // 256 x 13 dialog units to start with; the group box then takes the
    // height the command selection needs.
    apply_dialog_template(this, {dialog_id, 256, 13});
    // The button editor holds it as well as the registry makes it.
    registry_id = panel_id;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(text(1807, L"Power Up"), this);
    group->setProperty("dlg_item_id", 1602);
    outer->addWidget(group);
    auto* column = new QVBoxLayout(group);
    actions_label_ = new QLabel(text(1812, L"Actions After Power Up:"), group);
    actions_label_->setObjectName("5000");
    actions_label_->setProperty("dlg_item_id", 5000);
    column->addWidget(actions_label_);
    command_ = new DALICommandSelectionPanel(std::vector<command_choice>{}, 0, group);
    command_->setObjectName("tp2_powerup_command");
    command_->add_options(bitset64_from_indexes({DALICommandSelectionPanel::fade_option}));
    column->addWidget(command_);
}

void d2t_adv_powerup_panel::disable_controls() { actions_label_->setEnabled(false); }

void d2t_adv_powerup_panel::enable_controls() { actions_label_->setEnabled(true); }

void d2t_adv_powerup_panel::load_from_settings(int button)
{
    const tp2_context context = get_tp2_context();
    DALITP2_DeviceSettings* s = context.settings.get();
    if (!s || !context.device) {
        command_->disable_controls();
        return;
    }
    command_->set_command_list(tp2_tables::powerup_command_list(context.device.get()));
    if ((button & 0xFF) >= 16) {
        command_->disable_controls();
        return;
    }
    command_->enable_controls();
    dali_command_record r = make_empty_command();
    const uint8_t bank_number = static_cast<uint8_t>(button + tp2_buttons::first_button_bank);
    if (s->has_memory_bank(bank_number)) {
        const DALI2MemoryBank& bank = s->find_bank(bank_number);
        const optional_byte flags = bank.cells[powerup_flags_cell];
        if (flags && (flags.value() & powerup_set)) {
            r.code = bank.cells[powerup_command_cell].value_or(0);
            r.flags = static_cast<uint8_t>(flags.value() & ~powerup_set);
        }
    }
    command_->set_command(r);
}

bool d2t_adv_powerup_panel::store_to_settings(int button)
{
    const tp2_context context = get_tp2_context();
    DALITP2_DeviceSettings* s = context.settings.get();
    // Only buttons 0..15 have a button bank (4..19): the palm entry (65535)
    // would otherwise land in bank 3, which holds no button.
    if (!s || !context.device || button < 0 || button >= 16) return false;
    // Without a valid choice nothing is stored and no bank is made.
    dali_command_record chosen = make_empty_command();
    if (!command_->get_command(chosen)) return false;
    const uint8_t number = static_cast<uint8_t>(button + tp2_buttons::first_button_bank);
    // The bank (made when missing) through an editor that commits the
    // changed cells of its working copy when it goes.
    memory_bank_editor<> editor(s->get_memory_bank(number), true);
    return store_into(editor.working());
}

bool d2t_adv_powerup_panel::store_into(base_memory_bank& bank) const
{
    dali_command_record r = make_empty_command();
    if (!command_->get_command(r)) return false;
    const uint8_t high = r.flags, low = r.code;
    const std::optional<int> fade = (high & 0x80) ? std::optional<int>(high & 0x0F) : std::nullopt;
    const uint8_t old = bank.cells[powerup_flags_cell].value_or(0);
    if ((high & 0x40) && low == 0xFF) {
        bank.cells[powerup_flags_cell] = static_cast<uint8_t>(old & ~powerup_set);
        return true;
    }
    switch (high & 0x60) {
    case 0x40: {
        bank.cells[powerup_command_cell] = low;
        // A fade time goes only with commands that take one: UP and DOWN
        // from 1 on, the level-setting commands from 0 on.
        const bool fades = fade && ((dali_utilities::DALI::is_up_down_command(low) && *fade >= 1) ||
                                    dali_utilities::DALI::is_level_setting_command(low));
        bank.cells[powerup_flags_cell] = static_cast<uint8_t>((fades ? 0xC0 | *fade : 0x40) | powerup_set);
        break;
    }
    case 0x00:
        bank.cells[powerup_command_cell] = low;
        bank.cells[powerup_flags_cell] = static_cast<uint8_t>((fade ? 0x80 | *fade : 0) | powerup_set);
        break;
    default: bank.cells[powerup_flags_cell] = static_cast<uint8_t>(old | powerup_set); break;
    }
    return true;
}

// ---- 21: the button editor

namespace {

// The arrows beside a geometry edit: one step up or down within the edit's
// range; a text that is no number starts from the range's lower end. The
// edit stays free for typing (the store checks what is typed).
QWidget* add_up_down(QGridLayout* grid, int row, int column, QLineEdit* edit, int lowest, int highest)
{
    auto* arrows = new QWidget(edit->parentWidget());
    auto* stack = new QVBoxLayout(arrows);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    const auto arrow = [&](Qt::ArrowType type, int step, const char* suffix) {
        auto* b = new QToolButton(arrows);
        b->setArrowType(type);
        b->setObjectName(edit->objectName() + suffix);
        b->setAutoRepeat(true);
        b->setFixedHeight(edit->sizeHint().height() / 2);
        stack->addWidget(b);
        QObject::connect(b, &QToolButton::clicked, edit, [edit, step, lowest, highest] {
            bool number = false;
            const int now = edit->text().trimmed().toInt(&number);
            const int next = number ? std::clamp(now + step, lowest, highest) : lowest;
            edit->setText(QString::number(next));
        });
    };
    arrow(Qt::UpArrow, 1, "_up");
    arrow(Qt::DownArrow, -1, "_down");
    grid->addWidget(arrows, row, column);
    return arrows;
}

// A command panel of the editor (event 1 CmdX, 2 CmdY) under its group
// caption, with the touch panel's commands and the fade option.
DALICommandSelectionPanel* make_command_selection_panel(QWidget* parent, int event, const QString& caption)
{
    auto* panel = new DALICommandSelectionPanel(tp2_tables::button_command_list(nullptr), event, parent);
    panel->add_options(bitset64_from_indexes({DALICommandSelectionPanel::fade_option}));
    panel->set_title(caption);
    return panel;
}

}  // namespace

DALI_TP2_ButtonPanel::DALI_TP2_ButtonPanel(CommonDeviceMainPage* page, QWidget* parent) : subpage(page, parent)
{
    setObjectName("DALI_TP2_ButtonPanel");
    // Dialog 455: its width and height follow the buttons panel and the
    // parts shown.
    apply_dialog_template(this, {455, 0, 0, L"Segoe UI", 9});
    auto* column = new QVBoxLayout(this);
    // The editor ends 3 dialog units below its lowest shown part.
    column->setContentsMargins(4, 4, 4, dialog_units_to_pixels_y(this, 3));

    geometry_ = new QWidget(this);
    auto* grid = new QGridLayout(geometry_);
    grid->setContentsMargins(0, 0, 0, 0);
    // Label, edit and arrows carry the ids 1748.., 1567.. and 2375.. of
    // their row (centre X, centre Y, width, height).
    const auto edit = [&](int row, int col, const QString& caption, const char* name, int highest) {
        const int k = col * 2 + row;
        auto* label = new QLabel(caption, geometry_);
        label->setProperty("dlg_item_id", 1748 + k);
        grid->addWidget(label, row, col * 3);
        auto* e = new QLineEdit(geometry_);
        e->setObjectName(name);
        e->setProperty("dlg_item_id", 1567 + k);
        grid->addWidget(e, row, col * 3 + 1);
        add_up_down(grid, row, col * 3 + 2, e, 0, highest)->setProperty("dlg_item_id", 2375 + k);
        connect(e, &QLineEdit::textChanged, this, [this] { O_geometry_change(); });
        return e;
    };
    // The ranges of the arrows: the centre on the touch area, a button up
    // to 120 % wide and 130 % high (the store clips it to the area).
    centre_x_ = edit(0, 0, QString::fromUtf8("Tastenmitte X [%]:"), "tp2_centre_x", 100);
    centre_y_ = edit(1, 0, QString::fromUtf8("Tastenmitte Y [%]:"), "tp2_centre_y", 100);
    width_ = edit(0, 1, QString::fromUtf8("Tastenbreite [%]:"), "tp2_width", 120);
    height_ = edit(1, 1, QString::fromUtf8("Tastenhöhe [%]:"), "tp2_height", 130);
    remove_ = new QPushButton(QString::fromUtf8("Taste Entfernen"), geometry_);
    remove_->setProperty("dlg_item_id", 2700);
    grid->addWidget(remove_, 0, 6);
    connect(remove_, &QPushButton::clicked, this, [this] { O_remove_button_click(true); });
    column->addWidget(geometry_);
    auto* palm_row = new QHBoxLayout;
    palm_label_ = new QLabel(QString::fromUtf8("Handflächen Bedienung:"), this);
    palm_label_->setProperty("dlg_item_id", 1752);
    palm_label_->hide();
    palm_picture_ = new QLabel(this);
    palm_picture_->setObjectName("tp2_palm_picture");
    palm_picture_->setProperty("dlg_item_id", 2964);
    palm_picture_->setPixmap(QPixmap::fromImage(tp2_palm_picture(tp2_picture_size)));
    palm_picture_->hide();
    palm_row->addWidget(palm_label_);
    palm_row->addWidget(palm_picture_);
    palm_row->addStretch(1);
    column->addLayout(palm_row);

    addresses_ = new DALIDestinationAddressPanel(DALIDestinationAddressPanel::broadcast_kind |
                                                     DALIDestinationAddressPanel::group_kind |
                                                     DALIDestinationAddressPanel::address_kind,
                                                 this);
    column->addWidget(addresses_);
    // The power-up action (buttons 0..3) below the addresses, the function
    // block below them.
    powerup_ = new d2t_adv_powerup_panel(page, this);
    powerup_->setVisible(false);
    column->addWidget(powerup_);
    // The circle pictures are as high (and as wide) as the power-up panel.
    if (const int h = powerup_->sizeHint().height(); h > 0) picture_size_ = h;

    // The function block starts 7 pixels under the power-up panel when it
    // shows, else under the addresses.
    auto* function_row = new QHBoxLayout;
    function_row->setContentsMargins(0, std::max(0, 7 - column->spacing()), 0, 0);
    auto* function_label = new QLabel(QString::fromUtf8("Funktion:"), this);
    function_label->setProperty("dlg_item_id", 1755);
    function_row->addWidget(function_label);
    function_ = new QComboBox(this);
    function_->setObjectName("tp2_function");
    function_->setProperty("dlg_item_id", 2582);
    function_row->addWidget(function_, 1);
    column->addLayout(function_row);
    connect(function_, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_) O_function_change();
    });
    // The staircase delay has its caption above it (the pane has none).
    delay_caption_ = new QLabel(text(2583, L"Treppenhausautomat Abschaltverzögerung:"), this);
    delay_caption_->setObjectName("tp2_delay_caption");
    delay_caption_->setProperty("dlg_item_id", 2583);
    delay_caption_->hide();
    column->addWidget(delay_caption_);
    delay_ = new time_delay_selection_pane(this, true);
    delay_->setObjectName("tp2_delay");
    column->addWidget(delay_);

    auto* options = new QHBoxLayout;
    start_option_ = new QCheckBox(QString::fromUtf8("Senden ON und STEP UP als Start-Cmd"), this);
    dim_up_ = new QCheckBox(text(787, L"Dim Up"), this);
    dim_down_ = new QCheckBox(text(788, L"Dim Down"), this);
    rotation_label_ = new QLabel(QString::fromUtf8("Rotation:"), this);
    rotation_ = new QComboBox(this);
    rotation_->setObjectName("tp2_rotation");
    rotation_label_->setProperty("dlg_item_id", 1756);
    rotation_->setProperty("dlg_item_id", 1127);
    start_option_->setProperty("dlg_item_id", 1371);
    dim_up_->setProperty("dlg_item_id", 2695);
    dim_down_->setProperty("dlg_item_id", 2696);
    for (int r = 0; r < 4; ++r) rotation_->addItem(QStringLiteral("%1 Grad").arg(r * 90), r);
    circle_picture_ = new QLabel(this);
    circle_picture_->setObjectName("tp2_circle_picture");
    circle_picture_->setProperty("dlg_item_id", 2963);
    circle_picture_->hide();
    for (QWidget* w :
         std::initializer_list<QWidget*>{start_option_, dim_up_, dim_down_, rotation_label_, rotation_, circle_picture_})
        options->addWidget(w);
    options->addStretch(1);
    column->addLayout(options);
    for (QCheckBox* b : {start_option_, dim_up_, dim_down_})
        connect(b, &QCheckBox::clicked, this, [this] { O_option_click(); });
    connect(rotation_, &QComboBox::currentIndexChanged, this, [this] { O_rotation_change(); });
    // The slider, RGB slider and effective-area panels where the options
    // row is (only one of them shows, and none with the options row).
    slider_ = new TPSliderPropertiesPanel(this);
    rgb_slider_ = new TPRGBSliderPropertiesPanel(this);
    column->addWidget(slider_);
    column->addWidget(rgb_slider_);
    // Its radios and destination row tell this editor of their changes.
    scope_ = new D2Touch_BF35_panel(this, page ? page->get_device() : nullptr);
    scope_->setVisible(false);
    // It starts where the options row does and is as wide as the editor
    // less 5 dialog units on each side; the rest of the column stays free
    // on its right.
    auto* scope_row = new QHBoxLayout;
    scope_row->setContentsMargins(0, 0, 0, 0);
    scope_row->setSpacing(0);
    scope_row->addWidget(scope_, 1);
    const QMargins around = column->contentsMargins();
    scope_row->addSpacing(std::max(0, dialog_units_to_pixels_x(this, 10) - around.left() - around.right()));
    column->addLayout(scope_row);

    // The commands below the function block.
    command_x_ = make_command_selection_panel(this, 1, text(1798, L"Command X"));
    command_y_ = make_command_selection_panel(this, 2, text(1799, L"Command Y"));
    command_x_->setObjectName("tp2_command_x");
    command_y_->setObjectName("tp2_command_y");
    for (DALICommandSelectionPanel* c : {command_x_, command_y_}) column->addWidget(c);
    column->addStretch(1);
    clear_editor();
}

QRadioButton* DALI_TP2_ButtonPanel::own_scope() const { return scope_->own_scope(); }
QRadioButton* DALI_TP2_ButtonPanel::alternative_scope() const { return scope_->alternative_scope(); }

bool DALI_TP2_ButtonPanel::event(QEvent* e)
{
    if (e->type() == QEvent::User + touch_slider::notice) {
        if (static_cast<page_notice*>(e)->wparam == touch_slider::template_id) O_slider_options_change();
        return true;
    }
    return panel_base::event(e);
}

void DALI_TP2_ButtonPanel::O_slider_options_change()
{
    DALITP2_DeviceSettings* s = tp2_page_settings(*this, "slider options");
    if (!s) return;
    if (s->has_memory_bank(bank_number())) {
        DALI2MemoryBank& bank = s->get_memory_bank(bank_number());
        const int f = bank.cells[function_cell].value_or(0);
        uint8_t options = 0;
        if (f == 22 || f == 30) rgb_slider_->read_rgb_slider_flags(options);
        else slider_->read_slider_flags(options);
        bank.cells[options_cell] = options;
    }
    post_to_tp2_app_panel(this, tp2_message::redraw_preview);
    notify_modified();
}

uint8_t DALI_TP2_ButtonPanel::bank_number() const
{
    return is_palm() ? tp2_buttons::palm_bank : static_cast<uint8_t>(tp2_buttons::first_button_bank + (entry_ & 0x0F));
}

int DALI_TP2_ButtonPanel::selected_function() const
{
    return function_->currentIndex() >= 0 ? function_->currentData().toInt() : 255;
}

void DALI_TP2_ButtonPanel::update_device_view()
{
    addresses_->set_network(get_network());
    scope_->set_owner(get_device());
}

void DALI_TP2_ButtonPanel::disable_controls() { addresses_->disable_controls(); }
void DALI_TP2_ButtonPanel::enable_controls() { addresses_->enable_controls(); }

void DALI_TP2_ButtonPanel::on_child_modified(intptr_t wparam, intptr_t lparam)
{
    O_child_modified(wparam, lparam);
}

void DALI_TP2_ButtonPanel::O_child_modified(intptr_t wparam, intptr_t lparam)
{
    if (wparam == DALIDestinationAddressPanel::dialog_id) addresses_->get_address_bytes(address_bytes_);
    panel_base::on_child_modified(wparam, lparam);
}

void DALI_TP2_ButtonPanel::O_option_click()
{
    if (loading_) return;
    notify_modified();
    post_to_tp2_app_panel(this, tp2_message::redraw_preview);
}

void DALI_TP2_ButtonPanel::O_rotation_change()
{
    if (loading_) return;
    O_option_click();
    update_function_controls();
}

void DALI_TP2_ButtonPanel::fill_tp2_function_combo(const std::vector<uint8_t>& codes)
{
    const QSignalBlocker quiet(function_);
    const int kept = function_->currentIndex() >= 0 ? function_->currentData().toInt() : -1;
    function_->clear();
    for (const uint8_t c : codes) function_->addItem(QString::fromStdWString(tp2_tables::function_caption(c)), int(c));
    function_->setCurrentIndex(kept < 0 ? -1 : function_->findData(kept));
}

void DALI_TP2_ButtonPanel::clear_editor()
{
    loading_ = true;
    fill_tp2_function_combo(tp2_tables::button_function_list(nullptr));
    function_->setCurrentIndex(function_->findData(0));
    update_function_controls();
    for (QWidget* w : std::initializer_list<QWidget*>{geometry_, function_, addresses_, command_x_, command_y_})
        w->setEnabled(false);
    loading_ = false;
}

void DALI_TP2_ButtonPanel::load_from_settings(int entry)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    entry_ = entry;
    DALITP2_DeviceSettings* s = tp2_settings_of(*this);
    if (!s || !s->has_memory_bank(bank_number())) {
        clear_editor();
        return;
    }
    loading_ = true;
    for (QWidget* w : std::initializer_list<QWidget*>{geometry_, function_, addresses_, command_x_, command_y_})
        w->setEnabled(true);
    const DALI2MemoryBank bank = s->find_bank(bank_number());
    const DALI2MemoryBank macro = s->has_memory_bank(tp2_buttons::macro_bank) ? s->find_bank(tp2_buttons::macro_bank)
                                                                               : DALI2MemoryBank(tp2_buttons::macro_bank);
    geometry_->setVisible(!is_palm());
    palm_label_->setVisible(is_palm());
    palm_picture_->setVisible(is_palm());
    if (is_palm()) {
        fill_tp2_function_combo(tp2_tables::palm_function_list());
    } else {
        fill_tp2_function_combo(tp2_tables::button_function_list(device.get()));
        tp2_button_geometry g{0, 0, 1, 1};
        const uint8_t index = static_cast<uint8_t>(entry_ & 0x0F);
        if (s->geometry.count(index))
            g = s->geometry.at(index);
        else if (bank.has_values(top_cell, 4))
            g = tp2_buttons::button_geometry(*s, index);
        const std::array<std::pair<QLineEdit*, int>, 4> values{{{centre_x_, g.left + (g.right - g.left) / 2},
                                                                {centre_y_, g.top + (g.bottom - g.top) / 2},
                                                                {width_, g.right - g.left},
                                                                {height_, g.bottom - g.top}}};
        for (const auto& [e, v] : values) {
            const QSignalBlocker quiet(e);
            e->setText(QString::number(v));
        }
    }
    if (bank.has_values(address_cell, 4))
        for (int k = 0; k < 4; ++k) address_bytes_[k] = bank.cells[address_cell + k].value();
    else
        address_bytes_ = {0xFF, 0xFF, 0xFF, 0xFF};
    addresses_->set_network(get_network());
    addresses_->set_address_bytes(address_bytes_);
    scope_->set_owner(device);
    const bool with_powerup = entry_ >= 0 && entry_ <= 3 && supports(device.get(), feature_powerup);
    powerup_->setVisible(with_powerup);
    if (with_powerup) powerup_->load_from_settings(entry_);

    if (bank.cells[function_cell] && bank.cells[options_cell])
        function_->setCurrentIndex(function_->findData(int(bank.cells[function_cell].value())));
    else
        function_->setCurrentIndex(-1);
    const int f = selected_function();
    start_option_->setChecked(false);
    dim_up_->setChecked(false);
    dim_down_->setChecked(false);
    if (const optional_byte o = bank.cells[options_cell]) {
        if (f == 9) {
            delay_->set_delay_code(o.value());
        } else if (f == 18 || f == 21) {
            std::vector<uint8_t> range;
            if (bank.has_values(28, 4)) range = bank.get_cells(28, 4);
            slider_->load_slider_properties(static_cast<uint8_t>(f), o.value(), range);
            if (f == 18) rotation_->setCurrentIndex(rotation_->findData(int(o.value() & 3)));
        } else if (f == 22 || f == 30) {
            rgb_slider_->load_rgb_slider_properties(static_cast<uint8_t>(f), o.value());
        } else if (tp2_tables::is_slider_function(f)) {
            slider_->load_slider_properties(static_cast<uint8_t>(f), o.value(), {});
        } else if (tp2_tables::is_circle_function(f)) {
            rotation_->setCurrentIndex(rotation_->findData(int(o.value() & 3)));
        } else if (f == 35) {
            scope_->set_value(!(o.value() & 1), bank.cells[address_cell].value_or(0xFF));
        } else {
            start_option_->setChecked(o.value() & 0x80);
            if (f == 6 || f == 13) {
                dim_up_->setChecked(!(o.value() & 1));
                dim_down_->setChecked(!(o.value() & 2));
            }
        }
    }

    const std::vector<command_choice> commands = tp2_tables::button_command_list(device.get());
    const auto load_command = [&](DALICommandSelectionPanel* panel, uint8_t command_cell, uint8_t flags_cell,
                                  uint8_t offset_cell, int event) {
        panel->set_command_list(commands);
        dali_command_record r = make_empty_command();
        if (bank.cells[command_cell] && bank.cells[flags_cell]) {
            r.code = bank.cells[command_cell].value();
            r.flags = bank.cells[flags_cell].value();
            if ((r.flags & command_record_flag::dali_command) && r.code == stored_no_command) r.code = 0xFF;
            if (tp2_event_uses_macro_data(bank, event) && bank.cells[offset_cell])
                tp2_buttons::read_command_data(macro, bank.cells[offset_cell].value() + tp2_buttons::first_macro_cell,
                                               r.code, r.parameters);
        }
        panel->set_command(r);
    };
    load_command(command_x_, command_x_cell, flags_x_cell, offset_x_cell, 1);
    load_command(command_y_, command_y_cell, flags_y_cell, offset_y_cell, 2);
    remove_->setEnabled(!is_palm());
    update_function_controls();
    loading_ = false;
    update();
}

void DALI_TP2_ButtonPanel::update_function_controls()
{
    const int f = selected_function();
    const bool plain = f >= 1 && f <= 13 && f != 9 && f != 12;
    start_option_->setVisible(plain);
    dim_up_->setVisible(f == 6 || f == 13);
    dim_down_->setVisible(f == 6 || f == 13);
    if (f == 13) {
        dim_up_->setText(text(789, L"Dim Cooler"));
        dim_down_->setText(text(790, L"Dim Warmer"));
    } else {
        dim_up_->setText(text(787, L"Dim Up"));
        dim_down_->setText(text(788, L"Dim Down"));
    }
    const bool circle = tp2_tables::is_circle_function(f);
    rotation_label_->setVisible(circle);
    rotation_->setVisible(circle);
    circle_picture_->setVisible(circle);
    if (circle) {
        const int turn = rotation_->currentData().isValid() ? rotation_->currentData().toInt() : 0;
        circle_picture_->setPixmap(QPixmap::fromImage(tp2_circle_picture(f, turn, picture_size_)));
    }
    delay_caption_->setVisible(f == 9);
    delay_->setVisible(f == 9);
    // The slider panel goes under the CmdY panel for 18 (whose commands
    // show), else under the function's options row.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
        column->removeWidget(slider_);
        column->insertWidget(f == 18 ? column->indexOf(command_y_) + 1 : column->indexOf(rgb_slider_), slider_);
    }
    slider_->setVisible(f == 18 || f == 20 || f == 21 || f == 27 || f == 28 || f == 29);
    rgb_slider_->setVisible(f == 22 || f == 30);
    scope_->setVisible(f == 35);
    command_x_->setVisible(tp2_tables::uses_command_x(f));
    command_y_->setVisible(tp2_tables::uses_command_y(f));
    const bool on_off = tp2_tables::has_on_off_commands(f);
    command_x_->set_title(on_off ? text(1796, L"On Command") : text(1798, L"Command X"));
    command_y_->set_title(on_off ? text(1797, L"Off Command") : text(1799, L"Command Y"));
    if (f == 35) {
        // The effective area takes the destination; the address rows show
        // nothing (the bytes they held stay for another function).
        addresses_->set_address_bytes({0, 0, 0, 0});
        addresses_->disable_controls();
    } else {
        addresses_->enable_controls();
        addresses_->set_address_bytes(address_bytes_);
        addresses_->set_row_count(tp2_tables::target_address_count(f));
    }
    // Showing and hiding parts changed the editor's height (it ends 3 dialog
    // units below its lowest shown part): the buttons panel lays it out again.
    post_to_tp2_buttons_panel(this, tp2_message::editor_resized);
}

void DALI_TP2_ButtonPanel::O_function_change()
{
    update_function_controls();
    DALITP2_DeviceSettings* s = tp2_page_settings(*this, "button function");
    if (!s) return;
    if (s->has_memory_bank(bank_number())) {
        DALI2MemoryBank& bank = s->get_memory_bank(bank_number());
        const int f = selected_function();
        bank.cells[function_cell] = static_cast<uint8_t>(f);
        // A slider runs along the button's longer side.
        if (f == 18 || f == 22 || f == 30 || tp2_tables::is_slider_function(f))
            bank.cells[options_cell] =
                static_cast<uint8_t>(bank.cells[width_cell].value_or(0) < bank.cells[height_cell].value_or(0) ? 1 : 0);
        const uint8_t o = bank.cells[options_cell].value_or(0);
        if (f == 22 || f == 30) rgb_slider_->load_rgb_slider_properties(static_cast<uint8_t>(f), o);
        else if (f == 18 || tp2_tables::is_slider_function(f)) slider_->load_slider_properties(static_cast<uint8_t>(f), o, {});
        else if (f == 35) scope_->set_value(!(o & 1), bank.cells[address_cell].value_or(0xFF));
    }
    O_geometry_change();
}

void DALI_TP2_ButtonPanel::O_geometry_change()
{
    if (loading_) return;
    notify_modified();
    if (!is_palm()) {
        bool ok[4];
        const int w = std::max(0, width_->text().toInt(&ok[0])), h = std::max(0, height_->text().toInt(&ok[1]));
        const int x = centre_x_->text().toInt(&ok[2]), y = centre_y_->text().toInt(&ok[3]);
        DALITP2_DeviceSettings* s = tp2_page_settings(*this, "button geometry");
        if (s && ok[0] && ok[1] && ok[2] && ok[3] && entry_ >= 0 && entry_ < 16) {
            const int left = x - w / 2, top = y - h / 2;
            s->set_button_geometry(static_cast<uint8_t>(entry_), {left, top, left + w, top + h});
            if (s->has_memory_bank(bank_number())) {
                DALI2MemoryBank& bank = s->get_memory_bank(bank_number());
                bank.cells[top_cell] = static_cast<uint8_t>(std::clamp(top, 0, 100));
                bank.cells[left_cell] = static_cast<uint8_t>(std::clamp(left, 0, 100));
                bank.cells[width_cell] = static_cast<uint8_t>(w & 0xFF);
                bank.cells[height_cell] = static_cast<uint8_t>(h & 0xFF);
            }
        }
    }
    post_to_tp2_app_panel(this, tp2_message::redraw_preview);
}

bool DALI_TP2_ButtonPanel::fail(const char* message)
{
    app_message_box(QString::fromUtf8(message).toStdWString(), MB_OK | MB_ICONERROR, 0, this);
    return false;
}

bool DALI_TP2_ButtonPanel::store_to_settings(int entry)
{
    DALITP2_DeviceSettings* s = tp2_settings_of(*this);
    if (!s) return false;
    const std::shared_ptr<CDALIDevice> device = get_device();
    entry_ = entry;
    // An entry whose bank was never read (a palm entry the panel does not
    // have) shows nothing and has nothing to store: no bank is made for it.
    if (!s->has_memory_bank(bank_number())) return true;
    const bool key_beep = tp2_buttons::is_key_beep_enabled(*s);
    // Everything goes to a working copy, taken only when the whole store holds.
    memory_bank_editor<> entry_bank(s->get_memory_bank(bank_number()), false);
    DALI2MemoryBank& bank = entry_bank.working();
    if (!is_palm()) {
        // Limits compare unsigned: a negative value is too large.
        const auto number = [](QLineEdit* e, unsigned& out) {
            bool ok = false;
            const int v = e->text().trimmed().toInt(&ok);
            out = static_cast<unsigned>(v);
            return ok;
        };
        unsigned w = 0, h = 0, x = 0, y = 0;
        if (!number(width_, w) || w > 120) return fail("Invalid button width!");
        if (!number(height_, h) || h > 130) return fail("Invalid button height!");
        if (!number(centre_x_, x)) return fail("Invalid button X Center!");
        if (x > 100) return fail("Button X Center is outside touch area!");
        int width = static_cast<int>(w), left = static_cast<int>(x) - width / 2;
        if (left < 0) {
            width += left;
            left = 0;
        }
        width = std::clamp(width, 0, 100);
        if (!number(centre_y_, y)) return fail("Invalid button Y Center!");
        if (y > 100) return fail("Button Y Center is outside touch area!");
        int height = static_cast<int>(h), top = static_cast<int>(y) - height / 2;
        if (top < 0) {
            height += top;
            top = 0;
        }
        height = std::clamp(height, 0, 100);
        bank.cells[top_cell] = static_cast<uint8_t>(top);
        bank.cells[left_cell] = static_cast<uint8_t>(left);
        bank.cells[width_cell] = static_cast<uint8_t>(width);
        bank.cells[height_cell] = static_cast<uint8_t>(height);
    }
    const int f = selected_function();
    bank.cells[function_cell] = static_cast<uint8_t>(f);
    // The rows' bytes go into the bank only: the editor's own copy follows
    // the user's choices in the rows, and under function 35 the rows show
    // nothing, which must not become the button's targets.
    if (std::array<uint8_t, 4> shown{}; addresses_->get_address_bytes(shown))
        for (int k = 0; k < tp2_tables::target_address_count(f); ++k) bank.cells[address_cell + k] = shown[k];
    // The power-up action goes into the settings at once, so that it stays
    // when a later step fails and the rest of the store is dropped; the
    // working copy takes the same cells, so the commit below keeps them.
    if (entry_ >= 0 && entry_ <= 3 && supports(device.get(), feature_powerup) &&
        !(powerup_->store_to_settings(entry_) && powerup_->store_into(bank)))
        return false;

    std::array<std::vector<uint8_t>, 2> extra;
    const auto store_command = [&](DALICommandSelectionPanel* panel, uint8_t command_cell, uint8_t flags_cell,
                                   std::vector<uint8_t>& bytes, const char* message) {
        dali_command_record r = make_empty_command();
        if (!panel->get_command(r)) return fail(message);
        uint8_t code = r.code;
        if (code == 0xFF && (r.flags & command_record_flag::dali_command)) code = stored_no_command;
        bank.cells[command_cell] = code;
        bank.cells[flags_cell] = r.flags;
        // The bytes the command keeps in bank 3 (by the record's kind); what
        // follows them is the editor's own.
        if (r.flags & command_record_flag::parameters) bytes = r.split_parameter_bytes().second;
        return true;
    };
    if (tp2_tables::uses_command_x(f) &&
        !store_command(command_x_, command_x_cell, flags_x_cell, extra[0], "CmdX is not configured. Please setup CmdX parameters."))
        return false;
    if (tp2_tables::uses_command_y(f) &&
        !store_command(command_y_, command_y_cell, flags_y_cell, extra[1], "CmdY is not configured. Please setup CmdY parameters."))
        return false;

    // Options of the function (failures of the sub-panels without a message).
    // Every function without options of its own, a code the list does not
    // offer and no function at all, gets the start-command bit alone (and
    // the two dim bits for 6 and 13): bits another function left behind are
    // not written back.
    if (f == 9) {
        uint8_t code = 0;
        if (!delay_->get_delay_code(code)) return false;
        bank.cells[options_cell] = code;
    } else if (f == 22 || f == 30) {
        uint8_t o = 0;
        if (!rgb_slider_->read_rgb_slider_flags(o)) return false;
        bank.cells[options_cell] = o;
    } else if (f == 18 || f == 20 || f == 21 || f == 27 || f == 28 || f == 29) {
        uint8_t o = 0;
        std::vector<uint8_t> range;
        if (!slider_->store_slider_properties(o, range)) return false;
        for (size_t k = 0; k < range.size() && 28 + k < memory_bank_cells; ++k) bank.cells[28 + k] = range[k];
        if (f == 18)
            o = static_cast<uint8_t>(rotation_->currentIndex() >= 0 ? rotation_->currentData().toInt() : 0);
        bank.cells[options_cell] = o;
    } else if (f == 35) {
        bool alternative = false;
        uint8_t address = 0;
        if (!scope_->get_value(alternative, address)) return false;
        bank.cells[options_cell] = static_cast<uint8_t>(alternative ? 0 : 1);
        bank.cells[address_cell] = address;
    } else if (tp2_tables::is_circle_function(f)) {
        bank.cells[options_cell] = static_cast<uint8_t>(rotation_->currentIndex() >= 0 ? rotation_->currentData().toInt() : 0);
    } else {
        uint8_t o = start_option_->isChecked() ? 0x80 : 0;
        if (f == 6 || f == 13) {
            if (!dim_up_->isChecked()) o |= 1;
            if (!dim_down_->isChecked()) o |= 2;
        }
        bank.cells[options_cell] = o;
    }

    // Bank 3 anew: the other entries' bytes where they are, then this one's
    // by first fit.
    const DALI2MemoryBank old_macro =
        s->has_memory_bank(tp2_buttons::macro_bank) ? s->find_bank(tp2_buttons::macro_bank) : DALI2MemoryBank(tp2_buttons::macro_bank);
    DALI2MemoryBank macro(tp2_buttons::macro_bank);
    const uint8_t last = is_palm() ? tp2_buttons::palm_bank : tp2_buttons::last_button_bank;
    for (uint8_t b = tp2_buttons::first_button_bank; b <= std::max<uint8_t>(last, tp2_buttons::palm_bank); ++b) {
        if (b == bank_number() || !s->has_memory_bank(b)) continue;
        // The other buttons keep their bytes, the palm entry's whichever
        // entry is stored. A bank without a button has none to keep: a
        // deleted button's bank still names an offset whose bytes moved
        // down with the buttons after it, and taking it would fail every
        // later store on bytes that are gone.
        const DALI2MemoryBank& other = s->find_bank(b);
        if (b != tp2_buttons::palm_bank && !tp2_buttons::button_exists(other)) continue;
        for (const auto& [event, command_cell, offset_cell] :
             {std::tuple{1, command_x_cell, offset_x_cell}, std::tuple{2, command_y_cell, offset_y_cell}}) {
            if (!tp2_event_uses_macro_data(other, event)) continue;
            std::vector<uint8_t> bytes;
            const unsigned first = other.cells[offset_cell].value_or(0) + tp2_buttons::first_macro_cell;
            if (!tp2_buttons::read_command_data(old_macro, first, other.cells[command_cell].value_or(0), bytes))
                return fail("Device data is not complete. Please read the device again.");
            for (size_t k = 0; k < bytes.size(); ++k) macro.cells[first + k] = bytes[k];
        }
    }
    for (const auto& [bytes, offset_cell] : {std::pair{&extra[0], offset_x_cell}, std::pair{&extra[1], offset_y_cell}}) {
        if (bytes->empty()) continue;
        std::optional<unsigned> start;
        for (unsigned c = tp2_buttons::first_macro_cell; c + bytes->size() <= tp2_buttons::macro_end && !start; ++c)
            if (run_is_free(macro, c, bytes->size())) start = c;
        if (!start) return fail("Macros data is too big.");
        for (size_t k = 0; k < bytes->size(); ++k) macro.cells[*start + k] = (*bytes)[k];
        bank.cells[offset_cell] = static_cast<uint8_t>(*start - tp2_buttons::first_macro_cell);
    }
    if (!is_palm())
        bank.cells[tp2_buttons::key_beep_cell] = key_beep ? static_cast<uint8_t>(entry_ & 0x0F) : uint8_t{0xFF};
    entry_bank.commit();
    s->get_memory_bank(tp2_buttons::macro_bank) = macro;
    return true;
}

bool DALI_TP2_ButtonPanel::O_remove_button_click(bool ask)
{
    if (is_palm() || entry_ < 0) return false;
    if (ask && app_message_box(page_text(1153, L"Sind Sie sicher, dass die Taste gelöscht werden soll?"),
                               MB_OKCANCEL | MB_ICONQUESTION, 0, this) != IDOK)
        return false;
    DALITP2_DeviceSettings* s = tp2_settings_of(*this);
    if (!s) return false;
    if (!tp2_buttons::delete_button(*s, entry_)) {
        app_message_box(L"Error deleting button. Please read device and try again.", MB_OK, 0, this);
        return false;
    }
    post_to_tp2_buttons_panel(this, tp2_message::select_button, entry_ + 4);
    notify_modified();
    return true;
}

// ---- 134: the buttons

dali2_tp_buttons_panel::dali2_tp_buttons_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    OnInitDialog();
}

void dali2_tp_buttons_panel::OnInitDialog()
{
    setObjectName("dali2_tp_buttons_panel");
    apply_dialog_template(this, {452, 413, 387, L"Segoe UI", 9});
    // The top row: the add button, the two preview options one below the
    // other, the picture buttons. The tabs 4 dialog units in from the left
    // and right and 4 below the options; the editor under the tabs, 8 in.
    const int du4x = dialog_units_to_pixels_x(this, 4), du4y = dialog_units_to_pixels_y(this, 4);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(du4x, du4y, du4x, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    add_ = new QPushButton(QString::fromUtf8("Neue Taste hinzufügen"), this);
    add_->setObjectName("tp2_add_button");
    add_->setProperty("dlg_item_id", 1939);
    buttons_box_ = new QCheckBox(QString::fromUtf8("Tasten  anzeigen"), this);
    buttons_box_->setProperty("dlg_item_id", 2052);
    touch_area_box_ = new QCheckBox(QString::fromUtf8("Touchbereich anzeigen"), this);
    touch_area_box_->setProperty("dlg_item_id", 2053);
    import_ = new QPushButton(QString::fromUtf8("Bild hinzufügen"), this);
    import_->setProperty("dlg_item_id", 2699);
    delete_picture_ = new QPushButton(QString::fromUtf8("×"), this);
    delete_picture_->setProperty("dlg_item_id", 2701);
    layout_label_ = new QLabel(QString::fromUtf8("Layout:"), this);
    layout_label_->setProperty("dlg_item_id", 1434);
    layout_label_->hide();
    layout_list_ = new QComboBox(this);
    layout_list_->setProperty("dlg_item_id", 1599);
    layout_list_->hide();
    auto* options = new QVBoxLayout;
    options->setSpacing(0);
    options->addWidget(buttons_box_);
    options->addWidget(touch_area_box_);
    top->addWidget(add_);
    top->addLayout(options);
    top->addWidget(import_);
    top->addWidget(delete_picture_);
    top->addStretch(1);
    column->addLayout(top);
    column->addSpacing(du4y);
    buttons_box_->setChecked(true);
    touch_area_box_->setChecked(true);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName("tp2_button_tabs");
    tabs_->setProperty("dlg_item_id", 1736);
    column->addWidget(tabs_);
    // The editor stands 21 dialog units below the options, inside the tab
    // control under its tabs: the room the tabs leave of those 17 stays free.
    editor_gap_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(editor_gap_);
    editor_ = new DALI_TP2_ButtonPanel(parent_page, this);
    // Shown by the load that follows the panel's creation, which also hides
    // it when there is no button: shown now, it would stand there empty
    // until then.
    editor_->setVisible(false);
    auto* indented = new QHBoxLayout;
    indented->setContentsMargins(du4x, 0, 0, 0);
    // The editor keeps its own height at the top; the room a taller editor
    // left behind stays empty below it.
    indented->addWidget(editor_, 1, Qt::AlignTop);
    column->addLayout(indented, 1);
    keep_panel_fitted_to_host(*this, 12);
    place_editor_below_tabs();

    connect(add_, &QPushButton::clicked, this, [this] { add_button(); });
    connect(buttons_box_, &QCheckBox::clicked, this, [this](bool on) {
        show_buttons_ = on;
        redraw_preview();
    });
    connect(touch_area_box_, &QCheckBox::clicked, this, [this](bool on) {
        show_touch_area_ = on;
        redraw_preview();
    });
    connect(import_, &QPushButton::clicked, this, [this] { on_import_picture(); });
    connect(delete_picture_, &QPushButton::clicked, this, [this] { delete_layout_picture(true); });
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { tab_changed(index); });
}

void dali2_tp_buttons_panel::on_import_picture()
{
    if (!get_device() || !tp2_settings_of(*this)) return;
    // EMF is left out of the filter: no picture reader this program has
    // reads EMF, so an EMF offered here could only be refused after the
    // choice. A name typed without an extension is taken as ".png".
    QFileDialog dialog(this, QString(), QString(), "Pictures (*.bmp *.jpg *.png *.gif *.tif *.tiff);;All files (*)");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    import_layout_picture(dialog.selectedFiles().front());
}

QSize dali2_tp_buttons_panel::sizeHint() const
{
    // A button whose function shows fewer rows does not pull the page below
    // up: the panel keeps the height its tallest editor gave it.
    QSize hint = default_panel::sizeHint();
    tallest_ = std::max(tallest_, hint.height());
    hint.setHeight(tallest_);
    return hint;
}

std::optional<int> dali2_tp_buttons_panel::selected_entry() const
{
    if (tabs_->currentIndex() < 0) return std::nullopt;
    return tabs_->tabData(tabs_->currentIndex()).toInt();
}

void dali2_tp_buttons_panel::redraw_preview() { post_to_tp2_app_panel(this, tp2_message::redraw_preview); }

void dali2_tp_buttons_panel::place_editor_below_tabs()
{
    // A short panel squeezes neither the tabs nor the gap: the editor gives.
    const int tab_height = tabs_->sizeHint().height();
    tabs_->setMinimumHeight(tab_height);
    const int gap = dialog_units_to_pixels_y(this, 21 - 4) - tab_height;
    editor_gap_->changeSize(0, std::max(gap, 0), QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (layout()) layout()->invalidate();
}

void dali2_tp_buttons_panel::rebuild_tabs()
{
    const std::optional<int> kept = selected_entry();
    switching_ = true;
    while (tabs_->count()) tabs_->removeTab(0);
    // The tabs carry no picture: this tab bar has no picture list for an
    // image index to pick from, so none would be drawn, and the tab's data
    // stays the plain entry number the page and the editor read back.
    if (DALITP2_DeviceSettings* s = tp2_settings_of(*this)) {
        if (supports(get_device().get(), feature_palm)) tabs_->setTabData(tabs_->addTab(text(1779, L"Handfläche")), tp2_palm_entry);
        const int n = tp2_buttons::count_buttons(*s);
        for (int k = 0; k < n; ++k) {
            QString caption = text(237, L"Taste %d");
            caption.replace("%d", QString::number(k + 1));
            tabs_->setTabData(tabs_->addTab(caption), k);
        }
    }
    int select = tabs_->count() ? 0 : -1;
    for (int t = 0; kept && t < tabs_->count(); ++t)
        if (tabs_->tabData(t).toInt() == *kept) select = t;
    tabs_->setCurrentIndex(select);
    shown_tab_ = select;
    switching_ = false;
    // The tabs' height follows their captions.
    place_editor_below_tabs();
}

void dali2_tp_buttons_panel::load_from_settings(int)
{
    rebuild_tabs();
    if (tabs_->count() == 0) {
        editor_->setVisible(false);
    } else if (const std::optional<int> entry = selected_entry()) {
        editor_->setVisible(true);
        editor_->load_from_settings(*entry);
    }
    add_->show();
    layout_list_->hide();
    layout_label_->hide();
}

bool dali2_tp_buttons_panel::store_to_settings(int)
{
    // The editor's answer is the panel's: a button whose geometry or
    // command the editor refuses is not stored, so the page's store (and an
    // Add, which stores the shown button first) must not go on as if it were.
    if (const std::optional<int> entry = selected_entry()) return editor_->store_to_settings(*entry);
    return true;
}

void dali2_tp_buttons_panel::tab_changed(int index)
{
    if (switching_) return;
    // The tab left must store first; a failing store keeps it.
    if (shown_tab_ >= 0 && shown_tab_ < tabs_->count() && shown_tab_ != index &&
        !editor_->store_to_settings(tabs_->tabData(shown_tab_).toInt())) {
        switching_ = true;
        tabs_->setCurrentIndex(shown_tab_);
        switching_ = false;
        return;
    }
    shown_tab_ = index;
    if (const std::optional<int> entry = selected_entry()) {
        editor_->setVisible(true);
        editor_->load_from_settings(*entry);
    }
    redraw_preview();
}

bool dali2_tp_buttons_panel::add_button()
{
    DALITP2_DeviceSettings* s = tp2_settings_of(*this);
    if (!s) return false;
    if (tp2_buttons::count_buttons(*s) > 0 && !store_to_settings(0)) return false;
    const std::optional<uint8_t> bank = tp2_buttons::add_button(*s);
    if (!bank) return false;
    select_button_bank(*bank);
    notify_modified();
    return true;
}

void dali2_tp_buttons_panel::select_button_bank(int bank)
{
    rebuild_tabs();
    if (tabs_->count() == 0) {
        editor_->setVisible(false);
        redraw_preview();
        return;
    }
    const int wanted = static_cast<uint8_t>(bank - 4);
    switching_ = true;
    for (int t = 0; t < tabs_->count(); ++t)
        if (tabs_->tabData(t).toInt() == wanted) tabs_->setCurrentIndex(t);
    shown_tab_ = tabs_->currentIndex();
    switching_ = false;
    if (const std::optional<int> entry = selected_entry()) {
        editor_->setVisible(true);
        editor_->load_from_settings(*entry);
        redraw_preview();
    }
}

bool dali2_tp_buttons_panel::event(QEvent* e)
{
    if (e->type() == QEvent::User + tp2_message::select_button) {
        select_button_bank(static_cast<int>(static_cast<page_notice*>(e)->wparam));
        return true;
    }
    if (e->type() == QEvent::User + tp2_message::editor_resized) {
        // The editor's height changed with its function: the panel takes
        // the size it asks for now (it never shrinks, see sizeHint). The tab
        // bar frames no page, so only the panel grows; its layout request
        // carries the new size up to the enclosing panels.
        updateGeometry();
        if (layout()) layout()->activate();
        return true;
    }
    return default_panel::event(e);
}

fs::path dali2_tp_buttons_panel::layout_picture_path() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const DALITP2_DeviceSettings* settings = device ? tp2_settings_of(*this) : nullptr;
    return settings ? tp2_preview_picture_path(*device, *settings) : fs::path();
}

bool dali2_tp_buttons_panel::import_layout_picture(const QString& file)
{
    if (!tp2_settings_of(*this)) return false;
    if (!tp2_ensure_layouts_folder()) return false;
    const fs::path target = layout_picture_path();
    if (target.empty()) return false;
    QImageReader reader(file);
    // The stored picture is plain sRGB, whatever profile the chosen file has.
    const QImage source = colour_corrected(reader.read());
    if (source.isNull()) return false;
    if (!picture_registry::save_cropped_png(source, target, layout_picture_size)) return false;
    redraw_preview();
    return true;
}

bool dali2_tp_buttons_panel::delete_layout_picture(bool ask)
{
    if (!tp2_settings_of(*this)) return false;
    const fs::path path = layout_picture_path();
    std::error_code error;
    if (path.empty() || !fs::exists(path, error)) return false;
    if (ask && app_message_box(L"Do you want to delete layout picture?", MB_OKCANCEL | MB_ICONQUESTION, 0, this) != IDOK)
        return false;
    fs::remove(path, error);
    redraw_preview();
    return !error;
}

// ---- 31: the general panel

DALITP2_GeneralPanel::DALITP2_GeneralPanel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    OnInitDialog();
}

void DALITP2_GeneralPanel::OnInitDialog()
{
    setObjectName("DALITP2_GeneralPanel");
    apply_dialog_template(this, {451, 194, 49, L"Segoe UI", 9});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox("DALI2 Touch General Properties", this);
    outer->addWidget(group);
    auto* column = new QVBoxLayout(group);
    key_beep_ = new QCheckBox(QString::fromUtf8("Pieps bei Tastendruck"), group);
    key_beep_->setObjectName("tp2_key_beep");
    key_beep_->setProperty("dlg_item_id", 1196);
    column->addWidget(key_beep_);
    // The box marks the panel only; the page learns of it when it asks.
    connect(key_beep_, &QCheckBox::clicked, this, [this] { O_key_beep_click(); });
    group->setProperty("dlg_item_id", 1000);
    // 41 dialog units high, half the host's room with the group box filling it.
    setFixedHeight(dialog_units_to_pixels_y(this, 41));
    fit_panel_width(6, 1000);
}

void DALITP2_GeneralPanel::load_from_settings(int)
{
    try {
        selected_device();  // no page or device: nothing to show
        const DALITP2_DeviceSettings& s = parent_page->get_tp2_settings();
        enable_controls();
        key_beep_->setChecked(s.is_key_beep_enabled());
    } catch (const std::exception&) {
        disable_controls();
    }
}

bool DALITP2_GeneralPanel::store_to_settings(int)
{
    try {
        selected_device();
        parent_page->get_tp2_settings().set_key_beep(key_beep_->isChecked());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {
constexpr int tp2_general_controls[] = {1196, 0};
}

void DALITP2_GeneralPanel::disable_controls() { enable_dialog_controls(this, tp2_general_controls, false); }
void DALITP2_GeneralPanel::enable_controls() { enable_dialog_controls(this, tp2_general_controls, true); }

// ---- registration

void install_tp2_pages()
{
    register_subpage_factory(tp2_page_id::app, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new DALI_TP2_AppPanel(page, page->panel_area());
    });
    DALI_TP2_ButtonPanel::register_factory();
    const auto panel = [](int id, auto make) {
        register_panel_factory(static_cast<unsigned>(id), [id, make](base_modular_device_panel* m) -> DeviceSubpageInterface* {
            DeviceSubpageInterface* p = make(m);
            p->registry_id = static_cast<unsigned>(id);
            return p;
        });
    };
    panel(tp2_page_id::general, [](base_modular_device_panel* m) { return new DALITP2_GeneralPanel(m->parent_page, m); });
    panel(tp2_page_id::led, [](base_modular_device_panel* m) { return new dali2_tp_led_panel(m->parent_page, m); });
    panel(tp2_page_id::buttons, [](base_modular_device_panel* m) { return new dali2_tp_buttons_panel(m->parent_page, m); });
    panel(d2t_adv_powerup_panel::panel_id,
          [](base_modular_device_panel* m) { return new d2t_adv_powerup_panel(m->parent_page, m); });
}
