#pragma once
// The device page of the DALI-1 push-button couplers and switch modules
// (page kind 14): a general tab with the module-wide values and one tab per
// button, input or sequence, each editing one of the device's four
// configuration lists (Korrel parameter tables 0..3).
//
// Variants: 0 push-button coupler (id 5), 1..3 ZR-plus (id 6; sub-id 1001
// gives 2, 1006 gives 3), 4 sequencer (ids 1, 2), 5 100K input (id 8), 6
// and 7 (id 10; sub-id 1099 gives 7). Each variant's input tabs share one
// panel: buttons (variant 0), ZR-plus inputs (1..3, 6, 7), sequences (4),
// the 100K input (5).

#include <array>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPoint>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/sensor_input/shared/korrel_block.h"
#include "configurator/pages/sensor_input/shared/macro_settings.h"
#include "configurator/pages/zephal/zephal_receiver_crossline.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/shared_picture.h"

class QTabWidget;
class DALIHollinDestinationSelectPanel;
class DALIHollinSettings;
class DALISwitch_DeviceSettings;
class staircase_delay_group;
class DALISwitchProperties;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class korrel_command_group;
class korrel_destination_rows;

namespace switch_page {
// The words of an input's parameter block (one byte each).
namespace input_word {
inline constexpr size_t dest_address = 0;  // destinations 1..4 in words 0..3
inline constexpr size_t cmd_x_value = 4;
inline constexpr size_t cmd_y_value = 5;
inline constexpr size_t cmd_x_flags = 6;
inline constexpr size_t cmd_y_flags = 7;
inline constexpr size_t function = 8;
inline constexpr size_t function_data = 9;
inline constexpr size_t power_up = 10;
inline constexpr size_t cmd_x_macro_length = 11;
inline constexpr size_t input_options = 12;
inline constexpr size_t trigger_period = 15;
}  // namespace input_word

inline constexpr int page_kind = 14;
inline constexpr int template_id = 194;
inline constexpr int general_panel_id = 0x2170;
inline constexpr int buttons_panel_id = 0x2171;
inline constexpr int zrplus_panel_id = 0x2172;
inline constexpr int sequencer_panel_id = 0x2173;
inline constexpr int k100_panel_id = 0x2174;
// The panel of the variant's input tabs.
int input_panel_id(int variant);

// The variant of a device; nullopt for an id the page does not know.
std::optional<int> variant_of(int korrel_id, int32_t sub_id);
// The list a skipped read gives a list never read.
std::vector<uint8_t> default_list(int variant);
// Tab texts after "Einstellungen", from the string table.
std::vector<std::wstring> list_tab_texts(int variant);
// The newest firmware of the variant (major << 8 | minor); none known for
// the fixed ZR-plus 1099.
std::optional<uint32_t> newest_firmware(int variant);
// Whether the device id answered fits the variant.
bool id_fits_variant(int id, int variant);
// The minimum firmware versions of the variant's controls (major << 16 |
// minor << 8 | build), ended by a negative control.
const firmware_version_gate::min_version* min_versions(int variant);

// The push-button coupler's macros: 1-based combo entry <-> kind, by the
// offered entry count (7, 10 or 12) and control 3.
int macro_entry_to_kind(int entry, int offered, bool control3);
int macro_kind_to_entry(int kind, int offered, bool control3);
std::vector<std::wstring> macro_entry_texts(int offered);
// Kind <-> the device's macro number by the device's firmware version
// (major << 16 | minor << 8 | build); unknown ones give 1.
int macro_kind_to_device_code(int kind, uint32_t version);
int macro_device_code_to_kind(int code, uint32_t version);
// The same for every variant: ZR-plus 1..3 by firmware (seven macros below
// 1.2.0, ten from it), 6 and 7 the ten; the sequencer 13 <-> 3, 12 <-> 5 (a
// number it does not know stays as it is when read, a kind is sent as 1);
// the 100K input has no macros (values unchanged).
int variant_macro_kind_to_device_code(int variant, int kind, uint32_t version);
int variant_macro_device_code_to_kind(int variant, int code, uint32_t version);
// Whether a variant converts the macro of command X (or of command Y)
// between kind and device number: the sequencer only command X, the 100K
// input none.
bool variant_converts_macro(int variant, bool command_y);
// The trigger-period entries of the analogue inputs ("0,7sec" .. "60min").
std::vector<std::wstring> trigger_period_texts();

// The list transfers on the page's worker (the I/O token held by the
// page). send: 80 (DTR list), 81 (DTR first index), 68 when the count is
// -1, the class-wide 0xA500, 83, one DTR0 frame per value, 84, then 20 ms.
// False when a frame could not be delivered or for a device without a
// short address (nothing sent). step (when set) runs after every frame.
bool send_list(CDALIDevice& device, korrel_parameter_block& block, const std::function<void()>& step = {});
// Reads the list (count -1 asks the device) and the macro data behind it
// (kinds as the device numbers them until translated).
bool read_list(CDALIDevice& device, korrel_parameter_block& block, int variant, uint32_t version, bool absolute_tc,
               const std::function<void()>& step = {});
}  // namespace switch_page

