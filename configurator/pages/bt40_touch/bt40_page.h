#pragma once
// The BT40 touch panel's page (page kind 26): the tab "Allgemein" with the
// general panel, which edits the panel-wide options of the page's edit copy
// (LED, key beep, PIN, the behaviour after mains return, the proximity
// event) and shows the Bluetooth version. Read and Write run on the
// framework's worker under the bus's token with the traffic of bt40_bus.h;
// the panel's value rules are those of bt40_general.h.

#include <QImage>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "configurator/pages/bt40_touch/bt40_bus.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/sensor_input/shared/macro_settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// What the panel's model tells: the variant of type code 1004 has no
// calibration, fixed LED and beep and a start layout "at StartUp"; the
// panels of internal type 2 have no PIN; an article text with "-QZ" marks
// the panel whose layouts are only imported.
namespace bt40_variant {
bool is_type_code_1004(const CDALIDevice& device);
bool has_pin(const CDALIDevice& device);
bool is_qz(const CDALIDevice& device);
}  // namespace bt40_variant

class DALITouchBT40GeneralPanel : public panel_base {
public:
    static constexpr int panel_id = 26001;
    static constexpr int dialog_id = 291;
    DALITouchBT40GeneralPanel(CommonDeviceMainPage* page, QWidget* parent);
    int get_subpage_id() const override { return panel_id; }
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    // LED and beep of the 1004 variant stay fixed; panels without PIN hide it.
    void apply_variant_rules();
    void enable_controls() override;
    // The destination selectors on the page's network (the page attaches
    // them when it is bound).
    void attach_selectors(const std::shared_ptr<CDALINetwork>& network);
    // Shows the proximity controls the selected command needs.
    void refresh_proximity_view();

    QCheckBox* led = nullptr;             // 1195
    QCheckBox* beep = nullptr;            // 1196
    QCheckBox* pin_enabled = nullptr;     // 1737
    QLineEdit* pin = nullptr;             // 1738
    QGroupBox* power_up_box = nullptr;    // 1425
    QComboBox* power_up = nullptr;        // 1110
    QLineEdit* delay = nullptr;           // 1231
    QComboBox* power_up_kind = nullptr;   // 1147
    QComboBox* power_up_number = nullptr;  // 1360
    QLabel* bt_version = nullptr;         // 1785
    QCheckBox* proximity = nullptr;       // 1580
    QGroupBox* proximity_box = nullptr;   // 1788
    QComboBox* command = nullptr;         // 1789
    QLabel* level_label = nullptr;        // 1125
    QLineEdit* level = nullptr;           // 1793
    QLabel* level_unit = nullptr;         // 1129
    QCheckBox* fade = nullptr;            // 1790
    QComboBox* fade_rate = nullptr;       // 1791
    QComboBox* fade_time = nullptr;       // 1792
    std::array<QComboBox*, 3> destination_kind{};    // 1144, 1355, 1356
    std::array<QComboBox*, 3> destination_number{};  // 1357, 1359, 1794
    // The proximity macro's editor (form 0).
    CMacroSettings macros;

private:
    // Template 291 with its controls and their handlers (called by the constructor).
    void OnInitDialog();
    bool supported() const;
    void changed();
    void set_group_enabled(const std::vector<QWidget*>& group, bool on);
    // The selected combo entry: a command code, or a macro (0x10000 + number).
    int selected_entry() const;

    bool loading_ = false;
    bool proximity_supported_ = false;
    QWidget* macro_box_ = nullptr;
    dali_address_selector power_up_selector_;
    std::array<dali_address_selector, 3> destination_selectors_;
    std::vector<QWidget*> options_group_, power_up_group_, version_group_;
};

class DALITouchBT40LayoutPanel;
class QPushButton;
class QTimer;

