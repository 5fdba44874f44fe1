/*
 * Turns a six-byte listener record into two lists and builds the record again from what they show.
 * set_record fills the lists with their signals blocked, so loading a record doesn't count as an
 * edit. A change of a list or of the popup's masks ends in user_changed, which marks the panel
 * modified and posts a notice to the parent. masks_ holds the two scene masks between the popup
 * and the record, and get_record reads it only while the list stands on "Advanced".
 */
#include "configurator/pages/special/sniffer_config_panel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

#include "configurator/ui/dialog_template.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/popup_dialog.h"
#include "configurator/ui/hint_pictures.h"

sniffer_panel_services& sniffer_panel_hooks()
{
    // Made at the first call and shared by every panel, so the hook can be filled before or after
    // a panel is built, as long as that happens before the popup is first asked for.
    static sniffer_panel_services services;
    return services;
}

namespace {
constexpr int panel_changed_notice = 1175;

// A text of the string table (the language module's where it has one).
QString string_text(int id, const wchar_t* fallback) { return QString::fromStdWString(page_text(id, fallback)); }

// The hint picture beside the interpretation list: a click opens the
// panel's popup of the two scene masks, and the hover hint shows the
// popup's summary of the masks the panel holds.
class interpretation_popup_link : public hint_popup {
public:
    interpretation_popup_link(std::function<base_popup_dialog*()> popup, std::function<void()> open,
                              std::function<sniffer_scene_masks()> masks)
        : popup_(std::move(popup)), open_(std::move(open)), masks_(std::move(masks))
    {
    }
    QWidget* window() override { return popup_(); }
    // The widget and rectangle passed in are ignored: open_popup places the popup beside the hint
    // picture itself.
    void show_next_to(QWidget*, const QRect&) override { open_(); }
    std::pair<std::wstring, std::wstring> hint_texts() override
    {
        // Both texts stay empty when there is no popup to ask.
        std::pair<std::wstring, std::wstring> texts;
        if (base_popup_dialog* popup = popup_()) {
            // The popup may not be open: it is given the panel's masks first.
            const sniffer_scene_masks shown = masks_();
            popup->set_value(&shown);
            popup->get_header_texts(texts.first, texts.second);
        }
        return texts;
    }

private:
    std::function<base_popup_dialog*()> popup_;
    std::function<void()> open_;
    std::function<sniffer_scene_masks()> masks_;
};
}

SnifferConfigPanel::SnifferConfigPanel(int number, QWidget* parent) : QWidget(parent), number_(number)
{
    apply_dialog_template(this, {template_id});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(this);
    group_ = box;
    box->setProperty("dlg_item_id", 1141);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    destination_ = new QComboBox(box);
    destination_->setProperty("dlg_item_id", 2716);
    destination_->setObjectName("destination");
    label_ = new QLabel(QString::fromUtf8("Interpret scene commands as:"), box);
    label_->setProperty("dlg_item_id", 2718);
    interpretation_ = new QComboBox(box);
    interpretation_->setProperty("dlg_item_id", 2717);
    interpretation_->setObjectName("interpretation");
    hint_ = new click_hint_pic(box);
    hint_->set_popup_dialog(std::make_shared<interpretation_popup_link>([this] { return interpretation_popup(); },
                                                                        [this] { open_popup(); }, [this] { return masks_; }));
    hint_->setObjectName("interpretation_hint");
    hint_->setProperty("dlg_item_id", 2586);
    grid->addWidget(destination_, 0, 0, 1, 3);
    grid->addWidget(label_, 1, 0);
    grid->addWidget(interpretation_, 1, 1);
    grid->addWidget(hint_, 1, 2);
    OnInitDialog();
    // Connected after OnInitDialog has filled the lists: the first addItem moves a combo box from
    // index -1 to 0, which would otherwise mark a new panel as modified.
    connect(destination_, &QComboBox::currentIndexChanged, this, [this] { user_changed(); });
    connect(interpretation_, &QComboBox::currentIndexChanged, this, [this] { user_changed(); });
    update_visibility();
}

void SnifferConfigPanel::OnInitDialog()
{
    group_->setTitle(string_text(435, L"Zieladresse:") + QString::asprintf(" %u", number_));
    destination_->addItem(string_text(1169, L"Deaktiviert"), 0);
    destination_->addItem(string_text(254, L"Alle (DALI Broadcast)"), 255);
    const QString group = string_text(164, L"Gruppe %d");
    // Group 3 gets 0x81 + 6 = 0x87 and group 15 gets 0x9F. These values and 255 are odd, which
    // set_record relies on.
    for (int g = 0; g < 16; ++g) destination_->addItem(QString(group).replace("%d", QString::number(g)), 0x81 + 2 * g);
    interpretation_->addItem("On command", as_on);
    interpretation_->addItem("Off command", as_off);
    interpretation_->addItem("Ignore", ignored);
    interpretation_->addItem("Advanced", advanced);
    // Square, as high as the interpretation list, the hand cursor, its
    // picture shown at 0.82 of the control; a click opens the popup.
    hint_->setCursor(Qt::PointingHandCursor);
    hint_->zoom = 0.82;
    const int side = interpretation_->sizeHint().height();
    hint_->setFixedSize(side, side);
}

