// Building and refreshing the device tree's model for 64 lines x 64 gear
// (4096 devices, a few of them in groups) beside a bare QStandardItemModel
// filled with the same labels, and what one device's change costs.
//
// The tree and the bare model take turns round by round, so that a load
// that comes and goes on the machine falls on both alike; each figure is
// the best round, and the ratios are given best against best and as the
// middle of the ratios of the single rounds.
#include <QGuiApplication>
#include <QStandardItemModel>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "configurator/model/dali_network.h"
#include "configurator/sending/network_list.h"
#include "configurator/tree/device_tree_model.h"

namespace {

double time_ms(const std::function<void()>& work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct figure {
    std::vector<double> rounds;
    void add(double ms) { rounds.push_back(ms); }
    double best() const { return *std::min_element(rounds.begin(), rounds.end()); }
};

double middle(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The tree's ratio to the bare model: the middle of the rounds' ratios.
double middle_ratio(const figure& tree, const figure& bare)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < tree.rounds.size() && i < bare.rounds.size(); ++i)
        ratios.push_back(tree.rounds[i] / bare.rounds[i]);
    return middle(ratios);
}

// The labels alone, read once from the tree, so that the bare fill measures
// nothing but the item model.
struct label_node {
    QString text;
    std::vector<label_node> children;
};

void read_labels(const QAbstractItemModel& from, const QModelIndex& parent, label_node& to)
{
    const int rows = from.rowCount(parent);
    to.children.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        const QModelIndex i = from.index(r, 0, parent);
        to.children[static_cast<size_t>(r)].text = i.data().toString();
        read_labels(from, i, to.children[static_cast<size_t>(r)]);
    }
}

void fill(const label_node& from, QStandardItem* to)
{
    for (const label_node& child : from.children) {
        auto* item = new QStandardItem(child.text);
        to->appendRow(item);
        fill(child, item);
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
    // Fifteen rounds (on a loaded machine fewer mostly measure the load)
    // unless told otherwise; a profiler wants many more.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    label_node labels;
    {
        device_tree_model first(list);
        first.refresh();
        read_labels(first, {}, labels);
    }

    figure build, bare_build, unchanged;
    std::unique_ptr<device_tree_model> model;
    std::unique_ptr<QStandardItemModel> bare;
    for (int r = 0; r < rounds; ++r) {
        // The models of the round before go outside the timing.
        model = std::make_unique<device_tree_model>(list);
        bare = std::make_unique<QStandardItemModel>();
        build.add(time_ms([&] { model->refresh(); }));
        bare_build.add(time_ms([&] { fill(labels, bare->invisibleRootItem()); }));
        unchanged.add(time_ms([&] { model->refresh(); }));
    }
    const int rows = count_rows(*model);
    const int bare_rows = count_rows(*bare);

    // One device renamed, then the whole refresh: what it changed.
    auto device = list.networks[31]->get_children()[17];
    int flip = 0;
    figure one_change, one_update;
    const auto before = model->counts();
    for (int r = 0; r < rounds; ++r) {
        device->name = L"Geändert " + std::to_wstring(++flip);
        one_change.add(time_ms([&] { model->refresh(); }));
    }
    const auto after = model->counts();
    for (int r = 0; r < rounds; ++r) {
        device->name = L"Direkt " + std::to_wstring(++flip);
        one_update.add(time_ms([&] { model->update_device(device->id); }));
    }
    const auto updated = model->counts();

    // One device taken out of the middle of its line and put back.
    auto& line = *list.networks[20];
    auto taken = line.get_children()[30];
    figure removal, addition;
    for (int r = 0; r < rounds; ++r) {
        line.remove_sub_device(taken, false);
        removal.add(time_ms([&] { model->refresh(); }));
        line.add_child(taken);
        addition.add(time_ms([&] { model->refresh(); }));
    }
    const auto moved = model->counts();

    std::printf("device tree, 64 lines x 64 devices: %d rows (bare model %d), %d rounds\n", rows, bare_rows, rounds);
    std::printf("  build (tree model refresh from empty): %8.2f ms\n", build.best());
    std::printf("  bare QStandardItemModel, same labels:  %8.2f ms  (tree / bare = %.2f best, %.2f middle of rounds)\n",
                bare_build.best(), build.best() / bare_build.best(), middle_ratio(build, bare_build));
    std::printf("  refresh without changes:               %8.2f ms  (refresh / bare = %.2f best, %.2f middle of rounds)\n",
                unchanged.best(), unchanged.best() / bare_build.best(), middle_ratio(unchanged, bare_build));
    std::printf("  refresh after one device's rename:     %8.2f ms\n", one_change.best());
    std::printf("    row updates per refresh: %.1f, insert signals %zu, remove signals %zu, moves %zu\n",
                double(after.data_changed - before.data_changed) / rounds, after.rows_inserted - before.rows_inserted,
                after.rows_removed - before.rows_removed, after.rows_moved - before.rows_moved);
    std::printf("  update of that one device's rows:      %8.3f ms  (row updates per call: %.1f)\n", one_update.best(),
                double(updated.data_changed - after.data_changed) / rounds);
    std::printf("  refresh after one device's removal:    %8.2f ms, after it came back: %.2f ms\n", removal.best(),
                addition.best());
    std::printf("    per removal and return: insert signals %.1f, remove signals %.1f, moves %.1f, row updates %.1f\n",
                double(moved.rows_inserted - updated.rows_inserted) / rounds,
                double(moved.rows_removed - updated.rows_removed) / rounds,
                double(moved.rows_moved - updated.rows_moved) / rounds,
                double(moved.data_changed - updated.data_changed) / rounds);
    return 0;
}
