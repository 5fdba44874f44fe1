/*
 * Builds the dialog's controls in code and keeps the caller's answer in plain members. Each change
 * in a control is copied at once into selected_index, take_picture or rotation_index, and a change
 * of entry also runs update_options, which decides what the user sees. The caller sets
 * second_empty_entry and rotation_allowed before the dialog runs, since update_options reads them
 * at each change.
 */
#include "configurator/pages/bt40_touch/bt40_add_layout_dialog.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <utility>

DALITouchBT40AddLayoutDialog::DALITouchBT40AddLayoutDialog(std::vector<std::wstring> texts, QWidget* parent)
    : QDialog(parent), entry_texts(std::move(texts))
{
    apply_dialog_template(this, {dialog_id});
    setWindowTitle(QStringLiteral("Please select"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Layout template:"), this), 0, 0, 1, 2);
    entries = new QComboBox(this);
    for (const std::wstring& t : entry_texts) entries->addItem(QString::fromStdWString(t));
    // An empty list has no row to select, hence -1.
    entries->setCurrentIndex(entries->count() ? 0 : -1);
    grid->addWidget(entries, 1, 0, 1, 2);
    picture = new QCheckBox(QStringLiteral("Copy layout picture"), this);
    picture->setChecked(true);
    picture->hide();
    grid->addWidget(picture, 2, 0, 1, 2);
    rotation_label = new QLabel(QStringLiteral("Layout Rotation:"), this);
    rotation = new QComboBox(this);
    for (int r = 0; r < 4; ++r) rotation->addItem(QStringLiteral("%1 degree").arg(r * 90));
    rotation->setCurrentIndex(0);
    rotation_label->hide();
    rotation->hide();
    grid->addWidget(rotation_label, 3, 0);
    grid->addWidget(rotation, 3, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    grid->addWidget(buttons, 4, 0, 1, 2);
    // Each control carries its number as a property, so it can be found by number and not just by
    // its member.
    const std::pair<QWidget*, int> ids[] = {{entries, 1598}, {picture, 1580}, {rotation_label, 1756}, {rotation, 1126}};
    for (const auto& [widget, id] : ids) widget->setProperty("dlg_item_id", id);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the controls have their first values, so filling the list sends nothing
    // here. The hidden options above therefore have to match entry 0 by themselves.
    connect(entries, &QComboBox::currentIndexChanged, this, [this](int a) {
        selected_index = a;
        update_options(a);
    });
    connect(rotation, &QComboBox::currentIndexChanged, this, [this](int r) { rotation_index = r; });
    connect(picture, &QCheckBox::toggled, this, [this](bool on) { take_picture = on; });
}

void DALITouchBT40AddLayoutDialog::update_options(int a)
{
    // k counts as if the list had a single empty entry: with two of them, entry 2 becomes k = 1,
    // the first template. Hiding a control does not change the answer it gave before.
    int k = a;
    if (second_empty_entry && a > 0) k = a - 1;
    const bool empty = a == 0 || (second_empty_entry && a == 1);
    if (empty) {
        picture->hide();
        rotation_label->hide();
        rotation->hide();
        return;
    }
    if (k >= 1 && k <= 5) {
        picture->setText(QStringLiteral("Use standard layout picture"));
        picture->show();
        // The first template has no rotation, even when the caller allows it.
        const bool rotates = rotation_allowed && k != 1;
        rotation_label->setVisible(rotates);
        rotation->setVisible(rotates);
        return;
    }
    picture->setText(QStringLiteral("Copy layout picture"));
    picture->show();
    rotation_label->hide();
    rotation->hide();
}
