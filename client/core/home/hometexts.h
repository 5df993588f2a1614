/*
 * Gathers, one shared constant per name, the captions, hints and messages that the home page, its
 * floating panels and the template gallery show, so that a check and the message it shows use the
 * same text. Each is a C++17 inline variable, so every file that includes the header refers to the
 * same object, built from a literal at compile time.
 */
#pragma once
// The texts of the home page of modules and of the template gallery, as the users know them.
#include <QString>

namespace home::text {
// The category strip's caption for every category; the home page's CategoryClick shows all tiles
// when it receives this caption rather than one category's.
inline const QString AllCategories = QStringLiteral("全部分类");
inline const QString NewModule = QStringLiteral("新建模块");
inline const QString Search = QStringLiteral("查询");
inline const QString Statistics = QStringLiteral("统计");
inline const QString MakeOut = QStringLiteral("开一单");
inline const QString Gallery = QStringLiteral("公共模块");
inline const QString HomeCaption = QStringLiteral("主页");
inline const QString MakeOutCaption = QStringLiteral("开单");
inline const QString NotMember = QStringLiteral("你不是该模块成员，请联系您的账本管理员分配。");
inline const QString NoAddRight = QStringLiteral("你没有【增加权限】，请联系您的账本管理员分配权限。");
inline const QString NotAdmin = QStringLiteral("你不是管理员，不能操作此功能。");
inline const QString MenuCopy = QStringLiteral("复制并创建一个同样模块");
inline const QString MenuDelete = QStringLiteral("删除此模块");
inline const QString MenuPublish = QStringLiteral("设置公共");
inline const QString CopyHeading = QStringLiteral("复制模块");
inline const QString GalleryAddHeading = QStringLiteral("模块设置");
inline const QString ModuleName = QStringLiteral("模块名称：");
inline const QString ModuleNameHint = QStringLiteral("请输入模块名称");
inline const QString ModuleClass = QStringLiteral("模块分类：");
inline const QString ModuleClassHint = QStringLiteral("输入或选择分类");
inline const QString ModuleUsers = QStringLiteral("模块成员：");
inline const QString ModuleAdmin = QStringLiteral("模块负责人：");
inline const QString Save = QStringLiteral("保存");
inline const QString SaveModule = QStringLiteral("保存模块");
inline const QString DeleteWarnTitle = QStringLiteral("删除提醒：");
inline const QString DeleteWarn = QStringLiteral("删除后会清空该模块下面所有开单数据，请谨慎操作！");
inline const QString AdminPassword = QStringLiteral("管理员密码：");
// Placeholder of the password boxes of both the delete panel and the publish panel.
inline const QString PasswordHint = QStringLiteral("请输入管理员密码");
inline const QString Delete = QStringLiteral("删除");
inline const QString PubPassword = QStringLiteral("密码：");
inline const QString PubUrl = QStringLiteral("模块介绍网址");
inline const QString PubAbout = QStringLiteral("模块介绍");
inline const QString GetInfo = QStringLiteral("获取信息");
inline const QString Set = QStringLiteral("设置");
// Shown by ModuleCreatePanel::CheckTitle when the title is empty or only spaces, before the focus
// goes back to the title box.
inline const QString EnterTitle = QStringLiteral("请填写模块名称！");
// Both PublishPanel and DeletePanel show this when their password box is empty after trimming.
inline const QString EnterPassword = QStringLiteral("请输入管理员密码！");
// PublishPanel shows this when the typed password differs from the signed-in password; DeletePanel
// shows it for anything under six bytes, without any comparison.
inline const QString WrongPassword = QStringLiteral("管理员密码不正确！");
inline const QString Created = QStringLiteral("创建成功！");
inline const QString Published = QStringLiteral("设置成功");
inline const QString Deleted = QStringLiteral("删除成功！");
inline const QString Take = QStringLiteral("下载模块");
inline const QString Preview = QStringLiteral("预览模块");
inline const QString MoreAbout = QStringLiteral("查看模块更多介绍");
inline const QString WithdrawShort = QStringLiteral("删");
inline const QString SetShort = QStringLiteral("设");
inline const QString GalleryCreated = QStringLiteral("模块创建成功！你可以从开单里面找到它");
// The home page without a module the signed-in user may open: a sub-user waits to be made a
// member, an administrator takes a module from the gallery.
inline const QString NoModuleMember = QStringLiteral("你还不是任何模块的成员，请联系您的账本管理员把你加入模块。");
inline const QString NoModuleYet = QStringLiteral("还没有模块，请点右上角的“新建模块”，从公共模块里下载一个。");
inline const QString GalleryFooter = QStringLiteral("根据自己需要，选择适合自己的模块下载，下载后可以设置和重新自定义模块，满足自己个性需求。");
} // namespace home::text
