#include "configurator/pages/sensor_input/qv/qv_page.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/io/control/qv_sensor_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/sensor_input/shared/korrel_rows.h"
#include "configurator/products/features.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

namespace {

// A mode's tool tip: the title in bold, then the text with its indents and
// line breaks; a text wider than 500 pixels wraps at that width.
QString mode_tool_tip(const QString& title, const QString& text)
{
    constexpr int max_width = 500;
    const auto body = [&](const char* white_space) {
        return QStringLiteral("<p style='white-space:%1'><b>%2</b><br>%3</p>")
            .arg(QString::fromLatin1(white_space), title.toHtmlEscaped(), text.toHtmlEscaped().replace('\n', "<br>"));
    };
    // Within the limit the lines stay as they are (the tip label would
    // otherwise wrap them narrower on its own).
    const QString unwrapped = body("pre");
    QTextDocument natural;
    natural.setDefaultFont(QToolTip::font());
    natural.setDocumentMargin(0);
    natural.setHtml(unwrapped);
    if (natural.idealWidth() <= max_width) return unwrapped;
    return QStringLiteral("<table width=") + QString::number(max_width) +
           QStringLiteral(" cellspacing=0 cellpadding=0 border=0><tr><td>") + body("pre-wrap") +
           QStringLiteral("</td></tr></table>");
}

using S = DALIQV_DeviceSettings;

constexpr uint8_t address_byte(int a) { return static_cast<uint8_t>((a & 0x3F) * 2 + 1); }

bool supports(const CDALIDevice& d, int f) { return device_supports_feature(&d, f); }

uint8_t feature_byte(const CDALIDevice& d) { return korrel_option_byte(d); }

const wchar_t* tab_text(int kind)
{
    switch (kind) {
    case qv_page::general: return L"Einstellungen";
    case qv_page::motion: return L"Bewegungssensor";
    case qv_page::light: return L"Lichtsensor";
    case qv_page::temperature: return L"Temperatursensor";
    case qv_page::infrared: return L"Infrarotsensor";
    case qv_page::scenes: return L"Variables Betriebsverhaltens";
    default: return L"Bewegungssensor";
    }
}

int tab_text_id(int kind)
{
    switch (kind) {
    case qv_page::general: return 444;
    case qv_page::motion: return 462;
    case qv_page::light: return 463;
    case qv_page::temperature: return 464;
    case qv_page::infrared: return 465;
    case qv_page::scenes: return 1040;
    default: return 649;
    }
}

// Kinds whose sub-page this program has.
bool built(int kind) { return kind >= qv_page::general && kind <= qv_page::scenes; }

// Sensor mode 1 (Master) with the operation mode nibble.
bool master_with_mode(const S& s, int mode) { return (s.mode_byte & 0x0F) == 1 && (s.mode_byte >> 4) == mode; }

}  // namespace

// ---- general settings ----

