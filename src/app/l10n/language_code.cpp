/*
 * Cuts a locale name down to its language part and swaps an outdated code for its current one. The
 * replacements sit in a hash that is filled once and then only read. One lookup settles a code,
 * which holds because no replacement in the table is itself a key; a new pair must keep that.
 */
#include "l10n/language_code.h"

#include <QHash>

namespace ravok::l10n {
namespace {

// Deprecated language subtags of the IANA Language Subtag Registry and their preferred values.
const QHash<QString, QString>& deprecatedLanguageCodes() {
  // A function-local static is filled on the first call, and C++ guards that step, so several
  // threads may make the first call at once.
  static const QHash<QString, QString> table = [] {
    static const char* const pairs[][2] = {
        {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"}, {"adp", "dz"},
        {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"}, {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"},
        {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"},
        {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"}, {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"},
        {"kgc", "tdf"}, {"kgh", "kml"}, {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"},
        {"kxe", "tvd"}, {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mst", "mry"},
        {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"}, {"oun", "vaj"},
        {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"}, {"pry", "prt"}, {"puz", "pub"},
        {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"}, {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"},
        {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"}, {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"},
        {"xia", "acn"}, {"xkh", "waw"}, {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"},
        {"yuu", "yug"},
    };
    QHash<QString, QString> out;
    for (const auto& pair : pairs) out.insert(QString::fromLatin1(pair[0]), QString::fromLatin1(pair[1]));
    return out;
  }();
  return table;
}

}  // namespace

// Cutting at "-" and then at "_" covers both spellings: "iw_IL.UTF-8" becomes "iw_IL.UTF", then
// "iw", then "he". Lower-casing comes before the lookup because the keys are lower case.
QString currentLanguageCode(const QString& locale) {
  QString code = locale.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
  // The code is its own default, so "tr" stays "tr" and an empty locale gives an empty code.
  return deprecatedLanguageCodes().value(code, code);
}

}  // namespace ravok::l10n
