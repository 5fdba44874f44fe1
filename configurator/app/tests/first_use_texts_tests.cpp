// A new user's walks through the README's main job (the virtual bus with the
// simulated devices and the offline devices the main job adds), looking at
// what the program says: the names of the tree and of the pages, what Read
// tells, the summary's status, printing, the network export and the English
// texts. The real start-up runs against a bus server this test starts; the
// walks use only what the windows offer.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QWizard>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "configurator/addressing/addressing_wizard.h"
#include "configurator/app/device_tree_bar.h"
#include "configurator/app/main_window.h"
#include "configurator/app/presdan_app.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/bus/tests/session_test.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/profile/profile.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/tree/device_tree.h"
#include "configurator/tree/device_tree_model.h"
#include "platform/logging/logger.h"
#include "platform/messages_qt/qt_message_bridge.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"
#include "server/core/tests/test_client.h"
#include "configurator/app/tests/walk_support.h"
#include "tests/qt_test_app.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path bin = platform::executable_folder().parent_path() / "bin";

// The buttons of a Yes/No/Cancel question as the program's message box
// makes them (Qt's standard buttons; offscreen the program shows no box),
// without their keyboard marks.
QStringList question_buttons()
{
    QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QStringList texts;
    for (QAbstractButton* b : box.buttons()) texts << b->text().remove('&');
    texts.sort();
    return texts;
}




// The program started as the main job starts it: DALI_PRESDAN_VIRTUAL_BUS=1
// puts a network of the virtual bus with its simulated devices and a few
// offline devices into the document.
class FirstUseTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_app(); }

    virtual void before_start() {}

    void SetUp() override
    {
        home_ = prepare_test_home("first_texts");
        set_library_folder(bin.string());
        before_start();

        server_ = start_bus_server(bin);
        ASSERT_GT(server_, 0) << "the bus server starts and answers";

        setenv("DALI_PRESDAN_VIRTUAL_BUS", "1", 1);
        app_ = std::make_unique<CDALIPresdanApp>();
        const bool started = app_->InitInstance({});
        unsetenv("DALI_PRESDAN_VIRTUAL_BUS");
        ASSERT_TRUE(started) << "the program starts against the running bus server";
        ASSERT_TRUE(app_->window);
        window().resize(1100, 700);
        ASSERT_TRUE(logging::add_log_file(home_ / "walk.log", true, logging::verbosity_info));
        answer_message_boxes(boxes_);
        ASSERT_TRUE(wait_for([&] {
            std::lock_guard guard(doc().list.mutex);
            if (doc().list.networks.empty()) return false;
            network_ = doc().list.networks.back();
            return network_->get_children().size() >= 9;
        })) << "the main job's network with its devices";
        window().rebuild_tree();
    }

    void TearDown() override
    {
        boxes_.stop();
        network_.reset();
        end_walk(app_, server_, home_);
    }

    presdan_main_window& window() { return *app_->window; }
    CDALIPresdanDoc& doc() { return app_->document; }
    device_tree& tree()
    {
        auto* t = dynamic_cast<device_tree*>(&window().tree_bar()->tree());
        EXPECT_TRUE(t);
        return *t;
    }
    CDeviceBusUpdateBar& bar() { return *window().property_view()->bus_update_bar(); }
    property_page* shown_page() { return window().property_view()->properties_bar()->current_page(); }

    void click_device(uint32_t id)
    {
        const QModelIndex item = tree().tree_model().find_device_item(id);
        ASSERT_TRUE(item.isValid());
        click_tree_item(tree(), item);
        ASSERT_TRUE(wait_for([&] {
            const device_ptr d = tree().get_selected_device();
            return d && d->id == id && shown_page();
        }));
        // A page that reads on selection has finished before the walk goes on.
        wait_for([] { return QApplication::activeModalWidget() == nullptr; });
        wait_for([] { return false; }, 100ms);
    }

    device_ptr device_named(const std::wstring& name)
    {
        for (const device_ptr& d : network_->get_children())
            if (d->name == name) return d;
        ADD_FAILURE() << "no device named " << std::string(name.begin(), name.end());
        return nullptr;
    }

    // The message boxes shown since the last call.
    std::vector<std::string> new_boxes() { return box_log_.fresh(home_ / "walk.log"); }

    // Every device of the main job opens a page of its own; the summary is
    // shown for gear that no page serves: a simulated DALI-2 gear whose node
    // has neither a type nor settings.
    device_ptr add_gear_without_page()
    {
        auto* bus = dynamic_cast<DALISimBus*>(network_->bus_interface.get());
        if (!bus) return nullptr;
        const int address = network_->get_next_free_short_address(device_class::control_gear, 0);
        if (address < 0) return nullptr;
        auto twin = std::make_unique<SimDALI2Gear>();
        twin->set_short_address(static_cast<uint8_t>(address));
        bus->add_device(std::move(twin));
        device_ptr node = network_->get_or_add_sub_device(0, static_cast<uint8_t>(address), device_class::control_gear);
        node->name = L"Gear without page";
        window().rebuild_tree();
        return node;
    }

    fs::path home_;
    message_box_log box_log_;
    pid_t server_ = -1;
    std::unique_ptr<CDALIPresdanApp> app_;
    std::shared_ptr<CDALINetwork> network_;
    QTimer boxes_;
};

}  // namespace

