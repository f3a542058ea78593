// A text that tells two messages apart: every entry's name, type code, array
// flag and values (doubles by their exact bits, strings with their lengths),
// nested messages inline. For tests and fuzz targets that compare what two
// ways of building a message left behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "utils/umessage.h"

namespace tstest {

inline void DumpMessage(const umessage& m, std::string& out) {
  out += '{';
  for (const auto& [name, values] : m.entries()) {
    out += '<';
    out.append(name.data(), name.size());
    out += ">t" + std::to_string(values->type()) + (values->is_array ? "A" : "") + '(';
    if (auto* a = umessage_details::as_impl<std::int32_t>(values.get())) {
      for (std::int32_t v : a->values) out += std::to_string(v) + ',';
    } else if (auto* d = umessage_details::as_impl<double>(values.get())) {
      for (double v : d->values) {
        char hex[40];
        std::snprintf(hex, sizeof hex, "%a,", v);
        out += hex;
      }
    } else if (auto* b = umessage_details::as_impl<bool>(values.get())) {
      for (bool v : b->values) out += v ? "T," : "F,";
    } else if (auto* s = umessage_details::as_impl<ustring>(values.get())) {
      for (const ustring& v : s->values) {
        out += std::to_string(v.size()) + ':';
        out.append(v.data(), v.size());
        out += ',';
      }
    } else if (auto* n = umessage_details::as_impl<umessage::ptr>(values.get())) {
      for (const umessage::ptr& v : n->values) DumpMessage(*v, out);
    } else {
      out += '?';
    }
    out += ')';
  }
  out += '}';
}

}  // namespace tstest
