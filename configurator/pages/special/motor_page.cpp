/*
 * Drives a motor interface on a DALI line from a Qt page: it polls, reads, writes and moves the
 * motor, and changes its short address. Selecting a device fills copy from the tree's device, and
 * the controls are drawn from copy; Write collects the controls into copy, sends them, checks the
 * scene levels and only then updates the tree's device. Bus work is handed to the bus-action
 * runner with the values it needs, and results are taken over after the action has ended as done.
 * The free functions at the top convert between what the user types, DALI levels and address
 * bytes. Activation must come before any operation, because it sets selected_ and copy, which the
 * others test or use.
 */
#include "configurator/pages/special/motor_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/ui/dialog_template.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/base_device_io.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/message_boxes.h"

namespace somfy {

uint8_t address_byte(uint8_t short_address)
{
    // Address 5 gives 10, an even byte; callers that need the command form set the lowest bit and
    // get 11.
    return short_address < 64 ? static_cast<uint8_t>(short_address * 2) : 254;
}

uint8_t position_to_level(int position)
{
    // The device level describes openness while the page shows percent closed, so the scale is
    // turned round first. Out-of-range input is clamped, so 120 counts as 100.
    const int x = 100 - std::clamp(position, 0, 100);
    // Fully closed has to leave here, because the logarithm of 0 is not finite.
    if (x == 0) return 0;
    // This is the logarithmic DALI dimming curve solved for the level. Position 50 gives x = 50,
    // log10 is about 1.699, and 2.699 * 253 / 3 + 1 is about 228.6, so the level is 229. Position
    // 0 gives exactly 254, and position 99 gives 85, the lowest level other than 0.
    const double level = std::round((std::log10(double(x)) + 1) * 253 / 3 + 1);
    return static_cast<uint8_t>(std::clamp(level, 0.0, 254.0));
}

std::wstring level_position_text(uint8_t level)
{
    // 255 is no level but the mark of a scene the device does not take part in, so it must not go
    // through the percent conversion.
    if (level == 255) return L"MASK";
    const double p = std::clamp(100 - dali_utilities::DALI::arc_power_to_percent(level), 0.0, 100.0);
    return fmt::format(L"{:.0f}", p);
}

address_entry parse_address_entry(const std::wstring& text)
{
    // Only the first ten characters count, the same limit as the edit field's maximum length.
    const std::wstring t = text.substr(0, 10);
    // The leading space is tested before the number is parsed, so " 12" is a delete and not
    // address 12.
    if (t.empty() || t.front() == L' ') return {address_entry::delete_address, -1};
    const std::optional<int32_t> v = parse_wstring_int(t, 10);
    if (!v) return {};
    // 255 is no address: storing it as the short address deletes the
    // device's address, so the entry is a delete. It is never "programmed
    // and checked" at 255: that check would ask QUERY CONTROL GEAR PRESENT by
    // broadcast, where any other gear's answer would pass for this device,
    // which would then stay in the tree at an address it does not have.
    if (*v == 255) return {address_entry::delete_address, -1, true};
    // 255 has been dealt with above, so this refuses negative numbers, 64 to 254 and everything
    // from 256 up.
    if (*v < 0 || *v > 63) return {};
    return {address_entry::address, *v};
}

}  // namespace somfy

