/*
 * Asks Removable about each neighbourhood code once and files the answer under its row-ordered
 * index, the layout Goes reads; Removal() shares one table, built on the first call.
 */
#include "app/engine/StatePlane.h"

RemovalTable::RemovalTable() {
    for (int code = 0; code < kNeighbourhoodCodes; ++code)
        if (Removable(static_cast<NeighbourhoodCode>(code))) {
            const unsigned index = RowOrdered(static_cast<NeighbourhoodCode>(code));
            bits_[index >> 6] |= 1ull << (index & 63);
        }
}

unsigned RemovalTable::RowOrdered(NeighbourhoodCode code) {
    constexpr int kSlotOf[8] = {4, 2, 1, 0, 3, 5, 6, 7};  // slot of N_k in the row order
    unsigned index = 0;
    // With N5 alone black (01), slot 5 gives index 1 << 10 = 1024: word 16, bit 0.
    for (int k = 0; k < 8; ++k)
        index |= static_cast<unsigned>(NeighbourState(code, k)) << (2 * kSlotOf[k]);
    return index;
}

const RemovalTable& Removal() {
    static const RemovalTable table;
    return table;
}
