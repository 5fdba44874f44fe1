#include "configurator/pages/special/qv_air_offset_popups.h"

#include <QEvent>
#include <QGridLayout>
#include <QHideEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include <fmt/format.h>

#include "common/text/point_numbers.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/control/qv_air_bank.h"
#include "configurator/io/base_device_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

namespace qv_air {

const offset_kind temperature_offset{535, L"Temperatur Korrekturwert (Offset):", L"°C", {3, 4, 2},
                                     "Setting temperature offset",
                                     L"The offset value must be between -100°C and 100°C"};
const offset_kind humidity_offset{536, L"Rel. Luftfeuchtigkeit Korrekturwert (Offset):", L"%", {3, 6, 2},
                                  "Setting relative humidity offset",
                                  L"The offset value must be between -100% and 100%"};

parsed_offset parse_offset(const std::wstring& text)
{
    std::string narrow;
    for (const wchar_t c : text) {
        if (c > 0x7F) return {entry_error::not_a_number};
        narrow.push_back(static_cast<char>(c));
    }
    // A leading "+" is a sign like "-": "+5" is the number 5.
    double value = 0;
    if (!read_point_number(narrow, value, std::chars_format::general, true) || !std::isfinite(value))
        return {entry_error::not_a_number};
    if (value < -100 || value > 100) return {entry_error::out_of_range};
    return {entry_error::none, static_cast<int16_t>(std::round(value * 10))};
}

std::wstring offset_text(int16_t tenths)
{
    std::string s = fmt::format("{:.5f}", tenths / 10.0);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return std::wstring(s.begin(), s.end());
}

}  // namespace qv_air

namespace {

constexpr int globe_icon = 36, left_arrow_icon = 37;

// Bank 3 of the settings, when the class keeps banks and holds it (or,
// with create, made when it does not).
DALI2MemoryBank* bank3(BaseDeviceSettings* settings, bool create = false)
{
    if (!settings) return nullptr;
    memory_bank_adapter adapter(3, settings);
    if (!is_memory_bank_class(adapter.settings_class)) return nullptr;
    return create ? adapter.get_settings_bank(true) : adapter.get_existing_settings_bank();
}

}  // namespace

qv_air_offset_popup::qv_air_offset_popup(QWidget* owner, const qv_air::offset_kind& k)
    : base_popup_dialog(owner, k.template_id), kind(k)
{
    setObjectName(QStringLiteral("qv_air_offset_popup_%1").arg(k.template_id));
    setWindowFlag(Qt::FramelessWindowHint, true);
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(this);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    // The dialog items: caption, edit, unit and button of each popup.
    const bool temperature = k.template_id == qv_air::temperature_offset.template_id;
    auto* caption = new QLabel(QString::fromWCharArray(k.caption), box);
    caption->setProperty("dlg_item_id", temperature ? 3018 : 3024);
    grid->addWidget(caption, 0, 0, 1, 3);
    value_edit = new QLineEdit(box);
    value_edit->setObjectName(QStringLiteral("offset"));
    value_edit->setProperty("dlg_item_id", temperature ? 3017 : 3021);
    grid->addWidget(value_edit, 1, 0);
    auto* unit = new QLabel(QString::fromWCharArray(k.unit), box);
    unit->setProperty("dlg_item_id", temperature ? 3019 : 3022);
    grid->addWidget(unit, 1, 1);
    change = new QPushButton(QStringLiteral("Wert ändern"), box);
    change->setProperty("dlg_item_id", temperature ? 3020 : 3023);
    grid->addWidget(change, 1, 2);
    picture = new CPictureCtrl(box);
    picture->setFixedSize(20, 20);
    picture->setProperty("dlg_item_id", 2975);
    shared_picture globe;
    picture->set_shared_picture_and_fit(draw_builtin_picture(globe, globe_icon, false, QSize(20, 20)), true);
    // The control holds the left arrow as its second picture; the globe stays shown.
    shared_picture arrow;
    picture->add_shared_picture(draw_builtin_picture(arrow, left_arrow_icon, false, QSize(20, 20)));
    picture->installEventFilter(this);
    grid->addWidget(picture, 0, 3);
    connect(change, &QPushButton::clicked, this, [this] { write_value(); });
}

