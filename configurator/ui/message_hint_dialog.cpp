#include "configurator/ui/message_hint_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/ui/animation_control.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/window_notice.h"

const std::vector<int>& MessageHintDialog::press_frames()
{
    static const std::vector<int> frames = [] {
        constexpr int pressed = -1;
        std::vector<int> f = {13, 11, 9, 7, 5, 3, pressed, pressed, pressed, pressed, pressed, 5, 7, 9,
                              13, 11, 9, 7, pressed, pressed, pressed, pressed, 3, 5, 7, 9, 11, 13};
        f.insert(f.end(), 24, 13);
        return f;
    }();
    return frames;
}

MessageHintDialog::MessageHintDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    apply_dialog_template(this, {dialog_id, 0, 0, L"Tahoma", 8});
    setWindowTitle(QString::fromUtf8("Benutzereingabe"));
    setModal(false);
    auto* outer = new QVBoxLayout(this);
    auto* frame = new QGroupBox(this);
    frame->setProperty("dlg_item_id", 1519);
    outer->addWidget(frame);
    auto* row = new QHBoxLayout(frame);
    animation_ = new animation_control(frame);
    // In the place of the template's placeholder.
    animation_->setProperty("dlg_item_id", 1518);
    row->addWidget(animation_);
    auto* texts = new QVBoxLayout;
    message_ = new QLabel(frame);
    message_->setProperty("dlg_item_id", 1341);
    message_->setWordWrap(true);
    detail_ = new QLabel(frame);
    detail_->setProperty("dlg_item_id", 1787);
    detail_->setWordWrap(true);
    texts->addWidget(message_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    action_ = new QPushButton(QString::fromUtf8("Button1"), this);
    action_->setAutoDefault(false);
    action_->setProperty("dlg_item_id", 1529);
    outer->addWidget(action_, 0, Qt::AlignRight);
    connect(action_, &QPushButton::clicked, this, [this] { post_action(); });
    // The picture is a fixed square at the left of the frame, and the text
    // column starts to the right of it. A side taken from the message's left
    // edge less 13 pixels cannot hold here: the picture already starts
    // behind the dialog's and the frame's margins (over 13 pixels from the
    // client's left edge), so such a square would reach into the message,
    // and the message's edge itself moves with the picture's width.
    animation_->setFixedSize(48, 48);
    // The template's 223 x 72 dialog units; longer texts may make it larger.
    setMinimumSize(dialog_units_to_pixels_x(this, 223), dialog_units_to_pixels_y(this, 72));
    OnInitDialog();
}

void MessageHintDialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    animation_->set_picture_and_fit(normal_picture, false);
    // The dialog's font, bold (weight 700), for the message.
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    message_->setFont(bold);
    action_->hide();
}

MessageHintDialog::~MessageHintDialog() { animation_->stop(); }

void MessageHintDialog::set_picture(int picture_id) { animation_->set_picture_and_fit(picture_id, false); }

void MessageHintDialog::set_message_text(const QString& text) { message_->setText(text); }

void MessageHintDialog::set_detail_text(const QString& text) { detail_->setText(text); }

void MessageHintDialog::set_action_button(const QString& text, QWidget* target, int message, intptr_t wparam)
{
    action_->setText(text);
    target_ = target;
    message_id_ = message;
    wparam_ = wparam;
    action_->show();
}

void MessageHintDialog::start_press_animation()
{
    if (animation_->running()) return;
    if (animation_->frame_count() == 0) {
        shared_picture pressed, normal;
        if (g_picture_registry) {
            g_picture_registry->get_picture(pressed, pressed_picture);
            g_picture_registry->get_picture(normal, normal_picture);
        }
        for (int offset : press_frames())
            animation_->add_frame(offset < 0 ? pressed : normal, QPoint(0, offset < 0 ? 0 : offset));
    }
    animation_->start(frame_interval_ms);
}

void MessageHintDialog::post_action()
{
    if (!target_) return;
    QCoreApplication::postEvent(target_, new window_notice(message_id_, wparam_, 0));
}

void MessageHintDialog::OnOK() { post_action(); }

void MessageHintDialog::OnCancel() { post_action(); }

void MessageHintDialog::accept() { OnOK(); }

void MessageHintDialog::reject() { OnCancel(); }

void MessageHintDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter is OK, also before the action is set and with no default
    // button (a dialog without one would let Enter pass unused).
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MessageHintDialog::closeEvent(QCloseEvent* event)
{
    // Not Escape: a close that would post the action ends the owner's
    // search without the user having asked for it. The owner hides and
    // deletes the window itself.
    event->ignore();
}
