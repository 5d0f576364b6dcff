// What the template's open learns from its first bytes, beside their encoding.
#pragma once

#include <string>
#include <string_view>

namespace ryl {

/// Whether a text is XML, and the encoding that its declaration names.
struct XmlStart {
  bool isXml = false;            ///< it begins, after any byte order mark, with "<?xml" or "<Project"
  std::string declaredEncoding;  ///< the declaration's encoding="..." as it stands; empty where none
};

/// What the first bytes of a file tell of it as XML.
XmlStart XmlStartOf(std::string_view firstBytes);

}  // namespace ryl
