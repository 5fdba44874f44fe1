#pragma once
// The base classes of the property pages. A page is a widget shown by the
// properties bar of the main window for the item selected in the device
// tree. BaseDevicePage reads and writes the selected device (or its network
// node) on a worker thread while the user-interface thread runs the modal
// progress dialog; a device read or write holds the bus's I/O token for its
// whole run, and a second operation on the same bus is refused with the
// holder's name. Workers never touch widgets: they report progress through
// ProgressTrackerInterface, which stores numbers and posts events to the
// page; the handlers on the user-interface thread drive the dialog.
//
// A page closed while one of its operations runs stays alive, hidden, until
// the operation has ended (the worker keeps using it), and is then deleted;
// the controls are never filled after the close.

#include <QPointer>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <array>
#include <map>
#include <vector>

#include "configurator/pages/framework/property_view.h"
#include "configurator/sending/progress_tracker.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"

class BaseDALIBusInterface;
class BaseDeviceIO;
class BaseDeviceSettings;
class CDALIDevice;
class CDALINetwork;
class CLongOperationProgressDialog;
class DALITP2_DeviceSettings;
class BaseClass0_DeviceSettings;
class QLabel;
class QComboBox;
class QPushButton;
class QWidget;
struct click_region;
struct shared_picture;

// Window messages of the pages, as event types (QEvent::User + number).
namespace page_message {
inline constexpr int progress_step = 1151;
inline constexpr int progress_text = 1192;
inline constexpr int repaint = 1155;
inline constexpr int view_refresh = 1162;
// A main page shows its current tab again.
inline constexpr int reshow_tab = 1171;
// A modular panel lays its panels out again (a child's content size changed).
inline constexpr int relayout = 1184;
inline constexpr int modified = 1175;
}  // namespace page_message

namespace page_command {
inline constexpr int apply = 155;
inline constexpr int read = 156;
}  // namespace page_command

// Operation names (also shown to operations that are refused).
inline constexpr const char* device_read_operation = "Reading device parameters";
inline constexpr const char* device_write_operation = "Writing device parameters";

// The Read command sets it just before read_device; the read consumes it.
extern std::atomic<int> force_device_read;
// The names other pages know it by.
inline std::atomic<int>& explicit_read_pending = force_device_read;
inline std::atomic<int>& force_read_request = force_device_read;
// Set while a read or write worker of a page exists (wait/notify).
extern std::atomic<bool> device_io_running;
// batch_read_active (configurator/ui/message_boxes.h), set by the bus
// read-all batch: reads then wait without the modal dialog.

// What the pages ask of the program and of subsystems built elsewhere.
// Filled at start-up; each answers as noted until then.
// The firmware dialog's own question before an update (text 168).
inline constexpr int default_firmware_confirm_text = 168;