namespace {

// The three scene opcodes are the first of sixteen in a row: the scene number is added to them, so
// removing scene 3 is 80 + 3 = 83 and querying it is 176 + 3 = 179.
constexpr uint8_t recall_max = 5, off = 0, store_dtr_as_scene = 64, remove_from_scene = 80, store_short_address = 128,
                  query_present = 145, query_scene_level = 176;

// Sends one 16-bit frame and returns the answer byte, or a negative value when no usable answer
// came. Without dtr the frame carries no data value; commands that store something pass it here so
// that value and command travel in one call.
int send16(CDALINetwork& net, uint8_t address, uint8_t opcode, bool answer, std::optional<uint8_t> dtr = std::nullopt)
{
    dali16_bit_frame f(address, opcode, answer);
    f.dtr = dtr;
    return net.send_frame(f);
}

// The counterpart of send16 for the 25-bit frames. The optional data byte uses the same dtr field
// of the frame, and the result is read in the same way.
int send25(CDALINetwork& net, uint8_t class_byte, uint8_t address, uint8_t opcode, bool answer,
           std::optional<uint8_t> data = std::nullopt)
{
    dali25_bit_frame f(class_byte, address, opcode, answer);
    f.dtr = data;
    return net.send_frame(f);
}

// The short address a program step moves to (-1: delete) as the DTR value.
uint8_t address_dtr(int a) { return a >= 0 && a <= 63 ? static_cast<uint8_t>(2 * a + 1) : 255; }
// The command form of a short address (broadcast without one).
uint8_t command_byte(int a) { return a >= 0 && a <= 63 ? static_cast<uint8_t>(2 * a + 1) : 255; }

// Moves the device at short address b to a (a = -1 deletes); a failure
// gives the message id to show.
std::optional<int> program(CDALINetwork& net, int a, int b)
{
    // The command goes to the address the device has now, not the new one: b = 5 gives byte 11.
    // With b = 255 it becomes the broadcast byte 255 and reaches every device on the line, so
    // callers must have ruled that out or had it confirmed.
    const uint8_t target = command_byte(b);
    if (is_dali16_device_address_byte(target)) {
        dali16_bit_frame f(target, store_short_address, false);
        // The new address travels in the DTR in command form: 7 is stored as 15, and 255 clears
        // the address.
        f.dtr = address_dtr(a);
        // DALI devices carry out a configuration command such as this one only when they receive
        // it twice in short succession.
        f.send_twice = 1;
        net.send_frame(f);
    }
    // Gives the device time to store the address before it is asked for at the new one.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A deleted address cannot be checked, since the device no longer has one to answer at; a
    // delete therefore counts as successful once sent.
    if (a < 0) return std::nullopt;
    // 255 is the DALI "yes". Silence, a collision or any other answer ends in message 202.
    if (send16(net, command_byte(a), query_present, true) == 255) return std::nullopt;
    return 202;
}

// The page's messages come from the string table; these texts stand in
// where it has none.
const wchar_t* message_fallback(int id)
{
    switch (id) {
    case 202: return L"Fehler beim Programmieren der DALI Adresse!\n\nDas Gerät hat nicht auf die programmierte Adresse geantwortet.";
    case 203: return L"Szenen- Programmierung fehlgeschlagen!\n\nDieses Problem kann auch auftreten, wenn mehrere Geräte dieselbe DALI Adresse haben.";
    case 204: return L"Ändern der Adresse nicht möglich!\nEs muß eine nicht verwendete DALI Adresse vorhanden sein um die Änderung durchführen zu können!";
    case 205: return L"Adressänderung nicht notwendig!\nDie neue und die momentane Adresse sind identisch.";
    case 206: return L"Damit löschen Sie alle DALI Adressen am DALI Bus!\nMöchten Sie das wirklich tun?";
    case 214: return L"Damit wird die Firmware für ALLE DALI- Somfy MoCo Interfaces übertragen.\nAchtung: Dieser Vorgang dauert etwa 5 min.!\n\nMöchten Sie wirklich updaten?";
    case 501: return L"Es ist nicht möglich mehrere Adressen auf eine einzige Adresse zu ändern.";
    default: return L"";
    }
}

std::wstring message_text(int id) { return page_text(id, message_fallback(id)); }

// Decides whether this page is the one for a device. The type stored in the device settles it at
// once; otherwise its type list is fetched, and it must hold the motor type and nothing else, so a
// device that reports further types is not matched.
bool is_motor(CDALIDevice& device)
{
    if (device.type == somfy::motor_device_type) return true;
    std::vector<uint8_t> types;
    device.get_device_type_list(types);
    return types.size() == 1 && types.front() == somfy::motor_device_type;
}

}  // namespace

