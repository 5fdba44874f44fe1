/*
 * Puts a window over the firmware download model. show_model copies the model's state into the
 * widgets, and the handlers copy the user's input back before they act. Messages of a running
 * update are queued to the window's event loop and handed to the model there, and the model asks
 * for a redraw, a question or a message through its view callbacks. The model has to be given its
 * device and kind before init(), as open_firmware_update_dialog does.
 */
#include "configurator/firmware/firmware_download_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CFirmwareDownload::CFirmwareDownload(QWidget* parent, int short_address) : QDialog(parent), model_(short_address)
{
    setWindowTitle(QStringLiteral("Firmware Update"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Gerätegruppe:"), this), row, 0);
    groups_ = new QComboBox(this);
    grid->addWidget(groups_, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("DALI Gerät:"), this), row, 0);
    devices_ = new QComboBox(this);
    grid->addWidget(devices_, row++, 1, 1, 3);
    type_label_ = new QLabel(QStringLiteral("TDT:"), this);
    type_ = new QLineEdit(this);
    class_label_ = new QLabel(QStringLiteral("class:"), this);
    class_ = new QLineEdit(this);
    grid->addWidget(type_label_, row, 0);
    grid->addWidget(type_, row, 1);
    grid->addWidget(class_label_, row, 2);
    grid->addWidget(class_, row++, 3);
    frame_ = new QComboBox(this);
    frame_->addItems({QStringLiteral("DALI"), QStringLiteral("DALI2"), QStringLiteral("DALI24-bit")});
    encryption_ = new QComboBox(this);
    grid->addWidget(frame_, row, 1);
    grid->addWidget(encryption_, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Datei:"), this), row, 0);
    file_ = new QLabel(this);
    browse_ = new QPushButton(QStringLiteral("..."), this);
    grid->addWidget(file_, row, 1, 1, 2);
    grid->addWidget(browse_, row++, 3);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    grid->addWidget(progress_, row++, 0, 1, 4);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    grid->addWidget(status_, row++, 0, 1, 4);
    address_ = new QLabel(this);
    address_->setAlignment(Qt::AlignRight);
    start_ = new QPushButton(QStringLiteral("Start"), this);
    close_ = new QPushButton(QStringLiteral("Beenden"), this);
    grid->addWidget(address_, row, 0, 1, 2);
    grid->addWidget(start_, row, 2);
    grid->addWidget(close_, row, 3);

    connect(start_, &QPushButton::clicked, this, &CFirmwareDownload::on_start);
    connect(browse_, &QPushButton::clicked, this, &CFirmwareDownload::on_browse);
    connect(close_, &QPushButton::clicked, this, &CFirmwareDownload::reject);
    // showing_ tells the user's choice from changes that show_model makes to the combo boxes; only
    // the former may reach the model. The same holds for the device list.
    connect(groups_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (!showing_) model_.select_group(i);
    });
    connect(devices_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (!showing_) model_.select_device(i);
    });

    QPointer<CFirmwareDownload> self(this);
    // The queued call returns at once and runs later in the window's event loop, so widgets are
    // not touched by the caller. The window is tested twice, when the message is posted and when
    // it is delivered, as it may have gone in between.
    model_.post_to_window = [self](unsigned w, uint32_t l) {
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(), [self, w, l] {
                if (self) self->model_.on_update_message(w, l);
            },
            Qt::QueuedConnection);
    };
    model_.view.changed = [this] { show_model(); };
    // Blocks until the user answers; only Yes counts as agreement.
    model_.view.ask_yes_no = [this](const std::wstring& text) {
        return QMessageBox::warning(this, windowTitle(), QString::fromStdWString(text),
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // Icon 2 is an error and 1 a warning; other values show plain information.
    model_.view.show_message = [this](const std::wstring& text, int icon) {
        const QString t = QString::fromStdWString(text);
        if (icon == 2)
            QMessageBox::critical(this, windowTitle(), t);
        else if (icon == 1)
            QMessageBox::warning(this, windowTitle(), t);
        else
            QMessageBox::information(this, windowTitle(), t);
    };
}

// The view callbacks hold a pointer to this window. Joining here, in the destructor's body, comes
// before the model and the child widgets are destroyed.
CFirmwareDownload::~CFirmwareDownload() { model_.join(); }

void CFirmwareDownload::init()
{
    model_.init();
    show_model();
}

void CFirmwareDownload::set_file_name(const std::wstring& path)
{
    model_.file_name = path;
    show_model();
}

void CFirmwareDownload::show_model()
{
    // clear() and setCurrentIndex() emit currentIndexChanged. Without the flag, emptying the
    // device list would select device -1 in the model while its entries are still being shown.
    showing_ = true;
    if (groups_->count() != static_cast<int>(model_.groups.size())) {
        groups_->clear();
        for (const auto& g : model_.groups) groups_->addItem(QString::fromStdWString(g.name));
    }
    // Set after the list is filled, since an index without an entry could not be selected.
    groups_->setCurrentIndex(model_.group_index);
    devices_->clear();
    for (const auto& e : model_.device_entries()) devices_->addItem(QString::fromStdWString(e.text), e.kind);
    devices_->setCurrentIndex(model_.device_index);
    if (encryption_->count() == 0)
        for (const auto& [text, value] : firmware_download_model::encryption_entries())
            encryption_->addItem(QString::fromStdWString(text), value);
    // The model keeps the position in the list, not the value attached to the entry; on_start
    // stores it in the same form.
    encryption_->setCurrentIndex(model_.encryption);
    for (QWidget* w : std::initializer_list<QWidget*>{type_, type_label_, frame_, class_label_, class_, encryption_})
        w->setVisible(model_.universal_controls_visible);
    file_->setText(QString::fromStdWString(model_.file_name));
    progress_->setVisible(model_.progress_visible);
    progress_->setValue(model_.progress);
    status_->setText(QString::fromStdWString(model_.status));
    address_->setText(QString::fromStdWString(model_.address_text));
    address_->setVisible(model_.address_visible);
    // While an update runs, the start, close and browse buttons are locked. The selection fields
    // need the type to be selectable as well.
    const bool idle = !model_.running;
    start_->setEnabled(idle);
    close_->setEnabled(idle);
    browse_->setEnabled(idle);
    const bool selectable = idle && model_.type_selectable;
    for (QWidget* w : std::initializer_list<QWidget*>{groups_, devices_, type_, frame_, class_, encryption_})
        w->setEnabled(selectable);
    showing_ = false;
}

// The inputs have to be in the model before start(), which works from the model and not from the
// widgets. The redraw afterwards shows the new running state and locks the buttons.
void CFirmwareDownload::on_start()
{
    model_.universal_type_text = type_->text().toStdWString();
    model_.universal_class_text = class_->text().toStdWString();
    model_.frame_form = frame_->currentIndex();
    model_.encryption = encryption_->currentIndex();
    model_.select_device(devices_->currentIndex());
    model_.start();
    show_model();
}

void CFirmwareDownload::on_browse()
{
    // 86 is the value of target_kind::gateway. Gateways are offered only .vrk files, other kinds
    // .hex files first.
    const bool gateway = model_.selected_kind() == 86;
    const QString filter = gateway ? QStringLiteral("Tavrish Firmware Update files (*.vrk)")
                                   : QStringLiteral("Hex files (*.hex);;Tavrish Firmware Update files (*.vrk)");
    const QFileInfo current(QString::fromStdWString(model_.file_name));
    const QString chosen = QFileDialog::getOpenFileName(this, windowTitle(), current.absoluteFilePath(), filter);
    // A cancelled file dialog returns an empty name, and the earlier file is kept.
    if (!chosen.isEmpty()) set_file_name(chosen.toStdWString());
}

// Escape and the window's close button also end up here, so the disabled button alone would not
// keep the window open during an update.
void CFirmwareDownload::reject()
{
    if (model_.running) return;
    QDialog::reject();
}

// Runs the dialog modally and tells whether an update was started, not whether it succeeded. The
// device, kind and confirmation text are set before init() builds the display from them. The
// result is read while the dialog still exists; its destructor then joins the worker.
bool open_firmware_update_dialog(QWidget* parent, device_ptr node, int short_address, int kind, int confirm_text_id)
{
    CFirmwareDownload dialog(parent, short_address);
    dialog.model().add_device(std::move(node));
    dialog.model().kind = kind;
    dialog.model().confirm_text_id = confirm_text_id;
    dialog.init();
    dialog.exec();
    return dialog.model().worker_started;
}
