#pragma once
// The service's refusals. Every refusal carries one HTTP-independent code (`ret`, repeated as
// `data.code`) and a message the client shows as is.
#include <stdexcept>
#include <string>

namespace svc {

enum class Failure {
    BadMethod,
    BadParam,
    BadDate,
    AuthSign,
    AuthTime,
    AuthToken,
    LoginFail,
    NotAdmin,
    NotMember,
    NoAdd,
    NoDel,
    NoImport,
    NoPublish,
    NotOwner,
    NotMadmin,
    BadPwd,
    NotFound,
    Exists,
    TooLarge,
    Rate,
    Quota,
    StorageFull,
    Busy,
    Server,
};

int failureRet(Failure f);
// The catalogue text; BAD-PARAM, TOO-LARGE and QUOTA take the parameter's name or what is full
// after it. Another refusal's detail is a wording of its own (NOT-FOUND's kinds of object).
std::string failureMessage(Failure f, const std::string& detail = {});

// Texts of NOT-FOUND by kind of object.
extern const char* const kNoSuchModule;
extern const char* const kNoSuchDocument;
extern const char* const kNoSuchUser;

// What QUOTA names as full.
extern const char* const kQuotaDocuments;
extern const char* const kQuotaModules;
extern const char* const kQuotaSubUsers;
extern const char* const kQuotaBytes;

// Thrown by method code; the dispatcher turns it into a failure envelope.
class ApiError : public std::runtime_error {
public:
    explicit ApiError(Failure f, const std::string& detail = {});
    // A refusal of its own wording that no catalogue entry covers.
    ApiError(int ret, std::string message);

    int ret() const { return ret_; }
    const std::string& message() const { return message_; }

private:
    int ret_;
    std::string message_;
};

// Shorthand for the most common refusal.
[[noreturn]] void badParam(const std::string& name);

} // namespace svc
