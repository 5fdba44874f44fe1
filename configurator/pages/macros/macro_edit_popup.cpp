#include "configurator/pages/macros/macro_edit_popup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/catalogue/catalogue_aliases.h"
#include "configurator/catalogue/names.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

namespace {

QEvent::Type close_request() { return static_cast<QEvent::Type>(QEvent::User + popup_message::hide); }

}  // namespace

MacroEditPopupPanel::MacroEditPopupPanel(QWidget* parent) : base_popup_dialog(parent, dialog_id)
{
    // Template 435: 227 x 142 dialog units of "Tahoma" 8 without caption
    // (the popup's frameless window); set_macro fits it to the page it
    // shows.
    apply_dialog_template(this, {dialog_id, 227, 142, L"Tahoma", 8});
    // Placed by hand around the page shown (lay_out_page), as the page's
    // size dictates.
    frame_ = new QGroupBox(this);
    frame_->setProperty("dlg_item_id", 2585);
    // The close mark beside the page (drawn pictures 34 and 35, the second
    // while the pointer is over it): a click takes the step over as leaving
    // the popup does.
    close_ = new info_hint_pic(0, this);
    close_->setProperty("dlg_item_id", 2975);
    close_->control_id = 2975;
    close_->setFixedSize(close_size, close_size);
    for (int number : {34, 35}) {
        shared_picture mark;
        close_->set_shared_picture(draw_builtin_picture(mark, number, false, QSize(close_size, close_size)), number - 34);
    }
    close_->show_picture(0);
    close_->hover_swap = true;
    close_->click_notify = true;
    close_->setCursor(Qt::PointingHandCursor);
    connect(close_, &CPictureCtrl::notify, this, [this] { post_close_request(); });
}

void MacroEditPopupPanel::post_close_request()
{
    if (close_posted_) return;
    close_posted_ = true;
    QCoreApplication::postEvent(this, new QEvent(close_request()));
}

MacroEditPopupPanel::~MacroEditPopupPanel()
{
    // The pages go before the frame that holds them.
    current_.reset();
    pages_.clear();
}

void MacroEditPopupPanel::set_macro(int macro_type, const std::vector<uint8_t>& bytes, int option_value)
{
    macro_type_ = macro_type;
    bytes_ = bytes;
    option_value_ = option_value;
    if (!pages_.count(macro_type))
        if (std::shared_ptr<macro_step_page> page = make_themed_macro_step_page(macro_type, this))
            pages_[macro_type] = std::move(page);
    const auto found = pages_.find(macro_type);
    current_ = found == pages_.end() ? nullptr : found->second;
    if (current_ && (macro_type == 25 || macro_type == 26 || macro_type == 28)) {
        current_->set_option_mask(macro_options(static_cast<uint32_t>(option_value)));
        if (auto* list = dynamic_cast<MacroDynScenesNewPage*>(current_.get())) list->apply_options();
    }
    frame_->setTitle(QString::fromStdWString(get_macro_type_text(macro_type)));
    if (current_) current_->load_parameters(bytes_);
    show_current_page_only();
    // After the options: they may show or hide parts of the page.
    lay_out_page();
}

void MacroEditPopupPanel::lay_out_page()
{
    if (!current_) return;
    // A page of a fixed size keeps it; another takes the size its contents ask for.
    if (current_->minimumSize() != current_->maximumSize()) current_->adjustSize();
    const int w = current_->width(), h = current_->height();
    // The popup fits the page: the group box around it with room for its
    // title, the close mark right of the box.
    resize(w + 57, h + 38);
    frame_->setGeometry(5, 5, w + 16, h + 24);
    close_->move(w + 25, 10);
    current_->setGeometry(13, 21, w, h);
    current_->raise();
}

void MacroEditPopupPanel::show_current_page_only()
{
    for (auto& [type, page] : pages_) page->setVisible(page == current_);
}

void MacroEditPopupPanel::show_at_rect(QWidget* owner, const QRect& anchor)
{
    owner_ = owner;
    show_current_page_only();
    show_near(owner, anchor);
    close_posted_ = false;
}

