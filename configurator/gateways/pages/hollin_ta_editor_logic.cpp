/*
 * Keeps one group's trigger/action entries in two matching forms: a map by key, and a tree with
 * one root per distinct trigger and one child per entry sharing it. Loading fills the map and
 * builds the tree from it; after that each operation patches both by hand, so a change to one must
 * be matched in the other. Nodes hold a key and a text, and the key leads back to the entry.
 * Adding and editing run the passed-in dialog on a copy, so cancelling it changes neither form.
 */
#include "configurator/gateways/pages/hollin_ta_editor_logic.h"

#include <algorithm>

#include "configurator/gateways/hollin_texts.h"

// Bytes 2 to 7 make up the trigger. The group in byte 0 and the action bytes are left out, so
// entries differing only in their action share a root.
bool hollin_same_trigger(const hollin_trigger_action& a, const hollin_trigger_action& b)
{
    return std::equal(a.bytes.begin() + 2, a.bytes.begin() + 8, b.bytes.begin() + 2);
}

// Bytes 9 to 14 make up the action. Its class bits sit in byte 2, so callers compare the trigger
// as well.
bool hollin_same_action(const hollin_trigger_action& a, const hollin_trigger_action& b)
{
    return std::equal(a.bytes.begin() + 9, a.bytes.begin() + 15, b.bytes.begin() + 9);
}

void hollin_ta_group_editor::load(const std::vector<hollin_trigger_action>& entries)
{
    map_.clear();
    for (size_t i = 0; i < entries.size(); ++i) map_.emplace(int(i), entries[i]);
    build_tree();
}

std::vector<hollin_trigger_action> hollin_ta_group_editor::entries() const
{
    std::vector<hollin_trigger_action> out;
    for (const auto& [key, entry] : map_) out.push_back(entry);
    return out;
}

// The lowest key with a given trigger becomes the root. With triggers A, B, A under keys 0, 1, 2
// the roots are 0 and 1, and root 0 has the children 0 and 2.
void hollin_ta_group_editor::build_tree()
{
    tree_.clear();
    selected_ = {};
    for (const auto& item : map_) {
        const auto& [key, entry] = item;
        const hollin_trigger_action& trigger = item.second;
        const bool known = std::any_of(tree_.begin(), tree_.end(), [&](const hollin_ta_node& r) {
            return hollin_same_trigger(map_.at(r.key), trigger);
        });
        if (known) continue;
        hollin_ta_node root{key, hollin_trigger_text(entry), {}};
        // This pass meets the root's own entry too, so a root starts with at least one child, the
        // first carrying the root's key.
        for (const auto& [k, e] : map_)
            if (hollin_same_trigger(e, entry)) root.children.push_back({k, hollin_action_text(e), {}});
        tree_.push_back(std::move(root));
    }
}

// The pointer leads into tree_ and must not be used after nodes are added or erased. A position
// outside the tree gives null.
const hollin_ta_node* hollin_ta_group_editor::selected_node() const
{
    if (selected_.root < 0 || size_t(selected_.root) >= tree_.size()) return nullptr;
    const hollin_ta_node& root = tree_[size_t(selected_.root)];
    if (selected_.child < 0) return &root;
    if (size_t(selected_.child) >= root.children.size()) return nullptr;
    return &root.children[size_t(selected_.child)];
}

hollin_trigger_action hollin_ta_group_editor::selected_entry() const
{
    const hollin_ta_node* node = selected_node();
    if (!node) return {};
    const auto found = map_.find(node->key);
    return found == map_.end() ? hollin_trigger_action{} : found->second;
}

// Gaps left by deletions are filled first: with keys 0 and 2 in use the result is 1.
int hollin_ta_group_editor::lowest_free_key() const
{
    int key = 0;
    while (map_.count(key)) ++key;
    return key;
}

void hollin_ta_group_editor::add_trigger(const run_trigger_dialog& run)
{
    message_.clear();
    hollin_trigger_action entry;  // no trigger, no action: the dialog's defaults
    if (!run || !run(entry)) return;
    for (const auto& [key, e] : map_)
        if (hollin_same_trigger(e, entry)) {
            message_ = trigger_exists_text;
            return;
        }
    const int key = lowest_free_key();
    map_[key] = entry;
    // Root and first child share the key because one entry holds both trigger and action. The root
    // goes last in the tree, while entries() places it by key.
    tree_.push_back({key, hollin_trigger_text(entry), {{key, hollin_action_text(entry), {}}}});
    selected_ = {int(tree_.size()) - 1, -1};
}

