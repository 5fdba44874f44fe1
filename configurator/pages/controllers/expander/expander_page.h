#pragma once
// The page of the DALI-1 bus expander (page kind 31): the gear-levels page
// (groups written at once, the 16 scene levels, the DALI levels and fades,
// the direct commands) with the expander's three options of its bank 3 below
// it: what it does with the secondary line when the primary line fails
// (feature 93), the repetition of the last direct arc power command
// (feature 94) and the blocking of broadcast arc power commands (feature
// 95). The controls edit a page copy of the device's
// Expander_DeviceSettings; Read fills it, Write stores the controls into it,
// sends it through the expander's I/O on the page's worker and gives it to
// the device's settings when the write succeeded.

#include <optional>
#include <string>

#include "configurator/pages/device_info/gear_levels_page.h"
#include "configurator/settings/expander_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace expander_page_values {

// The repetition period a ticked box and its text give; the message of a
// refused text.
struct repeat_period {
    std::optional<uint8_t> seconds;
    std::wstring message;
};
repeat_period parse_repeat_period(const std::wstring& text);

}  // namespace expander_page_values

class DALIExpanderPage : public gear_levels_page {
public:
    static constexpr int page_kind = 31;
    static constexpr int template_id = 307;

    explicit DALIExpanderPage(QWidget* parent = nullptr);
    ~DALIExpanderPage() override;
    // The page's own part of the set-up: the fade rate's range, the device
    // picture beside the identity header (which starts at the
    // group box's left edge), and the expander's option rows
    // (the six primary fail modes from strings 724..729).
    void OnInitDialog();

    void read_device() override;
    void write_device() override;
    int do_read_device() override;
    int do_write_device() override;
    void on_read_skipped() override;
    void refresh_page() override;
    // An activation read that failed leaves the controls as it left them
    // (off): one page serves every expander, and a refresh would bring back
    // the held settings of a device that does not answer, ready to be written.
    bool refresh_after_failed_read() const override { return false; }
    void disable_controls() override;
    void enable_controls() override;
    void write_from_controls() override;
    // Activation and Read (the bus bar's command) end by posting the page
    // its repaint message, as Write and the write on leaving do.
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    void bus_command(int command) override;
    // Any scene box: each scene's edit follows its box (MASK when unticked).
    void on_scene_box_clicked();
    // Any group button: the 16 buttons' mask goes to the device at once.
    void on_group_button_clicked();
    // Leaving with changes: Yes stores and writes them; a store the page
    // refuses keeps the changes and the user on the page.
    bool query_close() override;

    // The page device's settings; std::runtime_error "missing selected
    // device" without a device, "missing device settings" for another class.
    Expander_DeviceSettings& get_expander_settings() const;
    // The controls into the page copy; false (after its message) refuses the write.
    bool store_controls();

    Expander_DeviceSettings page_copy;
    QLabel* fail_mode_label = nullptr;    // 1904
    QComboBox* fail_mode = nullptr;       // 1903
    QCheckBox* broadcast_blocked = nullptr;  // 1581
    QCheckBox* repeat = nullptr;          // 1579
    QLabel* repeat_label = nullptr;       // 2703
    QLineEdit* repeat_period = nullptr;   // 1066
    QLabel* repeat_unit = nullptr;        // 1496
    // The device picture (over 1205), renewed after each read.
    static constexpr int picture_width_units = 60, picture_height_units = 45;
    class CPictureCtrl* picture = nullptr;

protected:
    void take_groups(uint16_t mask) override;
    // A device of type id 254 leaves its read scene rows as they stand.
    bool keeps_scene_rows() const override;
    void show_scenes_unknown() override;
    // Scenes in whole percent: shown rounded, an entry read as a whole
    // number (what follows the number is not read; no number reads as 0).
    QString scene_text(uint8_t level) const override;
    std::optional<uint8_t> scene_level(const std::wstring& text) const override;

private:
    void enable_parameter_rows(bool on);
    void build_rows();
    void update_repeat_controls();
    bool supports(int feature) const;
};

void install_expander_page();
