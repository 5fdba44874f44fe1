#include "configurator/pages/multi_device/vaveze_zazo_firmware.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "common/firmware/memory_block.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/device_send.h"
#include "configurator/sending/progress_tracker.h"

namespace vaveze_zazo_firmware {

namespace {

constexpr uint8_t mailbox_bank = 4, answer_bank = 5;
constexpr uint8_t status_offset = 4, length_offset = 5, record_offset = 6;
constexpr uint8_t lock_offset = 2, unlock_value = 0x55, lock_value = 0xFF;
constexpr uint8_t answer_mcu = '6', answer_accepted = 'K', answer_refused = 'N';
constexpr int poll_reads = 40, attempts = 3;
constexpr int entry_attempts = 5, record_tries = 5, recovery_hellos = 10, passes = 25;
constexpr uint16_t bootloader_entry[4] = {0x0000, 0x158A, 0x160A, 0x2FA0};
constexpr int app_vector = 8092;

constexpr uint16_t special(uint8_t command, uint8_t data) { return static_cast<uint16_t>(command << 8 | data); }

// The network's retry count is 2 while the scope lives, then as before (at least 1).
class retry_scope {
public:
    explicit retry_scope(CDALINetwork& n) : network_(n), saved_(n.bus_retries) { n.bus_retries = 2; }
    ~retry_scope() { network_.bus_retries = std::max(1, saved_); }

private:
    CDALINetwork& network_;
    int32_t saved_;
};

}  // namespace

std::wstring result_text(int code)
{
    switch (code) {
    case no_bootloader: return L"Could not enter bootloader";
    case send_failed: return L"Unable to send data to the device";
    case no_answer: return L"No answer from the device";
    case wrong_mcu: return L"The device MCU is wrong type";
    case file_unreadable: return L"Could not read firmware file";
    case no_short_address: return L"The device has no short address";
    case bad_reset_vector: return L"Hex file have invalid reset vector";
    case data_failed: return L"Update data failed";
    case bus_failure: return L"DALI bus error";
    case cancelled: return L"Cancelled";
    case unknown_error: return L"Unknown error";
    default: return {};
    }
}

bool load_image(const std::filesystem::path& path, firmware_image& out, std::wstring& error)
{
    // The whole 64 KiB image is read, but only the window of words 0..8095 is
    // sent. Above it lie the bootloader's own words and the controller's
    // configuration and data areas, which no record of this mailbox reaches;
    // the build tools put configuration words into every application file, so
    // refusing such data would refuse the very files the device is updated
    // with. Data beyond 64 KiB is no image of this device: the file is refused.
    constexpr int bytes = 65536;
    std::vector<uint16_t> over[2];
    const uint16_t fill[2] = {0xFFFF, 0x0000};
    for (int pass = 0; pass < 2; ++pass) {
        C_MemoryBlock block(bytes);
        block.fillWords(fill[pass], 0, -1);
        int unit = 0;
        // The scan checks every record's syntax and checksum before anything is stored.
        if (!block.scanHexFile(path, unit) || !block.importHexFile(path, 0, 0, bytes - 1)) {
            const int line = block.error_line();
            error = std::wstring(L"Could not read firmware file") +
                    (line > 0 ? L" (line " + std::to_wstring(line) + L")" : std::wstring()) + L": " +
                    path.filename().wstring();
            return false;
        }
        if (block.bytes_outside() > 0) {
            error = L"The firmware file holds data beyond 64 KiB: " + path.filename().wstring();
            return false;
        }
        over[pass].resize(image_words);
        for (int w = 0; w < image_words; ++w)
            over[pass][size_t(w)] = static_cast<uint16_t>(block[size_t(2 * w)] | block[size_t(2 * w + 1)] << 8);
    }
    out.words = over[0];
    out.defined.assign(image_words, 0);
    bool any = false;
    for (int w = 0; w < image_words; ++w) {
        const bool d = over[0][size_t(w)] != 0xFFFF || over[1][size_t(w)] != 0;
        out.defined[size_t(w)] = d ? 1 : 0;
        any = any || d;
    }
    // A file that sets no word at all is refused before any frame: going on
    // would erase the device's vectors and send it nothing to start from,
    // and an empty or foreign file is outside input that must leave the
    // device as it was.
    if (!any) {
        error = L"The firmware file holds no data for the device: " + path.filename().wstring();
        return false;
    }
    error.clear();
    return true;
}

bool prepare_reset_vector(firmware_image& image)
{
    if (image.words[2] == bootloader_entry[3] || image.words[3] == bootloader_entry[3]) {
        bool defined = false, all_zero = true;
        for (int w = app_vector; w < app_vector + 4; ++w) {
            defined = defined || image.is_defined(w);
            all_zero = all_zero && image.words[size_t(w)] == 0;
        }
        return defined && !all_zero;
    }
    // A moved word keeps what the file said about it: whether 8092..8095
    // count as defined is asked of the words now there, not of the file's
    // own words there, which the move has replaced. Otherwise a vector word
    // the file sets to 0xFFFF would leave its page unsent (the erased
    // vector stays 0), and filler would be sent for vector words the file
    // never set.
    for (int w = 0; w < 4; ++w) {
        image.words[size_t(app_vector + w)] = image.words[size_t(w)];
        image.defined[size_t(app_vector + w)] = image.defined[size_t(w)];
        image.words[size_t(w)] = bootloader_entry[w];
        image.defined[size_t(w)] = 1;
    }
    return true;
}

std::vector<uint8_t> build_page_record(const firmware_image& image, int first_word, int word_count)
{
    const int last = std::min(first_word + word_count, image_words);
    const int count = std::max(0, last - first_word);
    std::vector<uint8_t> record{static_cast<uint8_t>(first_word >> 8), static_cast<uint8_t>(first_word),
                                static_cast<uint8_t>(2 * count)};
    for (int w = first_word; w < last; ++w) {
        record.push_back(static_cast<uint8_t>(image.words[size_t(w)]));
        record.push_back(static_cast<uint8_t>(image.words[size_t(w)] >> 8));
    }
    uint8_t sum = 0;
    for (uint8_t b : record) sum = static_cast<uint8_t>(sum + b);
    record.push_back(static_cast<uint8_t>(0x100 - sum));
    return record;
}

dali16_bit_frame make_set_operating_mode_frame(uint8_t mode, uint8_t address_byte)
{
    if (!is_dali16_device_address_byte(address_byte)) return {};
    dali16_bit_frame f(static_cast<uint8_t>(address_byte | 1), 35, false);
    f.dtr = mode;
    f.send_twice = 1;
    return f;
}

vavezezazo_firmware_updater::vavezezazo_firmware_updater(std::shared_ptr<CDALINetwork> network, int address, std::filesystem::path file)
    : network_(std::move(network)),
      address_byte_(address >= 0 && address < 64 ? static_cast<uint8_t>(2 * address) : 0xFE),
      file_(std::move(file))
{
    pause = [this](std::chrono::milliseconds ms) {
        // Sliced so that a cancellation does not wait for the whole pause.
        const auto end = std::chrono::steady_clock::now() + ms;
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(50), end - std::chrono::steady_clock::now()));
    };
}

