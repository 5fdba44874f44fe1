#include "configurator/pages/led_driver/output_calibration_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_names.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/layout.h"

using namespace addressing_frames;
using dali_utilities::DALI;

namespace output_calibration {

namespace {

constexpr uint8_t set_operating_mode_opcode = 0x23, query_actual_level_opcode = 0xA0;
constexpr uint8_t dtr2 = 0xC5;
// Device-type-8 commands.
constexpr uint8_t activate = 226, set_temporary_tc = 231, set_temporary_rgb = 235, set_temporary_waf = 236,
                  query_colour_value = 250;
constexpr uint8_t tc_coolest_selector = 128, tc_warmest_selector = 130, actual_tc_selector = 226,
                  actual_red_selector = 233;
constexpr unsigned attempts = 3;
constexpr uint8_t no_address = 255;

bool plain_light_mode(uint8_t m) { return m == 144 || m == 147 || m == 148 || m == 149; }

int send(CDALIDevice& device, const dali16_bit_frame& f) { return device.send_frame_with_retries(f, attempts); }

dali16_bit_frame dt8(uint8_t address_byte, uint8_t opcode, bool answer = false)
{
    dali16_bit_frame f = frame16(address_byte, opcode, answer);
    f.device_type = 8;
    return f;
}

std::optional<uint8_t> answer_of(CDALIDevice& device, const dali16_bit_frame& f)
{
    try {
        const int r = send(device, f);
        if (r >= 0 && r <= 255) return static_cast<uint8_t>(r);
    } catch (const DCException&) {
    }
    return std::nullopt;
}

// A run of bank cells read at a short address the driver answers at, by
// the shared bank reader: DTR1 = bank (the writers before keep no record of
// DTR1), DTR0 = the first location, READ MEMORY LOCATION for each cell, and
// for two cells or more QUERY CONTENT DTR0 to prove that none was lost. The
// image takes the cells only when every one was read. The scratch image
// holds cell 0, so that the reader does not read it first to find the
// bank's end: only the asked cells go out.
bool read_bank_cells(CDALIDevice& device, uint8_t short_address, base_memory_bank& image, uint8_t first,
                     unsigned count)
{
    if (count == 0 || !device_answers_at(device, short_address)) return false;
    const uint8_t bank = image.bank_number();
    base_memory_bank scratch(bank);
    scratch.cells[0] = 0;
    std::vector<bank_location> cells;
    for (unsigned i = 0; i < count && first + i <= 254; ++i) cells.push_back({bank, static_cast<uint8_t>(first + i)});
    bank_read_result read;
    read_memory_bank_cells(read, device, scratch, command_byte(short_address), cells, false, {bank, 0xFF}, true);
    if (!read.success) return false;
    for (const bank_location& at : cells) image.cells[at.cell] = scratch.cells[at.cell];
    return true;
}

bool is_colour_device(const CDALIDevice& d)
{
    if (const auto& hook = name_services().is_cw_ww_device) return hook(d);
    return d.has_device_type_list() && d.supports_device_type(8);
}

}  // namespace

QString channel_label(unsigned channel, unsigned count, bool colour)
{
    QString text = QString::asprintf("Channel %u ", channel + 1);
    if (!colour) return text;
    static const char* const white[] = {"(Cold White)", "(Warm White)"};
    static const char* const rgbw[] = {"(Red)", "(Green)", "(Blue)", "(White)"};
    if (count == 2 && channel < 2) return text + white[channel];
    if (channel < 4) return text + rgbw[channel];
    return text;
}

phm_worker::phm_worker(std::shared_ptr<CDALIDevice> device) : device_(std::move(device))
{
    pause = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

phm_worker::~phm_worker()
{
    try {
        restore();
    } catch (...) {
    }
}

bool phm_worker::write_cells(const base_memory_bank& image, uint8_t first, int count, uint8_t short_address)
{
    // Bank 2 is one memory of the driver, reachable at every channel
    // address; the writer takes only an address the driver answers at (its
    // own or one of its channels'), so that no write can fall on another
    // device by accident. Unlocked first and relocked on every way out.
    try {
        return DALI::write_memory_bank_image_at(*device_, dali_address_kind::short_address, short_address, image,
                                                first, count, true, true);
    } catch (const DCException&) {
        return false;
    }
}

void phm_worker::relock(uint8_t short_address)
{
    try {
        DALI::relock_memory_bank(*device_, dali_address_kind::short_address, short_address, DALI2LedDevsetBank::bank,
                                 bank_transaction::lock_value);
    } catch (const DCException&) {
    }
}

bool phm_worker::set_mode(uint8_t mode, uint8_t short_address)
{
    if (!device_answers_at(*device_, short_address)) return false;
    try {
        send(*device_, frame16_dtr(command_byte(short_address), set_operating_mode_opcode, mode));
    } catch (const DCException&) {
        return false;
    }
    pause(std::chrono::milliseconds(40));
    return true;
}

bool phm_worker::set_up()
{
    if (!device_) return false;
    keep_ = device_->settings;
    auto* settings = dynamic_cast<DALI2DimmerDeviceSettings*>(keep_.get());
    // Without an address of its own the driver would be reached by broadcast.
    if (!settings || device_->short_address > 63) return false;
    session_ = std::make_unique<device_io_session>(device_, true);
    if (!DALI2LedDimmersIO::read_mode_state(*device_)) return false;
    start_mode_ = settings->bank2->cells[mode_location].value_or(plain_mode);
    const DALI2LedDimmerBank0& bank0 = settings->get_led_dimmer_bank0();
    // Every channel of the driver takes part (only four have a panel); bank 2
    // holds the trims and addresses of eight channels at most.
    n_ = std::min<unsigned>(bank0.cells[DALI2LedDimmerBank0::channel_count_cell].value_or(0), max_channels);
    reference_.cells = settings->bank2->cells;
    working_.cells = settings->bank2->cells;
    colour_ = is_colour_device(*device_);

    // The light as it is, to be put back.
    if (plain_light_mode(start_mode_)) {
        for (unsigned c = 0; c < n_; ++c) {
            const uint8_t a = reference_.get_channel_address(c);
            if (reference_.is_channel_enabled(c) && a != no_address)
                levels_[c] = answer_of(*device_, frame16(command_byte(a), query_actual_level_opcode, true));
        }
    } else if (start_mode_ == colour_mode) {
        const uint8_t a = reference_.get_channel_address(0);
        // The level is kept whatever the channel count: the run dims the
        // unit to level 1, and without it the light would stay there. The
        // colour is asked where the level is: at channel 0's address, the
        // colour unit's, which the run lights and puts back. Without an
        // address of its own (not asked by broadcast) no colour is kept.
        if (a != no_address) levels_[0] = answer_of(*device_, frame16(command_byte(a), query_actual_level_opcode, true));
        if (a != no_address && n_ == 2) {
            DALI::query_colour_value(colour_temperature_, *device_, actual_tc_selector, command_byte(a));
        } else if (a != no_address && (n_ == 3 || n_ == 4)) {
            std::array<uint8_t, 4> v{};
            bool all = true;
            // A dimlevel selector is answered with the 8-bit level itself
            // (no second byte to fetch from DTR0).
            const uint8_t command = command_byte(a);
            for (unsigned k = 0; k < n_; ++k) {
                std::optional<uint8_t> level;
                try {
                    send(*device_, frame16(addressing_frames::dtr0, static_cast<uint8_t>(actual_red_selector + k)));
                    level = answer_of(*device_, dt8(command, query_colour_value, true));
                } catch (const DCException&) {
                }
                if (!level) all = false;
                else v[k] = *level;
            }
            if (all) rgbw_ = v;
        }
    } else {
        return false;
    }
    light_remembered_ = true;

    mode_ = colour_ ? colour_mode : plain_mode;
    if (!DALI2LedDevsetBank::supports_maker_mode(bank0, mode_)) return false;

    // Every channel gets an address (the driver's own where it has none).
    const uint8_t own_address = device_->short_address;
    const uint8_t own = command_byte(own_address);
    bool changed = false;
    if (colour_) {
        if (working_.get_channel_address(0) == no_address) {
            working_.cells[address_location] = own;
            changed = true;
        }
    } else {
        for (unsigned c = 0; c < n_; ++c) {
            if (working_.get_channel_address(c) != no_address && working_.is_channel_enabled(c)) continue;
            working_.cells[address_location + c] = own;
            changed = true;
        }
        for (unsigned c = 0; c < n_; ++c)
            for (unsigned o = 0; o < n_; ++o)
                if (o != c && working_.get_channel_address(o) == working_.get_channel_address(c)) shared_[c] = true;
    }
    if (changed) {
        // Written at the driver's own address, where an enabled channel holds
        // it on the driver now (the cells as read): a channel that only gets
        // the address with this write does not answer there yet.
        if (reference_.find_channel_by_address(own) < 0) return false;
        cells_changed_ = true;  // from here on the addresses go back, also after a part of the write
        base_memory_bank image(DALI2LedDevsetBank::bank);
        for (unsigned c = 0; c < n_; ++c) image.cells[address_location + c] = working_.cells[address_location + c];
        if (!write_cells(image, address_location, static_cast<int>(n_), own_address)) return false;
    }

    mode_switched_ = mode_ != start_mode_;
    // From the mode change on the light may differ from the one remembered.
    light_touched_ = true;
    if (!set_mode(mode_, own_address)) return false;
    // The mask as the calibration mode left it, read through channel 0, the
    // channel the loop starts from. A channel 0 without an address of its
    // own is not read by broadcast (every driver of the line would answer):
    // the mask stays as read before.
    if (const uint8_t a = working_.get_channel_address(0); a != no_address)
        read_bank_cells(*device_, a, working_, mask_location, 1);
    if (colour_ && n_ == 2) {
        // At channel 0's address, where the colour unit is lit (it has one
        // here: the set-up gave it the driver's own where it had none).
        const uint8_t unit = command_byte(working_.get_channel_address(0));
        DALI::query_colour_value(coolest_, *device_, tc_coolest_selector, unit);
        DALI::query_colour_value(warmest_, *device_, tc_warmest_selector, unit);
    }
    // Two attempts per frame during the loop; the bank writer takes its own
    // three for each write and puts these two back afterwards.
    saved_retries_ = device_->bus_retries;
    device_->bus_retries = 2;
    retries_changed_ = true;
    return true;
}

bool phm_worker::light_plain_channel(unsigned selected)
{
    uint8_t unshared = 0;
    for (unsigned c = 0; c < n_; ++c)
        if (!shared_[c]) unshared = static_cast<uint8_t>(unshared | 1u << c);
    std::vector<unsigned> order;
    for (unsigned c = 0; c < n_; ++c)
        if (c != selected) order.push_back(c);
    order.push_back(selected);
    for (unsigned c : order) {
        if (shared_[c]) {
            // Written for every shared channel, also when the copy already
            // holds the mask: the copy takes it before the write, so after
            // a write the driver did not take the copy no longer tells what
            // the driver holds.
            const auto mask = static_cast<uint8_t>(1u << c | unshared);
            working_.cells[mask_location] = mask;
            cells_changed_ = true;
            base_memory_bank image(DALI2LedDevsetBank::bank);
            image.cells[mask_location] = mask;
            // Through the channel handled just before: the mask on the
            // driver enables it, where the driver's own address may reach
            // no enabled channel any more. A failed write (or a channel
            // without an address, not written by broadcast) still lights
            // the channel below.
            if (const uint8_t via = working_.get_channel_address(handled_last_); via != no_address) {
                write_cells(image, mask_location, 1, via);
                // When the new mask enables no channel at that address, the
                // relock there went unheard: bank 2 is locked again through
                // this channel, which the mask enables.
                const uint8_t here = working_.get_channel_address(c);
                if (working_.find_channel_by_address(command_byte(via)) < 0 && here != no_address) relock(here);
            }
        }
        handled_last_ = c;
        const uint8_t a = working_.get_channel_address(c);
        if (a == no_address) continue;
        send(*device_, frame16(static_cast<uint8_t>(a * 2), c == selected ? 1 : 0));
    }
    return true;
}

bool phm_worker::light_colour_channel(unsigned selected)
{
    const uint8_t a = working_.get_channel_address(0);
    if (a == no_address) return false;
    const uint8_t command = command_byte(a);
    send(*device_, frame16(static_cast<uint8_t>(a * 2), 1));
    if (n_ == 2) {
        const std::optional<uint16_t> tc = selected == 1 ? warmest_ : coolest_;
        if (!tc) return false;
        send(*device_, frame16_dtr(dtr1, static_cast<uint8_t>(*tc >> 8), static_cast<uint8_t>(*tc)));
        send(*device_, dt8(command, set_temporary_tc));
    } else if (n_ == 3 || n_ == 4) {
        const auto on = [&](unsigned c) -> uint8_t { return c == selected ? 254 : 0; };
        send(*device_, frame16_dtr(dtr1, on(1), on(0)));
        send(*device_, frame16(dtr2, on(2)));
        send(*device_, dt8(command, set_temporary_rgb));
        if (n_ == 4) {
            // SET TEMPORARY WAF DIMLEVEL takes white from DTR0, amber from
            // DTR1 and the free colour from DTR2. DTR1 and DTR2 still hold
            // the green and blue just sent, which would become the amber
            // and free-colour levels; MASK (255) leaves those two as they are.
            send(*device_, frame16(addressing_frames::dtr0, on(3)));
            send(*device_, frame16(dtr1, 255));
            send(*device_, frame16(dtr2, 255));
            send(*device_, dt8(command, set_temporary_waf));
        }
    }
    send(*device_, dt8(command, activate));
    return true;
}

bool phm_worker::execute(const phm_command& c)
{
    try {
        if (c.kind == select_channel) {
            if (c.channel >= n_) return true;
            return colour_ ? light_colour_channel(c.channel) : light_plain_channel(c.channel);
        }
        if (c.kind == set_value) {
            if (c.channel >= n_) return true;
            const auto at = static_cast<uint8_t>(trim_location + c.channel);
            working_.cells[at] = c.value;
            base_memory_bank image(DALI2LedDevsetBank::bank);
            image.cells[at] = c.value;
            // A trim the driver does not confirm is a failed step, as a bus
            // exception is: it is tried once more and then ends the run with
            // the question. A silent driver cannot be told apart from one
            // that refused the value, and calibrating on without it would
            // hide that nothing reaches the driver any more. Written through
            // the channel that answers now; one without an address of its
            // own is refused as well, not reached by broadcast.
            const uint8_t via = working_.get_channel_address(answering_channel());
            if (via == no_address || !write_cells(image, at, 1, via)) return false;
            if (value_taken) value_taken(c.channel, c.value);
            return true;
        }
        return true;
    } catch (const DCException&) {
        return false;
    }
}

bool phm_worker::restore()
{
    if (restored_) return restore_ok_;
    restored_ = true;
    if (device_) {
        try {
            // Back through the channel that answers now: after the loop the
            // driver's own address may reach no enabled channel. A channel
            // without an address of its own is not reached by broadcast,
            // which would switch every driver of the line.
            const uint8_t answering = working_.get_channel_address(answering_channel());
            if (mode_switched_ && (answering == no_address || !set_mode(start_mode_, answering))) restore_ok_ = false;
            if (cells_changed_) {
                // The cells the run changed, with what the driver held before.
                base_memory_bank image(DALI2LedDevsetBank::bank);
                for (unsigned at : {unsigned{mask_location}}) {
                    if (reference_.cells[at].has_value() && working_.cells[at] != reference_.cells[at])
                        image.cells[at] = reference_.cells[at];
                }
                for (unsigned c = 0; c < n_; ++c) {
                    const unsigned at = address_location + c;
                    if (reference_.cells[at].has_value() && working_.cells[at] != reference_.cells[at])
                        image.cells[at] = reference_.cells[at];
                }
                // First at that address when an enabled channel holds it both
                // now (the working copy) and once location 5 is back (the
                // reference): the whole write and the relock then reach the
                // driver. Failing there, at the other addresses the reference
                // enables, where the driver answers once its mask is back (a
                // write cut short may have put it back already). None of them
                // taking it leaves the driver with the run's cells: the run
                // has failed.
                std::vector<uint8_t> tried;
                const auto try_at = [&](uint8_t address) {
                    if (address == no_address ||
                        std::find(tried.begin(), tried.end(), address) != tried.end())
                        return false;
                    tried.push_back(address);
                    return write_cells(image, mask_location,
                                       address_location + static_cast<int>(n_) - mask_location, address);
                };
                const uint8_t at = command_byte(answering);
                bool written = answering != no_address && working_.find_channel_by_address(at) >= 0 &&
                               reference_.find_channel_by_address(at) >= 0 && try_at(answering);
                for (unsigned c = 0; c < n_ && !written; ++c)
                    if (reference_.is_channel_enabled(c)) written = try_at(reference_.get_channel_address(c));
                if (!written) restore_ok_ = false;
            }
            // A run that ended before the calibration mode leaves the light
            // as it found it: nothing to put back.
            if (light_remembered_ && light_touched_) {
                // By what was remembered (the starting mode), not by the
                // kind of run: a driver that started in the colour mode gets
                // its colour back also after a run on its plain channels.
                if (start_mode_ != colour_mode) {
                    for (unsigned c = 0; c < n_; ++c) {
                        const uint8_t a = reference_.get_channel_address(c);
                        if (levels_[c] && reference_.is_channel_enabled(c) && a != no_address)
                            send(*device_, frame16(static_cast<uint8_t>(a * 2), *levels_[c]));
                    }
                } else if (const uint8_t a = reference_.get_channel_address(0); a != no_address) {
                    const uint8_t command = command_byte(a);
                    const auto level = [&] {
                        if (levels_[0]) send(*device_, frame16(static_cast<uint8_t>(a * 2), *levels_[0]));
                    };
                    // A colour temperature goes back after the level, RGB(W)
                    // levels before it.
                    if (!rgbw_ || colour_temperature_) level();
                    if (colour_temperature_) {
                        send(*device_, frame16_dtr(dtr1, static_cast<uint8_t>(*colour_temperature_ >> 8),
                                                   static_cast<uint8_t>(*colour_temperature_)));
                        send(*device_, dt8(command, set_temporary_tc));
                        send(*device_, dt8(command, activate));
                    } else if (rgbw_) {
                        const std::array<uint8_t, 4>& v = *rgbw_;
                        if (n_ == 4) {
                            // White as read. DTR1 and DTR2 still hold the
                            // bank access (DTR1 = the bank), which SET
                            // TEMPORARY WAF DIMLEVEL would take as amber and
                            // free colour: MASK leaves those as they are.
                            send(*device_, frame16(addressing_frames::dtr0, v[3]));
                            send(*device_, frame16(dtr1, 255));
                            send(*device_, frame16(dtr2, 255));
                            send(*device_, dt8(command, set_temporary_waf));
                        }
                        send(*device_, frame16(dtr2, v[2]));
                        send(*device_, frame16(dtr1, v[1]));
                        send(*device_, frame16(addressing_frames::dtr0, v[0]));
                        send(*device_, dt8(command, set_temporary_rgb));
                        send(*device_, dt8(command, activate));
                        level();
                    }
                }
            }
        } catch (const DCException&) {
            // What did not go back stays as it is; the session still ends.
            restore_ok_ = false;
        }
        if (retries_changed_) device_->bus_retries = std::max(saved_retries_, 1);
        retries_changed_ = false;
    }
    session_.reset();
    return restore_ok_;
}

}  // namespace output_calibration

using namespace output_calibration;

// ---- the channel panel ----

OmbrelOutCalibrationPHMPanel::OmbrelOutCalibrationPHMPanel(int channel, const QString& label, QWidget* parent)
    : QWidget(parent), channel_(channel)
{
    auto* row = new QHBoxLayout(this);
    radio_ = new QRadioButton(label, this);
    radio_->setObjectName("2858");
    radio_->setProperty("dlg_item_id", 2858);
    radio_->setAutoExclusive(false);
    slider_ = new CEnhancedSliderCtrl(Qt::Horizontal, this);
    slider_->setObjectName("1545");
    slider_->setProperty("dlg_item_id", 1545);
    slider_->setRange(1, 254);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("2859");
    edit_->setProperty("dlg_item_id", 2859);
    edit_->setReadOnly(true);
    edit_->setMaximumWidth(60);
    // The panel's template: 495, Segoe UI 9, 330 x 47 dialog units.
    apply_dialog_template(this, {495, 330, 47, L"Segoe UI", 9});
    setMinimumSize(dialog_units_to_pixels_x(this, 330), dialog_units_to_pixels_y(this, 47));
    row->addWidget(radio_);
    row->addWidget(slider_, 1);
    row->addWidget(edit_);
    connect(radio_, &QRadioButton::clicked, this, [this] {
        if (selected) selected(channel_);
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        edit_->setText(QString::number(v));
        last_value_ = static_cast<uint8_t>(v);
        if (moved) moved(channel_, last_value_);
    });
    set_checked(false);
}

void OmbrelOutCalibrationPHMPanel::set_value(uint8_t value)
{
    const QSignalBlocker quiet(slider_);
    slider_->setValue(value);
    edit_->setText(QString::number(value));
    last_value_ = value;
}

void OmbrelOutCalibrationPHMPanel::set_checked(bool checked)
{
    radio_->setChecked(checked);
    if (!checked && (slider_->hasFocus() || edit_->hasFocus())) focusNextChild();
    slider_->setEnabled(checked);
    edit_->setEnabled(checked);
}

// ---- the dialog ----

DALI2LD_OutCalibrationPHM_Dialog::DALI2LD_OutCalibrationPHM_Dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent)
    : bus_worker_dialog(parent), device_(std::move(device))
{
    // Template 464 in Segoe UI 9, 363 dialog units wide; its height follows
    // the panels.
    apply_dialog_template(this, {464, 363, 0, L"Segoe UI", 9});
    // A command the driver does not take is repeated once at once; failing
    // again, the run ends: the driver is put back and the user asked
    // whether to try again.
    retry_policy.retries = 1;
    retry_policy.first_pause = std::chrono::milliseconds(0);
    retry_policy.ends_run = true;
    OnInitDialog();
}

