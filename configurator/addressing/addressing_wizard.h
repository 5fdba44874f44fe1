#pragma once
// The Qt views of the addressing wizard, the device-finder wizard and the
// command selection panel. What they decide lives in wizard_models.h; the
// views show it and pass the user's input on. The addressing engine runs on
// its own worker thread; its events are drained on the user-interface
// thread through a queued call.

#include <QWidget>
#include <QWizard>
#include <QWizardPage>

class QAbstractButton;
class CPictureCtrl;
class QProgressBar;
class QUrl;

#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/addressing/wizard_models.h"

class QButtonGroup;
class QCheckBox;
class QDialog;
class QPushButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;

// How the views ask the user; tests answer without a modal box.
struct wizard_prompts {
    std::function<bool(const std::wstring& text)> ask;    // Yes/No
    std::function<void(const std::wstring& text)> tell;   // OK
    // Yes/No/Cancel: IDYES, IDNO or IDCANCEL (Cancel ends the run).
    std::function<int(const std::wstring& text)> ask_or_cancel;
    // Yes/No with No offered first: for what cannot be undone.
    std::function<bool(const std::wstring& text)> confirm;
};
wizard_prompts default_prompts(QWidget* parent);

class addressing_start_page : public QWizardPage {
public:
    explicit addressing_start_page(QWidget* parent = nullptr);
    void initializePage() override;
    bool validatePage() override;

    addressing_start_model model;
    addressing_options chosen;
    wizard_prompts prompts;
    QRadioButton* current_list = nullptr;
    QRadioButton* extension = nullptr;
    QRadioButton* new_installation = nullptr;
    QCheckBox* kinds[4]{};
    QCheckBox* physical_selection = nullptr;
    QCheckBox* invisible = nullptr;

private:
    void show_mode();
};

class MessageHintDialog;

class addressing_search_page : public QWizardPage {
public:
    addressing_search_page(QWidget* parent, const addressing_start_page& start);
    ~addressing_search_page() override;
    void initializePage() override;
    void cleanupPage() override;
    bool validatePage() override;
    bool isComplete() const override;

    void set_network(std::shared_ptr<CDALINetwork> network) { network_ = std::move(network); }
    // The network of the document the searched copy was made of: it comes
    // back on-line with the copy.
    void set_document_network(std::weak_ptr<CDALINetwork> network) { document_network_ = std::move(network); }
    // Takes every pending event and acts on it (user-interface thread).
    void drain_events();
    void stop_engine();
    // The hint window's "Fertigstellen": the user ends the selection by hand.
    void on_hint_finished();
    // The sheet's Finish while this page shows: false keeps the wizard open
    // (a selection of luminaires, or a node whose run goes on, ends only
    // its selection).
    bool finish_requested();
    void release_hint_window();
    // What the wizard's Cancel does: the run ends, nothing is copied back.
    void cancel_run();

    CDALIAddressing engine;
    addressing_search_model model;
    wizard_prompts prompts;
    QLabel* title = nullptr;
    QLabel* status = nullptr;
    QLabel* detail = nullptr;
    QProgressBar* device_bar = nullptr;
    QProgressBar* percent_bar = nullptr;
    QTreeWidget* tree = nullptr;
    // "Benutzereingabe": shown while a physical selection waits for the
    // user; its "Fertigstellen" (and Enter or Escape) posts this message.
    MessageHintDialog* hint_window = nullptr;
    static constexpr int hint_finished_message = 0x400 + 142;
    QPushButton* hint_done = nullptr;

protected:
    bool event(QEvent* e) override;

private:
    void show_hint_window();
    // The physical-selection list window: shown beside the page when hidden, then refreshed.
    void show_selection_list();
    void rebuild_tree();
    void show_state();
    void ask_to_leave_offline_mode();

    const addressing_start_page& start_;
    std::shared_ptr<CDALINetwork> network_;
    std::weak_ptr<CDALINetwork> document_network_;
};