// The general tab: module access mode with the event destination, the
// module's own DALI short address with the free-address search; on the
// sequencer module its groups (written at once on a click), its reactions
// to OFF and ON commands and the sequence started after mains return.
class DALISwitchGeneralPage : public default_panel {
public:
    explicit DALISwitchGeneralPage(DALISwitchProperties* host);
    // The framework's load and store of a panel are the page's own.
    // After a read and after the tab was applied: the address lists are
    // built again (an address another gear took meanwhile is not offered).
    void load_from_settings(int) override { refresh(); }
    bool store_to_settings(int) override { return store(); }
    // Lays the groups out and shows the device's settings.
    void load();
    // The controls into the working copy; always true.
    bool store();
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;
    void refresh();
    void search_free_address();
    // Shows the groups the variant has (the access mode for all but the
    // sequencer module; groups, reactions and power up for it alone).
    void layout_groups();
    // The bus parts (worker thread, the I/O token held).
    static bool read_general(DALISwitchProperties& page, CDALIDevice& device, DALISwitch_DeviceSettings& s);
    static bool write_general(DALISwitchProperties& page, CDALIDevice& device, DALISwitch_DeviceSettings& s);

    DALISwitchProperties* host;
    QGroupBox* mode_group = nullptr;
    QRadioButton* master = nullptr;
    QRadioButton* event_message = nullptr;
    QRadioButton* slave = nullptr;
    QLabel* destination_label = nullptr;
    QComboBox* destination = nullptr;
    QGroupBox* address_group = nullptr;
    QRadioButton* address_enable = nullptr;
    QRadioButton* address_disable = nullptr;
    QLabel* dali_address_label = nullptr;
    QComboBox* dali_address = nullptr;
    QPushButton* search = nullptr;
    // The sequencer module's parts.
    QGroupBox* groups_group = nullptr;
    std::array<QCheckBox*, 16> group_buttons{};  // owner-drawn GCheckBox
    QWidget* reactions_box = nullptr;
    // Reaction bits 0, 1, 4, 5 in this order.
    std::array<QCheckBox*, 4> reactions{};
    QGroupBox* power_group = nullptr;
    // The combo's label; it has no caption of its own, the combo's entries
    // say what they do.
    QLabel* power_up_label = nullptr;
    QComboBox* power_up = nullptr;
    // The delay edit with its caption and its range label.
    QLabel* power_delay_label = nullptr;
    QLineEdit* power_delay = nullptr;
    QLabel* power_delay_range = nullptr;
    // A click on a group button: the mask goes to the module at once.
    void write_groups();
    void update_delay_controls();
    static constexpr unsigned reaction_bits[4] = {0, 1, 4, 5};

private:
    bool address_usable() const;
    // The address combo, its label and Search follow "Enable".
    void enable_address_controls(bool on);
    // The event destination and its caption: usable in event message mode.
    void enable_destination(bool on);
    void load_sequencer(const DALISwitch_DeviceSettings& s);
    // The user changed the reactions or the power up since the settings
    // were last shown.
    bool reactions_set_ = false;
    bool power_up_set_ = false;
};

// A button tab of the push-button coupler: destinations, function, Cmd X
// and Cmd Y, staircase delay, power up, the Start-Cmd option.
class DALISwitchButtonsPage : public default_panel {
public:
    explicit DALISwitchButtonsPage(DALISwitchProperties* host);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;
    // Binds the destination rows to the device's network (with "keine")
    // and offers the crossline radios on a line of a gateway without "-B".
    void attach_address_selectors();

    virtual void fill_lists();
    virtual bool load_block(const korrel_parameter_block& block);
    bool store_block(korrel_parameter_block& block);
    virtual void update_controls();
    virtual void update_function_controls();
    virtual void disable_all();
    // The function code of the combo's entry (0 for none).
    int selected_function() const;
    // Between the 1-based macro entry of a command combo and the macro kind,
    // over the entries the firmware offers: an entry outside them gives -1,
    // an unknown kind entry 0.
    int macro_index_to_kind(int entry) const;
    int macro_kind_to_index(int kind) const;
    // The function combo with its caption.
    void set_function_enabled(bool on);

