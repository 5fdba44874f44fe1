#pragma once
// The panel contract of the device pages. A main device page shows one panel
// per tab; a modular panel lays out child panels made by id from the panel
// registry (configurator/app/panel_registry.h). Every panel is a widget and a
// DeviceSubpageInterface: the page loads it from the device's edit copy of
// the settings, asks it to store its controls back, enables and disables it
// around bus work, and reads its modified flag.

#include <QEvent>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "configurator/pages/framework/panel_registry.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/window_notice.h"

class BaseDeviceSettings;
class CDALIDevice;
class CDALINetwork;
class CommonDeviceMainPage;
class DALITP2_DeviceSettings;
class DALI2DimmerDeviceSettings;
class DALI2_RM_DeviceSettings;
class DALIZR_NFCDeviceSettings;
class DT6_Vor2Ezir_DeviceSettings;

// The TP2 touch panel's edit copy of the settings (sharing ownership with
// the device's) and the page's device.
struct tp2_context {
    std::shared_ptr<DALITP2_DeviceSettings> settings;
    std::shared_ptr<CDALIDevice> device;
};

// The relay module's edit copy of the settings (null for settings of
// another class) and the page's device.
struct rm_settings_view {
    DALI2_RM_DeviceSettings* settings = nullptr;
    std::shared_ptr<CDALIDevice> device;
};

// The multi-controller radio receiver's edit copy of the settings (null for
// settings of another class) and the page's device.
struct zr_nfc_settings_view {
    DALIZR_NFCDeviceSettings* settings = nullptr;
    std::shared_ptr<CDALIDevice> device;
};

// A page message sent between panels, pages and popups.
using page_notice = window_notice;

class DeviceSubpageInterface {
public:
    explicit DeviceSubpageInterface(CommonDeviceMainPage* page) : parent_page(page) {}
    virtual ~DeviceSubpageInterface() = default;

    virtual void update_device_view() {}
    virtual void build_controls(int panel_id) { (void)panel_id; }
    virtual void load_from_settings(int context) { (void)context; }
    // False refuses (the panel has added a store error to its page).
    virtual bool store_to_settings(int context)
    {
        (void)context;
        return true;
    }
    virtual void disable_controls() {}
    virtual void enable_controls() {}
    virtual void show(bool on);
    virtual int get_subpage_id() const { return static_cast<int>(simple_panel_id); }
    // The item the panel has selected (a button, a channel) for the device
    // picture to highlight; false when none.
    virtual bool get_selected_item(int& item)
    {
        (void)item;
        return false;
    }
    virtual void set_active(bool on) { (void)on; }
    virtual void select_item(intptr_t item) { (void)item; }
    // The panel's window.
    virtual QWidget* widget() = 0;

    // ---- panel services ----
    // The page's device, empty without one.
    std::shared_ptr<CDALIDevice> get_device() const;
    // The page's device; throws std::runtime_error when the page shows none.
    std::shared_ptr<CDALIDevice> selected_device() const;
    std::shared_ptr<CDALINetwork> get_network() const;
    // The edit copy the panels show and change (the device's, else the
    // network's); null without settings.
    BaseDeviceSettings* get_device_settings() const;
    // The TP2 touch panel's settings and the page's device: both empty
    // without a parent page or device, the settings alone empty when the
    // device's are of another class.
    tp2_context get_tp2_context() const;
    // The page's edit copy as DT6 dim-to-warm settings, sharing ownership
    // with the device's pointer to that copy, and the page's device (kept by
    // the caller for the time of its work); both empty for any other class,
    // without a device and on an exception in the lookup.
    std::pair<std::shared_ptr<DT6_Vor2Ezir_DeviceSettings>, std::shared_ptr<CDALIDevice>>
    get_dt6_vor2ezir_settings() const;
    // The page's edit copy as DALI-2 dimmer settings; null for another class.
    DALI2DimmerDeviceSettings* get_dali2_dimmer_settings() const;
    // The page's edit copy as relay module settings and the page's device:
    // both empty without a parent page or device, the settings alone empty
    // when the device's are of another class.
    rm_settings_view get_rm_settings() const;
    // The page's edit copy as the radio receiver's settings and the page's
    // device: both empty without a parent page or device, the settings alone
    // empty when the device's are of another class.
    zr_nfc_settings_view get_zr_nfc_settings() const;
    // Sets the modified flag; with notify, the "modified" notice carrying
    // wparam and lparam goes to the next panel or page above this one.
    void mark_modified(bool notify, intptr_t wparam = 0, intptr_t lparam = 0);
    // The user changed a value: sets the flag and tells the page.
    void notify_modified() { mark_modified(true, 0, 0); }
    // Whether the window moved since the last call.
    bool has_moved();
    // The panel's width fitted to the room its host gives: width code 1..12
    // twelfths of it, negative the room right of the panel's left edge,
    // others all of it; a stretch control (id above 0) fills the panel less
    // 4 dialog units on each side.
    void fit_panel_width(int width_code, int stretch_control_id = 0);
    // The control fills the panel less the margin (the panel's own dialog
    // units) on every side; false without the control.
    bool fill_panel_with_control(int control_id, int margin);
    // Throws DCException(-1001) when the page has no network.
    std::shared_ptr<CDALINetwork> get_network_or_throw() const;
    uint32_t get_device_id() const;
    // Whether the panel is the one of the selected tab of its page.
    bool is_current_panel() const;
    bool is_on_current_tab() const { return is_current_panel(); }
    // Whether a panel with that sub-page id holds this one (itself counted).
    bool is_inside_subpage(int subpage_id) const;
    // The page's dialog units; -1 without a page.
    int dialog_units_to_pixels_x(int units) const;
    int dialog_units_to_pixels_y(int units) const;
    // The window's own dialog units, as the free helpers give them (kept
    // visible beside the page's form above).
    static int dialog_units_to_pixels_x(const QWidget* window, int units) { return ::dialog_units_to_pixels_x(window, units); }
    static int dialog_units_to_pixels_y(const QWidget* window, int units) { return ::dialog_units_to_pixels_y(window, units); }