class DALITouchBT40Properties : public CommonDeviceMainPage {
public:
    static constexpr int page_kind = 26;
    static constexpr int template_id = 289;
    static constexpr int poll_period_ms = 2000;
    explicit DALITouchBT40Properties(QWidget* parent = nullptr);
    ~DALITouchBT40Properties() override;
    // Builds the preview with its check box, the layout commands and the
    // active-layout group in the tools column; the General tab shown, the
    // button hints on. True.
    bool OnInitDialog();

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // The panels stand 5 pixels in from the tab control's left edge and 1.8
    // times the height of "|Qjf|" (in the picture library's font) down
    // from its top.
    QPoint tab_panel_offset(const DeviceSubpageInterface&) const override { return text_height_offset(5, 1.8, &picture_library_font()); }
    void bus_command(int command) override;
    int do_read_device() override;
    int do_write_device() override;
    int do_write_all_device() override;
    bool is_device_read_required() override;
    void refresh_page() override;
    void enable_controls() override;
    void disable_controls() override;
    // Only a read that succeeded is shown anew: the refresh would load the
    // panels and enable what the failed read left disabled.
    bool refresh_after_failed_read() const override { return false; }
    bool store_all_subpages() override;
    // The inputs of the tab shown into the edit copy: the general panel's, or
    // the layout panel's button; false when they are not valid.
    bool store_panels();
    bool on_tab_changing() override;
    // Leaving the page asks to apply the changes with Yes and No.
    unsigned close_question_buttons() const override { return MB_YESNO; }
    void create_tab_subpages() override;
    // Tab t is shown: the current layout tab becomes t - 1 (-1 for the
    // General tab) and, outside a rebuild of the device tree, the device is
    // read and the page refreshed.
    void on_tab_changed(int tab);

protected:
    void on_read_skipped() override;

public:

    // The General tab is -1, layout tab n is n.
    int current_layout_tab() const { return layout_tab_; }
    // The slot the current layout tab shows (in the edit copy), -1 on the
    // General tab.
    int current_slot() const;
    int second_part_of(int slot) const;
    // The slot operations over the device's own settings (what the panel
    // holds), pairs told by the firmware's feature; an error (no device or
    // settings) gives 0, -1 or false.
    uint32_t visible_slot_mask() const;
    int visible_layout_count() const;
    int tab_to_slot(int n) const;
    int nth_used_slot(int n) const;
    int count_visible_slots_below(int n) const;
    int count_used_slots_below(int n) const;
    int find_second_part(int slot) const;
    int find_free_slot(int n) const;
    bool is_slot_used(int slot) const;
    int next_free_layout_number(int start) const;
    // Steps of a read on the page's device into its settings (worker thread):
    // the four slot-mask bytes, the general parameters, one layout with its
    // second part.
    bool query_layout_slot_mask(uint32_t& mask) const;
    bool read_general_parameters(progress_page* progress = nullptr);
    bool read_layout(int slot, progress_page* progress = nullptr);
    bool supports(int feature) const;
    // The device's serial number when known, else -1 (the pictures' names).
    int64_t identity() const;
    // The picture the preview shows for a layout number; null for none.
    QImage layout_picture(int number);
    static constexpr int qz_screen_picture = 710;
    static constexpr int first_template_picture = 838;
    // The preview of the current layout beside the tabs.
    void draw_layout_preview();
    // "Remove  Layout", "Set", "Kalibrierung…".
    void on_remove_layout();
    void on_set_active_layout();
    // Timer 120 (every two seconds while 1581 is checked): the active layout
    // is asked once; a hidden page stops the timer.
    void OnTimer();
    void on_calibrate();
    // "Add new Layout…": the entries of the choice, then the layout built
    // from the chosen entry (a template, a copy, the file for the last
    // entry), written to the panel (offline: into the settings) and read
    // back. False when nothing was created (the message shown).
    std::vector<std::wstring> add_layout_choices() const;
    // The worker steps of adding a layout: one layout's list read or written
    // under INITIALISE (sent twice) and TERMINATE. The write answers the
    // write's result: a list the panel did not take is no new layout. They
    // run as bus actions with progress, whose I/O token also keeps the
    // active-layout poll off the line meanwhile; a layout part is the
    // 240-byte layout_record the settings hold, made into the bus's
    // parameter list only where it is sent or read.
    static bool read_layout_list_task(CDALIDevice& device, layout_record& record, int slot);
    static bool write_layout_list_task(CDALIDevice& device, const layout_record& record, int slot);
    // One layout into a main part (the even buttons) and a second part (the
    // odd ones), each with the macros of its buttons, by the layout panel's
    // macro lengths. False with the index bounds error.
    static bool split_layout(layout_record& main, layout_record& second);
    bool add_layout(int chosen, int rotation, bool take_picture, const std::filesystem::path& file = {});
    // "Export Layout…" into the file; false after its message.
    bool export_layout(const std::filesystem::path& file);
    // "Import Layout…" of a "-QZ" panel: the current layout pair takes the
    // file's layout (split into its two parts when the file holds one) in
    // the edit copy; Write sends it. False when nothing was taken.
    bool import_into_current_layout(const std::filesystem::path& file);
    // "Add Layout picture…" from the file, "Delete Layout picture".
    bool add_layout_picture(const std::filesystem::path& file);
    // The middle of the source at the aspect 200 : 320, scaled to 200 x 320
    // with the picture library's bicubic scaler (the same as the other touch
    // panels' pictures), written as PNG that replaces the target; false when
    // nothing could be written.
    static bool save_layout_picture(const QImage& source, const std::filesystem::path& target);
    void on_delete_layout_picture();
    // The buttons' handlers: the file dialog, then the work above.
    void on_export_layout();
    void on_add_layout_picture();
    // Poll 1581: the active layout is asked every two seconds while checked.
    void on_poll(bool on);
    // 1580: the preview shows the button hints or not.
    void on_show_button_hints();
    // Read (156): the shown tab's record is asked anew; Write (155).
    void on_reload();
    void on_apply();
    // The picture file of the current layout tab that exists, else empty.
    std::filesystem::path current_picture() const;
    // The layout the panel shows, -1 when none was read.
    int active_layout() const { return active_layout_; }