void DALI2LD_OutCalibrationPHM_Dialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    // The channel panels 5 pixels from the top-left corner, 10 pixels apart;
    // the Close button under them and the dialog ending 10 pixels below it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 10);
    outer->setSpacing(10);
    const std::shared_ptr<BaseDeviceSettings> keep = device_ ? device_->settings : nullptr;
    if (const auto* s = dynamic_cast<const DALI2DimmerDeviceSettings*>(keep.get())) {
        unsigned n = static_cast<unsigned>(std::max(device_->part_count(), 0));
        if (s->bank0 && s->bank0->cells[DALI2LedDimmerBank0::channel_count_cell].has_value())
            n = s->bank0->cells[DALI2LedDimmerBank0::channel_count_cell].value();
        n = std::min(n, 4u);
        const bool colour = is_colour_device(*device_);
        for (unsigned c = 0; c < n; ++c) {
            auto* panel = new OmbrelOutCalibrationPHMPanel(static_cast<int>(c), channel_label(c, n, colour), this);
            const base_memory_bank& b2 = *s->bank2;
            const bool known = b2.cells[17 + 2 * c].has_value() && b2.cells[18 + 2 * c].has_value() &&
                               b2.cells[trim_location + c].has_value();
            panel->set_value(known ? b2.cells[trim_location + c].value() : 0);
            // The panel's messages are posted to the dialog: each is taken
            // from the event loop once the radio's or slider's handler has
            // returned.
            panel->selected = [this](int channel) {
                QMetaObject::invokeMethod(this, [this, channel] { channel_selected(channel); }, Qt::QueuedConnection);
            };
            panel->moved = [this](int channel, uint8_t value) {
                QMetaObject::invokeMethod(this, [this, channel, value] { channel_moved(channel, value); },
                                          Qt::QueuedConnection);
            };
            panels_.push_back(panel);
            outer->addWidget(panel);
        }
    }
    auto* status = new QLabel(this);
    status->setObjectName("status");
    outer->addWidget(status);
    set_status_label(status);
    auto* close = new QPushButton(QString::fromUtf8("Close"), this);
    close->setProperty("dlg_item_id", 2);
    outer->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    setWindowTitle(QString::fromUtf8("Output Calibration at Physical Min"));
}