    DALISwitchProperties* host;
    korrel_destination_rows* destinations = nullptr;
    QComboBox* function = nullptr;
    QLabel* function_label = nullptr;  // "Funktion:", usable with the combo
    QCheckBox* start_command = nullptr;
    korrel_command_group* cmd_x = nullptr;
    korrel_command_group* cmd_y = nullptr;
    QComboBox* stair_minutes = nullptr;
    QComboBox* stair_seconds = nullptr;
    QComboBox* power_up = nullptr;
    QLineEdit* power_up_delay = nullptr;
    QGroupBox* power_up_group = nullptr;  // 1425, with the labels 1146, 1126 and 1134
    QLabel* power_up_label = nullptr;     // 1146, above the power-up combo
    staircase_delay_group* stair_group = nullptr;
    // "CmdX Macro Settings" (form 0) and "CmdY Macro Settings" (form 1).
    QTabWidget* macro_group = nullptr;
    CMacroSettings macros;
    // Below a multi-line gateway: the button runs on its own line ("Local
    // Bus Operations") or triggers the gateway's entry, whose destination
    // replaces the four destination rows ("Crossline Operations").
    QWidget* operation = nullptr;
    QRadioButton* local_operation = nullptr;
    QRadioButton* crossline_operation = nullptr;
    DALIHollinDestinationSelectPanel* gateway_destination = nullptr;
    // The line under the radios, shown on every line of a multi-line gateway.
    QFrame* operation_separator = nullptr;
    void follow_operation();
    // Puts the crossline panel over the destination group (see the constructor).
    void place_gateway_destination();

protected:
    // The macro kind a command group has chosen, 0 for none.
    int chosen_macro_kind(const korrel_command_group* group) const;
    // Shows the forms of the chosen macro kinds.
    void update_macro_forms();
    // The function codes of the combo and their texts, in its order.
    virtual std::vector<std::pair<int, std::wstring>> functions() const;
    virtual int offered_macros() const;
    // The words after the power up (word 10) and the count before the
    // macros: the Start-Cmd option.
    virtual void store_input_words(korrel_parameter_block& block, int function);
    bool control(int number) const;
    bool loading_ = false;

};

// An input tab of the ZR-plus modules: the button tab's controls with the
// input mode (digital or analogue), the OFF range and trigger of an
// analogue input, the inverted function and the dimming switches of BF6
// and BF13.
class DALISwitchZRPlusPage : public DALISwitchButtonsPage {
public:
    explicit DALISwitchZRPlusPage(DALISwitchProperties* host);
    // Selecting an input tab (the address selectors are attached then)
    // starts both dimming switches on: an input that gets BF6 or BF13 later
    // dims both ways unless the user switches a direction off.
    void show(bool on) override;
    void fill_lists() override;
    bool load_block(const korrel_parameter_block& block) override;
    void update_controls() override;
    void update_function_controls() override;
    void disable_all() override;
    void enable_controls() override;
    void update_input_controls();
    // Variants 6 and 7 have no input-mode group: the controls below it move
    // up to the top of the page.
    void place_for_variant();

    QGroupBox* input_mode = nullptr;
    QRadioButton* digital = nullptr;
    QRadioButton* analogue = nullptr;
    QComboBox* off_range = nullptr;
    QGroupBox* trigger = nullptr;
    QRadioButton* periodic = nullptr;
    QRadioButton* by_voltage = nullptr;
    QComboBox* trigger_period = nullptr;
    QCheckBox* inverted = nullptr;
    QCheckBox* dim_first = nullptr;   // "Dim Up" / "Dim Cooler": word 9 bit 1 clear
    QCheckBox* dim_second = nullptr;  // "Dim Down" / "Dim Warmer": word 9 bit 0 clear

protected:
    std::vector<std::pair<int, std::wstring>> functions() const override;
    int offered_macros() const override;
    void store_input_words(korrel_parameter_block& block, int function) override;

private:
    bool dimming_switches(int function) const;
};

// A sequence of the sequencer module: its destination and one of two
// built-in macros (or no action).
class DALISwitchSequencerPage : public default_panel {
public:
    explicit DALISwitchSequencerPage(DALISwitchProperties* host);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;
    // Binds the destination selector to the device's network (with "keine").
    void attach_address_selector();
    bool load_block(const korrel_parameter_block& block);
    bool store_block(korrel_parameter_block& block);
    void update_controls();
    static int macro_index_to_kind(int entry);
    static int macro_kind_to_index(int kind);