DALIQV_GeneralSettings::DALIQV_GeneralSettings(DALIQVProperties* h) : qv_sensor_subpage(h, qv_page::general, -1)
{
    setObjectName("DALIQV_GeneralSettings");
    auto* column = new QVBoxLayout(this);
    access_group = new QGroupBox("DALI Access", this);
    auto* ag = new QGridLayout(access_group);
    address_enable = new QRadioButton("Enable", access_group);
    address_disable = new QRadioButton("Disable", access_group);
    auto* access_buttons = new QButtonGroup(access_group);
    access_buttons->addButton(address_enable);
    access_buttons->addButton(address_disable);
    ag->addWidget(address_enable, 0, 0);
    ag->addWidget(address_disable, 0, 1);
    address_label = new QLabel("DALI-Adresse:", access_group);
    ag->addWidget(address_label, 1, 0);
    dali_address = new QComboBox(access_group);
    ag->addWidget(dali_address, 1, 1);
    search = new QPushButton("Search", access_group);
    ag->addWidget(search, 1, 2);
    column->addWidget(access_group);

    sensor_group = new QGroupBox("Sensor Mode", this);
    auto* sg = new QGridLayout(sensor_group);
    master = new QRadioButton("Master Mode", sensor_group);
    event_message = new QRadioButton("Event Message Mode", sensor_group);
    slave = new QRadioButton("Slave Mode", sensor_group);
    sg->addWidget(master, 0, 0);
    sg->addWidget(event_message, 1, 0);
    sg->addWidget(slave, 2, 0);
    destination_label = new QLabel("Destination Address\n(default own address)", sensor_group);
    sg->addWidget(destination_label, 1, 1);
    destination = new QComboBox(sensor_group);
    sg->addWidget(destination, 1, 2);
    column->addWidget(sensor_group);

    mode_group = new QGroupBox("Operating Mode", this);
    auto* mg = new QVBoxLayout(mode_group);
    // Each visible radio 4 pixels below the one before, and the group's
    // frame 4 pixels below the last (less what the frame itself takes).
    mg->setSpacing(4);
    {
        const QMargins m = mg->contentsMargins();
        mg->setContentsMargins(m.left(), m.top(), m.right(), std::max(0, 4 - mode_group->contentsMargins().bottom()));
    }
    static const char* const mode_texts[] = {
        "Bewegungsgesteuerte Konstantlichtregelung",
        "Bewegungsgesteuertes Licht (nur Bewegung, keine Konstantlichtregelung)",
        "Bewegungsgesteuerte oder manuell aktivierte Konstantlichtregelung",
        "Konstantlichtregelung (ohne Bewegung)",
        "Off Only (manuell Ein, automatisch Aus)",
    };
    static const char* const mode1_texts[] = {
        "(A) On Command disables PD and CLC (default)",
        "(B) On Command simulates movement and the hold time starts to run",
        "(C) On Command simulates movement and the hold time starts to run, CLC disabled",
    };
    static const char* const mode2_texts[] = {
        "(A) On Command disables PD and CLC (default)",
        "(B) On Command simulates movement and the hold time starts to run",
        "(C) MASK",
    };
    auto* mode_buttons = new QButtonGroup(mode_group);
    auto* option1_buttons = new QButtonGroup(mode_group);
    auto* option2_buttons = new QButtonGroup(mode_group);
    // Each mode's tool tip: its title, then what the manual commands and
    // motion do in it.
    struct mode_tip {
        int title_id;
        int text_id;
        const wchar_t* text;
        int shown_ms;
    };
    static const mode_tip tips[] = {
        {750, 744,
         L"   \u25AB Manueller Ein-Befehl deaktiviert Bewegungsmelder\n   \u25AB Manueller Ein-Befehl deaktiviert "
         L"Konstantlichtregelung\n   \u25AB Manueller Aus-Befehl aktiviert Bewegungsmelder\n   \u25AB Bewegung aktiviert "
         L"Konstantlichtregelung\n   \u25AB 2ter Lichtlevel deaktivert Konstantlichtregelung",
         32767},
        {751, 746,
         L"   \u25AB Manueller Ein-Befehl deaktiviert Bewegungsmelder\n   \u25AB Manueller Aus-Befehl aktiviert Bewegungsmelder",
         32767},
        {752, 747,
         L"   \u25AB Manueller Ein-Befehle deaktiviert Bewegungsmeldung\n   \u25AB Manueller Ein-Befehle aktiviert "
         L"Konstantlichtregelung\n   \u25AB Manueller Aus-Befehl aktiviert Bewegungsmeldung\n   \u25AB Manueller Aus-Befehl "
         L"deaktiviert Konstantlichtregelung\n   \u25AB Bewegung aktiviert Konstantlichtregelung\n   \u25AB 2ter Lichtlevel "
         L"deaktiviert Konstantlichtregelung",
         32767},
        {753, 748,
         L"   \u25E6 Manueller Ein-Befehl aktiviert Konstantlichtregelung\n   \u25E6 Manueller Aus-Befehl deaktiviert "
         L"Konstantlichtregelung",
         20000},
        {754, 749,
         L"   \u25AB Manueller Ein-Befehl aktiviert Konstantlichtregelung\n   \u25AB Manueller Ein-Befehl retriggert "
         L"Korridorfunktion\n   \u25AB Manueller Aus-Befehl deaktiviert Konstantlichtregelung\n   \u25AB Manueller Aus-Befehl "
         L"stoppt Korridorfunktion\n   \u25AB Bewegung retriggert laufende Korridorfunktion\n   \u25AB 2ter Lichtlevel "
         L"deaktiviert Konstantlichtregelung",
         32767},
    };
    for (size_t m = 0; m < modes.size(); ++m) {
        modes[m] = new QRadioButton(mode_texts[m], mode_group);
        {
            const mode_tip& tip = tips[m];
            const std::wstring fallback = QString::fromUtf8(mode_texts[m]).toStdWString();
            const QString title = QString::fromStdWString(page_text(tip.title_id, fallback.c_str()));
            const QString text = QString::fromStdWString(page_text(tip.text_id, tip.text));
            // The toolkit's own tool tip: it follows the mouse over its
            // radio by itself, with no messages to relay.
            modes[m]->setToolTip(mode_tool_tip(title, text));
            modes[m]->setToolTipDuration(tip.shown_ms);
        }
        mode_buttons->addButton(modes[m]);
        mg->addWidget(modes[m]);
        // A sub-option sits indented under its mode; the indent is the
        // layout's, so that the radio's text stays its caption alone. A
        // hidden sub-option leaves its row empty, and the row takes no room.
        const auto add_option = [&](QRadioButton* option) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            row->addSpacing(option->fontMetrics().horizontalAdvance(QStringLiteral("    ")));
            row->addWidget(option);
            mg->addLayout(row);
        };
        if (m == 0)
            for (size_t o = 0; o < 3; ++o) {
                mode1_options[o] = new QRadioButton(QString::fromUtf8(mode1_texts[o]), mode_group);
                option1_buttons->addButton(mode1_options[o]);
                add_option(mode1_options[o]);
            }
        if (m == 1)
            for (size_t o = 0; o < 3; ++o) {
                mode2_options[o] = new QRadioButton(QString::fromUtf8(mode2_texts[o]), mode_group);
                option2_buttons->addButton(mode2_options[o]);
                add_option(mode2_options[o]);
            }
    }
    column->addWidget(mode_group);
    column->addStretch(1);

    for (QRadioButton* r : {address_enable, address_disable})
        connect(r, &QRadioButton::clicked, this, [this] {
            const bool on = address_enable->isChecked();
            address_label->setEnabled(on);
            dali_address->setEnabled(on);
            search->setEnabled(on);
            changed();
        });
    for (QRadioButton* r : {master, event_message, slave})
        connect(r, &QRadioButton::clicked, this, [this] {
            update_sensor_mode();
            changed();
        });
    for (QRadioButton* r : modes)
        connect(r, &QRadioButton::clicked, this, [this] {
            update_sub_options();
            changed();
        });
    for (auto* list : {&mode1_options, &mode2_options})
        for (QRadioButton* r : *list) connect(r, &QRadioButton::clicked, this, [this] { changed(); });
    connect(dali_address, &QComboBox::activated, this, [this] { changed(); });
    connect(destination, &QComboBox::activated, this, [this] { changed(); });
    connect(search, &QPushButton::clicked, this, [this] { search_free_address(); });

    const std::pair<int, QWidget*> dialog_ids[] = {
        {1506, access_group},      {1503, address_enable},    {1504, address_disable}, {1218, address_label},
        {1496, dali_address},      {1501, search},            {1507, sensor_group},    {1497, master},
        {1498, event_message},     {1499, slave},             {1502, destination_label}, {1500, destination},
        {1943, mode_group},        {1941, modes[0]},          {1942, modes[1]},        {1210, modes[2]},
        {1211, modes[3]},          {1212, modes[4]},          {2456, mode1_options[0]}, {2457, mode1_options[1]},
        {2458, mode1_options[2]},  {1213, mode2_options[0]},  {1214, mode2_options[1]}, {1215, mode2_options[2]}};
    for (const auto& [id, w] : dialog_ids) w->setProperty("dlg_item_id", id);
}