void qv_air_offset_popup::show_at(QWidget* notify_window, const QPoint& point)
{
    // The popup's top-left corner goes to the point (the base places its
    // bottom-right corner there), and it comes back where the user last
    // saw it: a drag away from the place asked for is kept for the next
    // showing. The move comes before any paint of the base's show.
    base_popup_dialog::show_at(notify_window, point);
    asked_place_ = point;
    move(point + shown_offset_.value_or(QPoint(0, 0)));
    refresh();
}

void qv_air_offset_popup::hideEvent(QHideEvent* event)
{
    shown_offset_ = pos() - asked_place_;
    base_popup_dialog::hideEvent(event);
}

void qv_air_offset_popup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) refresh();
    base_popup_dialog::changeEvent(event);
}

bool qv_air_offset_popup::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the picture closes the popup: the owner's window becomes
    // active again (the popup loses the activation as when the user clicks
    // the owner), and the popup hides (at once, also without an owner).
    if (watched == picture && event->type() == QEvent::MouseButtonRelease) {
        if (QWidget* owner = parentWidget()) owner->window()->activateWindow();
        hide();
        return true;
    }
    return base_popup_dialog::eventFilter(watched, event);
}

void qv_air_offset_popup::tell(const std::wstring& text, unsigned type)
{
    last_message = text;
    app_message_box(text, type, 0, this);
}

void qv_air_offset_popup::refresh()
{
    const std::shared_ptr<CDALIDevice> device = find_device_in_networks(device_key_);
    if (!device) return;
    const DALI2MemoryBank* bank = bank3(device->settings.get());
    if (!bank || !bank->has_values(kind.at.cell, 2)) return;
    const auto tenths = static_cast<int16_t>(bank->get_u16(kind.at, 0));
    const QString text = QString::fromStdWString(qv_air::offset_text(tenths));
    if (value_edit->text() != text) value_edit->setText(text);
}

void qv_air_offset_popup::write_value()
{
    last_message.clear();
    const qv_air::parsed_offset entry = qv_air::parse_offset(value_edit->text().toStdWString());
    if (entry.error == qv_air::entry_error::not_a_number) {
        tell(L"Please enter a valid offset value", MB_OK | MB_ICONWARNING);
        return;
    }
    if (entry.error == qv_air::entry_error::out_of_range) {
        tell(kind.range_message, MB_OK | MB_ICONWARNING);
        return;
    }
    const std::shared_ptr<CDALIDevice> device = find_device_in_networks(device_key_);
    if (!device) return;
    const DALI2MemoryBank* held = bank3(device->settings.get());
    if (!held) return;
    ambient_sensor_settings_ns::DQVAir_DevSet_Bank image(*held);
    image.set_u16(kind.at, static_cast<uint16_t>(entry.tenths));

    // The write runs on the bus runner's worker behind its progress window
    // (not on this thread under a wait cursor): it holds the bus's I/O
    // token for the whole unlock-write-relock sequence, and the window stays
    // responsive meanwhile. A cancel ends the write with the bank relocked
    // and changes no settings (only a done write reaches them below).
    bool written = false;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Wert ändern", bus_action::on(*device, kind.operation), [&](bus_action_progress&) {
            device_io_session session(device, true);
            written = session.active() &&
                      dali_utilities::DALI::write_dali24_memory_bank_cells(*device, image, kind.at.cell, 2, true, false);
        });
    if (end == bus_action_end::busy) {
        // The runner has told the user who holds the bus: its busy box is
        // shared by every page's bus operations and names the holder, so
        // the user knows what to wait for.
        last_message = L"Another DALI Bus operation is in progress";
        return;
    }
    if (end != bus_action_end::done || !written) {
        if (end != bus_action_end::cancelled) tell(L"Error writing offset value", MB_OK | MB_ICONWARNING);
        return;
    }
    // Only the two cells written go into both settings: the image was made
    // from the held settings, and copied whole it would put their values
    // over edits of other bank-3 cells that the page's copy still holds.
    // The edit copy takes them even when it held no bank 3 yet: while edits
    // are pending it is the copy the network file saves.
    for (BaseDeviceSettings* settings : {device->settings.get(), device->settings_backup.get()})
        if (DALI2MemoryBank* bank = bank3(settings, true)) {
            (*bank)[kind.at.cell] = image[kind.at.cell];
            (*bank)[kind.at.cell + 1u] = image[kind.at.cell + 1u];
        }
    refresh();
}