void vavezezazo_firmware_updater::wait(std::chrono::milliseconds ms)
{
    if (pause) pause(ms);
}

int vavezezazo_firmware_updater::send(const dali16_bit_frame& frame)
{
    try {
        return network_->send_frame_with_retries(frame, attempts);
    } catch (const DCException& e) {
        // "Sent" (-1) and "no answer" (-2) are answers of the device and
        // come back as results; anything worse is a bus error, which ends
        // the step that met it: a pass reports it as a bus error, anywhere
        // else the update leaves the bootloader with "Unknown error".
        if (e.get_code() < -2) throw;
        return e.get_code();
    }
}

int vavezezazo_firmware_updater::send_once(const dali16_bit_frame& frame) { return network_->send_frame(frame); }

void vavezezazo_firmware_updater::set_dtr1(uint8_t bank)
{
    if (cached_dtr1_ == bank) return;
    send(dali16_bit_frame(special(0xC3, bank), false));
    cached_dtr1_ = bank;
}

int vavezezazo_firmware_updater::read_location(uint8_t offset)
{
    dali16_bit_frame f(static_cast<uint8_t>(address_byte_ | 1), 197, true);
    f.dtr = offset;
    return send(f);
}

void vavezezazo_firmware_updater::enable_write(uint8_t offset)
{
    dali16_bit_frame f = dali16_enable_write_memory_frame(address_byte_);
    f.dtr = offset;
    send(f);
}

int vavezezazo_firmware_updater::write_location(uint8_t value) { return send(dali16_bit_frame(special(0xC7, value), true)); }

