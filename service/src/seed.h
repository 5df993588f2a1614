#pragma once
// What a fresh install ships: a template account owning one public module of each type, with
// layouts the editors read, print templates, and the gallery pictures of those modules.
#include "storage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace svc::seed {

// The template account's administrator. It has no password, so nobody signs in as it; the
// modules are only ever copied from the gallery.
extern const char* const kAccountLogin;

struct Module {
    std::string mtype;
    std::string mtitle;
    std::string mclass;
    std::string mbtn;
    std::string mother;   // the gallery's introduction
    std::string mjson;    // layout, compact JSON
    std::string mprint;   // print template, compact JSON
    int64_t mwidth = 0;
    int64_t mheight = 0;
    int64_t gmheight = 0;
};

std::vector<Module> modules();

// The welcome page of a fresh install (what the product is, and where help lives): one INSERT
// that both stores run as it is.
extern const char* const kWelcomeLinksSql;
// The first-use line names the screens as the program shows them (there is no "模板库"); a line
// the operator changed stays as it is.
extern const char* const kWelcomeFirstUseSql;

// JPEG bytes of the gallery pictures by module type.
extern const std::vector<unsigned char> kOnePartSmall;
extern const std::vector<unsigned char> kOnePartLarge;
extern const std::vector<unsigned char> kTwoPartSmall;
extern const std::vector<unsigned char> kTwoPartLarge;

// Writes "<mjzb>xiao.jpg" and "<mjzb>da.jpg" of each public module of the template account
// into `staticDir`/mobimg/, leaving files that are already there alone. False when a file
// could not be written.
bool writePictures(Storage& storage, const std::string& staticDir);

} // namespace svc::seed
