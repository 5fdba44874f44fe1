// Building and refreshing the device tree's model for 64 lines x 64 gear
// (4096 devices, a few of them in groups) beside a bare QStandardItemModel
// filled with the same labels, and what one device's change costs.
#include <QGuiApplication>
#include <QStandardItemModel>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <memory>

#include "configurator/model/dali_network.h"
#include "configurator/sending/network_list.h"
#include "configurator/tree/device_tree_model.h"

namespace {

double best_ms(int rounds, const std::function<void()>& setup, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        setup();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void copy_labels(const QAbstractItemModel& from, const QModelIndex& parent, QStandardItem* to)
{
    for (int r = 0; r < from.rowCount(parent); ++r) {
        const QModelIndex i = from.index(r, 0, parent);
        auto* item = new QStandardItem(i.data().toString());
        to->appendRow(item);
        copy_labels(from, i, item);
    }
}

int count_rows(const QAbstractItemModel& m, const QModelIndex& parent = {})
{
    int n = m.rowCount(parent);
    for (int r = 0; r < m.rowCount(parent); ++r) n += count_rows(m, m.index(r, 0, parent));
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    DALINetworkList list;
    for (int line = 0; line < 64; ++line) {
        auto network = std::make_shared<CDALINetwork>();
        network->name = L"Linie " + std::to_wstring(line + 1);
        for (int a = 0; a < 64; ++a) {
            auto d = network->get_or_add_sub_device(100, static_cast<uint8_t>(a), device_class::control_gear);
            d->short_address = static_cast<uint8_t>(a);
            d->name = L"Leuchte " + std::to_wstring(line * 64 + a + 1);
            if (a % 16 == 0) d->groups = static_cast<uint16_t>(1u << (a / 16));
        }
        list.networks.push_back(network);
    }
    // Best of fifteen (on a loaded machine fewer rounds mostly measure the
    // load) unless told otherwise; a profiler wants many more.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    std::unique_ptr<device_tree_model> model;
    const double build = best_ms(rounds, [&] { model = std::make_unique<device_tree_model>(list); },
                                 [&] { model->refresh(); });
    const int rows = count_rows(*model);

    QStandardItemModel labels_source;
    copy_labels(*model, {}, labels_source.invisibleRootItem());
    std::unique_ptr<QStandardItemModel> bare;
    const double bare_build = best_ms(rounds, [&] { bare = std::make_unique<QStandardItemModel>(); },
                                      [&] { copy_labels(labels_source, {}, bare->invisibleRootItem()); });

    const double unchanged = best_ms(rounds, [] {}, [&] { model->refresh(); });

    // One device renamed, then the whole refresh: what it changed.
    auto device = list.networks[31]->get_children()[17];
    int flip = 0;
    const auto before = model->counts();
    const double one_change = best_ms(rounds, [&] { device->name = L"Geändert " + std::to_wstring(++flip); },
                                      [&] { model->refresh(); });
    const auto after = model->counts();
    const double one_update = best_ms(rounds, [&] { device->name = L"Direkt " + std::to_wstring(++flip); },
                                      [&] { model->update_device(device->id); });

    std::printf("device tree, 64 lines x 64 devices: %d rows\n", rows);
    std::printf("  build (tree model refresh from empty): %8.2f ms\n", build);
    std::printf("  bare QStandardItemModel, same labels:  %8.2f ms  (tree / bare = %.2f)\n", bare_build, build / bare_build);
    std::printf("  refresh without changes:               %8.2f ms\n", unchanged);
    std::printf("  refresh after one device's rename:     %8.2f ms\n", one_change);
    std::printf("    row updates per refresh: %.1f, rows inserted %zu, removed %zu, moved %zu\n",
                double(after.data_changed - before.data_changed) / rounds, after.rows_inserted - before.rows_inserted,
                after.rows_removed - before.rows_removed, after.rows_moved - before.rows_moved);
    std::printf("  update of that one device's rows:      %8.3f ms\n", one_update);
    return 0;
}
