#pragma once
// The device page of the Zephal receiver (page kind 19): a tab "Allgemein"
// with master access, module access mode and the paired transmitters, and
// one tab per button or input ("Taste n", "Eingang n" for the ZR) with that
// channel's destinations, power-up, button function and CmdX and CmdY.
//
// Read reads the identity, then the general settings on the general tab or
// the channel of the channel tab shown (everything in the read-all batch);
// Write writes what the tab shown holds. Pairing, unpairing and the
// master-address search run behind the progress dialog with the bus's I/O
// token held.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "configurator/pages/device_info/factory_config.h"
#include "configurator/pages/framework/bindings.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/zephal/zephal_receiver_crossline.h"
#include "configurator/pages/zephal/zephal_receiver_io.h"

class CMacroSettings;
class korrel_destination_rows;
class QFrame;
class QGroupBox;
class DALIHollinDestinationSelectPanel;
class ZephalReceiver_DeviceSettings;
class CPictureCtrl;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace zephal_receiver {

namespace panel_id {
// A range of their own: the LED dimmer page's tabs use 19103 and 19104.
inline constexpr int general = 19200;
inline constexpr int first_channel = 19201;  // 19201..19212
}  // namespace panel_id

// The rows of the general tab and of channel `channel`'s tab over the
// receiver's settings.
std::vector<control_binding> general_rows();
std::vector<control_binding> channel_rows(unsigned channel);
// Command code 10 (GOTO LAST ACTIVE LEVEL) in a command list, after code 8,
// only when the firmware offers it.
void offer_goto_last_active(class QComboBox& combo, bool offered);

// Entry 9 of the staircase function: 5-second steps, at most 255.
uint8_t staircase_entry(int minutes, int seconds_index);
// The tab captions of a receiver with n channels ("Eingang %d" for the ZR).
std::vector<std::wstring> tab_captions(unsigned channels, std::optional<uint8_t> variant);
// A pairing number as typed: 1..0xFFFE with both bytes in 1..254.
std::optional<uint16_t> parse_pairing_number(const std::wstring& text);
// The device's name after a read: "Zephal Receiver" becomes the paired
// kind's name and back when nothing (or several kinds) is paired.
std::wstring shown_name(const std::wstring& name, int variant);
// The type text of a transmitter kind ("-" for others).
std::wstring kind_text(uint8_t type);

}  // namespace zephal_receiver

class ZephalReceiverProperties : public CommonDeviceMainPage {
public:
    static constexpr int page_kind = 19;
    static constexpr int template_id = 245;

    explicit ZephalReceiverProperties(QWidget* parent = nullptr);

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // The general and channel pages stand 5 pixels in from the tab control's
    // left edge and 1.8 times the height of "|Qjf|" down from its top.
    QPoint tab_panel_offset(const DeviceSubpageInterface&) const override { return text_height_offset(5, 1.8); }
    int do_read_device() override;
    int do_write_device() override;
    int do_write_all_device() override { return do_write_device(); }
    int write_progress_steps() const override { return 10; }
    bool is_device_read_required() override;
    void read_device() override;
    void write_device() override;
    void on_read_finished() override;
    // The tabs' inputs and, in the header, the address and its Set: a
    // receiver whose read failed is not readdressed from what it showed
    // before.
    void disable_controls() override;
    // Only a read that succeeded is shown: a refresh would open the
    // header's address again.
    bool refresh_after_failed_read() const override { return false; }
    // Leaving the page with changes asks Yes (write them) or No (drop them);
    // a tab change asks with Cancel.
    unsigned close_question_buttons() const override { return MB_YESNO; }
    // It asks as the tab change does ("...changes?"), not with the
    // framework's wording.
    int ask_close_question(const std::wstring&, unsigned type) override
    {
        const std::wstring text = L"Do you want to apply your changes?";
        return ask ? ask(text, type) : CommonDeviceMainPage::ask_close_question(text, type);
    }
    // Leaving a tab with changes asks first: Yes writes them (the tab shown
    // is what a write sends), No drops them, Cancel stays. A channel tab
    // whose channel was not read then reads it.
    void create_tab_subpages() override;
    // After a read: the tabs for the channel count, the device's name for
    // the paired kind, the tree item's texts and the pictures.
    void show_device();
    // A receiver named after a paired kind ("Zephal Switch", "Zephal
    // Remote", "Zephal ZR") gets its default name "Zephal Receiver" back;
    // other names stay.
    static std::wstring restore_default_name(const std::wstring& name);

