// Platform layer: what an operation that can fail gives back, one shape for all of them.
#pragma once

namespace ryl::platform {

/// Nothing for success, or the system's error: an error number of the C run-time's (on
/// Windows, kSystemErrorBase and up carry a system error code whose words say more), or
/// the layer's own refusal of a link, which is no number of the system's.
class SysError {
 public:
  /// No error.
  SysError() = default;
  /// The error `number`; 0 is none.
  explicit SysError(int number) : number_(number) {}
  /// A link in a shared, sticky folder that neither this user nor the folder's owner
  /// made, which the system would not let a writer follow.
  static SysError UnsafeLink() {
    SysError error;
    error.unsafeLink_ = true;
    return error;
  }

  /// True for an error.
  explicit operator bool() const { return number_ != 0 || unsafeLink_; }
  /// The error number; 0 for none and for an unsafe link.
  int Number() const { return number_; }
  bool IsUnsafeLink() const { return unsafeLink_; }

 private:
  int number_ = 0;
  bool unsafeLink_ = false;
};

}  // namespace ryl::platform