// Builds the controls once; their contents come later from fill(). Each control that stands for a
// template item carries that item's number in the dlg_item_id property, so the numbers must stay
// in step with the template.
CSomfyDeviceDetails::CSomfyDeviceDetails(QWidget* parent) : BaseDevicePage(parent)
{
    setObjectName(QStringLiteral("motor_page"));
    apply_dialog_template(this, {somfy::template_id});
    without_device_info_header();
    auto* outer = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    outer->addLayout(top);
    top->addWidget(new QLabel(QStringLiteral("DALI Adresse [0..63]\n(leer= Adr. löschen)"), this), 0, 0);
    address_edit = new QLineEdit(this);
    address_edit->setObjectName(QStringLiteral("address"));
    address_edit->setMaxLength(10);
    address_edit->setProperty("dlg_item_id", 1078);
    top->addWidget(address_edit, 0, 1);
    change = new QPushButton(QStringLiteral("ändern!"), this);
    change->setEnabled(false);
    change->setProperty("dlg_item_id", 1088);
    top->addWidget(change, 0, 2);
    top->addWidget(new QLabel(QStringLiteral("Firmware Version:"), this), 1, 0);
    version = new QPushButton(QStringLiteral("V?.?"), this);
    version->setToolTip(QString::fromStdWString(page_text(135, L"Firmware updaten...")));
    version->setProperty("dlg_item_id", 1206);
    top->addWidget(version, 1, 1);
    up = new QPushButton(QStringLiteral("AUF"), this);
    down = new QPushButton(QStringLiteral("ZU"), this);
    up->setProperty("dlg_item_id", 1014);
    down->setProperty("dlg_item_id", 1005);
    // The template's two tool buttons "UP" and "DN" stay hidden, so they get
    // no pictures; button 1206 keeps the toolkit's own button face.
    for (const auto& [text, id] : {std::pair{"UP", 1006}, std::pair{"DN", 1007}}) {
        auto* tool = new QPushButton(QString::fromUtf8(text), this);
        tool->setProperty("dlg_item_id", id);
        tool->hide();
    }
    top->addWidget(up, 2, 0);
    top->addWidget(down, 2, 1);
    position = new QLabel(QStringLiteral("Pos"), this);
    angle = new QLabel(QStringLiteral("Winkel"), this);
    position->setProperty("dlg_item_id", 1016);
    angle->setProperty("dlg_item_id", 1066);
    top->addWidget(position, 3, 0);
    top->addWidget(angle, 3, 1);
    auto* ergonomy_label = new QLabel(QStringLiteral("Ergonomie:"), this);
    ergonomy_label->setProperty("dlg_item_id", 1101);
    top->addWidget(ergonomy_label, 4, 0);
    us = new QRadioButton(QStringLiteral("US"), this);
    eu = new QRadioButton(QStringLiteral("EU"), this);
    us->setProperty("dlg_item_id", 1102);
    eu->setProperty("dlg_item_id", 1103);
    auto* ergonomy = new QHBoxLayout;
    ergonomy->addWidget(us);
    ergonomy->addWidget(eu);
    top->addLayout(ergonomy, 4, 1, 1, 2);
    auto* groups = new QGroupBox(this);
    auto* groups_row = new QHBoxLayout(groups);
    groups->setProperty("dlg_item_id", 1000);
    group_text = new QLabel(groups);
    group_text->setProperty("dlg_item_id", 1003);
    groups_row->addWidget(group_text);
    outer->addWidget(groups);
    auto* scenes = new QGroupBox(QStringLiteral("     Szenen: Pos: [0..100%, MASK], Winkel: [0...200%]: "), this);
    scenes->setProperty("dlg_item_id", 1017);
    outer->addWidget(scenes);
    auto* grid = new QGridLayout(scenes);
    // The item numbers run in threes per scene: scene 0 has 1018, 1019 and 1020, scene 15 has
    // 1063, 1064 and 1065, just below the angle label's 1066. The angle fields and their units
    // have ranges of their own from 1316 and 1300.
    for (int i = 0; i < 16; ++i) {
        const auto n = static_cast<size_t>(i);
        scene_boxes[n] = new QCheckBox(QString::number(i), scenes);
        positions[n] = new QLineEdit(scenes);
        positions[n]->setObjectName(QStringLiteral("position_%1").arg(i));
        angles[n] = new QLineEdit(scenes);
        angles[n]->setObjectName(QStringLiteral("angle_%1").arg(i));
        scene_boxes[n]->setProperty("dlg_item_id", 1018 + 3 * i);
        positions[n]->setProperty("dlg_item_id", 1019 + 3 * i);
        angles[n]->setProperty("dlg_item_id", 1316 + i);
        // Two blocks of eight rows, each five columns wide: scene 10 lands in row 2, starting at
        // column 5.
        const int r = i % 8, c = (i / 8) * 5;
        grid->addWidget(scene_boxes[n], r, c);
        grid->addWidget(positions[n], r, c + 1);
        position_units[n] = new QLabel(QStringLiteral("%"), scenes);
        position_units[n]->setProperty("dlg_item_id", 1020 + 3 * i);
        grid->addWidget(position_units[n], r, c + 2);
        grid->addWidget(angles[n], r, c + 3);
        angle_units[n] = new QLabel(QStringLiteral("%"), scenes);
        angle_units[n]->setProperty("dlg_item_id", 1300 + i);
        grid->addWidget(angle_units[n], r, c + 4);
        // clicked is sent for user clicks only. show_row() calls setChecked(), which does not send
        // it, so drawing a row does not lead back into toggle_scene().
        connect(scene_boxes[n], &QCheckBox::clicked, this, [this, i] { toggle_scene(i); });
    }
    connect(up, &QPushButton::clicked, this, [this] { move(true); });
    connect(down, &QPushButton::clicked, this, [this] { move(false); });
    connect(address_edit, &QLineEdit::textChanged, this, [this] {
        // textChanged is also sent when the page itself sets the text. The focus test keeps such a
        // refill from enabling the button while the user is elsewhere.
        if (address_edit->hasFocus()) change->setEnabled(true);
    });
    connect(change, &QPushButton::clicked, this, [this] { change_address(); });
    connect(version, &QPushButton::clicked, this, [this] { update_firmware(); });
    timer = new QTimer(this);
    timer->setInterval(somfy::poll_period_ms);
    connect(timer, &QTimer::timeout, this, [this] { poll_tick(); });
}

