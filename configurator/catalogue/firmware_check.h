#pragma once
// The firmware batch check: which devices of a live document run an old
// firmware for which the catalogue holds a newer image, the version refresh
// of each, and the update of the chosen devices with one worker per bus.
// The dialogs stay outside: the run gets what it shows and asks through
// firmware_check_ui, and its workers only post.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "configurator/products/catalogue_data.h"
#include "configurator/sending/progress_tracker.h"

class CDALIDevice;
class CDALINetwork;
class DALINetworkList;

// A configured image for a row of the embedded catalogue: the bundle
// container and the SHA-256 of the unpacked image. Rows without one are
// never offered.
struct configured_firmware_image {
    std::vector<uint8_t> container;
    std::array<uint8_t, 32> digest{};
};
void configure_embedded_firmware_image(size_t row, configured_firmware_image image);
void clear_embedded_firmware_images();
const configured_firmware_image* embedded_firmware_image(size_t row);

// version -1: unknown, the range is not tested; code -1: not tested.
const embedded_firmware_entry* find_embedded_firmware_row(int32_t type, int16_t hardware_code, int64_t version);
const embedded_firmware_entry* find_embedded_firmware(const CDALIDevice& device);
// A row and a configured image for it; not behind a wireless bridge.
bool is_firmware_update_candidate(const std::shared_ptr<CDALIDevice>& device);

// Unpacks the image (at most max_image_bytes, digest checked) into a new
// owner-only file made with mkstemp in the private folder; empty on any
// failure (nothing is left behind then).
inline constexpr size_t max_image_bytes = 4u << 20;
std::filesystem::path write_embedded_firmware_file(const configured_firmware_image& image,
                                                   const std::filesystem::path& private_folder);

// The devices of the live, online networks that are candidates, sorted by
// their bus (line network id).
std::vector<std::shared_ptr<CDALIDevice>> collect_update_candidates(DALINetworkList& networks);

// Refreshes the stored firmware version from the device (bank 0 for DALI-2
// devices, banks 0 and 2 for the others); true when a changed version was
// stored. A device that does not answer is put in `missed` (it leaves this
// run only; its offline mark is not touched).
bool refresh_firmware_version(CDALIDevice& device, std::set<uint32_t>* missed = nullptr);

// The devices still needing the update after the refresh.
std::vector<std::shared_ptr<CDALIDevice>> keep_devices_needing_update(
    const std::vector<std::shared_ptr<CDALIDevice>>& devices, const std::set<uint32_t>& missed);

// The question's main text (string 1722 with the count and up to five lines).
std::wstring firmware_update_question(const std::vector<std::shared_ptr<CDALIDevice>>& devices);

// Message 32870 of the update progress dialog, apart from its window: the
// merged bar and the queue of state texts (timer 211).
class special_progress_model {
public:
    static constexpr unsigned message = 0x8066;
    // One posted report; the texts of strings 1720, 1721, 1773..1775 come
    // from text(id) (printf-style %d arguments filled here).
    void handle(unsigned wparam, uint32_t lparam);
    // One tick of the text timer: the text shown now and the next interval
    // (1 ms same state, 1000 ms a new one; nullopt: stop the timer).
    struct tick_result {
        std::wstring shown;
        std::optional<unsigned> next_ms;
    };
    std::optional<tick_result> tick();
    bool timer_running() const { return timer_; }
    int bar() const { return bar_; }
    int total_devices() const { return total_; }
    int done_devices() const { return done_; }
    std::function<std::wstring(int id)> text;

private:
    void queue(std::wstring t, int code);
    std::deque<std::pair<std::wstring, int>> queue_;
    std::map<uint8_t, std::pair<uint8_t, uint8_t>> workers_;
    std::map<uint16_t, int> progress_;
    int total_ = 0, done_ = 0, shown_state_ = 0, bar_ = 0;
    bool timer_ = false;
};

// The step progress of an I/O run as percentages posted to the long-operation
// dialog.
class progress_tracker_helper : public ProgressTrackerInterface {
public:
    explicit progress_tracker_helper(std::function<void(int percent)> post, int range = 0)
        : post_(std::move(post)), range_(range) {}
    void advance() override;
    void set_position(int position) override { position_ = position; }
    void set_range(int range) override { range_ = range; }
    int get_range() override { return range_; }
    void set_text(const std::wstring&) override {}

private:
    std::function<void(int)> post_;
    int range_ = 0;
    int position_ = 0;
};

// What the run shows and asks; each is called on the calling (user-interface)
// thread except post_progress, which workers call.
struct firmware_check_ui {
    // Shows the marquee "Checking devices firmware version" until close is
    // called (from the worker); returns then.
    std::function<void(const std::wstring& text, const std::function<void(std::function<void()> close)>& start)>
        run_modal;
    // The question: 0 cancel, 1 update all, 2 choose (the devices to keep are
    // returned through the list).
    std::function<int(const std::wstring& question, std::vector<std::shared_ptr<CDALIDevice>>& devices)> confirm;
    std::function<void(unsigned wparam, uint32_t lparam)> post_progress;
    // Shows the update progress until close is called (from the worker);
    // empty: the update runs on the calling thread.
    std::function<void(const std::function<void(std::function<void()> close)>& start)> run_progress;
    // Asked by the workers before each group and attempt: true stops the
    // update after the transfer under way.
    std::function<bool()> cancelled;
    std::function<void(const std::wstring& text, bool error)> report;
    // The support contact the reports name; empty or unset: none.
    std::function<std::wstring()> support_address;
};

// A text of the run by string id: the string table's, else the German text.
std::wstring firmware_check_text(int id);

// The support contact of the question and the reports: the profile value
// "support_address" when it is a plain mail address, else empty.
std::wstring support_contact_address();
bool is_plain_mail_address(std::wstring_view text);
// The sentence that asks the user to contact the support, ending the texts
// of the devices without software; empty without an address.
std::wstring support_contact_sentence(const std::wstring& address);

// The loader run over one group of a bus: 0 done, 2 devices found without
// software, other values failures. Filled by the firmware update.
using group_loader = std::function<int(CDALINetwork& network, const std::filesystem::path& image, uint32_t family,
                                       uint16_t progress_key, const std::vector<std::shared_ptr<CDALIDevice>>& devices)>;

struct firmware_check_result {
    int candidates = 0;
    int chosen = 0;
    int updated = 0;
    int error_state = 0;
    bool ran = false;  // false: another run was active, or nothing to do
};
firmware_check_result run_firmware_batch_check(DALINetworkList& networks, const firmware_check_ui& ui,
                                               const group_loader& loader,
                                               const std::filesystem::path& private_folder);