    DALISwitchProperties* host;
    // Group "Zieladresse" with its row label "1:", and the label "Command:".
    QGroupBox* target = nullptr;
    QLabel* row_label = nullptr;
    QLabel* command_label = nullptr;
    QComboBox* destination_kind = nullptr;
    QComboBox* destination_number = nullptr;
    dali_address_selector destination;
    QComboBox* command = nullptr;
    // "Macro Settings": the sequence's macro (form 0).
    CMacroSettings macros;

private:
    bool loading_ = false;
};

// The 100K analogue input: four destinations, OFF range, trigger and the
// fade time option.
class DALISwitch100KPage : public default_panel {
public:
    explicit DALISwitch100KPage(DALISwitchProperties* host);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;
    // Binds the destination rows to the device's network (with "keine").
    void attach_address_selectors();
    bool load_block(const korrel_parameter_block& block);
    bool store_block(korrel_parameter_block& block);
    void update_trigger_controls();
    // Off and hidden as on a module in slave mode (the page's disable path).
    void disable_all();

    DALISwitchProperties* host;
    korrel_destination_rows* destinations = nullptr;
    QGroupBox* input_group = nullptr;
    QLabel* off_range_label = nullptr;
    QComboBox* off_range = nullptr;
    QGroupBox* trigger = nullptr;
    QRadioButton* periodic = nullptr;
    QRadioButton* by_voltage = nullptr;
    QLabel* period_label = nullptr;
    QComboBox* trigger_period = nullptr;
    QCheckBox* use_fade = nullptr;

private:
    bool loading_ = false;
};

// The tabs are the common main page's, one registered panel per tab (the
// five sub-pages), and the edited state is the framework's edit copy of
// the device's settings, taken over after a read and handed back after a
// write.
class DALISwitchProperties : public CommonDeviceMainPage {
public:
    explicit DALISwitchProperties(QWidget* parent = nullptr);
    // An input tab that cannot show its block (the module or its settings
    // are gone) tells the user in the page's error box.
    void report_load_error(const std::wstring& text) { show_message(text, true); }

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    void read_device() override;
    int do_read_device() override;
    int do_write_device() override;
    int do_write_all_device() override;
    bool is_device_read_required() override;
    void clear_device_read_required() override;
    bool on_tab_changing() override;
    // Leaving a changed page asks Yes or No only: Yes applies (a refused
    // store or failed write keeps the page), No leaves and drops the edits.
    unsigned close_question_buttons() const override { return MB_YESNO; }
    QPoint tab_panel_offset(const DeviceSubpageInterface& panel) const override;
    bool store_all_subpages() override;
    void create_tab_subpages() override;
    // The framework's refresh, then the module's item in the device tree
    // (a read may have brought another short address or other groups).
    void refresh_page() override;
    // Bit 2 ("set presets") for the couplers and ZR-plus inputs whose
    // firmware has factory presets, online only.
    int button_mask() const override;
    // 156 Read: the reload (reread); 226 "set presets"; the others as the
    // main page's.
    void bus_command(int command) override;
    bool presets_offered() const;
    // Activates preset n (0-based) on the device, tells the outcome and
    // reads the device again.
    void apply_preset(int n);
    // Picks a preset of the list (-1: none); the "Set Presets" dialog
    // unless replaced.
    std::function<int(const class FactoryConfig&)> choose_preset;

    void build_tabs();
    void reread();
    // The module's groups: its settings' where they keep them, else the node's.
    uint32_t device_group_mask() const;
    // A click on a button of the picture: asks for unapplied changes, then
    // opens the button's tab.
    void picture_button_clicked(int button);
    // The push-button coupler's front with its four buttons (the one of the
    // list shown marked); the other button modules' pictures with the shown
    // list's button highlighted (plain on the general tab; library picture
    // 509 for a device without a picture of its own) and their buttons'
    // areas where they have them; the 100K input's picture 489. A click on
    // a button opens its tab.
    void show_coupler_picture();
    // The device's settings; throws "missing selected device" or "missing
    // device settings".
    DALISwitch_DeviceSettings& get_switch_settings() const;
    bool is_access_mode_supported() const;
    // The device has the general parameters (the access mode): what a read
    // of the general tab takes and the read-required test asks for.
    bool has_general_parameters() const { return is_access_mode_supported(); }
    bool control_supported(int control) const { return firmware_gate.is_control_supported(control, variant); }
    // The gate's version of the variant (major << 16 | minor << 8 | build).
    uint32_t device_version() const;

