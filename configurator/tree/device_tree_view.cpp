/*
 * Shows the document's networks and their nested devices as a plain Qt tree and turns the current
 * row back into model objects. Rows carry a kind and ids as item data, not pointers, so the
 * selection getters look the object up again and give null once it is gone. refresh() discards the
 * rows, builds them anew from the document and finds the old selection by id. While it runs,
 * rebuilding_ silences the handler that otherwise asks may_change and then tells
 * selection_changed.
 */
#include "configurator/tree/device_tree_view.h"

#include <QTreeWidget>

#include "configurator/document/presdan_document.h"
#include "configurator/model/dali_network.h"
#include "configurator/tree/tree_item_kinds.h"

// The one shared instance is built on the first call, so static initializers elsewhere can already
// fill it.
device_tree_view_services& device_tree_view_hooks()
{
    static device_tree_view_services services;
    return services;
}

namespace {

// Row data sits in column 0 under these roles; Qt leaves values from UserRole upward to the
// application.
constexpr int kind_role = Qt::UserRole;
constexpr int network_role = Qt::UserRole + 1;
constexpr int device_role = Qt::UserRole + 2;

class simple_device_tree : public device_tree_view {
public:
    // The view keeps a reference to the document, which must outlive it. The handler below uses
    // this view, so the view must exist whenever the tree can change its current row.
    simple_device_tree(CDALIPresdanDoc& doc, QWidget* parent) : doc_(doc), tree_(new QTreeWidget(parent))
    {
        tree_->setObjectName("device_tree");
        tree_->setHeaderHidden(true);
        tree_->setUniformRowHeights(true);
        QObject::connect(tree_, &QTreeWidget::currentItemChanged, tree_,
                         [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                             // clear() and setCurrentItem() in refresh() emit this signal too, and
                             // those changes are not the user's.
                             if (rebuilding_) return;
                             // Qt reports the change after it happened, so a refusal has to put
                             // the old row back. The blocker keeps that step from entering this
                             // handler again and asking twice. A first selection has no row before
                             // it and is not asked about.
                             if (before && now != before && may_change && !may_change()) {
                                 const QSignalBlocker block(tree_);
                                 tree_->setCurrentItem(before);
                                 return;
                             }
                             if (selection_changed) selection_changed();
                         });
    }

    QWidget* widget() override { return tree_; }

    void refresh() override
    {
        // Must be read before clear(), which deletes the current item along with the rest.
        const tree_item_record keep = selected_record();
        rebuilding_ = true;
        tree_->setUpdatesEnabled(false);
        tree_->clear();
        QTreeWidgetItem* reselect = nullptr;
        {
            std::lock_guard guard(doc_.list.mutex);
            for (const auto& network : doc_.list.networks) {
                std::wstring name = network->name;
                if (network->is_offline()) name += L" (offline)";
                auto* item = new QTreeWidgetItem(tree_, {QString::fromStdWString(name)});
                item->setData(0, kind_role, tree_item_kind::network);
                item->setData(0, network_role, network->id);
                if (keep.kind == tree_item_kind::network && keep.network_id == network->id) reselect = item;
                add_devices(item, *network, network->id, keep, reselect);
            }
        }
        tree_->expandAll();
        if (reselect) tree_->setCurrentItem(reselect);
        tree_->setUpdatesEnabled(true);
        rebuilding_ = false;
        // Told once per rebuild, even if the old row was not found, so listeners can drop what
        // they showed for it.
        if (selection_changed) selection_changed();
    }

    std::shared_ptr<CDALINetwork> get_selected_network() const override
    {
        const tree_item_record r = selected_record();
        // A device row carries its network's id as well, so this answers for both kinds of row.
        if (r.kind == 0) return nullptr;
        return doc_.list.find_network_by_id(r.network_id);
    }

    std::shared_ptr<CDALIDevice> get_selected_device() const override
    {
        const tree_item_record r = selected_record();
        if (r.kind != tree_item_kind::device) return nullptr;
        auto network = doc_.list.find_network_by_id(r.network_id);
        if (!network) return nullptr;
        // The search walks the children under the same mutex that refresh() holds while reading
        // them.
        std::lock_guard guard(doc_.list.mutex);
        return network->find_subdevice_recursively([&](const device_ptr& d) { return d->id == r.device_id; });
    }

    tree_item_record selected_record() const override
    {
        const QTreeWidgetItem* item = tree_->currentItem();
        if (!item) return {};
        return {item->data(0, kind_role).toInt(), item->data(0, network_role).toUInt(), item->data(0, device_role).toUInt()};
    }

    void select_network(uint32_t network_id) override
    {
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree_->topLevelItem(i);
            if (item->data(0, network_role).toUInt() == network_id) tree_->setCurrentItem(item);
        }
    }

    void set_localize_mode(bool on) override { localize_ = on; }

private:
    static void add_devices(QTreeWidgetItem* parent, const CDALIDevice& node, uint32_t network_id,
                            const tree_item_record& keep, QTreeWidgetItem*& reselect)
    {
        // Recurses depth first and passes the network's id down unchanged, so a device at any
        // depth can be traced to its network.
        for (const auto& device : node.get_children()) {
            std::wstring name;
            device->get_display_name(name, 2);
            if (name.empty()) name = device->name;
            auto* item = new QTreeWidgetItem(parent, {QString::fromStdWString(name)});
            item->setData(0, kind_role, tree_item_kind::device);
            item->setData(0, network_role, network_id);
            item->setData(0, device_role, device->id);
            // Only the device id is compared, so the row is found again even under another
            // network.
            if (keep.kind == tree_item_kind::device && keep.device_id == device->id) reselect = item;
            add_devices(item, *device, network_id, keep, reselect);
        }
    }

    CDALIPresdanDoc& doc_;
    QTreeWidget* tree_;
    bool rebuilding_ = false;
    bool localize_ = false;
};

}  // namespace

std::unique_ptr<device_tree_view> make_simple_device_tree(CDALIPresdanDoc& doc, QWidget* parent)
{
    return std::make_unique<simple_device_tree>(doc, parent);
}
