/*
 * Shows and edits the scene, dim, fade and destination bytes of one KOLM device on a DALI bus. A
 * read queries the bytes into a configuration, keeps it in remembered and spreads it over the
 * controls. A write packs the controls into bytes again and sets and checks them item by item,
 * updating remembered where the answer matches. Both start in begin_operation, which fixes device,
 * network and address for the run. The version in remembered decides whether the room address
 * takes part, so it is written only after a read has found version 18 or later. Separately, a
 * timer posts the central test frame.
 */
#include "configurator/pages/multi_device/kolm_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "configurator/ui/dialog_template.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/ui/message_boxes.h"

namespace kolm {

// The masks keep a result inside its kind's range whatever number comes in: group 3 gives 3 * 2 +
// 129 = 135, short address 5 gives 11. For broadcast the value is ignored.
uint8_t encode_destination(int kind, int value)
{
    switch (kind) {
    case broadcast: return 255;
    case group: return static_cast<uint8_t>((value & 0x0F) * 2 + 129);
    case short_address: return static_cast<uint8_t>((value & 0x3F) * 2 + 1);
    // Takes the kind none and also -1, the index of a combo without a selection.
    default: return 0;
    }
}

// Inverse of encode_destination for the bytes that one produces: 135 becomes {group, 3} and 11
// becomes {short_address, 5}.
std::pair<int, int> decode_destination(int byte)
{
    // Negative input is a failed query's bus result, so an unanswered destination decodes as none.
    if (byte < 0 || byte > 255 || !(byte & 1)) return {none, 0};
    if (byte == 255) return {broadcast, 255};
    // The mask drops the group marker: 135 >> 1 is 67, and 67 & 0x3F is 3. Only odd bytes get
    // here, so 129..159 give groups 0..15.
    if (byte >= 128 && byte <= 159) return {group, (byte >> 1) & 0x3F};
    if (byte < 128) return {short_address, (byte >> 1) & 0x3F};
    // What is left are the odd bytes 161..253, which stand for no kind.
    return {none, 0};
}

}  // namespace kolm

namespace {

// query_destination and set_destination are the first of seven consecutive commands each: the row
// index 0..6 is added to them, giving 131..137 and 142..148.
constexpr uint8_t query_version = 50, query_on_off = 128, query_fade = 129, query_dim = 130, query_destination = 131;
constexpr uint8_t set_on_off = 139, set_fade = 140, set_dim = 141, set_destination = 142;
constexpr uint8_t central_test_command = 153;

// The position in the list is the value sent in the low three bits of the dim byte, so entries
// must not be reordered.
const wchar_t* const dim_modes[] = {L"Szenen toggle, kein Dimmen", L"Szenen toggle, nur Hochdimmen",
                                    L"Szenen toggle, nur Runterdimmen", L"Szenen toggle,  Dimm- toggle",
                                    L"Szenen Schalter", L"Szenen Toggle- Schalter"};
// The position is the four-bit fade value, 0..15, for both the ON and the OFF scene.
const wchar_t* const fade_times[] = {L"[0]   schnell", L"[1]    0.7sec", L"[2]    1sec",   L"[3]    1.4sec",
                                     L"[4]    2sec",   L"[5]    2.8sec", L"[6]    4sec",   L"[7]    5.7sec",
                                     L"[8]    8sec",   L"[9]    11.3sec", L"[10]  16sec",  L"[11]  22.6sec",
                                     L"[12]  32sec",   L"[13]  45.3sec", L"[14]  64sec",  L"[15]  90sec"};
// The order must match kolm::kind, since the combo's index is used as the kind directly.
const wchar_t* const kind_texts[] = {L"keine (inaktiv)", L"Broadcast", L"Gruppe", L"Kurzadresse"};

// One query: the answer byte or the negative bus result.
int query(CDALINetwork& network, uint8_t address_byte, uint8_t command)
{
    dali25_bit_frame f(kolm::frame_class, address_byte, command, true);
    return network.send_frame(f);
}

int set(CDALINetwork& network, uint8_t address_byte, uint8_t command, uint8_t value)
{
    dali25_bit_frame f(kolm::frame_class, address_byte, command, false);
    f.dtr = value;
    f.send_twice = 1;
    return network.send_frame(f);
}

// One item of a write: set, query back, the message of a mismatch.
struct write_item {
    uint8_t set_command;
    uint8_t query_command;
    uint8_t value;
    std::wstring message;
    int index;  // -1 on/off, -2 fade, -3 dim, else the destination row
};

// Turns "no selection" (-1) into 0, so that the shifts in configuration_from_controls never work
// on a negative number. write_device refuses such combos before it packs the bytes.
int combo_value(const QComboBox* c) { return c->currentIndex() < 0 ? 0 : c->currentIndex(); }

}  // namespace