SnifferConfigPanel::~SnifferConfigPanel() = default;

void SnifferConfigPanel::set_record(const record& r)
{
    record_ = r;
    modified_ = false;
    // An even byte other than 0, such as 0x84, is looked up as 0 and found, so the test of the
    // byte itself has to mark it unknown. An odd one such as 0x03 is looked up as it is and fails
    // with index -1.
    const int wanted = (r[0] & 1) ? r[0] : 0;
    const int index = destination_->findData(wanted);
    unknown_destination_ = (r[0] != 0 && !(r[0] & 1)) || index < 0;
    {
        const QSignalBlocker quiet(destination_);
        destination_->setCurrentIndex(unknown_destination_ ? -1 : index);
    }
    // Bytes 1 and 2 of 0x01, 0x80 give the mask 0x8001, bits 0 and 15.
    const uint16_t on = static_cast<uint16_t>(r[1] | (r[2] << 8)), off = static_cast<uint16_t>(r[3] | (r[4] << 8));
    int kind = ignored;
    // The On mask is tested first. On 0x0003 gives advanced, On 0 with Off 0xFFFF gives as_off,
    // and two empty masks leave ignored.
    if (on == 0xFFFF) kind = as_on;
    else if (on != 0) kind = advanced;
    else if (off == 0xFFFF) kind = as_off;
    else if (off != 0) kind = advanced;
    {
        const QSignalBlocker quiet(interpretation_);
        interpretation_->setCurrentIndex(interpretation_->findData(kind));
    }
    // Kept for every kind, so a user who changes the list to "Advanced" starts from the record's
    // own masks.
    masks_ = {on, off};
    if (kind == advanced && popup_) popup_->set_value(&masks_);
    update_visibility();
}

bool SnifferConfigPanel::get_record(record& out) const
{
    if (unknown_destination_ && !modified_) {
        out = record_;
        return true;
    }
    // Starts from zero, so with destination 0 the masks are dropped and all six bytes are 0. Group
    // 2 (0x85) taken as Off gives 85 00 00 FF FF 00.
    out = {};
    out[0] = static_cast<uint8_t>(destination_->currentIndex() < 0 ? 0 : destination_->currentData().toInt());
    if (out[0] != 0) {
        const int kind = interpretation_->currentIndex() < 0 ? ignored : interpretation_->currentData().toInt();
        uint16_t on = 0, off = 0;
        if (kind == as_on) on = 0xFFFF;
        else if (kind == as_off) off = 0xFFFF;
        else if (kind == advanced) on = masks_.on, off = masks_.off;
        out[1] = static_cast<uint8_t>(on);
        out[2] = static_cast<uint8_t>(on >> 8);
        out[3] = static_cast<uint8_t>(off);
        out[4] = static_cast<uint8_t>(off >> 8);
    }
    return true;
}

void SnifferConfigPanel::set_controls_enabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{destination_, interpretation_, hint_, label_}) w->setEnabled(on);
}

void SnifferConfigPanel::update_visibility()
{
    // No selection counts as destination 0, so an unknown destination hides the interpretation
    // controls as well.
    const int data = destination_->currentIndex() < 0 ? 0 : destination_->currentData().toInt();
    const bool listening = data != 0;
    label_->setVisible(listening);
    interpretation_->setVisible(listening);
    hint_->setVisible(listening && interpretation_->currentData().toInt() == advanced);
}

void SnifferConfigPanel::user_changed()
{
    modified_ = true;
    update_visibility();
    // Posted, not sent, so the parent handles the notice after this handler has returned. Qt's
    // event queue owns the event and deletes it.
    if (QWidget* p = parentWidget()) QCoreApplication::postEvent(p, new page_notice(panel_changed_notice, template_id, 0));
}

void SnifferConfigPanel::masks_edited(sniffer_scene_masks masks)
{
    masks_ = masks;
    user_changed();
}

base_popup_dialog* SnifferConfigPanel::interpretation_popup()
{
    if (!popup_ && sniffer_panel_hooks().make_interpretation_popup)
        popup_ = sniffer_panel_hooks().make_interpretation_popup(this);
    return popup_;
}

void SnifferConfigPanel::open_popup()
{
    if (!interpretation_popup()) return;
    // Filled at each opening, because set_record passes new masks to an existing popup only for
    // the advanced kind.
    popup_->set_value(&masks_);
    popup_->show_near(this, QRect(hint_->mapToGlobal(QPoint(0, 0)), hint_->size()));
}

bool SnifferConfigPanel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + popup_message::notification)) {
        if (popup_) {
            // Starts from the current masks, so anything the popup leaves unwritten keeps its
            // value.
            sniffer_scene_masks edited = masks_;
            popup_->get_value(&edited);
            masks_edited(edited);
        }
        return true;
    }
    return QWidget::event(e);
}
