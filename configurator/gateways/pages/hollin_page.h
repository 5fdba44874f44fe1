#pragma once
// The multi-line gateway's page as plain Qt widgets: identity, the general
// panel's line polling, the zones grid, Read and Write. Reads and writes run
// on a worker thread that holds the bus's I/O token; their outcome comes
// back to the page's thread.

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "configurator/gateways/pages/hollin_page_logic.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class DALIHollinPage : public QWidget {
    Q_OBJECT
public:
    DALIHollinPage(std::shared_ptr<CDALIDevice> node, QWidget* parent = nullptr);
    ~DALIHollinPage() override;

    hollin_page_logic& logic() { return logic_; }
    // Controls from the edit copy, and back.
    void load();
    void store();
    bool busy() const { return running_; }
    QString status_text() const;

    void start_read();
    void start_write();

signals:
    void finished(bool ok);

private:
    void run(bool write);
    void done(const hollin_page_logic::outcome& o);

    hollin_page_logic logic_;
    QLabel* address_ = nullptr;
    QLabel* article_ = nullptr;
    QLabel* serial_ = nullptr;
    QLabel* firmware_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* read_ = nullptr;
    QPushButton* write_ = nullptr;
    std::array<QCheckBox*, 4> polling_{};
    std::array<std::array<QComboBox*, 4>, 15> zones_{};
    std::atomic<bool> running_{false};
    std::thread worker_;
};

// The slot through which the page framework hosts the page.
struct gateway_page_services {
    std::function<QWidget*(std::shared_ptr<CDALIDevice> node, QWidget* parent)> make_page;
};
gateway_page_services& gateway_page_hooks();
void install_gateway_pages();
