#include "failures.h"

namespace svc {

namespace {
struct Entry {
    int ret;
    const char* message;
};

// Indexed by Failure; the texts are the ones the client already shows for the same refusals.
constexpr Entry kCatalogue[] = {
    {400, "不支持的接口"}, // BAD-METHOD
    {400, "参数错误："}, // BAD-PARAM
    {400, "日期格式不正确，正确的日期格式是这样的：2018-08-18"}, // BAD-DATE
    {400, "请求签名不正确"}, // AUTH-SIGN
    {400, "请求时间无效，请检查电脑时间"}, // AUTH-TIME
    {401, "登录已失效，请重新打开软件登录"}, // AUTH-TOKEN
    {401, "用户名或密码错误"}, // LOGIN-FAIL
    {403, "你不是管理员，不能操作此功能。"}, // NOT-ADMIN
    {403, "你不是该模块成员，请联系您的账本管理员分配。"}, // NOT-MEMBER
    {403, "你没有【增加权限】，请联系您的账本管理员分配权限。"}, // NO-ADD
    {403, "你没有【删除权限】，请联系您的账本管理员分配权限。"}, // NO-DEL
    {403, "你没有【Excel数据导入权限】，请联系您的账本管理员分配权限。"}, // NO-IMPORT
    {403, "你没有设置公共模块的权限"}, // NO-PUBLISH
    {403, "只有管理员才能修改、删除他人记账"}, // NOT-OWNER
    {403, "你不是该模块管理员，不能自定义设计模块，请联系您的账本管理员分配。"}, // NOT-MADMIN
    {403, "管理员密码不正确！"}, // BAD-PWD
    {410, "模块不存在"}, // NOT-FOUND
    {409, "该用户名已被使用，请换一个"}, // EXISTS
    {413, "提交的数据太大"}, // TOO-LARGE
    {429, "操作太频繁，请稍后再试"}, // RATE
    {403, "账本已达到容量上限："}, // QUOTA
    {507, "服务器存储空间已满，数据没有保存，请联系服务提供方"}, // STORAGE-FULL
    {503, "服务器繁忙，请稍后再试"}, // BUSY
    {500, "服务器繁忙，请稍后再试"}, // SERVER
};
} // namespace

int failureRet(Failure f) { return kCatalogue[static_cast<int>(f)].ret; }

std::string failureMessage(Failure f, const std::string& detail)
{
    std::string m = kCatalogue[static_cast<int>(f)].message;
    if (f == Failure::BadParam || f == Failure::Quota)
        m += detail;
    else if (f == Failure::TooLarge && !detail.empty())
        m += "：" + detail;  // the user learns what was too large, and that it was too large
    else if (!detail.empty())
        m = detail;
    return m;
}

const char* const kNoSuchModule = "模块不存在";
const char* const kNoSuchDocument = "单据不存在";
const char* const kNoSuchUser = "用户不存在";

const char* const kQuotaDocuments = "单据数量";
const char* const kQuotaModules = "模块数量";
const char* const kQuotaSubUsers = "子用户数量";
const char* const kQuotaBytes = "存储空间";

ApiError::ApiError(Failure f, const std::string& detail)
    : std::runtime_error("api failure"), ret_(failureRet(f)), message_(failureMessage(f, detail))
{
}

ApiError::ApiError(int ret, std::string message)
    : std::runtime_error("api failure"), ret_(ret), message_(std::move(message))
{
}

void badParam(const std::string& name) { throw ApiError(Failure::BadParam, name); }

} // namespace svc
