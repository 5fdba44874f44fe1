#pragma once
// The trigger/action group editor apart from its tree view: the group's
// entries by key and the tree the user sees, one node per distinct trigger
// with the actions that follow it as children. Every operation changes the
// entries and the tree together, the way the view shows them; the trigger
// and action dialogs are passed in.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "configurator/gateways/hollin_records.h"

bool hollin_same_trigger(const hollin_trigger_action& a, const hollin_trigger_action& b);
bool hollin_same_action(const hollin_trigger_action& a, const hollin_trigger_action& b);
// The frame class of an entry's trigger (byte 2 bits 7-5).
inline int hollin_trigger_class(const hollin_trigger_action& e) { return e.bytes[2] >> 5; }

struct hollin_ta_node {
    int key = 0;
    std::wstring text;
    std::vector<hollin_ta_node> children;  // actions; roots only
};

class hollin_ta_group_editor {
public:
    static constexpr const wchar_t* trigger_exists_text = L"Trigger already exists!";
    static constexpr const wchar_t* action_exists_text = L"The Action already exists!";

    using run_trigger_dialog = std::function<bool(hollin_trigger_action& entry)>;
    using run_action_dialog = std::function<bool(hollin_trigger_action& entry, int trigger_class)>;

    // The selection: a root, or an action (child) below a root; -1 for none.
    struct position {
        int root = -1, child = -1;
        bool operator==(const position&) const = default;
    };

    // Keys 0..n-1 in the given order.
    void load(const std::vector<hollin_trigger_action>& entries);
    // In key order.
    std::vector<hollin_trigger_action> entries() const;
    const std::map<int, hollin_trigger_action>& map() const { return map_; }
    const std::vector<hollin_ta_node>& tree() const { return tree_; }
    void build_tree();

    position selection() const { return selected_; }
    void select(position p) { selected_ = p; }
    // The entry of the selected item; the free entry when there is none.
    hollin_trigger_action selected_entry() const;
    // The message of the last refusal; empty after an operation that ran.
    const std::wstring& message() const { return message_; }

    void add_trigger(const run_trigger_dialog& run);
    void edit_trigger(const run_trigger_dialog& run);
    void delete_trigger();
    void add_action(const run_action_dialog& run);
    void edit_action(const run_action_dialog& run);
    void delete_action();

private:
    int lowest_free_key() const;
    const hollin_ta_node* selected_node() const;
    // The root of the selection (the selected root or the selected action's).
    int selected_root() const { return selected_.root; }
    position action_item() const;
    static bool usable(const hollin_trigger_action& e) { return e.bytes[2] != 0xFF && e.bytes[9] != 0xFF; }

    std::map<int, hollin_trigger_action> map_;
    std::vector<hollin_ta_node> tree_;
    position selected_;
    std::wstring message_;
};