void DALIQV_GeneralSettings::fill_address_lists()
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    const std::shared_ptr<CDALINetwork> network = host->get_network();
    const QSignalBlocker b1(dali_address), b2(destination);
    dali_address->clear();
    destination->clear();
    for (int a = 0; a < 64; ++a) {
        std::wstring text;
        if (network)
            if (device_ptr gear = network->find_child_by_gear_address(static_cast<uint8_t>(a))) gear->get_display_name(text, 2);
        dali_address->addItem(text.empty() ? QString("(A%1)").arg(a) : QString::fromStdWString(text), a);
        std::wstring sensor;
        if (network && device)
            if (device_ptr d = network->get_immediate_sub_device_at_address(a, device->device_class)) d->get_display_name(sensor, 2);
        destination->addItem(sensor.empty() ? QString("(eA%1)").arg(a) : QString::fromStdWString(sensor), a);
    }
}

void DALIQV_GeneralSettings::on_show()
{
    fill_address_lists();
    // Both lists show the settings' addresses first; the load then puts
    // the access and sensor-mode rules on top (a group the device lacks
    // keeps what is shown here).
    try {
        const S& s = get_qv_device_settings();
        const QSignalBlocker b1(dali_address), b2(destination);
        if (s.short_address & 1) dali_address->setCurrentIndex(dali_address->findData(s.short_address >> 1));
        destination->setCurrentIndex(destination->findData(s.em_destination()));
    } catch (const std::runtime_error&) {
    }
    load_from_settings(0);
}

void DALIQV_GeneralSettings::update_sensor_mode()
{
    const bool em = event_message->isChecked();
    destination_label->setEnabled(em && sensor_group->isEnabled());
    destination->setEnabled(em && sensor_group->isEnabled());
    mode_group->setEnabled(master->isChecked() && feature(23));
    update_sub_options();
}

void DALIQV_GeneralSettings::update_sub_options()
{
    const bool offer = master->isChecked() && feature(31) && table_11_free();
    const bool m1 = offer && modes[0]->isChecked();
    const bool m2 = offer && modes[1]->isChecked();
    for (QRadioButton* r : mode1_options) r->setVisible(m1);
    for (QRadioButton* r : mode2_options) r->setVisible(m2);
    if (m1 && !std::any_of(mode1_options.begin(), mode1_options.end(), [](QRadioButton* r) { return r->isChecked(); }))
        mode1_options[0]->setChecked(true);
    if (m2 && !std::any_of(mode2_options.begin(), mode2_options.end(), [](QRadioButton* r) { return r->isChecked(); }))
        mode2_options[0]->setChecked(true);
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    const bool live = device && korrel_sensor_supports_live_values(*device);
    for (size_t m : {size_t{0}, size_t{2}, size_t{3}}) modes[m]->setEnabled(live);
}

