/*
 * Ties widgets to the device's byte form: the delay combos and the address rows translate between
 * bytes and selections, and the poller turns query answers into a label's text. Loading or binding
 * a row suppresses its combos' signals, so changed reports only later choices that alter the
 * address. A poll runs in three stages: a timer tick checks the conditions and posts the frames,
 * the bus action sends them, and the completion shows the result and lets the next query go out.
 */
#include "configurator/pages/sensor_input/shared/korrel_rows.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>

#include "configurator/firmware/firmware_download_model.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/sending/device_send.h"

staircase_delay_group::staircase_delay_group(QWidget* parent)
    : QGroupBox("Treppenhausautomat Abschaltverzögerung:", parent)
{
    auto* row = new QHBoxLayout(this);
    minutes = new QComboBox(this);
    for (int m = 0; m <= 21; ++m) minutes->addItem(QString("%1 min").arg(m));
    seconds = new QComboBox(this);
    for (int s = 0; s <= 55; s += 5) seconds->addItem(QString("%1 sec").arg(s));
    row->addWidget(minutes);
    row->addWidget(seconds);
}

void staircase_delay_group::load(int steps)
{
    const int total = steps * 5;
    // 100 steps are 500 s, which selects 8 min and, from the remaining 20 s, index 4 for 20 sec.
    // The largest byte, 255, is 1275 s or 21 min 15 sec.
    minutes->setCurrentIndex(std::min(total / 60, 21));
    seconds->setCurrentIndex((total % 60) / 5);
}

void korrel_destination_rows::set_label_ids(int second, int third, int fourth)
{
    labels[1]->setProperty("dlg_item_id", second);
    labels[2]->setProperty("dlg_item_id", third);
    labels[3]->setProperty("dlg_item_id", fourth);
}

// A minute is twelve steps. The combos can show 21 min 55 sec, which would be 263 steps and not
// fit the byte; it is stored as 255 and loads back as 21 min 15 sec.
int staircase_delay_group::steps() const { return std::min(minutes->currentIndex() * 12 + seconds->currentIndex(), 255); }

korrel_destination_rows::korrel_destination_rows(QWidget* parent) : QGroupBox("Zieladresse", parent)
{
    setProperty("dlg_item_id", 1424);
    // The dialog ids of each row's label, kind combo and number combo.
    static constexpr int row_ids[4][3] = {{1147, 1144, 1357}, {1150, 1355, 1359}, {1151, 1356, 1360}, {1152, 1358, 1361}};
    auto* grid = new QGridLayout(this);
    for (size_t row = 0; row < 4; ++row) {
        auto* label = new QLabel(QString("%1:").arg(row + 1), this);
        label->setProperty("dlg_item_id", row_ids[row][0]);
        labels[row] = label;
        grid->addWidget(label, static_cast<int>(row), 0);
        kinds[row] = new QComboBox(this);
        numbers[row] = new QComboBox(this);
        kinds[row]->setProperty("dlg_item_id", row_ids[row][1]);
        numbers[row]->setProperty("dlg_item_id", row_ids[row][2]);
        grid->addWidget(kinds[row], static_cast<int>(row), 1);
        grid->addWidget(numbers[row], static_cast<int>(row), 2);
        selectors[row].address = 254;
        connect(kinds[row], &QComboBox::currentIndexChanged, this, [this, row](int) { row_changed(row); });
        connect(numbers[row], &QComboBox::currentIndexChanged, this, [this, row](int) { row_changed(row); });
    }
}

void korrel_destination_rows::attach(std::shared_ptr<CDALINetwork> network)
{
    loading_ = true;
    for (size_t row = 0; row < 4; ++row) {
        // Index changes made while binding must not reach row_changed, which would read the combos
        // back into the address as if the user had chosen.
        const QSignalBlocker a(kinds[row]), b(numbers[row]);
        selectors[row].attach(network, kinds[row], numbers[row], true);
    }
    loading_ = false;
}

void korrel_destination_rows::load(const std::array<uint8_t, 4>& bytes)
{
    loading_ = true;
    for (size_t row = 0; row < 4; ++row) {
        const QSignalBlocker a(kinds[row]), b(numbers[row]);
        selectors[row].address = bytes[row];
        // A row that is not attached yet has no combos to show the value in; it still keeps the
        // byte, and bytes() returns it.
        if (selectors[row].kind_combo) selectors[row].show_value();
    }
    loading_ = false;
}

std::array<uint8_t, 4> korrel_destination_rows::bytes() const
{
    std::array<uint8_t, 4> out{};
    for (size_t row = 0; row < 4; ++row) out[row] = selectors[row].address;
    return out;
}

