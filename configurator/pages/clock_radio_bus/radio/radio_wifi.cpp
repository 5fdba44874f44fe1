#include "configurator/pages/clock_radio_bus/radio/radio_wifi.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/gear/radio_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/clock_radio_bus/radio/radio_banks.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/settings/radio_settings.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/drawing.h"
#include "configurator/ui/embedded_pictures.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"

namespace rb = radio_bank;

namespace {

constexpr uint8_t ssid_cell = 7, key_cell = 40, field_cells = 33;
constexpr int busy_frame_count = 30;
constexpr std::uint8_t round_cap = 2;

// A copy of the device's stored WiFi bank, when it holds one.
std::optional<DALI2_Radio_WifiBank> stored_wifi_bank(const CDALIDevice& device)
{
    if (!dynamic_cast<const DALI2_Radio_DeviceSettings*>(device.settings.get())) return std::nullopt;
    typed_memory_bank_adapter<DALI2_Radio_WifiBank> adapter(rb::wifi, device.settings.get());
    const DALI2_Radio_WifiBank* bank = adapter.get_edit_bank(false);
    if (!bank) return std::nullopt;
    return *bank;
}

bool address_present(const base_memory_bank& bank)
{
    for (unsigned c = rb::address_cell; c < rb::address_cell + 4u; ++c)
        if (!bank[c].has_value()) return false;
    return true;
}

// The border point of the s x s square on the ray from its centre at angle a.
QPointF border_point(double s, double a)
{
    const double m = s / 2.0, r = m + 2.0;
    double dx = r * std::cos(a), dy = r * std::sin(a);
    const double scale = std::abs(dy) > std::abs(dx) ? m / std::abs(dy) : m / std::abs(dx);
    return {m + dx * scale, m + dy * scale};
}

}  // namespace

std::vector<QPointF> wifi_busy_frame_line(int size, double angle)
{
    const double s = size;
    const double pi = std::acos(-1.0);
    std::vector<QPointF> line{border_point(s, angle * pi / 180.0)};
    // The corners at 45, 135, 225 and 315 degrees (y grows downwards).
    const QPointF corners[] = {{s, s}, {0, s}, {0, 0}, {s, 0}};
    const double start = std::fmod(angle, 360.0);
    for (int turn = 0; turn < 2; ++turn)
        for (int k = 0; k < 4; ++k) {
            const double corner = 45.0 + 90.0 * k + 360.0 * turn;
            if (corner > start && corner < start + 160.0) line.push_back(corners[k]);
        }
    line.push_back(border_point(s, (angle + 160.0) * pi / 180.0));
    return line;
}

std::vector<shared_picture> wifi_busy_frames(int size)
{
    std::vector<shared_picture> frames;
    for (int k = 0; k < busy_frame_count; ++k) {
        auto line = std::make_shared<path_prim_polyline>();
        for (const QPointF& p : wifi_busy_frame_line(size, 12.0 * k))
            line->points.push_back({static_cast<float>(p.x()), static_cast<float>(p.y())});
        auto path = std::make_shared<picture_element_path>();
        path->pen = std::make_shared<drawing_pen>();
        path->pen->width = 5.5f;
        path->pen->colour = 0xFF22CDFF;
        path->pen->start_cap = path->pen->end_cap = round_cap;
        path->primitives.push_back(std::move(line));
        xml_drawing drawing;
        drawing.width = drawing.height = static_cast<float>(size);
        drawing.elements = {path};
        shared_picture frame;
        drawing.render(frame);
        frames.push_back(std::move(frame));
    }
    return frames;
}

// ---- the refresh icon ----

wifi_refresh_icon::wifi_refresh_icon(QWidget* parent) : animation_control(parent)
{
    setCursor(Qt::PointingHandCursor);
    control_id = control_id_value;
    click_notify = true;
    connect(this, &CPictureCtrl::notify, this, [this](std::uint32_t, std::uint32_t code) {
        if (code == static_cast<std::uint32_t>(control_id_value) && clicked) clicked();
    });
    load_embedded_picture(still_, 32, false);
    if (still_.has_image()) set_shared_picture(still_, 0);
}