// Records the text before the box opens, so messages already holds it while the box is on screen.
void CSomfyDeviceDetails::tell(const std::wstring& text, unsigned type)
{
    messages.push_back(text);
    app_message_box(text, type, 0, this);
}

// Like tell(), but returns the button pressed, which callers compare with IDOK or IDYES.
int CSomfyDeviceDetails::ask(const std::wstring& text, unsigned type)
{
    messages.push_back(text);
    return app_message_box(text, type, 0, this);
}

// The gate in front of the bus operations. Poll passes null and is turned away silently; a box on
// every tick would make the page unusable.
bool CSomfyDeviceDetails::addressed(const wchar_t* refusal)
{
    if (copy.short_address < 64) return true;
    // Without a short address every frame would reach each motor of the
    // line as a broadcast.
    if (refusal) tell(refusal, MB_OK | MB_ICONERROR);
    return false;
}

// Copies only the dali_device_fields part of the device, so edits on the page do not touch the
// tree until a successful write. Without a selection copy keeps its contents.
void CSomfyDeviceDetails::take_copy()
{
    if (selected_) copy = static_cast<const dali_device_fields&>(*selected_);
}

bool CSomfyDeviceDetails::activate(uint32_t id, std::shared_ptr<CDALINetwork> net)
{
    // The base class has to bind the page first, since OnSetActive() asks it for the device and
    // network. The return value is the base class's result, not that of OnSetActive().
    const bool bound = BaseDevicePage::activate(id, std::move(net));
    OnSetActive();
    return bound;
}

bool CSomfyDeviceDetails::OnSetActive()
{
    if (!io_document_networks()) return false;
    selected_ = get_device();
    // Cleared first, so that without a selection the page shows default values and not those of
    // the previous device.
    copy = dali_device_fields{};
    take_copy();
    if (selected_) read_version();
    fill();
    // Must come after fill(): that sets the address text, which enables the button if the field
    // has the focus.
    change->setEnabled(false);
    poll_phase = 0;
    timer->start();
    return true;
}

void CSomfyDeviceDetails::hideEvent(QHideEvent* event)
{
    // Hiding the page takes the same path as a change of selection, so the poll stops in both
    // cases. Stopping a timer that is already stopped does no harm.
    deactivate();
    BaseDevicePage::hideEvent(event);
}

void CSomfyDeviceDetails::deactivate()
{
    OnKillActive();
    BaseDevicePage::deactivate();
}

bool CSomfyDeviceDetails::OnKillActive()
{
    timer->stop();
    return true;
}

int CSomfyDeviceDetails::button_mask() const { return 0x3; }

void CSomfyDeviceDetails::bus_command(int command)
{
    if (command == page_command::read) read_device();
    else if (command == page_command::apply) write_device();
}

// Draws one scene row from copy. A level of 255 clears the box and greys out the position and
// angle with their units; the angle is still shown and stays in copy.
void CSomfyDeviceDetails::show_row(int scene)
{
    const auto n = static_cast<size_t>(scene);
    const uint8_t level = copy.scene_levels[n];
    const bool in_scene = level != 255;
    scene_boxes[n]->setChecked(in_scene);
    positions[n]->setText(QString::fromStdWString(somfy::level_position_text(level)));
    angles[n]->setText(QString::number(copy.info_block[n]));
    for (QWidget* w : {static_cast<QWidget*>(positions[n]), static_cast<QWidget*>(position_units[n]),
                       static_cast<QWidget*>(angles[n]), static_cast<QWidget*>(angle_units[n])})
        w->setEnabled(in_scene);
}