void DALIQV_GeneralSettings::load_from_settings(int)
{
    const S* s = nullptr;
    try {
        s = &get_qv_device_settings();
    } catch (const std::runtime_error&) {
        return;
    }
    loading = true;
    if (dali_address->count() == 0) fill_address_lists();
    const QSignalBlocker b1(dali_address), b2(destination);
    // DALI access.
    const bool f12 = feature(12);
    access_group->setEnabled(f12);
    // The settings hold the address byte (2a + 1); 0xFF, or a byte that is
    // no short-address byte, means the sensor has no address (64 and above).
    const bool has_address = s->validity.test(S::short_address_bit);
    const int address = s->short_address & 1 ? s->short_address >> 1 : 64;
    if (f12 && s->short_address_given) {
        address_enable->setChecked(true);
    } else {
        address_disable->setChecked(true);
    }
    dali_address->setCurrentIndex(f12 && has_address && address < 64 ? dali_address->findData(address) : -1);
    address_label->setEnabled(f12 && address_enable->isChecked() && !(has_address && address >= 64));
    dali_address->setEnabled(f12 && address_enable->isChecked());
    search->setEnabled(f12 && address_enable->isChecked());
    // Sensor mode.
    const bool f15 = feature(15) && s->validity.test(S::mode_bit);
    sensor_group->setEnabled(f15);
    for (QRadioButton* r : {master, event_message, slave}) {
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    for (QRadioButton* r : modes) {
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    if (f15) {
        destination->setCurrentIndex(s->em_destination());
        switch (s->mode_byte & 0x0F) {
        case 2: event_message->setChecked(true); break;
        case 1: master->setChecked(true); break;
        case 0: slave->setChecked(true); break;
        default: break;
        }
    }
    destination_label->setEnabled(f15 && event_message->isChecked());
    destination->setEnabled(f15 && event_message->isChecked());
    // Operating mode.
    const bool f23 = feature(23);
    mode_group->setVisible(f23);
    if (f23 && f15 && master->isChecked()) {
        mode_group->setEnabled(true);
        int radio = -1;
        if (s->mode_byte < 0x90) switch (s->mode_byte >> 4) {
            case 0: radio = 0; break;
            case 1: radio = 1; break;
            case 2: radio = 2; break;
            case 4: radio = 3; break;
            case 8: radio = 4; break;
            default: break;
            }
        if (radio >= 0) modes[static_cast<size_t>(radio)]->setChecked(true);
        else mode_group->setEnabled(false);
        if (feature(31) && table_11_free() && (radio == 0 || radio == 1)) {
            const auto it = s->tables.find(11);
            auto& options = radio == 0 ? mode1_options : mode2_options;
            for (QRadioButton* r : options) {
                r->setAutoExclusive(false);
                r->setChecked(false);
                r->setAutoExclusive(true);
            }
            if (it != s->tables.end() && it->second.size() >= 3 && it->second[2] < 3) options[it->second[2]]->setChecked(true);
        }
    } else {
        mode_group->setEnabled(false);
        modes[0]->setChecked(true);
    }
    update_sub_options();
    loading = false;
}

bool DALIQV_GeneralSettings::store_to_settings(int)
{
    if (!host->get_device()) return false;
    S* edit = dynamic_cast<S*>(get_device_settings());
    if (!edit) return false;
    if (feature(12)) {
        if (address_enable->isChecked()) {
            edit->short_address_given = 1;
            // No address chosen (a search that found none left the list
            // empty) stores none: the Write then leaves the sensor's address
            // alone instead of setting the one read before again.
            edit->short_address =
                dali_address->currentIndex() >= 0 ? address_byte(dali_address->currentData().toInt()) : uint8_t{0xFF};
        } else {
            edit->short_address_given = 0;
        }
    }
    if (feature(15)) {
        if (master->isChecked()) {
            uint8_t mode = 0x01;
            if (feature(23)) {
                static constexpr uint8_t bytes[] = {0x01, 0x11, 0x21, 0x41, 0x81};
                for (size_t m = 0; m < modes.size(); ++m)
                    if (modes[m]->isChecked()) mode = bytes[m];
                if (feature(31) && table_11_free() && (modes[0]->isChecked() || modes[1]->isChecked())) {
                    const auto& options = modes[0]->isChecked() ? mode1_options : mode2_options;
                    int chosen = -1;
                    for (size_t o = 0; o < options.size(); ++o)
                        if (options[o]->isChecked()) chosen = static_cast<int>(o);
                    if (chosen >= 0) {
                        std::vector<uint8_t>& t11 = edit->tables[11];
                        if (t11.size() < 3) t11.resize(4, 0);
                        t11[2] = static_cast<uint8_t>(chosen);
                    }
                }
            }
            edit->mode_byte = mode;
        } else if (slave->isChecked()) {
            edit->mode_byte = 0x00;
        } else if (event_message->isChecked()) {
            edit->mode_byte = 0x02;
            if (destination->currentIndex() >= 0) edit->event_address = address_byte(destination->currentIndex());
        }
    }
    return true;
}

void DALIQV_GeneralSettings::disable_controls()
{
    for (QGroupBox* g : {access_group, sensor_group, mode_group}) g->setEnabled(false);
}

void DALIQV_GeneralSettings::enable_controls()
{
    for (QGroupBox* g : {access_group, sensor_group, mode_group}) {
        g->setEnabled(true);
        for (QWidget* w : g->findChildren<QWidget*>()) w->setEnabled(true);
    }
    // The light-regulated modes stay off on a sensor without light values:
    // a Write would set an operating mode that needs the light measurement
    // the device lacks.
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    const bool live = device && korrel_sensor_supports_live_values(*device);
    for (size_t m : {size_t{0}, size_t{2}, size_t{3}}) modes[m]->setEnabled(live);
}

void DALIQV_GeneralSettings::search_free_address()
{
    const std::shared_ptr<CDALINetwork> network = host->get_network();
    if (!network) return;
    const int selected = dali_address->currentIndex() >= 0 ? dali_address->currentData().toInt() : -1;
    const int start = selected < 0 || selected > 63 ? 1 : (selected + 1) % 64;
    enum class found { address, none, bus_error };
    found outcome = found::none;
    int address = -1;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Freie Adresse wird gesucht…", bus_action::on(*network, "QV free-address search"),
        [&](bus_action_progress& progress) {
            int from = start;
            while (from < 64 && !progress.stop_token().stop_requested()) {
                const int candidate = network->get_next_free_short_address(0, from);
                if (candidate < 0) return;
                dali16_bit_frame query(address_byte(candidate), 0x91, true);  // QUERY CONTROL GEAR PRESENT
                const int answer = network->send_frame(query);
                if (answer == -2) {
                    outcome = found::address;
                    address = candidate;
                    return;
                }
                if (answer == -4) {
                    outcome = found::bus_error;
                    return;
                }
                // Something answered there: the address is taken.
                from = candidate + 1;
            }
        });
    if (end != bus_action_end::done) return;
    const QSignalBlocker block(dali_address);
    if (outcome == found::address) {
        dali_address->setCurrentIndex(dali_address->findData(address));
        changed();
    } else if (outcome == found::bus_error) {
        app_message_box(page_text(797, L"DALI Bus Error!"), MB_OK | MB_ICONERROR, 0, this);
    } else {
        // No free address left, or every address up to 63 answered: the
        // selection ends empty. (Selecting the last address tried would
        // offer one that a device answered at, an address already taken.)
        dali_address->setCurrentIndex(-1);
    }
}

// ---- the page ----

DALIQVProperties::DALIQVProperties(QWidget* parent) : CommonDeviceMainPage(parent)
{
    setObjectName("DALIQVProperties");
    // The sensor drives no level of its own: no direct level tools.
    leave_tools_area_empty();
    device_picture()->set_picture_and_fit(qv_page::sensor_picture, false);
    device_picture()->setProperty("dlg_item_id", 1505);
    tab_bar()->setProperty("dlg_item_id", 1175);
    shown_picture_id_ = qv_page::sensor_picture;
}

void DALIQVProperties::update_picture()
{
    CPictureCtrl* control = device_picture();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!control || !device) return;
    const auto show = [&](int id) {
        if (shown_picture_id_ == id) return;
        control->set_picture_and_fit(id, false);
        shown_picture_id_ = id;
    };
    // The receiver's macro entries follow the features just learnt, also
    // after a failed read (which loads no tab).
    if (current_kind_ == qv_page::infrared)
        if (auto* ir = dynamic_cast<DALIIRProperties*>(get_panel(qv_page::panel_id(qv_page::infrared))))
            ir->refresh_macro_list();
    switch (korrel_sub_id(*device)) {
    case 1011: show(657); return;
    // One build of product 1012 has a picture of its own, told by an
    // identification number that no product data here names: every 1012
    // shows the family's picture.
    case 1012:
    case 1014: show(806); return;
    case 1013: {
        // The sensor's own drawing; replaced only when it is another one.
        shared_picture drawn;
        get_device_picture(drawn, *device, 0);
        shown_picture_id_ = -1;
        show_device_picture(drawn, {});
        return;
    }
    case 1026:
        shown_picture_id_ = -1;
        set_device_or_network_picture(*control, 0, 0);
        return;
    default: show(feature_byte(*device) == 0x02 ? qv_page::light_sensor_picture : qv_page::sensor_picture); return;
    }
}