    CommonDeviceMainPage* parent_page;
    bool modified = false;
    bool shown = false;
    unsigned registry_id = 0;

private:
    QRect last_rect_{-1, -1, -1, -1};
};

// One entry of a row laid out by layout_control_rows: bits 0-15 of flags
// the weight (0 keeps the control's width; the row's total is taken modulo
// 256), bits 20-23 the vertical placement mode, bit 31 the row's height for
// the control; the gap before it (pixels, or dialog units); the control's
// id (-1 a spacer; 0 or below no control).
struct control_row_entry {
    uint32_t flags = 0;
    int32_t gap = 0;  // layout_value
    int32_t control_id = 0;
};
// Lays the row's controls out over the row rectangle by their weights; out
// becomes the rectangle they cover. Without a dialog out is empty. The one
// weighted row layout of the pages: a single row of a few controls is laid
// out with it too (the slave sensor input rows are Qt layouts instead).
layout_rect& layout_control_rows(layout_rect& out, QWidget* dialog, const std::vector<control_row_entry>& entries,
                                 const layout_rect& row);
// A plain child dialog fitted to its parent's width (less 5 dialog units
// on each side, and 4 more with the extra margin) by the width code.
void fit_dialog_to_parent_width(QWidget* dialog, int width_code, int stretch_control_id, bool extra_margin);
// Fits the panel to its host's width by the width code now and again each
// time the host is resized (fit_panel_width), so that a panel laid out by
// Qt keeps the width its code gives it. Such a panel answers its own width
// as its preferred one, so that the modular panel does not narrow it to
// what its controls ask for. Called again, the panel follows the new code.
void keep_panel_fitted_to_host(DeviceSubpageInterface& panel, int width_code, int stretch_control_id = 0);

// A panel widget.
class panel_base : public QWidget, public DeviceSubpageInterface {
public:
    panel_base(CommonDeviceMainPage* page, QWidget* parent);
    QWidget* widget() override { return this; }

protected:
    bool event(QEvent* event) override;
    // From now on the panel's own enabling and disabling (its window's or a
    // parent's) calls enable_controls or disable_controls.
    void follow_window_enable() { follows_window_enable_ = true; }
    // A child panel's "modified" notice with its two values; by default the
    // panel marks itself modified and tells its own parent (values 0, 0).
    virtual void on_child_modified(intptr_t wparam, intptr_t lparam);

private:
    bool follows_window_enable_ = false;
};

// A simple panel of a modular panel; its id query answers 33 and the
// registry id is kept in registry_id, set by the factory that made it (one
// class can then serve several panel ids). It keeps no placement fields: its Qt
// layout places its controls and follows the host's size.
class default_panel : public panel_base {
public:
    using panel_base::panel_base;
};

// Layout flags of a panel entry.
namespace panel_flag {
inline constexpr uint32_t order_mask = 0xFF;
inline constexpr uint32_t stay_in_row = 0x2000;
inline constexpr uint32_t new_line_under = 0x4000;
inline constexpr uint32_t new_row = 0x8000;
}  // namespace panel_flag

struct panel_entry {
    int32_t id;
    uint32_t flags;
};

// A panel shared by several page families whose host words it for its own
// place: the caption of its option with the host's width code, and the
// texts of its information hint with the balloon's layout value.
class host_worded_panel {
public:
    virtual ~host_worded_panel() = default;
    virtual void set_caption(const std::wstring& text, int width_code) = 0;
    virtual void set_hint(const std::wstring& title, const std::wstring& text, float layout_factor) = 0;
};

// The template most modular pages are made on: an empty child frame of
// 414 x 128 dialog units in Segoe UI 9 that the panels are laid out in.
inline constexpr dialog_template modular_page_template{491, 414, 128, L"Segoe UI", 9};

class base_modular_device_panel : public panel_base {
public:
    base_modular_device_panel(CommonDeviceMainPage* page, QWidget* parent);
    ~base_modular_device_panel() override;

