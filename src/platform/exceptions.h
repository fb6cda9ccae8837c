#pragma once
// The exception classes of the system. Every class can name itself
// (ClassName), since some callers decide by the class name of a failure.
// Messages are ANSI text (code page 950); the fixed English ones are 7-bit.

#include <exception>
#include <string>

namespace zam {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string message_;
};

#define ZAM_DECLARE_EXCEPTION(Name, Base)                             \
  class Name : public Base {                                          \
   public:                                                            \
    using Base::Base;                                                 \
    const char* ClassName() const noexcept override { return #Name; } \
  }

// A silent abort: ends an operation; handlers show nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  explicit EAbort(std::string message) : Exception(std::move(message)) {}
  const char* ClassName() const noexcept override { return "EAbort"; }
};

ZAM_DECLARE_EXCEPTION(EStreamError, Exception);
ZAM_DECLARE_EXCEPTION(EFilerError, EStreamError);
ZAM_DECLARE_EXCEPTION(EReadError, EFilerError);
ZAM_DECLARE_EXCEPTION(EWriteError, EFilerError);

// File open and create failures name the full path and the system's reason.
class EFOpenError : public EStreamError {
 public:
  EFOpenError(const std::string& fullPath, const std::string& reason)
      : EStreamError("Cannot open file \"" + fullPath + "\". " + reason) {}
  const char* ClassName() const noexcept override { return "EFOpenError"; }
};
class EFCreateError : public EStreamError {
 public:
  EFCreateError(const std::string& fullPath, const std::string& reason)
      : EStreamError("Cannot create file \"" + fullPath + "\". " + reason) {}
  const char* ClassName() const noexcept override { return "EFCreateError"; }
};

ZAM_DECLARE_EXCEPTION(EDatabaseError, Exception);
ZAM_DECLARE_EXCEPTION(EMemTableError, EDatabaseError);
ZAM_DECLARE_EXCEPTION(EMemTableFatalError, EMemTableError);
ZAM_DECLARE_EXCEPTION(EMemTableInvalidRecord, EMemTableFatalError);
ZAM_DECLARE_EXCEPTION(EMemTableDupKey, EMemTableError);
ZAM_DECLARE_EXCEPTION(EMemTableLocaleError, EMemTableError);
ZAM_DECLARE_EXCEPTION(EMemTableInvalidLocale, EMemTableLocaleError);

ZAM_DECLARE_EXCEPTION(EConvertError, Exception);
ZAM_DECLARE_EXCEPTION(EOverflow, Exception);
ZAM_DECLARE_EXCEPTION(ERangeError, Exception);
ZAM_DECLARE_EXCEPTION(EVariantError, Exception);
ZAM_DECLARE_EXCEPTION(EIniFileException, Exception);

}  // namespace zam
