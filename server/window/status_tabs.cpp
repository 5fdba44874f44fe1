/*
 * Builds the widgets of the two kinds of tab page and copies ready-made texts into their labels.
 * Each constructor lays out its page with placeholder texts and keeps pointers to the labels that
 * change later. Data comes in through set_version_text and refresh, and button clicks go out as
 * command ids through the handler given at construction. The pages do no counting or formatting of
 * their own. Qt's parent relation owns the child widgets, so the stored label pointers are valid
 * as long as the page is.
 */
#include "server/window/status_tabs.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "server/window/server_window_logic.h"

namespace server {
namespace {

// The object name lets a label be looked up from outside; fixed captions pass null and get none.
// The alignment given here is horizontal only, as vertical centring is always added.
QLabel* make_label(const char* text, const char* name, QWidget* parent, Qt::Alignment align = Qt::AlignLeft) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    if (name) label->setObjectName(QString::fromUtf8(name));
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

// Passes the length along, so the text is not cut at an embedded zero byte and an empty string
// gives an empty text.
QString text_of(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

}  // namespace

about_tab_page::about_tab_page(const QPixmap& logo, page_command_handler on_command, QWidget* parent)
    : QWidget(parent) {
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);

    // A placeholder, replaced as a whole by set_version_text.
    version_label_ = make_label("Braxmoor V", "about_text", frame);
    auto* picture = new QLabel(frame);
    picture->setObjectName(QStringLiteral("logo"));
    picture->setPixmap(logo);
    picture->setAlignment(Qt::AlignCenter);
    auto* button = new QPushButton(QStringLiteral("Open Monitor"), frame);
    button->setObjectName(QStringLiteral("open_monitor"));
    // The lambda holds its own copy of the handler, and with the page as context object the
    // connection ends when the page is destroyed. An empty handler makes the click do nothing.
    QObject::connect(button, &QPushButton::clicked, this, [on_command] {
        if (on_command) on_command(window_command::start_monitor);
    });

    auto* buttons = new QHBoxLayout;
    // The stretch in front pushes the button to the right edge.
    buttons->addStretch();
    buttons->addWidget(button);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(version_label_);
    // Stretch factor 1 gives spare height to the logo, while the title and the button row keep
    // their natural height.
    inner->addWidget(picture, 1);
    inner->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);
}

void about_tab_page::set_version_text(const QString& text) { version_label_->setText(text); }

// Uses a grid of five columns: captions and values in 0 and 1, a gap in 2, and the client count in
// 3 and 4. Rows 0 to 3 hold the device details, row 4 the heading with its line, and the counters
// follow below.
CTabDeviceStatistics::CTabDeviceStatistics(uint32_t device_id, page_command_handler on_command, QWidget* parent)
    : QWidget(parent), m_device_id(device_id) {
    auto* grid = new QGridLayout(this);
    const auto right = Qt::AlignRight;

    grid->addWidget(make_label("Device Type", nullptr, this), 0, 0);
    // The assignment inside the call stores the label for refresh while it is placed in the grid.
    // The caption labels of the version, serial and address rows are stored too, because they are
    // hidden along with their values.
    grid->addWidget(m_device_type = make_label("DeviceTypeName", "device_type", this), 0, 1);
    grid->addWidget(m_version_label = make_label("Version", "version_label", this), 1, 0);
    grid->addWidget(m_version = make_label("-", "version", this), 1, 1);
    grid->addWidget(m_serial_label = make_label("Serial Number", "serial_label", this), 2, 0);
    grid->addWidget(m_serial = make_label("-", "serial", this), 2, 1);
    grid->addWidget(m_address_label = make_label("IP Address", "address_label", this), 3, 0);
    grid->addWidget(m_address = make_label("-", "address", this), 3, 1);
    grid->addWidget(make_label("Clients:", nullptr, this), 0, 3);
    grid->addWidget(m_clients = make_label("00000000", "clients", this, right), 0, 4);

    grid->addWidget(make_label("Statistics:", nullptr, this), 4, 0);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // Spans columns 1 to 4, filling the row beside the heading.
    grid->addWidget(line, 4, 1, 1, 4);

    // Holds the address of a label member, not its value, because the label is only created in the
    // loop below.
    struct counter_row {
        const char* text;
        const char* name;
        QLabel** label;
    };
    const counter_row rows[] = {
        {"DALI Packets", "dali_frames", &m_dali_frames}, {"Korrel Packets", "korrel_frames", &m_korrel_frames},
        {"DALI2 Packets", "dali2_frames", &m_dali2_frames}, {"DSI Packets", "dsi_frames", &m_dsi_frames},
        {"eDSI Packets", "edsi_frames", &m_edsi_frames},    {"Errors:", "errors", &m_errors},
    };
    // The first row below the heading. Six counters fill rows 5 to 10, so the variable ends at 11,
    // and the placements after the loop rely on that.
    int row = 5;
    for (const counter_row& r : rows) {
        grid->addWidget(make_label(r.text, nullptr, this), row, 0);
        // Creates the label, stores it in the member the table points to, and places it. A counter
        // left out of the table would leave its member unset, and refresh would then use an
        // invalid pointer.
        grid->addWidget(*r.label = make_label("00000000", r.name, this, right), row, 1);
        ++row;
    }

    auto* reset = new QPushButton(QStringLiteral("Reset Statistics"), this);
    reset->setObjectName(QStringLiteral("reset_statistics"));
    // Only the command id is sent, not the port or tab, so the receiver has to work out which page
    // is meant.
    QObject::connect(reset, &QPushButton::clicked, this, [on_command] {
        if (on_command) on_command(window_command::reset_statistics);
    });
    // Row 10, beside the last counter, in the two columns under the client count.
    grid->addWidget(reset, row - 1, 3, 1, 2);
    grid->setColumnStretch(2, 1);
    // Row 11 is empty and takes the spare height, which keeps the rows above together at the top.
    // The stretch on column 2 does the same for the width.
    grid->setRowStretch(row, 1);
}

// Overwrites every text from the given display, so it can be called after any change without
// knowing what changed.
void CTabDeviceStatistics::refresh(const statistics_display& d) {
    m_device_type->setText(text_of(d.device_type));
    m_version_label->setText(text_of(d.version_label));
    // The text member is a reference into the display argument, which avoids copies and is valid
    // because the table lives only during this call.
    const struct {
        QLabel* label;
        QLabel* value;
        bool visible;
        const std::string& text;
    } info_rows[] = {
        {m_version_label, m_version, d.version_visible, d.version},
        {m_serial_label, m_serial, d.serial_visible, d.serial},
        {m_address_label, m_address, d.address_visible, d.address},
    };
    for (const auto& r : info_rows) {
        // Caption and value are switched together so that no caption is left alone. A hidden value
        // keeps its old text, which is overwritten when the row is next shown.
        r.label->setVisible(r.visible);
        r.value->setVisible(r.visible);
        if (r.visible) r.value->setText(text_of(r.text));
    }
    m_clients->setText(text_of(d.clients));
    m_errors->setText(text_of(d.errors));
    m_dali_frames->setText(text_of(d.dali_frames));
    m_korrel_frames->setText(text_of(d.korrel_frames));
    m_dsi_frames->setText(text_of(d.dsi_frames));
    m_edsi_frames->setText(text_of(d.edsi_frames));
    m_dali2_frames->setText(text_of(d.dali2_frames));
}

}  // namespace server
