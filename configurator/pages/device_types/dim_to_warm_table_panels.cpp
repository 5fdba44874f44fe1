#include "configurator/pages/device_types/dim_to_warm_table_panels.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRect>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/ui/charts.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

namespace dim_to_warm_points {

namespace {
constexpr unsigned first_cell = 3, point_count = 16;
constexpr uint16_t default_raw[point_count][2] = {
    {32, 327},    {32, 655},     {32, 1638},    {32, 2949},    {32, 4915},    {65, 6881},
    {163, 9174},  {327, 11468},  {655, 13762},  {1638, 16055}, {3276, 18349}, {6553, 20970},
    {11468, 23592}, {16383, 26213}, {22936, 29490}, {32767, 32767},
};
uint16_t word_at(const DALI2MemoryBank& bank, unsigned cell)
{
    return static_cast<uint16_t>(bank.cells[cell].value_or(0) | bank.cells[cell + 1].value_or(0) << 8);
}
// A share goes into its 16-bit cell value rounded to nearest, as every
// physical value converted into device units does here: cut off, a share
// read from the device (raw / 65535) could come back one step lower.
void put_word(DALI2MemoryBank& bank, unsigned cell, double share)
{
    const auto raw = static_cast<uint16_t>(std::clamp(std::lround(share * 65535.0), 0L, 65535L));
    bank.cells[cell] = optional_byte(static_cast<uint8_t>(raw));
    bank.cells[cell + 1] = optional_byte(static_cast<uint8_t>(raw >> 8));
}
}  // namespace

const point_list& defaults()
{
    static const point_list points = [] {
        point_list p;
        for (const auto& row : default_raw) p.emplace_back(row[1] / 65535.0, row[0] / 65535.0);
        return p;
    }();
    return points;
}

bool complete(const DALI2MemoryBank& bank) { return bank.has_values(first_cell, 4 * point_count); }

point_list read(const DALI2MemoryBank& bank)
{
    point_list p;
    for (unsigned k = 0; k < point_count; ++k)
        p.emplace_back(word_at(bank, first_cell + 2 + 4 * k) / 65535.0, word_at(bank, first_cell + 4 * k) / 65535.0);
    return p;
}

bool write(DALI2MemoryBank& bank, const point_list& points)
{
    if (points.size() != point_count) return false;
    for (unsigned k = 0; k < point_count; ++k) {
        put_word(bank, first_cell + 4 * k, points[k].second);
        put_word(bank, first_cell + 2 + 4 * k, points[k].first);
    }
    return true;
}

}  // namespace dim_to_warm_points

namespace points = dim_to_warm_points;

// ---------------------------------------------------------------- table panel

QRect two_to_one_place(const QSize& room)
{
    const int w = room.width(), h = room.height();
    const QSize size = w / 2 < h ? QSize(w, w / 2) : QSize(2 * h, h);
    return QRect(QPoint((w - size.width()) / 2, (h - size.height()) / 2), size);
}

std::function<void(const points::point_list&, Vor2Ezir_Panel&)>& Vor2Ezir_Panel::edit_table_service()
{
    static std::function<void(const points::point_list&, Vor2Ezir_Panel&)> service;
    return service;
}

Vor2Ezir_Panel::Vor2Ezir_Panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {478, 0, 0, nullptr, 0});
    ask = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Vor2Ezir Tabelle"), this);
    box->setProperty("dlg_item_id", 2883);
    auto* inner = new QVBoxLayout(box);
    auto* buttons = new QHBoxLayout;
    edit_ = new QPushButton(QString::fromUtf8("Bearbeiten…"), box);
    restore_ = new QPushButton(QStringLiteral("Wiederherstellen"), box);
    edit_->setProperty("dlg_item_id", 2134);
    restore_->setProperty("dlg_item_id", 2);
    buttons->addWidget(edit_);
    buttons->addWidget(restore_);
    buttons->addStretch(1);
    inner->addLayout(buttons);
    // The place the diagram starts from; the diagram itself is the panel's
    // child and is placed over it by place_diagram.
    room_ = new QWidget(box);
    room_->setMinimumSize(240, 120);
    room_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    room_->setProperty("dlg_item_id", 2794);
    room_->installEventFilter(this);
    inner->addWidget(room_, 1);
    layout->addWidget(box);
    diagram_ = new CPictureCtrl(this);
    diagram_->raise();
    connect(edit_, &QPushButton::clicked, this, [this] { edit_table(); });
    connect(restore_, &QPushButton::clicked, this, [this] { restore_defaults(); });
    OnInitDialog();
}