void wifi_refresh_icon::set_side(int s)
{
    if (running() || s <= 0) return;
    setFixedSize(s, s);
    if (still_.has_image()) {
        set_shared_picture(still_, 0);
        show_picture(0);
        scale_picture(0, true);
    }
    // The frames are made once, at the side the panel gives.
    if (frame_count() == 0)
        for (const shared_picture& frame : wifi_busy_frames(s)) add_frame(frame);
}

// ---- the dialog ----

std::optional<DALI2_Radio_WifiBank> wifi_access_image(const std::string& ssid, const std::string& key,
                                                  const std::string& shown_ssid)
{
    DALI2_Radio_WifiBank image(rb::wifi);
    for (auto& c : image.cells) c.reset();
    if (!write_field_text(image, ssid_cell, field_cells, ssid)) return std::nullopt;
    // The dialog never shows the radio's key, so an empty field under an
    // unchanged name means "keep the key": its cells stay out of the image.
    // An empty field under a new name is written (a zero in the key's first
    // cell): that is how the radio is moved to an open network.
    if (key.empty() && ssid == shown_ssid) return image;
    if (!write_field_text(image, key_cell, field_cells, key)) return std::nullopt;
    return image;
}

d2radio_wifi_settings_dialog::d2radio_wifi_settings_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent)
    : QDialog(parent), device_(std::move(device))
{
    apply_dialog_template(this, {596, 255, 121});
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    setWindowTitle(QStringLiteral("WLAN Netzwerkauthentifizierung"));
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Wi-Fi Einstellungen"), this);
    box->setProperty("dlg_item_id", 3184);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    ssid_ = new QLineEdit(box);
    ssid_->setProperty("dlg_item_id", 3185);
    key_ = new CEdit_new(box);
    key_->setProperty("dlg_item_id", 1698);
    key_->setEchoMode(QLineEdit::Password);
    address_ = new QLabel(box);
    address_->setProperty("dlg_item_id", 3189);
    // The labels with their dialog ids.
    const auto label = [box](const char* text, int id) {
        auto* l = new QLabel(QString::fromUtf8(text), box);
        l->setProperty("dlg_item_id", id);
        return l;
    };
    grid->addWidget(label("Netzwerkname / SSID", 3186), 0, 0);
    grid->addWidget(ssid_, 0, 1);
    grid->addWidget(label("Passwort", 3187), 1, 0);
    grid->addWidget(key_, 1, 1);
    grid->addWidget(label("IP Adresse", 3188), 2, 0);
    grid->addWidget(address_, 2, 1);
    auto* buttons = new QHBoxLayout;
    auto* change = new QPushButton(QStringLiteral("\u00c4ndern"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    change->setProperty("dlg_item_id", 3);
    cancel->setProperty("dlg_item_id", 2);
    change->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(change);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(change, &QPushButton::clicked, this, [this] { apply(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (const std::optional<DALI2_Radio_WifiBank> bank = device_ ? stored_wifi_bank(*device_) : std::nullopt) {
        if (field_text_valid(*bank, ssid_cell, field_cells)) {
            shown_ssid_ = read_field_text(*bank, ssid_cell, field_cells);
            ssid_->setText(QString::fromStdString(shown_ssid_));
        }
        if (address_present(*bank)) address_->setText(QString::fromStdString(format_ipv4(*bank)));
    }
}

bool d2radio_wifi_settings_dialog::apply()
{
    last_error_.clear();
    // Name and key go to the radio as UTF-8, the form the dialog reads the
    // name back in: text in another code page would come back changed
    // wherever it holds a character beyond ASCII.
    const std::string ssid = ssid_->text().toStdString();
    const std::string key = key_->text().toStdString();
    if (ssid.empty()) {
        last_error_ = L"SSID is missing!";
        app_message_box(last_error_, MB_OK, 0, this);
        return false;
    }
    const std::optional<DALI2_Radio_WifiBank> image = wifi_access_image(ssid, key, shown_ssid_);
    if (!image) {
        last_error_ = L"Netzwerkname und Passwort d\u00fcrfen h\u00f6chstens 33 Bytes lang sein.";
        app_message_box(last_error_, MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    if (!device_) return false;
    const std::shared_ptr<CDALIDevice> device = device_;
    // Both settings objects take the new name once the radio has it; one
    // that cannot hold bank 4 would leave the panel telling another network
    // than the radio joins, so the dialog stays with the error and the radio
    // gets nothing.
    const auto bank_missing = [this] {
        logging::error("Writing WiFi settings: memory bank adapter: bank missing");
        last_error_ = L"memory bank adapter: bank missing";
        app_message_box(last_error_, MB_OK | MB_ICONERROR, 0, this);
        return false;
    };
    if (!radio_settings_can_hold_bank(*device, rb::wifi)) return bank_missing();
    bool written = false, applied = false;
    // As with every write of more than one frame: on a worker under the bus
    // token with a progress window (the activation alone waits 1.5 seconds).
    const bus_action_end end = run_bus_action_with_progress(
        this, L"WLAN wird geschrieben\u2026", bus_action::on(*device, "Writing WiFi settings"),
        [&](bus_action_progress&) {
            written = dali2_radio_io::write_wifi_settings(*device, *image);
            if (written) applied = dali2_radio_io::send_apply_code(*device);
        });
    // The radio holds the name once the write went through, whatever became
    // of the activation after it: both settings take it. Only the name is
    // kept; the key stays in the radio alone.
    bool held = true;
    if (written) {
        DALI2_Radio_WifiBank name(rb::wifi);
        for (auto& c : name.cells) c.reset();
        for (unsigned c = ssid_cell; c < ssid_cell + field_cells; ++c) name[c] = (*image)[c];
        for (BaseDeviceSettings* s : {device->settings.get(), get_device_settings(*device)}) {
            if (!s) continue;
            if (DALI2MemoryBank* target = memory_bank_adapter(rb::wifi, s).get_settings_bank(true))
                target->merge_present_cells(name);
            else
                held = false;
        }
    }
    // Settings replaced meanwhile by ones that cannot hold the bank: the
    // write is not closed as a success.
    if (!held) return bank_missing();
    // An activation that failed after the write is told as a bus error.
    if (end != bus_action_end::done || !written || !applied) {
        last_error_ = end == bus_action_end::busy ? L"Another DALI Bus operation is in progress" : L"DALI Bus Error!";
        app_message_box(last_error_, MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    accept();
    return true;
}

// ---- the panel ----

d2radio_wifi_settings_panel::d2radio_wifi_settings_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent), poller_([this] { poll_once(); }, {}, 3000)
{
    // Its template's id; the panel itself is 49 dialog units high and half
    // its host's width (not the template's 198 x 51), set below.
    apply_dialog_template(this, {597});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* box = new QGroupBox(QStringLiteral("Wi-Fi Einstellungen"), this);
    box->setProperty("dlg_item_id", 3189);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    // In the box: the button 5 dialog units from the left, the address text
    // and the icon 1 px apart, 5 dialog units of room at the right; the
    // caption directly above the address. A grid holds the row and the
    // caption over its column as the host resizes.
    grid->setContentsMargins(dialog_units_to_pixels_x(this, 5), 0, dialog_units_to_pixels_x(this, 5), 2);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(1);
    change_ = new QPushButton(QStringLiteral("\u00c4ndern\u2026"), box);
    change_->setProperty("dlg_item_id", 3187);
    address_ = new QLabel(box);
    address_->setProperty("dlg_item_id", 3188);
    icon_ = new wifi_refresh_icon(box);
    icon_->setProperty("dlg_item_id", 3190);
    // The icon is a square as high as the address text beside it.
    address_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    icon_->set_side(address_->sizeHint().height());
    auto* address_label = new QLabel(QStringLiteral("IP Adresse:"), box);
    address_label->setProperty("dlg_item_id", 2058);
    grid->addWidget(address_label, 0, 1);
    grid->addWidget(change_, 1, 0);
    grid->addWidget(address_, 1, 1);
    grid->addWidget(icon_, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // 49 dialog units high; half the host's width, the group box stretched
    // with it, also after the host is resized.
    setFixedHeight(dialog_units_to_pixels_y(this, 49));
    keep_panel_fitted_to_host(*this, 6, 3189);
    connect(change_, &QPushButton::clicked, this, [this] { open_dialog(); });
    icon_->clicked = [this] {
        if (polling())
            stop_polling();
        else
            start_polling();
    };
}

d2radio_wifi_settings_panel::~d2radio_wifi_settings_panel() { poller_.stop(); }

void d2radio_wifi_settings_panel::load_from_settings(int)
{
    QString text;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (const std::optional<DALI2_Radio_WifiBank> bank = device ? stored_wifi_bank(*device) : std::nullopt)
        if (address_present(*bank) && bank->get_u32({rb::wifi, rb::address_cell, 4}, 0) != 0)
            text = QString::fromStdString(format_ipv4(*bank));
    address_->setText(text);
    stop_polling();
}

void d2radio_wifi_settings_panel::start_polling()
{
    polled_ = get_device();
    poller_.start();
    icon_->start(20);
}

void d2radio_wifi_settings_panel::stop_polling()
{
    poller_.stop();
    icon_->stop();
}

void d2radio_wifi_settings_panel::open_dialog()
{
    stop_polling();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    bool written = false;
    if (run_dialog) {
        written = run_dialog(device);
    } else {
        d2radio_wifi_settings_dialog dialog(device, this);
        written = dialog.exec() == QDialog::Accepted;
    }
    if (written) start_polling();
}

void d2radio_wifi_settings_panel::poll_once()
{
    const auto report = [this](uint32_t address, int status) {
        QCoreApplication::postEvent(this, new page_notice(poll_message, static_cast<intptr_t>(address), status));
    };
    const std::shared_ptr<CDALIDevice> device = polled_;
    if (!device) return report(0, 1);
    bus_action_run run(bus_action::on(*device, "Reading WiFi Ip Address"));
    if (!run.started()) return report(0, 1);
    if (device->device_class != device_class::control_gear && device->device_class != device_class::dali2_control_device)
        return report(0, 1);
    DALI2_Radio_WifiBank image(rb::wifi);
    bool read = false;
    run.run([&](bus_action_progress&) {
        // One location, cells 3..6: the read succeeds when the location was
        // read, and a cell that gave no answer counts as 0 in the address.
        read = dali2_radio_io::read_bank_location(*device, image, {rb::wifi, rb::address_cell, 4}).ok != 0;
    });
    if (!read) return report(0, 1);
    uint32_t address = 0;
    for (unsigned c = rb::address_cell; c < rb::address_cell + 4u; ++c) address = address << 8 | image[c].value_or(0);
    report(address, 0);
}

void d2radio_wifi_settings_panel::poll_result(uint32_t address, int status)
{
    if (status == 1) {
        stop_polling();
        return;
    }
    if (status != 0) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !dynamic_cast<DALI2_Radio_DeviceSettings*>(device->settings.get())) return;
    typed_memory_bank_adapter<DALI2_Radio_WifiBank> adapter(rb::wifi, device->settings.get());
    DALI2_Radio_WifiBank* bank = adapter.get_edit_bank(true);
    if (!bank) return;
    bank->set_u32(rb::address_cell, address);
    adapter.commit();
    if (address == 0) return;  // not connected yet: the poll goes on
    stop_polling();
    address_->setText(QString::fromStdString(format_ipv4(*bank)));
}

bool d2radio_wifi_settings_panel::event(QEvent* e)
{
    if (e->type() == QEvent::User + poll_message) {
        if (const auto* n = dynamic_cast<const page_notice*>(e))
            poll_result(static_cast<uint32_t>(n->wparam), static_cast<int>(n->lparam));
        return true;
    }
    return default_panel::event(e);
}