    // The device's settings as the receiver's; std::runtime_error "missing
    // selected device" or "missing device settings" otherwise.
    ZephalReceiver_DeviceSettings& get_receiver_settings() const;

    // The receiver's reads and writes on the worker (zephal_receiver_io.h).
    static bool read_identity(CDALIDevice& device, ZephalReceiver_DeviceSettings& s)
    {
        return zephal_receiver::read_identity(device, s);
    }
    static bool read_general_settings(CDALIDevice& device, ZephalReceiver_DeviceSettings& s)
    {
        return zephal_receiver::read_general_settings(device, s);
    }
    static bool read_channel(CDALIDevice& device, ZephalReceiver_DeviceSettings& s, unsigned channel, std::wstring& status)
    {
        return zephal_receiver::read_channel(device, s, channel, status);
    }
    static bool read_cmdx_macro(CDALIDevice& device, unsigned channel, const std::vector<uint8_t>& table,
                                std::vector<uint8_t>& out, std::wstring& status)
    {
        return zephal_receiver::read_cmdx_macro(device, channel, table, out, status);
    }
    static bool read_cmdy_macro(CDALIDevice& device, unsigned channel, const std::vector<uint8_t>& table,
                                std::vector<uint8_t>& out, std::wstring& status)
    {
        return zephal_receiver::read_cmdy_macro(device, channel, table, out, status);
    }
    static bool write_channel(CDALIDevice& device, ZephalReceiver_DeviceSettings& copy, unsigned channel,
                              std::wstring& status, const zephal_receiver::crossline_write* crossline = nullptr)
    {
        return zephal_receiver::write_channel(device, copy, channel, status, crossline);
    }
    static bool write_channel_with_shared_macros(CDALIDevice& device, ZephalReceiver_DeviceSettings& copy, unsigned channel,
                                                 std::wstring& status)
    {
        return zephal_receiver::write_channel_with_shared_macros(device, copy, channel, status);
    }
    static bool write_parameter_block(CDALIDevice& device, const zephal_receiver::table_block& block, int count = -2)
    {
        return zephal_receiver::write_parameter_block(device, block, count);
    }
    static bool register_crossline_channel(const zephal_receiver::gateway_registers& g, DALIHollinSettings& cache,
                                           zephal_receiver::crossline_slot slot, const zephal_receiver::trigger_entry& entry)
    {
        return zephal_receiver::register_crossline_channel(g, cache, slot, entry);
    }
    static bool is_crossline_channel(const ZephalReceiver_DeviceSettings& s, const CDALIDevice& receiver, unsigned channel)
    {
        return zephal_receiver::is_crossline_channel(s, receiver, channel);
    }
    static int get_paired_variant(const ZephalReceiver_DeviceSettings& s) { return zephal_receiver::get_paired_variant(s); }
    static unsigned get_channel_count(const ZephalReceiver_DeviceSettings& s, const zephal_receiver::receiver_features& f,
                                      std::optional<uint8_t> variant)
    {
        return zephal_receiver::channel_count(s, f, variant);
    }
    // The channel of the tab shown; -1 on the general tab.
    int current_channel() const;
    void select_channel(int channel);
    void rebuild_tabs();
    // The transmitters' pictures in the device picture: for one kind paired
    // its picture, then one per button with that button marked, with the
    // buttons' regions; for several kinds the same composed of them all;
    // none for nothing paired. The tab's picture is shown (channel + 1, 0
    // for the general tab).
    void show_pictures();
    // A click on a button of the picture: the question about unsaved
    // changes (Yes writes them, Cancel stays), then that channel's tab.
    void on_picture_region_clicked(int region);
    std::vector<std::wstring> tab_texts() const;

