#include "configurator/pages/multi_device/scene_popups.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "configurator/pages/framework/panels.h"
#include "configurator/pages/macros/shared_controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"

mask_check_group* make_scene_mask_group(QWidget* parent, bool partial_on_box_click)
{
    std::vector<QString> labels;
    for (int n = 0; n < 16; ++n) labels.push_back(QStringLiteral("Szene %1").arg(n));
    auto* group = new mask_check_group(parent, labels, 2665, 2052, QStringLiteral("Alles/Nichts markieren"), 2,
                                       partial_on_box_click);
    for (int n = 0; n < 16; ++n) group->box(n)->setObjectName(QStringLiteral("scene_%1").arg(n));
    auto* layout = new QVBoxLayout(parent);
    layout->addWidget(group);
    return group;
}

ScenesSelectionPanel::ScenesSelectionPanel(QWidget* owner, QWidget* parent)
    : QDialog(parent), group(make_scene_mask_group(this, true)), owner_(owner)
{
    apply_dialog_template(this, {dialog_id});
    OnInitDialog();
    group->on_changed = [this](uint32_t mask) {
        mask_ = static_cast<uint16_t>(mask);
        notify();
    };
}

void ScenesSelectionPanel::OnInitDialog()
{
    // The boxes show the mask; the all/none box follows their count.
    group->set_mask(mask_);
}

void ScenesSelectionPanel::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        QCoreApplication::postEvent(this, new page_notice(popup_message::hide, 0, 0));
    QDialog::changeEvent(e);
}

bool ScenesSelectionPanel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + popup_message::hide)) {
        hide();
        return true;
    }
    return QDialog::event(e);
}

void ScenesSelectionPanel::set_scene_mask(uint16_t mask)
{
    // The all/none box keeps its state: its next click goes on from there
    // in the cycle, over the new boxes and remembered choice.
    mask_ = mask;
    group->show_mask_keeping_toggle(mask);
}

void ScenesSelectionPanel::notify()
{
    QWidget* target = owner_ ? owner_ : parentWidget();
    if (target) QCoreApplication::postEvent(target, new page_notice(popup_message::notification, dialog_id, 0));
}

// Neither popup shows itself when made: its owner makes it ahead (often
// with the page) and shows it beside the control that opens it; a popup
// shown when made would first stand at a place of its own (the screen's
// corner), or over a page that did not ask for it.
scenes_selection_popup::scenes_selection_popup(QWidget* owner, int32_t caller_value)
    : base_popup_dialog(owner, ScenesSelectionPanel::dialog_id), group(make_scene_mask_group(this, false)),
      caller_value_(caller_value)
{
    picture = new CPictureCtrl(this);
    picture->hide();
    OnInitDialog();
    group->on_changed = [this](uint32_t mask) {
        mask_ = static_cast<uint16_t>(mask);
        notify(ScenesSelectionPanel::dialog_id, caller_value_);
    };
}

void scenes_selection_popup::OnInitDialog() { group->set_mask(mask_); }

void scenes_selection_popup::set_scene_checks(uint16_t mask)
{
    // Only the boxes take the bits; the mask follows them at the next click.
    group->show_mask_in_boxes(mask);
}

scenes_interpret_config_dialog::scenes_interpret_config_dialog(QWidget* owner) : base_popup_dialog(owner, dialog_id)
{
    auto* grid = new QGridLayout(this);
    for (int n = 0; n < 16; ++n) {
        grid->addWidget(new QLabel(QStringLiteral("Szene %1:").arg(n), this), n % 8, (n / 8) * 2);
        auto* c = new QComboBox(this);
        c->setObjectName(QStringLiteral("scene_%1").arg(n));
        c->setProperty("dlg_item_id", 2723 + n);
        grid->addWidget(c, n % 8, (n / 8) * 2 + 1);
        // A selection the user makes (not one set_value shows) is told.
        connect(c, &QComboBox::activated, this, [this] { notify(dialog_id, 0); });
        combos[size_t(n)] = c;
    }
    OnInitDialog();
}

void scenes_interpret_config_dialog::OnInitDialog()
{
    for (QComboBox* c : combos) {
        const QVariant kept = c->currentIndex() < 0 ? QVariant() : c->currentData();
        c->clear();
        c->addItem(QStringLiteral("On command"), 0);
        c->addItem(QStringLiteral("Off command"), 1);
        c->addItem(QStringLiteral("Ignore"), 2);
        c->setCurrentIndex(kept.isValid() ? c->findData(kept) : -1);
    }
}

void scenes_interpret_config_dialog::set_value(const void* value)
{
    const auto& r = *static_cast<const scene_interpretation*>(value);
    for (int n = 0; n < 16; ++n) {
        const int data = (r.on_scenes >> n) & 1 ? 0 : (r.off_scenes >> n) & 1 ? 1 : 2;
        combos[size_t(n)]->setCurrentIndex(combos[size_t(n)]->findData(data));
    }
}

void scenes_interpret_config_dialog::get_value(void* value)
{
    auto& r = *static_cast<scene_interpretation*>(value);
    r = {};
    for (int n = 0; n < 16; ++n) {
        const QComboBox* c = combos[size_t(n)];
        const int data = c->currentIndex() < 0 ? -1 : c->currentData().toInt();
        if (data == 0) r.on_scenes = static_cast<uint16_t>(r.on_scenes | 1u << n);
        else if (data == 1) r.off_scenes = static_cast<uint16_t>(r.off_scenes | 1u << n);
    }
}

void scenes_interpret_config_dialog::get_header_texts(std::wstring& title, std::wstring& body)
{
    scene_interpretation r;
    get_value(&r);
    const auto list = [](uint16_t mask) {
        std::wstring out;
        for (int n = 0; n < 16; ++n)
            if ((mask >> n) & 1) out += (out.empty() ? L"" : L",") + std::to_wstring(n);
        return out;
    };
    const uint16_t ignored = static_cast<uint16_t>(~(r.on_scenes | r.off_scenes));
    title = L"/s26/bInterpretation&nbsp;of&nbsp;scene&nbsp;commands////";
    body.clear();
    if (r.on_scenes) body += L"Scenes interpreted as /bOn&nbsp;Command//: " + list(r.on_scenes) + L"\n";
    if (r.off_scenes) body += L"Scenes interpreted as /bOff&nbsp;Command//: " + list(r.off_scenes) + L"\n";
    if (ignored) body += L"Ignored scenes: " + list(ignored) + L"\n";
    body += L"\n\n/s20/cc00000ff/i/bClick to edit…////////";
}
