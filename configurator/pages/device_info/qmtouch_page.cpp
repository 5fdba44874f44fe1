/*
 * Builds the 25-bit frames for a touch panel and sends them from a property page. The button
 * handlers get an address byte from target(), which may first ask the user, and post their frames
 * as a bus action that holds the device by shared pointer. Activating the page asks for the
 * version by the same route, and the answer fills the label. The functions in qmtouch_page_hooks()
 * are shared by the whole program: they decide which devices get the page and carry out the
 * calibration.
 */
#include "configurator/pages/device_info/qmtouch_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cstdio>

#include "configurator/ui/dialog_template.h"
#include "configurator/io/base_device_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

namespace qmtouch {

std::optional<uint8_t> own_address_byte(const CDALIDevice& device)
{
    // Addresses 0 to 63 are usable, and 64 or more counts as having none. The highest, 63, gives
    // 126, well below the broadcast byte 254.
    if (device.short_address >= 64) return std::nullopt;
    return static_cast<uint8_t>(device.short_address * 2);
}

dali25_bit_frame version_query(uint8_t address_byte)
{
    dali25_bit_frame frame;
    // Bit 0 is set here because own_address_byte leaves it clear: short address 5 gives 10 and
    // goes out as 11. The frames built by panel_frame carry the byte as it is.
    dali25_bit_frame::make_command(frame, class_byte, version_command, static_cast<uint8_t>(address_byte | 1), true);
    return frame;
}

namespace {
dali25_bit_frame panel_frame(uint8_t opcode, uint8_t address_byte, std::optional<uint8_t> data)
{
    // The panel's own frame layout: the function in the second byte, the
    // address in the third.
    dali25_bit_frame frame(class_byte, opcode, address_byte, false);
    // The value is not one of the three frame bytes but goes along in dtr. It stays empty for the
    // beeper, which takes no value.
    frame.dtr = data;
    return frame;
}
}  // namespace

dali25_bit_frame beeper_frame(uint8_t address_byte) { return panel_frame(beeper_opcode, address_byte, std::nullopt); }

dali25_bit_frame led_pattern_frame(uint8_t address_byte, uint8_t mask)
{
    return panel_frame(led_pattern_opcode, address_byte, mask);
}

dali25_bit_frame brightness_frame(uint8_t address_byte, uint8_t level)
{
    return panel_frame(brightness_opcode, address_byte, level);
}

std::wstring version_text(int answer)
{
    wchar_t text[16];
    // The masks keep both parts within 0 to 15, so the longest text is "V15.15", which fits the
    // buffer with its terminator.
    std::swprintf(text, 16, L"V%d.%d", (answer >> 4) & 0x0F, answer & 0x0F);
    return text;
}

uint8_t led_mask(const std::array<bool, 8>& boxes)
{
    uint8_t mask = 0;
    // Boxes 0 and 7 ticked give 0x01 | 0x80 = 0x81; no box ticked gives 0.
    for (size_t n = 0; n < boxes.size(); ++n)
        if (boxes[n]) mask |= static_cast<uint8_t>(1u << n);
    return mask;
}

}  // namespace qmtouch

qmtouch_page_services& qmtouch_page_hooks()
{
    // A function-local static is built on the first call, so other modules can fill the hooks
    // during start-up whatever the order of initialization. Callers must keep the reference, since
    // a copy would not see functions filled in later.
    static qmtouch_page_services services;
    return services;
}

namespace {

// A still picture of the program's picture resources under its own id as
// control id; a program without that picture shows none.
CPictureCtrl* resource_picture(int id, QWidget* parent)
{
    auto* picture = new CPictureCtrl(parent);
    picture->setProperty("dlg_item_id", id);
    if (!picture->set_picture(id)) picture->hide();
    return picture;
}

}  // namespace

