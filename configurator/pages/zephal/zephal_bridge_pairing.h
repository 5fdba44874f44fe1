#pragma once
// The wireless bridge's pairing panel (108) and pairing dialog: the paired
// devices of a master or the master of a slave, the radio search of a
// master with the devices it hears, and the new pairing list. The search
// runs on a worker of the dialog that holds the bus's token from the start
// of the search to its stop, so no other sequence falls between its polls.

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/zephal/zephal_bridge_banks.h"

class CDALIDevice;
class animation_control;
class QGroupBox;
class QLabel;
class QResizeEvent;
class QPushButton;
class QToolButton;
class QTreeWidget;

// The class of a found device's signal byte: bars 0..4 and its text.
struct signal_class {
    int bars = 0;
    std::wstring text;
};
signal_class classify_signal(int8_t signal);

// Column 4 of the pairing dialog for a row the search heard (its signal
// byte not 0): the text and, at the cell's right end, four bars on a white
// square, as many of them opaque as the signal class has bars.
class QPainter;
class QRect;
class QString;
void paint_signal_cell(QPainter& painter, const QRect& cell, int8_t signal, const QString& text);

// One row of the pairing dialog.
struct pairing_row {
    static constexpr uint8_t paired = 1, found = 2;
    uint8_t flags = 0;
    found_device device;
    bool operator==(const pairing_row&) const = default;
};
// The paired entries in order (with the found record of the same serial and
// type where the search heard it), then the other found devices.
std::vector<pairing_row> merge_pairing_rows(const std::vector<found_device>& paired,
                                            std::vector<found_device> found);

// The signal column of the paired slaves from a statistics bank: the
// strength in percent, "-" where it is 0 or there is no reference count;
// empty (the row keeps its text) for a slave without its record, and for
// all while the bank has no header.
std::vector<std::wstring> signal_column_texts(const base_memory_bank& statistics, unsigned count);

using zephal_ask = std::function<int(const std::wstring& text, unsigned type)>;

class Zephal2Bridge_pairing_dialog : public QDialog {
public:
    Zephal2Bridge_pairing_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent = nullptr);
    ~Zephal2Bridge_pairing_dialog() override;
    // While a search runs the dialog cannot be closed (close box, Escape):
    // the search is stopped with its own button first.
    void reject() override;

    // "Suche" / "Stopp".
    void toggle_search();
    bool searching() const { return search_.joinable(); }
    // Fills the list from the paired entries and the last found list; after
    // a search tick (polled) a paired device not heard is "not found".
    void show_rows(bool polled);
    // The devices the last search tick heard (any thread).
    void take_found(std::vector<found_device> found);
    // "Speichern": the ticked rows become the pairing list; true when the
    // bridge took it (the dialog is then accepted).
    bool save();
    // The number of search ticks that have reached the dialog.
    int ticks() const { return ticks_; }

    zephal_ask ask;
    QTreeWidget* list = nullptr;
    QPushButton* search_button = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* cancel_button = nullptr;
    animation_control* search_animation = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The five columns at their shares of the list's width (German or English).
    void fit_columns();
    void allow_close(bool allowed);
    void stop_search();
    void search_failed();

    std::shared_ptr<CDALIDevice> device_;
    // The found list is the dialog's own (only its search worker and its
    // user-interface thread touch it), so the lock is the dialog's too.
    std::mutex found_lock_;
    std::vector<found_device> found_;
    std::vector<pairing_row> rows_;
    std::jthread search_;
    int ticks_ = 0;
};

class zephal2_bridge_pairing_panel : public default_panel, public panel_variant<zephal2_bridge_pairing_panel, 108> {
public:
    static constexpr int panel_id = 108;
    zephal2_bridge_pairing_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void disable_controls() override;
    void enable_controls() override;
    // Button 3153: pairing (master) or unbinding (slave).
    void action();
    // "Aktualisieren" (type 453): the pairing list and the signal statistics again.
    void O_refresh_click();
    // "Neue Signalemessung starten" (type 453): measures again and again
    // behind the waiting dialog until the user closes it; the bus's token
    // is held throughout.
    void O_signal_measure_click();
    void show_signal(const std::vector<std::wstring>& texts);

    // The list's columns at their shares of its width.
    void fit_columns();

    zephal_ask ask;
    QGroupBox* box = nullptr;
    QLabel* label = nullptr;
    QTreeWidget* list = nullptr;
    QPushButton* action_button = nullptr;
    QToolButton* refresh_button = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
