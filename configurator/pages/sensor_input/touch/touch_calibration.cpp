#include "configurator/pages/sensor_input/touch/touch_calibration.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"

namespace touch_calibration {

const value_info& info(int value)
{
    static const value_info table[value_count] = {{0, 128, 511}, {4, 3456, 3839}, {2, 3456, 3839}, {6, 128, 511}};
    return table[value >= 0 && value < value_count ? value : 0];
}

shown show(int value, int raw)
{
    if (raw > 0xFFFF || raw < 0) return {L"Error", 0x7F0000};
    if (raw == 0xFFFF) return {L"-", 0x00007F};
    const value_info& i = info(value);
    return {fmt::format(L"0x{:04x}", raw), raw >= i.min && raw <= i.max ? 0x007F00u : 0x7F0000u};
}

std::wstring status_text(const std::array<int, value_count>& v)
{
    if (v[0] == 0xFFFF && v[1] == 0xFFFF) {
        if (v[2] == 0xFFFF && v[3] == 0xFFFF) return page_text(508, L"Press Upper Left Corner.");
        return page_text(509, L"Press Bottom Right Corner");
    }
    return page_text(510, L"Drücken Sie \"Zurücksetzen\" um zu starten");
}

}  // namespace touch_calibration

using namespace touch_calibration;

namespace {
constexpr int poll_pause_ms = 500;
}

DALITouchCallibrate::DALITouchCallibrate(uint8_t short_address, std::shared_ptr<CDALIDevice> bus_node, QWidget* parent)
    : QDialog(parent), short_address_(short_address), node_(std::move(bus_node))
{
    setObjectName("DALITouchCallibrate");
    setWindowTitle(QString::fromStdWString(L"Touch-Kalibrierung"));
    auto* grid = new QGridLayout(this);
    for (QLineEdit*& e : edits) {
        e = new QLineEdit(this);
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignCenter);
    }
    grid->addWidget(edits[0], 0, 1);
    grid->addWidget(edits[1], 1, 0);
    grid->addWidget(edits[3], 1, 2);
    grid->addWidget(edits[2], 2, 1);
    picture = new CPictureCtrl(this);
    picture->setMinimumSize(64, 64);
    grid->addWidget(picture, 1, 1);
    reset = new QPushButton(QString::fromStdWString(L"Zurück-\nsetzen"), this);
    grid->addWidget(reset, 3, 0);
    status = new QLabel(QString::fromStdWString(L"Drücken Sie \"Zurücksetzen\" um zu starten"), this);
    grid->addWidget(status, 3, 1);
    auto* close = new QPushButton("Close", this);
    close->setDefault(true);
    grid->addWidget(close, 3, 2);
    const std::pair<int, QWidget*> dialog_ids[] = {{1165, edits[0]}, {1166, edits[1]}, {1167, edits[2]},
                                                   {1168, edits[3]}, {1531, picture},  {1164, reset},
                                                   {1169, status},   {1, close}};
    for (const auto& [id, w] : dialog_ids) w->setProperty("dlg_item_id", id);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(poll_pause_ms);
    connect(timer_, &QTimer::timeout, this, &DALITouchCallibrate::poll_thread);
    connect(reset, &QPushButton::clicked, this, [this] { on_reset(); });
    connect(close, &QPushButton::clicked, this, [this] { accept(); });
    OnInitDialog();
}

void DALITouchCallibrate::OnInitDialog()
{
    apply_dialog_template(this, {141});
    // The corner picture (registry picture 512) stays hidden until a value
    // lies outside its range.
    picture->set_picture(512);
    picture->setVisible(false);
}

DALITouchCallibrate::~DALITouchCallibrate() { close_session(); }

uint8_t DALITouchCallibrate::address_byte() const
{
    return static_cast<uint8_t>((short_address_ >= 64 ? 254 : short_address_ * 2) | 1);
}

// Without a node the dialog is never made: -1, nothing shown, nothing sent.
int DALITouchCallibrate::exec()
{
    if (!node_) return -1;
    return QDialog::exec();
}

void DALITouchCallibrate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!node_) {
        // Nothing to calibrate through: the dialog closes again at once.
        QTimer::singleShot(0, this, [this] { reject(); });
        return;
    }
    if (!opened_) open_session();
}