void korrel_destination_rows::row_changed(size_t row)
{
    if (loading_ || !selectors[row].kind_combo) return;
    const uint8_t before = selectors[row].address;
    {
        const QSignalBlocker a(kinds[row]), b(numbers[row]);
        // The number list is brought in line with the kind before the address is read from the
        // combos. The blocked signals keep the refill from calling this method again.
        selectors[row].fill_number_list();
        selectors[row].read_value();
    }
    // Choosing the same address again is no change.
    if (selectors[row].address != before && changed) changed();
}

LiveValuePoller::LiveValuePoller(QWidget* owner, BaseDevicePage* page, QCheckBox* box, QLabel* text, spec s)
    : QObject(owner), owner_(owner), page_(page), box_(box), text_(text), spec_(std::move(s)), timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    // Ticking the box only starts the timer: the first query comes one period later, and tick
    // checks visibility and device then.
    connect(box_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            timer_->start(spec_.period_ms);
        } else {
            timer_->stop();
            show_no_value();
        }
    });
    show_no_value();
}

void LiveValuePoller::on_show()
{
    if (!box_->isChecked()) return;
    if (spec_.offered) {
        const std::shared_ptr<CDALIDevice> device = page_ ? page_->get_device() : nullptr;
        // Without a device the timer starts all the same, because tick looks the device up again
        // each period.
        if (device && !spec_.offered(*device)) return;
    }
    timer_->start(spec_.period_ms);
}

void LiveValuePoller::stop() { timer_->stop(); }

bool LiveValuePoller::running() const { return timer_->isActive(); }

void LiveValuePoller::show_no_value() { text_->setText(QString::fromStdWString(spec_.no_value)); }

void LiveValuePoller::tick()
{
    // A hidden page ends its own polling while the box stays ticked, so on_show has to be called
    // to resume it.
    if (!owner_ || !page_ || !owner_->isVisible()) {
        timer_->stop();
        return;
    }
    // A read, a write or a firmware update owns the bus now.
    if (firmware_dialog_open() || device_io_running.load() || in_flight_) return;
    const std::shared_ptr<CDALIDevice> device = page_->get_device();
    if (device && spec_.offered && !spec_.offered(*device)) {
        timer_->stop();
        show_no_value();
        return;
    }
    // The timer keeps running in these cases, so values return by themselves once the page is
    // online and the device has a short address from 0 to 63.
    if (!box_->isChecked() || page_->is_offline() || !device || device->short_address >= 64) {
        show_no_value();
        return;
    }
    // Stays set until the completion runs, whatever its outcome. When a query takes longer than
    // the period, the ticks in between return early instead of piling up further queries.
    in_flight_ = true;
    // The sending step gets its own copy of the frames and shares ownership of the device, so it
    // touches no member of the poller.
    const std::vector<uint32_t> frames = spec_.frames;
    const unsigned attempts = std::max(spec_.attempts, 1u);
    post_bus_action<std::vector<int>>(
        this, bus_action::on(*device, spec_.operation).poll(),
        [device, frames, attempts](bus_action_progress&) {
            std::vector<int> answers;
            for (uint32_t value : frames) {
                dali25_bit_frame frame;
                frame.set_frame(value);
                frame.answer_required = 1;
                int answer = -2;
                try {
                    answer = device->send_frame_with_retries(frame, attempts);
                } catch (const DCException& e) {
                    // A failed send ends only this frame's query: the exception's code takes the
                    // answer's place and the loop goes on.
                    answer = e.get_code();
                }
                // Every query of the tick goes out, answered or not; the value
                // shows only when all of them answered.
                answers.push_back(answer);
            }
            return answers;
        },
        [this](bus_action_outcome<std::vector<int>> outcome) {
            in_flight_ = false;
            if (outcome.end == bus_action_end::busy) {
                // The page keeps what it shows until the next tick.
                ++skipped_ticks;
                return;
            }
            // The box may have been unticked while the query ran. The no-value text is already
            // showing then, and a late answer must not overwrite it.
            if (!box_->isChecked()) return;
            // decode relies on one answer per frame, in frame order. With two frames, answers 12
            // and 254 are decoded, while 12 and -2 show the no-value text.
            const bool all = outcome.value && outcome.value->size() == spec_.frames.size() &&
                             std::all_of(outcome.value->begin(), outcome.value->end(),
                                         [](int a) { return a >= 0 && a <= 0xFF; });
            if (all && spec_.decode)
                text_->setText(QString::fromStdWString(spec_.decode(*outcome.value)));
            else
                show_no_value();
        });
}