KOLMProperties::KOLMProperties(QWidget* parent) : BaseDevicePage(parent)
{
    apply_dialog_template(this, {134});
    without_device_info_header();
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("KOLM"), this);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    // The next free grid row; the combo helper advances it after placing its row.
    int r = 0;
    QLabel* last_label = nullptr;
    const auto combo = [&](const wchar_t* label, const char* name) {
        auto* c = new QComboBox(box);
        c->setObjectName(QString::fromUtf8(name));
        last_label = new QLabel(QString::fromWCharArray(label), box);
        grid->addWidget(last_label, r, 0);
        // The combo spans columns 1 and 2, which leaves column 3 for a destination's value field.
        grid->addWidget(c, r++, 1, 1, 2);
        return c;
    };
    on_scene = combo(L"ON Szene:", "on_scene");
    off_scene = combo(L"OFF Szene:", "off_scene");
    // Sixteen entries, so that a combo's index is the scene's four-bit half of the on/off byte.
    for (int s = 0; s < 16; ++s) {
        on_scene->addItem(QStringLiteral("Szene %1").arg(s));
        off_scene->addItem(QStringLiteral("Szene %1").arg(s));
    }
    dim_mode = combo(L"Dim Mode:", "dim_mode");
    for (const wchar_t* t : dim_modes) dim_mode->addItem(QString::fromWCharArray(t));
    send_fade = new QCheckBox(QStringLiteral("\"FadeTime\" senden"), box);
    grid->addWidget(send_fade, r++, 1, 1, 2);
    on_fade = combo(L"FadeTime für ON Szene:", "on_fade");
    off_fade = combo(L"FadeTime für OFF Szene:", "off_fade");
    for (const wchar_t* t : fade_times) {
        on_fade->addItem(QString::fromWCharArray(t));
        off_fade->addItem(QString::fromWCharArray(t));
    }
    for (int i = 0; i < kolm::destinations; ++i) {
        const std::wstring label = i < 6 ? L"Zieladresse " + std::to_wstring(i + 1) + L":" : L"Raumadresse:";
        kinds[size_t(i)] = combo(label.c_str(), fmt::format("kind_{}", i).c_str());
        if (i == 6) room_label = last_label;
        for (const wchar_t* t : kind_texts) kinds[size_t(i)]->addItem(QString::fromWCharArray(t));
        values[size_t(i)] = new QLineEdit(box);
        values[size_t(i)]->setObjectName(QStringLiteral("value_%1").arg(i));
        values[size_t(i)]->setMaximumWidth(50);
        // The combo helper has already moved r on, so r - 1 is the row of this destination's
        // combo.
        grid->addWidget(values[size_t(i)], r - 1, 3);
        // Connected only after the items are added and the value field exists: the first addItem
        // already changes the index, and apply_kind_rule would then use a null field.
        connect(kinds[size_t(i)], &QComboBox::currentIndexChanged, this, [this, i] { apply_kind_rule(i); });
    }
    central_test = new QCheckBox(QStringLiteral("Zentrale Major Test"), box);
    grid->addWidget(central_test, r++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("KOLM Version:"), box), r, 0);
    version_text = new QLabel(box);
    version_text->setObjectName(QStringLiteral("version"));
    grid->addWidget(version_text, r++, 1);
    // The index changes made while filling the combos came before the connections, so the rule is
    // run once here to give each row its starting text and enabled state.
    for (int i = 0; i < kolm::destinations; ++i) apply_kind_rule(i);
    // The controls' dialog ids: the rows' kind combos 1358..1363 (1103 the
    // room address), their value fields 1105..1110 (1111).
    const std::pair<QWidget*, int> ids[] = {{on_scene, 1090}, {off_scene, 1091}, {dim_mode, 1092},
                                            {send_fade, 1093}, {on_fade, 1095},  {off_fade, 1096},
                                            {room_label, 1170}, {central_test, 1115}, {version_text, 1112}};
    for (const auto& [control, id] : ids) control->setProperty("dlg_item_id", id);
    for (int i = 0; i < kolm::destinations; ++i) {
        kinds[size_t(i)]->setProperty("dlg_item_id", i < 6 ? 1358 + i : 1103);
        values[size_t(i)]->setProperty("dlg_item_id", i < 6 ? 1105 + i : 1111);
    }

    // Created stopped; OnSetActive starts it and OnKillActive stops it.
    timer = new QTimer(this);
    timer->setInterval(central_test_period_ms);
    connect(timer, &QTimer::timeout, this, [this] { central_test_tick(); });
}