    // The device's own settings (what it holds). A device that still holds
    // the older panel's settings gets new, empty ones of this class in their
    // place (and an edit copy of them). std::runtime_error "missing selected
    // device" or, for settings of any other class, "missing device settings".
    DALITouchBT40DeviceSettings& get_bt40_settings() const;
    // The page's edit copy; null without device.
    DALITouchBT40DeviceSettings* working_settings() const;
    bt40_features features() const;
    DALITouchBT40GeneralPanel* general() const;
    DALITouchBT40LayoutPanel* layout_panel() const;

    QCheckBox* show_hints = nullptr;       // 1580
    QPushButton* calibrate = nullptr;      // 1109
    QLabel* layout_count = nullptr;        // 1740
    QPushButton* add_button = nullptr;     // 1741
    QPushButton* remove_layout = nullptr;  // 1746
    QPushButton* export_button = nullptr;  // 1747
    QPushButton* add_picture = nullptr;    // 1782
    QPushButton* delete_picture = nullptr; // 1783
    QWidget* active_box = nullptr;         // group B
    QLabel* active_number = nullptr;       // 1742
    QComboBox* active_combo = nullptr;     // 1598
    QPushButton* set_active = nullptr;     // 1797
    QCheckBox* poll = nullptr;             // 1581
    QLabel* preview = nullptr;             // 1204
    QTimer* poll_timer = nullptr;          // 120

private:
    void rebuild_tabs();
    void on_add_layout();
    // The open dialog of a layout file; none after Cancel.
    std::optional<std::filesystem::path> ask_layout_file();
    void show_active_layout();
    bool rebuilding_ = false;
    bool poll_in_flight_ = false;
    // The user agreed to move the layout picture with a new number.
    bool move_picture_ = false;
    int layout_tab_ = -1;
    int active_layout_ = -1;
    QWidget* group_a_ = nullptr;
};

// Registers the general panel and the page kind.
void install_bt40_pages();

// Product data of the panels: the variant that carries built-in pictures of
// the template layouts, told by the build's device type and article number.
// Unset: no panel has them.
struct bt40_product_services {
    std::function<bool(int32_t type, int32_t article_number)> has_template_pictures;
};
bt40_product_services& bt40_products();