struct page_framework_services {
    // The user's work-offline switch (false).
    std::function<bool()> work_offline;
    // The profile option "ReadDevicesOnSelect" (true).
    std::function<bool()> read_devices_on_select;
    // The I/O class that reads and writes a device (the program gives the
    // catalogue's I/O factory): DALI-2 gear and control devices by their
    // settings until then; null when there is none.
    std::function<std::shared_ptr<BaseDeviceIO>(CDALIDevice&)> device_io;
    // The bus's record of addresses that caused framing errors during a read
    // (a bus-server interface keeps one): clear it, count it. Unfilled: no
    // record, no conflict reported.
    std::function<void(BaseDALIBusInterface&)> clear_conflicts;
    std::function<std::optional<size_t>(BaseDALIBusInterface&)> count_conflicts;
    // The tree repaints its items (nothing).
    std::function<void()> repaint_tree;
    // The tree is built again from the document's networks (document flag
    // as given) and shows the device (nothing).
    std::function<void(int document_flag, uint32_t device_id)> rebuild_tree;
    // The property view refreshes its current page (nothing).
    std::function<void()> view_refresh;
    // Whether the I/O layer serves a node (a network or interface node
    // too): the catalogue's answer; until then, whether device_io gives an
    // I/O class for it.
    std::function<bool(CDALIDevice&)> has_device_io;
    // The device's full-write-pending mark: its next write writes every
    // parameter (do_write_all_device); cleared after a successful full
    // write. Unfilled: never pending.
    std::function<bool(CDALIDevice&)> full_write_pending;
    std::function<void(CDALIDevice&)> clear_full_write_pending;
    // The firmware dialog for a device at an address, run modally; true
    // when an update was started. The program gives its firmware dialog.
    // `kind` presets the dialog's device kind (0: the dialog chooses), and
    // `confirm_text_id` is the text the dialog asks before it starts.
    std::function<bool(QWidget& parent, const std::shared_ptr<CDALIDevice>& device, int short_address, int kind,
                       int confirm_text_id)>
        open_firmware_update;
    // The groups whose folders in the device tree list the device (bit n:
    // folder n); unfilled, the mask the tree would take from the device.
    std::function<uint32_t(uint32_t device_id)> tree_group_mask;
    // The tree brings its items up to date with the document in place:
    // group folders, texts and badges (nothing).
    std::function<void()> refresh_tree_items;
};
page_framework_services& page_services();

// A text of the string table, or fallback when the table has none.
std::wstring page_text(int id, const wchar_t* fallback);
// The text a failed device read shows when the read gave no message of its
// own (string 5721).
std::wstring read_failed_text();
// The text a failed save shows when the write gave no message of its own
// (string 439).
std::wstring save_failed_text();
// Whether a failed read's status text is a message of the read's own (a busy
// bus, a conflict, an abort) rather than the general text the shared read
// fills in when it has none: pages show their own failure text in place of
// that one.
bool is_own_read_message(const std::wstring& status_text);

// The progress dialog of the operation that runs now (null when none).
CLongOperationProgressDialog* get_long_operation_progress_dialog();

// A device's or network's progress receiver is the given one while the
// scope lasts, and what it was before afterwards.
template <class Holder>
class progress_tracker_scope {
public:
    progress_tracker_scope(Holder& holder, ProgressTrackerInterface* tracker)
        : holder_(holder), previous_(holder.progress_tracker)
    {
        holder.progress_tracker = tracker;
    }
    ~progress_tracker_scope() { holder_.progress_tracker = previous_; }
    progress_tracker_scope(const progress_tracker_scope&) = delete;
    progress_tracker_scope& operator=(const progress_tracker_scope&) = delete;

private:
    Holder& holder_;
    ProgressTrackerInterface* previous_;
};

class BasePage : public property_page, public ProgressTrackerInterface {
public:
    explicit BasePage(QWidget* parent = nullptr);
    ~BasePage() override;

    // property_page
    bool query_close() override { return true; }

    virtual void disable_controls() {}
    virtual void enable_controls() {}
    virtual bool is_modified() const { return false; }
    // The tree's settings export waits while the page shown for its device
    // answers true; only the multi-device page holds such changes.
    virtual bool has_unsaved_changes() const { return false; }

    // ProgressTrackerInterface (any thread).
    void advance() override;
    void set_position(int position) override;
    void set_range(int steps) override;
    int get_range() override { return progress_range.load(); }
    void set_text(const std::wstring& text) override;

    // Asks for a repaint of the whole page (message 1155), handled once the
    // event loop runs again.
    void post_repaint();

    // The listed controls (dialog item ids) enabled or shown: the list ends
    // at a 0 id, or after count entries (-1: no limit); missing ids are
    // skipped.
    void enable_dialog_items(const int* ids, bool enable, int count = -1);
    void show_dialog_items(const int* ids, bool show, int count = -1);