std::optional<uint8_t> KOLMProperties::address_byte() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    // From 64 on there is no short address. The formula would also leave its range: 63 gives 127,
    // but 64 would give 129, which is group 0.
    if (!device || device->short_address >= 64) return std::nullopt;
    return static_cast<uint8_t>(device->short_address * 2 + 1);
}

void KOLMProperties::tell(const std::wstring& text, unsigned type)
{
    // Recorded before the box opens, so the entry is already there while the user is looking at
    // the message.
    messages.push_back(text);
    app_message_box(text, type, 0, this);
}

bool KOLMProperties::activate(uint32_t id, std::shared_ptr<CDALINetwork> net)
{
    // What was read of another device (its version above all) is not this
    // one's: an unanswered version query must not give it a room address.
    if (id != device_id) remembered = kolm::configuration{};
    // The id comparison above stands before this call so that it still sees the id of the previous
    // activation. The timer is started even if binding fails, because each tick checks for a
    // network itself.
    const bool bound = BaseDevicePage::activate(id, std::move(net));
    OnSetActive();
    return bound;
}

bool KOLMProperties::OnSetActive()
{
    // The host reads the device once the page is shown (or skips the read
    // when none is due); a read here would send every query twice.
    timer->start();
    return true;
}

void KOLMProperties::deactivate()
{
    OnKillActive();
    BaseDevicePage::deactivate();
}

bool KOLMProperties::OnKillActive()
{
    timer->stop();
    return true;
}

// The mask does not depend on the device's state; begin_operation turns away a run that has no
// device, bus or address.
int KOLMProperties::button_mask() const { return 0x3; }

void KOLMProperties::bus_command(int command)
{
    if (command == page_command::read) read_device();
    else if (command == page_command::apply) write_device();
}

// Fits a row's number to its kind: a number valid for the new kind stays, anything else becomes 0.
// Going from short address 12 to group keeps 12, while 40 becomes 0. The row must be 0..6.
void KOLMProperties::apply_kind_rule(int row)
{
    QComboBox* kind = kinds[size_t(row)];
    QLineEdit* value = values[size_t(row)];
    bool ok = false;
    // Text that is no number leaves ok false and so ends as 0 below.
    const int v = value->text().toInt(&ok);
    switch (kind->currentIndex()) {
    case kolm::broadcast:
        value->setText(QStringLiteral("255"));
        value->setEnabled(false);
        break;
    case kolm::group:
        value->setText(QString::number(ok && v >= 0 && v <= 15 ? v : 0));
        value->setEnabled(true);
        break;
    case kolm::short_address:
        value->setText(QString::number(ok && v >= 0 && v <= 63 ? v : 0));
        value->setEnabled(true);
        break;
    // Covers none as well as a combo without a selection.
    default:
        value->setText(QStringLiteral("0"));
        value->setEnabled(false);
        break;
    }
}

