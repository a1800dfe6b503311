/*
 * Keeps the URL templates in order under one mutex, so workers and the starting thread may read
 * and drop them from any thread; BuildUrl turns a template and a remote name into a URL.
 */
#include "transfer/mirror_list.h"

namespace quorvix {

void MirrorList::Clear() {
  std::lock_guard lock(lock_);
  templates_.clear();
}

void MirrorList::Append(const std::string& urlTemplate) {
  std::lock_guard lock(lock_);
  templates_.push_back(urlTemplate);
}

// The front is copied out, so it stays valid after another thread removes it.
std::optional<std::string> MirrorList::First() const {
  std::lock_guard lock(lock_);
  if (templates_.empty()) return std::nullopt;
  return templates_.front();
}

void MirrorList::RemoveFirst() {
  std::lock_guard lock(lock_);
  if (!templates_.empty()) templates_.pop_front();
}

bool MirrorList::Empty() const {
  std::lock_guard lock(lock_);
  return templates_.empty();
}

size_t MirrorList::Size() const {
  std::lock_guard lock(lock_);
  return templates_.size();
}

std::optional<std::string> BuildUrl(const std::string& urlTemplate, const std::string& remoteName) {
  std::string url;
  int substitutions = 0;
  for (size_t i = 0; i < urlTemplate.size(); ++i) {
    if (urlTemplate[i] != '%') {
      url += urlTemplate[i];
      continue;
    }
    const char next = i + 1 < urlTemplate.size() ? urlTemplate[i + 1] : '\0';
    if (next == '%') {
      url += '%';
    } else if (next == 's') {
      url += remoteName;
      ++substitutions;
    } else {
      return std::nullopt;  // a conversion with no argument behind it
    }
    ++i;
  }
  if (substitutions != 1 || url.size() > kMaxUrl) return std::nullopt;
  return url;
}

}  // namespace quorvix