    void set_status_text(const std::wstring& text)
    {
        if (&text != &status_text) status_text = text;
    }
    // Runs function(page) on a worker behind the modal progress dialog;
    // the outcome is left in operation_result (an exception counts as 0).
    int run_modal_with_progress(const std::function<int(BasePage*)>& function, const std::wstring& text, int steps);

    // Whether one of the page's workers runs now.
    bool operation_running() const { return operations_ > 0; }
    // Whether the page was closed while an operation ran (it then ends
    // once the operation has ended).
    bool closing() const { return close_pending_; }

    bool activated = false;
    bool shown_after_activation = true;
    uint32_t modified = 0;
    int operation_result = 0;
    std::atomic<int> progress_position{0};
    std::atomic<int> progress_range{0};
    std::wstring status_text;

protected:
    bool event(QEvent* event) override;
    // Counts an operation of the page for its whole scope.
    class operation_scope {
    public:
        explicit operation_scope(BasePage& page);
        ~operation_scope();

    private:
        QPointer<BasePage> page_;
    };
    // Runs the dialog until the worker closes it; Cancel aborts the bus's
    // current send (the worker then ends with DALIOperationAborted).
    int run_dialog(CLongOperationProgressDialog& dialog, BaseDALIBusInterface* bus);
    // The same for a device read or write run by the bus-action runner:
    // Cancel asks the run to stop (stop token and abort flag).
    int run_dialog(CLongOperationProgressDialog& dialog, class bus_action_run& run);
    // Set by Cancel of the running dialog.
    std::atomic<bool> cancel_requested{false};

private:
    void on_progress_step();
    int operations_ = 0;
    bool close_pending_ = false;
};

// The identity header above a device page: name, article, manufacturer,
// serial number, firmware version, device types and the short address with
// Set. It reads the device model only; it sends through the owner's
// short-address change and the firmware dialog (double click on the
// firmware version).
class DeviceInfoPage : public QWidget {
public:
    // Its dialog template: id, size in dialog units, font.
    static constexpr dialog_template header_template{248, 377, 55, L"Tahoma", 8};

    explicit DeviceInfoPage(class BaseDevicePage* owner, QWidget* parent);
    void update_from_device();
    // update_from_device, then address and Set disabled.
    void show_read_only();
    void enable_address_edit();
    // Widths below the header's own are ignored.
    void set_width(int width);
    // The newest firmware known for the device family (major << 8 | minor);
    // none (a null pointer) clears it, so that a page for a family without
    // one never keeps the newest version another page told. A shown firmware
    // button takes the caption that fits.
    void set_latest_firmware_version(const uint32_t* version);
    uint32_t latest_firmware_version() const { return latest_firmware_; }
    // A composite page's header describes a device of several parts.
    void set_composite(bool on) { composite_ = on; }

    void set_name_text(const std::wstring& text);
    void set_manufacturer_text(const std::wstring& text);
    void set_device_types_text(const std::wstring& text);
    void set_device_types_text(int64_t number) { set_device_types_text(std::to_wstring(number)); }
    void set_serial_text(const std::wstring& text);
    void set_serial_text(int64_t number) { set_serial_text(std::to_wstring(number)); }
    void set_firmware_text(const std::wstring& text);
    void set_article_text(const std::wstring& text);
    void set_article_text(const std::string& text);
    void set_article_number(int64_t number) { set_article_text(std::to_wstring(number)); }
    // value = major << 16 | minor << 8 | build.
    void set_firmware_version(int version24, bool with_build);

    // The Set button: the selected address to the device (model only for
    // "No Address" or a device that had none).
    void apply_selected_address();
    // The double click on the firmware version: the firmware dialog.
    void open_firmware_update();
    // The header's firmware button (hidden until a page enables it, for a
    // device that must be updated before it can be edited) opens the
    // firmware dialog; its caption tells when the device is older than the
    // newest firmware known. Disabling hides it again.
    void enable_firmware_button();
    void disable_firmware_button();
    bool firmware_button_enabled() const { return firmware_button_enabled_; }
    QPushButton* firmware_button() const { return firmware_button_; }