DALI2LD_OutCalibrationPHM_Dialog::~DALI2LD_OutCalibrationPHM_Dialog() { stop_worker(); }

void DALI2LD_OutCalibrationPHM_Dialog::channel_selected(int channel)
{
    for (OmbrelOutCalibrationPHMPanel* p : panels_) p->set_checked(p->channel() == channel);
    if (channel >= 0 && channel < 256) queue_command({select_channel, static_cast<uint8_t>(channel), 0});
}

void DALI2LD_OutCalibrationPHM_Dialog::channel_moved(int channel, uint8_t value)
{
    if (channel >= 0 && channel < 5) queue_command({set_value, static_cast<uint8_t>(channel), value});
}

bus_action DALI2LD_OutCalibrationPHM_Dialog::worker_action()
{
    if (!device_) return bus_action{};
    return bus_action::on(*device_, "Output calibration at physical minimum");
}

bool DALI2LD_OutCalibrationPHM_Dialog::read_device()
{
    if (!device_) return false;
    worker_ = std::make_unique<phm_worker>(device_);
    if (mode_pause) worker_->pause = mode_pause;
    // The settings take a value the driver took on this thread.
    const std::shared_ptr<CDALIDevice> device = device_;
    worker_->value_taken = [device](uint8_t channel, uint8_t value) {
        bus_action_detail::post([device, channel, value] {
            const std::shared_ptr<BaseDeviceSettings> keep = device->settings;
            if (auto* s = dynamic_cast<DALI2DimmerDeviceSettings*>(keep.get()))
                s->bank2->cells[trim_location + channel] = value;
        });
    };
    return worker_->set_up();
}

