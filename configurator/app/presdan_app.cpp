// Start-up of the configuration program, in one place: logging, profile,
// language, the bus server gate, every service of the libraries, the
// document and the main window.

#include "configurator/app/presdan_app.h"
#include "configurator/app/scene_config.h"
#include "configurator/pages/framework/page_host.h"

#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>

#include <fmt/format.h>

#include <clocale>
#include <cstdlib>

#include "common/text/text.h"
#include "configurator/addressing/addressing_engine.h"
#include "configurator/app/command_line.h"
#include "configurator/app/device_tree_bar.h"
#include "configurator/app/main_window.h"
#include "configurator/app/network_work.h"
#include "configurator/app/program_services.h"
#include "configurator/app/program_windows.h"
#include "configurator/app/qt_translations.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/catalogue/names.h"
#include "configurator/catalogue/offline_devices_model.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/document/network_file.h"
#include "configurator/firmware/firmware_updater.h"
#include "configurator/gateways/pages/hollin_page.h"
#include "configurator/profile/app_version.h"
#include "configurator/profile/profile.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/sending/device_send.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_library.h"
#include "platform/logging/logger.h"
#include "platform/messages_qt/qt_message_bridge.h"
#include "configurator/tree/device_tree.h"
#include "platform/messages_qt/termination_notifier.h"
#include "platform/system/crash_handler.h"
#include "platform/system/folders.h"

std::filesystem::path presdan_log_file_path(const std::string& name)
{
    const std::filesystem::path p = name.empty() ? std::filesystem::path("dali-presdan.log") : std::filesystem::path(name);
    return p.is_absolute() ? p : get_data_folder() / p;
}

CDALIPresdanApp::CDALIPresdanApp()
{
    // The Qt application object took the C library's locale from the
    // environment; under a decimal-comma desktop printf would then write
    // "24,000000" and the parsers, which know only the point, refuse it.
    // Numbers are written and read with a point; texts and dates keep the
    // user's locale through QLocale.
    std::setlocale(LC_NUMERIC, "C");
}

CDALIPresdanApp::~CDALIPresdanApp() = default;