bool DALIQVProperties::has_infrared_receiver(const CDALIDevice& device) { return feature_byte(device) & 0x04; }

std::vector<int> DALIQVProperties::tab_kinds(const CDALIDevice& device)
{
    std::vector<int> kinds{qv_page::general};
    const S* s = dynamic_cast<const S*>(device.settings.get());
    const bool mode_known = s && s->validity.test(S::mode_bit);
    const uint8_t features = feature_byte(device);
    const int32_t product = korrel_sub_id(device);
    if (features & 0x01) {
        const bool hidden = supports(device, 23) && mode_known && master_with_mode(*s, 4);
        if (!hidden) {
            const int kind = supports(device, 27) ? qv_page::zera : supports(device, 24) ? qv_page::corridor : qv_page::motion;
            kinds.push_back(kind);
        }
    }
    if (korrel_sensor_supports_live_values(device)) {
        const bool hidden = supports(device, 23) && mode_known && master_with_mode(*s, 1);
        if (!hidden) kinds.push_back(qv_page::light);
    }
    // On a sensor with an infrared receiver tables 10 to 12 hold the keys 8
    // to 10: the temperature tab (table 10) and the scene tab (tables 11
    // and 12) would read and write key tables as their own, so neither is
    // offered there.
    const bool receiver = has_infrared_receiver(device);
    if (receiver) kinds.push_back(qv_page::infrared);
    if (!receiver && (features & 0x08) && product != 1011 && product != 1013 && product != 1014)
        kinds.push_back(qv_page::temperature);
    if (!receiver && supports(device, 30)) kinds.push_back(qv_page::scenes);
    // Groups whose editor this program lacks get no tab: their tables stay
    // as read.
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(), [](int k) { return !built(k); }), kinds.end());
    return kinds;
}

void DALIQVProperties::select_kind(int kind)
{
    for (size_t t = 0; t < kinds_.size(); ++t)
        if (kinds_[t] == kind) {
            const QSignalBlocker block(tab_bar());
            tab_bar()->setCurrentIndex(static_cast<int>(t));
        }
}