void Vor2Ezir_Panel::OnInitDialog()
{
    modified = false;
    // The whole width of the host; the group 2883 fills the panel through
    // the panel's layout, which keeps it stretched on every resize.
    keep_panel_fitted_to_host(*this, 12);
    // Without a page there is nothing to edit or restore.
    edit_->setVisible(parent_page != nullptr);
    restore_->setVisible(parent_page != nullptr);
    place_diagram();
}

int Vor2Ezir_Panel::diagram_top() const
{
    // Without a page the buttons are hidden and the diagram moves up to
    // just below the group's caption.
    return parent_page ? room_->mapTo(this, QPoint(0, 0)).y() : 24;
}

void Vor2Ezir_Panel::place_diagram()
{
    const int top = diagram_top();
    const QRect place = two_to_one_place(QSize(std::max(0, width() - 4), std::max(0, height() - top - 2)));
    diagram_->setGeometry(place.translated(2, top));
}

void Vor2Ezir_Panel::resizeEvent(QResizeEvent* event)
{
    default_panel::resizeEvent(event);
    place_diagram();
}

bool Vor2Ezir_Panel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == room_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) place_diagram();
    return default_panel::eventFilter(watched, event);
}

void Vor2Ezir_Panel::redraw()
{
    // The diagrams are drawn by the chart functions, which need none of the
    // picture registry's caches or resources.
    shared_picture picture;
    make_dim_to_warm_chart(picture, points_);
    diagram_->set_shared_picture(picture);
    diagram_->rescale_current_picture(false);
    update();
}

void Vor2Ezir_Panel::load_from_settings(int)
{
    if (!parent_page) return;
    if (DALI2DimmerDeviceSettings* dimmer = get_dali2_dimmer_settings()) {
        if (!dimmer->bank5 || !points::complete(*dimmer->bank5)) return;
        points_ = points::read(*dimmer->bank5);
    } else if (const auto [dt6, device] = get_dt6_vor2ezir_settings(); dt6) {
        const DALI2MemoryBank& bank = dt6->get_memory_bank(3);
        if (!points::complete(bank)) return;
        points_ = points::read(bank);
    } else {
        return;
    }
    redraw();
}

bool Vor2Ezir_Panel::store_to_settings(int)
{
    if (!parent_page) return false;
    if (DALI2DimmerDeviceSettings* dimmer = get_dali2_dimmer_settings()) {
        if (dimmer->bank5) points::write(*dimmer->bank5, points_);
        return true;
    }
    if (const auto [dt6, device] = get_dt6_vor2ezir_settings(); dt6) {
        // Through an editor over bank 3: only the table cells that changed go
        // back into the settings' bank.
        memory_bank_editor<DALIDT6_Vor2EzirBank> editor(dt6->get_memory_bank(DALIDT6_Vor2EzirBank::bank), true);
        return points::write(editor.working(), points_);
    }
    return false;
}

void Vor2Ezir_Panel::set_points(const points::point_list& list)
{
    if (&list != &points_) points_ = list;
    redraw();
    modified = false;
}

void Vor2Ezir_Panel::point_changed(intptr_t index, intptr_t shares)
{
    if (index >= 0 && static_cast<size_t>(index) < points_.size()) {
        points_[static_cast<size_t>(index)] = {(shares & 0xFFFF) / 65535.0, ((shares >> 16) & 0xFFFF) / 65535.0};
        redraw();
    }
    // The notice goes to the panel or page that holds this one. The mode
    // panel of dim-to-warm gear stands beside this panel, never above it,
    // and has nothing to do for a table point, so it is not told.
    notify_modified();
}

