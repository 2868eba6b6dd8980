/*
 * Does the arithmetic of the note tree by walking up through parents and down through first
 * children, so that one subtree can be laid over another.
 */
#include "subtree.h"

#include <notestore.h>

namespace talvorw::moves {

int depthOf(int note)
{
    if (note < 1 || note > kLastNote)
        return -1;
    int depth = 0;
    for (int n = note; n != 1; n = NoteStore::parent(n))
        ++depth;
    return depth;
}

bool isInSubtree(int note, int root)
{
    for (int n = note; n != 0; n = NoteStore::parent(n)) {
        if (n == root)
            return true;
    }
    return false;
}

int counterpart(int note, int fromRoot, int toRoot)
{
    const int relativeDepth = depthOf(note) - depthOf(fromRoot);
    if (depthOf(toRoot) + relativeDepth > kDeepestLevel)
        return 0;
    int fromFirst = fromRoot;
    int toFirst = toRoot;
    for (int j = 0; j < relativeDepth; ++j) {
        fromFirst = NoteStore::firstChild(fromFirst);
        toFirst = NoteStore::firstChild(toFirst);
    }
    // Note 14 under root 2 laid over root 3: the first children are 13 and 24, so it lands on 24 +
    // (14 - 13) = 25.
    return toFirst + (note - fromFirst);
}

int placeAfterSwap(int note, int first, int second)
{
    if (isInSubtree(note, first))
        return counterpart(note, first, second);
    if (isInSubtree(note, second))
        return counterpart(note, second, first);
    return note;
}

} // namespace talvorw::moves