void hollin_ta_group_editor::edit_trigger(const run_trigger_dialog& run)
{
    message_.clear();
    // This must be a copy: the loop below overwrites trigger bytes, including those of the
    // selected entry, and still has to match the old trigger.
    const hollin_trigger_action before = selected_entry();
    if (!usable(before) || !run) return;
    hollin_trigger_action edited = before;
    if (!run(edited)) return;
    for (auto& [key, e] : map_)
        if (hollin_same_trigger(e, before)) std::copy(edited.bytes.begin() + 2, edited.bytes.begin() + 8, e.bytes.begin() + 2);
    tree_[size_t(selected_root())].text = hollin_trigger_text(edited);
}

void hollin_ta_group_editor::delete_trigger()
{
    message_.clear();
    const hollin_trigger_action before = selected_entry();
    if (!usable(before)) return;
    // An entry exists for each action, so removing the trigger means erasing every entry that
    // carries it.
    std::erase_if(map_, [&](const auto& kv) { return hollin_same_trigger(kv.second, before); });
    tree_.erase(tree_.begin() + selected_root());
    selected_ = {};
}

void hollin_ta_group_editor::add_action(const run_action_dialog& run)
{
    message_.clear();
    const hollin_trigger_action selected = selected_entry();
    if (!usable(selected) || !run) return;
    hollin_trigger_action entry = selected;
    const uint8_t fresh[6] = {0xFF, 0, 0, 0, 0, 0};
    std::copy(std::begin(fresh), std::end(fresh), entry.bytes.begin() + 9);
    if (!run(entry, hollin_trigger_class(selected))) return;
    // The action dialog may change the class bits in byte 2, as store_action does. Putting the
    // trigger bytes back keeps the new entry under the selected root.
    std::copy(selected.bytes.begin() + 2, selected.bytes.begin() + 8, entry.bytes.begin() + 2);
    for (const auto& [key, e] : map_)
        if (hollin_same_trigger(e, entry) && hollin_same_action(e, entry)) {
            message_ = action_exists_text;
            return;
        }
    const int key = lowest_free_key();
    map_[key] = entry;
    tree_[size_t(selected_root())].children.push_back({key, hollin_action_text(entry), {}});
}

void hollin_ta_group_editor::edit_action(const run_action_dialog& run)
{
    message_.clear();
    const hollin_ta_node* node = selected_node();
    const hollin_trigger_action selected = selected_entry();
    if (!node || !usable(selected) || !run) return;
    const int selected_key = node->key;
    hollin_trigger_action edited = selected;
    if (!run(edited, hollin_trigger_class(selected))) return;
    // The entry's own key is skipped, so confirming the dialog without changes is not refused as a
    // duplicate.
    for (const auto& [key, e] : map_)
        if (key != selected_key && hollin_same_trigger(e, selected) && hollin_same_action(e, edited)) {
            message_ = action_exists_text;
            return;
        }
    hollin_trigger_action& stored = map_[selected_key];
    std::copy(edited.bytes.begin() + 9, edited.bytes.begin() + 15, stored.bytes.begin() + 9);
    const position item = action_item();
    if (item.root >= 0)
        tree_[size_t(item.root)].children[size_t(item.child)].text = hollin_action_text(stored);
}

// With a root selected, the action meant is the child that shares the root's key, since both stand
// for the same entry.
hollin_ta_group_editor::position hollin_ta_group_editor::action_item() const
{
    if (selected_.root < 0 || size_t(selected_.root) >= tree_.size()) return {};
    const hollin_ta_node& root = tree_[size_t(selected_.root)];
    if (selected_.child >= 0) return size_t(selected_.child) < root.children.size() ? selected_ : position{};
    for (size_t c = 0; c < root.children.size(); ++c)
        if (root.children[c].key == root.key) return {selected_.root, int(c)};
    return {};
}

void hollin_ta_group_editor::delete_action()
{
    message_.clear();
    const position item = action_item();
    if (item.root < 0) return;
    hollin_ta_node& root = tree_[size_t(item.root)];
    const int key = root.children[size_t(item.child)].key;
    if (!map_.count(key)) return;
    map_.erase(key);
    root.children.erase(root.children.begin() + item.child);
    // A trigger lives only in its entries, so the root goes with its last action. The root
    // reference is invalid after the erase.
    if (root.children.empty()) {
        tree_.erase(tree_.begin() + item.root);
        selected_ = {};
        return;
    }
    // The root must not keep the erased key, or selected_entry() would find nothing for it. With
    // children 0 and 2, deleting 0 moves the root to key 2.
    if (root.key == key) root.key = root.children.front().key;
    selected_ = {item.root, -1};
}