    // Pairing on the device (offline: in the settings), then a read.
    bool add_pairing(uint8_t type, uint16_t number);
    bool delete_pairings(const std::vector<std::pair<uint8_t, uint16_t>>& pairs);

    // The receiver's factory presets: "Preset 1: Factory Default"
    // ("Switch/Dim") and, but for the ZR, "Preset 2" ("Switch/Dim/Tc");
    // empty for other variants.
    FactoryConfig presets() const;
    std::vector<std::wstring> preset_names() const;
    // The view's buttons: Read and Write, and "set presets" (bit 2) when the
    // firmware and the variant are known, the firmware has presets (1.5 on),
    // the variant is 4, 5, 12 or 99 and the page is online.
    int button_mask() const override { return on_query_commands(); }
    // The commands the view offers: 3 (read, write), 7 with "set presets".
    int on_query_commands() const;
    bool presets_offered() const;
    // 226 "set presets": the presets offered in the factory configuration
    // dialog, the one chosen activated; the others as the framework's.
    void bus_command(int command) override;
    // 155 Write (also Yes to "apply your changes" on a tab change or a
    // picture click): the tabs are stored, then written; false when the
    // store refused or the write failed. The framework stores every tab's
    // panel; a tab change applies or drops the edits of the tab left, so
    // only the shown tab holds anything not read.
    bool on_write() { return apply_changes(); }
    // "set presets": the factory configuration dialog, the preset chosen
    // activated.
    void on_set_presets();
    // Activates preset p (0-based) behind the progress dialog, tells how it
    // went and reads the device again once it had four seconds to settle.
    bool activate_preset(int p);
    // The next free short address from `after` + 1 (wrapping past 63) that no
    // gear answers at; when every address tried up to 63 answered, the last
    // one tried; nothing when the model has none free from the start (or
    // the bus failed). Runs behind the progress dialog.
    std::optional<int> search_master_address(int after);

    // Questions of the page (the program's message box unless a test answers).
    std::function<int(const std::wstring& text, unsigned type)> ask;

    // Waits before the read after a preset (on a worker, Cancel stops it).
    std::function<void(std::chrono::milliseconds)> settle;

    // Crossline operation: the multi-line gateway whose line the page's
    // network is (null otherwise), whether its channels may run in
    // crossline operation (a gateway without the "-B" article), and the
    // gateway slot of a channel.
    std::shared_ptr<CDALINetwork> line_gateway() const;
    bool crossline_offered() const;
    zephal_receiver::crossline_slot slot_of(unsigned channel) const;
    // What each channel's tab stored last: crossline with the gateway
    // destination, or local.
    struct crossline_choice {
        bool on = false;
        uint8_t lines = 0;
        uint8_t address = 0xFE;
    };
    void set_crossline(unsigned channel, const crossline_choice& choice) { crossline_.at(channel) = choice; }
    const crossline_choice& crossline(unsigned channel) const { return crossline_.at(channel); }
    // The gateway's registers (the gateway node's register access unless a
    // test answers them).
    std::function<zephal_receiver::gateway_registers(CDALIDevice& gateway)> gateway_access;

protected:
    void on_read_skipped() override;

private:
    // The tab is about to change: false keeps the shown tab. The frame's
    // own tab change asks it too; it is answered once per change.
    bool on_tab_changing() override;
    // The tab changed: its sub-page shown, its picture, its channel read
    // when it was not yet.
    void on_tab_changed();
    // The tab's panel shown (the general page or the channel's page).
    void show_active_subpage() { CommonDeviceMainPage::create_tab_subpages(); }
    // Reads the shown tab's part of the device again (not while a read runs
    // or offline) and shows it.
    void reread_device();
    void show_tab_picture();
    // After a channel read (worker): the channel's gateway slot and entry
    // into the gateway's cache.
    void mirror_gateway(unsigned channel);
    bool readdress_confirmed_ = false;
    bool reading_for_tab_ = false;
    bool tab_change_answered_ = false;
    int shown_channel_ = -1;
    // The channel the worker reads or writes (-1 the general settings),
    // taken on the user-interface thread before it starts.
    int io_channel_ = -1;
    std::optional<int> writing_channel_;
    int channels_shown_ = -1;
    std::array<crossline_choice, 12> crossline_{};
};

