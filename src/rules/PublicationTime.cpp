#include "rules/PublicationTime.h"

bool is_publication_time(double seconds)
{
    // Written so that NaN, which compares false with everything, is refused.
    return seconds >= 0.0 && seconds <= kLatestPublicationTime;
}
