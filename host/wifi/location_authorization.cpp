/*
 * Sorts the location service's status values into the channel's three permission codes, counting
 * unknown values as undecided.
 */
#include "host/wifi/location_authorization.h"

namespace tovrin {

int LocationAuthorization::permissionCode(int status)
{
    switch (status) {
    case authorizedAlways:
    case authorizedWhenInUse:
        return 0;
    case restricted:
    case denied:
        return 2;
    default:
        return 1;
    }
}

} // namespace tovrin