bool CDALIPresdanApp::InitInstance(std::vector<std::string> args)
{
    const std::string version_label =
        fmt::format("v{}.{}.{}.{}", presdan_version_major, presdan_version_minor, presdan_version_build,
                    presdan_version_revision);
    platform::install_crash_handler({presdan_program_name, version_label, {}});

    std::vector<std::string> logger_args{presdan_program_name};
    logger_args.insert(logger_args.end(), args.begin(), args.end());
    logging::init(logger_args, "main thread");
    logger_args.erase(logger_args.begin());
    dali_presdan_command_line_info info;
    info.parse(logger_args);
    if (info.console) {
        logging::enable_console(true);
        logging::set_console_level(logging::verbosity_max);
    }
    if (info.log_to_file) {
        send_settings().frame_logging = info.log_frames;
        log_file_path = presdan_log_file_path(info.log_file_name);
        log_verbosity = logging::console_level();
        if (!logging::add_log_file(log_file_path, true, log_verbosity))
            logging::error("unable to set logfile {}", log_file_path.string());
    }
    logging::info("Starting {} {} {}", presdan_program_name, version_label, presdan_build_tag);

    try {
        load_profile_settings();
    } catch (const std::exception& e) {
        logging::error("temporary files: {}", e.what());
    }
    load_debug_settings();
    send_settings().max_query_timeout_ms = settings().max_query_timeout;
    // Before the first message box: its buttons are Qt's.
    install_qt_translations(settings().language_id);

    // Before the first message box, which takes its caption from here.
    string_table_services strings;
    // The program's own texts by string resource id. The two-language text
    // table is numbered on its own (its callers ask it by get_localized_text):
    // answering resource ids from it gave other texts, device names among them.
    strings.program_module = [](int id) -> std::optional<std::wstring> {
        if (id < 0) return std::nullopt;
        std::wstring text = load_resource_string(static_cast<unsigned>(id));
        if (text.empty()) return std::nullopt;
        return text;
    };
    strings.box_title = [] { return load_resource_string(resource_id::app_title); };
    strings.catalogue_text = [](int index) { return catalogue_product_name(index); };
    install_string_tables(std::move(strings));
    if (settings().language_id == 1 && !load_english_strings(english_strings_path())) {
        app_message_box(L"Failed to load language DLL!", MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!server_gate()) return false;

    app_ui ui;
    ui.message_box = [](const std::wstring& text, int icon) {
        app_message_box(text, MB_OK | (icon == 2 ? MB_ICONERROR : icon == 1 ? MB_ICONWARNING : MB_ICONINFORMATION));
    };
    ui.repaint_tree = [this] {
        if (window) window->rebuild_tree();
    };
    ui.show_offline_start_options = [this](bool show) {
        if (window) window->show_offline_start_options(show);
    };
    ui.select_network = [this](const std::shared_ptr<CDALINetwork>& n) {
        if (window && n) window->select_network(n->id);
    };
    ui.post = [](std::chrono::milliseconds delay, std::function<void()> fn) {
        QMetaObject::invokeMethod(
            qApp, [delay, fn = std::move(fn)] { QTimer::singleShot(delay, qApp, fn); }, Qt::QueuedConnection);
    };
    ui.update_notice = [this] {
        if (window) window->show_update_notice();
    };
    install_program_services(ui);
    install_bus_tools();
    install_document_services(document);
    picture_library_services pictures;
    pictures.text_language = [] { return settings().language_id == 1 ? 1 : 0; };
    // The pictures' colours come from the same colour functions as the dialogs'.
    pictures.hsv_to_rgb = [](double hue, double saturation, double value) {
        return colour_hsv_to_rgb(hue, saturation, value);
    };
    pictures.mirek_to_rgb = [](std::uint16_t mirek, COLORREF& out) {
        const auto& to_rgb = colour_utility_hooks().mirek_to_rgb;
        return to_rgb && to_rgb(mirek, out);
    };
    pictures.load_pictdata = [](int id) { return catalogue_pictdata(id); };
    install_picture_library(std::move(pictures));
    set_hint_mode_source([] { return settings().show_help_hints; });

    ui.open_file_choice = [this](int choice) {
        if (window) window->offline_start_choice(choice);
    };
    ui.offline_devices = [this](const std::shared_ptr<CDALINetwork>& network) {
        if (window) window->show_offline_devices_dialog(network);
    };
    ui.selected_network = [this]() -> std::shared_ptr<CDALINetwork> {
        return window ? window->tree_bar()->tree().get_selected_network() : nullptr;
    };
    ui.close_current_network = [this] { return window && window->tree_bar()->tree().close_current_network(); };
    ui.end_localisation = [this] {
        if (!window) return;
        // Cleared without its signal, then its handler runs whatever the
        // box showed before.
        QCheckBox* box = window->tree_bar()->localize_box();
        const QSignalBlocker quiet(box);
        box->setChecked(false);
        window->tree_bar()->tree().set_localize_mode(false);
    };
    messages = std::make_unique<application_messages>(document, ui);
    messages->dll = &dll;
    messages->firmware_transfer_running = [] { return update_in_progress(); };
    // A display network reads its gateway on the worker; the tree is rebuilt
    // once the network took over what was read.
    network_work_parts work;
    work.post_to_ui = [post = ui.post](std::function<void()> fn) { post(std::chrono::milliseconds(0), std::move(fn)); };
    work.applied = [this](const std::shared_ptr<CDALINetwork>&) {
        if (window) window->rebuild_tree();
    };
    messages->network_work = make_network_work(std::move(work));
    // The gateway page's notice of a newer firmware reads the update
    // information the update check fetched last.
    gateway_page_hooks().newest_firmware = [this](const std::wstring& product) -> std::optional<hollin_firmware_version> {
        const auto newest = newest_listed_firmware(updates.result(), product);
        if (!newest) return std::nullopt;
        return hollin_firmware_version{(*newest)[0], (*newest)[1], (*newest)[2]};
    };
    // Ports of a file's networks are opened by the user-interface thread,
    // which owns the interfaces' notification windows; a load on a worker
    // waits for it.
    network_binding_hooks().open_port = [](Braxmoor& bus, int32_t port_id) {
        int result = -1;
        if (QThread::currentThread() == qApp->thread()) result = bus.open_port(port_id, 1);
        else
            QMetaObject::invokeMethod(
                qApp, [&] { result = bus.open_port(port_id, 1); }, Qt::BlockingQueuedConnection);
        return result;
    };

    window = std::make_unique<presdan_main_window>(document, *messages, &updates);
    attach_pages_to_main_window(*window);
    // The DALI utilities' selected device is the one selected in this window's tree.
    addressing_hooks().selected_tree_device = [w = QPointer<presdan_main_window>(window.get())] {
        return w ? w->tree_bar()->tree().get_selected_device() : std::shared_ptr<CDALIDevice>();
    };
    set_application_thread_id(platform::GetCurrentThreadId());
    platform::attach_qt_message_bridge([this](const platform::MSG& msg) {
        if (msg.message == update_info_message) messages->update_info_arrived(updates.result());
        else messages->handle(msg);
    });
    document.changed = [this] {
        if (!window) return;
        window->rebuild_tree();
        std::lock_guard guard(document.list.mutex);
        tool_windows().close_orphans(document.list.networks);
        window->show_offline_start_options(document.list.networks.empty());
    };
    choose_start_file();
    document.OnNewDocument();

    // The main job works on the virtual bus with a few offline devices,
    // without asking.
    if (const char* v = std::getenv("DALI_PRESDAN_VIRTUAL_BUS"); v && std::string(v) == "1")
        QTimer::singleShot(0, qApp, [this] { add_main_job_network(); });
    offer_crash_recovery();

    window->show();
    updates.server = wstring_to_utf8(profile::get_string(L"Updates", L"server", L""));
    const uint32_t main_thread = platform::GetCurrentThreadId();
    updates.start([main_thread] { platform::PostThreadMessage(main_thread, update_info_message, 0, 0); });
    logging::info("Main window up");
    return true;
}

bool CDALIPresdanApp::server_gate()
{
    int version = dll.get_version(0x100);
    if (version == 0) version = dll.get_version(0x100);
    if (version == 0) {
        logging::error("Unable to start Braxmoor");
        app_message_box(L"Unable to start Braxmoor!\nPlease close all opened client applications.", MB_OK | MB_ICONWARNING);
        return false;
    }
    int32_t idle_exit_ms = 5000;
    dll.set_server_property(1, &idle_exit_ms);
    if (version < minimum_server_version) {
        logging::error("Old version of Braxmoor {}.{}.{}", version / 100, version / 10 % 10, version % 10);
        app_message_box(utf8_to_wstring(fmt::format("The required version of Braxmoor is {}.{}.{}! Please reinstall DALI Presdan.",
                                                    minimum_server_version / 100, minimum_server_version / 10 % 10,
                                                    minimum_server_version % 10)), MB_OK | MB_ICONWARNING);
        return false;
    }
    logging::info("Braxmoor version {}", version);
    return true;
}

void CDALIPresdanApp::choose_start_file()
{
    const uint32_t self = platform::GetCurrentThreadId();
    if (profile::get_int(L"", L"auto_recovery", 0) != 0) {
        logging::info("Auto open recovery file");
        platform::PostThreadMessage(self, start_file_message, 0, 1);
    } else if (settings().auto_open_last_file) {
        // The program keeps no recent-file list yet, so the newest numbered
        // backup is the last file.
        logging::info("Auto open last autosaved file");
        platform::PostThreadMessage(self, start_file_message, 0, 0);
    }
}

void CDALIPresdanApp::add_main_job_network()
{
    auto network = messages->add_virtual_network();
    offline_devices_model gear(network, false);
    for (int i = 0; i < 3; ++i) gear.add();
    offline_devices_model control(network, false);
    control.set_control_list(true);
    control.add();
    network->refresh_devices();
    window->rebuild_tree();
    window->select_network(network->id);
}

void CDALIPresdanApp::offer_crash_recovery()
{
    // A run that did not reach its exit leaves this mark; its last periodic
    // save is then offered (a session end loads it without asking).
    const bool crashed = profile::get_int(L"", L"session_running", 0) != 0;
    profile::write_int(L"", L"session_running", 1);
    if (!crashed || profile::get_int(L"", L"auto_recovery", 0) != 0) return;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(document.backup_file_path(true), ec)) return;
    logging::warning("the last run did not end properly");
    if (app_message_box(load_resource_string(resource_id::crash_offer), MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, 0, window.get()) == IDYES)
        platform::PostThreadMessage(platform::GetCurrentThreadId(), start_file_message, 0, 1);
}