    QLabel* name_label() const { return name_; }
    QLabel* firmware_label() const { return firmware_; }
    QLabel* manufacturer_label() const { return manufacturer_; }
    QLabel* article_label() const { return article_; }
    QLabel* serial_label() const { return serial_; }
    QLabel* device_types_label() const { return types_; }
    QComboBox* address_combo() const { return address_; }
    QPushButton* set_button() const { return set_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fill_address_combo(int device_class);
    // A header that its page places by hand, outside the page's layout,
    // takes the size its rows need.
    void fit_when_placed_by_hand();
    void on_address_selected();

    BaseDevicePage* owner_;
    class QGroupBox* box_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* article_ = nullptr;
    QLabel* manufacturer_ = nullptr;
    QLabel* serial_ = nullptr;
    QLabel* firmware_ = nullptr;
    QLabel* types_ = nullptr;
    QComboBox* address_ = nullptr;
    QPushButton* set_ = nullptr;
    void show_firmware_button_caption();
    QPushButton* firmware_button_ = nullptr;
    bool firmware_button_enabled_ = false;
    uint32_t latest_firmware_ = 0;
    bool composite_ = false;
    int minimum_width_ = 0;
    QSize template_size_;
};

// The manufacturer and article the header shows for a device, from the
// built-in tables, the OEM word and the stored article (empty optional:
// the field keeps its text).
struct device_maker_texts {
    std::optional<std::wstring> manufacturer;
    std::optional<std::wstring> article;
};
// stored_article false: the tables and the OEM word only, not the article
// the device stores.
device_maker_texts header_maker_texts(const CDALIDevice& device, bool stored_article = true);
// The stored-article step alone: the article the device stores, where its
// number and suffix make one, replaces the article of the tables.
void apply_stored_article(const CDALIDevice& device, device_maker_texts& texts);
// The built-in table has a row for the device's class and type.
bool header_has_article_row(const CDALIDevice& device);
// The manufacturing tool tip of the header ("Year: …"); empty for devices
// of other makers.
std::wstring header_production_text(const CDALIDevice& device);
// The manufacturer field's tool tip: titled "Manufacturing info" above the
// production lines; empty without them.
QString manufacturing_tip(const std::wstring& production);

// Which controls of a page the device's firmware supports. A variant key is
// chosen by the page (usually the device's type id), a feature number names
// one firmware-dependent control; versions are major << 16 | minor << 8 |
// third component.
class firmware_version_gate {
public:
    struct min_version {
        int feature;  // a negative number ends a table
        uint32_t minimum;
    };
    // Copies the entries before the first negative feature number.
    void add_min_versions(const min_version* table, int variant);
    void set_min_version(const int& feature, const uint32_t& minimum, const int& variant);
    void set_device_version(uint32_t version, int variant) { device_versions_[variant] = version; }
    void disable_feature(int feature, int variant) { overrides_[variant][feature] = false; }
    void clear_feature_override(int feature, int variant);
    // An override first; else min <= the device's version when both are
    // known; else false (features stay off until the device is read).
    bool is_control_supported(const int& feature, const int& variant) const;

    // The device's value as the gate compares it.
    static uint32_t device_version(const CDALIDevice& device);

private:
    std::map<int, std::map<int, uint32_t>> min_versions_;
    std::map<int, uint32_t> device_versions_;
    std::map<int, std::map<int, bool>> overrides_;
};

// One edited DALI destination address over a kind combo (broadcast,
// group, short address, optionally none) and a number combo (group or
// short address). The byte is the forward-frame form: 0xFF broadcast (0xFE
// shown as broadcast too), 0x80 | g << 1 | 1 group, a << 1 | 1 short
// address, 0 none. The lists come from the addressing combos.
class dali_address_selector {
public:
    explicit dali_address_selector(int device_class = 0) : device_class(device_class) {}