bool DALITouchCallibrate::open_session()
{
    if (opened_ || !node_) return false;
    opened_ = true;
    CDALIDevice& node = *node_;
    const uint8_t address = address_byte();
    bus_action_run run(bus_action::on(node, "Touch calibration"));
    const bus_action_end end = run.run([&](bus_action_progress&) {
        dali25_bit_frame version;
        dali25_bit_frame::make_command(version, 5, 50, address, true);
        const int answer = node.send_frame(version);
        // The panel takes its version byte back as the key of the session;
        // a failed query still opens it with that result's low byte.
        dali25_bit_frame open;
        dali25_bit_frame::make_command(open, 5, 176, address, false);
        open.dtr = static_cast<uint8_t>(answer & 0xFF);
        open.send_twice = 1;
        node.send_frame(open);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    if (end != bus_action_end::done) {
        status->setText(QString::fromStdWString(page_text(5722, L"Der Bus ist belegt.")));
        return false;
    }
    session_open_ = true;
    timer_->start(0);
    return true;
}

bool DALITouchCallibrate::polling() const { return timer_->isActive() || in_flight_; }

void DALITouchCallibrate::poll_thread()
{
    if (!node_ || closed_ || in_flight_) return;
    in_flight_ = true;
    // The round takes the presses made so far; one made while it runs is
    // left for the next round.
    const unsigned reset_taken = reset_requests_;
    const bool do_reset = reset_taken != reset_requests_sent_;
    const int reset_command = reset_mode == 1 ? 169 : 177;
    const uint8_t address = address_byte();
    std::shared_ptr<CDALIDevice> node = node_;
    const QPointer<DALITouchCallibrate> self(this);
    post_bus_action<void>(
        this, bus_action::on(*node, "Touch calibration").poll(),
        [node, do_reset, reset_command, address, self](bus_action_progress& progress) {
            CDALIDevice& n = *node;
            if (do_reset) {
                dali25_bit_frame r;
                dali25_bit_frame::make_command(r, 5, reset_command, address, false);
                r.dtr = 0;
                r.send_twice = 1;
                n.send_frame(r);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            const auto read_byte = [&](int index) {
                dali25_bit_frame q;
                dali25_bit_frame::make_command(q, 5, 178, address, true);
                q.dtr = static_cast<uint8_t>(index);
                q.send_twice = 1;
                return n.send_frame(q);
            };
            // Each value goes to the dialog as soon as it is read, so that
            // a corner the user presses shows while the others are still
            // being asked.
            for (int v : poll_order) {
                if (progress.stop_token().stop_requested()) return;
                int value = no_answer;
                const int high = read_byte(info(v).high_index);
                if (high >= 0 && high <= 0xFF) {
                    const int low = read_byte(info(v).high_index + 1);
                    if (low >= 0 && low <= 0xFF) value = high << 8 | low;
                }
                post_to_page(self, [self, v, value] {
                    if (!self->closed_) self->on_value(v + 1, value);
                });
            }
        },
        [this, do_reset, reset_taken](bus_action_outcome<void> outcome) {
            in_flight_ = false;
            if (closed_) return;
            if (outcome.end == bus_action_end::done && do_reset) reset_requests_sent_ = reset_taken;
            timer_->start(poll_pause_ms);
        });
}

void DALITouchCallibrate::on_value(int which, int raw)
{
    bool changed = false;
    if (which >= 1 && which <= value_count) {
        const int v = which - 1;
        QLineEdit* edit = edits[size_t(v)];
        if (raw > 0xFFFF) {
            values[size_t(v)] = -1;
            changed = true;
        } else if (raw != values[size_t(v)]) {
            values[size_t(v)] = raw;
            changed = true;
        }
        if (changed) {
            const shown s = touch_calibration::show(v, raw);
            edit->setText(QString::fromStdWString(s.text));
            QPalette p = edit->palette();
            p.setColor(QPalette::Text, QColor::fromRgb(s.colour));
            edit->setPalette(p);
        }
    }
    const std::wstring text = status_text(values);
    if (text != last_status_) {
        last_status_ = text;
        status->setText(QString::fromStdWString(text));
    }
    if (changed) {
        bool all_fine = true;
        for (int v = 0; v < value_count; ++v) {
            const int x = values[size_t(v)];
            if (x != -1 && (x < info(v).min || x > info(v).max)) all_fine = false;
        }
        picture->setVisible(!all_fine);
    }
}

void DALITouchCallibrate::on_reset()
{
    values.fill(-1);
    ++reset_requests_;
}

void DALITouchCallibrate::close_session()
{
    // A session whose opening frames never went out (the bus was busy) has
    // nothing to end on the panel.
    if (closed_ || !session_open_ || !node_) {
        closed_ = true;
        return;
    }
    closed_ = true;
    timer_->stop();
    // A cycle still on the bus ends first: its answers are dropped.
    finish_posted_bus_actions();
    CDALIDevice& node = *node_;
    // The panel stays in its calibration session until it hears TERMINATE,
    // so the close waits for the bus well beyond an action's usual second
    // when another operation holds it. TERMINATE is never sent without the
    // token: between another sequence's frames it would end that
    // sequence's initialisation state on every device of the bus.
    bus_action closing = bus_action::on(node, "Touch calibration");
    closing.token_wait = std::chrono::milliseconds(30000);
    bus_action_run run(closing);
    run.run([&](bus_action_progress&) { node.send_frame(dali16_bit_frame(0xA1, 0x00, false)); });
}

void DALITouchCallibrate::done(int result)
{
    close_session();
    QDialog::done(result);
}