// The general tab: group "Module Access Mode" (three modes and the event
// destination), group "DALI Master Access" (Enable / Disable, the address
// and its search) and group "Pairing" (the paired transmitters with Add and
// Delete). The address lists name the device at each address.
class ZephalReceiverGeneralPage : public binding_panel {
public:
    ZephalReceiverGeneralPage(ZephalReceiverProperties* page, QWidget* parent);
    // The event destination and the paired transmitters (table 254).
    static bool read_pairing_list(CDALIDevice& device, ZephalReceiver_DeviceSettings& s)
    {
        return zephal_receiver::read_pairing_list(device, s);
    }
    void load_from_settings(int context) override;
    // Master access as the radios show it; the mode only where the firmware
    // has modes and one is checked.
    bool store_to_settings(int context) override;
    void enable_controls() override;
    void disable_controls() override;
    // The address lists' texts from the page's network.
    void fill_address_combos();
    // The settings into the controls: show_master_access (the Enable /
    // Disable radios), then show_pairing (the module access mode and the
    // paired devices' list), then the controls' enabling.
    void show_settings();
    void show_master_access();
    void show_pairing();
    QTreeWidget* pairing_list() const { return list_; }
    QRadioButton* master_enable() const { return master_enable_; }
    QRadioButton* master_disable() const { return master_disable_; }
    QRadioButton* mode_master() const { return mode_master_; }
    QRadioButton* mode_event() const { return mode_event_; }
    QRadioButton* mode_slave() const { return mode_slave_; }
    QPushButton* search_button() const { return search_; }
    QPushButton* add_button() const { return add_; }
    QPushButton* delete_button() const { return remove_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // "Device Type" at 0.57 and "Pair N" at 0.30 of the list's width.
    void size_pairing_columns();
    // The address row and Search follow "Enable"; the event destination
    // follows the event mode.
    void follow_master_access();
    void follow_mode();
    void apply_enabling();
    ZephalReceiverProperties* page_;
    QGroupBox* module_group_ = nullptr;
    QRadioButton* mode_master_ = nullptr;
    QRadioButton* mode_event_ = nullptr;
    QRadioButton* mode_slave_ = nullptr;
    QWidget* event_label_ = nullptr;
    QGroupBox* master_group_ = nullptr;
    QRadioButton* master_enable_ = nullptr;
    QRadioButton* master_disable_ = nullptr;
    QWidget* address_label_ = nullptr;
    QPushButton* search_ = nullptr;
    QGroupBox* pairing_group_ = nullptr;
    QLabel* paired_label_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    bool controls_enabled_ = true;
    bool modes_offered_ = false;
    // Modes 2 and 3 (event messages) as loaded, then as the radios say.
    bool event_mode_ = false;
};

// "Device Pairing": the transmitter's kind and its pairing number; refuses
// (through ask) a missing kind and a number outside the rules.
class ZephalPairingDialog : public QDialog {
public:
    explicit ZephalPairingDialog(QWidget* parent = nullptr);
    // OK with a kind and a valid number closes the dialog.
    void on_add();
    uint8_t type() const { return type_; }
    uint16_t number() const { return number_; }
    class QComboBox* type_combo() const { return types_; }
    class QLineEdit* number_edit() const { return edit_; }
    // The chosen kind's picture (placeholder 1898).
    CPictureCtrl* picture() const { return picture_; }
    void on_type_changed();
    std::function<int(const std::wstring& text, unsigned type)> ask;

private:
    class QComboBox* types_;
    class QLineEdit* edit_;
    CPictureCtrl* picture_ = nullptr;
    uint8_t type_ = 0;
    uint16_t number_ = 0;
};

// A channel tab: the rows of channel_rows, shown as the button function and
// the commands chosen need them; a receiver in slave mode is not edited.
class ZephalReceiverPage : public binding_panel {
public:
    ZephalReceiverPage(ZephalReceiverProperties* page, QWidget* parent, unsigned channel);
    ~ZephalReceiverPage() override;
    void load_from_settings(int context) override;
    // Refuses macros in crossline operation; tells the page the choice.
    bool store_to_settings(int context) override;
    // The page's channel from / into the working copy; false for another
    // channel (each channel has its page) or when the store refuses.
    bool load_channel(int channel)
    {
        if (channel != static_cast<int>(channel_)) return false;
        load_from_settings(0);
        return true;
    }
    bool store_channel(int channel) { return channel == static_cast<int>(channel_) && store_to_settings(0); }
    unsigned channel() const { return channel_; }
    void enable_controls() override;
    void disable_controls() override;
    QRadioButton* local_button() const { return local_; }
    QRadioButton* crossline_button() const { return crossline_; }
    DALIHollinDestinationSelectPanel* gateway_destination() const { return destination_; }
    // Group "Zieladresse": lines "1:".."4:" of a kind and a number combo over
    // entries 0..3 (with "keine").
    korrel_destination_rows* destination_lines() const { return destinations_; }
    QGroupBox* power_up_group() const { return power_up_group_; }
    // The four address lines on the page's network; the local / crossline
    // radios only below a gateway line that offers crossline operation.
    void attach_address_selectors();
    // The command lists by the firmware (GOTO LAST ACTIVE LEVEL from 1.8.4)
    // and the fade lists.
    void fill_combos();
    // Shows and hides the rows by the function and commands shown: the
    // next two, in that order.
    void follow_choices();
    // The command rows of CmdX and CmdY (groups, level, fade box and list)
    // and the macro tab.
    void update_command_controls();
    // The rows of the function: staircase delay, the start command and the
    // dimming directions.
    void update_function_controls();
    // Whether the row's control is shown (tests and the layout ask).
    bool row_shown(const std::string& name) const;

private:
    void show_row(const std::string& name, bool shown);
    // The address lines locally, the gateway destination in crossline.
    void follow_operation();
    ZephalReceiverProperties* page_;
    unsigned channel_;
    void show_destinations(const ZephalReceiver_DeviceSettings* copy);
    korrel_destination_rows* destinations_ = nullptr;
    std::array<QWidget*, 4> line_labels_{};
    bool destinations_shown_ = false;
    QFrame* separator_ = nullptr;
    QGroupBox* power_up_group_ = nullptr;
    std::array<QGroupBox*, 2> command_groups_{};
    QWidget* operation_ = nullptr;
    QRadioButton* local_ = nullptr;
    QRadioButton* crossline_ = nullptr;
    DALIHollinDestinationSelectPanel* destination_ = nullptr;
    bool controls_enabled_ = true;
    // The CmdX (form 0) and CmdY (form 1) macros' parameters on tabs.
    class QTabWidget* macro_tabs_ = nullptr;
    std::unique_ptr<CMacroSettings> macros_;
    // The macro kind whose parameters form 0 or 1 shows (0: none).
    int macro_kind_shown(int form) const;
    // The sub-forms into the copy's macros of the channel.
    // False (with the message given to the page) when an editor cannot be stored.
    bool store_macros();
};

// Registers the panels and the page kind (called once at start-up).
void install_zephal_receiver_pages();
