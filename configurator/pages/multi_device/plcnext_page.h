#pragma once
// The page of a PLCnext controller node: the controller's identification
// (model, maker, serial number, revisions) read through the bus server each
// time the page is shown, its network address and picture. Nothing to edit,
// no Read or Write buttons.

#include <QPointer>

#include <memory>

#include "configurator/pages/framework/page_base.h"

class CPictureCtrl;
class PhoenixContactPLCNext;
class QLabel;

// A BaseDevicePage, not a bare BasePage: the page host makes and binds its
// pages by page kind as device pages (activate with the tree item's node),
// the bus-update bar asks them for their buttons and its read is theirs.
class plc_next_page : public BaseDevicePage {
public:
    static constexpr int page_kind = 43;
    static constexpr int dialog_template = 480;

    explicit plc_next_page(QWidget* parent = nullptr);

    // property_page: the bus-update bar offers no buttons.
    int button_mask() const override { return 0; }
    void bus_command(int) override {}

    // BaseDevicePage: binds the page to the selected controller node.
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // After the page was bound to the selected controller node.
    bool OnSetActive();
    // The page's read: refresh_plcnext_page.
    void read_device() override;
    // Reads the identification on a worker (the bus's I/O token held); the
    // page shows it once the read has ended.
    void refresh_plcnext_page();
    // Shows what the node's settings hold (nothing before a first read).
    void refresh_page() override;
    void disable_controls() override {}
    void enable_controls() override {}

    std::shared_ptr<PhoenixContactPLCNext> node() const { return node_; }
    // Whether a read runs now.
    bool reading() const { return reading_; }
    // The value label of a dialog item id (1430, 1418, 1419, 2061, 1428,
    // 1429, 1417), null for others.
    QLabel* value_label(int id) const;
    CPictureCtrl* picture() const { return picture_; }

    // Program-wide and one-shot: set when a read changed the controller's
    // connection and asked the application to refresh the views; the next
    // refresh_plcnext_page clears it, and reads nothing when it is for the
    // same controller (the refresh binds the page to it anew). A page of
    // another controller reads as usual: the refresh may leave the page as
    // it is and the flag set, and the controller the user picks next would
    // then be shown without ever being read (its labels stay empty).
    static bool plcnext_refresh_pending;
    static std::weak_ptr<PhoenixContactPLCNext> plcnext_refresh_pending_for;

private:
    void show_identification();

    std::shared_ptr<PhoenixContactPLCNext> node_;
    CPictureCtrl* picture_ = nullptr;
    QLabel* model_ = nullptr;
    QLabel* maker_ = nullptr;
    QLabel* serial_ = nullptr;
    QLabel* address_ = nullptr;
    QLabel* revision_ = nullptr;
    QLabel* hardware_ = nullptr;
    QLabel* software_ = nullptr;
    bool reading_ = false;
};

// The page host shows the page for PLCnext controller nodes (page kind 43).
void install_plcnext_page();
