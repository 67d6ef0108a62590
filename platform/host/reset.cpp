// The error record and the way back to a fresh process.
#include "platform/host/host_internal.h"

namespace host {
namespace {
std::vector<std::string> errors;
}  // namespace

void internal::RecordError(const std::string& what) { errors.push_back(what); }

const std::vector<std::string>& Errors() { return errors; }

void Reset() {
  internal::ResetFiles();
  internal::ResetPaths();
  internal::ResetWindows();
  internal::ResetDialogs();
  internal::ResetMessages();
  internal::ResetShell();
  internal::ResetDrawing();
  internal::ResetCodePages();
  errors.clear();
}

}  // namespace host
