#pragma once
// The ordered URL templates downloads are tried from. Each has one "%s" for
// the remote name ("%%" is a single percent sign). A template that fails is
// removed for good: it never comes back in this process.

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace quorvix {

class MirrorList {
 public:
  void Clear();
  void Append(const std::string& urlTemplate);
  [[nodiscard]] std::optional<std::string> First() const;
  void RemoveFirst();
  [[nodiscard]] bool Empty() const;
  [[nodiscard]] size_t Size() const;

 private:
  // One transfer runs at a time, so this lock is never contended; it keeps a
  // test or a window thread reading the list safe all the same.
  mutable std::mutex lock_;
  std::deque<std::string> templates_;
};

inline constexpr size_t kMaxUrl = 259;

// The template with `remoteName` in place of its "%s" and "%%" read as "%".
// Nothing when the template has not exactly one "%s", has any other
// conversion, or the URL would be longer than kMaxUrl characters.
[[nodiscard]] std::optional<std::string> BuildUrl(const std::string& urlTemplate,
                                                  const std::string& remoteName);

}  // namespace quorvix
