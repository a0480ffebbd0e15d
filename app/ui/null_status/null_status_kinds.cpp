/*
 * Picks the slot from two flags; content wins, so searching matters only when empty.
 */
#include "ui/null_status/null_status_kinds.h"

namespace tovrin {

NullStatusSlot nullStatusSlotOf(bool isEmpty, bool isSearching)
{
    if (!isEmpty) {
        return NullStatusSlot::content;
    }
    return isSearching ? NullStatusSlot::noResults : NullStatusSlot::empty;
}

} // namespace tovrin
