#pragma once
// The page's external object (window.external): one read-only member,
// "xxyyzz", whose value is "Wibble". The name-to-id and invoke rules live
// here so they are tested without a browser; the page sees them through the
// script the web panel injects before the page's own scripts run.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvix {

class ExternalObject {
 public:
  static constexpr int32_t kMemberId = 12345;
  static constexpr int32_t kUnknownId = -1;              // DISPID_UNKNOWN
  static constexpr uint32_t kOk = 0;                     // S_OK
  static constexpr uint32_t kUnknownName = 0x80020006;   // DISP_E_UNKNOWNNAME
  static constexpr uint16_t kMethod = 1;                 // DISPATCH_METHOD
  static constexpr uint16_t kPropertyGet = 2;            // DISPATCH_PROPERTYGET

  // Ids for `names` (UTF-8), all of them even after an unknown one; the
  // answer is kUnknownName when any is unknown. Names compare ignoring
  // full-width forms, never case.
  static uint32_t GetIDsOfNames(const std::vector<std::string>& names, std::vector<int32_t>& ids);

  // Always kOk. Reading the member's property fills `result` with "Wibble";
  // anything else leaves it as it was.
  static uint32_t Invoke(int32_t id, uint16_t flags, std::optional<std::string>* result);

  // The script that gives the page its window.external.
  static std::string PageScript();
};

}  // namespace quorvix