void vavezezazo_firmware_updater::unlock_bank(uint8_t bank, bool& tried, bool& unlocked)
{
    // Once per update, whatever the outcome: a record written after a refused
    // unlock shows its fate through the echoed length, and repeating the
    // unlock before every record would only add frames to a long transfer.
    if (tried) return;
    tried = true;
    set_dtr1(bank);
    enable_write(lock_offset);
    unlocked = write_location(unlock_value) == unlock_value;
}

void vavezezazo_firmware_updater::lock_banks()
{
    // Every way out of the update relocks, failures and cancels included, not
    // only success: a bank left unlocked after a failed or cancelled run would
    // take any later stray write into the device's mailbox. Only the banks
    // whose unlock this update tried are touched; a bank never unlocked here
    // gets no frame.
    // Best effort on every way out: a failure here must not hide the update's own result.
    // A bank whose unlock was tried is locked again even when the unlock gave
    // no echo: a lost answer does not tell that the bank stayed locked, and
    // the lock byte takes a write while the bank is locked.
    const auto lock = [&](uint8_t bank, bool& tried, bool& unlocked) {
        if (!tried) return;
        try {
            cached_dtr1_ = -1;
            set_dtr1(bank);
            enable_write(lock_offset);
            if (write_location(lock_value) == lock_value) tried = unlocked = false;
        } catch (const DALIOperationAborted&) {
        } catch (const std::exception&) {
        }
    };
    lock(mailbox_bank, bank4_unlock_tried_, bank4_unlocked_);
    lock(answer_bank, bank5_unlock_tried_, bank5_unlocked_);
    cached_dtr1_ = -1;
}

bool vavezezazo_firmware_updater::enter_bootloader()
{
    retry_scope retries(*network_);
    // One command; send() gives it its attempts. A bus error here is the
    // entry's own failure (the next attempt follows), not the update's end.
    try {
        send(make_set_operating_mode_frame(0x81, address_byte_));
    } catch (const DCException&) {
        return false;
    }
    wait(std::chrono::milliseconds(500));
    return true;
}

bool vavezezazo_firmware_updater::leave_bootloader()
{
    retry_scope retries(*network_);
    // Best effort: it ends every failed update, whose own code stands.
    try {
        send(make_set_operating_mode_frame(0x80, address_byte_));
        wait(std::chrono::milliseconds(1200));
        cached_dtr1_ = -1;
        set_dtr1(mailbox_bank);
        for (int i = 0; i < poll_reads; ++i)
            if (read_location(status_offset) == 255) return true;
    } catch (const DCException&) {
        cached_dtr1_ = -1;
    }
    return false;
}

bool vavezezazo_firmware_updater::send_record(const std::vector<uint8_t>& bytes)
{
    retry_scope retries(*network_);
    set_dtr1(mailbox_bank);
    bool ready = false;
    for (int i = 0; i < poll_reads && !ready; ++i) ready = read_location(status_offset) == 0;
    if (!ready) return false;
    unlock_bank(mailbox_bank, bank4_unlock_tried_, bank4_unlocked_);
    set_dtr1(mailbox_bank);
    enable_write(record_offset);
    for (uint8_t b : bytes) {
        const int r = write_location(b);
        if (r < 0 && r != -2) return false;
    }
    set_dtr1(answer_bank);
    enable_write(status_offset);
    write_location(0);
    set_dtr1(mailbox_bank);
    enable_write(length_offset);
    const uint8_t length = static_cast<uint8_t>(bytes.size());
    return send_once(dali16_bit_frame(special(0xC7, length), true)) == length;
}

bool vavezezazo_firmware_updater::read_answer(std::vector<uint8_t>& bytes)
{
    set_dtr1(answer_bank);
    int last = 0;
    for (int i = 0; i < poll_reads; ++i) {
        last = read_location(status_offset);
        if (last > 0) break;
    }
    if (last == 0) return false;
    bytes.clear();
    for (int i = 0; i < 10; ++i) {
        // DTR0 moves on by itself after each read.
        const int r = i == 0 ? read_location(length_offset)
                             : send(dali16_bit_frame(static_cast<uint8_t>(address_byte_ | 1), 197, true));
        if (r < 0) return !bytes.empty();
        bytes.push_back(static_cast<uint8_t>(r));
    }
    return false;
}

bool vavezezazo_firmware_updater::send_record_confirmed(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 4) return false;
    for (int t = 0; t < record_tries; ++t) {
        std::vector<uint8_t> answer;
        if (!send_record(bytes) || !read_answer(answer) || answer.empty()) return false;
        if (answer[0] == answer_accepted) return true;
        if (answer[0] != answer_refused) return false;
    }
    return false;
}