    // Crossline operation below a multi-line gateway. The gateway of the
    // device's line, null elsewhere.
    std::shared_ptr<CDALINetwork> line_gateway() const;
    // The gateway's settings that cache its slots and entries.
    DALIHollinSettings* gateway_cache() const;
    // A line of a gateway whose article has no "-B" suffix.
    bool crossline_offered() const;
    // The device's network is a line of a multi-line gateway.
    bool on_gateway_line() const;
    // The gateway slot of list n: the line's bit, short address + 100 n.
    zephal_receiver::crossline_slot slot_of(int list) const;
    // Whether the block is the gateway's trigger form for the shown list:
    // Cmd X (and for functions from 2 Cmd Y) the command-list macro whose
    // first commands are the gateway's trigger patterns. Throws
    // "Korrel_ParamTable: index bounds error" for an index above 254.
    bool is_crossline_trigger_block(const korrel_parameter_block& block) const;
    // Set by the button and ZR-plus tabs when they store in crossline
    // operation: the gateway entry's line-or-zone byte and address byte.
    bool crossline_pending = false;
    std::array<uint8_t, 2> crossline_target{};
    // The gateway's registers; replaceable for the tests.
    std::function<zephal_receiver::gateway_registers(CDALIDevice& gateway)> gateway_access;
    // Reads one trigger entry of the gateway; replaceable for the tests.
    std::function<bool(CDALIDevice& gateway, uint32_t entry, zephal_receiver::trigger_entry& out)> gateway_entry_read;

    int variant = 0;
    // The list the shown tab edits; -1 on the general tab.
    int current_list = -1;
    int tab_count = 1;

protected:
    void on_read_skipped() override;

private:
    bool read_identification(CDALIDevice& device, DALISwitch_DeviceSettings& s);
    bool read_address_settings(CDALIDevice& device, DALISwitch_DeviceSettings& s);
    bool read_one_list(CDALIDevice& device, DALISwitch_DeviceSettings& s, int list);
    // One list of the page's device into `block` (count -1 asks the device),
    // then the list's gateway slot; false on a missing answer.
    bool read_list(korrel_parameter_block& block);
    // `block` to the page's device, progress after each frame.
    bool send_list(korrel_parameter_block& block);
    // List `list` of the edit copy to the device through write_list; a
    // crossline write leaves the trigger form in the edit copy.
    bool write_edit_list(CDALIDevice& device, DALISwitch_DeviceSettings& edit, int list, bool keep_trigger_slot);
    // One list block to the page's device: macro kinds to device codes, then
    // as a crossline entry or (giving up the list's gateway slot unless
    // `keep_trigger_slot`) as it is; the codes back to kinds afterwards.
    bool write_list(korrel_parameter_block& block, bool keep_trigger_slot = false);
    bool is_trigger_block_of(const korrel_parameter_block& block, int list) const;
    // The block in its crossline form, with the entry registered in the
    // gateway first; false (nothing sent) when the gateway fails.
    bool write_crossline_list(CDALIDevice& device, korrel_parameter_block& block, int list);
    // After a list read: the list's slot and its entry into the cache.
    void read_crossline_slot(int list);
    // Every slot of the device back to free (the presets replace its lists).
    void clear_gateway_slots();
    zephal_receiver::gateway_registers registers_for(CDALIDevice& gateway) const;
    bool rebuilding_ = false;
    // A read found other groups than the tree shows the module under.
    bool groups_moved_ = false;
};

namespace switch_page {
// The push-button coupler's front (library picture 224): button n (0..3,
// clockwise from the top) marked with marker 691, -1 the plain front.
shared_picture coupler_picture(int marked);
// The buttons' key areas of a variant's picture (none for the 100K input).
std::vector<click_region> coupler_regions(int variant, int sub_id);
// The front of the four-button module of sub-id 1006 (library picture 654)
// with button 1..4 marked (marker 688 above it); 0 the plain front.
shared_picture marked_front_picture(int button);
// A picture of the program's picture library (none without the library).
shared_picture library_picture(int id);
// Calls its function when the watched widget moves, changes its size or
// is shown.
class subpage_placer : public QObject {
public:
    subpage_placer(QObject* parent, std::function<void()> place);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> place_;
};
}  // namespace switch_page

void install_switch_pages();