QMTouchProperties::QMTouchProperties(QWidget* parent) : BaseDevicePage(parent)
{
    setObjectName("QMTouchProperties");
    apply_dialog_template(this, {template_id, 0, 0, nullptr, 0});
    auto* column = new QVBoxLayout(this);
    reserve_device_info_header_room(column);
    auto* version_row = new QHBoxLayout;
    picture = resource_picture(panel_picture, this);
    picture->setFixedSize(96, 96);
    version_row->addWidget(picture);
    auto* version_caption = new QLabel("QM Touch     Version:", this);
    version_caption->setProperty("dlg_item_id", 1162);
    version_row->addWidget(version_caption);
    version_label = new QLabel("Vx.x", this);
    version_label->setProperty("dlg_item_id", 1172);
    version_row->addWidget(version_label);
    version_row->addStretch(1);
    column->addLayout(version_row);

    auto* beeper = new QGroupBox("Beeper: ", this);
    beeper->setProperty("dlg_item_id", 1154);
    auto* beeper_row = new QHBoxLayout(beeper);
    beeper_row->addWidget(resource_picture(beeper_picture, beeper));
    test_button = new QPushButton("Test", beeper);
    test_button->setProperty("dlg_item_id", 1111);
    beeper_row->addWidget(test_button);
    beeper_row->addStretch(1);
    column->addWidget(beeper);

    auto* leds = new QGroupBox("LED Settings: ", this);
    leds->setProperty("dlg_item_id", 1153);
    auto* led_grid = new QGridLayout(leds);
    led_grid->addWidget(resource_picture(leds_picture, leds), 0, 0, 2, 1);
    // Column 0 belongs to the picture and box n goes to column 8 - n, so 7 stands in column 1 and
    // 0 in column 8. The row then reads like the mask, highest bit first, while led_boxes stays
    // indexed by bit number.
    for (int n = 7; n >= 0; --n) {
        led_boxes[static_cast<size_t>(n)] = new QCheckBox(QString::number(n), leds);
        // "7" is 1173 ... "0" is 1180.
        led_boxes[static_cast<size_t>(n)]->setProperty("dlg_item_id", 1180 - n);
        led_grid->addWidget(led_boxes[static_cast<size_t>(n)], 0, 8 - n);
    }
    all_leds_button = new QPushButton("!", leds);
    all_leds_button->setProperty("dlg_item_id", 1182);
    led_grid->addWidget(all_leds_button, 0, 9);
    brightness = new QSlider(Qt::Horizontal, leds);
    brightness->setProperty("dlg_item_id", 1181);
    led_grid->addWidget(brightness, 1, 1, 1, 8);
    set_button = new QPushButton("Set", leds);
    set_button->setProperty("dlg_item_id", 1110);
    led_grid->addWidget(set_button, 1, 9);
    column->addWidget(leds);

    auto* calibration = new QGroupBox("Panel Calibration: ", this);
    calibration->setProperty("dlg_item_id", 1152);
    auto* calibration_row = new QHBoxLayout(calibration);
    calibration_row->addWidget(resource_picture(calibration_picture, calibration));
    calibration_button = new QPushButton("Start Calibration...", calibration);
    calibration_button->setProperty("dlg_item_id", 1109);
    // The hook is looked at once, while the page is built, so it has to be filled before then for
    // the button to be enabled.
    calibration_button->setEnabled(static_cast<bool>(qmtouch_page_hooks().calibrate));
    calibration_row->addWidget(calibration_button);
    calibration_row->addStretch(1);
    column->addWidget(calibration);
    column->addStretch(1);

    // Passing this as the context object makes Qt drop the connections when the page is destroyed,
    // so the captured pointer is not used after that.
    connect(test_button, &QPushButton::clicked, this, [this] { on_test_clicked(); });
    connect(set_button, &QPushButton::clicked, this, [this] { on_set_clicked(); });
    connect(all_leds_button, &QPushButton::clicked, this, [this] { on_all_leds_clicked(); });
    connect(calibration_button, &QPushButton::clicked, this, [this] { on_calibration_clicked(); });
    // Has to follow the creation of the controls, because it dereferences calibration_button and
    // brightness.
    OnInitDialog();
}

void QMTouchProperties::OnInitDialog()
{
    calibration_button->show();
    // The range comes first: a new QSlider runs from 0 to 99 and setValue clamps to the current
    // range, so 255 would otherwise end up as 99.
    brightness->setRange(0, 255);
    brightness->setValue(255);
    // New check boxes are unticked, so with the toggle cleared the first press of "!" ticks them
    // all.
    all_leds_ = false;
}

bool QMTouchProperties::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    // The base class gets the id and network before OnSetActive asks for the device. The network
    // is moved from here and must not be used afterwards.
    BaseDevicePage::activate(id, std::move(held));
    return OnSetActive();
}