// The tree and the page of each device of the main job give it one name:
// the page's name is the catalogue's name of the same product.
TEST_F(FirstUseTexts, TheTreeAndThePageNameEachDeviceAlike)
{
    // What the README says the main job holds: six gear and three control devices.
    int gear = 0, control = 0;
    for (const device_ptr& d : network_->get_children()) (d->device_class == device_class::control_gear ? gear : control)++;
    EXPECT_EQ(gear, 6);
    EXPECT_EQ(control, 3);
    for (const device_ptr& d : network_->get_children()) {
        const QString tree_name = QString::fromStdWString(d->name);
        SCOPED_TRACE(tree_name.toStdString());
        const QString label = tree().tree_model().find_device_item(d->id).data(Qt::DisplayRole).toString();
        EXPECT_TRUE(label.startsWith(tree_name)) << label.toStdString();
        click_device(d->id);
        // The identity header of the page shown (a kept page of another kind stays hidden beside it).
        QLabel* shown_name = nullptr;
        for (QLabel* l : shown_page()->findChildren<QLabel*>("info_name"))
            if (!shown_name || l->isVisible()) shown_name = l;
        if (auto* name = shown_name) {
            EXPECT_TRUE(name->text().contains(tree_name, Qt::CaseInsensitive))
                << "the page calls it " << name->text().toStdString();
        } else {
            bool named = false;
            for (QLabel* l : shown_page()->findChildren<QLabel*>()) named |= l->text() == label;
            EXPECT_TRUE(named) << "the summary names the device as the tree does";
        }
    }
}

// Read says that it read, as Write says that it wrote; a failed read still
// says that it failed.
TEST_F(FirstUseTexts, ReadAndWriteEachSayWhatTheyDid)
{
    const device_ptr gear = device_named(L"LED driver");
    ASSERT_TRUE(gear);
    click_device(gear->id);
    auto* status = shown_page()->findChild<QLabel*>("page_status");
    ASSERT_TRUE(status);
    new_boxes();
    ASSERT_TRUE(bar().read_button()->isEnabled());
    bar().read_button()->click();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr && !status->text().isEmpty(); }));
    EXPECT_EQ(status->text(), QString::fromUtf8("Die Geräteparameter wurden gelesen."));
    EXPECT_TRUE(new_boxes().empty()) << "a read that worked asks for no click";

    auto* max = shown_page()->findChild<QLineEdit*>("max_level");
    ASSERT_TRUE(max);
    max->setText("150");
    emit max->textEdited("150");
    bar().write_button()->click();
    ASSERT_TRUE(wait_for([&] { return status->text() == QString::fromUtf8("Die Geräteparameter wurden geschrieben."); }))
        << status->text().toStdString();
}