// Runs after the click, so the box already has its new state. The row is then drawn again from
// copy, which replaces text typed into it but not yet written.
void CSomfyDeviceDetails::toggle_scene(int scene)
{
    const auto n = static_cast<size_t>(scene);
    if (!scene_boxes[n]->isChecked()) copy.scene_levels[n] = 255;
    else if (copy.scene_levels[n] == 255) copy.scene_levels[n] = 254;
    show_row(scene);
}

void CSomfyDeviceDetails::fill()
{
    address_edit->setText(QString::number(copy.short_address));
    us->setChecked(copy.user_mode == 0);
    eu->setChecked(copy.user_mode != 0);
    if (const std::shared_ptr<CDALINetwork> net = get_network()) {
        // The group mask from the device's settings takes precedence; the one in copy is used only
        // when there are no settings or they give no mask. Bit g stands for group g, so a mask of
        // 5 lists groups 0 and 2.
        uint32_t mask = copy.groups;
        if (selected_ && selected_->settings) {
            uint32_t from_settings = 0;
            if (selected_->settings->get_groups(from_settings)) mask = from_settings;
        }
        std::wstring text;
        for (int g = 0; g < 16; ++g) {
            if (!(mask >> g & 1)) continue;
            std::wstring name;
            net->get_group_name(g, name, 3);
            if (!text.empty()) text += L", ";
            text += name;
        }
        group_text->setText(QString::fromStdWString(text.empty() ? page_text(134, L"keine Gruppe") : text));
    }
    // For type 254 the scene rows are left as they are.
    if (copy.type != 254)
        for (int i = 0; i < 16; ++i) show_row(i);
}

somfy::motor_data CSomfyDeviceDetails::data_from_controls() const
{
    somfy::motor_data d;
    // Starting from copy means that an unticked scene keeps its stored angle, while its level
    // becomes 255, whatever its position field says.
    d.levels = copy.scene_levels;
    d.angles = copy.info_block;
    for (size_t n = 0; n < 16; ++n) {
        if (!scene_boxes[n]->isChecked()) {
            d.levels[n] = 255;
            continue;
        }
        // Position 30 becomes level 241. An empty field reads as 0 and so gives level 254.
        d.levels[n] = somfy::position_to_level(positions[n]->text().toInt());
        // The clamp keeps the angle within the 0 to 200 shown above the rows, so 250 becomes 200
        // and the cast to a byte loses nothing.
        d.angles[n] = static_cast<uint8_t>(std::clamp(angles[n]->text().toInt(), 0, 200));
    }
    d.ergonomy = us->isChecked() ? 0 : 1;
    return d;
}

// Asks for one value and leaves at once; the label is set when the answer arrives. As the ticks
// alternate, each label gets a new value every second tick, about once a second.
void CSomfyDeviceDetails::poll_tick()
{
    const std::shared_ptr<CDALIDevice> device = selected_;
    const std::shared_ptr<CDALINetwork> net = get_network();
    if (!device || !net || is_offline() || !addressed(nullptr)) return;
    const uint8_t opcode = poll_phase == 0 ? somfy::query_position : somfy::query_angle;
    QLabel* target = poll_phase == 0 ? position : angle;
    // The phase moves on before the outcome is known. A tick that finds the bus busy is not
    // repeated; that value waits for its next turn.
    poll_phase = 1 - poll_phase;
    // The values are copied out of copy, so the posted action does not depend on the page's data
    // changing meanwhile.
    const uint8_t class_byte = copy.aux_kind, address = somfy::address_byte(copy.short_address);
    post_bus_action<int>(
        this, bus_action::on(*device, "Polling the motor").poll(),
        [net, class_byte, address, opcode](bus_action_progress&) { return send25(*net, class_byte, address, opcode, true); },
        [target](bus_action_outcome<int> answer) {
            if (answer.end == bus_action_end::busy) return;  // the label keeps its value
            // A missing result is mapped to -2, so it takes the same path as a negative answer and
            // shows "?".
            const int v = answer.value ? *answer.value : -2;
            target->setText(v >= 0 ? QStringLiteral("%1%").arg(v) : QStringLiteral("?"));
        });
}

