#pragma once
// The main window: the networks of the document as a tree, the offline-start
// choices while there is no network, and the program's menu commands.

#include <QMainWindow>
#include <memory>

class QTreeWidget;
class QGroupBox;
class QLabel;
class CDALIPresdanDoc;
class application_messages;

class presdan_main_window : public QMainWindow {
public:
    presdan_main_window(CDALIPresdanDoc& doc, application_messages& messages);

    void rebuild_tree();
    void show_offline_start_options(bool show);
    void select_network(uint32_t node_id);
    void show_update_notice();

private:
    void build_menus();
    void export_networks();
    void choose_language(int id);
    void show_about_box();

    CDALIPresdanDoc& doc_;
    application_messages& messages_;
    QTreeWidget* tree_ = nullptr;
    QGroupBox* offline_start_ = nullptr;
    QLabel* update_notice_ = nullptr;
};
