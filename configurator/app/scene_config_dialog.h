#pragma once
// The scene configuration dialog ("Scenes configuration"): one set of 16
// DALI scenes with their levels and device-type-8 colours, read from one
// gear, stored at a destination, previewed live and kept in scene-set files.
//
// Reads and stores run on a worker behind a progress dialog with Cancel and
// hold the bus's I/O token for the whole transfer; the live preview sends
// from its own worker, each preview under the token, so that its DTR loads
// never fall between the frames of a transfer.

#include <QDialog>

#include <array>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "configurator/app/scene_config.h"

class CDALINetwork;
class CPictureCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabBar;
class QTimer;
class RGBColourPicker;
class XYColourPicker;

class SceneConfigDialog : public QDialog {
public:
    SceneConfigDialog(std::shared_ptr<CDALINetwork> network, QWidget* parent);
    ~SceneConfigDialog() override;

    scene_mode mode() const { return mode_; }
    void set_mode(scene_mode mode);
    void select_scene(int scene, bool open_picker = false);
    scene_destination destination() const;

    // The buttons.
    void read_selected_scene();
    void read_all_scenes();
    void store_selected_scene();
    void store_all_scenes();
    void clear_scenes();
    void save_file();
    void load_file();
    // The preview now (what the timer does when it fires).
    void preview_now();
    // Frames the preview worker has sent (for the status of a run).
    int previews_sent() const;

    // Replaced by tests: the file names, the questions and the messages.
    std::function<std::filesystem::path(bool open)> prompt_file;
    std::function<bool(const std::wstring& text)> ask_yes_no;
    std::function<void(const std::wstring& text, bool error)> show_message;

    // The controls (rows 0..6: level, R/Tc/X, G/Y, B, W, A, F).
    struct row {
        QLabel* label = nullptr;
        QSlider* slider = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* unit = nullptr;
    };
    std::array<row, 7> rows;
    std::array<CPictureCtrl*, 16> swatches{};
    std::array<QWidget*, 16> swatch_frames{};
    QLabel* selected_label = nullptr;
    QTabBar* tabs = nullptr;
    QComboBox* kind_combo = nullptr;
    QComboBox* number_combo = nullptr;
    QCheckBox* no_dimensions = nullptr;
    QCheckBox* preview = nullptr;
    QPushButton* read_selected = nullptr;
    QPushButton* store_selected = nullptr;
    QPushButton* read_all = nullptr;
    QPushButton* store_all = nullptr;
    QTimer* preview_timer = nullptr;
    std::shared_ptr<RGBColourPicker> rgb_picker;
    std::shared_ptr<XYColourPicker> xy_picker;

private:
    void refresh_all();
    void apply_mode_layout();
    void write_edits();
    void repaint_swatches();
    void update_read_buttons();
    void destination_changed();
    void edit_changed(int row);
    void slider_moved(int row, int value);
    void value_changed();
    int& table_value(int row);
    void open_picker();
    void show_picker_values();
    void rgb_picked(int colour);
    void xy_picked(uint32_t word);
    void restart_preview(int ms);
    // Runs a transfer on a worker with progress under the bus token; false
    // when it could not run or was cancelled.
    bool run_transfer(const std::wstring& text, const std::function<void(const scene_transfer_progress&)>& work);
    void preview_worker();

    std::shared_ptr<CDALINetwork> network_;
    scene_config_memory& memory_;
    scene_mode mode_ = scene_mode::level_only;
    int last_group_ = 0, last_address_ = 0;
    bool writing_ = false;
    bool rgb_shown_ = false, xy_shown_ = false;

    // The preview's exchange block.
    struct preview_request {
        scene_mode mode;
        scene_destination destination;
        scene_values values;
    };
    mutable std::mutex preview_mutex_;
    std::condition_variable preview_wake_;
    std::optional<preview_request> preview_pending_;
    bool preview_stop_ = false;
    bool preview_in_flight_ = false;
    int previews_sent_ = 0;
    std::thread preview_thread_;
};

// The scenes command of the bus menu: the dialog for the network, modal.
void open_scene_config_dialog(QWidget* parent, const std::shared_ptr<CDALINetwork>& network);