void CSomfyDeviceDetails::move(bool to_top)
{
    messages.clear();
    const std::shared_ptr<CDALINetwork> net = get_network();
    if (!net || !selected_ || !addressed(L"The motor interface has no short address: it is not moved.")) return;
    // These are ordinary 16-bit commands, so they need the command form: address 5 gives 11. The
    // check above has made sure that this is not the broadcast byte.
    const uint8_t address = command_byte(copy.short_address);
    post_bus_action<void>(
        this, bus_action::on(*net, to_top ? "Moving the motor up" : "Moving the motor down"),
        [net, address, to_top](bus_action_progress&) { send16(*net, address, to_top ? recall_max : off, false); }, {});
}

// Posts the query and returns; the button text changes when the answer comes. The action holds the
// device itself, so it stays alive even if the page selects another one in the meantime.
void CSomfyDeviceDetails::read_version()
{
    const std::shared_ptr<CDALIDevice> device = selected_;
    if (!device) return;
    post_bus_action<int>(
        this, bus_action::on(*device, "Reading the firmware version"),
        [device](bus_action_progress&) {
            // Both bytes are the device's own placeholders: the send puts in
            // its short address and its own class, which for this interface
            // (ordinary control gear) is class 0 of the 25-bit scheme. The
            // version query is a command of that general gear class, as is
            // the tag query the interface answered when it was found, so it
            // goes out as 0x00, 2A+1, 0x02 and not with the motor's class
            // byte that its position, angle and scene frames carry.
            dali25_bit_frame f(0xFB, 0xFB, 0x02, true);
            return device->send_frame(f);
        },
        [this](bus_action_outcome<int> answer) {
            const int a = answer.value ? *answer.value : -2;
            // The answer packs two numbers into one byte, major in the upper four bits and minor
            // in the lower four: 0x23 shows as V2.3.
            version->setText(a >= 0 ? QStringLiteral("V%1.%2").arg((a >> 4) & 15).arg(a & 15) : QStringLiteral("V?.?"));
        });
}

void CSomfyDeviceDetails::read_device()
{
    messages.clear();
    const std::shared_ptr<CDALINetwork> net = get_network();
    // An offline device is never sent to (another may answer at its address).
    if (is_offline()) return;
    if (!net || !selected_ || !addressed(L"The motor interface has no short address: it cannot be read.")) return;
    // The answers are collected in a separate copy, so a cancelled or failed read leaves the
    // page's data untouched.
    dali_device_fields read = copy;
    const uint8_t class_byte = copy.aux_kind, address = somfy::address_byte(copy.short_address);
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Szenen werden gelesen…", bus_action::on(*selected_, "Reading the motor scenes"),
        [&](bus_action_progress& progress) {
            // One step for the ergonomy flag and one for each of the sixteen scenes.
            progress.set_range(17);
            const int ergonomy = send25(*net, class_byte, address, somfy::query_ergonomy, true);
            // An unanswered query keeps the value from before the read; the same holds for each
            // level and angle below.
            if (ergonomy >= 0) read.user_mode = ergonomy != 0 ? 1 : 0;
            progress.advance();
            for (size_t i = 0; i < 16 && !progress.stop_token().stop_requested(); ++i) {
                const int level = send16(*net, static_cast<uint8_t>(address | 1), static_cast<uint8_t>(query_scene_level + i), true);
                if (level >= 0) read.scene_levels[i] = static_cast<uint8_t>(level);
                // This frame carries no scene number: the device answers for the scene of the
                // level query just before it. Nothing may be sent to the device between the two.
                const int a = send25(*net, class_byte, static_cast<uint8_t>(address | 1), somfy::query_scene_angle, true);
                if (a >= 0) read.info_block[i] = static_cast<uint8_t>(a);
                progress.advance();
            }
        });
    if (end == bus_action_end::cancelled) messages.push_back(L"cancelled");
    if (end != bus_action_end::done) return;
    // Only the page's copy takes the values; the tree's device is not changed by a read.
    copy = read;
    fill();
}

