#pragma once
// The firmware update of the VavezeZazo PSU controller over the DALI bus.
//
// The device's bootloader runs in manufacturer operating mode 0x81 and
// takes records through two memory banks used as a mailbox: the program
// writes a record into bank 4 from offset 6 and its length into offset 5
// (written last); bank 4 offset 4 reads 0 while the bootloader waits for a
// record and 255 once the application runs again. The answer appears in
// bank 5: offset 4 non-zero while one waits, the answer bytes from offset 5
// ("6" to the hello record for the expected MCU, "K" accepted, "N" refused).
//
// Records: the hello record C1; the vector-erase record that clears the
// application's reset vector at word 8092 before any page is written; page
// records of up to 32 words {index high, index low, byte count, data in
// image byte order, checksum making the 8-bit sum 0}. Only words 0..8095 of
// the image are sent.
//
// The update is refused without a short address: the mailbox writes and the
// mode change would reach every device on the line. Banks 4 and 5 are locked
// again on every way out, cancellation included.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "configurator/model/frames.h"

class CDALINetwork;
class ProgressTrackerInterface;

namespace vaveze_zazo_firmware {

inline constexpr int image_words = 8096;
inline constexpr int page_words = 32;
inline constexpr int pages = 256;

enum result_code : int {
    updated = 0,
    no_bootloader = 1,
    send_failed = 2,
    no_answer = 3,
    wrong_mcu = 4,
    file_unreadable = 5,
    no_short_address = 6,
    bad_reset_vector = 7,
    data_failed = 8,
    bus_failure = 9,
    cancelled = 10,
    unknown_error = 99,
};

// The text shown after "Update failed. " (empty for codes without one).
std::wstring result_text(int code);

// The 16-bit words of the file, loaded twice (over 0xFFFF and over 0x0000)
// so that a word the file sets to either value still counts as defined.
struct firmware_image {
    std::vector<uint16_t> words;    // over 0xFFFF, the image that is sent
    std::vector<uint16_t> defined;  // 1 where the file sets the word
    bool is_defined(int word) const { return word >= 0 && word < int(defined.size()) && defined[size_t(word)]; }
    // Some word of first .. first + count - 1 below the image's end is set
    // by the file.
    bool has_defined_words(int first, int count) const
    {
        for (int w = first; w < first + count && w < image_words; ++w)
            if (is_defined(w)) return true;
        return false;
    }
};
// Reads an Intel HEX file (record checksums checked) into a 64 KiB image of
// which the window of words 0..8095 is kept; data above the window is left
// out, a file with data beyond 64 KiB or none in the window is refused.
// Empty error on success.
bool load_image(const std::filesystem::path& path, firmware_image& out, std::wstring& error);
// Patches in the bootloader's entry (words 0..3 moved to 8092..8095) unless
// the file starts with it; false when such a file carries no usable
// application vector in 8092..8095.
bool prepare_reset_vector(firmware_image& image);

std::vector<uint8_t> build_page_record(const firmware_image& image, int first_word, int word_count);
inline const std::vector<uint8_t> hello_record{0xC1};
inline const std::vector<uint8_t> vector_erase_record{0x1F, 0x9C, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0x3D};

// SET OPERATING MODE (35) to a device address byte with the mode as its DTR0
// preset, sent twice; an empty, invalid frame for other address bytes.
dali16_bit_frame make_set_operating_mode_frame(uint8_t mode, uint8_t address_byte);

class vavezezazo_firmware_updater {
public:
    // address: the device's short address.
    vavezezazo_firmware_updater(std::shared_ptr<CDALINetwork> network, int address, std::filesystem::path file);

    // The whole update; a result code. DALIOperationAborted passes through
    // (after the banks were locked again).
    int run();

    bool enter_bootloader();
    bool leave_bootloader();
    bool send_record(const std::vector<uint8_t>& bytes);
    bool read_answer(std::vector<uint8_t>& bytes);
    bool send_record_confirmed(const std::vector<uint8_t>& bytes);

    // Waits; the update's pauses (tests set a function that returns at once).
    std::function<void(std::chrono::milliseconds)> pause;
    ProgressTrackerInterface* progress = nullptr;
    std::stop_token stop;

private:
    int transfer_pages(const firmware_image& image);
    bool recover();
    void unlock_bank(uint8_t bank, bool& tried, bool& unlocked);
    void lock_banks();
    void set_dtr1(uint8_t bank);
    int send(const dali16_bit_frame& frame);
    int send_once(const dali16_bit_frame& frame);
    int read_location(uint8_t offset);
    int write_location(uint8_t value);
    void enable_write(uint8_t offset);
    bool hello();
    void wait(std::chrono::milliseconds ms);

    std::shared_ptr<CDALINetwork> network_;
    uint8_t address_byte_ = 0;
    std::filesystem::path file_;
    bool bank4_unlock_tried_ = false;
    bool bank4_unlocked_ = false;
    bool bank5_unlock_tried_ = false;
    bool bank5_unlocked_ = false;
    int cached_dtr1_ = -1;
};

}  // namespace vaveze_zazo_firmware
