/*
 * Moves a snapshot's row tree into the packet list inside one tree update: each row's data object
 * goes under its parent node, its children follow depth first, and then its expanded state is set.
 */
#include "app/arpsnapshotview.h"

#include "view/vexlinnode.h"
#include "view/vexlintree.h"

namespace {

TVexlinNode *AddRows(TVexlinTree &tree, TVexlinNode *parent, TArpSnapshotRow &row) {
  TVexlinDataObject *data = row.Data.get();
  data->SetParentVDT(&tree);
  TVexlinNode *node = tree.AddChild(parent, data);
  row.Data.release(); // the list owns it now
  for (TArpSnapshotRow &child : row.Children)
    AddRows(tree, node, child);
  tree.SetExpanded(node, row.Expanded);
  return node;
}

} // namespace

TVexlinNode *AddArpSnapshotRows(TVexlinTree &tree, TArpSnapshotRow &top) {
  TVexlinTreeUpdate update(tree);
  return AddRows(tree, nullptr, top);
}