// The summary page shows the bits of the status byte by their meaning.
TEST_F(FirstUseTexts, TheSummaryShowsTheStatusBitsAsText)
{
    ASSERT_TRUE(add_gear_without_page());
    bool looked = false;
    for (const device_ptr& d : network_->get_children()) {
        if (d->device_class != device_class::control_gear) continue;
        click_device(d->id);
        auto* status = shown_page()->findChild<QLabel*>("summary_status");
        if (!status) continue;
        SCOPED_TRACE(std::string(d->name.begin(), d->name.end()));
        bar().read_button()->click();
        ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
        const QString text = status->text();
        if (text == "gelesen" || text == "offline") continue;
        looked = true;
        EXPECT_FALSE(text.startsWith("0x")) << text.toStdString();
        EXPECT_NE(text, QString::fromUtf8("–")) << "the simulated gear answers";
        EXPECT_TRUE(status->toolTip().startsWith("0x")) << "the byte itself stays at hand";
    }
    EXPECT_TRUE(looked) << "a gear of the main job shows its status on the summary";
}

// File › Drucken… opens the print dialog, whose PDF choice prints the page
// into a PDF file.
TEST_F(FirstUseTexts, PrintOpensThePrintDialogAndPrintsToPdf)
{
    const fs::path pdf = home_ / "printed.pdf";
    bool was_print_dialog = false;
    modal_driver<QDialog> driver([&](QDialog& dialog) {
        auto* print = qobject_cast<QPrintDialog*>(&dialog);
        was_print_dialog = print != nullptr;
        if (!print) {
            dialog.reject();
            return;
        }
        // The PDF choice: Qt's own dialog lists it among the printers.
        for (QComboBox* printers : print->findChildren<QComboBox*>()) {
            const int at = printers->findText("PDF", Qt::MatchContains);
            if (at >= 0) {
                printers->setCurrentIndex(at);
                break;
            }
        }
        for (QLineEdit* file : print->findChildren<QLineEdit*>())
            if (file->objectName() == "filename") file->setText(QString::fromStdString(pdf.string()));
        print->accept();
    });
    window().action(57607)->trigger();
    ASSERT_TRUE(driver.ran);
    EXPECT_TRUE(was_print_dialog) << "Drucken… opens the print dialog";
    ASSERT_TRUE(wait_for([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; }));
    std::ifstream in(pdf, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
}

// The database export writes multi-line gateways; a document without one
// gets a word why nothing was exported, and no empty database.
TEST_F(FirstUseTexts, ExportOfNetworksWithoutAGatewaySaysWhyNothingWasExported)
{
    const fs::path db = home_ / "export.db";
    // The file dialog is answered as soon as it is up.
    bool answered = false;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->selectNameFilter("SQLite Database files (*.db)");
        dialog->selectFile(QString::fromStdString(db.string()));
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        answered = true;
    });
    answer.start();
    new_boxes();
    window().action(32816)->trigger();
    answer.stop();
    ASSERT_TRUE(answered);
    wait_for([] { return QApplication::activeModalWidget() == nullptr; });
    const auto told = new_boxes();
    ASSERT_EQ(told.size(), 1u) << "the export says what it did";
    EXPECT_NE(told.front().find("DALI-Hollin"), std::string::npos) << told.front();
    EXPECT_FALSE(fs::exists(db)) << "no database without anything in it";
}

// Qt's own buttons speak the program's language: the German program's
// questions answer "Ja", "Nein" and "Abbrechen".
TEST_F(FirstUseTexts, QtsStandardButtonsAreGerman)
{
    EXPECT_EQ(question_buttons(), (QStringList{"Abbrechen", "Ja", "Nein"}));
}

namespace {

// The English setting, with the English table beside the program as the
// program finds it.
class FirstUseInEnglish : public FirstUseTexts {
protected:
    void before_start() override { profile::write_int(L"Language", L"ID", 1); }
    void TearDown() override
    {
        // The texts of the process go back to German for the walks after this one.
        std::ofstream(home_ / "no_texts").close();
        load_english_strings(home_ / "no_texts");
        FirstUseTexts::TearDown();
    }
};

}  // namespace