void DALIQVProperties::build_tabs()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const std::vector<int> kinds = device ? tab_kinds(*device) : std::vector<int>{qv_page::general};
    // The kind shown stays only where its tab keeps its place.
    const int shown = current_kind_;
    const auto at = std::find(kinds_.begin(), kinds_.end(), current_kind_);
    const size_t index = at == kinds_.end() ? 0 : static_cast<size_t>(at - kinds_.begin());
    if (index >= kinds.size() || kinds[index] != current_kind_) current_kind_ = qv_page::general;
    if (kinds == kinds_) {
        select_kind(current_kind_);
        return;
    }
    if (kinds.size() == kinds_.size() && current_kind_ == shown) {
        // As many tabs and the same kind shown: only the tabs whose kind
        // changed take their new label and panel. The tab shown keeps its
        // panel as it is, with the user's edits.
        for (size_t t = 0; t < kinds.size(); ++t)
            if (kinds[t] != kinds_[t])
                replace_tab(static_cast<int>(t), {page_text(tab_text_id(kinds[t]), tab_text(kinds[t])),
                                                  qv_page::panel_id(kinds[t])});
        kinds_ = kinds;
        return;
    }
    kinds_ = kinds;
    std::vector<tab_entry> tabs;
    for (int k : kinds) tabs.push_back({page_text(tab_text_id(k), tab_text(k)), qv_page::panel_id(k)});
    rebuilding_ = true;
    set_tabs(tabs);
    select_kind(current_kind_);
    update_tab_page(true);
    rebuilding_ = false;
}

bool DALIQVProperties::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    BaseDevicePage::activate(id, held);
    // Another device starts at its first key.
    ir_key = 0;
    if (auto* ir = dynamic_cast<DALIIRProperties*>(get_panel(qv_page::panel_id(qv_page::infrared)))) ir->current_key = 0;
    // The kind shown stays where the device's tabs have it at the same place.
    // Of a device whose features are not known yet the read that follows the
    // activation learns them and builds the tabs; built now, they would hold
    // the general tab alone and always fall back to it.
    const std::shared_ptr<CDALIDevice> device = get_device();
    const uint8_t features = device ? feature_byte(*device) : 0;
    if (kinds_.empty() || (features != 0 && features != 0xFF)) build_tabs();
    return CommonDeviceMainPage::activate(id, std::move(held));
}

int DALIQVProperties::ask_close_question(const std::wstring& text, unsigned type)
{
    return app_message_box(text, type, 0, this);
}