    // False, changing nothing, without network or number combo; the kind
    // combo may be missing (then only short addresses are edited).
    bool attach(std::shared_ptr<CDALINetwork> network, QComboBox* kinds, QComboBox* numbers, bool with_none);
    // Kind, number list and number from address.
    void show_value();
    // address from the combos (both needed).
    void read_value();
    uint8_t select_kind();
    uint8_t select_number();
    // Rebuilds the number list when the kind changed since the last build.
    void fill_number_list();

    uint8_t address = 0;
    int last_kind = -1;
    // When set, a change of kind shows the group or short address last
    // chosen or shown for that kind, not the number the address byte of the
    // other kind stands for.
    bool remember_per_kind = false;
    int remembered_group = -1, remembered_short = -1;
    QComboBox* number_combo = nullptr;
    QComboBox* kind_combo = nullptr;
    std::shared_ptr<CDALINetwork> network;
    int device_class = 0;
};

// The command choices of the pages. A list holds command codes and ends at
// the first negative value: 0..255 16-bit commands and the pseudo codes
// below; the combo holds exactly one entry per listed code, in list order,
// optionally followed by the nine macro entries. A null combo does nothing.
namespace page_command_code {
inline constexpr int dap_mask = 997;
inline constexpr int dap_level = 999;
inline constexpr int add_to_group = 3000;
inline constexpr int remove_from_group = 3001;
}  // namespace page_command_code
void fill_command_combo(QComboBox* combo, const int* codes, bool with_macros);
// The selected code; -1 without selection; past the list the 1-based macro
// number (also stored through macro).
int get_selected_command_code(QComboBox* combo, const int* codes, int* macro = nullptr);
// With is_macro value is the 0-based macro index; else the first entry of
// the code is selected (a code not listed leaves the selection).
int select_command_code(QComboBox* combo, const int* codes, int value, bool is_macro);
// The fixed list of the switch and sensor pages: 999, 997, 0..8, 16..32,
// then the macros.
void fill_switch_command_combo(QComboBox* combo, bool with_macros);
int get_selected_switch_command_code(QComboBox* combo, int* macro = nullptr);
// Selects the entry of a code (is_macro: of the 1-based macro number) and
// answers its index; a code of no entry selects nothing and answers -1.
int select_switch_command_code(QComboBox* combo, int code, bool is_macro);
// UP and DOWN go by the fade rate, the others by the fade time.
bool command_code_uses_fade_rate(int code);
// GOTO SCENE 0..15 and DAP carry a level.
bool command_code_sets_level(int code);
// One entry per id up to the first id of 0 or below.
void fill_combo_from_string_ids(QComboBox* combo, const int* ids);
// "[n]" and five or six blanks, then the rate (260 + n) or time text.
void fill_fade_rate_combo(QComboBox* combo);
void fill_fade_time_combo(QComboBox* combo);
void fill_scene_name_combo(QComboBox* combo);
void fill_delay_combo(QComboBox* combo);
// The rounded fade time of the low four bits of the code, in seconds: the
// one table of dali_utilities::DALI::fade_time_to_seconds.
double nominal_fade_time_seconds(unsigned code);

// The page of one selected tree item. device_id 0: the network node.
class BaseDevicePage : public BasePage {
public:
    explicit BaseDevicePage(QWidget* parent = nullptr);
    ~BaseDevicePage() override;

    // The page becomes the visible page for the selection: binds to it.
    virtual bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network);
    // The page's leave step: it stops being the shown page for its selection,
    // before it is hidden and before it is bound again (to the same or
    // another selection). Pages end their watches and polls here.
    virtual void deactivate() {}

