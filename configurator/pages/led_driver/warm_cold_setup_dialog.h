#pragma once
// The physical colour-temperature limits of a two-channel LED driver that
// mixes a warm and a cool white LED: the user enters the warmest and the
// coolest temperature the LEDs give (kelvin), the dialog stores them in the
// device as the physical warmest and coolest Tc limits (mirek), keeps them
// in the device's settings and reads all four Tc limits back. The bus work
// runs on a worker with the bus's I/O token held.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

class CDALIDevice;
class QLineEdit;

namespace warm_cold_setup {

inline constexpr int lowest_kelvin = 100, highest_kelvin = 20000;

// Mirek of a temperature entry (the whole text a number, 100..20000, the
// mirek rounded to nearest), or the message that refuses it; name is
// "LED Warm" or "LED Cool".
std::variant<uint16_t, std::wstring> mirek_of_entry(const QString& text, const std::wstring& name);
// The kelvin shown for a stored mirek value (0 for 0), as
// colour_temperature::kelvin_of_mirek.
int kelvin_of_mirek(uint16_t mirek);

// The four Tc limits the device gave back (none where it did not answer).
struct tc_limits {
    std::optional<uint16_t> physical_coolest, physical_warmest, coolest, warmest;
};
// Stores the physical limits in the device (cool as the physical coolest,
// warm as the physical warmest) and reads all four back; false on a bus
// failure. Runs on a worker with the token held.
bool store_physical_limits(CDALIDevice& device, uint16_t cool, uint16_t warm, tc_limits& read_back);

}  // namespace warm_cold_setup

class PhysicalWarmCold_SetupDialog : public QDialog {
public:
    explicit PhysicalWarmCold_SetupDialog(std::shared_ptr<CDALIDevice> device, QWidget* parent = nullptr);

    // The themed background; the edits from the device's physical Tc limits.
    void OnInitDialog();
    // The "Übernehmen" button.
    void O_apply_click();

    QLineEdit* warm_edit() const { return warm_; }
    QLineEdit* cool_edit() const { return cool_; }

    // The dialog's messages (text, MB_ icon flags); replaceable so that a
    // test reads them.
    std::function<void(const std::wstring& text, unsigned type)> message;

private:
    void show_limits();
    // The limits the driver gave back into its settings and the page's edit
    // copy; a limit without answer is cleared only with clear_unanswered.
    void take_tc_limits(const warm_cold_setup::tc_limits& back, bool clear_unanswered);

    std::shared_ptr<CDALIDevice> device_;
    QLineEdit* warm_ = nullptr;
    QLineEdit* cool_ = nullptr;
};