void MacroEditPopupPanel::show_at(QWidget* owner, const QPoint& point)
{
    owner_ = owner;
    show_current_page_only();
    base_popup_dialog::show_at(owner, point);
    close_posted_ = false;
}

void MacroEditPopupPanel::get_header_texts(std::wstring& title, std::wstring& hint)
{
    std::wstring text;
    get_macro_step_text(text, macro_type_, bytes_, option_value_);
    hint = text;
    if (text.empty()) return;
    std::wstring name = get_macro_type_text(macro_type_);
    for (size_t at = name.find(L' '); at != std::wstring::npos; at = name.find(L' ', at + 6))
        name.replace(at, 1, L"&nbsp;");
    std::wstring header = catalogue_string(1125);
    if (header.empty()) header = L"/s26/bMakro-Einstellungen\n\"%s\"////";
    if (const size_t at = header.find(L"%s"); at != std::wstring::npos) header.replace(at, 2, name);
    title = header;
    hint += L"\n\n/s20/cc00000ff/i/bClick to edit\u2026////////";
}

bool MacroEditPopupPanel::get_result(int& macro_type, std::vector<uint8_t>& bytes) const
{
    macro_type = macro_type_;
    bytes = bytes_;
    return true;
}

bool MacroEditPopupPanel::window_of_popup_active() const
{
    // The window active now (a modal dialog or message box first). None is
    // active (the user went to another program): the popup stays as it is.
    // The popup itself, the main window and the dialogs the popup sits in
    // (the schedule editors that hold a command selection) let it close;
    // any other window (a message box or dialog, whoever opened it) keeps it
    // open. The windows the popup sits in are found through its parents:
    // the schedule editors are the dialogs that hold a command selection
    // today, and a selection placed in any other dialog must close its popup
    // the same way; listed by class, such a popup could never close while
    // its dialog is active, and the step's edit would be stuck in it.
    QWidget* active = QApplication::activeModalWidget();
    if (!active) active = QApplication::activePopupWidget();
    if (!active) active = QApplication::activeWindow();
    if (!active) return true;
    if (active == this) return false;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (w->window() == active) return false;
    return true;
}

void MacroEditPopupPanel::request_close()
{
    close_posted_ = false;
    if (!isVisible()) return;
    if (!current_) {
        hide();
        return;
    }
    if (window_of_popup_active()) return;
    if (!take_page_over()) return;
    tell_owner();
}

bool MacroEditPopupPanel::take_page_over()
{
    // An entry the page cannot store (a level that is no number) is never
    // taken over as some other value: the user is told and the popup stays
    // with the entry, the bytes as they were.
    if (const std::wstring error = current_->input_error(); !error.empty()) {
        current_->tell(error, MB_ICONERROR);
        return false;
    }
    hide();
    current_->store_parameters(bytes_);
    return true;
}

void MacroEditPopupPanel::tell_owner()
{
    // Only the owner the popup was shown for is told, and only once.
    if (!owner_) return;
    notify(dialog_id, 1);
    owner_ = nullptr;
}

void MacroEditPopupPanel::changeEvent(QEvent* e)
{
    // The close request waits until the activation change is handled.
    if (e->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) post_close_request();
    QDialog::changeEvent(e);
}

bool MacroEditPopupPanel::event(QEvent* e)
{
    if (e->type() == close_request()) {
        request_close();
        return true;
    }
    // The dynamic scene list's add request goes to the page shown.
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + MacroDynScenesNewPage::add_step_message)) {
        if (current_) QCoreApplication::sendEvent(current_.get(), e);
        return true;
    }
    return base_popup_dialog::event(e);
}

void MacroEditPopupPanel::keyPressEvent(QKeyEvent* e)
{
    // Enter takes the step over unless a button of the page has the focus.
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && !dynamic_cast<QPushButton*>(focusWidget())) {
        accept();
        return;
    }
    base_popup_dialog::keyPressEvent(e);
}

void MacroEditPopupPanel::accept()
{
    if (!isVisible()) return;
    if (!current_) {
        hide();
        return;
    }
    if (!take_page_over()) return;
    tell_owner();
}

// Escape is the user's Cancel, as in every dialog of the program: the popup
// closes and the step keeps the bytes it had.
void MacroEditPopupPanel::reject() { hide(); }
