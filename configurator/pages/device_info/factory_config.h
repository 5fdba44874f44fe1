#pragma once
// Factory presets of a device page: a list of named configurations with a
// short description each, and the dialog in which the user picks one. The
// pages fill the list with their own presets and apply the chosen one
// themselves.

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;

class FactoryConfig {
public:
    virtual ~FactoryConfig() = default;

    void add_preset(std::wstring name, std::wstring description);
    size_t count() const { return names_.size(); }
    // Empty text for an index past the list.
    const std::wstring& name_at(size_t index) const;
    const std::wstring& description_at(size_t index) const;
    void clear();

private:
    std::vector<std::wstring> names_;
    std::vector<std::wstring> descriptions_;
};

// "Set Presets": the preset list with the description of the entry chosen.
// OK without a choice asks for one and stays open; Cancel keeps the index.
class FactoryConfigurationSelectDialog : public QDialog {
public:
    // The themed background, the preset names with the first selected and
    // its description.
    void OnInitDialog();
    explicit FactoryConfigurationSelectDialog(QWidget* parent = nullptr);

    void set_presets(const FactoryConfig& presets);
    // The index chosen with OK; -1 when none.
    int get_selected_index() const { return selected_; }

    // Runs the dialog modally; QDialog::Accepted when a preset was chosen.
    int DoModal() { return exec(); }
    // OK: the chosen entry becomes the index (without one the user is asked
    // to choose and the dialog stays open). Cancel leaves the index as it
    // was.
    void OnOK();
    void OnCancel();
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

    QComboBox* preset_list = nullptr;
    QLabel* description = nullptr;

protected:
    void showEvent(class QShowEvent* event) override;

private:
    void fill();
    void show_description();
    FactoryConfig presets_;
    int selected_ = -1;
};
