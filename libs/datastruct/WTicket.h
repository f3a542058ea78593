// WTicket: the job ticket in message form, its well-formedness checks and
// the wrappers through which the job model reads it.
//
// A ticket is a umessage with some ticket-wide fields and one message per
// destination under "destinations". TicketIsWellFormed and
// DestinationIsWellFormed enforce the table of fields a ticket and a
// destination may hold (kinds and entry counts); no field is required. Each
// failing check logs one ERROR line "invalid tickets : " + the reason, and
// answers false; neither lets an error escape.
//
// WTicketT<P> holds a shared pointer P to the ticket (null allowed): with
// std::shared_ptr<const umessage> it reads tickets, with
// std::shared_ptr<umessage> it can also change its destinations' media-link
// keys and user fields. WDestination is a plain view of one destination.
// Reads never fail: a null pointer, an absent field, an index past the end or
// a value of another kind gives the default (0, empty text, null view).
//
// User fields live in the single message under a destination's
// "userFields": each field name maps to a message with "value" (text) and
// "ro" (bool). A user field is empty when it is absent or its message holds
// no fields.
//
// The wrappers hold no locks; a ticket must not change while another thread
// reads it.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "utils/Geometry2D.h"
#include "utils/umessage.h"
#include "utils/ustring.h"

namespace tsd {

class WCheckProfile;

// True when the ticket obeys the ticket table and every destination the
// destination table. A null ticket or one without fields is not well formed.
bool TicketIsWellFormed(const std::shared_ptr<const umessage>& ticket);
// One destination; a null pointer is not well formed, an empty one is.
bool DestinationIsWellFormed(const std::shared_ptr<const umessage>& destination);

// One user field: a shared message, null when the field is absent.
class WUserField {
 public:
  WUserField() = default;
  explicit WUserField(std::shared_ptr<const umessage> field) : field_(std::move(field)) {}
  // A field holding `value` and "ro" = readOnly.
  static WUserField Make(const ustring& value, bool readOnly = false);

  bool IsEmpty() const { return !field_ || field_->empty(); }
  ustring Value() const { return field_ ? field_->get_string("value") : ustring(); }
  bool ReadOnly() const { return field_ && field_->get_bool("ro"); }
  const std::shared_ptr<const umessage>& Message() const { return field_; }

 private:
  std::shared_ptr<const umessage> field_;
};

class WDestination {
 public:
  WDestination() = default;
  explicit WDestination(std::shared_ptr<const umessage> destination)
      : destination_(std::move(destination)) {}

  bool IsNull() const { return !destination_; }
  const std::shared_ptr<const umessage>& Message() const { return destination_; }

  ustring Identifier() const;
  ustring MediaLinkKey() const;
  double Width() const;
  double Depth() const;
  // i = 0..3: left, larger y, right, smaller y (see GetTicketBoxes).
  double Bleed(int i) const;
  double TypeIndent(int i) const;
  bool HasBleed() const;
  // The destination's check profile ("qcs").
  WCheckProfile Profile() const;

  // The names of the user fields that hold a message, in field order.
  std::vector<ustring> UserFieldNames() const;
  // The user field at "userFields/<name>"; empty when missing.
  WUserField UserField(const ustring& name) const;

 private:
  std::shared_ptr<const umessage> destination_;
};

// The writable operations of WTicketT<std::shared_ptr<umessage>>.
namespace ticket_detail {
void SetUserField(const std::shared_ptr<umessage>& ticket, std::size_t i, const ustring& name,
                  const WUserField& field);
void SetMediaLinkKey(const std::shared_ptr<umessage>& ticket, std::size_t i, const ustring& key);
void AssignMediaLinkKeys(const std::shared_ptr<umessage>& ticket, const ustring& given);
}  // namespace ticket_detail

template <typename Ptr>
class WTicketT {
 public:
  static constexpr bool kWritable = !std::is_const_v<typename Ptr::element_type>;

  WTicketT() = default;
  explicit WTicketT(Ptr ticket) : ticket_(std::move(ticket)) {}
  virtual ~WTicketT() = default;
  WTicketT(const WTicketT&) = default;
  WTicketT& operator=(const WTicketT&) = default;

  // TicketIsWellFormed of the held message.
  virtual bool IsWellFormed() const;

  bool IsNull() const { return !ticket_; }
  const Ptr& Message() const { return ticket_; }
  // The count of "destinations" (0 for a null ticket or no field).
  std::size_t DestinationCount() const;
  // A view of entry i of "destinations"; null past the end.
  WDestination Destination(std::size_t i) const;
  // The ticket's check profile ("qcs").
  WCheckProfile Profile() const;

  // ---- writable tickets only ------------------------------------------
  // (the changing operations are member templates, so that the read-only
  // instantiation never has them)
  std::vector<ustring> UserFieldNames(std::size_t i) const;
  WUserField UserField(std::size_t i, const ustring& name) const;
  // Replaces the user field; a field that is empty or whose "value" is empty
  // removes it. Creates "userFields" when missing.
  template <typename P = Ptr>
  requires WTicketT<P>::kWritable void SetUserField(std::size_t i, const ustring& name,
                                                    const WUserField& field) {
    ticket_detail::SetUserField(ticket_, i, name, field);
  }
  // An empty key removes "mlkey"; otherwise it becomes the one entry.
  template <typename P = Ptr>
  requires WTicketT<P>::kWritable void SetMediaLinkKey(std::size_t i, const ustring& key) {
    ticket_detail::SetMediaLinkKey(ticket_, i, key);
  }
  // For each destination: the key is `given`, else its "mlkey", else the
  // value of user field "TsId", else (when "TsId" does not exist) of "0pId";
  // the key is stored (empty removes it) and, when not empty, every user
  // field with a value is marked read-only.
  template <typename P = Ptr>
  requires WTicketT<P>::kWritable void AssignMediaLinkKeys(const ustring& given) {
    ticket_detail::AssignMediaLinkKeys(ticket_, given);
  }

 protected:
  Ptr ticket_;
};

using WTicket = WTicketT<std::shared_ptr<const umessage>>;
using WWritableTicket = WTicketT<std::shared_ptr<umessage>>;

extern template class WTicketT<std::shared_ptr<const umessage>>;
extern template class WTicketT<std::shared_ptr<umessage>>;

// The three boxes of a ticket: the trim box and the type area common to all
// destinations (intersections), the bleed box covering any (union). Each
// destination's trim rectangle is centred on (0, 0). A rectangle no
// destination gives is NullRect; a missing bleed box takes the trim box.
struct TicketBoxes {
  tsu::Rect2D trimBox = tsu::NullRect;
  tsu::Rect2D bleedBox = tsu::NullRect;
  tsu::Rect2D typeArea = tsu::NullRect;
};
TicketBoxes GetTicketBoxes(const umessage::ptr& ticket);
TicketBoxes GetTicketBoxes(const std::shared_ptr<const umessage>& ticket);
tsu::Rect2D GetTicketTrimBox(const std::shared_ptr<const umessage>& ticket);
tsu::Rect2D GetTicketBleedBox(const std::shared_ptr<const umessage>& ticket);
tsu::Rect2D GetTicketTypeArea(const std::shared_ptr<const umessage>& ticket);

}  // namespace tsd