bool vavezezazo_firmware_updater::hello()
{
    std::vector<uint8_t> answer;
    return send_record(hello_record) && read_answer(answer) && !answer.empty() && answer[0] == answer_mcu;
}

bool vavezezazo_firmware_updater::recover()
{
    // The recovery rides out a disturbed bus: a bus error in it is one
    // failed try, and only ten failed hellos end the update.
    wait(std::chrono::seconds(5));
    try {
        unlock_bank(answer_bank, bank5_unlock_tried_, bank5_unlocked_);
        // The answer flag of bank 5 is cleared, whichever bank the last record left selected.
        set_dtr1(answer_bank);
        enable_write(status_offset);
        send_once(dali16_bit_frame(special(0xC7, 0), true));
    } catch (const DCException&) {
    }
    cached_dtr1_ = -1;
    for (int i = 0; i < recovery_hellos; ++i) {
        if (stop.stop_requested()) return false;
        try {
            if (hello()) return true;
        } catch (const DCException&) {
            cached_dtr1_ = -1;
        }
    }
    return false;
}

int vavezezazo_firmware_updater::transfer_pages(const firmware_image& image)
{
    int resume = 0, code = data_failed;
    for (int pass = 0; pass < passes; ++pass) {
        bool failed = false;
        try {
            for (int j = resume; j < pages; ++j) {
                // A stop between pages leaves the device in its boot loader:
                // the reset vector is erased and the image is only partly
                // written, so starting it could leave the device dead, while
                // in the boot loader the next update takes it from the start.
                if (stop.stop_requested()) return cancelled;
                const int first = page_words * j;
                if (image.has_defined_words(first, page_words)) {
                    if (!send_record_confirmed(build_page_record(image, first, page_words))) {
                        code = data_failed;
                        failed = true;
                        break;
                    }
                    resume = j;
                }
                if (progress) progress->set_position(j * 100 / pages);
            }
        } catch (const DCException&) {
            code = bus_failure;
            failed = true;
        } catch (const DALIOperationAborted&) {
            throw;
        } catch (const std::exception&) {
            code = unknown_error;
            failed = true;
        }
        if (!failed) return updated;
        if (!recover()) {
            if (stop.stop_requested()) return cancelled;
            leave_bootloader();
            return code;
        }
    }
    return code;
}

int vavezezazo_firmware_updater::run()
{
    // A device without a short address of its own is not updated by
    // broadcast: every device of the line in that mode would take the image.
    if (address_byte_ == 0xFE) return no_short_address;
    firmware_image image;
    std::wstring error;
    if (!load_image(file_, image, error)) return file_unreadable;
    if (!prepare_reset_vector(image)) return bad_reset_vector;

    // Quiet mode is entered inside the try: a bus error on its frames is an
    // error outside the page transfer like any other. The guard is declared
    // before the relock so that the banks are locked while the line is
    // still quiet.
    std::optional<quiet_mode_guard> quiet;
    struct relock {
        vavezezazo_firmware_updater& u;
        ~relock() { u.lock_banks(); }
    } relock_on_exit{*this};
    try {
        quiet.emplace(network_, 255);
        if (progress) progress->set_range(100);
        int code = no_bootloader;
        for (int attempt = 0; attempt < entry_attempts; ++attempt) {
            if (stop.stop_requested()) return cancelled;
            if (!enter_bootloader()) {
                code = no_bootloader;
                continue;
            }
            std::vector<uint8_t> answer;
            if (!send_record(hello_record)) {
                code = send_failed;
            } else if (!read_answer(answer) || answer.empty()) {
                code = no_answer;
            } else if (answer[0] != answer_mcu) {
                code = wrong_mcu;
            } else if (!send_record_confirmed(vector_erase_record)) {
                code = send_failed;
            } else {
                const int transferred = transfer_pages(image);
                if (transferred != updated) return transferred;
                lock_banks();
                wait(std::chrono::milliseconds(5200));
                leave_bootloader();
                return updated;
            }
            wait(std::chrono::seconds(5));
        }
        leave_bootloader();
        return code;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        try {
            leave_bootloader();
        } catch (const DALIOperationAborted&) {
            throw;
        } catch (const std::exception&) {
        }
        return unknown_error;
    }
}

}  // namespace vaveze_zazo_firmware