bool DALIQVProperties::on_tab_changing()
{
    if (rebuilding_ || tab_change_answered_) return true;
    if (!is_modified()) return true;
    const int answer = ask_close_question(page_text(5723, L"Do you want to apply your changes ?"),
                                          MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    // A store its own checks refused, or a write that failed, keeps the tab
    // and its edits (the user was told why): the read of the next tab
    // renews the working copy, and the edits the user asked to apply would
    // be gone without a word.
    if (answer == IDYES) return apply_changes();
    if (const std::shared_ptr<CDALIDevice> device = get_device()) reset_edit_settings(*device);
    clear_modified_flags();
    return true;
}

void DALIQVProperties::create_tab_subpages()
{
    const int before = current_kind_;
    if (!rebuilding_ && !on_tab_changing()) {
        // Cancel, or a Yes that could not apply (and said why): the tab shown
        // stays selected with its edits, and nothing more is told.
        select_kind(before);
        return;
    }
    tab_change_answered_ = true;
    CommonDeviceMainPage::create_tab_subpages();
    tab_change_answered_ = false;
    const int now = qv_page::kind_of_panel(get_current_panel_id());
    if (rebuilding_ || now == before || now < 0) return;
    current_kind_ = now;
    reread();
}

void DALIQVProperties::reread()
{
    if (tree_rebuild_active) return;
    build_tabs();
    read_device();
    if (closing()) return;
    if (operation_result != 0) {
        build_tabs();
        refresh_page();
    }
    clear_modified_flags();
}

void DALIQVProperties::refresh_page()
{
    BaseDevicePage::refresh_page();
    info_header->update_from_device();
    if (DeviceSubpageInterface* panel = get_current_panel()) load_panel(*panel);
    relayout_page();
    clear_modified_flags();
    // What was read (short address, groups) shows in the tree's item texts.
    update_tree_item_texts();
}

bool DALIQVProperties::store_all_subpages()
{
    // Apply stores the group of the tab shown.
    DeviceSubpageInterface* panel = get_current_panel();
    return !panel || panel->store_to_settings(0);
}

void DALIQVProperties::read_device()
{
    kind_after_read_ = -1;
    const auto at = std::find(kinds_.begin(), kinds_.end(), current_kind_);
    tab_at_read_ = at == kinds_.end() ? 0 : static_cast<int>(at - kinds_.begin());
    io_running = true;
    CommonDeviceMainPage::read_device();
    io_running = false;
    if (closing()) return;
    // After a failed read too: the picture follows what is known.
    update_picture();
    if (const int moved = kind_after_read_.exchange(-1); moved >= 0) current_kind_ = moved;
    build_tabs();
    // A rebuild shows and loads the tab's panel, and a load turns on the
    // controls its features allow: after a failed read they stay off.
    if (operation_result == 0) disable_controls();
}

void DALIQVProperties::write_device()
{
    io_running = true;
    CommonDeviceMainPage::write_device();
    io_running = false;
    // After a failed write the settings are unchanged, so the tabs stay as
    // they are, and the general tab keeps showing the user's edits: loading
    // it again from the settings would drop them.
    if (closing() || operation_result == 0) return;
    if (current_kind_ != qv_page::general) return;
    rebuild_device_tree(0);
    // A written operating mode can take the motion or light tab away (or
    // give it back).
    build_tabs();
}

int DALIQVProperties::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    if (!dynamic_cast<S*>(device->settings.get())) throw std::runtime_error("missing device settings");
    if (device->short_address >= 64) {
        // The queries would reach every sensor of the class.
        io_error_text = L"Der Sensor hat keine Kurzadresse und kann nicht ausgelesen werden.";
        return 0;
    }
    DALIQVDeviceIO io;
    io.progress_tracker = this;
    const int kind = current_kind_;
    const int key = ir_key.load();
    set_progress_steps(io.get_read_step_estimate(*device, kind + 5, kind == qv_page::infrared ? key : -1));
    // The tabs follow the sensor's features: asked once when unknown, before
    // the read as the tabs are built, but here on the read's worker under
    // the bus token rather than from the window, so that no other
    // sequence's frames fall between it and the read; the tabs are built
    // from the answer once the read is over.
    const uint8_t features = feature_byte(*device);
    if (features == 0 || features == 0xFF) {
        dali25_bit_frame query;
        query.set_frame(qv_page::feature_query);
        query.answer_required = 1;
        const int answer = device->send_frame(query);
        const uint8_t byte = answer >= 0 && answer <= 0xFF ? static_cast<uint8_t>(answer) : 0;
        device->misc_int = (device->misc_int & ~0xFF) | byte;
    }
    if (!BaseDevicePage::do_read_device()) return 0;
    // The features just learnt decide the tabs: the kind shown is read only
    // where its tab keeps its place, else the general settings are.
    int read_kind = kind;
    {
        const std::vector<int> tabs = tab_kinds(*device);
        const size_t place = static_cast<size_t>(tab_at_read_.load());
        if (place >= tabs.size() || tabs[place] != kind) read_kind = qv_page::general;
    }
    if (io.read_common(*device) == io_not_supported) {
        io_error_text = pop_last_error(io.errors);
        return 0;
    }
    S& s = static_cast<S&>(*device->settings);
    if (supports(*device, 23) && s.validity.test(S::mode_bit) && (s.mode_byte & 0x0F) == 1) {
        if ((s.mode_byte >> 4) == 1 && read_kind == qv_page::light) read_kind = qv_page::general;
        if ((s.mode_byte >> 4) == 4 && (read_kind == qv_page::motion || read_kind == qv_page::corridor || read_kind == qv_page::zera))
            read_kind = qv_page::general;
    }
    const int32_t product = korrel_sub_id(*device);
    if ((product == 1011 || product == 1013 || product == 1014) &&
        (read_kind == qv_page::temperature || read_kind == qv_page::infrared))
        read_kind = qv_page::general;
    if (read_kind != kind) kind_after_read_ = read_kind;
    const auto read_group = [&](int k) -> bool {
        io_results_t r = io_not_supported;
        switch (k) {
        case qv_page::general: r = io.read_tab_0(*device); break;
        case qv_page::motion: r = io.read_tab_1(*device); break;
        case qv_page::light: r = io.read_tab_2(*device); break;
        case qv_page::temperature: r = io.read_tab_3(*device); break;
        case qv_page::corridor: r = io.read_tab_5(*device); break;
        case qv_page::zera: r = io.read_tab_6(*device); break;
        case qv_page::scenes: r = io.read_tab_7(*device); break;
        case qv_page::infrared: {
            // During a read of every device all keys of the receiver's mode.
            const bool all = batch_read_active.load();
            for (int b = 0, count = 1; b < count; ++b) {
                const int slot = all ? b : key;
                if (io.read_tab_4(*device, slot) != 0) return false;
                s.validity.reset(S::first_button_bit + static_cast<unsigned>(slot));
                if (all && b == 0) count = DALIIRProperties::keys_of_mode(s.ir_mode);
            }
            return true;
        }
        default: return true;
        }
        if (r == io_not_supported) return false;
        s.validity.reset(S::first_tab_bit + static_cast<unsigned>(k));
        return true;
    };
    bool ok = true;
    if (batch_read_active.load()) {
        for (int k : tab_kinds(*device))
            if (!(ok = read_group(k))) break;
    } else {
        ok = read_group(read_kind);
    }
    io_error_text = pop_last_error(io.errors);
    return ok ? 1 : 0;
}

int DALIQVProperties::do_write_device() { return write_group(current_kind_, ir_key.load()); }

int DALIQVProperties::write_group(int kind, int ir_slot)
{
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    S* edit = dynamic_cast<S*>(device->settings_backup.get());
    if (!edit) throw std::runtime_error("missing device settings");
    if (device->short_address >= 64) {
        io_error_text = L"Der Sensor hat keine Kurzadresse und kann nicht geschrieben werden.";
        return 0;
    }
    DALIQVDeviceIO io;
    io.progress_tracker = this;
    const auto write = [&](int k) -> bool {
        switch (k) {
        case qv_page::general: return io.write_tab_0(*device, *edit) == io_success;
        case qv_page::motion: return io.write_tab_1(*device, *edit) == io_success;
        case qv_page::light: return io.write_tab_2(*device, *edit) == io_success;
        case qv_page::temperature: return io.write_tab_3(*device, *edit) == io_success;
        case qv_page::corridor: return io.write_tab_5(*device, *edit) == io_success;
        case qv_page::zera: return io.write_tab_6(*device, *edit) == io_success;
        case qv_page::scenes: return io.write_tab_7(*device, *edit) == io_success;
        case qv_page::infrared: return io.write_tab_4(*device, *edit, ir_slot) == io_success;
        default: return true;
        }
    };
    const bool ok = write(kind);
    io_error_text = pop_last_error(io.errors);
    return ok ? 1 : 0;
}

