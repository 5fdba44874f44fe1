#include "configurator/ui/list_columns.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

#include <cmath>

std::vector<int> column_widths_from_fractions(int client_width, const std::vector<double>& fractions)
{
    std::vector<int> widths;
    widths.reserve(fractions.size());
    for (double f : fractions) widths.push_back(static_cast<int>(std::lround(client_width * f)));
    return widths;
}

namespace {

QHeaderView* columns_header(QAbstractItemView* list)
{
    if (auto* table = qobject_cast<QTableView*>(list)) return table->horizontalHeader();
    if (auto* tree = qobject_cast<QTreeView*>(list)) return tree->header();
    return nullptr;
}

// Watches the list's viewport and sizes the columns at every resize.
class column_fitter : public QObject {
public:
    column_fitter(QAbstractItemView* list, std::function<std::vector<int>(int)> widths)
        : QObject(list), list_(list), viewport_(list->viewport()), widths_(std::move(widths))
    {
        if (QHeaderView* header = columns_header(list)) header->setStretchLastSection(false);
        viewport_->installEventFilter(this);
    }
    void fit() const
    {
        QHeaderView* header = columns_header(list_);
        if (!header) return;
        const std::vector<int> widths = widths_(list_->viewport()->width());
        for (int c = 0; c < static_cast<int>(widths.size()) && c < header->count(); ++c)
            header->resizeSection(c, widths[static_cast<size_t>(c)]);
    }

protected:
    // The viewport's events keep coming while the list is taken down: only
    // a resize asks the list anything, and the viewport is known by the
    // pointer kept, not by asking the list.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == viewport_) fit();
        return false;
    }

private:
    QAbstractItemView* list_;
    QWidget* viewport_;
    std::function<std::vector<int>(int)> widths_;
};

}  // namespace

void keep_columns_fitted(QAbstractItemView* list, std::function<std::vector<int>(int client_width)> widths)
{
    if (!list || !widths) return;
    (new column_fitter(list, std::move(widths)))->fit();
}

void keep_columns_at_fractions(QAbstractItemView* list, std::vector<double> fractions)
{
    keep_columns_fitted(list, [fractions = std::move(fractions)](int width) {
        return column_widths_from_fractions(width, fractions);
    });
}