void KOLMProperties::show_configuration(const kolm::configuration& c)
{
    // Two hex digits: version 18 is shown as 12.
    version_text->setText(QString::fromStdString(fmt::format("{:02X}", c.version & 0xFF)));
    // A failed query clears the selection, which later makes write_device refuse. Otherwise the
    // high half is the ON scene and the low half the OFF scene: 0x3A selects 3 and 10.
    on_scene->setCurrentIndex(c.on_off < 0 ? -1 : (c.on_off >> 4) & 0x0F);
    off_scene->setCurrentIndex(c.on_off < 0 ? -1 : c.on_off & 0x0F);
    // Three bits can hold 0..7 but the list has six entries, so 6 and 7 are shown as no selection.
    dim_mode->setCurrentIndex(c.dim < 0 || (c.dim & 7) > 5 ? -1 : c.dim & 7);
    // The sign check is needed because a negative bus result such as -1 has bit 0x10 set too.
    send_fade->setChecked(c.dim >= 0 && (c.dim & 0x10));
    on_fade->setCurrentIndex(c.fade < 0 ? -1 : (c.fade >> 4) & 0x0F);
    off_fade->setCurrentIndex(c.fade < 0 ? -1 : c.fade & 0x0F);
    const int rows = kolm::row_count(c.version);
    for (int i = 0; i < kolm::destinations; ++i) {
        // Rows beyond the version's count are decoded from -1 and so show none, whatever the
        // configuration holds for them.
        const auto [kind, value] = kolm::decode_destination(i < rows ? c.destination[size_t(i)] : -1);
        values[size_t(i)]->setText(QString::number(value));
        kinds[size_t(i)]->setCurrentIndex(kind);
        // Setting the index a combo already has emits no signal, so the rule is called directly to
        // bring the field's enabled state up to date.
        apply_kind_rule(i);
    }
    // The same limit as in row_count: 17 still has six rows, 18 has seven.
    const bool room = c.version >= 18;
    room_label->setEnabled(room);
    kinds[6]->setEnabled(room);
    if (!room) values[6]->setEnabled(false);
}

// Packs two selections into one byte: ON scene 3 and OFF scene 10 give 3 << 4 | 10 = 0x3A, and dim
// mode 3 with the fade box ticked gives 0x13. All seven rows are encoded; write_device picks those
// the version has.
kolm::configuration KOLMProperties::configuration_from_controls() const
{
    kolm::configuration c;
    // No control edits the version, so it is carried over from remembered.
    c.version = remembered.version;
    c.on_off = combo_value(on_scene) << 4 | (combo_value(off_scene) & 0x0F);
    c.dim = combo_value(dim_mode) | (send_fade->isChecked() ? 0x10 : 0);
    c.fade = combo_value(on_fade) << 4 | (combo_value(off_fade) & 0x0F);
    for (int i = 0; i < kolm::destinations; ++i)
        c.destination[size_t(i)] =
            kolm::encode_destination(kinds[size_t(i)]->currentIndex(), values[size_t(i)]->text().toUInt());
    return c;
}

std::optional<KOLMProperties::bus_target> KOLMProperties::begin_operation(const std::wstring& no_address)
{
    // Cleared before any check, so a refused run does not leave the previous run's messages
    // standing.
    messages.clear();
    // The shared pointers keep device and network alive for the whole run and tie it to them, even
    // if the page is bound to another item meanwhile.
    bus_target t{get_device(), get_network()};
    // An offline device is never sent to: on a live line another device may
    // now hold its address, and the KOLM sets (139..141) would reprogram that
    // device's scenes and fades, which nobody chose. Without a bus no frame
    // can go out anyway.
    if (!t.device || !t.net || is_offline()) return std::nullopt;
    const std::optional<uint8_t> a = address_byte();
    if (!a) {
        tell(no_address, MB_ICONERROR);
        return std::nullopt;
    }
    t.address = *a;
    return t;
}

void KOLMProperties::read_device()
{
    const std::optional<bus_target> t = begin_operation(
        L"The KOLM device has no short address: it cannot be read without reaching every KOLM device on the line.");
    if (!t) return;
    // The answers are gathered in a local copy, so a run that does not finish leaves remembered
    // and the controls as they were.
    kolm::configuration c;
    // The version is the page's: a query that goes unanswered keeps the one
    // read before (16 until one was read).
    c.version = remembered.version;
    bus_action_run run(bus_action::on(*t->device, "Reading the KOLM device"));
    if (!run.started()) {
        tell_bus_busy(this, run.holder_name());
        return;
    }
    bus_action_end end = bus_action_end::busy;
    {
        // The wait cursor from the first query to the last.
        struct wait_cursor {
            wait_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
            ~wait_cursor() { QApplication::restoreOverrideCursor(); }
        } waiting;
        end = run_bus_action_with_progress(this, L"KOLM wird gelesen…", run, [&](bus_action_progress&) {
            // The version has to be asked first, because it sets how many destinations the loop
            // below queries.
            const int version = query(*t->net, t->address, query_version);
            if (version >= 0) c.version = version;
            c.on_off = query(*t->net, t->address, query_on_off);
            c.fade = query(*t->net, t->address, query_fade);
            c.dim = query(*t->net, t->address, query_dim);
            for (int i = 0; i < kolm::row_count(c.version); ++i)
                c.destination[size_t(i)] = query(*t->net, t->address, static_cast<uint8_t>(query_destination + i));
        });
    }
    // Single queries may have failed in a finished run; their negative results are kept and shown
    // as no selection or none.
    if (end != bus_action_end::done) return;
    remembered = c;
    show_configuration(c);
}

