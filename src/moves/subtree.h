#pragma once

// Where notes stand in the fixed tree, for moving a note with everything below it.
//
// The places under a note are contiguous level by level (the children of n are
// 11n-9 .. 11n+1, so its grandchildren run from the first child's first child to the
// last child's last child), which lets a subtree be laid over another place by position:
// the i-th place of relative depth j under one root goes to the i-th place of depth j
// under the other.

namespace talvorw::moves {

constexpr int kDeepestLevel = 4; // depth of notes 1465..16105; note 1 has depth 0

// 0 for note 1, 1 for 2..12, 2 for 13..133, 3 for 134..1464, 4 for 1465..16105; -1 outside.
int depthOf(int note);

// Whether `note` is `root` or lies below it.
bool isInSubtree(int note, int root);

// The place under `toRoot` that `note` (which lies in `fromRoot`'s subtree) takes when
// that subtree is laid over `toRoot`; 0 when the place would lie below the deepest level.
int counterpart(int note, int fromRoot, int toRoot);

// Where `note` stands after the subtrees of `first` and `second` trade places: its
// counterpart when it lies in one of them, else where it was.
int placeAfterSwap(int note, int first, int second);

} // namespace talvorw::moves
