#include "webpanel/external_object.h"

namespace quorvix {
namespace {

constexpr char kMemberName[] = "xxyyzz";
constexpr char kMemberValue[] = "Wibble";

// Full-width ASCII forms (U+FF01 to U+FF5E, three bytes in UTF-8) become the
// ASCII characters they stand for.
std::string NarrowWidth(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(name[i]);
    if (b0 == 0xEF && i + 2 < name.size()) {
      const unsigned code = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(name[i + 1]) & 0x3Fu) << 6) |
                            (static_cast<unsigned char>(name[i + 2]) & 0x3Fu);
      if (code >= 0xFF01 && code <= 0xFF5E) {
        out.push_back(static_cast<char>(code - 0xFF01 + 0x21));
        i += 2;
        continue;
      }
    }
    out.push_back(name[i]);
  }
  return out;
}

}  // namespace

uint32_t ExternalObject::GetIDsOfNames(const std::vector<std::string>& names, std::vector<int32_t>& ids) {
  uint32_t answer = kOk;
  ids.clear();
  for (const std::string& name : names) {
    const bool known = NarrowWidth(name) == kMemberName;
    ids.push_back(known ? kMemberId : kUnknownId);
    if (!known) answer = kUnknownName;
  }
  return answer;
}

uint32_t ExternalObject::Invoke(int32_t id, uint16_t flags, std::optional<std::string>* result) {
  if (id == kMemberId && (flags & kPropertyGet) && result) *result = kMemberValue;
  return kOk;
}

std::string ExternalObject::PageScript() {
  // A frozen object: the one member reads "Wibble", every other name is
  // undefined, and the page can change neither.
  return std::string("(function () {\n"
                     "  var external = Object.freeze({ ") + kMemberName + ": \"" + kMemberValue + "\" });\n"
         "  try {\n"
         "    Object.defineProperty(window, \"external\", { value: external, writable: false, configurable: false });\n"
         "  } catch (e) {}\n"
         "})();\n";
}

}  // namespace quorvix