void KOLMProperties::write_device()
{
    // Without a short address every frame would go out as a broadcast and
    // rewrite each KOLM device on the line.
    const std::optional<bus_target> t = begin_operation(L"The KOLM device has no short address: nothing was written.");
    if (!t) return;
    // A scene, dim mode or fade combo left without a selection (after a read
    // that went unanswered) holds a value nobody chose: nothing is sent.
    for (const QComboBox* c : {on_scene, off_scene, dim_mode, on_fade, off_fade})
        if (c->currentIndex() < 0) {
            tell(L"Choose the ON and OFF scene, the dim mode and both fade times first: nothing was written.",
                 MB_ICONERROR);
            return;
        }
    // The bytes are taken once before sending, so edits made during the run do not mix into it.
    const kolm::configuration c = configuration_from_controls();
    std::vector<write_item> items = {
        {set_on_off, query_on_off, uint8_t(c.on_off), L"Error programming the On/Off Scene!", -1},
        {set_dim, query_dim, uint8_t(c.dim), L"Error programming the DimMode!", -3},
        {set_fade, query_fade, uint8_t(c.fade), L"Error programming the On/Off FadeTime!", -2},
    };
    // With the default version 16 only six rows are written. From 18 on, row 6 adds set command
    // 148 and query 137.
    for (int i = 0; i < kolm::row_count(remembered.version); ++i)
        items.push_back({static_cast<uint8_t>(set_destination + i), static_cast<uint8_t>(query_destination + i),
                         uint8_t(c.destination[size_t(i)]),
                         i < 6 ? L"Error programming the logical address " + std::to_wstring(i + 1) + L"!"
                               : std::wstring(L"Error programming the Room Address!"),
                         i});
    // The token stays held from the first item to the last; each item's
    // set and read-back run as one stage, and a read-back that differs is
    // told before the next item goes out.
    bus_action_run run(bus_action::on(*t->device, "Writing the KOLM device"));
    if (!run.started()) {
        tell_bus_busy(this, run.holder_name());
        return;
    }
    for (const write_item& item : items) {
        bool verified = false;
        const bus_action_end end =
            run_bus_action_with_progress(this, L"KOLM wird geschrieben…", run, [&](bus_action_progress&) {
                set(*t->net, t->address, item.set_command, item.value);
                // The set's own result is not looked at; this comparison decides. An unanswered
                // query is negative and can never equal a byte, so it counts as a mismatch.
                verified = query(*t->net, t->address, item.query_command) == item.value;
            });
        // Ending here leaves the remaining items unsent, while those already verified stay in the
        // device and in remembered.
        if (end != bus_action_end::done) {
            if (end == bus_action_end::cancelled) messages.push_back(L"cancelled");
            return;
        }
        if (!verified) {
            tell(item.message, MB_OK);
            // A mismatch does not stop the write: the next item is still sent, and remembered
            // keeps the old byte for this one.
            continue;
        }
        if (item.index == -1) remembered.on_off = item.value;
        else if (item.index == -2) remembered.fade = item.value;
        else if (item.index == -3) remembered.dim = item.value;
        else remembered.destination[size_t(item.index)] = item.value;
    }
}

void KOLMProperties::central_test_tick()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const std::shared_ptr<CDALINetwork> net = get_network();
    // Only while the page is shown: a hidden page's box is no one's choice.
    // The firmware update owns the bus while its dialog is open.
    if (firmware_dialog_open() || !net || !isVisible() || !central_test->isChecked() || is_offline()) return;
    // The action is registered on the device if one is selected, else on the network; the frame
    // itself goes out through the network either way.
    CDALIDevice& node = device ? *device : *net;
    // The central test is meant for every KOLM device of the line.
    post_bus_action<void>(
        this, bus_action::on(node, "KOLM central test").poll(),
        [net](bus_action_progress&) {
            // The network is captured by value, so it outlives the page's own hold on it until
            // this posted action has run.
            dali25_bit_frame f(kolm::frame_class, 0xFF, central_test_command, false);
            net->send_frame(f);
        },
        {});
}