void CSomfyDeviceDetails::write_device()
{
    messages.clear();
    const std::shared_ptr<CDALINetwork> net = get_network();
    if (is_offline()) return;
    if (!net || !selected_ || !addressed(L"The motor interface has no short address: nothing was written.")) return;
    const somfy::motor_data d = data_from_controls();
    // copy takes the entered values before anything is sent. The tree's device follows only after
    // the check has passed.
    copy.scene_levels = d.levels;
    copy.info_block = d.angles;
    copy.user_mode = d.ergonomy;
    const uint8_t class_byte = copy.aux_kind, address = somfy::address_byte(copy.short_address);
    // Holds the number of the first scene that failed the check. Scene 0 is a valid result, so -1
    // stands for no mismatch.
    int mismatch = -1;
    std::optional<uint8_t> answered;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Szenen werden geschrieben…", bus_action::on(*selected_, "Writing the motor scenes"),
        [&](bus_action_progress& progress) {
            // Sixteen steps for writing and sixteen for reading back.
            progress.set_range(32);
            send25(*net, class_byte, address, somfy::store_ergonomy, false, d.ergonomy);
            const uint8_t command = static_cast<uint8_t>(address | 1);
            for (size_t i = 0; i < 16; ++i) {
                // Cancelling takes effect between scenes, so the angle and level of one scene are
                // not torn apart. Scenes already sent stay written.
                if (progress.stop_token().stop_requested()) return;
                if (d.levels[i] == 255) {
                    send16(*net, command, static_cast<uint8_t>(remove_from_scene + i), false);
                } else {
                    // The angle must go first: the device keeps it for the scene that the next
                    // command stores. Swapping the two lines would give each angle to the
                    // following scene.
                    send25(*net, class_byte, address, somfy::store_scene_angle, false, d.angles[i]);
                    send16(*net, command, static_cast<uint8_t>(store_dtr_as_scene + i), false, d.levels[i]);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                progress.advance();
            }
            // Gives the device time to finish storing before its levels are read back.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Only the levels are compared; angles and the ergonomy flag are not read back. The
            // loop ends at the first scene that differs.
            for (size_t i = 0; i < 16; ++i) {
                const int level = send16(*net, command, static_cast<uint8_t>(query_scene_level + i), true);
                progress.advance();
                // A scene the device did not answer for is not verified: it
                // counts as a mismatch rather than passing as MASK (255).
                if ((level & 0xFF) != d.levels[i] || level < 0) {
                    mismatch = static_cast<int>(i);
                    if (level >= 0) answered = static_cast<uint8_t>(level);
                    return;
                }
            }
        });
    if (end == bus_action_end::cancelled) messages.push_back(L"cancelled");
    if (end != bus_action_end::done) return;
    if (mismatch >= 0) {
        if (answered) copy.scene_levels[size_t(mismatch)] = *answered;
        tell(message_text(203), MB_OK | MB_ICONERROR);
    } else if (selected_) {
        // The device holds what was written: so does the tree's device, and
        // the page shows it after the copy is taken again.
        selected_->scene_levels = copy.scene_levels;
        selected_->info_block = copy.info_block;
        selected_->user_mode = copy.user_mode;
    }
    // Also after a failed verification the page shows the device as the
    // tree holds it.
    take_copy();
    fill();
}