    virtual void update_device_view() override {}
    virtual void read_device();
    virtual void write_device();
    // Worker-thread bodies; nonzero = success.
    virtual int do_read_device();
    virtual int do_write_device() { return 1; }
    virtual int do_write_all_device() { return do_write_device(); }
    virtual void on_read_skipped() {}
    virtual void on_after_read() {}
    virtual bool is_device_read_required();
    virtual void clear_device_read_required();
    virtual void refresh_page();
    // Whether the read on the page's activation refreshes the page also when
    // it failed. A page that shows only what a read of its device brought
    // (a page is kept for the next device of its kind, so what it held
    // before may be another device's) answers false: it keeps its controls
    // as the failed read left them.
    virtual bool refresh_after_failed_read() const { return true; }
    // Whether a failed write without a status text of its own is given the
    // general one here. A page that tells a failed write itself (its I/O's
    // error, else its own fallback) answers false, so that the general text
    // does not stand in front of those.
    virtual bool fills_write_failure_text() const { return true; }
    virtual void store_settings_backup() {}

    void set_status_text_id(int id, const wchar_t* fallback) { status_text = page_text(id, fallback); }
    void set_progress_steps(int steps)
    {
        progress_range = steps;
        progress_position = 0;
    }
    void post_progress_message() { advance(); }

    std::shared_ptr<CDALIDevice> get_device() const;
    CDALIDevice& get_device_or_throw() const;
    // The page's network; none raises DCException -1001.
    std::shared_ptr<CDALINetwork> get_network_or_throw() const;
    // The edit copy of the page's device's settings (else its network's) as
    // the TP2 touch panel's: std::runtime_error "missing device settings!"
    // without settings, std::bad_cast for another class.
    DALITP2_DeviceSettings& get_tp2_settings() const;
    // The settings of the page's device as a DALI-1 gear's: std::runtime_error
    // "missing selected device" without a device and "missing device
    // settings" for settings of another class.
    BaseClass0_DeviceSettings& get_class0_settings() const;
    std::shared_ptr<CDALINetwork> get_network() const { return network.lock(); }
    bool has_device_and_network() const { return get_device() && get_network(); }
    bool is_offline() const;
    // The header's left edge to x (in the header's parent): a header that
    // stands in a layout keeps the box the layout gives it, and its content
    // starts at x through its left margin.
    void move_device_info_header(int x);
    // The header's left edge follows the left edge of a control of the page
    // (a group box), whenever the control or the page moves or is resized.
    void move_device_info_header_to_left_edge_of(QWidget* control);
    // A plain property page that lays out no identity header of its own:
    // the header stays hidden (shown, it would lie over the page's rows).
    void without_device_info_header()
    {
        shows_info_header_ = false;
        if (info_header) info_header->hide();
    }
    // A page whose rows start below the header it places by hand at its top:
    // the column gets room as high as the header, and the room follows the
    // header's height as its fields fill (a long name wraps).
    void reserve_device_info_header_room(class QBoxLayout* column);
    // The header's size changed.
    void follow_device_info_header_height();

    uint32_t device_id = 0;
    // The tree item kind of the selection the page is bound to (device
    // items 2, group folders 3 and 4, a device with parts 5, bus items 6 and
    // up); the page host sets it before activate.
    int item_kind = 2;
    // An offline copy into which the base read copies the identification it
    // read (firmware, serial, article, production data with their bits).
    std::shared_ptr<CDALIDevice> device_copy;
    std::weak_ptr<CDALINetwork> network;
    firmware_version_gate firmware_gate;
    DeviceInfoPage* info_header = nullptr;
    bool tree_rebuild_active = false;
    bool last_read_forced = false;
    bool settings_replaced = false;
    bool shows_info_header_ = true;
    class QSpacerItem* header_room_ = nullptr;

    // ---- direct operations on the selected device (user-interface thread;
    // each holds the bus's I/O token while it sends) ----

