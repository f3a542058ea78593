// Check profiles and effective settings (being built).
#include "datastruct/WCheckProfile.h"

#include <stdexcept>

namespace tsd {

std::int32_t WCheckSetting::Severity() const { throw std::logic_error("not built yet"); }
ustring WCheckSetting::SeverityText() const { throw std::logic_error("not built yet"); }
bool WCheckSetting::Fix() const { throw std::logic_error("not built yet"); }
std::int32_t WCheckSetting::Precision() const { throw std::logic_error("not built yet"); }
bool WCheckSetting::HasPV() const { throw std::logic_error("not built yet"); }
double WCheckSetting::PV() const { throw std::logic_error("not built yet"); }
bool WCheckSetting::LimitAbsent(int) const { throw std::logic_error("not built yet"); }
double WCheckSetting::Limit(int) const { throw std::logic_error("not built yet"); }
bool WCheckSetting::TextParameterAbsent(int) const { throw std::logic_error("not built yet"); }
ustring WCheckSetting::TextParameter(int) const { throw std::logic_error("not built yet"); }

template <typename Ptr>
std::set<ustring> WEffectiveProfileT<Ptr>::CheckIdentifiers() const {
  throw std::logic_error("not built yet");
}
template <typename Ptr>
WCheckSetting WEffectiveProfileT<Ptr>::EffectiveSetting(const ustring&) const {
  throw std::logic_error("not built yet");
}
template <typename Ptr>
std::vector<WCheckSetting> WEffectiveProfileT<Ptr>::CollectSettings(const ustring&) const {
  throw std::logic_error("not built yet");
}
template <typename Ptr>
bool WTicketT<Ptr>::IsWellFormed() const {
  return TicketIsWellFormed(ticket_);
}
template class WTicketT<std::shared_ptr<const umessage>>;
template class WTicketT<std::shared_ptr<umessage>>;
template class WEffectiveProfileT<std::shared_ptr<const umessage>>;

}  // namespace tsd
