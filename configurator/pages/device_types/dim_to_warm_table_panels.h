#pragma once
// The 16-point dim-to-warm table of DALI-2 LED dimmers (bank 5) and of DT6
// dim-to-warm gear (bank 3) as a diagram (panel 24), and the DT6 gear's
// "forward system failure level" bit (bank 2 cell 3 bit 7, panel 165).
// Both change the page's edit copy only; the page's Write sends it.
//
// Table cells 3 + 4k (CW) and 5 + 4k (WW) of point k = 0..15, 16 bits low
// byte first, 65535 = 1; complete when all 64 cells 3..66 are present.

#include <memory>
#include <utility>
#include <vector>

#include "configurator/pages/framework/panels.h"

class CPictureCtrl;
class DALI2DimmerDeviceSettings;
class DALI2MemoryBank;
class DT6_Vor2Ezir_DeviceSettings;
class QCheckBox;
class QRect;
class QSize;
class QPushButton;

namespace dim_to_warm_points {
// {WW share, CW share} of each point, 0..1.
using point_list = std::vector<std::pair<double, double>>;
// The factory table of both families.
const point_list& defaults();
bool complete(const DALI2MemoryBank& bank);
// The 16 points of a complete table.
point_list read(const DALI2MemoryBank& bank);
// Exactly 16 points go into cells 3..66 (rounded to nearest); false and
// nothing changed for another count.
bool write(DALI2MemoryBank& bank, const point_list& points);
}  // namespace dim_to_warm_points

// Where the diagram goes in its room: as wide as the room when half that
// width fits its height, else twice the height wide; ratio 2 : 1, centred.
QRect two_to_one_place(const QSize& room);

class QResizeEvent;

class Vor2Ezir_Panel : public default_panel {
public:
    static constexpr int panel_id = 24;
    Vor2Ezir_Panel(CommonDeviceMainPage* page, QWidget* parent);
    // Modified flag cleared, the host's whole width, no edit or restore
    // button without a page.
    void OnInitDialog();

    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    int get_subpage_id() const override { return panel_id; }

    // From the DALI-2 dimmer's page: the points, redrawn, not modified.
    void set_points(const dim_to_warm_points::point_list& points);
    // A point changed in the table editor: WW in the low, CW in the high 16
    // bits; an index past the table changes no point but still marks the
    // page.
    void point_changed(intptr_t index, intptr_t shares);
    // "Wiederherstellen": asks, then the factory table goes into the copy.
    void restore_defaults();
    // "Bearbeiten…": the editor of the DALI-2 dimmer's table, when its
    // library registered one (edit_table), for a complete table.
    void edit_table();

    const dim_to_warm_points::point_list& points() const { return points_; }
    CPictureCtrl* diagram() const { return diagram_; }
    // The diagram's top edge in the panel: below the buttons, or 24 pixels
    // without a page. Its room runs from there to 2 pixels above the
    // panel's bottom and 2 pixels in from either side.
    int diagram_top() const;
    QPushButton* edit_button() const { return edit_; }
    QPushButton* restore_button() const { return restore_; }

    // The question before a restore (replaceable so that a test answers it).
    std::function<int(const std::wstring& text, unsigned type)> ask;
    // The DALI-2 table editor (points, this panel); unset: "Bearbeiten…" does nothing.
    static std::function<void(const dim_to_warm_points::point_list&, Vor2Ezir_Panel&)>& edit_table_service();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void place_diagram();
    dim_to_warm_points::point_list points_;
    CPictureCtrl* diagram_ = nullptr;
    QWidget* room_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* restore_ = nullptr;
};

class d2Vor2Ezir_forward_sysfail : public default_panel {
public:
    static constexpr int panel_id = 165;
    d2Vor2Ezir_forward_sysfail(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }

    QCheckBox* forward = nullptr;
};

// Registers the panels 24 and 165.
void register_dim_to_warm_panels();
