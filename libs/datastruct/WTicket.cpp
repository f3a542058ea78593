// Ticket checks and wrappers (being built).
#include "datastruct/WTicket.h"

#include <stdexcept>

#include "datastruct/WCheckProfile.h"

namespace tsd {

bool TicketIsWellFormed(const std::shared_ptr<const umessage>&) {
  throw std::logic_error("not built yet");
}
bool DestinationIsWellFormed(const std::shared_ptr<const umessage>&) {
  throw std::logic_error("not built yet");
}

}  // namespace tsd
