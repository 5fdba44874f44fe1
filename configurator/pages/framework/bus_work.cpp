#include "configurator/pages/framework/bus_work.h"

#include <QLayout>
#include <QPushButton>
#include <QProgressBar>

#include <atomic>
#include <thread>

#include "common/text/text.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/progress_dialog.h"
#include "platform/logging/logger.h"

namespace {

class dialog_progress : public work_progress {
public:
    dialog_progress(CLongOperationProgressDialog& dialog, std::stop_token stop) : dialog_(dialog), stop_(std::move(stop)) {}
    std::stop_token stop_token() const override { return stop_; }
    void advance() override { set_position(position_ + 1); }
    void set_position(int position) override
    {
        position_ = position;
        const int range = range_.load();
        dialog_.set_progress(range > 0 ? std::min(100, position * 100 / range) : 0);
    }
    void set_range(int range) override { range_ = range; }
    int get_range() override { return range_; }
    void set_text(const std::wstring& text) override { dialog_.set_text(text); }

private:
    CLongOperationProgressDialog& dialog_;
    std::stop_token stop_;
    std::atomic<int> range_{0};
    std::atomic<int> position_{0};
};

}  // namespace

work_end run_with_progress(QWidget* parent, const std::wstring& text, const std::function<void(work_progress&)>& work,
                           BaseDALIBusInterface* bus, const std::string& operation)
{
    if (bus && !bus->set_io_operation(true, operation.empty() ? wstring_to_utf8(text) : operation)) {
        app_message_box(utf8_to_wstring(bus_operation_busy_text), MB_OK | MB_ICONWARNING, 0, parent);
        return work_end::busy;
    }
    CLongOperationProgressDialog dialog(parent);
    dialog.setObjectName("work_progress_dialog");
    dialog.setWindowTitle(QString::fromStdWString(text));
    dialog.set_text(text);
    std::stop_source stop;
    auto* cancel = new QPushButton(QObject::tr("Cancel"), &dialog);
    cancel->setObjectName("cancel_work");
    dialog.layout()->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
        cancel->setEnabled(false);
        stop.request_stop();
        // A bus send in progress stops at its next frame.
        if (bus) bus->abort_flag = true;
    });
    dialog_progress progress(dialog, stop.get_token());
    std::thread worker([&] {
        try {
            work(progress);
        } catch (const DALIOperationAborted&) {
            // The user's cancel reached a send: the run ends as cancelled.
            stop.request_stop();
        } catch (const std::exception& e) {
            // The work reports its own failures; this is what it did not catch.
            logging::error("{}: {}", wstring_to_utf8(text), e.what());
        }
        dialog.close(1);
    });
    dialog.run_modal();
    worker.join();
    if (bus) {
        bus->abort_flag = false;
        bus->set_io_operation(false, {});
    }
    return stop.stop_requested() ? work_end::cancelled : work_end::done;
}
