#pragma once
// Two-level destination rows: a primary combo box picks the kind of
// destination from a list of prim_secondary_choice records (none, broadcast,
// a group, an address, or the record's own choices) and a secondary combo
// box picks which group or address, from the owner device's network. A row
// keeps its own copy of the list; a change of either combo is sent to the
// panel that holds the row as the framework's "modified" notice. dali_generic_prim_sec_panel
// holds up to ten such rows and exchanges one {number, kind} pair per row.

#include <QWidget>

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "configurator/pages/framework/static_tables.h"

class CDALIDevice;
class CDALINetwork;
class QComboBox;
class QGroupBox;
class QLabel;
class QResizeEvent;

// A widget that is no panel but takes the "modified" notices of the rows
// inside it itself (and passes them on to its own holder): a row's notice
// stops at the first such widget or panel above it.
class row_notice_holder {
public:
    virtual ~row_notice_holder() = default;
};

class prim_secodary_data_panel : public QWidget {
public:
    explicit prim_secodary_data_panel(QWidget* parent);

    // Copies the list, fills the primary combo in list order and selects
    // the stored values again (none when the list does not carry them).
    void set_items(std::span<const prim_secondary_choice> items, std::shared_ptr<CDALIDevice> owner);
    // The network the group and address entries come from, ahead of the
    // owner's own (for rows that name destinations on a chosen network).
    void set_network(const std::shared_ptr<CDALINetwork>& network) { network_ = network; }
    // Selects a stored destination: the primary entry with that item data,
    // then the secondary entry with that number.
    void set_choice(int primary_value, int secondary_value);
    // -1 for a combo with nothing selected; always true.
    bool get_choice(int& primary_value, int& secondary_value) const;
    // The same under the names the page families call.
    void select_items(int primary_value, int secondary_value) { set_choice(primary_value, secondary_value); }
    bool get_selection(int& primary_value, int& secondary_value) const { return get_choice(primary_value, secondary_value); }
    void set_caption(const QString& text);
    void layout_to_width(int width);
    void enable_controls();
    void disable_controls();

    QComboBox* primary() const { return primary_; }
    QComboBox* secondary() const { return secondary_; }
    QLabel* caption() const { return caption_; }
    const std::vector<prim_secondary_choice>& items() const { return items_; }

private:
    // Steps 3 and 4 of the fill: the secondary entries of the primary value.
    void fill_secondary(int primary_value, int secondary_value);
    void primary_changed();
    void notify_parent();
    std::shared_ptr<CDALINetwork> network() const;

    std::vector<prim_secondary_choice> items_;
    std::weak_ptr<CDALIDevice> owner_;
    std::weak_ptr<CDALINetwork> network_;
    int stored_primary_ = -1;
    int stored_secondary_ = -1;
    bool enabled_ = true;
    QLabel* caption_ = nullptr;
    QComboBox* primary_ = nullptr;
    QComboBox* secondary_ = nullptr;
};

// One row's destination: the secondary number and the primary item data.
struct destination_row_value {
    int number = -1;
    int kind = -1;
    bool operator==(const destination_row_value&) const = default;
};

class dali_generic_prim_sec_panel : public QWidget {
public:
    static constexpr int max_rows = 10;
    explicit dali_generic_prim_sec_panel(QWidget* parent);

    // Up to ten rows, each with its own copy of the list; earlier rows go.
    void create_rows_from_list(int count, std::span<const prim_secondary_choice> items,
                               std::shared_ptr<CDALIDevice> owner, int width = 0);
    // Applied only when there is one value per row.
    // The same with captions: none for a single row, else the row's index
    // ("0" .. "9"); margins in dialog units; the rows' owner stays the one
    // given before unless another is given.
    void create_rows(int count, std::span<const prim_secondary_choice> items, int width, int left_margin = 0,
                     int top_margin = 0, std::shared_ptr<CDALIDevice> owner = nullptr);
    // The rows made last laid out again for another width and margins (in
    // dialog units), their values kept; the panel takes the rows' height.
    void lay_out_rows(int width, int left_margin, int top_margin);
    void build_rows(int count, std::span<const prim_secondary_choice> items, int width,
                    std::shared_ptr<CDALIDevice> owner = nullptr)
    {
        create_rows(count, items, width, 0, 0, std::move(owner));
    }
    bool set_row_values(const std::vector<destination_row_value>& values);
    bool get_row_values(std::vector<destination_row_value>& values) const;
    // Fills every row again from its list (after the network changed); an
    // owner given becomes the rows' owner, whose network they then list.
    void refresh_rows(std::shared_ptr<CDALIDevice> owner = nullptr);
    void enable_rows();
    void disable_rows();

    int row_count() const { return static_cast<int>(rows_.size()); }
    prim_secodary_data_panel* row(int index) const { return rows_.at(static_cast<size_t>(index)); }
    // Group box 1602, kept at the panel's size less the frame on each side.
    QGroupBox* group_box() const { return group_box_; }
    bool has_group_box() const { return has_group_box_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit_group_box();
    // The group box's distance from every edge of the panel.
    int group_box_inset() const;

    std::vector<prim_secodary_data_panel*> rows_;
    QGroupBox* group_box_ = nullptr;
    bool has_group_box_ = false;
    std::weak_ptr<CDALIDevice> owner_;
};
