#pragma once
// Whether a page can be used as the property view shows it: the view never
// scrolls sideways, no shown control reaches past the view's right edge, no
// shown control is squeezed below the width its text needs, and no two shown
// controls side by side lie over each other. Each fault names the control
// (object name, class, text), so that a failing page test says which one to
// mend. Any page test can call it: on the property view of the real main
// window, or on a scroll area that holds the page the way the view does.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QWidget>

#include <string>
#include <vector>

namespace page_fit {

// How a control is named in a fault.
inline std::string describe(const QWidget& w)
{
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(&w)) text = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(&w)) text = b->text();
    else if (auto* c = qobject_cast<const QComboBox*>(&w)) text = c->currentText();
    else if (auto* g = qobject_cast<const QGroupBox*>(&w)) text = g->title();
    QString name = w.objectName().isEmpty() ? QString() : QStringLiteral("'%1' ").arg(w.objectName());
    const QWidget* box = w.parentWidget();
    while (box && !qobject_cast<const QGroupBox*>(box)) box = box->parentWidget();
    QString in = box ? QStringLiteral(" in box \"%1\"").arg(static_cast<const QGroupBox*>(box)->title().trimmed()) : QString();
    return (name + w.metaObject()->className() + " \"" + text.left(40) + "\"" + in).toStdString();
}

// The controls a user reads or works: what is squeezed or covered among
// them cannot be used.
inline bool is_control(const QWidget& w)
{
    return qobject_cast<const QLabel*>(&w) || qobject_cast<const QAbstractButton*>(&w) ||
           qobject_cast<const QComboBox*>(&w) || qobject_cast<const QLineEdit*>(&w) ||
           qobject_cast<const QAbstractSpinBox*>(&w) || qobject_cast<const QAbstractSlider*>(&w);
}

// Inside a scroll area of its own (a list, a table, a text box) a widget is
// clipped by that area, which is what it is for.
inline bool inside_own_scroll_area(const QWidget& w, const QWidget& root)
{
    for (const QWidget* p = w.parentWidget(); p && p != &root; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// The width a control needs for its text: a label that wraps or is allowed
// to be cut, and an empty one, need none.
inline int needed_width(const QWidget& w)
{
    if (w.sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) return 0;
    if (auto* l = qobject_cast<const QLabel*>(&w)) {
        if (l->wordWrap() || l->text().trimmed().isEmpty() || !l->pixmap().isNull()) return 0;
        return l->minimumSizeHint().width();
    }
    if (qobject_cast<const QComboBox*>(&w) || qobject_cast<const QAbstractButton*>(&w))
        return w.minimumSizeHint().width();
    return 0;
}

// The faults of the controls of `root` that are shown, against a visible
// area `right_edge` pixels wide (in root's coordinates, from its left edge).
inline std::vector<std::string> layout_faults(QWidget& root, int right_edge)
{
    std::vector<std::string> faults;
    std::vector<QWidget*> shown;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&root) || w->isWindow() || inside_own_scroll_area(*w, root)) continue;
        // A tab bar's scroll buttons and the like are Qt's own parts.
        if (w->objectName().startsWith("qt_") || qobject_cast<QTabBar*>(w->parentWidget())) continue;
        shown.push_back(w);
    }
    // Past the right edge: only the innermost widgets, which are the ones
    // that ask for the width (their boxes reach out because of them).
    std::vector<QWidget*> past;
    for (QWidget* w : shown) {
        const QRect at(w->mapTo(&root, QPoint(0, 0)), w->size());
        if (at.width() > 0 && at.right() >= right_edge + 1) past.push_back(w);
    }
    for (QWidget* w : past) {
        bool inner = true;
        for (QWidget* other : past) inner = inner && !(other != w && w->isAncestorOf(other));
        if (!inner) continue;
        const QRect at(w->mapTo(&root, QPoint(0, 0)), w->size());
        faults.push_back(describe(*w) + " reaches " + std::to_string(at.right() + 1 - right_edge) +
                         " pixels past the right edge");
    }
    for (QWidget* w : shown) {
        if (!is_control(*w)) continue;
        if (const int need = needed_width(*w); need > 0 && w->width() + 1 < need)
            faults.push_back(describe(*w) + " is squeezed to " + std::to_string(w->width()) + " of the " +
                             std::to_string(need) + " pixels it needs");
    }
    // Controls of one parent side by side: a layout never lays them over
    // each other; a parent too small for its rows does.
    for (size_t i = 0; i < shown.size(); ++i) {
        if (!is_control(*shown[i])) continue;
        for (size_t k = i + 1; k < shown.size(); ++k) {
            if (shown[k]->parentWidget() != shown[i]->parentWidget() || !is_control(*shown[k])) continue;
            const QRect both = shown[i]->geometry().intersected(shown[k]->geometry());
            if (both.width() > 2 && both.height() > 2)
                faults.push_back(describe(*shown[i]) + " and " + describe(*shown[k]) + " lie over each other");
        }
    }
    return faults;
}

// The faults of the page that `view` shows, after the layouts have settled.
inline std::vector<std::string> page_fit_faults(QScrollArea& view)
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    std::vector<std::string> faults;
    QWidget* page = view.widget();
    if (!page) return {"the view shows no page"};
    if (const int sideways = view.horizontalScrollBar()->maximum(); sideways > 0)
        faults.push_back("the view scrolls sideways by " + std::to_string(sideways) + " pixels (page " +
                         std::to_string(page->width()) + ", view " + std::to_string(view.viewport()->width()) + ")");
    for (std::string& f : layout_faults(*page, view.viewport()->width())) faults.push_back(std::move(f));
    return faults;
}

}  // namespace page_fit