class addressing_finish_page : public QWizardPage {
public:
    explicit addressing_finish_page(QWidget* parent = nullptr);
    void initializePage() override;
    bool isComplete() const override { return !ended_early; }
    bool ended_early = false;
    QLabel* text = nullptr;
};

class CDaliAddrWizard : public QWizard {
public:
    static constexpr int result_finish = 12325;

    CDaliAddrWizard(QWidget* parent, const std::shared_ptr<CDALINetwork>& network);
    ~CDaliAddrWizard() override;
    // Runs the wizard; after Finish the clone's devices are copied into
    // the network it was opened on. 12325 after Finish, 2 after Cancel.
    int run();
    // Copies the clone back (what Finish does); for run() and tests.
    void copy_back();
    void reject() override;
    void accept() override;

    std::shared_ptr<CDALINetwork> clone() const { return clone_; }
    addressing_start_page* start_page = nullptr;
    addressing_search_page* search_page = nullptr;
    addressing_finish_page* finish_page = nullptr;

private:
    std::weak_ptr<CDALINetwork> original_;
    std::shared_ptr<CDALINetwork> clone_;
};

// ---- Device finder ----

class CDaliQuillonWizard : public QWizard {
public:
    CDaliQuillonWizard(QWidget* parent, const std::shared_ptr<CDALINetwork>& network);
    ~CDaliQuillonWizard() override;
    void accept() override;

    device_finder_model model;
    wizard_prompts prompts;
    QLabel* step_display = nullptr;
    QLabel* count = nullptr;
    QWidget* warning = nullptr;
    // The count page's instruction to enter the count in the app, and its
    // picture; shown only when the gear allow switching.
    static constexpr int count_picture_id = 632;
    // The side picture of each page (start, count, switching; the last
    // stays empty without control gear).
    static constexpr int side_picture_id = 609;
    CPictureCtrl* side_pictures[3]{};
    QLabel* count_hint = nullptr;
    CPictureCtrl* count_picture = nullptr;
    QTimer* step_timer = nullptr;
    // The switching page's progress through the current step second.
    QProgressBar* progress_bar = nullptr;
    QTimer* progress_timer = nullptr;
    void progress_tick();
    // The start page's buttons to the app's pages in the stores
    // (app_store::*); disabled without a usable address.
    QAbstractButton* store_buttons[2]{};
    // Opens a store page in the user's browser (the desktop's handler).
    std::function<bool(const QUrl&)> open_link;
    // One step now (what the timer does each second).
    void run_step();
    void start_switching();
    void stop_switching();

private:
    std::shared_ptr<CDALINetwork> network_;
    double started_ = 0;
    int progress_step_ = 0;
    double progress_started_ = 0;
};

// ---- Command selection panel ----

// The editor of the DALI 16-bit kind, built by the application's command
// panel library; without one the kind shows a plain frame field.
class dali16_command_editor {
public:
    virtual ~dali16_command_editor() = default;
    virtual QWidget* widget() = 0;
    virtual void set_frames(const std::vector<int32_t>& frames) = 0;
    virtual void get_frames(std::vector<int32_t>& frames, bool& repeat) = 0;
};
std::function<std::unique_ptr<dali16_command_editor>(QWidget* parent, int32_t frame)>& dali16_command_editor_factory();

class CommandSelectionPanel : public QWidget {
public:
    CommandSelectionPanel(int command_value, uint32_t allowed_types, QWidget* parent = nullptr);
    bool set_allowed_types(uint32_t allowed);
    void set_command(int kind, int32_t value);
    bool set_dali_commands(const std::vector<std::pair<int, int32_t>>& commands);
    void get_commands(std::vector<int32_t>& out, bool& repeat);
    int32_t get_current_value();
    bool is_type_allowed(int type) const { return model.is_type_allowed(type); }

    command_selection_model model;
    QRadioButton* radios[5]{};  // DALI, Korrel, 24-bit, DSI, 32-bit (types 1..5)
    QLineEdit* values[5]{};
    QCheckBox* repeat = nullptr;
    QStackedWidget* pages = nullptr;
    std::unique_ptr<dali16_command_editor> dali_editor;

private:
    void refresh();
    void read_values();
};
