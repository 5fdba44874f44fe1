#pragma once
// The page of the three-channel 0-10 V converter (page kind 29). Its tabs
// follow the operating mode of the edit copy: "Allgemein" with the mode on
// firmware that has modes, then one "Channel n" tab per input, or
// "Balance&&Dim", or "Colour&&Dim". A tab whose values differ between the
// device's settings and the edit copy shows "*" before its caption.
//
// Read runs the framework's identification read and then the converter's
// own read (version, mode, one table per input); Write sends the edit copy
// through the converter's I/O: the mode when it is known, then every value
// of each input's table, and the copy becomes the device's settings.

#include <functional>
#include <string>
#include <vector>

#include "configurator/catalogue/pictures.h"
#include "configurator/pages/framework/main_page.h"

class CDALIDevice;
class _3x0_10v_DALI_DeviceSettings;

// What a tab shows: 0 the general panel, 1 the channel panel of input
// `index`, 2 the balance and dim panel, 3 the colour and dim panel.
struct three_channel_tab {
    int kind = 0;
    int index = 0;
    std::wstring caption;
    int panel_id = 0;
    bool operator==(const three_channel_tab&) const = default;
};
// The tabs of a device: has_modes (feature 85), the mode as the page takes
// it (1 while not known) and the input count.
std::vector<three_channel_tab> three_channel_tabs(bool has_modes, int mode, int channel_count);

// The sub-page ids of the page's panels (the framework makes the panels by id).
namespace three_channel_panel_id {
inline constexpr int general = 29000;
inline constexpr int first_channel = 29001;  // 29001..29003
inline constexpr int balance = 29004;
inline constexpr int colour = 29005;
}  // namespace three_channel_panel_id

class _3x0_10VDALI_DevicePage : public CommonDeviceMainPage {
public:
    static constexpr int page_kind = 29;
    static constexpr int template_id = 426;

    explicit _3x0_10VDALI_DevicePage(QWidget* parent = nullptr);

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // The panels stand 5 pixels in from the tab control's left edge and 1.8
    // times the height of "|Qjf|" (in the picture library's font) down
    // from its top.
    QPoint tab_panel_offset(const DeviceSubpageInterface&) const override { return text_height_offset(5, 1.8, &picture_library_font()); }
    int do_read_device() override;
    int do_write_device() override;
    int do_write_all_device() override { return do_write_device(); }
    void refresh_page() override;
    // A failed read leaves the edit copy as it was: the panels, disabled,
    // go on showing it, the tabs that differ from the device keep their
    // "*", and only a read that succeeded refreshes the page.
    bool keeps_edits_after_failed_read() const override { return true; }
    bool refresh_after_failed_read() const override { return false; }
    bool on_tab_changing() override;
    // Leaving a changed page asks whether to apply the changes, Yes or No:
    // Yes writes the device, No drops the edits.
    unsigned close_question_buttons() const override { return MB_YESNO; }
    int ask_close_question(const std::wstring& text, unsigned type) override { return ask(text, type); }
    // The question (replaceable so that a test answers it); IDYES or IDNO.
    std::function<int(const std::wstring& text, unsigned type)> ask;
    void on_read_finished() override;
    void show_current_tab() override;

    // The device's settings as the converter's; std::runtime_error "missing
    // selected device" or "missing device settings" otherwise.
    _3x0_10v_DALI_DeviceSettings& strict_settings() const;
    // The tabs shown now, and the captions as they read (with "*").
    const std::vector<three_channel_tab>& shown_tabs() const { return tabs_; }
    std::vector<std::wstring> tab_captions() const;
    // Builds the tab list again from the edit copy, keeping the tab shown
    // when it is still there; the input-function lists are filled anew for
    // new tabs or with refill_lists.
    void rebuild_tabs(bool refill_lists);
    void update_markers();
    // Shows the tab of that kind and index (the first tab when there is none).
    void select_tab(int kind, int index);
    // The device's picture with input k marked (0: none marked); the
    // catalogue's device picture.
    std::function<shared_picture(CDALIDevice&, int k)> input_picture = [](CDALIDevice& device, int k) {
        shared_picture out;
        get_device_picture(out, device, k);
        return out;
    };

protected:
    bool event(QEvent* event) override;
    void on_read_skipped() override;

private:
    // The current panel into the edit copy; false when it refuses.
    bool store_current_tab();
    void place_input_pictures(CDALIDevice& device, int inputs);
    void show_input_picture();
    std::vector<three_channel_tab> tabs_;
};

// Registers the panels and the page kind (called once at start-up).
void install_three_channel_pages();
