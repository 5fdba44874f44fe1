#pragma once
// "Firmware Updates Selection": the tabs of the networks and the ticked
// device list over fw_update_device_selection_model.

#include <QDialog>

#include "configurator/firmware/device_selection_model.h"

class QTabBar;
class QTreeWidget;

class fw_update_device_selection_dialog : public QDialog {
    Q_OBJECT
public:
    fw_update_device_selection_dialog(DALINetworkList& networks, const fw_selection_map& selection,
                                      QWidget* parent = nullptr);
    const fw_selection_map& selection() const { return model_.selection(); }
    QTabBar* tabs() const { return tabs_; }
    QTreeWidget* device_list() const { return list_; }

private:
    void show_rows();

    fw_update_device_selection_model model_;
    QTabBar* tabs_ = nullptr;
    QTreeWidget* list_ = nullptr;
    bool filling_ = false;
};
