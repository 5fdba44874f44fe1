#include "configurator/pages/multi_device/scene_popups.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "configurator/pages/framework/panels.h"

void cycling_three_state_box::nextCheckState()
{
    switch (checkState()) {
    case Qt::Unchecked: setCheckState(Qt::Checked); break;
    case Qt::Checked: setCheckState(Qt::PartiallyChecked); break;
    default: setCheckState(Qt::Unchecked); break;
    }
}

scene_mask_group::scene_mask_group(QWidget* parent)
{
    auto* grid = new QGridLayout;
    for (int n = 0; n < 16; ++n) {
        boxes[size_t(n)] = new QCheckBox(QStringLiteral("Szene %1").arg(n), parent);
        boxes[size_t(n)]->setObjectName(QStringLiteral("scene_%1").arg(n));
        grid->addWidget(boxes[size_t(n)], n % 8, n / 8);
    }
    all = new cycling_three_state_box(QStringLiteral("Alles/Nichts markieren"), parent);
    all->setTristate(true);
    grid->addWidget(all, 8, 0, 1, 2);
    auto* layout = new QVBoxLayout(parent);
    layout->addLayout(grid);
}

uint16_t scene_mask_group::mask_from_boxes() const
{
    uint16_t mask = 0;
    for (int n = 0; n < 16; ++n)
        if (boxes[size_t(n)]->isChecked()) mask = static_cast<uint16_t>(mask | 1u << n);
    return mask;
}

void scene_mask_group::show_mask(uint16_t mask)
{
    for (int n = 0; n < 16; ++n) boxes[size_t(n)]->setChecked((mask >> n) & 1);
}

void scene_mask_group::three_state_from_boxes()
{
    const uint16_t m = mask_from_boxes();
    all->setCheckState(m == 0xFFFF ? Qt::Checked : m == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
}

void scene_mask_group::on_three_state_clicked(uint16_t& remembered)
{
    const uint16_t m = mask_from_boxes();
    switch (all->checkState()) {
    case Qt::Unchecked:
        if (m != 0) remembered = m;
        show_mask(0);
        break;
    case Qt::Checked:
        if (m != 0) remembered = m;
        show_mask(0xFFFF);
        break;
    default:
        if (remembered != 0 && remembered != 0xFFFF) {
            show_mask(remembered);
        } else {
            show_mask(0);
            all->setCheckState(Qt::Unchecked);
        }
        break;
    }
}

ScenesSelectionPanel::ScenesSelectionPanel(QWidget* owner, QWidget* parent)
    : QDialog(parent), group(this), owner_(owner)
{
    group.three_state_from_boxes();
    for (QCheckBox* box : group.boxes)
        connect(box, &QCheckBox::clicked, this, [this] {
            mask_ = group.mask_from_boxes();
            remembered_ = mask_;
            group.all->setCheckState(Qt::PartiallyChecked);
            notify();
        });
    connect(group.all, &QCheckBox::clicked, this, [this] {
        group.on_three_state_clicked(remembered_);
        mask_ = group.mask_from_boxes();
        notify();
    });
}

void ScenesSelectionPanel::set_scene_mask(uint16_t mask)
{
    mask_ = remembered_ = mask;
    group.show_mask(mask);
    group.three_state_from_boxes();
}

void ScenesSelectionPanel::notify()
{
    QWidget* target = owner_ ? owner_ : parentWidget();
    if (target) QCoreApplication::postEvent(target, new page_notice(popup_message::notification, dialog_id, 0));
}

scenes_selection_popup::scenes_selection_popup(QWidget* owner, int32_t caller_value)
    : base_popup_dialog(owner, ScenesSelectionPanel::dialog_id), group(this), caller_value_(caller_value)
{
    group.three_state_from_boxes();
    for (QCheckBox* box : group.boxes)
        connect(box, &QCheckBox::clicked, this, [this] {
            mask_ = group.mask_from_boxes();
            group.three_state_from_boxes();
            notify(ScenesSelectionPanel::dialog_id, caller_value_);
        });
    connect(group.all, &QCheckBox::clicked, this, [this] {
        group.on_three_state_clicked(remembered_);
        mask_ = group.mask_from_boxes();
        notify(ScenesSelectionPanel::dialog_id, caller_value_);
    });
}

void scenes_selection_popup::set_scene_checks(uint16_t mask)
{
    mask_ = mask;
    group.show_mask(mask);
    group.three_state_from_boxes();
}

scenes_interpret_config_dialog::scenes_interpret_config_dialog(QWidget* owner) : base_popup_dialog(owner, dialog_id)
{
    auto* grid = new QGridLayout(this);
    for (int n = 0; n < 16; ++n) {
        grid->addWidget(new QLabel(QStringLiteral("Szene %1:").arg(n), this), n % 8, (n / 8) * 2);
        auto* c = new QComboBox(this);
        c->setObjectName(QStringLiteral("scene_%1").arg(n));
        c->addItem(QStringLiteral("On command"), 0);
        c->addItem(QStringLiteral("Off command"), 1);
        c->addItem(QStringLiteral("Ignore"), 2);
        c->setCurrentIndex(-1);
        grid->addWidget(c, n % 8, (n / 8) * 2 + 1);
        connect(c, &QComboBox::activated, this, [this] { notify(dialog_id, 0); });
        combos[size_t(n)] = c;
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