// Checks the entry, asks or refuses where the command would go out by broadcast, then programs the
// device directly or swaps it with the one that holds the wanted address. The tree is changed only
// after all bus steps have succeeded.
void CSomfyDeviceDetails::change_address()
{
    messages.clear();
    const somfy::address_entry entry = somfy::parse_address_entry(address_edit->text().toStdWString());
    if (entry.what == somfy::address_entry::refused) {
        // A refused entry puts the current address back and leaves before finish(), so the tree is
        // not rebuilt.
        address_edit->setText(QString::number(copy.short_address));
        QApplication::beep();
        messages.push_back(L"beep");
        return;
    }
    const std::shared_ptr<CDALINetwork> net = get_network();
    if (!selected_ || !net) return;
    const int cur = copy.short_address;
    const int wanted = entry.value;  // -1: delete
    std::optional<int> failure;
    bool done = false;
    device_ptr occupant;
    // However the change ends, the tree is built again and the button waits
    // for the next entry.
    const auto finish = [&] {
        if (page_services().rebuild_tree) page_services().rebuild_tree(0, selected_ ? selected_->id : 0);
        change->setEnabled(false);
    };
    // "255" for a device without address is no change: as a delete it would
    // go out by broadcast and take every address of the line.
    if (wanted == cur || (entry.named_no_address && cur == 255)) {
        tell(message_text(205), MB_OK | MB_ICONINFORMATION);
        return finish();
    }
    // An empty entry for a device without an address goes out as a broadcast delete and clears the
    // whole line, hence the question. A device with an address is deleted without asking.
    if (wanted < 0 && cur == 255 && ask(message_text(206), MB_OKCANCEL | MB_ICONWARNING) != IDOK) return finish();
    if (wanted >= 0 && cur == 255) {
        // Without an address the device can be reached only by broadcast, which would give the
        // same new address to every device on the line.
        tell(message_text(501), MB_OK | MB_ICONERROR);
        return finish();
    }
    std::vector<int> free_in_tree;
    if (wanted >= 0) {
        for (int a = 0; a < 64; ++a)
            if (!net->get_immediate_sub_device_at_address(a, -1)) free_in_tree.push_back(a);
        // Looks for another device of the tree at the wanted address; if there is one, the two
        // have to swap.
        for (const device_ptr& child : net->get_children())
            if (child && child != selected_ && child->short_address == wanted) occupant = child;
    }
    bool no_free = false;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"DALI Adresse wird geändert…", bus_action::on(*selected_, "Changing the short address"),
        [&](bus_action_progress&) {
            if (wanted < 0) {
                failure = program(*net, -1, cur);
                done = !failure;
                return;
            }
            if (!occupant) {
                failure = program(*net, wanted, cur);
                done = !failure;
                return;
            }
            // The swap goes through an address that no device of the tree
            // holds and none on the bus answers at; a collision (-3) means
            // several devices answered there, so it is not free.
            std::optional<int> free;
            // The tree may not know every device, so each candidate is also asked on the bus. The
            // first one that stays silent is taken.
            for (const int a : free_in_tree)
                if (const int answer = send16(*net, command_byte(a), query_present, true); answer < 0 && answer != -3) {
                    free = a;
                    break;
                }
            if (!free) {
                no_free = true;
                return;
            }
            // With cur 3, wanted 7 and free 12, the occupant goes from 7 to 12, the selected
            // device from 3 to 7, and the occupant from 12 to 3. The order keeps the two from ever
            // sharing an address, where both would obey the same command. Each step runs only if
            // the one before was confirmed.
            failure = program(*net, *free, wanted);
            if (!failure) failure = program(*net, wanted, cur);
            if (!failure) failure = program(*net, cur, *free);
            done = !failure;
        });
    if (end != bus_action_end::done) {
        if (end == bus_action_end::cancelled) messages.push_back(L"cancelled");
        return finish();
    }
    if (no_free) {
        tell(message_text(204), MB_OK | MB_ICONERROR);
        return finish();
    }
    if (done) {
        if (wanted < 0) {
            if (cur == 255) net->remove_children_of_class(255);
            else net->remove_sub_device(selected_, false);
            // The device has left the tree. Dropping it makes later operations return early, and
            // finish() then passes 0 as the id to select.
            selected_.reset();
            copy.short_address = 255;
        } else {
            // Completes the swap in the tree: the other device now has the address this one gave
            // up.
            if (occupant) occupant->short_address = static_cast<uint8_t>(cur);
            copy.short_address = static_cast<uint8_t>(wanted);
            selected_->short_address = static_cast<uint8_t>(wanted);
        }
    } else if (failure) {
        tell(message_text(*failure), MB_OK | MB_ICONERROR);
    }
    // Set before finish(), because changing the text can enable the button again and finish()
    // disables it last.
    address_edit->setText(QString::number(copy.short_address));
    finish();
}

void CSomfyDeviceDetails::update_firmware()
{
    const std::shared_ptr<CDALINetwork> net = get_network();
    if (!net || !selected_) return;
    // The update is meant for every motor interface of the line: the user
    // chooses that with the question.
    if (ask(message_text(214), MB_YESNO | MB_ICONWARNING) != IDYES) return;
    // The dialog is preset to the motor interfaces' kind (13) and asks its
    // question with their text (215). It is handed the motor, so that it
    // works on the motor's own line: a line of a multi-line gateway handed
    // over as a node of its own stands for its gateway there, and the
    // broadcast image would then reach every line of the gateway.
    if (page_services().open_firmware_update)
        page_services().open_firmware_update(*this, selected_, 255, somfy::firmware_kind, somfy::firmware_confirm_text);
    // Asks for the version again, so the button does not go on showing the value from before the
    // dialog.
    read_version();
}

void install_motor_page()
{
    // Ties the page number and template to the test that picks matching devices and to a factory.
    // The factory creates the page without a parent, so whoever calls it has to take charge of it.
    add_device_page_kind({somfy::page_kind, somfy::template_id, [](CDALIDevice& device) { return is_motor(device); },
                          [] { return static_cast<BaseDevicePage*>(new CSomfyDeviceDetails); }});
}