void Vor2Ezir_Panel::edit_table()
{
    if (!parent_page) return;
    if (DALI2DimmerDeviceSettings* dimmer = get_dali2_dimmer_settings()) {
        if (!dimmer->bank5 || !points::complete(*dimmer->bank5)) return;
        points_ = points::read(*dimmer->bank5);
    } else if (const auto [dt6, device] = get_dt6_vor2ezir_settings(); dt6) {
        if (!dt6->has_bank(3) || !points::complete(dt6->get_memory_bank(3))) return;
        points_ = points::read(dt6->get_memory_bank(3));
    } else {
        return;
    }
    if (edit_table_service()) edit_table_service()(points_, *this);
}

void Vor2Ezir_Panel::restore_defaults()
{
    if (ask(page_text(1273, L"Möchten Sie die Standard Vor2Ezir Tabelle wiederherstellen?"),
            MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return;
    try {
        if (DALI2DimmerDeviceSettings* dimmer = get_dali2_dimmer_settings()) {
            if (!dimmer->bank5) return;
            points_ = points::defaults();
            if (points::write(*dimmer->bank5, points_)) notify_modified();
        } else if (const auto [dt6, device] = get_dt6_vor2ezir_settings(); dt6) {
            points_ = points::defaults();
            // Through an editor over bank 3, which commits when it closes.
            memory_bank_editor<DALIDT6_Vor2EzirBank> editor(dt6->get_memory_bank(DALIDT6_Vor2EzirBank::bank), true);
            if (points::write(editor.working(), points_)) notify_modified();
        } else {
            return;
        }
        redraw();
    } catch (const std::exception&) {
        ask(L"Unable to restore default Vor2Ezir table.", MB_OK | MB_ICONERROR);
    }
}

// ---------------------------------------------------------------- forward system failure

namespace {
constexpr uint8_t settings_bank = 2, option_cell = 3, forward_bit = 0x80;
}

d2Vor2Ezir_forward_sysfail::d2Vor2Ezir_forward_sysfail(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {583, 0, 0, nullptr, 0});
    auto* layout = new QHBoxLayout(this);
    const bool english = network_hooks().german_ui && !network_hooks().german_ui();
    forward = new QCheckBox(english ? QStringLiteral("forward System Failure Level")
                                    : QStringLiteral("System Failure Level weiterleiten"),
                            this);
    forward->setProperty("dlg_item_id", 3068);
    layout->addWidget(forward);
    // A click changes only the box until the page stores. It marks the page
    // modified, so that leaving the page asks to apply the change instead of
    // dropping it unsaved.
    connect(forward, &QCheckBox::clicked, this, [this] { notify_modified(); });
    // Half the host.
    keep_panel_fitted_to_host(*this, 6);
}

void d2Vor2Ezir_forward_sysfail::load_from_settings(int)
{
    const auto [dt6, device] = get_dt6_vor2ezir_settings();
    if (!dt6 || !dt6->has_bank(settings_bank)) return;
    const optional_byte cell = dt6->get_memory_bank(settings_bank).cells[option_cell];
    forward->setChecked(cell.has_value() && (cell.value() & forward_bit));
}

bool d2Vor2Ezir_forward_sysfail::store_to_settings(int)
{
    const auto [dt6, device] = get_dt6_vor2ezir_settings();
    if (!dt6) return false;
    DALI2MemoryBank& bank = dt6->get_memory_bank(settings_bank);
    const uint8_t old = bank.cells[option_cell].value_or(0);
    bank.cells[option_cell] =
        optional_byte(static_cast<uint8_t>(forward->isChecked() ? old | forward_bit : old & ~forward_bit));
    return true;
}

void d2Vor2Ezir_forward_sysfail::disable_controls() { forward->setEnabled(false); }
void d2Vor2Ezir_forward_sysfail::enable_controls() { forward->setEnabled(true); }

void register_dim_to_warm_panels()
{
    panel_variant<Vor2Ezir_Panel, Vor2Ezir_Panel::panel_id>::register_factory();
    panel_variant<d2Vor2Ezir_forward_sysfail, d2Vor2Ezir_forward_sysfail::panel_id>::register_factory();
}