    virtual void get_panel_list(std::vector<panel_entry>& list) = 0;
    // The same list under the names the page families ask for it by.
    void get_page_panels(std::vector<panel_entry>& list) { get_panel_list(list); }
    void get_sub_panel_list(std::vector<panel_entry>& list) { get_panel_list(list); }
    void get_panel_layout(std::vector<panel_entry>& list) { get_panel_list(list); }

    // Throws std::runtime_error "unknown panel!" for an id without factory.
    std::shared_ptr<DeviceSubpageInterface> get_or_create_panel(int id);
    void layout();

    void update_device_view() override;
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void show(bool on) override;
    int get_subpage_id() const override { return subpage_id; }
    void set_active(bool on) override;
    void disable_controls() override;
    void enable_controls() override;

    const std::vector<panel_entry>& listed() const { return panel_list_; }
    const std::map<int, std::shared_ptr<DeviceSubpageInterface>>& created() const { return panels_; }

    int subpage_id = static_cast<int>(simple_panel_id);
    int load_context = -1;

protected:
    bool event(QEvent* event) override;
    // Called once a child has been made (before it is laid out or loaded),
    // so that the host can adapt a shared panel to its page.
    virtual void child_created(int id, DeviceSubpageInterface& child);

private:
    std::vector<panel_entry> panel_list_;
    std::map<int, std::shared_ptr<DeviceSubpageInterface>> panels_;
};

// The device's identity as a panel of modular pages (panel id 2): the
// header's fields plus the GTIN, the DALI version, the device kind and the
// brand picture; without a device it describes the page's network node.
// Set changes the short address through the owner page (a swap when another
// device holds the chosen address); a double click on the firmware version
// opens the firmware dialog (with the left Ctrl key: for every device).
class DeviceInfoPanel : public panel_base {
public:
    static constexpr int panel_id = 2;
    DeviceInfoPanel(CommonDeviceMainPage* page, QWidget* parent);

    void update_device_view() override;
    void load_from_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;
    int get_subpage_id() const override { return panel_id; }

    // value = major << 16 | minor << 8 | build; the build as the header
    // shows it (with_build), but only when it is neither 0 nor 0xFF.
    void set_firmware_version(int version24, bool with_build);
    void apply_selected_address();
    void open_firmware_update(bool all_devices);

    // Each load takes it from the host page's extended mode.
    bool composite = false;

    class QLabel* name_label() const { return name_; }
    class QLabel* article_label() const { return article_; }
    class QLabel* manufacturer_label() const { return manufacturer_; }
    class QLabel* serial_label() const { return serial_; }
    class QLabel* firmware_label() const { return firmware_; }
    class QLabel* device_types_label() const { return types_; }
    class QLabel* dali_version_label() const { return dali_version_; }
    class QLabel* kind_label() const { return kind_; }
    class QLabel* brand_picture() const { return brand_; }
    class QLineEdit* gtin_edit() const { return gtin_; }
    class QComboBox* address_combo() const { return address_; }
    class QPushButton* set_button() const { return set_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill_address_list(const CDALIDevice* device);
    void on_address_selected();
    std::shared_ptr<CDALIDevice> shown_node() const;

    QLabel *name_ = nullptr, *article_ = nullptr, *manufacturer_ = nullptr, *serial_ = nullptr, *firmware_ = nullptr,
           *types_ = nullptr, *dali_version_ = nullptr, *kind_ = nullptr, *kind_caption_ = nullptr,
           *address_caption_ = nullptr, *brand_ = nullptr;
    QLineEdit* gtin_ = nullptr;
    QComboBox* address_ = nullptr;
    QPushButton* set_ = nullptr;
};

// The panel's DALI version text of the version byte ("unknown" when it was
// not read).
std::wstring dali_version_text(const CDALIDevice& device);
// The panel's production tip ("Year: …\nWeek: …\nHW: …"), empty for other
// makers' devices or without a known week; none (the tip keeps its text)
// for the bank-dated types while a bank-0 cell they need is not known.
std::optional<std::wstring> panel_production_text(const CDALIDevice& device);
void register_device_info_panel();

// The empty page the page host places behind the device pages.
// The forms placed on it fill it; it asks for the room of the one shown.
class CommonBackPanel : public QWidget {
public:
    explicit CommonBackPanel(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
};

// What the advanced power-up panels of control devices share: a group box
// "Power Up" with the caption "Actions After Power Up:" above a command
// selection that offers DALI and Korrel commands (the derived panel loads
// and stores them).
class base_adv_powerup_panel : public panel_base {
public:
    base_adv_powerup_panel(CommonDeviceMainPage* page, QWidget* parent);
    void enable_caption(bool on);
    // Collapsed, the command selection gets 2.1 times its own height.
    void layout(bool expanded);
    class CommandSelectionPanel* command_panel() const { return command_panel_; }
    QWidget* command_area() const;

private:
    class QGroupBox* box_ = nullptr;
    class QLabel* caption_ = nullptr;
    class CommandSelectionPanel* command_panel_ = nullptr;
};