// The English program keeps Qt's own English buttons (run after the German
// walk in one process, the German translation is taken away again).
TEST_F(FirstUseInEnglish, QtsStandardButtonsAreEnglish)
{
    EXPECT_EQ(question_buttons(), (QStringList{"Cancel", "No", "Yes"}));
}

// Where the English table has a text, the English setting shows it: the
// device page, the summary page and the addressing wizard.
TEST_F(FirstUseInEnglish, TheEnglishSettingShowsTheEnglishTexts)
{
    const device_ptr gear = device_named(L"LED driver");
    ASSERT_TRUE(gear);
    click_device(gear->id);
    bar().read_button()->click();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
    const QString page = visible_text(*shown_page());
    for (const char* english : {"Article number", "Manufacturer", "Serial number", "ON (MAX)", "Apply", "Operating mode",
                                "The device parameters were read."})
        EXPECT_TRUE(page.contains(english)) << english << " in\n" << page.toStdString();
    for (const char* german : {"Artikelnummer", "Hersteller", "Seriennummer", "EIN (MAX)", "Übernehmen", "Betriebsart",
                               "wurden gelesen"})
        EXPECT_FALSE(page.contains(QString::fromUtf8(german))) << german;
    // The panels beside the parameters: the scenes box with its menu, the
    // fade rates' unit.
    QStringList panel_texts;
    for (QGroupBox* box : shown_page()->findChildren<QGroupBox*>())
        if (box->isVisibleTo(shown_page())) panel_texts << box->title();
    for (QAction* action : shown_page()->findChildren<QAction*>()) panel_texts << action->text();
    for (QComboBox* combo : shown_page()->findChildren<QComboBox*>())
        for (int i = 0; i < combo->count(); ++i) panel_texts << combo->itemText(i);
    const QString panels = panel_texts.join('\n');
    for (const char* english : {"Scenes", "Import from file…", "Export to file…", "All scenes", "Clear light levels",
                                "Clear colours", "&Activate", "&Deactivate", "steps/s"})
        EXPECT_TRUE(panels.contains(QString::fromUtf8(english))) << english << " in\n" << panels.toStdString();
    for (const char* german : {"Szenen", "importieren", "exportieren", "löschen", "&Aktivieren", "Schritte/s"})
        EXPECT_FALSE(panels.contains(QString::fromUtf8(german))) << german;

    // A device without a page of its own shows the summary.
    ASSERT_TRUE(add_gear_without_page());
    bool summary_shown = false;
    for (const device_ptr& d : network_->get_children()) {
        click_device(d->id);
        if (shown_page() && shown_page()->objectName() == "item_summary_page") {
            summary_shown = true;
            break;
        }
    }
    ASSERT_TRUE(summary_shown) << "no device of the main job shows the summary page";
    const QString summary = visible_text(*shown_page());
    for (const char* english : {"Network:", "Device:", "Address:"})
        EXPECT_TRUE(summary.contains(english)) << english << " in\n" << summary.toStdString();
    EXPECT_FALSE(summary.contains("Netzwerk:"));

    QString wizard_texts;
    modal_driver<CDaliAddrWizard> driver([&](CDaliAddrWizard& wizard) {
        wizard_texts = wizard.windowTitle() + '\n' + visible_text(wizard);
        wizard.reject();
    });
    window().action(32781)->trigger();
    ASSERT_TRUE(driver.ran);
    for (const char* english : {"Addressing Wizard", "current device list", "System extension", "Next", "Cancel"})
        EXPECT_TRUE(wizard_texts.contains(english, Qt::CaseInsensitive)) << english << " in\n" << wizard_texts.toStdString();
    for (const char* german : {"Weiter", "Abbrechen", "Systemerweiterung"})
        EXPECT_FALSE(wizard_texts.contains(german)) << german;
}
