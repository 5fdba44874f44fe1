#pragma once
// One listener record of the softstart devices: the destination the device
// listens to (none, broadcast or a group) and how scene recalls there are
// taken (as On, as Off, ignored, or by two scene masks). The softstart page
// shows three of these panels and hands each its six-byte record.
//
// Record: byte 0 destination (0 none, 255 broadcast, 0x81 + 2g group g),
// bytes 1-2 the scenes taken as On and bytes 3-4 those taken as Off (16-bit
// masks, low byte first), byte 5 zero.

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class click_hint_pic;
class base_popup_dialog;
class QGroupBox;

// The two scene masks the advanced interpretation edits.
struct sniffer_scene_masks {
    uint16_t on = 0;
    uint16_t off = 0;
};

// The popup that edits the two masks (the scene-interpretation popup of the
// scene pages): set_value and get_value take a sniffer_scene_masks; its
// notice 1181 tells the panel of a change. Unfilled: the button shows
// nothing and the masks of the record stay as they are.
struct sniffer_panel_services {
    std::function<base_popup_dialog*(QWidget* owner)> make_interpretation_popup;
};
sniffer_panel_services& sniffer_panel_hooks();

class SnifferConfigPanel : public QWidget {
public:
    static constexpr int template_id = 461;
    using record = std::array<uint8_t, 6>;
    enum interpretation : int { as_on = 0, as_off = 1, ignored = 2, advanced = 3 };

    SnifferConfigPanel(int number, QWidget* parent);
    ~SnifferConfigPanel() override;

    // The group's caption with the panel number, both lists filled, the
    // hint picture square at the height of the interpretation list.
    void OnInitDialog();

    // Shows a listener record; fills one from the controls (always true).
    void set_record(const record& r);
    bool get_record(record& out) const;
    // The same under the names the softstart panel calls.
    void set_destination(const record& r) { set_record(r); }
    bool get_destination(record& out) const { return get_record(out); }
    // Enabling and disabling are one walk over the four controls, so one
    // operation takes the state.
    void set_controls_enabled(bool on);

    bool modified() const { return modified_; }
    QComboBox* destination() const { return destination_; }
    QComboBox* interpretation_box() const { return interpretation_; }
    click_hint_pic* hint() const { return hint_; }
    QLabel* interpretation_label() const { return label_; }
    sniffer_scene_masks masks() const { return masks_; }
    // What the popup reported (also what a test stands in for it with).
    void masks_edited(sniffer_scene_masks masks);

protected:
    bool event(QEvent* event) override;

private:
    void update_visibility();
    void user_changed();
    void open_popup();
    // The popup of the two masks, made on first use (none without the hook).
    base_popup_dialog* interpretation_popup();

    int number_;
    record record_{};
    // The record's destination is none the panel offers; it is handed back
    // unchanged until the user edits the panel. Read back as all zero it
    // would switch the device's listener off on the next write of the page
    // without the user having changed anything (and the panel would claim
    // "Deaktiviert" for a listener that is not).
    bool unknown_destination_ = false;
    bool modified_ = false;
    sniffer_scene_masks masks_;
    QGroupBox* group_ = nullptr;
    QComboBox* destination_ = nullptr;
    QComboBox* interpretation_ = nullptr;
    QLabel* label_ = nullptr;
    click_hint_pic* hint_ = nullptr;
    base_popup_dialog* popup_ = nullptr;
};