    // The device's groups := the checked boxes (index = group); the boxes
    // then show what the device holds. Offline: the model only. False when
    // the device did not take every change (the warning has been shown).
    bool write_groups_from_checkboxes(const std::array<class QCheckBox*, 16>& boxes);
    // By the device's class: DALI-2 control device, Korrel device, gear.
    bool change_short_address(uint8_t address);
    bool set_dali24_short_address(uint8_t address);
    bool set_korrel_short_address(uint8_t address);
    void rebuild_device_tree(int document_flag);
    void post_view_refresh();
    // Bit n set when the tree lists the device under group folder n.
    uint32_t get_tree_group_mask() const;
    // A control gear's device types read again; the list is replaced only
    // when the read succeeded.
    bool refresh_device_types();
    bool refresh_device_type_list() { return refresh_device_types(); }
    bool change_device_address(int address) { return change_short_address(static_cast<uint8_t>(address)); }
    // A rendered picture with its click areas for the page's device picture;
    // pages without one ignore it.
    virtual void set_device_drawing(const shared_picture& picture, const std::vector<click_region>& regions)
    {
        (void)picture;
        (void)regions;
    }
    // The multi-line gateway the page's network is (or is a line of); null
    // when none.
    std::shared_ptr<CDALINetwork> find_parent_gateway() const;
    // The tree's group folders, item texts and device items follow the
    // document; its refresh renews them in place, so the three are one.
    void update_tree_group_items() { refresh_tree_device_items(); }
    void update_tree_item_texts() { if (get_device()) refresh_tree_device_items(); }
    void refresh_tree_device_items();
    // The device's picture for the kind into the control, unless it shows
    // it already; the second fits it and takes the network's picture when
    // the page has no device.
    bool set_device_picture(class CPictureCtrl& control, int kind, int size);
    bool set_device_or_network_picture(class CPictureCtrl& control, int kind, int size);
    // ((line & 0xF) << 16) | (short address + index * 100); 0 without
    // device or network.
    int compose_line_address_code(int index) const;

    // A list parameter of a device that speaks 25-bit frames.
    struct dali25_list {
        uint8_t selector = 0;
        int32_t start = 0;
        int32_t count = -1;  // -1: asked from the device
        std::vector<uint32_t> values;
    };
    // Address types 1 broadcast, 2 group, 3 (252), 4 short address.
    static uint8_t dali25_address_byte(int address_type, int address);
    // The last bus result (negative ends the read); -99 without device or
    // network, -98 when the bus is busy.
    int read_dali25_list_parameter(uint8_t class_byte, dali25_list& list, int address_type, int address);
    // Selects the list and writes its count elements from start (a list of
    // one element too); 1 when every frame went out, otherwise the result
    // of the first that failed (0 for an unexpected answer); -99 and -98
    // as for the read.
    int write_dali25_list_parameter(uint8_t class_byte, const dali25_list& list, int address_type, int address);
    // The same list read and write on a device whose bus token the caller
    // already holds for a longer sequence, to the address byte as it goes
    // into the frames; step: one progress step after each frame.
    static int read_dali25_list(CDALIDevice& device, uint8_t class_byte, uint8_t address_byte, dali25_list& list,
                                const std::function<void()>& step);
    static int write_dali25_list(CDALIDevice& device, uint8_t class_byte, uint8_t address_byte, const dali25_list& list,
                                 const std::function<void()>& step);

protected:
    // The node (device, else network) whose settings a read fills.
    std::shared_ptr<CDALIDevice> settings_node() const;

private:
    void read_network_node();
    // An offline root is asked whether it is back; false (and told) when
    // asking throws.
    bool bring_root_online(CDALIDevice& node);
    // An offline page skips the read as done; true then.
    bool skip_read_when_offline();
    void write_network_node(CDALINetwork& net);
    // Opens a cloud interface whose library handle is not open yet; the
    // errors are shown to the user.
    void open_cloud_interface(CDALINetwork& net);
    bool node_has_device_io(CDALIDevice& node) const;
};

// From a window of a page (a panel, a control) up to its device page, which
// rebuilds the device tree; false when no device page holds the window.
bool rebuild_tree_from_page(QWidget* window);