void CDALIPresdanApp::session_ends()
{
    // As at a log-off: the document's close writes the auto-recovery file,
    // which the next start loads.
    shutdown_requested = true;
    profile::write_int(L"", L"auto_recovery", 1);
}

int CDALIPresdanApp::ExitInstance()
{
    updates.wait();
    if (window) window->wait_for_auto_recovery();
    document.save_backup(shutdown_requested);
    profile::write_int(L"", L"session_running", 0);
    // A session end closes no window: the placement is kept here then.
    if (window && window->isVisible()) window->save_placement();
    window.reset();
    release_program_windows();
    set_hint_mode_source(nullptr);
    uninstall_picture_library();
    save_pro_mode_setting();
    logging::info("Exiting DALI-Presdan");
    logging::flush();
    return 0;
}

int CDALIPresdanApp::run_until_closed()
{
    platform::termination_notifier terminate([this] {
        session_ends();
        // quit() would close the windows first, and the main window's close
        // asks whether to save a changed document: nobody is there to answer
        // at a session end. exit() ends every event loop, a modal dialog's
        // too, and asks nothing; the exit keeps the document in the
        // auto-recovery file.
        QCoreApplication::exit(0);
    });
    return QApplication::exec();
}

int CDALIPresdanApp::run(std::vector<std::string> args)
{
    if (!InitInstance(std::move(args))) {
        logging::flush();
        return 1;
    }
    const int rc = run_until_closed();
    const int exit_rc = ExitInstance();
    platform::detach_qt_message_bridge();
    return rc != 0 ? rc : exit_rc;
}
