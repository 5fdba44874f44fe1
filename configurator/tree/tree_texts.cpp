/*
 * Keeps the tree's messages and menu entries as German and English pairs and hands out the one for
 * the running language. One int holds that language; both lookups read it on each call, so a
 * change takes effect with the next text fetched, while strings already handed out stay as they
 * were. tree_string searches the table in this file, and tree_builtin_text passes the same
 * language on to get_localized_text. The two number their texts separately, so an id has to go to
 * the lookup it belongs to.
 */
#include "configurator/tree/tree_texts.h"

#include "configurator/texts/localized_texts.h"

namespace {

// Both texts point to string literals, which live as long as the program, so a row owns nothing
// and copying it is cheap.
struct tree_string_row {
    unsigned id;
    const wchar_t* german;
    const wchar_t* english;
};

// The rows may stand in any order, since tree_string compares ids one by one; of two rows with the
// same id the later would never be found. A new id needs a row here as well as its constant in the
// header, or its text comes out empty. The tab in a menu entry parts the label from its shortcut.
// The %s in delete_question is returned unfilled, so the caller has to put the device in, and both
// languages must keep it.
constexpr tree_string_row tree_strings[] = {
    {tree_text::rename, L"Umbenennen\tF2", L"Rename\tF2"},
    {tree_text::remove, L"Löschen\tEntf", L"Delete\tDel"},
    {tree_text::new_group, L"neue Gruppe erstellen", L"Create new group"},
    {tree_text::remove_from_group, L"Gerät aus Gruppe entfernen", L"Remove device from group"},
    {tree_text::delete_question,
     L"Möchten Sie das Gerät\n\n%s\n\nwirklich aus der Liste löschen?\nLöschen des Gerätes löscht im Online- Modus auch die DALI Adresse am DALI- Bus!",
     L"Do you really want to delete the device\n\n%s\n\nfrom the list?\nIn online mode deleting the device also deletes its DALI address on the bus!"},
    {tree_text::export_settings, L"Export-Geräteeinstellungen...", L"Export device settings..."},
    {tree_text::import_settings, L"Import-Geräteeinstellungen...", L"Import device settings..."},
    {tree_text::hide, L"Verstecken", L"Hide"},
    {tree_text::delete_address, L"Adresse löschen\tEntf", L"Delete address\tDel"},
    {tree_text::dali_reset, L"DALI-Reset", L"DALI reset"},
    {tree_text::dali_reset_delete, L"DALI-Reset und Adresse löschen", L"DALI reset and delete address"},
    {tree_text::set_instance, L"Set Instance Number...", L"Set Instance Number..."},
    {tree_text::format_question, L"Der Flash-Speicher ist nicht formatiert. Wollen Sie es formatieren?",
     L"The flash memory is not formatted. Do you want to format it?"},
    {tree_text::format_done, L"Der Flash-Speicher wurde erfolgreich formatiert.", L"The flash memory has been formatted."},
    {tree_text::format_failed, L"Der Flash-Speicher konnte nicht formatiert werden.", L"The flash memory could not be formatted."},
    {tree_text::change_bus, L"DALI Bus wechseln…", L"Change DALI bus…"},
    {tree_text::unsaved_changes, L"There are unsaved changes to selected device. Please save it before exporting",
     L"There are unsaved changes to selected device. Please save it before exporting"},
    {tree_text::monitor_failed, L"Unable to start DALI-Pelnaro!", L"Unable to start DALI-Pelnaro!"},
    {tree_text::open_failed, L"Unable to open the selected DALI Bus.", L"Unable to open the selected DALI Bus."},
    {tree_text::bridge_params, L"Zephal2 Bridge parameters", L"Zephal2 Bridge parameters"},
    {tree_text::virtual_bus, L"DALI Virtual Bus", L"DALI Virtual Bus"},
    {tree_text::add_offline_device, L"Add Offline Device...", L"Add Offline Device..."},
    {tree_text::bring_online, L"Bring Online", L"Bring Online"},
    {tree_text::set_offline, L"Set Offline", L"Set Offline"},
    {tree_text::bus_busy, L"Another DALI Bus operation is in progress", L"Another DALI Bus operation is in progress"},
    {tree_text::unknown, L"Unbekannt", L"Unknown"},
    {tree_text::sync_bridge, L"Sync Zephal Bridge", L"Sync Zephal Bridge"},
    {tree_text::sync_bridge_failed, L"Fehler bei Zephal-Bridge-Synchronisation.", L"The Zephal bridge synchronisation failed."},
    {tree_text::sync_bridge_done, L"Die Zephal-Bridge-Synchronisation wurde erfolgreich abgeschlossen.",
     L"The Zephal bridge synchronisation has been completed."},
    {tree_text::restore_question, L"Gerät in den Lieferzustand zurücksetzen?", L"Reseting device to delivery state?"},
    {tree_text::restore_done, L"Das Gerät wurde erfolgreich in den Lieferzustand zurückgesetzt.",
     L"The device is succesfully reset to delivery state."},
    {tree_text::restore_failed, L"Das Zurücksetzen in den Lieferzustand ist fehlgeschlagen.",
     L"The device reset to delivery state failed."},
    {tree_text::no_short_address,
     L"Das Gerät hat keine Kurzadresse und kann nicht einzeln angesprochen werden; es wurde nichts gesendet.",
     L"The device has no short address and cannot be reached on its own; nothing was sent."},
    {tree_text::bus_failed, L"Das Gerät hat den Befehl nicht bestätigt.", L"The device did not confirm the command."},
    {tree_text::export_failed, L"Die Geräteeinstellungen konnten nicht gespeichert werden.",
     L"The device settings could not be saved."},
    {tree_text::file_too_large, L"Die Datei ist zu groß für eine Geräteeinstellungsdatei.",
     L"The file is too large for a device settings file."},
    {tree_text::close_question, L"Möchten Sie den ausgewählten Bus wirklich schließen?",
     L"Are you sure you want to close the selected bus?"},
    {tree_text::group_write_failed,
     L"Die Gruppenzugehörigkeit konnte nicht in das Gerät geschrieben werden; die Liste zeigt den Stand des Gerätes.",
     L"The group membership could not be written to the device; the tree shows what the device holds."},
    {tree_text::localize_unaddressed,
     L"Das Gerät hat keine Kurzadresse; zum Lokalisieren müsste der ganze Bus blinken. Wählen Sie dazu den Bus.",
     L"The device has no short address; localizing it would blink the whole bus. Select the bus to do so."},
    {tree_text::move_question, L"Möchten Sie das Gerät in ein anderes DALI-Netzwerk verschieben?",
     L"Do You want to move device to another DALI network?"},
    {tree_text::address_taken, L"Ein Gerät mit derselben Adresse existiert bereits. Bitte löschen Sie es zuerst.",
     L"A device with the same address already exists. Please delete it first."},
    {tree_text::wrong_group_kind, L"Das Gerät kann nicht Mitglied dieser Gruppe werden.",
     L"The device cannot become a member of this group."},
};

}  // namespace

// Returns a reference, so the same function reads the language and, by assignment, sets it. The
// value is a plain int without a lock: set it before other threads ask for texts.
int& tree_text_language()
{
    // As a local static it is ready whenever the first caller comes, even one that runs during the
    // start-up of another source file's globals.
    static int language = 0;
    return language;
}

// Takes the German column for language 0 and the English one for every other value, so a language
// without a column of its own falls back to English. The result is a copy the caller may change.
std::wstring tree_string(unsigned id)
{
    for (const tree_string_row& row : tree_strings)
        if (row.id == id) return tree_text_language() == 0 ? row.german : row.english;
    // An id without a row gives an empty text and no error, so a missing row shows up just as a
    // blank entry or message.
    return {};
}

// The id is cut to 16 bits, so only ids up to 65535 arrive unchanged. The tree's own messages from
// 90001 on do not fit: 90001 would arrive as 24465. They have to be fetched with tree_string.
std::wstring tree_builtin_text(unsigned id) { return get_localized_text(static_cast<uint16_t>(id), tree_text_language()); }