bool DALI2LD_OutCalibrationPHM_Dialog::execute(const phm_command& c) { return worker_ && worker_->execute(c); }

// Waiting commands are merged only with those of the same kind: merging a
// trim value into a later select of its channel would drop the value, and the
// driver would never get the trim the user set.
bool DALI2LD_OutCalibrationPHM_Dialog::same_key(const phm_command& a, const phm_command& b) const
{
    return a.kind == b.kind && a.channel == b.channel;
}

// A burst is merged only for the channel the worker handled last (a slider
// dragged on the channel lit now); the first commands for another channel
// each go out.
bool DALI2LD_OutCalibrationPHM_Dialog::merges_burst(const phm_command& c, const phm_command* last) const
{
    return last && last->channel == c.channel;
}

// Every command taken from the queue goes out, also one equal to the one
// before: choosing a channel again lights it again.
bool DALI2LD_OutCalibrationPHM_Dialog::same_command(const phm_command&, const phm_command&) const { return false; }

QString DALI2LD_OutCalibrationPHM_Dialog::describe(const phm_command& c) const
{
    return c.kind == select_channel ? QString::asprintf("channel %u", c.channel + 1u)
                                    : QString::asprintf("channel %u, value %u", c.channel + 1u, c.value);
}

void DALI2LD_OutCalibrationPHM_Dialog::end_run()
{
    put_back_ = !worker_ || worker_->restore();
}

void DALI2LD_OutCalibrationPHM_Dialog::after_run() { worker_.reset(); }