int DALIQVProperties::do_write_all_device()
{
    if (is_offline()) return 1;
    // Every tab's group; the receiver's tables of every key.
    for (int k : kinds_)
        if (!write_group(k, k == qv_page::infrared ? 255 : ir_key.load())) return 0;
    return 1;
}

bool DALIQVProperties::is_device_read_required()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const S* s = device ? dynamic_cast<const S*>(device->settings.get()) : nullptr;
    if (!s) return true;
    if (batch_read_active.load()) {
        for (int k : kinds_) {
            if (k == qv_page::infrared) {
                // The keys of the receiver's mode.
                for (int b = 0; b < DALIIRProperties::keys_of_mode(s->ir_mode); ++b)
                    if (s->validity.test(S::first_button_bit + static_cast<unsigned>(b))) return true;
            } else if (s->validity.test(S::first_tab_bit + static_cast<unsigned>(k))) {
                return true;
            }
        }
        return false;
    }
    if (current_kind_ > 7) return true;
    if (current_kind_ == qv_page::infrared) {
        const int key = ir_key.load();
        if (key < 0 || key > 10) return true;
        return s->validity.test(S::first_button_bit + static_cast<unsigned>(key));
    }
    return s->validity.test(S::first_tab_bit + static_cast<unsigned>(current_kind_));
}

void DALIQVProperties::clear_device_read_required()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (S* s = device ? dynamic_cast<S*>(device->settings.get()) : nullptr) {
        if (current_kind_ == qv_page::infrared) {
            const int key = ir_key.load();
            if (key >= 0 && key <= 10) s->validity.reset(S::first_button_bit + static_cast<unsigned>(key));
        } else {
            s->validity.reset(S::first_tab_bit + static_cast<unsigned>(current_kind_));
        }
    }
}

void DALIQVProperties::on_read_skipped()
{
    CommonDeviceMainPage::on_read_skipped();
    const std::shared_ptr<CDALIDevice> device = get_device();
    S* s = device ? dynamic_cast<S*>(device->settings.get()) : nullptr;
    if (!s) return;
    if (supports(*device, 12) && !s->validity.test(S::short_address_bit)) {
        s->short_address = 0;
        s->short_address_given = 0;
        s->validity.set(S::short_address_bit);
    }
    if (supports(*device, 15) && !s->validity.test(S::mode_bit)) {
        s->mode_byte = 1;
        s->validity.set(S::mode_bit);
    }
    if (!s->tables.count(8)) s->tables[8] = {0, 0, 0, 0, 32, 32, 64, 64, 0, 0, 0, 0, 0, 0};
    if (!s->tables.count(10)) s->tables[10] = std::vector<uint8_t>(12, 0);
    if (!s->tables.count(9)) s->tables[9] = {0, 0, 0, 0, 32, 32, 64, 64, 0, 0, 0, 0, 5, 0};
    const int buttons = s->ir_mode == 1 ? 7 : s->ir_mode == 2 ? 4 : s->ir_mode == 3 ? 11 : 0;
    for (int b = 0; b < buttons; ++b) {
        const uint32_t number = static_cast<uint32_t>(b < 8 ? b : b + 2);
        if (!s->tables.count(number)) s->tables[number] = {0, 0, 0, 0, 253, 253, 79, 79, 0, 0, 0, 0, 4, 0};
    }
}

void install_qv_sensor_pages()
{
    // The framework makes a tab's dialog from its registry entry the first
    // time the tab is shown and keeps it while the page lives; kinds the
    // device has no tab for are never made.
    register_subpage_factory(qv_page::panel_id(qv_page::general), [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALIQVProperties*>(page);
        return host ? new DALIQV_GeneralSettings(host) : nullptr;
    });
    register_subpage_factory(qv_page::panel_id(qv_page::motion), [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALIQVProperties*>(page);
        return host ? new DALIQV_MotionProperties(host) : nullptr;
    });
    register_subpage_factory(qv_page::panel_id(qv_page::corridor), [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALIQVProperties*>(page);
        return host ? new DALIQV_CorridorControlPage(host) : nullptr;
    });
    register_subpage_factory(qv_page::panel_id(qv_page::zera), [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALIQVProperties*>(page);
        return host ? new DALIQV_ZeraCorridorPage(host) : nullptr;
    });
    register_subpage_factory(qv_page::panel_id(qv_page::scenes), [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALIQVProperties*>(page);
        return host ? new DALIQV_ScenesConfigPage(host) : nullptr;
    });
    register_subpage_factory(qv_page::panel_id(qv_page::infrared), [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALIQVProperties*>(page);
        return host ? new DALIIRProperties(host) : nullptr;
    });
    register_subpage_factory(qv_page::panel_id(qv_page::light), [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALIQVProperties*>(page);
        return host ? new DALIQV_LightProperties(host) : nullptr;
    });
    register_subpage_factory(qv_page::panel_id(qv_page::temperature),
                             [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
                                 auto* host = dynamic_cast<DALIQVProperties*>(page);
                                 return host ? new DALIQV_TemperatureProperties(host) : nullptr;
                             });
    add_device_page_kind({qv_page::page_kind, qv_page::template_id,
                          [](CDALIDevice& device) {
                              return device.device_class == 4 && (device.type >= 5 && device.type <= 7) &&
                                     dynamic_cast<S*>(device.settings.get()) != nullptr;
                          },
                          [] { return static_cast<BaseDevicePage*>(new DALIQVProperties); }, {}});
}