bool QMTouchProperties::OnSetActive()
{
    // Without an open document there is no device to show.
    if (!io_document_networks()) return false;
    const std::shared_ptr<CDALIDevice> device = get_device();
    // Having no device or being offline does not refuse the activation; the label just keeps its
    // text, "Vx.x" at the start.
    if (!device || is_offline()) return true;
    // A query to every panel of the bus would bring colliding answers.
    const std::optional<uint8_t> address = qmtouch::own_address_byte(*device);
    if (!address) return true;
    // The first function talks to the bus, the second receives the outcome and updates the label.
    // Device and address are captured by value, so the work does not depend on the locals of this
    // method.
    post_bus_action<int>(
        this, bus_action::on(*device, "QMTouch version"),
        [device, a = *address](bus_action_progress&) { return device->send_frame(qmtouch::version_query(a)); },
        [this](bus_action_outcome<int> answer) {
            // An outcome without a value, a negative answer or one above a single byte is no
            // version and leaves the label alone.
            if (answer.value && *answer.value >= 0 && *answer.value <= 0xFF)
                version_label->setText(QString::fromStdWString(qmtouch::version_text(*answer.value)));
        });
    return true;
}

// The panel's own short address: sent to broadcast, a test, a LED pattern
// or a calibration would reach every touch panel of the bus, not the one
// this page shows. Without a short address the user is asked first.
std::optional<uint8_t> QMTouchProperties::target()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return std::nullopt;
    if (const std::optional<uint8_t> own = qmtouch::own_address_byte(*device)) return own;
    // No is the preselected button, so pressing Enter without reading does not broadcast. An
    // answer other than Yes yields no address, and the callers then send nothing.
    const int answer = app_message_box(
        L"Das Touch-Panel hat keine Kurzadresse. Der Befehl erreicht dann alle Touch-Panels am Bus.\n"
        L"Trotzdem an alle senden?",
        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 0, this);
    if (answer != IDYES) return std::nullopt;
    return qmtouch::broadcast_byte;
}

void QMTouchProperties::on_test_clicked()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const std::optional<uint8_t> address = target();
    if (!device || !address) return;
    post_bus_action<void>(
        this, bus_action::on(*device, "QMTouch beeper test"),
        [device, a = *address](bus_action_progress&) { device->send_frame(qmtouch::beeper_frame(a)); }, {});
}

void QMTouchProperties::on_set_clicked()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const std::optional<uint8_t> address = target();
    if (!device || !address) return;
    // The controls are read before the action is posted, so the frames carry the state at the
    // click even if the user moves the slider afterwards.
    std::array<bool, 8> boxes{};
    for (size_t n = 0; n < boxes.size(); ++n) boxes[n] = led_boxes[n]->isChecked();
    const uint8_t mask = qmtouch::led_mask(boxes);
    // The slider's range of 0 to 255 is what keeps this cast from cutting off bits.
    const auto level = static_cast<uint8_t>(brightness->value());
    // Pattern and brightness are one sequence under the token.
    post_bus_action<void>(
        this, bus_action::on(*device, "QMTouch LEDs"),
        [device, a = *address, mask, level](bus_action_progress&) {
            device->send_frame(qmtouch::led_pattern_frame(a, mask));
            device->send_frame(qmtouch::brightness_frame(a, level));
        },
        {});
}

void QMTouchProperties::on_calibration_clicked()
{
    const auto& calibrate = qmtouch_page_hooks().calibrate;
    const std::shared_ptr<CDALIDevice> device = get_device();
    // These checks come before target(), so the user is not asked about a broadcast when the
    // calibration could not start anyway.
    if (!calibrate || !device || is_offline()) return;
    const std::optional<uint8_t> address = target();
    if (!address) return;
    // Halves the address byte back to the short address, 10 to 5. Broadcast needs its own case, as
    // 254 would become 127 instead of the 255 that the hook takes for every panel.
    const uint8_t short_address = *address == qmtouch::broadcast_byte ? 255 : static_cast<uint8_t>(*address >> 1);
    calibrate(short_address, device, nullptr);
}

void QMTouchProperties::on_all_leds_clicked()
{
    // The toggle follows its own last state and not the boxes: after a press that ticked them all,
    // the next one clears them even if some were changed by hand. No frame goes out until "Set" is
    // pressed.
    all_leds_ = !all_leds_;
    for (QCheckBox* box : led_boxes) box->setChecked(all_leds_);
}

void register_qmtouch_page()
{
    add_device_page_kind({QMTouchProperties::page_kind, QMTouchProperties::template_id,
                          [](CDALIDevice& device) {
                              // The hook is read on each call and not at registration, so it may
                              // be filled after this function has run. Calling an empty
                              // std::function throws, hence the test before the call.
                              const auto& serves = qmtouch_page_hooks().serves;
                              return serves && serves(device);
                          },
                          [] { return static_cast<BaseDevicePage*>(new QMTouchProperties); }});
}
