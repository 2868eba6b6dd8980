/*
 * Reads a chart's texts two levels deep: the block of the note itself, then one block for each of
 * its children. Errors collect in one shared list and reading goes on. A child is read twice, as a
 * cell of block 0 and as the center of its own block, so an unreadable child is listed twice.
 */
#include "chartcontent.h"

#include <notestore.h>

namespace talvorw {

int chartLevel(int note)
{
    if (note == 1)
        return 1;
    if (note >= 2 && note <= 12)
        return 2;
    // Eleven children for each of the eleven notes 2..12 make 121 notes, 13..133.
    if (note >= 13 && note <= 133)
        return 3;
    return 0;
}

namespace {

QString noteText(const NoteStore &store, int note, QList<FileError> &unreadable)
{
    const NoteRead read = store.readNote(note);
    if (read.error)
        unreadable << *read.error;
    return read.text;
}

// A block as the page of `center` shows it: the center and its eleven children.
ChartBlock readBlock(const NoteStore &store, int center, QList<FileError> &unreadable)
{
    ChartBlock block;
    block.texts[0] = noteText(store, center, unreadable);
    const int first = NoteStore::firstChild(center);
    for (int k = 1; k < kChartCells; ++k)
        block.texts[size_t(k)] = noteText(store, first + k - 1, unreadable);
    return block;
}

} // namespace

ChartContent readChart(const NoteStore &store, int note)
{
    ChartContent chart;
    chart.centerNote = note;
    // A level of 0 does not stop the reading below; callers check chartLevel beforehand if they
    // need a real chart.
    chart.level = chartLevel(note);
    const TitleRead title = store.readTitle();
    chart.title = title.title;
    chart.blocks[0] = readBlock(store, note, chart.unreadable);
    const int first = NoteStore::firstChild(note);
    for (int k = 1; k < kChartCells; ++k)
        chart.blocks[size_t(k)] = readBlock(store, first + k - 1, chart.unreadable);
    return chart;
}

} // namespace talvorw
